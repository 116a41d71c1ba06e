/*
 * Maps radio button ids to render state fields of scene elements in both directions: IsChecked
 * compares a field with a button's value, and ApplyButton writes that value. OnButton sends a
 * click through ApplyToSubtree for each node the scene document hands out, while the two-pass pair
 * goes to the scene's own flag. m_twoPassShown keeps a copy of that flag for display. The switches
 * of IsChecked and ApplyButton must agree on each id and value, or a button just clicked would not
 * show as on.
 */
#include "properties/RenderPropPage.h"

#include "document/TimelineDoc.h"
#include "properties/StyleView.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

// Built once, on the first call, and shared by reference afterwards. The "Front" entry is the only
// one marked as not visible, yet both switches below handle its id.
const std::vector<RenderButtonInfo>& RenderButtonTable() {
  static const std::vector<RenderButtonInfo> table{
      {kRenderSolid, "Polygon Mode", "Solid", true},
      {kRenderWireframe, "Polygon Mode", "Wireframe", true},
      {kRenderPoints, "Polygon Mode", "Points", true},
      {kWindingClockwise, "Polygon Winding", "Clockwise", true},
      {kWindingCounterClockwise, "Polygon Winding", "Counter Clockwise", true},
      {kBackfacesEnabled, "Draw Backfaces", "Enabled", true},
      {kBackfacesDisabled, "Draw Backfaces", "Disabled", true},
      {kBackfacesFront, "Draw Backfaces", "Front", false},
      {kAntialiasOn, "Antialiasing", "On", true},
      {kAntialiasDefault, "Antialiasing", "Default", true},
      {kAntialiasOff, "Antialiasing", "Off", true},
      {kLightingEnabled, "Lighting", "Enabled", true},
      {kLightingDisabled, "Lighting", "Disabled", true},
      {kDepthTestEnabled, "Depth Testing", "Enabled", true},
      {kDepthTestDisabled, "Depth Testing", "Disabled", true},
      {kDepthWriteEnabled, "Depth Writing", "Enabled", true},
      {kDepthWriteDisabled, "Depth Writing", "Disabled", true},
      {kSeparateSpecularOn, "Separate Specular", "On", true},
      {kSeparateSpecularOff, "Separate Specular", "Off", true},
      {kCompositeOn, "Composite Transform", "On", true},
      {kCompositeOff, "Composite Transform", "Off", true},
      {kTwoPassEnabled, "2-Pass Rendering (Depth / Blend)", "Enabled", true},
      {kTwoPassDisabled, "2-Pass Rendering (Depth / Blend)", "Disabled", true},
  };
  return table;
}

namespace render_page {

// Null stands for no element, an element without a scene graph, or a graph that is not a
// CSceneGraph, so callers need a single test.
CSceneGraph* SceneOf(const CPrimitive* element) {
  return element != nullptr ? dynamic_cast<CSceneGraph*>(element->GetSceneGraph()) : nullptr;
}

}  // namespace render_page

// The two-pass ids are answered before the null test because they rest on the kept flag, not on
// the element.
bool CRenderPropPage::IsChecked(int32_t id) const {
  if (id == kTwoPassEnabled) return m_twoPassShown;
  if (id == kTwoPassDisabled) return !m_twoPassShown;
  const CPrimitive* e = m_element;
  if (e == nullptr) return false;
  switch (id) {
    case kRenderSolid: return e->polygonMode == 0x1B02;
    case kRenderWireframe: return e->polygonMode == 0x1B01;
    case kRenderPoints: return e->polygonMode == 0x1B00;
    case kWindingClockwise: return e->frontFace == 0x900;
    case kWindingCounterClockwise: return e->frontFace == 0x901;
    // cullFace names the side that is dropped, not the side drawn: "Enabled" backfaces means 0,
    // nothing culled, and "Disabled" means 0x405, OpenGL's GL_BACK.
    case kBackfacesEnabled: return e->cullFace == 0;
    case kBackfacesDisabled: return e->cullFace == 0x405;
    case kBackfacesFront: return e->cullFace == 0x404;
    case kAntialiasOn: return e->multisampleMode == 0;
    case kAntialiasDefault: return e->multisampleMode == 1;
    case kAntialiasOff: return e->multisampleMode == 2;
    case kLightingEnabled: return e->lighting;
    case kLightingDisabled: return !e->lighting;
    case kDepthTestEnabled: return e->depthTest;
    case kDepthTestDisabled: return !e->depthTest;
    case kDepthWriteEnabled: return e->depthWrite;
    case kDepthWriteDisabled: return !e->depthWrite;
    case kSeparateSpecularOn: return e->separateSpecular;
    case kSeparateSpecularOff: return !e->separateSpecular;
    case kCompositeOn: return e->compositeTransform;
    case kCompositeOff: return !e->compositeTransform;
    default: return false;
  }
}

// Only the two-pass flag needs copying here; the other checks are read from the element's fields
// each time IsChecked is asked.
void CRenderPropPage::DoDataExchange() {
  if (m_element == nullptr) return;
  if (CSceneGraph* scene = render_page::SceneOf(m_element)) m_twoPassShown = scene->IsTwoPassRendering();
}

// An id without an element field, the two-pass pair included, returns false and leaves the element
// as it was.
bool CRenderPropPage::ApplyButton(CPrimitive& e, int32_t id) {
  switch (id) {
    case kRenderSolid: e.polygonMode = 0x1B02; return true;
    case kRenderWireframe: e.polygonMode = 0x1B01; return true;
    case kRenderPoints: e.polygonMode = 0x1B00; return true;
    case kWindingClockwise: e.frontFace = 0x900; return true;
    case kWindingCounterClockwise: e.frontFace = 0x901; return true;
    case kBackfacesEnabled: e.cullFace = 0; return true;
    case kBackfacesDisabled: e.cullFace = 0x405; return true;
    case kBackfacesFront: e.cullFace = 0x404; return true;
    case kAntialiasOn: e.multisampleMode = 0; return true;
    case kAntialiasDefault: e.multisampleMode = 1; return true;
    case kAntialiasOff: e.multisampleMode = 2; return true;
    case kLightingEnabled: e.lighting = true; return true;
    case kLightingDisabled: e.lighting = false; return true;
    case kDepthTestEnabled: e.depthTest = true; return true;
    case kDepthTestDisabled: e.depthTest = false; return true;
    case kDepthWriteEnabled: e.depthWrite = true; return true;
    case kDepthWriteDisabled: e.depthWrite = false; return true;
    case kSeparateSpecularOn: e.separateSpecular = true; return true;
    case kSeparateSpecularOff: e.separateSpecular = false; return true;
    case kCompositeOn: e.compositeTransform = true; return true;
    case kCompositeOff: e.compositeTransform = false; return true;
    default: return false;
  }
}

// GetNextChild(nullptr) starts the walk and each later call continues from the child just done. A
// node without a primitive gets no value itself, but its children are still visited.
void CRenderPropPage::ApplyToSubtree(CNode& node, int32_t id) {
  for (CNode* child = node.GetNextChild(nullptr); child != nullptr; child = node.GetNextChild(child))
    ApplyToSubtree(*child, id);
  if (CPrimitive* element = node.GetPrimitive()) ApplyButton(*element, id);
}

// Can be null, without an owner or when no scene document is bound, so OnButton tests the result
// before each use.
CTimelineDoc* CRenderPropPage::SceneDocument() const {
  return Owner() != nullptr ? Owner()->GetDocument().GetStyleSource() : nullptr;
}

// The two-pass branch needs only the shown element's scene and works without a scene document. In
// the other branch a node reached twice, once by itself and once below another, just receives the
// same value again.
void CRenderPropPage::OnButton(int32_t id) {
  CTimelineDoc* doc = SceneDocument();
  if (id == kTwoPassEnabled || id == kTwoPassDisabled) {
    if (CSceneGraph* scene = render_page::SceneOf(m_element)) {
      scene->SetTwoPassRendering(id == kTwoPassEnabled);
      m_twoPassShown = id == kTwoPassEnabled;
    }
  } else if (doc != nullptr) {
    for (CNode* node = doc->NextSceneNode(nullptr, nullptr); node != nullptr; node = doc->NextSceneNode(node, nullptr))
      ApplyToSubtree(*node, id);
  }
  if (doc != nullptr)
    if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->InvalidateView();
  // Comes after the writes because the checks are read from the shown element. If that element
  // lies outside the nodes walked above, its checks stay as they were.
  ReloadControls();
}

}  // namespace kesto
