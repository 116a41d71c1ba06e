// A script asks the running program for a node's screen rectangle (the node object's Rect): a group
// reports the text windows under it as well as its own box, and a picture (alone or in a group) reports
// where its pixels stand on air, across in square pixels (the raster's width times its pixel aspect).

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/KeptFrame.h"
#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "playout/FrameBuffer.h"
#include "platform/PngFile.h"
#include "scene/AnimParam.h"
#include "scene/SceneElements.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

class NodeRectProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-node-rect"); }
};

TEST_F(NodeRectProgramTest, AGroupsRectHoldsItsTextWindows) {
  CWindow2D* wide = AddWhiteText(CWindow2D::kText, u"WIDE", 600, 120, "Wide");
  CWindow2D* tall = AddWhiteText(CWindow2D::kText, u"TALL", 200, 400, "Tall");
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(tall, nullptr);
  // The windows know their place on the canvas once it has drawn them.
  ASSERT_TRUE(testing::WaitUntil([&] {
    m_session->Canvas()->Invalidate();
    QApplication::processEvents();
    return wide->GetWindowRect().right > wide->GetWindowRect().left &&
           tall->GetWindowRect().bottom > tall->GetWindowRect().top;
  })) << "the canvas did not draw the windows";
  // Each window answers its own rectangle on the raster, less its frame's edges; the group's covers both
  // windows whole.
  const std::string script =
      "Set s = ActiveCanvas.Scene\r\n"
      "Set a = s.Element(\"Wide\").Rect\r\n"
      "Set b = s.Element(\"Tall\").Rect\r\n"
      "If a.Right - a.Left <> 597 Or a.Bottom - a.Top <> 118 Then Err.Raise 4, , \"wide \" & a.Right - a.Left\r\n"
      "l = a.Left : If b.Left < l Then l = b.Left\r\n"
      "t = a.Top : If b.Top < t Then t = b.Top\r\n"
      "rr = a.Right : If b.Right > rr Then rr = b.Right\r\n"
      "bb = a.Bottom : If b.Bottom > bb Then bb = b.Bottom\r\n"
      "If s.GroupByNames(\"Pair\", Array(\"Wide\", \"Tall\")) <> 2 Then Err.Raise 1, , \"not grouped\"\r\n"
      "Set r = s.Element(\"Pair\").Rect\r\n"
      "g = r.Left & \",\" & r.Top & \",\" & r.Right & \",\" & r.Bottom\r\n"
      "If r.Left <> l - 1 Or r.Top <> t Or r.Right <> rr + 2 Or r.Bottom <> bb + 2 Then Err.Raise 2, , \"group rect \" & g\r\n"
      // A text window under the group still answers for itself alone.
      "Set w = s.Element(\"Tall\").Rect\r\n"
      "If w.Right - w.Left <> 197 Then Err.Raise 3, , \"window rect \" & w.Left & \",\" & w.Right\r\n";
  EXPECT_EQ(RunMacroScript(script), 0) << GetMacroEngineErrorText();
}

constexpr UINT kSendSceneToOutput = 40053;

struct PixelBox {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
};
// The picture's cyan on air: little red, green and blue high.
PixelBox CyanIn(const OutputFrame& frame) {
  PixelBox box;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p >> 24) < 128 || (p & 0xFF) > 60 || ((p >> 8) & 0xFF) < 200 || ((p >> 16) & 0xFF) < 200) continue;
      box.left = std::min(box.left, int(x)), box.right = std::max(box.right, int(x));
      box.top = std::min(box.top, int(y)), box.bottom = std::max(box.bottom, int(y));
    }
  return box;
}

struct RasterCase {
  const char* name;
  const char* preset;  // the Canvas Resolution dialog's button
  int width, height;
};
std::ostream& operator<<(std::ostream& out, const RasterCase& c) { return out << c.name; }

class PictureRectProgramTest : public NodeRectProgramTest, public ::testing::WithParamInterface<RasterCase> {
protected:
  // Chooses the case's preset in the canvas resolution dialog, then focuses the canvas.
  void ChooseRaster(const RasterCase& c) {
    ASSERT_NO_FATAL_FAILURE(ChooseRasterPreset(c.preset, c.width));
    FocusCanvas();
  }
  // The next graphic file dialog picks `path`.
  static void ChooseWhenDialogOpens(const std::string& path) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
  }
  std::filesystem::path WritePicture() {
    const std::filesystem::path path = m_folder.Path() / "cyan400x200.png";
    std::vector<uint8_t> rgba(400 * 200 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = 0;
      rgba[i + 1] = 255;
      rgba[i + 2] = 255;
      rgba[i + 3] = 255;
    }
    EXPECT_TRUE(WriteRgbaPng(path, rgba.data(), 400, 200));
    return path;
  }
};

// The picture moved off the centre, up and right, so that both the across scale and the turn of y show.
TEST_P(PictureRectProgramTest, APicturesRectIsWhereItStandsOnAir) {
  const RasterCase& c = GetParam();
  ChooseRaster(c);
  if (HasFatalFailure()) return;
  const SceneRaster raster = Channel()->GetRaster();
  ASSERT_EQ(raster.height, c.height);

  ChooseWhenDialogOpens(WritePicture().string());
  QAction* graphic = MenuCommand(CMfcglView::kCmdImportGraphic);
  ASSERT_NE(graphic, nullptr);
  graphic->trigger();
  CNode* node = nullptr;
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    node = Document().GetCurrentNode();
    return node && node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == Type2DObject;
  })) << "the picture was not inserted";
  node->SetName("Picture");
  FrameValuesRef at = node->GetFrameValues(node->GetInFrame(), 0, false);
  ASSERT_TRUE(at);
  const double x = at[XPosition] + 0.3, y = at[YPosition] + 0.2;
  node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
  node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
  m_session->Canvas()->Invalidate();
  QApplication::processEvents();

  // The canvas goes on with a new scene; the one sent stays in the channel's scenes.
  INodeScene* sent = node->GetScene();
  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  const OutputFrame onAir = WaitForFrame(taken, [](const OutputFrame& f) { return !CyanIn(f).Empty(); });
  const PixelBox air = CyanIn(onAir);
  ASSERT_FALSE(air.Empty()) << "no picture on air";
  int sentIndex = -1;
  for (int i = 0; i < 32 && sentIndex < 0; ++i) {
    CSceneElements* record = Channel()->FindSceneByIndex(i);
    if (record && static_cast<INodeScene*>(record->GetSceneGraph()) == sent) sentIndex = i;
  }
  ASSERT_GE(sentIndex, 0) << "the scene sent is not among the channel's";
  testing::KeepOutputFrame(onAir, std::string("picture-rect-") + c.name);

  // Across in square pixels: the raster's columns times its pixel aspect.
  const double aspect = double(raster.aspectNum) / raster.aspectDen;
  const int expected[4] = {int(std::lround(air.left * aspect)), air.top, int(std::lround((air.right + 1) * aspect)),
                           air.bottom + 1};
  std::string bounds;
  for (int v : expected) bounds += (bounds.empty() ? "" : ",") + std::to_string(v);
  const std::string check =
      "Function Near(r)\r\n"
      "  Near = Abs(r.Left - " + std::to_string(expected[0]) + ") <= 2 And Abs(r.Top - " + std::to_string(expected[1]) +
      ") <= 2 And Abs(r.Right - " + std::to_string(expected[2]) + ") <= 2 And Abs(r.Bottom - " +
      std::to_string(expected[3]) + ") <= 2\r\n"
      "End Function\r\n"
      "Function Text(r)\r\n"
      "  Text = r.Left & \",\" & r.Top & \",\" & r.Right & \",\" & r.Bottom\r\n"
      "End Function\r\n";
  const std::string script =
      check +
      "Set s = Kesto.GetScene(" + std::to_string(sentIndex) + ")\r\n"
      "Set r = s.Element(\"Picture\").Rect\r\n"
      "If Not Near(r) Then Err.Raise 1, , \"picture rect \" & Text(r)\r\n"
      "If s.GroupByNames(\"Pair\", Array(\"Picture\")) <> 1 Then Err.Raise 2, , \"not grouped\"\r\n"
      "Set g = s.Element(\"Pair\").Rect\r\n"
      "If Not Near(g) Then Err.Raise 3, , \"group rect \" & Text(g)\r\n";
  EXPECT_EQ(RunMacroScript(script), 0) << GetMacroEngineErrorText() << "; on air at " << bounds;
}

// A text window's Rect is its window on air: its white text lies inside it, from its left edge.
TEST_P(PictureRectProgramTest, ATextWindowsRectIsWhereItStandsOnAir) {
  const RasterCase& c = GetParam();
  ChooseRaster(c);
  if (HasFatalFailure()) return;
  const SceneRaster raster = Channel()->GetRaster();
  CWindow2D* wide = AddWhiteText(CWindow2D::kText, u"WIDE", 500, 120, "Wide");
  ASSERT_NE(wide, nullptr);
  INodeScene* sent = wide->GetNode()->GetScene();
  m_session->Canvas()->Invalidate();
  QApplication::processEvents();

  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  auto inkOf = [](const OutputFrame& f) {
    PixelBox box;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x) {
        const uint32_t p = f.PixelFromTop(x, y);
        if ((p & 0xFF) < 200 || ((p >> 8) & 0xFF) < 200 || ((p >> 16) & 0xFF) < 200) continue;
        box.left = std::min(box.left, int(x)), box.right = std::max(box.right, int(x));
        box.top = std::min(box.top, int(y)), box.bottom = std::max(box.bottom, int(y));
      }
    return box;
  };
  const OutputFrame onAir = WaitForFrame(taken, [&](const OutputFrame& f) { return !inkOf(f).Empty(); });
  const PixelBox ink = inkOf(onAir);
  ASSERT_FALSE(ink.Empty()) << "no text on air";
  testing::KeepOutputFrame(onAir, std::string("text-rect-") + c.name);
  int sentIndex = -1;
  for (int i = 0; i < 32 && sentIndex < 0; ++i) {
    CSceneElements* record = Channel()->FindSceneByIndex(i);
    if (record && static_cast<INodeScene*>(record->GetSceneGraph()) == sent) sentIndex = i;
  }
  ASSERT_GE(sentIndex, 0) << "the scene sent is not among the channel's";

  const double aspect = double(raster.aspectNum) / raster.aspectDen;
  const int left = int(std::lround(ink.left * aspect)), right = int(std::lround((ink.right + 1) * aspect));
  const std::string bounds = std::to_string(left) + "," + std::to_string(ink.top) + "," + std::to_string(right) + "," +
                             std::to_string(ink.bottom + 1);
  const std::string script =
      "Set r = Kesto.GetScene(" + std::to_string(sentIndex) + ").Element(\"Wide\").Rect\r\n"
      "t = r.Left & \",\" & r.Top & \",\" & r.Right & \",\" & r.Bottom\r\n"
      // The window's own width, less its frame's three pixels.
      "If r.Right - r.Left <> 497 Then Err.Raise 1, , \"window width \" & t\r\n"
      "If r.Left > " + std::to_string(left + 1) + " Or r.Left < " + std::to_string(left - 40) + " Or r.Top > " +
      std::to_string(ink.top) + " Or r.Right < " + std::to_string(right) + " Or r.Bottom < " +
      std::to_string(ink.bottom + 1) + " Then Err.Raise 2, , \"window rect \" & t\r\n";
  EXPECT_EQ(RunMacroScript(script), 0) << GetMacroEngineErrorText() << "; the text on air at " << bounds;
}

INSTANTIATE_TEST_SUITE_P(Rasters, PictureRectProgramTest,
                         ::testing::Values(RasterCase{"Hd", "&HDTV 1080i", 1920, 1080},
                                           RasterCase{"Sd", "D1 &525", 720, 486}),
                         [](const ::testing::TestParamInfo<RasterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
