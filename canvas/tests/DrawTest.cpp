// The canvas's drawing on a document with a memory channel: the channel's canvas scene reaches the
// window and the preview clone, an empty clip box skips the draw, sizing keeps the clone's buffer, the
// scroll bars pan the camera, and relayout reads the background preferences and places the frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "canvas/CanvasLayout.h"
#include "canvas/tests/CanvasFixture.h"
#include "canvas/tests/DrawFakes.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"

namespace kesto::canvas_testing {
namespace {

// Puts a recording host behind the canvas for the length of each test. The host is registered
// through a static call on the view class while the object itself is a member of the fixture, so
// it has to be unregistered before the fixture is destroyed.
class DrawTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    CMfcglView::SetOutputHost(&output);
  }
  void TearDown() override {
    // Taken away first, so the base teardown already runs without the recording host.
    CMfcglView::SetOutputHost(nullptr);
    CanvasFixture::TearDown();
  }
  // The canvas after its first update, showing a quad of one colour over the whole view.
  void ShowQuad(uint32_t rgb) {
    // The first update has to come before the quad, because the scene is put into the channel that
    // the document then holds as current. A failed assertion here leaves only this helper, not the
    // test that called it.
    InitialUpdate();
    ASSERT_EQ(document->GetCurrentChannel(), memory);
    channel_testing::PutQuadScene(*memory, rgb);
    ASSERT_NE(memory->GetSceneGraph(), nullptr);
  }
  // The colour at the middle of the last presented frame, as 0xRRGGBB.
  uint32_t PresentedCentre() {
    const SurfaceImage image = window->surface.LatestImage();
    // A real colour fills only the lower 24 bits, so this value cannot be mistaken for one, not
    // even for white at 0x00FFFFFF.
    if (image.IsEmpty()) return 0xFFFFFFFF;
    // Whole rows above the middle plus half a row, times four bytes per pixel. For a 4 by 2 image
    // that is (1 * 4 + 2) * 4 = 24.
    const size_t at = (size_t(image.height / 2) * size_t(image.width) + size_t(image.width / 2)) * 4;
    return uint32_t(image.rgba[at]) << 16 | uint32_t(image.rgba[at + 1]) << 8 | image.rgba[at + 2];
  }

  RecordingOutputHost output;
};

TEST_F(DrawTest, ADrawShowsTheChannelsCanvasScene) {
  ShowQuad(0x00FF00);
  // Raised by hand so that the check below proves the draw itself lowers it.
  view->SetDrawPending(true);
  view->OnDraw(nullptr);
  EXPECT_EQ(PresentedCentre(), 0x00FF00u);
  EXPECT_FALSE(view->IsDrawPending());
  EXPECT_TRUE(view->IsDrawn());
  // The canvas gives its context back when it was not current before.
  EXPECT_FALSE(view->IsContextCurrent());
}

TEST_F(DrawTest, ThePreviewCloneGetsTheClientAreaAsBgra) {
  ShowQuad(0xFF0000);
  PreviewClone clone;
  view->SetPreviewClone(&clone);
  // The preview buffer takes its size from here, so this precedes the draw that fills the clone.
  view->OnSize(0, kWidth, kHeight);
  ASSERT_EQ(view->GetPreviewPixels().size(), size_t(kWidth) * kHeight * 4);
  view->OnDraw(nullptr);
  // Detached before the size checks below, since a failing one ends the test and destroys the
  // local clone.
  view->SetPreviewClone(nullptr);
  EXPECT_TRUE(clone.shown);
  ASSERT_EQ(clone.width, kWidth);
  ASSERT_EQ(clone.height, kHeight);
  ASSERT_EQ(clone.pixels.size(), size_t(kWidth) * kHeight * 4);
  // The same middle pixel as in PresentedCentre, but with the bytes in blue, green, red order: the
  // quad's 0xFF0000 must arrive as 0, 0, 255.
  const size_t centre = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
  EXPECT_EQ(clone.pixels[centre + 0], 0);    // blue
  EXPECT_EQ(clone.pixels[centre + 1], 0);    // green
  EXPECT_EQ(clone.pixels[centre + 2], 255);  // red
}

TEST_F(DrawTest, AnEmptyClipBoxSkipsTheDrawUnlessForcedOrInServerMode) {
  ShowQuad(0x0000FF);
  view->SetClipBoxEmpty(true);
  view->SetDrawPending(true);
  // The count keeps running over the life of the surface, so the test compares against this
  // starting value.
  const uint64_t before = window->surface.PresentCount();
  view->OnDraw(nullptr);
  EXPECT_EQ(window->surface.PresentCount(), before);
  // A skipped draw still settles the request: pending is cleared and the view counts as drawn,
  // just as after a real one.
  EXPECT_FALSE(view->IsDrawPending());
  EXPECT_TRUE(view->IsDrawn());

  // The clip box stays empty from here on, so each further present is owed to the override alone.
  view->SetForceDraw(true);
  view->OnDraw(nullptr);
  EXPECT_EQ(window->surface.PresentCount(), before + 1);
  EXPECT_EQ(PresentedCentre(), 0x0000FFu);

  // Forcing is switched off first, so that server mode is the only reason left for the second
  // present.
  view->SetForceDraw(false);
  output.serverMode = true;
  view->OnDraw(nullptr);
  EXPECT_EQ(window->surface.PresentCount(), before + 2);
}

TEST_F(DrawTest, WithoutAChannelNothingIsDrawnButTheDrawIsCounted) {
  InitialUpdate();
  // Switching to a number without a channel leaves the view with no current frame buffer, which is
  // the state under test.
  document->GetChannelManager()->SwitchCurrentChannel(7);  // no such channel
  ASSERT_EQ(view->GetCurrentFrameBuffer(), nullptr);
  view->SetDrawPending(true);
  const uint64_t before = window->surface.PresentCount();
  view->OnDraw(nullptr);
  EXPECT_EQ(window->surface.PresentCount(), before);
  EXPECT_FALSE(view->IsDrawPending());
  EXPECT_TRUE(view->IsDrawn());
}

TEST_F(DrawTest, SizingReallocatesThePreviewBuffer) {
  CreateCanvas();
  // Four bytes per pixel make 40 * 30 * 4 = 4800. A size of zero must release the buffer's
  // contents rather than keep the old ones.
  view->OnSize(0, 40, 30);
  EXPECT_EQ(view->GetPreviewPixels().size(), 40u * 30u * 4u);
  view->OnSize(0, 0, 0);
  EXPECT_TRUE(view->GetPreviewPixels().empty());
}

TEST_F(DrawTest, TheScrollBarsPanTheCameraAndAccumulateTheDrag) {
  InitialUpdate();
  const int before = window->invalidations;
  // The camera moves 0.08 per thumb unit, and horizontally against the thumb: 250 * 0.08 = 20,
  // hence -20. The vertical bar below gives +20 for the same position.
  view->OnHScroll(canvas::kThumbTrack, 250, nullptr);
  EXPECT_FLOAT_EQ(view->GetViewPositionX(), -20.0f);
  EXPECT_DOUBLE_EQ(view->GetDragDeltaX(), -20.0);
  EXPECT_EQ(view->GetScrollBar(false).pos, 250);
  EXPECT_GT(window->invalidations, before);

  view->OnVScroll(canvas::kThumbPosition, 250, nullptr);
  EXPECT_FLOAT_EQ(view->GetViewPositionY(), 20.0f);
  view->OnVScroll(canvas::kLineRight, 0, nullptr);  // line down
  // One line step adds 0.5 to the camera, and the thumb follows it: 20.5 / 0.08 = 256.25, which is
  // expected as 256.
  EXPECT_FLOAT_EQ(view->GetViewPositionY(), 20.5f);
  EXPECT_DOUBLE_EQ(view->GetDragDeltaY(), 20.5);
  EXPECT_EQ(view->GetScrollBar(true).pos, 256);

  // A negative thumb position arrives as a 16-bit value.
  view->OnHScroll(canvas::kThumbTrack, 0xFF06, nullptr);  // -250
  // The camera goes from -20 to +20, a move of 40, and the accumulated drag grows by the same
  // amount: -20 + 40 = 20.
  EXPECT_FLOAT_EQ(view->GetViewPositionX(), 20.0f);
  EXPECT_DOUBLE_EQ(view->GetDragDeltaX(), 20.0);
}

TEST_F(DrawTest, ScrollingChangesNothingWhileTheChannelIsBusyOrForAnotherBar) {
  InitialUpdate();
  // While the channel is cueing, both bars must ignore their steps.
  memory->SetCueing(true);
  view->OnHScroll(canvas::kLineRight, 0, nullptr);
  view->OnVScroll(canvas::kPageRight, 0, nullptr);
  // Lifted again, so that the calls below are refused for their own reasons and not because of the
  // cueing.
  memory->SetCueing(false);
  // Any non-null pointer marks the message as coming from another bar, so the address of a plain
  // int will do.
  const int textWindowBar = 0;
  view->OnHScroll(canvas::kLineRight, 0, &textWindowBar);
  view->OnHScroll(6, 0, nullptr);  // top
  EXPECT_FLOAT_EQ(view->GetViewPositionX(), 0.0f);
  EXPECT_FLOAT_EQ(view->GetViewPositionY(), 0.0f);
  EXPECT_DOUBLE_EQ(view->GetDragDeltaX(), 0.0);
  EXPECT_EQ(view->GetScrollBar(false).pos, 0);
}

TEST_F(DrawTest, RelayoutReadsTheBackgroundPreferencesAndChecksTheButton) {
  // The stored number must come through unchanged; as a COLORREF its lowest byte is red, so this
  // one has red 0x30, green 0x20 and blue 0x10.
  output.preferences["BGCOLOR_COLOR"] = 0x00102030;
  output.preferences["BGCOLOR_CHECKER"] = 1;
  output.preferences["BGCOLOR_ENABLE"] = 1;
  CreateCanvas();
  EXPECT_EQ(view->Relayout(0, 0), 1);
  EXPECT_EQ(view->GetBackgroundColor(), COLORREF(0x00102030));
  EXPECT_TRUE(view->IsCheckerBackground());
  EXPECT_TRUE(view->IsDefaultBackground());
  EXPECT_TRUE(host.checkedButtons[CMfcglView::kCmdDefaultBackground]);
  // Without a resolution change neither the resolutions nor the bar state are touched.
  EXPECT_TRUE(output.serialized.empty());
  EXPECT_TRUE(output.loadedBarStates.empty());
}

TEST_F(DrawTest, RelayoutWithoutPreferencesTakesTheDefaults) {
  CreateCanvas();
  view->Relayout(0, 0);
  // The default is 0xBFBFBF, an even light grey. The recording host has no entries here, so the
  // value is the fallback the view passed in.
  EXPECT_EQ(view->GetBackgroundColor(), COLORREF(12566463));
  EXPECT_FALSE(view->IsCheckerBackground());
  EXPECT_FALSE(view->IsDefaultBackground());
  EXPECT_FALSE(host.checkedButtons[CMfcglView::kCmdDefaultBackground]);
}

TEST_F(DrawTest, WithoutAnOutputHostThePreferencesComeFromTheRegistry) {
  // Without a host to ask, the view must read the registry itself. BGCOLOR_CHECKER is deliberately
  // not written below, so its default of false is covered too.
  CMfcglView::SetOutputHost(nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key), 0);
  RegSetDword(key, "BGCOLOR_COLOR", 0x00405060);
  RegSetDword(key, "BGCOLOR_ENABLE", 1);
  RegCloseKey(key);
  CreateCanvas();
  view->Relayout(0, 0);
  EXPECT_EQ(view->GetBackgroundColor(), COLORREF(0x00405060));
  EXPECT_FALSE(view->IsCheckerBackground());
  EXPECT_TRUE(view->IsDefaultBackground());
}

TEST_F(DrawTest, ARelayoutForANewResolutionReloadsResolutionsAndBars) {
  // The test provides both a main frame and a stored state for the bar; the fake reports a dock
  // state only for names in barStates.
  output.mainFrame = true;
  output.barStates = {"ChildToolBar"};
  CreateCanvas();
  // The 1 announces a changed resolution, in contrast to the 0 in the other tests. Exactly one
  // serialization, with mode 0, and one bar load must follow.
  view->Relayout(1, 0);
  EXPECT_EQ(output.serialized, std::vector<int32_t>{0});
  EXPECT_EQ(output.loadedBarStates, std::vector<std::string>{"ChildToolBar"});
}

TEST_F(DrawTest, RelayoutCentresTheCanvasFrameInTheClient) {
  // Horizontally the spare width is halved: (1600 - 800) / 2 = 400, so the frame spans 400 to
  // 1200. Its size is kept, as 1200 - 400 = 800 and 660 - 60 = 600 show.
  output.frameRect = RECT{100, 100, 900, 700};  // 800 x 600
  output.mdiClient = RECT{0, 50, 1600, 1150};
  output.screenHeight = 1200;
  CreateCanvas();
  view->Relayout(0, 0);
  ASSERT_EQ(output.placements.size(), 1u);
  EXPECT_EQ(output.placements[0].first, "Canvas");
  const RECT placed = output.placements[0].second;
  EXPECT_EQ(placed.left, 400);
  EXPECT_EQ(placed.top, 60);
  EXPECT_EQ(placed.right, 1200);
  EXPECT_EQ(placed.bottom, 660);
}

TEST_F(DrawTest, RelayoutSetsTheFrameCountFromTheScene) {
  ShowQuad(0xFFFFFF);
  CNode* node = memory->GetSceneGraph()->FindNodeByName("quad");
  ASSERT_NE(node, nullptr);
  node->GetAnimation()->SetDuration(40);
  // Frames count from zero, so 39 is the last one of a duration of 40.
  ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
  ASSERT_TRUE(node->SetKey(0, 39, 1.0, 0, true));
  // A wrong end frame planted beforehand: the view must take its count from the scene graph, and
  // the last check shows that this value did not survive.
  memory->SetEndFrame(777);
  view->Relayout(0, 0);
  EXPECT_EQ(view->GetFrameCount(), memory->GetSceneGraph()->GetLastOutFrameFiltered(false));
  EXPECT_NE(view->GetFrameCount(), 777);
}

}  // namespace
}  // namespace kesto::canvas_testing
