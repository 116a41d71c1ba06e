// Edge rays: when they draw, their key channels and their record.
#include <gtest/gtest.h>

#include <memory>

#include "gl_resources/effects/EdgeRays.h"
#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace {

using kesto::CNode;
using kesto::CObjectEffect;
using kesto::CPrimitive;
using kesto::gl::CEdgeRays;

class FramedElement : public CPrimitive {
public:
  int32_t GetCurrentFrame() override { return frame; }
  int32_t frame = 0;
};

class EdgeRaysTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new FramedElement;
    node = new CNode(element, nullptr, true);
    node->AddRef();
    rays = new CEdgeRays(element);
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(rays));
  }
  void TearDown() override { CNode::Release(node); }
  void Key(int32_t frame, int group, float grey, float alpha) {
    element->frame = frame;
    rays->m_fRed = rays->m_fGreen = rays->m_fBlue = grey;
    rays->m_fAlpha = alpha;
    rays->SetKeyFrame(group);
  }
  void At(int32_t frame) {
    element->frame = frame;
    rays->EvaluateKeyFrames();
  }
  FramedElement* element = nullptr;
  CNode* node = nullptr;
  CEdgeRays* rays = nullptr;
};

TEST_F(EdgeRaysTest, NothingIsDrawnWithoutAPositionalLight) {
  Key(0, 0, 1.0f, 0.5f);
  const int quads = CEdgeRays::DrawnQuads();
  rays->PostRenderPass();  // no scene, no light, no vertex buffer
  EXPECT_EQ(CEdgeRays::DrawnQuads(), quads);
}

TEST_F(EdgeRaysTest, ColourOnlyKeysKeepTheOpacity) {
  Key(0, 0, 0.0f, 0.4f);
  Key(20, 1, 1.0f, 0.9f);
  const auto records = rays->Records();
  EXPECT_FLOAT_EQ(records.at(20).alpha, -999.0f);
  At(10);
  EXPECT_NEAR(rays->m_fRed, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(rays->m_fAlpha, 0.4f);
  At(40);
  EXPECT_FLOAT_EQ(rays->m_fRed, 1.0f);  // constant after the last record
}

TEST_F(EdgeRaysTest, ExtrapolatesBeforeTheFirstRecordAndCountsFrameZeroFromTheInFrame) {
  Key(10, 0, 0.2f, 0.1f);
  Key(20, 0, 0.4f, 0.1f);
  At(0);
  EXPECT_NEAR(rays->m_fRed, 0.0f, 1e-5);
  EXPECT_EQ(rays->PreviousKeyFrame(), 10);

  // A record at frame 0 interpolates from the node's in-frame.
  CEdgeRays other(element);
  other.SetRecords({{0, {0.0f, 0.0f, 0.0f, 0.0f, 0}}, {10, {1.0f, 1.0f, 1.0f, 1.0f, 10}}});
  node->SetInFrame(4, false);
  element->frame = 9;
  other.EvaluateKeyFrames();
  EXPECT_NEAR(other.m_fRed, 0.5f, 1e-5);  // (9 - 4) / 10
}

TEST_F(EdgeRaysTest, TheRecordRoundTrips) {
  Key(3, 0, 0.3f, 0.6f);
  Key(8, 1, 0.7f, 0.6f);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    rays->Serialize(ar);
  }
  EXPECT_EQ(stream.Bytes().size(), 16u + 4u + 2u * 20u);
  CEdgeRays copy(nullptr);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  copy.Serialize(ar);
  const auto keys = copy.Records();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FLOAT_EQ(keys.at(3).alpha, 0.6f);
  EXPECT_FLOAT_EQ(keys.at(8).red, 0.7f);
  EXPECT_FLOAT_EQ(keys.at(8).alpha, -999.0f);
  EXPECT_FLOAT_EQ(copy.m_fRed, 0.7f);
}

}  // namespace
