// What the program tells a picture of the channel its scene is linked to, with no scene document open:
// the channel's raster, and, for a channel with a view window, the viewport of its current view region,
// which the picture's hit test then projects through.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/ui/EngineServices.h"
#include "app/ui/ProgramHosts.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "platform/PngFile.h"
#include "playout/FrameBufferMemory.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kHdProgressive = 0x22;

class ImageElementChannelHost : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    manager.canvas = &view;
    manager.current = 1;
    channel = std::make_unique<CFrameBufferMemory>(&manager, 4);
    ASSERT_TRUE(channel->SetVideoFormat(kHdProgressive));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    SetImageElementHost(&host);
    picture = std::filesystem::temp_directory_path() / ("kesto-channel-host-" + std::to_string(::getpid()) + ".png");
    std::vector<uint8_t> pixels(size_t(64) * 32 * 4, 0xFF);
    WriteRgbaPng(picture, pixels.data(), 64, 32);
  }
  void TearDown() override {
    SetImageElementHost(nullptr);
    delete graph;
    channel.reset();
    ReleaseContexts();
    std::filesystem::remove(picture);
  }

  // A picture at the scene's centre, in a scene linked to the channel.
  C2DObjectPrimitive* AddPicture() {
    graph = new CSceneGraph(false, nullptr);
    const SceneRaster raster{1920, 1080, 1, 1, 0, 0, 29.97f};
    auto* record = new CSceneElements(graph, raster, raster);
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    if (!view.MakeContextCurrent(true)) return nullptr;
    auto* image = new C2DObjectPrimitive();
    const bool opened = image->OpenImage(picture.string(), true);
    view.MakeContextCurrent(false);
    if (!opened) {
      delete image;
      return nullptr;
    }
    auto* node = new CNode(image, graph, true);
    graph->AddNode(node, nullptr, -1, false);
    image->ResetTransformKeys();
    node->SetKey(ZPosition, node->GetInFrame(), -2.0, ModeDefault, true);
    return image;
  }

  EngineServices services;
  ProgramCanvasViewHost documents;  // no scene document open
  ProgramImageElementHost host{documents};
  FakeManager manager;
  FakeCanvasView view{64, 64};
  std::unique_ptr<CFrameBufferMemory> channel;
  CSceneGraph* graph = nullptr;
  std::filesystem::path picture;
};

TEST_F(ImageElementChannelHost, TheLinkedChannelAnswersWithoutADocument) {
  C2DObjectPrimitive* image = AddPicture();
  ASSERT_NE(image, nullptr);
  channel->SetRaster(SceneRaster{1920, 1080, 1, 1, 0, 0, 29.97f});
  SceneRaster raster;
  ASSERT_TRUE(host.GetChannelRaster(image, raster));
  EXPECT_EQ(raster.width, 1920);
  EXPECT_EQ(raster.height, 1080);

  // No view window: no viewport record stands for the device's.
  int32_t viewport[4] = {0, 0, 0, 0};
  EXPECT_FALSE(host.GetChannelViewport(image, viewport));
  channel->AttachView(&view);
  channel->SetCurrentViewRegion(2);
  channel->GetViewport(2).SetRect(0, 0, 0, 0);
  EXPECT_FALSE(host.GetChannelViewport(image, viewport)) << "a region with no size";
  channel->GetViewport(2).SetRect(12, 34, 640, 360);
  ASSERT_TRUE(host.GetChannelViewport(image, viewport));
  EXPECT_EQ(viewport[0], 12);
  EXPECT_EQ(viewport[1], 34);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 360);

  // An element outside any scene has no channel.
  C2DObjectPrimitive loose;
  EXPECT_FALSE(host.GetChannelRaster(&loose, raster));
  EXPECT_FALSE(host.GetChannelViewport(&loose, viewport));
}

TEST_F(ImageElementChannelHost, AHitTestProjectsThroughTheCurrentViewsCamera) {
  C2DObjectPrimitive* image = AddPicture();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(view.MakeContextCurrent(true));
  const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  const int32_t target[4] = {0, 0, 200, 200};
  double x[4], y[4], z[4];
  const int32_t frame = image->GetNode()->GetInFrame();
  EXPECT_FALSE(image->HitTest(frame, 0, x, y, z, projection, target)) << "no view window yet";

  channel->AttachView(&view);
  channel->SetCurrentViewRegion(0);
  ViewRegion& region = channel->GetViewport(0);
  region.SetRect(0, 0, 200, 200);
  ASSERT_TRUE(image->HitTest(frame, 0, x, y, z, projection, target));
  // The corners lie about the target's centre, left to right and bottom to top.
  EXPECT_NEAR((x[0] + x[1]) / 2, 100.0, 1e-6);
  EXPECT_NEAR((y[0] + y[2]) / 2, 100.0, 1e-6);
  EXPECT_LT(x[0], x[1]);
  EXPECT_LT(y[0], y[2]);
  const double left = x[0];

  // A view camera that moves the scene a tenth of the target to the right moves the corners with it.
  region.modelView[12] = 0.2;
  ASSERT_TRUE(image->HitTest(frame, 0, x, y, z, projection, target));
  EXPECT_NEAR(x[0] - left, 20.0, 1e-6);
  view.MakeContextCurrent(false);
}

TEST_F(ImageElementChannelHost, AnElementTakesTheRasterOfItsScenesChannel) {
  CPrimitive::KeepVideoFormat(SceneRaster{1280, 720, 1, 1, 0, 0, 59.94f});
  C2DObjectPrimitive* image = AddPicture();
  ASSERT_NE(image, nullptr);
  SceneRaster raster;
  ASSERT_TRUE(image->GetVideoFormat(&raster));
  EXPECT_EQ(raster.width, 1920) << "the scene's raster on its channel";
  EXPECT_EQ(raster.height, 1080);

  // Without a channel, the copy the program keeps.
  C2DObjectPrimitive loose;
  ASSERT_TRUE(loose.GetVideoFormat(&raster));
  EXPECT_EQ(raster.width, 1280);
  EXPECT_EQ(raster.height, 720);
  // A channel with no current scene takes no raster; the copy is kept all the same.
  EXPECT_FALSE(image->SetVideoFormat(SceneRaster{720, 576, 1067, 1000, 0, 0, 25.0f}));
  ASSERT_TRUE(loose.GetVideoFormat(&raster));
  EXPECT_EQ(raster.height, 576);
  CPrimitive::KeepVideoFormat(SceneRaster{});
}

}  // namespace
}  // namespace kesto::channel_testing
