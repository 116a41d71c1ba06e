// The windows of the image-effect settings dialogs, headless: each shows its effect's values, its
// controls write into the effect within their limits, a slider drag is one undo step, the ease button
// runs the ease dialog, and the settings pane keeps, rebinds and lets go of its dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "document/EaseDlg.h"
#include "document/UndoList.h"
#include "document/undo/UndoImageEffect.h"
#include "effects/ImageEffectDlg.h"
#include "effects/ImageEffects.h"
#include "effects/ui/EffectSettingsForm.h"
#include "effects/ui/ImageEffectDlgView.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Makes the application on the first call and returns the same one afterwards, as Qt allows one
// per process. The arguments are static because QApplication refers to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "kesto_effects_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Overrides just the undo and repaint calls; the document and the frame rate come from the
// interface's defaults.
class PaneHost : public IImageEffectDlgHost {
public:
  void PushUndo(CImageEffectStep step) override { undo.Push(new CUndoImageEffect(std::move(step))); }
  void RepaintCanvas() override { ++repaints; }
  CUndoList undo;
  int repaints = 0;
};

class EffectViewFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before any widget is built, so this comes ahead of the pane.
    App();
    // The ease button reaches the document's ease dialog as the program wires it.
    InstallEaseDialogAsker(true);
    pane = std::make_unique<ImageEffectSettingsPane>(host.get());
    image = new C2DObjectPrimitive();
    node = new CNode(image, &scene, true);
    node->AddRef();
    scene.AddNode(node, nullptr, -1, false);
  }
  void TearDown() override {
    // The pane was given a plain pointer to the host, so it goes first.
    pane.reset();
    host.reset();
    CNode::Release(node);
    InstallEaseDialogAsker(false);
  }
  // The image does not own what it is given; a test deletes the replaced effect itself.
  CImageEffect* Give(int32_t type) {
    auto* effect = dynamic_cast<CImageEffect*>(MakeImageEffect(type, nullptr));
    image->AttachImageEffect(effect);
    return effect;
  }

  SceneServicesGuard services;
  CSceneGraph scene{false, nullptr};
  C2DObjectPrimitive* image = nullptr;
  CNode* node = nullptr;
  std::unique_ptr<PaneHost> host = std::make_unique<PaneHost>();
  std::unique_ptr<ImageEffectSettingsPane> pane;
};

TEST_F(EffectViewFixture, EveryDialogShowsItsEffectAndItsControlsWriteWithinTheLimits) {
  for (const ImageEffectDlgInfo& info : ImageEffectDlgTable()) {
    SCOPED_TRACE(info.className);
    CImageEffect* effect = Give(info.effectType);
    // Pointers into the effect, so reading through them below shows what a control has just
    // written. They are valid until the effect is deleted.
    std::vector<double*> settings = effect->Settings();
    effect->Params().startFrame = 3;
    effect->Params().endFrame = 17;
    effect->Params().fade = true;
    // The second argument asks for a forced reload. False is enough here, because an effect the
    // pane is not yet showing is loaded anyway.
    ASSERT_TRUE(pane->ShowEffect(effect, false, true));
    ImageEffectDlgView* view = pane->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QString::fromUtf8(info.className));
    EXPECT_EQ(view->findChild<QSpinBox*>("start")->value(), 3);
    EXPECT_EQ(view->findChild<QSpinBox*>("end")->value(), 17);
    EXPECT_TRUE(view->findChild<QCheckBox*>("fade")->isChecked());
    for (size_t i = 0; i < info.fields.size(); ++i) {
      const ImageEffectField& f = info.fields[i];
      SCOPED_TRACE(f.label);
      EffectSettingsRow* row = view->Row(i);
      ASSERT_NE(row, nullptr);
      if (f.kind == EffectFieldKind::Choice) {
        EXPECT_EQ(row->Choices()->currentIndex(), int(*settings[i]));
        // Setting the index in code sends the same change signal as picking an entry, so the write
        // runs through the view's normal path.
        row->Choices()->setCurrentIndex(int(f.maximum));
        EXPECT_EQ(*settings[i], f.maximum);
        // A choice has no spin box or slider to try, so the rest of the loop is for numbers and
        // counts.
        continue;
      }
      EXPECT_NEAR(row->SpinBox()->value(), *settings[i], 1e-9) << "load shows the effect's value";
      // As with the list, setting the value in code goes through the change signal.
      row->SpinBox()->setValue(f.maximum + 50);
      EXPECT_EQ(*settings[i], f.maximum) << "an entry past the end is held there";
      row->SpinBox()->setValue(f.minimum - 50);
      EXPECT_EQ(*settings[i], f.minimum);
      // A drag moves the effect all along and is one step.
      const size_t steps = host->undo.UndoableCount();
      // Pressing and releasing the slider bracket the drag. The setting is at its minimum at this
      // point, which is the value the undo further down must bring back.
      row->Slider()->setSliderDown(true);
      // Two moves within one press; without the grouping they would give two undo steps.
      row->Slider()->setValue(row->Slider()->maximum() / 2);
      row->Slider()->setValue(row->Slider()->maximum());
      // Slider positions are whole numbers that are scaled into the field's range, so the result
      // is compared with a small tolerance.
      EXPECT_NEAR(*settings[i], f.maximum, 1e-9);
      EXPECT_NEAR(row->SpinBox()->value(), f.maximum, 1e-9) << "the spin box follows the slider";
      row->Slider()->setSliderDown(false);
      EXPECT_EQ(host->undo.UndoableCount(), steps + 1);
      ASSERT_TRUE(host->undo.Undo());
      EXPECT_EQ(*settings[i], f.minimum);
    }
    view->findChild<QSpinBox*>("end")->setValue(40);
    EXPECT_EQ(effect->GetLastFrame(), 40);
    // The fade was switched on before the effect was shown, so one click turns it off.
    view->findChild<QCheckBox*>("fade")->click();
    EXPECT_FALSE(effect->Params().fade);
    image->AttachImageEffect(nullptr);
    // Deleted while the pane still shows it, to check that the dialog drops its pointer and the
    // pane hides.
    delete effect;
    EXPECT_EQ(pane->Dialog()->GetEffect(), nullptr) << "a deleted effect is let go";
    EXPECT_FALSE(pane->isVisible());
  }
  EXPECT_GT(host->repaints, 0);
}

TEST_F(EffectViewFixture, TheEaseButtonRunsTheEaseDialog) {
  CImageEffect* effect = Give(16);
  ASSERT_TRUE(pane->ShowEffect(effect, false, true));
  // The runner answers for the user, so no ease dialog waits for input in a headless run.
  SetEaseDialogRunner([](CEaseDlg& ease) {
    ease.SetType(6);
    ease.SetFrames(14);
    return true;
  });
  // click() returns after the handler has finished, so the runner can be removed on the next line.
  pane->View()->findChild<QPushButton*>("ease")->click();
  SetEaseDialogRunner(nullptr);
  EXPECT_EQ(effect->Params().easeKind, 6);
  EXPECT_EQ(effect->Params().easeLength, 14);
}

TEST_F(EffectViewFixture, ThePaneKeepsRebindsAndReplacesItsDialog) {
  CImageEffect* zoom = Give(19);
  ASSERT_TRUE(pane->ShowEffect(zoom, false, true));
  CImageEffectDlg* first = pane->Dialog();
  ImageEffectDlgView* view = pane->View();
  EXPECT_TRUE(pane->isVisible());

  // Changed elsewhere: shown again only when asked to reload or told of the change.
  static_cast<CZoomEffect*>(zoom)->scale = 7;
  // Showing the effect again succeeds but does not read it again, so the spin box keeps its old
  // value.
  ASSERT_TRUE(pane->ShowEffect(zoom, false, true));
  EXPECT_EQ(pane->Dialog(), first) << "the same dialog is kept";
  EXPECT_NE(view->Row(0)->SpinBox()->value(), 7.0) << "kept as it was without force";
  // Loads the values again without replacing the view: the pointer taken earlier shows the new
  // scale.
  pane->EffectChanged(zoom);
  EXPECT_EQ(view->Row(0)->SpinBox()->value(), 7.0);

  // Another effect of the same class rebinds the same dialog.
  C2DObjectPrimitive other;
  // Built directly on a second image that is declared before it and outlives it. The pane takes
  // the effect it is given and does not look at what the node carries.
  auto* second = new CZoomEffect(&other);
  second->scale = 2;
  ASSERT_TRUE(pane->ShowEffect(second, false, true));
  // The same dialog object serves both zoom effects, so rebinding must load the new values; the
  // 2.0 below shows that it did.
  EXPECT_EQ(pane->Dialog(), first);
  EXPECT_EQ(pane->Dialog()->GetEffect(), second);
  EXPECT_EQ(pane->View()->Row(0)->SpinBox()->value(), 2.0);
  delete second;

  // Another class replaces it; an effect without settings hides the pane.
  CImageEffect* slide = Give(15);
  // The slide effect has replaced it on the image by now, and the pane had already moved on to the
  // second zoom effect.
  delete zoom;
  ASSERT_TRUE(pane->ShowEffect(slide, false, false));
  EXPECT_STREQ(pane->Dialog()->Info().className, "CSlideDlg");
  // The slide's first setting is a choice, so its row has a list, which shows that the view was
  // rebuilt along with the dialog.
  EXPECT_NE(pane->View()->Row(0)->Choices(), nullptr);
  CStaticImageEffect still;
  EXPECT_FALSE(pane->ShowEffect(&still, true, true));
  EXPECT_FALSE(pane->isVisible());
  // No effect at all is answered like one without settings: false, and no failure.
  EXPECT_FALSE(pane->ShowEffect(nullptr, true, true));
}

}  // namespace
}  // namespace kesto::testing
