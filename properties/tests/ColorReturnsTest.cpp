// Handing colours and ramps back: the preview to the surface page and the canvas background, Apply's
// hints to the style views, OK after Apply, and Cancel restoring a previewed colour.
#include "properties/ColorReturns.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "elements/Background.h"

#include "outside/velmar2dcg/CALColorGradient.h"
#include "platform/Prompt.h"
#include "properties/ColorDlg.h"
#include "properties/PaletteStore.h"

namespace kesto {
namespace {

// Follows a colour or ramp from the dialog back to whoever asked for it, with a host that writes
// down the calls it receives. ColorReturns reads the dialog's flags to choose the way: style hints
// for a linked edit, the selected background when standalone, an owner callback for a fill button,
// and mere closing when modal. Preview, Apply, OK and Cancel share the flags on the dialog, so the
// order in which a test sets them and calls matters.
class RecordingReturnHost : public IColorReturnHost {
public:
  int target = 0;
  int surfacePage = 0;
  bool checker = false;
  std::vector<uint32_t> hints;
  std::vector<uintptr_t> values;
  std::vector<COLORREF> backgrounds;
  std::vector<std::pair<int, bool>> surfaceSets;
  int repaints = 0, hides = 0, backgroundApplies = 0;

  int ColourTarget() const override { return target; }
  // The meaning of the pointer depends on the hint. For the ramp hints it points to an int, the
  // palette entry, which is read at once because the int need not outlive the call. For the others
  // the pointer's own bits are the value, such as 0x281E140A for transparency 40 over RGB(10, 20,
  // 30).
  void NotifyStyleViews(uint32_t hint, const void* value) override {
    hints.push_back(hint);
    values.push_back(hint == kHintFaceRamp || hint == kHintEdgeRamp ? uintptr_t(*static_cast<const int*>(value))
                                                                    : reinterpret_cast<uintptr_t>(value));
  }
  int SurfacePageColour() const override { return surfacePage; }
  void SetSurfaceColour(int which, COLORREF, bool force) override { surfaceSets.emplace_back(which, force); }
  void RepaintCanvas() override { ++repaints; }
  void SetCanvasBackground(COLORREF colour) override { backgrounds.push_back(colour); }
  bool CanvasChecker() const override { return checker; }
  void SetCanvasChecker(bool on) override { checker = on; }
  bool ApplyToSelectedBackground() override { return ++backgroundApplies, true; }
  void HidePaletteDialog() override { ++hides; }
};

class ColorReturnsTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  void TearDown() override { SetPrompt(nullptr); }

  ScriptedPrompt m_prompt;
  CCALColorGradient m_engine;
  PaletteStore m_store{m_engine};
  CColorDlg m_dlg{&m_store, 125, 125, 125, 255};
  RecordingReturnHost m_host;
  ColorReturns m_returns{m_dlg, m_host};
};

// With a preview target set, pages 1 and 2 get the colour and the flag passed in, and all three
// pages repaint. With no target and checker mode on, the colour goes to the canvas background
// instead.
TEST_F(ColorReturnsTest, PreviewReachesTheSurfaceColourOrTheCanvasBackground) {
  int element = 0;
  m_dlg.pPreviewTarget = &element;
  for (int page : {1, 2, 3}) {
    m_host.surfacePage = page;
    m_returns.PreviewColor(page == 2);
  }
  ASSERT_EQ(m_host.surfaceSets.size(), 2u);  // colour 3 only repaints
  EXPECT_EQ(m_host.surfaceSets[0], std::make_pair(1, false));
  EXPECT_EQ(m_host.surfaceSets[1], std::make_pair(2, true));
  EXPECT_EQ(m_host.repaints, 3);

  m_dlg.pPreviewTarget = nullptr;
  m_dlg.bCheckerMode = true;
  m_dlg.SetColor(RGB(1, 2, 3), false);
  m_returns.PreviewColor(false);
  EXPECT_EQ(m_host.backgrounds, std::vector<COLORREF>{RGB(1, 2, 3)});
}

// The host's target picks the hint: 0 is the face, 1 and 3 are edges, and -1 sends nothing. A
// solid colour travels with its transparency in the top byte. An edited ramp is named by entry 16,
// the working entry, and an unchanged palette ramp by its own entry, here 5.
TEST_F(ColorReturnsTest, LinkedApplySendsTheHintOfTheTarget) {
  m_dlg.bStandalone = false;
  m_dlg.bSolidMode = true;
  m_dlg.bColorEdited = true;
  m_dlg.SetColor(RGB(10, 20, 30), false);
  m_dlg.transparency = 40;
  const struct {
    int target;
    uint32_t hint;
  } cases[] = {{0, kHintFaceColour}, {3, kHintEdgeColour}};
  for (const auto& c : cases) {
    m_host.hints.clear();
    m_host.values.clear();
    m_host.target = c.target;
    EXPECT_TRUE(m_returns.OnApply());
    ASSERT_EQ(m_host.hints.size(), 1u);
    EXPECT_EQ(m_host.hints[0], c.hint);
    EXPECT_EQ(m_host.values[0], (40u << 24) | RGB(10, 20, 30));
  }
  // Ramps name the working entry, or the palette entry they came from.
  m_dlg.bSolidMode = false;
  m_host.hints.clear();
  m_host.values.clear();
  m_host.target = 0;
  EXPECT_TRUE(m_returns.OnApply());
  m_store.SetCurrentEntry(0, 5);
  m_dlg.bRampFromPalette = true;
  m_host.target = 1;
  EXPECT_TRUE(m_returns.OnApply());
  EXPECT_EQ(m_host.hints, (std::vector<uint32_t>{kHintFaceRamp, kHintEdgeRamp}));
  EXPECT_EQ(m_host.values, (std::vector<uintptr_t>{16, 5}));
  // A checker edit has no colour target: Apply sends nothing.
  m_host.hints.clear();
  m_host.target = -1;
  EXPECT_TRUE(m_returns.OnApply());
  EXPECT_TRUE(m_host.hints.empty());
}

// Two cancels are queued so that a second question would be answered the same way. The refusal
// must come before the host hears anything.
TEST_F(ColorReturnsTest, CancelledLegalTestStopsApplyAndKeepsOkOpen) {
  m_dlg.bStandalone = false;
  m_dlg.bSolidMode = true;
  m_dlg.bColorEdited = true;
  m_dlg.bHotColorTest = true;
  m_dlg.SetColor(RGB(255, 0, 0), false);
  m_prompt.Answer(IDCANCEL);
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(m_returns.OnOK());
  EXPECT_TRUE(m_host.hints.empty());
  EXPECT_EQ(m_host.hides, 0);
}

// Apply leaves bApplied set, and OK reads it to skip the second hint, then clears it so that the
// next edit starts fresh. The colour was sent once, yet the window is still hidden.
TEST_F(ColorReturnsTest, OkAfterApplyDoesNotApplyTwice) {
  m_dlg.bStandalone = false;
  m_dlg.bSolidMode = true;
  m_dlg.bColorEdited = true;
  EXPECT_TRUE(m_returns.OnApply());
  EXPECT_TRUE(m_returns.OnOK());
  EXPECT_EQ(m_host.hints.size(), 1u);
  EXPECT_EQ(m_host.hides, 1);
  EXPECT_FALSE(m_dlg.bApplied);
  // Standalone OK applies to the selected background.
  m_dlg.bStandalone = true;
  EXPECT_TRUE(m_returns.OnOK());
  EXPECT_EQ(m_host.backgroundApplies, 1);
}

// SetColor with true also keeps the colour as the one to go back to; with false it just changes
// the current one. Cancel therefore sends RGB(7, 8, 9) to the background after the previewed red,
// and puts the saved checker state back on the host.
TEST_F(ColorReturnsTest, CancelRestoresThePreviewedColourAndChecker) {
  m_dlg.bCheckerMode = true;
  m_dlg.SetColor(RGB(7, 8, 9), true);
  m_dlg.bSavedChecker = true;
  m_dlg.SetColor(RGB(200, 0, 0), false);
  m_host.checker = false;
  m_returns.PreviewColor(false);
  m_returns.OnCancel();
  EXPECT_EQ(m_dlg.Color(), RGB(7, 8, 9));
  EXPECT_TRUE(m_host.checker);
  EXPECT_EQ(m_host.backgrounds, (std::vector<COLORREF>{RGB(200, 0, 0), RGB(7, 8, 9)}));
  EXPECT_FALSE(m_dlg.bCheckerMode);
}

// A dialog built without a store or colour is the modal kind; its OK leaves the host alone.
TEST(ColorReturnsModalTest, ModalOkOnlyCloses) {
  CColorDlg dlg;
  RecordingReturnHost host;
  ColorReturns returns(dlg, host);
  EXPECT_TRUE(returns.OnOK());
  EXPECT_EQ(host.hides, 0);
  EXPECT_TRUE(host.hints.empty());
}

// The solid colour and the ramp reach the scene's background.
TEST_F(ColorReturnsTest, SolidColourAndRampBecomeTheSceneBackground) {
  // The thread is registered before the document is created. A transparency of 40 becomes alpha
  // 255 - 102 = 153, or 0.6.
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  CTimelineDoc document;
  ASSERT_NE(document.GetSceneGraph(), nullptr);
  m_dlg.bSolidMode = true;
  m_dlg.SetColor(RGB(10, 20, 30), false);
  m_dlg.EditTransparency(40);
  ASSERT_TRUE(ApplyPaletteToBackground(document, m_dlg));
  auto* solid = dynamic_cast<CBackground*>(document.GetActiveObject());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(document.GetBackgroundKind(), BkgSolid);
  EXPECT_EQ(solid->colour, RGB(10, 20, 30));
  EXPECT_FLOAT_EQ(solid->alpha, float(255 - 40 * 255 / 100) / 255.0f);

  m_dlg.bSolidMode = false;
  m_dlg.anchors.m_Anchors[0].m_Color = RGB(1, 2, 3);
  // The background takes over the drawing case together with the anchors, so it has to be brought
  // up to date after an anchor changes and before the ramp is applied.
  m_dlg.UpdateDrawingCase();
  ASSERT_TRUE(ApplyPaletteToBackground(document, m_dlg));
  auto* ramp = dynamic_cast<CBackground*>(document.GetActiveObject());
  ASSERT_NE(ramp, nullptr);
  EXPECT_EQ(document.GetBackgroundKind(), BkgGradient);
  EXPECT_EQ(ramp->anchors.m_Anchors[0].m_Color, RGB(1, 2, 3));
  EXPECT_EQ(ramp->drawingCase, m_dlg.nDrawCase);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A background edit for a fill button: OK hands the result to the owner button (with whether the
// ramp came from the palette), never to the style; Cancel drops the owner.
TEST_F(ColorReturnsTest, OwnerButtonTakesTheBackgroundEditInsteadOfTheStyle) {
  // The callback is set again in each pass because OK drops it after calling it once. The bool
  // tells the owner whether the ramp is an unchanged palette one. Cancel drops it without a call,
  // so the count stays at 2. At the end the edit flag is on but no owner is set, and the style
  // gets its hint.
  m_dlg.bStandalone = false;
  m_dlg.bSolidMode = false;
  m_dlg.bFillButtonEdit = true;
  m_host.target = 0;
  std::vector<bool> taken;
  const auto owner = [&taken](bool fromPalette) { taken.push_back(fromPalette); };
  for (const bool fromPalette : {false, true}) {
    m_dlg.onOwnerButtonOk = owner;
    m_dlg.bRampFromPalette = fromPalette;
    EXPECT_TRUE(m_returns.OnOK());
    EXPECT_FALSE(m_dlg.onOwnerButtonOk);
  }
  EXPECT_EQ(taken, (std::vector<bool>{false, true}));
  EXPECT_TRUE(m_host.hints.empty());
  EXPECT_EQ(m_host.hides, 2);
  // The edited ramp waits in the page's working entry for the owner to read.
  ColorPaletteEntry working;
  EXPECT_TRUE(m_store.GetEntry(m_dlg.CurrentPage(), PaletteStore::kWorkingEntry, working));
  EXPECT_EQ(working.bSolidColor, 0);

  m_dlg.onOwnerButtonOk = owner;
  m_returns.OnCancel();
  EXPECT_FALSE(m_dlg.onOwnerButtonOk);
  EXPECT_EQ(taken.size(), 2u);
  // Without an owner the same OK reaches the style again.
  m_dlg.bFillButtonEdit = true;
  EXPECT_TRUE(m_returns.OnOK());
  EXPECT_EQ(m_host.hints, (std::vector<uint32_t>{kHintFaceRamp}));
}

}  // namespace
}  // namespace kesto
