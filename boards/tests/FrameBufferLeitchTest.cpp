// The Leitch output channel on emulated Leitch boards: the channel found by board discovery plays the
// road's message through the renderer's rings to air, stills go into the framestore on air on SD and
// HD, an abort ends the waits for free input slots, and the board settings (formats, rates, queue
// limits, board swaps) follow the board.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <thread>

#include "boards/BoardChannels.h"
#include "boards/leitch/FrameBufferLeitch.h"
#include "boards/leitch/LeitchConfigDlg.h"
#include "boards/zirn/SabrConfigPages.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "outside/leitch/LeitchEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

namespace le = leitch_emulator;
using channel_testing::PutQuadScene;

// Both constants name one colour in two byte orders. The scene takes 0xRRGGBB, while Rgb puts the
// first byte of a pixel, red, lowest, so 0x0000FF in the scene is read back as 0xFF0000.
constexpr uint32_t kQuadBlue = 0x0000FF;  // the quad's colour as the scene takes it
constexpr uint32_t kBlue = 0xFF0000;      // blue as Rgb reads it, red in the low byte

// The on-air pixel at (x, y) from the top as RGB (red in the low byte), alpha dropped.
uint32_t Rgb(const le::Frame& frame, int x, int y) {
  // A point outside the frame yields a value that is near none of the colours these tests expect.
  // An empty or too small frame therefore fails the colour check instead of passing as black.
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
  // Rows are packed without padding at four bytes a pixel: (360, 288) in a 720-wide frame starts
  // at byte (288 * 720 + 360) * 4 = 830880.
  const uint8_t* p = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// What the framestore on air holds now (a still is written into it directly).
le::Frame OnAirStore(int board) {
  // Channel, framestore and line offset come from one snapshot, so the three belong together even
  // if the board moves on to another framestore in between.
  const le::OnAir now = le::CurrentOnAir(board);
  return le::Framestore(board, now.channel, now.framestore, now.lineOffset);
}

// Colours within the tolerance of the board's video-range conversion.
bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
  // Each of the three colour bytes is compared by itself and the top byte is ignored. 0xFF0000
  // against 0xFA0305 differs by 5, 3 and 5, which is near at the default 6 but not at 4. The bytes
  // are widened to int so that a difference can go negative.
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Serves the manager made in Discover, and lends its view to the channels made in Own as well. The
// main frame records splash texts and stream errors for the tests to read.
class LeitchHost : public IChannelManagerHost {
public:
  IChannelView* GetCanvasView() override { return &view; }
  IChannelMainFrame* GetMainFrame() override { return &frame; }
  channel_testing::FakeCanvasView view{64, 64};
  channel_testing::FakeMainFrame frame;
};

// Passes the four Mako questions on to the Leitch discovery object; whatever else the interface
// offers keeps its base class behaviour.
class LeitchDiscovery : public IBoardDiscoveryHost {
public:
  int32_t GetMakoBoardCount() override { return mako.GetMakoBoardCount(); }
  bool QueryMakoBoard(int32_t index, uint32_t* identity) override { return mako.QueryMakoBoard(index, identity); }
  std::string GetMakoVersionText() override { return mako.GetMakoVersionText(); }
  void FinishMakoSetup() override { mako.FinishMakoSetup(); }
  CLeitchBoardDiscovery mako;
};

// A test calls Boards first, then gets a channel either through Discover, the program's own path,
// or through Own, which opens a given board directly. Members are destroyed in reverse order, so
// the host, prompt and fake manager outlive the channels that use them.
class FrameBufferLeitchTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    // A fatal failure here makes gtest skip the test body, so no test runs without GL; TearDown
    // still runs.
    ASSERT_TRUE(channel_testing::DiscoverGL());
  }
  void TearDown() override {
    // Channels go before the renderers, because they hold raw pointers to them, and the GL
    // contexts go after both. The emulator is reset and its library unloaded last, when no channel
    // or renderer is left to call into it.
    own.clear();
    manager.reset();
    channels.reset();
    ReleaseAllLeitchRenderers();
    channel_testing::ReleaseContexts();
    // The prompt is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    SetPrompt(nullptr);
    unsetenv("KESTO_LEITCH_BOARDS");
    le::Reset();
    DynamicLibrary::SetLibraryFolder({});
    UnloadLeitchLibraryForTesting();
  }

  // Takes one library standard per board, separated by commas: "625,625" gives boards 0 and 1. It
  // can be called again within a test, since it overwrites the variable and drops the loaded
  // library so that the next use loads it from the emulator's folder.
  void Boards(const char* standards) {
    setenv("KESTO_LEITCH_BOARDS", standards, 1);
    le::Reset();
    // Fields run by themselves from here on; a test that needs the output to stand still turns
    // manual fields on after this call.
    le::ManualFields(false);
    DynamicLibrary::SetLibraryFolder(KESTO_LEITCH_LIB_DIR);
    UnloadLeitchLibraryForTesting();
  }

  // The board's channel as the program finds it: discovery over the Leitch library, the factory
  // making kind 32.
  CFrameBufferLeitch* Discover() {
    // The old manager and its channels go before the BoardChannels object they were made with is
    // replaced, the same order as in TearDown.
    manager.reset();
    channels = std::make_unique<BoardChannels>();
    manager = std::make_unique<CFrameBufferMgr>(&host, &discovery);
    manager->DiscoverBoards();
    // The highest number is itself a channel, hence <=. A number without a channel gives a null
    // pointer, which dynamic_cast passes through as null, so gaps are skipped. The first Leitch
    // channel found is returned; the manager keeps owning it.
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber(); ++n)
      if (auto* leitch = dynamic_cast<CFrameBufferLeitch*>(manager->GetChannel(n).get())) return leitch;
    return nullptr;
  }
  // Opens the board without discovery and keeps the channel in `own`; the returned pointer is good
  // until that entry is released or cleared.
  CFrameBufferLeitch* Own(int32_t board) {
    fakeManager.canvas = &host.view;
    own.push_back(std::make_unique<CFrameBufferLeitch>(&fakeManager, 2));
    const int32_t devices[] = {board};
    // EXPECT is used because ASSERT can return only from a void function. A failed InitBoard is
    // thus reported, but the channel is still handed back.
    EXPECT_TRUE(own.back()->InitBoard(1, devices, false));
    return own.back().get();
  }

  ScriptedPrompt prompt;
  LeitchHost host;
  LeitchDiscovery discovery;
  channel_testing::FakeManager fakeManager;
  std::unique_ptr<BoardChannels> channels;
  std::unique_ptr<CFrameBufferMgr> manager;
  std::vector<std::unique_ptr<CFrameBufferLeitch>> own;
};

// Follows a message the whole way: discovery makes the channel, an eight-frame animation is
// played, and the frame left on air is read from the emulator.
TEST_F(FrameBufferLeitchTest, ThePlayedMessageReachesAirOnTheDiscoveredBoard) {
  Boards("625");
  CFrameBufferLeitch* leitch = Discover();
  ASSERT_NE(leitch, nullptr) << "no Leitch channel was made for the board";
  EXPECT_EQ(leitch->GetBoardIndex(), 0);
  EXPECT_EQ(leitch->GetVideoStandard(), 1) << "the channel follows the board's 625-line standard";
  EXPECT_EQ(leitch->GetOutputWidth(), 720);
  EXPECT_EQ(leitch->GetOutputHeight(), 576);
  PutQuadScene(*leitch, kQuadBlue, "moving");
  CSceneGraph* graph = leitch->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = graph->FindNodeByName("moving");
  ASSERT_NE(node, nullptr);
  constexpr int32_t kFrames = 8;
  node->GetAnimation()->SetDuration(kFrames);
  ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
  // Frames count from 0, so the last key of an 8-frame duration sits on frame 7.
  ASSERT_TRUE(node->SetKey(0, kFrames - 1, 1.0, 0, true));
  // Frames that went on air during setup must not satisfy the wait below, so only growth beyond
  // this count matters.
  const size_t before = le::OnAirHistory(0).size();

  ASSERT_TRUE(leitch->CueOrPlay(false, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return le::OnAirHistory(0).size() > before; })) << "no frame went on air";
  // Both the scene manager and the channel must have finished; before that, the frame on air could
  // still change under the checks.
  ASSERT_TRUE(WaitUntil([&] { return !leitch->GetOutputSceneManager()->IsPlaying() && !leitch->IsPlaying(); }));
  const le::Frame output = le::FrameOnAir(0);
  ASSERT_EQ(output.height, 576);
  // (360, 288) is the centre of the 720x576 picture. Rows 288 and 289 are neighbours and so belong
  // to different fields; a picture written to one field alone would fail one of the two checks.
  EXPECT_TRUE(Near(Rgb(output, 360, 288), kBlue)) << std::hex << Rgb(output, 360, 288);
  EXPECT_TRUE(Near(Rgb(output, 360, 289), kBlue)) << "both fields carry the picture";
  EXPECT_TRUE(prompt.Asked().empty());
}

// The renderer's event worker reports a late frame: the channel's stream error reaches the main frame;
// other kinds are refused.
TEST_F(FrameBufferLeitchTest, ALateFrameReachesTheMainFrameAsTheChannelsStreamError) {
  Boards("625");
  CFrameBufferLeitch* leitch = Discover();
  ASSERT_NE(leitch, nullptr);
  // The callback is called directly, with the channel as its context pointer. The 7 must come back
  // in the main frame's record, paired with the channel's number.
  EXPECT_EQ(CFrameBufferLeitch::OnFrameEvent(7, kFrameLate, leitch), 0);
  ASSERT_EQ(host.frame.streamErrors.size(), 1u);
  EXPECT_EQ(host.frame.streamErrors[0], std::make_pair(int32_t(7), leitch->GetNumber()));
  EXPECT_EQ(CFrameBufferLeitch::OnFrameEvent(7, 3, leitch), kLtvInvalidArg);
  EXPECT_EQ(CFrameBufferLeitch::OnFrameEvent(7, kFrameLate, nullptr), kLtvPointer);
  // Still one record: neither the unknown kind nor the null context reached the main frame.
  EXPECT_EQ(host.frame.streamErrors.size(), 1u);
}

// The boot of each discovered board is said on the splash screen.
TEST_F(FrameBufferLeitchTest, TheBoardsBootIsShownOnTheSplashScreen) {
  Boards("625");
  ASSERT_NE(Discover(), nullptr);
  // The operator's text counts boards from 1, so board index 0 is shown as Board 1.
  EXPECT_EQ(host.frame.splash, std::vector<std::string>{"Booting SD/HD Board 1"});
}

// A still of a quad over the top half, on a board of that standard, reaches the framestore on air
// top side up; the output frame reads it back and a clear blackens it.
void ExpectStill(FrameBufferLeitchTest* test, CFrameBufferLeitch* leitch, int width, int height) {
  (void)test;
  // A fatal failure in this helper ends only the helper, not the calling test, so the tests call
  // it as their last step.
  ASSERT_NE(leitch, nullptr);
  ASSERT_EQ(leitch->GetOutputHeight(), height);
  // The scene's y axis points up: the quad spans x from -1 to 1 and y from 0 to 1, which is the
  // upper half.
  PutQuadScene(*leitch, kQuadBlue, "still", -1, 0, 1, 1);
  EXPECT_FALSE(leitch->DownloadAnimation(nullptr, nullptr)) << "a still always answers false";
  const le::Frame output = OnAirStore(0);
  ASSERT_EQ(output.height, height);
  // The samples lie in the middle of each half, rows 144 and 432 on a 576-line board. A picture
  // stored upside down would swap blue and black and fail both checks.
  EXPECT_TRUE(Near(Rgb(output, width / 2, height / 4), kBlue)) << std::hex << Rgb(output, width / 2, height / 4);
  EXPECT_TRUE(Near(Rgb(output, width / 2, height * 3 / 4), 0)) << "the bottom half stays black";
  std::vector<uint8_t> read(size_t(width) * size_t(height) * 4, 0xAB);
  ASSERT_EQ(leitch->GetOutgoingFrame(read.data()), read.data());
  ASSERT_TRUE(leitch->ClearOutput(0));
  EXPECT_TRUE(Near(Rgb(OnAirStore(0), width / 2, height / 4), 0)) << "cleared";
  // With no buffer passed in, the call must still answer with a frame rather than null.
  EXPECT_NE(leitch->GetOutgoingFrame(nullptr), nullptr);
}

TEST_F(FrameBufferLeitchTest, AStillGoesIntoTheFramestoreOnAirTopSideUpOnSd) {
  Boards("625");
  ExpectStill(this, Discover(), 720, 576);
}

// Standard 150 gives a 1920x1080 raster, so the same checks sample rows 270 and 810.
TEST_F(FrameBufferLeitchTest, AStillGoesIntoTheFramestoreOnAirTopSideUpOnHd) {
  Boards("150");
  ExpectStill(this, Discover(), 1920, 1080);
}

TEST_F(FrameBufferLeitchTest, FormatsMapToLibraryStandardsBothWays) {
  struct Case {
    int32_t standard;
    int32_t code;
  };
  // These pairs hold in both directions, except the last: 324 has no format code, answers -1, and
  // is left out of the way back.
  const Case read[] = {{150, 0x312}, {159, 0x212}, {160, 0x112}, {225, 0x632}, {224, 0x732}, {223, 0x832},
                       {350, 0x323}, {359, 0x223}, {360, 0x123}, {525, 0x210}, {625, 0x311}, {324, -1}};
  for (const Case& c : read) {
    EXPECT_EQ(LeitchStandardToFormatCode(c.standard), c.code) << c.standard;
    if (c.code >= 0) {
      EXPECT_EQ(LeitchFormatCodeToStandard(c.code), c.standard) << c.code;
    }
  }
  // The short codes 0 to 3 are accepted on the way in but are not what the other direction gives:
  // code 0 means 525, while 525 answers 0x210. Unknown codes answer -1.
  const Case plain[] = {{525, 0}, {625, 1}, {159, 2}, {359, 3}, {-1, 4}, {-1, 0x999}};
  for (const Case& c : plain) EXPECT_EQ(LeitchFormatCodeToStandard(c.code), c.standard) << c.code;

  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  EXPECT_FLOAT_EQ(leitch->GetFrameRate(), 25.0f);
  EXPECT_FALSE(leitch->IsHighDefinition());
  // Code 3 becomes standard 359, which the renderer then reports as running. Reading the format
  // back gives the long code 0x223, not the 3 that was set.
  ASSERT_TRUE(leitch->SetVideoFormat(3));
  int32_t running = 0;
  ASSERT_GE(leitch->GetRenderer()->GetVideoStandard(&running), 0);
  EXPECT_EQ(running, 359);
  EXPECT_TRUE(leitch->IsHighDefinition());
  EXPECT_NEAR(leitch->GetFrameRate(), 59.94f, 0.01f);
  // The refusal must leave the running format alone, which the 0x223 read back below confirms.
  EXPECT_FALSE(leitch->SetVideoFormat(4)) << "a code without a library standard is refused";
  int32_t code = 0;
  ASSERT_TRUE(leitch->GetVideoFormat(&code));
  EXPECT_EQ(code, 0x223);
  // 27 is 1 + 2 + 8 + 16, bits 0, 1, 3 and 4: the same source indices that read back unchanged in
  // the genlock test below.
  EXPECT_EQ(leitch->GetGenlockSourceMask(), 27);
  std::string text;
  EXPECT_TRUE(leitch->GetBoardTypeText(&text));
  EXPECT_EQ(text, "Mako");
  EXPECT_EQ(leitch->GetCaptionSuffix(), " Graphics 1");
  EXPECT_TRUE(leitch->SupportsVideoInput()) << "the emulated board has video inputs";
}

TEST_F(FrameBufferLeitchTest, GenlockSourcesAndOptionsGoToTheBoard) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  struct Case {
    int32_t index;
    int32_t read;  // the index read back
  };
  // Setting answers true even for the indices 2 and 9, which read back as -1. Index 2 comes right
  // after 4, so the -1 also shows that the earlier source is not simply kept.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{2, -1}, Case{9, -1}}) {
    ASSERT_TRUE(leitch->SetGenlockSource(c.index)) << c.index;
    // Starts at a value no case expects, so a call that answers true without writing the source is
    // caught.
    int32_t source = 99;
    ASSERT_TRUE(leitch->GetGenlockSource(&source));
    EXPECT_EQ(source, c.read) << c.index;
  }
  le::ClearJournal();
  // Two separate option numbers switch the layer, both with value 1: option 3 sends mix effect 0
  // and option 2 sends 3. The journal was cleared first, so exactly these two calls are counted.
  EXPECT_TRUE(leitch->SetVideoOption(3, 1));
  EXPECT_TRUE(leitch->SetVideoOption(2, 1));
  const auto effects = le::JournalOf("LtvMixSetMixEffects");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].args.at(0), 0) << "video-in layer on";
  EXPECT_EQ(effects[1].args.at(0), 3) << "video-in layer off";
  EXPECT_TRUE(leitch->SetVideoOption(17, 5));
  EXPECT_TRUE(leitch->SetVideoOption(18, 7));
  EXPECT_FALSE(leitch->SetVideoOption(40, 1));
}

// The dialog as an operator works it: the spin edit dragged, two boxes changed, then OK or Cancel.
class OperatorAtTheDialog : public ILeitchSettingsDialog {
public:
  // The controls are changed before the Cancel branch is taken, so a cancelled run proves that
  // edits stay in the dialog until OnOK writes them to the settings.
  bool Run(void*, LeitchSettings* settings) override {
    CLeitchConfigDlg dialog(settings);
    fromPage = dialog.OnInitDialog();
    // Copied before any change, so the test can see what the dialog took from the page.
    shown = dialog.controls;
    dialog.OnVerticalAdjustChange(dragTo);
    dialog.controls.quality = !dialog.controls.quality;
    dialog.controls.pbo = false;
    dialog.controls.reverse = true;
    if (!ok) return false;
    dialog.OnOK();
    return true;
  }
  bool GetReverseAssignment() const override { return reverse; }
  void SetReverseAssignment(bool on) override { reverse = on; }

  bool ok = true;
  double dragTo = 7.0;
  bool reverse = false;
  bool fromPage = false;
  CLeitchConfigDlg::Controls shown;
};

// An odd line count goes to the even one below, for negative values too: 7 gives 6 and -7 gives
// -8. A small negative fraction does not pull the value down a pair: -0.5 gives 0, not -2.
TEST(LeitchConfigDlg, TheVerticalAdjustKeepsEvenLinesTowardTheLowerOne) {
  const std::pair<double, int> cases[] = {{7, 6}, {-7, -8}, {5, 4}, {-3, -4}, {6.9, 6}, {-0.5, 0}, {126, 126}};
  for (auto [dragged, stored] : cases) EXPECT_EQ(CLeitchConfigDlg::EvenLines(dragged), stored) << dragged;
  // Each box stands for its bit, some set when ticked and some when clear; other bits stay.
  const uint32_t options = (1u << 1) | (1u << 11) | (1u << 12) | (1u << 20);
  const CLeitchConfigDlg::Controls c = CLeitchConfigDlg::FromOptions(options, false);
  EXPECT_TRUE(c.inverted && c.shader && !c.pbo && !c.quality && c.fill && c.key);
  // Controls that were not touched must give back the same bits, including those that no box
  // stands for.
  EXPECT_EQ(CLeitchConfigDlg::ToOptions(c, options), options);
  CLeitchConfigDlg::Controls changed = c;
  changed.fill = false;
  changed.shader = false;
  // Clearing fill sets bit 9, while clearing shader clears bit 11, so 0x101802 becomes 0x101202.
  EXPECT_EQ(CLeitchConfigDlg::ToOptions(changed, options), (options | (1u << 9)) & ~(1u << 11));
}

// The board slots with one Leitch channel on slot 0.
class LeitchSlot : public ISabrBoardSlots {
public:
  // Shares ownership of the channel, which therefore lives at least as long as this object.
  explicit LeitchSlot(std::shared_ptr<CFrameBuffer> channel) : m_channel(std::move(channel)) {}
  // Channel numbers count from 1 and slots from 0, so number 1 and slot 0 are the same channel.
  std::shared_ptr<CFrameBuffer> ChannelNumber(int number) override { return number == 1 ? m_channel : nullptr; }
  std::shared_ptr<CFrameBuffer> ChannelOnSlot(int slot) override { return slot == 0 ? m_channel : nullptr; }
  int BoardCount() override { return 1; }
  int CurrentChannelSlot() override { return 0; }
  bool SlotSupportsSD(int) override { return true; }
  bool SlotSupportsHD(int) override { return true; }
  bool SlotKind(int, int* kind, int* index) override {
    *kind = 32, *index = 0;
    return true;
  }
  bool IsEditingOnOutput() override { return false; }

private:
  std::shared_ptr<CFrameBuffer> m_channel;
};

TEST_F(FrameBufferLeitchTest, AdvancedSettingsFromTheSettingsPageReachThePageAndTheChannel) {
  Boards("625");
  Own(0);
  // The page reaches channels through shared pointers, so ownership moves out of `own`. The
  // release leaves a null entry behind, which pop_back removes.
  std::shared_ptr<CFrameBuffer> leitch(own.back().release());
  own.pop_back();
  OperatorAtTheDialog operatorAt;
  // The registered dialog is a local of this test, so it is unregistered again before the test
  // ends.
  SetLeitchSettingsDialog(&operatorAt);
  BoardSettings settings;
  settings.optionBits[0] = 1u << 8;  // "Quality" on
  LeitchSlot slot(leitch);
  CQuonSabrSettingPage page(&settings, &slot);
  page.OnInitDialog();
  ASSERT_TRUE(page.GetControls().advanced);

  // Cancel is tried first, while everything still has its starting value, so any leak from the
  // dialog into the page, the channel or the reverse flag would show.
  operatorAt.ok = false;
  EXPECT_FALSE(page.Advanced(nullptr));
  EXPECT_EQ(settings.optionBits[0], 1u << 8) << "Cancel leaves the page's options";
  EXPECT_EQ(leitch->GetVerticalAdjust(), 0);
  EXPECT_FALSE(operatorAt.reverse);

  operatorAt.ok = true;
  EXPECT_TRUE(page.Advanced(nullptr));
  EXPECT_TRUE(operatorAt.fromPage);
  EXPECT_TRUE(operatorAt.shown.quality) << "the dialog shows the page's options";
  // The page starts at 1 << 8. The operator's toggle turns quality off, which clears bit 8, and
  // switching pack buffers off sets bit 12, so only 1 << 12 remains.
  EXPECT_EQ(settings.optionBits[0], 1u << 12) << "quality off, pack buffers off";
  // The channel's option numbers lie 26 above the page's bits here: bit 12 is option 38 and bit 8
  // is option 34.
  EXPECT_TRUE(leitch->GetVideoOption(38)) << "the options reach the channel";
  EXPECT_FALSE(leitch->GetVideoOption(34));
  // The operator dragged to 7, and the dialog stores the even line below it.
  EXPECT_EQ(leitch->GetVerticalAdjust(), 6);
  EXPECT_EQ(settings.verticalPicture[0], 6) << "the page keeps the channel's adjustment";
  EXPECT_TRUE(operatorAt.reverse);
  SetLeitchSettingsDialog(nullptr);
  leitch.reset();
}

TEST_F(FrameBufferLeitchTest, TheFrameQueueKeepsToItsLimits) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  struct Case {
    int32_t asked;
    bool framePlugin;
    int32_t depth;
  };
  // The depth is held between 4 and 300, and a frame plugin raises the lower limit to 8. A request
  // within the limits, such as 20, is taken as it is.
  for (const Case& c : {Case{1000, false, 300}, Case{1, false, 4}, Case{1, true, 8}, Case{20, false, 20}}) {
    // Set before the queue is prepared, because the lower limit is chosen from this flag.
    leitch->SetFramePlugin(c.framePlugin);
    EXPECT_TRUE(leitch->PrepareFrameQueue(c.asked));
    EXPECT_EQ(leitch->GetQueueDepth(), c.depth) << c.asked;
    ASSERT_NE(leitch->GetRenderer()->InputRing(), nullptr);
    EXPECT_EQ(int32_t(leitch->GetRenderer()->InputRing()->Count()), c.depth);
  }
  le::ClearJournal();
  // The channel itself keeps an odd value; rounding to even lines is done by the settings dialog.
  leitch->SetVerticalAdjust(3);
  EXPECT_FALSE(le::JournalOf("LtvGfxWrite").empty()) << "the framestores were erased first";
  EXPECT_EQ(leitch->GetVerticalAdjust(), 3);
  // The delay is capped at 7, so 9 is stored as 7.
  leitch->SetOutputDelay(9);
  EXPECT_EQ(leitch->GetOutputDelay(), 7);
  EXPECT_TRUE(leitch->HasPendingPlayData());
  EXPECT_TRUE(leitch->ReleasePlaybackResources());
  EXPECT_FALSE(leitch->HasPendingPlayData());
}

TEST_F(FrameBufferLeitchTest, AnAbortEndsTheWaitForAFreeInputSlot) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  le::ManualFields(true);  // nothing goes on air: the ring stays full
  ASSERT_TRUE(leitch->PrepareFrameQueue(4));
  CLeitchRenderer* renderer = leitch->GetRenderer();
  // Fill every slot; the workers hold them while no field comes.
  std::vector<CLtvPixelBuffer*> held;
  for (unsigned i = 0; i < renderer->InputRing()->Count(); ++i) {
    CLtvPixelBuffer* buffer = renderer->AcquireInputFrame();
    ASSERT_NE(buffer, nullptr);
    held.push_back(buffer);
  }
  // Atomic because the player thread writes it while this thread polls it.
  std::atomic<bool> ended{false};
  std::thread player([&] {
    leitch->ShowQueuedFrame(0, true);
    ended.store(true);
  });
  // The abort may land before the player thread has begun to wait or while it is waiting. The flag
  // stays set until the end of the test, so the wait must end in both cases.
  leitch->SetAbort(true);
  // EXPECT rather than ASSERT, so that the join below is still reached: leaving the function with
  // a joinable std::thread would terminate the program.
  EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the abort ended the wait";
  player.join();
  EXPECT_FALSE(leitch->IsPlaying());
  leitch->SetAbort(false);
}

TEST_F(FrameBufferLeitchTest, SwappingExchangesBoardNumbersOnlyBetweenLeitchChannels) {
  Boards("625,625");
  CFrameBufferLeitch* first = Own(0);
  CFrameBufferLeitch* second = Own(1);
  channel_testing::FakeManager other;
  CFrameBuffer plain(&other);
  // The kind passed says Leitch but the channel is a plain CFrameBuffer, so the refusal must come
  // from the channel's real type.
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindLeitch, &plain));
  EXPECT_EQ(first->GetBoardIndex(), 0);
  // The answer is false for a refusal and for a completed swap alike; only the board indices tell
  // the two apart.
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindLeitch, second)) << "a swap answers false";
  EXPECT_EQ(first->GetBoardIndex(), 1);
  EXPECT_EQ(second->GetBoardIndex(), 0);
  // The renderers stay with their boards.
  EXPECT_EQ(first->GetRenderer(), GetLeitchRenderer(1, false));
  // Swapped back so that each channel ends on the board it was opened with.
  first->SwapBoardWith(kBoardKindLeitch, second);
}

// ---- the output transcode ----

// Four coloured quads, one per quarter of the picture, in one scene (colours as the scene takes
// them, 0xRRGGBB).
constexpr uint32_t kQuarterColours[4] = {0xFF0000, 0x00FF00, 0x808080, 0xFFFFFF};

// Builds the scene by hand, with graph and record pointing at each other, and puts it on the
// canvas once all four nodes are in.
void PutQuarterScene(CFrameBuffer& channel) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("quarters");
  const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("quarters");
  graph->SetRecord(record);
  graph->SetChannel(channel.GetNodeChannel());
  record->SetFrameBuffer(channel.GetNodeChannel());
  // Each row is left, bottom, right, top with y pointing up, in the order top left, top right,
  // bottom left, bottom right. This must match the order of kQuarterColours and of ExpectQuarters.
  const float quarters[4][4] = {{-1, 0, 0, 1}, {0, 0, 1, 1}, {-1, -1, 0, 0}, {0, -1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    const float* q = quarters[i];
    auto* node = new CNode(new channel_testing::QuadElement(kQuarterColours[i], q[0], q[1], q[2], q[3]), graph, true);
    node->SetName("quarter" + std::to_string(i));
    graph->AddNode(node, nullptr, -1, false);
  }
  channel.PutSceneOnCanvas(record, "", false);
}

// The scene's 0xRRGGBB as Rgb reads it (red in the low byte).
uint32_t AsRead(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

// Every quarter of `frame` shows its colour (top left, top right, bottom left, bottom right).
void ExpectQuarters(const le::Frame& frame, const char* what) {
  ASSERT_EQ(frame.height, 1080) << what;
  const int xs[2] = {frame.width / 4, frame.width * 3 / 4};
  const int ys[2] = {frame.height / 4, frame.height * 3 / 4};
  // i % 2 picks the column and i / 2 the row: in a 1920-wide frame, i = 2 samples (480, 810), the
  // middle of the bottom left quarter. A flipped picture or swapped red and blue cannot pass.
  for (int i = 0; i < 4; ++i) {
    const uint32_t got = Rgb(frame, xs[i % 2], ys[i / 2]);
    EXPECT_TRUE(Near(got, AsRead(kQuarterColours[i]), 4)) << what << " quarter " << i << ": " << std::hex << got;
  }
}

// The source pixel type of the last transcode into the board's fill and key planes.
int64_t LastTranscodedType() {
  // Gives -1 when nothing was transcoded since the journal was last cleared, so tests clear it
  // right before the step they check.
  const auto calls = le::JournalOf("LtvGfxTransCodeImage61");
  return calls.empty() ? -1 : calls.back().args.at(0);
}

TEST_F(FrameBufferLeitchTest, TheTranscodeShaderGivesTheBoardItsOwnPixelsWithTheRightColours) {
  Boards("150");
  CFrameBufferLeitch* leitch = Own(0);
  // Turned on before the first still and before the queue is prepared, since the ring's plane type
  // follows this option.
  leitch->SetVideoOption(37, 1);
  PutQuarterScene(*leitch);

  // A still: rendered, converted by the shader into type 17, decoded by the board.
  le::ClearJournal();
  EXPECT_FALSE(leitch->DownloadAnimation(nullptr, nullptr));
  EXPECT_TRUE(leitch->IsTranscodeReady());
  EXPECT_EQ(leitch->GetShaderTranscodedFrames(), 1) << "the shader converted the still";
  EXPECT_EQ(LastTranscodedType(), 17) << "the still went to the board in its own layout";
  ExpectQuarters(OnAirStore(0), "still");

  // A played frame through the input ring.
  ASSERT_TRUE(leitch->PrepareFrameQueue(4));
  EXPECT_EQ(leitch->GetRenderer()->InputRing()->GetPlaneType(0), 17u);
  const size_t before = le::OnAirHistory(0).size();
  le::ClearJournal();
  // The frame is queued first and board playback started afterwards, so the ring already holds a
  // picture when output begins.
  ASSERT_TRUE(leitch->ShowQueuedFrame(0, true));
  ASSERT_TRUE(leitch->StartBoardPlayback(1));
  ASSERT_TRUE(WaitUntil([&] { return le::OnAirHistory(0).size() > before; })) << "no frame went on air";
  EXPECT_EQ(LastTranscodedType(), 17);
  // The counter runs on from the still, hence 2 and not 1.
  EXPECT_EQ(leitch->GetShaderTranscodedFrames(), 2) << "the shader converted the played frame";
  ExpectQuarters(le::FrameOnAir(0), "played");
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Asked().front().text;
}

TEST_F(FrameBufferLeitchTest, WithoutItsShaderTheTranscodeFallsBackToPlainPixels) {
  struct Case {
    const char* file;
    const char* question;  // the start of what the operator is told
  };
  // The first name has no file behind it; the second climbs out of the Shaders folder and is
  // turned down by its name. Each must give its own message and the same fallback.
  const Case cases[] = {{"Shaders\\kesto_no_such_transcode.frag", "Shader file "},
                        {"Shaders/../CMakeCache.txt", "Shader name refused"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Boards("150");
    // Each case records into its own prompt, so a message from the first cannot satisfy the
    // second.
    ScriptedPrompt asked;
    SetPrompt(&asked);
    CFrameBufferLeitch* leitch = Own(0);
    // Set before option 37 is turned on, so the first use of the transcode already meets the
    // unusable file.
    leitch->SetTranscodeShaderFileForTesting(c.file);
    leitch->SetVideoOption(37, 1);
    PutQuarterScene(*leitch);
    le::ClearJournal();
    EXPECT_FALSE(leitch->DownloadAnimation(nullptr, nullptr));
    EXPECT_FALSE(leitch->IsTranscodeReady());
    EXPECT_FALSE(leitch->IsOptionSet(37)) << "the renderer is not told to take type 17";
    EXPECT_EQ(LastTranscodedType(), 0) << "plain pixels";
    ExpectQuarters(OnAirStore(0), "still");
    EXPECT_EQ(leitch->GetShaderTranscodedFrames(), 0);
    ASSERT_TRUE(leitch->PrepareFrameQueue(4));
    EXPECT_EQ(leitch->GetRenderer()->InputRing()->GetPlaneType(0), 0u);
    bool told = false;
    // rfind with start position 0 can match only at the beginning, which makes this a starts-with
    // test.
    for (const auto& q : asked.Asked()) told = told || q.text.rfind(c.question, 0) == 0;
    EXPECT_TRUE(told) << "the operator is told why";
    // The fixture's prompt goes back in before `asked` leaves scope, so the global pointer does
    // not dangle.
    SetPrompt(&prompt);
    // Renderers are kept per board and outlive their channels, so both are released here;
    // otherwise the next case would open board 0 with the renderer of this one.
    own.clear();
    ReleaseAllLeitchRenderers();
  }
}

// A type-17 frame the shader did not convert (the option was turned off after the board was set up)
// is converted on the host: the colours on air stay right.
TEST_F(FrameBufferLeitchTest, ATranscodedFrameTheShaderMissedIsConvertedOnTheHost) {
  Boards("150");
  CFrameBufferLeitch* leitch = Own(0);
  leitch->SetVideoOption(37, 1);
  PutQuarterScene(*leitch);
  ASSERT_TRUE(leitch->PrepareFrameQueue(4));
  ASSERT_EQ(leitch->GetRenderer()->InputRing()->GetPlaneType(0), 17u);
  // The ring was already built with type 17 slots and keeps them, so frames still have to arrive
  // in that layout although the shader no longer makes it.
  leitch->SetVideoOption(37, 0);
  const size_t before = le::OnAirHistory(0).size();
  ASSERT_TRUE(leitch->ShowQueuedFrame(0, true));
  ASSERT_TRUE(leitch->StartBoardPlayback(1));
  ASSERT_TRUE(WaitUntil([&] { return le::OnAirHistory(0).size() > before; }));
  // A count of zero together with correct colours on air shows that the conversion happened
  // without the shader.
  EXPECT_EQ(leitch->GetShaderTranscodedFrames(), 0);
  ExpectQuarters(le::FrameOnAir(0), "played");
}

}  // namespace
}  // namespace kesto::testing
