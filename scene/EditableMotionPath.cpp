/*
 * Keeps a node's motion path as a list of segments, one per stretch between position keys, and
 * lets it be edited, stored and drawn. Rebuild turns the node's keys into segments, SampleSegment
 * fills a segment with one position per frame or field, and ApplyToCache writes the result back to
 * the node's keys and cache. Neighbouring segments share their joint through a shared_ptr, so
 * moving it moves both. The selection is one running index over samples and handles, and Draw uses
 * the same numbers as pick names, so the two must change together.
 */
#include "scene/EditableMotionPath.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/DeviceShapes.h"
#include "scene/FrameCache.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

constexpr int32_t kPositionParams[3] = {XPosition, YPosition, ZPosition};
// One stored segment: mode, two control points, two broken flags and the bias.
constexpr uint64_t kSegmentRecordBytes = 4 + 12 + 12 + 4 + 4 + 4;

PathPoint PositionOf(const FrameValues& v) {
  return {float(v[XPosition]), float(v[YPosition]), float(v[ZPosition])};
}

PathPoint Offset(const PathPoint& p, float dy) { return {p[0], p[1] + dy, p[2]}; }

void Add(PathPoint& p, const PathPoint& d) {
  for (int i = 0; i < 3; ++i) p[size_t(i)] += d[size_t(i)];
}

PathPoint Diff(const PathPoint& a, const PathPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float Length(const PathPoint& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// The path starts without an element, so NodeOf returns null and Rebuild fails until one is set.
C3DMotionPath* MakeEditablePath() { return new CEditableMotionPath(nullptr); }

}  // namespace

void InstallEditableMotionPaths(bool on) { SetMotionPathCreator(on ? &MakeEditablePath : nullptr); }

CEditableMotionPath::CEditableMotionPath(CPrimitive* element) { C3DMotionPath::SetElement(element); }

CEditableMotionPath::CEditableMotionPath(const CEditableMotionPath& other) : C3DMotionPath(other) {
  m_segmentCount = other.m_segmentCount;
  // Carries the copied end of one segment to the start of the next, so the chain A-B, B-C gets a
  // single new B.
  std::shared_ptr<PathPoint> joint;
  for (const Segment& s : other.m_segments) {
    Segment copy = s;
    copy.samples.clear();
    // The joints are shared again between the copies, not with the original.
    copy.start = joint ? joint : (s.start ? std::make_shared<PathPoint>(*s.start) : nullptr);
    copy.end = s.end ? std::make_shared<PathPoint>(*s.end) : nullptr;
    joint = copy.end;
    m_segments.push_back(std::move(copy));
  }
  for (Segment& s : m_segments) SampleSegment(&s);
}

CNode* CEditableMotionPath::NodeOf() const {
  CPrimitive* element = GetElement();
  return element ? element->GetNode() : nullptr;
}

// ---- record ----

void CEditableMotionPath::Serialize(Archive& ar) {
  // Frames and end points are not in the record. The node's keys supply them, so a path that was
  // just read needs Rebuild before it has samples to draw.
  if (ar.IsStoring()) {
    int32_t count = 0;
    for (const Segment& s : m_segments) (void)s, ++count;
    m_segmentCount = count;
    ar << SHORT(1) << LONG(count);
    for (const Segment& s : m_segments) {
      ar << LONG(s.mode);
      for (float v : s.control1) ar << v;
      for (float v : s.control2) ar << v;
      ar << LONG(s.startBroken ? 1 : 0) << LONG(s.endBroken ? 1 : 0) << s.bias;
    }
    return;
  }
  SHORT version = 0;  // any version is read
  LONG count = 0;
  ar >> version >> count;
  // A record takes 40 bytes, so 80 bytes left allow a count of 2 at most. The check comes before
  // the list grows, and the 64-bit product cannot overflow.
  if (count < 0 || uint64_t(count) * kSegmentRecordBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "motion path segment count larger than the record");
  // Reads into a separate list, so an exception part way leaves the present segments as they were.
  std::list<Segment> read;
  for (LONG i = 0; i < count; ++i) {
    Segment s;
    LONG mode = 0, startBroken = 0, endBroken = 0;
    ar >> mode;
    for (float& v : s.control1) ar >> v;
    for (float& v : s.control2) ar >> v;
    ar >> startBroken >> endBroken >> s.bias;
    s.mode = mode;
    s.startBroken = startBroken > 0;
    s.endBroken = endBroken > 0;
    // Marks the handles as set, so that Rebuild keeps them and does not put its defaults in their
    // place.
    s.hasControls = true;
    read.push_back(std::move(s));
  }
  m_segments = std::move(read);
  m_segmentCount = count;
  // The old pointer led into the list that was just replaced.
  m_selectedSegment = nullptr;
  m_selection = -1;
}

// ---- building ----

bool CEditableMotionPath::Rebuild(bool fields) {
  // Returns false and leaves the segments alone when there is no animation or no position key
  // after the in-frame. Existing segments are reused in order, so mode, bias and handles stay with
  // the nth stretch, not with a certain frame.
  CNode* node = NodeOf();
  CNodeAnimation* anim = node ? node->GetAnimation() : nullptr;
  if (!anim) return false;
  // The key frames are the union of the three position tracks, as offsets from the in-frame.
  std::vector<int32_t> keys;
  // Each turn takes the nearest key after offset: X keys at 10, Y keys at 10 and 25 and a Z key at
  // 40 give 10, 25, 40. When no track has a further key, next stays -1 and the loop ends.
  for (int32_t offset = 0;;) {
    int32_t next = -1;
    for (int32_t param : kPositionParams) {
      const int32_t f = anim->NextKeyFrame(param, offset);
      if (f >= 0 && (next < 0 || f < next)) next = f;
    }
    if (next <= offset) break;
    keys.push_back(next);
    offset = next;
  }
  if (keys.empty()) return false;
  m_segmentCount = 0;
  m_fields = fields;
  const int32_t in = node->GetInFrame();
  auto positionAt = [&](int32_t frame) -> PathPoint {
    FrameValuesRef v = node->GetFrameValues(frame, 0, true);
    return v ? PositionOf(*v) : PathPoint{};
  };
  auto it = m_segments.begin();
  Segment* previous = nullptr;
  int32_t d = in;
  for (int32_t key : keys) {
    const int32_t c = in + key;
    if (it == m_segments.end()) it = m_segments.insert(m_segments.end(), Segment{});
    Segment& s = *it;
    const PathPoint atStart = positionAt(d);
    const PathPoint atEnd = positionAt(c);
    PathPoint startMove{}, endMove{};
    // Just the first segment measures its own start move. A later one shares its start with the
    // previous end, which is already overwritten by now, so the turn before has moved its
    // control1.
    const bool hadStart = previous == nullptr && s.start != nullptr;
    if (hadStart) startMove = Diff(atStart, *s.start);
    if (s.end) endMove = Diff(atEnd, *s.end);
    s.startFrame = d;
    s.endFrame = c;
    // Both ends count: frames 10 to 20 give 11 samples, or 22 with fields. Two samples or fewer
    // leave nothing to shape between the ends, so the mode becomes Linear.
    s.sampleCount = (c - d + 1) * (fields ? 2 : 1);
    if (s.sampleCount <= 2) s.mode = Linear;
    if (previous) {
      s.start = previous->end;
    } else {
      if (!s.start) s.start = std::make_shared<PathPoint>();
      *s.start = atStart;
    }
    if (!s.hasControls) {
      s.control1 = Offset(atStart, -0.3f);
      s.control2 = Offset(atEnd, 0.3f);
      s.hasControls = true;
    } else {
      // The handles travel with their key points: control1 with the start, control2 and the next
      // segment's control1 with the end.
      Add(s.control1, startMove);
      Add(s.control2, endMove);
      auto next = std::next(it);
      if (next != m_segments.end() && next->hasControls) Add(next->control1, endMove);
    }
    // If both ends of the first segment were the same object, writing the end would also move the
    // start, so it gets a point of its own.
    if (!s.end || (previous == nullptr && s.end == s.start)) s.end = std::make_shared<PathPoint>();
    *s.end = atEnd;
    // The handle lies on the line from start to control1 at the fraction bias: 0 is the start, 0.5
    // halfway, 1 control1. UpdateBias does the reverse.
    for (int i = 0; i < 3; ++i)
      s.biasHandle[size_t(i)] = (*s.start)[size_t(i)] - ((*s.start)[size_t(i)] - s.control1[size_t(i)]) * s.bias;
    SampleSegment(&s);
    ++m_segmentCount;
    previous = &s;
    d = c;
    ++it;
  }
  // Segments beyond the last stretch go.
  if (m_selectedSegment) {
    // This has to happen before the erase, after which the pointer could lead to a freed segment.
    bool kept = false;
    for (auto k = m_segments.begin(); k != it; ++k) kept = kept || &*k == m_selectedSegment;
    if (!kept) m_selectedSegment = nullptr;
  }
  m_segments.erase(it, m_segments.end());
  ApplyToCache(true, fields);
  // With fewer samples the old index may lie beyond the last segment; the selection is then
  // dropped.
  if (!GetSelectedPoint()) {
    m_selection = -1;
    if (CPrimitive* element = GetElement()) element->SetMotionPathFlag(false);
  }
  return true;
}

// Fills sampleCount positions from start to end as the mode asks. False means a missing end point
// or no memory for the samples; a count of 0 gives an empty list and still returns true.
bool CEditableMotionPath::SampleSegment(Segment* s) {
  if (!s || !s->start || !s->end) return false;
  const int32_t n = s->sampleCount;
  try {
    s->samples.assign(size_t(std::max(n, 0)), PathPoint{});
  } catch (const std::bad_alloc&) {
    s->samples.clear();
    return false;
  }
  if (n <= 0) return true;
  const PathPoint& p0 = *s->start;
  const PathPoint& p3 = *s->end;
  if (n == 1) {
    s->samples[0] = p3;
    return true;
  }
  if (s->mode == Jump) {
    for (int32_t i = 0; i < n - 1; ++i) s->samples[size_t(i)] = p0;
  } else if (s->mode == Spline) {
    const PathPoint& p1 = s->control1;
    const PathPoint& p2 = s->control2;
    PathPoint a, b, c;
    // Turns the four Bezier points into a cubic in h. At h 0 it gives p0, and at h 1 it gives p3,
    // because a + b + c is p3 - p0.
    for (size_t k = 0; k < 3; ++k) {
      a[k] = 3.0f * (p1[k] - p0[k]);
      b[k] = 3.0f * (p2[k] - p1[k]) - a[k];
      c[k] = p3[k] - p0[k] - a[k] - b[k];
    }
    const float bias = s->bias;
    // Bias 0.5 makes e 1 and the steps even. Below that the walk starts slowly: bias 0.25 gives e
    // 0.25, and with 11 samples the first step is 0.1 * (1 - 0.675) = 0.0325 instead of 0.1. Above
    // 0.5 the walk runs from the end back to the start, so that the small steps lie near the end.
    const float e = (2.0f * bias) * (2.0f * bias);
    const bool backwards = e > 1.0f;
    float h = backwards ? 1.0f : 0.0f;
    float g = 1.0f / float(n - 1);
    float grow = e - 1.0f;
    const float step = (1.0f - e) / float(n - 1);
    for (int32_t i = 0; i < n; ++i) {
      PathPoint& out = s->samples[size_t(backwards ? n - 1 - i : i)];
      for (size_t k = 0; k < 3; ++k) out[k] = p0[k] + h * (a[k] + h * (b[k] + h * c[k]));
      grow += step;
      h += (backwards ? -g : g) + grow * g;
      // A steep bias would carry the parameter past the segment's ends; it stays on the segment.
      h = std::clamp(h, 0.0f, 1.0f);
      // What is left of the way is shared by the steps still to come, so an even bias gives even steps.
      const int32_t stepsLeft = n - i - 2;
      if (stepsLeft > 0) g = (backwards ? h : 1.0f - h) / float(stepsLeft);
    }
  } else {
    float t = 0.0f;
    const float dt = 1.0f / float(n - 1);
    for (int32_t i = 0; i < n; ++i, t += dt)
      for (size_t k = 0; k < 3; ++k) s->samples[size_t(i)][k] = p0[k] + (p3[k] - p0[k]) * t;
  }
  // Adding up float steps need not land exactly on the end, so both ends are taken from the points
  // themselves and neighbouring segments agree at their joint. For Jump this also fills the last
  // sample.
  s->samples.front() = p0;
  s->samples.back() = p3;
  return true;
}

// With write set, the samples go to the node; without it, they are filled from the node's own
// values.
void CEditableMotionPath::ApplyToCache(bool write, bool fields) {
  CNode* node = NodeOf();
  CNodeAnimation* anim = node ? node->GetAnimation() : nullptr;
  if (!anim || m_segments.empty()) return;
  const int32_t in = node->GetInFrame();
  // The in-frame may have moved since the segments were built. Shifting them all by the same
  // amount keeps their lengths.
  if (const int32_t shift = in - m_segments.front().startFrame; shift != 0)
    for (Segment& s : m_segments) {
      s.startFrame += shift;
      s.endFrame += shift;
    }
  const int32_t length = m_segments.back().endFrame - m_segments.front().startFrame + 1;
  // A path longer than its node stretches the node: segments from frame 10 to 60 make 51 frames,
  // so a duration of 40 moves the out-frame by 11. The count below is read after this, so it
  // includes the added frames.
  if (length > node->GetDuration()) node->SetOutFrame(node->GetOutFrame() + (length - node->GetDuration()), true, true);
  const int32_t count = node->GetDuration() * (fields ? 2 : 1);
  // In field mode index 0 is field 2 of the in-frame, index 1 its field 1, and index 3 field 1 of
  // the frame after.
  auto fieldOf = [fields](int32_t index) { return fields ? (index % 2 == 0 ? 2 : 1) : 0; };
  auto frameOf = [fields, in](int32_t index) { return in + (fields ? index / 2 : index); };
  if (!write) {
    for (int32_t i = 0; i < count; ++i) {
      PathPoint* sample = SampleAt(i, fields);
      FrameValuesRef v = node->GetFrameValues(frameOf(i), fieldOf(i), true);
      if (sample && v) *sample = PositionOf(*v);
    }
    return;
  }
  if (!fields) {
    auto key = [&](int32_t frame, const PathPoint& p) {
      for (int k = 0; k < 3; ++k) node->SetKey(kPositionParams[k], frame, double(p[size_t(k)]), -1, true, anim);
    };
    // Keys are set at the segment ends alone; the positions between them go into the cache further
    // down.
    key(m_segments.front().startFrame, *m_segments.front().start);
    for (const Segment& s : m_segments) key(s.endFrame, *s.end);
  }
  // The published cache may be in the play thread's hands: the samples go into a copy that replaces it.
  if (fields && !anim->GetFieldCache()) node->GetFrameValues(in, 2, true);
  FrameCachePtr published = fields ? anim->GetFieldCache() : anim->GetFrameCache();
  // The value asked for here is dropped, and the cache is looked up again afterwards. If there
  // still is none, the method ends with the samples unwritten.
  if (!published) {
    node->GetFrameValues(in, 0, true);
    published = fields ? anim->GetFieldCache() : anim->GetFrameCache();
  }
  if (!published) return;
  std::shared_ptr<FrameCache> copy;
  try {
    copy = std::make_shared<FrameCache>(*published);
  } catch (const std::bad_alloc&) {
    return;
  }
  // In field mode the records run field 2, field 1 of each frame, as the field cache holds them.
  for (int32_t i = 0; i < count && i < copy->Count(); ++i) {
    const PathPoint* sample = SampleAt(i, fields);
    if (!sample) break;
    FrameValues& row = copy->rows[size_t(i)];
    for (int k = 0; k < 3; ++k) row[kPositionParams[k]] = double((*sample)[size_t(k)]);
  }
  if (fields) anim->PublishFieldCache(std::move(copy));
  else anim->PublishFrameCache(std::move(copy));
}

// Maps an index over the whole path to a sample: segments of 11 and 6 samples hold 0 to 10 and 11
// to 15. An index past the end gives the last sample, so the final position holds for the rest of
// the node. Null means a negative index or no samples at all.
PathPoint* CEditableMotionPath::SampleAt(int32_t index, bool) {
  if (index < 0) return nullptr;
  PathPoint* last = nullptr;
  int32_t base = 0;
  bool first = true;
  for (Segment& s : m_segments) {
    if (s.samples.empty()) continue;
    // A later segment's first sample is the joint, counted once.
    const int32_t skip = first ? 0 : 1;
    const int32_t own = int32_t(s.samples.size()) - skip;
    if (index < base + own) return &s.samples[size_t(index - base + skip)];
    base += own;
    last = &s.samples.back();
    first = false;
  }
  return last;
}

// ---- selection ----

PathPoint* CEditableMotionPath::GetSelectedPoint() {
  // In a segment of n samples, local 0 to n - 1 are the samples, n and n + 1 the control points
  // and n + 2 the bias handle, yet the next base is just n + 2 further on. With n = 11, index 13
  // is thus the first segment's bias handle, not the second one's first sample; that joint is
  // reached as index 10. The three flags are set afresh by each call.
  m_keyPointSelected = m_handleSelected = m_biasHandleSelected = false;
  if (m_selection < 0) return nullptr;
  int32_t base = 0;
  for (Segment& s : m_segments) {
    const int32_t n = s.sampleCount;
    const int32_t local = m_selection - base;
    if (local >= 0 && local <= n + 2) {
      if (local == n || local == n + 1) {
        m_handleSelected = true;
        return local == n ? &s.control1 : &s.control2;
      }
      if (local == n + 2) {
        m_biasHandleSelected = true;
        return &s.biasHandle;
      }
      if (local == 0 || local == n - 1) m_keyPointSelected = true;
      // Returns the shared point, not its copy in the samples, so a change through the pointer
      // reaches both segments at a joint.
      if (local == 0 && s.start) return s.start.get();
      if (local == n - 1 && s.end) return s.end.get();
      return size_t(local) < s.samples.size() ? &s.samples[size_t(local)] : nullptr;
    }
    base += n + 2;
  }
  return nullptr;
}

CEditableMotionPath::Segment* CEditableMotionPath::GetSelectedSegment() {
  // The result is also kept in m_selectedSegment, which UpdateBias works on.
  m_selectedSegment = nullptr;
  if (m_selection < 0) return nullptr;
  int32_t base = 0;
  for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
    const int32_t n = it->sampleCount;
    const int32_t local = m_selection - base;
    if (local >= 0 && local <= n + 2) {
      auto next = std::next(it);
      // A joint counts as part of the segment that starts there; the path's last point has no such
      // segment and stays with its own.
      m_selectedSegment = local == n - 1 && next != m_segments.end() ? &*next : &*it;
      return m_selectedSegment;
    }
    base += n + 2;
  }
  return nullptr;
}

int32_t CEditableMotionPath::GetSelectedKeyFrame() {
  if (m_selection < 0 || m_segments.empty()) return -1;
  GetSelectedPoint();
  if (m_handleSelected) return -1;
  int32_t base = 0;
  int32_t walked = 0;
  for (const Segment& s : m_segments) {
    const int32_t local = m_selection - base;
    if (local >= 0 && local <= s.sampleCount + 2) break;
    base += s.sampleCount + 2;
    ++walked;
  }
  // A segment takes up n + 2 indices but moves on by n - 1 frames, so each one passed adds 3 too
  // many. With one sample per frame, a start at frame 0 and a first segment of 11 samples, index
  // 14 is frame 0 + 14 - 3 = 11.
  return m_segments.front().startFrame + m_selection - 3 * walked;
}

CEditableMotionPath::Segment* CEditableMotionPath::GetNextSegment(const Segment* segment) {
  // Null starts the walk. The last segment and a segment that is not in the list both return null.
  if (!segment) return m_segments.empty() ? nullptr : &m_segments.front();
  for (auto it = m_segments.begin(); it != m_segments.end(); ++it)
    if (&*it == segment) {
      ++it;
      return it == m_segments.end() ? nullptr : &*it;
    }
  return nullptr;
}

// ---- editing ----

bool CEditableMotionPath::InsertKeyframe(int32_t frame) {
  // Splits the selected segment at frame: the first part keeps the start and control1, the new
  // second part takes the old end and control2, and both share a new joint at the selected point.
  Segment* selected = GetSelectedSegment();
  CNode* node = NodeOf();
  PathPoint* point = GetSelectedPoint();
  if (!selected || frame < 0 || !node || !point || !selected->start) return false;
  // Taken by value, because the pointer may lead into samples that are replaced below.
  const PathPoint q = *point;
  auto it = m_segments.begin();
  while (it != m_segments.end() && &*it != selected) ++it;
  if (it == m_segments.end()) return false;
  try {
    Segment added;
    added.startFrame = frame;
    added.endFrame = selected->endFrame;
    added.mode = selected->mode;
    added.end = selected->end;
    added.control2 = selected->control2;
    added.endBroken = selected->endBroken;
    added.start = std::make_shared<PathPoint>(q);
    added.control1 = Offset(q, -0.3f);
    added.bias = 0.5f;
    added.hasControls = true;
    const int32_t perFrame = m_fields ? 2 : 1;
    added.sampleCount = (added.endFrame - added.startFrame + 1) * perFrame;
    if (added.sampleCount <= 2) added.mode = Linear;
    if (!SampleSegment(&added)) return false;
    // The first part is prepared as a copy, so a failed sampling of either part returns with the
    // path unchanged.
    Segment shortened = *selected;
    shortened.startBroken = false;
    shortened.endFrame = frame;
    shortened.end = added.start;
    shortened.control2 = Offset(q, 0.3f);
    shortened.sampleCount = (frame - shortened.startFrame + 1) * perFrame;
    if (!SampleSegment(&shortened)) return false;
    *selected = std::move(shortened);
    m_segments.insert(std::next(it), std::move(added));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const PathPoint& start = *selected->start;
  // An axis on which the point equals the segment's start gets no key. The keys must be set before
  // Rebuild, which derives its segments from them.
  for (int k = 0; k < 3; ++k)
    if (q[size_t(k)] != start[size_t(k)]) node->SetKey(kPositionParams[k], frame, double(q[size_t(k)]), -1, true);
  Rebuild(false);
  return true;
}

// Merges the selected segment into the one after it; frame is just checked for being negative. Of
// 0-10, 10-20 and 20-30 with the second selected, 0-10 and 10-30 remain, the latter with 21
// samples and its own mode, bias and control2. A last segment is simply dropped. The node's keys
// are not changed here.
bool CEditableMotionPath::DeleteKeyframe(int32_t frame) {
  Segment* selected = GetSelectedSegment();
  if (!selected || frame < 0 || !NodeOf()) return false;
  auto it = m_segments.begin();
  while (it != m_segments.end() && &*it != selected) ++it;
  if (it == m_segments.end()) return false;
  auto next = std::next(it);
  if (next != m_segments.end()) {
    next->startFrame = it->startFrame;
    next->start = it->start;
    next->control1 = it->control1;
    next->sampleCount = (next->endFrame - next->startFrame + 1) * (m_fields ? 2 : 1);
    m_segments.erase(it);
    SampleSegment(&*next);
  } else {
    m_segments.erase(it, m_segments.end());
  }
  m_selectedSegment = nullptr;
  m_segmentCount = int32_t(m_segments.size());
  return true;
}

CEditableMotionPath::Segment* CEditableMotionPath::UpdateBias() {
  Segment* s = m_selectedSegment;
  if (!s || !s->start) return s;
  const float full = Length(Diff(*s->start, s->control1));
  if (full > 0.0f) s->bias = Length(Diff(*s->start, s->biasHandle)) / full;
  return s;
}

// ---- drawing ----

void CEditableMotionPath::Draw(void* device, ICanvasDrawing* canvas) {
  CGL* gl = device ? static_cast<CGL*>(device) : GL(-1);
  CNode* node = NodeOf();
  if (!gl || !node) return;
  gl->PushAttrib(0x2100);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->Disable(GL_BLEND, nullptr);
  gl->Disable(GL_LIGHTING, nullptr);
  gl->Enable(GL_DEPTH_TEST, nullptr);
  gl->DepthMask(GL_TRUE);
  gl->LineWidth(1.0f);
  const uint32_t nodeName = uint32_t(node->GetId() + 4000);
  bool childNamed = false;
  if (!gl->IsQuon() && canvas)
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
      if (canvas->IsNodeSelected(child)) {
        gl->LoadName(uint32_t(child->GetId() + 4000));
        childNamed = true;
        break;
      }
  auto sphere = [gl](const PathPoint& p, double radius, int32_t detail) {
    gl->PushMatrix();
    gl->Translatef(p[0], p[1], p[2]);
    DrawDeviceSphere(gl, radius, detail, detail);
    gl->PopMatrix();
  };
  auto color = [gl](bool selected, float r, float g, float b) {
    if (selected) gl->Color3f(1.0f, 1.0f, 1.0f);
    else gl->Color3f(r, g, b);
  };
  auto line = [gl](const PathPoint& a, const PathPoint& b, bool stippled) {
    if (stippled) {
      gl->Enable(GL_LINE_STIPPLE, nullptr);
      gl->LineStipple(10, 0x5555);
    }
    gl->Begin(GL_LINES);
    gl->Vertex3fv(a.data());
    gl->Vertex3fv(b.data());
    gl->End();
    if (stippled) gl->Disable(GL_LINE_STIPPLE, nullptr);
  };
  int32_t base = 0;
  bool first = true;
  for (Segment& s : m_segments) {
    const int32_t n = int32_t(s.samples.size());
    // A segment that cannot be drawn still takes up its indices, so the pick names after it keep
    // matching GetSelectedPoint.
    if (n == 0 || !s.start || !s.end) {
      base += s.sampleCount + 2;
      first = false;
      continue;
    }
    // A jump does not pass through the space between its ends, so it gets no line.
    if (s.mode != Jump) {
      gl->LoadName(nodeName);
      gl->Color3f(0.337f, 0.522f, 0.796f);
      gl->Begin(GL_LINE_STRIP);
      for (const PathPoint& p : s.samples) gl->Vertex3fv(p.data());
      gl->End();
    }
    if (s.mode == Spline) {
      line(*s.start, s.control1, s.startBroken);
      line(s.control2, *s.end, s.endBroken);
    }
    // Later segments start at the previous segment's end sphere, which already carries the joint's
    // index.
    if (first) {
      gl->LoadName(kPickBase + uint32_t(base));
      color(m_selection == base, 0.905f, 0.568f, 0.114f);
      sphere(*s.start, 0.03, 8);
    }
    if (s.mode == Jump && n >= 3) {
      gl->Enable(GL_BLEND, nullptr);
      gl->Color3f(0.337f, 0.522f, 0.796f);
      // The dots sit at fixed fractions of the way, closer together towards both ends, and are not
      // samples.
      for (float f : {0.05f, 0.12f, 0.26f, 0.95f, 0.88f, 0.74f}) {
        PathPoint p;
        for (size_t k = 0; k < 3; ++k) p[k] = (*s.start)[k] + ((*s.end)[k] - (*s.start)[k]) * f;
        sphere(p, 0.01, 4);
      }
      gl->Disable(GL_BLEND, nullptr);
    } else {
      // The first and last samples are left out, as the key spheres stand there. Samples 5, 10, 15
      // and so on are darker, to help count frames.
      for (int32_t i = 1; i < n - 1; ++i) {
        gl->LoadName(kPickBase + uint32_t(base + i));
        const bool fifth = i % 5 == 0;
        color(m_selection == base + i, fifth ? 0.204f : 0.337f, fifth ? 0.392f : 0.522f, fifth ? 0.671f : 0.796f);
        sphere(s.samples[size_t(i)], 0.025, 6);
      }
    }
    gl->LoadName(kPickBase + uint32_t(base + n - 1));
    color(m_selection == base + n - 1, 0.8f, 0.0f, 0.0f);
    sphere(*s.end, 0.03, 8);
    if (s.mode == Spline) {
      gl->LoadName(kPickBase + uint32_t(base + n));
      color(m_selection == base + n, 0.8f, 0.0f, 0.0f);
      sphere(s.control1, 0.025, 8);
      gl->LoadName(kPickBase + uint32_t(base + n + 1));
      color(m_selection == base + n + 1, 0.8f, 0.0f, 0.0f);
      sphere(s.control2, 0.025, 8);
      // This number equals the next segment's sample 0, which is not drawn under it, so a pick
      // still means the bias handle.
      gl->LoadName(kPickBase + uint32_t(base + n + 2));
      color(m_selection == base + n + 2, 0.409f, 0.792f, 0.384f);
      sphere(s.biasHandle, 0.025, 8);
      gl->LineWidth(3.0f);
      const PathPoint dir = Diff(s.control1, *s.start);
      const float len = Length(dir);
      // Draws a bar 0.2 long through the bias handle, along the direction it slides in. With
      // control1 on the start there is no direction, and the division would fail.
      if (len > 0.0f) {
        PathPoint a = s.biasHandle, b = s.biasHandle;
        for (size_t k = 0; k < 3; ++k) {
          a[k] -= dir[k] / len * 0.1f;
          b[k] += dir[k] / len * 0.1f;
        }
        line(a, b, false);
      }
      // Back to the thin width, so that the next segment's lines are not drawn thick.
      gl->LineWidth(1.0f);
    }
    base += n + 2;
    first = false;
  }
  if (childNamed) gl->PushName(nodeName);
  gl->PopAttrib();
}

}  // namespace kesto
