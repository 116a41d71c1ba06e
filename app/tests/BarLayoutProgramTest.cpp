// The bars' layout kept from one run of the program to the next: the main frame's toolbars and the canvas
// frame's bars that the operator showed or hid are saved at the close and come back at the next start
// with the same settings folder.

#include <QToolBar>

#include "app/Toolbars.h"
#include "app/tests/RunningProgram.h"
#include "canvas/ChildFrame.h"
#include "canvas/ui/ChildFrameWidget.h"

namespace kesto::testing {
namespace {

class BarLayoutProgramTest : public RunningProgramTest {
protected:
  // Whether the bar of that id shows: a main frame toolbar, else a bar of the canvas frame.
  bool Shown(UINT id) {
    MainWindow* main = m_shell->GetMainWindow();
    QToolBar* bar = main->Toolbar(id);
    if (bar == nullptr && main->CanvasFrame() != nullptr) bar = main->CanvasFrame()->BarWidget(id);
    EXPECT_NE(bar, nullptr) << id;
    return bar != nullptr && !bar->isHidden();
  }
};

TEST_F(BarLayoutProgramTest, BarsShownAndHiddenComeBackAtTheNextStart) {
  struct Case {
    UINT id;
    bool shownAtFirst;
  };
  const Case cases[] = {{kStandardToolsId, true}, {CTransportCtrl::kBarId, true}, {CReadEffectsDlg::kBarId, false}};
  StartProgram("kesto-bar-layout");
  MainWindow* main = m_shell->GetMainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Shown(c.id), c.shownAtFirst);
    // As the bars' context menu and View > Toolbars do.
    ASSERT_TRUE(main->Commands().Execute(c.id));
    ASSERT_EQ(Shown(c.id), !c.shownAtFirst);
  }
  Document().SetModifiedFlag(false);
  ASSERT_TRUE(main->close());
  TearDown();

  StartProgram("kesto-bar-layout");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Shown(c.id), !c.shownAtFirst);
  }
}

}  // namespace
}  // namespace kesto::testing
