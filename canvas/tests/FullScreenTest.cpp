// "Expand 2D Window to Full Screen" on the canvas: the window's rectangle from the raster and its pixel
// aspect, the anchor at the canvas's top-left corner, the macro line and the one undo step.

#include <gtest/gtest.h>

#include <cstring>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

TEST(FullScreenWindowRect, WidthAtThePixelAspectLessTheScrollBar) {
  struct Case {
    SceneRaster raster;
    bool horizontalBar;
    RECT expected;
  };
  // The width is width * num / den, cut to a whole number: 720 * 9 / 10 = 648. A 0/0 aspect must
  // not lead to a division by zero, and the bar's height comes off the bottom only.
  const Case cases[] = {
      {{720, 486, 9, 10, 0, 0, 29.97f}, false, {0, 0, 648, 486}},
      {{720, 486, 9, 10, 0, 0, 29.97f}, true, {0, 0, 648, 486 - CWindow2D::kScrollBarSize}},
      {{720, 486, 1067, 1000, 0, 0, 29.97f}, false, {0, 0, 768, 486}},  // 768.24 truncated
      {{1920, 1080, 1, 1, 0, 0, 25.0f}, false, {0, 0, 1920, 1080}},
      {{720, 486, 0, 0, 0, 0, 29.97f}, false, {0, 0, 720, 486}},  // no aspect: square pixels
      {{0, 10, 1, 1, 0, 0, 25.0f}, true, {0, 0, 0, 0}},            // never a negative height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.raster.width << "x" << c.raster.height << " " << c.raster.aspectNum << "/"
                                    << c.raster.aspectDen << (c.horizontalBar ? " bar" : ""));
    const RECT r = CMfcglView::FullScreenWindowRect(c.raster, c.horizontalBar);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

class FullScreenTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the code
    // below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(view->MakeCurrent());
    window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    // A negative height asks for a character height of 20 rather than a cell height.
    font.lfHeight = -20;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    window->Engine().m_DefaultFont = font;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 120, 40));
    node = new CNode(window, graph, true);
    node->SetName("Caption");
    graph->AddNode(node, nullptr, -1, true);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    // The anchor starts away from the corner, so the tests can see that the command moves it and
    // that undo brings it back.
    node->SetKey(XPosition, 0, 0.1, ModeDefault, true);
    node->SetKey(YPosition, 0, -0.2, ModeDefault, true);
    node->SetKey(ZPosition, 0, kDepth, ModeDefault, true);
    // Switched on last, so that building the scene is not recorded.
    macros.recording = true;
  }

  // Goes through the command route and not straight to the method, so the command's routing is
  // tested too.
  bool Run() { return view->OnCmdMsg(CMfcglView::kCmdMakeFullScreen, CN_COMMAND, nullptr); }
  CUndoList& Undo() { return *document->GetUndoList(); }

  CWindow2D* window = nullptr;
  CNode* node = nullptr;
};

TEST_F(FullScreenTest, TheCurrentWindowFillsTheRasterFromTheCanvasCorner) {
  ASSERT_TRUE(memory->SetCurrentSceneRaster(SceneRaster{720, 486, 9, 10, 0, 0, 29.97f}));
  Select(node);
  // Selecting the node has to make its window the current one, as the command works on the current
  // text window.
  ASSERT_EQ(view->GetCurrentTextWindow(), window);
  const RECT before = window->m_rcWindow;
  // The count and the cleared macro lines are taken after the selection, so what follows can be
  // put down to the command alone.
  const size_t steps = Undo().UndoableCount();
  macros.selection->lines.clear();

  EXPECT_TRUE(Run());

  EXPECT_TRUE(window->m_bFullRaster);
  // 720 * 9 / 10 = 648; the rectangle and the stored width and height must agree.
  EXPECT_EQ(window->m_rcWindow.right, 648);
  EXPECT_EQ(window->m_rcWindow.bottom, 486);
  EXPECT_EQ(window->m_nWidth, 648);
  EXPECT_EQ(window->m_nHeight, 486);
  EXPECT_TRUE(window->Engine().m_bEdited);  // the caret shows
  // The anchor now shows at the canvas's top-left corner.
  const POINT corner = WindowPointOf(Value(node, XPosition), Value(node, YPosition));
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.y, 0);
  EXPECT_EQ(macros.selection->lines,
            (std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Make FullScreen\")\r\n"}));
  // The scene's own echo of the keys set is held around them: the line above stands for them.
  EXPECT_EQ(macros.echoFlags, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(hints.Has(kHintNodeParam));
  // Resizing the window and setting its position keys have to be grouped into one step, or a
  // single undo would restore only part of it.
  ASSERT_EQ(Undo().UndoableCount(), steps + 1);

  // One undo step gives the window its place and size back.
  ASSERT_TRUE(Undo().Undo());
  EXPECT_EQ(window->m_rcWindow.right, before.right);
  EXPECT_EQ(window->m_rcWindow.bottom, before.bottom);
  EXPECT_NEAR(Value(node, XPosition), 0.1, 1e-9);
  EXPECT_NEAR(Value(node, YPosition), -0.2, 1e-9);
}

TEST_F(FullScreenTest, AShownHorizontalScrollBarTakesItsHeightOff) {
  ASSERT_TRUE(memory->SetCurrentSceneRaster(SceneRaster{720, 486, 1067, 1000, 0, 0, 29.97f}));
  Select(node);
  // Set directly, as the command only looks at whether the bar is shown.
  window->m_nHBarShown = 1;
  EXPECT_TRUE(Run());
  EXPECT_EQ(window->m_nWidth, 768);
  EXPECT_EQ(window->m_nHeight, 486 - CWindow2D::kScrollBarSize);
}

TEST_F(FullScreenTest, WithoutACurrentTextWindowNothingHappens) {
  // Added before the undo count is read, so that this edit does not count as a step of the
  // command. A square is no text window, so selecting it leaves none current.
  CNode* square = AddSquare("Square", 0.0, 0.0);
  Select(square);
  const size_t steps = Undo().UndoableCount();
  macros.selection->lines.clear();
  const RECT before = window->m_rcWindow;

  // The method reports that it did nothing. The command's own result is ignored below, and only
  // the unchanged window, macro lines and undo count are checked.
  EXPECT_FALSE(view->MakeTextWindowFullScreen());
  (void)Run();

  EXPECT_FALSE(window->m_bFullRaster);
  EXPECT_EQ(window->m_rcWindow.right, before.right);
  EXPECT_TRUE(macros.selection->lines.empty());
  EXPECT_EQ(Undo().UndoableCount(), steps);
}

}  // namespace
}  // namespace kesto::canvas_testing
