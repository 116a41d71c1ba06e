// The Leitch board set-up on the emulated board library: the video standard with the HD and SD mixer
// and routing in the board's order, the board-level genlock and format calls, the system text and
// timing ranges, captures and their key, and the clip player of the Mako boards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boards/leitch/FrameBufferLeitch.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"
#include "outside/leitch/LeitchEmulator.h"
#include "platform/DynamicLibrary.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

namespace le = leitch_emulator;

// The set-up calls of the journal as "name arg0 arg1" (mix layers: the layer and word 0).
std::vector<std::string> SetupCalls() {
  std::vector<std::string> calls;
  for (const le::Call& c : le::Journal()) {
    std::string line = c.name;
    size_t shown = 0;
    // The number of leading arguments to print: two for a mix layer (matched by prefix, so any
    // suffix counts), three for a simple mux, one for the next three names. The rest of a call's
    // arguments stay out of the comparison.
    if (c.name.rfind("LtvMixSetMixLayer", 0) == 0 || c.name == "LtvMixSetSimpleMux") shown = c.name == "LtvMixSetSimpleMux" ? 3 : 2;
    if (c.name == "LtvMixSetMixEffects" || c.name == "LtvDdrSetHdVideoMixerType" || c.name == "LtvDdrReset") shown = 1;
    // Calls without a count drop out, so captures or genlock writes in between cannot upset an
    // expected list. The standard is kept by name alone, since the same list serves two standards.
    if (shown == 0 && c.name != "LtvVideoSetStandard") continue;
    for (size_t i = 0; i < shown && i < c.args.size(); ++i) line += " " + std::to_string(c.args[i]);
    calls.push_back(line);
  }
  return calls;
}

// A clip plug-in whose answers the test sets through its fields. Clear records the board before it
// answers, so a refused board shows up in the list too; refuse at -1 matches none of the boards
// used here.
class MakoPlugin : public IMakoClipPlugin {
public:
  bool IsLoaded() const override { return loaded; }
  bool HasClipDevice() const override { return device; }
  bool HasKestoFrame() const override { return frame; }
  bool Clear(int32_t board) override {
    cleared.push_back(board);
    return board != refuse;
  }
  bool loaded = true, device = true, frame = false;
  int32_t refuse = -1;
  std::vector<int32_t> cleared;
};

// Keeps the event numbers in the order fired and ignores the value sent with them.
class EventLog : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override { events.push_back(event); }
  std::vector<int32_t> events;
};

class LeitchSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The settle time is static and outlives the fixture, so TearDown has to set it to 1000 again.
    CLeitchRenderer::SetSettleTimeForTesting(0);
    Boards("625");
  }
  void TearDown() override {
    // The plug-in is a local of the test body and is already destroyed when TearDown runs. The
    // pointer goes first, so that releasing the renderers cannot reach it.
    SetMakoClipPlugin(nullptr);
    ReleaseAllLeitchRenderers();
    CLeitchRenderer::SetSettleTimeForTesting(1000);
    unsetenv("KESTO_LEITCH_BOARDS");
    le::Reset();
    DynamicLibrary::SetLibraryFolder({});
    UnloadLeitchLibraryForTesting();
  }
  // Replaces the emulated boards, one per standard in the comma-separated list: "625,150" makes
  // board 0 run 625 and board 1 run 150. Tests call it again after SetUp, so it first releases the
  // renderers of the previous boards and only then unloads and reloads the library. The assertion
  // at the end returns from this helper only; the test itself goes on.
  void Boards(const char* standards) {
    ReleaseAllLeitchRenderers();
    setenv("KESTO_LEITCH_BOARDS", standards, 1);
    le::Reset();
    le::ManualFields(true);
    DynamicLibrary::SetLibraryFolder(KESTO_LEITCH_LIB_DIR);
    UnloadLeitchLibraryForTesting();
    ASSERT_EQ(LoadLeitchLibrary(), kLtvOk);
  }
  // Opens a board and clears the journal, so that a test sees only its own calls. It uses EXPECT
  // because ASSERT needs a function returning void; after a failed open the caller may get null.
  CLeitchRenderer* Open(int32_t board = 0) {
    EXPECT_TRUE(OpenLeitchBoard(board));
    le::ClearJournal();
    return GetLeitchRenderer(board, false);
  }
  channel_testing::FakeManager manager;
};

TEST_F(LeitchSetupTest, TheStandardSetsUpTheMixerAndRoutingOfItsSetInOrder) {
  // The two sets differ in order as well as in numbers. HD picks the mixer type, sets layers 2, 1,
  // 0 and then the effects; SD sends no mixer type, sets the effects first and then layers 0, 1,
  // 2. Comparing whole lists catches a swapped step.
  const std::vector<std::string> hd = {
      "LtvVideoSetStandard",        "LtvDdrReset 4095",         "LtvDdrSetHdVideoMixerType 1",
      "LtvMixSetMixLayer61 2 0",    "LtvMixSetMixLayer61 1 4",  "LtvMixSetMixLayer61 0 1",
      "LtvMixSetMixEffects 3",      "LtvMixSetSimpleMux 0 14 0", "LtvMixSetSimpleMux 4 9 0",
      "LtvMixSetSimpleMux 3 8 0",   "LtvMixSetSimpleMux 2 8 0"};
  const std::vector<std::string> sd = {
      "LtvVideoSetStandard",       "LtvDdrReset 4095",          "LtvMixSetMixEffects 3",
      "LtvMixSetMixLayer61 0 1",   "LtvMixSetMixLayer61 1 4",   "LtvMixSetMixLayer61 2 0",
      "LtvMixSetSimpleMux 8 11 1", "LtvMixSetSimpleMux 9 14 0", "LtvMixSetSimpleMux 13 9 0",
      "LtvMixSetSimpleMux 12 8 0", "LtvMixSetSimpleMux 14 8 0"};
  struct Case {
    int32_t standard;
    const std::vector<std::string>* calls;
  };
  CLeitchRenderer* renderer = Open();
  ASSERT_NE(renderer, nullptr);
  // All four standards run on one renderer, so the third case also covers the change from an HD
  // set to an SD set. The last one leaves 625 running, which the -1 check below builds on.
  for (const Case& c : {Case{150, &hd}, Case{359, &hd}, Case{525, &sd}, Case{625, &sd}}) {
    le::ClearJournal();
    EXPECT_EQ(renderer->SetVideoStandard(c.standard), kLtvOk) << c.standard;
    EXPECT_EQ(SetupCalls(), *c.calls) << c.standard;
    int32_t now = 0;
    ASSERT_GE(renderer->GetVideoStandard(&now), 0);
    EXPECT_EQ(now, c.standard);
  }
  // -1 keeps the running standard and sets up the mixer for it.
  le::ClearJournal();
  EXPECT_EQ(renderer->SetVideoStandard(-1), kLtvOk);
  EXPECT_EQ(SetupCalls().size(), sd.size());
}

TEST_F(LeitchSetupTest, ARefusedGraphicsLayerIsRetriedAndAFailedStepEndsTheSetUp) {
  CLeitchRenderer* renderer = Open();
  // Layer 1 refuses the value 4. The set-up must then try 1 for the same layer and still report
  // success, which gives two journal entries for that layer.
  le::RefuseMixLayer(1, 4);
  EXPECT_EQ(renderer->SetUpHdMixer(), kLtvOk);
  std::vector<std::string> layers;
  for (const std::string& call : SetupCalls())
    if (call.rfind("LtvMixSetMixLayer61 1", 0) == 0) layers.push_back(call);
  EXPECT_EQ(layers, (std::vector<std::string>{"LtvMixSetMixLayer61 1 4", "LtvMixSetMixLayer61 1 1"}));

  le::ClearJournal();
  ::testing::internal::CaptureStderr();
  // Only the next routing call fails. The failing call is journalled as well, so a count of one
  // means that the set-up stopped right there.
  le::FailNext("LtvMixSetSimpleMux", 1);
  EXPECT_LT(renderer->SetUpSdMixer(), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("setting routing for program bus"), std::string::npos) << errors;
  EXPECT_EQ(le::JournalOf("LtvMixSetSimpleMux").size(), 1u) << "the routing after the failure is not sent";
}

TEST_F(LeitchSetupTest, BoardLevelFormatsAndGenlockFollowTheTables) {
  CLeitchRenderer* renderer = Open();
  // Format 2 selects standard 159, and 0x212 below leads to the same standard. That second call
  // therefore succeeds without sending anything to the board.
  EXPECT_TRUE(SetLeitchVideoFormat(0, 2));
  int32_t now = 0;
  renderer->GetVideoStandard(&now);
  EXPECT_EQ(now, 159);
  le::ClearJournal();
  EXPECT_TRUE(SetLeitchVideoFormat(0, 0x212)) << "already running";
  EXPECT_TRUE(le::JournalOf("LtvVideoSetStandard").empty());
  // Board 0 is open here, so it is the format 4 that is refused; in the next line the format is
  // good and the board is the reason.
  EXPECT_FALSE(SetLeitchVideoFormat(0, 4));
  EXPECT_FALSE(SetLeitchVideoFormat(5, 2)) << "no renderer";

  struct Case {
    int32_t index;
    int64_t source, locked;
  };
  // The index is not the source number written to the board: 1 writes 2, 4 writes 1, and 2 writes
  // all ones. Index 3 is the one case with the locked word at 0.
  for (const Case& c : {Case{0, 0, 1}, Case{1, 2, 1}, Case{3, 3, 0}, Case{4, 1, 1}, Case{2, 0xFFFFFFFF, 1}}) {
    le::ClearJournal();
    ASSERT_TRUE(SetLeitchGenlockSource(0, c.index));
    const auto written = le::JournalOf("LtvVideoSetGenlock");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].args.at(0), c.source) << c.index;
    EXPECT_EQ(written[0].args.at(2), c.locked) << c.index;
    // 99 is none of the expected answers, so a call that leaves the variable alone fails the
    // comparison. Index 2 does not come back as itself but as -1.
    int32_t read = 99;
    ASSERT_TRUE(GetLeitchGenlockSource(0, &read));
    EXPECT_EQ(read, c.index == 2 ? -1 : c.index);
  }
  // 27 is 1 + 2 + 8 + 16, which is bits 0, 1, 3 and 4: the indexes that read back as themselves.
  // Bit 2 is not set.
  EXPECT_EQ(GetLeitchGenlockSourceMask(0), 27);
}

TEST_F(LeitchSetupTest, TheChannelReadsTimingRangesSerialTextAndKeepsItsAdjustments) {
  struct Case {
    const char* board;
    int32_t samples, lines;
  };
  for (const Case& c : {Case{"150", 2640, 1125}, Case{"359", 1650, 750}, Case{"525", 858, 525}, Case{"625", 864, 625}}) {
    Boards(c.board);
    CFrameBufferLeitch channel(&manager, 2);
    const int32_t devices[] = {0};
    ASSERT_TRUE(channel.InitBoard(1, devices, false));
    // low and zero start at 9 so that the expected zeros must really have been written.
    int32_t low = 9, zero = 9, high = 0;
    // The last argument picks the direction: 1 gives the samples of a line, 0 the lines of a
    // frame. The second call below shows that limits the caller does not want may be null.
    ASSERT_TRUE(channel.GetOutputGeometry(&low, &zero, &high, 1));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(high, c.samples) << c.board;
    ASSERT_TRUE(channel.GetOutputGeometry(nullptr, nullptr, &high, 0));
    EXPECT_EQ(high, c.lines) << c.board;
    EXPECT_EQ(channel.GetSerialNumberText(), "LTV-EMU-0000");
    // The adjustments reach the genlock record's words 5 and 4.
    ASSERT_TRUE(channel.SetVideoOption(17, 3));
    ASSERT_TRUE(channel.SetVideoOption(18, -2));
    const auto written = le::JournalOf("LtvVideoSetGenlock");
    ASSERT_GE(written.size(), 2u);
    // The last record must hold both adjustments. The 3 was set by the earlier call, so finding it
    // here proves that setting option 18 did not lose option 17.
    EXPECT_EQ(written.back().args.at(5), 3);
    // The journal holds wider integers than the record's words; the cast brings the word back to
    // 32 bits, so -2 compares equal however it was widened.
    EXPECT_EQ(int32_t(written.back().args.at(4)), -2);
    // The channel must let go of its board before the next round releases the renderers and
    // reloads the library.
    channel.ShutdownBoard();
  }
}

TEST_F(LeitchSetupTest, ACapturedKeyFollowsTheInputOptions) {
  struct Case {
    bool keyed, fullRange;
    std::vector<uint8_t> in, out;  // BGRA of four pixels
  };
  // The fourth byte of each pixel is the key: 16, 235, 126 and 200. In video range 126 becomes
  // (126 - 16) * 255 / 219 = 128. A key below the pixel's brightest colour is raised to it, so the
  // first pixel ends at 30 in both keyed cases, while 235 stands above its colour of 100.
  const std::vector<uint8_t> pixels = {10, 20, 30, 16, 100, 5, 5, 235, 0, 0, 0, 126, 7, 7, 7, 200};
  const Case cases[] = {
      {false, false, pixels, {10, 20, 30, 255, 100, 5, 5, 255, 0, 0, 0, 255, 7, 7, 7, 255}},
      // Video range: 16 -> 0 (the colour wins), 235 -> 255, 126 -> 128; the fourth pixel repeats the third.
      {true, false, pixels, {10, 20, 30, 30, 100, 5, 5, 255, 0, 0, 0, 128, 7, 7, 7, 128}},
      {true, true, pixels, {10, 20, 30, 30, 100, 5, 5, 235, 0, 0, 0, 126, 7, 7, 7, 126}},
  };
  for (const Case& c : cases) {
    // The function works in place, so each case gets its own copy. Its length is in pixels, not
    // bytes: 16 bytes make 4.
    std::vector<uint8_t> p = c.in;
    ApplyLeitchCaptureAlpha(p.data(), p.size() / 4, c.keyed, c.fullRange);
    EXPECT_EQ(p, c.out) << c.keyed << c.fullRange;
  }
}

TEST_F(LeitchSetupTest, TheChannelCapturesTheInputShowsItAndEndsTheCapture) {
  CFrameBufferLeitch channel(&manager, 1);
  const int32_t devices[] = {0};
  ASSERT_TRUE(channel.InitBoard(1, devices, false));
  // Before the first capture there is no frame to hand out and nothing to freeze; both calls must
  // say so without failing the channel.
  EXPECT_EQ(channel.GetCapturedFrame(), nullptr);
  EXPECT_FALSE(channel.FreezeCapture(0)) << "nothing captured";
  le::ClearJournal();
  channel.SetVideoInputOption(1, true);
  ASSERT_TRUE(channel.CaptureStill(0));
  const auto captures = le::JournalOf("LtvVideoCaptureImage");
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0].args.at(1), 3) << "the video input";
  EXPECT_EQ(captures[0].args.at(5), 1) << "one field of the 625-line set";
  EXPECT_EQ(captures[0].args.at(8), 16 + 4) << "fill only, one field";
  // The pointer is read only until ReleaseCapture below, after which the channel hands out null.
  uint8_t* frame = channel.GetCapturedFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[3], 255) << "unkeyed input is opaque";
  // Cleared so that the write found next must come from freezing, not from the capture before it.
  le::ClearJournal();
  EXPECT_TRUE(channel.FreezeCapture(0));
  EXPECT_FALSE(le::JournalOf("LtvGfxWrite").empty()) << "the capture went on air";
  EXPECT_TRUE(channel.ReleaseCapture(0));
  EXPECT_EQ(channel.GetCapturedFrame(), nullptr);
  // Option 0 switches the board's output 0.
  le::ClearJournal();
  channel.SetVideoInputOption(0, true);
  const auto outputs = le::JournalOf("LtvVideoSetOutput");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].args.at(1), 2);
  channel.ShutdownBoard();
}

TEST_F(LeitchSetupTest, TheLastFrameStoreHoldsTheFramestoreOnAirAndErasesWithIt) {
  CLeitchRenderer* renderer = Open();
  // Asking with true makes the board capture, which the journal check below confirms.
  CLtvPixelBuffer* last = renderer->GetLastFrame(true);
  ASSERT_NE(last, nullptr);
  EXPECT_FALSE(le::JournalOf("LtvVideoCaptureImage").empty());
  // Filled with a non-zero byte first; otherwise a store that already held zeros would pass
  // without having been erased.
  std::memset(last->Data(), 0x7F, last->Size());
  ASSERT_GE(renderer->EraseFramestore(nullptr), 0);
  const auto* bytes = static_cast<const uint8_t*>(last->Data());
  // The step 4099 is 4 * 1024 + 3, so successive samples fall on bytes 0, 3, 2 and 1 of a pixel.
  // All four components are covered without reading the whole frame.
  for (size_t i = 0; i < last->Size(); i += 4099) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(LeitchSetupTest, TheMakoPluginClearsEveryBoardAndFollowsTheChannel) {
  Boards("625,150");
  EXPECT_FALSE(ClearLeitchClipDevices()) << "no plug-in";
  MakoPlugin plugin;
  SetMakoClipPlugin(&plugin);
  plugin.device = false;
  EXPECT_FALSE(ClearLeitchClipDevices()) << "a plug-in without a clip device";
  EXPECT_TRUE(plugin.cleared.empty());
  plugin.device = true;
  EXPECT_TRUE(ClearLeitchClipDevices());
  EXPECT_EQ(plugin.cleared, (std::vector<int32_t>{0, 1}));
  // Board 0 refuses, so the overall answer is false, yet board 1 must still be asked.
  plugin.refuse = 0;
  plugin.cleared.clear();
  EXPECT_FALSE(ClearLeitchClipDevices());
  EXPECT_EQ(plugin.cleared, (std::vector<int32_t>{0, 1})) << "every board is asked";

  plugin.refuse = -1;
  // The delay of 0 and the preload minimum expected below both rest on the plug-in offering
  // frames.
  plugin.frame = true;
  CFrameBufferLeitch channel(&manager, 2);
  const int32_t devices[] = {1};
  ASSERT_TRUE(channel.InitBoard(1, devices, false));
  EXPECT_TRUE(channel.HasClipPlugin());
  EXPECT_EQ(channel.GetOutputDelay(), 0) << "the plug-in takes every frame";
  EXPECT_EQ(channel.GetMinPreloadFrames(), CFrameBufferLeitch::kMinPreloadWithFramePlugin);
  plugin.cleared.clear();
  channel.SelectClipDevicePort();
  // The plug-in is given the board from the device list, 1, and the other board is left alone.
  EXPECT_EQ(plugin.cleared, (std::vector<int32_t>{1}));
  // The clip player hears of video-layer changes (17) and format changes (18).
  EventLog log;
  SetApplicationEvents(&log);
  EXPECT_TRUE(channel.SetVideoOption(3, 1));
  // Board 1 runs 150, so the first call is a real change and fires 18; the second finds the format
  // already set.
  EXPECT_TRUE(channel.SetVideoFormat(0x212));
  EXPECT_TRUE(channel.SetVideoFormat(0x212));
  // The log is a local, so it is taken out before the test ends; events of the shutdown below are
  // not recorded either.
  SetApplicationEvents(nullptr);
  EXPECT_EQ(log.events, (std::vector<int32_t>{17, 18})) << "an unchanged format fires nothing";
  channel.ShutdownBoard();
}

}  // namespace
}  // namespace kesto
