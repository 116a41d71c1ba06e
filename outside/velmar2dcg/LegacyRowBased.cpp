/*
 * Keeps a region's text as paragraphs of entries and does the editing, caret movement, styling,
 * searching and layout on them. Edits work on m_paras through places (paragraph, entry index) and
 * mark the region dirty; UpdateIfNeeded later rebuilds m_rows through Layout, LayoutParagraph and
 * PlaceRow. Places count erased entries too, so caret moves step over those with NextLive and
 * PrevLive. Rows name their text by paragraph index and range, so they hold only until the next
 * edit. Searches and word moves use a flat copy of the live text that maps each character back to
 * its places.
 */
#include "outside/velmar2dcg/LegacyRowBased.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cwctype>

#include "outside/velmar2dcg/MyDisplayData.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/WordManager.h"

// While this is set, MoveTo ignores its extend argument, so caret moves drop the selection instead
// of growing it.
bool CLegacyRowBased::M_bShiftOverride = false;

// The live text of the region as one string, with the place before and after each of its characters.
struct CLegacyRowBased::Flat {
  std::u16string text;
  // A paragraph break is one character 13 in the text; its place after is the start of the next
  // paragraph.
  std::vector<Pos> before, after;
  Pos end;
  // Finds the first character at or after p, so a place among erased entries maps to the next live
  // character. A place behind the last character gives text.size().
  size_t IndexOf(Pos p) const {
    for (size_t k = 0; k < before.size(); ++k)
      if (!(before[k] < p)) return k;
    return text.size();
  }
};

namespace {

// Surrogate halves are passed through, since one half alone is not a character that could be
// folded.
char16_t Fold(char16_t c) { return c < 0xD800 || c > 0xDFFF ? char16_t(std::towlower(wint_t(c))) : c; }

bool SameText(const std::u16string& a, size_t at, const std::u16string& b, bool matchCase) {
  // Keeps the reads below inside a: a match that would run past its end is no match.
  if (at + b.size() > a.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    const char16_t x = a[at + i], y = b[i];
    if (matchCase ? x != y : Fold(x) != Fold(y)) return false;
  }
  return true;
}

// The characters a numeric-only region takes; InsertTextEntries drops others without a message.
bool IsNumericEntry(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'-' || c == u'+' || c == u':' || c == u' ';
}

}  // namespace

// Starts with one empty paragraph. Normalise and the uses of m_paras.back() rely on m_paras never
// being empty.
CLegacyRowBased::CLegacyRowBased(CMyElementOL* owner, int number, const RECT& rect, StylePtr defaultStyle)
    : m_nNumber(number), m_pOwner(owner), m_rect(rect), m_defaultStyle(defaultStyle), m_currentStyle(defaultStyle) {
  m_paras.emplace_back();
}

// Without an owner the generation is 0, and then each entry that has an element is live, as its
// tag is either 0 or above 0.
uint16_t CLegacyRowBased::EraseGeneration() const { return m_pOwner ? m_pOwner->m_wEraseGeneration : 0; }

// An entry tagged 3 is gone at generation 3 and live again at generation 2, because IsLive asks
// for a tag above the generation. Lowering the generation thus undoes an erase.
bool CLegacyRowBased::Live(const CLegacyRowEntry& e) const { return e.m_Element && e.IsLive(EraseGeneration()); }

// ---- text ------------------------------------------------------------------------------------------------

ElementPtr CLegacyRowBased::MakeElement(char16_t code, const StylePtr& style) {
  // Without an owner the id is 0 and the element is not registered.
  const uint32_t id = m_pOwner ? m_pOwner->NewElementId() : 0;
  auto kind = code == 9 ? CMyElementObj::kTab : CMyElementObj::kCharacter;
  ElementPtr e = std::make_shared<CMyCharObj>(code, id, style, kind);
  if (m_pOwner) m_pOwner->Register(e);
  return e;
}

// Flag 0 also sets typing back to the default style; another value keeps the current one for the
// new text. The single new paragraph takes the template's justification.
void CLegacyRowBased::SetText(const std::u16string& text, int flag) {
  m_paras.assign(1, Paragraph{});
  m_paras[0].justification = m_Settings.m_Justification;
  m_caret = m_anchor = Pos{};
  m_selecting = false;
  if (flag == 0) m_currentStyle = m_defaultStyle;
  // A hold of {-1, -1} equals no caret place, so a hold left over from the old text can't steer
  // where the new text goes.
  m_rightToLeftHold = Pos{-1, -1};
  InsertTextAt(text);
  m_dirty = true;
}

void CLegacyRowBased::InsertText(const std::u16string& text) {
  DeleteSelection();
  InsertTextAt(text);
}

// True when text typed at the caret reads from right to left: right-to-left codes (with spaces or
// punctuation), or spaces and punctuation alone typed where right-to-left typing left the caret.
bool CLegacyRowBased::ReadsRightToLeft(const std::u16string& text) const {
  bool any = false;
  for (char16_t c : text) {
    // Text with a row break never holds the caret in front, so the caret ends in the paragraph
    // that the last break began.
    if (c == 13) return false;
    if (!CWordManager::IsLeftToRight(c)) any = true;
    else if (!CWordManager::IsSpace(c) && !(c < 128 && std::ispunct(int(c)))) return false;
  }
  // From here on the text is spaces and punctuation alone. It reads right to left only if the
  // caret is still where right-to-left typing left it and the checks below find a right-to-left
  // character next to it.
  if (any || text.empty() || m_caret != m_rightToLeftHold) return any;
  // NextLive gives the place behind the next live entry, so the entry at index - 1 is the
  // character just right of the caret. A result in another paragraph means none was left in this
  // one.
  const Pos next = NextLive(m_caret);
  const auto& entries = m_paras[next.para].entries;
  return next.para == Normalise(m_caret).para && next.index > 0 && entries[next.index - 1].m_Element &&
         !CWordManager::IsLeftToRight(entries[next.index - 1].m_Element->GetCode());
}

void CLegacyRowBased::InsertTextAt(const std::u16string& given) {
  // Rows are kept in the order they show from left to right: right-to-left runs go in turned round, and
  // the caret stays in front of what was typed, so the next right-to-left code goes to its left.
  std::u16string text = given;
  CWordManager::TurnRightToLeftRuns(text);
  // Asked before anything is inserted, because the answer depends on the caret and the text around
  // it.
  const bool holdCaret = ReadsRightToLeft(text);
  // Left-to-right text typed right after a right-to-left run follows the run, on its right.
  if (!holdCaret && !text.empty() && m_caret == m_rightToLeftHold) m_caret = m_anchor = PassRightToLeftRun(m_caret);
  // The place in front of the new text, noted now because InsertTextEntries moves the caret behind
  // it.
  const Pos start = Normalise(m_caret);
  InsertTextEntries(text);
  // Each insertion ends the old hold; it is set again below only when this text reads right to
  // left.
  m_rightToLeftHold = Pos{-1, -1};
  if (!holdCaret) return;
  m_caret = m_anchor = m_rightToLeftHold = start;
}

// Finds the end of the right-to-left run at p and moves spaces and punctuation standing in front
// of it behind it. With space, R1, R2, A and p at 0, leading becomes 1 and end 3; the rotation
// gives R1, R2, space, A and the result is index 3.
CLegacyRowBased::Pos CLegacyRowBased::PassRightToLeftRun(Pos p) {
  p = Normalise(p);
  auto& entries = m_paras[p.para].entries;
  int end = p.index, leading = p.index;  // leading: the end of the spaces typed in front of the run
  bool seen = false;
  for (int i = p.index; i < int(entries.size()); ++i) {
    if (!Live(entries[i])) continue;
    const char16_t c = entries[i].m_Element->GetCode();
    if (!CWordManager::IsLeftToRight(c)) {
      // Only right-to-left characters move the end on, so spaces between them belong to the run
      // and spaces after the last one don't.
      end = i + 1;
      seen = true;
    } else if (!CWordManager::IsSpace(c) && !(c < 128 && std::ispunct(int(c)))) {
      break;
    } else if (!seen) {
      leading = i + 1;
    }
  }
  // No right-to-left character follows, so nothing is moved.
  if (!seen) return p;
  // Spaces typed after the run's words stood at its left; they end the run once other text follows.
  std::rotate(entries.begin() + p.index, entries.begin() + leading, entries.begin() + end);
  m_dirty = true;
  return Pos{p.para, end};
}

void CLegacyRowBased::InsertTextEntries(const std::u16string& text) {
  std::vector<CLegacyRowEntry> run;
  std::vector<Paragraph> breaks;  // the entries after each row break go into a new paragraph
  std::vector<CLegacyRowEntry>* target = &run;
  for (char16_t c : text) {
    // Line feeds are dropped because the 13 makes the break: a CR LF pair then gives one new
    // paragraph, not two.
    if (c == 10 || c == 0) continue;
    if (c == 13) {
      breaks.emplace_back();
      // Taken again after each emplace_back, which may move the paragraphs that target points
      // into.
      target = &breaks.back().entries;
      continue;
    }
    // Row breaks were handled above, so they get through in a numeric-only region as well.
    if (m_Settings.m_bNumericOnly && !IsNumericEntry(c)) continue;
    if (m_Settings.m_bCapitalsOnly) c = char16_t(std::towupper(wint_t(c)));
    target->emplace_back(MakeElement(c, m_currentStyle));
  }
  InsertEntries(std::move(run), std::move(breaks));
}

void CLegacyRowBased::InsertElement(const ElementPtr& element) {
  if (!element) return;
  DeleteSelection();
  if (m_pOwner) m_pOwner->Register(element);
  InsertEntries({CLegacyRowEntry(element)}, {});
}

// Puts run at the caret and, if there are breaks, splits the paragraph there. With the caret
// between AB and CD, a run x and one break holding y give the paragraphs ABx and yCD, and the
// caret stands between y and C.
void CLegacyRowBased::InsertEntries(std::vector<CLegacyRowEntry> run, std::vector<Paragraph> breaks) {
  m_caret = Normalise(m_caret);
  Paragraph& para = m_paras[m_caret.para];
  if (m_bOverwrite && breaks.empty()) {
    // Typing over: each new entry replaces the next live one of the paragraph.
    int i = m_caret.index;
    // The index steps back after an erase because the next entry has moved into its place. Entries
    // already erased are passed over and kept. If the paragraph runs out first, the rest of the
    // run is simply added.
    for (size_t n = 0; n < run.size() && i < int(para.entries.size()); ++i) {
      if (!Live(para.entries[i])) continue;
      para.entries.erase(para.entries.begin() + i);
      --i;
      ++n;
    }
  }
  // Taken after the loop above, since erasing from the vector invalidates iterators at and behind
  // the erased entry.
  auto at = para.entries.begin() + m_caret.index;
  if (breaks.empty()) {
    const int n = int(run.size());
    para.entries.insert(at, run.begin(), run.end());
    m_caret.index += n;
  } else {
    std::vector<CLegacyRowEntry> tail(at, para.entries.end());
    para.entries.erase(at, para.entries.end());
    para.entries.insert(para.entries.end(), run.begin(), run.end());
    const int32_t justification = para.justification;
    // New paragraphs take over only the justification; tabs, shift and spacing start from the
    // defaults of Paragraph.
    for (auto& b : breaks) b.justification = justification;
    Paragraph& last = breaks.back();
    // Noted before the tail is added, so that the caret lands between the new text and the old
    // text that followed it.
    const int caretIndex = int(last.entries.size());
    last.entries.insert(last.entries.end(), tail.begin(), tail.end());
    const int firstNew = m_caret.para + 1;
    // This may move the paragraphs in memory, so the reference para must not be used from here on.
    m_paras.insert(m_paras.begin() + firstNew, std::make_move_iterator(breaks.begin()),
                   std::make_move_iterator(breaks.end()));
    m_caret = Pos{firstNew + int(breaks.size()) - 1, caretIndex};
  }
  m_anchor = m_caret;
  m_selecting = false;
  m_dirty = true;
}

// Removes entries for good, unlike EraseAll, which only tags them. An empty or reversed range
// changes nothing. A range over several paragraphs joins them: the first keeps its settings and
// takes what is left of the last.
void CLegacyRowBased::EraseRange(Pos from, Pos to) {
  from = Normalise(from);
  to = Normalise(to);
  if (!(from < to)) return;
  Paragraph& first = m_paras[from.para];
  if (from.para == to.para) {
    first.entries.erase(first.entries.begin() + from.index, first.entries.begin() + to.index);
  } else {
    const Paragraph& last = m_paras[to.para];
    std::vector<CLegacyRowEntry> tail(last.entries.begin() + to.index, last.entries.end());
    first.entries.erase(first.entries.begin() + from.index, first.entries.end());
    first.entries.insert(first.entries.end(), tail.begin(), tail.end());
    // Removes the paragraphs after the first up to and including the last: from 1 to 3, paragraphs
    // 2 and 3 go. The tail was copied out before this.
    m_paras.erase(m_paras.begin() + from.para + 1, m_paras.begin() + to.para + 1);
  }
  m_caret = m_anchor = from;
  m_selecting = false;
  m_dirty = true;
}

// True means a selection was removed, which BackSpace and DeleteForward take as their whole job.
// The caret is left at the start of the removed range.
bool CLegacyRowBased::DeleteSelection() {
  if (!HasSelection()) {
    m_selecting = false;
    return false;
  }
  Pos a, b;
  GetSelection(a, b);
  EraseRange(a, b);
  return true;
}

void CLegacyRowBased::BackSpace() {
  if (DeleteSelection()) return;
  const Pos to = Normalise(m_caret);
  // At the start of a paragraph this is the end of the one before, so only the break lies between
  // and EraseRange joins the two. At the very start of the text both places are equal and nothing
  // happens.
  const Pos from = PrevLive(to);
  // Erased entries between the two places go with the character; they are not part of the text.
  EraseRange(from, to);
}

void CLegacyRowBased::DeleteForward() {
  if (DeleteSelection()) return;
  const Pos from = Normalise(m_caret);
  // Behind a paragraph's last live entry, NextLive gives the start of the next paragraph, so the
  // delete joins the two.
  EraseRange(from, NextLive(from));
}

CLegacyRowBased::Flat CLegacyRowBased::Flatten() const {
  Flat f;
  for (int p = 0; p < int(m_paras.size()); ++p) {
    const auto& entries = m_paras[p].entries;
    for (int i = 0; i < int(entries.size()); ++i) {
      if (!Live(entries[i])) continue;
      f.text.push_back(entries[i].m_Element->GetCode());
      f.before.push_back(Pos{p, i});
      f.after.push_back(Pos{p, i + 1});
    }
    // Breaks stand between paragraphs only. AB and C flatten to A, B, 13, C, with places before
    // them of {0,0}, {0,1}, {0,2} and {1,0}.
    if (p + 1 < int(m_paras.size())) {
      f.text.push_back(13);
      f.before.push_back(Pos{p, int(entries.size())});
      f.after.push_back(Pos{p + 1, 0});
    }
  }
  f.end = Pos{int(m_paras.size()) - 1, int(m_paras.back().entries.size())};
  return f;
}

std::u16string CLegacyRowBased::GetText() const { return Flatten().text; }

std::u16string CLegacyRowBased::GetSelectedText() const {
  if (!HasSelection()) return {};
  Pos a, b;
  GetSelection(a, b);
  const Flat f = Flatten();
  std::u16string out;
  // A character is selected when both its places lie within the range, so a break counts only if
  // the selection reaches the next paragraph.
  for (size_t k = 0; k < f.text.size(); ++k)
    if (!(f.before[k] < a) && !(b < f.after[k])) out.push_back(f.text[k]);
  return out;
}

// A row break counts as content: two paragraphs without text are not empty.
bool CLegacyRowBased::IsEmpty() const { return LiveCount() == 0 && m_paras.size() == 1; }

int CLegacyRowBased::LiveCount() const {
  int n = 0;
  for (const auto& p : m_paras)
    for (const auto& e : p.entries) n += Live(e);
  return n;
}

// ---- rows ------------------------------------------------------------------------------------------------

CLegacyRow* CLegacyRowBased::GetRow(int index) {
  UpdateIfNeeded();
  return index >= 0 && index < int(m_rows.size()) ? &m_rows[index] : nullptr;
}

// Being const, this can't lay out and answers from the rows of the last layout. Call
// UpdateIfNeeded first if the region may have changed.
const CLegacyRow* CLegacyRowBased::GetRow(int index) const {
  return index >= 0 && index < int(m_rows.size()) ? &m_rows[index] : nullptr;
}

// Counts live entries only, not row breaks, so with several paragraphs the index differs from one
// into GetText. An element that is not a CMyCharObj gives null.
CMyCharObj* CLegacyRowBased::GetCharacter(int index) const {
  if (index < 0) return nullptr;
  for (const auto& p : m_paras)
    for (const auto& e : p.entries) {
      if (!Live(e)) continue;
      if (index-- == 0) return e.GetCharacter();
    }
  return nullptr;
}

ElementPtr CLegacyRowBased::GetEntryElement(int index) {
  if (index < 0) return nullptr;
  UpdateIfNeeded();
  for (const CLegacyRow& row : m_rows)
    for (const CLegacyRowEntry& e : row.Entries()) {
      if (!Live(e)) continue;
      if (index-- == 0) return e.m_Element;
    }
  return nullptr;
}

// Walks each row from its right end. Right-to-left characters are added one by one, while a
// left-to-right stretch gathers in pending, each character put in front, so it keeps its own
// order. A row stored as a, b, R2, R1 gives R1, R2, a, b.
std::u16string CLegacyRowBased::GetReadingOrderText() {
  UpdateIfNeeded();
  std::u16string text, pending;
  for (size_t r = 0; r < m_rows.size(); ++r) {
    // Wrapped rows are parted by a 13 too, whereas GetText has one only between paragraphs.
    if (r > 0) text.push_back(13);
    size_t insert = text.size();
    auto flush = [&] {
      text += pending;
      pending.clear();
      insert = text.size();
    };
    const std::span<const CLegacyRowEntry> entries = m_rows[r].Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (!Live(*it)) continue;
      const char16_t code = it->m_Element->GetCode();
      if (code == 0) continue;
      if (CWordManager::IsLeftToRight(code)) {
        pending.insert(pending.begin(), code);
      } else {
        flush();
        text.insert(text.begin() + std::ptrdiff_t(insert), code);
      }
    }
    flush();
  }
  // Spaces are trimmed at the two ends of the whole text, not row by row.
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Compares addresses, so an element that has since been replaced, as ApplyStyle does, is no longer
// found.
const CLegacyRow* CLegacyRowBased::RowOfElement(const CMyElementObj* element) {
  if (element == nullptr) return nullptr;
  UpdateIfNeeded();
  for (const CLegacyRow& row : m_rows)
    for (const CLegacyRowEntry& e : row.Entries())
      if (e.m_Element.get() == element && Live(e)) return &row;
  return nullptr;
}

// ---- caret and selection ---------------------------------------------------------------------------------

CLegacyRowBased::Pos CLegacyRowBased::Normalise(Pos p) const {
  // The paragraph is clamped first because the limit for the index depends on it. With two
  // paragraphs, the second of 4 entries, {9, 9} becomes {1, 4}.
  p.para = std::clamp(p.para, 0, int(m_paras.size()) - 1);
  p.index = std::clamp(p.index, 0, int(m_paras[p.para].entries.size()));
  return p;
}

// Gives the place just behind the next live entry. If the paragraph has none left, it gives the
// start of the next paragraph, or the end of the text in the last one.
CLegacyRowBased::Pos CLegacyRowBased::NextLive(Pos p) const {
  p = Normalise(p);
  const auto& entries = m_paras[p.para].entries;
  for (int i = p.index; i < int(entries.size()); ++i)
    if (Live(entries[i])) return Pos{p.para, i + 1};
  if (p.para + 1 < int(m_paras.size())) return Pos{p.para + 1, 0};
  return Pos{p.para, int(entries.size())};
}

// Gives the place just in front of the previous live entry, or the end of the paragraph before if
// there is none. In the first paragraph it stops at index 0.
CLegacyRowBased::Pos CLegacyRowBased::PrevLive(Pos p) const {
  p = Normalise(p);
  const auto& entries = m_paras[p.para].entries;
  for (int i = p.index - 1; i >= 0; --i)
    if (Live(entries[i])) return Pos{p.para, i};
  if (p.para > 0) return Pos{p.para - 1, int(m_paras[p.para - 1].entries.size())};
  return Pos{p.para, 0};
}

// Where a row wraps, the place between belongs to the next row; at the end of a paragraph it
// belongs to the row it ends. With rows 0 to 5 (wrapped) and 5 to 8, index 5 and index 8 both give
// the second. Uses the rows as they stand and gives 0 when none match, so callers compare the
// result with m_rows.size().
int CLegacyRowBased::RowOf(Pos p) const {
  int last = -1;
  for (int r = 0; r < int(m_rows.size()); ++r) {
    const CLegacyRow& row = m_rows[r];
    if (row.m_paragraph != p.para) continue;
    last = r;
    if (p.index < row.m_end || (p.index == row.m_end && !row.m_bSoftBreak)) return r;
  }
  return last < 0 ? 0 : last;
}

void CLegacyRowBased::MoveTo(Pos p, bool extend) {
  if (M_bShiftOverride) extend = false;
  p = Normalise(p);
  if (extend) {
    // The anchor is set only when the selection starts; further extending moves keep that end
    // fixed and move the caret alone.
    if (!m_selecting) {
      m_anchor = m_caret;
      m_selecting = true;
    }
  } else {
    m_selecting = false;
    m_anchor = p;
  }
  m_caret = p;
}

void CLegacyRowBased::SetCaretPos(Pos pos, bool extend) { MoveTo(pos, extend); }

// The place to becomes the caret and may lie before from; GetSelection puts the two in order.
// M_bShiftOverride has no effect here.
void CLegacyRowBased::Select(Pos from, Pos to) {
  m_anchor = Normalise(from);
  m_caret = Normalise(to);
  m_selecting = true;
}

void CLegacyRowBased::SetCaret(int row, int column, bool extend) {
  UpdateIfNeeded();
  if (m_rows.empty()) return MoveTo(Pos{}, extend);
  const CLegacyRow& r = m_rows[std::clamp(row, 0, int(m_rows.size()) - 1)];
  const auto& entries = m_paras[r.m_paragraph].entries;
  int i = r.m_begin;
  // Columns count live entries, so erased ones are passed without counting. A column beyond the
  // row stops at its end.
  for (int live = 0; i < r.m_end && live < column; ++i) live += Live(entries[i]);
  MoveTo(Pos{r.m_paragraph, i}, extend);
}

ElementPtr CLegacyRowBased::HitElement(double x, double y) {
  UpdateIfNeeded();
  for (const CLegacyRow& row : m_rows) {
    const auto& entries = m_paras[size_t(row.m_paragraph)].entries;
    for (int index = row.m_begin; index < row.m_end; ++index) {
      const CLegacyRowEntry& entry = entries[size_t(index)];
      if (!Live(entry) || !entry.m_Element) continue;
      const CMyElementObj& e = *entry.m_Element;
      // Right and bottom edges are outside the box, so a point where two elements touch belongs to
      // one of them.
      if (x >= e.GetX0() && x < e.GetX0() + e.GetWidth() && y >= e.GetY0() && y < e.GetY0() + e.GetHeight()) return entry.m_Element;
    }
  }
  return nullptr;
}

// Picks the row nearest to y, then the first live entry whose middle lies right of x. For an entry
// at 10 that is 10 wide, x 14 gives the place before it and x 15 goes on to the next.
CLegacyRowBased::Pos CLegacyRowBased::PosAtPoint(double x, double y) {
  UpdateIfNeeded();
  if (m_rows.empty()) return Pos{};
  size_t best = 0;
  double bestDistance = -1.0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const double top = m_rows[i].m_dY;
    const double bottom = top + m_rows[i].m_dHeight;
    const double distance = y < top ? top - y : y >= bottom ? y - bottom : 0.0;
    // The comparison is strict, so of two rows equally far away the earlier one wins.
    if (bestDistance < 0.0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
    if (distance == 0.0) break;
  }
  const CLegacyRow& row = m_rows[best];
  const auto& entries = m_paras[size_t(row.m_paragraph)].entries;
  int index = row.m_begin;
  int lastLive = -1;
  for (; index < row.m_end; ++index) {
    const CLegacyRowEntry& entry = entries[size_t(index)];
    if (!Live(entry) || !entry.m_Element) continue;
    lastLive = index;
    if (x < entry.m_Element->GetX0() + entry.m_Element->GetWidth() / 2.0) break;
  }
  // Past the end of a wrapped row the caret stays on that row: after its last character, which is the
  // place the next row begins at, is shown on the next row, so it goes before it.
  if (index == row.m_end && row.m_bSoftBreak && lastLive >= 0) index = lastLive;
  return Pos{row.m_paragraph, index};
}

// Works on the rows of the last layout. The column counts the live entries between the row's start
// and the caret, and stays 0 when there are no rows.
void CLegacyRowBased::GetCaret(int& row, int& column) const {
  row = RowOf(m_caret);
  column = 0;
  if (row >= int(m_rows.size())) return;
  const CLegacyRow& r = m_rows[row];
  const auto& entries = m_paras[r.m_paragraph].entries;
  for (int i = r.m_begin; i < m_caret.index && i < r.m_end; ++i) column += Live(entries[i]);
}

void CLegacyRowBased::MoveLeft(bool extend) {
  // A plain move with a selection goes to the selection's start and ends there, without a further
  // step.
  if (!extend && HasSelection()) {
    Pos a, b;
    GetSelection(a, b);
    return MoveTo(a, false);
  }
  MoveTo(PrevLive(m_caret), extend);
}

void CLegacyRowBased::MoveRight(bool extend) {
  if (!extend && HasSelection()) {
    Pos a, b;
    GetSelection(a, b);
    return MoveTo(b, false);
  }
  MoveTo(NextLive(m_caret), extend);
}

void CLegacyRowBased::MoveUpDown(bool down, bool extend) {
  UpdateIfNeeded();
  const int row = RowOf(m_caret);
  const int target = row + (down ? 1 : -1);
  // In the first or last row the caret and the selection stay as they are.
  if (target < 0 || target >= int(m_rows.size())) return;
  // Keep the caret's x: the first entry of the target row whose middle lies past it.
  const CLegacyRow& from = m_rows[row];
  const auto& fromEntries = m_paras[from.m_paragraph].entries;
  // Used when the caret stands behind the row's last entry: the right edge of the row.
  double x = from.m_dX + from.m_dWidth;
  if (m_caret.index < from.m_end && m_caret.index < int(fromEntries.size()) && fromEntries[m_caret.index].m_Element)
    x = fromEntries[m_caret.index].m_Element->GetX0();
  const CLegacyRow& to = m_rows[target];
  const auto& entries = m_paras[to.m_paragraph].entries;
  int i = to.m_begin;
  for (; i < to.m_end; ++i) {
    if (!Live(entries[i])) continue;
    const CMyElementObj& e = *entries[i].m_Element;
    if (e.GetX0() + e.GetWidth() / 2 > x) break;
  }
  MoveTo(Pos{to.m_paragraph, i}, extend);
}

void CLegacyRowBased::MoveHome(bool extend) {
  UpdateIfNeeded();
  const int row = RowOf(m_caret);
  if (row < int(m_rows.size())) MoveTo(Pos{m_rows[row].m_paragraph, m_rows[row].m_begin}, extend);
}

void CLegacyRowBased::MoveEnd(bool extend) {
  UpdateIfNeeded();
  const int row = RowOf(m_caret);
  if (row >= int(m_rows.size())) return;
  const CLegacyRow& r = m_rows[row];
  int end = r.m_end;
  // Where a row wraps, m_end is also the start of the next row, and RowOf would show the caret
  // there. For "one two " with entries 0 to 7 the caret goes to place 7, in front of the last
  // space.
  if (r.m_bSoftBreak) {
    // Stay on this row: before the spaces that ended it.
    const auto& entries = m_paras[r.m_paragraph].entries;
    while (end > r.m_begin && entries[end - 1].m_Element && CWordManager::IsSpace(entries[end - 1].m_Element->GetCode()))
      --end;
  }
  MoveTo(Pos{r.m_paragraph, end}, extend);
}

void CLegacyRowBased::MoveTextStart(bool extend) { MoveTo(Pos{}, extend); }

void CLegacyRowBased::MoveTextEnd(bool extend) {
  MoveTo(Pos{int(m_paras.size()) - 1, int(m_paras.back().entries.size())}, extend);
}

void CLegacyRowBased::SelectAll() {
  m_anchor = Pos{};
  m_caret = Pos{int(m_paras.size()) - 1, int(m_paras.back().entries.size())};
  m_selecting = true;
}

// Takes the laid-out row the caret is in, so in a wrapped paragraph only the part between two
// wraps is selected.
void CLegacyRowBased::SelectRow() {
  UpdateIfNeeded();
  const int row = RowOf(m_caret);
  if (row >= int(m_rows.size())) return;
  m_anchor = Pos{m_rows[row].m_paragraph, m_rows[row].m_begin};
  m_caret = Pos{m_rows[row].m_paragraph, m_rows[row].m_end};
  m_selecting = true;
}

void CLegacyRowBased::SelectToEnd() {
  m_anchor = m_caret;
  m_caret = Pos{int(m_paras.size()) - 1, int(m_paras.back().entries.size())};
  m_selecting = true;
}

void CLegacyRowBased::ClearSelection() {
  m_selecting = false;
  m_anchor = m_caret;
}

void CLegacyRowBased::GetSelection(Pos& from, Pos& to) const {
  from = std::min(m_anchor, m_caret);
  to = std::max(m_anchor, m_caret);
}

// Looks before the caret first and after it second, within the caret's paragraph. Null means that
// paragraph has no live entry.
ElementPtr CLegacyRowBased::CurrentElement() const {
  const Pos p = Normalise(m_caret);
  const auto& entries = m_paras[p.para].entries;
  for (int i = p.index - 1; i >= 0; --i)
    if (Live(entries[i])) return entries[i].m_Element;
  for (int i = p.index; i < int(entries.size()); ++i)
    if (Live(entries[i])) return entries[i].m_Element;
  return nullptr;
}

// ---- style -----------------------------------------------------------------------------------------------

void CLegacyRowBased::ChangeDefaultFont(const LOGFONTA& font, const EFFPAR& eff) {
  const StylePtr old = m_defaultStyle;
  const StylePtr fresh = CTextStyle::Make(font, eff);
  for (auto& p : m_paras)
    for (auto& e : p.entries) {
      // Styles are compared by pointer, so text sharing the old default style object changes,
      // while text given its own style keeps it. Erased entries are included and come back in the
      // new default.
      if (!e.m_Element || e.m_Element->GetStyle() != old) continue;
      const uint32_t id = m_pOwner ? m_pOwner->NewElementId() : 0;
      // The entry gets another element under a new id instead of a change in place, because undo
      // snapshots hold pointers to the same elements and would change with them.
      e.m_Element = e.m_Element->WithStyle(id, fresh);
      e.m_ElementRef = id;
      if (m_pOwner) m_pOwner->Register(e.m_Element);
    }
  if (m_currentStyle == old) m_currentStyle = fresh;
  m_defaultStyle = fresh;
  m_dirty = true;
}

// Without a selection the whole text is restyled. Text typed afterwards takes the style as well,
// through m_currentStyle.
void CLegacyRowBased::ApplyStyle(const StylePtr& style) {
  if (!style) return;
  Pos a{}, b = Pos{int(m_paras.size()) - 1, int(m_paras.back().entries.size())};
  if (HasSelection()) GetSelection(a, b);
  for (int p = a.para; p <= b.para && p < int(m_paras.size()); ++p) {
    auto& entries = m_paras[p].entries;
    // The selection cuts only its first and last paragraphs; those between are taken whole.
    const int from = p == a.para ? a.index : 0;
    const int to = p == b.para ? b.index : int(entries.size());
    for (int i = from; i < to; ++i) {
      CLegacyRowEntry& e = entries[i];
      if (!Live(e)) continue;
      const uint32_t id = m_pOwner ? m_pOwner->NewElementId() : 0;
      e.m_Element = e.m_Element->WithStyle(id, style);
      e.m_ElementRef = id;
      if (m_pOwner) m_pOwner->Register(e.m_Element);
    }
  }
  m_currentStyle = style;
  m_dirty = true;
}

void CLegacyRowBased::SetColorFontProperties(COLORREF faceColour, const LOGFONTA* font) {
  // Works on a copy, since entries already typed share the current style object. Only text typed
  // from now on shows the new colour and font.
  auto s = std::make_shared<CTextStyle>(*m_currentStyle);
  s->m_Eff.m_FaceColor = faceColour;
  if (font) s->m_Font = *font;
  m_currentStyle = s;
}

// Applies to whole paragraphs: those the selection touches, or the caret's own if nothing is
// selected. Values outside 0 to 4 are clamped.
void CLegacyRowBased::Justify(int justification) {
  justification = std::clamp(justification, 0, 4);
  Pos a = m_caret, b = m_caret;
  if (HasSelection()) GetSelection(a, b);
  for (int p = a.para; p <= b.para && p < int(m_paras.size()); ++p) m_paras[p].justification = justification;
  m_dirty = true;
}

int CLegacyRowBased::CaretJustification() const {
  const int para = m_caret.para;
  return para >= 0 && para < int(m_paras.size()) ? m_paras[para].justification : 0;
}

bool CLegacyRowBased::SwapRows(int direction) {
  if (direction == 0) return false;
  const int para = m_caret.para;
  // A direction above 0 swaps with the paragraph above, one below 0 with the paragraph below.
  // Whole paragraphs are swapped, not wrapped rows.
  const int target = para + (direction > 0 ? -1 : 1);
  if (para < 0 || para >= int(m_paras.size()) || target < 0 || target >= int(m_paras.size())) return false;
  std::swap(m_paras[para], m_paras[target]);
  // The caret stays on the text it was on; a selection spanning the two rows would no longer make sense.
  m_selecting = false;
  m_caret.para = target;
  m_anchor = m_caret;
  m_dirty = true;
  return true;
}

// ---- row operations --------------------------------------------------------------------------------------

bool CLegacyRowBased::ShiftRow(int dx, int dy, bool following) {
  if (dx == 0 && dy == 0) return false;
  // The shift belongs to the paragraph, so all rows it wraps into move. Repeated calls add up.
  const int para = Normalise(m_caret).para;
  const int last = following ? int(m_paras.size()) - 1 : para;
  for (int p = para; p <= last; ++p) {
    m_paras[p].shiftX += dx;
    m_paras[p].shiftY += dy;
  }
  m_dirty = true;
  return true;
}

// Adds to the paragraph's spacing, which Advance puts on each character while keeping it at least
// one pixel wide.
bool CLegacyRowBased::SqueezeRow(int delta) {
  if (delta == 0) return false;
  m_paras[Normalise(m_caret).para].spacing += delta;
  m_dirty = true;
  return true;
}

bool CLegacyRowBased::SqueezeWord(int delta) {
  if (delta == 0) return false;
  const Pos p = Normalise(m_caret);
  auto& entries = m_paras[p.para].entries;
  // Takes an index outside the paragraph too and answers false, which is what stops the loops
  // below at either end. An erased entry or an element of another kind, such as a tab, also ends
  // the word.
  auto wordChar = [&](int i) {
    return i >= 0 && i < int(entries.size()) && Live(entries[i]) &&
           entries[i].m_Element->GetKind() == CMyElementObj::kCharacter &&
           !CWordManager::IsSpace(entries[i].m_Element->GetCode());
  };
  // The word the caret is in or just after.
  int first = wordChar(p.index) ? p.index : p.index - 1;
  if (!wordChar(first)) return false;
  while (wordChar(first - 1)) --first;
  int end = first;
  while (wordChar(end)) ++end;
  // The last character keeps its spacing so the gap to the next word stays.
  for (int i = first; i < end - 1; ++i) entries[i].m_Spacing = int16_t(entries[i].m_Spacing + delta);
  // A single letter has no gap inside, so the loop changed nothing and no layout is needed. In a
  // word of 4 letters the first 3 were changed.
  if (end - first < 2) return false;
  m_dirty = true;
  return true;
}

bool CLegacyRowBased::InsertRowAfterCaret() {
  const int para = Normalise(m_caret).para;
  // The limit counts paragraphs, not wrapped rows, and holds only where the region's number is 0
  // or more and m_Lines is above 0.
  if (m_nNumber >= 0 && m_Settings.m_Lines > 0 && int(m_paras.size()) >= m_Settings.m_Lines) return false;
  Paragraph fresh;
  // The new row takes over justification and tab stops; shift, spacing and priority start from
  // their defaults.
  fresh.justification = m_paras[para].justification;
  fresh.tabs = m_paras[para].tabs;
  m_paras.insert(m_paras.begin() + para + 1, std::move(fresh));
  m_caret = m_anchor = Pos{para + 1, 0};
  m_selecting = false;
  m_dirty = true;
  return true;
}

bool CLegacyRowBased::DeleteCaretRow() {
  const int para = Normalise(m_caret).para;
  // The only paragraph is emptied rather than removed, because m_paras must keep at least one. It
  // starts over with a new id and keeps its justification alone.
  if (m_paras.size() == 1) {
    if (m_paras[0].entries.empty()) return false;
    m_paras[0] = Paragraph{{}, m_paras[0].justification};
  } else {
    m_paras.erase(m_paras.begin() + para);
  }
  // After the last of 3 paragraphs is deleted, the caret moves to paragraph 1, which is now the
  // last.
  m_caret = m_anchor = Pos{std::min(para, int(m_paras.size()) - 1), 0};
  m_selecting = false;
  m_dirty = true;
  return true;
}

// Reaches to the end of the paragraph, so rows it wraps into after the caret lose their text too,
// but the break stays. If only erased entries follow, nothing is removed and the result is false.
bool CLegacyRowBased::DeleteToEndOfRow() {
  const Pos from = Normalise(m_caret);
  const Pos to{from.para, int(m_paras[from.para].entries.size())};
  bool any = false;
  for (int i = from.index; i < to.index; ++i) any = any || Live(m_paras[from.para].entries[i]);
  if (!any) return false;
  EraseRange(from, to);
  return true;
}

bool CLegacyRowBased::SelectWordAt(Pos pos) {
  const Flat flat = Flatten();
  size_t k = flat.IndexOf(Normalise(pos));
  // A place right behind a word has no word character after it, so the character before it is
  // tried next.
  if (k >= flat.text.size() || !CWordManager::IsWordChar(flat.text[k])) {
    if (k == 0 || !CWordManager::IsWordChar(flat.text[k - 1])) return false;
    --k;
  }
  size_t first = k, last = k + 1;
  while (first > 0 && CWordManager::IsWordChar(flat.text[first - 1])) --first;
  while (last < flat.text.size() && CWordManager::IsWordChar(flat.text[last])) ++last;
  Select(flat.before[first], flat.after[last - 1]);
  return true;
}

bool CLegacyRowBased::GotoWord(bool forward) {
  const Flat flat = Flatten();
  const size_t k = flat.IndexOf(Normalise(m_caret));
  const size_t target = forward ? CWordManager::NextWordStart(flat.text, k) : CWordManager::PreviousWordStart(flat.text, k);
  if (target == k) return false;
  // A target at the end of the text has no character there, so the flat text's end place is used.
  MoveTo(target < flat.before.size() ? flat.before[target] : flat.end, false);
  return true;
}

double CLegacyRowBased::CaretRowX() {
  UpdateIfNeeded();
  const Pos p = Normalise(m_caret);
  const int r = RowOf(p);
  if (r >= int(m_rows.size())) return 0;
  const CLegacyRow& row = m_rows[r];
  double x = 0;
  const auto& entries = m_paras[p.para].entries;
  // The sum so far is passed to Advance because a tab's width depends on it. The result is
  // measured from the row's start, like a tab stop's position, without justification or
  // size-to-fit scaling.
  for (int i = row.m_begin; i < p.index && i < row.m_end; ++i) x += Advance(entries[i], x, m_paras[p.para]);
  return x;
}

// Exchanges priorities with the nearest paragraph in that direction that has one; the text stays
// where it is. With A, none, B and the caret in the third paragraph, moving up gives B, none, A.
bool CLegacyRowBased::SwapRowPriorities(bool up) {
  const int para = Normalise(m_caret).para;
  if (!m_paras[para].HasPriority()) return false;
  const int step = up ? -1 : 1;
  for (int p = para + step; p >= 0 && p < int(m_paras.size()); p += step) {
    if (!m_paras[p].HasPriority()) continue;
    std::swap(m_paras[p].priority, m_paras[para].priority);
    return true;
  }
  return false;
}

bool CLegacyRowBased::InsertRowTab(int position, int alignment) {
  if (position <= 0) return false;
  auto& tabs = m_paras[Normalise(m_caret).para].tabs;
  for (const RowTab& tab : tabs)
    if (tab.position == position) return false;
  tabs.push_back(RowTab{position, std::clamp(alignment, 0, 2)});
  // Advance takes the first stop past the current x, so the list must stay sorted by position.
  std::sort(tabs.begin(), tabs.end());
  m_dirty = true;
  return true;
}

// Moves within the caret's paragraph to the place behind a tab. In A, tab, B, tab, C, forward goes
// from 0 to 2 and then to 4. Backward from 4 starts looking at index 2, which skips the tab right
// before the caret, and so gives 2.
bool CLegacyRowBased::MoveToRowTab(bool forward) {
  const Pos p = Normalise(m_caret);
  const auto& entries = m_paras[p.para].entries;
  auto isTab = [&](int i) { return Live(entries[i]) && entries[i].m_Element->GetKind() == CMyElementObj::kTab; };
  if (forward) {
    for (int i = p.index; i < int(entries.size()); ++i)
      if (isTab(i)) return MoveTo(Pos{p.para, i + 1}, false), true;
  } else {
    // Behind the tab before the one the caret is behind.
    for (int i = p.index - 2; i >= 0; --i)
      if (isTab(i)) return MoveTo(Pos{p.para, i + 1}, false), true;
  }
  return false;
}

// The last live tab before the caret is paired with a stop by its number: behind the second tab
// the index is 1. The result is -1 before the first tab or when there are more tabs than stops.
int CLegacyRowBased::CaretTabIndex() {
  const Pos p = Normalise(m_caret);
  const auto& entries = m_paras[p.para].entries;
  int index = -1;
  for (int i = 0; i < p.index; ++i)
    if (Live(entries[i]) && entries[i].m_Element->GetKind() == CMyElementObj::kTab) ++index;
  return index < int(m_paras[p.para].tabs.size()) ? index : -1;
}

// ---- layout ----------------------------------------------------------------------------------------------

void CLegacyRowBased::ResizeWindow(const RECT& rect) {
  m_rect = rect;
  m_dirty = true;
}

void CLegacyRowBased::SetSizeToFit(bool on) {
  m_Settings.m_bSizeToFit = on;
  if (on) m_Settings.m_bWordWrap = false;  // the row shrinks instead of breaking
  m_dirty = true;
}

void CLegacyRowBased::SetWordWrap(bool on) {
  // Size-to-fit wins: a request to wrap is dropped while it is on, so the two are not switched on
  // together here.
  m_Settings.m_bWordWrap = on && !m_Settings.m_bSizeToFit;
  m_dirty = true;
}

void CLegacyRowBased::UpdateLegacy2D(const TemplateSettings& settings) {
  m_Settings = settings;
  if (m_Settings.m_bSizeToFit) m_Settings.m_bWordWrap = false;
  // This overwrites justifications that Justify gave to single paragraphs.
  for (Paragraph& p : m_paras) p.justification = m_Settings.m_Justification;
  m_dirty = true;
}

// Joins the rows of the last layout, rounding outwards so that no part is cut off: a left edge of
// 10.4 becomes 10 and a right edge of 20.2 becomes 21. Without rows the box is empty, at the
// region's top left corner.
RECT CLegacyRowBased::BoundingBox() const {
  RECT box{m_rect.left, m_rect.top, m_rect.left, m_rect.top};
  bool any = false;
  for (const CLegacyRow& row : m_rows) {
    const RECT r{LONG(std::floor(row.m_dX)), LONG(std::floor(row.m_dY)), LONG(std::ceil(row.m_dX + row.m_dWidth)),
                 LONG(std::ceil(row.m_dY + row.m_dHeight))};
    if (!any) box = r;
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
    any = true;
  }
  return box;
}

void CLegacyRowBased::UpdateIfNeeded() {
  // Edits only set the flag, so several in a row cost a single layout.
  if (m_dirty) Layout();
}

// The distance x from the row's start matters for tabs only. At x 70, with stops at 50 and 120, a
// tab is 50 wide; without a stop past x and with a spacing of 48 it runs to 96 and is 26 wide. A
// tab standing exactly on a stop goes on to the next one.
double CLegacyRowBased::Advance(const CLegacyRowEntry& e, double x, const Paragraph& para) const {
  if (!Live(e)) return 0;
  const CMyElementObj& el = *e.m_Element;
  if (el.GetKind() == CMyElementObj::kTab) {
    // The row's own tab stops first, then the window's even spacing.
    for (const RowTab& tab : para.tabs)
      if (tab.position > x) return tab.position - x;
    const double step = std::max(1, CMyElementOL::M_nTabSpacing);
    return (std::floor(x / step) + 1) * step - x;
  }
  // A picture takes its own width; kerning and the row's squeeze don't apply to it.
  if (const auto* pic = dynamic_cast<const CLegacy2DElement*>(&el)) return pic->GetPictureWidth();
  const double kerning = el.GetStyle() ? el.GetStyle()->m_Eff.m_Kerning : 0;
  const double advance =
      m_pOwner->FontCache().Measure(el.GetCode(), el.GetStyle()).advance * CMyCharObj::PixelAspectScale() + kerning;
  // A squeeze never makes a character go backwards.
  return std::max(1.0, advance + para.spacing + e.m_Spacing);
}

// Rebuilds all rows from the paragraphs, so a row pointer taken before this call must not be used
// after it.
void CLegacyRowBased::Layout() {
  m_dirty = false;
  ++m_layoutGeneration;
  m_rows.clear();
  // Without an owner there is no font cache to measure with, so the region has no rows. Advance
  // and PlaceRow depend on the owner being set.
  if (!m_pOwner) return;
  double y = m_rect.top;
  for (int p = 0; p < int(m_paras.size()); ++p) LayoutParagraph(p, y);
}

void CLegacyRowBased::LayoutParagraph(int para, double& y) {
  const auto& entries = m_paras[para].entries;
  const int n = int(entries.size());
  const double available = double(m_rect.right - m_rect.left);
  const bool wrap = m_Settings.m_bWordWrap && !m_Settings.m_bSizeToFit && available > 0;
  int start = 0;
  // The body runs at least once, so a paragraph without entries still gets a row with a height and
  // a place for the caret.
  do {
    int end = n;
    if (wrap) {
      double x = 0;
      int lastBreak = -1;
      int i = start;
      // A row takes at least one entry even if that is wider than the region; otherwise start
      // would not move on and the outer loop would not end.
      for (; i < n; ++i) {
        const double w = Advance(entries[i], x, m_paras[para]);
        const bool space = Live(entries[i]) && CWordManager::IsSpace(entries[i].m_Element->GetCode());
        // Spaces may hang past the edge; the row breaks after them.
        if (!space && x + w > available && i > start) break;
        x += w;
        if (space) lastBreak = i + 1;
      }
      // Breaks after the last space, or inside the word if the row has none. With 100 pixels and
      // 20 for each character of "aaa bbb", the sixth character no longer fits, lastBreak is 4,
      // and the next row starts with the first b.
      if (i < n) end = lastBreak > start ? lastBreak : i;
    }
    m_rows.emplace_back(this, para, start, end, end < n);
    // Placed at once, because the height found here sets where the next row begins.
    PlaceRow(m_rows.back(), y);
    y += m_rows.back().m_dHeight;
    start = end;
  } while (start < n);
}

// Works in two passes: the first measures the entries, and the second gives each live element its
// box. Scale and offset are worked out in between, as they need the width of the whole row.
void CLegacyRowBased::PlaceRow(CLegacyRow& row, double y) {
  const auto& entries = m_paras[row.m_paragraph].entries;
  // A shifted row moves alone; the rows after it keep their places.
  y += m_paras[row.m_paragraph].shiftY;
  CCALFontCache& cache = m_pOwner->FontCache();
  // Height and baseline from the tallest entry; an empty row takes the default style.
  double ascent = 0, descent = 0, leading = 0;
  std::vector<double> advances(row.m_end - row.m_begin);
  double x = 0, inkWidth = 0;
  int spaces = 0, pendingSpaces = 0, lastInk = row.m_begin - 1;
  for (int i = row.m_begin; i < row.m_end; ++i) {
    const CLegacyRowEntry& e = entries[i];
    const double w = Advance(e, x, m_paras[row.m_paragraph]);
    advances[i - row.m_begin] = w;
    x += w;
    if (!Live(e)) continue;
    const CMyElementObj& el = *e.m_Element;
    if (CWordManager::IsSpace(el.GetCode())) {
      // Spaces wait here until ink follows them, so those at the row's end add neither to the ink
      // width nor to the count.
      ++pendingSpaces;
    } else {
      inkWidth = x;
      lastInk = i;
      spaces += pendingSpaces;  // only spaces between ink share out a justified row's slack
      pendingSpaces = 0;
    }
    if (const auto* pic = dynamic_cast<const CLegacy2DElement*>(&el)) {
      // A picture stands on the baseline, so its height counts as ascent and adds no descent.
      ascent = std::max(ascent, double(pic->GetPictureHeight()));
      continue;
    }
    const GlyphMetrics m = cache.Measure(el.GetCode(), el.GetStyle());
    ascent = std::max(ascent, m.ascent);
    descent = std::max(descent, m.height - m.ascent);
    if (el.GetStyle()) leading = std::max(leading, double(el.GetStyle()->m_Eff.m_Leading));
  }
  // Rows whose entries are all erased come here as well, since only live ones were measured.
  if (ascent == 0 && descent == 0) {
    const GlyphMetrics m = cache.Measure(u'X', m_defaultStyle);
    ascent = m.ascent;
    descent = m.height - m.ascent;
    leading = m_defaultStyle->m_Eff.m_Leading;
  }
  const double available = double(m_rect.right - m_rect.left);
  double scale = 1.0;
  // Ink 400 wide in 300 pixels gives 0.75. Rows that fit keep a scale of 1 and are not stretched.
  if (m_Settings.m_bSizeToFit && available > 0 && inkWidth > available) scale = available / inkWidth;
  const double width = inkWidth * scale;
  const bool lastOfParagraph = !row.m_bSoftBreak;
  const int32_t justification = m_paras[row.m_paragraph].justification;
  double offset = 0, extraPerSpace = 0;
  if (available > 0) {
    // Other values leave the row at the left edge. A row wider than the region gets a negative
    // offset: centred, it hangs over on both sides, and right-aligned, on the left.
    switch (justification) {
      case 2: offset = (available - width) / 2; break;
      case 3: offset = available - width; break;
      case 4:
        // Only rows that wrap are stretched, so a paragraph's last row keeps its natural width.
        // With 300 pixels, a width of 260 and 4 spaces, each space gets 10 more.
        if (!lastOfParagraph && spaces > 0 && width < available) extraPerSpace = (available - width) / spaces;
        break;
      default: break;
    }
  }
  row.m_dX = m_rect.left + offset + m_paras[row.m_paragraph].shiftX;
  row.m_dY = y;
  row.m_dBaseline = ascent;
  row.m_dHeight = std::max(1.0, ascent + descent + leading);
  // With automatic spacing off, rows are as high as the default style asks, so taller entries can
  // reach into a neighbouring row. The baseline still follows the tallest entry.
  if (!m_bAutoFollowSpacing) {
    const GlyphMetrics m = cache.Measure(u'X', m_defaultStyle);
    row.m_dHeight = std::max(1.0, m.height + m_defaultStyle->m_Eff.m_Leading);
  }
  row.m_dScaling = scale;
  row.m_dWidth = extraPerSpace > 0 ? available : width;
  double pen = row.m_dX;
  for (int i = row.m_begin; i < row.m_end; ++i) {
    const CLegacyRowEntry& e = entries[i];
    // Only this view of the entries is const, not the entries themselves, so the write is allowed.
    // Erased entries are numbered too.
    const_cast<CLegacyRowEntry&>(e).m_Position = i - row.m_begin;
    if (!Live(e)) continue;
    CMyElementObj& el = *e.m_Element;
    // The advances of the first pass are scaled rather than measured again, because tab widths
    // were worked out from unscaled distances.
    const double w = advances[i - row.m_begin] * scale;
    double left = pen;
    double top = y;
    double h = row.m_dHeight;
    if (const auto* pic = dynamic_cast<const CLegacy2DElement*>(&el)) {
      // Puts the picture's bottom on the baseline before its own offset: with an ascent of 30 and
      // a height of 20 it starts 10 below the row's top. The offset moves the picture but not the
      // pen.
      top = y + ascent - pic->GetPictureHeight() + pic->GetOffsetY();
      left += pic->GetOffsetX();
      h = pic->GetPictureHeight();
    } else {
      const GlyphMetrics m = cache.Measure(el.GetCode(), el.GetStyle());
      top = y + ascent - m.ascent;
      h = m.height;
    }
    el.Place(left, top, w, h);
    pen += w;
    // Matches the count above: spaces behind the last ink were not counted, so they get no share.
    if (i < lastInk && CWordManager::IsSpace(el.GetCode())) pen += extraPerSpace;
  }
}

// ---- find and replace ------------------------------------------------------------------------------------

namespace {
size_t FindIn(const std::u16string& text, const std::u16string& what, size_t from, bool matchCase, bool wholeWord) {
  // An empty text finds nothing, which lets Find use what.size() - 1 as an index.
  if (what.empty()) return std::u16string::npos;
  for (size_t k = from; k + what.size() <= text.size(); ++k) {
    if (!SameText(text, k, what, matchCase)) continue;
    if (wholeWord && !CWordManager::IsWholeWord(text, k, what.size())) continue;
    return k;
  }
  return std::u16string::npos;
}
}  // namespace

// Rows hold right-to-left words turned round: a text to find or put in place is turned the same way.
std::u16string CLegacyRowBased::AsShown(const std::u16string& text) {
  std::u16string shown = text;
  CWordManager::TurnRightToLeftRuns(shown);
  return shown;
}

// Doesn't go through InsertTextAt, which would leave the caret in front of right-to-left text.
// Replace and ReplaceAll need it behind the replacement, to search on from there.
void CLegacyRowBased::InsertReplacement(const std::u16string& with) {
  DeleteSelection();
  InsertTextEntries(AsShown(with));
  m_rightToLeftHold = Pos{-1, -1};
}

// Searches from the given place to the end of the text without starting over at the top. A match
// is selected and from moves behind it, so the same call again finds the next one. If there is
// none, caret and selection stay unchanged.
int CLegacyRowBased::Find(const std::u16string& given, Pos& from, bool matchCase, bool wholeWord) {
  const std::u16string what = AsShown(given);
  const Flat f = Flatten();
  const size_t k = FindIn(f.text, what, f.IndexOf(from), matchCase, wholeWord);
  if (k == std::u16string::npos) return frNone;
  m_anchor = f.before[k];
  m_caret = f.after[k + what.size() - 1];
  m_selecting = true;
  from = m_caret;
  // Looks on behind this match, so overlapping ones don't count: "aa" in "aaa" is found once and
  // is reported as the last.
  const bool more = FindIn(f.text, what, k + what.size(), matchCase, wholeWord) != std::u16string::npos;
  return more ? frFound : frFoundLast;
}

// Works step by step: if the selection already is the text to find, it is replaced and the next
// match is selected; otherwise the next match is only selected. The selection need not come from
// an earlier Find.
int CLegacyRowBased::Replace(const std::u16string& given, const std::u16string& with, Pos& from, bool matchCase,
                             bool wholeWord) {
  const std::u16string what = AsShown(given);
  const std::u16string selected = GetSelectedText();
  if (!what.empty() && selected.size() == what.size() && SameText(selected, 0, what, matchCase)) {
    Pos a, b;
    GetSelection(a, b);
    const Flat before = Flatten();
    const size_t k = before.IndexOf(a);
    // Whole words are judged in the text as it was before the replacement, with its neighbours
    // still in place.
    if (!wholeWord || CWordManager::IsWholeWord(before.text, k, what.size())) {
      InsertReplacement(with);
      from = m_caret;
      // The next match, if any, is selected for the next step.
      const Pos afterReplace = m_caret;
      // Passes given, not what, because Find turns right-to-left runs itself and would otherwise
      // turn them twice.
      if (Find(given, from, matchCase, wholeWord) != frNone) return frReplaced;
      m_caret = m_anchor = afterReplace;
      from = afterReplace;
      return frReplacedLast;
    }
  }
  return Find(given, from, matchCase, wholeWord);
}

int CLegacyRowBased::ReplaceAll(const std::u16string& what, const std::u16string& with, bool matchCase,
                                bool wholeWord) {
  if (what.empty()) return 0;
  int count = 0;
  Pos from{};
  const Pos caret = m_caret;
  while (Find(what, from, matchCase, wholeWord) != frNone) {
    InsertReplacement(with);
    // Going on behind the inserted text keeps a replacement that contains the search text from
    // being found again, so replacing "a" with "aa" comes to an end.
    from = m_caret;
    ++count;
  }
  if (count == 0) m_caret = m_anchor = caret;
  ClearSelection();
  return count;
}

// ---- erase generations -----------------------------------------------------------------------------------

int CLegacyRowBased::EraseAll(uint16_t generation) {
  int n = 0;
  for (auto& p : m_paras)
    for (auto& e : p.entries)
      if (Live(e)) {
        // Entries erased earlier are not live and keep their older tag. With tags 2 and 3, going
        // back to generation 2 returns only the entries tagged 3.
        e.m_EraseTag = generation;
        ++n;
      }
  ClearSelection();
  m_dirty = true;
  return n;
}

int CLegacyRowBased::CreateBlur(int size, bool rowOnly) {
  // Old copies go first, so a size of 0 simply removes the blur.
  m_blurCopies.clear();
  if (size <= 0) return 0;
  // The copies take their boxes from the elements, which must be laid out by then.
  UpdateIfNeeded();
  const int caretRow = RowOf(m_caret);
  for (int r = 0; r < int(m_rows.size()); ++r) {
    if (rowOnly && r != caretRow) continue;
    for (const CLegacyRowEntry& e : m_rows[r].Entries()) {
      if (!Live(e) || e.m_Element->GetKind() != CMyElementObj::kCharacter) continue;
      const CMyElementObj& el = *e.m_Element;
      // The original shares its style object with other text, so the blur is set on a copy.
      auto style = std::make_shared<CTextStyle>(*el.GetStyle());
      style->m_Eff.m_FaceBlur = std::min(100, size);
      const uint32_t id = m_pOwner ? m_pOwner->NewElementId() : 0;
      auto twin = std::make_shared<CMyCharObj>(el.GetCode(), id, style, CMyElementObj::kBlur);
      // The box grows by size on each side: with size 5, a 20 by 30 box at (100, 50) becomes 30 by
      // 40 at (95, 45).
      twin->Place(el.GetX0() - size, el.GetY0() - size, el.GetWidth() + 2 * size, el.GetHeight() + 2 * size);
      m_blurCopies.push_back(twin);
    }
  }
  return int(m_blurCopies.size());
}

// ---- undo ------------------------------------------------------------------------------------------------

CLegacyRowBased::Snapshot CLegacyRowBased::TakeSnapshot() const {
  // Paragraphs and entries are copied, but the elements are shared with the live text by pointer.
  // Rows are left out, since Restore has them laid out again.
  return Snapshot{m_paras, m_caret, m_anchor, m_selecting, m_defaultStyle, m_currentStyle};
}

void CLegacyRowBased::Restore(const Snapshot& s) {
  // An empty snapshot still gives one paragraph, which the rest of the class needs.
  m_paras = s.paras.empty() ? std::vector<Paragraph>(1) : s.paras;
  // The places are clamped after the paragraphs are back, because the limits come from the
  // restored text.
  m_caret = Normalise(s.caret);
  m_anchor = Normalise(s.anchor);
  m_selecting = s.selecting;
  if (s.defaultStyle) m_defaultStyle = s.defaultStyle;
  if (s.currentStyle) m_currentStyle = s.currentStyle;
  m_dirty = true;
}

// Hands back the previous pointer without releasing it, so the caller can restore it later.
CDioTlsData* CLegacyRowBased::SetTlsData(CDioTlsData* data) {
  CDioTlsData* previous = m_pThreadData;
  m_pThreadData = data;
  return previous;
}

void CLegacyRowBased::SetTLSUpdate(CDioTlsData* data, bool release) {
  // Setting the same pointer again must not release it, as it stays in use.
  if (release && m_pThreadUpdate && m_pThreadUpdate != data) m_pThreadUpdate->Release();
  m_pThreadUpdate = data;
}

void SetAutoFollowSpacing(CLegacyRowBased* region, bool on, bool relayout) {
  if (!region) return;
  region->m_bAutoFollowSpacing = on;
  // Row heights depend on this setting, so the rows are out of date. Without relayout they are
  // rebuilt when next needed.
  region->Invalidate();
  if (relayout) region->UpdateIfNeeded();
}

// The first three groups are stored low byte first and are printed reversed: bytes 11 22 33 44
// give 44332211. The last eight bytes print in stored order. The text has 38 characters, so the
// buffer holds it with its terminating zero.
std::string CLegacyRowBased::PropertyGUID() const {
  const BYTE* g = m_PropertyGUID;
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}
