#pragma once
// The text subsystem's rich-edit class "VELMAR_RICHEDITW": a rich text edit whose key and character
// messages pass through one process-wide input hook first. The hook may consume a character and hand
// back the text to insert in its place (the shell installs it at start-up).

#include <QFont>
#include <QTextEdit>

#include <functional>
#include <string>

namespace kesto {

// One message of the rich edit as the input hook sees it.
struct RichEditMessage {
  enum Kind { Create, FocusGained, InputLanguageChange, KeyDown, KeyUp, SysKeyDown, Char };
  Kind kind = Create;
  std::u16string keyText;  // KeyDown: the Unicode text the key produced
  char16_t character = 0;  // Char
  // Set by the hook for a consumed character: the text that replaces the selection (may be empty).
  std::u16string insert;
};

// True when the hook consumed the message (it goes no further).
using RichEditInputHook = std::function<bool(RichEditMessage& message)>;

// What ApplyEditFont sizes: the font to fill, the mode (0 shrinks the height until the sample fits the
// row, 1 first sizing which also resizes the control, 2 a height change), the keyboard layout's
// language id, the wanted height and the row height it gives back.
struct EditFontRequest {
  QFont* font = nullptr;
  int mode = 1;
  int language = 0x09;
  int height = 12;
  int* rowHeight = nullptr;
};

class CVelmarRichEdit : public QTextEdit {
  Q_OBJECT
public:
  static constexpr const char* kClassName = "VELMAR_RICHEDITW";
  // The longest field text the control hands over, in UTF-16 units.
  static constexpr int kFieldTextLimit = 1023;
  // The change notification of the event mask.
  static constexpr unsigned kNotifyChange = 0x1;
  static constexpr const char* kSampleText = "ABCDEFghijKLMNOpqrstuvwxyZ";
  explicit CVelmarRichEdit(QWidget* parent = nullptr);

  static void SetInputHook(RichEditInputHook hook);
  static const RichEditInputHook& InputHook();

  // ---- field operations ----
  void Copy() { copy(); }
  void Paste() { paste(); }
  void Cut() { cut(); }
  void Undo() { undo(); }
  // The text with every character 5 as 13; false (and `text` untouched) when it is longer than the
  // limit, so that nothing is cut without the operator knowing.
  bool GetFieldText(std::u16string* text) const;
  // Sets the text; every character 13 shows as 5. None gives an empty text.
  void SetFieldText(const std::u16string* text);
  // Selects from start to end; 0 to -1 selects everything.
  void SetSelection(int start, int end);
  // Read-only and disabled, or writable and enabled.
  void SetReadOnly(bool readOnly);
  bool GetModify() const;
  void SetModify(bool modified);
  void ReplaceSelection(const std::string& text);
  unsigned GetEventMask() const { return m_eventMask; }
  void SetEventMask(unsigned mask) { m_eventMask = mask; }
  // The font for a field row of the language being typed; the row height comes back in the request.
  static void ApplyEditFont(CVelmarRichEdit& control, EditFontRequest& request);
  // The face non-English rows take (the active scene document's current font); none: the parent's.
  static inline std::function<std::string()> s_documentFace;
  // What the key that types a character on the US-English keyboard types in the current layout (the main
  // frame's keyboard translation); none, or 0: the character itself.
  static inline std::function<char16_t(char16_t)> s_keyTranslation;

signals:
  // The text changed while the event mask holds kNotifyChange.
  void fieldChanged();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

private:
  bool Offer(RichEditMessage& message);
  unsigned m_eventMask = 0;
};

// Registers the class over the system's rich edit: true once the hook is in place.
bool CVelmarInitRichEdit(RichEditInputHook hook);

}  // namespace kesto
