#pragma once
// A copy of one text row, handed to callers (automation, clocks) who own and delete it. It keeps the
// row's elements and a weak link to its region, so changing its font reaches the text while the region
// lives and does nothing after.

#include <memory>
#include <string>
#include <vector>

#include "outside/velmar2dcg/LegacyRowBased.h"

class CMyElementRow {
public:
  CMyElementRow() = default;
  CMyElementRow(const std::shared_ptr<CLegacyRowBased>& region, int row);

  int RowIndex() const { return m_nRow; }
  const std::vector<ElementPtr>& Elements() const { return m_elements; }
  int Size() const { return int(m_elements.size()); }

  // The row's UTF-16 text: the first `elements` elements (all when negative), in reverse order when
  // `direction` is 1 (a right-to-left row read in display order). Returns the number of units.
  int get_wide_text(std::u16string& out, int elements = -1, int direction = 0) const;
  // Gives the row's characters in the text this font and effect. False when the region is gone.
  bool ChangeFont(const LOGFONTA& font, const EFFPAR& eff);

private:
  std::weak_ptr<CLegacyRowBased> m_region;
  int m_nRow = -1;
  std::vector<ElementPtr> m_elements;
};
