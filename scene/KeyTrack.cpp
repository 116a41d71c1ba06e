/*
 * Stores the keys of one parameter by frame and turns them into one column of per-frame or
 * per-field values. Evaluate walks the keys in frame order and hands each gap to EvaluateSegment,
 * which picks hold, linear, colour, ease or smooth filling; smooth filling also writes computed
 * handles back into the keys. Reverse works from a temporary copy that shares the event chains. An
 * owning PlaybackEvent track must hold each chain once, so bulk copies clone chains and removals
 * delete them, and the snapshot has chains of its own.
 */
#include "scene/KeyTrack.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "scene/PlaybackEvent.h"
#include "scene/SceneServices.h"
#include "scene/Spline.h"

namespace kesto {

namespace {

// A colour key's value as its 32-bit word; a value read from a file that is no such word counts as black.
int64_t ColourWord(double value) {
  // The test is negated so that NaN, which fails both comparisons, also ends up as 0 and never
  // reaches the integer cast.
  if (!(value >= 0.0 && value <= 4294967295.0)) return 0;
  return int64_t(value);
}

inline int32_t Row(int32_t frame, bool interlaced) { return interlaced ? 2 * frame : frame; }

// Computes the two barb ends of an arrowhead at the handle, 0.2 radians either side of the
// direction to the key. Values count ten times as much as frames for the angle, and the 0.1 undoes
// that. For handle (5, 0) and key (10, 0) the length is capped at 1.8 and the ends are about
// (6.76, 0.036) and (6.76, -0.036).
void ComputeArrow(KeyPoint handle, double keyX, double keyY, KeyPoint arrow[2]) {
  double dx = keyX - handle.x;
  double dy = 10.0 * (keyY - handle.y);
  double theta;
  if (dx == 0.0) {
    theta = dy > 0 ? 1.570796327 : 4.712388981;
  } else {
    theta = std::atan2(dy, dx);
    while (theta < 0) theta += 6.283185308;
    while (theta >= 6.283185308) theta -= 6.283185308;
  }
  double d = std::min(std::hypot(dx, dy), 1.8);
  arrow[0] = {handle.x + d * std::cos(theta + 0.2), handle.y + 0.1 * d * std::sin(theta + 0.2)};
  arrow[1] = {handle.x + d * std::cos(theta - 0.2), handle.y + 0.1 * d * std::sin(theta - 0.2)};
}

}  // namespace

CKeyTrack::CKeyTrack(int32_t p, bool notOwned) : param(p), eventsNotOwned(notOwned) {}

CKeyTrack::CKeyTrack(const CKeyTrack& src, int32_t lastFrame, bool notOwned) : param(src.param), eventsNotOwned(notOwned) {
  CopyKeys(src, lastFrame);
  // UpdateIsFlat writes to the source, hence the cast. The flag describes the source's full key
  // set, not the keys that were copied.
  isFlat = const_cast<CKeyTrack&>(src).UpdateIsFlat();
}

CKeyTrack::~CKeyTrack() {
  FreeChains(keys);
  if (snapshot) FreeChains(*snapshot);
}

// Expects a map just copied key by key, whose pointers still belong to another map, and replaces
// each with a clone. Calling it on a map that already has its own chains would leak them.
void CKeyTrack::CloneChains(KeyMap& map) const {
  if (!OwnsEvents()) return;
  for (auto& [frame, key] : map) key.events = ClonePlaybackEventChain(key.events);
}

void CKeyTrack::FreeChains(KeyMap& map) const {
  if (!OwnsEvents()) return;
  for (auto& [frame, key] : map) {
    DeletePlaybackEventChain(key.events);
    key.events = nullptr;
  }
}

// Does not look at ownership, unlike the other deletions here; the caller must know that the chain
// is its to delete.
void CKeyTrack::DeleteEventChain(CPlaybackEvent* chain) const { DeletePlaybackEventChain(chain); }

void CKeyTrack::CopyKeys(const CKeyTrack& src, int32_t lastFrame) {
  if (&src == this) return;
  // Must come before param is taken from the source, because ownership depends on param and the
  // old chains would otherwise be judged by the new one.
  FreeChains(keys);
  keys.clear();
  param = src.param;
  for (const auto& [frame, key] : src.keys)
    if (frame <= lastFrame) keys[frame] = key;
  // Closes the copy with a key at lastFrame that has the value of the source's last key, not an
  // interpolated one. With keys at 0, 10 and 50 and lastFrame 30, the copy has 0, 10 and a key at
  // 30 with the value from 50. Event tracks are left out, since this would repeat the last key's
  // events.
  if (!keys.count(lastFrame) && !src.keys.empty() && src.param != PlaybackEvent) {
    KeyFrame last = src.keys.rbegin()->second;
    last.frame = lastFrame;
    keys[lastFrame] = last;
  }
  // A copy that owns its events must never share a chain with its source.
  CloneChains(keys);
}

KeyFrame* CKeyTrack::FindKey(int32_t frame) {
  auto it = keys.find(frame);
  return it == keys.end() ? nullptr : &it->second;
}

const KeyFrame* CKeyTrack::FindKey(int32_t frame) const {
  auto it = keys.find(frame);
  return it == keys.end() ? nullptr : &it->second;
}

KeyFrame* CKeyTrack::NextKey(int32_t frame, bool inclusive) {
  auto it = inclusive ? keys.lower_bound(frame) : keys.upper_bound(frame);
  if (it == keys.end()) return nullptr;
  it->second.frame = it->first;
  return &it->second;
}

// Finds the first key past the wanted one and steps back. With keys at 0 and 10, frame 10 gives
// key 10 when inclusive and key 0 when not.
KeyFrame* CKeyTrack::PrevKey(int32_t frame, bool inclusive) {
  auto it = inclusive ? keys.upper_bound(frame) : keys.lower_bound(frame);
  if (it == keys.begin()) return nullptr;
  --it;
  it->second.frame = it->first;
  return &it->second;
}

KeyFrame* CKeyTrack::FirstKey() { return keys.empty() ? nullptr : &keys.begin()->second; }
KeyFrame* CKeyTrack::LastKey() { return keys.empty() ? nullptr : &keys.rbegin()->second; }

void CKeyTrack::EraseKey(int32_t frame) {
  auto it = keys.find(frame);
  if (it == keys.end()) return;
  if (OwnsEvents()) DeletePlaybackEventChain(it->second.events);
  keys.erase(it);
}

void CKeyTrack::Clear() {
  FreeChains(keys);
  keys.clear();
}

void CKeyTrack::DropKeysFrom(int32_t frame) {
  auto it = keys.lower_bound(frame);
  while (it != keys.end()) {
    if (OwnsEvents()) DeletePlaybackEventChain(it->second.events);
    it = keys.erase(it);
  }
}

// Flat means one value over the whole column, and only the simple cases are recognised: three
// equal keys count as not flat. A first key after frame 0 is not flat either, because evaluation
// starts from 0.0 at frame 0.
int32_t CKeyTrack::UpdateIsFlat() {
  if (keys.empty()) {
    isFlat = 1;
  } else if (param == AoE) {
    isFlat = 0;
  } else if (keys.size() == 1) {
    isFlat = keys.begin()->first == 0 ? 1 : 0;
  } else if (keys.size() == 2) {
    auto first = keys.begin();
    auto second = std::next(first);
    isFlat = first->first == 0 && first->second.value == second->second.value ? 1 : 0;
  } else {
    isFlat = 0;
  }
  return isFlat;
}

// Returns true when the parameter demands hold, even if the mode was hold already. PauseType may
// keep an ease mode unless always is set.
bool CKeyTrack::ForceHoldMode(int32_t& mode, bool always) const {
  if (param == PauseType) {
    if (!always && IsEaseMode(mode)) return false;
    mode = ModeHold;
    return true;
  }
  if (!IsForcedHoldParam(param)) return false;
  mode = ModeHold;
  return true;
}

bool CKeyTrack::SaveSnapshot() {
  auto copy = std::make_unique<KeyMap>(keys);
  // The snapshot needs its own chains, or erasing a live key would leave it with deleted events.
  CloneChains(*copy);
  if (snapshot) FreeChains(*snapshot);
  snapshot = std::move(copy);
  return true;
}

bool CKeyTrack::RestoreSnapshot() {
  if (!snapshot) return false;
  keys.swap(*snapshot);
  // After the swap the snapshot holds the discarded keys, so this frees their chains and not those
  // of the restored ones.
  FreeChains(*snapshot);
  snapshot.reset();
  return true;
}

// ---- reverse ----

void CKeyTrack::NormaliseEnds() {
  if (keys.empty()) return;
  for (auto& [frame, key] : keys)
    if (key.mode != ModeSmooth) { key.outHandle = {0, 0}; key.autoTangent = 1; }
  KeyFrame& last = keys.rbegin()->second;
  // No segment follows the last key, so its mode becomes the parameter's default hold mode.
  last.mode = DefaultHoldMode(param);
  last.outHandle = {0, 0};
  last.autoTangent = 1;
  KeyFrame& first = keys.begin()->second;
  if (first.mode == ModeDefault) first.mode = DefaultHoldMode(param);
}

void CKeyTrack::ShiftModesBack() {
  if (keys.size() < 2) return;
  // A key's mode governs the segment after it, which in reversed time lies before it, so each key
  // takes the mode of its predecessor. Modes Linear, Smooth, Hold at 0, 10, 20 become default
  // hold, Linear, Smooth. Going from the back reads each mode before it is overwritten.
  for (auto it = keys.rbegin(); std::next(it) != keys.rend(); ++it) it->second.mode = std::next(it)->second.mode;
  keys.begin()->second.mode = DefaultHoldMode(param);
}

// Swaps the in and out handles and reflects them about the key's frame: at frame 10, an out handle
// at x 14 becomes an in handle at x 6. Automatic handles stay automatic.
void CKeyTrack::MirrorHandles() {
  for (auto& [frame, key] : keys) {
    KeyPoint in = key.inHandle, out = key.outHandle;
    auto mirror = [f = frame](KeyPoint p) {
      if (!p.IsAuto()) p.x = 2.0 * f - p.x;
      return p;
    };
    key.inHandle = mirror(out);
    key.outHandle = mirror(in);
  }
}

void CKeyTrack::PrepareReverse() {
  NormaliseEnds();
  ShiftModesBack();
  MirrorHandles();
}

// Moves each key to last - frame and shifts its handles by the same distance; they must already be
// mirrored. With last 30, a key at 10 goes to 20 and its handle at 6 to 16. Chain pointers move
// along, and the old map is dropped without deleting any chain.
void CKeyTrack::ReverseFrom(const CKeyTrack& copy, int32_t last) {
  KeyMap reversed;
  for (const auto& [frame, src] : copy.keys) {
    if (frame > last) continue;
    KeyFrame key = src;
    int32_t to = last - frame;
    double shift = double(to - frame);
    if (!key.inHandle.IsAuto()) key.inHandle.x += shift;
    if (!key.outHandle.IsAuto()) key.outHandle.x += shift;
    key.frame = to;
    reversed[to] = key;
  }
  keys.swap(reversed);
}

// Without a key at frame 0 evaluation would ramp or jump from 0.0, so the first key is repeated
// there.
void CKeyTrack::EnsureStartKey() {
  if (param != PlaybackEvent && !keys.empty() && keys.begin()->first != 0) {
    KeyFrame first = keys.begin()->second;
    first.frame = 0;
    first.events = nullptr;
    keys[0] = first;
  }
  NormaliseHandles();
}

void CKeyTrack::NormaliseHandles() {
  if (keys.empty()) return;
  for (auto& [frame, key] : keys)
    if (key.mode != ModeSmooth) { key.outHandle = {0, 0}; key.autoTangent = 1; }
  KeyFrame& first = keys.begin()->second;
  if (first.mode == ModeDefault) first.mode = DefaultHoldMode(param);
  KeyFrame& last = keys.rbegin()->second;
  // Unlike NormaliseEnds, this lets a smooth last key keep its mode and handles.
  if (last.mode != ModeSmooth) {
    last.outHandle = {0, 0};
    last.autoTangent = 1;
    last.mode = DefaultHoldMode(param);
  }
}

void CKeyTrack::Reverse(int32_t last) {
  if (!keys.empty()) {
    KeyFrame& lastKey = keys.rbegin()->second;
    int32_t mode = lastKey.mode;
    ForceHoldMode(mode, true);
    lastKey.mode = mode;
    lastKey.outHandle = {0, 0};
    lastKey.autoTangent = 1;
  }
  // The copy shares the chains and does not own them, so its destructor leaves them for the
  // reversed keys.
  CKeyTrack copy(*this, last, true);
  copy.PrepareReverse();
  // Chains move with their keys; those of keys past the end do not survive the reverse.
  if (OwnsEvents())
    for (auto it = keys.upper_bound(last); it != keys.end(); ++it) DeletePlaybackEventChain(it->second.events);
  // Holds the not-owned flag itself, so true means not owned. With the flag set during the swap,
  // no step can take the shared chains for its own to delete.
  bool owned = eventsNotOwned;
  eventsNotOwned = true;
  ReverseFrom(copy, last);
  EnsureStartKey();
  eventsNotOwned = owned;
}

// ---- evaluation ----

void CKeyTrack::Evaluate(FrameValues* rows, int32_t lastFrame, bool interlaced) {
  if (lastFrame < 0) return;
  const int32_t lastRow = Row(lastFrame, interlaced);
  if (keys.empty()) {
    for (int32_t r = 0; r <= lastRow; ++r) rows[r][param] = 0.0;
    return;
  }
  const int32_t firstRow = std::min(Row(keys.begin()->first, interlaced) - 1, lastRow);
  for (int32_t r = 0; r <= firstRow; ++r) rows[r][param] = 0.0;

  // The first segment starts from value 0.0 at frame 0 in the default mode. With linear as the
  // default, a first key at frame 4 with value 8 gives rows 0, 2, 4, 6, 8.
  int32_t prevFrame = 0;
  double prevValue = 0.0;
  int32_t prevMode = SceneSettings::DefaultInterpolation();
  for (auto& [frame, key] : keys) {
    if (frame > lastFrame) break;
    if (frame < 0) continue;
    EvaluateSegment(rows, prevFrame, frame, prevValue, key.value, prevMode, interlaced);
    int32_t r = Row(frame, interlaced);
    if (r <= lastRow) rows[r][param] = key.value;
    prevFrame = frame;
    prevValue = key.value;
    prevMode = key.mode;
  }
  // The last value holds to the end, except for keys-only parameters, which are zero off their
  // keys.
  double tail = IsKeysOnlyParam(param) ? 0.0 : prevValue;
  for (int32_t r = Row(prevFrame, interlaced) + 1; r <= lastRow; ++r) rows[r][param] = tail;
}

// Works on one row per frame only, and does nothing unless a key sits exactly at fromKey.
void CKeyTrack::EvaluateRange(FrameValues* rows, int32_t fromKey, int32_t toKey, int32_t lastFrame) {
  auto it = keys.find(fromKey);
  for (; it != keys.end(); ++it) {
    const int32_t frame = it->first;
    const KeyFrame& k = it->second;
    if (frame < fromKey || frame > toKey || frame > lastFrame) return;
    rows[frame][param] = k.value;
    auto n = std::next(it);
    if (frame >= toKey || (n != keys.end() && n->first > toKey)) return;
    if (n == keys.end()) {
      EvaluateSegment(rows, frame, lastFrame, k.value, k.value, ModeLinear, false);
      return;
    }
    EvaluateSegment(rows, frame, n->first, k.value, n->second.value, k.mode, false);
  }
}

void CKeyTrack::EvaluateSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, int32_t mode,
                                bool interlaced) {
  const int32_t a = Row(from, interlaced), b = Row(to, interlaced);
  if (IsKeysOnlyParam(param)) {
    for (int32_t r = a + 1; r < b; ++r) rows[r][param] = 0.0;
    return;
  }
  // Tested before the ease check, so a held segment ignores an ease-in on its end key.
  if (mode == ModeHold) {
    for (int32_t r = a + 1; r < b; ++r) rows[r][param] = y0;
    return;
  }
  // Ease-in is stored on the key it leads into, so even a linear segment can need easing because
  // of its end key.
  const KeyFrame* end = FindKey(to);
  const bool easeInto = end && (end->mode == ModeEaseIn || end->mode == ModeEaseInOut);
  if (param == RGBADiffuse) {
    if (mode == ModeLinear || mode == ModeSmooth || IsEaseMode(mode) || easeInto)
      EvaluateColourSegment(rows, from, to, y0, y1, interlaced);
    return;
  }
  if (IsEaseMode(mode) || easeInto)
    EvaluateEaseSegment(rows, from, to, y0, y1, interlaced);
  else if (mode == ModeLinear)
    EvaluateLinearSegment(rows, from, to, y0, y1, interlaced);
  else if (mode == ModeSmooth)
    EvaluateSmoothSegment(rows, from, to, y0, y1, interlaced);
}

void CKeyTrack::EvaluateLinearSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1,
                                      bool interlaced) {
  const int32_t a = Row(from, interlaced), b = Row(to, interlaced);
  const int32_t n = b - a;
  if (n <= 0) return;
  const double step = (y1 - y0) / n;
  double x = y0;
  for (int32_t r = a + 1; r < b; ++r) {
    x += step;
    rows[r][param] = x;
  }
}

// Blends the three low bytes separately, since the packed word is no usable number to interpolate;
// bits above them are zero between keys. A byte going from 10 to 20 over 4 rows gives 13, 15, 18,
// the sums staying unrounded so errors do not build up.
void CKeyTrack::EvaluateColourSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1,
                                      bool interlaced) {
  const int32_t a = Row(from, interlaced), b = Row(to, interlaced);
  const int32_t n = b - a;
  if (n <= 0) return;
  const int64_t c0 = ColourWord(y0), c1 = ColourWord(y1);
  double x[3], step[3];
  for (int i = 0; i < 3; ++i) {
    int32_t b0 = int32_t((c0 >> (8 * i)) & 0xFF), b1 = int32_t((c1 >> (8 * i)) & 0xFF);
    x[i] = b0;
    step[i] = double(b1 - b0) / n;
  }
  for (int32_t r = a + 1; r < b; ++r) {
    int64_t packed = 0;
    for (int i = 0; i < 3; ++i) {
      x[i] += step[i];
      packed |= (int64_t(std::floor(x[i] + 0.5)) & 0xFF) << (8 * i);
    }
    rows[r][param] = double(packed);
  }
}

// Writes both end rows too, unlike the linear and colour fills. The spline runs in row units, so
// interlaced handles double their x but not their value. Parametric sampling steps t evenly;
// otherwise t is looked up for each row.
void CKeyTrack::SampleSpline(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, KeyPoint h1,
                             KeyPoint h2, bool interlaced, bool parametric) {
  const int32_t a = Row(from, interlaced), b = Row(to, interlaced);
  if (b < a) return;
  if (interlaced) {
    h1.x *= 2.0;
    h2.x *= 2.0;
  }
  CSpline spline({double(a), y0}, {double(b), y1}, h1, h2);
  const double dt = b > a ? 1.0 / (b - a) : 0.0;
  double t = 0.0;
  for (int32_t x = a; x <= b; ++x) {
    if (!parametric) t = spline.ParameterAt(double(x));
    rows[x][param] = spline.ValueAt(t);
    if (parametric) t += dt;
  }
}

void CKeyTrack::EvaluateSmoothSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1,
                                      bool interlaced) {
  auto itA = keys.find(from);
  auto itB = keys.find(to);
  const bool realA = itA != keys.end(), realB = itB != keys.end();
  KeyFrame tempA, tempB;
  if (!realA && !realB) {
    tempA.mode = ModeSmooth;
    tempA.outHandle = tempA.inHandle = {0, 0};
    tempB = tempA;
  } else if (!realA) {
    tempA = itB->second;
  } else if (!realB) {
    tempB = itA->second;
  }
  // These refer to the real keys where they exist, so the handles and arrows set below persist in
  // the track; for a missing end they go to a temporary.
  KeyFrame& ka = realA ? itA->second : tempA;
  KeyFrame& kb = realB ? itB->second : tempB;
  const bool parametric = ka.parametric != 0;

  KeyPoint h1{}, h2{};
  if (ka.outHandle.IsAuto() || kb.inHandle.IsAuto() || (kb.mode == ModeSmooth && kb.outHandle.IsAuto())) {
    // An automatic handle lies a quarter of the segment away, along the slope from the
    // neighbouring key. With a previous key (0, 0), this key (10, 5) and the next at 30, the out
    // handle is (15, 7.5). Without a neighbour the slope is zero.
    const double len = 0.25 * (to - from);
    KeyPoint before{double(from - 1), y0};
    if (realA && itA != keys.begin()) {
      auto p = std::prev(itA);
      before = {double(p->first), p->second.value};
    }
    KeyPoint after{double(to + 1), y1};
    if (realB && std::next(itB) != keys.end()) {
      auto n = std::next(itB);
      after = {double(n->first), n->second.value};
    }
    const double s0 = (y0 - before.y) / (double(from) - before.x);
    const double s1 = (after.y - y1) / (after.x - double(to));
    h1 = {from + len, y0 + s0 * len};
    h2 = {to - len, y1 - s1 * len};
  }
  // Once stored, a computed handle is no longer automatic, so later evaluations reuse it until it
  // is reset.
  if (!ka.outHandle.IsAuto()) h1 = ka.outHandle; else ka.outHandle = h1;
  if (!kb.inHandle.IsAuto()) h2 = kb.inHandle; else kb.inHandle = h2;
  // Mirrors the in handle through the key so the curve passes without a kink. The next segment
  // reads this out handle, so segments must be evaluated in frame order.
  if (kb.autoTangent == 1 && kb.mode == ModeSmooth && from != to)
    kb.outHandle = {2.0 * to - kb.inHandle.x, 2.0 * y1 - kb.inHandle.y};

  ComputeArrow(h1, from, y0, ka.outArrow);
  ComputeArrow(h2, to, y1, kb.inArrow);
  SampleSpline(rows, from, to, y0, y1, h1, h2, interlaced, parametric);
}

void CKeyTrack::EvaluateEaseSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1,
                                    bool interlaced) {
  const KeyFrame* kf = FindKey(from);
  const KeyFrame* kt = FindKey(to);
  int32_t inLen = kt && (kt->mode == ModeEaseIn || kt->mode == ModeEaseInOut) ? kt->easeLength : 0;
  int32_t outLen = 0;
  bool easeOut = false;
  if (kf) {
    if (kf->mode == ModeEaseOut || kf->mode == ModeEaseInOut || kf->mode == ModeEaseOutIn) {
      outLen = kf->easeLength;
      easeOut = true;
    }
    if (kf->mode == ModeEaseOutIn) inLen = kf->easeLength;
  }
  const bool smoothMiddle = kf && kf->mode == ModeSmooth;
  const int32_t span = to - from;
  // Eases longer than the segment shrink in proportion: 30 out and 20 in over 25 frames become 15
  // and 10.
  if (inLen + outLen > span && inLen + outLen != 0) {
    const double excess = double(inLen + outLen - span);
    const double scale = 1.0 - excess / double(inLen + outLen);
    outLen = int32_t(std::round(outLen * scale));
    inLen = int32_t(std::round(inLen * scale));
  }
  outLen = std::max(outLen, 0);
  inLen = std::max(inLen, 0);

  // The straight middle part lies on the line from the centre of the ease-out at y0 to the centre
  // of the ease-in at y1. From 0 to 30 with values 0 to 20 and both eases 10, the slope is 1, yA
  // is 5 at frame 10 and yB is 15 at frame 20.
  const int32_t hOut = outLen / 2, hIn = inLen / 2;
  const double xA = from + hOut, xB = to - hIn;
  const double s = xB != xA ? (y1 - y0) / (xB - xA) : 0.0;
  const double yA = y0 + s * outLen * 0.5;
  const double yB = y1 - s * inLen * 0.5;

  if (easeOut) {
    // Both handles sit where the flat start meets the middle line, so the curve leaves level and
    // joins at the line's slope.
    SampleSpline(rows, from, from + outLen, y0, yA, {xA, y0}, {xA, y0}, interlaced, false);
    rows[Row(from + outLen, interlaced)][param] = yA;
  }
  // Here the start key is smooth, so outLen is 0 and only the end key eases.
  if (smoothMiddle)
    EvaluateSmoothSegment(rows, from + outLen, to - inLen, yA, yB, interlaced);
  else
    EvaluateLinearSegment(rows, from + outLen, to - inLen, yA, yB, interlaced);
  rows[Row(to - inLen, interlaced)][param] = yB;
  if (inLen > 0) {
    SampleSpline(rows, to - inLen, to, yB, y1, {xB, y1}, {xB, y1}, interlaced, false);
    rows[Row(to, interlaced)][param] = y1;
  }
}

}  // namespace kesto
