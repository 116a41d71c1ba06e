/*
 * Runs a line edit on behalf of an editor model. A key press first copies the widget's text and
 * caret or selection into the model, which may then take the key; what OnChar or OnKeyDown handles
 * is drawn back, and what they decline goes to QLineEdit, with any changed text reported through
 * AfterChar. A left click takes the same route after QLineEdit has placed its caret. Losing the
 * focus writes the text to the model once and then tells the owner.
 */
#include "playlist/ui/PlayListPopupEditView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "playlist/PlayListCtrl.h"
#include "playlist/ui/PlayListGridWidget.h"

namespace kesto {

PlayListPopupEditView::PlayListPopupEditView(std::unique_ptr<CPlayListPopupEdit> model, QWidget* parent)
    : QLineEdit(parent), m_model(std::move(model)) {
  // Read through m_model, because the initialiser list has already moved the parameter away.
  setObjectName(QString::fromLatin1(m_model->ClassName()));
  setFrame(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::black);
  colours.setColor(QPalette::Text, Qt::white);
  setPalette(colours);
  m_model->beep = [] { QApplication::beep(); };
}

PlayListPopupEditView::~PlayListPopupEditView() = default;

void PlayListPopupEditView::TakeState() {
  m_model->SetText(text().toStdString());
  if (hasSelectedText()) m_model->SetSelection(selectionStart(), selectionEnd());
  else m_model->SetCaret(cursorPosition());
}

void PlayListPopupEditView::ShowModel() {
  const QString shown = QString::fromStdString(m_model->Text());
  // setText moves the caret to the end and drops the selection, so it runs only for a changed text
  // and before either is restored.
  if (shown != text()) setText(shown);
  // The model keeps start and end while Qt takes start and length: 3 to 5 becomes setSelection(3,
  // 2).
  if (m_model->HasSelection()) setSelection(m_model->SelectionStart(), m_model->SelectionEnd() - m_model->SelectionStart());
  else setCursorPosition(m_model->Caret());
}

void PlayListPopupEditView::keyPressEvent(QKeyEvent* event) {
  TakeState();
  const int vk = PlayListGridWidget::VirtualKeyOf(event->key());
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0 || event->key() == Qt::Key_Backtab;
  if (vk != 0 && m_model->PreTranslateKey(vk, shift)) return;
  char ch = 0;
  if (event->key() == Qt::Key_Backspace) {
    ch = '\b';
  } else if (vk == 0 || vk >= '0') {
    // Virtual keys 1 to 47 skip this branch, so they leave ch at 0 and go on to OnKeyDown.
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].unicode() >= 0x20 && typed[0].unicode() < 0x7F) ch = char(typed[0].unicode());
    else if (!typed.isEmpty() && typed[0].isPrint()) ch = '?';  // a character outside the digits' set
  }
  if (ch != 0 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (m_model->OnChar(ch)) return ShowModel();
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    // Comparing the text keeps AfterChar quiet for keys that only moved the caret or were refused
    // by the line edit.
    if (text() != before) m_model->AfterChar(text().toStdString());
    return;
  }
  if (vk != 0 && m_model->OnKeyDown(vk)) return ShowModel();
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  if (text() != before) m_model->AfterChar(text().toStdString());
}

bool PlayListPopupEditView::focusNextPrevChild(bool next) {
  (void)next;
  return false;  // Tab belongs to the editor
}

void PlayListPopupEditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  QLineEdit::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  TakeState();
  const int position = cursorPositionAt(event->position().toPoint());
  m_model->SetCaret(m_model->AdjustClickPosition(position));
  ShowModel();
}

void PlayListPopupEditView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void PlayListPopupEditView::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;  // a menu of its own keeps the editor
  Commit();
  if (onClosed) onClosed();
}

void PlayListPopupEditView::Commit() {
  if (m_committed) return;
  // Set before OnKillFocus, so a focus change that the commit itself causes cannot commit again.
  m_committed = true;
  m_model->SetText(text().toStdString());
  m_model->OnKillFocus();
}

}  // namespace kesto
