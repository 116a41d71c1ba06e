// "Advanced Text Effects" in the running program: a fade applied to a text window on the canvas keys
// the window's character nodes, so the played text fades in.

#include <gtest/gtest.h>

#include "app/tests/MovingTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "properties/AdvncdTextFXDlg.h"
#include "properties/ui/TextEffectsTarget.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class TextEffectsProgramTest : public testing::RunningProgramTest {};

// The transparency of the window's character nodes at a frame: the lowest and the highest.
std::pair<double, double> CharacterTransparency(CWindow2D& window, int32_t frame, int& nodes) {
  double low = 1e9, high = -1e9;
  nodes = 0;
  for (const auto& [element, state] : window.m_ElementNodes) {
    double value = 0.0;
    if (!state.node || !state.node->GetParamValue(Transparency, &value, frame, 0)) continue;
    ++nodes;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  return {low, high};
}

TEST_F(TextEffectsProgramTest, AFadeInKeysTheCharactersOfTheWindowOnTheCanvas) {
  StartProgram("kesto_text_effects");
  CMfcglView* view = m_session->Canvas();
  CSceneGraph* graph = Channel()->GetSceneGraph();
  CNode* node = testing::AddMovingTextWindow(*m_session, graph, "Caption", 100, 0.0);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  ASSERT_NE(window, nullptr);

  CanvasTextEffectsTarget target(view, node, window);
  CAdvncdTextFXDlg dialog(CAdvncdTextFXDlg::DefaultOffsetFor(720));
  dialog.Open(target, {});
  dialog.controls.fadeRate = 100;
  dialog.controls.duration = 30;
  dialog.StoreControls();
  ASSERT_TRUE(dialog.Apply(target));
  EXPECT_TRUE(window->m_bAnimatedElements) << "the window's characters are not animated";

  int nodes = 0;
  const auto [startLow, startHigh] = CharacterTransparency(*window, node->GetInFrame(), nodes);
  ASSERT_GT(nodes, 0) << "the canvas made no character nodes for the window";
  EXPECT_DOUBLE_EQ(startLow, 100.0) << "a character shows before the fade";
  const auto [endLow, endHigh] = CharacterTransparency(*window, node->GetInFrame() + 40, nodes);
  EXPECT_DOUBLE_EQ(endHigh, 0.0) << "a character is still faded after the effect";

  // "Close" gives the node back its length and the window its nodes of when the dialog opened.
  dialog.Close(target);
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(node), dialog.OpeningLength());
}

}  // namespace
}  // namespace kesto
