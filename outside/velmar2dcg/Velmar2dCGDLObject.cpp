/*
 * Carries out the operator's edits on a set of text regions, where region 0 is the free text and
 * regions 1 and up are template fields. Most calls act on the region m_activeRegion names, which
 * mouse presses, field stepping and searches change. Content edits go through Edit or EditIf,
 * which snapshot the region before and after and keep the pair in m_undo; m_undoNext parts the
 * steps that can be undone from those that can be redone. Code that must edit another region sets
 * m_activeRegion first and usually puts it back afterwards.
 */
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"

namespace {

// Windows-1252 bytes to UTF-16 (0x80 to 0x9F are the typographic characters, not C1 controls).
std::u16string FromAnsi(const char* text) {
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u16string out;
  if (!text) return out;
  // Byte 0x93 takes entry 0x13 and becomes 0x201C; bytes outside 0x80 to 0x9F keep their value. A
  // null pointer has already returned as empty text.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    out.push_back(*p >= 0x80 && *p < 0xA0 ? k80[*p - 0x80] : char16_t(*p));
  return out;
}

std::u16string Wide(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

CVelmar2dCGDLObject::CVelmar2dCGDLObject() = default;

// A stored index with no region behind it falls back to region 0 and is corrected for later calls.
// Region 0 must exist, as the result is dereferenced unchecked.
CLegacyRowBased& CVelmar2dCGDLObject::Active() {
  CLegacyRowBased* r = Region(m_activeRegion);
  if (!r) {
    m_activeRegion = 0;
    r = Region(0);
  }
  return *r;
}

// Runs the change between two snapshots of the active region and records a step whether or not
// anything changed; an edit that may refuse belongs in EditIf. With undo disabled only the change
// runs and the existing records stay as they are.
template <class Fn>
void CVelmar2dCGDLObject::Edit(int code, Fn&& fn) {
  CLegacyRowBased& region = Active();
  if (CVelmar2dCGWnd::M_bDisableUndo) {
    fn(region);
    return;
  }
  // The snapshot has to be taken before fn runs, since it is what Undo puts back.
  UndoRecord record{code, m_activeRegion, region.TakeSnapshot(), {}};
  fn(region);
  record.after = region.TakeSnapshot();
  // A new edit ends the redo branch: with 5 records and m_undoNext at 3, records 3 and 4 are
  // dropped.
  m_undo.erase(m_undo.begin() + m_undoNext, m_undo.end());
  // Typing into the same place goes into one step, as the operator thinks of it.
  if (code == ecTyping && !m_undo.empty() && m_undo.back().code == ecTyping && m_undo.back().region == record.region) {
    // The older record keeps its own "before" and takes the newest "after", so one Undo removes
    // the whole run of typing. The regions must match because a record restores just one of them.
    m_undo.back().after = std::move(record.after);
  } else {
    m_undo.push_back(std::move(record));
    // Beyond kMaxUndo the oldest step goes; m_undoNext is taken from the size afterwards, so it
    // still points past the newest record.
    if (int(m_undo.size()) > kMaxUndo) m_undo.erase(m_undo.begin());
    m_entryAdded = true;
  }
  m_undoNext = int(m_undo.size());
}

// Like Edit, but fn tells whether it changed anything. On false nothing is recorded and the redo
// steps survive, so fn must return false only with the region's content untouched. Steps made here
// are not merged with the one before, even for equal codes.
template <class Fn>
bool CVelmar2dCGDLObject::EditIf(int code, Fn&& fn) {
  CLegacyRowBased& region = Active();
  if (CVelmar2dCGWnd::M_bDisableUndo) return fn(region);
  CLegacyRowBased::Snapshot before = region.TakeSnapshot();
  if (!fn(region)) return false;
  m_undo.erase(m_undo.begin() + m_undoNext, m_undo.end());
  m_undo.push_back(UndoRecord{code, m_activeRegion, std::move(before), region.TakeSnapshot()});
  if (int(m_undo.size()) > kMaxUndo) m_undo.erase(m_undo.begin());
  m_undoNext = int(m_undo.size());
  m_entryAdded = true;
  return true;
}

// ---- text ------------------------------------------------------------------------------------------------

void CVelmar2dCGDLObject::SetWideText(const char16_t* text, int row) {
  const std::u16string t = Wide(text);
  Edit(ecSetText, [&](CLegacyRowBased& r) {
    // A negative row replaces the text of the whole active region.
    if (row < 0) {
      r.SetText(t, 1);
      return;
    }
    // Rows are a product of the layout, so it must be current before a row number means anything.
    r.UpdateIfNeeded();
    const CLegacyRow* target = r.GetRow(row);
    if (!target) {
      // A row past the end: the text goes on new rows at the end.
      r.MoveTextEnd(false);
      r.InsertText(std::u16string(1, 13) + t);
      return;
    }
    // A row covers the stretch Begin to End of its paragraph, so the selection is limited to that
    // stretch and the rest of the paragraph stays.
    r.Select({target->Paragraph(), target->Begin()}, {target->Paragraph(), target->End()});
    r.InsertText(t);
  });
}

void CVelmar2dCGDLObject::SetText(const char* text, int row) {
  // The local string keeps the converted characters alive while the wide version reads them
  // through the pointer.
  const std::u16string t = FromAnsi(text);
  SetWideText(t.c_str(), row);
}

void CVelmar2dCGDLObject::AddWideText(const char16_t* text) {
  const std::u16string t = Wide(text);
  if (t.empty()) return;
  // A single UTF-16 unit counts as typing and can join the previous step; anything longer is a
  // paste with a step of its own. A character made of a surrogate pair has two units and so counts
  // as a paste.
  Edit(t.size() == 1 ? ecTyping : ecPaste, [&](CLegacyRowBased& r) {
    // Overwrite is on for this one insertion only, so that the other callers of InsertText are not
    // affected by the insert mode.
    r.m_bOverwrite = !m_bInsertMode;
    r.InsertText(t);
    r.m_bOverwrite = false;
  });
}

void CVelmar2dCGDLObject::AddText(const char* text) {
  const std::u16string t = FromAnsi(text);
  AddWideText(t.c_str());
}

// Reads region 0 whichever region is active, while SetWideText writes to the active one.
std::u16string CVelmar2dCGDLObject::GetWideText() const { return m_elements.GetTextRegionPtr(0)->GetText(); }

void CVelmar2dCGDLObject::BackSpace() {
  Edit(ecDelete, [](CLegacyRowBased& r) { r.BackSpace(); });
}

void CVelmar2dCGDLObject::Delete() {
  Edit(ecDelete, [](CLegacyRowBased& r) { r.DeleteForward(); });
}

// ---- style -----------------------------------------------------------------------------------------------

void CVelmar2dCGDLObject::SetFont(const LOGFONTA& font) {
  // Changes the font for coming text and keeps the current effects. Existing text is left alone
  // until ChangeFont applies the current style, and no undo step is made.
  CLegacyRowBased& r = Active();
  r.SetCurrentStyle(CTextStyle::Make(font, r.CurrentStyle()->m_Eff));
}

void CVelmar2dCGDLObject::SetEff(const EFFPAR& eff) {
  // The counterpart of SetFont: new effects, same font.
  CLegacyRowBased& r = Active();
  r.SetCurrentStyle(CTextStyle::Make(r.CurrentStyle()->m_Font, eff));
}

void CVelmar2dCGDLObject::ChangeFont() {
  Edit(ecFont, [](CLegacyRowBased& r) { r.ApplyStyle(r.CurrentStyle()); });
}

void CVelmar2dCGDLObject::SetFontEffectData(const LOGFONTA& font, const EFFPAR& eff) {
  Edit(ecFont, [&](CLegacyRowBased& r) { r.ApplyStyle(CTextStyle::Make(font, eff)); });
}

// Gives every element whose style carries the GUID a new style, in all regions. Returns the number
// of undo steps added, one for each changed region, so with undo disabled the result is 0 even if
// text changed.
int CVelmar2dCGDLObject::ReplaceFontByGUID(const BYTE guid[16], const LOGFONTA& font, const EFFPAR& eff) {
  const StylePtr fresh = CTextStyle::Make(font, eff);
  auto matches = [guid](const StylePtr& style) {
    return style && std::memcmp(style->m_Eff.m_StyleGuid, guid, sizeof style->m_Eff.m_StyleGuid) == 0;
  };
  const int active = m_activeRegion;
  int logged = 0;
  for (int index = 0; index < m_elements.GetNumberOfTextRegions(); ++index) {
    if (!Region(index)) continue;
    // EditIf works on the active region, so each region becomes active in turn; the operator's
    // region is put back after the loop.
    m_activeRegion = index;
    const bool changed = EditIf(ecFont, [&](CLegacyRowBased& r) {
      bool any = false;
      for (int p = 0; Paragraph* row = r.GetParagraph(p); ++p) {
        for (CLegacyRowEntry& e : row->entries) {
          if (!e.m_Element || !matches(e.m_Element->GetStyle())) continue;
          // The snapshot taken for undo refers to the same elements, so the style is not altered
          // in place. A copy under a new id replaces the element, and the entry's reference and
          // the registration must follow that id.
          const uint32_t id = m_elements.NewElementId();
          e.m_Element = e.m_Element->WithStyle(id, fresh);
          e.m_ElementRef = id;
          m_elements.Register(e.m_Element);
          any = true;
        }
      }
      if (matches(r.DefaultStyle())) {
        r.ChangeDefaultFont(font, eff);
        any = true;
      }
      // A new current style alone does not count as a change: it touches no text, so it neither
      // adds a step nor drops the redo steps.
      if (matches(r.CurrentStyle())) r.SetCurrentStyle(fresh);
      if (any) r.Invalidate();
      return any;
    });
    if (changed && !CVelmar2dCGWnd::M_bDisableUndo) ++logged;
  }
  m_activeRegion = active;
  return logged;
}

void CVelmar2dCGDLObject::RowJustifyEx(int justification, int /*flag*/) {
  Edit(ecJustify, [&](CLegacyRowBased& r) { r.Justify(justification); });
}

// ---- caret and selection ---------------------------------------------------------------------------------

void CVelmar2dCGDLObject::SelAll() { Active().SelectAll(); }
void CVelmar2dCGDLObject::SelectToEnd() { Active().SelectToEnd(); }
void CVelmar2dCGDLObject::SelectRow() { Active().SelectRow(); }
void CVelmar2dCGDLObject::ClearSelection() { Active().ClearSelection(); }
bool CVelmar2dCGDLObject::HasSelection() { return Active().HasSelection(); }
std::u16string CVelmar2dCGDLObject::GetSelectedText() { return Active().GetSelectedText(); }

bool CVelmar2dCGDLObject::DeleteSelection() {
  // Tested ahead of Edit, which would otherwise record an empty step.
  if (!Active().HasSelection()) return false;
  Edit(ecDelete, [](CLegacyRowBased& r) { r.DeleteSelection(); });
  return true;
}

void CVelmar2dCGDLObject::CursorUpDown(bool down, bool clearSelection) {
  // The flag arrives as "clear" but the region expects "extend", hence the negation.
  Active().MoveUpDown(down, !clearSelection);
}

void CVelmar2dCGDLObject::CursorLeftRight(bool right, bool extend) {
  if (right) Active().MoveRight(extend);
  else Active().MoveLeft(extend);
}

void CVelmar2dCGDLObject::CtrlHomeCursor() { Active().MoveTextStart(false); }
void CVelmar2dCGDLObject::CtrlEndCursor() { Active().MoveTextEnd(false); }

bool CVelmar2dCGDLObject::SwapRows(int rows) {
  if (rows == 0) return false;
  // Only a swap that can happen is recorded as an undo step.
  CLegacyRowBased& region = Active();
  const int para = region.Caret().para;
  // Positive rows aim at the paragraph above, negative ones at the one below. With the caret in
  // paragraph 0, rows = 1 gives target -1 and is refused.
  const int target = para + (rows > 0 ? -1 : 1);
  if (target < 0 || target >= int(region.Paragraphs().size())) return false;
  bool changed = false;
  Edit(ecSwapRows, [&](CLegacyRowBased& r) { changed = r.SwapRows(rows); });
  return changed;
}

// ---- row, word and tab edits -----------------------------------------------------------------------------

bool CVelmar2dCGDLObject::ShiftRow(int dx, int dy, bool lock) {
  return EditIf(ecShiftRow, [&](CLegacyRowBased& r) { return r.ShiftRow(dx, dy, lock); });
}

// Narrowing and widening share one region call and differ in the sign of kShiftStep; the row
// versions below work the same way.
bool CVelmar2dCGDLObject::SqueezeWordLeft() {
  return EditIf(ecSqueezeWordLeft, [](CLegacyRowBased& r) { return r.SqueezeWord(-kShiftStep); });
}

bool CVelmar2dCGDLObject::SqueezeWordRight() {
  return EditIf(ecSqueezeWordRight, [](CLegacyRowBased& r) { return r.SqueezeWord(kShiftStep); });
}

bool CVelmar2dCGDLObject::SqueezeRow() {
  return EditIf(ecSqueezeRow, [](CLegacyRowBased& r) { return r.SqueezeRow(-kShiftStep); });
}

bool CVelmar2dCGDLObject::ExpandRow() {
  return EditIf(ecExpandRow, [](CLegacyRowBased& r) { return r.SqueezeRow(kShiftStep); });
}

bool CVelmar2dCGDLObject::InsertRow() {
  return EditIf(ecAddRow, [](CLegacyRowBased& r) { return r.InsertRowAfterCaret(); });
}

bool CVelmar2dCGDLObject::DeleteRow() {
  return EditIf(ecDeleteRow, [](CLegacyRowBased& r) { return r.DeleteCaretRow(); });
}

bool CVelmar2dCGDLObject::DeleteToEndOfRow() {
  return EditIf(ecDelete, [](CLegacyRowBased& r) { return r.DeleteToEndOfRow(); });
}

bool CVelmar2dCGDLObject::GotoPrevNextWord(int direction) { return Active().GotoWord(direction != 0); }

// Always makes a step. Its own code also ends a run of typing, so characters typed after the tab
// start a new undo step.
bool CVelmar2dCGDLObject::InsertTabKey() {
  return EditIf(ecTabKey, [](CLegacyRowBased& r) {
    r.InsertText(std::u16string(1, u'\t'));
    return true;
  });
}

bool CVelmar2dCGDLObject::InsertRowTab() {
  return EditIf(ecInsertRowTab, [](CLegacyRowBased& r) {
    // Tab positions are whole numbers, so a caret at 41.6 sets the tab at 42.
    return r.InsertRowTab(int(std::lround(r.CaretRowX())), RowTab::left);
  });
}

// Finds the tab of the caret's paragraph nearest to x, or -1 when none lies within half the tab
// spacing. With a spacing of 40 the reach is 20: for tabs at 100 and 130, x = 115 is 15 from both
// and picks index 0, as a later tab must be strictly nearer, while x = 160 finds none.
int CVelmar2dCGDLObject::SelectRowTab(int x) {
  CLegacyRowBased& r = Active();
  const Paragraph* para = r.GetParagraph(r.CaretRow());
  if (!para) return -1;
  const int reach = std::max(1, CMyElementOL::M_nTabSpacing / 2);
  // Starting at reach + 1 lets a tab at exactly the reach still be accepted.
  int best = -1, bestDistance = reach + 1;
  for (int i = 0; i < int(para->tabs.size()); ++i) {
    const int d = std::abs(para->tabs[i].position - x);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

bool CVelmar2dCGDLObject::OnRowTab() { return Active().MoveToRowTab(true); }
bool CVelmar2dCGDLObject::OnReverseRowTab() { return Active().MoveToRowTab(false); }
int CVelmar2dCGDLObject::CurrentRowTab() { return Active().CaretTabIndex(); }

bool CVelmar2dCGDLObject::SwapRowPriorities(bool up) {
  return EditIf(ecSwapRowPriorities, [&](CLegacyRowBased& r) { return r.SwapRowPriorities(up); });
}

// Copies the alignment of one tab to the tabs at the same position in all paragraphs of the active
// region. Returns false, with no undo step, when they already agree.
bool CVelmar2dCGDLObject::SetAlike(int row, int tab) {
  return EditIf(ecInsertRowTab, [&](CLegacyRowBased& r) {
    const Paragraph* source = r.GetParagraph(row);
    if (!source || tab < 0 || tab >= int(source->tabs.size())) return false;
    // Held by value, so the comparison does not depend on entries the loop is writing to.
    const RowTab model = source->tabs[size_t(tab)];
    bool changed = false;
    for (int p = 0; Paragraph* para = r.GetParagraph(p); ++p)
      for (RowTab& t : para->tabs)
        if (t.position == model.position && t.alignment != model.alignment) t.alignment = model.alignment, changed = true;
    if (changed) r.Invalidate();
    return changed;
  });
}

bool CVelmar2dCGDLObject::GetRowSettings(int row, RowSettings& out) {
  // The row number here is a paragraph index, not a row of the layout; SetRowSettings and
  // SetRowTab count the same way.
  const Paragraph* para = Active().GetParagraph(row);
  if (!para) return false;
  out.justification = para->justification;
  out.shiftX = para->shiftX;
  out.shiftY = para->shiftY;
  out.spacing = para->spacing;
  out.priority[0] = para->priority[0];
  out.priority[1] = para->priority[1];
  return true;
}

bool CVelmar2dCGDLObject::SetRowSettings(int row, const RowSettings& settings) {
  return EditIf(ecJustify, [&](CLegacyRowBased& r) {
    Paragraph* para = r.GetParagraph(row);
    if (!para) return false;
    RowSettings old;
    GetRowSettings(row, old);
    if (std::memcmp(&old, &settings, sizeof old) == 0) return false;
    // Justification is forced into 0 to 4, so 7 is stored as 4, and priorities below -1 become -1;
    // shifts and spacing are taken as given.
    para->justification = std::clamp(settings.justification, 0, 4);
    para->shiftX = settings.shiftX;
    para->shiftY = settings.shiftY;
    para->spacing = settings.spacing;
    para->priority[0] = std::max(-1, settings.priority[0]);
    para->priority[1] = std::max(-1, settings.priority[1]);
    r.Invalidate();
    return true;
  });
}

// Moves or realigns one tab. With `alike`, tabs of the same old position and alignment in the
// other paragraphs of the region change with it.
bool CVelmar2dCGDLObject::SetRowTab(int row, int tab, const RowTab& settings, bool alike) {
  return EditIf(ecInsertRowTab, [&](CLegacyRowBased& r) {
    Paragraph* para = r.GetParagraph(row);
    if (!para || tab < 0 || tab >= int(para->tabs.size())) return false;
    const RowTab old = para->tabs[size_t(tab)];
    // Limited before the comparison, so a request that comes down to the old values is no change
    // and makes no step.
    const RowTab fresh{std::max(1, settings.position), std::clamp(settings.alignment, 0, 2)};
    if (fresh == old) return false;
    for (int p = 0; Paragraph* other = r.GetParagraph(p); ++p) {
      if (other != para && !alike) continue;
      for (RowTab& t : other->tabs)
        if (t == old || (other == para && &t == &para->tabs[size_t(tab)])) t = fresh;
      // A changed position can break the order, so the tabs are sorted again; a tab index held by
      // the caller may then name another tab.
      std::sort(other->tabs.begin(), other->tabs.end());
    }
    r.Invalidate();
    return true;
  });
}

// Makes the style of the element at the caret the current one without touching text;
// SetColorFontProperties then applies it to a selection.
bool CVelmar2dCGDLObject::PickupColorFontProperties() {
  CLegacyRowBased& r = Active();
  const ElementPtr element = r.CurrentElement();
  if (!element || !element->GetStyle()) return false;
  r.SetCurrentStyle(element->GetStyle());
  return true;
}

bool CVelmar2dCGDLObject::SetColorFontProperties() {
  // Without a selection nothing is applied and no step is recorded.
  if (!Active().HasSelection()) return false;
  return EditIf(ecFont, [](CLegacyRowBased& r) {
    r.ApplyStyle(r.CurrentStyle());
    return true;
  });
}

int CVelmar2dCGDLObject::RowCount() {
  // The count comes from the layout, so a pending change has to be laid out first.
  Active().UpdateIfNeeded();
  return Active().RowCount();
}

std::unique_ptr<CMyElementRow> CVelmar2dCGDLObject::GetRow(int row) {
  auto region = m_elements.GetTextRegion(m_activeRegion);
  if (!region || !region->GetRow(row)) return nullptr;
  return std::make_unique<CMyElementRow>(region, row);
}

// Gives the first live element of the row whose right edge reaches x. An element at 10 with width
// 8 is found for x = 18 but not for 18.5. Erased entries fail IsLive and are passed over.
ElementPtr CVelmar2dCGDLObject::FindNextRowCharacter(int row, double x) {
  CLegacyRow* r = Active().GetRow(row);
  if (!r) return nullptr;
  const uint16_t gen = m_elements.m_wEraseGeneration;
  for (const CLegacyRowEntry& e : r->Entries())
    if (e.m_Element && e.IsLive(gen) && e.m_Element->GetX0() + e.m_Element->GetWidth() >= x) return e.m_Element;
  return nullptr;
}

// Counts the rows of region 0, where RowCount counts those of the active region.
int CVelmar2dCGDLObject::GetNumberOfRows() {
  CLegacyRowBased* text = Region(0);
  if (!text) return 0;
  text->UpdateIfNeeded();
  return text->RowCount();
}

int CVelmar2dCGDLObject::GetAllRowIdx(std::vector<int>& ids) {
  const int rows = GetNumberOfRows();
  ids.resize(size_t(rows));
  // Row ids start at 1, so three rows give 1, 2, 3; _SetCaret subtracts the 1 again.
  for (int i = 0; i < rows; ++i) ids[size_t(i)] = i + 1;
  return rows;
}

bool CVelmar2dCGDLObject::_SetCaret(int rowId, double x) {
  CLegacyRowBased* text = Region(0);
  if (!text) return false;
  text->UpdateIfNeeded();
  const CLegacyRow* row = text->GetRow(rowId - 1);
  if (!row) return false;
  m_activeRegion = 0;
  // Aiming at the middle of the row's height makes the point fall inside that row: top 40 and
  // height 20 give y = 50.
  text->SetCaretPos(text->PosAtPoint(x, row->m_dY + row->m_dHeight / 2.0));
  return true;
}

// Looks for this very element, by pointer and not by content, among the live entries of all
// regions. On a hit its region becomes active, the caret goes to its entry and its style becomes
// the current one; otherwise nothing changes.
bool CVelmar2dCGDLObject::_SetProperties(const ElementPtr& element) {
  if (!element) return false;
  const uint16_t gen = m_elements.m_wEraseGeneration;
  for (int region = 0; region < m_elements.GetNumberOfTextRegions(); ++region) {
    CLegacyRowBased* r = Region(region);
    if (!r) continue;
    const auto& paras = r->Paragraphs();
    for (size_t p = 0; p < paras.size(); ++p)
      for (size_t i = 0; i < paras[p].entries.size(); ++i) {
        const CLegacyRowEntry& e = paras[p].entries[i];
        if (e.m_Element != element || !e.IsLive(gen)) continue;
        m_activeRegion = region;
        r->SetCaretPos({int(p), int(i)});
        if (element->GetStyle()) r->SetCurrentStyle(element->GetStyle());
        return true;
      }
  }
  return false;
}

// Sets the field that the next NextTemplate call goes to, once. The active region does not change
// until then.
bool CVelmar2dCGDLObject::SetNextLegacyFld(int index) {
  if (index < 1 || index > TemplateCount()) return false;
  m_nextField = index;
  return true;
}

// ---- pictures, Morvent, blur -----------------------------------------------------------------------------

uint32_t CVelmar2dCGDLObject::AddBmp(int kind, void* object, int width, int height, const std::string& name) {
  // Other kinds are refused with 0, before an id is used up.
  if (kind != CMyElementObj::kImage && kind != CMyElementObj::kFlipbook && kind != CMyElementObj::kMovie) return 0;
  CLegacyRowBased& r = Active();
  const uint32_t id = m_elements.NewElementId();
  auto e = std::make_shared<CLegacy2DElement>(CMyElementObj::Kind(kind), id, r.CurrentStyle(), object,
                                              std::max(0, width), std::max(0, height), name);
  Edit(ecPicture, [&](CLegacyRowBased& region) { region.InsertElement(e); });
  return id;
}

uint32_t CVelmar2dCGDLObject::AddMorvent(int /*flags*/, char16_t code) {
  CLegacyRowBased& r = Active();
  const uint32_t id = m_elements.NewElementId();
  auto e = std::make_shared<CMyCharObj>(code, id, r.CurrentStyle(), CMyElementObj::kMorvent);
  // Recorded as typing, so it joins the run of typed characters before it in one undo step.
  Edit(ecTyping, [&](CLegacyRowBased& region) { region.InsertElement(e); });
  return id;
}

int CVelmar2dCGDLObject::CreateBlur(int size, bool rowScope, bool templateScope) {
  // templateScope limits the work to the active region; otherwise the results of all regions are
  // added up. No undo step is recorded here.
  if (templateScope) return Active().CreateBlur(size, rowScope);
  int n = 0;
  for (int i = 0; i < m_elements.GetNumberOfTextRegions(); ++i) n += Region(i)->CreateBlur(size, rowScope);
  return n;
}

// ---- template fields -------------------------------------------------------------------------------------

int CVelmar2dCGDLObject::AddTemplate(const RECT& rect, int number) {
  // The new field starts with the current style of the region that was active until now, and then
  // becomes the active one.
  const int index = m_elements.AddRegion(rect, number, Active().CurrentStyle());
  m_activeRegion = index;
  return index;
}

bool CVelmar2dCGDLObject::RemoveTemplate(int index) {
  if (!m_elements.RemoveRegion(index)) return false;
  // Fields after the removed one move down by one, and the selection follows: with 1, 3 and 4
  // selected, removing 3 leaves 1 and 3.
  std::set<int> kept;
  for (int s : m_selectedTemplates)
    if (s != index) kept.insert(s > index ? s - 1 : s);
  m_selectedTemplates = kept;
  // The active index shifts the same way; if its own field was removed, the free text becomes
  // active.
  if (m_activeRegion == index) m_activeRegion = 0;
  else if (m_activeRegion > index) --m_activeRegion;
  // Undo steps of the removed field or of fields after it no longer apply to the same region.
  m_undo.clear();
  m_undoNext = 0;
  return true;
}

// Appends the paragraphs of the non-empty fields, in index order, to the free text and drops the
// fields. The undo record holds the region lists from before and after as well as the snapshots,
// since restoring region 0 alone would not bring the fields back.
bool CVelmar2dCGDLObject::ConvertTemplatesToFreeForm() {
  if (TemplateCount() == 0) return false;
  CLegacyRowBased& text = *Region(0);
  CLegacyRowBased::Snapshot before = text.TakeSnapshot();
  CLegacyRowBased::Snapshot after = before;
  // An empty text would otherwise leave a blank paragraph ahead of the first field's text.
  if (text.IsEmpty()) after.paras.clear();
  for (int i = 1; i <= TemplateCount(); ++i) {
    const CLegacyRowBased& field = *Region(i);
    if (field.IsEmpty()) continue;
    after.paras.insert(after.paras.end(), field.Paragraphs().begin(), field.Paragraphs().end());
  }
  // At least one paragraph must remain to hold the caret, even when the text and all fields were
  // empty.
  if (after.paras.empty()) after.paras.resize(1);
  after.caret = after.anchor = {};
  after.selecting = false;
  // Copying the list of shared pointers keeps the dropped fields alive for a later Undo.
  std::vector<std::shared_ptr<CLegacyRowBased>> regionsBefore = m_elements.Regions();
  m_elements.SetRegions({regionsBefore.front()});
  text.Restore(after);
  m_activeRegion = 0;
  m_nextField = 0;
  m_selectedTemplates.clear();
  if (CVelmar2dCGWnd::M_bDisableUndo) {
    // Steps of the fields no longer have a region to go back to.
    m_undo.clear();
    m_undoNext = 0;
    return true;
  }
  PushUndo(UndoRecord{ecTemplatesToText, 0, std::move(before), text.TakeSnapshot(), std::move(regionsBefore),
                      m_elements.Regions()});
  return true;
}

// Adds a finished record under the same rules as Edit (redo steps dropped, size limited) but never
// merges it.
void CVelmar2dCGDLObject::PushUndo(UndoRecord record) {
  m_undo.erase(m_undo.begin() + m_undoNext, m_undo.end());
  m_undo.push_back(std::move(record));
  if (int(m_undo.size()) > kMaxUndo) m_undo.erase(m_undo.begin());
  m_undoNext = int(m_undo.size());
  m_entryAdded = true;
}

// Region 0 is the free text and not a field, so it gives null.
CLegacyRowBased* CVelmar2dCGDLObject::ActiveTemplate() { return m_activeRegion > 0 ? Region(m_activeRegion) : nullptr; }

void CVelmar2dCGDLObject::MouseDown(int x, int y, bool extend) {
  const int regions = m_elements.GetNumberOfTextRegions();
  // A point in no field belongs to the free text. Where fields overlap, the lowest index wins.
  int region = 0;
  for (int i = 1; i < regions; ++i) {
    CLegacyRowBased* field = m_elements.GetTextRegionPtr(i);
    if (!field) continue;
    const RECT r = field->GetRect();
    // Left and top edges are inside, right and bottom are not: a field from 10 to 50 takes x from
    // 10 to 49, so adjoining fields do not share a point.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      region = i;
      break;
    }
  }
  // A press in another region starts a new selection there.
  if (region != m_activeRegion) extend = false;
  m_activeRegion = region;
  CLegacyRowBased& active = Active();
  active.SetCaretPos(active.PosAtPoint(x, y), extend);
  m_mouseDragging = true;
}

void CVelmar2dCGDLObject::MouseMove(int x, int y) {
  if (!m_mouseDragging) return;
  // The drag stays with the region where the press began, even when the pointer leaves its
  // rectangle.
  CLegacyRowBased& active = Active();
  active.SetCaretPos(active.PosAtPoint(x, y), true);
}

void CVelmar2dCGDLObject::MouseUp(int x, int y) {
  if (m_mouseDragging) MouseMove(x, y);
  m_mouseDragging = false;
}

bool CVelmar2dCGDLObject::OnLButtonDblClk(int x, int y) {
  MouseDown(x, y, false);
  // The drag is ended at once, so that moves before the button is released do not alter the word
  // selection.
  m_mouseDragging = false;
  CLegacyRowBased& active = Active();
  return active.SelectWordAt(active.PosAtPoint(x, y));
}

void CVelmar2dCGDLObject::SetActiveTemplate(int index) {
  if (index >= 0 && index < m_elements.GetNumberOfTextRegions()) m_activeRegion = index;
}

// Goes to the field set by SetNextLegacyFld, or else to the following one in a circle: with 3
// fields, 3 leads to 1, and so does the free text.
bool CVelmar2dCGDLObject::NextTemplate() {
  const int fields = TemplateCount();
  if (fields <= 0) return false;
  // The pending field is cleared even when it is no longer in range, because fields may have been
  // removed since it was set.
  if (const int next = std::exchange(m_nextField, 0); next >= 1 && next <= fields) {
    m_activeRegion = next;
    return true;
  }
  m_activeRegion = m_activeRegion >= fields ? 1 : m_activeRegion + 1;
  return true;
}

void CVelmar2dCGDLObject::SelectTemplate(int index, bool selected) {
  // Index 0, the free text, cannot be selected, so the align and resize methods move only fields.
  if (index <= 0 || index > TemplateCount()) return;
  if (selected) m_selectedTemplates.insert(index);
  else m_selectedTemplates.erase(index);
}

namespace {
void MoveRect(RECT& r, LONG dx, LONG dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}
}  // namespace

void CVelmar2dCGDLObject::AlignTemplatesLeft() {
  // Starts at the largest value so that the first field always sets the edge. Left edges 30, 12
  // and 50 all become 12, and the fields move without changing size. An empty selection changes
  // nothing.
  LONG edge = std::numeric_limits<LONG>::max();
  for (int i : m_selectedTemplates) edge = std::min(edge, Region(i)->GetRect().left);
  for (int i : m_selectedTemplates) {
    RECT r = Region(i)->GetRect();
    MoveRect(r, edge - r.left, 0);
    Region(i)->ResizeWindow(r);
  }
}

void CVelmar2dCGDLObject::AlignTemplatesRight() {
  LONG edge = std::numeric_limits<LONG>::min();
  for (int i : m_selectedTemplates) edge = std::max(edge, Region(i)->GetRect().right);
  for (int i : m_selectedTemplates) {
    RECT r = Region(i)->GetRect();
    MoveRect(r, edge - r.right, 0);
    Region(i)->ResizeWindow(r);
  }
}

void CVelmar2dCGDLObject::AlignTemplatesTop() {
  LONG edge = std::numeric_limits<LONG>::max();
  for (int i : m_selectedTemplates) edge = std::min(edge, Region(i)->GetRect().top);
  for (int i : m_selectedTemplates) {
    RECT r = Region(i)->GetRect();
    MoveRect(r, 0, edge - r.top);
    Region(i)->ResizeWindow(r);
  }
}

void CVelmar2dCGDLObject::AlignTemplatesBottom() {
  LONG edge = std::numeric_limits<LONG>::min();
  for (int i : m_selectedTemplates) edge = std::max(edge, Region(i)->GetRect().bottom);
  for (int i : m_selectedTemplates) {
    RECT r = Region(i)->GetRect();
    MoveRect(r, 0, edge - r.bottom);
    Region(i)->ResizeWindow(r);
  }
}

// Widens or narrows all fields, selected or not. The right edge stops at the left one: a width of
// 40 with dx = -60 becomes 0.
void CVelmar2dCGDLObject::ResizeTemplatesWidth(int dx) {
  for (int i = 1; i <= TemplateCount(); ++i) {
    RECT r = Region(i)->GetRect();
    r.right = std::max(r.left, LONG(r.right + dx));
    Region(i)->ResizeWindow(r);
  }
}

void CVelmar2dCGDLObject::ResizeTemplatesWidth() {
  if (m_selectedTemplates.empty()) return;
  // The active field is the model, selected or not; from the free text it is the selected field
  // with the lowest index, as the set is ordered.
  const int reference = InTemplate() ? m_activeRegion : *m_selectedTemplates.begin();
  if (reference < 1 || reference > TemplateCount()) return;
  const RECT model = Region(reference)->GetRect();
  for (int i : m_selectedTemplates) {
    RECT r = Region(i)->GetRect();
    r.right = r.left + (model.right - model.left);
    Region(i)->ResizeWindow(r);
  }
}

int CVelmar2dCGDLObject::RenumberTemplates(int start) {
  // Field i gets start + i, and the last number given is returned, ready to be the next start:
  // start 10 with three fields gives 11, 12, 13 and returns 13.
  for (int i = 1; i <= TemplateCount(); ++i) Region(i)->m_nNumber = start + i;
  return start + TemplateCount();
}

// ---- find and replace ------------------------------------------------------------------------------------

bool CVelmar2dCGDLObject::HasMatchFrom(int firstRegion, const std::u16string& what, bool matchCase,
                                       bool wholeWord) {
  for (int k = firstRegion; k < m_elements.GetNumberOfTextRegions(); ++k) {
    CLegacyRowBased* r = Region(k);
    const CLegacyRowBased::Snapshot keep = r->TakeSnapshot();  // probing selects; put it back
    CLegacyRowBased::Pos p{};
    // Each region is searched from its beginning with a position of its own, so the caller's
    // search position is not moved.
    const bool found = r->Find(what, p, matchCase, wholeWord) != CLegacyRowBased::frNone;
    r->Restore(keep);
    if (found) return true;
  }
  return false;
}

int CVelmar2dCGDLObject::Find(const std::u16string& what, SearchPos& pos, bool matchCase, bool wholeWord) {
  const int regions = m_elements.GetNumberOfTextRegions();
  // The search resumes at pos, and moving on to the next region starts at its beginning. After a
  // failed search pos lies past the last region, so further calls find nothing until the caller
  // resets it.
  for (; pos.region < regions; ++pos.region, pos.pos = {}) {
    const int report = Region(pos.region)->Find(what, pos.pos, matchCase, wholeWord);
    if (report == CLegacyRowBased::frNone) continue;
    m_activeRegion = pos.region;
    // The window is done only when no later field holds the text either.
    if (report == CLegacyRowBased::frFoundLast && HasMatchFrom(pos.region + 1, what, matchCase, wholeWord))
      return CLegacyRowBased::frFound;
    return report;
  }
  return CLegacyRowBased::frNone;
}

// Replaces the selected match and moves to the next one; with nothing selected in the region at
// pos it only searches.
int CVelmar2dCGDLObject::Replace(const std::u16string& what, const std::u16string& with, SearchPos& pos,
                                 bool matchCase, bool wholeWord) {
  if (pos.region < m_elements.GetNumberOfTextRegions()) {
    CLegacyRowBased* r = Region(pos.region);
    if (r->HasSelection()) {
      int report = CLegacyRowBased::frNone;
      const int saved = m_activeRegion;
      // Edit records against the active region, which may differ from the one being searched.
      m_activeRegion = pos.region;
      Edit(ecReplace, [&](CLegacyRowBased& region) {
        report = region.Replace(what, with, pos.pos, matchCase, wholeWord);
      });
      if (report == CLegacyRowBased::frReplaced || report == CLegacyRowBased::frReplacedLast) {
        if (report == CLegacyRowBased::frReplacedLast && HasMatchFrom(pos.region + 1, what, matchCase, wholeWord)) {
          // The next match is in a later field: select it there for the next step.
          SearchPos next{pos.region + 1, {}};
          // The Find call selects the match and makes its field active; the result is reported as
          // "more to come" although this region has none left.
          Find(what, next, matchCase, wholeWord);
          pos = next;
          return CLegacyRowBased::frReplaced;
        }
        return report;
      }
      // Nothing was replaced, so the operator's region comes back. If nothing was found here
      // either, the search goes on from the next region.
      m_activeRegion = saved;
      if (report != CLegacyRowBased::frNone) return report;
      ++pos.region;
      pos.pos = {};
    }
  }
  return Find(what, pos, matchCase, wholeWord);
}

bool CVelmar2dCGDLObject::ReplaceRange(int region, CLegacyRowBased::Pos from, CLegacyRowBased::Pos to,
                                       const std::u16string& with) {
  CLegacyRowBased* r = region >= 0 && region < m_elements.GetNumberOfTextRegions() ? Region(region) : nullptr;
  // Reversed ranges and paragraphs past the end are refused before a step is recorded.
  if (!r || to < from || to.para >= int(r->Paragraphs().size())) return false;
  const int saved = m_activeRegion;
  m_activeRegion = region;
  Edit(ecSpelling, [&](CLegacyRowBased& target) {
    target.Select(from, to);
    // An empty range is a plain insertion. If the new text differs in length, positions behind it
    // in the paragraph shift, so ones the caller noted earlier no longer fit.
    if (from != to) target.DeleteSelection();
    target.InsertText(with);
  });
  m_activeRegion = saved;
  return true;
}

// Joins the steps from index up to the last undoable one. With index 2 and m_undoNext 5, records
// 2, 3 and 4 become one, with the "before" of 2 and the "after" of 4. Returns true also when steps
// of several regions are left apart.
bool CVelmar2dCGDLObject::MergeUndoSince(int index, int code) {
  if (index < 0 || index >= m_undoNext) return false;
  const int region = m_undo[size_t(index)].region;
  for (int i = index; i < m_undoNext; ++i)
    if (m_undo[size_t(i)].region != region) return true;  // steps of several regions stay apart
  UndoRecord merged{code, region, std::move(m_undo[size_t(index)].before), std::move(m_undo[size_t(m_undoNext - 1)].after)};
  // Erasing to the end removes the redo steps too.
  m_undo.erase(m_undo.begin() + index, m_undo.end());
  m_undo.push_back(std::move(merged));
  m_undoNext = int(m_undo.size());
  m_entryAdded = true;
  return true;
}

int CVelmar2dCGDLObject::ReplaceAll(const std::u16string& what, const std::u16string& with, bool matchCase,
                                    bool wholeWord) {
  int total = 0;
  const int saved = m_activeRegion;
  // Each region is edited as the active one, so a replacement across several regions leaves one
  // undo step for each region changed.
  for (int i = 0; i < m_elements.GetNumberOfTextRegions(); ++i) {
    m_activeRegion = i;
    int n = 0;
    Edit(ecReplaceAll, [&](CLegacyRowBased& r) { n = r.ReplaceAll(what, with, matchCase, wholeWord); });
    if (n == 0 && !CVelmar2dCGWnd::M_bDisableUndo) {
      m_undo.pop_back();  // nothing changed: no step
      m_undoNext = int(m_undo.size());
    }
    total += n;
  }
  m_activeRegion = saved;
  return total;
}

// ---- erase -----------------------------------------------------------------------------------------------

int CVelmar2dCGDLObject::EraseAllText() {
  // All regions are erased under one new number, and the shared counter takes it only after the
  // last of them. The cast makes 65535 wrap to 0. No undo step is recorded.
  const uint16_t generation = uint16_t(m_elements.m_wEraseGeneration + 1);
  int n = 0;
  for (int i = 0; i < m_elements.GetNumberOfTextRegions(); ++i) n += Region(i)->EraseAll(generation);
  m_elements.m_wEraseGeneration = generation;
  return n;
}

// ---- undo ------------------------------------------------------------------------------------------------

bool CVelmar2dCGDLObject::Undo() {
  if (!CanUndo()) return false;
  // Records below m_undoNext can be undone, the rest redone. With 4 records and m_undoNext at 4,
  // this restores the "before" of record 3 and leaves it for Redo.
  const UndoRecord& r = m_undo[--m_undoNext];
  // Filled only when the step replaced the list of regions. The list has to be back before the
  // region is looked up, and the selection is dropped because its indexes belong to the other
  // list.
  if (!r.regionsBefore.empty()) {
    m_elements.SetRegions(r.regionsBefore);
    m_selectedTemplates.clear();
  }
  CLegacyRowBased* region = Region(r.region);
  if (!region) return false;
  region->Restore(r.before);
  m_activeRegion = r.region;
  return true;
}

bool CVelmar2dCGDLObject::Redo() {
  if (!CanRedo()) return false;
  // The mirror of Undo: the record at m_undoNext is applied with its "after" state, and then
  // counts as undoable again.
  const UndoRecord& r = m_undo[m_undoNext++];
  if (!r.regionsAfter.empty()) {
    m_elements.SetRegions(r.regionsAfter);
    m_selectedTemplates.clear();
  }
  CLegacyRowBased* region = Region(r.region);
  if (!region) return false;
  region->Restore(r.after);
  m_activeRegion = r.region;
  return true;
}

void CVelmar2dCGDLObject::DeleteUndoEvent() {
  if (m_undo.empty()) return;
  m_undo.erase(m_undo.begin());
  // Removing the oldest record moves the others down by one, so the boundary moves with them.
  if (m_undoNext > 0) --m_undoNext;
}

// Brings the layout of all regions up to date, not just that of the active one.
void CVelmar2dCGDLObject::Layout() {
  for (int i = 0; i < m_elements.GetNumberOfTextRegions(); ++i) Region(i)->UpdateIfNeeded();
}
