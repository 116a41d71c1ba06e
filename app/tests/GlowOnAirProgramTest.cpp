// A glow the operator adds on the properties window's "Effects" page shows on air: the typed 3D
// character, or the whole text of a 3D template, goes out with a soft halo of the glow's colour around
// it that the same character without the glow does not have.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/KeptFrame.h"
#include "app/tests/CanvasInput.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/testing/WaitUntil.h"
#include "properties/EffectsPropPage.h"
#include "properties/StyleView.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }
uint32_t Light(uint32_t pixel) { return std::max({pixel & 0xff, (pixel >> 8) & 0xff, (pixel >> 16) & 0xff}); }

struct Ink {
  int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  bool Any() const { return right >= 0; }
};

// What the glow goes on: a typed 3D character, or a 3D template (Insert > Template) typed into.
struct GlowCase {
  const char* name;
  bool inTemplate;
  const char* text;
};

void PrintTo(const GlowCase& c, std::ostream* out) { *out << c.name; }

class GlowOnAirProgramTest : public testing::RunningProgramTest, public ::testing::WithParamInterface<GlowCase> {
protected:
  void SetUp() override { StartProgram(std::string("kesto_glow_on_air_") + GetParam().name); }

  CanvasWidget* Canvas() { return m_shell->GetMainWindow()->CanvasWindow(); }

  void ClickCanvas(double x, double y) { kesto::testing::ClickAt(Canvas(), x, y); }

  void Type(const std::string& text) { kesto::testing::TypeKeys(Canvas(), text); }

  // The last element of the type in the scene's node list.
  CPrimitive* Last(int32_t type) {
    CPrimitive* last = nullptr;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n))
      if (n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == type) last = n->GetPrimitive();
    return last;
  }

  // A click on the canvas at a share of its size, then a key: a 3D character there.
  CPrimitive* TypeCharacter(double x, double y, QChar c) {
    ClickCanvas(x, y);
    Type(std::string(1, char(c.unicode())));
    return Last(TypeCharacter3D);
  }

  // A click there, "Te&mplate" of the "&Insert" menu, then the text typed into the new template.
  CPrimitive* TypeTemplate(double x, double y, const std::string& text) {
    ClickCanvas(x, y);
    QAction* insert = nullptr;
    for (QMenu* menu : m_shell->GetMainWindow()->menuBar()->findChildren<QMenu*>())
      if (menu->title() == "&Insert")
        for (QAction* action : menu->actions())
          if (action->text() == "Te&mplate") insert = action;
    if (!insert) return nullptr;
    insert->trigger();  // posted: the template is there once the command has run
    if (!testing::WaitUntil([&] {
          QApplication::processEvents();
          return Last(Type3DTemplate) != nullptr;
        }))
      return nullptr;
    Type(text);
    return Last(Type3DTemplate);
  }

  // The effects page adds the effect of that name to the element, as the operator does it: the
  // element selected, the name picked in the list, "Add".
  void AddOnTheEffectsPage(CPrimitive* element, const std::string& name) {
    MainWindow* window = m_shell->GetMainWindow();
    window->OpenProperties();
    ASSERT_NE(window->Properties(), nullptr);
    auto* effects = dynamic_cast<CEffectsPropPage*>(window->Properties()->View()->GetPage(StylePage::ObjectEffects));
    ASSERT_NE(effects, nullptr);
    if (!effects->WindowExists()) effects->CreateWindow();
    Document().ClearSelection(nullptr);
    Document().AddToSelection(element->GetNode(), nullptr);
    Document().SetCurrentNode(element->GetNode(), nullptr);
    effects->SetElement(element);
    effects->Refresh();
    const std::vector<std::string>& rows = effects->Available();
    const auto at = std::find(rows.begin(), rows.end(), name);
    ASSERT_NE(at, rows.end()) << name << " is not offered";
    const int32_t before = element->GetObjectEffectCount();
    effects->OnAvailableSelected(int(at - rows.begin()));
    effects->OnAddRemove();
    ASSERT_EQ(element->GetObjectEffectCount(), before + 1) << name << " was not added";
  }

  OutputFrame TakeToAir(const std::string& name) {
    const int64_t before = m_session->Output()->FrameCount();
    EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    EXPECT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the take";
    OutputFrame frame = m_session->Output()->LatestFrame();
    kesto::testing::KeepOutputFrame(frame, name);
    return frame;
  }
};

// The ink of the columns [from, to) of a frame.
Ink InkBetween(const OutputFrame& frame, int from, int to) {
  Ink ink;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = from; x < to; ++x)
      if (Alpha(frame.PixelFromTop(x, y)) > 128) {
        ink.left = std::min(ink.left, int(x));
        ink.right = std::max(ink.right, int(x));
        ink.top = std::min(ink.top, int(y));
        ink.bottom = std::max(ink.bottom, int(y));
      }
  return ink;
}

// Of the clear pixels in a band around the ink, how many are lit.
std::pair<int, int> LitAround(const OutputFrame& frame, const Ink& ink) {
  const int band = std::max(4, (ink.bottom - ink.top) / 4);  // a quarter of the text height
  int around = 0, lit = 0;
  for (int y = std::max(0, ink.top - band); y <= std::min(frame.height - 1, ink.bottom + band); ++y)
    for (int x = std::max(0, ink.left - band); x <= std::min(frame.width - 1, ink.right + band); ++x) {
      if (x >= ink.left && x <= ink.right && y >= ink.top && y <= ink.bottom) continue;
      ++around;
      const uint32_t now = frame.PixelFromTop(x, y);
      if (Alpha(now) > 8 || Light(now) > 8) ++lit;
    }
  return {lit, around};
}

// The glowing text on the left and a plain character on the right go to air: a band around the left
// ink is lit, the same band around the right one stays clear. The halo was lost twice over: the source
// pass drew the character a second time through its own transform, off the rectangle the blur covers,
// and the scene's blend function squared the blurred alpha away pass by pass. A template drew nothing
// into the glow's buffer at all (its characters are drawn by the scene, not by the template's own
// draw), and its own box is only its caret, so the blur covered a speck at the text's corner.
TEST_P(GlowOnAirProgramTest, AGlowFromTheEffectsPageHaloesTheTextOnAir) {
  const GlowCase& c = GetParam();
  CPrimitive* plain = TypeCharacter(0.6, 0.5, 'O');
  ASSERT_NE(plain, nullptr) << "no character was typed";
  CPrimitive* glowing = c.inTemplate ? TypeTemplate(0.1, 0.5, c.text) : TypeCharacter(0.15, 0.5, c.text[0]);
  ASSERT_NE(glowing, nullptr) << "nothing was typed to glow";
  ASSERT_NE(glowing, plain) << "no second character was typed";
  ASSERT_NO_FATAL_FAILURE(AddOnTheEffectsPage(glowing, "Glow"));
  const OutputFrame frame = TakeToAir(std::string("glow-on-air-") + c.name);
  const Ink left = InkBetween(frame, 0, frame.width * 2 / 5);
  const Ink right = InkBetween(frame, frame.width * 2 / 5, frame.width);
  ASSERT_TRUE(left.Any() && right.Any()) << "the characters are not on air";
  const auto [plainLit, plainAround] = LitAround(frame, right);
  EXPECT_LT(plainLit, plainAround / 50) << "the character without the glow is lit around";
  const auto [lit, around] = LitAround(frame, left);
  EXPECT_GT(lit, around / 10) << lit << " of " << around << " pixels around the glowing text are lit";
}

INSTANTIATE_TEST_SUITE_P(Text, GlowOnAirProgramTest,
                         ::testing::Values(GlowCase{"character", false, "O"}, GlowCase{"template", true, "OO"}),
                         [](const ::testing::TestParamInfo<GlowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
