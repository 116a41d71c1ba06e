// Sending the canvas's message to a Morvent machine: the dialog's checks and settings, the kept
// password, the local folder and the FTP transfer, the translator's batch, against a real FTP server.
#include "interchange/MorventSaveOptions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "interchange/ExchangeSettings.h"
#include "interchange/FtpPassword.h"
#include "interchange/tests/MorventExchangeHostDouble.h"
#include "interchange/tests/MorventMachine.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/MessageHub.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
constexpr const char* kSection = "RGBFTPSaveOptions";

// The machine is declared first because its constructor points the registry at the scratch folder.
// Settings read or written by the host or a dialog then stay inside the test, and the folder is
// reset last.
class MorventSaveTest : public ::testing::Test {
protected:
  // The runner is static, so one left behind would answer the dialog in the next test.
  void TearDown() override { CRGBFTPSaveDialog::SetRunner({}); }
  // The settings of a send to the machine's folder C/MSGS/IN.
  void StoreFtpSettings(bool local, bool ftp) {
    // No password is stored here; tests that send pass one to ExportWith.
    WriteExchangeInt(kSection, "EnableFile", local ? 1 : 0);
    WriteExchangeInt(kSection, "EnableFTP", ftp ? 1 : 0);
    WriteExchangeInt(kSection, "EnableText", 1);
    WriteExchangeString(kSection, "IPAddress", m_machine.Address());
    WriteExchangeString(kSection, "Username", m_machine.server->User());
    WriteExchangeString(kSection, "FTPFolder", "C/MSGS/IN");
    WriteExchangeString(kSection, "TextDir", m_machine.Local().string());
  }
  // A runner that fills the dialog's fields and presses "E&xport".
  void ExportWith(const std::string& number, const std::string& password) {
    // The strings are captured by value because the runner is called after ExportWith has
    // returned.
    CRGBFTPSaveDialog::SetRunner([number, password](CRGBFTPSaveDialog& dialog) {
      // The stored settings are loaded first, since loading them later could replace the values
      // set below.
      dialog.OnInitDialog();
      dialog.messageNumber = number;
      dialog.password = password;
      dialog.description = "news";
      // A refused export ends as a cancel, because there is no operator to correct the field.
      return dialog.OnExport() ? int(IDOK) : int(IDCANCEL);
    });
  }
  // Reads straight from the folder that the server serves, so the check does not depend on the FTP
  // code under test.
  std::string Remote(const std::string& name) { return testing::MorventMachine::Read(m_machine.Root() / "C/MSGS/IN" / name); }

  testing::MorventMachine m_machine;
  testing::MorventHostDouble m_host;
};

// The number is checked before any folder: the first case also has both folders empty, yet only
// the range is reported. A folder whose box is not ticked does not count, so "/x" and "/y" with
// both boxes off still give "No Directory Path specified".
TEST_F(MorventSaveTest, ExportChecksItsFieldsInOrder) {
  const struct {
    const char* number;
    bool local, ftp;
    const char* localFolder;
    const char* ftpFolder;
    const char* refusal;  // null: the dialog closes
  } cases[] = {
      {"10000", true, true, "", "", "Message number range is 0-9999"},
      {"-1", true, false, "/x", "", "Message number range is 0-9999"},
      {"", true, false, "/x", "", "No Message Number specified"},
      {"7", true, false, "", "", "Invalid Local Directory Path"},
      {"7", false, true, "", "", "Invalid FTP Directory Path"},
      {"7", false, false, "/x", "/y", "No Directory Path specified"},
      {"7", true, false, "/x", "", nullptr},
  };
  for (const auto& c : cases) {
    CRGBFTPSaveDialog dialog;
    dialog.messageNumber = c.number;
    dialog.localEnabled = c.local;
    dialog.ftpEnabled = c.ftp;
    dialog.localFolder = c.localFolder;
    dialog.ftpFolder = c.ftpFolder;
    m_host.ResetPrompt();
    EXPECT_EQ(dialog.OnExport(), c.refusal == nullptr) << c.number;
    // The flag is set even when the export is refused, so it tells that the button was pressed and
    // not that the export went ahead.
    EXPECT_TRUE(dialog.exportPressed);
    EXPECT_EQ(m_host.Asked(), c.refusal ? Strings{c.refusal} : Strings{});
    // Only an accepted number is padded, so "7" becomes "0007" in the field and, as checked after
    // the loop, in the settings.
    if (!c.refusal) EXPECT_EQ(dialog.messageNumber, "0007");
  }
  EXPECT_EQ(GetExchangeString(kSection, "MessageNumber"), "0007");
}

TEST_F(MorventSaveTest, TheExportPathAndTheFoldersHistory) {
  CRGBFTPSaveDialog dialog;
  dialog.localEnabled = true;
  dialog.messageNumber = "0007";
  dialog.localFolders = {"/b", "/a/Msgs/"};
  dialog.localFolder = "/a/Msgs/";
  dialog.MakeExportPath();
  EXPECT_EQ(dialog.exportPath, "/a/Msgs/.0007");  // no second separator
  // A folder that is used again moves to the front of the history and is not entered twice.
  EXPECT_EQ(dialog.localFolders, (Strings{"/a/Msgs/", "/b"}));
  dialog.localFolder = "/c/Msgs";
  dialog.MakeExportPath();
  EXPECT_EQ(dialog.exportPath, "/c/Msgs/.0007");
  dialog.localFolder.clear();
  dialog.MakeExportPath();
  // An empty folder must give an empty path; joining it anyway would name "/.0007" in the root.
  EXPECT_EQ(dialog.exportPath, "");
  dialog.localFolder = "/c/Msgs";
  dialog.SaveSettings();
  CRGBFTPSaveDialog reopened;
  reopened.OnInitDialog();
  // The newest folder comes first, and the empty one tried in between has left no entry.
  EXPECT_EQ(reopened.localFolders, (Strings{"/c/Msgs", "/a/Msgs/", "/b"}));
  EXPECT_EQ(reopened.localFolder, "/c/Msgs");

  // Without a local copy the file goes to a folder of the user's alone, under a name of its own.
  dialog.localEnabled = false;
  ASSERT_TRUE(dialog.MakeTemporaryExportFile());
  struct stat folder {};
  ASSERT_EQ(stat(dialog.localFolder.c_str(), &folder), 0);
  // Only the owner may read, write or enter the folder, so other users of the computer cannot see
  // or replace the file waiting to be sent.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(fs::path(dialog.exportPath).parent_path().string(), dialog.localFolder);
  CRGBFTPSaveDialog other;
  other.messageNumber = "0007";
  ASSERT_TRUE(other.MakeTemporaryExportFile());
  // Both dialogs have the number 0007, so two sends at once would overwrite each other's file if
  // the name came from the number alone.
  EXPECT_NE(other.exportPath, dialog.exportPath);
  fs::remove(dialog.exportPath);
  fs::remove(other.exportPath);
}

TEST_F(MorventSaveTest, ABrowsedFileSetsFolderAndNumber) {
  // The number comes from the digits at the start of the file name, after a leading dot if there
  // is one. "42abc" gives 42, padded to "0042"; "12345" is cut to its first four digits, "1234";
  // no digits give "0000".
  const struct {
    const char *chosen, *folder, *number;
  } cases[] = {{"/m/Msgs/.0042", "/m/Msgs", "0042"}, {"/m/42abc", "/m", "0042"}, {"/m/12345", "/m", "1234"},
               {"", "", "0000"}};
  for (const auto& c : cases) {
    CRGBFTPSaveDialog dialog;
    dialog.OnLocalBrowse(c.chosen);
    EXPECT_EQ(dialog.localFolder, c.folder) << c.chosen;
    EXPECT_EQ(dialog.messageNumber, c.number) << c.chosen;
    // The path stays exactly as chosen, even where the number taken from it was padded or cut.
    EXPECT_EQ(dialog.exportPath, c.chosen);
  }
}

TEST_F(MorventSaveTest, TheTranslatorsLoginServesWhenTheDialogHasNoAddress) {
  WriteExchangeString("MVTFTPSaveOptions", "IPAddress", "10.1.2.3");
  WriteExchangeString("MVTFTPSaveOptions", "Username", "mvt");
  WriteExchangeInt("MVTFTPSaveOptions", "SavePassword", 1);
  WriteExchangeString("MVTFTPSaveOptions", "Password", ProtectFtpPassword("mvtpass"));
  // A user name without an address of its own must not be mixed with the translator's login. The
  // address decides, and address, name and password are taken together.
  WriteExchangeString(kSection, "Username", "own");
  CRGBFTPSaveDialog dialog;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.address, "10.1.2.3");
  EXPECT_EQ(dialog.userName, "mvt");
  EXPECT_EQ(dialog.password, "mvtpass");
  EXPECT_TRUE(dialog.savePassword);

  WriteExchangeString(kSection, "IPAddress", "10.9.9.9");
  CRGBFTPSaveDialog own;
  own.OnInitDialog();
  EXPECT_EQ(own.address, "10.9.9.9");
  EXPECT_EQ(own.userName, "own");
  // With its own address the dialog uses only its own login. No password is stored there, so the
  // field stays empty and the translator's password is not sent to another machine.
  EXPECT_EQ(own.password, "");
}

TEST_F(MorventSaveTest, PasswordsInOlderFormsAreSealedAtOnceAndNeverWrittenInClear) {
  WriteExchangeInt(kSection, "SavePassword", 1);
  WriteExchangeString(kSection, "Password", "clear-text-pw");
  // The constructor alone reads the password and writes it back sealed; neither OnInitDialog nor
  // OnOK has run when the setting is checked.
  CRGBFTPSaveDialog dialog;
  EXPECT_EQ(dialog.password, "clear-text-pw");
  const std::string kept = GetExchangeString(kSection, "Password");
  // A result of 0 from rfind with start 0 means that the text begins with the prefix.
  EXPECT_EQ(kept.rfind(kProtectedPrefix, 0), 0u);
  EXPECT_EQ(ReadFtpPassword(kept), "clear-text-pw");

  dialog.password = "changed";
  dialog.OnOK();
  EXPECT_EQ(ReadFtpPassword(GetExchangeString(kSection, "Password")), "changed");
  // Not kept when the operator does not ask for it: nothing is written.
  dialog.savePassword = false;
  dialog.password = "unsaved";
  dialog.OnOK();
  // Switching the saving off does not erase what was kept earlier: the older password "changed" is
  // still there.
  EXPECT_EQ(ReadFtpPassword(GetExchangeString(kSection, "Password")), "changed");
  std::string settings;
  // The whole settings branch is exported as text, so a password in clear would be found under
  // whatever name it was written.
  Registry::Export(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto", &settings);
  EXPECT_EQ(settings.find("changed"), std::string::npos);
  EXPECT_EQ(settings.find("unsaved"), std::string::npos);
}

TEST_F(MorventSaveTest, AMessageGoesIntoTheFolderAndOverFtpUnderItsNumber) {
  if (!m_machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StoreFtpSettings(true, true);
  ExportWith("42", m_machine.server->Password());
  ExportToMorvent();
  const fs::path local = m_machine.Local() / ".0042";
  EXPECT_EQ(testing::MorventMachine::Read(local), "message news");
  EXPECT_EQ(Remote(".0042"), "message news");
  // The local copy is reported before the transfer, with one line for each.
  EXPECT_EQ(m_host.status, (Strings{"Morvent export to " + local.string() + " succeeded\n", "FTP to C/MSGS/IN succeeded\n"}));
  EXPECT_TRUE(m_host.Asked().empty());
  EXPECT_EQ(m_host.waitDepth, 0);

  // Again: the local file exists; No sends it all the same, from a copy that is then removed.
  m_host.status.clear();
  m_host.prompt->Answer(IDNO);
  ExportWith("42", m_machine.server->Password());
  // The bytes are changed after the first export so that a file left alone can be told from one
  // written again with the same message.
  testing::MorventMachine::Write(local.string(), "older");
  ExportToMorvent();
  EXPECT_EQ(m_host.Asked(), Strings{local.string() + " exists, Overwrite ?"});
  EXPECT_EQ(testing::MorventMachine::Read(local), "older");
  // There is no line for the local export this time, since answering No skipped that part and not
  // the transfer.
  EXPECT_EQ(m_host.status, Strings{"FTP to C/MSGS/IN succeeded\n"});
  const std::string copy = testing::MorventHostDouble::exported.back();
  // The message must be written elsewhere for the send, or the file the user chose to keep would
  // be lost.
  EXPECT_NE(copy, local.string());
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(MorventSaveTest, OkSavesAndExportsNothingAndAFailedSendSaysSoWithoutThePassword) {
  if (!m_machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  StoreFtpSettings(false, true);
  CRGBFTPSaveDialog::SetRunner([](CRGBFTPSaveDialog& dialog) {
    dialog.OnInitDialog();
    dialog.messageNumber = "0043";
    dialog.OnOK();
    return int(IDOK);
  });
  // The list of exported paths is static and can hold entries from before this point, so the test
  // compares its size and does not expect it to be empty.
  const size_t before = testing::MorventHostDouble::exported.size();
  ExportToMorvent();
  EXPECT_EQ(testing::MorventHostDouble::exported.size(), before);
  // OK still saves the fields, the number among them, even though nothing is exported.
  EXPECT_EQ(GetExchangeString(kSection, "MessageNumber"), "0043");

  // A wrong password: the send fails, the temporary copy goes, and no text names the password.
  const std::string wrong = "NotThe-" + m_machine.server->Password();
  ExportWith("43", wrong);
  ExportToMorvent();
  // This must stop the test on failure, because the next line reads the first question.
  ASSERT_EQ(m_host.Asked().size(), 1u);
  EXPECT_EQ(m_host.prompt->Asked()[0].text, "Error connection to " + m_machine.Address());
  for (const auto& question : m_host.prompt->Asked()) {
    EXPECT_EQ(question.text.find(wrong), std::string::npos);
    EXPECT_EQ(question.caption.find(wrong), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(m_machine.Root() / "C/MSGS/IN/.0043"));
  // The temporary copy is removed after a failed send as well as after a good one.
  EXPECT_FALSE(fs::exists(testing::MorventHostDouble::exported.back()));
}

TEST_F(MorventSaveTest, TheBatchSendsEveryMessageTheTranslatorWrites) {
  if (!m_machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  // The hub is a local object set as the global one, so it must be taken out again before the test
  // returns.
  SetMessageHub(&hub);
  m_host.canvas = hub.AddReceiver("canvas");
  // The canvas names the numbered file in the folder it is given, as the view does.
  hub.SetHandler(m_host.canvas, kMsgMvtNumberedExport, [](Message& m) {
    const auto* folder = m.block.Get<std::string>();
    // A message without a folder is answered with 0, so the sender sees that no file was written.
    if (folder == nullptr) return LRESULT(0);
    char name[16];
    // The number is padded to four digits, so 5 gives ".0005". The buffer has room for the dot and
    // any int.
    std::snprintf(name, sizeof name, ".%04d", int(m.wParam));
    const std::string target = (fs::path(*folder) / name).string();
    return LRESULT(testing::MorventHostDouble::Write(target, "batch " + std::to_string(m.wParam)));
  });
  const fs::path batch = m_machine.Local() / "batch";
  fs::create_directories(batch);
  // The two numbered .mvt files are the batch, and notes.txt must be left out.
  for (const char* name : {"0005.mvt", "0012.mvt", "notes.txt"}) testing::MorventMachine::Write((batch / name).string(), "x");
  StoreFtpSettings(true, true);
  WriteExchangeString(kSection, "TextDir", batch.string());
  {
    CRGBFTPSaveDialog dialog;
    dialog.OnInitDialog();
    dialog.localFolder = batch.string();
    dialog.messageNumber = "0001";
    dialog.password = m_machine.server->Password();
    dialog.rgbForm = true;
    dialog.description = "night";
    dialog.OnBatchExport();
    // The batch goes through the numbers 5 and 12 but gives the dialog back its own number and
    // folder.
    EXPECT_EQ(dialog.messageNumber, "0001");
    EXPECT_EQ(dialog.localFolder, batch.string());
  }
  // The machine gets the canvas's bytes, "batch 5", while the local file of the same name ends up
  // with the picture's. A picture sent in place of the message would show here.
  EXPECT_EQ(Remote(".0005"), "batch 5");
  EXPECT_EQ(Remote(".0012"), "batch 12");
  // The picture form of each message beside it.
  EXPECT_EQ(testing::MorventMachine::Read(batch / ".0005"), "picture night");
  EXPECT_EQ(testing::MorventMachine::Read(batch / ".0012"), "picture night");
  // Prompts are suppressed once around the whole batch and not once for each message.
  EXPECT_EQ(m_host.suppressed, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_host.status, (Strings{"FTP to C/MSGS/IN succeeded\n", "FTP to C/MSGS/IN succeeded\n"}));
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto
