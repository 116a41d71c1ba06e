#pragma once
// A row-based text region: the whole text of a text window, or one template field of it. It owns the
// text (paragraphs of entries), the caret and selection, the region's default and current style, its
// template settings and background, and lays its rows out with justification, word wrap and
// size-to-fit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/velmar2dcg/LegacyRow.h"
#include "platform/WinTypes.h"

class CMyElementOL;
class CDioTlsData;

// The settings a template field carries.
struct TemplateSettings {
  int32_t m_Justification = 1;
  int32_t m_TemplateId = 0;
  int32_t m_Lines = 1;
  int32_t m_Priority = 0;
  bool m_bSizeToFit = false;
  bool m_bWordWrap = false;
  bool m_bAutoErase = false;
  bool m_bNumericOnly = false;
  bool m_bCapitalsOnly = false;
  bool m_bAllowRemote = true;
  bool m_bAllowExternal = true;
};

class CLegacyRowBased;
// Switches the automatic follow spacing of a region's rows.
void SetAutoFollowSpacing(CLegacyRowBased* region, bool on, bool relayout);

class CLegacyRowBased {
public:
  // A caret place: paragraph and entry index inside it (erased entries counted).
  struct Pos {
    int para = 0;
    int index = 0;
    auto operator<=>(const Pos&) const = default;
  };
  struct Snapshot {
    std::vector<Paragraph> paras;
    Pos caret, anchor;
    bool selecting = false;
    StylePtr defaultStyle, currentStyle;
  };
  // What Find and Replace report.
  enum FindReport { frNone = 0, frFound = 1, frFoundLast = 2, frReplaced = 3, frReplacedLast = 4 };

  CLegacyRowBased(CMyElementOL* owner, int number, const RECT& rect, StylePtr defaultStyle);

  // ---- text ----
  // Replaces the whole text; character 13 ends a row, 9 is a tab. Flag 1 keeps the current style of the
  // caret for the new text, 0 takes the region's default style.
  void SetText(const std::u16string& text, int flag = 0);
  // Inserts at the caret, replacing the selection.
  void InsertText(const std::u16string& text);
  void InsertElement(const ElementPtr& element);
  bool DeleteSelection();
  void BackSpace();
  void DeleteForward();
  std::u16string GetText() const;  // rows joined with 13
  std::u16string GetSelectedText() const;
  bool IsEmpty() const;
  int LiveCount() const;

  // ---- rows ----
  int RowCount() const { return int(m_rows.size()); }
  CLegacyRow* GetRow(int index);
  const CLegacyRow* GetRow(int index) const;
  const std::vector<CLegacyRow>& Rows() const { return m_rows; }
  const std::vector<Paragraph>& Paragraphs() const { return m_paras; }
  // The index-th live element of the text that is a character, or null.
  CMyCharObj* GetCharacter(int index) const;
  // The index-th live element of the text, counted across the rows in order (any kind), or null.
  ElementPtr GetEntryElement(int index);
  // The text in reading order: the laid-out rows joined with 13; within a row the runs of left-to-right
  // codes keep their order and right-to-left codes are read from the row's end back; leading and
  // trailing spaces of the whole text are removed.
  std::u16string GetReadingOrderText();
  // The live element whose box holds the point (in the region's pixels), or null.
  ElementPtr HitElement(double x, double y);
  // The laid-out row that holds an element as a live entry, or null.
  const CLegacyRow* RowOfElement(const CMyElementObj* element);

  // ---- caret and selection ----
  void SetCaret(int row, int column, bool extend = false);
  void GetCaret(int& row, int& column) const;
  Pos Caret() const { return m_caret; }
  void SetCaretPos(Pos pos, bool extend = false);
  // Selects [from, to) whatever the shift override says.
  void Select(Pos from, Pos to);
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveUpDown(bool down, bool extend);
  void MoveHome(bool extend);
  void MoveEnd(bool extend);
  void MoveTextStart(bool extend);
  void MoveTextEnd(bool extend);
  void SelectAll();
  // Selects the word that holds a place (the word before it when it stands right after one); false
  // when no word touches the place.
  bool SelectWordAt(Pos pos);
  void SelectRow();
  void SelectToEnd();
  void ClearSelection();
  bool HasSelection() const { return m_selecting && m_anchor != m_caret; }
  void GetSelection(Pos& from, Pos& to) const;
  // The caret place for a point in the region's pixels: before the character whose left half holds x,
  // after it in its right half, on the row that holds y (else the nearest row above or below).
  Pos PosAtPoint(double x, double y);
  // The element before the caret (or after it at the start of a paragraph), or null.
  ElementPtr CurrentElement() const;

  // ---- style ----
  const StylePtr& DefaultStyle() const { return m_defaultStyle; }
  const StylePtr& CurrentStyle() const { return m_currentStyle; }
  void SetCurrentStyle(StylePtr style) { m_currentStyle = std::move(style); }
  // New default style; text that had the old default takes the new one.
  void ChangeDefaultFont(const LOGFONTA& font, const EFFPAR& eff);
  // The style for the selection, or for the whole text when nothing is selected; also the current style.
  void ApplyStyle(const StylePtr& style);
  // Face colour and font of the current style (the colour leaves the font alone when font is null).
  void SetColorFontProperties(COLORREF faceColour, const LOGFONTA* font);
  // Justification of the caret's paragraph (or of every paragraph the selection touches).
  void Justify(int justification);
  // The justification of the caret's paragraph (0 when the region has none).
  int CaretJustification() const;
  // Swaps the caret's row (paragraph) with the one above (direction > 0) or below (direction < 0); the
  // caret goes with its row. False when there is no such neighbour.
  bool SwapRows(int direction);
  // The caret's paragraph (hard row); every row operation below works on it.
  int CaretRow() const { return m_caret.para; }
  Paragraph* GetParagraph(int index) { return index >= 0 && index < int(m_paras.size()) ? &m_paras[index] : nullptr; }
  // Shifts the caret's row by (dx, dy) pixels; with `following`, the rows after it move too.
  bool ShiftRow(int dx, int dy, bool following);
  // Adds `delta` pixels of spacing to every character of the caret's row, or to the word at the caret.
  bool SqueezeRow(int delta);
  bool SqueezeWord(int delta);
  // A new empty row after the caret's row (the caret goes onto it); false when a field's row limit is met.
  bool InsertRowAfterCaret();
  // Removes the caret's row; false when it is the only row and empty.
  bool DeleteCaretRow();
  // Deletes from the caret to the end of its row; false when nothing follows the caret.
  bool DeleteToEndOfRow();
  // The caret to the start of the previous (forward false) or next word; false when it cannot move.
  bool GotoWord(bool forward);
  // The caret's x within its row, pixels from the row's start (laid out).
  double CaretRowX();
  // Swaps the priority field of the caret's row with the nearest row above (up) or below that has one.
  bool SwapRowPriorities(bool up);
  // The caret's row's tab stop at x; tab stops after the caret.
  bool InsertRowTab(int position, int alignment);
  // Moves the caret behind the next (or previous) tab entry of its row; false when there is none.
  bool MoveToRowTab(bool forward);
  // The 0-based index in its row's tab stops of the tab entry at or before the caret, -1 when none.
  int CaretTabIndex();
  // Places the region's text from another row of the same region.
  void RelayoutRow(int row) { (void)row; m_dirty = true; }

  // ---- layout ----
  void ResizeWindow(const RECT& rect);
  const RECT& GetRect() const { return m_rect; }
  RECT BoundingBox() const;
  bool IsSizeToFit() const { return m_Settings.m_bSizeToFit; }
  void SetSizeToFit(bool on);
  void SetWordWrap(bool on);
  // Applies a whole template settings record: size-to-fit wins over word wrap, every row takes the
  // record's justification, and the region is laid out again at its next use.
  void UpdateLegacy2D(const TemplateSettings& settings);
  // Lays the rows out when a change asked for it.
  void UpdateIfNeeded();
  void Layout();
  void Invalidate() { m_dirty = true; }
  // Grows with every layout: the rows, their elements or their places may have changed.
  uint32_t LayoutGeneration() const { return m_layoutGeneration; }

  // ---- find and replace ----
  // Finds `what` from `from` on; on a match selects it, moves `from` past it and reports frFound, or
  // frFoundLast when no further match follows. frNone when nothing is found.
  int Find(const std::u16string& what, Pos& from, bool matchCase, bool wholeWord);
  // With the match at the selection: replaces it and selects the next match (frReplaced), or reports
  // frReplacedLast when none follows. Otherwise finds the next match as Find does.
  int Replace(const std::u16string& what, const std::u16string& with, Pos& from, bool matchCase, bool wholeWord);
  int ReplaceAll(const std::u16string& what, const std::u16string& with, bool matchCase, bool wholeWord);

  // ---- erase generations ----
  // Tags every live entry with `generation` (the window's new erase generation).
  int EraseAll(uint16_t generation);

  // Blurred twins of the characters (all, or the caret's row), drawn under them; returns how many.
  int CreateBlur(int size, bool rowOnly);
  const std::vector<ElementPtr>& BlurCopies() const { return m_blurCopies; }

  // ---- undo ----
  Snapshot TakeSnapshot() const;
  void Restore(const Snapshot& snapshot);

  // ---- members the system reads and writes ----
  TemplateSettings m_Settings;
  std::string m_Name;
  int m_nNumber;  // template field number, -1 for none
  BYTE m_PropertyGUID[16] = {};
  void* m_pNameSpaceMap = nullptr;  // custom properties of the field (the system's)
  int m_nBkgMode = 0;               // 0 none, 2 and 3 a background, 4 an image
  void* m_pBkgObject = nullptr;     // not owned
  CDioTlsData* m_pThreadData = nullptr;
  CDioTlsData* m_pThreadUpdate = nullptr;
  // The field's database link: its text comes from a column of a database row. The three names hold
  // at most kDBLinkTextMax characters; the settings word packs the enabled switch (byte 0), a further
  // setting (byte 1), the decimal places (byte 2) and whether they are set (byte 3).
  struct DBLink {
    static constexpr size_t kDBLinkTextMax = 79;
    std::string dataSource, table, field;
    int32_t recordNumber = 1;
    int32_t settings = 0;
  };
  DBLink m_DBLink;
  // Scripts read the field's rectangle as its template rectangle joined with its text (on) or as its
  // text alone.
  int32_t m_nUseTemplateRect = 0;
  // Rows follow each other by their own tallest entry (on), or all take the default style's height.
  bool m_bAutoFollowSpacing = true;
  // What the template bar keeps of the field besides its settings: the lines offered as its default
  // content, the auto-follow amount (-1 without auto follow) and the keyboard layout it is typed in
  // (0 for none).
  static constexpr uint32_t kDefaultContentMax = 999;
  std::vector<std::string> m_DefaultContent;
  int32_t m_nAutoFollow = -1;
  uint32_t m_nInputLanguage = 0;
  int32_t m_nInsertSetting = 0;     // read while inserting; the erase undo holds it at 0
  // A field translated from a Morvent message keeps what its record gave beyond the style: bit 0 one
  // of its options, the third byte a font slot (16 and up) and the top byte a colour that the export
  // writes in place of those of the style.
  uint32_t m_nMvtAttributes = 0;
  bool m_bOverwrite = false;

  // Per-thread data of the field's drawing: installs a block and gives back the one it replaces.
  CDioTlsData* SetTlsData(CDioTlsData* data);
  void SetTLSUpdate(CDioTlsData* data, bool release);

  std::string PropertyGUID() const;  // as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
  CMyElementOL* Owner() const { return m_pOwner; }
  uint16_t EraseGeneration() const;

  // Shift keys do not extend the selection while set (remote-control typing).
  static bool M_bShiftOverride;

private:
  friend class CLegacyRow;
  struct Flat;  // the text as one string with a map back to places

  ElementPtr MakeElement(char16_t code, const StylePtr& style);
  void InsertEntries(std::vector<CLegacyRowEntry> entries, std::vector<Paragraph> breaks);
  void InsertTextAt(const std::u16string& text);
  void InsertTextEntries(const std::u16string& text);
  bool ReadsRightToLeft(const std::u16string& text) const;
  Pos PassRightToLeftRun(Pos p);
  static std::u16string AsShown(const std::u16string& text);
  void InsertReplacement(const std::u16string& with);
  void EraseRange(Pos from, Pos to);
  Pos Normalise(Pos p) const;
  Pos NextLive(Pos p) const;
  Pos PrevLive(Pos p) const;
  int RowOf(Pos p) const;
  bool Live(const CLegacyRowEntry& e) const;
  Flat Flatten() const;
  void MoveTo(Pos p, bool extend);
  double Advance(const CLegacyRowEntry& e, double x, const Paragraph& para) const;
  void LayoutParagraph(int para, double& y);
  void PlaceRow(CLegacyRow& row, double y);

  CMyElementOL* m_pOwner;
  RECT m_rect;
  StylePtr m_defaultStyle;
  StylePtr m_currentStyle;
  std::vector<Paragraph> m_paras;
  std::vector<CLegacyRow> m_rows;
  Pos m_caret, m_anchor;
  bool m_selecting = false;
  bool m_dirty = true;
  Pos m_rightToLeftHold{-1, -1};  // where right-to-left typing left the caret
  uint32_t m_layoutGeneration = 0;
  std::vector<ElementPtr> m_blurCopies;
};
