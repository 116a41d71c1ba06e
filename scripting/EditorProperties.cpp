/*
 * Lets an outside editor read and change the values of one namespace of one element. Each call on
 * the set object turns the live mark back into the element and asks the registry for the value
 * set; a value object goes through its set object and looks its name up there, so no pointer to a
 * value is kept between calls. Writing a value changes the stored value and nothing else.
 * PostProcess is the separate step that makes the element apply its properties and tells the
 * views.
 */
#include "scripting/EditorProperties.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <strings.h>

#include "automation/AutomationErrors.h"
#include "automation/BackgroundProxy.h"
#include "automation/ElementProxy.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scripting/CustomPropertyEditing.h"
#include "text2d/Window2D.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"

namespace kesto {

namespace {

constexpr uint32_t kHintElementValues = 2;

[[noreturn]] void RaiseInvalidItem() { RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item"); }

// Walks from the element to its node, scene and document. A missing link, or a scene or document
// of another class, gives none, so callers must expect an element without a timeline document.
CTimelineDoc* DocumentOf(CPrimitive* element) {
  CNode* node = element ? element->GetNode() : nullptr;
  auto* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  return scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
}

}  // namespace

// The canvas context is released only when this call made it current, and before the views are
// told. An element outside a timeline document still applies its properties and the answer is
// still true; only the context and the notification are left out. A document found here also means
// that GetNode is not null.
bool ApplyElementProperties(CPrimitive* element) {
  if (element == nullptr) return false;
  CTimelineDoc* document = DocumentOf(element);
  const bool current = document && document->MakeCanvasContextCurrent(true);
  element->ApplyProperties();
  if (current) document->MakeCanvasContextCurrent(false);
  if (document) document->NotifyViewsPacked(nullptr, element->GetNode(), kHintElementValues, 0);
  return true;
}

// ---- the set ----

CEditorProperties::CEditorProperties(CPrimitive* element, int32_t typeId, std::string ns)
    : m_typeId(typeId), m_namespace(std::move(ns)) {
  // Without an element the mark stays empty. Construction still succeeds, and the first call that
  // needs the element raises the error.
  if (element) m_mark = element->GetLiveMark();
}

CEditorProperties* CEditorProperties::Create(CPrimitive* element, int32_t typeId, std::string ns) {
  return new CEditorProperties(element, typeId, std::move(ns));
}

// The target is read under the mark's own lock. An empty mark and a mark whose target has gone end
// in the same error, so a pointer returned from here is never null.
CPrimitive* CEditorProperties::Element() const {
  if (!m_mark) RaiseInvalidItem();
  std::lock_guard lock(m_mark->Lock());
  auto* element = static_cast<CPrimitive*>(m_mark->TargetLocked());
  if (element == nullptr) RaiseInvalidItem();
  return element;
}

// A missing registry and a namespace that the registry does not give for this element and type
// raise the same error as a gone element, so the members can use the reference without a test of
// their own.
CCustProps& CEditorProperties::Set() const {
  CPrimitive* element = Element();
  const CCustomProperties* registry = GetCustomProperties();
  CCustProps* set = registry ? registry->GetElementNamespace(element, m_typeId, m_namespace) : nullptr;
  if (set == nullptr) RaiseInvalidItem();
  return *set;
}

Variant CEditorProperties::GetCount(const DispatchArgs&) { return Variant(int32_t(Set().values.size())); }

// A negative index, like one at or past the end, answers nothing.
Variant CEditorProperties::ByIndex(const DispatchArgs& args) {
  // The set is found before the index is looked at, so a gone element raises even when the index
  // is out of range.
  const CCustProps& set = Set();
  const int32_t index = args.I4(0);
  if (index < 0 || index >= int32_t(set.values.size())) return Variant::Dispatch(nullptr);
  // The index serves just to find the key. With keys A, B and C, index 2 moves two steps from the
  // start and the new object keeps the name "C", not the position.
  return Variant::AttachDispatch(new CEditorProperty(this, std::next(set.values.begin(), index)->first));
}

// Case is ignored only when the second argument is a boolean that is true; the integer 1, for
// example, still asks for an exact match. When case is ignored and several keys fit, the first in
// the set's order wins.
Variant CEditorProperties::ByName(const DispatchArgs& args) {
  const CCustProps& set = Set();
  const std::string name = FollowReferences(args[0]).Str();
  const Variant& ignore = FollowReferences(args[1]);
  const bool anyCase = ignore.Type() == VT_BOOL && ignore.BoolValue() != VARIANT_FALSE;
  for (const auto& [key, value] : set.values) {
    const bool same = anyCase ? strcasecmp(key.c_str(), name.c_str()) == 0 : key == name;
    if (same) return Variant::AttachDispatch(new CEditorProperty(this, key));
  }
  // An unknown name gives a null object and no error, unlike a set that has gone.
  return Variant::Dispatch(nullptr);
}

// The element object of the current row of a text window; none when the window has no rows.
static IDispatch* CurrentRowObject(CWindow2D& window) {
  // The index counts the text regions beyond the first, then the entries of the object table, then
  // the caret's paragraph. With 3 regions, 2 entries and the caret in paragraph 1 it is 2 + 2 + 1
  // = 5. The lower bound of 0 keeps a window without regions from taking one off the sum.
  CVelmar2dCGDLObject& list = window.Engine().DLObject();
  const int32_t regions = list.Elements().GetNumberOfTextRegions();
  const int32_t fields = int32_t(window.m_ObjectTable.Count());
  const int32_t row = list.Active().Caret().para;
  return CreateElementProxy(std::max(0, regions - 1) + fields + row, &window, nullptr);
}

// A global light's values are the scene's own: its object is the scene's background object.
Variant CEditorProperties::GetOwnerElement(const DispatchArgs&) {
  CPrimitive* element = Element();
  IDispatch* object = nullptr;
  if (element->GetTypeId() == TypeGlobalLight) object = new CBackgroundProxy(nullptr);
  else if (auto* window = dynamic_cast<CWindow2D*>(element); window && element->GetTypeId() == TypeWindow2D)
    object = CurrentRowObject(*window);
  // Index -1 is passed for the element as a whole. A text window also lands here when no row
  // object came back.
  if (object == nullptr) object = CreateElementProxy(-1, element, nullptr);
  return Variant::AttachDispatch(object);
}

Variant CEditorProperties::GetNamespace(const DispatchArgs&) { return Variant(m_namespace); }

Variant CEditorProperties::DisplayEditor(const DispatchArgs&) {
  // Only an outside editor registered for this type and namespace is run; without one nothing
  // opens here. Set() is evaluated before the editor starts, so a set that has gone raises instead
  // of starting it.
  CPrimitive* element = Element();
  CCustomProperties* registry = GetCustomProperties();
  const CObjectEditor* editor = registry ? registry->FindEditor(m_typeId, m_namespace) : nullptr;
  if (editor != nullptr)
    RunCustomEditor(editor->progId, m_namespace, &Set(), element, m_typeId);
  return Variant::Bool(false);
}

Variant CEditorProperties::PostProcess(const DispatchArgs&) {
  // The registry is tested first, so without one the answer is false even for an element that has
  // gone.
  if (GetCustomProperties() == nullptr) return Variant::Bool(false);
  return Variant::Bool(ApplyElementProperties(Element()));
}

const DispatchTable& CEditorProperties::Table() const {
  using C = CEditorProperties;
  // Built on the first call and shared by all set objects; the entries are member pointers, so the
  // table holds nothing of a single object.
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("Count", VT_I4, &C::GetCount)
                                         .Method("ByIndex", {VT_I4}, VT_DISPATCH, &C::ByIndex)
                                         .Method("ByName", {VT_BSTR, VT_VARIANT}, VT_DISPATCH, &C::ByName)
                                         .ReadOnly("OwnerElement", VT_DISPATCH, &C::GetOwnerElement)
                                         .ReadOnly("Namespace", VT_BSTR, &C::GetNamespace)
                                         .Method("DisplayEditor", {}, VT_BOOL, &C::DisplayEditor)
                                         .Method("PostProcess", {}, VT_BOOL, &C::PostProcess)
                                         .Enumerator("Count", "ByIndex")
                                         .Build();
  return table;
}

// ---- one value ----

CEditorProperty::CEditorProperty(CEditorProperties* set, std::string name) : m_set(set), m_name(std::move(name)) {
  // This reference keeps the set object alive for a caller that releases the set but goes on using
  // one of its values.
  m_set->AddRef();
}

CEditorProperty::~CEditorProperty() { m_set->Release(); }

// An entry that is there but holds no value counts as missing. The reference is meant for the
// current call, since the next call looks the name up again.
CCustPropVal& CEditorProperty::Value() const {
  CCustProps& set = m_set->Set();
  auto it = set.values.find(m_name);
  if (it == set.values.end() || !it->second) RaiseInvalidItem();
  return *it->second;
}

// An element's value holds no default of its own: the name stands in.
Variant CEditorProperty::GetDefault(const DispatchArgs&) { return Variant(Value().name); }
Variant CEditorProperty::GetType(const DispatchArgs&) { return Variant(Value().type); }
Variant CEditorProperty::GetOptions(const DispatchArgs&) { return Variant(Value().options); }
Variant CEditorProperty::GetName(const DispatchArgs&) { return Variant(Value().name); }

Variant CEditorProperty::GetValue(const DispatchArgs&) {
  Variant text;
  // A stored value of another type is converted into a copy, so a stored integer 5 reads as "5"
  // and stays an integer. A failed conversion raises with its own result code.
  const HRESULT hr = VariantChangeType(text, Value().value.value, 0, VT_BSTR);
  if (FAILED(hr)) RaiseAutomationError(uint32_t(hr), "Unable to convert to text");
  return text;
}

// The new value is stored as text and the declared type is not consulted. References are followed
// first, so a by-reference argument stores what it refers to.
void CEditorProperty::SetValue(const DispatchArgs&, const Variant& value) {
  Value().value = PropertyValue(Variant(FollowReferences(value).Str()));
}

const DispatchTable& CEditorProperty::Table() const {
  using C = CEditorProperty;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("Default", VT_BSTR, &C::GetDefault)
                                         .ReadOnly("Type", VT_I4, &C::GetType)
                                         .ReadOnly("Options", VT_BSTR, &C::GetOptions)
                                         .ReadOnly("Name", VT_BSTR, &C::GetName)
                                         .Property("Value", VT_BSTR, &C::GetValue, &C::SetValue)
                                         .Build();
  return table;
}

}  // namespace kesto
