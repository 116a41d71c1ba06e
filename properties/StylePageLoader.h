#pragma once
// The properties view's two directions between its pages and the scene of the bound scene document.
// Loading: the current node's frame values at the view's frame go into the pages, the lights and the
// loop and pause settings of the scene are loaded, and the tabs that apply to the element are
// enabled. Applying: an edit code a page reports (message 1128) is carried to the selected nodes, the
// current node, the camera, a light or the "Events" node, with an undo step, a hint to the views and,
// for key changes, the script echo of the key edits.

#include <cstdint>
#include <string>

#include "outside/mvttrans/MvtTrans.h"
#include "properties/StyleView.h"
#include "scene/KeyFrame.h"

namespace kesto {

class CBevelPropPage;
class CCameraPropPage;
class CLightsPropPage;
class CLoopPropPage;
class CRenderPropPage;
class CSceneGraph;
class CSurfacePropPage;
class CXYZParamPage;
class CWindow2D;
struct SurfaceSettings;
class IElementPage;

inline constexpr const char* kLoopRangeError = "Starting time of loop must be less than ending time!";
inline constexpr const char* kLoopRangeErrorTitle = "Looping Error!";
inline constexpr const char* kLoopOverlapTitle = "Overlapping Loops Detected!";
inline constexpr uint32_t kHintLightColour = 0xC000B;  // parameter 12 of a node changed
// A colour ramp source is drawn into a square picture of this side.
inline constexpr int kRampTextureSide = 512;


// The font page and the effects-style page as the view loads and commits them.
class IStyleFontPage {
public:
  virtual ~IStyleFontPage() = default;
  // The page is given the document (with the style's height and face name) and reloads from it.
  virtual void LoadFromDocument(CStyleDoc& document) = 0;
  // The page's values into the style record.
  virtual void CommitToStyle(LOGFONTA& font, EFFPAR& effects) = 0;
  // Whether a text window is selected (the font page).
  virtual void SetTextWindowSelected(bool selected) { (void)selected; }
  // Selects a face in the face list and runs the face-change handling (the font page).
  virtual void SelectFace(const std::string& face) { (void)face; }
  // The text window whose text the page's sample shows; null: the sample's own text.
  virtual void SetSampleTextWindow(CWindow2D* window) { (void)window; }
};

// Whether a face is a Morvent translation face (the translator's answer, outside/mvttrans).
bool IsMorventFont(const LOGFONTA& font);

class CStylePageLoader : public IStylePageLoader {
public:
  // ---- IStylePageLoader ----
  void ReloadPages(CStyleView& view, bool tabReset, CSceneElements* scene) override {
    UpdatePages(view, tabReset, scene);
  }
  void ReloadLoopPage(CStyleView& view) override { LoadLoopPage(view, nullptr); }
  void LoadLights(CStyleView& view) override { LoadLightsOf(view, nullptr); }
  void LoadLight(CStyleView& view, int32_t light) override;
  void ClearLight(CStyleView& view, CNode* light) override;
  void ReloadCameraControls(CStyleView& view) override;
  void ReloadFontPages(CStyleView& view, CPrimitive* element) override { LoadFontPages(view, element); }
  void ReloadEffectsStyleControls(CStyleView& view) override;
  void LoadFontPages(CStyleView& view) override { PushStyleToFontPages(view); }
  void ApplyFaceName(CStyleView& view, const std::string& face) override;
  void CommitPagesToStyle(CStyleView& view) override;
  LRESULT OnPageEdit(CStyleView& view, IStylePage* page, LPARAM code) override { return OnPageChanged(view, page, code); }

  // ---- loading ----
  // True when the current node has values at the current frame.
  bool UpdatePages(CStyleView& view, bool resetTabs, CSceneElements* sceneRecord);
  void LoadPositionPage(CStyleView& view, CPrimitive* element, const FrameValues* values, CSceneElements* sceneRecord);
  void LoadBevelPage(CStyleView& view, CPrimitive* element);
  void LoadSurfacePage(CStyleView& view, CPrimitive* element, const FrameValues* values);
  void LoadFontPages(CStyleView& view, CPrimitive* element);
  void PushStyleToFontPages(CStyleView& view);
  void LoadLightsOf(CStyleView& view, CSceneElements* sceneRecord);
  void LoadLight(CStyleView& view, CPrimitive* light, const FrameValues& values, bool resetColour);
  void LoadLightEntry(CStyleView& view, CPrimitive* light);
  void ClearLightEntry(CStyleView& view, int32_t number);
  void LoadLoopPage(CStyleView& view, CSceneElements* sceneRecord);

  // ---- applying ----
  LRESULT OnPageChanged(CStyleView& view, IStylePage* page, LPARAM code);
  void ApplyPositionEdit(CStyleView& view, LPARAM code);
  void ApplyCameraEdit(CStyleView& view, LPARAM code);
  void ApplyLightEdit(CStyleView& view, LPARAM code);
  void ChangeLightType(CStyleView& view, int32_t number);
  void ApplyBevelEdit(CStyleView& view, LPARAM code);
  void ApplySurfaceEdit(CStyleView& view, int32_t surface, int32_t code);
  void ApplyLoopEdit(CStyleView& view, LPARAM code);
  void ApplyPauseEdit(CStyleView& view, LPARAM code);
  // The "Modify Pause" dialog's calls.
  bool GetPauseKeyTiming(CStyleView& view, int32_t& a, int32_t& b) override;
  bool SetPauseKeyTiming(CStyleView& view, int32_t a, int32_t b) override;
  bool ResetPauseKeyTiming(CStyleView& view) override;
  // Pushes the drag's pending key-frame undo when it recorded a change (and echoes the keys), or
  // drops it.
  void FinishPendingUndo(CStyleView& view);

private:
  static CXYZParamPage* PositionPage(const CStyleView& view);
  static CRenderPropPage* RenderPage(const CStyleView& view);
  static CLightsPropPage* LightsPage(const CStyleView& view);
  static CCameraPropPage* CameraPage(const CStyleView& view);
  static CLoopPropPage* LoopPage(const CStyleView& view);
  static CBevelPropPage* BevelPage(const CStyleView& view);
  static CSurfacePropPage* SurfacePage(const CStyleView& view);
  static IElementPage* EffectsPage(const CStyleView& view);
  static void ApplyWithPage(IStylePage* page, CTimelineDoc& doc);
  static CSceneGraph* SceneOf(const CStyleView& view, CSceneElements* sceneRecord);
  void EnableTab(CStyleView& view, StylePage page, bool enable);
  void PushUndo(CStyleView& view, CUndoEvent* event);
  void KeyLight(CStyleView& view, CNode* light, int32_t parameter, double value);
  void SetSampleTextWindows(CStyleView& view, CWindow2D* window);
  void ApplyTextureSource(CStyleView& view, CNode* node, int32_t surface, int32_t unit, const SurfaceSettings& r);
};

}  // namespace kesto
