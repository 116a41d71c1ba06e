// The metallic paint dialog: its model's ranges and message rule, and the Qt view over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <limits>

#include "TexturePoolSupport.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/MetallicPaintDlg.h"
#include "gl_resources/effects/ToonShader.h"
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"
#include "scene/Primitive.h"

namespace {

using kesto::gl::CMetallicPaint;
using kesto::gl::CMetallicPaintDlg;

class MetallicPaintDlgTest : public ::testing::Test {
protected:
  void SetUp() override { kesto::gl::SetTexturePoolHost(&host); }
  // The host is a member of the fixture, so the global pointer must be cleared before it goes.
  void TearDown() override { kesto::gl::SetTexturePoolHost(nullptr); }
  kesto::testing::FakePoolHost host;
  // Declared before paint, which keeps its address: members are destroyed in reverse order, so the
  // element outlives the effect.
  kesto::CPrimitive element;
  CMetallicPaint paint{&element};
};

TEST_F(MetallicPaintDlgTest, FillsFromTheEffectAndAppliesOnEveryMessageButFocusLossAndPaint) {
  paint.m_fCoatSmoothness = 80.0f;
  paint.m_fSpeckleScale = 12.5f;
  paint.m_fSpecular[0] = 1.0f;
  paint.m_fSpecular[1] = 0.5f;
  paint.m_fSpecular[2] = 0.0f;
  CMetallicPaintDlg dlg(&paint);
  // Copies the effect's settings into the dialog's fields. Nothing flows back until OnMessage
  // applies them.
  dlg.Fill();
  EXPECT_DOUBLE_EQ(dlg.Value(CMetallicPaintDlg::Smoothness), 80.0);
  EXPECT_DOUBLE_EQ(dlg.Value(CMetallicPaintDlg::Scale), 12.5);
  EXPECT_DOUBLE_EQ(dlg.Value(CMetallicPaintDlg::Shininess), 4.0);
  // The tint is kept as bytes: 0.5 * 255 = 127.5 rounds up to 128.
  EXPECT_EQ(dlg.Tint(), RGB(255, 128, 0));

  dlg.SetValue(CMetallicPaintDlg::Locality, 7);
  EXPECT_FALSE(dlg.OnMessage(CMetallicPaintDlg::Message::FocusLoss));
  EXPECT_FALSE(dlg.OnMessage(CMetallicPaintDlg::Message::Paint));
  // Still the effect's default of 15, not the 7 waiting in the dialog.
  EXPECT_FLOAT_EQ(paint.m_fFleckLocality, 15.0f);
  EXPECT_EQ(host.invalidated, 0);
  dlg.SetTint(RGB(0, 51, 255));
  EXPECT_TRUE(dlg.OnMessage(CMetallicPaintDlg::Message::Other));
  EXPECT_FLOAT_EQ(paint.m_fFleckLocality, 7.0f);
  // 51 / 255 = 0.2, the way back from byte to fraction.
  EXPECT_FLOAT_EQ(paint.m_fSpecular[1], 0.2f);
  EXPECT_FLOAT_EQ(paint.m_fSpecular[2], 1.0f);
  // Two settings changed but one message was applied, so the view is invalidated once.
  EXPECT_EQ(host.invalidated, 1);
}

TEST_F(MetallicPaintDlgTest, FieldsStayWithinTheirRangesAndAnOwnerlessEffectIsLeftAlone) {
  CMetallicPaintDlg dlg(&paint);
  struct Case {
    CMetallicPaintDlg::Field field;
    double set, expected;
  };
  // Values outside a field's range are pulled to the nearer limit: 140 becomes 100, -3 becomes 0
  // and 30 becomes 25, while 12 lies inside and stays.
  for (const Case c : {Case{CMetallicPaintDlg::Smoothness, 140, 100}, Case{CMetallicPaintDlg::Shininess, -3, 0},
                       Case{CMetallicPaintDlg::Scale, 30, 25}, Case{CMetallicPaintDlg::Locality, 12, 12}}) {
    dlg.SetValue(c.field, c.set);
    EXPECT_DOUBLE_EQ(dlg.Value(c.field), c.expected) << CMetallicPaintDlg::Info(c.field).label;
  }
  // Comparisons with NaN are false, so a plain limit check could let it through. The field keeps
  // the 12 set just before.
  dlg.SetValue(CMetallicPaintDlg::Locality, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(dlg.Value(CMetallicPaintDlg::Locality), 12);

  CMetallicPaint loose(nullptr);
  CMetallicPaintDlg looseDlg(&loose);
  looseDlg.SetValue(CMetallicPaintDlg::Smoothness, 10);
  // An effect without an owner refuses the message, so its smoothness stays at the default 95
  // although the field holds 10.
  EXPECT_FALSE(looseDlg.OnMessage(CMetallicPaintDlg::Message::Other));
  EXPECT_FLOAT_EQ(loose.m_fCoatSmoothness, 95.0f);
}

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static. The object is made on the first call and never deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "gl_resources_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST_F(MetallicPaintDlgTest, TheViewShowsTheFieldsAndWritesChangesIntoTheEffect) {
  App();
  // No parent widget is given, so the unique_ptr is the sole owner.
  std::unique_ptr<QWidget> made = kesto::gl::MakeObjectEffectDialog(&paint, nullptr);
  auto* view = dynamic_cast<kesto::gl::CMetallicPaintDlgWidget*>(made.get());
  ASSERT_NE(view, nullptr);
  QDoubleSpinBox* scale = view->Spin(CMetallicPaintDlg::Scale);
  EXPECT_DOUBLE_EQ(scale->value(), 21.0);
  EXPECT_DOUBLE_EQ(scale->maximum(), 25.0);
  EXPECT_DOUBLE_EQ(scale->singleStep(), 0.1);
  EXPECT_EQ(view->Spin(CMetallicPaintDlg::Smoothness)->maximum(), 100.0);
  // The dialog is never shown, so none of its children is visible. isHidden tells whether the
  // button itself was hidden.
  EXPECT_TRUE(view->TintButton()->isHidden());
  QStringList groups;
  for (auto* box : view->findChildren<QGroupBox*>()) groups << box->title();
  EXPECT_TRUE(groups.contains("Paint Coat Properties"));
  EXPECT_TRUE(groups.contains("Paint Speckles Properties"));
  // Setting a spin box from code emits the same signal as a user's edit, so this check guards
  // against the initial fill being taken for a change.
  EXPECT_EQ(host.invalidated, 0) << "filling applies nothing";
  // The signal runs its slots directly, so the effect is already changed on the next line without
  // an event loop.
  view->Spin(CMetallicPaintDlg::Shininess)->setValue(11);
  EXPECT_FLOAT_EQ(paint.m_fCoatShininess, 11.0f);
  EXPECT_EQ(host.invalidated, 1);
}

TEST_F(MetallicPaintDlgTest, TheToonDialogSaysThereIsNothingToSet) {
  App();
  kesto::gl::CToonShader toon(&element);
  std::unique_ptr<QWidget> dialog = kesto::gl::MakeObjectEffectDialog(&toon, nullptr);
  ASSERT_NE(dialog, nullptr);
  // The search covers nested children too, so exactly one label means there is no other text label
  // in the dialog.
  const auto labels = dialog->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front()->text(), "No Parameters");
}

}  // namespace
