#pragma once
// The undo step of a surface attribute that the general attribute-change event does not cover: the
// material's shininess, transparency, texture transparency and specular colour, the flips, the texture
// mode, mapping and generation. The event reads the attribute of a surface and texture unit before
// and after the edit; Undo and Redo write the values back and tell the views.

#include <cstdint>
#include <memory>
#include <variant>

#include "document/UndoList.h"

namespace kesto {

class CNode;

class CUndoSurfaceAttribute : public CUndoEvent {
public:
  // None for a code the attribute-change event covers (or no attribute of the page).
  static std::unique_ptr<CUndoSurfaceAttribute> For(int32_t code, int32_t surface, int32_t unit, CNode* node);

  CUndoSurfaceAttribute(int32_t code, int32_t surface, int32_t unit, CNode* node);
  // Reads the value after the edit; false when nothing changed.
  bool Do() override;
  bool Undo() override { return Write(m_old); }
  bool Redo() override { return Write(m_new); }

private:
  using Value = std::variant<std::monostate, double, int32_t, uint8_t>;
  Value Read() const;
  bool Write(const Value& value);

  int32_t m_code, m_surface, m_unit;
  Value m_old, m_new;
};

}  // namespace kesto
