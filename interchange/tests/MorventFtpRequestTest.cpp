// The translator's FTP requests: fetching by id, range, wildcard and picked names, browsing to pick
// files, and the request's checks, against a real FTP server on loopback.
#include "interchange/MorventFtpRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "interchange/ExchangeSettings.h"
#include "interchange/FtpBrowse.h"
#include "interchange/FtpBrowseDialogs.h"
#include "interchange/tests/MorventExchangeHostDouble.h"
#include "interchange/tests/MorventMachine.h"
#include "outside/mvttrans/MvtFtpRequest.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// directory_iterator promises no order, so the names are sorted before a test compares them with
// an exact list. Subfolders and half-written files are listed too, which lets a test prove that
// nothing else was left behind.
Strings LocalFiles(const fs::path& folder) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A bare number is padded to four digits ("42" gives ".0042") and may have up to eight, with
// leading zeros kept. Nine digits, a wildcard or a stray letter give an empty string, which is how
// a caller learns that the id names no file.
TEST(MorventFileNameTest, IdsBecomeTheMachinesFileNames) {
  const struct {
    const char* id;
    const char* name;
  } cases[] = {{"42", ".0042"},           {".0042", ".0042"},         {"12345678", ".12345678"},
               {"1234567", ".1234567"},   {".0042.TN", ".0042.TN"},   {"00000042", ".00000042"},
               {"99999999", ".99999999"}, {"123456789", ""},          {"4*", ""},
               {"42a", ""},               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(MorventFileName(c.id), c.name) << c.id;
}

// The separator added is a backslash when the path already uses backslashes and a slash otherwise.
// An empty path stays empty, since a lone separator would turn "no folder" into the root.
TEST(MorventFileNameTest, TrailingSeparatorsFollowThePathsOwnKind) {
  const struct {
    const char *path, *separated;
  } cases[] = {{"", ""}, {"msgs", "msgs/"}, {"msgs/", "msgs/"}, {"C:\\msgs", "C:\\msgs\\"}, {"C:\\msgs\\", "C:\\msgs\\"}};
  for (const auto& c : cases) EXPECT_EQ(EnsureTrailingSeparator(c.path), c.separated) << c.path;
}

// Every test gets its own machine, scratch folders and host double. The machine is declared before
// the host and so is destroyed after it.
class MorventFtpRequestTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Port 0 means that the server did not start. Skipping in SetUp also keeps the test body from
    // running.
    if (!m_machine->Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  }
  // Gives a complete request that would succeed for an existing id, so a test changes just the
  // field it is about. With fetch at 1 the request transfers files; the browsing test sets it to
  // 0.
  MvtFtpRequest Request(const std::string& id) {
    MvtFtpRequest request;
    request.address = m_machine->Address();
    request.userName = m_machine->server->User();
    request.password = m_machine->server->Password();
    request.remoteFolder = "c/msgs/in";  // the machine's folders are upper case
    request.localFolder = m_machine->Local().string();
    request.messageId = id;
    request.fetch = 1;
    return request;
  }
  std::string LocalPath(const std::string& name) { return (m_machine->Local() / name).string(); }
  // Gives an empty string for a missing file, so comparing with the expected bytes also fails when
  // the file never arrived.
  std::string Local(const std::string& name) { return testing::MorventMachine::Read(m_machine->Local() / name); }

  std::unique_ptr<testing::MorventMachine> m_machine = std::make_unique<testing::MorventMachine>();
  testing::MorventHostDouble m_host;
};

TEST_F(MorventFtpRequestTest, OneIdFetchesItsFileAndBecomesTheSelection) {
  const struct {
    const char* id;
    const char* file;
  } cases[] = {{"41", ".0041"}, {"12345678", ".12345678"}, {".0041.TN", ".0041.TN"}};
  for (const auto& c : cases) {
    MvtFtpRequest request = Request(c.id);
    EXPECT_TRUE(OnMorventFtpRequest(&request)) << c.id;
    // Put wrote each file's own path as its bytes, so this shows that the right remote file came,
    // not merely one with the right name.
    EXPECT_EQ(Local(c.file), std::string("file C/MSGS/IN/") + c.file);
    EXPECT_EQ(request.selectedNames, Strings{c.file});
    EXPECT_EQ(request.selectedCount, 1);
    EXPECT_EQ(m_host.status.back(), "FTP transferred 1 files");
  }
  EXPECT_TRUE(m_host.Asked().empty());
  // Each of the three requests adds one true and one false, so suppression is switched on and off
  // again per request and is never left on.
  EXPECT_EQ(m_host.suppressed, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_EQ(m_host.waitDepth, 0);
}

// Of the six numbers 40 to 45 the machine has 41 and 44. The four gaps are no error and raise no
// failure, and the thumbnail .0041.TN is not part of a numeric range.
TEST_F(MorventFtpRequestTest, ARangeFetchesWhatExistsAcrossItsGaps) {
  MvtFtpRequest request = Request("40-45");
  // An old selection is planted so the test can see that a range clears it, unlike a single id,
  // which replaces it with the fetched name.
  request.selectedNames = {"old"};
  request.selectedCount = 1;
  EXPECT_TRUE(OnMorventFtpRequest(&request));
  EXPECT_EQ(LocalFiles(m_machine->Local()), (Strings{".0041", ".0044"}));
  EXPECT_EQ(m_host.status.back(), "FTP transferred 2 files");
  EXPECT_TRUE(request.selectedNames.empty());
  EXPECT_EQ(request.selectedCount, 0);
}

// The folder holds five files. README does not have the form of a message name and is passed over
// without failing the request, while the thumbnail .0041.TN counts as a message file.
TEST_F(MorventFtpRequestTest, TheWildcardFetchesEveryMessageFileAndPassesOverOthers) {
  MvtFtpRequest request = Request("*");
  EXPECT_TRUE(OnMorventFtpRequest(&request));
  EXPECT_EQ(LocalFiles(m_machine->Local()), (Strings{".0041", ".0041.TN", ".0044", ".12345678"}));
  EXPECT_EQ(m_host.status.front(), "Searching for files ... ");
  EXPECT_EQ(m_host.status.back(), "FTP transferred 4 files");
}

TEST_F(MorventFtpRequestTest, InvalidIdsAreRefusedOnceAndFetchNothing) {
  // README really exists in the remote folder, so it is refused for its form and not because it is
  // missing.
  for (const char* id : {"4*", "*1", "40-4x", "-45", "123456789", "README"}) {
    MvtFtpRequest request = Request(id);
    // Without the reset, questions from earlier ids would pile up and the check for exactly one
    // message per id would fail.
    m_host.ResetPrompt();
    EXPECT_FALSE(OnMorventFtpRequest(&request)) << id;
    EXPECT_EQ(m_host.Asked(), Strings{"Error Invalid File ID"}) << id;
  }
  EXPECT_TRUE(LocalFiles(m_machine->Local()).empty());
}

TEST_F(MorventFtpRequestTest, PickedNamesAreFetchedOneByOneAndABadOneIsSkipped) {
  MvtFtpRequest request = Request(kSelectedFilesId);
  // The middle name climbs out of the folder. It must be refused before any transfer, yet the name
  // after it must still be fetched.
  request.selectedNames = {".0041", "../../etc/passwd", ".0044"};
  request.selectedCount = 3;
  // One bad name makes the whole request false even though both good files arrive, so false does
  // not mean that nothing was transferred.
  EXPECT_FALSE(OnMorventFtpRequest(&request));
  EXPECT_EQ(m_host.Asked(), Strings{"Error Invalid File ID"});
  EXPECT_EQ(LocalFiles(m_machine->Local()), (Strings{".0041", ".0044"}));
  EXPECT_EQ(m_host.status.back(), "FTP transferred 2 files");
  EXPECT_EQ(request.selectedCount, 3);  // the picked names stay for the next request
}

// The three blocks share one local folder and depend on their order: the first leaves .0041 as
// "mine", which the second and third need to find there.
TEST_F(MorventFtpRequestTest, ExistingLocalFilesAskAndCancelEndsTheFetch) {
  testing::MorventMachine::Write((m_machine->Local() / ".0041").string(), "mine");
  testing::MorventMachine::Write((m_machine->Local() / ".0044").string(), "mine too");
  {
    MvtFtpRequest request = Request("40-45");
    m_host.prompt->Answer(IDNO);  // keeps .0041, .0044 is fetched over the old one
    m_host.prompt->Answer(IDYES);
    EXPECT_TRUE(OnMorventFtpRequest(&request));
    EXPECT_EQ(Local(".0041"), "mine");
    EXPECT_EQ(Local(".0044"), "file C/MSGS/IN/.0044");
    // A file kept by answering No is not counted as transferred, so the total is 1 and not 2.
    EXPECT_EQ(m_host.status.back(), "FTP transferred 1 files");
  }
  {
    MvtFtpRequest request = Request("*");
    m_host.ResetPrompt();
    m_host.prompt->Answer(IDCANCEL);
    EXPECT_FALSE(OnMorventFtpRequest(&request));
    // .0044 exists as well, but only one question is asked: Cancel ends the whole fetch, where No
    // passes over a single file.
    EXPECT_EQ(m_host.Asked(), Strings{LocalPath(".0041") + " exists, Overwrite ?"});
    EXPECT_EQ(m_host.status.back(), "FTP transfer terminated with 0 files transferred");
  }
  {
    MvtFtpRequest request = Request("41");
    // The local .0041 still holds "mine" after the No and the Cancel above, so finding the
    // machine's bytes below proves that it was overwritten without a question.
    request.overwriteAll = true;
    m_host.ResetPrompt();
    EXPECT_TRUE(OnMorventFtpRequest(&request));
    EXPECT_TRUE(m_host.Asked().empty());
    EXPECT_EQ(Local(".0041"), "file C/MSGS/IN/.0041");
  }
}

TEST_F(MorventFtpRequestTest, EscapeEndsAFetchBetweenFiles) {
  MvtFtpRequest request = Request("*");
  // Down once two whole files are in (a file under way is not yet under its own name).
  m_host.escapeWhen = [this] {
    // The folder is read anew each time the key is polled, so the test follows real progress and
    // not the clock.
    const Strings files = LocalFiles(m_machine->Local());
    return std::count_if(files.begin(), files.end(), [](const std::string& f) { return IsMessageNumberName(f); }) >= 2;
  };
  EXPECT_FALSE(OnMorventFtpRequest(&request));
  // Four files match the wildcard. The key goes down when the second is complete, and the check
  // before the third stops the fetch at exactly two.
  EXPECT_EQ(LocalFiles(m_machine->Local()).size(), 2u);
  EXPECT_EQ(m_host.status.back(), "FTP transfer terminated with 2 files transferred");
}

TEST_F(MorventFtpRequestTest, EscapeAbandonsTheFileUnderWayAndKeepsNoPartOfIt) {
  {
    // The inner block closes the stream, so all 64 blocks of 1 MiB are on disk before the request
    // starts. The size keeps the transfer running long enough to be polled part-way.
    std::ofstream big(m_machine->Root() / "C/MSGS/IN/.0050", std::ios::binary);
    const std::string block(1 << 20, 'm');
    for (int i = 0; i < 64; ++i) big << block;
  }
  MvtFtpRequest request = Request("50");
  // Not down before the file, but as soon as the transfer asks.
  m_host.escapeWhen = [this] { return !m_host.status.empty() && m_host.status.back().rfind("Transferring", 0) == 0; };
  EXPECT_FALSE(OnMorventFtpRequest(&request));
  EXPECT_EQ(m_host.status.back(), "FTP transfer terminated with 0 files transferred");
  // LocalFiles lists every name, so an empty result also rules out a leftover partial file under a
  // temporary name.
  EXPECT_TRUE(LocalFiles(m_machine->Local()).empty());
  EXPECT_TRUE(m_host.Asked().empty());
}

TEST_F(MorventFtpRequestTest, RequestsMissingWhatTheyNeedOrNamingNoFolderAreRefused) {
  const struct {
    // The lambdas capture nothing and so convert to plain function pointers. Each spoils one field
    // of a fresh request, so the message can come from that field alone.
    void (*spoil)(MvtFtpRequest&);
    const char* message;
  } cases[] = {
      {[](MvtFtpRequest& r) { r.address.clear(); }, "Missing IP Address Name"},
      {[](MvtFtpRequest& r) { r.remoteFolder.clear(); }, "Missing Remote Directory Name"},
      {[](MvtFtpRequest& r) { r.localFolder.clear(); }, "Missing Local Directory Name"},
      {[](MvtFtpRequest& r) { r.messageId.clear(); }, "Missing FTP Msg ID Name"},
      {[](MvtFtpRequest& r) { r.remoteFolder = "C/NOWHERE"; }, "Remote Directory Not Found"},
      {[](MvtFtpRequest& r) { r.localFolder += "/gone"; }, "Local Directory Not Found"},
  };
  for (const auto& c : cases) {
    MvtFtpRequest request = Request("41");
    c.spoil(request);
    m_host.ResetPrompt();
    EXPECT_FALSE(OnMorventFtpRequest(&request)) << c.message;
    EXPECT_EQ(m_host.Asked(), Strings{c.message});
  }
  EXPECT_FALSE(OnMorventFtpRequest(nullptr));
}

TEST_F(MorventFtpRequestTest, AWrongLoginIsReportedWithoutThePassword) {
  MvtFtpRequest request = Request("41");
  // The right password is lengthened, so the login is sure to fail, and the whole wrong text is
  // what must not turn up in a prompt or status line.
  request.password = "Secret-" + request.password;
  EXPECT_FALSE(OnMorventFtpRequest(&request));
  // Without this check the loop over the prompts could pass by looking at nothing.
  ASSERT_EQ(m_host.Asked().size(), 1u);
  for (const std::string& text : m_host.Asked()) EXPECT_EQ(text.find(request.password), std::string::npos);
  for (const std::string& text : m_host.status) EXPECT_EQ(text.find(request.password), std::string::npos);
}

// This test builds its own machine because the extra listing names must be given to the server's
// constructor, so it repeats the skip that the fixture does elsewhere.
TEST(MorventHostileListingTest, NamesThatWouldLeaveTheLocalFolderFetchNothingAndShowNoItem) {
  const std::vector<std::string> hostile = {"../../.0042", "..\\.0043", "x/.0045", "..", std::string(2000, '7'),
                                            ".0046\x01"};
  testing::MorventMachine machine(hostile);
  if (!machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  testing::MorventHostDouble host;
  MvtFtpRequest request;
  request.address = machine.Address();
  request.userName = machine.server->User();
  request.password = machine.server->Password();
  request.remoteFolder = "C/MSGS/IN";
  // The target lies one folder deeper than usual so that an escape lands where the test looks:
  // from local/in, "../../.0042" would reach the scratch folder itself, and one step up would show
  // beside "in".
  request.localFolder = (machine.Local() / "in").string();
  fs::create_directories(request.localFolder);
  request.messageId = "*";
  request.fetch = 1;
  // Hostile names in a listing are passed over like README, so the request still succeeds with the
  // four real files.
  EXPECT_TRUE(OnMorventFtpRequest(&request));
  EXPECT_EQ(LocalFiles(request.localFolder), (Strings{".0041", ".0041.TN", ".0044", ".12345678"}));
  EXPECT_EQ(LocalFiles(machine.Local()), Strings{"in"});
  for (const char* outside : {".0042", ".0043", ".0045"}) EXPECT_FALSE(fs::exists(machine.Scratch() / outside));

  auto connection = machine.Connect();
  ASSERT_NE(connection, nullptr);
  CFTPTreeCtrl tree;
  tree.Fill(connection.get(), "C/MSGS/IN", true);
  for (const FtpTreeItem* item : tree.VisibleItems()) {
    // The root shows its whole path, and in "C/MSGS/IN" the first slash is at index 1. Any other
    // item is a single name and may hold no slash.
    EXPECT_EQ(item->text.find('/'), item == tree.Root() ? 1u : std::string::npos) << item->text;
    EXPECT_LE(item->text.size(), 255u);
    EXPECT_NE(item->text, "..");
  }
}

TEST_F(MorventFtpRequestTest, BrowsingPicksAFolderAndFiles) {
  std::vector<std::string> preselected;
  CFTPBrowseExDialog::SetRunner([&](CFTPBrowseExDialog& dialog) {
    dialog.OnInitDialog();
    // The runner is called once for each of the two browses, so the names noted during the first
    // must be dropped.
    preselected.clear();
    CTreeCtrlEx& tree = dialog.Tree();
    for (FtpTreeItem* item = tree.GetFirstSelectedItem(); item; item = tree.GetNextSelectedItem(item))
      preselected.push_back(item->text);
    // On the first browse the caret is on the folder IN itself; on the second it is on a picked
    // file, and the folder is that file's parent.
    FtpTreeItem* in = tree.Caret()->IsFile() ? tree.Caret()->parent : tree.Caret();
    tree.LeftButtonDown(in->children[0].get(), {}, false, false);  // .0041
    tree.LeftButtonUp();
    // The last argument makes this click add to the selection; the click before it selected .0041
    // alone. Index 2 is used because .0041.TN lies between the two.
    tree.LeftButtonDown(in->children[2].get(), {}, false, true);  // .0044
    tree.LeftButtonUp();
    dialog.OnOK();
    return int(IDOK);
  });
  WriteExchangeInt("HTMLSaveOptions", "FTPBrowseShowFiles", 1);
  MvtFtpRequest request = Request("");
  request.fetch = 0;
  request.remoteFolder = "C/MSGS/IN";
  EXPECT_TRUE(OnMorventFtpRequest(&request));
  EXPECT_EQ(request.remoteFolder, "C/MSGS/IN/");
  EXPECT_EQ(request.selectedNames, (Strings{".0041", ".0044"}));
  EXPECT_EQ(request.selectedCount, 2);
  // This is the id that makes a later fetch take selectedNames, so the request can be sent on as
  // it stands.
  EXPECT_EQ(request.messageId, kSelectedFilesId);
  EXPECT_EQ(preselected, Strings{"IN"});

  // The picked names are selected again when the next browse opens.
  EXPECT_TRUE(OnMorventFtpRequest(&request));
  EXPECT_EQ(preselected, (Strings{".0041", ".0044"}));
  // The runner is static and holds references to this test's locals, so it must be cleared before
  // they go out of scope.
  CFTPBrowseExDialog::SetRunner({});
}

}  // namespace
}  // namespace kesto
