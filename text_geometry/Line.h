#pragma once
// A segment of the outline plane z = 0. Its normal is the left-hand perpendicular of its direction;
// crossings are found against the other segment's normal.

#include "text_geometry/SVector.h"

namespace LineClassInterface {

class Line {
public:
  // Bits of the intersection answers.
  enum Result {
    WithinThis = 0x02,
    AtThisEnd1 = 0x04,
    AtThisEnd2 = 0x08,
    WithinOther = 0x10,
    AtOtherEnd1 = 0x20,
    AtOtherEnd2 = 0x40,
    OnLine = 0x80,
    Parallel = 0x100,
  };

  Line();
  Line(const CSVector& end1, const CSVector& end2);

  CSVector GetDirection() const { return m_direction; }
  CSVector GetDirection12() const { return m_direction; }
  CSVector GetDirection21() const { return -m_direction; }
  CSVector GetEnd1() const { return m_end1; }
  CSVector GetEnd2() const { return m_end2; }
  CSVector GetNormal() const { return m_normal; }

  void SetEnd1(const CSVector& p);
  void SetEnd2(const CSVector& p);
  void SetEnds(const CSVector& p1, const CSVector& p2);
  void SetDirection();
  void SetNormal();
  float Length() const;

  // The crossing of the two whole lines: 1, or Parallel with t = -1 and point (0, 0, 0).
  int Intersection(const Line& other, CSVector* point, float* t) const;
  // 0 when the segments do not cross, Parallel, or where the crossing lies on each.
  int DoLinesIntersect(const Line& other, CSVector* point, float* t) const;
  // 0 (t = -1), or OnLine with where the point lies.
  int IsPointOnLine(const CSVector& p, float* t) const;

private:
  CSVector m_direction;
  CSVector m_end1;
  CSVector m_end2;
  CSVector m_normal;
};

}  // namespace LineClassInterface
