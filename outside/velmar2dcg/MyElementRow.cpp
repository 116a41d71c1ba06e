/*
 * Copies the live elements of one text row out of its region, so a caller can read them as text or
 * give the row another font. Later edits of the text do not reach the copy; ChangeFont alone takes
 * a fresh one.
 */
#include "outside/velmar2dcg/MyElementRow.h"

#include <algorithm>

CMyElementRow::CMyElementRow(const std::shared_ptr<CLegacyRowBased>& region, int row) : m_region(region), m_nRow(row) {
  if (!region) return;
  const CLegacyRow* r = region->GetRow(row);
  if (!r) return;
  const uint16_t gen = region->EraseGeneration();
  for (const CLegacyRowEntry& e : r->Entries())
    if (e.m_Element && e.IsLive(gen)) m_elements.push_back(e.m_Element);
}

// The limit counts elements before codeless ones are skipped and before the reversal: "abc" with 2
// elements and direction 1 gives "ba".
int CMyElementRow::get_wide_text(std::u16string& out, int elements, int direction) const {
  out.clear();
  const int n = elements < 0 ? Size() : std::min(elements, Size());
  for (int i = 0; i < n; ++i) {
    const char16_t c = m_elements[i]->GetCode();
    if (c) out.push_back(c);
  }
  if (direction == 1) std::reverse(out.begin(), out.end());
  return int(out.size());
}

bool CMyElementRow::ChangeFont(const LOGFONTA& font, const EFFPAR& eff) {
  auto region = m_region.lock();
  if (!region) return false;
  const CLegacyRow* r = region->GetRow(m_nRow);
  if (!r) return false;
  // The restyle goes through the region's selection, so the caret is saved and put back.
  const CLegacyRowBased::Pos caret = region->Caret();
  region->Select({r->Paragraph(), r->Begin()}, {r->Paragraph(), r->End()});
  region->ApplyStyle(CTextStyle::Make(font, eff));
  region->SetCaretPos(caret);
  CMyElementRow fresh(region, m_nRow);
  m_elements = fresh.m_elements;
  return true;
}
