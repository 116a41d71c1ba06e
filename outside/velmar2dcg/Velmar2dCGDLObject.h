#pragma once
// The display-list object of a text window: the text calls of the engine. It owns the element list
// (the free text and the template fields), routes typing to the active field, records undo steps and
// searches the text.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/MyElementRow.h"

class CVelmar2dCGDLObject {
public:
  // Edit codes of undo steps (the text window names its steps by them).
  enum EditCode {
    ecTyping = 1,
    ecDelete = 2,
    ecPaste = 3,
    ecSetText = 4,
    ecFont = 5,
    ecJustify = 6,
    ecPicture = 7,
    ecTemplate = 9,
    ecTemplatesToText = 64,  // named "change template" on the undo list
    ecReplace = 36,
    ecReplaceAll = 38,
    ecErase = 40,
    ecSwapRows = 41,
    ecAddRow = 19,
    ecDeleteRow = 20,
    ecShiftRow = 33,
    ecSqueezeRow = 42,
    ecSqueezeWordRight = 43,
    ecSqueezeWordLeft = 44,
    ecInsertRowTab = 52,
    ecTabKey = 59,
    ecSwapRowPriorities = 63,
    ecExpandRow = 66,
    ecSpelling = 60,
  };
  // Pixels a shift or squeeze moves by, and how much farther a super shift goes.
  static constexpr int kShiftStep = 1;
  static constexpr int kSuperShiftFactor = 10;
  // Where a search goes on: a region and a place in it.
  struct SearchPos {
    int region = 0;
    CLegacyRowBased::Pos pos;
  };

  CVelmar2dCGDLObject();
  CVelmar2dCGDLObject(const CVelmar2dCGDLObject&) = delete;
  CVelmar2dCGDLObject& operator=(const CVelmar2dCGDLObject&) = delete;

  CMyElementOL& Elements() { return m_elements; }
  const CMyElementOL& Elements() const { return m_elements; }
  // The region typing goes to: the active template field, else the free text.
  CLegacyRowBased& Active();

  // ---- text ----
  // Replace the whole text, or the text of one row (row >= 0). ANSI texts are Windows-1252.
  void SetText(const char* text, int row = -1);
  void SetWideText(const char16_t* text, int row = -1);
  // Insert at the caret (replacing the selection); 13 ends a row, 9 is a tab.
  void AddWideText(const char16_t* text);
  void AddText(const char* text);
  std::u16string GetWideText() const;  // the free text
  void BackSpace();
  void Delete();

  // ---- style ----
  void SetFont(const LOGFONTA& font);  // for the text that follows
  void SetEff(const EFFPAR& eff);
  const LOGFONTA& GetFont() { return Active().CurrentStyle()->m_Font; }
  const EFFPAR& GetEff() { return Active().CurrentStyle()->m_Eff; }
  // The current font and effect for the selection (or the whole active text).
  void ChangeFont();
  void SetFontEffectData(const LOGFONTA& font, const EFFPAR& eff);
  // Every character, in every region, whose style has the identity `guid` takes the font and effect
  // record (the region defaults too); one undo step per region changed. The number of steps logged.
  int ReplaceFontByGUID(const BYTE guid[16], const LOGFONTA& font, const EFFPAR& eff);
  void RowJustifyEx(int justification, int flag);

  // ---- caret and selection ----
  void SelAll();
  void SelectToEnd();
  void SelectRow();
  void ClearSelection();
  bool HasSelection();
  std::u16string GetSelectedText();
  bool DeleteSelection();
  void CursorUpDown(bool down, bool clearSelection);
  // The mouse in the window's pixels: a button down places the caret at the point (a press in a template
  // field makes it active; `extend` extends the selection), a move with the button held extends the
  // selection to the point, the button up ends the drag.
  void MouseDown(int x, int y, bool extend);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  // A double click selects the word under the point (in the region that holds it).
  bool OnLButtonDblClk(int x, int y);
  bool IsMouseDragging() const { return m_mouseDragging; }
  void CursorLeftRight(bool right, bool extend);
  void CtrlHomeCursor();
  void CtrlEndCursor();
  int RowCount();
  // Swaps the caret's row with the row above (rows > 0) or below (rows < 0); true when the text changed.
  bool SwapRows(int rows);
  // ---- row, word and tab edits of the caret's row; each is one undo step when it changed something ----
  // Shifts the caret's row by (dx, dy) pixels (y down); `lock` takes the rows after it along.
  bool ShiftRow(int dx, int dy, bool lock);
  // Squeeze (narrower) and expand (wider) the word at the caret or the caret's row.
  bool SqueezeWordLeft();
  bool SqueezeWordRight();
  bool SqueezeRow();
  bool ExpandRow();
  bool InsertRow();
  bool DeleteRow();
  bool DeleteToEndOfRow();
  // The caret to the previous (0) or next (1) word start; no undo step.
  bool GotoPrevNextWord(int direction);
  // A tab character at the caret.
  bool InsertTabKey();
  // A tab stop of the caret's row at the caret.
  bool InsertRowTab();
  // The 0-based tab stop of the caret's row nearest to x (within half a tab spacing), -1 when none.
  int SelectRowTab(int x);
  // The caret behind the next or previous tab of its row; no undo step.
  bool OnRowTab();
  bool OnReverseRowTab();
  int CurrentRowTab();
  // Swaps the priority field of the caret's row with the nearest row above (up) or below with one.
  bool SwapRowPriorities(bool up);
  // Every tab stop of the other rows at the position of the row's tab `tab` takes its alignment.
  bool SetAlike(int row, int tab);
  // The settings of a row of the active region (justification, shift, spacing, priority field) as one
  // step; false when the row does not exist or nothing changed.
  struct RowSettings {
    int32_t justification = 0, shiftX = 0, shiftY = 0, spacing = 0;
    int32_t priority[2] = {-1, -1};
  };
  bool GetRowSettings(int row, RowSettings& out);
  bool SetRowSettings(int row, const RowSettings& settings);
  // A tab stop of a row takes new settings; with `alike`, so does every stop of the other rows at its old
  // position (tab column mode). One step; false when nothing changed.
  bool SetRowTab(int row, int tab, const RowTab& settings, bool alike);
  // The current style becomes the style of the element at the caret; false when there is none.
  bool PickupColorFontProperties();
  // The current style goes onto the selection; false without a selection.
  bool SetColorFontProperties();
  // True once after an edit that put a new record on the undo list (a merged typing step does not).
  bool EntryAddedToUndoList() { return std::exchange(m_entryAdded, false); }

  // A copy of a row of the active region, for the caller to own.
  std::unique_ptr<CMyElementRow> GetRow(int row);
  // The first live element of a row whose right edge lies at or after x, or null.
  ElementPtr FindNextRowCharacter(int row, double x);

  // ---- the free text's rows as the Morvent exchange numbers them: a row id is the row index + 1 ----
  int GetNumberOfRows();
  // The row ids in order (1 to the number of rows); returns their count.
  int GetAllRowIdx(std::vector<int>& ids);
  // The caret goes to x on the row with that id of the free text (typing leaves the template fields);
  // false, moving nothing, for a row the text does not have.
  bool _SetCaret(int rowId, double x);
  // The caret goes before the element, in the region that holds it (which becomes active), and the
  // element's style becomes the current style; false when no region holds it as a live entry.
  bool _SetProperties(const ElementPtr& element);
  // The template field that the next NextTemplate goes to (1 to TemplateCount); false for another.
  bool SetNextLegacyFld(int index);

  // ---- embedded pictures, Morvent characters, blur ----
  // Inserts a picture element (kind 1 image, 9 flipbook, 10 movie) at the caret; returns its id.
  uint32_t AddBmp(int kind, void* object, int width, int height, const std::string& name = {});
  uint32_t AddMorvent(int flags, char16_t code);
  int CreateBlur(int size, bool rowScope, bool templateScope);

  // ---- template fields ----
  int AddTemplate(const RECT& rect, int number);
  bool RemoveTemplate(int index);
  int TemplateCount() const { return m_elements.GetNumberOfTextRegions() - 1; }
  bool InTemplate() const { return m_activeRegion > 0; }
  // The active field, or null when typing goes to the free text.
  CLegacyRowBased* ActiveTemplate();
  void SetActiveTemplate(int index);  // 0 leaves the fields
  // The next field after the active one, wrapping round; false without fields.
  bool NextTemplate();
  void SelectTemplate(int index, bool selected);
  const std::set<int>& SelectedTemplates() const { return m_selectedTemplates; }
  void AlignTemplatesLeft();
  void AlignTemplatesRight();
  void AlignTemplatesTop();
  void AlignTemplatesBottom();
  // Widens (or narrows) every field by dx pixels, keeping its left edge.
  void ResizeTemplatesWidth(int dx);
  // The selected fields take the width of the active field (of the first selected one while typing
  // goes to the free text).
  void ResizeTemplatesWidth();
  // Numbers the fields start + 1, start + 2, ... in their order; the last number given (start without
  // fields), from which the next window numbers on.
  int RenumberTemplates(int start = 0);
  // "Delete Templates/Leave Text": every template field becomes plain text. Each field's rows follow
  // the free text in field order, as they stand (characters, styles, row settings); empty fields add
  // nothing; the fields go. One undo step (ecTemplatesToText) gives the fields back as they were.
  // False without fields.
  bool ConvertTemplatesToFreeForm();

  // ---- find and replace (report codes of CLegacyRowBased::FindReport) ----
  int Find(const std::u16string& what, SearchPos& pos, bool matchCase, bool wholeWord);
  int Replace(const std::u16string& what, const std::u16string& with, SearchPos& pos, bool matchCase, bool wholeWord);
  int ReplaceAll(const std::u16string& what, const std::u16string& with, bool matchCase, bool wholeWord);

  // ---- spelling ----
  // Replaces the text of a region between two places with `with` (one undo step of ecSpelling); the
  // caret ends after the new text. False for a region or place the window does not have.
  bool ReplaceRange(int region, CLegacyRowBased::Pos from, CLegacyRowBased::Pos to, const std::u16string& with);
  // Folds the undo steps since `index` (an UndoEventIndex from before them) of one region into one step
  // of `code`; true when there was at least one.
  bool MergeUndoSince(int index, int code);

  // ---- erase ----
  // Erases the text of every region (entries kept, tagged with the new generation).
  int EraseAllText();

  // ---- undo ----
  bool Undo();
  bool Redo();
  bool CanUndo() const { return m_undoNext > 0; }
  bool CanRedo() const { return m_undoNext < int(m_undo.size()); }
  // Index of the next undo step, after dropping records that no longer apply.
  int UndoEventIndex() const { return m_undoNext; }
  // Drops the oldest undo record (the caller's undo list shrank by one).
  void DeleteUndoEvent();
  int LastEditCode() const { return m_undoNext > 0 ? m_undo[m_undoNext - 1].code : 0; }
  static constexpr int kMaxUndo = 200;

  void Layout();
  bool m_bInsertMode = true;  // false: typing overwrites

private:
  struct UndoRecord {
    int code;
    int region;
    CLegacyRowBased::Snapshot before, after;
    // A step that changed the fields themselves: the region lists around it (empty otherwise).
    std::vector<std::shared_ptr<CLegacyRowBased>> regionsBefore, regionsAfter;
  };
  void PushUndo(UndoRecord record);
  template <class Fn>
  void Edit(int code, Fn&& fn);
  // An edit whose function reports whether it changed something; nothing changed: no undo step.
  template <class Fn>
  bool EditIf(int code, Fn&& fn);
  bool HasMatchFrom(int firstRegion, const std::u16string& what, bool matchCase, bool wholeWord);
  CLegacyRowBased* Region(int index) { return m_elements.GetTextRegionPtr(index); }

  CMyElementOL m_elements;
  int m_activeRegion = 0;
  int m_nextField = 0;  // set by SetNextLegacyFld, taken by NextTemplate
  std::set<int> m_selectedTemplates;
  std::vector<UndoRecord> m_undo;
  int m_undoNext = 0;
  bool m_mouseDragging = false;
  bool m_entryAdded = false;
};
