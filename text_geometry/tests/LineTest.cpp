/*
 * Pins the results of the Line class with hand-worked coordinates: direction, normal and length
 * first, then the codes for two lines crossing and for a point lying on a line. The last two are
 * tables, where each row gives the input, the expected code and the expected fraction t along the
 * tested line. All points lie in the z = 0 plane.
 */
#include <gtest/gtest.h>

#include <string>

#include "text_geometry/Line.h"

using LineClassInterface::Line;

namespace {

CSVector P(float x, float y) { return CSVector(x, y, 0); }

TEST(Line, DirectionNormalAndLength) {
  Line line(P(0, 0), P(2, 0));
  EXPECT_EQ(line.GetDirection().x, 1);
  EXPECT_EQ(line.GetNormal().y, 1);
  EXPECT_EQ(line.GetNormal().x, 0);
  EXPECT_EQ(line.Length(), 2);
  EXPECT_EQ(line.GetDirection21().x, -1);
  line.SetEnd2(P(0, -3));
  EXPECT_EQ(line.GetDirection().y, -1);
  EXPECT_EQ(line.GetNormal().x, 1);  // left-hand perpendicular
  EXPECT_EQ(line.Length(), 3);

  // Equal ends must give zero vectors and length 0, not the result of dividing by a zero length.
  Line point(P(1, 1), P(1, 1));
  EXPECT_EQ(point.GetDirection().SumSquare(), 0);
  EXPECT_EQ(point.GetNormal().SumSquare(), 0);
  EXPECT_EQ(point.Length(), 0);
  Line none;
  EXPECT_EQ(none.GetEnd2().x, 0);
}

TEST(Line, IntersectionCodes) {
  struct Case {
    const char* name;
    CSVector a1, a2, b1, b2;
    int code;
    float t;
    CSVector point;
  };
  // The low hex digit places the crossing on this line: 2 inside, 4 at End1, 8 at End2. The next
  // digit does the same for the other line with 1, 2 and 4, so "end to end" is 0x20 + 8. A miss
  // returns 0 but still reports t, as 1.5 for x = 3 on a line of length 2.
  const Case cases[] = {
      {"crossing inside both", P(0, 0), P(2, 0), P(1, -1), P(1, 1), 0x12, 0.5f, P(1, 0)},
      {"at this End1, inside the other", P(0, 0), P(2, 0), P(0, -1), P(0, 1), 0x14, 0, P(0, 0)},
      {"at this End2, inside the other", P(0, 0), P(2, 0), P(2, -1), P(2, 1), 0x18, 1, P(2, 0)},
      {"inside this, at the other's End1", P(0, 0), P(2, 0), P(1, 0), P(1, 1), 0x22, 0.5f, P(1, 0)},
      {"inside this, at the other's End2", P(0, 0), P(2, 0), P(1, 1), P(1, 0), 0x42, 0.5f, P(1, 0)},
      {"end to end", P(0, 0), P(2, 0), P(2, 0), P(2, 5), 0x28, 1, P(2, 0)},
      {"beyond this End2", P(0, 0), P(2, 0), P(3, -1), P(3, 1), 0, 1.5f, P(3, 0)},
      {"beyond the other segment", P(0, 0), P(2, 0), P(1, 1), P(1, 2), 0, 0.5f, P(1, 0)},
      {"parallel", P(0, 0), P(2, 0), P(0, 1), P(2, 1), 0x100, -1, P(0, 0)},
      {"against a point", P(0, 0), P(2, 0), P(1, 1), P(1, 1), 0x100, -1, P(0, 0)},
  };
  for (const auto& c : cases) {
    Line a(c.a1, c.a2), b(c.b1, c.b2);
    CSVector point(7, 7, 7);
    float t = 42;
    EXPECT_EQ(a.DoLinesIntersect(b, &point, &t), c.code) << c.name;
    EXPECT_NEAR(t, c.t, 1e-6) << c.name;
    EXPECT_NEAR(point.x, c.point.x, 1e-6) << c.name;
    EXPECT_NEAR(point.y, c.point.y, 1e-6) << c.name;
  }
}

TEST(Line, CrossingsWithinTheEndToleranceSnapToTheEnd) {
  Line a(P(0, 0), P(1, 0));
  // On a line of length 1 this crossing has t = 0.000004, which becomes exactly 0; 0.0001 stays
  // inside.
  Line b(P(0.000004f, -1), P(0.000004f, 1));
  float t = -5;
  EXPECT_EQ(a.DoLinesIntersect(b, nullptr, &t), 0x14);
  EXPECT_EQ(t, 0);
  Line c(P(0.0001f, -1), P(0.0001f, 1));
  EXPECT_EQ(a.DoLinesIntersect(c, nullptr, &t), 0x12);
}

TEST(Line, PointOnLine) {
  Line line(P(0, 0), P(2, 0));
  struct Case {
    const char* name;
    CSVector p;
    int code;
    float t;
  };
  const Case cases[] = {
      {"midway", P(1, 0), 0x82, 0.5f},
      {"at End2", P(2, 0), 0x88, 1},
      {"beyond End2", P(3, 0), 0, -1},
      {"behind End1", P(-1, 0), 0, -1},
      {"off the line", P(1, 1), 0, -1},
      {"End1 itself", P(0, 0), 0, -1},
  };
  for (const auto& c : cases) {
    float t = 42;
    EXPECT_EQ(line.IsPointOnLine(c.p, &t), c.code) << c.name;
    EXPECT_NEAR(t, c.t, 1e-6) << c.name;
  }
}

}  // namespace
