// The program's engine wiring: what the engine services put in place for the documents and what the
// memory output makes of a channel manager.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "app/ui/EngineServices.h"
#include "animation/EaseDialog.h"
#include "animation/ui/SplineWindowHost.h"
#include "boards/dvi/FrameBufferDVI.h"
#include "document/EaseDlg.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/SceneLinks.h"
#include "automation/ScriptingHost.h"
#include "gl_resources/textures/TextureManager.h"
#include "playout/ChannelHooks.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "scene/ElementFactory.h"
#include "scene/PropertyBags.h"
#include "scripting/AutomationScripting.h"

namespace kesto {
namespace {

TEST(EndToEndWiring, EngineServicesAreInPlaceForTheirLifeOnly) {
  ASSERT_FALSE(EngineServices::IsInstalled());
  {
    EngineServices services;
    EXPECT_TRUE(EngineServices::IsInstalled());
    EXPECT_EQ(GetTextureManager(), &services.TexturePool());
    EXPECT_NE(GetPropertyBagSystem(), nullptr);
    EXPECT_NE(ChannelServices::BoardContextMaker(), nullptr);
    ASSERT_NE(ProgramSplineHost(), nullptr);
    EXPECT_EQ(&CSplineWindow::SplineHost(), ProgramSplineHost());
    // A message's text windows, pictures and characters can be read back.
    for (int32_t type : {int32_t(TypeWindow2D), int32_t(Type2DObject), int32_t(Type2DChar)}) {
      std::unique_ptr<CPrimitive> element(CreateElement(type));
      EXPECT_NE(element, nullptr) << "element type " << type;
    }
  }
  EXPECT_FALSE(EngineServices::IsInstalled());
  // Nothing reaches a deleted pool or property system through the process-wide pointers.
  EXPECT_EQ(GetTextureManager(), nullptr);
  EXPECT_EQ(GetPropertyBagSystem(), nullptr);
  EXPECT_EQ(ChannelServices::BoardContextMaker(), nullptr);
  EXPECT_EQ(ProgramSplineHost(), nullptr);
}

// The automation objects record macro lines, raise events and reach the plug-ins and the XML update
// through the macro and plug-in layer only while the services are in place.
TEST(EndToEndWiring, TheEngineServicesGiveTheAutomationObjectsTheScriptingLayer) {
  EXPECT_EQ(dynamic_cast<CAutomationScripting*>(&GetScriptingHost()), nullptr);
  {
    EngineServices services;
    EXPECT_NE(dynamic_cast<CAutomationScripting*>(&GetScriptingHost()), nullptr);
  }
  EXPECT_EQ(dynamic_cast<CAutomationScripting*>(&GetScriptingHost()), nullptr);
}

// The pause and image-effect dialogs open the document's ease dialog only through what the services
// install.
TEST(EndToEndWiring, TheEaseButtonsReachTheDocumentsEaseDialogWhileTheServicesLive) {
  int opened = 0;
  SetEaseDialogRunner([&opened](CEaseDlg& dialog) {
    ++opened;
    EXPECT_EQ(dialog.GetType(), 4);
    EXPECT_EQ(dialog.GetFrames(), 12);
    EXPECT_EQ(dialog.GetRate(), 25.0f);
    dialog.SetType(5);
    dialog.SetFrames(20);
    return true;
  });
  {
    EngineServices services;
    EaseChoice choice{4, 12};
    ASSERT_TRUE(AskEaseDialog(choice, 25.0f));
    EXPECT_EQ(choice.type, 5);
    EXPECT_EQ(choice.frames, 20);
  }
  EaseChoice after{4, 12};
  EXPECT_FALSE(AskEaseDialog(after, 25.0f)) << "the dialog counts as cancelled without the services";
  EXPECT_EQ(after.type, 4);
  EXPECT_EQ(opened, 1);
  SetEaseDialogRunner(nullptr);
}

std::unique_ptr<IOutputPresenter> MemoryPresenter() { return std::make_unique<CMemoryOutputPresenter>(); }

TEST(EndToEndWiring, TheEngineServicesMakeTheDviChannelsOfTheManager) {
  CFrameBufferDVI::SetPresenterMaker(&MemoryPresenter);
  const int32_t board = 0;
  {
    EngineServices services;
    CFrameBufferMgr manager;
    ASSERT_EQ(manager.CreateObelChannel(0, nullptr, false), 0);
    CFrameBufferMgr::ChannelPtr channel = manager.CreateChannel(kBoardKindDVI, 1, &board, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetBoardKind(), kBoardKindDVI);
    EXPECT_EQ(channel->GetNumber(), 1);
    // A channel that cannot take its board is not kept.
    EXPECT_EQ(manager.CreateChannel(kBoardKindDVI, 2, &board, false), nullptr);
    manager.RemoveChannel(channel.get());
  }
  CFrameBufferMgr manager;
  EXPECT_EQ(manager.CreateChannel(kBoardKindDVI, 1, &board, false), nullptr);
  CFrameBufferDVI::SetPresenterMaker(nullptr);
}

TEST(EndToEndWiring, TheMemoryOutputIsAddedOnlyWhereNoOutputChannelWasFound) {
  CFrameBufferMgr manager;
  ASSERT_EQ(manager.CreateObelChannel(0, nullptr, false), 0);  // the canvas-only channel of every document
  std::unique_ptr<MemoryOutput> output = MemoryOutput::AddTo(manager, SceneRaster{1920, 1080, 1, 1, 0, 0, 29.97f});
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->ChannelNumber(), 1);
  ASSERT_NE(output->Channel(), nullptr);
  EXPECT_EQ(output->Channel()->GetBoardKind(), kBoardKindMemory);
  EXPECT_EQ(manager.GetChannel(1).get(), output->Channel());
  // The standard of the raster it was given, scanned as that standard is.
  EXPECT_EQ(output->Channel()->GetVideoStandard(), 2);
  EXPECT_EQ(output->Channel()->GetOutputWidth(), 1920);
  EXPECT_EQ(output->Channel()->GetOutputHeight(), 1080);
  EXPECT_TRUE(output->Channel()->IsInterlaced());
  EXPECT_FLOAT_EQ(output->Channel()->GetFrameRate(), 29.97f);
  // A manager that has an output channel gets no second one, and back-end kinds are made by their own
  // factory again afterwards (none here).
  EXPECT_EQ(MemoryOutput::AddTo(manager, DefaultSceneRaster()), nullptr);
  EXPECT_EQ(manager.CreateChannel(kBoardKindDVI, 0, nullptr, false), nullptr);
  output->Stop();
  EXPECT_EQ(output->Channel(), nullptr);
  EXPECT_EQ(output->FrameCount(), 0);
}

struct FormatCase {
  SceneRaster raster;
  int32_t format;  // standard in the low bits, 0x20 progressive
  bool interlaced;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.raster.width << "x" << c.raster.height << "@" << c.raster.frameRate;
}

class MemoryOutputFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MemoryOutputFormat, FollowsTheStandardOfTheCanvasResolution) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(MemoryOutput::VideoFormatFor(c.raster), c.format);
  CFrameBufferMemory channel(nullptr);
  ASSERT_TRUE(channel.SetVideoFormat(c.format));
  EXPECT_EQ(channel.IsInterlaced(), c.interlaced);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, MemoryOutputFormat,
    ::testing::Values(FormatCase{{720, 486, 9, 10, 0, 0, 29.97f}, 0, true},
                      FormatCase{{720, 486, 12, 10, 0, 0, 29.97f}, 0, true},  // 16:9 525 is the same raster
                      FormatCase{{720, 576, 1067, 1000, 0, 0, 25.0f}, 1, true},
                      FormatCase{{1920, 1080, 1, 1, 0, 0, 29.97f}, 2, true},
                      FormatCase{{1920, 1080, 1, 1, 0, 0, 25.0f}, 2, true},
                      FormatCase{{1920, 1080, 1, 1, 0, 0, 24.0f}, 0x22, false},
                      FormatCase{{1280, 720, 1, 1, 0, 0, 59.94f}, 3, false},
                      FormatCase{{640, 480, 1, 1, 0, 0, 29.97f}, 0, true},  // no standard: the first
                      FormatCase{{0, 0, 1, 1, 0, 0, 29.97f}, 0, true}));

TEST(EndToEndWiring, OutputFramesAreReadFromTheTopLeft) {
  OutputFrame frame;
  frame.width = 2;
  frame.height = 2;
  // Bottom row first: the bottom-left pixel is red, the top-right one blue.
  frame.rgba = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255};
  EXPECT_EQ(frame.PixelFromTop(0, 1), 0xFF0000FFu);
  EXPECT_EQ(frame.PixelFromTop(1, 0), 0xFFFF0000u);
  EXPECT_EQ(frame.PixelFromTop(2, 0), 0u);
  EXPECT_EQ(frame.PixelFromTop(0, -1), 0u);
}

struct PathCase {
  const char* folder;
  int32_t number;
  const char* path;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.folder << "\" " << c.number; }

class EndToEndMessagePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(EndToEndMessagePath, JoinsTheFolderWithTheEightDigitName) {
  EXPECT_EQ(MessagePathIn(GetParam().folder, GetParam().number), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, EndToEndMessagePath,
    ::testing::Values(PathCase{"/srv/kesto/Messages", 12, "/srv/kesto/Messages/00000012.kst"},
                      PathCase{"/srv/kesto/Messages/", 99999999, "/srv/kesto/Messages/99999999.kst"},
                      PathCase{"C:\\Kesto\\Messages", 7, "C:\\Kesto\\Messages\\00000007.kst"},
                      PathCase{"C:\\Kesto\\Messages\\", 0, "C:\\Kesto\\Messages\\00000000.kst"},
                      PathCase{"", 5, "00000005.kst"}));

}  // namespace
}  // namespace kesto
