// The scene's name, description, priority and persistent and replaceable flags: kept as members,
// stored as scene properties, and re-registered with the canvas-side scene manager when they change
// the order it keeps. Also the test for an untouched new scene.

#include <cctype>
#include <string>

#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsOne(const Variant& v) {
  switch (v.Type()) {
    case VT_I4: return v.I4() == 1;
    case VT_R8: return v.R8() == 1.0;
    case VT_BOOL: return v.BoolValue();
    default: return false;
  }
}

}  // namespace

void CSceneGraph::ReRegisterAround(const std::function<void()>& change) {
  ISceneManager* owner = m_record ? m_record->GetOwner() : nullptr;
  if (!owner || owner->IsOutputSide()) {
    change();
    return;
  }
  const std::string active = GetActiveTransitionName();
  owner->ReRegister(m_record, change);
  ActivateTransition(active, true);
}

void CSceneGraph::SetName(const std::string& name) {
  if (SameIgnoringCase(name, m_name)) return;
  ReRegisterAround([&] { m_name = name; });
}

void CSceneGraph::SetPersistent(bool on) {
  if (on == m_persistent) return;
  ReRegisterAround([&] { m_persistent = on; });
  // The scene tree shows persistence on the record's line.
  INodeDocument* doc = m_doc ? m_doc : (m_channel ? m_channel->GetDocument() : nullptr);
  if (doc && m_record) doc->RefreshSceneLine(m_record);
}

void CSceneGraph::SetScenePriority(int32_t priority) {
  if (priority == m_priority) return;
  ReRegisterAround([&] { m_priority = priority; });
}

void CSceneGraph::TakeIdentityProperty(const std::string& name, const Variant& value) {
  if (name.rfind("_OSG ", 0) != 0) return;
  if (name == "_OSG Message Name" && value.Type() == VT_BSTR) m_name = value.Str();
  else if (name == "_OSG Message Description" && value.Type() == VT_BSTR) m_description = value.Str();
  else if (name == "_OSG Persistant") m_persistent = IsOne(value);
  else if (name == "_OSG Replacable") m_replaceable = IsOne(value);
  else if (name == "_OSG Scene Priority" && (value.Type() == VT_I4 || value.Type() == VT_R8))
    m_priority = value.Type() == VT_I4 ? value.I4() : int32_t(value.R8());
}

void CSceneGraph::SyncSceneProperties(bool storing) {
  try {
    if (storing) {
      SetSceneProperty("_OSG Message Name", Variant(m_name));
      SetSceneProperty("_OSG Replacable", Variant(int32_t(m_replaceable ? 1 : 0)));
      SetSceneProperty("_OSG Persistant", Variant(int32_t(m_persistent ? 1 : 0)));
      SetSceneProperty("_OSG Message Description", Variant(m_description));
      SetSceneProperty("_OSG Scene Priority", Variant(m_priority));
      if (m_record) SetSceneProperty("_Swap Update Priority", Variant(int32_t(m_record->GetSwapUpdatePriority() ? 1 : 0)));
      SetSceneProperty("_Active Transition", Variant(GetActiveTransitionName()));
      return;
    }
    Variant v;
    if (m_record) m_record->SetSwapUpdatePriority(GetSceneProperty("_Swap Update Priority", v) && IsOne(v));
    int32_t priority = 3;
    m_priority = GetIntProperty("_OSG Scene Priority", &priority) ? priority : 3;
    std::string text;
    m_name = GetTextProperty("_OSG Message Name", &text) ? text : "Untitled";
    m_replaceable = GetSceneProperty("_OSG Replacable", v) && IsOne(v);
    m_persistent = GetSceneProperty("_OSG Persistant", v) && IsOne(v);
    text.clear();
    m_description = GetTextProperty("_OSG Message Description", &text) ? text : "Untitled";
  } catch (const std::exception&) {
    // A property store that fails ends the exchange; the members keep what they had.
  }
}

bool CSceneGraph::IsDefaultScene(std::optional<bool> fullScreen2DMode) {
  // With the mode off on a channel the first text window makes the scene the operator's. With it on,
  // that window belongs to a new scene; the canvas makes it only when the operator inserts it, so the
  // three nodes alone are an untouched scene too.
  const bool textWindowAllowed = m_channel == nullptr || !fullScreen2DMode || *fullScreen2DMode;
  const size_t count = m_nodes.size();
  if (count != 3 && !(count == 4 && textWindowAllowed)) return false;
  for (const auto& [id, node] : m_nodes) {
    if (!node || !node->UpdateStatic()) return false;
    const std::string& name = node->GetName();
    const bool known = name == "Light 1" || name == "Global Light" || name == "Camera";
    if (!known && !(textWindowAllowed && name == "2D Text 1")) return false;
  }
  return true;
}

namespace {

std::string BraceLink(std::string link) {
  if (link.empty() || link.front() != '{') link.insert(link.begin(), '{');
  if (link.back() != '}') link.push_back('}');
  return link;
}

}  // namespace

std::unique_ptr<TemplateMatch> CSceneGraph::FindTemplateData(const std::string& link) const {
  const std::string braced = BraceLink(link);
  // Fields not yet given a GUID of their own carry the nil one: it links to nothing.
  if (braced == "{00000000-0000-0000-0000-000000000000}") return nullptr;
  for (const auto& [id, node] : m_nodes) {
    CPrimitive* element = node ? node->GetPrimitive() : nullptr;
    if (!element) continue;
    TemplateMatch match;
    bool found = element->FindTemplateMatch(braced, &match);
    if (found) match.node = node;
    if (element->GetName(false) == braced) {
      match = TemplateMatch{};
      match.node = element->GetNode() ? element->GetNode() : node;
      match.element = element;
      found = true;
    }
    if (found) return std::make_unique<TemplateMatch>(match);
  }
  return nullptr;
}

}  // namespace kesto
