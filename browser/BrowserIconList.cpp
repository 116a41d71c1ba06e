/*
 * Lays out records as square cells and keeps the current record, the selection and the scroll
 * position of the grid. Binding a list or changing the client size recomputes columns, rows and
 * the scroll bar from the cell size; clicks and keys then move the current record within that
 * layout. Each change of the visible range can be reported through LoadVisible, which the Tavisk
 * grid answers from its bitmap cache or with a worker thread. Finished thumbnails come back as
 * messages carrying a generation number, and a number that is no longer current makes the message
 * void. The Morvent grid keeps its entries in step with the slots of a font set, and the view
 * turns size commands into hints for all views of the document.
 */
#include "browser/BrowserIconList.h"

#include "browser/BrowserFontViews.h"
#include "browser/BrowserIconTextList.h"
#include "interchange/MorventFontSet.h"
#include "interchange/MorventThumbnail.h"

#include "assets_db/Thumbnails.h"
#include "outside/mvttrans/MvtTrans.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Worker.h"

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kesto {

namespace {

// Rounds down for negative numbers too, where plain division rounds towards zero: -1 over 3 gives
// -1, not 0. GetCellRect needs this for records above the top row.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// The 0 for a foreign hint can go straight to SetCellSize, which ignores sizes that are not
// positive.
int CellSizeForHint(int hint) {
  switch (hint) {
    case kHintLargeIcons: return kLargeCell;
    case kHintMediumIcons: return kMediumCell;
    case kHintSmallIcons: return kSmallCell;
    default: return 0;
  }
}

// Without an override there is no type-ahead, and HandleChar then reports the character as not
// taken.
int CBrowserIconList::SelectByInitial(char) { return -1; }

int CBrowserIconList::SelectByCaptionInitial(char ch) {
  const int count = RecordCount();
  const char wanted = char(std::toupper(static_cast<unsigned char>(ch)));
  for (int step = 1; step <= count; ++step) {
    // With no current record the search starts at index 0. The last step comes back to the current
    // record itself, so a sole match is found again. An empty list never enters the loop, which
    // keeps the modulo from dividing by zero.
    const int index = ((CurrentIndex() < 0 ? -1 : CurrentIndex()) + step) % count;
    const std::string caption = GetCaption(index);
    if (caption.empty() || std::toupper(static_cast<unsigned char>(caption[0])) != wanted) continue;
    // The next Shift click starts a new range instead of reaching back to an anchor set by an
    // earlier click.
    m_anchor = -1;
    SetCurrentIndex(index);
    SetSelection({index});
    return index;
  }
  return -1;
}

int CBrowserFontIconList::SelectByInitial(char ch) { return SelectByCaptionInitial(ch); }

// Updates the current record first, then the selection by the kind of click. The anchor is the
// fixed end of a Shift range: plain clicks and Ctrl clicks that add a record move it, while a
// Shift click sets it only when there is none.
bool CBrowserIconList::ClickSelect(int index, int flags) {
  if (index < 0 || index >= RecordCount()) {
    SetSelection({});
    SetCurrentIndex(-1);
    m_anchor = -1;
    return true;
  }
  SetCurrentIndex(index);
  std::vector<int> selection = Selection();
  if (flags == 5) {
    m_clickMode = 5;
    selection.clear();
    // The range runs from the clicked record to the anchor, both included: anchor 2 and a click on
    // 5 give 5, 4, 3, 2. A click on the anchor itself leaves the selection empty, and IsSelected
    // then falls back to the current record.
    if (m_anchor >= 0 && m_anchor != index) {
      const int stepTo = m_anchor > index ? 1 : -1;
      for (int i = index;; i += stepTo) {
        selection.push_back(i);
        if (i == m_anchor) break;
      }
    } else if (m_anchor < 0) {
      m_anchor = index;
    }
    SetSelection(std::move(selection));
    return true;
  }
  if (flags == 9) {
    m_clickMode = 9;
    const auto at = std::find(selection.begin(), selection.end(), index);
    if (at != selection.end()) {
      selection.erase(at);
      // While other records remain selected, the record just taken out stays the current one; only
      // an emptied selection drops it.
      if (selection.empty()) SetCurrentIndex(-1);
      SetSelection(std::move(selection));
      return false;
    }
    selection.push_back(index);
    m_anchor = index;
    SetSelection(std::move(selection));
    return true;
  }
  m_clickMode = 1;
  m_anchor = index;
  SetSelection({index});
  return true;
}

// Rounds up so that a partly filled last row counts: 7 records in 3 columns need 3 rows, no
// records need 0.
int CBrowserIconList::RowsWanted() const {
  const int count = RecordCount();
  return (count + m_columns - 1) / m_columns;
}

// Must run after each change of the list pointer or its contents, since rows, scroll range and the
// current index are derived from the record count here. The selection is dropped because its
// indexes may now mean other records.
void CBrowserIconList::BindRecords() {
  // The current record is kept by its key when it lay inside the list bound before.
  const int oldKey = m_currentKey;
  // Compares with the count at the last binding, because RecordCount() already answers for the new
  // list.
  const bool keep = m_bound && m_current >= 0 && m_current < m_boundCount;
  m_current = -1;
  m_currentKey = -1;
  if (keep) {
    for (int i = 0; i < RecordCount(); ++i)
      if (GetItemKey(i) == oldKey) {
        m_current = i;
        m_currentKey = oldKey;
        break;
      }
  }
  m_selection.clear();
  m_bound = true;
  m_boundCount = RecordCount();
  // No real range starts at -1, so the next LoadVisibleIfChanged is certain to report.
  m_toldFirst = -1;
  m_toldLast = -2;
  // At least one column, even in a window narrower than a cell or not sized yet; other methods
  // divide by this number.
  m_columns = std::max(1, m_width / m_cell);
  m_rows = RowsWanted();
  m_hasVScroll = m_rows * m_cell > m_height;
  SetTopRow(m_top);
  m_fullRedraw = true;
}

void CBrowserIconList::SetCellSize(int size) {
  if (size <= 0) return;
  m_cell = size;
  m_fullRedraw = true;
  m_rows = 0;  // the rows are made again by the size pass
  const int width = m_width, height = m_height;
  // The old size is passed back through Resize so that one place does the layout. If no size was
  // known, Resize refuses the zeros and the new cell size waits for the first real one.
  m_width = m_height = 0;
  Resize(width, height);
}

// Limits the top row so that the last page stays full. With cells of 100, a height of 250 and 5
// rows, 2 whole rows fit and the top row can be 3 at most. It relies on m_rows being up to date.
void CBrowserIconList::SetTopRow(int row) {
  const int full = std::max(1, m_height / m_cell);
  m_top = std::clamp(row, 0, std::max(0, m_rows - full));
}

IconRect CBrowserIconList::GetCellRect(int index) const {
  // Counts from the first visible record, so it is negative above the view. Index 5 with 3 columns
  // and top row 2 gives -1, which becomes column 2 of the row just above the client area.
  const int c = index - m_top * m_columns;
  IconRect r;
  r.left = (c - FloorDiv(c, m_columns) * m_columns) * m_cell;
  r.top = FloorDiv(c, m_columns) * m_cell;
  r.right = r.left + m_cell;
  r.bottom = r.top + m_cell;
  return r;
}

int CBrowserIconList::HitTest(int x, int y) const {
  // The strip to the right of the last column belongs to no record; without this test x / m_cell
  // would run into the next row.
  if (x < 0 || y < 0 || x >= m_columns * m_cell) return -1;
  const int index = (m_top + y / m_cell) * m_columns + x / m_cell;
  return index < RecordCount() ? index : -1;
}

// Rounds up to include a row cut off at the bottom, unlike the whole rows used for scrolling: 250
// pixels with cells of 100 show 3 rows.
int CBrowserIconList::VisibleRows() const { return (m_height + m_cell - 1) / m_cell; }

void CBrowserIconList::VisibleRange(int& first, int& last) const {
  first = m_top * m_columns;
  // With 3 columns, top row 1 and 3 visible rows the range is 3 to 11, cut to the last record. An
  // empty list gives 0 to -1.
  last = std::min(m_columns * (m_top + VisibleRows()) - 1, RecordCount() - 1);
}

void CBrowserIconList::LoadVisibleRange() {
  if (!m_bound) return;
  int first = 0, last = 0;
  VisibleRange(first, last);
  // Noted before the call, so that a LoadVisibleIfChanged during or after it does not report the
  // same range again.
  m_toldFirst = first;
  m_toldLast = last;
  LoadVisible(first, last);
}

void CBrowserIconList::LoadVisibleIfChanged() {
  if (!m_bound) return;
  int first = 0, last = 0;
  VisibleRange(first, last);
  if (first != m_toldFirst || last != m_toldLast) LoadVisibleRange();
}

bool CBrowserIconList::Resize(int width, int height, bool dockBarsChanged) {
  if (width <= 0 || height <= 0) return false;
  const int oldWidth = m_width;
  m_width = width;
  m_height = height;
  // The size is already stored, so a later BindRecords can lay out with it.
  if (!m_bound) return false;

  // A full repaint still owed from before stays owed until Painted clears it.
  bool repaintAll = m_fullRedraw;
  const int columns = std::max(1, width / m_cell);
  const bool columnsChanged = columns != m_columns;
  if (columnsChanged) {
    m_columns = columns;
    repaintAll = true;
  }
  const int wanted = RowsWanted();
  if (wanted != m_rows) {
    // The last remaining row is never removed.
    m_rows = wanted < m_rows ? std::max(wanted, std::min(m_rows, 1)) : wanted;
    repaintAll = true;
  }
  // Uses the new row count, so it has to follow the row step above; SetTopRow below needs both.
  const bool scroll = m_rows * m_cell > height;
  if (scroll != m_hasVScroll) {
    m_hasVScroll = scroll;
    repaintAll = true;
  }
  if (m_cell >= m_lastDrawWidth && width < 2 * m_cell) repaintAll = true;
  if (width < m_cell && width < oldWidth) repaintAll = true;
  SetTopRow(m_top);

  // Other columns put the records into other cells, so single dirty rows mean nothing and the full
  // repaint replaces them.
  if (columnsChanged) {
    m_dirtyRows.clear();
  } else if (m_lastVisibleHeight >= 0 && height > m_lastVisibleHeight) {
    for (int y = m_lastVisibleHeight; y < height; y += m_cell) {
      const int row = m_top + y / m_cell;
      if (row < m_rows && std::find(m_dirtyRows.begin(), m_dirtyRows.end(), row) == m_dirtyRows.end())
        m_dirtyRows.push_back(row);
    }
  }
  if (dockBarsChanged) {
    m_dirtyRows.clear();
    repaintAll = true;
  }
  m_lastVisibleHeight = height;
  // Before the first paint no range is reported from here, so a series of early size changes does
  // not start loading thumbnails.
  if (repaintAll && m_drawn) LoadVisibleRange();
  if (repaintAll) m_fullRedraw = true;
  return repaintAll;
}

void CBrowserIconList::Painted() {
  m_fullRedraw = false;
  m_drawn = true;
  m_lastDrawWidth = m_width;
  m_dirtyRows.clear();
}

// An index outside the list means no current record. A valid one is scrolled into view by the
// smallest move, but LoadVisible is not told, so callers that need thumbnails follow with
// LoadVisibleRange, as HandleKey does.
void CBrowserIconList::SetCurrentIndex(int index) {
  if (index < 0 || index >= RecordCount()) {
    m_current = -1;
    m_currentKey = -1;
    return;
  }
  m_current = index;
  m_currentKey = GetItemKey(index);
  // The row of the current record comes into view.
  const int row = index / m_columns;
  // Counts whole rows only, so a row cut off at the bottom is still scrolled up: with 2 whole rows
  // from row 0, going to row 2 makes the top row 1.
  const int full = std::max(1, m_height / m_cell);
  if (row < m_top)
    SetTopRow(row);
  else if (row >= m_top + full)
    SetTopRow(row - full + 1);
}

void CBrowserIconList::SetSelection(std::vector<int> indexes) {
  // Invalid indexes are dropped, while the order of the rest is kept.
  std::erase_if(indexes, [&](int i) { return i < 0 || i >= RecordCount(); });
  m_selection = std::move(indexes);
}

bool CBrowserIconList::IsSelected(int index) const {
  if (m_selection.empty()) return index >= 0 && index == m_current;
  return std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end();
}

void CBrowserIconList::MakeOnlySelected(int index) {
  SetCurrentIndex(index);
  m_selection.clear();
  // An invalid index leaves m_current at -1, and the selection then stays empty.
  if (m_current >= 0) m_selection.push_back(m_current);
}

bool CBrowserIconList::HandleKey(int key) {
  const int count = RecordCount();
  switch (key) {
    case kKeyPageUp:
    case kKeyPageDown: {
      if (m_hasVScroll) {
        const int page = std::max(1, m_height / m_cell);
        SetTopRow(m_top + (key == kKeyPageDown ? page : -page));
        const int first = m_top * m_columns;
        // The first record of the new top row becomes current. It is in view already, so the
        // fields are set directly without SetCurrentIndex.
        if (first < count) {
          m_current = first;
          m_currentKey = GetItemKey(first);
          m_selection.assign(1, first);
        }
        LoadVisibleRange();
      } else if (m_current >= 0) {
        m_selection.assign(1, m_current);
      }
      return true;
    }
    case kKeyEnd:
    case kKeyHome:
      if (count == 0) return false;
      MakeOnlySelected(key == kKeyEnd ? count - 1 : 0);
      LoadVisibleRange();
      return true;
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
      const int step = key == kKeyLeft ? -1 : key == kKeyRight ? 1 : key == kKeyUp ? -m_columns : m_columns;
      const int next = m_current + step;
      // A move off the grid changes nothing, but the key still counts as taken. With 7 records in
      // 3 columns, Down from 4 would reach 7 and stays put. With no current record, Right reaches
      // index 0.
      if (next < 0 || next >= count) return true;
      MakeOnlySelected(next);
      LoadVisibleRange();
      return true;
    }
    default: return false;
  }
}

bool CBrowserIconList::HandleChar(char ch) {
  if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  return SelectByInitial(ch) >= 0;
}

// For an 80 by 60 picture in a cell of 100 the factor is 100 / 105, which gives 76 by 57 and, less
// 4, 72 by 53.
void CBrowserIconList::ThumbnailDrawSize(int cell, int width, int height, int& drawWidth, int& drawHeight) {
  const double factor = cell == kSmallCell    ? cell / 120.0
                        : cell == kMediumCell ? cell / 110.0
                        : cell == kLargeCell  ? cell / 105.0
                                              : cell / 100.0;
  drawWidth = int(std::lround(width * factor)) - 4;
  drawHeight = int(std::lround(height * factor)) - 4;
}

void CBrowserIconList::ThumbnailOrigin(const IconRect& cell, int drawWidth, int drawHeight, int& x, int& y) {
  x = cell.left + (cell.Width() - drawWidth) / 2;
  // Centred across, but at most 3 pixels below the top, which leaves the space underneath for the
  // caption: 72 by 53 in a cell of 100 goes to 14, 3.
  y = cell.top + std::min((cell.Height() - drawHeight) / 2, 3);
}

IconRect CBrowserIconList::CaptionRect(const IconRect& cell, bool secondLine) {
  IconRect r = cell;
  r.bottom -= secondLine ? 13 : 4;
  return r;
}

// ---- the font-style grid ----

std::string CBrowserFontIconList::GetCaption(int index) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(index) : nullptr;
  return r ? r->styleName : std::string();
}

int CBrowserFontIconList::GetItemKey(int index) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(index) : nullptr;
  return r ? r->id : -1;
}

const CDib* CBrowserFontIconList::GetThumbnail(int index) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(index) : nullptr;
  return r && r->largeThumbnail.IsValid() ? &r->largeThumbnail : nullptr;
}

bool CBrowserFontIconList::IsItemAvailable(int index) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(index) : nullptr;
  // An index without a record counts as available; only a style marked FontMissing does not.
  return !r || r->availability != FontMissing;
}

// ---- the view ----

bool CBrowserIconView::OnCommand(UINT command) {
  int hint = 0;
  switch (command) {
    case kCmdLargeIcons: hint = kHintLargeIcons; break;
    case kCmdMediumIcons: hint = kHintMediumIcons; break;
    case kCmdSmallIcons: hint = kHintSmallIcons; break;
    default: return false;
  }
  // The command is still answered while the sizes are disabled; it just has no effect.
  if (!iconSizesEnabled) return true;
  lastSizeHint = hint;
  if (m_doc) m_doc->UpdateAllViews(hint, nullptr);
  return true;
}

bool CBrowserIconView::CommandEnabled(UINT command) const {
  return (command == kCmdLargeIcons || command == kCmdMediumIcons || command == kCmdSmallIcons) && iconSizesEnabled;
}

std::string CBrowserMorventIconList::GetSecondLine(int index) const {
  const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
  if (r == nullptr || r->texts[1].empty()) return {};
  char text[32];
  // Indexes 0 to 7 give Alt + 1 to 8, and index 8 starts again at Alt + Shift + 1. SlotOfHotKey
  // reads these texts back.
  if (index < 8)
    std::snprintf(text, sizeof text, "Alt + %d", index + 1);
  else
    std::snprintf(text, sizeof text, "Alt + Shift + %d", index - 7);
  return text;
}

bool CBrowserMorventIconList::SelectByFaceName(const CMvtFont* fonts, const std::string& name) {
  if (fonts == nullptr || name.empty()) return false;
  const size_t length = std::min<size_t>(name.size(), 32);
  for (int slot = 0; slot < std::min(RecordCount(), kMorventFontSlots); ++slot) {
    const std::string& face = fonts->FaceName(slot);
    // The name only has to match the beginning of the face, so a shorter name also finds a longer
    // face; the first such slot ends the search.
    if (face.compare(0, length, name, 0, length) != 0) continue;
    if (slot == CurrentIndex()) return false;
    SetCurrentIndex(slot);
    return true;
  }
  return false;
}

int CBrowserMorventIconList::SlotOfHotKey(const std::string& text) {
  static const std::string kAlt = "Alt + ", kShift = "Alt + Shift + ";
  const auto digit = [](char c) { return c >= '1' && c <= '8' ? c - '0' : -1; };
  // Tested first, because this text also begins with the plain prefix. "Alt + Shift + 3" gives
  // slot 10. The plain form below looks at one character only and ignores what follows it.
  if (text.size() == kShift.size() + 1 && text.compare(0, kShift.size(), kShift) == 0) {
    const int n = digit(text.back());
    return n < 0 ? -1 : n + 7;
  }
  if (text.size() > kAlt.size() && text.compare(0, kAlt.size(), kAlt) == 0) {
    const int n = digit(text[kAlt.size()]);
    return n < 0 ? -1 : n - 1;
  }
  return -1;
}

void CBrowserMorventIconList::OnFontSetChanged(const CMorventFontSet& set) {
  for (int slot = 0; slot < std::min(RecordCount(), kMorventFontSlots); ++slot) {
    TaviskRecord* entry = m_list ? m_list->GetAt(slot) : nullptr;
    if (!entry) continue;
    const std::string& name = set.SlotName(slot);
    const size_t slash = name.find_last_of("/\\");
    if (slash == std::string::npos) {
      entry->texts[5].clear();
      entry->texts[1].clear();
      entry->largeThumbnail.Destroy();
      continue;
    }
    entry->texts[1] = name.substr(slash + 1);
    // An unchanged path keeps its thumbnail, so a notice about one slot does not make the others
    // draw theirs anew.
    if (entry->texts[5] != name) {
      entry->texts[5] = name;
      entry->largeThumbnail.Destroy();
    }
  }
}

bool CBrowserMorventIconList::OnFontFileChosen(CMorventFontSet& set, const std::string& path) {
  const int slot = CurrentIndex();
  TaviskRecord* entry = m_list ? m_list->GetAt(slot) : nullptr;
  if (!entry || slot >= kMorventFontSlots) return false;
  // Loading goes into a local font, so a file that cannot be read leaves both the set and the
  // entry as they were.
  CMvtFont loaded;
  if (!CMvtTransExport::MakeKestoFont(path, &loaded, slot)) return false;
  // The loader named the font for this slot; the set takes the record from slot 0 of a source.
  std::swap(loaded.Record(0), loaded.Record(slot));
  set.CopyMorventFontSlot(slot, loaded);
  std::memcpy(set.Palette(), loaded.Palette(), kMorventPaletteSize);
  entry->texts[5] = path;
  const size_t slash = path.find_last_of("/\\");
  entry->texts[1] = slash == std::string::npos ? path : path.substr(slash + 1);
  // Dropped even for the same path, so that the next RequestThumbnails makes a picture of what was
  // just loaded.
  entry->largeThumbnail.Destroy();
  return true;
}

bool CBrowserMorventIconList::BuildMenu(int index, const CMorventFontSet* set, CBrowserPopupMenu& menu) const {
  const TaviskRecord* entry = m_list ? m_list->GetAt(index) : nullptr;
  if (!entry || !set) return false;
  menu.AddCommand(kCmdBrowseForFonts, "&Browse For Fonts...");
  menu.AddCommand(kCmdDeleteMorventFont, "&Delete Morvent Font");
  menu.AddCommand(kCmdCustomFontEditor, "&Custom Font Editor");
  const std::string& path = entry->texts[5];
  if (path.empty()) return true;
  menu.AddSeparator();
  menu.AddInfoItem("Font File", path);
  // The slot limit is tested before the set is asked, so an entry past the last slot ends up as
  // UNAVAILABLE.
  const tag_font_memory* font = index < kMorventFontSlots && set->SlotHoldsFont(index) ? &set->Fonts().Record(index) : nullptr;
  if (font && font->font) {
    menu.AddInfoItem("Typeface", font->displayName);
    menu.AddInfoItem("Name 1", font->name);
    menu.AddInfoItem("Name 2", font->familyName);
  } else {
    menu.AddInfoItem("UNAVAILABLE", "");
  }
  return true;
}

bool CBrowserMorventIconList::ClearEntry(int index) {
  TaviskRecord* entry = m_list ? m_list->GetAt(index) : nullptr;
  if (!entry) return false;
  entry->texts[5].clear();
  entry->texts[1].clear();
  entry->largeThumbnail.Destroy();
  return true;
}

std::vector<std::string> CBrowserMorventIconList::DragNames(int index) const {
  const TaviskRecord* entry = m_list ? m_list->GetAt(index) : nullptr;
  if (!entry || entry->texts[5].empty()) return {};
  return {entry->texts[5]};
}

bool CBrowserMorventIconList::OnThumbnailReady(WPARAM image, LPARAM param) {
  if ((param & 0xFFFF) != m_thumbnailGeneration) return false;
  TaviskRecord* entry = m_list ? m_list->GetAt(int(param >> 16 & 0xFFFF)) : nullptr;
  const auto* picture = reinterpret_cast<const CDib*>(image);
  if (!entry || !picture || !picture->IsValid()) return false;
  const int longer = std::max(picture->Width(), picture->Height());
  CDib thumbnail = *picture;
  // Scales the longer side to kThumbnailSide and keeps the proportions: at 80, a 160 by 100
  // picture becomes 80 by 50. The lower limit of 1 keeps a very thin picture from vanishing.
  const int width = std::max(1, int(std::lround(double(kThumbnailSide) * picture->Width() / longer)));
  const int height = std::max(1, int(std::lround(double(kThumbnailSide) * picture->Height() / longer)));
  if ((width != picture->Width() || height != picture->Height()) && !thumbnail.StretchDib(width, height)) return false;
  entry->largeThumbnail = std::move(thumbnail);
  return true;
}

int CBrowserMorventIconList::RequestThumbnails(const CMorventFontSet& set, const ThumbnailPost& post) {
  const int generation = NextThumbnailGeneration();
  int made = 0;
  for (int slot = 0; slot < std::min(RecordCount(), kMorventFontSlots); ++slot) {
    const TaviskRecord* entry = m_list ? m_list->GetAt(slot) : nullptr;
    if (!entry || entry->texts[5].empty() || entry->largeThumbnail.IsValid()) continue;
    auto picture = std::make_unique<CDib>();
    if (!MakeMorventSlotThumbnail(set, slot, *picture)) continue;
    // The address is taken before the move below, which leaves the pointer empty; arguments of one
    // call have no fixed order of evaluation.
    const WPARAM image = reinterpret_cast<WPARAM>(picture.get());
    if (post) post(image, (LPARAM(slot) << 16) | LPARAM(generation & 0xFFFF), ParamBlock(std::move(picture)));
    ++made;
  }
  return made;
}

// ---- the Tavisk grids ----

CBrowserTaviskIconList::CBrowserTaviskIconList() { SetServerKind(0, "StopTaviskThread"); }

CBrowserTaviskIconList::~CBrowserTaviskIconList() {
  // The job carries the event handle, so the worker is stopped before the handle is closed.
  StopThumbnailWorker();
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
  m_cache.Clear();
}

void CBrowserTaviskIconList::SetServerKind(int kind, const char* stopEventName) {
  StopThumbnailWorker();
  m_serverKind = kind;
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
  // Named, so all lists of one kind share it.
  m_stopEvent = CreateEventA(nullptr, TRUE, FALSE, stopEventName);
}

void CBrowserTaviskIconList::SetRecordList(const CTaviskList* list) {
  // The records of the list before may be gone: the worker's slots and its posts no longer apply.
  StopThumbnailWorker();
  // The base method is not virtual, so a call through the base type would skip stopping the worker
  // and loading the new range.
  CBrowserServerIconList::SetRecordList(list);
  LoadVisibleRange();
}

int CBrowserTaviskIconList::SelectByInitial(char ch) {
  const int count = RecordCount();
  if (count == 0) return -1;
  const char wanted = char(std::toupper(static_cast<unsigned char>(ch)));
  const int start = CurrentIndex();
  for (int step = 1; step <= count; ++step) {
    const int i = (start + step + count) % count;
    const std::string& name = m_list->GetAt(i)->texts[1];
    if (name.empty() || std::toupper(static_cast<unsigned char>(name[0])) != wanted) continue;
    SetCurrentIndex(i);
    // The empty selection makes the current record count as the selected one.
    SetSelection({});
    LoadVisibleRange();
    return i;
  }
  return -1;
}

bool CBrowserTaviskIconList::WorkerRunning() const {
  // The handle remains after the worker has ended by itself, so it takes a wait without delay to
  // tell whether it still runs.
  return m_thread != nullptr && WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0;
}

// Records out of view give their bitmaps to the cache, visible ones take theirs back, and a worker
// fetches the rest. With 10 records and 3 to 8 visible, 2, 1, 0 and then 9 go to the cache.
void CBrowserTaviskIconList::LoadVisible(int first, int last) {
  const int count = RecordCount();
  if (count == 0) return;
  last = std::min(last, count - 1);
  if (first > last) first = 0;
  for (int i = first - 1; i >= 0; --i) m_cache.CacheItemBitmap(*m_list->GetAt(i));
  for (int i = count - 1; i > last; --i) m_cache.CacheItemBitmap(*m_list->GetAt(i));
  std::vector<int> missing;
  for (int i = first; i <= last; ++i) {
    TaviskRecord& record = *m_list->GetAt(i);
    if (record.largeThumbnail.IsValid()) continue;
    if (m_cache.TakeCachedBitmap(record))
      Invalidate(i);
    else
      missing.push_back(i);
  }
  // A worker already running is left alone when nothing is missing, and its posts stay valid.
  if (missing.empty()) return;
  StopThumbnailWorker();
  // A new job each run: a worker that would not stop keeps the one it reads.
  auto job = std::make_shared<TaviskThumbnailJob>();
  // One job holds at most kMaxSlots records; those beyond are not asked for in this run.
  job->count = std::min(int(missing.size()), TaviskThumbnailJob::kMaxSlots);
  for (int slot = 0; slot < job->count; ++slot) {
    const int index = missing[size_t(slot)];
    job->still[size_t(slot)] = TaviskStillNumber(m_list->GetAt(index)->texts[1]);
    job->index[size_t(slot)] = index;
  }
  job->serverKind = m_serverKind;
  // Read after StopThumbnailWorker raised it; an earlier value would make every post of this job
  // stale.
  job->generation = m_generation;
  job->stopEvent = m_stopEvent;
  job->post = m_post;
  m_job = job;
  // The lambda shares ownership of the job, so the job outlives m_job being replaced for as long
  // as the worker uses it.
  m_thread = CreateWorkerThread([job] { return TaviskThumbnailWorker(*job); }, true, THREAD_PRIORITY_BELOW_NORMAL);
  if (m_thread != nullptr) ResumeThread(m_thread);
}

void CBrowserTaviskIconList::StopThumbnailWorker() {
  // Raised even without a thread, because posts of a worker that has ended may still be waiting.
  ++m_generation;
  if (m_thread == nullptr) return;
  StopWorkerThread(m_thread, m_stopEvent, 15000);
  // A worker that would not stop may still finish a slot: it posts nothing any more.
  m_job->Detach();
  // Others waiting for the Tavisk interface go on, even if the worker ended while holding it.
  CTaviskFile::m_readyEvent.Set();
  // Only after the worker was told to stop; a signal left set would also meet the next worker.
  ResetEvent(m_stopEvent);
  CloseHandle(m_thread);
  m_thread = nullptr;
}

LRESULT CBrowserTaviskIconList::OnThumbnailReady(WPARAM image, LPARAM param) {
  // The message has room for 16 bits of the generation, while m_generation keeps counting, so both
  // sides are masked: 65537 travels as 1.
  if ((param & 0xFFFF) != (m_generation & 0xFFFF)) return 0;
  const int index = int(param >> 16);
  // The index is checked again because it comes from a message, not from the list as it is now.
  if (index < 0 || index >= RecordCount() || image == 0) return 0;
  ImageToBitmap(*reinterpret_cast<const CDib*>(image), &m_list->GetAt(index)->largeThumbnail);
  Invalidate(index);
  return 1;
}

}  // namespace kesto
