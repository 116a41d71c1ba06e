// A channel's scene made one picture: the scene drawn off screen at the current frame, read back as the
// channel reads its frames, and handed to the picture maker the elements install; its elements give
// way to the picture's node.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBufferMemory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {
namespace {

// Holds what the picture maker was last given. It is a global because the maker is installed as a
// plain function pointer and can carry no state of its own.
struct Picture {
  std::vector<uint8_t> bgra;
  int32_t width = 0, height = 0;
  int made = 0;
};
Picture g_picture;

// Copies the pixels, four bytes each, so the test can compare them after the call has returned. A
// 2 by 3 picture copies 24 bytes.
CPrimitive* KeepPicture(const uint8_t* bgra, int32_t width, int32_t height, double) {
  g_picture.bgra.assign(bgra, bgra + size_t(width) * size_t(height) * 4);
  g_picture.width = width;
  g_picture.height = height;
  ++g_picture.made;
  return new CPrimitive();
}

class FlattenTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    g_picture = {};
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    channel = std::make_unique<CFrameBufferMemory>(&manager, 4);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(0x20));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    PutQuadScene(*channel, 0xFF0000, "top", -1, 0, 1, 1);  // the upper half red
  }
  // Also runs when an assertion in SetUp has failed, so the channel may still be null here. The
  // maker is cleared because it outlives the fixture, and the channel goes before the contexts and
  // the view it is attached to.
  void TearDown() override {
    ChannelServices::SetSceneImageMaker(nullptr);
    channel.reset();
    ReleaseContexts();
    view.reset();
  }
  // The channel's frame as it reads it back off screen.
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> pixels(size_t(channel->GetOutputWidth()) * size_t(channel->GetOutputHeight()) * 4);
    bool wasCurrent = false;
    // wasCurrent is filled in here and handed back on release, so both calls must use the same
    // variable.
    if (!channel->MakeNonDisplayCurrent(&wasCurrent)) return {};
    RenderBufferRequest request;
    request.width = channel->GetOutputWidth();
    request.height = channel->GetOutputHeight();
    request.pixels = pixels.data();
    // The result is kept rather than returned at once, so that the context is also released when
    // rendering fails.
    const bool rendered = channel->RenderToBuffer(request);
    channel->ReleaseNonDisplayCurrent(wasCurrent);
    return rendered ? pixels : std::vector<uint8_t>{};
  }

  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
};

TEST_F(FlattenTest, TheSceneBecomesOnePictureOfItsFrame) {
  // Taken before flattening, since that replaces the elements this frame is drawn from.
  const std::vector<uint8_t> frame = Frame();
  ASSERT_FALSE(frame.empty());
  size_t red = 0;
  // The pixels are stored blue, green, red, alpha, so the red byte of each is at offset 2.
  for (size_t i = 0; i < frame.size(); i += 4) red += frame[i + 2] == 0xFF;
  // The size divided by 4 is the pixel count, and half of that is the size divided by 8: a frame
  // of 8 pixels has 32 bytes and needs 4 red ones.
  ASSERT_EQ(red, frame.size() / 8) << "the scene's quad does not fill half the frame";
  ChannelServices::SetSceneImageMaker(&KeepPicture);
  ASSERT_TRUE(channel->FlattenSceneToImage());
  ASSERT_EQ(g_picture.made, 1);
  EXPECT_EQ(g_picture.width, channel->GetOutputWidth());
  EXPECT_EQ(g_picture.height, channel->GetOutputHeight());
  EXPECT_TRUE(g_picture.bgra == frame) << "the picture is not the channel's frame";

  CSceneGraph* graph = channel->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->FindNodeByName("top"), nullptr);
  CNode* node = channel->GetFlattenedImageNode();
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->GetPrimitive(), nullptr);
  // The one node left is the picture's, as the quad's node could not be found above.
  EXPECT_EQ(graph->GetNodeCount(), 1u);
}

// No maker is installed here, so flattening must fail before it touches the scene: the quad's node
// is still found and no picture node exists.
TEST_F(FlattenTest, WithoutAPictureMakerTheSceneStaysAsItWas) {
  EXPECT_FALSE(channel->FlattenSceneToImage());
  EXPECT_NE(channel->GetSceneGraph()->FindNodeByName("top"), nullptr);
  EXPECT_EQ(channel->GetFlattenedImageNode(), nullptr);
  EXPECT_FALSE(channel->LoadMessageAsImage("", 0, false)) << "an empty name reads nothing";
}

}  // namespace
}  // namespace kesto::channel_testing
