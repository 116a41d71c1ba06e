// The shot box window's kept place: the stored rectangle fitted onto the work area, the values written
// and read back, and the split's narrowest list.

#include "scripting/ShotBoxWindowState.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "scripting/MacroLibrary.h"

namespace kesto {
namespace {

// FitShotBoxRect changes the rectangle in place and returns whether it may be used, so the fitted
// values are compared just where true is expected. The wholly left case keeps its width of 500:
// -700 to -200 becomes 0 to 500. In the sliver case 15 pixels, 1905 to 1920, are left on the work
// area, fewer than the 22 passed in.
TEST(ShotBoxWindowStateTest, StoredRectanglesAreFittedOntoTheWorkArea) {
  const ShotBoxRect work{0, 0, 1920, 1040};
  const struct {
    const char* what;
    ShotBoxRect stored;
    bool used;
    ShotBoxRect fitted;
  } cases[] = {
      {"inside stays", {100, 100, 600, 500}, true, {100, 100, 600, 500}},
      {"wholly right is ignored", {2000, 100, 2400, 500}, false, {}},
      {"wholly below is ignored", {100, 1100, 600, 1500}, false, {}},
      {"wholly left moves onto the edge", {-700, 100, -200, 500}, true, {0, 100, 500, 500}},
      {"wholly above moves onto the edge", {100, -600, 600, -200}, true, {100, 0, 600, 400}},
      {"too wide is narrowed", {0, 100, 2500, 500}, true, {0, 100, 1920, 500}},
      {"a sliver of caption is not enough", {1905, 100, 2400, 500}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShotBoxRect rect = c.stored;
    EXPECT_EQ(FitShotBoxRect(rect, work, 22), c.used);
    if (c.used) {
      EXPECT_EQ(rect, c.fitted);
    }
  }
}

// The key is deleted first, since values stored by an earlier run would make the first restore
// succeed.
TEST(ShotBoxWindowStateTest, TheStateIsWrittenAndReadBack) {
  RegDeleteTree(HKEY_CURRENT_USER, MacroRegistryKeyPath("Shot Box"));
  ShotBoxWindowState restored;
  EXPECT_NE(RestoreShotBoxWindowState(restored), 0);  // nothing stored: the caller hides the panel
  EXPECT_EQ(restored.show, ShotBoxShow::Hidden);

  ShotBoxWindowState state;
  state.position = {10, 20, 610, 420};
  state.columns = {80, 60, 400};
  state.listWidth = 250;
  state.show = ShotBoxShow::Minimised;
  ASSERT_EQ(SaveShotBoxWindowState(state), 0);
  ASSERT_EQ(RestoreShotBoxWindowState(restored), 0);
  // The test sets position but not hasPosition, so the flag has to come from the stored rectangle.
  EXPECT_TRUE(restored.hasPosition);
  EXPECT_EQ(restored.position, state.position);
  EXPECT_EQ(restored.columns, state.columns);
  EXPECT_EQ(restored.listWidth, 250);
  EXPECT_EQ(restored.show, ShotBoxShow::Minimised);  // "Visible" 2 restores minimised
}

TEST(ShotBoxWindowStateTest, TheSplitStopsAtTheTemplateWidthAndTheLayoutKeepsItsMargins) {
  EXPECT_EQ(ClampShotBoxListWidth(40, 120), 120);
  EXPECT_EQ(ClampShotBoxListWidth(300, 120), 300);
  // The margin is 11: the list runs from 11 to 311, the tabs start at 322 and end at 789, which is
  // 800 - 11.
  const ShotBoxLayout layout = LayoutShotBox(800, 400, 300, 40, 40);
  EXPECT_EQ(layout.list, (ShotBoxRect{11, 11, 311, 360}));
  EXPECT_EQ(layout.tabs, (ShotBoxRect{322, 11, 789, 360}));
  EXPECT_EQ(layout.buttonBottom, 389);
  // The gap between list and tabs is 311 to 322, but the part that takes the drag ends before 315.
  EXPECT_TRUE(IsOnShotBoxSplit(313, layout.list));
  EXPECT_FALSE(IsOnShotBoxSplit(315, layout.list));
  EXPECT_EQ(LayoutShotBox(200, 400, 300, 40, 40).list.right, 211);  // capped at the client width
}

}  // namespace
}  // namespace kesto
