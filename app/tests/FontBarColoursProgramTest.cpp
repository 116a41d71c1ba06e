// Ramps between the font bar and the colour dialog in the running program: a ramp picked in the font
// bar's face list goes onto a text window but never onto a 3D character.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/tests/OnAirProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramFontBar.h"
#include "canvas/ui/CanvasWidget.h"
#include "elements/CharacterPrimitive.h"
#include "platform/testing/WaitUntil.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"
#include "properties/ui/FontDlgBarWidget.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class FontBarColoursProgram : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-font-bar-colours");
    m_bar = GetFontDlgBar();
    ASSERT_NE(m_bar, nullptr);
    ASSERT_NE(Window()->FontBar(), nullptr);
    m_dialog = Window()->ColorDialog();
    ASSERT_NE(m_dialog, nullptr);
  }

  CFontDlgBar* m_bar = nullptr;
  ColorDlgWidget* m_dialog = nullptr;
};

struct RampCase {
  const char* name;
  bool character;  // the current element is a 3D character, else a text window
};

class FontBarRampTarget : public FontBarColoursProgram, public ::testing::WithParamInterface<RampCase> {
protected:
  // A click on the canvas and typed keys, as the operator gives them: with no text window selected
  // the keys become 3D characters.
  void TypeCharacters(const QString& text) {
    CanvasWidget* canvas = Window()->CanvasWindow();
    const QPoint at(canvas->width() / 3, canvas->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    }
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, int(c.unicode()), Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &press);
      QKeyEvent release(QEvent::KeyRelease, int(c.unicode()), Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &release);
    }
  }
};

TEST_P(FontBarRampTarget, ARampFromTheFaceListReachesATextWindowOnly) {
  const RampCase& c = GetParam();
  CWindow2D* window = nullptr;
  if (c.character) {
    TypeCharacters("A");
    CNode* current = Document().GetCurrentNode();
    ASSERT_TRUE(current != nullptr && current->GetPrimitive() != nullptr &&
                current->GetPrimitive()->GetTypeId() == TypeCharacter3D)
        << "no 3D character is current";
  } else {
    window = AddWhiteText(CWindow2D::kText, u"RAMP", 600, 160);
    ASSERT_NE(window, nullptr);
  }
  Document().GetStyleEffects().m_HasRamp[0] = 0;
  // Entry 2 of the face palette is a ramp from red to blue; the face list's item 3 shows it.
  PaletteStore* store = m_dialog->State().Palettes();
  ASSERT_NE(store, nullptr);
  ColorPaletteEntry ramp;
  ramp.bSolidColor = 0;
  ramp.verified = 1;
  for (int anchor : {0, 6}) {
    ramp.anchors.m_Anchors[anchor].m_Color = anchor == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    ramp.anchors.m_Anchors[anchor].m_Enabled = 1;
  }
  store->SetEntry(0, 2, ramp);
  m_bar->UpdatePaletteCombos(0, 3, false, false);
  ASSERT_EQ(m_bar->Swatches(0).data[3], kSwatchRampData);

  QComboBox* face = Window()->FontBar()->Widget()->SwatchBox(0);
  ASSERT_NE(face, nullptr);
  ASSERT_GT(face->count(), 3);
  face->setCurrentIndex(3);
  emit face->activated(3);
  QApplication::processEvents();
  if (c.character) {
    EXPECT_EQ(Document().GetStyleEffects().m_HasRamp[0], 0) << "the 3D character's face took the ramp";
  } else {
    EXPECT_EQ(window->m_Eff.m_HasRamp[0], 1) << "the text window's face did not take the ramp";
    EXPECT_EQ(window->m_Eff.m_FaceRamp.m_Anchors[0].m_Color, COLORREF(RGB(255, 0, 0)));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FontBarRampTarget,
                         ::testing::Values(RampCase{"TextWindow", false}, RampCase{"Character3D", true}),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
