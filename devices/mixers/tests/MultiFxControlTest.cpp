// The Multi FX panel: the lane check boxes and their refusals, the mixer-layer command, the message
// list, the panel file (and the files Recall refuses), and two lanes on two memory channels held at
// one gate and started together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

#include "devices/mixers/MultiFxControl.h"
#include "devices/mixers/SDMixerLib.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/tests/ChannelFakes.h"
#include "playout/tests/FrameConsumer.h"
#include "scene/NodeAnimation.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"

namespace kesto::channel_testing {
namespace {

// A text window of the scene that tells when it was activated, and whether a context was current then.
class TextWindowProbe : public CPrimitive, public ITextWindowElement {
public:
  TextWindowProbe() { kind = KindTextWindow; }
  int32_t GetTextWindowKind() const override { return 0; }
  void ClearThreadData() override {}
  void UpdateScrollBars() override {
    ++activated;
    withContext = wglGetCurrentContext() != nullptr;
  }
  int activated = 0;
  // Holds the answer of the latest call only, so it speaks for every call only together with a
  // count of 1.
  bool withContext = false;
};

using kesto::testing::WaitUntil;
namespace fs = std::filesystem;
constexpr int32_t kProgressiveFormat = 0x20;
// Frames count from 0, so the last key and the end frame are kFrames - 1 = 5.
constexpr int32_t kFrames = 6;

// Answers the panel without any user interface and records what it was told, so that tests can
// compare the texts and their order.
class PanelHost : public IMultiFxHost {
public:
  bool HasChannels() const override { return true; }
  CFrameBuffer* Channel(int32_t number) const override {
    // Channel numbers start at 1; 0 or a number past the list gives null, which is how a test
    // makes a channel missing.
    return number >= 1 && size_t(number) <= channels.size() ? channels[size_t(number - 1)] : nullptr;
  }
  bool LoadMessageAsImage(CFrameBuffer&, const std::string& text, uint8_t) override {
    loaded.push_back(text);
    return true;
  }
  // Depends on the channel number alone, so a change to the scene does not show in it.
  uint32_t SceneSignature(CFrameBuffer& channel) override { return uint32_t(channel.GetNumber()); }
  void ShowStatus(const std::string& text) override { status.push_back(text); }
  int AskOkCancel(const std::string& text) override {
    asked.push_back(text);
    // Every question is answered with OK; a test that expects no question has to look at asked.
    return IDOK;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  std::vector<CFrameBuffer*> AllChannels() const override { return channels; }
  std::vector<CFrameBuffer*> channels;
  std::vector<std::string> loaded, status, asked, errors;
};

// Each test starts with a present SD mixer, an empty host and a fresh panel; channels are added by
// the test that needs them.
class MultiFxControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetMainSDMixer(&mixer, true);
    // The process id keeps test processes that run at the same time out of each other's files.
    folder = fs::temp_directory_path() / ("multifx-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The order matters: the panel goes while its host and channels still exist, and the consumers
    // stop before the channels they were given as plain pointers are destroyed. The views go last,
    // after the channels attached to them.
    panel.reset();
    for (auto& consumer : consumers) consumer->Stop();
    channels.clear();
    plain.clear();
    ReleaseContexts();
    views.clear();
    SetMainSDMixer(nullptr, false);
    fs::remove_all(folder);
  }
  // Builds a channel that can really play: a view, a format, a memory board, a scene moving over
  // frames 0 to 5, and a consumer that takes its frames. The fixture owns it; the caller and the
  // host get plain pointers.
  CFrameBufferMemory* AddChannel() {
    views.push_back(std::make_unique<FakeCanvasView>(64, 64));
    if (!manager.canvas) manager.canvas = views.front().get();
    manager.highest = int32_t(channels.size());
    auto channel = std::make_unique<CFrameBufferMemory>(&manager, 8);
    channel->AttachView(views.back().get());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(channel->SetVideoFormat(kProgressiveFormat));
    EXPECT_TRUE(channel->InitBoard(0, nullptr, false));
    PutQuadScene(*channel, 0x00FF00, "moving", -1, -1, 0, 1);
    CNode* node = channel->GetSceneGraph()->FindNodeByName("moving");
    node->GetAnimation()->SetDuration(kFrames);
    node->SetKey(0, 0, 0.0, 0, true);
    node->SetKey(0, kFrames - 1, 1.0, 0, true);
    channel->SetEndFrame(kFrames - 1);
    channel->SetCurrentFrame(0, false);
    consumers.push_back(std::make_unique<kesto::testing::FrameConsumer>());
    consumers.back()->Start(channel.get());
    host.channels.push_back(channel.get());
    // Only the owning pointer moves, so the addresses given to the host and the consumer stay
    // valid, also when the vector grows.
    channels.push_back(std::move(channel));
    return channels.back().get();
  }

  // A channel that is never started.
  CFrameBuffer* PlainChannel() {
    // Not entered in the host's list; the test does that itself.
    plain.push_back(std::make_unique<CFrameBufferMemory>(&manager, 8));
    return plain.back().get();
  }

  CSDMixerLib mixer;  // present, never loaded: the panel only asks whether there is one
  FakeManager manager;
  PanelHost host;
  std::vector<std::unique_ptr<FakeCanvasView>> views;
  std::vector<std::unique_ptr<CFrameBufferMemory>> channels, plain;
  std::vector<std::unique_ptr<kesto::testing::FrameConsumer>> consumers;
  // Declared after the host, whose reference it takes, so it is built later and destroyed earlier.
  std::unique_ptr<CMultiFxControl> panel = std::make_unique<CMultiFxControl>(host);
  fs::path folder;
};

TEST_F(MultiFxControlTest, LaneChecksAreRefusedWithoutTheirChannelOrTheMixer) {
  host.channels = {PlainChannel()};  // FB1 only
  EXPECT_FALSE(panel->OnLaneCheck(2, true));
  ASSERT_TRUE(panel->OnLaneCheck(1, true));
  EXPECT_EQ(panel->currentLane, 1);
  EXPECT_EQ(panel->Lane(1).currentSlot, 0);
  EXPECT_EQ(panel->Lane(1).effectSlots[0].mixerInput, 1);
  EXPECT_EQ(panel->Lane(2).effectSlots[1].mixerInput, 2);
  // The same channel stands in both places: FB2 now exists, and the next refusal can only come
  // from the missing mixer.
  host.channels.push_back(host.channels[0]);
  SetMainSDMixer(&mixer, false);
  EXPECT_FALSE(panel->OnLaneCheck(2, true));
  // Both refusals in order; the accepted check of lane 1 between them adds no error.
  EXPECT_EQ(host.errors, (std::vector<std::string>{"FB2 does not exist", "Cannot use both FBs on systems without SD Mixer"}));
  SetMainSDMixer(&mixer, true);
  ASSERT_TRUE(panel->OnLaneCheck(2, true));
  // The other lane stands at its in slot: this one starts at its out slot.
  EXPECT_EQ(panel->Lane(2).currentSlot, 1);
  std::vector<std::string> names;
  for (const auto& row : panel->TimeLine()) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"FB1 In", "FB1 Out", "FB2 In", "FB2 Out"}));

  panel->OnContextCommand(CMultiFxControl::kLane1Out, CMultiFxControl::kCmdMixerLayer);
  // The command went to lane 1 only, but lane 2 is read as well: the two lanes must not end up on
  // the same mixer input.
  EXPECT_EQ(panel->Lane(1).effectSlots[1].mixerInput, 1);
  EXPECT_EQ(panel->Lane(2).effectSlots[0].mixerInput, 2);
  panel->OnContextCommand(CMultiFxControl::kLane2In, CMultiFxControl::kCmdFirstFrame);
  EXPECT_FALSE(panel->Lane(2).effectSlots[0].firstFrame);
}

TEST_F(MultiFxControlTest, SaveRecallAndRefuseAForeignOrShortFile) {
  host.channels = {PlainChannel()};
  ASSERT_TRUE(panel->OnLaneCheck(1, true));
  panel->Lane(1).effectSlots[1].offset = 12;
  panel->messages = {"104", "clip.msg"};
  panel->listEdit = "7";
  panel->OnListAdd();
  panel->listEdit = "8";
  // With row 0 selected, "8" goes in front of "7". The saved order 8, 7 differs from the order of
  // adding, so the recall below also proves that order is kept.
  panel->listSelection = 0;
  panel->OnListAdd();  // before the selected row
  panel->useList = true;
  const std::string path = (folder / "lanes.kst").string();
  ASSERT_TRUE(panel->Save(path));

  // A second panel, so the values can only come from the file and not from the panel that saved
  // it.
  CMultiFxControl read(host);
  ASSERT_TRUE(read.Recall(path));
  EXPECT_TRUE(read.Lane(1).on);
  EXPECT_EQ(read.Lane(1).effectSlots[1].offset, 12);
  EXPECT_EQ(read.messages[1], "clip.msg");
  EXPECT_EQ(read.messageList, (std::vector<std::string>{"8", "7"}));
  EXPECT_TRUE(read.useList);
  EXPECT_EQ(read.currentLane, 1);

  std::vector<char> bytes(fs::file_size(path));
  std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  std::vector<char> foreign = bytes;
  // Byte 2 is the low byte of the second 16-bit word: 4660 is 0x1234, so 0x34 becomes 0x35 and the
  // word reads 4661.
  foreign[2] = 0x35;  // the second word is not 4660
  const std::string foreignPath = (folder / "foreign.kst").string(), shortPath = (folder / "short.kst").string();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before Recall opens it.
  std::ofstream(foreignPath, std::ios::binary).write(foreign.data(), std::streamsize(foreign.size()));
  // The start of the file is intact and only the last 3 bytes are gone, so this one must be
  // refused for its length.
  std::ofstream(shortPath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 3));
  CMultiFxControl other(host);
  // A marker: a refused file must leave the panel untouched, even where its beginning could be
  // read. Lane 1, on in the file, has to stay off for the same reason.
  other.messages[0] = "kept";
  host.errors.clear();
  EXPECT_FALSE(other.Recall(foreignPath));
  EXPECT_FALSE(other.Recall(shortPath));
  EXPECT_EQ(other.messages[0], "kept");
  EXPECT_FALSE(other.Lane(1).on);
  EXPECT_EQ(host.errors, (std::vector<std::string>{"Error reading message " + foreignPath,
                                                   "Error reading message " + shortPath}));
}

// Follows one take from OnRead, which cues both lanes and holds them, to OnPlay, which lets them
// go and moves the panel on to its next state.
TEST_F(MultiFxControlTest, TwoLanesOnTwoChannelsStartTogether) {
  ASSERT_TRUE(DiscoverGL());
  manager.current = 1;
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  ASSERT_TRUE(panel->OnLaneCheck(1, true));
  ASSERT_TRUE(panel->OnLaneCheck(2, true));
  panel->messages = {"10", "20"};
  panel->messageList = {"30"};
  panel->listSelection = 0;
  panel->useList = true;
  ASSERT_TRUE(panel->OnRead());
  ASSERT_TRUE(panel->HasPlay());
  // Just the first message is loaded, neither "20" nor the list's "30".
  EXPECT_EQ(host.loaded, std::vector<std::string>{"10"});
  EXPECT_EQ(host.status.back(), CMultiFxControl::kPreloadStatus);
  // Both cued and held at the gate: neither has shown a frame.
  EXPECT_EQ(a->GetRenderedCount(), 0);
  EXPECT_EQ(b->GetRenderedCount(), 0);
  // Refers into the play, which the panel gives up in OnPlay, so the elements are checked before
  // that call.
  const std::vector<CSyncData>& lanes = panel->Play()->Elements();
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(lanes[0].mixerInput, 1);
  EXPECT_EQ(lanes[1].mixerInput, 2);

  panel->OnPlay();
  EXPECT_FALSE(panel->HasPlay());
  EXPECT_FALSE(a->IsMultiEffectTake());
  // The host would have answered a question with OK and the take would still have run; only this
  // check reveals one.
  EXPECT_TRUE(host.asked.empty());
  for (auto& consumer : consumers) {
    // The frames arrive at the consumer on their own time, so the count is polled rather than read
    // once.
    ASSERT_TRUE(WaitUntil([&] { return consumer->Count() >= size_t(kFrames); }));
    EXPECT_EQ(consumer->Frames().front(), 0);
  }
  // Exactly six: no frame was drawn while cueing, twice, or past the end.
  EXPECT_EQ(a->GetRenderedCount(), kFrames);
  EXPECT_EQ(b->GetRenderedCount(), kFrames);
  // Lane 1 goes out, lane 2 comes in and becomes the current lane.
  EXPECT_EQ(panel->Lane(1).currentSlot, 1);
  EXPECT_EQ(panel->Lane(2).currentSlot, 0);
  EXPECT_EQ(panel->currentLane, 2);
  EXPECT_EQ(panel->focusControl, CMultiFxControl::kLane2Message);
  // The list stood at its last row: its selection goes and Use List switches off.
  EXPECT_EQ(panel->listSelection, -1);
  EXPECT_FALSE(panel->useList);
}

TEST_F(MultiFxControlTest, TestAndScrubShowTheLanesFramesTogether) {
  ASSERT_TRUE(DiscoverGL());
  manager.current = 1;
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  ASSERT_TRUE(panel->OnLaneCheck(1, true));
  ASSERT_TRUE(panel->OnLaneCheck(2, true));
  panel->Lane(2).effectSlots[1].offset = 2;  // lane 2 stands at its out slot, two frames later
  // Without effects each lane runs its scene's length from its offset.
  EXPECT_EQ(panel->OnTest(), kFrames + 2);
  // The last frame of the common time line, on each lane's own time.
  EXPECT_EQ(a->GetCurrentFrame(), kFrames + 1);
  // The common line has 8 frames, so its last is 7. Lane 1 has offset 0 and stands at 7, past its
  // own end; lane 2 began at 2 and stands at 7 - 2 = 5.
  EXPECT_EQ(b->GetCurrentFrame(), kFrames - 1);
  panel->OnScrub(3);
  EXPECT_EQ(a->GetCurrentFrame(), 3);
  // The same offset again: 3 - 2 = 1.
  EXPECT_EQ(b->GetCurrentFrame(), 1);
  EXPECT_FALSE(panel->HasPlay());
}

// Hiding the panel gives every channel's scene its text windows back, each in a current context.
TEST_F(MultiFxControlTest, HidingActivatesTheTextWindowsOfEveryChannel) {
  ASSERT_TRUE(DiscoverGL());
  CFrameBufferMemory* first = AddChannel();
  CFrameBufferMemory* second = AddChannel();
  // Plain pointers for reading the results; the test deletes neither probes nor nodes, and the
  // channels with their scenes live until TearDown.
  std::vector<TextWindowProbe*> probes;
  for (CFrameBufferMemory* channel : {first, second}) {
    auto* probe = new TextWindowProbe();
    CSceneGraph* graph = channel->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    graph->AddNode(new CNode(probe, graph, true), nullptr, -1, false);
    probes.push_back(probe);
  }
  // Only lane 1 is switched on, so the second channel's probe shows that hiding reaches channels
  // without an active lane.
  ASSERT_TRUE(panel->OnLaneCheck(1, true));
  panel->OnHide();
  for (TextWindowProbe* probe : probes) {
    EXPECT_EQ(probe->activated, 1);
    EXPECT_TRUE(probe->withContext);
  }
  EXPECT_EQ(wglGetCurrentContext(), nullptr) << "the panel left a context current";
}

}  // namespace
}  // namespace kesto::channel_testing
