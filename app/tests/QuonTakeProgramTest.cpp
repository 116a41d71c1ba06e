// The program on the emulated Quon board: the canvas transfer takes the scene to the board channel,
// which shows it through its board field animation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "gl_resources/contexts/BoardServices.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/PngFile.h"
#include "platform/Profile.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

class QuonTakeProgram : public OnAirProgramTest {
protected:
  void SetUp() override {
    m_previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((m_folder.Path() / "obel%d").string());
    std::ofstream(m_folder.Path() / "obel0") << "board";
    quon_emulator::Reset();
    ASSERT_TRUE(WriteProfileInt("Preference", "Obel1_LOCK", 1));  // the board drives an output
    StartProgram("kesto-quon-take", false);
  }
  void TearDown() override {
    OnAirProgramTest::TearDown();
    gl::SetBoardDevicePattern(m_previousPattern);
  }

  std::string m_previousPattern;
};

TEST_F(QuonTakeProgram, TheCanvasTransferShowsTheSceneThroughTheBoardFieldAnimation) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->HasBoardContext()) << "the emulated board was not found";
  ASSERT_NE(AddWhiteText(1, u"ON AIR", 600, 200), nullptr);
  const size_t before = quon_emulator::FieldFrameCount();
  m_session->Canvas()->TransferSceneToOutput();
  ASSERT_GT(quon_emulator::FieldFrameCount(), before);
  const quon_emulator::Frame shown = quon_emulator::LastFieldFrame();
  ASSERT_FALSE(shown.rgba.empty());
  size_t white = 0;
  for (size_t i = 0; i < shown.rgba.size(); i += 4)
    white += shown.rgba[i] > 200 && shown.rgba[i + 1] > 200 && shown.rgba[i + 2] > 200 ? 1 : 0;
  EXPECT_GT(white, 500u) << "the text is on the board's output";
  if (const char* out = std::getenv("KESTO_TEST_FRAMES"); out && *out)
    WriteRgbaPng(std::filesystem::path(out) / "program-take.png", shown.rgba.data(), shown.width, shown.height);
}

}  // namespace
}  // namespace kesto::testing
