// The macro source editor: the frame of a loaded macro file hides instead of closing, the editing keys
// stay with the editor although the main window binds them, and text past the limit lifts it once.

#include "scripting/ui/ScriptEditorFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QTextCursor>

#include <filesystem>

#include "app/tests/OffscreenApplication.h"
#include "platform/Prompt.h"
#include "platform/testing/PtyPair.h"
#include "platform/testing/WaitUntil.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

class ScriptEditorFrameTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    testing::Application();
    MacroEngineTest::SetUp();
    SetMacroShotBoxModel(&m_box);
    m_mainWindow = std::make_unique<QMainWindow>();
    m_area = new QMdiArea;
    m_mainWindow->setCentralWidget(m_area);
    SetScriptEditorArea(m_area);
    m_mainWindow->show();
  }
  void TearDown() override {
    CloseAllMacroDocuments();
    SetScriptEditorArea(nullptr);
    m_mainWindow.reset();
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
  }
  CScriptEditorDoc* NewDocument(const std::string& text) {
    CScriptEditorDoc* document = NewMacroDocument();
    document->View().SetText(text);
    document->UpdateHasCode();
    m_box.Library().ParseDocument(document);
    m_box.Library().Publish(document);
    return document;
  }
  void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(target, &override);
    if (!override.isAccepted()) return;  // the main window's shortcut would take it
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
  }

  CMacroShotBox m_box;
  std::unique_ptr<QMainWindow> m_mainWindow;
  QMdiArea* m_area = nullptr;
};

TEST_F(ScriptEditorFrameTest, ClosingALoadedMacroFilesEditorHidesItAndItsMacrosStay) {
  CScriptEditorDoc* document = NewDocument("Sub Kept\r\nEnd Sub\r\n");
  ASSERT_EQ(m_box.Rows().size(), 1u);
  CScriptEditorFrame* frame = ShowScriptEditor(*document);
  ASSERT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->View()->toPlainText(), "Sub Kept\nEnd Sub\n");
  EXPECT_FALSE(frame->close());
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(m_box.Rows().size(), 1u);
  EXPECT_EQ(ShowScriptEditor(*document), frame);  // the same frame comes back

  // A refused save question keeps the frame; the rewrites of the library reach the view.
  document->SetModified(true);
  frame->askSave = [](const std::string&) { return int(IDCANCEL); };
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  ASSERT_EQ(m_box.Library().SetProcedure(document, "Kept", "Kept", "note", "", 0, "x = 1"), 0);
  frame->View()->TakeDocumentText();
  EXPECT_TRUE(frame->View()->toPlainText().startsWith("Sub Kept\n'DESC:note\n"));
  frame->View()->GoToOffset(m_box.Library().FindSourceOffset(document, "Kept"));
  EXPECT_EQ(frame->View()->textCursor().position(), 0);
}

TEST_F(ScriptEditorFrameTest, UndoStaysInTheEditorAlthoughTheMainWindowBindsIt) {
  int undos = 0;
  QAction* undo = m_mainWindow->addAction("Undo");
  undo->setShortcut(QKeySequence("Ctrl+Z"));
  QObject::connect(undo, &QAction::triggered, [&undos] { ++undos; });
  CScriptEditorDoc* document = NewDocument("");
  CScriptEditorViewWidget* view = ShowScriptEditor(*document)->View();
  view->setFocus();
  Key(view, Qt::Key_A, Qt::NoModifier, "a");
  ASSERT_EQ(view->toPlainText(), "a");
  EXPECT_EQ(document->View().GetText(), "a");
  Key(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view->toPlainText(), "");
  EXPECT_EQ(undos, 0);
}

TEST_F(ScriptEditorFrameTest, APastePastTheLimitShowsTheMessageOnce) {
  SetRememberedScriptEditorLimit(16);
  CScriptEditorDoc* document = NewDocument("");
  CScriptEditorViewWidget* view = ShowScriptEditor(*document)->View();
  std::vector<std::string> boxes;
  view->showBox = [&boxes](const std::string& text) { boxes.push_back(text); };
  view->insertPlainText(QString(40, 'x'));
  view->insertPlainText(QString(40, 'y'));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], CScriptEditorViewWidget::kLimitMessage);
  EXPECT_EQ(document->View().GetLength(), 80u);
  EXPECT_EQ(RememberedScriptEditorLimit(), -1);
  SetRememberedScriptEditorLimit(65536);
}

// Closing an edited macro file's editor tells the shot box first: the edits it has not read yet reach
// it whatever the answer to the save question; a document marked to save silently is saved unasked.
TEST_F(ScriptEditorFrameTest, ClosingAnEditedEditorUpdatesTheShotBoxFirstAndASilentSaveAsksNothing) {
  testing::ScratchFolder folder;
  struct Case {
    const char* macro;
    bool silent;
    int asked;
  };
  for (const Case c : {Case{"Fresh", false, 1}, Case{"Later", true, 0}}) {
    CScriptEditorDoc* document = NewDocument("Sub Kept\r\nEnd Sub\r\n");
    const std::string path = (folder.Path() / (std::string(c.macro) + ".kmx")).string();
    document->SetPathName(path);
    CScriptEditorFrame* frame = ShowScriptEditor(*document);
    int asked = 0;
    frame->askSave = [&asked](const std::string&) { return ++asked, int(IDNO); };
    // An edit a tick after the last read makes the document stale.
    const uint32_t read = MacroTickCount();
    ASSERT_TRUE(testing::WaitUntil([read] { return MacroTickCount() > read; }));
    QTextCursor end = frame->View()->textCursor();
    end.movePosition(QTextCursor::End);
    frame->View()->setTextCursor(end);
    frame->View()->insertPlainText(QString("Sub %1\nEnd Sub\n").arg(c.macro));
    ASSERT_TRUE(document->IsModified()) << c.macro;
    ASSERT_EQ(m_box.FindMacroByName(c.macro), nullptr) << c.macro;
    if (c.silent) document->SetSaveSilently(true);
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->isVisible()) << c.macro;
    EXPECT_EQ(asked, c.asked) << c.macro;
    EXPECT_NE(m_box.FindMacroByName(c.macro), nullptr) << c.macro << ": the shot box did not read the edit";
    EXPECT_EQ(std::filesystem::exists(path), c.silent) << c.macro;
  }
}

}  // namespace
}  // namespace kesto
