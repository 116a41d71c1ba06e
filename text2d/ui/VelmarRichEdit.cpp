#include "text2d/ui/VelmarRichEdit.h"

#include <QKeyEvent>

namespace kesto {
namespace {
RichEditInputHook& RichEditHookSlot() {
  static RichEditInputHook hook;
  return hook;
}
}  // namespace

CVelmarRichEdit::CVelmarRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(kClassName);
  RichEditMessage created;
  created.kind = RichEditMessage::Create;
  Offer(created);
}

void CVelmarRichEdit::SetInputHook(RichEditInputHook hook) { RichEditHookSlot() = std::move(hook); }
const RichEditInputHook& CVelmarRichEdit::InputHook() { return RichEditHookSlot(); }

bool CVelmarRichEdit::Offer(RichEditMessage& message) {
  const RichEditInputHook& hook = RichEditHookSlot();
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
  if (!consumed) {
    QTextEdit::keyPressEvent(event);
    return;
  }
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

}  // namespace kesto
