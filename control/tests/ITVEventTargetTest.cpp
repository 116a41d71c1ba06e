// The interactive-TV event target: fired events reach a loopback TCP sink, one connection per text, each
// text ended by a zero byte; targets off the allow-list, a refused connection and the "Transmit ?"
// answers; the panel's settings, "Lock" and the event record the controls make.

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/ITVEventView.h"
#include "platform/Profile.h"
#include "platform/TcpSocket.h"
#include "platform/Prompt.h"
#include "platform/WinTypes.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {
namespace {

// Accepts connections on loopback and keeps what each one carried until its peer closed.
class TcpSink {
public:
  TcpSink() {
    int error = 0;
    // Port 0 lets the system pick a free port, which Port() then reports. Listening starts before
    // the thread, so a connection made early waits in the backlog.
    listening = m_listener.Listen("127.0.0.1", 0, 8, &error);
    m_thread = std::thread([this] { Run(); });
  }
  ~TcpSink() {
    // The thread notices the flag within about 20 ms when idle, but may first spend up to 2
    // seconds on a connection that has gone quiet.
    m_stop = true;
    m_thread.join();
  }
  int Port() const { return m_listener.Port(); }
  std::vector<std::string> Texts() {
    std::lock_guard lock(m_lock);
    return m_texts;
  }
  bool listening = false;

private:
  // Serves one connection at a time, so the texts are in the order the connections were accepted.
  // A text is added only when its connection ends, and one that carried nothing adds an empty
  // text.
  void Run() {
    while (!m_stop) {
      pollfd p{m_listener.Fd(), POLLIN, 0};
      // The short timeout lets the loop look at the stop flag even when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      TcpSocket connection = m_listener.Accept(nullptr);
      if (!connection.IsOpen()) continue;
      std::string text;
      for (;;) {
        pollfd q{connection.Fd(), POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        char buffer[4096];
        bool failed = false;
        const long n = connection.Receive(buffer, sizeof buffer, &failed);
        // Covers both an orderly close and a failed read; what arrived before is kept.
        if (n <= 0) break;
        text.append(buffer, size_t(n));
      }
      // Locked only for the append, so Texts() never waits for a slow peer.
      std::lock_guard lock(m_lock);
      m_texts.push_back(text);
    }
  }
  TcpListener m_listener;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<std::string> m_texts;
  std::thread m_thread;
};

class Shell : public IITVEventShell {
public:
  void ShowPreview(const std::string& address) override { previews.push_back(address); }
  int AskTransmit() override {
    ++asked;
    return answer;
  }
  void StopPlayback() override { ++stops; }
  CNode* FindOrCreateEventNode(int32_t*) override { return nullptr; }
  void NotifyViews(int32_t) override {}
  std::vector<std::string> previews;
  int asked = 0;
  int answer = IDYES;
  int stops = 0;
};

class ITVEventTarget : public ::testing::Test {
protected:
  void SetUp() override {
    // An ASSERT in SetUp keeps the test body from running without a sink.
    ASSERT_TRUE(sink.listening);
    SetMessageHub(&hub);
    // Made after the hub is set and released in TearDown before the hub is cleared, so the view
    // has its hub for its whole life.
    view = std::make_unique<CITVEventView>();
    view->SetShell(&shell);
  }
  void TearDown() override {
    view.reset();
    SetMessageHub(nullptr);
    // The profile outlives the test, so a list changed by one test is put back for the next.
    WriteProfileString(kItvSection, "Allowed Targets", "127.0.0.1");
  }
  // A fired event as the element makes it, to the sink's port.
  ITVTransmitBlock Block(const std::string& first, const std::string& event, const std::string& last,
                         const std::string& address = "127.0.0.1") {
    // The slots are not in sending order: slot 0 goes out first, then slot 2 with the event, then
    // slot 1. Slots 3 and 4 hold the address and the port.
    ITVTransmitBlock block;
    block.texts[0] = first;
    block.texts[1] = last;
    block.texts[2] = event;
    block.texts[3] = address;
    block.texts[4] = std::to_string(sink.Port());
    block.event.transport = 1;
    block.event.basePage = "/pages/show.htm";
    return block;
  }
  // The count is of all texts since the test began. Pumping inside the condition is what moves the
  // sends forward, and the closed socket shows that the last one is over.
  bool WaitFor(size_t texts) {
    return WaitUntil([&] {
      hub.PumpMessages();
      return sink.Texts().size() >= texts && !view->Socket().IsOpen();
    });
  }
  // Lets any connection in flight finish, pumping its outcome through.
  void Settle() {
    // The result is dropped on purpose: callers check what arrived, not whether the wait ran out.
    WaitUntil([&] {
      hub.PumpMessages();
      return !view->Socket().IsOpen();
    });
  }

  TcpSink sink;
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  Shell shell;
  std::unique_ptr<CITVEventView> view;
};

TEST_F(ITVEventTarget, APackageGoesOutAsThreeConnectionsEachEndedByAZeroByte) {
  // Through the hub, as the element sends it from the play thread.
  auto block = std::make_unique<ITVTransmitBlock>(
      Block("<package mode=\"deleteall\"/>", "<package mode=\"add\">\n</package>", "<package mode=\"transmit\"/>"));
  // SendMessage holds the play thread until the handler has run, and the handler runs only when
  // this thread pumps. Joining before the pump loop would therefore hang.
  std::thread play([&] { SendMessage(view->Receiver(), kItvEventFiredMessage, 0, 0, ParamBlock(std::move(block))); });
  WaitUntil([&] {
    hub.PumpMessages();
    return shell.previews.size() == 1;
  });
  play.join();
  ASSERT_TRUE(WaitFor(3));
  const std::vector<std::string> texts = sink.Texts();
  ASSERT_EQ(texts.size(), 3u);
  // The zero is appended by hand, because a literal turned into a std::string ends at its first
  // zero byte.
  EXPECT_EQ(texts[0], std::string("<package mode=\"deleteall\"/>") + '\0');
  EXPECT_EQ(texts[1], std::string("<package mode=\"add\">\n</package>") + '\0');
  EXPECT_EQ(texts[2], std::string("<package mode=\"transmit\"/>") + '\0');
  EXPECT_EQ(shell.previews, std::vector<std::string>{"/pages/show.htm"});
  EXPECT_TRUE(view->failures.empty());

  // A trigger alone: one connection; an event without texts connects and sends nothing.
  view->OnEventFired(Block("", "<trigger/>", ""));
  // Three texts from the package plus this one make four.
  ASSERT_TRUE(WaitFor(4));
  view->OnEventFired(Block("", "", ""));
  ASSERT_TRUE(WaitFor(5));
  EXPECT_EQ(sink.Texts()[3], std::string("<trigger/>") + '\0');
  // With no texts to send, not even the ending zero byte goes out.
  EXPECT_EQ(sink.Texts()[4], "");
}

TEST_F(ITVEventTarget, TargetsOffTheListOrUnreachableSendNothingAndSaySo) {
  view->OnEventFired(Block("", "<trigger/>", "", "10.1.2.3"));
  Settle();
  // A target that is not on the list counts as a failure in the same way as one that cannot be
  // reached.
  ASSERT_EQ(view->failures.size(), 1u);
  EXPECT_NE(view->status.find("10.1.2.3 is not an allowed target"), std::string::npos);

  // A listed target with nothing listening: the refusal is reported, not taken for a send.
  TcpListener closed;
  int error = 0;
  ASSERT_TRUE(closed.Listen("127.0.0.1", 0, 1, &error));
  ITVTransmitBlock refused = Block("", "<trigger/>", "");
  // Listening and then closing yields a port on which nothing answers. The number is read before
  // Close, while the listener still has it.
  refused.texts[4] = std::to_string(closed.Port());
  closed.Close();
  view->OnEventFired(refused);
  ASSERT_TRUE(WaitUntil([&] {
    hub.PumpMessages();
    // Failures add up over the test, so 2 means one new failure since the address that was turned
    // down.
    return view->failures.size() == 2;
  }));
  EXPECT_NE(view->status.find("could not be reached"), std::string::npos);

  // A port that is not a number is port 0, which nothing answers on.
  ITVTransmitBlock noPort = Block("", "<trigger/>", "");
  noPort.texts[4] = "port";
  view->OnEventFired(noPort);
  ASSERT_TRUE(WaitUntil([&] {
    hub.PumpMessages();
    return view->failures.size() == 3;
  }));

  WriteProfileString(kItvSection, "Allowed Targets", "10.1.2.3; 127.0.0.1");
  EXPECT_TRUE(CITVEventView::IsTargetAllowed("10.1.2.3"));
  EXPECT_TRUE(CITVEventView::IsTargetAllowed("127.0.0.1"));
  EXPECT_FALSE(CITVEventView::IsTargetAllowed("127.0.0.2"));
  Settle();
  // Checked after Settle, so a send still under way would have had the chance to show up.
  EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(ITVEventTarget, TransmitAnswersDecideWhetherAnythingGoesOut) {
  struct Case {
    int answer;
    size_t sent;
    int stops;
  };
  // The sink and the shell live through all three rounds, so `sent` and `stops` are running
  // totals. No changes neither, Cancel adds one stop, and Yes adds one text while the stop count
  // stays at 1.
  const Case cases[] = {{IDNO, 0, 0}, {IDCANCEL, 0, 1}, {IDYES, 1, 1}};
  for (const Case& c : cases) {
    shell.answer = c.answer;
    ITVTransmitBlock block = Block("", "<trigger/>", "");
    // This field is what makes the view ask before it transmits.
    block.event.confirm = 1;
    view->OnEventFired(block);
    if (c.sent) ASSERT_TRUE(WaitFor(c.sent));
    Settle();
    EXPECT_EQ(sink.Texts().size(), c.sent) << c.answer;
    EXPECT_EQ(shell.stops, c.stops) << c.answer;
  }
  EXPECT_EQ(shell.asked, 3);
  // The page is shown whatever the answer.
  EXPECT_EQ(shell.previews.size(), 3u);
}

TEST_F(ITVEventTarget, ThePanelKeepsItsSettingsAndLockHoldsItAgainstTheTimeline) {
  view->targetIp = "127.0.0.1";
  view->targetPort = "4000";
  view->transportIndex = 1;
  view->pause = 1;
  view->transA.linkUrl = "http://a";
  view->transB.basePage = "/p/index.htm";
  view->transB.eventType = 1;
  view->SaveSettings();
  // A second panel, so that what it shows can only have come through the stored settings.
  CITVEventView again;
  again.LoadSettings();
  EXPECT_EQ(again.targetPort, "4000");
  EXPECT_EQ(again.transportIndex, 1);
  EXPECT_EQ(again.transA.linkUrl, "http://a");
  EXPECT_EQ(again.transB.basePage, "/p/index.htm");

  // The record follows the selected transport, so with index 1 the fields of transB are used. Its
  // event type 1 becomes triggerOnly, and `pause` becomes `confirm`.
  const CITVEvent made = view->EventFromControls();
  EXPECT_EQ(made.transport, 1);
  EXPECT_EQ(made.triggerOnly, 1);
  EXPECT_EQ(made.confirm, 1);
  // The record carries the target in its name fields: displayName holds the address and name holds
  // the port.
  EXPECT_EQ(made.displayName, "127.0.0.1");
  EXPECT_EQ(made.name, "4000");

  CITVEvent passed;
  passed.linkUrl = "http://passed";
  passed.displayName = "127.0.0.9";
  // While locked, LoadEvent changes neither the transport nor the target.
  view->lock = 1;
  view->LoadEvent(passed);
  EXPECT_EQ(view->transportIndex, 1);
  EXPECT_EQ(view->targetIp, "127.0.0.1");
  view->lock = 0;
  view->LoadEvent(passed);
  // The passed event has the default transport 0, so the panel switches over and the link goes
  // into transA.
  EXPECT_EQ(view->transportIndex, 0);
  EXPECT_EQ(view->transA.linkUrl, "http://passed");
  EXPECT_EQ(view->targetIp, "127.0.0.9");
}

}  // namespace
}  // namespace kesto::testing
