// The path compiler: arcs, spirals and reversed arcs, nodes with rotation, joins, depth operations,
// out-of-range words and descriptions that would run without end; paths built from position keys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "animation/PathCompiler.h"
#include "scene/NodeAnimation.h"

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

namespace kesto {
namespace {

// Position keys as (param, frame, value); linear between keys.
struct PositionKey {
  int32_t param, frame;
  double value;
};

// Made in place: a copy of an animation keeps only the keys within its duration.
std::unique_ptr<CNodeAnimation> Keyed(std::initializer_list<PositionKey> keys) {
  auto animation = std::make_unique<CNodeAnimation>();
  for (const PositionKey& k : keys) {
    KeyFrame key;
    key.frame = k.frame;
    key.value = k.value;
    key.mode = ModeLinear;
    animation->FindOrCreateTrack(k.param)->keys[k.frame] = key;
  }
  return animation;
}

TEST(PathCompiler, KeyTracksGiveEvenlySpacedPointsAlongTheNodesWay) {
  struct Case {
    const char* name;
    std::unique_ptr<CNodeAnimation> animation;
    double length;                 // of the way over the 300 frames
    std::vector<float> headings;   // the headings met, in order
  };
  const double d = 29.9 / std::sqrt(2.0);
  std::vector<Case> cases;
  cases.push_back({"diagonal", Keyed({{XPosition, 0, 0}, {XPosition, 299, d}, {YPosition, 0, 0}, {YPosition, 299, d}}),
                   29.9, {45}});
  cases.push_back({"right, then down",
                   Keyed({{XPosition, 0, 0}, {XPosition, 150, 15}, {YPosition, 150, 0}, {YPosition, 299, -14.9}}), 29.9,
                   {0, -90}});
  cases.push_back({"backwards in depth too",
                   Keyed({{XPosition, 0, 30}, {XPosition, 299, 0}, {ZPosition, 0, 0}, {ZPosition, 299, 40}}), 50,
                   {180}});
  for (Case& c : cases) {
    CPathObject path;
    ASSERT_EQ(path.BuildFromKeyTrack(*c.animation, kStep), kCompileOk) << c.name;
    const std::vector<CurvePoint>& p = path.Points();
    EXPECT_EQ(path.PointCount(), int32_t(p.size())) << c.name;
    EXPECT_EQ(path.Plane(), 0) << c.name;
    // One point a step apart along the way, the first where the node starts.
    EXPECT_NEAR(double(p.size()), c.length / kStep, 1.5) << c.name;
    ASSERT_FALSE(p.empty()) << c.name;
    EXPECT_EQ(p.front().w7, 1.0f) << c.name;
    std::vector<float> met;
    for (size_t i = 1; i < p.size(); ++i) {
      const double gap = std::hypot(std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y), p[i].z - p[i - 1].z);
      // Across a corner the chord is shorter than the step taken along the way.
      EXPECT_LE(gap, kStep + 1e-3) << c.name << " at " << i;
      EXPECT_GT(gap, kStep * 0.7) << c.name << " at " << i;
    }
    for (const CurvePoint& q : p) {
      EXPECT_EQ(q.direction, q.heading) << c.name;
      if (met.empty() || std::fabs(met.back() - q.heading) > 0.01f) met.push_back(q.heading);
    }
    ASSERT_EQ(met.size(), c.headings.size()) << c.name;
    for (size_t i = 0; i < met.size(); ++i) EXPECT_NEAR(met[i], c.headings[i], 0.01) << c.name;
  }
}

TEST(PathCompiler, KeyTrackPathsOfStillRunawayAndBrokenInput) {
  // A node that stays put stands on one point; the path built replaces a compiled one.
  CPathObject path;
  CFxData arc;
  arc.AddArcOp(0, 0, 10, 1, 0, 0, 90);
  ASSERT_EQ(path.Compile(arc, kStep), kCompileOk);
  ASSERT_GT(path.PointCount(), 10);
  EXPECT_EQ(path.BuildFromKeyTrack(*Keyed({{XPosition, 0, 5}, {YPosition, 0, 7}}), kStep), kCompileOk);
  ASSERT_EQ(path.PointCount(), 1);
  EXPECT_EQ(path.Points()[0].x, 5.0f);
  EXPECT_EQ(path.Points()[0].y, 7.0f);
  EXPECT_EQ(path.BuildFromKeyTrack(CNodeAnimation(), kStep), kCompileOk);
  EXPECT_EQ(path.PointCount(), 1) << "no keys: the node stands at the origin";

  // A way too long for the cap ends there.
  EXPECT_EQ(path.BuildFromKeyTrack(*Keyed({{XPosition, 0, 0}, {XPosition, 299, 1e6}}), kStep), kCompileRunaway);
  EXPECT_EQ(size_t(path.PointCount()), CPathObject::kMaxPoints);

  // No step to lay points with, and positions that are not numbers.
  for (float step : {0.0f, -1.0f, std::nanf("")}) {
    EXPECT_EQ(path.BuildFromKeyTrack(*Keyed({{XPosition, 299, 10}}), step), kCompileBadWord) << step;
    EXPECT_EQ(path.PointCount(), 0);
  }
  EXPECT_EQ(path.BuildFromKeyTrack(*Keyed({{XPosition, 0, 0}, {XPosition, 299, std::nan("")}}), kStep),
            kCompileBadWord);
  EXPECT_LE(size_t(path.PointCount()), CPathObject::kMaxPoints);
}

}  // namespace
}  // namespace kesto
