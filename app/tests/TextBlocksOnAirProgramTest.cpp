// Crawls, rolls and type-on windows of the running program draw their text blocks on the memory output,
// and text windows draw their backgrounds there: what the operator sees of them on air.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/tests/OnAirProgram.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/TextBlockMap.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

bool IsWhite(uint32_t pixel) {
  return (pixel & 0xFF) >= 200 && ((pixel >> 8) & 0xFF) >= 200 && ((pixel >> 16) & 0xFF) >= 200;
}
bool IsGreen(uint32_t pixel) {
  return ((pixel >> 8) & 0xFF) >= 200 && (pixel & 0xFF) < 60 && ((pixel >> 16) & 0xFF) < 60;
}

// The runs of columns that hold white ink: one per upright letter of a line of capitals I.
int InkRuns(const OutputFrame& frame) {
  int runs = 0;
  bool inside = false;
  for (int32_t x = 0; x < frame.width; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < frame.height && !ink; ++y) ink = IsWhite(frame.PixelFromTop(x, y));
    if (ink && !inside) ++runs;
    inside = ink;
  }
  return runs;
}

int CountPixels(const OutputFrame& frame, bool (*test)(uint32_t)) {
  int n = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) n += test(frame.PixelFromTop(x, y)) ? 1 : 0;
  return n;
}

class TextBlocksOnAir : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-text-blocks"); }

  // The play of the current channel, as a playlist line sends it ("FB1 Play").
  void Play() {
    auto request = std::make_unique<PlayRequest>();
    request->channel = 1;
    ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  }

  // The first output frame at or past the frame number.
  OutputFrame FrameOnAir(int32_t number) {
    MemoryOutput& output = *m_session->Output();
    OutputFrame frame = output.LatestFrame();
    while (frame.number < number) {
      if (!output.WaitForFrames(output.FrameCount(), kFrameWaitMs)) break;
      frame = output.LatestFrame();
    }
    return frame;
  }

  void Save(const OutputFrame& frame, const std::string& name) {
    std::vector<uint8_t> rows(frame.rgba.size());
    const size_t stride = size_t(frame.width) * 4;
    for (int32_t y = 0; y < frame.height; ++y)
      std::memcpy(&rows[size_t(y) * stride], &frame.rgba[size_t(frame.height - 1 - y) * stride], stride);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // as the key-less output shows it
    WriteRgbaPng(m_folder.Path() / (name + ".png"), rows.data(), frame.width, frame.height);
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      WriteRgbaPng(std::filesystem::path(keep) / (name + ".png"), rows.data(), frame.width, frame.height);
  }
};

TEST_F(TextBlocksOnAir, ATypeOnWindowRevealsOneMoreCharacterPerStep) {
  // Six letters over 120 frames: one more every 20 frames, all of them at the end.
  constexpr int kLetters = 6, kFrames = 120;
  ASSERT_NE(AddWhiteText(CWindow2D::kTypeOn, u"IIIIII", 600, 120, "Text", kFrames), nullptr);
  Play();
  // Under load the output can skip frames, so each sample is held to the count its own frame number asks
  // for (one letter more every 20 frames, give or take the letter turning at that frame).
  std::vector<int> seen;
  int32_t last = -1;
  for (int32_t at = 2; at < kFrames + 5; at += 6) {
    at = std::min(at, kFrames - 1);
    const OutputFrame frame = FrameOnAir(at);
    ASSERT_GE(frame.number, at) << "the type-on stopped before frame " << at;
    if (frame.number == last) continue;
    last = frame.number;
    const int runs = InkRuns(frame);
    const int expected = std::min(kLetters, int(frame.number) * kLetters / kFrames + 1);
    EXPECT_LE(std::abs(runs - expected), 1) << "frame " << frame.number << " shows " << runs << " letters";
    EXPECT_TRUE(seen.empty() || runs >= seen.back()) << "frame " << frame.number << " took a letter back";
    if (seen.empty() || runs != seen.back()) Save(frame, "typeon-" + std::to_string(runs));
    seen.push_back(runs);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_LE(seen.front(), 1) << "the type-on showed its text at once";
  EXPECT_EQ(seen.back(), kLetters);
}

TEST_F(TextBlocksOnAir, ATextWindowsImageBackgroundShowsOnAir) {
  // A picture of one colour, imported as the window's background the way the canvas command does it.
  const std::filesystem::path picture = m_folder.Path() / "green.png";
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0;
    pixels[i + 1] = 255;
    pixels[i + 2] = 0;
    pixels[i + 3] = 255;
  }
  ASSERT_TRUE(WriteRgbaPng(picture, pixels.data(), 64, 64));
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"I", 300, 120, "Text", 30);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Document().SetCurrentNode(window->GetNode(), nullptr));
  ASSERT_TRUE(m_session->Canvas()->ImportBackgroundImage(picture.string(), 0, false));
  ASSERT_EQ(window->Engine().m_nBkgMode, int(CVelmar2dCGWnd::bkgImage));

  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the transfer";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  Save(frame, "image-background");
  // The picture fills the window's area, 300 by 120 pixels, behind its text.
  EXPECT_GT(CountPixels(frame, IsGreen), 300 * 120 / 2) << "the window's picture is not on the output";
  EXPECT_GT(CountPixels(frame, IsWhite), 100) << "the window's text is not on the output";
}

struct Travel {
  const char* name;
  int kind;
  const char16_t* text;
  int width, height;
};

void PrintTo(const Travel& travel, std::ostream* out) { *out << travel.name; }

class TextBlocksTravel : public TextBlocksOnAir, public ::testing::WithParamInterface<Travel> {};

TEST_P(TextBlocksTravel, OnAirThroughTheirTextBlocks) {
  const Travel& c = GetParam();
  CWindow2D* window = AddWhiteText(c.kind, c.text, c.width, c.height, "Text", 150);
  ASSERT_NE(window, nullptr);
  Play();
  const OutputFrame early = FrameOnAir(10);
  const OutputFrame late = FrameOnAir(110);
  ASSERT_GE(late.number, 110) << "the play stopped before frame 110";
  // The blocks were built for the play, so the frames were drawn from them.
  EXPECT_FALSE(window->HostBlocks().IsEmpty()) << "no text blocks were built on air";
  Save(early, std::string(c.name) + "-early");
  Save(late, std::string(c.name) + "-late");
  int moved = 0;
  for (int32_t y = 0; y < early.height; ++y)
    for (int32_t x = 0; x < early.width; ++x)
      moved += IsWhite(early.PixelFromTop(x, y)) != IsWhite(late.PixelFromTop(x, y)) ? 1 : 0;
  EXPECT_GT(CountPixels(early, IsWhite) + CountPixels(late, IsWhite), 0) << "no text on the output";
  EXPECT_GT(moved, 200) << "frames " << early.number << " and " << late.number << " show the text in one place";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextBlocksTravel,
                         ::testing::Values(Travel{"crawl", CWindow2D::kCrawl, u"KESTO CRAWL", 400, 100},
                                           Travel{"roll", CWindow2D::kRoll, u"KESTO\rROLL\rKESTO\rROLL", 400, 200}),
                         [](const ::testing::TestParamInfo<Travel>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
