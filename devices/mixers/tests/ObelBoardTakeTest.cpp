// Takes on the emulated Quon board: the channel compiles the scene into the board field animation,
// and the board video effect of the channel mixes it in over the picture on air.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "animation/BoardAnimation.h"
#include "devices/mixers/ObelBoardTake.h"
#include "devices/mixers/ObelEffect.h"
#include "devices/mixers/ObelMixer.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/PngFile.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/QuonGL.h"

namespace kesto::channel_testing {
namespace {

struct Pixel {
  int red, green;
};

Pixel At(const quon_emulator::Frame& frame, int x, int y) {
  const uint8_t* p = frame.rgba.data() + (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
  return {p[0], p[1]};
}

Pixel Centre(const quon_emulator::Frame& frame) { return At(frame, frame.width / 2, frame.height / 2); }

class ObelBoardTakeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    GL(kQuonDevice)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(kQuonDevice))->Present()) << "the emulated board libraries were not loaded";
    char pattern[] = "/tmp/kesto-obeltakeXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    std::ofstream(folder / "obel0") << "board";
    quon_emulator::Reset();
    InstallObelMixer(true);
    InstallBoardFillAnimation(true);
    InstallObelBoardTake(true);
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    ChannelServices::SetBoardContextMaker(&maker);
    channel = std::make_unique<CFrameBuffer>(&manager);
    channel->AttachView(view.get());
    const int32_t devices[] = {0};
    ASSERT_TRUE(channel->InitBoard(1, devices, false));
    ASSERT_TRUE(channel->HasBoardContext());
  }
  void TearDown() override {
    channel.reset();
    ChannelServices::SetBoardContextMaker(nullptr);
    InstallObelBoardTake(false);
    InstallBoardFillAnimation(false);
    InstallObelMixer(false);
    gl::SetBoardDevicePattern(previousPattern);
    std::filesystem::remove_all(folder);
    ReleaseContexts();
    view.reset();
  }
  // A plain take of a full-frame quad: the static scene goes through CueOrPlay to the board take.
  void TakeQuad(uint32_t rgb, const std::string& name, const BoardEffectParams& effect) {
    PutQuadScene(*channel, rgb, name);
    channel->SetBoardEffect(effect);
    ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  }
  // The field frames of the last take, written as PNG when KESTO_TEST_FRAMES names a folder.
  std::vector<quon_emulator::Frame> FramesSince(size_t count, const std::string& label) {
    const size_t made = quon_emulator::FieldFrameCount() - count;
    std::vector<quon_emulator::Frame> recent = quon_emulator::RecentFieldFrames();
    if (made < recent.size()) recent.erase(recent.begin(), recent.end() - std::ptrdiff_t(made));
    if (const char* out = std::getenv("KESTO_TEST_FRAMES"); out && *out)
      for (size_t i = 0; i < recent.size(); ++i)
        WriteRgbaPng(std::filesystem::path(out) / (label + "-" + std::to_string(i) + ".png"), recent[i].rgba.data(),
                     recent[i].width, recent[i].height);
    return recent;
  }

  std::filesystem::path folder;
  std::string previousPattern;
  CQuonBoardContextMaker maker;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBuffer> channel;
};

BoardEffectParams Effect(int32_t kind, int32_t duration, int32_t direction = 0) {
  BoardEffectParams params;
  params.kind = kind;
  params.duration = duration;
  params.direction = direction;
  return params;
}

TEST_F(ObelBoardTakeTest, APlainTakeShowsTheSceneAndADissolveMixesTheNextOneInFieldByField) {
  TakeQuad(0x00FF00, "first", {});
  ASSERT_GE(quon_emulator::FieldFrameCount(), 1u);
  const quon_emulator::Frame first = quon_emulator::LastFieldFrame();
  EXPECT_EQ(first.width, 720);
  EXPECT_EQ(first.height, 486);
  EXPECT_GE(Centre(first).green, 247);
  EXPECT_LE(Centre(first).red, 8);
  EXPECT_EQ(channel->GetContextBufferIndex(), 1);  // a plain take does not swap the mixer
  // The board context made current again fills its buffers; what is on air stays.
  const size_t filled = quon_emulator::FieldFrameCount();
  CQuonGLContext* board = channel->GetBoardContext();
  ASSERT_TRUE(board->ForceMakeCurrent(true));
  board->MakeCurrent(false);
  EXPECT_GT(quon_emulator::FieldFrameCount(), filled);
  EXPECT_GE(Centre(quon_emulator::LastFieldFrame()).green, 247);

  const size_t before = quon_emulator::FieldFrameCount();
  TakeQuad(0xFF0000, "second", Effect(CObelEffectParams::kDissolve, 10));
  const std::vector<quon_emulator::Frame> frames = FramesSince(before, "dissolve");
  ASSERT_GE(frames.size(), 12u);
  // The first frames still show the first scene; then each field is redder, the last one all red.
  EXPECT_GE(Centre(frames.front()).green, 247);
  EXPECT_LE(Centre(frames.front()).red, 8);
  int rising = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const Pixel now = Centre(frames[i]), was = Centre(frames[i - 1]);
    EXPECT_GE(now.red, was.red) << "field " << i;
    EXPECT_NEAR(now.red + now.green, 255, 3) << "field " << i;  // a mix of the two pictures
    rising += now.red > was.red ? 1 : 0;
  }
  EXPECT_GE(rising, 9);  // one step per field of the effect
  EXPECT_GE(Centre(frames.back()).red, 247);
  EXPECT_EQ(channel->GetContextBufferIndex(), 2);  // the next take draws into the other buffer

  // Whatever comes next starts from the second scene.
  const size_t third = quon_emulator::FieldFrameCount();
  TakeQuad(0x0000FF, "third", Effect(CObelEffectParams::kDissolve, 4));
  const std::vector<quon_emulator::Frame> next = FramesSince(third, "third");
  ASSERT_FALSE(next.empty());
  EXPECT_GE(Centre(next.front()).red, 247);
  const uint8_t* last = next.back().rgba.data() + (size_t(243) * 720 + 360) * 4;
  EXPECT_GE(last[2], 247);
  EXPECT_LE(last[0], 8);
}

TEST_F(ObelBoardTakeTest, WipesRevealTheNewSceneInTheirShape) {
  TakeQuad(0x00FF00, "first", {});
  struct Case {
    const char* name;
    int32_t kind, direction;
    // Points in the frame (fractions across and up) the new scene covers half-way, and ones it does not.
    std::vector<std::pair<float, float>> covered, uncovered;
  };
  const std::vector<Case> cases = {
      {"box from the centre", CObelEffectParams::kBox, 0, {{0.5f, 0.5f}, {0.3f, 0.4f}}, {{0.05f, 0.05f}, {0.95f, 0.9f}}},
      {"slide from the left", CObelEffectParams::kSlide, 1, {{0.1f, 0.5f}, {0.4f, 0.9f}}, {{0.6f, 0.5f}, {0.9f, 0.1f}}},
      {"split across", CObelEffectParams::kSplit, 1, {{0.5f, 0.1f}, {0.4f, 0.9f}}, {{0.1f, 0.5f}, {0.9f, 0.5f}}},
  };
  uint32_t colour = 0xFF0000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = quon_emulator::FieldFrameCount();
    TakeQuad(colour, c.name, Effect(c.kind, 20, c.direction));
    std::vector<quon_emulator::Frame> frames = FramesSince(before, c.name);
    ASSERT_GE(frames.size(), 22u);
    // Field 10 of 20 of the effect: the clear of the key takes the first frames.
    const quon_emulator::Frame& half = frames[frames.size() - 2 - 10 - 1];
    const int newChannel = colour == 0xFF0000 ? 0 : 1;
    for (auto [x, y] : c.covered) {
      const uint8_t* p = half.rgba.data() + (size_t(y * half.height) * size_t(half.width) + size_t(x * half.width)) * 4;
      EXPECT_GE(p[newChannel], 247) << "at " << x << ", " << y;
    }
    for (auto [x, y] : c.uncovered) {
      const uint8_t* p = half.rgba.data() + (size_t(y * half.height) * size_t(half.width) + size_t(x * half.width)) * 4;
      EXPECT_LE(p[newChannel], 8) << "at " << x << ", " << y;
    }
    EXPECT_GE(frames.back().rgba[size_t(newChannel)], 247);  // all of the new scene at the end
    colour = colour == 0xFF0000 ? 0x00FF00 : 0xFF0000;
  }
}

TEST_F(ObelBoardTakeTest, AnAbortEndsTheEffectAndLeavesTheMixerUnswapped) {
  TakeQuad(0x00FF00, "first", {});
  // A chained effect polls the board with the abort check; an abort comes once it has begun.
  BoardEffectParams effect = Effect(CObelEffectParams::kDissolve, 400);
  effect.chain = 0;
  const uint64_t start = quon_emulator::FieldClock();
  std::atomic<bool> aborted{false};
  std::thread aborter([&] {
    aborted.store(testing::WaitUntil([&] { return quon_emulator::FieldClock() >= start + 20; }));
    channel->SetAbort(true);
  });
  TakeQuad(0xFF0000, "second", effect);
  aborter.join();
  ASSERT_TRUE(aborted.load());
  EXPECT_LT(quon_emulator::FieldClock(), start + 200);  // far short of the 400 fields
  EXPECT_EQ(channel->GetContextBufferIndex(), 1);         // no swap after an aborted effect
  // Not all red: the mix stopped on its way.
  EXPECT_LT(Centre(quon_emulator::LastFieldFrame()).red, 200);
}

TEST_F(ObelBoardTakeTest, AStillInTheReadBackLayoutAndTheCurrentSceneDownloadToTheBoard) {
  // Pixels come in the channel's read-back layout (BGRA here): blue first.
  const size_t size = size_t(channel->GetOutputWidth() > 0 ? channel->GetOutputWidth() : 720) *
                      size_t(channel->GetOutputHeight() > 0 ? channel->GetOutputHeight() : 486);
  PutQuadScene(*channel, 0x00FF00, "current");
  ASSERT_TRUE(channel->DownloadAnimation(nullptr, nullptr));  // the current scene, drawn now
  EXPECT_GE(Centre(quon_emulator::LastFieldFrame()).green, 247);
  std::vector<uint8_t> still(size * 4, 0);
  for (size_t i = 0; i < size; ++i) still[i * 4] = 255, still[i * 4 + 3] = 255;
  ASSERT_TRUE(channel->DownloadAnimation(nullptr, still.data()));
  const quon_emulator::Frame shown = quon_emulator::LastFieldFrame();
  const uint8_t* centre = shown.rgba.data() + (size_t(shown.height / 2) * size_t(shown.width) + size_t(shown.width / 2)) * 4;
  EXPECT_LE(centre[0], 8);
  EXPECT_GE(centre[2], 247);
}

}  // namespace
}  // namespace kesto::channel_testing
