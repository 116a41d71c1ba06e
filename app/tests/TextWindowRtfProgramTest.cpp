// RTF read into a text window of the running program: numbered colours come from the application's
// colour table (the palette pages of the font bar), and a transition named in the text goes to the
// canvas view, which activates it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <optional>
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>
#include <thread>

#include "app/tests/OnAirProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/QtShell.h"
#include "app/ui/SceneSession.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "document/TimelineDoc.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"
#include "properties/PaletteStore.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

class TextWindowRtf : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-text-rtf"); }

  HRESULT ReadRtf(CWindow2D& window, const std::string& rtf) {
    CMfcglView* canvas = m_session->Canvas();
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    canvas->MakeCurrent();
    const HRESULT result = window.SetRtfText(0, 1, 1, rtf.c_str());
    window.Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    canvas->ReleaseCurrent(wasCurrent);
    return result;
  }
};

TEST_F(TextWindowRtf, ANumberedColourIsTheEntryOfTheApplicationColourTable) {
  // Entry 3 of the face page is pure red; \cf3 names it, as the text has no colour table of its own.
  PaletteStore* palettes = m_shell->GetMainWindow()->Palettes();
  ASSERT_NE(palettes, nullptr);
  ColorPaletteEntry red;
  red.bSolidColor = 1;
  red.RGBcolor = RGB(255, 0, 0);
  ASSERT_TRUE(palettes->SetEntry(0, 3, red));
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"", 400, 140, "Text", 0, -96);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SUCCEEDED(ReadRtf(*window, "{\\rtf1 \\cf3 HH}")));

  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the transfer";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  int redInk = 0, whiteInk = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
      if (r > 200 && g < 60 && b < 60) ++redInk;
      if (r > 200 && g > 200 && b > 200) ++whiteInk;
    }
  EXPECT_GT(redInk, 500) << "the text is not in the table's red";
  EXPECT_EQ(whiteInk, 0) << "the text kept the window's white";
}

// A picture named in the text, by its name in the images folder or by the absolute path a message
// stored it with, is loaded the way the canvas's "NoPreMultiply" setting says, as a picture dropped on
// the canvas is (the setting is read only when a picture is loaded).
TEST_F(TextWindowRtf, APictureInTheTextIsFoundAndFollowsTheNoPreMultiplySetting) {
  // The images folder under the machine's root of stored paths, where "C:\Images" lands.
  const std::filesystem::path folder = m_frame->GetPaths().Root() / "c" / "Images";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(m_frame->SetAssetDirectory("IMAGES", folder.string()));
  const std::vector<uint8_t> rgba(8 * 8 * 4, 0x80);
  ASSERT_TRUE(WriteRgbaPng(folder / "dot.png", rgba.data(), 8, 8));
  // RTF text keeps backslashes for its control words: the stored path is written with slashes.
  const std::string stored = "C:/Images/dot.png";
  ASSERT_EQ(m_frame->GetPaths().Resolve(stored), folder / "dot.png");
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"", 400, 140);
  ASSERT_NE(window, nullptr);
  for (const std::string& name : {std::string("dot.png"), stored})
    for (const bool noPreMultiply : {true, false}) {
      SCOPED_TRACE(name + (noPreMultiply ? " straight" : " multiplied"));
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key), 0);
      RegSetDword(key, "NoPreMultiply", noPreMultiply ? 1 : 0);
      RegCloseKey(key);
      CDib::m_bNoPreMult = !noPreMultiply;
      ASSERT_TRUE(SUCCEEDED(ReadRtf(*window, "{\\rtf1 A{\\img " + name + ";}B}")));
      EXPECT_EQ(CDib::m_bNoPreMult, noPreMultiply);
    }
  CDib::m_bNoPreMult = false;
}

TEST_F(TextWindowRtf, ATransitionNamedByAReaderOffTheInterfaceThreadIsActivatedByTheCanvas) {
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"", 400, 140, "Text", 0, -96);
  ASSERT_NE(window, nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  graph->AddToTransition("Wipe Left", window->GetNode());
  graph->ActivateTransition("Default", false);
  ASSERT_EQ(graph->GetActiveTransitionName(), "Default");

  // A reader on another thread (automation, a play thread) does not act on the scene itself: the
  // canvas takes the name on the interface thread.
  HRESULT result = E_FAIL;
  std::thread reader([&] { result = window->SetRtfText(0, 1, 1, "{\\rtf1 \\now{\\trans Wipe Left;}x}"); });
  reader.join();
  EXPECT_TRUE(SUCCEEDED(result));
  EXPECT_EQ(graph->GetActiveTransitionName(), "Default") << "the reader's thread changed the scene";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (graph->GetActiveTransitionName() != "Wipe Left" && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(graph->GetActiveTransitionName(), "Wipe Left");
}

}  // namespace
}  // namespace kesto
