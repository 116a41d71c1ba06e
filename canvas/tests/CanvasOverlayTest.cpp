// The overlays the canvas draws over the channel's frame, read back from the canvas image: the grid's
// lines for positive and negative offsets, the safe-title area of a main frame that keeps no values, the
// text windows' edit frames with their labels, the grid queries and Reset View on a busy channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "canvas/CanvasOverlayHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "playout/SceneManager.h"
#include "scene/TextFrameOverlay.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

class RecordingOverlayHost : public ICanvasOverlayHost {
public:
  SIZE GetRasterSize() const override { return raster; }
  CanvasSafeTitleValues GetSafeTitle() const override { return safe; }
  void SetSafeTitle(const CanvasSafeTitleValues& values) override {
    safe = values;
    ++stores;
  }
  bool ShowTitleFrameIn16x9() const override { return titleFrame; }
  void SetAnimationFrameRate(float rate) override { pageRates.push_back(rate); }
  std::vector<float> pageRates;
  SIZE raster{0, 0};
  bool titleFrame = false;
  CanvasSafeTitleValues safe;
  int stores = 0;
};

// Every window stands on the still canvas scene of the current channel, its frame shown.
class CanvasWindowsHost : public ITextWindowHost {
public:
  bool IsOnCurrentChannel(const CWindow2D&) const override { return true; }
  bool IsOnStillCanvasScene(const CWindow2D&) const override { return true; }
  bool MainFrameShowsFrames() const override { return true; }
};

// The labels a window surface's painter is asked to write, with their boxes.
class RecordingLabels : public ITextFramePainter {
public:
  bool UseCaptionFont() override { return true; }
  void RestoreFont() override {}
  void DrawText(const RECT& box, const std::string& text, uint32_t) override { labels.emplace_back(box, text); }
  std::vector<std::pair<RECT, std::string>> labels;
};

// Installs the windows' host for one test; the frames switch, which a test may turn off, comes back on.
struct HostScope {
  explicit HostScope(ITextWindowHost* host) { CWindow2D::SetHost(host); }
  ~HostScope() {
    CWindow2D::SetHost(nullptr);
    CMfcglView::Set2DFramesShown(true);
  }
};

class WidescreenMainFrame : public ICanvasMainFrame {
public:
  VideoFormat GetVideoFormat() const override { return VideoFormat{1280, 720, 1.0, 50.0f}; }
};

class CanvasOverlayTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    canvas::SetOverlayHost(&overlays);
    output.mainFrame = true;
    output.preferences["DISPLAYSAFETITLE"] = 0;
  }
  void TearDown() override {
    canvas::SetOverlayHost(nullptr);
    CanvasEditFixture::TearDown();
  }
  // The canvas as the channel draws it into the window, overlays included; bottom row first.
  SurfaceImage DrawCanvas() {
    view->SetDrawPending(true);
    view->OnDraw(nullptr);
    return window->surface.LatestImage();
  }
  static const uint8_t* At(const SurfaceImage& image, int x, int y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
  }
  static bool IsGrid(const uint8_t* p) { return p[0] >= 70 && p[0] <= 82 && p[2] >= 45 && p[2] <= 57; }
  static bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
  // The columns of one row that show a grid line.
  static std::vector<int> GridColumns(const SurfaceImage& image, int row) {
    std::vector<int> columns;
    for (int x = 0; x < image.width; ++x)
      if (IsGrid(At(image, x, row))) columns.push_back(x);
    return columns;
  }

  RecordingOverlayHost overlays;
};

TEST_F(CanvasOverlayTest, GridLinesFollowTheOffsetRule) {
  output.preferences["ALIGNMENTGRIDMODEX"] = 1;
  output.preferences["ALIGNMENTGRIDXSPACING"] = 20;
  // The remainder takes the offset's sign: 7 and -7 both put the first line at 0.
  EXPECT_EQ(CMfcglView::FirstGridLine(7, 20), 0);
  EXPECT_EQ(CMfcglView::FirstGridLine(-7, 20), 0);
  EXPECT_EQ(CMfcglView::FirstGridLine(-27, 20), -20);

  struct Case {
    int32_t offset;
    std::vector<int> columns;  // the window columns the lines land on
  };
  const Case cases[] = {{0, {0, 20, 40, 60, 80, 100, 120, 140}},
                        {7, {13, 33, 53, 73, 93, 113, 133, 153}},
                        {-7, {7, 27, 47, 67, 87, 107, 127, 147}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(view->MakeCurrent());
    CGL* gl = GL(-1);
    gl->ClearColor(0, 0, 0, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->Ortho(c.offset, kWidth + c.offset, 0, kHeight, -1, 1);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    view->DrawAlignmentGrid(gl, RECT{0, 0, kWidth, kHeight}, c.offset, 0);
    SurfaceImage image{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
    gl->ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    view->ReleaseCurrent(false);
    EXPECT_EQ(GridColumns(image, kHeight / 2), c.columns) << "offset " << c.offset;
  }
}

TEST_F(CanvasOverlayTest, TheChannelsDrawShowsTheGridOverItsFrame) {
  AddSquare("Square", 0.0, 0.0, 0.3);
  output.preferences["ALIGNMENTGRIDMODEY"] = 1;
  output.preferences["ALIGNMENTGRIDYSPACING"] = 25;
  const SurfaceImage image = DrawCanvas();
  ASSERT_FALSE(image.IsEmpty());
  std::vector<int> rows;
  for (int y = 0; y < image.height; ++y)
    if (IsGrid(At(image, 2, y))) rows.push_back(y);
  // Unpanned, the horizontal lines lie every 25 pixels from the bottom (or the top, as the image
  // stores its rows) over the whole area, the square included.
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i] - rows[i - 1], 25);
  EXPECT_TRUE(IsGrid(At(image, kWidth / 2, rows[2]))) << "over the square";

  // Overlays off: nothing but the scene.
  view->SetOverlaysEnabled(false);
  const SurfaceImage plain = DrawCanvas();
  EXPECT_FALSE(IsGrid(At(plain, 2, rows[0])));
}

TEST_F(CanvasOverlayTest, TheFramePassDrawsTheTextWindowsFramesAndLabelsThemOnAWindowSurface) {
  CanvasWindowsHost host;
  const HostScope scope(&host);
  CWindow2D* text = AddTextWindow("Weather");
  RecordingLabels labels;
  window->pictureLabels = &labels;
  const SurfaceImage image = DrawCanvas();
  ASSERT_FALSE(image.IsEmpty());
  // The frame's bottom edge, in blue, along the window's frame rectangle (the image's rows run up).
  const RECT frame = text->m_rcFrame;
  const int row = image.height - 1 - int(frame.bottom);
  auto blueAround = [&](const SurfaceImage& shown) {
    int blue = 0;
    for (int x = int(frame.left) + 2; x < std::min<int>(int(frame.right) - 2, image.width); ++x)
      for (int y : {row - 1, row, row + 1})
        if (y >= 0 && y < image.height && At(shown, x, y)[2] > 200 && At(shown, x, y)[0] < 60) {
          ++blue;
          break;
        }
    return blue;
  };
  EXPECT_GT(blueAround(image), (std::min<int>(int(frame.right), image.width) - int(frame.left)) / 2);
  ASSERT_EQ(labels.labels.size(), 1u) << "the label did not go into the picture";
  EXPECT_EQ(labels.labels[0].second, "Weather");
  EXPECT_EQ(labels.labels[0].first.top, text->m_rcTitleBar.top);
  EXPECT_EQ(labels.labels[0].first.bottom, text->m_rcTitleBar.bottom);

  // With the frames switched off neither the frame nor its label shows.
  CMfcglView::Set2DFramesShown(false);
  labels.labels.clear();
  const SurfaceImage hidden = DrawCanvas();
  EXPECT_EQ(blueAround(hidden), 0);
  EXPECT_TRUE(labels.labels.empty());
}

TEST_F(CanvasOverlayTest, WithoutARasterSizeTheSafeTitleAreaIsTheEightyPerCentOne) {
  output.preferences["DISPLAYSAFETITLE"] = 1;
  const SurfaceImage image = DrawCanvas();
  ASSERT_FALSE(image.IsEmpty());
  // 10 % margins: 16 pixels in from the left of 160, a black line inside the white one.
  const int row = kHeight / 2;
  EXPECT_TRUE(IsWhite(At(image, 16, row)));
  EXPECT_FALSE(IsWhite(At(image, 17, row)));
  EXPECT_TRUE(IsWhite(At(image, 143, row)));
  EXPECT_FALSE(IsWhite(At(image, 15, row)));
  const RECT stored = view->GetSafeTitleRect();
  EXPECT_EQ(stored.left, 16);
  EXPECT_EQ(stored.top, 12);
  EXPECT_EQ(stored.right, 144);
  EXPECT_EQ(stored.bottom, 108);
  EXPECT_EQ(overlays.safe.widthPercent, 80.0);
  EXPECT_EQ(overlays.safe.heightPercent, 80.0);
  EXPECT_LT(overlays.safe.left, 0.0) << "no raster: the rectangle itself is not stored";

  // With a raster of twice the client size the unset values become the 80 % area in raster pixels.
  overlays.raster = SIZE{320, 240};
  DrawCanvas();
  EXPECT_DOUBLE_EQ(overlays.safe.left, 32.0);
  EXPECT_DOUBLE_EQ(overlays.safe.top, 24.0);
  EXPECT_DOUBLE_EQ(overlays.safe.width, 256.0);
  EXPECT_DOUBLE_EQ(overlays.safe.height, 192.0);

  // A widescreen raster adds the 4:3 frame in green, an eighth of the area's width in from each side.
  overlays.titleFrame = true;
  const SurfaceImage framed = DrawCanvas();
  const uint8_t* green = At(framed, 16 + 128 / 8, row);
  EXPECT_EQ(green[0], 0);
  EXPECT_EQ(green[1], 255);
  EXPECT_EQ(view->GetTitleRect().left, 32);
}

TEST_F(CanvasOverlayTest, TheGridQueriesAnswerTheSnappingAxesAndTheOrigin) {
  output.preferences["ALIGNMENTGRIDXSPACING"] = 20;
  output.preferences["ALIGNMENTGRIDYSPACING"] = 50;
  output.preferences["ALIGNMENTGRIDSNAPTOY"] = 1;
  int32_t x = 0, y = 0;
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgGridSpacing, WPARAM(&x), LPARAM(&y)), 1);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgGridOrigin, WPARAM(&x), LPARAM(&y)), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, kHeight - 50 * (kHeight / 50));
  // Either answer may be left out.
  y = -5;
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgGridOrigin, 0, LPARAM(&y)), 0);
  EXPECT_EQ(y, kHeight - 50 * (kHeight / 50));
}

TEST_F(CanvasOverlayTest, ResetViewOnABusyChannelKeepsTheViewportAndTheSplit) {
  ViewRegion& region = memory->GetCurrentViewport();
  region.panX = 0.4f;
  region.viewRotation = {10.0, 0.0, 0.0};
  view->SetSplit(0.3, 0.7);
  view->OnHScroll(1, 0, nullptr);  // a line to the right pans the view
  ASSERT_NE(view->GetViewPositionX(), 0.0f);
  ASSERT_FALSE(view->IsViewAtDefaults());

  memory->SetCueing(true);
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdResetView, CN_COMMAND, nullptr));
  memory->SetCueing(false);
  EXPECT_EQ(view->GetViewPositionX(), 0.0f);
  EXPECT_EQ(view->GetScrollBar(false).pos, 0);
  EXPECT_EQ(view->GetDragDeltaX(), 0.0);
  EXPECT_FLOAT_EQ(region.panX, 0.4f);
  EXPECT_EQ(view->GetSplitX(), 0.3);
  EXPECT_EQ(view->GetSplitY(), 0.7);

  // An idle channel takes its defaults too.
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdResetView, CN_COMMAND, nullptr));
  EXPECT_EQ(region.panX, 0.0f);
  EXPECT_EQ(region.viewRotation[0], 0.0);
  EXPECT_EQ(view->GetSplitX(), 0.5);
  EXPECT_TRUE(view->IsViewAtDefaults());
}

TEST_F(CanvasOverlayTest, TheDefaultBackgroundSwitchShowsTheCanvasColourBehindTheScene) {
  const SurfaceImage dark = DrawCanvas();
  ASSERT_FALSE(dark.IsEmpty());
  EXPECT_EQ(At(dark, 5, 5)[0], 0);
  view->SetDefaultBackground(true);
  const SurfaceImage grey = DrawCanvas();
  EXPECT_EQ(At(grey, 5, 5)[0], 191);
  EXPECT_EQ(At(grey, 5, 5)[2], 191);
}

TEST_F(CanvasOverlayTest, TheDefaultRasterIsTheChannelsAndANewRasterReachesTheManagerAndTheAnimationPage) {
  // No main frame: an empty raster at the NTSC rate.
  ASSERT_EQ(canvas::MainFrame(), nullptr);
  const SceneRaster none = view->GetDefaultRaster();
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  EXPECT_EQ(none.aspectNum, 1);
  EXPECT_EQ(none.aspectDen, 1);
  EXPECT_FLOAT_EQ(none.frameRate, 29.97f);
  // With one, the current channel's raster rather than the main frame's resolution.
  WidescreenMainFrame mainFrame;
  canvas::SetMainFrame(&mainFrame);
  const SceneRaster channel = memory->GetRaster();
  const SceneRaster shown = view->GetDefaultRaster();
  canvas::SetMainFrame(nullptr);
  EXPECT_EQ(shown.width, channel.width);
  EXPECT_EQ(shown.height, channel.height);
  EXPECT_FLOAT_EQ(shown.frameRate, channel.frameRate);
  EXPECT_NE(shown.width, 1280);

  // Only a redrawing change tells the animation page; the manager keeps the active scene's rate.
  CFrameBufferMgr* manager = view->GetFrameBufferMgr();
  ASSERT_NE(manager, nullptr);
  manager->SetFrameRate(12.0f);
  EXPECT_TRUE(view->ApplyRaster(SceneRaster{kWidth, kHeight, 1, 1, 0, 0, 25.0f}, false, true));
  EXPECT_TRUE(overlays.pageRates.empty());
  EXPECT_FLOAT_EQ(manager->GetFrameRate(), document->GetActiveScene()->GetRaster(3).frameRate);
  EXPECT_TRUE(view->ApplyRaster(SceneRaster{kWidth, kHeight, 1, 1, 0, 0, 25.0f}, true, false));
  EXPECT_EQ(overlays.pageRates, std::vector<float>{25.0f});
}

}  // namespace
}  // namespace kesto::canvas_testing
