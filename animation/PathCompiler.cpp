/*
 * Turns shapes or position keys into a list of points about one step apart, and derives the
 * running speed from the number of points. Compile fills two parallel lists, one segment and one
 * depth function per shape. It then has CompileSegment add each shape's join and its own points in
 * order, and NextStep produces a point while advancing the curve variable or angle. The size of
 * m_points serves as the index that depth functions turn into z, so adding or dropping a point
 * shifts the z of those after it. UpdateSpeed reads m_pointCount, so it needs a finished compile.
 */
#include "animation/PathCompiler.h"

#include <array>
#include <cmath>

#include "scene/AnimParam.h"
#include "scene/NodeAnimation.h"
#include "scene/Spline.h"

namespace kesto {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Trial angle in radians that ArcStep uses to measure how far the arc moves per unit of angle.
constexpr double kArcProbe = 0.0175;
// Goes with the literal 0.0001 in the join's length loop: 10000 samples of that size end at
// parameter 1, so the two must change together.
constexpr int kJoinSamples = 10000;

double Degrees(double radians) { return radians / kPi * 180.0; }
double Radians(double degrees) { return degrees * kPi / 180.0; }

double Distance(double x0, double y0, double z0, double x1, double y1, double z1) {
  return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
}

// The arithmetic runs in double and is narrowed only here; w5 to w7 keep their defaults.
CurvePoint MakePoint(double x, double y, double z, double direction, double heading) {
  CurvePoint p;
  p.x = float(x);
  p.y = float(y);
  p.z = float(z);
  p.direction = float(direction);
  p.heading = float(heading);
  return p;
}

// A node's Rotation brought into (-180, 180].
double ReduceRotation(double rotation) {
  // fmod keeps the sign and gives a value within 360 of zero, so one correction is enough: 270
  // becomes -90, and -180 becomes 180.
  double r = std::fmod(rotation, 360.0);
  if (!(r > -180.0)) r += 360.0;
  if (r > 180.0) r -= 360.0;
  return r;
}

}  // namespace

// The sine and cosine take radians. An arc or kind 0 falls to the default, which is why an unset
// depth function gives z 0; a node is constant at its first parameter.
double CPathObject::Evaluate(const CurveSegment& r, double v) {
  const double p1 = r.p[0], p2 = r.p[1], p3 = r.p[2], p4 = r.p[3];
  switch (r.kind) {
    case CFxOp::kQuadratic: return p1 * v * v + p2 * v + p3;
    case CFxOp::kCubic: return p1 * v * v * v + p2 * v * v + p3 * v + p4;
    case CFxOp::kSine: return p4 + p1 * std::sin(p2 * (v - p3));
    case CFxOp::kCosine: return p4 + p1 * std::cos(p2 * (v - p3));
    case CFxOp::kNode: return p1;
    default: return 0.0;
  }
}

// At 32 bytes a point the cap holds the list to 16 MB, and it also ends loops whose step never
// reaches their limit.
bool CPathObject::Append(const CurvePoint& p) {
  if (m_points.size() >= kMaxPoints) return false;
  m_points.push_back(p);
  return true;
}

// Probes one step ahead in x, measures the chord c, and scales the advance so that the real chord
// comes out near one step. On a line of slope 1 with step 0.1, c is 0.1414 and x advances by
// 0.0707, which is 0.1 along the line.
CPathObject::Step CPathObject::CurveStep(const CurveSegment& s, const CurveSegment& depth, double& x, float step) const {
  const double sign = s.end < s.start ? -1.0 : 1.0;
  const size_t n = m_points.size();
  const double y = Evaluate(s, x);
  const double z = Depth(depth, n);
  const double xp = x + sign * step;
  const double c = Distance(x, y, z, xp, Evaluate(s, xp), Depth(depth, n + 1));
  const double d = double(step) * step / c;
  const double xn = x + sign * d;
  const double yn = Evaluate(s, xn);
  const double heading = Degrees(std::atan2(yn - y, xn - x));
  // A node's next join leaves along its Rotation, not along its line of travel.
  const double direction = s.kind == CFxOp::kNode ? ReduceRotation(s.p[1]) : heading;
  Step out;
  out.point = MakePoint(x, y, z, direction, heading);
  // Tested on x before it advances, so a point exactly on the end is kept and a shape with equal
  // start and end still gives one point.
  out.continues = sign > 0 ? x <= s.end : x >= s.end;
  // An infinite or undefined chord gives an advance of zero or NaN; the caller stops on this flag
  // rather than adding the same point until the cap.
  out.progressed = std::isfinite(xn) && xn != x;
  x = xn;
  return out;
}

// Works as CurveStep does, with the angle as the state. For radius 10, aspect 1, no spiral and
// step 0.1, the probe chord is about 0.175, so the angle advances by about 0.01 radian.
CPathObject::Step CPathObject::ArcStep(const CurveSegment& s, const CurveSegment& depth, double& theta, float step) const {
  const double start = s.start, end = s.end;
  const double sign = end < start ? -1.0 : 1.0;
  const double xc = s.p[0], yc = s.p[1], radius = s.p[2], aspect = s.p[3], spiral = s.p[4];
  // The spiral amount is added in proportion to the sweep done: radius 10 with spiral 4 is 12
  // halfway. Equal start and end leave u at 0 and avoid a division by zero.
  auto radiusAt = [&](double t) {
    double u = 0.0;
    if (end > start)
      u = (t - start) / (end - start);
    else if (end < start)
      u = (start - t) / (start - end);
    return radius + u * spiral;
  };
  auto at = [&](double t, double& px, double& py) {
    const double r = radiusAt(t);
    px = xc + r * std::cos(t);
    py = yc + aspect * r * std::sin(t);
  };
  const size_t n = m_points.size();
  double x = 0, y = 0, xp = 0, yp = 0;
  at(theta, x, y);
  const double z = Depth(depth, n);
  at(theta + sign * kArcProbe, xp, yp);
  const double c = Distance(x, y, z, xp, yp, Depth(depth, n + 1));
  const double delta = double(step) / c * kArcProbe;
  double next = theta + sign * delta;
  double xn = 0, yn = 0;
  at(next, xn, yn);
  const double heading = Degrees(std::atan2(yn - y, xn - x));
  Step out;
  out.point = MakePoint(x, y, z, heading, heading);
  // An advance too small to change the angle is replaced by the probe angle, so the sweep still
  // moves on.
  if (next == theta) next = theta + sign * kArcProbe;
  out.progressed = next != theta && !std::isnan(next);
  theta = next;
  // Unlike CurveStep, this tests the angle after the advance, so a point is kept only while the
  // angle following it is still within the end.
  out.continues = sign > 0 ? theta <= end : theta >= end;
  return out;
}

CPathObject::Step CPathObject::NextStep(const CurveSegment& s, const CurveSegment& depth, double& state,
                                        float step) const {
  return s.kind == CFxOp::kArc ? ArcStep(s, depth, state, step) : CurveStep(s, depth, state, step);
}

int32_t CPathObject::CompileSegment(size_t index, float step) {
  const CurveSegment& s = m_segments[index];
  const CurveSegment& depth = m_depths[index];
  const bool node = s.kind == CFxOp::kNode;

  // The join from the end of the path so far to the segment's first point.
  if (!m_points.empty() && s.join != CurveSegment::kNone) {
    const CurvePoint p = m_points.back();
    const size_t n = m_points.size();
    // A copy of the start value is stepped to preview the segment's first point; the segment's own
    // loop starts afresh further down.
    double state = s.start;
    const CurvePoint f = NextStep(s, depth, state, step).point;
    const double gap = Distance(p.x, p.y, p.z, f.x, f.y, f.z);
    if (s.join == CurveSegment::kCurved) {
      const bool previousNode = index > 0 && m_segments[index - 1].kind == CFxOp::kNode;
      // These are the distances of the Bezier control points from the two ends. A node supplies
      // its own, p[2] on leaving and p[3] on arriving; other shapes use the gap.
      const double l = previousNode ? m_segments[index - 1].p[2] : gap;
      const double m = node ? s.p[3] : gap;
      const double a = Radians(p.direction);
      // Turned by half a circle so that the control point lies behind the first point and the
      // curve arrives in its direction: 90 becomes -90.
      const double b = Radians(f.direction > 0 ? f.direction - 180.0 : f.direction + 180.0);
      const CSpline curve({p.x, p.y}, {f.x, f.y}, {p.x + l * std::cos(a), p.y + l * std::sin(a)},
                          {f.x + m * std::cos(b), f.y + m * std::sin(b)});
      double length = 0.0;
      KeyPoint last = curve.PointAt(0.0);
      double lastZ = Depth(depth, n);
      for (int i = 1; i <= kJoinSamples; ++i) {
        const KeyPoint q = curve.PointAt(i * 0.0001);
        const double qz = Depth(depth, n + size_t(i));
        length += Distance(last.x, last.y, lastZ, q.x, q.y, qz);
        last = q;
        lastZ = qz;
      }
      // A length of 1.05 with step 0.1 gives 10 parts and e = 0.1. Below two steps e is 1 or 2,
      // and no join points are added.
      const double count = std::trunc(length / step);
      const double e = count >= 1.0 ? 1.0 / count : 2.0;
      if (e < 1.0) {
        KeyPoint prev = curve.PointAt(0.0);
        double prevZ = Depth(depth, n);
        size_t next = n + 1;
        double t = e;
        while (t < 1.0) {
          const KeyPoint q = curve.PointAt(t);
          const double qz = Depth(depth, next++);
          const double c = Distance(prev.x, prev.y, prevZ, q.x, q.y, qz);
          // Equal parameter steps are not equal distances, so the last one is rescaled by step /
          // c. With e = 0.1, t = 0.1, step 0.1 and a chord of 0.2, u becomes 0.05 and t moves on
          // to 0.15.
          const double u = t - e + e * step / c;
          const KeyPoint v = curve.PointAt(u);
          const double heading = Degrees(std::atan2(v.y - prev.y, v.x - prev.x));
          if (!Append(MakePoint(prev.x, prev.y, prevZ, heading, heading))) return kCompileRunaway;
          const double advanced = u + e;
          // Written as a negated comparison so that NaN also ends the loop.
          if (!(advanced > t)) return kCompileRunaway;
          t = advanced;
          prev = v;
          prevZ = qz;
        }
      }
    } else {
      const double h = Degrees(std::atan2(f.y - p.y, f.x - p.x));
      // Starts at 1 and stops short of the gap, so neither end is repeated: a gap of 0.35 with
      // step 0.1 gives points at 0.1, 0.2 and 0.3.
      for (int k = 1; k * double(step) < gap; ++k) {
        const double u = k * double(step) / gap;
        const double x = p.x + u * (f.x - p.x), y = p.y + u * (f.y - p.y);
        const double z = Depth(depth, m_points.size() + 1);
        if (!Append(MakePoint(x, y, z, h, Degrees(std::atan2(y - p.y, x - p.x))))) return kCompileRunaway;
      }
    }
  }

  // The segment's own points.
  const size_t before = m_points.size();
  double state = s.start;
  int32_t status = kCompileOk;
  for (;;) {
    const Step st = NextStep(s, depth, state, step);
    if (!st.continues) break;
    if (!Append(st.point)) return kCompileRunaway;
    if (!st.progressed) {
      status = kCompileRunaway;
      break;
    }
  }
  // A shape that added a single point takes the direction in which the path arrived there, which
  // the next curved join then leaves along. Nodes keep their Rotation.
  if (before >= 2 && m_points.size() == before + 1 && !node) {
    CurvePoint& only = m_points.back();
    const CurvePoint& prior = m_points[m_points.size() - 2];
    only.direction = float(Degrees(std::atan2(double(only.y) - prior.y, double(only.x) - prior.x)));
  }
  return status;
}

// A word outside its range keeps the last accepted value and compiling goes on, so kCompileBadWord
// can come with a usable path. A later runaway replaces that status.
int32_t CPathObject::Compile(const CFxData& description, float step) {
  m_segments.clear();
  m_depths.clear();
  m_points.clear();
  int32_t result = kCompileOk;
  // 3 marks a plane not chosen yet; the first operation with another plane sets it, and if none
  // does it ends as 0.
  m_plane = 3;
  CurveSegment depth;  // kind 0 with zero coefficients: z is 0
  int32_t kind = 0, plane = 0, join = CurveSegment::kCurved;
  for (size_t i = 0; i < description.OpCount(); ++i) {
    const CFxOp* op = description.FxOpAt(i);
    if (!op) continue;
    if (op->Kind() >= CFxOp::kQuadratic && op->Kind() <= CFxOp::kNode)
      kind = op->Kind();
    else
      result = kCompileBadWord;
    if (op->plane >= 0 && op->plane <= CFxOp::kDepthPlane)
      plane = op->plane;
    else
      result = kCompileBadWord;
    if (op->join >= CFxOp::kJoinStraight && op->join <= CFxOp::kJoinCurved)
      join = op->join - CFxOp::kJoinStraight;
    else
      result = kCompileBadWord;
    if (m_plane == 3) m_plane = plane;
    CurveSegment r;
    r.kind = kind;
    for (int k = 0; k < 5; ++k) r.p[k] = op->p[k];
    r.start = op->start;
    r.end = op->end;
    if (kind == CFxOp::kArc) {
      r.start = float(Radians(r.start));
      r.end = float(Radians(r.end));
    }
    r.join = join;
    // A depth operation adds no segment; it sets z for the shapes after it, until the next depth
    // operation.
    if (plane == CFxOp::kDepthPlane) {
      depth = r;
      continue;
    }
    m_segments.push_back(r);
    while (m_depths.size() < m_segments.size()) m_depths.push_back(depth);
  }
  if (m_plane == 3) m_plane = 0;
  for (size_t i = 0; i < m_segments.size(); ++i) {
    const int32_t status = CompileSegment(i, step);
    if (status == kCompileRunaway) {
      result = status;
      // A stalled segment does not stop the ones after it; only a full point list does.
      if (m_points.size() >= kMaxPoints) break;
    }
  }
  m_pointCount = int32_t(m_points.size());
  return result;
}

int32_t CPathObject::LoadFromArray(const uint8_t* bytes, size_t length, float step) {
  CFxData description;
  PathByteReader reader(bytes, length);
  const PathStatus status = description.Load(reader);
  // Returning here leaves the previously compiled path untouched.
  if (PathFailed(status)) return status;
  return Compile(description, step);
}

int32_t CPathObject::BuildFromKeyTrack(const CNodeAnimation& animation, float step) {
  m_segments.clear();
  m_depths.clear();
  m_points.clear();
  m_plane = 0;
  m_pointCount = 0;
  // Also catches NaN. A step of zero or less would never carry the walk to the end of a leg.
  if (!(step > 0.0f) || !std::isfinite(step)) return kCompileBadWord;
  std::vector<FrameValues> rows(size_t(kKeyTrackFrames), FrameValues{});
  for (const int32_t param : {XPosition, YPosition, ZPosition})
    if (CKeyTrack* track = animation.GetTrack(param)) track->Evaluate(rows.data(), kKeyTrackFrames - 1, false);

  int32_t result = kCompileOk;
  const auto at = [&rows](size_t f) {
    return std::array<double, 3>{rows[f][XPosition], rows[f][YPosition], rows[f][ZPosition]};
  };
  std::array<double, 3> from = at(0);
  for (const double v : from)
    if (!std::isfinite(v)) return kCompileBadWord;
  // The distance along the current leg at which the next point lies.
  double next = 0.0;
  double heading = 0.0;
  for (size_t f = 1; f < rows.size() && result == kCompileOk; ++f) {
    const std::array<double, 3> to = at(f);
    const double length = Distance(from[0], from[1], from[2], to[0], to[1], to[2]);
    if (!std::isfinite(length)) {
      // A position that is not a number leaves no path.
      m_points.clear();
      return kCompileBadWord;
    }
    if (length == 0.0) continue;  // the node stood still this frame
    heading = Degrees(std::atan2(to[1] - from[1], to[0] - from[0]));
    for (; next < length; next += step) {
      const double u = next / length;
      const double x = from[0] + u * (to[0] - from[0]), y = from[1] + u * (to[1] - from[1]),
                   z = from[2] + u * (to[2] - from[2]);
      if (!Append(MakePoint(x, y, z, heading, heading))) {
        result = kCompileRunaway;
        break;
      }
    }
    // Carries the remainder over so that spacing continues across frames: with step 0.1 and a leg
    // of 0.25, points fall at 0, 0.1 and 0.2, and the next leg's first lies at 0.05.
    next -= length;
    from = to;
  }
  // A node that never moves stands on one point.
  if (m_points.empty()) Append(MakePoint(from[0], from[1], from[2], heading, heading));
  m_pointCount = int32_t(m_points.size());
  return result;
}

void CPathObject::UpdateSpeed(float& speed, float step, float duration, const RECT& rect) const {
  // An empty rectangle, or no time to run in, keeps the speed of the duration.
  if (rect.right <= rect.left || rect.bottom <= rect.top || duration == 0.0f || step == 0.0f) return;
  // In single precision, as the stored values are.
  const float width = float(rect.right - rect.left);
  // The distance is the text width plus the path length, in whole steps. Width 200, step 0.1, 1000
  // points and duration 100 give 3000 steps, or 300 units, and a speed of 3.
  speed = step * std::trunc(width / step + float(m_pointCount)) / duration;
}

// The previous object is destroyed, so pointers taken from CurrentPath before this call must not
// be used again.
CCompilerObject* CPathObjectManager::CreateObject() {
  SetCurrent(std::make_unique<CPathObject>(this));
  return m_current.get();
}

int32_t CPathObjectManager::Compile(const CFxData& description, float step) {
  CPathObject* path = CurrentPath();
  return path ? path->CompileDescription(description, step) : kCompileBadWord;
}

void CPathObjectManager::Update(float& speed, float step, float duration, const RECT& rect) {
  // A newly created path has no points, so the speed then covers the rectangle's width alone.
  if (!CurrentPath()) CreateObject();
  CurrentPath()->UpdateSpeed(speed, step, duration, rect);
}

}  // namespace kesto
