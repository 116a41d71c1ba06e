// The start-up graphics warm-up of a machine that matches the "Sorrel2" settings: the program, started
// on such settings, types the configured characters into the canvas, plays the turning test animation
// on the configured output and erases it again; on any other machine it changes nothing.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "app/tests/OnAirProgram.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

struct WarmUpCase {
  const char* name;
  const char* model;  // what the GL renderer string must contain
  bool plays;
};

class StartupWarmUpProgramTest : public testing::OnAirProgramTest, public ::testing::WithParamInterface<WarmUpCase> {};

TEST_P(StartupWarmUpProgramTest, PlaysOnAMatchingMachineOnly) {
  const WarmUpCase& c = GetParam();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Sorrel2", &key), LONG(ERROR_SUCCESS));
  RegSetDword(key, "IgnoreCPUCount", 1);
  RegSetString(key, "Vendor", "");
  RegSetString(key, "Model", c.model);
  RegSetString(key, "Render", "W");
  RegSetDword(key, "Duration", 12);
  RegSetDword(key, "Output", 1);
  RegCloseKey(key);
  StartProgram("kesto-warm-up");
  QApplication::processEvents();
  if (!c.plays) {
    EXPECT_EQ(Output().FrameCount(), 0) << "a machine that does not match played the warm-up";
    return;
  }
  EXPECT_GT(Output().FrameCount(), 0) << "the warm-up played nothing on output 1";
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  // Erased again: the output shows nothing, the canvas scene holds no typed character.
  const OutputFrame last = Output().LatestFrame();
  int ink = 0;
  for (int y = 0; y < last.height; ++y)
    for (int x = 0; x < last.width; ++x) ink += (last.PixelFromTop(x, y) >> 24) > 128;
  EXPECT_EQ(ink, 0) << "the warm-up was left on air";
}

INSTANTIATE_TEST_SUITE_P(Machines, StartupWarmUpProgramTest,
                         ::testing::Values(WarmUpCase{"Matching", "", true},
                                           WarmUpCase{"OtherAdapter", "no such adapter", false}),
                         [](const ::testing::TestParamInfo<WarmUpCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
