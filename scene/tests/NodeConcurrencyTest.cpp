#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using namespace kesto::testing;

// One thread edits keys while another reads frame values, as the user-interface and play threads do.
// Every snapshot a reader holds must be one whole, consistent evaluation.
TEST(NodeConcurrency, KeyEditsWhileThePlayThreadReads) {
  SceneSettings::SetDefaultAnimLength(100);
  NodeRef node(new CNode(new FakeElement(), nullptr, true));
  SceneSettings::SetDefaultAnimLength(151);
  ASSERT_TRUE(node->SetKey(XPosition, 0, 0.0, ModeLinear, true));
  ASSERT_TRUE(node->SetKey(XPosition, 50, 0.0, ModeLinear, true));
  ASSERT_TRUE(node->SetKey(XPosition, 99, 0.0, ModeLinear, true));
  node->AllocFieldCache(false);

  constexpr int kEdits = 1500;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};

  std::thread reader([&] {
    while (!done.load()) {
      FrameValuesRef peak = node->GetFrameValues(50, 0, false);
      FrameCachePtr cache = node->GetFrameCache();
      FrameValuesRef field = node->GetFrameValues(25, 1, true);
      if (!peak || !cache || !field) {
        ++torn;
        continue;
      }
      const double v = cache->rows[50][XPosition];
      // Linear from 0 at frame 0 to v at frame 50: half way is v / 2 in the same snapshot.
      if (std::fabs(cache->rows[25][XPosition] - v / 2) > 1e-6 * (1 + std::fabs(v))) ++torn;
      if (peak[XPosition] != std::floor(peak[XPosition]) || peak[XPosition] < 0 || peak[XPosition] > kEdits) ++torn;
      ++reads;
    }
  });

  // A loaded machine may not schedule the reader before the edits end; start editing once it runs.
  while (reads.load() == 0 && torn.load() == 0) std::this_thread::yield();
  for (int i = 1; i <= kEdits; ++i) {
    ASSERT_TRUE(node->SetKey(XPosition, 50, double(i), ModeLinear, true));
    if (i % 100 == 0) {
      node->SetKey(YPosition, 10, double(i), ModeSmooth, true);
      node->DeleteKey(YPosition, 10);
      node->SetKeyInterpolation(50, XPosition, 0, ModeLinear, false);
    }
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_DOUBLE_EQ(node->GetFrameValues(50, 0, false)[XPosition], kEdits);
}

TEST(NodeConcurrency, ReferenceCountsAreAtomic) {
  bool deleted = false;
  auto* node = new CNode(new FakeElement(TypeGroup, Kind3DObject, &deleted), nullptr, false);
  node->AddRef();
  auto churn = [node] {
    for (int i = 0; i < 20000; ++i) {
      node->AddRef();
      CNode::Release(node);
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  EXPECT_EQ(node->GetRefCount(), 1);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(CNode::Release(node), 0);
  EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace kesto
