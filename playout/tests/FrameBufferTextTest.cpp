// The channel's own texts and small rules: label, caption, status text, message names, video options,
// board flags and settings, scan modes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ChannelFakes.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"

namespace kesto::channel_testing {
namespace {

// Checks the rules by which a channel forms its texts, keeps its options and flags, and talks to
// the main frame, mostly without rendering anything. The fixture connects a channel to a fake
// document, main frame and manager, and the guard records the events the channel raises.
// Parameterised classes built on it run one rule over a table of cases. The main frame has no
// receiver at first; tests that need messages register a hub, add a receiver and set a handler,
// then take the hub away before it goes out of scope.
class ChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager.document = &document;
    manager.frame = &frame;
    channel = std::make_unique<CFrameBuffer>(&manager);
  }
  EventsGuard guard;
  FakeDocument document;
  FakeMainFrame frame;
  FakeManager manager;
  // Declared last, so it is destroyed before the guard, document, frame and manager it works with.
  std::unique_ptr<CFrameBuffer> channel;
};

TEST_F(ChannelTest, TakesTheNumberAfterTheManagersHighest) {
  // The number is taken once, at construction: the fixture's channel was made earlier and keeps 1,
  // while the next one gets 3 + 1 = 4.
  manager.highest = 3;
  CFrameBuffer next(&manager);
  EXPECT_EQ(next.GetNumber(), 4);
  EXPECT_EQ(channel->GetNumber(), 1);
}

struct LabelCase {
  bool standardDefinition;
  const char* label;
};

class ChannelLabel : public ChannelTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ChannelLabel, EndsWithTheDefinitionOfTheDocument) {
  // Changed after the channel was made, so the label has to ask the document on each call.
  document.standardDefinition = GetParam().standardDefinition;
  channel->SetNumber(2);
  EXPECT_EQ(channel->GetChannelLabel(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Documents, ChannelLabel,
                         ::testing::Values(LabelCase{false, "FB2 (HD)"}, LabelCase{true, "FB2 (SD)"}));

struct CaptionCase {
  int32_t index;
  bool active;
  // Only the end of the caption is compared, so a case may give the bare suffix or the channel
  // label with it.
  const char* ending;
};

class CaptionSuffix : public ChannelTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionSuffix, FollowsTheAntialiasIndex) {
  const CaptionCase& c = GetParam();
  channel->SetAntialias(c.active, c.index);
  const std::string caption = channel->GetCaption();
  const std::string ending = c.ending;
  // Guards the subtraction below: sizes are unsigned, so a caption shorter than the ending would
  // wrap to a huge offset and substr would throw.
  ASSERT_GE(caption.size(), ending.size()) << caption;
  EXPECT_EQ(caption.substr(caption.size() - ending.size()), ending) << caption;
}

// Indices 1 and 2 both read 2x, 3 and 4 read 4x, 6 reads 8x and 8 reads 16x, while 0 and 9 add
// nothing. Active antialiasing puts its phrase between the label and the suffix.
INSTANTIATE_TEST_SUITE_P(
    Indices, CaptionSuffix,
    ::testing::Values(CaptionCase{0, false, "FB1 (HD)"}, CaptionCase{1, false, "FB1 (HD)- [2x]"},
                      CaptionCase{2, false, "- [2x]"}, CaptionCase{3, false, "- [4x]"}, CaptionCase{4, false, "- [4x]"},
                      CaptionCase{6, false, "- [8x]"}, CaptionCase{8, false, "- [16x]"},
                      CaptionCase{9, false, "FB1 (HD)"},
                      CaptionCase{4, true, "FB1 (HD) : Full Scene Antialias Active- [4x]"}));

TEST_F(ChannelTest, CaptionOfTheCurrentChannelNamesMessageMarkAndFolder) {
  // The caption shows the message name and not the path: the folder, the leading zeros and the
  // extension are dropped, which leaves 1234.
  PutQuadScene(*channel, 0xFF0000, "C:\\Msgs\\00001234.kst");
  EXPECT_EQ(channel->GetCaption(), "Msg: 1234   FB1 (HD)");
  manager.current = 1;
  channel->GetCurrentScene()->SetModified(true);
  // Now that the channel is current, the folder is shown, and the star marks the modified scene.
  EXPECT_EQ(channel->GetCaption(), "Msg: 1234*  Dir: C:\\Msgs   FB1 (HD)");
  channel->SetSceneBaseName("Base");
  // With a base name the star moves from the message to the base.
  EXPECT_EQ(channel->GetCaption(), "Msg: 1234  Base: Base*   Dir: C:\\Msgs   FB1 (HD)");
}

struct NameCase {
  const char* sceneName;
  const char* messageName;
};

class MessageName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MessageName, IsTheFileNameWithoutLeadingZerosWhenAllDigits) {
  EXPECT_EQ(CFrameBuffer::MessageNameOf(GetParam().sceneName), GetParam().messageName);
}

// The name starts after the last separator of either kind, and the extension is cut. Zeros are
// stripped only when every character is a digit, so 0012ab keeps them, and 0000 keeps one zero
// rather than becoming empty.
INSTANTIATE_TEST_SUITE_P(Names, MessageName,
                         ::testing::Values(NameCase{"C:\\Messages\\00001234.kst", "1234"},
                                           NameCase{"D:\\other\\deep\\00001234.kst", "1234"},
                                           NameCase{"/srv/kesto/MESSAGES/00001234.kst", "1234"},
                                           NameCase{"C:\\Msgs/mixed\\00000042.kst", "42"},
                                           NameCase{"0000", "0"}, NameCase{"00001234", "1234"},
                                           NameCase{"C:\\m\\0012ab.kst", "0012ab"}, NameCase{"Title", "Title"}));

TEST_F(ChannelTest, StatusChangeIsRaisedOnceAndEmptyReportsResumed) {
  EXPECT_FALSE(channel->ReportStatusChange(""));  // equal to the stored (empty) text
  channel->SetStatusText("Playing");
  ASSERT_EQ(guard.events.statuses.size(), 1u);
  EXPECT_EQ(guard.events.statuses[0], std::make_pair(6, std::string("FB1 Playing")));
  // Equal to the stored text, so it answers false and no second event is raised.
  EXPECT_FALSE(channel->ReportStatusChange("Playing"));
  EXPECT_EQ(guard.events.statuses.size(), 1u);
  // The stored text is not changed by a report.
  EXPECT_TRUE(channel->ReportStatusChange(""));
  EXPECT_EQ(guard.events.statuses.back(), std::make_pair(6, std::string("FB1 Resumed")));
  EXPECT_TRUE(channel->HasStatusText());
}

TEST_F(ChannelTest, EmptyStatusFallsBackToTheScenesText) {
  // Something has to be stored first, or the empty text below would count as no change.
  channel->SetStatusText("Playing");
  channel->SetStatusText("");
  // Without a scene on either side the fall-back is empty, and the change reads "Resumed".
  EXPECT_FALSE(channel->HasStatusText());
  EXPECT_EQ(guard.events.statuses.back().second, "FB1 Resumed");
}

TEST_F(ChannelTest, StatusChangesPostARefreshToTheMainFrame) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  // The refresh goes to this receiver; without one the channel has nowhere to post.
  frame.receiver = hub.AddReceiver("main frame");
  std::vector<std::pair<WPARAM, LPARAM>> refreshes;
  hub.SetHandler(frame.receiver, kMsgStatusRefresh, [&](Message& m) {
    refreshes.push_back({m.wParam, m.lParam});
    return LRESULT(0);
  });
  channel->SetStatusText("Cueing");
  channel->PostStatusText("Clip playback failed");
  // In this mode the handler runs on the test's own thread, and the refreshes stay queued until
  // this call.
  hub.PumpMessages();
  SetMessageHub(nullptr);
  // Both calls post a refresh, in order, and differ in the second value: 1 for a stored status, 0
  // for a posted one.
  EXPECT_EQ(refreshes, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}, {0, 0}}));
  EXPECT_TRUE(channel->HasPostedStatus());
  // The posted status is kept apart from the status text set before it.
  EXPECT_EQ(channel->GetPostedStatus(), "Clip playback failed");
}

TEST(ChannelWithoutManager, AnswersTheNeutralValues) {
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  EXPECT_FLOAT_EQ(channel->GetFrameRate(), 29.97f);
  EXPECT_EQ(channel->GetChannelMainFrame(), nullptr);
  EXPECT_FALSE(channel->IsCurrentChannel());
  channel->PostStatusText("nobody hears this");  // skipped without main frame
  EXPECT_EQ(channel->GetPostedStatus(), "nobody hears this");
  FakeMainFrame application;
  // Without a manager the channel falls back to the application's main frame. The pointer is
  // shared by all channels and refers to a local object, so it is reset at the end.
  ChannelServices::SetApplicationMainFrame(&application);
  EXPECT_EQ(channel->GetChannelMainFrame(), &application);
  ChannelServices::SetApplicationMainFrame(nullptr);
}

// Two codes share one bit, one code to set it and the other to clear it.
struct OptionCase {
  int32_t on;
  int32_t off;
  uint32_t bit;
};

class VideoOptionPair : public ChannelTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(VideoOptionPair, SetsAndClearsItsBit) {
  const OptionCase& c = GetParam();
  // The code alone decides and the value is ignored: the on code sets the bit with 0, and the off
  // code clears it with 1.
  ASSERT_TRUE(channel->SetVideoOption(c.on, 0));
  EXPECT_EQ(channel->GetVideoOptionBits(), c.bit);
  EXPECT_TRUE(channel->GetVideoOption(c.on));
  EXPECT_FALSE(channel->GetVideoOption(c.off));  // the off code asks whether the option is off
  ASSERT_TRUE(channel->SetVideoOption(c.off, 1));
  EXPECT_EQ(channel->GetVideoOptionBits(), 0u);
  EXPECT_FALSE(channel->GetVideoOption(c.on));
  EXPECT_TRUE(channel->GetVideoOption(c.off));
}

// The on code is not always the lower one: 3 sets and 2 clears, 9 sets and 8 clears.
INSTANTIATE_TEST_SUITE_P(Pairs, VideoOptionPair,
                         ::testing::Values(OptionCase{0, 1, 0x1}, OptionCase{19, 20, 0x2}, OptionCase{3, 2, 0x4},
                                           OptionCase{9, 8, 0x8}, OptionCase{6, 7, 0x10},
                                           OptionCase{23, 24, 0x20}));

TEST_F(ChannelTest, ValueOptionsTakeTheirBitFromTheValue) {
  EXPECT_TRUE(channel->SetVideoOption(27, 1));
  // Any value other than zero switches the bit on, here 5.
  EXPECT_TRUE(channel->SetVideoOption(32, 5));
  EXPECT_TRUE(channel->SetVideoOption(33, 1));
  EXPECT_TRUE(channel->SetVideoOption(41, 1));
  EXPECT_EQ(channel->GetVideoOptionBits(), 0x200u | 0x4000u | 0x8000u | 0x800000u);
  EXPECT_TRUE(channel->SetVideoOption(32, 0));
  EXPECT_FALSE(channel->GetVideoOption(32));
  EXPECT_TRUE(channel->TestOptionBits(0x8200));
  // All bits of the mask have to be set. Option 32 has just cleared 0x4000, so 0x4200 fails
  // although 0x200 is still on.
  EXPECT_FALSE(channel->TestOptionBits(0x4200));
}

TEST_F(ChannelTest, UnknownOptionCodesFailAndSoDoesEveryOptionsMask) {
  // Reading an unknown code answers false just as setting it does, so a false from the getter does
  // not prove that an option exists.
  for (int32_t code : {4, 5, 17, 18, 25, 26, 42, -1}) {
    EXPECT_FALSE(channel->SetVideoOption(code, 1)) << code;
    EXPECT_FALSE(channel->GetVideoOption(code)) << code;
  }
  // Code 26 (bit 0) is no option of the base, so the mask never applies wholly; the others still do.
  EXPECT_FALSE(channel->SetVideoOptions(0xFFFF));
  EXPECT_TRUE(channel->GetVideoOption(27));
  EXPECT_TRUE(channel->GetVideoOption(41));
}

TEST_F(ChannelTest, BoardFlagsKeepNineBits) {
  channel->SetBoardFlag(8, true);
  channel->SetBoardFlag(0, true);
  // The indices run from 0 to 8. Index 9 is dropped without an error and reads back as false.
  channel->SetBoardFlag(9, true);
  EXPECT_TRUE(channel->GetBoardFlag(8));
  EXPECT_TRUE(channel->GetBoardFlag(0));
  EXPECT_FALSE(channel->GetBoardFlag(9));
  channel->SetBoardFlag(8, false);
  EXPECT_FALSE(channel->GetBoardFlag(8));
}

TEST_F(ChannelTest, BoardSettingsNeedASlotAndFailOnTheBase) {
  BoardConfigRecord config;
  // The record holds one entry per output and the slot picks the entry, so this one applies only
  // to slot 1.
  config.outputs[1].videoFormat = 0x12;
  config.outputs[1].settings[0] = 1;
  EXPECT_FALSE(channel->ApplyBoardSettings(config));  // no slot
  // Without a slot nothing is taken from the record, and the format code keeps its unset value.
  EXPECT_EQ(channel->GetVideoFormatCode(), -1);
  channel->SetBoardSlot(1);
  // The base knows no option 17, 18 or 25 and no genlock, so the record never applies wholly.
  EXPECT_FALSE(channel->ApplyBoardSettings(config));
  // A false result does not mean that nothing changed: the settings the base knows have been
  // applied and stay, here the format and option 0.
  EXPECT_EQ(channel->GetVideoFormatCode(), 0x12);
  EXPECT_TRUE(channel->GetVideoOption(0));
  EXPECT_EQ(channel->GetBoardWordB(), 0);
}

struct ScanCase {
  int32_t format;
  bool interlaced;
  bool progressive;
};

class ScanMode : public ChannelTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanMode, FollowsTheFormatCode) {
  channel->SetVideoFormat(GetParam().format);
  EXPECT_EQ(channel->IsInterlaced(), GetParam().interlaced) << GetParam().format;
  EXPECT_EQ(channel->IsProgressive(), GetParam().progressive) << GetParam().format;
}

// Neither digit decides alone: 0x03 is progressive but 0x13 interlaced, and 0x02 is interlaced
// although it shares the high digit of 0x03.
INSTANTIATE_TEST_SUITE_P(Formats, ScanMode,
                         ::testing::Values(ScanCase{0x00, true, false}, ScanCase{0x02, true, false},
                                           ScanCase{0x03, false, true}, ScanCase{0x13, true, false},
                                           ScanCase{0x20, false, true}, ScanCase{0x31, false, true}));

TEST_F(ChannelTest, BoardQueriesOfTheBase) {
  std::string text;
  // The text is filled in even though the answer is false, so a caller can show it either way.
  EXPECT_FALSE(channel->GetBoardTypeText(&text));
  EXPECT_EQ(text, "Offline");
  EXPECT_FALSE(channel->GetBoardStatusText(&text));
  EXPECT_EQ(text, "N/A");
  EXPECT_EQ(channel->GetBoardKind(), kBoardKindBase);
  EXPECT_FALSE(channel->IsExternalBoard());
  EXPECT_FALSE(channel->IsBoardBackEnd());
  EXPECT_FALSE(channel->SetVideoStandard(0));
  // The base has no output size to report and answers -1.
  EXPECT_EQ(channel->GetOutputWidth(), -1);
  EXPECT_EQ(channel->GetReadbackPixelFormat(), kPixelFormatBGRA);
}

struct KindCase {
  int32_t kind;
  bool sdDocument;
  bool hd;
  bool supportsSd;
};

class KindRules : public ::testing::TestWithParam<KindCase> {};

// Both rules are static and work from the kind and the document, so no channel is needed.
TEST_P(KindRules, DecideDefinition) {
  FakeDocument document;
  document.standardDefinition = GetParam().sdDocument;
  EXPECT_EQ(CFrameBuffer::IsHighDefinitionKind(GetParam().kind, 0, &document), GetParam().hd);
  EXPECT_EQ(CFrameBuffer::SupportsStandardDefinitionKind(GetParam().kind, &document), GetParam().supportsSd);
}

// Kind 1 follows the document: high definition, or standard when the document is. Kind 4 stays
// high definition even with a standard document. Kinds 16 and 32 are high definition and support
// standard as well, while 2 and 8 support standard only.
INSTANTIATE_TEST_SUITE_P(Kinds, KindRules,
                         ::testing::Values(KindCase{1, false, true, false}, KindCase{1, true, false, true},
                                           KindCase{4, true, true, false}, KindCase{8, false, false, true},
                                           KindCase{16, false, true, true}, KindCase{32, false, true, true},
                                           KindCase{2, false, false, true}));

TEST_F(ChannelTest, NamedEventsStartInTheirStates) {
  // A timeout of 0 only polls the event. The playing event starts signalled, the other two do not.
  EXPECT_EQ(WaitForSingleObject(channel->GetPlayingEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(channel->GetAsyncStopEvent(), 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(channel->GetExtensionEvent(), 0), DWORD(WAIT_TIMEOUT));
  // Opens a second handle by name, which shows that the event is named after the channel's number
  // and that another holder of the name sees its changes.
  HANDLE same = OpenEvent(SYNCHRONIZE, FALSE, "FB1 Playing Event");
  ASSERT_NE(same, nullptr);
  channel->SetPlayingEvents(false, false);
  EXPECT_EQ(WaitForSingleObject(same, 0), DWORD(WAIT_TIMEOUT));
  channel->SetPlayingEvents(true, false);
  EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0);
  // The handle was opened by the test, so the test closes it.
  CloseHandle(same);
}

TEST_F(ChannelTest, MultiViewChangesOnlyWhileIdle) {
  channel->SetCueing(true);
  // Refused while the channel is cueing, so the test has to ask again once it is idle.
  channel->SetMultiView(true);
  EXPECT_FALSE(channel->IsChannelMultiView());
  channel->SetCueing(false);
  channel->SetMultiView(true);
  EXPECT_TRUE(channel->IsChannelMultiView());
}

TEST_F(ChannelTest, GoToFrameTellsPluginsAndAnswersTrue) {
  channel->SetNumber(3);
  EXPECT_TRUE(channel->GoToFrame(42));
  ASSERT_EQ(guard.events.frames.size(), 1u);
  EXPECT_EQ(guard.events.frames[0].kind, 1);
  // The event carries the number the channel has at the time of the call, not the one it was made
  // with.
  EXPECT_EQ(guard.events.frames[0].channel, 3);
  EXPECT_EQ(guard.events.frames[0].frame, 42);
}

TEST_F(ChannelTest, DisplayFramesFollowThePlayingFlag) {
  // Four different values, so each answer shows which field it came from.
  channel->SetCurrentFrame(10, false);
  channel->SetPlayFrame(20);
  channel->SetEndFrame(100);
  channel->SetPlayEndFrame(50);
  EXPECT_EQ(channel->GetDisplayFrame(), 10);
  EXPECT_EQ(channel->GetDisplayEndFrame(), 100);
  // The flag switches both answers together, from current and end frame to play frame and play end
  // frame.
  channel->SetPlaying(true);
  EXPECT_EQ(channel->GetDisplayFrame(), 20);
  EXPECT_EQ(channel->GetDisplayEndFrame(), 50);
  // With true the value goes to the play frame, and the current frame keeps its 10.
  channel->SetFrameOrPlayFrame(30, true);
  EXPECT_EQ(channel->GetPlayFrame(), 30);
  EXPECT_EQ(channel->GetCurrentFrame(), 10);
  EXPECT_EQ(channel->WaitTransportFrame(0), -1);  // no transport
}

TEST_F(ChannelTest, PlayLineWithoutLineOrMainFrameDeliversNothing) {
  EXPECT_FALSE(channel->PlayLine(false, nullptr));
  // The fixture's main frame has no receiver, so both ways of sending the line give up at once
  // instead of waiting.
  CFrameBuffer::PlayLineRequest line;
  EXPECT_FALSE(channel->PlayLine(false, &line));  // no receiver: nothing to wait for
  EXPECT_FALSE(channel->PlayLine(true, &line));
}

TEST_F(ChannelTest, PostedPlayLineWaitsForTheMainFramesEnd) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  frame.receiver = hub.AddReceiver("main frame");
  int number = 0;
  int blockChannel = 0;
  hub.SetHandler(frame.receiver, kMsgPlayLine, [&](Message& m) {
    number = int(m.wParam);
    auto* block = m.block.Get<CFrameBuffer::PlayLineBlock>();
    // Three outcomes can be told apart: 0 if the handler never ran, -1 if the block was missing,
    // otherwise the channel's number.
    blockChannel = block ? block->channel : -1;
    // This is the signal the posted call waits for; a handler that takes the block has to set it
    // when the line is done.
    if (block) SetEvent(block->event);
    return LRESULT(1);
  });
  CFrameBuffer::PlayLineRequest line;
  line.number = 7;
  // The test pumps nothing itself, so the message has to be handled within this call.
  EXPECT_TRUE(channel->PlayLine(false, &line));
  SetMessageHub(nullptr);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(blockChannel, 1);
}

TEST_F(ChannelTest, UnhandledPlayLineReleasesTheWaiter) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  frame.receiver = hub.AddReceiver("main frame");  // no handler for the line
  CFrameBuffer::PlayLineRequest line;
  // No handler sets the event here, yet the call must come back. It still answers true, so true
  // does not prove that a line was played.
  EXPECT_TRUE(channel->PlayLine(false, &line));
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing
