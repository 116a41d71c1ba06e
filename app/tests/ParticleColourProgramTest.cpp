// The particle system's "Color" fill button in the running program: the effects page's particle pane
// opens the colour dialog on the button's colour, the answer becomes the button's solid colour and the
// particles' colour, and the particles go to air in it; Cancel keeps the colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/tests/KeptFrame.h"
#include "app/tests/OnAirProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/effects/ui/ParticleSystemConfigDlgWidget.h"
#include "platform/MainFrameMessages.h"
#include "properties/EffectsPropPage.h"
#include "properties/StyleView.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "properties/ui/StyleFrameWidget.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"
#include "widgets/FillButton.h"

namespace kesto::testing {
namespace {

class ParticleColourProgram : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-particle-colour"); }

  // Clicks the button and answers the colour dialog, once up, with `colour` (an invalid colour cancels).
  static void AnswerColour(QAbstractButton* button, const QColor& colour, QColor* shown) {
    bool asked = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, colour, shown, &asked] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      asked = true;
      *shown = dialog->currentColor();
      if (!colour.isValid()) {
        dialog->reject();
        return;
      }
      dialog->setCurrentColor(colour);
      dialog->accept();
    });
    timer->start();
    button->click();
    EXPECT_TRUE(asked) << "the colour dialog did not come up";
  }
  static int RedInk(const OutputFrame& frame) {
    int count = 0;
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.PixelFromTop(x, y);
        const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
        count += r > 120 && g < r / 3 && b < r / 3 ? 1 : 0;
      }
    return count;
  }
};

TEST_F(ParticleColourProgram, TheColourButtonsAnswerColoursTheParticlesOnAir) {
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"", 600, 300, "Emitter", 100);
  ASSERT_NE(window, nullptr);
  CNode* node = window->GetNode();
  Document().ClearSelection(nullptr);
  Document().AddToSelection(node, nullptr);
  Document().SetCurrentNode(node, nullptr);
  Window()->OpenProperties();
  ASSERT_NE(Window()->Properties(), nullptr);
  auto* effects = dynamic_cast<CEffectsPropPage*>(Window()->Properties()->View()->GetPage(StylePage::ObjectEffects));
  ASSERT_NE(effects, nullptr);
  if (!effects->WindowExists()) effects->CreateWindow();
  effects->SetElement(window);
  effects->Refresh();
  const std::vector<std::string>& rows = effects->Available();
  const auto trail = std::find(rows.begin(), rows.end(), std::string("Magic Trail"));
  ASSERT_NE(trail, rows.end());
  effects->OnAvailableSelected(int(trail - rows.begin()));
  effects->OnAddRemove();
  ASSERT_EQ(window->GetObjectEffectCount(), 1);
  auto* particles = dynamic_cast<gl::CParticleSystem*>(window->GetObjectEffect(1));
  ASSERT_NE(particles, nullptr);
  effects->OnActiveSelected(0);
  auto* page = Window()->Properties()->Frame()->findChild<EffectsPropPageWidget*>();
  ASSERT_NE(page, nullptr);
  auto* pane = page->PaneArea()->findChild<gl::CParticleSystemConfigDlgWidget*>();
  ASSERT_NE(pane, nullptr) << "the particle pane is not in the page";
  CFillButton* colour = pane->ColourButton();
  ASSERT_NE(colour, nullptr);
  ASSERT_TRUE(colour->isEnabled());

  // The trail is violet, without red ink: the dialog opens on its colour, and the red answer goes to
  // the button and the particles, which take it as they are emitted again.
  const COLORREF violet = colour->State().Color;
  EXPECT_EQ(violet, RGB(int(particles->m_fColor[0] * 255), int(particles->m_fColor[1] * 255), int(particles->m_fColor[2] * 255)));
  QColor shown;
  AnswerColour(colour, QColor(255, 0, 0), &shown);
  EXPECT_EQ(shown, QColor(GetRValue(violet), GetGValue(violet), GetBValue(violet))) << "the dialog did not open on the particles' colour";
  EXPECT_EQ(colour->State().FillType, 2);
  EXPECT_EQ(colour->State().Color, RGB(255, 0, 0));
  EXPECT_FLOAT_EQ(particles->m_fColor[0], 1.0f);
  EXPECT_FLOAT_EQ(particles->m_fColor[1], 0.0f);
  EXPECT_FLOAT_EQ(particles->m_fColor[2], 0.0f);
  // Cancel keeps it.
  AnswerColour(colour, QColor(), &shown);
  EXPECT_EQ(shown, QColor(255, 0, 0));
  EXPECT_FLOAT_EQ(particles->m_fColor[0], 1.0f);
  EXPECT_FLOAT_EQ(particles->m_fColor[1], 0.0f);

  const int64_t before = Output().FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  // Emitted again in red on air.
  const OutputFrame frame = WaitForFrame(before, [](const OutputFrame& f) { return RedInk(f) > 50; });
  KeepOutputFrame(frame, "particle-colour-red");
  EXPECT_GT(RedInk(frame), 50) << "no red particles on air";
}

}  // namespace
}  // namespace kesto::testing
