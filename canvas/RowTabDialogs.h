#pragma once
// The row dialog and the tab dialog of a text window, as models: the values of one row (justification,
// shift, spacing, priority field) or one row tab stop (position, alignment) the operator edits, and the
// texts and ranges the Qt views show. The canvas opens them for its Row/Tab Properties commands and
// applies their values as one edit of the window's engine.

#include <array>
#include <cstdint>
#include <string>

#include "outside/velmar2dcg/Velmar2dCGDLObject.h"

namespace kesto {

class CWindow2D;

class C2DRowDialog {
public:
  static constexpr const char* kTitle = "Row Properties";
  static constexpr std::array<const char*, 5> kJustifications{"None", "Left", "Center", "Right", "Justified"};
  static constexpr int32_t kShiftLimit = 4096;
  static constexpr int32_t kSpacingLimit = 256;

  // The values of the row; false when the window has no such row.
  bool Load(CWindow2D& window, int32_t row);
  // The edited values go into the row as one engine edit; false when nothing changed.
  bool Apply(CWindow2D& window) const;
  int32_t GetRow() const { return m_row; }
  CVelmar2dCGDLObject::RowSettings values;

private:
  int32_t m_row = -1;
};

class C2DTabDialog {
public:
  static constexpr const char* kTitle = "Tab Properties";
  static constexpr std::array<const char*, 3> kAlignments{"Left", "Center", "Right"};
  static constexpr int32_t kPositionLimit = 8192;

  bool Load(CWindow2D& window, int32_t row, int32_t tab);
  // In tab column mode the like tabs of every row take the settings too.
  bool Apply(CWindow2D& window, bool columnMode) const;
  int32_t GetRow() const { return m_row; }
  int32_t GetTab() const { return m_tab; }
  RowTab values;

private:
  int32_t m_row = -1;
  int32_t m_tab = -1;
};

}  // namespace kesto
