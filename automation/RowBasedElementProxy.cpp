/*
 * Gives scripts an object for one template field of a 2D text window, and finds such fields by
 * selection, id, name or GUID by walking the text windows of a scene. The object keeps no owning
 * pointer to its field: members that touch it begin with HoldField, which locks window and field
 * for the call and looks up the field's current index. Changes of size then go through layout and
 * Redraw, in that order, while activation also moves the canvas's current node. Field indexes
 * handed out start at 1, and anything lower means no field.
 */
#include "automation/RowBasedElementProxy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "automation/AutomationErrors.h"
#include "automation/AutomationMessages.h"
#include "automation/BackgroundProxy.h"
#include "automation/CanvasProxy.h"
#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/DBLinkProxy.h"
#include "automation/RowBasedProperties.h"
#include "automation/TextProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "platform/Guid.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The object type of template fields in the custom-property registry.
constexpr int32_t kFieldPropertyType = 30;

Variant NoObject() { return Variant::Dispatch(nullptr); }

// The type id is checked first, so the dynamic cast is tried only on elements that claim to be 2D
// windows; null goes in and out unharmed.
CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// A window-pixel rectangle scaled by the window's pixel factors (each edge rounded up) and moved to
// the canvas by the window's display origin.
void ToCanvas(const CWindow2D& window, const RECT& r, int32_t out[4]) {
  const CVelmar2dCGWnd& engine = const_cast<CWindow2D&>(window).Engine();
  const double sx = engine.m_dPixelScaleX, sy = engine.m_dPixelScaleY;
  // With a scale of 1.5 and a frame left of 100, a left edge of 11 becomes ceil(16.5) + 100 = 117.
  out[0] = int32_t(std::ceil(r.left * sx)) + engine.m_rcFrame.left;
  out[1] = int32_t(std::ceil(r.top * sy)) + engine.m_rcFrame.top;
  out[2] = int32_t(std::ceil(r.right * sx)) + engine.m_rcFrame.left;
  out[3] = int32_t(std::ceil(r.bottom * sy)) + engine.m_rcFrame.top;
}

// The window's drawing follows a change of a field: the glyphs re-cached and a fresh snapshot.
void Redraw(CWindow2D& window) {
  {
    // Caching glyphs needs a GL context. When none can be made that step is skipped, but the
    // redraw is still requested, after the context has gone out of scope.
    CanvasContext context;
    if (context.Made()) window.RecacheElements(GL(kWindowDevice));
  }
  window.Engine().m_bRedrawRequest = true;
  window.Engine().PostDrawData();
}

// Braces and letter case don't count, so "{AB-12}" equals "ab-12". An empty first argument matches
// nothing.
bool SameGuid(const std::string& a, const std::string& b) {
  auto strip = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '{' && c != '}') out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
  };
  return !a.empty() && strip(a) == strip(b);
}

// Visits the text windows in the scene's node order and stops as soon as the callback returns
// true. A null scene visits none.
template <class Fn>
void ForEachTextWindow(CSceneGraph* scene, Fn&& fn) {
  if (scene == nullptr) return;
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node))
    if (CWindow2D* window = WindowOf(node->GetPrimitive()))
      if (fn(*window)) return;
}

IDispatch* MakeFromChoice(const ElementChoice& choice) {
  return MakeRowBasedElementObject(choice.window, choice.region, choice.nodeObject);
}

}  // namespace

// Both the index and the region behind it are checked, so callers can pass an unchecked index and
// get null for one that names no field.
IDispatch* MakeRowBasedElementObject(CWindow2D* window, int32_t region, CNodeProxy* nodeObject) {
  if (window == nullptr || region < 1) return nullptr;
  auto model = window->Engine().DLObject().Elements().GetTextRegion(region);
  if (!model) return nullptr;
  return new CRowBasedElementProxy(kTemplateElementKind, window, model, nodeObject);
}

// Turns the pointer into its index and leaves the checks to the overload above, where an index
// below 1 ends in null.
IDispatch* MakeRowBasedElementObject(CWindow2D* window, CLegacyRowBased* region, CNodeProxy* nodeObject) {
  if (window == nullptr || region == nullptr) return nullptr;
  return MakeRowBasedElementObject(window, window->Engine().DLObject().Elements().IndexOf(region), nodeObject);
}

// An id of -1 asks for the active template, and other values are compared with the fields'
// template ids. For -1 the view's current text window is asked first, so it wins over an active
// template in a window that comes earlier in the scene.
IDispatch* FindSelectedTemplate(CSceneGraph* scene, CMfcglView* view, int32_t id) {
  if (id == -1 && view != nullptr) {
    CWindow2D* window = view->GetCurrentTextWindow();
    // A current window of another scene is passed over; without a scene the view's window is
    // accepted as it is, and it is then the only place searched.
    if (window != nullptr && (scene == nullptr || (window->GetNode() && window->GetNode()->GetScene() == scene))) {
      if (CLegacyRowBased* active = window->Engine().DLObject().ActiveTemplate())
        return MakeRowBasedElementObject(window, active, nullptr);
    }
  }
  IDispatch* found = nullptr;
  ForEachTextWindow(scene, [&](CWindow2D& window) {
    CVelmar2dCGDLObject& list = window.Engine().DLObject();
    if (id == -1) {
      if (CLegacyRowBased* active = list.ActiveTemplate()) found = MakeRowBasedElementObject(&window, active, nullptr);
      return found != nullptr;
    }
    const CMyElementOL& elements = list.Elements();
    // The walk starts at 1 and the count includes index 0: a count of 3 means fields 1 and 2.
    for (int32_t i = 1; i < elements.GetNumberOfTextRegions(); ++i) {
      CLegacyRowBased* region = elements.GetTextRegionPtr(i);
      if (region != nullptr && region->m_Settings.m_TemplateId == id) {
        found = MakeRowBasedElementObject(&window, i, nullptr);
        return true;
      }
    }
    return false;
  });
  return found;
}

// When several windows have a field of this name, the first window in node order decides.
IDispatch* FindTemplateByName(CSceneGraph* scene, const std::string& name) {
  IDispatch* found = nullptr;
  ForEachTextWindow(scene, [&](CWindow2D& window) {
    if (CLegacyRowBased* region = window.GetLegacyRowBased(name)) found = MakeRowBasedElementObject(&window, region, nullptr);
    return found != nullptr;
  });
  return found;
}

IDispatch* FindTemplateByGuid(CSceneGraph* scene, const std::string& guid, int32_t* templateId) {
  IDispatch* found = nullptr;
  ForEachTextWindow(scene, [&](CWindow2D& window) {
    const CMyElementOL& elements = window.Engine().DLObject().Elements();
    for (int32_t i = 1; i < elements.GetNumberOfTextRegions(); ++i) {
      CLegacyRowBased* region = elements.GetTextRegionPtr(i);
      // A field whose GUID was never set names nothing.
      if (region == nullptr || std::all_of(std::begin(region->m_PropertyGUID), std::end(region->m_PropertyGUID),
                                           [](BYTE b) { return b == 0; }))
        continue;
      if (!SameGuid(guid, region->PropertyGUID())) continue;
      // Written only on a match, so the caller's value survives a failed search.
      if (templateId) *templateId = region->m_Settings.m_TemplateId;
      CNode* node = window.GetNode();
      IDispatch* nodeObject = node ? node->GetProxy(nullptr) : nullptr;
      found = MakeRowBasedElementObject(&window, i, AsNodeProxy(nodeObject));
      // Drops the reference GetProxy gave this function, after the element object has been made
      // with the node object.
      if (nodeObject) nodeObject->Release();
      return true;
    }
    return false;
  });
  return found;
}

void InstallRowBasedElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::RowBased, &MakeFromChoice); }
void RemoveRowBasedElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::RowBased, nullptr); }

// ---- the object ----

CRowBasedElementProxy::CRowBasedElementProxy(int32_t kind, CWindow2D* window,
                                             const std::shared_ptr<CLegacyRowBased>& region, CNodeProxy* nodeObject)
    : CEmbeddableElementProxy(kind, window, nodeObject), m_region(region), m_hasRegion(region != nullptr) {
  // The host is the window the field lives in, whatever node object handed the field out.
  if (window) m_hostMark = window->GetLiveMark();
}

// Null when the held element is gone or is not a 2D window, so callers that have no field must
// test it.
CWindow2D* CRowBasedElementProxy::Field::Window() const { return WindowOf(window.get()); }

// There are three outcomes. An object made without a region gets a Field with the window alone,
// which callers must test before using the region. One whose region has been destroyed or taken
// out of the window raises "Invalid Item". Otherwise the Field holds the region alive and carries
// its index.
CRowBasedElementProxy::Field CRowBasedElementProxy::HoldField() const {
  Field field;
  field.window = Hold();
  // The flag is needed because an expired weak pointer looks the same as one that was never set,
  // and only the first is an error.
  if (!m_hasRegion) return field;
  CWindow2D* window = WindowOf(field.window.get());
  std::shared_ptr<CLegacyRowBased> region = m_region.lock();
  // The index is looked up afresh on each call because it is a position in the window's list,
  // which can shift when fields are added or removed.
  const int32_t index = window && region ? window->Engine().DLObject().Elements().IndexOf(region.get()) : -1;
  if (index < 1) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  field.region = std::move(region);
  field.index = index;
  return field;
}

// ---- own members ----

Variant CRowBasedElementProxy::GetKestoProperties(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return NoObject();
  return Variant::AttachDispatch(new CRowBasedKestoProperties(field.Window(), field.index));
}

// The template rectangle in canvas pixels, the space Rect answers in.
Variant CRowBasedElementProxy::GetTemplateRect(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return NoObject();
  int32_t r[4];
  ToCanvas(*field.Window(), field.region->GetRect(), r);
  return ClippedRect(r);
}

Variant CRowBasedElementProxy::GetUseTemplateRect(const DispatchArgs&) {
  Field field = HoldField();
  return Variant::Bool(field && field.region->m_nUseTemplateRect != 0);
}

void CRowBasedElementProxy::SetUseTemplateRect(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  // Any nonzero value is stored as 1. Nothing is redrawn, as the flag is read when
  // ComputeScreenRect next runs.
  if (field) field.region->m_nUseTemplateRect = value.IntValue() != 0 ? 1 : 0;
}

Variant CRowBasedElementProxy::GetBackground(const DispatchArgs&) {
  (void)HoldField();
  // The field is held just for the error a removed one raises; an object without a region still
  // gets a background object, which works through this one.
  return Variant::AttachDispatch(new CBackgroundProxy(this));
}

Variant CRowBasedElementProxy::GetDBLink(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return NoObject();
  return Variant::AttachDispatch(new CDBLinkProxy(field.Window(), field.region));
}

// The width is in window pixels, without the scaling that TemplateRect applies: edges 10 and 110
// give 100 whatever the scale.
Variant CRowBasedElementProxy::GetWidth(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return Variant(int32_t(0));
  const RECT& r = field.region->GetRect();
  return Variant(int32_t(r.right - r.left));
}

void CRowBasedElementProxy::SetWidth(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  const int32_t width = int32_t(value.IntValue());
  // A negative width is ignored without an error, while zero is accepted.
  if (!field || width < 0) return;
  RECT r = field.region->GetRect();
  // The left edge stays where it is: left 10 and width 200 put the right edge at 210.
  r.right = r.left + width;
  field.region->ResizeWindow(r);
  // Layout has to be brought up to date before Redraw, which caches the glyphs of the rows as they
  // then stand.
  field.region->UpdateIfNeeded();
  Redraw(*field.Window());
}

Variant CRowBasedElementProxy::GetTextWidth(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return Variant(int32_t(0));
  // The row's width is a result of layout, so pending changes are laid out before it is read.
  field.region->UpdateIfNeeded();
  // Only the first row is measured, and its width is rounded to the nearest whole number: 12.5
  // gives 13. A field without rows gives 0.
  const CLegacyRow* row = field.region->GetRow(0);
  if (row == nullptr) return Variant(int32_t(0));
  return Variant(int32_t(std::lround(row->m_dWidth)));
}

// Makes the field the active template of its window and points the canvas at that window. All
// conditions are tested before the first change, so a false result means nothing was touched.
bool CRowBasedElementProxy::Activate(const Field& field) {
  CMfcglView* view = GetBoundCanvasView();
  CTimelineDoc* document = view ? view->GetDocument() : nullptr;
  CWindow2D* window = field.Window();
  if (document == nullptr || !field || window == nullptr) return false;
  CVelmar2dCGDLObject& list = window->Engine().DLObject();
  list.SetActiveTemplate(field.index);
  // Typing goes on at the end of the field's text.
  field.region->MoveTextEnd(false);
  // The field's window becomes the canvas's current text window, so keys reach the field.
  if (CNode* node = window->GetNode()) {
    view->RememberCurrentNode(node);
    // A window without a node skips this step, yet its field still becomes the active template.
    document->SetCurrentNode(node, nullptr);
  }
  window->Engine().m_bEdited = true;
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  view->Invalidate();
  return true;
}

Variant CRowBasedElementProxy::SetActive(const DispatchArgs&) {
  // Scripts get no error when no canvas is bound; the call then has no effect.
  Field field = HoldField();
  (void)Activate(field);
  return {};
}

// The fields are walked in their order in the window; after the last one there is no next.
Variant CRowBasedElementProxy::NextTemplate(const DispatchArgs&) {
  Field field = HoldField();
  // Without a bound canvas the walk ends here, before any field is activated.
  if (GetBoundCanvasView() == nullptr || !field) return NoObject();
  (void)Activate(field);
  CWindow2D* window = field.Window();
  // This field has been activated even if it is the last one. With a count of 4, field 2 leads to
  // field 3, while field 3 gives 4, which is past the end, and stays active.
  const int32_t next = field.index + 1;
  if (next >= window->Engine().DLObject().Elements().GetNumberOfTextRegions()) return NoObject();
  IDispatch* object = MakeRowBasedElementObject(window, next, nullptr);
  if (object == nullptr) return NoObject();
  // The next field is activated through a hold of its own, since its index and region differ from
  // this one's. The object is returned whether or not the activation succeeds.
  if (auto* proxy = dynamic_cast<CRowBasedElementProxy*>(object)) (void)proxy->Activate(proxy->HoldField());
  return Variant::AttachDispatch(object);
}

// Only the window is needed, so an object made without a region can still answer.
Variant CRowBasedElementProxy::GetTextWindow(const DispatchArgs&) {
  Field field = HoldField();
  CWindow2D* window = WindowOf(field.window.get());
  if (window == nullptr) return NoObject();
  return Variant::AttachDispatch(new C2DWindowNodeProxy(window));
}

Variant CRowBasedElementProxy::DisplayCaret(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return {};
  CWindow2D* window = field.Window();
  // Requests the same drawing as Activate but leaves the active template, the text position and
  // the current node alone.
  window->Engine().m_bEdited = true;
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  return {};
}

Variant CRowBasedElementProxy::GetHeight(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return Variant(int32_t(0));
  const RECT& r = field.region->GetRect();
  return Variant(int32_t(r.bottom - r.top));
}

void CRowBasedElementProxy::SetHeight(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  const int32_t height = int32_t(value.IntValue());
  if (!field || height < 0) return;
  RECT r = field.region->GetRect();
  // The top edge stays fixed, as the left one does in SetWidth, and the same order of layout
  // before Redraw applies.
  r.bottom = r.top + height;
  field.region->ResizeWindow(r);
  field.region->UpdateIfNeeded();
  Redraw(*field.Window());
}

// ---- the base members ----

// The field's rows are drawn by the window itself: no text element stands for the field.
::CMyElementObj* CRowBasedElementProxy::EmbeddedTextElement() { return nullptr; }

// Gives the canvas rectangle of the laid-out text, widened to take in the template rectangle when
// UseTemplateRect is on. Text from 100 to 180 with a template from 90 to 300 gives 90 to 300. On
// false the output is left unwritten.
bool CRowBasedElementProxy::ComputeScreenRect(int32_t out[4]) {
  Field field = HoldField();
  if (!field) return false;
  field.region->UpdateIfNeeded();
  ToCanvas(*field.Window(), field.region->BoundingBox(), out);
  if (field.region->m_nUseTemplateRect != 0) {
    int32_t t[4];
    ToCanvas(*field.Window(), field.region->GetRect(), t);
    // An empty text box is replaced, not merged: one lying at 0 would pull the left edge of a
    // template at 200 back to 0.
    const bool empty = out[2] <= out[0] || out[3] <= out[1];
    if (empty) {
      std::copy(t, t + 4, out);
    } else {
      out[0] = std::min(out[0], t[0]);
      out[1] = std::min(out[1], t[1]);
      out[2] = std::max(out[2], t[2]);
      out[3] = std::max(out[3], t[3]);
    }
  }
  return true;
}

Variant CRowBasedElementProxy::GetRect(const DispatchArgs&) {
  int32_t r[4] = {0, 0, 0, 0};
  if (!ComputeScreenRect(r)) return NoObject();
  return ClippedRect(r);
}

Variant CRowBasedElementProxy::GetText(const DispatchArgs&) {
  Field field = HoldField();
  if (!field) return NoObject();
  return Variant::AttachDispatch(new CTemplateTextProxy(field.Window(), field.index));
}

Variant CRowBasedElementProxy::GetName(const DispatchArgs&) {
  Field field = HoldField();
  return Variant(field ? field.region->m_Name : std::string());
}

void CRowBasedElementProxy::SetName(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  if (!field) return;
  field.region->m_Name = value.Str();
  // Views that show the name learn of the change through this hint. A window without a node is
  // renamed all the same, with no one told.
  if (CNode* node = field.Window()->GetNode()) NotifyNodeViews(node, kNodeRenamedHint, 0);
}

Variant CRowBasedElementProxy::GetUniqueID(const DispatchArgs& args) {
  Field field = HoldField();
  const std::string id = field ? field.region->PropertyGUID() : std::string();
  // The name is fetched only when logging is on, because GetName holds the field a second time.
  if (AutomationLogging()) {
    const std::string name = GetName(args).Str();
    AutomationLog("Plugin", field ? 1 : 3, "UniqueID %s %s for template %s", id.c_str(),
                  field ? "returned" : "not avail", name.c_str());
  }
  return Variant(id);
}

Variant CRowBasedElementProxy::GetNode(const DispatchArgs& args) { return GetTextWindow(args); }

// A field keeps its namespaces in the container its property GUID names (made on first use), with the
// definitions registered for template fields (type 30).
Variant CRowBasedElementProxy::Properties(const DispatchArgs& args) {
  Field field = HoldField();
  const CCustomProperties* registry = GetCustomProperties();
  if (!field || registry == nullptr) return NoObject();
  CWindow2D* window = field.Window();
  CLegacyRowBased& region = *field.region;
  // An all-zero GUID marks a field that has no container yet; it is passed on as an empty string,
  // which GetContainerNamespace replaces with the GUID of the container it makes.
  const bool unnamed = std::all_of(std::begin(region.m_PropertyGUID), std::end(region.m_PropertyGUID),
                                   [](BYTE b) { return b == 0; });
  std::string guid = unnamed ? std::string() : region.PropertyGUID();
  const std::string ns = QualifyNamespace(args.Str(0));
  // This call has to come first, as it settles the GUID used below. If the namespace can't be had,
  // the field's GUID stays unset.
  if (registry->GetContainerNamespace(window, guid, kFieldPropertyType, ns) == nullptr) return NoObject();
  GUID made;
  // The new GUID is stored in the field so that later calls reach the same container; otherwise
  // each call would begin with an empty GUID again.
  if (unnamed && GuidFromString(guid, &made)) std::memcpy(region.m_PropertyGUID, &made, sizeof region.m_PropertyGUID);
  return Variant::AttachDispatch(CCustPropsObject::CreateForContainer(window, guid, kFieldPropertyType, ns));
}

Variant CRowBasedElementProxy::Update(const DispatchArgs&) {
  {
    // The inner block lets go of the window and the field before the canvas is drawn at the end.
    Field field = HoldField();
    if (!field) return {};
    CWindow2D* window = field.Window();
    CNode* node = window->GetNode();
    if (auto* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr) {
      CanvasContext context;
      // Textures are generated for the whole scene, not just this field, and only when the
      // window's node belongs to a CSceneGraph.
      graph->GenerateObjectTextures(0);
    }
    // What the canvas does for a template window whose text or font changed: laid out again.
    field.region->Invalidate();
    field.region->UpdateIfNeeded();
    Redraw(*window);
  }
  // Draws the canvas at once instead of waiting for the posted redraw; without a bound canvas the
  // layout work above still counts.
  if (CMfcglView* view = GetBoundCanvasView()) view->OnDraw(nullptr);
  return {};
}

Variant CRowBasedElementProxy::GetZltUpdateEnable(const DispatchArgs&) {
  Field field = HoldField();
  return Variant::Bool(field && field.region->m_Settings.m_bAllowRemote);
}

void CRowBasedElementProxy::SetZltUpdateEnable(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  if (field) field.region->m_Settings.m_bAllowRemote = value.IntValue() != 0;
}

Variant CRowBasedElementProxy::GetExternalUpdateEnable(const DispatchArgs&) {
  Field field = HoldField();
  return Variant::Bool(field && field.region->m_Settings.m_bAllowExternal);
}

void CRowBasedElementProxy::SetExternalUpdateEnable(const DispatchArgs&, const Variant& value) {
  Field field = HoldField();
  if (!field) return;
  field.region->m_Settings.m_bAllowExternal = value.IntValue() != 0;
  // External updates imply remote ones. Turning external on with remote off leaves both on, and
  // turning external off later leaves remote on.
  if (field.region->m_Settings.m_bAllowExternal) field.region->m_Settings.m_bAllowRemote = true;
}

const DispatchTable& CRowBasedElementProxy::Table() const {
  // Built on the first call and shared by all objects of this class. The common members are added
  // before the field's own, whose order the trailing numbers follow, so new members belong at the
  // end.
  static const DispatchTable table = [] {
    using R = CRowBasedElementProxy;
    MemberList<R> list;
    AddCommonMembers(list);
    return list.ReadOnly("KestoProperties", VT_DISPATCH, &R::GetKestoProperties)                    // 1
        .ReadOnly("TemplateRect", VT_DISPATCH, &R::GetTemplateRect)                                  // 2
        .Property("UseTemplateRect", VT_BOOL, &R::GetUseTemplateRect, &R::SetUseTemplateRect)        // 3
        .ReadOnly("Background", VT_DISPATCH, &R::GetBackground)                                      // 4
        .ReadOnly("DBLink", VT_DISPATCH, &R::GetDBLink)                                              // 5
        .Property("Width", VT_I4, &R::GetWidth, &R::SetWidth)                                        // 6
        .ReadOnly("TextWidth", VT_I4, &R::GetTextWidth)                                              // 7
        .Method("SetActive", {}, VT_EMPTY, &R::SetActive)                                            // 8
        .Method("NextTemplate", {}, VT_DISPATCH, &R::NextTemplate)                                   // 9
        .ReadOnly("TextWindow", VT_DISPATCH, &R::GetTextWindow)                                      // 10
        .Method("DisplayCaret", {}, VT_EMPTY, &R::DisplayCaret)                                      // 11
        .Property("Height", VT_I4, &R::GetHeight, &R::SetHeight)                                     // 12
        .Build();
  }();
  return table;
}

}  // namespace kesto
