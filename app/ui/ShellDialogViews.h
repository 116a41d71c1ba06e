#pragma once
// The windows of the shell's small dialogs over their models (app/ShellDialogs.h).

#include <QDialog>
#include <QLabel>

#include <optional>
#include <string>

#include "app/ShellDialogs.h"
#include "platform/MessageHub.h"

class QTextEdit;
class QWidget;

namespace kesto {

// "'Compose Mode' Password": with a stored hash it checks (none for Cancel, else whether it matched);
// without one it sets the password typed (an empty one removes it) and answers true for OK.
std::optional<bool> RunComposePassword(QWidget* parent, const std::string& storedHash);

// "Erase": runs the dialog over the model; true for OK (scope and bits then hold the choice).
bool RunEraseSelect(QWidget* parent, CEraseSelectDlg& dialog, bool boardChannel);

// "Enter String": true for OK (the text then holds the entry).
bool RunStringEntry(QWidget* parent, CStringEntryDlg& dialog);

// "Animation Ready. Continue?" at its remembered position; true for OK.
bool RunPlayPrompt(QWidget* parent);

// "IME Input": the hidden composition window whose text reaches the canvas as typed characters.
class CIMEDialog : public QDialog {
public:
  CIMEDialog(QWidget* canvas, ImeCanvasFeed feed);
  // The edit with its default face set ("MS PGothic").
  QTextEdit* PrepareEdit();
  void ClearText();
  // Copies the whole text to the clipboard and hands the clipboard's text to the canvas; nothing reaches
  // it when the clipboard holds no text. The clipboard keeps the text.
  void FeedTextToCanvas();
  QTextEdit* Edit() const { return m_edit; }

private:
  QTextEdit* m_edit;
  ImeCanvasFeed m_feed;
};

// A label drawn highlighted (highlight colours) or plain (black on the button face).
class CCustomStatic : public QLabel {
public:
  explicit CCustomStatic(const QString& text, QWidget* parent = nullptr);
  bool IsHighlighted() const { return m_highlighted; }
  void SetHighlighted(bool on);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_highlighted = false;
};

// The borderless "Stretch To Fit" / "Center" pop-up beside the cursor. Its answer is message 1133 posted
// to `owner` (wParam 0 stretch, 1 centre; lParam the value); clicking elsewhere closes it without one.
QWidget* ShowStretchCenterPopup(QWidget* parent, ReceiverId owner, LPARAM value);

}  // namespace kesto
