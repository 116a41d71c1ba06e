// The canvas frame's "Read Effects" bar in the running program: an effect exported to the EFFECTS folder
// joins the bar's list, and Take ("Press to play this effect to air") reads it into the scene and puts
// the scene on the memory output.

#include <QAction>
#include <QComboBox>
#include <QToolBar>

#include <filesystem>

#include "app/tests/OnAirProgram.h"
#include "canvas/ChildFrame.h"
#include "canvas/ui/ChildFrameWidget.h"

namespace kesto {
namespace {

class EffectsBarProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-effects-bar"); }

  ChildFrameWidget* FrameWidget() { return dynamic_cast<ChildFrameWidget*>(CanvasFrame()); }
  QToolBar* EffectsBar() { return FrameWidget() ? FrameWidget()->BarWidget(CReadEffectsDlg::kBarId) : nullptr; }
  QStringList Listed() {
    QStringList names;
    if (QToolBar* bar = EffectsBar())
      if (auto* box = bar->findChild<QComboBox*>())
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    return names;
  }
};

TEST_F(EffectsBarProgramTest, AnExportedEffectIsListedAndTakePlaysItToAir) {
  ASSERT_NE(EffectsBar(), nullptr);
  EXPECT_TRUE(EffectsBar()->isHidden()) << "the bar starts hidden";
  EXPECT_TRUE(Listed().isEmpty());

  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"EFFECT", 500, 120, "Title", 30), nullptr);
  const std::filesystem::path folder = m_frame->GetAssetDirectory("EFFECTS");
  ASSERT_TRUE(Document().SerializeEffectFile((folder / "Sweep.efx").string(), false));
  ASSERT_TRUE(Document().SerializeEffectFile((folder / "Bounce.efx").string(), false));
  EXPECT_EQ(Listed(), (QStringList{"Bounce", "Sweep"})) << "the export did not refresh the bar";

  // View > Toolbars > Read Effects shows the bar; the operator picks Sweep and presses Take.
  QAction* show = MenuCommand(33075);
  ASSERT_NE(show, nullptr);
  show->trigger();  // posted, as the menu's commands are
  EXPECT_TRUE(testing::WaitUntil([this] {
    QApplication::processEvents();
    return !EffectsBar()->isHidden();
  }));
  auto* box = EffectsBar()->findChild<QComboBox*>();
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(1);
  QAction* take = nullptr;
  for (QAction* action : EffectsBar()->actions())
    if (action->data().toUInt() == CChildFrame::kCmdTake) take = action;
  ASSERT_NE(take, nullptr);
  const int64_t taken = Output().FrameCount();
  take->trigger();
  const OutputFrame frame = WaitForFrame(taken, [](const OutputFrame& f) { return testing::WhiteInk(f) > 100; });
  EXPECT_GT(testing::WhiteInk(frame), 100) << "Take put nothing on air (frame " << frame.number << ")";
}

}  // namespace
}  // namespace kesto
