/*
 * Lets six rows slide over edited copies of the field texts. Refresh gathers the fields and drops
 * edits not yet applied; ShowFrom then rebuilds the rows and the scroll state from the first shown
 * field. OnRowChanged writes typing back to the edited texts, so it survives scrolling, and Apply
 * hands all of them to the canvas. Services that are not set are skipped.
 */
#include "text2d/TemplateUpdate.h"

#include <algorithm>

namespace kesto {

std::u16string CTemplateUpdateView::ToRowText(std::u16string text) {
  std::replace(text.begin(), text.end(), kFieldRowBreak, kRowBreak);
  return text;
}

std::u16string CTemplateUpdateView::ToFieldText(std::u16string text) {
  std::replace(text.begin(), text.end(), kRowBreak, kFieldRowBreak);
  return text;
}

// Eight fields shown from field 6 fill two rows.
int CTemplateUpdateView::ShownCount() const { return std::clamp(FieldCount() - m_first, 0, kRows); }

int CTemplateUpdateView::FieldOfRow(int row) const {
  if (row < 0 || row >= ShownCount()) return -1;
  return m_first + row;
}

void CTemplateUpdateView::Focus(int row, bool selectAll) {
  if (m_services.focusRow) m_services.focusRow(row, selectAll);
}

void CTemplateUpdateView::ShowFrom(int first) {
  const int count = FieldCount();
  // The inner max keeps the upper bound at 0 when there are no fields; clamp needs a range that is
  // not reversed.
  m_first = std::clamp(first, 0, std::max(0, count - 1));
  const int shown = ShownCount();
  for (int r = 0; r < kRows; ++r) {
    Row& row = m_rows[size_t(r)];
    if (r >= shown) {
      // A fresh Row is read-only, which locks the rows past the last field.
      row = Row{};
      continue;
    }
    const size_t k = size_t(m_first + r);
    // Names and numbers may be fewer than the texts and are checked; the edited text needs no
    // check because r is below the shown count.
    row.name = k < m_names.size() ? m_names[k] : std::string();
    row.number = k < m_numbers.size() ? m_numbers[k] : std::string();
    row.text = m_edited[k];
    row.readOnly = false;
  }
  m_scroll.minimum = 0;
  m_scroll.maximum = std::max(0, count - 1);
  m_scroll.position = m_first;
  const bool scrolls = count > kRows;
  m_scroll.upEnabled = scrolls && m_first > 0;
  m_scroll.downEnabled = scrolls && m_first + kRows < count;
  if (m_services.showRows) m_services.showRows();
}

void CTemplateUpdateView::Refresh() {
  // FieldCount reads the edited texts, so the old count must be taken before they are replaced.
  const int before = FieldCount();
  Fields fields;
  if (!m_services.gatherFields || !m_services.gatherFields(&fields)) fields = Fields{};
  m_gathered = std::move(fields.texts);
  m_names = std::move(fields.names);
  m_numbers = std::move(fields.numbers);
  m_edited.clear();
  for (const std::u16string& text : m_gathered) m_edited.push_back(ToRowText(text));
  m_changed = false;
  ShowFrom(0);
  if (m_services.translationMode) m_translationMode = m_services.translationMode();
  // The focus moves only when the number of fields changed, so a refresh with the same count
  // leaves it where it is.
  if (FieldCount() != before && FieldCount() > 0) Focus(0, true);
}

void CTemplateUpdateView::OnRowChanged(int row, const std::u16string& text) {
  m_changed = true;
  const int field = FieldOfRow(row);
  if (field < 0 || field >= FieldCount()) return;  // an unused row stores nothing
  m_edited[size_t(field)] = text;
  // The row's copy follows the edited text without a call to showRows.
  m_rows[size_t(row)].text = text;
}

void CTemplateUpdateView::LineUp() {
  if (FieldCount() <= kRows || m_first <= 0) return;
  ShowFrom(m_first - 1);
  Focus(0);
}

void CTemplateUpdateView::LineDown() {
  if (FieldCount() <= kRows || m_first + kRows >= FieldCount()) return;
  ShowFrom(m_first + 1);
  // The guard above left at least one field below the rows, so all six are still filled and the
  // last one shows the new field.
  Focus(kRows - 1);
}

void CTemplateUpdateView::PageUp() {
  if (FieldCount() <= kRows) return;
  // From the very top this wraps to the last page; from field 4 it stops at 0.
  if (m_first == 0) {
    Bottom();
    return;
  }
  ShowFrom(std::max(0, m_first - kRows));
  Focus(0);
}

void CTemplateUpdateView::PageDown() {
  if (FieldCount() <= kRows) return;
  // With 14 fields the pages start at 0, 6 and 12, and the next step wraps to the top.
  if (m_first + kRows >= FieldCount()) {
    Top();
    return;
  }
  ShowFrom(m_first + kRows);
  Focus(0);
}

void CTemplateUpdateView::Top() {
  if (FieldCount() <= kRows) return;
  ShowFrom(0);
  Focus(0);
}

void CTemplateUpdateView::Bottom() {
  const int count = FieldCount();
  if (count <= kRows) return;
  // A full last page must count as six, not 0: 14 fields start the last page at 12, 12 fields at
  // 6.
  const int last = count % kRows ? count % kRows : kRows;
  ShowFrom(count - last);
  Focus(ShownCount() - 1);
}

// Only the direction counts: a thumb moved from 0 to 9 scrolls one line.
void CTemplateUpdateView::Thumb(int position) {
  if (position < m_scroll.position) LineUp();
  else if (position > m_scroll.position) LineDown();
}

void CTemplateUpdateView::OnTab(int row, bool backward) {
  const int shown = ShownCount();
  if (backward) {
    if (row > 0) {
      Focus(row - 1);
      return;
    }
    if (FieldCount() <= kRows) {
      Focus(std::max(0, shown - 1));
      return;
    }
    PageUp();
    // PageUp has put the focus on a row of its own choice; going backward, it must end on the last
    // shown row.
    Focus(ShownCount() - 1);
    return;
  }
  const int field = FieldOfRow(row);
  // With no fields both sides are -1, so Tab stays on row 0.
  if (field == FieldCount() - 1) {
    // The last field wraps round to the first six.
    if (FieldCount() > kRows) ShowFrom(0);
    Focus(0);
    return;
  }
  if (row < shown - 1) {
    Focus(row + 1);
    return;
  }
  // A row in use gets here only as the sixth with more fields below, so PageDown moves on and does
  // not wrap.
  PageDown();
  Focus(0);
}

void CTemplateUpdateView::Apply() {
  if (m_services.restoreKeyboardLayout) m_services.restoreKeyboardLayout();
  if (m_services.fillFields) m_services.fillFields(m_edited);
  if (m_services.recordMacro) m_services.recordMacro();
  m_changed = false;
}

void CTemplateUpdateView::Ok() {
  // A hidden view closes without writing its texts; so does one whose isVisible service is not
  // set.
  if (m_services.isVisible && m_services.isVisible()) Apply();
  if (m_services.closeFrame) m_services.closeFrame();
}

void CTemplateUpdateView::Cancel() {
  if (m_services.closeFrame) m_services.closeFrame();
}

void CTemplateUpdateView::OnTranslateNext() {
  m_translationMode = 2;
  if (m_services.setTranslationMode) m_services.setTranslationMode(m_translationMode);
}

void CTemplateUpdateView::OnToggleTranslation() {
  // Mode 2 also goes to 0, so this cancels a waiting one-character translation.
  m_translationMode = m_translationMode == 0 ? 1 : 0;
  if (m_services.setTranslationMode) m_services.setTranslationMode(m_translationMode);
}

bool CTemplateUpdateView::TranslateCharacter(char16_t ch, char16_t* out) {
  if (m_translationMode == 0) return false;
  char16_t mapped = ch;
  if (ch >= 33 && ch <= 125 && m_services.mapCharacter) mapped = m_services.mapCharacter(ch);
  // The single-character mode is used up by whatever character comes, even one outside 33 to 125
  // or mapped to itself.
  if (m_translationMode == 2) {
    m_translationMode = 0;
    if (m_services.setTranslationMode) m_services.setTranslationMode(0);
  }
  if (mapped == ch) return false;
  *out = mapped;
  return true;
}

int CTemplateUpdateView::StartFontHeight(int stored, bool englishKeyboard) {
  if (stored >= kFontHeightMin && stored <= kFontHeightMax) return stored;
  return englishKeyboard ? kFontHeightMin : kFontHeightMax;
}

void CTemplateUpdateView::SetFontHeight(int height) {
  // An out-of-range height goes to the nearer limit, so 40 becomes 36, whereas StartFontHeight
  // chooses by keyboard and gives 12 for a stored 40 with an English one.
  m_fontHeight = std::clamp(height, kFontHeightMin, kFontHeightMax);
}

}  // namespace kesto
