// The path compiler: arcs, spirals and reversed arcs, nodes with rotation, joins, depth operations,
// out-of-range words and descriptions that would run without end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animation/PathCompiler.h"

namespace kesto {
namespace {

constexpr float kStep = 0.1f;
constexpr double kPi = 3.14159265358979323846;

struct Compiled {
  CPathObject path;
  int32_t status = 0;
  explicit Compiled(const CFxData& d) { status = path.Compile(d, kStep); }
  const std::vector<CurvePoint>& P() const { return path.Points(); }
};

double Angle(const CurvePoint& p, double cx, double cy) { return std::atan2(p.y - cy, p.x - cx) * 180 / kPi; }

TEST(PathCompiler, EmptyDescriptionHasNoPoints) {
  CFxData d;
  Compiled c(d);
  EXPECT_EQ(c.status, kCompileOk);
  EXPECT_EQ(c.path.PointCount(), 0);
  EXPECT_EQ(c.path.Plane(), 0);
}

TEST(PathCompiler, ArcsRunAlongTheirCircleEitherWayAndSpiralsWiden) {
  struct Case {
    const char* name;
    float start, end, spiral;
  };
  for (const Case& k : {Case{"forward", 0, 90, 0}, Case{"reversed", 90, 0, 0}, Case{"spiral", 0, 90, 5}}) {
    CFxData d;
    ASSERT_EQ(d.AddArcOp(50, 40, 10, 1, k.spiral, k.start, k.end), kPathOk);
    Compiled c(d);
    ASSERT_EQ(c.status, kCompileOk) << k.name;
    const auto& p = c.P();
    // A quarter circle of radius 10 to 15 is about 16 to 20 long: about ten points per unit.
    ASSERT_GT(p.size(), 140u) << k.name;
    ASSERT_LT(p.size(), 240u) << k.name;
    EXPECT_NEAR(Angle(p.front(), 50, 40), k.start, 0.01) << k.name;
    const double lo = std::min(k.start, k.end), hi = std::max(k.start, k.end);
    for (size_t i = 0; i < p.size(); ++i) {
      const double a = Angle(p[i], 50, 40);
      ASSERT_GE(a, lo - 1e-3) << k.name << " point " << i;
      ASSERT_LE(a, hi + 1e-3) << k.name << " point " << i;
      const double u = std::fabs(a - k.start) / 90.0;
      EXPECT_NEAR(std::hypot(p[i].x - 50, p[i].y - 40), 10 + u * k.spiral, 0.01) << k.name;
      if (i > 0) {
        EXPECT_NEAR(std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y), kStep, 0.01) << k.name;
        // The heading points along the travel.
        const double h = std::atan2(p[i].y - p[i - 1].y, p[i].x - p[i - 1].x) * 180 / kPi;
        EXPECT_NEAR(std::remainder(h - p[i - 1].heading, 360.0), 0.0, 1.0) << k.name;
      }
    }
    // No point past the end.
    EXPECT_GT(std::fabs(Angle(p.back(), 50, 40) - k.start), 85.0) << k.name;
  }
}

TEST(PathCompiler, NodeIsOnePointWithItsRotationReduced) {
  struct Case {
    float rotation, direction;
  };
  for (const Case& k : {Case{270, -90}, Case{-180, 180}, Case{540, 180}, Case{45, 45}, Case{-200, 160}}) {
    CFxData d;
    d.AddNodeOp(3, 4, 0, 0, k.rotation);
    Compiled c(d);
    ASSERT_EQ(c.P().size(), 1u);
    EXPECT_FLOAT_EQ(c.P()[0].x, 3);
    EXPECT_FLOAT_EQ(c.P()[0].y, 4);
    EXPECT_FLOAT_EQ(c.P()[0].heading, 0);
    EXPECT_NEAR(c.P()[0].direction, k.direction, 1e-4) << k.rotation;
  }
}

TEST(PathCompiler, CurvedJoinOfTwoNodesWithoutHandlesIsStraight) {
  CFxData d;
  d.AddNodeOp(0, 0, 0, 0, 0);
  d.AddNodeOp(10, 0, 0, 0, 0);
  Compiled c(d);
  const auto& p = c.P();
  // Without handles the curve starts and ends at rest, so the chord rule spaces the points unevenly;
  // the run stays on the line between the nodes.
  ASSERT_GT(p.size(), 20u);
  ASSERT_LT(p.size(), 110u);
  EXPECT_FLOAT_EQ(p[1].x, 0);  // the join's first point lies on the first node
  EXPECT_FLOAT_EQ(p[1].y, 0);
  for (const CurvePoint& q : p) EXPECT_NEAR(q.y, 0, 1e-4);
  EXPECT_FLOAT_EQ(p.back().x, 10);
  for (size_t i = 2; i + 1 < p.size(); ++i) EXPECT_GT(p[i].x, p[i - 1].x) << i;
  for (const CurvePoint& q : p) EXPECT_LE(q.x, 10.0f);
}

TEST(PathCompiler, JoinsByMode) {
  struct Case {
    const char* name;
    int32_t join;
    float gap;
    size_t minAdded, maxAdded;
  };
  for (const Case& k : {Case{"straight", CFxOp::kJoinStraight, 5, 48, 50}, Case{"none", CFxOp::kJoinNone, 5, 0, 0},
                        Case{"curved", CFxOp::kJoinCurved, 5, 30, 52},
                        Case{"curved shorter than two steps", CFxOp::kJoinCurved, 0.15f, 0, 0},
                        Case{"straight shorter than a step", CFxOp::kJoinStraight, 0.05f, 0, 0}}) {
    CFxData d;
    d.AddNodeOp(0, 0, 0, 0, 0);
    d.m_defaultJoin = k.join;
    d.AddNodeOp(k.gap, 0, 0, 0, 0);
    Compiled c(d);
    ASSERT_GE(c.P().size(), 2 + k.minAdded) << k.name;
    EXPECT_LE(c.P().size(), 2 + k.maxAdded) << k.name;
    EXPECT_FLOAT_EQ(c.P().back().x, k.gap) << k.name;
  }
}

TEST(PathCompiler, CurvedJoinUsesTheNodesHandles) {
  // Head handle pointing up from the first node and tail handle into the second: the join bulges.
  CFxData d;
  d.AddNodeOp(0, 0, 20, 0, 90);
  d.AddNodeOp(10, 0, 0, 20, -90);
  Compiled c(d);
  float top = 0;
  for (const CurvePoint& q : c.P()) top = std::max(top, q.y);
  EXPECT_GT(top, 10.0f);
}

TEST(PathCompiler, DepthOperationsGiveZToTheFollowingSegments) {
  CFxData d;
  d.AddArcOp(0, 0, 10, 1, 0, 0, 30);
  d.m_defaultPlane = CFxOp::kDepthPlane;
  d.AddNodeOp(0, 2, 0, 0, 0);  // kind 5 with parameter 1 = 2
  d.m_defaultPlane = 0;
  d.m_defaultJoin = CFxOp::kJoinNone;
  d.AddArcOp(0, 0, 20, 1, 0, 0, 30);
  Compiled c(d);
  ASSERT_EQ(c.path.Segments().size(), 2u);
  ASSERT_EQ(c.path.DepthFunctions().size(), 2u);
  size_t first = 0;
  for (const CurvePoint& q : c.P()) {
    if (std::hypot(q.x, q.y) < 15) {
      EXPECT_FLOAT_EQ(q.z, 0);
      ++first;
    } else {
      EXPECT_FLOAT_EQ(q.z, 2);
    }
  }
  EXPECT_GT(first, 10u);
  EXPECT_LT(first, c.P().size());
  // A depth function of the index: z = 0.5 n.
  CFxData ramp;
  ramp.m_defaultPlane = CFxOp::kDepthPlane;
  ramp.AddQuadraticOp(0, 0.5f, 0, 0, 0);
  ramp.m_defaultPlane = 0;
  ramp.AddQuadraticOp(0, 0, 0, 0, 1);
  Compiled r(ramp);
  ASSERT_GT(r.P().size(), 3u);
  for (size_t n = 0; n < r.P().size(); ++n) EXPECT_FLOAT_EQ(r.P()[n].z, 0.5f * n);
}

TEST(PathCompiler, OutOfRangeWordsAreReportedAndStillCompiled) {
  CFxData d;
  d.AddArcOp(0, 0, 10, 1, 0, 0, 45);
  d.AddArcOp(0, 0, 10, 1, 0, 45, 90);
  auto* second = const_cast<CFxOp*>(d.FxOpAt(1));
  second->join = 9;
  second->plane = 7;
  Compiled c(d);
  EXPECT_EQ(c.status, kCompileBadWord);
  ASSERT_EQ(c.path.Segments().size(), 2u);
  EXPECT_EQ(c.path.Segments()[1].join, CurveSegment::kCurved);  // the previous operation's join
  EXPECT_GT(c.P().size(), 100u);

  // A kind word outside 0 to 5 is taken as the previous operation's kind.
  struct Odd : CFxOp {
    Odd() : CFxOp(12) {}
  };
  CFxData mixed;
  mixed.AddNodeOp(1, 2, 0, 0, 0);
  auto odd = std::make_unique<Odd>();
  odd->start = odd->end = 3;
  odd->p[0] = 2;
  odd->join = CFxOp::kJoinNone;
  ASSERT_EQ(mixed.AddOp(std::move(odd)), kPathOk);
  Compiled m(mixed);
  EXPECT_EQ(m.status, kCompileBadWord);
  ASSERT_EQ(m.P().size(), 2u);
  EXPECT_FLOAT_EQ(m.P()[1].x, 3);
}

TEST(PathCompiler, RunawayInputsEndWithinTheCap) {
  struct Case {
    const char* name;
    CFxData d;
  };
  std::vector<Case> cases(4);
  cases[0].name = "steep quadratic";
  cases[0].d.AddQuadraticOp(1e6f, 0, 0, 0, 1e4f);
  cases[1].name = "huge arc radius";
  cases[1].d.AddArcOp(0, 0, 1e9f, 1, 0, 0, 360);
  cases[2].name = "parameter too large to step";
  cases[2].d.AddQuadraticOp(0, 0, 0, 1e20f, 2e20f);
  cases[3].name = "not a number";
  cases[3].d.AddSineOp(std::nanf(""), 1, 0, 0, 0, 10);
  for (Case& k : cases) {
    Compiled c(k.d);
    EXPECT_LE(c.P().size(), CPathObject::kMaxPoints) << k.name;
    if (std::string(k.name) != "not a number") EXPECT_EQ(c.status, kCompileRunaway) << k.name;
  }
}

TEST(PathCompiler, LoadFromArrayCompilesOrGivesTheReadStatus) {
  std::vector<uint8_t> bytes;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  auto real = [&](float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    word(w);
  };
  word(CFxData::kMagic);
  word(3);
  word(1);
  word(0);
  word(1);
  word(CFxOp::kArc);
  word(0);
  for (float f : {0.f, 0.f, 10.f, 1.f, 0.f, 0.f, 90.f}) real(f);
  word(0);
  word(6);
  CPathObject path;
  EXPECT_EQ(path.LoadFromArray(bytes.data(), bytes.size(), kStep), kCompileOk);
  EXPECT_GT(path.PointCount(), 140);
  bytes.push_back(0);
  CPathObject bad;
  EXPECT_EQ(bad.LoadFromArray(bytes.data(), bytes.size(), kStep), kPathMalformed);
  EXPECT_EQ(bad.PointCount(), 0);
}

}  // namespace
}  // namespace kesto
