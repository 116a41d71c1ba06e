// Elements that stand in no scene take the raster of the program's current channel: the HTML browser
// window that File Open makes for a page is as large as the picture on air.

#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include <algorithm>
#include <fstream>

#include "app/KestoApp.h"
#include "app/tests/OnAirProgram.h"
#include "app/ui/ProgramITV.h"
#include "control/ui/HTMLBrowserFrame.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

class ElementRasterProgramTest : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-element-raster"); }
};

TEST_F(ElementRasterProgramTest, ABrowserWindowForAPageOpensAtTheCurrentChannelsRaster) {
  const SceneRaster raster = Channel()->GetSceneRaster();
  ASSERT_GT(raster.width, 320) << "the raster would not tell the sizes apart";
  ASSERT_GT(raster.height, 240);
  const auto page = m_folder.Path() / "Raster.htm";
  std::ofstream(page) << "<html><head><title>Raster</title></head><body>raster</body></html>\n";
  m_app->OpenFileByType(page.string(), false);
  ProgramITV* itv = GetProgramITV();
  ASSERT_NE(itv, nullptr);
  ASSERT_EQ(itv->HtmlWindows().size(), 1u);
  QWidget* frame = itv->HtmlWindows().front();
  QMdiSubWindow* sub = nullptr;
  for (QWidget* w = frame; w != nullptr && sub == nullptr; w = w->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(w);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->width(), raster.width + 24);
  EXPECT_EQ(sub->height(), raster.height + 64);
}

}  // namespace
}  // namespace kesto::testing
