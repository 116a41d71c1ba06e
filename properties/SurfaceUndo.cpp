/*
 * Keeps one surface attribute's value from before and after an edit so that either can be written
 * back. The event must be built before the edit, because the constructor reads the old value, and
 * Do must run after it, because it reads the new one. The attribute code picks the getter, and the
 * type the variant then holds picks the setter.
 */
#include "properties/SurfaceUndo.h"

#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

enum class Form { None, Double, Int, Flag };

Form FormOf(int32_t code) {
  switch (code) {
    case 4: case 5: case 6: case 11: return Form::Double;
    case 9: case 41: case 42: return Form::Int;
    case 7: case 8: return Form::Flag;
    default: return Form::None;
  }
}

}  // namespace

std::unique_ptr<CUndoSurfaceAttribute> CUndoSurfaceAttribute::For(int32_t code, int32_t surface, int32_t unit,
                                                                  CNode* node) {
  // Callers must expect null: it is the answer for an unlisted code and for a node without an
  // element.
  if (FormOf(code) == Form::None || node == nullptr || node->GetPrimitive() == nullptr) return nullptr;
  return std::make_unique<CUndoSurfaceAttribute>(code, surface, unit, node);
}

CUndoSurfaceAttribute::CUndoSurfaceAttribute(int32_t code, int32_t surface, int32_t unit, CNode* node)
    : m_code(code), m_surface(surface), m_unit(unit) {
  SetKind(kKindNone);
  SetNode(node);
  SetText("Change surface parameter");
  m_old = Read();
}

// An empty value means no element, an unlisted code or a getter that returned false, which keeps a
// real 0 distinct from no answer.
CUndoSurfaceAttribute::Value CUndoSurfaceAttribute::Read() const {
  CNode* node = GetNode();
  CPrimitive* element = node != nullptr ? node->GetPrimitive() : nullptr;
  if (element == nullptr) return {};
  switch (FormOf(m_code)) {
    case Form::Double: {
      double v = 0.0;
      return element->GetDoubleValue(m_code, m_surface, &v, m_unit) ? Value(v) : Value();
    }
    case Form::Int: {
      int32_t v = 0;
      return element->GetIntValue(m_code, m_surface, &v, m_unit) ? Value(v) : Value();
    }
    case Form::Flag: {
      uint8_t v = 0;
      return element->GetFlagValue(m_code, m_surface, &v, m_unit) ? Value(v) : Value();
    }
    case Form::None: break;
  }
  return {};
}

bool CUndoSurfaceAttribute::Do() {
  m_new = Read();
  // Without a readable old value there is nothing to restore, so no change is reported. If code 9
  // goes from 1 to 2, this returns true, Undo writes 1 and Redo writes 2.
  return !std::holds_alternative<std::monostate>(m_old) && m_new != m_old;
}

bool CUndoSurfaceAttribute::Write(const Value& value) {
  CNode* node = GetNode();
  CPrimitive* element = node != nullptr ? node->GetPrimitive() : nullptr;
  if (element == nullptr || std::holds_alternative<std::monostate>(value)) return false;
  if (const auto* d = std::get_if<double>(&value)) element->SetDoubleValue(m_code, m_surface, *d, m_unit);
  if (const auto* i = std::get_if<int32_t>(&value)) element->SetIntValue(m_code, m_surface, *i, m_unit);
  if (const auto* f = std::get_if<uint8_t>(&value)) element->SetFlagValue(m_code, m_surface, *f, m_unit);
  // With no active document the value is still written and the result is still true.
  if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->NotifyViews(nullptr, kHintAttributes, node);
  return true;
}

}  // namespace kesto
