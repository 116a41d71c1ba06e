// The canvas's preview clone: its window opens where "Preview Clone" says and shows the canvas pixels
// it is handed, stretched over its client area.

#include <gtest/gtest.h>

#include "app/tests/TestSupport.h"
#include "app/ui/PreviewClone.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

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
  std::vector<uint32_t> canvas(4 * 3, colour);
  pixels.SetPixels(reinterpret_cast<const uint8_t*>(canvas.data()), 4, 3);
  const OutputImage picture = memory->LastPicture();
  EXPECT_EQ(picture.PixelAt(0, 0), colour);
  EXPECT_EQ(picture.PixelAt(39, 19), colour);  // no letterbox without an owner channel
}

}  // namespace
}  // namespace kesto
