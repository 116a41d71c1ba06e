// In the running program a graphic taken to the memory output and erased again and again leaves as many
// live textures as after its first take: what its plays made goes with it.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDocCommands.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

class PlayTexturesProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-play-textures"); }

  bool Inked(const OutputFrame& frame) { return testing::WhiteInk(frame) > 100; }
  bool Clear(const OutputFrame& frame) { return frame.width > 0 && testing::WhiteInk(frame) == 0; }

  // Texture names alive in the share group of the canvas and the channels.
  int LiveTextures() {
    CMfcglView* canvas = m_session->Canvas();
    if (canvas == nullptr) return -1;
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return -1;
    int live = 0;
    for (GLuint name = 1; name < 65536; ++name) live += glIsTexture(name) ? 1 : 0;
    canvas->ReleaseCurrent(wasCurrent);
    return live;
  }

  // A new canvas scene of a headline, taken to air and erased; the live textures then.
  int TakeAndErase() {
    Channel()->PrepareNewScene(20);
    if (AddWhiteText(CWindow2D::kText, u"HEADLINE", 600, 120) == nullptr) return -1;
    const int64_t taken = Output().FrameCount();
    if (SendToFrame(msg::kTransferToAir, WPARAM(-1), 1) != 1) return -1;
    if (!Inked(WaitForFrame(taken, [this](const OutputFrame& f) { return Inked(f); }))) return -1;
    QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
    if (erase == nullptr) return -1;
    const int64_t onAir = Output().FrameCount();
    erase->trigger();
    if (!Clear(WaitForFrame(onAir, [this](const OutputFrame& f) { return Clear(f); }))) return -1;
    return LiveTextures();
  }
};

TEST_F(PlayTexturesProgramTest, TakesAndErasesOfAHeadlineKeepNoTexture) {
  const int first = TakeAndErase();
  ASSERT_GE(first, 0) << "the headline did not go to air and off it again";
  std::vector<int> later;
  for (int take = 0; take < 3; ++take) later.push_back(TakeAndErase());
  EXPECT_EQ(later, std::vector<int>(3, first)) << "live textures after each later take and erase";
}

}  // namespace
}  // namespace kesto
