/*
 * Computes crossings and point membership for planar segments. Each setter recomputes the
 * direction, which in turn recomputes the normal, so both stay in step with the ends.
 * DoLinesIntersect calls Intersection from both sides to get a fraction along each segment and
 * turns the two fractions into Result bits.
 */
#include "text_geometry/Line.h"

#include <cmath>

namespace LineClassInterface {

namespace {
constexpr double kEndTolerance = 1e-5;
const CSVector kZero(0, 0, 0);
}  // namespace

Line::Line() : m_direction(kZero), m_end1(kZero), m_end2(kZero), m_normal(kZero) {}

Line::Line(const CSVector& end1, const CSVector& end2) : m_end1(end1), m_end2(end2) { SetDirection(); }

void Line::SetEnd1(const CSVector& p) {
  m_end1 = p;
  SetDirection();
}

void Line::SetEnd2(const CSVector& p) {
  m_end2 = p;
  SetDirection();
}

void Line::SetEnds(const CSVector& p1, const CSVector& p2) {
  m_end1 = p1;
  m_end2 = p2;
  SetDirection();
}

void Line::SetDirection() {
  m_direction = m_end2 - m_end1;
  // Coinciding ends leave both direction and normal at zero, which Intersection answers as
  // Parallel.
  if (!m_direction.Normalize()) m_direction = kZero;
  SetNormal();
}

void Line::SetNormal() {
  m_normal = CSVector(-m_direction.y, m_direction.x, 0);
  if (!m_normal.Normalize()) m_normal = kZero;
}

float Line::Length() const { return m_end1.DistanceTo(m_end2); }

int Line::Intersection(const Line& other, CSVector* point, float* t) const {
  float denom = other.m_normal.Dot(m_direction);
  if (denom == 0) {
    if (t) *t = -1;
    if (point) *point = kZero;
    return Parallel;
  }
  // For (0,0)-(4,0) against (1,-1)-(1,1) the other normal is (-1,0), denom is -1, s is 1 and t is
  // 1 / 4 = 0.25.
  float s = -other.m_normal.Dot(m_end1 - other.m_end1) / denom;
  if (point) *point = m_end1 + m_direction * s;
  if (t) *t = s / Length();
  return 1;
}

int Line::DoLinesIntersect(const Line& other, CSVector* point, float* t) const {
  float tThis = 0;
  CSVector crossing = kZero;
  if (Intersection(other, &crossing, &tThis) == Parallel) {
    if (point) *point = crossing;
    if (t) *t = tThis;
    return Parallel;
  }
  int flags = 0;
  // Snapping comes before the range test, so a t of -0.000001 counts as end 1 instead of a miss.
  if (std::fabs(double(tThis)) < kEndTolerance) {
    tThis = 0;
    flags = AtThisEnd1;
  } else if (std::fabs(1.0 - tThis) < kEndTolerance) {
    tThis = 1;
    flags = AtThisEnd2;
  }
  if (point) *point = crossing;
  if (t) *t = tThis;
  if (tThis < 0 || tThis > 1) return 0;
  if (flags == 0) flags = WithinThis;

  float u = 0;
  CSVector scratch = kZero;
  other.Intersection(*this, &scratch, &u);
  if (std::fabs(double(u)) < kEndTolerance) return flags | AtOtherEnd1;
  if (std::fabs(1.0 - u) < kEndTolerance) return flags | AtOtherEnd2;
  if (u < 0 || u > 1) return 0;
  return flags | WithinOther;
}

int Line::IsPointOnLine(const CSVector& p, float* t) const {
  Line k(m_end1, p);
  // A point behind end 1 gives a dot product near -1 and fails here; one beyond end 2 passes but
  // has a ratio above 1.
  if (std::fabs(1.0 - k.m_direction.Dot(m_direction)) < kEndTolerance) {
    float ratio = k.Length() / Length();
    if (t) *t = ratio;
    if (std::fabs(double(ratio)) < kEndTolerance) {
      if (t) *t = 0;
      return OnLine | AtThisEnd1;
    }
    if (std::fabs(1.0 - ratio) < kEndTolerance) {
      if (t) *t = 1;
      return OnLine | AtThisEnd2;
    }
    if (ratio >= 0 && ratio <= 1) return OnLine | WithinThis;
  }
  if (t) *t = -1;
  return 0;
}

}  // namespace LineClassInterface
