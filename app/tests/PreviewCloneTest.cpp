// The canvas's preview clone: its window opens where "Preview Clone" says and shows the canvas pixels
// it is handed, stretched over its client area.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/tests/TestSupport.h"
#include "app/ui/PreviewClone.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

// The stored edges give a client area of 50 - 10 = 40 by 40 - 20 = 20. A 4x3 picture fitted into
// that with its shape kept would be about 26 wide and leave bars at the sides, so finding the
// colour at (39, 19) proves that it is stretched to the full area.
TEST(PreviewClone, OpensAtItsSavedPlacementAndStretchesWhatTheCanvasShows) {
  testing::ConfigFolder folder;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preview Clone", &key), 0);
  RegSetDword(key, "Left", 10);
  RegSetDword(key, "Top", 20);
  RegSetDword(key, "Right", 50);
  RegSetDword(key, "Bottom", 40);
  RegCloseKey(key);
  auto presenter = std::make_unique<CMemoryOutputPresenter>();
  // Taken before the move below, because the clone then owns the presenter; the pointer is good
  // only while the clone lives.
  CMemoryOutputPresenter* memory = presenter.get();
  std::unique_ptr<PreviewClone> clone = PreviewClone::Create(std::move(presenter));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(memory->Caption(), "Preview Clone Window");
  EXPECT_EQ(memory->ClientSize().cx, 40);
  EXPECT_EQ(memory->ClientSize().cy, 20);
  CMfcglView::IPreviewPixels& pixels = *clone;
  pixels.ShowWindow();
  EXPECT_TRUE(memory->IsShown());
  const uint32_t colour = 0xFF204060u;
  // One colour throughout, so the expected pixels do not depend on how the scaling samples its
  // source.
  std::vector<uint32_t> canvas(4 * 3, colour);
  pixels.SetPixels(reinterpret_cast<const uint8_t*>(canvas.data()), 4, 3);
  const OutputImage picture = memory->LastPicture();
  EXPECT_EQ(picture.PixelAt(0, 0), colour);
  EXPECT_EQ(picture.PixelAt(39, 19), colour);  // no letterbox without an owner channel
}

// Stores a placement in "Preview Clone" (only the values given).
void StorePlacement(const std::optional<RECT>& rect, std::optional<DWORD> showState) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preview Clone", &key), 0);
  if (rect) {
    // A negative edge wraps in the unsigned cast: -700 is stored as 4294966596, the same 32 bits.
    RegSetDword(key, "Left", DWORD(rect->left));
    RegSetDword(key, "Top", DWORD(rect->top));
    RegSetDword(key, "Right", DWORD(rect->right));
    RegSetDword(key, "Bottom", DWORD(rect->bottom));
  }
  // An absent ShowState is a different case from a stored 0: without it the window opens shown,
  // with 0 it stays hidden.
  if (showState) RegSetDword(key, "ShowState", *showState);
  RegCloseKey(key);
}

// A rejected rectangle keeps its size and moves to (100, 100): 2000..2400 by 100..400 is 400x300,
// so it becomes 100..500 by 100..400. Any overlap with one monitor is enough. The straddling row
// has its top left corner on neither monitor, yet it stays where it was. Right and bottom edges
// are exclusive, so a window starting at (1920, 1080) does not touch a monitor that ends there.
TEST(PreviewClone, AStoredPlacementIsUsedOnlyWhenItLiesOnAMonitor) {
  const RECT left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080}, below{0, 1080, 1920, 2160};
  const struct {
    const char* name;
    std::optional<RECT> stored;  // none: nothing stored
    std::vector<RECT> monitors;
    RECT expected;
  } cases[] = {
      {"nothing stored", std::nullopt, {left}, RECT{100, 100, 320, 240}},
      {"off the one monitor", RECT{5000, 5000, 5220, 5140}, {left}, RECT{100, 100, 320, 240}},
      {"on the second monitor", RECT{2000, 100, 2400, 400}, {left, right}, RECT{2000, 100, 2400, 400}},
      {"second monitor unplugged", RECT{2000, 100, 2400, 400}, {left}, RECT{100, 100, 500, 400}},
      {"straddling two monitors", RECT{1800, 900, 2100, 1200}, {right, below}, RECT{1800, 900, 2100, 1200}},
      {"beside a monitor, touching none", RECT{1920, 1080, 2100, 1200}, {left}, RECT{100, 100, 280, 220}},
      {"left of every monitor", RECT{-700, 10, -100, 410}, {left, right}, RECT{100, 100, 700, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Renewed for each row, so a placement stored by one row is not there for the next.
    testing::ConfigFolder folder;
    StorePlacement(c.stored, std::nullopt);
    auto presenter = std::make_unique<CMemoryOutputPresenter>();
    CMemoryOutputPresenter* memory = presenter.get();
    // The monitors must be known before Create, since the placement is already decided when it is
    // read back after that call.
    memory->SetMonitors(c.monitors);
    std::unique_ptr<PreviewClone> clone = PreviewClone::Create(std::move(presenter));
    ASSERT_NE(clone, nullptr);
    const RECT placed = memory->Placement();
    EXPECT_EQ(placed.left, c.expected.left);
    EXPECT_EQ(placed.top, c.expected.top);
    EXPECT_EQ(placed.right, c.expected.right);
    EXPECT_EQ(placed.bottom, c.expected.bottom);
    clone->ShowWindow();
    EXPECT_TRUE(memory->IsShown()) << "a placement without a show state opens shown";
  }
}

TEST(PreviewClone, AStoredHiddenShowStateKeepsTheWindowHidden) {
  testing::ConfigFolder folder;
  // The rectangle is an ordinary one, which leaves the show state of 0 as the only reason for
  // ShowWindow to keep the window hidden.
  StorePlacement(RECT{10, 10, 330, 250}, 0);
  auto presenter = std::make_unique<CMemoryOutputPresenter>();
  CMemoryOutputPresenter* memory = presenter.get();
  std::unique_ptr<PreviewClone> clone = PreviewClone::Create(std::move(presenter));
  ASSERT_NE(clone, nullptr);
  clone->ShowWindow();
  EXPECT_FALSE(memory->IsShown());
}

}  // namespace
}  // namespace kesto
