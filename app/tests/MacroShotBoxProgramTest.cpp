// The macro shot box in the running program: the program loads its default macro file, lists its
// macros, runs them by name and by hot key, and records the operator's actions into a new macro.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/MainFrameMessages.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"
#include "scripting/ui/MacroShotBoxForm.h"
#include "scripting/ui/ScriptEditorFrame.h"

namespace kesto {
namespace {

class MacroShotBoxProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    char folder[] = "/tmp/kesto-default-macros-XXXXXX";
    m_macroFolder = mkdtemp(folder);
    const std::string path = m_macroFolder + "/kesto.kmx";
    std::ofstream(path, std::ios::binary) << "Public hits\r\n"
                                             "Sub Hello\r\n"
                                             "'DESC:Counts\r\n"
                                             "'HKEY:Ctrl+F7\r\n"
                                             "hits = hits + 1\r\n"
                                             "End Sub\r\n"
                                             "Sub Bye\r\n"
                                             "hits = 0\r\n"
                                             "End Sub\r\n"
                                             "Sub Broken\r\n"
                                             "hits = 5\r\n"
                                             "hits = hits / 0\r\n"
                                             "End Sub\r\n";
    SetDefaultMacroFilePath(path);
    StartProgram("kesto-shot-box");
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    SetDefaultMacroFilePath({});
    std::error_code error;
    std::filesystem::remove_all(m_macroFolder, error);
  }
  bool HitsAre(int count) {
    return RunMacroScript("If hits <> " + std::to_string(count) + " Then x = 1 / 0") == 0;
  }

  // The shot box's window.
  static CMacroShotBoxForm* Form() {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* form = qobject_cast<CMacroShotBoxForm*>(widget)) return form;
    return nullptr;
  }
  // Plays the selected macro with the Play button; the macro error dialog that comes up is answered
  // with the button of that text. The dialog's text, empty when none came up.
  static std::string PlayAndAnswer(CMacroShotBoxForm& form, const QString& button) {
    // The macro engine takes events while the macro runs: the answer waits until the dialog is up.
    std::string text;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->findChild<QPlainTextEdit*>() == nullptr) return;
      text = dialog->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
      answer.stop();
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == button) b->click();
    });
    answer.start();
    form.Button("Play")->click();
    answer.stop();
    return text;
  }

  std::string m_macroFolder;
};

TEST_F(MacroShotBoxProgramTest, TheDefaultFilesMacrosRunByNameAndHotKey) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr) << "the program made no macro shot box";
  ShotBoxEntry* hello = box->FindMacroByName("Hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->description, "Counts\r\n");
  EXPECT_EQ(box->Rows()[0].hotKeyText, "Ctrl+F7");
  EXPECT_EQ(box->RunMacroByName("Hello"), 0) << GetMacroEngineErrorText();
  EXPECT_TRUE(HitsAre(1));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F7, Qt::ControlModifier);
  QCoreApplication::sendEvent(m_shell->GetMainWindow(), &press);
  EXPECT_TRUE(HitsAre(2)) << GetMacroEngineErrorText();
}

TEST_F(MacroShotBoxProgramTest, TheOperatorsActionsAreRecordedIntoANewMacro) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr);
  box->NewMacro();
  box->Record();
  ASSERT_TRUE(box->IsRecording());
  Document().OnNextScene();
  box->StopRecording();
  EXPECT_NE(box->ScriptField().GetText().find("ActiveCanvas.Selection.Execute("), std::string::npos)
      << box->ScriptField().GetText();
  ShotBoxEntry* recorded = box->FindMacroByName("Macro1");
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(box->RunEntry(recorded), 0) << GetMacroEngineErrorText();
}

// A macro deleted in the shot box leaves its file's text: publishing the file again does not bring it
// back.
TEST_F(MacroShotBoxProgramTest, ADeletedMacroLeavesItsDocument) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr);
  int row = -1;
  ShotBoxEntry* bye = box->FindMacroByName("Bye", &row);
  ASSERT_NE(bye, nullptr);
  CScriptEditorDoc* document = bye->document;
  ASSERT_NE(document, nullptr);
  box->DeleteEntry(row, true);  // the row menu's Delete, answered OK
  EXPECT_EQ(box->FindMacroByName("Bye"), nullptr);
  const std::string text = document->View().GetText();
  EXPECT_EQ(text.find("Sub Bye"), std::string::npos) << text;
  EXPECT_NE(text.find("Sub Hello"), std::string::npos) << text;
  // Saved and read again, the file lists Hello alone.
  const std::string path = document->GetPathName();
  ASSERT_EQ(SaveMacroDocumentWithBackup(*document, path, [](const std::string&) { return true; }), 0u);
  std::ifstream saved(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.find("Sub Bye"), std::string::npos) << file;
  ASSERT_NE(OpenMacroDocument(path, true, true), nullptr);
  EXPECT_EQ(box->FindMacroByName("Bye"), nullptr);
  ASSERT_NE(box->FindMacroByName("Hello"), nullptr);
  EXPECT_EQ(box->RunMacroByName("Hello"), 0) << GetMacroEngineErrorText();
}

// Read next and previous are recorded as steps, and the recorded macro steps on from where it runs.
TEST_F(MacroShotBoxProgramTest, ReadNextAndPreviousAreRecordedAsSteps) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr);
  for (int32_t number : {3, 5, 7}) ASSERT_TRUE(Document().OnSaveDocument(MessagePath(number)));
  Document().SetMessageNumber(3);
  box->NewMacro();
  box->Record();
  ASSERT_TRUE(box->IsRecording());
  ASSERT_NE(SendToFrame(msg::kReadNextMessage, 0, 0), 0);        // what Kesto.ReadNext sends
  ASSERT_NE(SendToFrame(msg::kReadNextMessage, 0x80000000u, 0), 0);  // Kesto.ReadPrev
  box->StopRecording();
  const std::string script = box->ScriptField().GetText();
  EXPECT_NE(script.find("Kesto.ReadNext\r\nKesto.ReadPrev\r\n"), std::string::npos) << script;
  EXPECT_EQ(script.find("Kesto.Open"), std::string::npos) << script;
}

// Keys pressed on the canvas while recording become the selection's key lines of the macro.
TEST_F(MacroShotBoxProgramTest, KeysOnTheCanvasAreRecordedAsSelectionLines) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr);
  CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
  ASSERT_NE(canvas, nullptr);
  box->NewMacro();
  box->Record();
  ASSERT_TRUE(box->IsRecording());
  for (int key : {int(Qt::Key_Left), int(Qt::Key_Home)}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
  }
  box->StopRecording();
  const std::string script = box->ScriptField().GetText();
  EXPECT_NE(script.find("ActiveCanvas.Selection.Left"), std::string::npos) << script;
  EXPECT_NE(script.find("ActiveCanvas.Selection.Home"), std::string::npos) << script;
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A macro that fails when played from the shot box brings up the macro error dialog: "Shot Box" shows
// the failing line in the Script tab, "Source Code" the same line in its file's editor.
TEST_F(MacroShotBoxProgramTest, TheErrorDialogLeadsToTheFailingLine) {
  CMacroShotBox* box = GetMacroShotBoxModel();
  CMacroShotBoxForm* form = Form();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(form, nullptr);
  int row = -1;
  ShotBoxEntry* broken = box->FindMacroByName("Broken", &row);
  ASSERT_NE(broken, nullptr);
  form->List()->setCurrentItem(form->List()->topLevelItem(row));
  ASSERT_EQ(box->SelectedRow(), row);
  // The operator edits the script a little (a comment first): the edited code is what plays.
  form->ScriptEdit()->setFocus();
  form->ScriptEdit()->setPlainText("' edited\nhits = 5\nhits = hits / 0\n");
  box->StoreEdits();

  const std::string text = PlayAndAnswer(*form, "Shot &Box");
  EXPECT_NE(text.find("at Shot Box line: 3"), std::string::npos) << text;
  EXPECT_EQ(form->Tabs()->currentIndex(), CMacroShotBoxForm::kScriptTab);
  EXPECT_EQ(form->ScriptEdit()->textCursor().blockNumber(), 2) << "the caret is not on the failing line";
  EXPECT_EQ(form->ScriptEdit()->textCursor().positionInBlock(), 0);

  // "Source Code" opens the file's editor at the line the dialog names as the source line.
  const std::string again = PlayAndAnswer(*form, "&Source Code");
  const size_t at = again.find("at Source line: ");
  ASSERT_NE(at, std::string::npos) << again;
  const int sourceLine = std::stoi(again.substr(at + 16));
  CScriptEditorFrame* editor = nullptr;
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* frame = qobject_cast<CScriptEditorFrame*>(widget)) editor = frame;
  ASSERT_NE(editor, nullptr) << "no editor came up";
  EXPECT_EQ(editor->View()->textCursor().blockNumber() + 1, sourceLine);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A macro file opened through the program that holds no code, or whose macros do not compile, comes
// up in its editor: at the top, or at the line the engine names.
TEST_F(MacroShotBoxProgramTest, AMacroFileThatDoesNotLoadOpensItsEditorWhereItFailed) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
    int line;
  };
  const Case cases[] = {
      {"comments.kmx", "' only a note\r\n' and another\r\n", "Empty Macro File!", 1},
      {"broken.kmx", "Sub Fine\r\nhits = 1\r\nEnd Sub\r\nSub Bad\r\nIf hits Then\r\nEnd Sub\r\n", "Macro load failed", 0},
  };
  for (const Case& c : cases) {
    const std::string path = m_macroFolder + "/" + c.file;
    std::ofstream(path, std::ios::binary) << c.text;
    // The file opens as the program's File Open opens it: its macros join the library, and the open
    // answers with the editor's document that the failed load brought up.
    EXPECT_TRUE(m_shell->OpenDocumentFile(path)) << c.file << ": File Open gave no document";
    bool reported = false;
    for (const auto& question : m_prompt.Asked()) reported = reported || question.text.find(c.message) != std::string::npos;
    EXPECT_TRUE(reported) << c.file;
    CScriptEditorFrame* editor = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* frame = qobject_cast<CScriptEditorFrame*>(widget);
          frame != nullptr && frame->View()->Document().GetPathName().find(c.file) != std::string::npos)
        editor = frame;
    ASSERT_NE(editor, nullptr) << c.file << ": no editor came up";
    EXPECT_TRUE(editor->isVisible()) << c.file;
    const int line = c.line > 0 ? c.line : GetMacroErrorLine();
    EXPECT_GT(line, 0) << c.file;
    EXPECT_EQ(editor->View()->textCursor().blockNumber() + 1, line) << c.file;
  }
}

}  // namespace
}  // namespace kesto
