// The settings dialogs of the image effects: loading, edits written into the effect, limits, the ease,
// the keys following the frames, and undo steps.

#include <gtest/gtest.h>

#include <memory>

#include "document/EaseDlg.h"
#include "document/UndoList.h"
#include "document/undo/UndoImageEffect.h"
#include "effects/ImageEffectDlg.h"
#include "effects/ImageEffects.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Stands in for the editor around a dialog: undo steps go into a real undo list, so tests can step
// back and forth, while repaints and document changes are just counted.
class DlgHost : public IImageEffectDlgHost {
public:
  void PushUndo(CImageEffectStep step) override { undo.Push(new CUndoImageEffect(std::move(step))); }
  INodeDocument* GetDocument() override { return &document; }
  // The ease dialog is expected to open with this rate.
  float GetFrameRate() override { return 25.0f; }
  void RepaintCanvas() override { ++repaints; }

  class Document : public INodeDocument {
  public:
    void SetModified() override { ++modified; }
    void NotifyViews(int32_t, CNode*) override { ++notified; }
    int modified = 0;
    int notified = 0;
  } document;
  CUndoList undo;
  int repaints = 0;
};

// A 2D image on a node of a scene, with an effect of a type made for it.
class EffectDlgFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The ease button reaches the document's ease dialog as the program wires it.
    InstallEaseDialogAsker(true);
    image = new C2DObjectPrimitive();
    node = new CNode(image, &scene, true);
    // This extra reference keeps the node pointer valid until TearDown releases it, whatever the
    // scene does with its own.
    node->AddRef();
    scene.AddNode(node, nullptr, -1, false);
  }
  void TearDown() override {
    // The host goes first because its undo steps act on the node, which is still held at this
    // point.
    host.reset();
    CNode::Release(node);
    InstallEaseDialogAsker(false);
  }
  // Attaching does not delete the effect that was on the image before, so a test deletes the ones
  // it made. For a type that gives no CImageEffect, the image is left without an effect and the
  // result is null.
  CImageEffect* Give(int32_t type) {
    auto* effect = dynamic_cast<CImageEffect*>(MakeImageEffect(type, nullptr));
    image->AttachImageEffect(effect);
    return effect;
  }

  SceneServicesGuard services;
  CSceneGraph scene{false, nullptr};
  C2DObjectPrimitive* image = nullptr;
  CNode* node = nullptr;
  std::unique_ptr<DlgHost> host = std::make_unique<DlgHost>();
};

// A value well inside a field's limits, different for each field.
double Inside(const ImageEffectField& f, size_t i) {
  // With limits 0 to 10, field 0 gets 2.5 and field 1 gets 3.5. The fraction stays below 1 up to
  // index 7; a ninth field would fall outside its limits.
  const double v = f.minimum + (f.maximum - f.minimum) * (0.25 + 0.1 * double(i));
  // Counts and choices hold whole numbers, so 2.5 becomes 3.
  return f.kind == EffectFieldKind::Number ? v : std::round(v);
}

TEST_F(EffectDlgFixture, EveryDialogLoadsEditsHoldsItsLimitsAndUndoes) {
  const auto& table = ImageEffectDlgTable();
  ASSERT_EQ(table.size(), 19u);
  for (const ImageEffectDlgInfo& info : table) {
    SCOPED_TRACE(info.className);
    CImageEffect* effect = Give(info.effectType);
    ASSERT_NE(effect, nullptr);
    std::unique_ptr<CImageEffectDlg> dlg = MakeImageEffectDlg(info.effectType);
    ASSERT_NE(dlg, nullptr);
    EXPECT_STREQ(dlg->Info().className, info.className);
    EXPECT_EQ(dlg->TemplateId(), info.templateId);
    ASSERT_EQ(effect->Settings().size(), info.fields.size()) << "one control per setting";

    // Load shows the effect's values.
    for (size_t i = 0; i < info.fields.size(); ++i) *effect->Settings()[i] = Inside(info.fields[i], i);
    // Four different numbers, so that a dialog mixing up two of these settings would be caught.
    effect->Params().startFrame = 4;
    effect->Params().endFrame = 19;
    effect->Params().easeKind = 5;
    effect->Params().easeLength = 7;
    // The host and the effect are set before OnInitDialog, which loads the values. The callback is
    // hooked up in between, so the count of one covers the load on opening.
    dlg->SetHost(host.get());
    ASSERT_TRUE(dlg->SetEffect(effect));
    int shown = 0;
    dlg->onChanged = [&] { ++shown; };
    dlg->OnInitDialog();
    EXPECT_EQ(shown, 1);
    for (size_t i = 0; i < info.fields.size(); ++i) EXPECT_EQ(dlg->Value(i), Inside(info.fields[i], i)) << i;
    EXPECT_EQ(dlg->StartFrame(), 4);
    EXPECT_EQ(dlg->EndFrame(), 19);
    EXPECT_EQ(dlg->EaseKind(), 5);
    EXPECT_EQ(dlg->EaseLength(), 7);

    for (size_t i = 0; i < info.fields.size(); ++i) {
      const ImageEffectField& f = info.fields[i];
      SCOPED_TRACE(f.label);
      // Steps from earlier fields are still in the list, so the checks below compare against this
      // starting count.
      const size_t steps = host->undo.UndoableCount();
      // An edit reaches the effect at once and is one undo step.
      const double wanted = f.kind == EffectFieldKind::Number ? f.maximum - (f.maximum - f.minimum) / 8
                                                              : f.maximum;
      // For a number field with limits 0 to 8 the wanted value is 7, clear of both the loaded
      // value and the limit. Counts and choices use their maximum, which is whole.
      EXPECT_EQ(dlg->SetValue(i, wanted), wanted);
      EXPECT_EQ(*effect->Settings()[i], wanted);
      EXPECT_EQ(host->undo.UndoableCount(), steps + 1);
      // Entries beyond the limits are held at them.
      EXPECT_EQ(dlg->SetValue(i, f.maximum + 1000), f.maximum);
      EXPECT_EQ(*effect->Settings()[i], f.maximum);
      EXPECT_EQ(dlg->SetValue(i, f.minimum - 1000), f.minimum);
      EXPECT_EQ(*effect->Settings()[i], f.minimum);
      // The line before left the field at its minimum, so that is the value a refused entry has to
      // return.
      EXPECT_EQ(dlg->SetValue(i, std::nan("")), f.minimum) << "not a number changes nothing";
      if (f.kind != EffectFieldKind::Number) {
        // Rounded to the nearest, not cut off: minimum + 0.6 goes up to minimum + 1.
        EXPECT_EQ(dlg->SetValue(i, f.minimum + 0.6), f.minimum + 1) << "counts and choices are whole";
      }
      // Undoing steps back through the edits to the loaded value.
      while (host->undo.UndoableCount() > steps) ASSERT_TRUE(host->undo.Undo());
      EXPECT_EQ(*effect->Settings()[i], Inside(f, i));
      // Undo writes to the effect and not to the dialog, which shows the old value until it loads
      // again.
      dlg->Load();
      EXPECT_EQ(dlg->Value(i), Inside(f, i)) << "the open dialog follows the undo once reloaded";
      // A single redo replays the earliest of the undone edits, which is the first one, so the
      // wanted value comes back and not one of the limits.
      ASSERT_TRUE(host->undo.Redo());
      EXPECT_EQ(*effect->Settings()[i], wanted);
    }

    // The ease round-trips through the effect and its record.
    dlg->SetEase(3, 12);
    EXPECT_EQ(effect->Params().easeKind, 3);
    EXPECT_EQ(effect->Params().easeLength, 12);
    // A second dialog starts with nothing but the effect, so the ease it shows must have been
    // stored there and not just in the first dialog.
    std::unique_ptr<CImageEffectDlg> again = MakeImageEffectDlg(info.effectType);
    again->SetEffect(effect);
    again->OnInitDialog();
    EXPECT_EQ(again->EaseKind(), 3);
    EXPECT_EQ(again->EaseLength(), 12);
    EXPECT_GT(host->repaints, 0) << "the canvas shows the change";
    // A new host starts with an empty undo list and a repaint count of 0, so the repaint check
    // holds for each effect by itself.
    host = std::make_unique<DlgHost>();
    // Detached before the delete, so the image is not left pointing at a deleted effect.
    image->AttachImageEffect(nullptr);
    delete effect;
  }
  EXPECT_EQ(MakeImageEffectDlg(20), nullptr);
  EXPECT_EQ(MakeImageEffectDlg(21), nullptr) << "the captured-frame image has no settings";
}

TEST_F(EffectDlgFixture, TheEaseDialogEditsTheEffectsEase) {
  struct Case {
    int32_t kind, length;          // the effect's ease
    int32_t shownKind, shownLength;  // what the ease dialog opens with
    bool ok;
    int32_t chosenKind, chosenFrames;
    int32_t kindAfter, lengthAfter;
  };
  // In the last row a stored kind 2 with 9 frames opens as no ease with 0 frames, and the entry of
  // 999999 frames is cut down to kMaxEaseFrames.
  const Case cases[] = {
      {0, 0, CEaseDlg::kNoEase, 0, true, 4, 30, 4, 30},
      {6, 10, 6, 10, true, CEaseDlg::kNoEase, 10, 0, 0},  // "No Ease" drops the length
      {3, 8, 3, 8, false, 5, 99, 3, 8},                    // cancel keeps the ease
      {2, 9, CEaseDlg::kNoEase, 0, true, 5, 999999, 5, CEaseDlg::kMaxEaseFrames},
  };
  CImageEffect* effect = Give(13);
  CRippleEffectDlg dlg;
  dlg.SetHost(host.get());
  dlg.SetEffect(effect);
  for (const Case& c : cases) {
    // Names the row in a failure message: kind 6 with length 10 shows as 610.
    SCOPED_TRACE(c.kind * 100 + c.length);
    effect->Params().easeKind = c.kind;
    effect->Params().easeLength = c.length;
    // The effect was changed behind the dialog's back, so it has to load again before the ease is
    // edited.
    dlg.Load();
    // These values remain if the runner is not called, so a dialog that did not open is not
    // mistaken for one that showed zeros.
    int32_t shownKind = -100, shownLength = -100;
    float rate = 0;
    // Plays the user in place of a real dialog: it notes what the dialog opened with, then enters
    // the row's choice, and returns true for OK or false for cancel.
    SetEaseDialogRunner([&](CEaseDlg& ease) {
      shownKind = ease.GetType();
      shownLength = ease.GetFrames();
      rate = ease.GetRate();
      ease.SetType(c.chosenKind);
      ease.SetFrames(c.chosenFrames);
      return c.ok;
    });
    EXPECT_EQ(dlg.EditEase(), c.ok);
    EXPECT_EQ(shownKind, c.shownKind);
    EXPECT_EQ(shownLength, c.shownLength);
    EXPECT_EQ(rate, 25.0f);
    EXPECT_EQ(effect->Params().easeKind, c.kindAfter);
    EXPECT_EQ(effect->Params().easeLength, c.lengthAfter);
  }
  // The runner refers to locals of the loop, so it must not stay installed after them.
  SetEaseDialogRunner(nullptr);
  EXPECT_FALSE(dlg.EditEase()) << "without the ease dialog nothing changes";
}

TEST_F(EffectDlgFixture, KeysFollowTheFramesAndTheFadeAsOneUndoStep) {
  // Frames are counted from the node's own in frame, so the test does not depend on where the node
  // starts.
  const int32_t in = node->GetInFrame();
  CImageEffect* effect = Give(19);
  effect->Params().startFrame = in + 2;
  effect->Params().endFrame = in + 12;
  // Writes the keys for the first range, giving the edits below existing keys to move.
  ASSERT_TRUE(effect->SetNodeKeys(&host->document, 0));
  CZoomDlg dlg;
  dlg.SetHost(host.get());
  dlg.SetEffect(effect);
  dlg.OnInitDialog();
  // Tells whether a parameter has a key at exactly this frame; the key's value is not checked.
  auto keyed = [&](int32_t param, int32_t frame) {
    double value = -1;
    return node->GetKeyAt(param, frame, &value, nullptr);
  };

  dlg.SetEndFrame(in + 30);
  EXPECT_EQ(effect->GetLastFrame(), in + 30);
  EXPECT_FALSE(keyed(EffectPct, in + 12)) << "the old end key went";
  EXPECT_TRUE(keyed(EffectPct, in + 30));
  EXPECT_TRUE(keyed(EffectPct, in + 2));
  dlg.SetFade(true);
  EXPECT_TRUE(keyed(Transparency, in + 2));
  EXPECT_TRUE(keyed(Transparency, in + 30));
  // Two edits give two steps, although each also added or moved keys: the keys belong to the step
  // of the edit that caused them.
  EXPECT_EQ(host->undo.UndoableCount(), 2u);

  // The latest step comes off first, so the fade goes while the longer range is still in place.
  ASSERT_TRUE(host->undo.Undo());
  EXPECT_FALSE(keyed(Transparency, in + 30)) << "undoing the fade takes its keys";
  ASSERT_TRUE(host->undo.Undo());
  EXPECT_EQ(effect->GetLastFrame(), in + 12);
  EXPECT_TRUE(keyed(EffectPct, in + 12));
  EXPECT_FALSE(keyed(EffectPct, in + 30));

  // A start after the end pulls the end along; an end before the start is held at it.
  dlg.Load();
  dlg.SetStartFrame(in + 40);
  // The end was at in + 12, before the new start, so it moves to in + 40 and leaves a range of one
  // frame.
  EXPECT_EQ(effect->GetFirstFrame(), in + 40);
  EXPECT_EQ(effect->GetLastFrame(), in + 40);
  dlg.SetEndFrame(in + 1);
  // The end gives way to the start here, not the other way round: in + 1 is held at in + 40.
  EXPECT_EQ(effect->GetLastFrame(), in + 40);
  dlg.SetStartFrame(-5);
  EXPECT_GE(effect->GetFirstFrame(), 0);
}

TEST_F(EffectDlgFixture, ADragIsOneStepAndStaleStepsDoNothing) {
  CImageEffect* effect = Give(7);
  auto* flag = static_cast<CFlagEffect*>(effect);
  const double was = flag->waves;
  CFlagEffectDlg dlg;
  dlg.SetHost(host.get());
  dlg.SetEffect(effect);
  dlg.OnInitDialog();
  // Between BeginGesture and EndGesture values reach the effect but no undo step is pushed; the
  // end pushes one that covers the whole drag.
  dlg.BeginGesture();
  for (double v : {3.0, 4.0, 5.5}) {
    dlg.SetValue(1, v);
    EXPECT_EQ(flag->waves, v) << "every move shows on the canvas";
  }
  EXPECT_EQ(host->undo.UndoableCount(), 0u);
  dlg.EndGesture();
  EXPECT_EQ(host->undo.UndoableCount(), 1u);
  ASSERT_TRUE(host->undo.Undo());
  // One undo goes back to the value before the drag, not to the 4.0 of the move before the last.
  EXPECT_EQ(flag->waves, was);
  ASSERT_TRUE(host->undo.Redo());
  EXPECT_EQ(flag->waves, 5.5);

  // A dialog of another effect refuses it; an unbound dialog changes nothing.
  CSlideDlg slide;
  EXPECT_FALSE(slide.SetEffect(effect));
  EXPECT_EQ(slide.GetEffect(), nullptr);
  slide.SetHost(host.get());
  slide.SetValue(0, 2);
  // The one step counted is the flag drag from above; the edit without an effect added none.
  EXPECT_EQ(host->undo.UndoableCount(), 1u);

  // Once the element carries another effect, the old steps leave it alone.
  dlg.SetEffect(nullptr);
  // The new effect takes the old one's place on the image before the old one is deleted, so the
  // image does not point at a dead effect.
  CImageEffect* other = Give(7);
  delete effect;
  // A value set outside the undo list, so the undo has something to overwrite.
  static_cast<CFlagEffect*>(other)->waves = 9;
  EXPECT_TRUE(host->undo.Undo()) << "the same type on the same node takes the step";
  EXPECT_EQ(static_cast<CFlagEffect*>(other)->waves, was);
  // The pending redo belongs to a flag effect. A step looks up the effect the node carries when it
  // is applied, finds another type here and refuses.
  CImageEffect* third = Give(15);
  delete other;
  EXPECT_FALSE(host->undo.Redo()) << "another kind of effect is not touched";
  EXPECT_EQ(static_cast<CSlideEffect*>(third)->direction, 0.0);
  image->AttachImageEffect(nullptr);
  delete third;
}

}  // namespace
}  // namespace kesto::testing
