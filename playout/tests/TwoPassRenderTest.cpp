// Two-pass rendering of a scene on headless GL: the opaque elements go in first with depth writes,
// then the translucent ones blend over them, so a translucent element in front shows what lies behind
// it whatever the order of the two in the scene; one pass draws in scene order.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto::channel_testing {
namespace {

constexpr int kSize = 64;

// A quad over the whole view at a depth (-1 near, 1 far) in a colour with an alpha.
class DepthQuad : public CPrimitive {
public:
  DepthQuad(float red, float green, float blue, float alpha, float depth)
      : r(red), g(green), b(blue), a(alpha), z(depth) {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
  int32_t RenderAt(const FrameValues*, int32_t, int32_t) override {
    ++renders;
    CGL* gl = GL(-1);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Color4f(r, g, b, a);
    gl->Begin(GL_QUADS);
    gl->Vertex3f(-1, -1, z);
    gl->Vertex3f(1, -1, z);
    gl->Vertex3f(1, 1, z);
    gl->Vertex3f(-1, 1, z);
    gl->End();
    gl->PopMatrix();
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
    return 1;
  }
  float r, g, b, a, z;
  int renders = 0;
};

// The same quad drawn through the element's own render path (its render state applied first), which
// leaves an alpha function of its own behind, as elements with an alpha trim do.
class StateQuad : public CPrimitive {
public:
  StateQuad(float red, float green, float blue, float alpha, float depth, bool writesDepth)
      : quad(red, green, blue, alpha, depth) {
    typeId = TypeGroup;
    kind = Kind3DObject;
    lighting = false;
    cullFace = 0;
    depthWrite = writesDepth;
  }
  void Draw(const FrameValues* values, void*, int32_t) override {
    quad.RenderAt(values, 0, 0);
    GL(-1)->AlphaFunc(GL_ALWAYS, 0.0f);
  }
  DepthQuad quad;
};

class TwoPassRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(kSize, kSize);
    ASSERT_NE(view->context->GetContextHandle(), nullptr);
    manager.canvas = view.get();
    manager.current = 1;
  }
  void MakeChannel() {
    channel.reset();
    channel = std::make_unique<CFrameBuffer>(&manager);
    channel->AttachView(view.get());
  }
  void TearDown() override {
    channel.reset();
    ReleaseContexts();
    view.reset();
    SetPrompt(nullptr);
  }
  // The red, green and blue of the view's centre after one frame.
  std::array<int, 3> Centre() {
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xEE);
    RenderBufferRequest request;
    request.width = kSize;
    request.height = kSize;
    request.pixels = pixels.data();
    request.pixelFormat = kPixelFormatRGBA;
    EXPECT_TRUE(channel->RenderToBuffer(request));
    const size_t at = (size_t(kSize / 2) * kSize + kSize / 2) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }

  ScriptedPrompt prompt;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBuffer> channel;
};

TEST_F(TwoPassRenderTest, TranslucencyInFrontBlendsOverWhatLiesBehindInEitherOrder) {
  // An opaque red quad far away and a half-transparent green one near, in both scene orders.
  for (bool translucentFirst : {true, false}) {
    SCOPED_TRACE(translucentFirst ? "translucent first" : "opaque first");
    MakeChannel();
    // The scene and its record, with a quad of no area.
    QuadElement* empty = PutQuadScene(*channel, 0x000000, "scene", 0, 0, 0, 0);
    auto* graph = dynamic_cast<CSceneGraph*>(empty->GetSceneGraph());
    ASSERT_NE(graph, nullptr);
    auto* opaque = new DepthQuad(1, 0, 0, 1, 0.5f);
    auto* translucent = new DepthQuad(0, 1, 0, 0.5f, -0.5f);
    for (CPrimitive* element : translucentFirst ? std::vector<CPrimitive*>{translucent, opaque}
                                                : std::vector<CPrimitive*>{opaque, translucent}) {
      auto* node = new CNode(element, graph, true);
      node->SetName(element == opaque ? "opaque" : "translucent");
      graph->AddNode(node, nullptr, -1, false);
    }
    ASSERT_TRUE(view->MakeContextCurrent(true));
    graph->SetTwoPassRendering(true);
    const std::array<int, 3> twoPass = Centre();
    EXPECT_NEAR(twoPass[0], 128, 3) << "the red behind shows through";
    EXPECT_NEAR(twoPass[1], 128, 3) << "the green in front blends over it";
    EXPECT_EQ(twoPass[2], 0);
    EXPECT_EQ(opaque->renders, 2) << "each alpha pass draws every element";
    graph->SetTwoPassRendering(false);
    const std::array<int, 3> onePass = Centre();
    EXPECT_EQ(opaque->renders, 3);
    if (!translucentFirst) {
      // Drawn in order the one pass blends the same way.
      EXPECT_NEAR(onePass[0], 128, 3);
      EXPECT_NEAR(onePass[1], 128, 3);
    } else {
      EXPECT_NE(onePass, twoPass) << "in one pass the order decides";
    }
    view->MakeContextCurrent(false);
  }
}

TEST_F(TwoPassRenderTest, EveryElementIsDrawnUnderThePassesAlphaTest) {
  for (bool translucentFirst : {true, false}) {
    SCOPED_TRACE(translucentFirst ? "translucent first" : "opaque first");
    MakeChannel();
    QuadElement* empty = PutQuadScene(*channel, 0x000000, "scene", 0, 0, 0, 0);
    auto* graph = dynamic_cast<CSceneGraph*>(empty->GetSceneGraph());
    ASSERT_NE(graph, nullptr);
    auto* opaque = new StateQuad(1, 0, 0, 1, 0.5f, true);
    auto* translucent = new StateQuad(0, 1, 0, 0.5f, -0.5f, false);
    for (CPrimitive* element : translucentFirst ? std::vector<CPrimitive*>{translucent, opaque}
                                                : std::vector<CPrimitive*>{opaque, translucent}) {
      auto* node = new CNode(element, graph, true);
      node->SetName(element == opaque ? "opaque" : "translucent");
      graph->AddNode(node, nullptr, -1, false);
    }
    ASSERT_TRUE(view->MakeContextCurrent(true));
    graph->SetTwoPassRendering(true);
    const std::array<int, 3> centre = Centre();
    EXPECT_NEAR(centre[0], 128, 3) << "each quad is drawn in its own pass only";
    EXPECT_NEAR(centre[1], 128, 3);
    EXPECT_EQ(translucent->quad.renders, 2);
    view->MakeContextCurrent(false);
  }
}

}  // namespace
}  // namespace kesto::channel_testing
