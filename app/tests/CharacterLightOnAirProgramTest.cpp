// A 3D character typed on the canvas goes to air lit by the scene's own lights: the global light's
// ambient and light 1 in front of the picture, as the canvas shows it, not in the device's default
// ambient alone.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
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
#include "elements/CharacterPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/testing/WaitUntil.h"
#include "properties/ColorDlg.h"
#include "properties/StyleView.h"
#include "properties/SurfacePropPage.h"
#include "properties/ui/ColorDlgWidget.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

// What is typed: a character straight on the canvas, or text in a 3D template (Insert > Template).
struct LitCase {
  const char* name;
  bool inTemplate;
  const char* text;
};

void PrintTo(const LitCase& c, std::ostream* out) { *out << c.name; }

// The light of a set of pixels: the median of each pixel's brightest channel, and the median spread
// between its brightest and darkest channel (0 for grey).
struct Shade {
  int count = 0, light = 0, spread = 0;
};

// Of the keyed pixels of a frame, the median of red over the brighter of green and blue.
int RedOverOthers(const OutputFrame& frame) {
  std::vector<int> over;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p >> 24) > 200) over.push_back(int(p & 0xff) - int(std::max((p >> 8) & 0xff, (p >> 16) & 0xff)));
    }
  if (over.empty()) return 0;
  std::nth_element(over.begin(), over.begin() + over.size() / 2, over.end());
  return over[over.size() / 2];
}

Shade ShadeOf(std::vector<int> lights, std::vector<int> spreads) {
  Shade shade;
  shade.count = int(lights.size());
  if (lights.empty()) return shade;
  std::nth_element(lights.begin(), lights.begin() + lights.size() / 2, lights.end());
  std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
  shade.light = lights[lights.size() / 2];
  shade.spread = spreads[spreads.size() / 2];
  return shade;
}

void Add(int r, int g, int b, std::vector<int>& lights, std::vector<int>& spreads) {
  lights.push_back(std::max({r, g, b}));
  spreads.push_back(std::max({r, g, b}) - std::min({r, g, b}));
}

// The ink of an output frame: its keyed pixels.
Shade OnAirShade(const OutputFrame& frame) {
  std::vector<int> lights, spreads;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p >> 24) > 200) Add(int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff), lights, spreads);
    }
  return ShadeOf(lights, spreads);
}

class CharacterLightProgram : public testing::RunningProgramTest {
protected:

  CanvasWidget* Canvas() { return m_shell->GetMainWindow()->CanvasWindow(); }

  void ClickCanvas(double x, double y) { kesto::testing::ClickAt(Canvas(), x, y); }

  void Type(const std::string& text) { kesto::testing::TypeKeys(Canvas(), text); }

  int CountOf(int32_t type) {
    int count = 0;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph ? graph->GetNextNode(nullptr) : nullptr; n; n = graph->GetNextNode(n))
      if (n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == type) ++count;
    return count;
  }

  // A click into the left half of the canvas, then the text: typed straight on, or into a template
  // that "Te&mplate" of the "&Insert" menu puts there first.
  bool TypeText(const LitCase& c) {
    ClickCanvas(0.2, 0.5);
    if (c.inTemplate) {
      QAction* insert = nullptr;
      for (QMenu* menu : m_shell->GetMainWindow()->menuBar()->findChildren<QMenu*>())
        if (menu->title() == "&Insert")
          for (QAction* action : menu->actions())
            if (action->text() == "Te&mplate") insert = action;
      if (!insert) return false;
      insert->trigger();  // posted: the template is there once the command has run
      if (!testing::WaitUntil([&] {
            QApplication::processEvents();
            return CountOf(Type3DTemplate) > 0;
          }))
        return false;
    }
    Type(c.text);
    return CountOf(TypeCharacter3D) >= int(std::strlen(c.text));
  }

  // What the canvas shows before the take, to set beside the output frame (the take leaves the canvas
  // an empty scene).
  void KeepCanvasPicture(const std::string& name) {
    const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
    if (!keep) return;
    Document().ClearSelection(nullptr);
    Canvas()->repaint();
    const QImage shown = Canvas()->PresentedImage();
    if (!shown.isNull()) shown.save(QString::fromStdString((std::filesystem::path(keep) / (name + ".png")).string()));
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

class CharacterLightOnAirProgramTest : public CharacterLightProgram, public ::testing::WithParamInterface<LitCase> {
protected:
  void SetUp() override { StartProgram(std::string("kesto_character_light_") + GetParam().name); }
};

// A colour set on a character is also the one later characters take, process-wide: the tests after
// this one get the colour a new program starts with.
class CharacterColourOnAirProgramTest : public CharacterLightProgram {
protected:
  void SetUp() override {
    m_defaults = GetCharacterDefaults();
    StartProgram("kesto_character_colour");
  }
  void TearDown() override {
    CharacterLightProgram::TearDown();
    SetCharacterDefaults(m_defaults);
  }

  CharacterDefaults m_defaults;
};

// A new scene's global light gives an ambient of 0.5 and its light 1 a light grey from in front of the
// picture; a new character's grey material takes half of each. Its face, turned to light 1, comes out
// well above the ambient share alone (0x40). The output drew its scenes without their lights, in the
// device's default ambient of 0.2 alone: a dark grey of 0x1a.
TEST_P(CharacterLightOnAirProgramTest, ATypedCharacterGoesToAirLitByTheScenesLights) {
  const LitCase& c = GetParam();
  ASSERT_TRUE(TypeText(c)) << "the text was not typed";
  KeepCanvasPicture(std::string("character-light-canvas-") + c.name);
  const Shade onAir = OnAirShade(TakeToAir(std::string("character-light-") + c.name));
  ASSERT_GT(onAir.count, 100) << "the text is not on air";
  EXPECT_GE(onAir.light, 0x70) << "the text on air is lit to " << onAir.light << " only";
  EXPECT_LE(onAir.spread, 8) << "the grey material comes out coloured on air";
}

INSTANTIATE_TEST_SUITE_P(Text, CharacterLightOnAirProgramTest,
                         ::testing::Values(LitCase{"character", false, "O"}, LitCase{"template", true, "OH"}),
                         [](const ::testing::TestParamInfo<LitCase>& info) { return std::string(info.param.name); });

// The diffuse colour the operator picks on the "Surface" page (its colour button, the colour dialog,
// OK) lights the character on air in that colour.
TEST_F(CharacterColourOnAirProgramTest, TheSurfacePagesColourGoesToAirLit) {
  ASSERT_TRUE(TypeText(LitCase{"red", false, "O"})) << "the character was not typed";
  CNode* current = Document().GetCurrentNode();
  ASSERT_TRUE(current != nullptr && current->GetPrimitive() != nullptr);
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  auto* surface = dynamic_cast<CSurfacePropPage*>(window->Properties()->View()->GetPage(StylePage::Surface));
  ASSERT_NE(surface, nullptr);
  if (!surface->WindowExists()) surface->CreateWindow();
  surface->SetPrimitive(current->GetPrimitive());
  surface->LoadSurfaceSettings();
  surface->OnColourButton(kSurfDiffuseButton);
  ColorDlgWidget* dialog = window->ColorDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->State().SetColor(RGB(255, 0, 0), true);
  ASSERT_NE(dialog->Button("OK"), nullptr);
  dialog->Button("OK")->click();
  QApplication::processEvents();
  const OutputFrame frame = TakeToAir("character-light-red");
  const Shade onAir = OnAirShade(frame);
  ASSERT_GT(onAir.count, 100) << "the text is not on air";
  const int red = RedOverOthers(frame);
  EXPECT_GE(onAir.light, 0x70) << "the red text on air is lit to " << onAir.light << " only";
  EXPECT_GE(red, 0x40) << "the text on air is not red: red stands " << red << " over green and blue";
}

}  // namespace
}  // namespace kesto
