// A script asks the running program for a node's screen rectangle (the node object's Rect): a group
// reports the text windows under it as well as its own box.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/tests/OnAirProgram.h"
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
  RECT expected = wide->GetWindowRect();
  const RECT other = tall->GetWindowRect();
  expected.left = std::min(expected.left, other.left);
  expected.top = std::min(expected.top, other.top);
  expected.right = std::max(expected.right, other.right);
  expected.bottom = std::max(expected.bottom, other.bottom);
  ASSERT_GT(expected.right - expected.left, 0);
  ASSERT_GT(expected.bottom - expected.top, 0);

  const std::string script =
      "Set s = ActiveCanvas.Scene\r\n"
      "If s.GroupByNames(\"Pair\", Array(\"Wide\", \"Tall\")) <> 2 Then Err.Raise 1, , \"not grouped\"\r\n"
      "Set r = s.Element(\"Pair\").Rect\r\n"
      "t = r.Left & \",\" & r.Top & \",\" & r.Right & \",\" & r.Bottom\r\n"
      "If r.Left > " + std::to_string(expected.left) + " Or r.Top > " + std::to_string(expected.top) +
      " Or r.Right < " + std::to_string(expected.right) + " Or r.Bottom < " + std::to_string(expected.bottom) +
      " Then Err.Raise 2, , \"group rect \" & t\r\n"
      // A text window under the group still answers for itself alone.
      "Set w = s.Element(\"Tall\").Rect\r\n"
      "If w.Right - w.Left <> " + std::to_string(other.right - other.left - 3) +
      " Then Err.Raise 3, , \"window rect \" & w.Left & \",\" & w.Right\r\n";
  EXPECT_EQ(RunMacroScript(script), 0) << GetMacroEngineErrorText() << "; the windows cover " << expected.left << ","
                                       << expected.top << "," << expected.right << "," << expected.bottom;
}

}  // namespace
}  // namespace kesto
