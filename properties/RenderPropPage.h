#pragma once
// The "Rendering" page: the OpenGL render state of the element shown, set by its radio buttons on
// every selected node and everything below it, and the scene's two-pass switch. Changes take effect
// at once on the canvas; they are not undoable, not echoed and not announced to other views.

#include <cstdint>
#include <vector>

#include "properties/StylePageModel.h"

namespace kesto {

class CNode;
class CPrimitive;
class CTimelineDoc;

// The radio buttons (command id = control id).
enum RenderControl : int32_t {
  kRenderSolid = 5014, kRenderWireframe = 5015, kRenderPoints = 5016,
  kWindingClockwise = 5294, kWindingCounterClockwise = 5295,
  kBackfacesEnabled = 5017, kBackfacesDisabled = 5018, kBackfacesFront = 5019,
  kAntialiasOn = 5020, kAntialiasDefault = 5021, kAntialiasOff = 5022,
  kLightingEnabled = 5023, kLightingDisabled = 5024,
  kDepthTestEnabled = 5025, kDepthTestDisabled = 5026,
  kDepthWriteEnabled = 5027, kDepthWriteDisabled = 5028,
  kSeparateSpecularOn = 5037, kSeparateSpecularOff = 5038,
  kCompositeOn = 5192, kCompositeOff = 5193,
  kTwoPassEnabled = 5029, kTwoPassDisabled = 5030,
};

// One radio button: its group caption, caption and whether the template shows it.
struct RenderButtonInfo {
  int32_t id;
  const char* group;
  const char* caption;
  bool visible;
};
const std::vector<RenderButtonInfo>& RenderButtonTable();

class CRenderPropPage : public CStylePageModel {
public:
  explicit CRenderPropPage(CStyleView* owner) : CStylePageModel(StylePage::Render, owner) {}

  void SetElement(CPrimitive* element) { m_element = element; }
  CPrimitive* GetElement() const { return m_element; }

  // Whether a button shows as on for the element shown (false without one). The two-pass buttons
  // follow the element's scene; without a scene they keep what they showed.
  bool IsChecked(int32_t id) const;
  // The class library's data exchange: the checks are taken from the element (nothing is read back).
  void DoDataExchange();

  // A button was clicked: the value goes to every selected node of the scene document and all
  // below it, children first; the two-pass buttons set the shown element's scene flag. The canvas
  // redraws either way.
  void OnButton(int32_t id);
  // Sets the field a button stands for on one element.
  static bool ApplyButton(CPrimitive& element, int32_t id);
  // The value to every element of a node's subtree, children before their parent.
  static void ApplyToSubtree(CNode& node, int32_t id);

private:
  CTimelineDoc* SceneDocument() const;

  CPrimitive* m_element = nullptr;
  bool m_twoPassShown = false;
};

}  // namespace kesto
