// The macro shot box in the running program: the program loads its default macro file, lists its
// macros, runs them by name and by hot key, and records the operator's actions into a new macro.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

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
