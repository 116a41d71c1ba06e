/*
 * Sends the input of a QTextEdit past one shared hook, and gives form code calls to load, read,
 * select and size a field. The handlers wrap an event in a RichEditMessage and pass it to Offer. A
 * true answer stops a key press or release there, while creation, focus and layout changes are
 * told to the hook and go on regardless. The hook must be installed before a control is built, or
 * that control's Create message reaches nobody. Field text swaps 13 for 5 going in and back coming
 * out.
 */
#include "text2d/ui/VelmarRichEdit.h"

#include <QKeyEvent>
#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kesto {
namespace {
// Built on first use, so a call made during static initialisation elsewhere still finds a
// constructed slot.
RichEditInputHook& RichEditHookSlot() {
  static RichEditInputHook hook;
  return hook;
}
}  // namespace

CVelmarRichEdit::CVelmarRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(kClassName);
  setAcceptRichText(false);
  // The mask is read at the moment of the change and starts at 0, so fieldChanged stays silent
  // until SetEventMask sets kNotifyChange.
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (m_eventMask & kNotifyChange) emit fieldChanged();
  });
  RichEditMessage created;
  created.kind = RichEditMessage::Create;
  Offer(created);
}

void CVelmarRichEdit::SetInputHook(RichEditInputHook hook) { RichEditHookSlot() = std::move(hook); }
const RichEditInputHook& CVelmarRichEdit::InputHook() { return RichEditHookSlot(); }

bool CVelmarRichEdit::Offer(RichEditMessage& message) {
  const RichEditInputHook& hook = RichEditHookSlot();
  // Calling an empty std::function throws, hence the test first; without a hook nothing counts as
  // consumed and Qt handles the input.
  return hook && hook(message);
}

void CVelmarRichEdit::keyPressEvent(QKeyEvent* event) {
  const bool system = (event->modifiers() & Qt::AltModifier) != 0;
  RichEditMessage key;
  key.kind = system ? RichEditMessage::SysKeyDown : RichEditMessage::KeyDown;
  key.keyText = event->text().toStdU16String();
  if (Offer(key)) return;
  // The key's characters follow as character messages; a consumed one is replaced by the hook's text.
  const std::u16string text = event->text().toStdU16String();
  bool consumed = false;
  std::u16string replacement;
  for (char16_t c : text) {
    RichEditMessage character;
    character.kind = RichEditMessage::Char;
    character.character = c;
    if (Offer(character)) {
      consumed = true;
      replacement += character.insert;
    }
  }
  // Keys without text, such as the arrows, skip the loop and so reach Qt here with the original
  // event.
  if (!consumed) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  // insertText replaces the selection; an empty replacement swallows the key and leaves the
  // selection as it was.
  if (!replacement.empty()) textCursor().insertText(QString::fromStdU16String(replacement));
  event->accept();
}

void CVelmarRichEdit::keyReleaseEvent(QKeyEvent* event) {
  RichEditMessage key;
  key.kind = RichEditMessage::KeyUp;
  if (Offer(key)) return;
  QTextEdit::keyReleaseEvent(event);
}

void CVelmarRichEdit::focusInEvent(QFocusEvent* event) {
  RichEditMessage focus;
  focus.kind = RichEditMessage::FocusGained;
  Offer(focus);
  QTextEdit::focusInEvent(event);
}

bool CVelmarRichEdit::event(QEvent* event) {
  if (event->type() == QEvent::KeyboardLayoutChange) {
    RichEditMessage change;
    change.kind = RichEditMessage::InputLanguageChange;
    Offer(change);
  }
  return QTextEdit::event(event);
}

bool CVelmarInitRichEdit(RichEditInputHook hook) {
  CVelmarRichEdit::SetInputHook(std::move(hook));
  return static_cast<bool>(CVelmarRichEdit::InputHook());
}

// ---- field operations ----

namespace {
constexpr char16_t kShownBreak = 5;
constexpr char16_t kFieldBreak = 13;
}  // namespace

bool CVelmarRichEdit::GetFieldText(std::u16string* text) const {
  std::u16string plain = toPlainText().toStdU16String();
  // The limit itself is allowed: 1023 units pass, 1024 are refused.
  if (plain.size() > size_t(kFieldTextLimit)) return false;
  std::replace(plain.begin(), plain.end(), kShownBreak, kFieldBreak);
  *text = std::move(plain);
  return true;
}

void CVelmarRichEdit::SetFieldText(const std::u16string* text) {
  std::u16string shown = text ? *text : std::u16string();
  std::replace(shown.begin(), shown.end(), kFieldBreak, kShownBreak);
  // setPlainText drops the undo history and emits textChanged, so a caller that wants no
  // fieldChanged while loading clears the mask bit first.
  setPlainText(QString::fromStdU16String(shown));
}

void CVelmarRichEdit::SetSelection(int start, int end) {
  QTextCursor cursor = textCursor();
  const int length = int(toPlainText().size());
  // In a text of 5 characters, an end of -1 or 99 becomes 5. The start becomes the anchor and the
  // end the caret.
  if (end < 0 || end > length) end = length;
  cursor.setPosition(std::clamp(start, 0, length));
  cursor.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void CVelmarRichEdit::SetReadOnly(bool readOnly) {
  setReadOnly(readOnly);
  setEnabled(!readOnly);
}

bool CVelmarRichEdit::GetModify() const { return document()->isModified(); }

void CVelmarRichEdit::SetModify(bool modified) { document()->setModified(modified); }

void CVelmarRichEdit::ReplaceSelection(const std::string& text) { textCursor().insertText(QString::fromLatin1(text)); }

void CVelmarRichEdit::ApplyEditFont(CVelmarRichEdit& control, EditFontRequest& request) {
  if (!request.font) return;
  // The low ten bits hold the primary language, so 0x0409 and 0x0809 both count as English.
  const bool english = (request.language & 0x3FF) == 0x09;
  // A font object nothing was set in yet starts from the parent's font.
  if (request.font->resolveMask() == 0 && control.parentWidget()) {
    QFont font = control.parentWidget()->font();
    if (!english && s_documentFace) {
      const std::string face = s_documentFace();
      if (!face.empty()) font.setFamily(QString::fromStdString(face));
      font.setWeight(QFont::Normal);
      font.setItalic(false);
    }
    font.setStyleStrategy(QFont::PreferAntialias);
    *request.font = font;
  }
  // Set after the parent's font is copied, since that copy would overwrite the size; QFont rejects
  // sizes below 1.
  request.font->setPixelSize(std::max(1, request.height));
  // A row of another script is as high as that script's letters: the sample is what its keys type there.
  QString sample = QString::fromLatin1(kSampleText);
  if (!english && s_keyTranslation)
    for (QChar& c : sample)
      if (const char16_t typed = s_keyTranslation(char16_t(c.unicode())); typed != 0) c = QChar(typed);
  auto measure = [&] {
    return QFontMetrics(*request.font).boundingRect(QRect(0, 0, 720, 486), Qt::TextSingleLine, sample).height();
  };
  int measured = measure();
  if (request.mode == 0 && request.rowHeight) {
    int height = request.height;
    // Steps down by 2 and stops before going under 10: from 15 it tries 13 and 11. The height
    // reached goes back in the request.
    while (measured > *request.rowHeight && height - 2 >= 10) {
      height -= 2;
      request.font->setPixelSize(height);
      measured = measure();
    }
    request.height = height;
  }
  // Frame and document margin count twice, for the top and the bottom.
  const int borders = 2 * control.frameWidth() + int(2 * control.document()->documentMargin());
  if (request.rowHeight) *request.rowHeight = measured + borders;
  control.setFont(*request.font);
  if (request.mode == 1) control.resize(control.width(), measured + borders);
}

}  // namespace kesto
