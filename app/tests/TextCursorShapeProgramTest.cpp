// The running program's text cursor shape ("CURSORSHAPE"): with the I-beam (the default) the mouse shows
// the I-beam over the canvas while a text window is edited; with the box, stored or chosen on the CG
// Preferences page, it keeps the tool's cursor.

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QRadioButton>

#include "app/Preferences.h"
#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/PreferencesDlg.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/Profile.h"

namespace kesto::testing {
namespace {

class TextCursorShapeProgramTest : public RunningProgramTest {
protected:
  // The cursor the canvas shows once the mouse moved over it with a new text window edited.
  Qt::CursorShape CursorOverEditedWindow(const char* name) {
    CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
    EXPECT_NE(SelectNewTextWindow(m_session->Canvas(), Document(), name), nullptr);
    return CursorAfterMove(canvas);
  }

  static Qt::CursorShape CursorAfterMove(CanvasWidget* canvas) {
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    return canvas->cursor().shape();
  }
};

TEST_F(TextCursorShapeProgramTest, StoredShapeSetsTheCursorOverAnEditedWindow) {
  struct Case {
    const char* name;
    int stored;  // -1: nothing stored
    bool ibeam;
  };
  for (const Case& c : {Case{"default", -1, true}, Case{"ibeam", 1, true}, Case{"box", 0, false}}) {
    SCOPED_TRACE(c.name);
    if (c.stored >= 0) ASSERT_TRUE(WriteProfileInt(kPreferenceSection, "CURSORSHAPE", c.stored));
    StartProgram(std::string("kesto_cursor_shape_") + c.name);
    EXPECT_EQ(CursorOverEditedWindow(c.name) == Qt::IBeamCursor, c.ibeam);
    TearDown();
  }
}

TEST_F(TextCursorShapeProgramTest, BoxChosenOnThePreferencePageTakesTheIBeamAway) {
  StartProgram("kesto_cursor_shape_page");
  ASSERT_EQ(CursorOverEditedWindow("page"), Qt::IBeamCursor);
  bool chosen = false;
  WhenModalOpens("PreferencesDlg", [&chosen](QDialog* dialog) {
    for (auto* radio : dialog->findChildren<QRadioButton*>())
      if (radio->text() == "&Box") {
        radio->click();
        chosen = true;
      }
    dialog->accept();
  });
  m_shell->GetMainWindow()->Commands().Execute(32897);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("CURSORSHAPE"), 0);
  EXPECT_NE(CursorAfterMove(m_shell->GetMainWindow()->CanvasWindow()), Qt::IBeamCursor);
}

}  // namespace
}  // namespace kesto::testing
