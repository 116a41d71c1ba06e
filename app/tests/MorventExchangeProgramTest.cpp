// The running program's exchange with a Morvent machine: the File menu's commands, the translator's
// FTP request answered by the main frame, and the canvas exported in both forms, against a real FTP
// server on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>

#include <fstream>

#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "interchange/MorventSaveOptions.h"
#include "interchange/tests/MorventMachine.h"
#include "outside/mvttrans/MvtFtpRequest.h"
#include "outside/mvttrans/MvtTransExport.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// The tests drive the started program through frame messages and menu actions, then judge it by
// the files on disk and the text in the status bar. The export dialog's runner is set through a
// static call and outlasts a test, so TearDown takes it out again. The two tests that transfer
// files skip themselves when no FTP server runs.
class MorventExchangeProgram : public RunningProgramTest {
protected:
  void TearDown() override {
    // The export test's runner holds references to that test's locals, which are gone by now, so
    // it is cleared before the program is torn down.
    CRGBFTPSaveDialog::SetRunner({});
    RunningProgramTest::TearDown();
  }
  // Looks the action up by its object name, not its caption; the result is null when the window
  // has none.
  QAction* Action(const char* name) { return m_shell->GetMainWindow()->findChild<QAction*>(name); }
  std::string Status() { return m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(); }
  static uint32_t Kind(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    // Reads the first four bytes as a big-endian number: 00 00 02 BE gives 702, 00 00 02 CA gives
    // 714. A file that cannot be opened leaves the zeros in place and gives 0.
    return uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
  }
};

TEST_F(MorventExchangeProgram, TheMainFrameFetchesForTheTranslatorAndTheCommandsAreInTheFileMenu) {
  MorventMachine machine;
  if (!machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StartProgram("kesto-morvent-fetch");
  QCoreApplication::processEvents();
  ASSERT_NE(Action("ExportToMorvent"), nullptr);
  ASSERT_NE(Action("ImportFromMorvent"), nullptr);
  EXPECT_EQ(Action("ExportToMorvent")->text(), "Export &To Morvent");

  MvtFtpRequest request;
  request.address = machine.Address();
  request.userName = machine.server->User();
  request.password = machine.server->Password();
  request.remoteFolder = "C/MSGS/IN";
  request.localFolder = machine.Local().string();
  request.messageId = "44";
  request.fetch = 1;
  // The request travels as a bare pointer to this stack object, with 1 as the expected answer.
  // Message "44" must arrive as ".0044", and the text inside names the remote folder it was
  // fetched from.
  EXPECT_EQ(SendToFrame(kMsgMvtFtpRequest, 0, reinterpret_cast<LPARAM>(&request)), 1);
  EXPECT_EQ(MorventMachine::Read(machine.Local() / ".0044"), "file C/MSGS/IN/.0044");
  EXPECT_EQ(Status(), "FTP transferred 1 files");
  // The translator's own way of asking.
  request.messageId = "41";
  EXPECT_TRUE(SendMvtFtpRequest(request));
  EXPECT_TRUE(fs::exists(machine.Local() / ".0041"));
}

TEST_F(MorventExchangeProgram, ExportToMorventWritesTheCanvasAsMessageOrPictureAndSendsIt) {
  MorventMachine machine;
  if (!machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StartProgram("kesto-morvent-export");
  QCoreApplication::processEvents();
  CWindow2D* text = SelectNewTextWindow(m_session->Canvas(), Document(), "Headline");
  ASSERT_NE(text, nullptr);
  text->m_bMvtBlock = true;  // a window that holds Morvent rows
  const std::string local = machine.Local().string();
  const std::string address = machine.Address(), user = machine.server->User(), password = machine.server->Password();
  for (const bool picture : {false, true}) {
    // The runner captures the loop's `picture` by reference, so it is set anew in each round and
    // triggered within the same round.
    CRGBFTPSaveDialog::SetRunner([&](CRGBFTPSaveDialog& dialog) {
      // The fields are filled in after OnInitDialog, so nothing it sets up can replace the test's
      // values.
      dialog.OnInitDialog();
      dialog.messageNumber = picture ? "8" : "7";
      dialog.localEnabled = true;
      dialog.localFolder = local;
      dialog.ftpEnabled = true;
      dialog.ftpFolder = "C/MSGS/OLD";
      dialog.address = address;
      dialog.userName = user;
      dialog.password = password;
      dialog.textForm = !picture;
      dialog.rgbForm = picture;
      return dialog.OnExport() ? int(IDOK) : int(IDCANCEL);
    });
    Action("ExportToMorvent")->trigger();
    // Each round has its own message number, so the text file of the first round cannot pass for
    // the picture of the second.
    const fs::path written = machine.Local() / (picture ? ".0008" : ".0007");
    std::string asked;
    // The program's questions are gathered so that a missing file is reported along with what the
    // program asked.
    for (const auto& question : m_prompt.Asked()) asked += question.text + "\n";
    ASSERT_TRUE(fs::exists(written)) << written << "\n" << asked;
    EXPECT_EQ(Kind(written), picture ? 714u : 702u);
    EXPECT_EQ(MorventMachine::Read(machine.Root() / "C/MSGS/OLD" / written.filename()), MorventMachine::Read(written));
    EXPECT_EQ(Status(), "FTP to C/MSGS/OLD succeeded\n");
  }
}

TEST_F(MorventExchangeProgram, TheMainFrameAnswersTheTranslatorsHeightAndStatusText) {
  StartProgram("kesto-morvent-main");
  // The frame's own table answers these with 0 until the translator's program side takes them over.
  int32_t height = 0;
  // The frame writes the height through the pointer; the starting 0 is neither accepted value, so
  // an answer of 1 without a height still fails.
  EXPECT_EQ(SendToFrame(kMsgMvtOutputHeight, 0, reinterpret_cast<LPARAM>(&height)), 1);
  EXPECT_TRUE(height == 486 || height == 576) << height;
  EXPECT_EQ(m_hub->Send(m_frame->GetReceiver(), kMsgMvtStatusText, 0, 0, ParamBlock::Make<std::string>("Translating")), 1);
  EXPECT_EQ(Status(), "Translating");
}

}  // namespace
}  // namespace kesto::testing
