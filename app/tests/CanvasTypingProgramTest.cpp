// The running program's canvas under the operator's keyboard: keys sent to the canvas window type into
// the selected text window (one undo step for the typing), and the numeric pad's digits build the
// message number in the document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>

#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class CanvasTypingProgramTest : public testing::RunningProgramTest {
protected:
  // A new text window on the canvas's scene, selected so that keys type into it.
  void SelectNewTextWindow(const char* name, CWindow2D** out) {
    ASSERT_NE(m_shell->GetMainWindow()->CanvasWindow(), nullptr);
    *out = testing::SelectNewTextWindow(m_session->Canvas(), Document(), name);
    ASSERT_NE(*out, nullptr);
  }

  void Key(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
  }
};

TEST_F(CanvasTypingProgramTest, KeysTypeIntoTheSelectedTextWindow) {
  StartProgram("kesto_canvas_typing");
  CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
  CWindow2D* text = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectNewTextWindow("Typed", &text));
  CUndoList* undo = Document().GetUndoList();
  const size_t steps = undo->UndoableCount();

  for (QChar c : QString("Kesto")) Key(canvas, c.toUpper().unicode(), QString(c));
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"Kesto");
  EXPECT_GT(undo->UndoableCount(), steps);

  // The numeric pad builds the message number and types nothing.
  Document().SetRestartNumberEntry(1);
  for (char digit : {'4', '2'}) Key(canvas, digit, QString(QChar(digit)), Qt::KeypadModifier);
  EXPECT_EQ(Document().GetMessageNumber(), 42);
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"Kesto");
}

// In translation mode the program's Alt-key table gives each typed key its character of the upper half.
TEST_F(CanvasTypingProgramTest, TranslationModeTypesTheAltCharacters) {
  StartProgram("kesto_canvas_translation");
  CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
  CMfcglView* view = m_session->Canvas();
  CWindow2D* text = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectNewTextWindow("Translated", &text));
  view->SetInputMode(CMfcglView::kInputTranslate);
  for (QChar c : QString("a!")) Key(canvas, c.toUpper().unicode(), QString(c));
  view->SetInputMode(0);
  Key(canvas, 'A', "a");
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"\u00E1\u00A1a");
}

// The 2D-frames command shows its state on the main frame's button.
TEST_F(CanvasTypingProgramTest, TwoDFramesButtonShowsTheFramesState) {
  StartProgram("kesto_canvas_frames_button");
  CMfcglView* view = m_session->Canvas();
  ASSERT_NE(view, nullptr);
  QAction* button = nullptr;
  for (QToolBar* bar : m_shell->GetMainWindow()->findChildren<QToolBar*>())
    for (QAction* action : bar->actions())
      if (action->data().toUInt() == CMfcglView::kCmd2DFrames) button = action;
  ASSERT_NE(button, nullptr);
  const bool shown = CMfcglView::Are2DFramesShown();
  view->Toggle2DFrames();
  EXPECT_EQ(button->property("image").toInt(), shown ? 17 : 15);
  view->Toggle2DFrames();
  EXPECT_EQ(button->property("image").toInt(), shown ? 15 : 17);
  EXPECT_EQ(CMfcglView::Are2DFramesShown(), shown);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

class CanvasPluginMouseProgramTest : public testing::RunningProgramTest {};

// The loaded plug-ins are offered the canvas's mouse before the canvas handles it.
TEST_F(CanvasPluginMouseProgramTest, TheCanvasOffersItsMouseToThePluginsFirst) {
  StartProgram("kesto_canvas_plugin_mouse");
  CMfcglView* view = m_session->Canvas();
  ASSERT_NE(view, nullptr);
  std::vector<UINT> offered;
  m_app->PluginServices().offerInput = [&](UINT event, UINT, POINT) {
    offered.push_back(event);
    return true;  // taken: the canvas does nothing with it
  };
  view->OnLButtonDown(CMfcglView::kMouseLeft, POINT{10, 10});
  view->OnLButtonUp(0, POINT{10, 10});
  EXPECT_EQ(offered, (std::vector<UINT>{0x0201, 0x0202})) << "button down and up, as their messages";
  m_app->PluginServices().offerInput = nullptr;
}

}  // namespace
}  // namespace kesto
