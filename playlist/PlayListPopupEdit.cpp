/*
 * Holds the text, caret and selection of a grid cell's in-place editor and decides which keys it
 * handles itself and which go to the edit control. Attach joins the message hub; the grid's
 * messages then bring in the field's text, limit and frame rate, and moves and changed text go
 * back through SendGrid. The loop and timecode editors overwrite digits in place so that their
 * separators keep their positions. The last two functions build an editor from its class name and
 * choose that name for a cell.
 */
#include "playlist/PlayListPopupEdit.h"

#include <algorithm>

#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"

namespace kesto {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

constexpr char kBackspace = '\b';
constexpr const char* kLoopBlank = "000,000";
constexpr const char* kTimeCodeBlank = "00:00:00:00";

// A formatted text too short for its form gets the blank form's remaining characters, so that every
// caret position has its character.
void FillForm(std::string& text, const char* blank) {
  // A loop text "12" takes the form's tail from index 2 and becomes "120,000"; a text as long as
  // the form or longer stays unchanged.
  const std::string form(blank);
  if (text.size() < form.size()) text += form.substr(text.size());
}

}  // namespace

CPlayListPopupEdit::CPlayListPopupEdit() = default;

// The handlers set in Attach capture this object, so the receiver has to leave the hub first, and
// the hub must outlive the editor.
CPlayListPopupEdit::~CPlayListPopupEdit() {
  if (m_hub && m_receiver) m_hub->RemoveReceiver(m_receiver);
}

const char* CPlayListPopupEdit::ClassName() const { return kPopupEdit; }
const char* CPlayListPopupNumeric::ClassName() const { return kPopupNumeric; }
const char* CPlayListPopupLoop::ClassName() const { return kPopupLoop; }
const char* CTimeCodeEdit::ClassName() const { return kTimeCodeEdit; }

// Attaching again to the same hub keeps the receiver and its handlers and changes just the cell
// and the grid. A different hub, or null, first gives up the old receiver.
void CPlayListPopupEdit::Attach(MessageHub* hub, ReceiverId grid, int32_t row, int32_t columnId) {
  m_row = row;
  m_columnId = columnId;
  m_grid = grid;
  if (m_hub != hub) {
    if (m_hub && m_receiver) m_hub->RemoveReceiver(m_receiver);
    m_hub = hub;
    m_receiver = 0;
  }
  if (!m_hub || m_receiver) return;
  m_receiver = m_hub->AddReceiver(ClassName());
  m_hub->SetHandler(m_receiver, pledit::kFieldText, [this](Message& m) -> LRESULT {
    SetFieldText(reinterpret_cast<std::string*>(m.lParam));
    return 0;
  });
  m_hub->SetHandler(m_receiver, pledit::kClickPoint, [this](Message& m) -> LRESULT {
    // The view hands the click as a character position in the point's x.
    POINT* point = reinterpret_cast<POINT*>(m.lParam);
    if (point) point->x = AdjustClickPosition(point->x);
    return 0;
  });
  m_hub->SetHandler(m_receiver, pledit::kLimitText, [this](Message& m) -> LRESULT {
    SetLimit(size_t(m.lParam));
    return 0;
  });
  m_hub->SetHandler(m_receiver, pledit::kFramesPerSecond, [this](Message& m) -> LRESULT {
    SetFramesPerSecond(int32_t(m.lParam));
    return 0;
  });
}

LRESULT CPlayListPopupEdit::SendGrid(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hub || !m_grid) return 0;
  return m_hub->Send(m_grid, message, wParam, lParam);
}

// The grid gets a pointer to a local copy that is good for the length of the call. m_committed is
// set before the send, so losing the focus meanwhile does not send the same text again. Column 3
// and row 5 are packed as 0x00030005.
void CPlayListPopupEdit::SendText() {
  std::string text = m_text;
  m_committed = m_text;
  SendGrid(plmsg::kCellChanged, WPARAM(uint32_t(m_columnId) << 16 | (uint32_t(m_row) & 0xFFFF)),
           reinterpret_cast<LPARAM>(&text));
}

// The pointer is kept because the numeric editor reads the field again in SetLimit, so the field
// must still exist then.
void CPlayListPopupEdit::SetFieldText(std::string* field) {
  m_field = field;
  m_committed = field ? *field : std::string();
  SetText(m_committed);
}

void CPlayListPopupEdit::SetText(const std::string& text) {
  m_text = text;
  SetCaret(std::min<int32_t>(m_caret, int32_t(m_text.size())));
}

void CPlayListPopupEdit::SetCaret(int32_t caret) {
  m_caret = std::clamp<int32_t>(caret, 0, int32_t(m_text.size()));
  m_selStart = m_selEnd = m_caret;
}

void CPlayListPopupEdit::SetSelection(int32_t start, int32_t end) {
  const int32_t size = int32_t(m_text.size());
  m_selStart = std::clamp(start, 0, size);
  m_selEnd = std::clamp(end, 0, size);
  m_caret = m_selEnd;
}

bool CPlayListPopupEdit::PreTranslateKey(int virtualKey, bool shift) {
  if (virtualKey == plkey::kTab) {
    SendGrid(shift ? plmsg::kEditorLeft : plmsg::kEditorRight);
    return true;
  }
  if (virtualKey == plkey::kReturn && m_selfDestroy) {
    SendGrid(plmsg::kEditorEnter);
    return true;
  }
  return false;
}

bool CPlayListPopupEdit::OnKeyDown(int virtualKey) {
  switch (virtualKey) {
    case plkey::kLeft:
      if (m_caret != 0 || HasSelection()) return false;
      SendGrid(plmsg::kEditorLeft);
      return true;
    case plkey::kRight:
      if (m_caret < int32_t(m_text.size())) return false;
      SendGrid(plmsg::kEditorRight);
      return true;
    case plkey::kUp:
      SendGrid(plmsg::kEditorUp);
      return true;
    case plkey::kDown:
      SendGrid(plmsg::kEditorDown);
      return true;
    default:
      return false;
  }
}

bool CPlayListPopupEdit::OnChar(char ch) {
  (void)ch;
  return false;
}

void CPlayListPopupEdit::AfterChar(const std::string& text) {
  m_text = text;
  SendText();
}

void CPlayListPopupEdit::OnKillFocus() {
  if (m_text != m_committed) SendText();
}

// ---- digits ----

void CPlayListPopupNumeric::SetLimit(size_t limit) {
  CPlayListPopupEdit::SetLimit(limit);
  // The field's text wins over m_text, so the field has to be set before the limit. "  25 " has
  // its first digit at 2 and its last at 3, which gives "25"; a text of spaces becomes empty.
  // m_committed keeps the untrimmed text, so the trimmed one counts as a change when the focus
  // goes.
  std::string text = m_field ? *m_field : m_text;
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  SetText(text);
}

bool CPlayListPopupNumeric::IsGpiLine() { return SendGrid(plmsg::kIsGpiLine, WPARAM(m_row)) == 1; }

bool CPlayListPopupNumeric::OnChar(char ch) {
  if (!IsGpiLine()) {
    // The control admits digits only; Backspace edits as usual.
    return !(IsDigit(ch) || ch == kBackspace);
  }
  std::string text = m_text;
  // Three characters keep the blank written after a digit inside the text: at caret 1 it goes to
  // index 2.
  if (text.size() < 3) text.resize(3, ' ');
  int32_t caret = m_caret;
  if (IsDigit(ch)) {
    // Typing 5 and 7 into an empty text gives "5  - Input" with the caret at 1, then "57 - Input"
    // with the caret at 2; a third digit is swallowed.
    if (caret > 1) return true;
    text[size_t(caret)] = ch;
    text[size_t(caret) + 1] = ' ';
    ++caret;
  } else if (ch == kBackspace) {
    // From caret 2 this clears the second digit, from 1 or 0 the first.
    caret = std::clamp(caret - 1, 0, 1);
    text[size_t(caret)] = ' ';
  } else {
    return true;
  }
  SetText(text.substr(0, 2) + " - Input");
  SetCaret(caret);
  return true;
}

// ---- the loop parameter ----

void CPlayListPopupLoop::SetFieldText(std::string* field) {
  // The blank form is written into the grid's own field and the base takes it as committed, so
  // leaving the editor untouched sends no change.
  if (field && field->empty()) *field = kLoopBlank;
  CPlayListPopupEdit::SetFieldText(field);
}

int32_t CPlayListPopupLoop::AdjustClickPosition(int32_t position) const {
  return position < int32_t(m_text.size()) && m_text[size_t(position)] == ',' ? position + 1 : position;
}

bool CPlayListPopupLoop::OnKeyDown(int virtualKey) {
  switch (virtualKey) {
    case plkey::kHome: SetCaret(0); return true;
    case plkey::kEnd: SetCaret(7); return true;
    case plkey::kLeft:
      if (m_caret == 0) SendGrid(plmsg::kEditorLeft);
      else SetCaret(m_caret == 4 ? 2 : m_caret - 1);
      return true;
    case plkey::kRight:
      if (m_caret >= 7) SendGrid(plmsg::kEditorRight);
      else SetCaret(m_caret == 2 ? 4 : m_caret + 1);
      return true;
    case plkey::kUp: SendGrid(plmsg::kEditorUp); return true;
    case plkey::kDown: SendGrid(plmsg::kEditorDown); return true;
    case plkey::kDelete: {
      if (m_caret <= 6 && m_caret != 3) {
        std::string text = m_text;
        FillForm(text, kLoopBlank);
        text[size_t(m_caret)] = '0';
        const int32_t caret = m_caret;
        SetText(text);
        SetCaret(caret);
      }
      return true;
    }
    default:
      // Collapses a selection to its start, so the character that follows overwrites from there;
      // returning true keeps the key from the edit control.
      SetCaret(SelectionStart());
      return true;
  }
}

bool CPlayListPopupLoop::OnChar(char ch) {
  std::string text = m_text;
  FillForm(text, kLoopBlank);
  int32_t caret = m_caret == 3 ? 4 : m_caret;
  if (IsDigit(ch)) {
    if (caret >= 7) return true;
    text[size_t(caret)] = ch;
    caret = caret == 2 ? 4 : caret + 1;
  } else if (ch == kBackspace) {
    if (caret == 0) return true;
    caret = caret == 4 ? 2 : caret - 1;
    text[size_t(caret)] = '0';
  } else {
    return true;
  }
  SetText(text);
  SetCaret(caret);
  return true;
}

// ---- timecodes ----

void CTimeCodeEdit::SetFieldText(std::string* field) {
  if (field && field->empty()) *field = kTimeCodeBlank;
  CPlayListPopupEdit::SetFieldText(field);
}

int32_t CTimeCodeEdit::AdjustClickPosition(int32_t position) const {
  return position < int32_t(m_text.size()) && m_text[size_t(position)] == ':' ? position + 1 : position;
}

bool CTimeCodeEdit::OnKeyDown(int virtualKey) {
  switch (virtualKey) {
    case plkey::kHome: SetCaret(0); return true;
    case plkey::kEnd: SetCaret(11); return true;
    case plkey::kLeft:
      if (m_caret == 0) SendGrid(plmsg::kEditorLeft);
      else SetCaret(m_caret == 3 || m_caret == 6 || m_caret == 9 ? m_caret - 2 : m_caret - 1);
      return true;
    case plkey::kRight:
      if (m_caret >= 11) SendGrid(plmsg::kEditorRight);
      else SetCaret(m_caret == 1 || m_caret == 4 || m_caret == 7 ? m_caret + 2 : m_caret + 1);
      return true;
    case plkey::kUp: SendGrid(plmsg::kEditorUp); return true;
    case plkey::kDown: SendGrid(plmsg::kEditorDown); return true;
    case plkey::kDelete: {
      if (m_caret <= 10 && m_caret % 3 != 2) {
        std::string text = m_text;
        FillForm(text, kTimeCodeBlank);
        text[size_t(m_caret)] = '0';
        const int32_t caret = m_caret;
        SetText(text);
        SetCaret(caret);
      }
      return true;
    }
    default:
      SetCaret(SelectionStart());
      return true;
  }
}

bool CTimeCodeEdit::OnChar(char ch) {
  std::string text = m_text;
  FillForm(text, kTimeCodeBlank);
  // A caret on a colon moves to the digit behind it. 11 also leaves remainder 2, but it is the end
  // of the text.
  int32_t caret = m_caret % 3 == 2 && m_caret < 11 ? m_caret + 1 : m_caret;
  if (IsDigit(ch)) {
    if (caret > 10) return true;
    const int digit = ch - '0';
    bool refused = (caret == 3 || caret == 6) && digit > 5;
    // The frame number is tested as it would stand after the key. At 25 frames per second, 2 typed
    // over the tens of "07" would make 27 and is refused; over "04" it makes 24 and passes.
    if (caret == 9) refused = digit * 10 + (text[10] - '0') >= m_fps;
    if (caret == 10) refused = (text[9] - '0') * 10 + digit >= m_fps;
    if (refused) {
      Beep();
      return true;
    }
    text[size_t(caret)] = ch;
    caret = std::min(caret == 1 || caret == 4 || caret == 7 ? caret + 2 : caret + 1, 11);
  } else if (ch == kBackspace) {
    caret = std::max(caret == 3 || caret == 6 || caret == 9 ? caret - 2 : caret - 1, 0);
    text[size_t(caret)] = '0';
  } else {
    return true;
  }
  SetText(text);
  SetCaret(caret);
  // An accepted digit or Backspace in this column reaches the grid at once; in other columns the
  // text waits for OnKillFocus.
  if (m_columnId == plcol::kInTime) SendText();
  return true;
}

void CTimeCodeEdit::OnKillFocus() {
  // The check comes before the base commits the text, and it runs even when nothing was changed.
  if (checkDropFrame) checkDropFrame(m_text);
  CPlayListPopupEdit::OnKillFocus();
}

// A new editor class has to be added here as well, or its name yields null.
std::unique_ptr<CPlayListPopupEdit> CreatePlayListEditor(const std::string& className) {
  if (className == kPopupEdit) return std::make_unique<CPlayListPopupEdit>();
  if (className == kPopupNumeric) return std::make_unique<CPlayListPopupNumeric>();
  if (className == kPopupLoop) return std::make_unique<CPlayListPopupLoop>();
  if (className == kTimeCodeEdit) return std::make_unique<CTimeCodeEdit>();
  return nullptr;
}

}  // namespace kesto

#include "playlist/PlayListDialog.h"

namespace kesto {

// PARAMETER takes its class from the item data of the line's field, so two lines can open
// different editors in that column. A null or empty class name falls back to the column's.
std::string PlayListEditorClassFor(const CPlayListLine& line, const ColumnInfo& column) {
  if (column.id == plcol::kParameter) {
    const char* own = PlayListParameterEditorClass(line.GetItemData(plcol::kParameter));
    if (own && *own) return own;
  }
  return column.editorClass;
}

}  // namespace kesto
