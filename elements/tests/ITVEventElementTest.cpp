// The interactive-TV event element: its events and records, the transport texts of both transports,
// the page files a package carries, what a fired event hands to the event view, and the pacing.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elements/ITVEventPrimitive.h"
#include "platform/MessageHub.h"
#include "platform/testing/ArchiveBytes.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneFakes.h"

namespace kesto::testing {
namespace {

// Checks interactive-TV events first as data, by comparing their records and transport texts, and
// then in play, by drawing an element in a scene. In play, RenderAt fires the event of its frame,
// the message waits in a queue until PumpMessages, and ViewHost keeps the block that arrives.
// Frame pacing runs against a fake clock, so waits are added up and compared instead of slept. The
// package tests write their pages into a scratch folder with this helper, which makes the parent
// folders first because opening a file does not.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ITVEventElement, ASecondEventAtAFrameReplacesTheFirst) {
  CITVEventPrimitive element;
  CITVEvent first;
  first.linkUrl = "http://one";
  CITVEvent second;
  second.linkUrl = "http://two";
  // The frame comes from the second argument, not from the event: the same object goes in at 10
  // and at 20, and the one found at 20 reports frame 20.
  element.AddEvent(first, 10);
  element.AddEvent(second, 10);
  element.AddEvent(first, 20);
  ASSERT_EQ(element.GetEventCount(), 2);
  EXPECT_EQ(element.FindEventAtFrame(10)->linkUrl, "http://two");
  EXPECT_EQ(element.FindEventAtFrame(20)->frame, 20);
  // Only an exact frame matches; 15 lies between two events and gives null.
  EXPECT_EQ(element.FindEventAtFrame(15), nullptr);
  EXPECT_EQ(element.GetTypeId(), TypeITVEvent);
  EXPECT_EQ(element.GetKind(), KindControl);
}

TEST(ITVEventElement, RecordsRoundTripAndOlderEventRecordsRead) {
  CITVEventPrimitive element;
  CITVEvent event;
  event.basePage = "C:\\Pages\\index.htm";
  event.displayName = "127.0.0.1";
  event.name = "5000";
  // The two scripts differ so that a record that swapped or merged them would show.
  event.linkScript = "A";
  event.packageScript = "B";
  event.transport = 1;
  event.confirm = 1;
  event.sendSoap = 1;
  element.AddEvent(event, 7);
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { element.Serialize(ar); });
  CITVEventPrimitive read;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  ASSERT_EQ(read.GetEventCount(), 1);
  const CITVEvent* back = read.GetEvent(0);
  EXPECT_EQ(back->basePage, event.basePage);
  EXPECT_EQ(back->name, "5000");
  EXPECT_EQ(back->frame, 7);
  EXPECT_EQ(back->linkScript, "A");
  EXPECT_EQ(back->packageScript, "B");
  EXPECT_EQ(back->confirm, 1);
  EXPECT_EQ(back->sendSoap, 1);

  // A version 1 record holds one script text for both transports and neither confirm nor SOAP.
  const std::vector<uint8_t> old = Store([](Archive& ar) {
    ar << LONG(1) << LONG(1);
    for (int i = 0; i < 5; ++i) ar << std::string("t");
    // The fourth string after the 3 is the script, which ends up in both script fields; the string
    // after it is read as the expiry.
    ar << LONG(3) << std::string("url") << std::string("type") << std::string("link") << std::string("script");
    ar << std::string("never") << std::string("spare") << LONG(0) << LONG(1) << LONG(1);
  });
  CITVEvent older;
  // Both switches start at 1, so the zeros expected below must come from reading the record and
  // not from a fresh event's defaults.
  older.confirm = 1;
  older.sendSoap = 1;
  EXPECT_EQ(Load(old, [&](Archive& ar) { older.Serialize(ar); }), 0u);
  EXPECT_EQ(older.linkScript, "script");
  EXPECT_EQ(older.packageScript, "script");
  EXPECT_EQ(older.expires, "never");
  EXPECT_EQ(older.confirm, 0);
  EXPECT_EQ(older.sendSoap, 0);

  // Nothing follows the version number, so it has to be refused before any further field is read.
  const std::vector<uint8_t> newer = Store([](Archive& ar) { ar << LONG(5); });
  EXPECT_EQ(CauseOf(newer, [](Archive& ar) { CITVEvent e; e.Serialize(ar); }), ArchiveException::badSchema);
  // An event count the bytes cannot hold is refused before anything is made.
  const std::vector<uint8_t> base = Store([](Archive& ar) { CITVEventPrimitive e; e.CPrimitive::Serialize(ar); });
  std::vector<uint8_t> huge = base;
  const std::vector<uint8_t> tail = Store([](Archive& ar) { ar << LONG(1) << LONG(1000000); });
  // The base part is real, and the tail claims a million events with no event bytes behind it. The
  // count therefore has to be checked against what is left of the record.
  huge.insert(huge.end(), tail.begin(), tail.end());
  EXPECT_EQ(CauseOf(huge, [](Archive& ar) { CITVEventPrimitive e; e.Serialize(ar); }), ArchiveException::badFormat);
}

TEST(ITVEventPackage, PageReferencesAreFollowedOnceInsideThePageFolder) {
  PageFiles direct;
  std::vector<std::string> read;
  // Only b.htm is listed as a page and handed to the callback; c.html is not taken as a page
  // reference.
  CollectPageFiles("<img src=\"a.gif\"><a href=\"b.htm\">x</a><a href=\"c.html\">", direct,
                   [&](const std::string& page) { read.push_back(page); });
  EXPECT_EQ(std::vector<std::string>(direct.images.begin(), direct.images.end()), std::vector<std::string>{"a.gif"});
  EXPECT_EQ(std::vector<std::string>(direct.pages.begin(), direct.pages.end()), std::vector<std::string>{"b.htm"});
  EXPECT_EQ(read, std::vector<std::string>{"b.htm"});

  ScratchFolder folder;
  const auto pages = folder.Path() / "pages";
  // The upper-case tag checks that matching ignores case while the name Logo.JPG keeps its
  // spelling. The link to ../secret.htm leads out of the page folder: it is listed in the package,
  // but its page is not read.
  WriteFile(pages / "index.htm", "<a href=\"more.htm\"><IMG SRC=\"Logo.JPG\">\n<a href=\"../secret.htm\">\n");
  // more.htm leads back to index.htm: each page is still read once.
  WriteFile(pages / "more.htm", "<a href=\"index.htm\"><img src=\"pics\\dot.png\"><img src=\"sub/x.gif\">\n");
  // This page exists, so only the folder rule can keep its image out of the package.
  WriteFile(folder.Path() / "secret.htm", "<img src=\"stolen.gif\">\n");
  CITVEvent event;
  event.transport = 1;
  event.basePage = (pages / "index.htm").string();
  event.htmlFileBase = "lid://pages/";
  event.imageFileBase = "lid://images/";
  std::string text;
  event.BuildTransportText(text, false);
  // The name index.htm stands twice, once because more.htm links to it and once as the base page
  // itself. The path pics\dot.png is cut at its backslash to dot.png, while sub/x.gif keeps its
  // forward slash and folder.
  EXPECT_EQ(text,
            "<package mode=\"add\">\n"
            "\t<file base=\"lid://pages/\" name=\"../secret.htm\"></file>\n"
            "\t<file base=\"lid://pages/\" name=\"index.htm\"></file>\n"
            "\t<file base=\"lid://pages/\" name=\"more.htm\"></file>\n"
            "\t<file base=\"lid://pages/\" name=\"index.htm\"></file>\n"
            "\t<file base=\"lid://images/\" name=\"dot.png\"></file>\n"
            "\t<file base=\"lid://images/\" name=\"sub/x.gif\"></file>\n"
            "\t<file base=\"lid://images/\" name=\"Logo.JPG\"></file>\n"
            "</package>");
  EXPECT_EQ(text.find("stolen"), std::string::npos);

  // A base page that cannot be opened still gives a package of itself.
  event.basePage = (pages / "missing.htm").string();
  // The text from the call before is replaced, not added to, as the comparison of the whole string
  // shows.
  event.BuildTransportText(text, false);
  EXPECT_EQ(text, "<package mode=\"add\">\n\t<file base=\"lid://pages/\" name=\"missing.htm\"></file>\n</package>");
}

TEST(ITVEventTransport, TriggerSoapAndPageFormsFollowTheSwitches) {
  CITVEvent b;
  b.transport = 1;
  b.triggerOnly = 1;
  b.basePage = "C:\\Pages\\Show.htm";
  b.packageScript = "go(\"now\")";
  std::string text;
  b.BuildTransportText(text, true);
  // The quotes in the script are escaped because it sits inside an attribute, and the name is the
  // base page without its folder.
  EXPECT_EQ(text, "<trigger script=\"go(&quot;now&quot;)\" name=\"Show.htm\"/>\n");

  CITVEvent a;
  // The ampersand shows how often the text is escaped: once in the BMML page, and twice in the
  // SOAP form, where the stream is itself text inside the envelope.
  a.linkUrl = "http://x/?a=1&b=2";
  a.linkName = "Vote";
  a.linkScript = "s";
  a.expires = "20301231";
  a.displayName = "10.0.0.5";
  a.name = "8080";
  a.sendSoap = 1;
  a.BuildTransportText(text, true);
  const std::string head = "POST /ServiceBroker.exe HTTP/1.1\r\nHost: 10.0.0.5:8080\r\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_NE(text.find("SOAPAction: \"http://localhost/MetaPlayer.xsd#PlayXML\"\r\n"), std::string::npos);
  // The headers end at an empty line, and the 4 skips its two line ends so that body points at the
  // envelope's first character.
  const size_t body = text.find("\r\n\r\n") + 4;
  const std::string envelope = text.substr(body);
  // The length must count the envelope exactly, without the headers or the empty line.
  EXPECT_NE(text.find("Content-Length: " + std::to_string(envelope.size()) + "\r\n"), std::string::npos);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><SOAP-ENV:Envelope ";
  EXPECT_EQ(envelope.compare(0, declaration.size(), declaration), 0) << envelope;
  EXPECT_NE(envelope.find("  <m:PlayXML xmlns:m=\"http://localhost/MetaPlayer.xsd\">"), std::string::npos);
  // The stream text inside the envelope has its markup escaped, twice for the link's own ampersand.
  EXPECT_NE(envelope.find("    <xml>&lt;ATVEFStream&gt;&lt;trigger name=&quot;fragment&quot; transport=&quot;a&quot;&gt; "
                          "&lt;triggerURL&gt;http://x/?a=1&amp;amp;b=2&lt;/triggerURL&gt;"),
            std::string::npos);
  EXPECT_NE(envelope.find("<time>+0</time>    <priority>999</priority>  </m:PlayXML></SOAP-ENV:Body></SOAP-ENV:Envelope>"),
            std::string::npos);

  // Without the switch file, or without the event's own switch, transport A sends the BMML page.
  for (const auto& [fileSwitch, eventSwitch] : {std::pair{false, 1}, std::pair{true, 0}}) {
    // Each pair turns off one of the two switches and leaves the other on, so neither is enough
    // alone.
    a.sendSoap = eventSwitch;
    a.BuildTransportText(text, fileSwitch);
    EXPECT_EQ(text.compare(0, 21, "<BMML Version=\"1.0\">\n"), 0);
    EXPECT_NE(text.find("\t\t\t\t\t<URL>http://x/?a=1&amp;b=2</URL>\n\t\t\t\t\t<NAME>Vote</NAME>\n\t\t\t\t\t<SCRIPT>s</SCRIPT>\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "</BMML>\n");
  }
  EXPECT_EQ(XmlEscape("\"&'<>x"), "&quot;&amp;&apos;&lt;&gt;x");
}

// A host that collects what reaches the event view.
class ViewHost : public IITVEventHost {
public:
  // With the caller pumping, a sent message stays queued until the test asks for it, so a test can
  // look at the state before and after delivery. The hub and its receiver are set up before the
  // host is installed, as the host hands out that receiver.
  ViewHost() : hub(QueueMessageHub::Mode::CallerPumps) {
    SetMessageHub(&hub);
    view = hub.AddReceiver("ITV Event");
    hub.SetHandler(view, kItvEventFiredMessage, [this](Message& m) {
      // The block is taken out of the message and copied into the list; a message without such a
      // block adds nothing.
      if (auto block = m.block.Take<ITVTransmitBlock>()) blocks.push_back(*block);
      return LRESULT(0);
    });
    SetITVEventHost(this);
  }
  // Both globals point into this object, so they are cleared here while the hub still exists.
  ~ViewHost() override {
    SetITVEventHost(nullptr);
    SetMessageHub(nullptr);
  }
  // A receiver of 0 stands for no open event view.
  ReceiverId FindEventView() override { return open ? view : 0; }
  bool IsSoapEnabled() override { return false; }
  // At 25 frames per second one frame lasts 40 ms, the unit behind the waits in the pacing test.
  double GetFramesPerSecond() override { return 25.0; }
  void ShowEvent(const CITVEvent& event) override { shown.push_back(event.frame); }

  QueueMessageHub hub;
  ReceiverId view = 0;
  bool open = true;
  std::vector<ITVTransmitBlock> blocks;
  std::vector<int32_t> shown;
};

class FakeClock : public IITVClock {
public:
  uint32_t TickCount() override { return now; }
  // Sleeping moves the clock by just the time asked for and adds it up, so the total wait can be
  // compared exactly.
  void SleepMs(uint32_t ms) override {
    now += ms;
    slept += ms;
  }
  // This is 256 ms before the wrap. The first wait of 160 ms stays below it, and the 500 ms added
  // later cross it, so the pacing has to take differences that survive the wrap.
  uint32_t now = 0xFFFFFF00u;  // near the wrap of the tick count
  uint32_t slept = 0;
};

class ITVEventPlayback : public ::testing::Test {
protected:
  void SetUp() override {
    scene.SetChannel(&channel);
    element = new CITVEventPrimitive();
    node = new CNode(element, &scene, true);
    element->SetNode(node);
    ASSERT_GE(scene.AddNode(node, nullptr, -1, false), 0);
    element->SetClock(&clock);
  }
  // Members are made in this order and destroyed in reverse, so the host and its hub are installed
  // before the scene exists and stay until it is gone.
  ViewHost host;
  FakeChannel channel;
  CSceneGraph scene{false, nullptr};
  CITVEventPrimitive* element = nullptr;
  CNode* node = nullptr;
  FakeClock clock;
};

TEST_F(ITVEventPlayback, AFiredPackageCarriesItsCommandsAndAStoppedChannelOnlyShowsTheEvent) {
  CITVEvent package;
  package.transport = 1;
  package.basePage = "/nowhere/p.htm";
  package.displayName = "127.0.0.1";
  package.name = "9000";
  element->AddEvent(package, 3);
  // The copy differs from the package in its trigger switch alone, so the differences between the
  // two blocks come from that switch.
  CITVEvent trigger = package;
  trigger.triggerOnly = 1;
  element->AddEvent(trigger, 5);

  element->RenderAt(nullptr, 3, 0);
  // The queue is pumped although nothing should be in it; otherwise an empty list could just mean
  // that a message was still waiting.
  host.hub.PumpMessages();
  EXPECT_TRUE(host.blocks.empty());
  EXPECT_EQ(host.shown, std::vector<int32_t>{3});

  channel.playing = true;
  element->RenderAt(nullptr, 3, 1);
  element->RenderAt(nullptr, 3, 2);  // the frame's second field fires nothing more
  element->RenderAt(nullptr, 5, 1);
  host.hub.PumpMessages();
  ASSERT_EQ(host.blocks.size(), 2u);
  // A package fills five texts: the delete-all command, the transmit command, the package itself,
  // the address and the port. A trigger leaves the first two empty, as nothing is to be replaced
  // or transmitted.
  EXPECT_EQ(host.blocks[0].texts[0], "<package mode=\"deleteall\"/>");
  EXPECT_EQ(host.blocks[0].texts[1], "<package mode=\"transmit\"/>");
  EXPECT_EQ(host.blocks[0].texts[2].compare(0, 21, "<package mode=\"add\">\n"), 0);
  EXPECT_EQ(host.blocks[0].texts[3], "127.0.0.1");
  EXPECT_EQ(host.blocks[0].texts[4], "9000");
  EXPECT_TRUE(host.blocks[1].texts[0].empty());
  EXPECT_TRUE(host.blocks[1].texts[1].empty());
  EXPECT_EQ(host.blocks[1].texts[2], "<trigger script=\"\" name=\"p.htm\"/>\n");

  // Without an event view nothing is sent.
  host.open = false;
  element->RenderAt(nullptr, 3, 0);
  host.hub.PumpMessages();
  // The two blocks are those from before; the draw without a view adds none.
  EXPECT_EQ(host.blocks.size(), 2u);
}

TEST_F(ITVEventPlayback, PlayingFramesWaitForWallClockTimeAndAJumpBackRestarts) {
  channel.playing = true;
  element->RenderAt(nullptr, 10, 0);  // starts the pacing at frame 10
  EXPECT_EQ(clock.slept, 0u);
  element->RenderAt(nullptr, 14, 0);  // 4 frames at 25 per second: 160 ms after the start
  EXPECT_EQ(clock.slept, 160u);
  clock.now += 500;  // drawing fell behind: no wait
  // Frame 15 is due 200 ms after the start, but 660 ms have passed, so it is drawn at once.
  element->RenderAt(nullptr, 15, 0);
  EXPECT_EQ(clock.slept, 160u);
  element->RenderAt(nullptr, 2, 0);  // a loop back starts anew instead of waiting for ever
  EXPECT_EQ(element->PacingStartFrame(), 2);
  element->RenderAt(nullptr, 3, 0);
  // Frame 3 is one frame after the new start at 2, which adds 40 ms to the 160.
  EXPECT_EQ(clock.slept, 200u);
  channel.playing = false;
  // Drawing on a stopped channel marks the pacing for a restart, so the time spent stopped does
  // not count once play goes on at frame 5.
  element->RenderAt(nullptr, 4, 0);
  EXPECT_TRUE(element->IsPacingRestartPending());

  // An event that asks first restarts the pacing at its frame.
  channel.playing = true;
  CITVEvent ask;
  ask.confirm = 1;
  element->AddEvent(ask, 8);
  element->RenderAt(nullptr, 5, 0);
  const uint32_t before = clock.slept;
  // Counted from frame 5, frame 8 would wait 3 times 40 ms, or 120 ms. The asking event moves the
  // start to frame 8 instead, so nothing is slept.
  element->RenderAt(nullptr, 8, 0);
  EXPECT_EQ(clock.slept, before);
  EXPECT_EQ(element->PacingStartFrame(), 8);
  // The fired event is still in the queue here and arrives with the pump below.
  EXPECT_TRUE(host.blocks.empty());
  host.hub.PumpMessages();
  EXPECT_EQ(host.blocks.size(), 1u);
}

}  // namespace
}  // namespace kesto::testing
