#pragma once
// The in-place editors the grid opens over a text cell: free text (FILE NAME), digits (PARAMETER,
// SPEED, and GPI inputs on GPI lines), the loop parameter "000,000" and a timecode "00:00:00:00"
// checked against the frame rate. Each is a model of the edit control's text, caret and selection;
// the thin Qt view feeds it keys and characters and shows its text. An editor talks to the grid with
// the grid's private messages (0x7E9 text, 0x7F1 Enter, 0x7F2-0x7F5 moves, 0x7FC the GPI-line
// question) and takes 0x7E8-0x7EB on its own receiver.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

// The messages the grid sends an editor.
namespace pledit {
constexpr UINT kFieldText = 0x7E8;    // lParam: the field's std::string
constexpr UINT kClickPoint = 0x7E9;   // lParam: a POINT in the editor's client coordinates
constexpr UINT kLimitText = 0x7EA;    // lParam: the length limit, 0 for none
constexpr UINT kFramesPerSecond = 0x7EB;
constexpr int kControlId = 999;
}  // namespace pledit

class CPlayListPopupEdit {
public:
  CPlayListPopupEdit();
  virtual ~CPlayListPopupEdit();
  CPlayListPopupEdit(const CPlayListPopupEdit&) = delete;
  CPlayListPopupEdit& operator=(const CPlayListPopupEdit&) = delete;

  virtual const char* ClassName() const;

  // The grid the editor reports to and the cell it edits; the editor's own receiver joins the hub.
  void Attach(MessageHub* hub, ReceiverId grid, int32_t row, int32_t columnId);
  ReceiverId GetReceiver() const { return m_receiver; }
  int32_t Row() const { return m_row; }
  int32_t ColumnId() const { return m_columnId; }
  bool SelfDestroy() const { return m_selfDestroy; }
  void SetSelfDestroy(bool on) { m_selfDestroy = on; }

  // ---- from the grid ----
  // 0x7E8: the field's own text; the formatted editors fill an empty one with their blank form.
  virtual void SetFieldText(std::string* field);
  // 0x7E9: a click at a character position; the position the caret goes to.
  virtual int32_t AdjustClickPosition(int32_t position) const { return position; }
  // 0x7EA: the length limit (0: none).
  virtual void SetLimit(size_t limit) { m_limit = limit; }
  // 0x7EB
  virtual void SetFramesPerSecond(int32_t fps) { (void)fps; }
  size_t Limit() const { return m_limit; }

  // ---- the edit control's state, kept in step with the view ----
  const std::string& Text() const { return m_text; }
  void SetText(const std::string& text);
  int32_t Caret() const { return m_caret; }
  bool HasSelection() const { return m_selStart != m_selEnd; }
  int32_t SelectionStart() const { return std::min(m_selStart, m_selEnd); }
  int32_t SelectionEnd() const { return std::max(m_selStart, m_selEnd); }
  void SetCaret(int32_t caret);
  void SetSelection(int32_t start, int32_t end);
  void SelectAll() { SetSelection(0, int32_t(m_text.size())); }

  // ---- keys (Windows virtual keys) ----
  // Before dispatch: Tab moves to the next or previous cell, Enter (self-destroying editors) moves
  // down. True: the key is consumed.
  bool PreTranslateKey(int virtualKey, bool shift);
  // A key press; true when the editor handled it (the edit control's own handling is skipped).
  virtual bool OnKeyDown(int virtualKey);
  // A typed character; true when the editor handled it itself. A character the free-text editor
  // leaves to the edit control reaches it and then AfterChar.
  virtual bool OnChar(char ch);
  // The edit control changed its text for a character: the grid gets the whole text as one step.
  virtual void AfterChar(const std::string& text);
  // The focus went: the text is committed when it differs from the field's.
  virtual void OnKillFocus();

  // Hooks of the view and the window: a refused key's beep, the timecode's drop-frame check.
  std::function<void()> beep;
  std::function<void(const std::string&)> checkDropFrame;

protected:
  LRESULT SendGrid(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void SendText();
  void Beep() {
    if (beep) beep();
  }

  std::string* m_field = nullptr;
  std::string m_committed;  // the field's text as the grid has it
  std::string m_text;
  int32_t m_caret = 0;
  int32_t m_selStart = 0;
  int32_t m_selEnd = 0;
  size_t m_limit = 0;
  int32_t m_row = -1;
  int32_t m_columnId = -1;
  bool m_selfDestroy = true;
  MessageHub* m_hub = nullptr;
  ReceiverId m_grid = 0;
  ReceiverId m_receiver = 0;
};

// Digits only; on a GPI line two digits and " - Input".
class CPlayListPopupNumeric : public CPlayListPopupEdit {
public:
  const char* ClassName() const override;
  // The field's text trimmed of spaces at both ends is shown.
  void SetLimit(size_t limit) override;
  bool OnChar(char ch) override;
  bool IsGpiLine();
};

// The loop parameter: two three-digit numbers, "000,000".
class CPlayListPopupLoop : public CPlayListPopupEdit {
public:
  const char* ClassName() const override;
  void SetFieldText(std::string* field) override;
  int32_t AdjustClickPosition(int32_t position) const override;
  bool OnKeyDown(int virtualKey) override;
  bool OnChar(char ch) override;
};

// A timecode "00:00:00:00", its frames below the frames per second.
class CTimeCodeEdit : public CPlayListPopupEdit {
public:
  const char* ClassName() const override;
  void SetFieldText(std::string* field) override;
  int32_t AdjustClickPosition(int32_t position) const override;
  void SetFramesPerSecond(int32_t fps) override { m_fps = fps; }
  int32_t FramesPerSecond() const { return m_fps; }
  bool OnKeyDown(int virtualKey) override;
  bool OnChar(char ch) override;
  void OnKillFocus() override;

private:
  int32_t m_fps = 30;
};

// The editor of a class name; none for a name no editor has.
std::unique_ptr<CPlayListPopupEdit> CreatePlayListEditor(const std::string& className);

}  // namespace kesto

namespace kesto {
class CPlayListLine;
struct ColumnInfo;
// The editor class of a cell: the field's own editor when the window set one (PARAMETER from the
// CONTROL keyword), else the column's.
std::string PlayListEditorClassFor(const CPlayListLine& line, const ColumnInfo& column);
}  // namespace kesto
