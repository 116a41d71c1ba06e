// Pictures of single elements drawn by a channel: through a frame-buffer object in the canvas context
// and through the channel's off-screen context, and the scene's object textures made with them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFakes.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Prompt.h"

namespace kesto::channel_testing {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kOpaqueRed = 0xFF0000FFu;  // 0xAABBGGRR

// An element whose one layer shows another object ("red"): it keeps the pictures handed to it.
class PictureTarget : public CPrimitive {
public:
  PictureTarget() { kind = Kind3DObject; }
  int32_t GetPartCount() const override { return 1; }
  bool GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) override {
    if (id != 14 || part != 1 || layer != 0) return false;
    *out = 3;
    return true;
  }
  bool GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) override {
    if (id != 22 || part != 1 || layer != 0) return false;
    *out = "RED";
    return true;
  }
  bool SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) override {
    if (id != 32 || part != 1 || layer != 0 || !value) return false;
    const CDib& picture = *static_cast<CDib*>(value);
    pictures.push_back({picture.PixelAt(kSize / 4, kSize / 2), picture.PixelAt(3 * kSize / 4, kSize / 2), IsActive()});
    return true;
  }
  struct Seen {
    uint32_t left, right;
    bool activeWhileDrawn;
  };
  std::vector<Seen> pictures;
};

class ObjectSnapshotTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(kSize, kSize);
    manager.canvas = view.get();
    manager.current = 1;
    channel = std::make_unique<CFrameBuffer>(&manager);
    channel->AttachView(view.get());
    // Red on the left, blue on the right; only the red node is the snapshot source.
    PutQuadScene(*channel, 0xFF0000, "red", -1, -1, 0, 1);
    graph = channel->GetCurrentScene()->GetSceneGraph();
    red = graph->FindNodeByName("red");
    blue = AddNode(new QuadElement(0x0000FF, 0, -1, 1, 1), "blue");
  }
  void TearDown() override {
    channel.reset();
    ReleaseContexts();
    view.reset();
    SetPrompt(nullptr);
  }
  CNode* AddNode(CPrimitive* element, const std::string& name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    return node;
  }
  // The picture's pixels left and right of the middle.
  static std::pair<uint32_t, uint32_t> Halves(const CDib& picture) {
    return {picture.PixelAt(kSize / 4, kSize / 2), picture.PixelAt(3 * kSize / 4, kSize / 2)};
  }

  ScriptedPrompt prompt;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBuffer> channel;
  CSceneGraph* graph = nullptr;
  CNode* red = nullptr;
  CNode* blue = nullptr;
};

TEST_F(ObjectSnapshotTest, BothRoutinesDrawTheSourceAlone) {
  ASSERT_TRUE(red && blue);
  ASSERT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  ASSERT_TRUE(view->MakeContextCurrent(true));
  GLint before[4] = {};
  glGetIntegerv(GL_VIEWPORT, before);
  graph->SetSnapshotSource(red);

  ASSERT_TRUE(GLExtensions().framebufferObject);
  std::unique_ptr<CDib> fbo(channel->SnapshotWithFBO(red, 2));
  {
    ASSERT_NE(fbo, nullptr);
    EXPECT_EQ(fbo->Width(), kSize);
    EXPECT_EQ(Halves(*fbo), std::make_pair(kOpaqueRed, 0u));
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(before, before + 4));
  }

  std::unique_ptr<CDib> pbuffer(channel->SnapshotWithPBuffer(red, 2, 1));
  ASSERT_NE(pbuffer, nullptr);
  EXPECT_EQ(Halves(*pbuffer), std::make_pair(kOpaqueRed, 0u));
  EXPECT_TRUE(view->GetContext()->IsCurrent()) << "the canvas context comes back";
  EXPECT_FALSE(channel->IsRenderingToBuffer());

  // Without a snapshot source the whole scene is drawn.
  graph->SetSnapshotSource(nullptr);
  std::unique_ptr<CDib> whole(channel->SnapshotWithPBuffer(red, 2, 1));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Halves(*whole).second, 0xFFFF0000u);
  view->MakeContextCurrent(false);
}

TEST_F(ObjectSnapshotTest, ObjectTexturesOfTheSceneComeThroughTheChannel) {
  ASSERT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  auto* target = new PictureTarget();
  CNode* targetNode = AddNode(target, "target");
  EXPECT_EQ(graph->FindObjectTextureUser(red), targetNode);
  EXPECT_EQ(graph->FindObjectTextureUser(blue), nullptr);
  ASSERT_TRUE(graph->GenerateObjectTextures(0));
  ASSERT_EQ(target->pictures.size(), 1u);
  EXPECT_EQ(target->pictures[0].left, kOpaqueRed);
  EXPECT_EQ(target->pictures[0].right, 0u);
  EXPECT_FALSE(target->pictures[0].activeWhileDrawn);
  EXPECT_TRUE(target->IsActive());
  EXPECT_TRUE(graph->GetObjectTexturesMade());
  EXPECT_EQ(graph->GetSnapshotSource(), nullptr);
  EXPECT_FALSE(view->GetContext()->IsCurrent()) << "the pass gives the canvas context back";

  // A snapshot of one element: the channel's routine for the thread's device.
  ASSERT_TRUE(view->MakeContextCurrent(true));
  std::unique_ptr<CDib> picture(graph->CreateObjectSnapshot(blue->GetPrimitive()));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Halves(*picture), std::make_pair(0u, 0xFFFF0000u));
  EXPECT_FALSE(graph->GetRenderFlag());
  EXPECT_EQ(graph->GetSnapshotSource(), nullptr);
  view->MakeContextCurrent(false);
}

// The output's copy of a scene makes its object textures on its play thread, in the context current
// there, without touching the canvas view's.
TEST_F(ObjectSnapshotTest, APlayThreadMakesObjectTexturesInItsOwnContext) {
  ASSERT_TRUE(channel->CreateNonDisplayContext(SceneRaster{kSize, kSize, 1, 1, 0, 0, 30.0f}, false));
  auto* target = new PictureTarget();
  AddNode(target, "target");
  gl::MarkUserInterfaceThread();
  struct Seen {
    bool withoutContext = true, made = false, canvasCurrent = true, ownStillCurrent = false;
  } seen;
  std::thread play([&] {
    // Without a context of its own the thread makes nothing (and borrows none).
    seen.withoutContext = graph->GenerateObjectTextures(0);
    CPBufferContext* own = channel->GetNonDisplayContext(false);
    if (!own || !own->MakeCurrent(true)) return;
    seen.made = graph->GenerateObjectTextures(0);
    seen.canvasCurrent = view->GetContext()->IsCurrent();
    seen.ownStillCurrent = own->IsCurrent();
    own->MakeCurrent(false);
  });
  play.join();
  gl::ForgetUserInterfaceThread();
  EXPECT_FALSE(seen.withoutContext);
  ASSERT_TRUE(seen.made);
  EXPECT_FALSE(seen.canvasCurrent);
  EXPECT_TRUE(seen.ownStillCurrent);
  ASSERT_EQ(target->pictures.size(), 1u);
  EXPECT_EQ(target->pictures[0].left, kOpaqueRed);
  EXPECT_EQ(target->pictures[0].right, 0u);
  EXPECT_FALSE(target->pictures[0].activeWhileDrawn);
  EXPECT_EQ(graph->GetSnapshotSource(), nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing
