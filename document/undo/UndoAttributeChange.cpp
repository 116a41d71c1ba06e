/*
 * Records one attribute value before and after a change and writes either one back. The
 * constructor reads the old value, so the event must be made before the change and Do called after
 * it. The attribute code decides whether the value is a double, a flag or the element's active
 * state, and the same choice guides reading and writing.
 */
#include "document/undo/UndoAttributeChange.h"

#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

enum class AttributeForm { None, Double, Flag, Visibility };

// Sorts attribute codes by how their value is read. LabelOf covers the same codes, so a new code
// has to be added to both.
AttributeForm FormOf(int32_t code) {
  if (code == CUndoAttributeChange::kVisibility) return AttributeForm::Visibility;
  if ((code >= 0 && code <= 3) || code == 28 || code == 10 || (code >= 16 && code <= 20)) return AttributeForm::Double;
  if (code == 12 || code == 23) return AttributeForm::Flag;
  return AttributeForm::None;
}

}  // namespace

const char* CUndoAttributeChange::LabelOf(int32_t code) {
  if ((code >= 0 && code <= 3) || code == 28) return "Change 3D font parameter";
  if (code == 10) return "Change color";
  if (code == 12 || code == 23) return "Change surface parameter";
  if (code >= 16 && code <= 20) return "Change texture parameter";
  if (code == kVisibility) return "Change visibility";
  return "";
}

CUndoAttributeChange::CUndoAttributeChange(int32_t attribute, int32_t index, CNode* node)
    : m_index(index), m_attribute(attribute), m_label(LabelOf(attribute)) {
  SetKind(kKindNone);
  SetNode(node);
  // A negative item index becomes 0, and without an active document the item stays 0. It is fixed
  // here so that later reads and writes address the same item.
  if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) m_item = std::max(0, doc->Host().GetStyleItemIndex());
  m_old = Read(200);
  Describe();
}

CUndoAttributeChange::Value CUndoAttributeChange::Read(uint8_t flagFallback) const {
  CNode* node = GetNode();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return {};
  switch (FormOf(m_attribute)) {
    case AttributeForm::Visibility: return uint8_t(element->IsActive() ? 1 : 0);
    case AttributeForm::Double: {
      double value = 0;
      element->GetDoubleValue(m_attribute, m_index, &value, m_item);
      return value;
    }
    case AttributeForm::Flag: {
      // If the element leaves the flag unset, the fallback is what gets recorded. The constructor
      // passes 200 and Do passes 16, so such a pair compares as different.
      uint8_t value = flagFallback;
      element->GetFlagValue(m_attribute, m_index, &value, m_item);
      return value;
    }
    case AttributeForm::None: break;
  }
  return {};
}

bool CUndoAttributeChange::Do() {
  m_new = Read(16);
  // Variants compare by held type and then by value. A code of no known form, or a missing
  // element, gives an empty value both times and so reports no change.
  return m_new != m_old;
}

bool CUndoAttributeChange::Write(const Value& value) {
  CNode* node = GetNode();
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return false;
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (m_attribute == kVisibility) {
    if (const auto* on = std::get_if<uint8_t>(&value)) element->SetActive(*on != 0, true);
    if (doc) doc->NotifyViewsPacked(nullptr, node, kHintNodeParam, 12);
    return true;
  }
  // The type held in the value selects the setter, so an empty value writes nothing, though the
  // views are still notified.
  if (const auto* real = std::get_if<double>(&value)) element->SetDoubleValue(m_attribute, m_index, *real, m_item);
  if (const auto* flag = std::get_if<uint8_t>(&value)) element->SetFlagValue(m_attribute, m_index, *flag, m_item);
  if (doc) doc->NotifyViews(nullptr, doc->GetCurrentNode() == node ? kHintNodeParam : kHintAttributes, node);
  return true;
}

void CUndoAttributeChange::Describe() {
  CNode* node = GetNode();
  const std::string name = node ? node->GetName() : std::string();
  if (m_attribute == kVisibility) {
    SetText(m_label + " for " + name);
    return;
  }
  std::string itemName;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  std::string text = m_label + " of ";
  // The item's own name goes in only when the element supplies one that is not empty, as in
  // "Change color of Face for Title"; otherwise the node's name follows directly.
  if (element && element->GetTextValue(37, m_index, &itemName, m_item) && !itemName.empty()) text += itemName + " for ";
  SetText(text + name);
}

}  // namespace kesto
