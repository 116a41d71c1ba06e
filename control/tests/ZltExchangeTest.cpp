// E against a main window that runs or refuses the script, the X request line with its checksum, the
// R reply's block and time-out, and the wait dialog's states.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "control/ZltWaitMsgDialog.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

using testing::CollectingSender;
using testing::RecordingHost;

// Puts the exchange commands through a real CZltCmdProcess whose surroundings are fakes: a message
// hub with a scripted main window, a host that records, and a sender that collects replies. A
// request is begun, given its fields and sent, which leaves the endpoint awaiting an update until
// a reply, a refused command or a cancel returns it to idle. Since sending uses up the request
// text, each new exchange has to build its request again. Checksummed rebuilds the expected line
// on its own: the low byte of the character sum as two hex digits, then CR LF.
std::string Checksummed(const std::string& line) {
  int sum = 0;
  for (char c : line) sum += static_cast<signed char>(c);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", unsigned(sum & 0xFF));
  return line + digits + "\r\n";
}

// Gives the endpoint its main window, and counts the calls that end a wait. With no dialog
// attached, counting is all that happens.
class ExchangeHost : public RecordingHost {
public:
  ReceiverId GetMainWindow() override { return window; }
  void FinishZltWait() override {
    ++finished;
    if (dialog != nullptr) dialog->Finish();
  }
  ReceiverId window = 0;
  std::atomic<int> finished{0};
  CZltWaitMsgDialog* dialog = nullptr;
};

class Exchange : public ::testing::Test {
protected:
  void SetUp() override {
    // The hub is installed globally but belongs to the fixture, so TearDown has to take it out
    // again before the fixture is destroyed.
    SetMessageHub(&hub);
    host.window = hub.AddReceiver("main");
    // Plays the main window for E: it notes the script and answers with whatever result the test
    // has put in macroAnswer, 0 being success.
    hub.SetHandler(host.window, zltmsg::kRunMacroText, [this](kesto::Message& m) {
      scripts.push_back(m.block.Get<MacroText>()->text);
      return macroAnswer;
    });
    endpoint.SetHost(&host);
    endpoint.SetLink(&sender);
    InstallZltCommands(endpoint);
  }
  void TearDown() override { SetMessageHub(nullptr); }
  // Returns only what this one line caused, by noting the number of replies beforehand and joining
  // those that came later.
  std::string Run(const std::string& line) {
    const size_t before = sender.Replies().size();
    endpoint.ExecuteCommand(line, &sender, false);
    std::vector<std::string> replies = sender.Replies();
    std::string got;
    for (size_t i = before; i < replies.size(); ++i) got += replies[i];
    return got;
  }
  void RequestTitleAndName() {
    BeginExternalRequest(endpoint, "Weather", "/messages/00000123.kst");
    AddExternalField(endpoint, 1, "Title");
    AddExternalField(endpoint, 2, "Name");
  }

  // The handlers write to plain fixture members without a lock, so this hub must not run them on
  // another thread while a test reads those members.
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  testing::SettingsFolder folder;
  ExchangeHost host;
  CollectingSender sender;
  CZltCmdProcess endpoint;
  std::vector<std::string> scripts;
  LRESULT macroAnswer = 0;
};

TEST_F(Exchange, EIsRefusedUnlessMacroCommandsAreAllowed) {
  EXPECT_EQ(Run("E\\MsgBox 1\\\\"), "00004192\r\n");
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(host.HasLogContaining("E refused (\"Allow Macro Command\" is off) from "));
  // Only the value 1 permits macros. 2 is refused just like a missing setting, so a check for
  // nonzero would be too loose.
  folder.SetZlt("Allow Macro Command", 2);
  EXPECT_EQ(Run("E\\MsgBox 1\\\\"), "00004192\r\n");
  EXPECT_TRUE(scripts.empty());
}

TEST_F(Exchange, ERunsTheLinesAndMapsTheScriptsResult) {
  folder.SetZlt("Allow Macro Command", 1);
  EXPECT_EQ(Run("E\\Sub Hello~MsgBox 1~End Sub\\\\"), "*\r\n");
  // Each tilde ends a script line, and the last line gets its CR LF too although no tilde follows
  // it.
  EXPECT_EQ(scripts, std::vector<std::string>{"Sub Hello\r\nMsgBox 1\r\nEnd Sub\r\n"});
  struct Case {
    uint32_t answer;
    const char* reply;
  } cases[] = {
      {0xA001F20E, "000041d8\r\n"}, {0xA001F20F, "000041d9\r\n"}, {0xA001F200, "000041da\r\n"},
      {0xA001A104, "000041db\r\n"}, {0xA0010001, "000041d6\r\n"}, {0x80004005, "000041d6\r\n"},
  };
  for (const Case& c : cases) {
    // Going through int32_t keeps the sign, so 0xA001F20E arrives as a negative result, as a
    // failing HRESULT does. Failures without a code of their own, such as 0x80004005, all come
    // back as 41d6.
    macroAnswer = LRESULT(int32_t(c.answer));
    EXPECT_EQ(Run("E\\x = 1\\\\"), c.reply) << std::hex << c.answer;
  }
  scripts.clear();
  // An empty script and one made of a lone tilde are both turned down before the main window hears
  // of them.
  EXPECT_EQ(Run("E\\\\"), "000041d5\r\n");
  EXPECT_EQ(Run("E\\~\\\\"), "000041d5\r\n");
  EXPECT_TRUE(scripts.empty());
}

TEST_F(Exchange, TheXRequestCarriesTheFieldsAndItsChecksum) {
  RequestTitleAndName();
  AddExternalValue(endpoint, "");
  ASSERT_TRUE(SendExternalRequest(endpoint, &sender, nullptr));
  // The file 00000123 is sent as 0123, field numbers take two digits, and the empty value travels
  // as a single blank.
  EXPECT_EQ(sender.Replies().back(), Checksummed("X\\1\\Weather\\0123\\01Title\\02Name\\ \\\\"));
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kAwaitingUpdate);
  EXPECT_EQ(endpoint.GetXRequestText(), "");
  EXPECT_EQ(host.shown.back(), "Waiting for external update, press ESC to cancel.");
  std::unique_ptr<std::vector<int32_t>> fields = GetRequestedFields(endpoint);
  ASSERT_NE(fields, nullptr);
  // The first entry is the count, 3. The field numbers 1 and 2 follow, and the value added without
  // a field stands as 0.
  EXPECT_EQ(*fields, (std::vector<int32_t>{3, 1, 2, 0}));

  // With recall keys the request is never sent.
  endpoint.SetState(CZltCmdProcess::kIdle);
  endpoint.SetRecallKeys(1);
  RequestTitleAndName();
  EXPECT_FALSE(SendExternalRequest(endpoint, &sender, nullptr));
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
  endpoint.SetRecallKeys(0);
  EXPECT_FALSE(SendExternalRequest(endpoint, nullptr, nullptr));
  // A long base name is no number: the file text stays.
  BeginExternalRequest(endpoint, "********", "/m/12345.kst");
  // 12345 does not fit in four digits, so it is padded to eight and the eight stars stay. 42 does
  // fit, so the next request carries 0042 and only four stars.
  EXPECT_EQ(endpoint.GetXRequestText(), "X\\1\\********\\00012345");
  BeginExternalRequest(endpoint, "********", "/m/0042.kst");
  EXPECT_EQ(endpoint.GetXRequestText(), "X\\1\\****\\0042");
}

TEST_F(Exchange, RForwardsTheTextAndTheRequestedFields) {
  std::vector<int32_t> seenFields;
  std::u16string seenText;
  hub.SetHandler(host.window, zltmsg::kExternalUpdate, [&](kesto::Message& m) {
    ExternalUpdateText* update = m.block.Get<ExternalUpdateText>();
    seenFields = update->fields;
    seenText = update->text;
    // Success depends on the field count, so the "*" below also proves that both requested fields
    // arrived.
    return LRESULT(update->fields.size() == 2 ? 0 : zlt::kFieldCount);
  });
  RequestTitleAndName();
  ASSERT_TRUE(SendExternalRequest(endpoint, &sender, nullptr));
  EXPECT_EQ(Run("R\\1\\Sun\\Rain\\\\"), "*\r\n");
  // The handler gets the bare field numbers, without the leading count that GetRequestedFields
  // returns.
  EXPECT_EQ(seenFields, (std::vector<int32_t>{1, 2}));
  // The letter and its backslash are gone, while the closing double backslash is still part of the
  // text.
  EXPECT_EQ(seenText, u"1\\Sun\\Rain\\\\");
  // A V while the request is open is refused and ends the wait.
  endpoint.SetState(CZltCmdProcess::kAwaitingUpdate);
  EXPECT_EQ(Run("V\\0\\\\"), "00004131\r\n");
  // The counter runs through the whole test, so R and V together led to exactly one call.
  EXPECT_EQ(host.finished.load(), 1);
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
}

TEST_F(Exchange, RTimesOutOneSecondPerRequestedField) {
  // The main window on a thread of its own that does not answer until told.
  QueueMessageHub busy;
  SetMessageHub(&busy);
  host.window = busy.AddReceiver("main");
  std::mutex lock;
  std::condition_variable wake;
  bool release = false;
  busy.SetHandler(host.window, zltmsg::kExternalUpdate, [&](kesto::Message&) {
    std::unique_lock guard(lock);
    // The predicate covers spurious wake-ups as well as a release that comes before the wait
    // begins.
    wake.wait(guard, [&] { return release; });
    return LRESULT(0);
  });
  RequestTitleAndName();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("R\\1\\Sun\\Rain\\\\"), "000041cd\r\n");
  const auto waited = std::chrono::steady_clock::now() - start;
  // Two fields at one second each make 2000 ms the least wait; the upper bound leaves 2500 ms for
  // a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(4500));
  {
    std::lock_guard guard(lock);
    release = true;
  }
  wake.notify_all();
  // The handler uses lock, wake and release, which are destroyed before busy is. It is therefore
  // let go first and the hub shut down while they still exist.
  busy.Shutdown();
  // The global pointer must not be left on busy, which ends with this function.
  SetMessageHub(&hub);
}

// A view that waits like the dialog's window: it polls every tick until done or cancelled.
class PollingView : public IZltWaitView {
public:
  int RunModal(CZltWaitMsgDialog& dialog) override {
    dialog.OnInitDialog();
    // Set only after OnInitDialog, so a thread waiting for this flag finds the dialog initialised.
    shown.store(true);
    for (;;) {
      // The timer is asked before the cancel flag, so a reply wins when both come in the same
      // tick.
      if (dialog.OnTimer(CZltWaitMsgDialog::kTimerId)) return IDOK;
      if (cancel.load()) {
        dialog.OnCancel();
        return IDCANCEL;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(CZltWaitMsgDialog::kTimerPeriodMs));
    }
  }
  std::atomic<bool> shown{false}, cancel{false};
};

TEST_F(Exchange, TheWaitDialogEndsOnTheReplyOrOnCancel) {
  PollingView view;
  CZltWaitMsgDialog dialog;
  dialog.SetEndpoint(&endpoint);
  dialog.SetView(&view);
  // Without a link nothing is sent and nothing is shown.
  RequestTitleAndName();
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(view.shown.load());

  dialog.SetLink(&sender);
  RequestTitleAndName();
  // The reply has to come from a second thread because DoModal blocks this one until the dialog is
  // done.
  std::thread reply([&] {
    testing::WaitUntil([&] { return view.shown.load(); });
    EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kAwaitingUpdate);
    dialog.Finish();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  reply.join();
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);

  // A reply that comes before the window shows still closes it.
  class EarlyReply : public IZltSender {
  public:
    // Finish runs inside Send, before the view has started its loop, so the dialog must remember
    // it until the first timer tick.
    int Send(const char*, int, CZltThread*) override {
      dialog->Finish();
      return 1;
    }
    CZltWaitMsgDialog* dialog = nullptr;
  } early;
  early.dialog = &dialog;
  dialog.SetLink(&early);
  RequestTitleAndName();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);

  // The early sender would finish the dialog by itself, so the collecting one returns before
  // cancelling is tried.
  dialog.SetLink(&sender);
  view.shown.store(false);
  // Cancel is set beforehand: the first tick finds no reply and then takes the cancel.
  view.cancel.store(true);
  RequestTitleAndName();
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
}

TEST_F(Exchange, TheUpdateNoticeNamesTheSceneAndField) {
  // No sender is passed, so the notice goes out over the link set in SetUp. The scene gets an @ in
  // front and the number 3 becomes E3.
  SendUpdateNotice(endpoint, "Weather", "Title", 3);
  EXPECT_EQ(sender.Replies().back(), Checksummed("*U\\@Weather\\Title\\E3\\\\"));
}

}  // namespace
}  // namespace kesto
