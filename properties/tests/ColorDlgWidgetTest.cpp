// The "Color Select" window: a modeless show, hide and show keeps the dialog's state, field edits reach
// the state, and the close box only hides.
#include "properties/ui/ColorDlgWidget.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include "app/tests/OffscreenApplication.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/PaletteStore.h"
#include "properties/ui/RampPreviewWidget.h"

namespace kesto {
namespace {

class ColorDlgWidgetTest : public ::testing::Test {
protected:
  void SetUp() override { testing::Application(); }

  CCALColorGradient m_engine;
  PaletteStore m_store{m_engine};
  CColorDlg m_state{&m_store, 125, 125, 125, 255};
};

TEST_F(ColorDlgWidgetTest, ShowHideShowKeepsTheState) {
  ColorDlgWidget dlg(m_state);
  EXPECT_EQ(dlg.windowTitle(), "Color Select");
  dlg.show();
  m_state.bSolidMode = true;
  dlg.Field(3)->setValue(200);  // red
  EXPECT_EQ(m_state.red, 200);
  EXPECT_EQ(dlg.Field(0)->value(), m_state.hue);
  ASSERT_NE(dlg.Button("Add To &Palette"), nullptr);
  dlg.Button("Add To &Palette")->click();
  EXPECT_EQ(m_store.CurrentEntry(0), 1);

  QCloseEvent close;
  QApplication::sendEvent(&dlg, &close);
  EXPECT_FALSE(dlg.isVisible());
  dlg.show();
  EXPECT_EQ(dlg.Field(3)->value(), 200);
  EXPECT_EQ(m_store.CurrentEntry(0), 1);
  ColorPaletteEntry e;
  ASSERT_TRUE(m_store.GetEntry(0, 0, e));
  EXPECT_EQ(e.RGBcolor, RGB(200, 125, 125));
}

TEST_F(ColorDlgWidgetTest, OkAndCancelReachTheOpener) {
  ColorDlgWidget dlg(m_state);
  int ok = 0, cancelled = 0, applied = 0;
  dlg.onOk = [&] { return ++ok > 1; };  // the first OK is refused and keeps the window open
  dlg.onCancel = [&] { ++cancelled; };
  dlg.onApply = [&] { ++applied; };
  dlg.show();
  dlg.Button("&Apply")->click();
  EXPECT_TRUE(m_state.bApplied);
  dlg.Button("OK")->click();
  EXPECT_TRUE(dlg.isVisible());
  dlg.Button("OK")->click();
  EXPECT_FALSE(dlg.isVisible());
  dlg.show();
  dlg.Button("Cancel")->click();
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(applied, 1);
}

TEST_F(ColorDlgWidgetTest, RampPreviewShowsTheRampOverBlack) {
  for (int slot : {0, 3, 6, 9}) m_state.anchors.m_Anchors[slot] = Anchor{RGB(255, 0, 0), 255, 0.f, 0, 1, {}};
  m_state.AddRowPairA(0.5f, RGB(255, 0, 0), 255, true, RGB(255, 0, 0), 255, true);
  ColorDlgWidget dlg(m_state);
  dlg.show();
  QWidget* preview = nullptr;
  for (QWidget* w : dlg.findChildren<QWidget*>())
    if (w->size() == QSize(200, 150)) preview = w;
  ASSERT_NE(preview, nullptr);
  const QImage picture = preview->grab().toImage();
  EXPECT_EQ(QColor(picture.pixel(100, 75)), QColor(255, 0, 0));
  // Pick Up Color takes the preview's pixel as a solid colour.
  dlg.Button("Pic&k Up Color")->click();
  EXPECT_TRUE(m_state.bPickUp);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(100, 75), preview->mapToGlobal(QPointF(100, 75)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(preview, &click);
  EXPECT_TRUE(m_state.bSolidMode);
  EXPECT_EQ(m_state.Color(), RGB(255, 0, 0));
  m_state.bSolidMode = false;
  // At alpha 0 the ramp vanishes into black.
  for (int slot : {0, 1, 3, 6, 8, 9}) m_state.anchors.m_Anchors[slot].m_Alpha = 0;
  EXPECT_EQ(QColor(preview->grab().toImage().pixel(100, 75)), QColor(0, 0, 0));
}

// Where the platform draws with OpenGL the ramp editor carries the GL preview, and its capture is the
// ramp the dialog holds.
TEST_F(ColorDlgWidgetTest, GlPreviewCapturesTheRamp) {
  if (!RampPreviewWidget::Available()) GTEST_SKIP() << "no OpenGL context on this platform";
  for (int slot : {0, 3, 6, 9}) m_state.anchors.m_Anchors[slot] = Anchor{RGB(0, 0, 255), 255, 0.f, 0, 1, {}};
  m_state.bSolidMode = false;
  ColorDlgWidget dlg(m_state);
  dlg.show();
  auto* gl = dlg.findChild<RampPreviewWidget*>();
  ASSERT_NE(gl, nullptr);
  ASSERT_TRUE(gl->CaptureToDib());
  const CDib& picture = gl->RampPicture();
  ASSERT_TRUE(picture.IsValid());
  EXPECT_EQ(picture.PixelAt(picture.Width() / 2, picture.Height() / 2) & 0xFFFFFF, 0xFF0000u);  // blue
}

}  // namespace
}  // namespace kesto
