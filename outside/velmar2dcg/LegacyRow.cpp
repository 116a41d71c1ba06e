/*
 * Reads and edits a row as a window, from m_begin to m_end, onto the entries of one paragraph that
 * the owning region stores; the row holds no text itself. An edit changes the paragraph's entries,
 * moves this row's end to match and then invalidates the region. Positions given to the edits
 * count entries from the row's start, erased ones included.
 */
#include "outside/velmar2dcg/LegacyRow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"

// The id is read before std::move empties the pointer: members initialise in declaration order,
// and m_ElementRef is declared ahead of m_Element.
CLegacyRowEntry::CLegacyRowEntry(ElementPtr element)
    : m_ElementRef(element ? element->GetId() : 0), m_Element(std::move(element)) {}

CMyCharObj* CLegacyRowEntry::GetCharacter() const { return dynamic_cast<CMyCharObj*>(m_Element.get()); }

CLegacyRow::CLegacyRow(CLegacyRowBased* owner, int paragraph, int begin, int end, bool softBreak)
    : m_pOwner(owner), m_paragraph(paragraph), m_begin(begin), m_end(end), m_bSoftBreak(softBreak) {}

// The span points into the paragraph's vector, so take it afresh after anything is inserted or
// erased there.
std::span<const CLegacyRowEntry> CLegacyRow::Entries() const {
  const auto& entries = m_pOwner->m_paras[m_paragraph].entries;
  return std::span<const CLegacyRowEntry>(entries.data() + m_begin, size_t(m_end - m_begin));
}

std::u16string CLegacyRow::Text() const {
  std::u16string out;
  const uint16_t gen = m_pOwner->EraseGeneration();
  for (const CLegacyRowEntry& e : Entries())
    if (e.m_Element && e.IsLive(gen)) out.push_back(e.m_Element->GetCode());
  return out;
}

int32_t CLegacyRow::GetJustification() const { return m_pOwner->m_paras[m_paragraph].justification; }

void CLegacyRow::InsertEntry(const CLegacyRowEntry& entry, int position) {
  auto& entries = m_pOwner->m_paras[m_paragraph].entries;
  // Position 9 in a row of 4 entries is clamped to 4, so the entry stays within this row's range.
  const int at = m_begin + std::clamp(position, 0, m_end - m_begin);
  CLegacyRowEntry e = entry;
  // An entry that carries only an id has its element looked up through the region's owner.
  if (!e.m_Element && m_pOwner->Owner()) e.m_Element = m_pOwner->Owner()->Find(e.m_ElementRef);
  if (e.m_Element) e.m_ElementRef = e.m_Element->GetId();
  entries.insert(entries.begin() + at, e);
  // Later rows of the paragraph keep their old ranges until the region is laid out again.
  ++m_end;
  m_pOwner->Invalidate();
}

// A negative rowIndex skips the row check, as EraseRow does. With position 3 and count 5 the range
// stops at the row's start, so 3 entries go and 3 is returned.
int CLegacyRow::BackSpaceRowEntry(int count, int rowIndex, int position, int /*flag*/) {
  if (rowIndex >= 0 && m_pOwner->GetRow(rowIndex) != this) return 0;
  auto& entries = m_pOwner->m_paras[m_paragraph].entries;
  const int to = m_begin + std::clamp(position, 0, m_end - m_begin);
  const int from = std::max(m_begin, to - std::max(0, count));
  entries.erase(entries.begin() + from, entries.begin() + to);
  m_end -= to - from;
  m_pOwner->Invalidate();
  return to - from;
}

void CLegacyRow::EraseRow() { BackSpaceRowEntry(m_end - m_begin, -1, m_end - m_begin, 0); }

void CLegacyRow::CaretJustify(int, int, int) {
  m_pOwner->SetCaretPos(m_pOwner->Caret());
  m_pOwner->Invalidate();
}

void CLegacyRow::BaselineAdjust() { m_pOwner->Invalidate(); }

POINT CLegacyRow::GetLegacyRowStartPnt() const {
  return POINT{LONG(std::lround(m_dX)), LONG(std::lround(m_dY + m_dBaseline))};
}

// The atomic counter lets threads take ids at the same time without sharing one.
uint32_t NewParagraphId() {
  static std::atomic<uint32_t> next{1};
  return next++;
}
