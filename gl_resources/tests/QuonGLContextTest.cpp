// The board context against the emulated board, with board devices as files in a temporary folder.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/testing/EglFixture.h"
#include "render_device/GL.h"
#include "render_device/QuonGL.h"

namespace {

namespace fs = std::filesystem;
namespace emu = quon_emulator;

// Every field the context plays, as (buffer, list) pairs.
struct AnimationLog {
  // The outer index is the order in which fields were added; the inner one is the order of the
  // pairs within a field.
  std::vector<std::vector<BoardFieldPair>> fields;
  int waited = 0;
};

// Stands in for the board's field animation and keeps what it was asked to play. The log is
// borrowed from the fixture, so the records outlive the animation objects that the factory hands
// to the contexts.
class FakeAnimation : public IBoardFieldAnimation {
public:
  explicit FakeAnimation(AnimationLog* log) : m_log(log) {}
  bool Create(int, int, void*) override { return true; }
  bool AddField(int count, const BoardFieldPair* pairs, CGL*, bool) override {
    // An empty field is refused before it is logged, so the number of logged fields counts only
    // real fills.
    if (count == 0 || !pairs) return false;
    // The pairs are copied, so the log does not depend on how long the caller's array lives.
    m_log->fields.emplace_back(pairs, pairs + count);
    return true;
  }
  bool Start(CGL*) override { return true; }
  bool WaitUntilDone(unsigned) override {
    ++m_log->waited;
    return true;
  }
  void ClearChain(int) override {}

private:
  AnimationLog* m_log;
};

// Writes each command down as text in order of arrival, so a test can compare the whole sequence
// at once. The const or label queries are not written down.
class FakeMixer : public IBoardMixer {
public:
  void Reset() override { calls.push_back("reset"); }
  void SetTransition(int source, int duration, int mode) override {
    calls.push_back("transition " + std::to_string(source) + " " + std::to_string(duration) + " " +
                    std::to_string(mode));
  }
  void SetDuration(int duration) override { calls.push_back("duration " + std::to_string(duration)); }
  void SwapSources(bool mix) override {
    // The sources are numbered 1 and 2, so 3 - program switches between them: 1 gives 2 and 2
    // gives 1.
    program = 3 - program;
    calls.push_back(mix ? "mix" : "cut");
  }
  void SwapChannels() override { calls.push_back("channels"); }
  void SwapSourcesAndChannels() override { calls.push_back("both"); }
  std::string GetOutputLabel(int source) override { return "Out " + std::to_string(source); }
  int ProgramSource() const override { return program; }

  int program = 1;
  std::vector<std::string> calls;
};

// Gives each test an emulated board library, an empty folder for device files and factories for
// the fakes. The factories capture the fixture, so TearDown clears them before it goes away.
class QuonGLContextTest : public kesto::testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    emu::Reset();
    emu::SetVideoType(0);
    // A context that failed to open unloads the board tables; the next one loads them again.
    GL(1)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(1))->Present()) << "the emulated board libraries were not loaded";
    // The process id keeps test programs that run side by side out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    folder = fs::temp_directory_path() / ("kesto-boards-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    kesto::gl::SetBoardDevicePattern((folder / "obel%d").string());
    kesto::gl::SetBoardAnimationFactory(
        [this](int, int) { return std::make_unique<FakeAnimation>(&animations); });
    kesto::gl::SetBoardMixerFactory([this](CQuonGLContext*) {
      auto made = std::make_unique<FakeMixer>();
      // The context owns the mixer, and the fixture only observes it. The pointer refers to the
      // mixer made last and is valid no longer than the context that holds it.
      mixer = made.get();
      return made;
    });
  }
  void TearDown() override {
    kesto::gl::SetBoardAnimationFactory(nullptr);
    kesto::gl::SetBoardMixerFactory(nullptr);
    kesto::gl::SetBoardResetHandler(nullptr);
    fs::remove_all(folder);
    GL(2);
    EglTest::TearDown();
  }
  // A board counts as present when its device file exists, so creating a file is enough to plug
  // one in.
  void MakeBoard(int number) { std::ofstream(folder / ("obel" + std::to_string(number))) << "board"; }

  fs::path folder;
  AnimationLog animations;
  FakeMixer* mixer = nullptr;
};

TEST_F(QuonGLContextTest, BoardDevicesOpenOnlyWhenPresentAndUnshared) {
  MakeBoard(0);
  // A directory cannot be opened for writing even by a privileged user, which makes this more
  // dependable than a file with its permissions removed.
  fs::create_directories(folder / "obel1");  // exists but cannot be opened for writing
  struct Case {
    const char* what;
    std::string pattern;
    int board;
    bool opens;
  };
  const std::string pattern = (folder / "obel%d").string();
  // The pattern must hold exactly one number conversion. The case without one names the existing
  // file obel0, so its refusal comes from the pattern and not from a missing device.
  const Case cases[] = {
      {"present", pattern, 0, true},
      {"unreadable", pattern, 1, false},
      {"absent", pattern, 2, false},
      {"no number in the pattern", (folder / "obel0").string(), 0, false},
      {"a second conversion", pattern + "%s", 0, false},
  };
  for (const Case& c : cases) {
    kesto::gl::SetBoardDevicePattern(c.pattern);
    const int handle = kesto::gl::OpenBoardDevice(c.board);
    EXPECT_EQ(handle != kesto::gl::kInvalidBoardHandle, c.opens) << c.what;
    // Failed cases pass the invalid handle here, so closing has to accept it. Successful cases
    // must close, because an open device blocks the next open.
    kesto::gl::CloseBoardDevice(handle);
  }
  kesto::gl::SetBoardDevicePattern(pattern);
  const int first = kesto::gl::OpenBoardDevice(0);
  ASSERT_NE(first, kesto::gl::kInvalidBoardHandle);
  EXPECT_EQ(kesto::gl::OpenBoardDevice(0), kesto::gl::kInvalidBoardHandle) << "no sharing";
  kesto::gl::CloseBoardDevice(first);
}

// A context that fails to open is still a constructed object: it reports no handles, no boards and
// no validity, and its calls answer false. One missing board is enough to make the whole context
// fail.
TEST_F(QuonGLContextTest, ContextsWithoutUsableBoardsHaveNoBoardContext) {
  MakeBoard(0);
  MakeBoard(1);
  struct Case {
    const char* what;
    bool open;
    std::vector<int> boards;
  };
  const Case cases[] = {
      {"not opened", false, {0}},
      {"five boards", true, {0, 1, 2, 3, 4}},
      {"second board missing", true, {0, 7}},
  };
  for (const Case& c : cases) {
    CQuonGLContext context(c.open, int(c.boards.size()), c.boards.data());
    EXPECT_FALSE(context.IsValid(0)) << c.what;
    EXPECT_EQ(context.GetContextHandle(), nullptr) << c.what;
    EXPECT_EQ(context.GetDeviceHandle(), nullptr) << c.what;
    EXPECT_EQ(context.GetBoardCount(), 0) << c.what;
    EXPECT_FALSE(context.MakeCurrent(true)) << c.what;
    EXPECT_FALSE(context.HasBoard(0)) << c.what;
  }
  // The first board of the failed pair was closed again.
  const int again = kesto::gl::OpenBoardDevice(0);
  EXPECT_NE(again, kesto::gl::kInvalidBoardHandle);
  kesto::gl::CloseBoardDevice(again);
}

TEST_F(QuonGLContextTest, RasterFollowsTheBoardVideoType) {
  MakeBoard(0);
  struct Case {
    int videoType;
    int width, height, parNumerator, parDenominator;
    float rate;
    bool highDefinition, interlaced;
  };
  // The pixel ratios bring the 720-wide rasters to a 4:3 picture: 720 * 9 / 10 = 648 against 486
  // lines, and 720 * 1067 / 1000 = 768 against 576 lines. Type 2 is the only one here that is not
  // interlaced.
  const Case cases[] = {
      {0, 720, 486, 9, 10, 29.97f, false, true},     {1, 720, 576, 1067, 1000, 25.0f, false, true},
      {2, 1280, 720, 1, 1, 59.94f, true, false},     {3, 1920, 1080, 1, 1, 29.97f, true, true},
      {4, 1920, 1080, 1, 1, 24.0f, true, true},
  };
  const int boards[] = {0};
  for (const Case& c : cases) {
    // The type is set before the context is constructed. Each context also ends with its
    // iteration, which frees board 0 for the next one.
    emu::SetVideoType(c.videoType);
    CQuonGLContext context(true, 1, boards);
    ASSERT_NE(context.GetContextHandle(), nullptr) << c.videoType;
    const VideoResolution raster = context.GetResolution();
    EXPECT_EQ(raster.width, c.width) << c.videoType;
    EXPECT_EQ(raster.height, c.height) << c.videoType;
    EXPECT_EQ(raster.parNumerator, c.parNumerator) << c.videoType;
    EXPECT_EQ(raster.parDenominator, c.parDenominator) << c.videoType;
    EXPECT_FLOAT_EQ(raster.frameRate, c.rate) << c.videoType;
    EXPECT_EQ(context.IsHighDefinition(), c.highDefinition) << c.videoType;
    EXPECT_EQ(context.IsInterlaced(), c.interlaced) << c.videoType;
    EXPECT_TRUE(context.IsBoardContext());
    EXPECT_TRUE(context.HasAlpha());
  }
}

// A channel name is FB and the channel number, followed by a letter for the board's position when
// the context has two boards. Position -1 stands for the whole channel and gets no letter, and a
// position that belongs to no board gives an empty name.
TEST_F(QuonGLContextTest, ChannelNamesFollowBoardPositions) {
  MakeBoard(4);
  MakeBoard(5);
  const int boards[] = {4, 5};
  CQuonGLContext context(true, 2, boards);
  ASSERT_NE(context.GetContextHandle(), nullptr);
  context.SetChannelNumber(3);
  // HasBoard takes a board number, while GetBoardSlot below takes an index into the context's own
  // list, where 2 is already past the end.
  EXPECT_TRUE(context.HasBoard(5));
  EXPECT_FALSE(context.HasBoard(0));
  // The emulator puts the boards of a context in slots 0 and 1.
  EXPECT_EQ(context.GetBoardSlot(1), 1);
  EXPECT_EQ(context.GetBoardSlot(2), -1);
  EXPECT_EQ(context.GetBoardPosition(0), 14);
  const std::pair<int, const char*> names[] = {{-1, "FB3"}, {13, "FB3b"}, {14, "FB3a"}, {12, ""}};
  for (auto [position, name] : names) EXPECT_EQ(context.GetChannelName(position), name) << position;

  const int single[] = {4};
  // Board 4 is held exclusively, so the first context must let go of it before the next one can
  // open it.
  context.Shutdown(false);
  CQuonGLContext one(true, 1, single);
  one.SetChannelNumber(2);
  EXPECT_EQ(one.GetChannelName(14), "FB2");
}

// MakeCurrent fills the buffers only when the context was not current before, while
// ForceMakeCurrent fills them again regardless. Each fill adds one field and waits once for it to
// finish.
TEST_F(QuonGLContextTest, MakingCurrentFillsTheBuffersOnlyOnARealSwitch) {
  MakeBoard(0);
  const int boards[] = {0};
  CQuonGLContext context(true, 1, boards);
  ASSERT_TRUE(context.MakeCurrent(true));
  ASSERT_EQ(animations.fields.size(), 1u);
  EXPECT_EQ(animations.fields[0].size(), 1u);
  EXPECT_EQ(animations.fields[0][0].buffer, 4);
  EXPECT_TRUE(context.IsCurrent());

  EXPECT_TRUE(context.MakeCurrent(true));
  EXPECT_EQ(animations.fields.size(), 1u) << "already current: no animation";
  EXPECT_TRUE(context.ForceMakeCurrent(true));
  EXPECT_EQ(animations.fields.size(), 2u);
  EXPECT_EQ(animations.waited, 2);

  // Equal colours share one list; selector 0 plays into buffer 1.
  ASSERT_TRUE(context.SetColor(1, {1, 0, 0, 1}));
  ASSERT_TRUE(context.SetColor(2, {1, 0, 0, 1}));
  // The first argument counts the selectors that follow. Selectors 1, 2, 0 play into buffers 1, 2,
  // 1, and the last list differs because selector 0 does not use the red set above.
  EXPECT_TRUE(context.FillBoardBuffers(3, 1, 2, 0));
  // The reference points into the log and would dangle if another field were added, so its last
  // use comes before any further fill. The call with a count of zero adds none.
  const std::vector<BoardFieldPair>& field = animations.fields.back();
  ASSERT_EQ(field.size(), 3u);
  EXPECT_EQ(field[0].buffer, 1);
  EXPECT_EQ(field[1].buffer, 2);
  EXPECT_EQ(field[2].buffer, 1);
  EXPECT_EQ(field[0].list, field[1].list);
  EXPECT_NE(field[0].list, field[2].list);
  EXPECT_FALSE(context.FillBoardBuffers(0));
  EXPECT_TRUE(context.IsCurrent()) << "a current context stays current";

  // The board device answers a release with false; what counts is that nothing stays current.
  context.MakeCurrent(false);
  EXPECT_FALSE(context.IsCurrent());
}

TEST_F(QuonGLContextTest, ColoursAndMixerForwarding) {
  MakeBoard(0);
  const int boards[] = {0};
  CQuonGLContext context(true, 1, boards);
  ASSERT_NE(mixer, nullptr);
  // Only 1 and 2 of the indices tried here are accepted. Setting colour 3 fails, and reading it
  // gives a colour with alpha 0.
  EXPECT_FALSE(context.SetColor(3, {1, 1, 1, 1}));
  const RGBA none = context.GetColor(3);
  EXPECT_EQ(none.a, 0);
  ASSERT_TRUE(context.SetColor(2, {0.5f, 0, 0, 1}));
  EXPECT_EQ(context.GetColor(2).r, 0.5f);
  EXPECT_EQ(context.GetColor(1).r, 0);

  EXPECT_TRUE(context.MixerSwapSources(true));
  EXPECT_EQ(context.MixerGetProgramSource(), 2);
  EXPECT_TRUE(context.MixerSwapChannels());
  EXPECT_TRUE(context.MixerSwapSourcesAndChannels());
  context.MixerSetTransition(2, 30, 4);
  context.MixerSetDuration(15);
  EXPECT_EQ(context.GetMixerLabel(1), "Out 1");
  bool viewNotified = false;
  kesto::gl::SetBoardResetHandler([&] { viewNotified = true; });
  // A reset reaches three places: the mixer, the handler registered above and the buffers, which
  // are filled again with both colours.
  EXPECT_TRUE(context.ResetBoard());
  EXPECT_TRUE(viewNotified);
  EXPECT_EQ(mixer->calls, (std::vector<std::string>{"mix", "channels", "both", "transition 2 30 4",
                                                    "duration 15", "reset"}));
  EXPECT_EQ(animations.fields.back().size(), 2u) << "reset fills both colours";

  kesto::gl::SetBoardMixerFactory(nullptr);
  // With the factory cleared the context has no mixer: the swaps answer false, the program source
  // falls back to 1 and the label is empty. A board count of 0 keeps it away from board 0, which
  // the first context still holds.
  CQuonGLContext bare(true, 0, boards);
  EXPECT_FALSE(bare.MixerSwapSources(false));
  EXPECT_FALSE(bare.MixerSwapChannels());
  EXPECT_FALSE(bare.MixerSwapSourcesAndChannels());
  EXPECT_EQ(bare.MixerGetProgramSource(), 1);
  EXPECT_EQ(bare.GetMixerLabel(1), "");
}

// The grab returns a buffer of texture size, 1024 x 512, the powers of two that hold 720 x 486.
// The picture fills part of it and the remainder is zero. The caller owns the buffer and releases
// it with free.
TEST_F(QuonGLContextTest, CapturedFrameIsRgbaInsideTheFrameAndClearOutside) {
  MakeBoard(0);
  const int boards[] = {0};
  CQuonGLContext context(true, 1, boards);
  int frame[2] = {}, texture[2] = {};
  unsigned char* pixels = nullptr;
  ASSERT_TRUE(context.CaptureVideoFrame(frame, texture, &pixels));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(frame[0], 720);
  EXPECT_EQ(frame[1], 486);
  EXPECT_EQ(texture[0], 1024);
  EXPECT_EQ(texture[1], 512);
  EXPECT_FALSE(context.IsCurrent()) << "released after the grab";

  // Rows are as long as the texture is wide, not as the frame is. Pixel (100, 200) starts at byte
  // (200 * 1024 + 100) * 4 = 819600.
  auto at = [&](int x, int y) { return pixels + (size_t(y) * texture[0] + x) * 4; };
  for (int x : {0, 100, 300, 500, 719}) {
    // Row 0 is left out on purpose: it is expected to be clear and is checked with the outside
    // points below. Rows 1 and 485 are the first and last with picture.
    for (int y : {1, 200, 485}) {
      const uint32_t source = emu::PatternPixel(x, y, texture[0], texture[1]);
      unsigned char bgra[4];
      std::memcpy(bgra, &source, 4);
      const unsigned char* rgba = at(x, y);
      // The board delivers blue first, so red and blue change places while green and alpha keep
      // theirs.
      EXPECT_EQ(rgba[0], bgra[2]) << x << "," << y;
      EXPECT_EQ(rgba[1], bgra[1]) << x << "," << y;
      EXPECT_EQ(rgba[2], bgra[0]) << x << "," << y;
      EXPECT_EQ(rgba[3], bgra[3]) << x << "," << y;
    }
  }
  const unsigned char zero[4] = {};
  // The points sit on the edges: row 0, the first column right of the frame, the last texture
  // column, the first row past the frame and the last texture row.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 0}, {720, 10}, {1023, 300}, {10, 486}, {500, 511}})
    EXPECT_EQ(std::memcmp(at(x, y), zero, 4), 0) << x << "," << y;
  std::free(pixels);
}

TEST_F(QuonGLContextTest, LastReleaseDeletesTheContext) {
  // The context must come from new, because the last Release deletes it. The count starts at 1 for
  // the creator, so AddRef gives 2, and the pointer is dead once Release has returned 0.
  auto* context = new CQuonGLContext(false, 0, nullptr);
  EXPECT_EQ(context->AddRef(), 2);
  EXPECT_EQ(context->Release(), 1);
  EXPECT_EQ(context->Release(), 0);
}

TEST(SwapPairedOutputTest, PairsSwapAndOthersAreInvalid) {
  // Outputs 1 and 2 are partners, as are 3 and 4, so swapping twice gives the first number back.
  // Anything else gives -1, including -1 itself.
  const std::pair<int, int> cases[] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {0, -1}, {5, -1}, {-1, -1}};
  for (auto [in, out] : cases) EXPECT_EQ(SwapPairedOutput(in), out) << in;
}

}  // namespace
