// Command routing along the chain, the update queries, and WM_COMMAND through the hub.

#include <gtest/gtest.h>

#include "platform/CommandTarget.h"
#include "platform/TimecodeValue.h"

namespace kesto {
namespace {

// Each target writes "name:id" to a log shared with the others, so the log shows who took a
// command and in what order. The handler captures this, so a target must stay where it is once
// Take has run.
struct RoutingTarget : CCmdTarget {
  std::string name;
  std::vector<std::string>* log;
  RoutingTarget(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void Take(UINT id) {
    OnCommand(id, [this](UINT got) { log->push_back(name + ":" + std::to_string(got)); });
  }
};

// log is declared before the targets because they keep its address. The router asks its lambda for
// the chain, and the null entry in the middle checks that a gap does not stop commands from
// reaching frame and app.
class CommandRoutingTest : public ::testing::Test {
protected:
  std::vector<std::string> log;
  RoutingTarget view{"view", &log}, document{"document", &log}, child{"child", &log}, frame{"frame", &log},
      app{"app", &log};
  CommandRouter router{[this] { return std::vector<CCmdTarget*>{&view, &document, &child, nullptr, &frame, &app}; }};
};

TEST_F(CommandRoutingTest, TheFirstTargetWithAHandlerTakesTheCommand) {
  view.Take(100);
  frame.Take(100);
  frame.Take(200);
  app.OnCommandRange(300, 310, [this](UINT id) { log.push_back("app range:" + std::to_string(id)); });
  document.Take(305);
  EXPECT_TRUE(router.Execute(100));
  EXPECT_TRUE(router.Execute(200));
  EXPECT_TRUE(router.Execute(305));
  EXPECT_TRUE(router.Execute(309));
  // Both ends of the range belong to it, so 311 is the first id past 310; nobody takes it and the
  // log gains no entry.
  EXPECT_FALSE(router.Execute(311));
  EXPECT_EQ(log, (std::vector<std::string>{"view:100", "frame:200", "document:305", "app range:309"}));
}

TEST_F(CommandRoutingTest, UpdateQueriesFindTheirOwnTableAndLeaveUnansweredStateAlone) {
  frame.Take(100);  // an execution handler is no update handler
  child.OnUpdateRange(100, 199, [](CCmdUI* c) { c->SetCheck(1); });
  view.OnUpdate(150, [](CCmdUI* c) {
    c->Enable(false);
    c->SetText("Fifty");
  });
  // The query passes over frame's execution handler for 100 and is answered by child's range. That
  // handler sets only the check, so enabled keeps its default of true.
  CCmdUI first{100};
  EXPECT_TRUE(router.Update(&first));
  EXPECT_EQ(first.check, 1);
  EXPECT_TRUE(first.enabled);
  CCmdUI second{150};
  EXPECT_TRUE(router.Update(&second));
  EXPECT_FALSE(second.enabled);
  EXPECT_EQ(second.text, "Fifty");
  // view stands before child in the chain and answers 150, so child's range, which covers 150 too,
  // never sets the check.
  EXPECT_EQ(second.check, 0);
  CCmdUI none{500};
  // Set to the opposite of the default, so a router that reset unanswered queries would be
  // noticed.
  none.enabled = false;
  EXPECT_FALSE(router.Update(&none));
  EXPECT_FALSE(none.handled);
  EXPECT_FALSE(none.enabled);
  CCmdUI removed{600};
  app.OnUpdate(600, [](CCmdUI* c) { c->Remove(); });
  router.Update(&removed);
  EXPECT_TRUE(removed.removed);
  // Removing an item also disables it, although the handler never calls Enable.
  EXPECT_FALSE(removed.enabled);
}

// A target that looks at commands before its table, as the canvas does for plug-ins.
struct FilteringTarget : CCmdTarget {
  bool swallow = false;
  bool OnCmdMsg(UINT id, int code, CCmdUI* cmd) override {
    // Returning true reports the command as taken, so the handler table is not consulted. Update
    // queries come with another code and still reach the base class.
    if (code == CN_COMMAND && swallow) return true;
    return CCmdTarget::OnCmdMsg(id, code, cmd);
  }
};

TEST(CommandRouting, AnOverrideSeesCommandsBeforeTheTableAndHandlersSeeTheirMessage) {
  FilteringTarget target;
  int runs = 0;
  UINT seenMessage = 0;
  LPARAM seenLParam = 0;
  target.OnCommand(7, [&](UINT) {
    ++runs;
    if (const Message* m = CurrentMessage()) {
      seenMessage = m->message;
      seenLParam = m->lParam;
    }
  });
  // In this mode messages wait until the test calls PumpMessages, which makes the count of 0 after
  // Post certain.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  CommandRouter router([&] { return std::vector<CCmdTarget*>{&target}; });
  ASSERT_NE(router.Listen(hub), 0u);
  EXPECT_TRUE(router.Post(7, 99));
  EXPECT_EQ(runs, 0);  // posted: it runs when the hub gets to it
  hub.PumpMessages();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seenMessage, WM_COMMAND);
  EXPECT_EQ(seenLParam, 99);
  EXPECT_EQ(CurrentMessage(), nullptr);
  // A notification code in the high word still names the command in the low word.
  hub.Post(router.Receiver(), WM_COMMAND, WPARAM((1u << 16) | 7u), 0);
  hub.PumpMessages();
  EXPECT_EQ(runs, 2);
  target.swallow = true;
  // Execute reports success because the override took the command, yet the handler's count stays
  // at 2.
  EXPECT_TRUE(router.Execute(7));
  EXPECT_EQ(runs, 2);
}

// 29.97 is counted as 30 whole frames a second with no numbers dropped: 108000 frames are one hour
// and 1799 are 59 seconds and 29 frames, giving 01:00:59:29.
TEST(TimecodeValue, TextRoundTripsAtEachRate) {
  struct Case {
    double rate;
    int frames;
    const char* text;
  };
  const Case cases[] = {
      {25.0, 0, "00:00:00:00"},          {25.0, 24, "00:00:00:24"},     {25.0, 25, "00:00:01:00"},
      {25.0, 90000, "01:00:00:00"},      {29.97, 29, "00:00:00:29"},    {29.97, 30, "00:00:01:00"},
      {29.97, 108000 + 1799, "01:00:59:29"}, {30.0, 1800, "00:01:00:00"}, {30.0, 3 * 108000 + 45, "03:00:01:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CTimeCodeValue::FormatFrames(c.frames, c.rate), c.text);
    EXPECT_EQ(CTimeCodeValue::ParseFrames(c.text, c.rate), c.frames);
  }
  CTimeCodeValue value(25.0, 1, 2, 3, 4);
  EXPECT_EQ(value.TotalFrames(), ((1 * 60 + 2) * 60 + 3) * 25 + 4);
  EXPECT_EQ(CTimeCodeValue::ParseFrames("12", 30.0), 12);
  EXPECT_EQ(CTimeCodeValue::ParseFrames("90", 30.0), 90);  // the leading field may run over
  // Fields are read from the right, frames first, so "1:00" is one second and no frames.
  EXPECT_EQ(CTimeCodeValue::ParseFrames("1:00", 30.0), 30);
  // Fields after the leading one must stay in range: frame 30 does not exist at 30 a second, nor
  // does second 60. Empty fields, a fifth field, signs, letters and blanks are refused as well.
  for (const char* bad : {"", ":", "1::2", "00:00:00:30", "00:60:00", "1:2:3:4:5", "-1", "a:00", "1 :00"}) {
    EXPECT_FALSE(CTimeCodeValue::ParseFrames(bad, 30.0)) << bad;
  }
  EXPECT_EQ(CTimeCodeValue::FormatFrames(-5, 30.0), "00:00:00:00");
}

}  // namespace
}  // namespace kesto
