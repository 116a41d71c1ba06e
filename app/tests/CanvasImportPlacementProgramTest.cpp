// A picture dropped on the canvas while the video capture's "XY VIEW ADJUST" preference is on takes
// the capture's placement (its slight scale), as the captured stills beside it do; without the
// preference it keeps its own size.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "platform/Profile.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

struct PlacementCase {
  const char* name;
  bool adjust;
  double xScale, yScale;
};

class CanvasImportPlacementProgramTest : public testing::RunningProgramTest,
                                         public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(CanvasImportPlacementProgramTest, APictureDroppedOnTheCanvasTakesTheCapturePlacement) {
  const PlacementCase& c = GetParam();
  if (c.adjust) WriteProfileInt("Preference", "XY VIEW ADJUST", 1);
  StartProgram("kesto-import-placement");
  std::vector<uint8_t> pixels(40 * 30 * 4, 200);
  const std::filesystem::path file = m_folder.Path() / "still.png";
  ASSERT_TRUE(WriteRgbaPng(file, pixels.data(), 40, 30));

  // A picture of the browser dropped on an empty part of the canvas.
  CSceneGraph* scene = Document().GetSceneGraph();
  CMfcglView::DroppedItem picture;
  picture.name = "Still";
  picture.path = file.string();
  picture.at = POINT{60, 60};
  ASSERT_EQ(m_session->Canvas()->OnBrowserItemDropped(nullptr, &picture, false, false), 1);
  CNode* node = nullptr;
  testing::WaitUntil([&] {
    QApplication::processEvents();
    for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n))
      if (dynamic_cast<C2DObjectPrimitive*>(n->GetPrimitive()) != nullptr) node = n;
    return node != nullptr;
  });
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  ASSERT_NE(node, nullptr) << "the picture joined no node";
  const FrameValuesRef values = node->GetFrameValues(node->GetInFrame(), 0, false);
  ASSERT_TRUE(values);
  EXPECT_DOUBLE_EQ(values[XScale], c.xScale);
  EXPECT_DOUBLE_EQ(values[YScale], c.yScale);
}

INSTANTIATE_TEST_SUITE_P(Preference, CanvasImportPlacementProgramTest,
                         ::testing::Values(PlacementCase{"ViewAdjustOn", true, 0.999, 0.998},
                                           PlacementCase{"ViewAdjustOff", false, 1.0, 1.0}),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
