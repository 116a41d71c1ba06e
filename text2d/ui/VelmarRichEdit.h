#pragma once
// The text subsystem's rich-edit class "VELMAR_RICHEDITW": a rich text edit whose key and character
// messages pass through one process-wide input hook first. The hook may consume a character and hand
// back the text to insert in its place (the shell installs it at start-up).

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

class CVelmarRichEdit : public QTextEdit {
  Q_OBJECT
public:
  static constexpr const char* kClassName = "VELMAR_RICHEDITW";
  explicit CVelmarRichEdit(QWidget* parent = nullptr);

  static void SetInputHook(RichEditInputHook hook);
  static const RichEditInputHook& InputHook();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

private:
  bool Offer(RichEditMessage& message);
};

// Registers the class over the system's rich edit: true once the hook is in place.
bool CVelmarInitRichEdit(RichEditInputHook hook);

}  // namespace kesto
