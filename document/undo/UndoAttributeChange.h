#pragma once
// One attribute of a node's element was changed from the properties pages or the scene tree: the
// attribute code and index, the properties view's item, and the values before and after. Both values
// are read from the same item, the one current when the event was made.

#include <cstdint>
#include <string>
#include <variant>

#include "document/UndoList.h"

namespace kesto {

class CUndoAttributeChange : public CUndoEvent {
public:
  using Value = std::variant<std::monostate, double, uint8_t>;
  static constexpr int32_t kVisibility = -1;

  // Reads the old value; the change follows.
  CUndoAttributeChange(int32_t attribute, int32_t index, CNode* node);

  bool Undo() override { return Write(m_old); }
  bool Redo() override { return Write(m_new); }
  // After the change: reads the new value; true when it differs from the old one.
  bool Do() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  const std::string& GetLabel() const { return m_label; }
  const Value& GetOldValue() const { return m_old; }
  const Value& GetNewValue() const { return m_new; }
  // The label of an attribute code (empty for a code this event does not record).
  static const char* LabelOf(int32_t attribute);

private:
  Value Read(uint8_t flagFallback) const;
  bool Write(const Value& value);

  int32_t m_index;
  int32_t m_attribute;
  int32_t m_item = 0;
  std::string m_label;
  Value m_old;
  Value m_new;
};

}  // namespace kesto
