// The canvas's viewports: one view or the four view regions of the split, the split drag and its limits,
// the mapping of client points into a viewport, the view commands on a busy channel, the 2D-frames
// toggle, and a four-view canvas drawing the scene into each quarter.

#include <gtest/gtest.h>

#include <string>

#include "canvas/tests/CanvasFixture.h"
#include "canvas/tests/DrawFakes.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

class ViewportTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    CMfcglView::SetOutputHost(&output);
    InitialUpdate();
    ASSERT_EQ(document->GetCurrentChannel(), memory);
  }
  void TearDown() override {
    CMfcglView::SetOutputHost(nullptr);
    CanvasFixture::TearDown();
  }
  void Resize(int32_t width, int32_t height) {
    window->client = RECT{0, 0, width, height};
    view->LayoutViewports();
  }
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  RECT Rect(int32_t index) { return memory->GetViewport(index).GetRect(); }

  RecordingOutputHost output;
};

TEST_F(ViewportTest, FourViewsSplitTheClientArea) {
  Run(CMfcglView::kCmdMultiView);
  ASSERT_TRUE(view->IsMultiView());
  Resize(1000, 600);
  const RECT expected[4] = {{0, 300, 500, 300}, {500, 300, 500, 300}, {500, 0, 500, 300}, {0, 0, 500, 300}};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RECT r = Rect(i);
    EXPECT_EQ(r.left, expected[i].left);
    EXPECT_EQ(r.top, expected[i].top);
    EXPECT_EQ(r.right, expected[i].right);
    EXPECT_EQ(r.bottom, expected[i].bottom);
  }
  // A point on the shared edge belongs to the lower index; the points of each quarter to its viewport.
  EXPECT_EQ(view->ViewportAt(500, 300), 0);
  EXPECT_EQ(view->ViewportAt(250, 100), 0);
  EXPECT_EQ(view->ViewportAt(750, 100), 1);
  EXPECT_EQ(view->ViewportAt(750, 500), 2);
  EXPECT_EQ(view->ViewportAt(250, 500), 3);
  EXPECT_EQ(view->ViewportAt(1200, 100), -1);
  // Points convert as if their viewport filled the client area.
  const POINT p = view->ToViewportPoint(POINT{750, 100}, 1);
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, 200);
  const POINT q = view->ToViewportPoint(POINT{250, 450}, 3);
  EXPECT_EQ(q.x, 500);
  EXPECT_EQ(q.y, 300);
  // A click in a quarter makes its viewport current.
  view->ActivateViewportAt(POINT{750, 500});
  EXPECT_EQ(memory->GetCurrentViewRegion(), 2);
}

TEST_F(ViewportTest, SplitDragKeepsItsLimits) {
  Run(CMfcglView::kCmdMultiView);
  Resize(1000, 600);
  struct Case {
    int32_t mode;
    POINT at;
    double x, y;
  } cases[] = {{6, {990, 300}, 0.9, 0.5}, {7, {10, 30}, 0.9, 0.1}, {4, {400, 300}, 0.4, 0.5}, {2, {0, 0}, 0.4, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host.currentMode = c.mode;
    view->DragSplit(c.at);
    EXPECT_DOUBLE_EQ(view->GetSplitX(), c.x);
    EXPECT_DOUBLE_EQ(view->GetSplitY(), c.y);
  }
  EXPECT_EQ(Rect(0).right, 400);
}

TEST_F(ViewportTest, ViewCommandsNeedAnIdleChannel) {
  Resize(200, 100);
  Run(CMfcglView::kCmdTopView);
  EXPECT_EQ(memory->GetCurrentViewRegion(), 1);
  EXPECT_FALSE(view->IsMultiView());
  EXPECT_EQ(Rect(1).right, 200);
  Run(CMfcglView::kCmdMultiView);
  ASSERT_TRUE(view->IsMultiView());
  // While the channel is busy neither the viewport nor the multi view changes, but the layout runs.
  memory->SetCueing(true);
  window->client = RECT{0, 0, 400, 100};
  Run(CMfcglView::kCmdFrontView);
  EXPECT_EQ(memory->GetCurrentViewRegion(), 1);
  EXPECT_TRUE(view->IsMultiView());
  EXPECT_EQ(Rect(0).right, 200);
  memory->SetCueing(false);
}

TEST_F(ViewportTest, MiddleDragTurnsTheCurrentViewport) {
  ViewRegion& front = memory->GetCurrentViewport();
  view->OnMButtonDown(CMfcglView::kMouseMiddle, POINT{40, 40});
  view->OnMouseMove(CMfcglView::kMouseMiddle, POINT{50, 30});
  EXPECT_GT(front.viewRotation[1], 0.0);  // the horizontal movement turns about y
  EXPECT_LT(front.viewRotation[0], 0.0);  // the upward movement is taken from the turn about x
  EXPECT_EQ(front.userRotation[1], 0.0);
  // With Shift the user rotation turns instead.
  view->OnMouseMove(CMfcglView::kMouseMiddle | CMfcglView::kMouseShift, POINT{60, 30});
  EXPECT_GT(front.userRotation[1], 0.0);
  view->OnMButtonUp(0, POINT{60, 30});
  EXPECT_FALSE(view->HoldsMouseCapture());
}

TEST_F(ViewportTest, TwoDFramesToggleWritesItsLine) {
  host.mainFrame = true;
  macros.recording = true;
  ASSERT_TRUE(CMfcglView::Are2DFramesShown());
  Run(CMfcglView::kCmd2DFrames);
  EXPECT_FALSE(CMfcglView::Are2DFramesShown());
  Run(CMfcglView::kCmd2DFrames);
  EXPECT_TRUE(CMfcglView::Are2DFramesShown());
  ASSERT_EQ(macros.macroLines.size(), 2u);
  EXPECT_EQ(macros.macroLines[0], "ActiveCanvas.Scene.TwoDFrames False\r\n");
  EXPECT_EQ(macros.macroLines[1], "ActiveCanvas.Scene.TwoDFrames True\r\n");
  EXPECT_EQ(host.toolbarImages, (std::vector<std::pair<UINT, int32_t>>{{33230, 17}, {33230, 15}}));
}

TEST_F(ViewportTest, AFourViewCanvasDrawsFourRegions) {
  // A small quad in the middle of the view: one view shows it at the centre only, four views in the
  // middle of each quarter.
  channel_testing::PutQuadScene(*memory, 0x00FF00, "quad", -0.2f, -0.2f, 0.2f, 0.2f);
  auto colourAt = [&](int32_t x, int32_t y) {
    const SurfaceImage image = window->surface.LatestImage();
    if (image.IsEmpty()) return 0xFFFFFFFFu;
    const size_t at = (size_t(image.height - 1 - y) * size_t(image.width) + size_t(x)) * 4;
    return uint32_t(image.rgba[at]) << 16 | uint32_t(image.rgba[at + 1]) << 8 | image.rgba[at + 2];
  };
  view->LayoutViewports();
  view->OnDraw(nullptr);
  const int32_t w = kWidth, h = kHeight;
  ASSERT_EQ(colourAt(w / 2, h / 2), 0x00FF00u);
  EXPECT_NE(colourAt(w / 4, h / 4), 0x00FF00u);
  Run(CMfcglView::kCmdMultiView);
  view->OnDraw(nullptr);
  for (const POINT p : {POINT{w / 4, h / 4}, POINT{3 * w / 4, h / 4}, POINT{w / 4, 3 * h / 4}, POINT{3 * w / 4, 3 * h / 4}}) {
    SCOPED_TRACE(p.x * 1000 + p.y);
    EXPECT_EQ(colourAt(p.x, p.y), 0x00FF00u);
  }
}

// In four views each region has its frame: yellow round the current viewport, grey round the others;
// one view has none.
TEST_F(ViewportTest, AFourViewCanvasFramesEachRegionAndTheCurrentOneInYellow) {
  auto colourAt = [&](int32_t x, int32_t y) {
    const SurfaceImage image = window->surface.LatestImage();
    if (image.IsEmpty()) return 0xFFFFFFFFu;
    // The presented image's rows run from the top, as the window's.
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return uint32_t(image.rgba[at]) << 16 | uint32_t(image.rgba[at + 1]) << 8 | image.rgba[at + 2];
  };
  auto grey = [](uint32_t c) {
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    return r > 100 && r < 160 && g > 100 && g < 160 && b > 100 && b < 160;
  };
  const int32_t w = kWidth, h = kHeight;
  view->LayoutViewports();
  view->OnDraw(nullptr);
  EXPECT_FALSE(grey(colourAt(1, h / 2)));
  EXPECT_NE(colourAt(1, h / 2), 0xFFFF00u);
  Run(CMfcglView::kCmdMultiView);
  ASSERT_TRUE(view->IsMultiView());
  // The left edge of each region, one pixel in, half way down it (window rows from the top).
  struct Region {
    const char* name;
    int32_t index;
    POINT edge;
  } regions[] = {
      {"front (top left)", 0, POINT{1, h / 4}},
      {"top (top right)", 1, POINT{w / 2 + 1, h / 4}},
      {"perspective (bottom right)", 2, POINT{w / 2 + 1, 3 * h / 4}},
      {"left (bottom left)", 3, POINT{1, 3 * h / 4}},
  };
  for (int32_t current : {0, 2}) {
    memory->SetCurrentViewRegion(current);
    view->OnDraw(nullptr);
    for (const Region& r : regions) {
      SCOPED_TRACE(std::string(r.name) + ", current " + std::to_string(current));
      const uint32_t c = colourAt(r.edge.x, r.edge.y);
      if (r.index == current)
        EXPECT_EQ(c, 0xFFFF00u) << std::hex << c;
      else
        EXPECT_TRUE(grey(c)) << std::hex << c;
    }
  }
}

// A green cube drawn in the projection and model-view of the pass (it follows the region's camera).
class CubeElement : public CPrimitive {
public:
  CubeElement(float x, float y, float z, float half) : x(x), y(y), z(z), half(half) {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
  int32_t RenderAt(const FrameValues*, int32_t, int32_t) override {
    CGL* gl = GL(-1);
    gl->Disable(GL_CULL_FACE, nullptr);
    gl->Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    const float h = half;
    const float corners[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                 {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    gl->Begin(GL_QUADS);
    for (const auto& face : faces)
      for (int corner : face) gl->Vertex3f(x + corners[corner][0], y + corners[corner][1], z + corners[corner][2]);
    gl->End();
    return 1;
  }
  float x, y, z, half;
};

// Each region draws the scene from its own direction: a cube above the place where new objects go is
// above the middle of the front and left views and right in the middle of the top view; a region's pan
// moves what it shows.
TEST_F(ViewportTest, EachRegionShowsTheSceneFromItsOwnDirection) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("cube");
  const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("cube");
  graph->SetRecord(record);
  graph->SetChannel(memory->GetNodeChannel());
  record->SetFrameBuffer(memory->GetNodeChannel());
  auto* node = new CNode(new CubeElement(0.0f, 0.5f, -2.0f, 0.15f), graph, true);
  node->SetName("cube");
  graph->AddNode(node, nullptr, -1, false);
  node->GetPrimitive()->ResetTransformKeys();
  memory->PutSceneOnCanvas(record, "", false);
  auto green = [&](int32_t x, int32_t y) {
    const SurfaceImage image = window->surface.LatestImage();
    if (image.IsEmpty()) return false;
    // The presented image's rows run from the top, as the window's.
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return image.rgba[at] < 40 && image.rgba[at + 1] > 200 && image.rgba[at + 2] < 40;
  };
  const int32_t w = kWidth, h = kHeight;
  Run(CMfcglView::kCmdMultiView);
  ASSERT_TRUE(view->IsMultiView());
  view->OnDraw(nullptr);
  struct Case {
    const char* view;
    POINT centre;
    bool atCentre, aboveCentre;
  } cases[] = {
      {"front (top left)", POINT{w / 4, h / 4}, false, true},
      {"top (top right)", POINT{3 * w / 4, h / 4}, true, false},
      {"left (bottom left)", POINT{w / 4, 3 * h / 4}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(green(c.centre.x, c.centre.y), c.atCentre);
    EXPECT_EQ(green(c.centre.x, c.centre.y - h / 8), c.aboveCentre);
  }
  // The regions keep the matrices they drew with: the top view's model-view turns y into depth.
  EXPECT_NEAR(memory->GetViewport(1).modelView[6], 1.0, 1e-6);
  EXPECT_NEAR(memory->GetViewport(0).modelView[6], 0.0, 1e-6);
  // The front view panned down by the cube's height shows it in its middle.
  memory->GetViewport(0).panY = -0.5f;
  view->OnDraw(nullptr);
  EXPECT_TRUE(green(w / 4, h / 4));
  memory->GetViewport(0).panY = 0.0f;
  // One view: the top view fills the client area.
  Run(CMfcglView::kCmdTopView);
  ASSERT_FALSE(view->IsMultiView());
  view->OnDraw(nullptr);
  EXPECT_TRUE(green(w / 2, h / 2));
  Run(CMfcglView::kCmdFrontView);
  view->OnDraw(nullptr);
  EXPECT_FALSE(green(w / 2, h / 2));
}

}  // namespace
}  // namespace kesto::canvas_testing
