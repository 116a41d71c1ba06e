// The first pass's defaults come from the program's channel manager: the current channel and each
// channel's current canvas-side scene.

#include "scripting/xml/XmlUpdateChannels.h"

#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Accepts any board without opening a device, so channels can be created on a machine that has
// none.
class PlainChannel : public CFrameBuffer {
 public:
  using CFrameBuffer::CFrameBuffer;
  bool InitBoard(int32_t, const int32_t*, bool) override { return true; }
};

std::unique_ptr<CFrameBuffer> MakePlainChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<PlainChannel>(manager);
}

class NoHost : public IChannelManagerHost {};

TEST(XmlUpdateChannelsTest, DefaultsComeFromTheCurrentChannelAndItsCanvasScene) {
  // The factory is set through a static call and so outlives the manager. It must be in place
  // before the first CreateChannel and is taken back at the end, so later tests do not get plain
  // channels.
  CFrameBufferMgr::SetChannelFactory(&MakePlainChannel);
  NoHost host;
  auto manager = std::make_unique<CFrameBufferMgr>(&host);
  ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
  for (int32_t board = 0; board < 2; ++board) {
    const int32_t devices[] = {board};
    ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, devices, false, &board));
  }
  // Channel 2 is chosen so that an answer fixed to the first channel would fail.
  manager->SetCurrentChannel(2, false, false);

  SceneRaster raster;
  CSceneElements scene(nullptr, raster, raster);
  scene.SetName("Weather");
  CSceneManager* canvasSide = manager->GetChannel(2)->GetCanvasSceneManager();
  ASSERT_NE(canvasSide, nullptr);
  canvasSide->SetCurrentSceneUnchecked(&scene);

  const XmlUpdateChannels channels(*manager);
  EXPECT_EQ(channels.CurrentChannelNumber(), 2);
  // A starting value that no scene is expected to have shows whether the call really wrote the
  // index.
  int32_t index = -5;
  std::string name;
  ASSERT_TRUE(channels.CurrentCanvasScene(2, &index, &name));
  EXPECT_EQ(index, scene.GetSerial());
  EXPECT_EQ(name, "Weather");
  CSceneManager* otherSide = manager->GetChannel(1)->GetCanvasSceneManager();
  // The channel's own scene is set aside while the empty case is tested and put back afterwards,
  // so the manager is torn down with what it had.
  CSceneElements* other = otherSide->PeekCurrentScene();
  otherSide->SetCurrentSceneUnchecked(nullptr);
  EXPECT_FALSE(channels.CurrentCanvasScene(1, &index, &name)) << "no current scene";
  otherSide->SetCurrentSceneUnchecked(other);
  EXPECT_FALSE(channels.CurrentCanvasScene(9, &index, &name)) << "no such channel";

  // The scene is a local of this test, so the channel lets go of its pointer before the manager is
  // destroyed.
  canvasSide->SetCurrentSceneUnchecked(nullptr);
  manager.reset();
  CFrameBufferMgr::SetChannelFactory(nullptr);
}

}  // namespace
}  // namespace kesto
