// The macro block that sets a channel's default transition up again, as Default Effect records it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ChannelCuts.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

TEST(DefaultEffectMacro, EachSlotGivesItsBlockWithTheLinesItsTransitionHas) {
  struct Case {
    const char* name;
    bool out;
    int32_t frames;
    int32_t direction;
    bool fade;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"None", true, 20, 0, false, {}},
      {"Dissolve", false, 20, 2, true,
       {"With FrameBuffer(ActiveFrameBuffer).Effect(\"Default\", true)", "\t.Type \"Dissolve\"", "\t.Duration 20",
        "\t.Fade 1", "End With"}},
      {"Push", true, 12, 1, false,
       {"With FrameBuffer(ActiveFrameBuffer).Effect(\"Default\", false)", "\t.Type \"Push\"", "\t.Duration 12",
        "\t.Fade 0", "\t.Direction \"Right\"", "End With"}},
      {"Page Turn", false, 1200, 3, false,  // a length of 1000 or more runs 15 frames
       {"With FrameBuffer(ActiveFrameBuffer).Effect(\"Default\", true)", "\t.Type \"Page Turn\"", "\t.Duration 15",
        "\t.Fade 0", "\t.Direction \"Bottom\"", "End With"}},
      {"Wipe", true, 8, 9, true,  // a direction the transitions do not know has no line
       {"With FrameBuffer(ActiveFrameBuffer).Effect(\"Default\", false)", "\t.Type \"Wipe\"", "\t.Duration 8",
        "\t.Fade 1", "End With"}},
  };
  for (const Case& c : cases) {
    CFrameBuffer channel(nullptr);
    CChannelCutTransitions cuts(&channel);
    cuts.SetDefault(c.out, c.name);
    if (CCutEffect* effect = cuts.GetDefault(c.out)) {
      effect->GetParams()->frames = c.frames;
      effect->GetParams()->direction = c.direction;
      effect->GetParams()->fade = c.fade;
    }
    EXPECT_EQ(cuts.DefaultMacroLines(c.out), c.lines) << c.name;
    EXPECT_TRUE(cuts.DefaultMacroLines(!c.out).empty()) << c.name;  // the other slot is empty
  }
}

}  // namespace
}  // namespace kesto
