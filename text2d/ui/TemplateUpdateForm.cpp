/*
 * Shows a window of kRows template fields as editable rows over a CTemplateUpdateView, which keeps
 * the texts, the scroll position and the font height. Edits go to the model through OnEditChanged,
 * while keys and scroll actions call it directly. The model calls back through the showRows and
 * focusRow services to have the rows loaded or the caret moved. m_showing marks the times when the
 * form itself sets the widgets, so that their signals aren't taken for input.
 */
#include "text2d/ui/TemplateUpdateForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {

TemplateUpdateForm::TemplateUpdateForm(CTemplateUpdateView::Services services, QWidget* parent) : QWidget(parent) {
  setWindowTitle(CTemplateUpdateView::kTitle);
  setFocusPolicy(Qt::StrongFocus);
  // The caller's hook is copied before it is replaced, so the new one can call it after the rows
  // are loaded.
  auto showRows = services.showRows;
  services.showRows = [this, showRows] {
    ShowRows();
    if (showRows) showRows();
  };
  auto focusRow = services.focusRow;
  services.focusRow = [this, focusRow](int row, bool selectAll) {
    // A row outside the form is ignored altogether: the caller's hook isn't called either.
    if (row < 0 || row >= CTemplateUpdateView::kRows) return;
    CVelmarRichEdit* edit = m_edits[size_t(row)];
    edit->setFocus(Qt::OtherFocusReason);
    // Noted here as well as in eventFilter, since a window that isn't active gets no FocusIn yet.
    m_lastEdit = row;
    if (selectAll) edit->SetSelection(0, -1);
    if (focusRow) focusRow(row, selectAll);
  };
  m_model.SetServices(std::move(services));

  // The form's content sits in a scroll area of its own: a view too small for its rows scrolls.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_area = new QScrollArea(this);
  m_area->setWidgetResizable(true);
  m_area->setFrameShape(QFrame::NoFrame);
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(m_area);
  auto* content = new QWidget(m_area);
  m_area->setWidget(content);
  auto* top = new QVBoxLayout(content);
  auto* body = new QHBoxLayout;
  top->addLayout(body, 1);
  m_group = new QGroupBox(this);
  body->addWidget(m_group, 1);
  auto* rows = new QGridLayout(m_group);
  for (int r = 0; r < CTemplateUpdateView::kRows; ++r) {
    m_names[size_t(r)] = new QLabel(QString("name%1").arg(r + 1), m_group);
    m_numbers[size_t(r)] = new QLabel(QString::number(r + 1), m_group);
    m_numbers[size_t(r)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new CVelmarRichEdit(m_group);
    edit->setTabChangesFocus(false);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The change bit is added to the mask the edit already has, so its other notifications stay as
    // they are.
    edit->SetEventMask(edit->GetEventMask() | CVelmarRichEdit::kNotifyChange);
    // The filter sees a key before the edit does, which lets OnEditKey take the navigation keys
    // away from it.
    edit->installEventFilter(this);
    connect(edit, &CVelmarRichEdit::fieldChanged, this, [this, r] { OnEditChanged(r); });
    m_edits[size_t(r)] = edit;
    rows->addWidget(m_names[size_t(r)], 2 * r, 0);
    rows->addWidget(m_numbers[size_t(r)], 2 * r, 1);
    rows->addWidget(edit, 2 * r + 1, 0, 1, 2);
  }
  m_scroll = new QScrollBar(Qt::Vertical, this);
  body->addWidget(m_scroll);
  connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: m_model.LineUp(); break;
      case QAbstractSlider::SliderSingleStepAdd: m_model.LineDown(); break;
      case QAbstractSlider::SliderPageStepSub: m_model.PageUp(); break;
      case QAbstractSlider::SliderPageStepAdd: m_model.PageDown(); break;
      case QAbstractSlider::SliderToMinimum: m_model.Top(); break;
      case QAbstractSlider::SliderToMaximum: m_model.Bottom(); break;
      // During a drag the slider position is already the new one while value() is still the old,
      // so the position is what the model needs.
      case QAbstractSlider::SliderMove: m_model.Thumb(m_scroll->sliderPosition()); break;
      default: return;
    }
    ShowRows();  // the bar shows the model's position, not the one the action asked for
  });

  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  buttons->addWidget(new QLabel("Font", this));
  m_fontSpin = new QSpinBox(this);
  m_fontSpin->setRange(CTemplateUpdateView::kFontHeightMin, CTemplateUpdateView::kFontHeightMax);
  buttons->addWidget(m_fontSpin);
  buttons->addStretch(1);
  m_apply = new QPushButton("&Apply", this);
  m_ok = new QPushButton("OK", this);
  m_cancel = new QPushButton("Cancel", this);
  m_ok->setDefault(true);
  for (QPushButton* b : {m_apply, m_ok, m_cancel}) buttons->addWidget(b);
  connect(m_apply, &QPushButton::clicked, this, [this] { m_model.Apply(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { m_model.Ok(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.Cancel(); });
  connect(m_fontSpin, &QSpinBox::valueChanged, this, [this](int height) {
    // SetFontHeight writes the height back into this spin; the flag keeps that from calling it
    // again.
    if (!m_showing) SetFontHeight(height);
  });
  ShowRows();
}

void TemplateUpdateForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons();
}

void TemplateUpdateForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceButtons();
}

// Decides whether the buttons have room, on show and on every resize. When they don't, they are
// hidden and the content may scroll instead. Enter in a row and Escape still reach Ok and Cancel.
void TemplateUpdateForm::PlaceButtons() {
  // The widest and the highest of the three hints, so one size holds for all the buttons.
  const QSize button = m_apply->sizeHint().expandedTo(m_ok->sizeHint()).expandedTo(m_cancel->sizeHint());
  const QMargins margins = m_area->widget()->layout()->contentsMargins();
  const int spacing = m_area->widget()->layout()->spacing();
  const int boxHeight = m_group->minimumSizeHint().height();
  // What is left under the rows: with a height of 400, margins of 9 above and below, a box of 300
  // and a spacing of 6, it is 76. It goes negative when the rows alone don't fit.
  const int roomBelow = height() - margins.top() - margins.bottom() - boxHeight - spacing;
  const int boxWidth = width() - margins.left() - margins.right() - m_scroll->sizeHint().width();
  const bool fit = CTemplateUpdateView::ButtonsFit(roomBelow, boxWidth, button.width(), button.height());
  for (QPushButton* b : {m_apply, m_ok, m_cancel}) b->setVisible(fit);
  m_area->setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TemplateUpdateForm::SetFontHeight(int height) {
  // From here on the height is read back from the model and not from the argument, so rows and
  // spin show the value it holds.
  m_model.SetFontHeight(height);
  m_font = QFont();  // recreated for the new height
  for (CVelmarRichEdit* edit : m_edits) {
    int rowHeight = 0;
    EditFontRequest request{&m_font, 2, keyboardLanguage, m_model.FontHeight(), &rowHeight};
    CVelmarRichEdit::ApplyEditFont(*edit, request);
    // ApplyEditFont reports the height a row needs through the request's pointer, and the edit is
    // fixed to it.
    edit->setFixedHeight(rowHeight);
  }
  m_showing = true;
  m_fontSpin->setValue(m_model.FontHeight());
  m_showing = false;
}

void TemplateUpdateForm::ShowRows() {
  // Setting a text can raise fieldChanged; with the flag on, OnEditChanged doesn't send the
  // model's own text back to it.
  m_showing = true;
  const auto& rows = m_model.Rows();
  for (int r = 0; r < CTemplateUpdateView::kRows; ++r) {
    const CTemplateUpdateView::Row& row = rows[size_t(r)];
    m_names[size_t(r)]->setText(QString::fromStdString(row.name));
    m_numbers[size_t(r)]->setText(QString::fromStdString(row.number));
    CVelmarRichEdit* edit = m_edits[size_t(r)];
    std::u16string shown;
    // An unchanged text isn't set again, which spares the caret and the undo history of the row
    // being typed in. A text that can't be read counts as different.
    if (!edit->GetFieldText(&shown) || shown != row.text) edit->SetFieldText(&row.text);
    edit->SetReadOnly(row.readOnly);
    // A row just loaded counts as untouched, so OnEditChanged passes on what the operator changes
    // afterwards.
    edit->SetModify(false);
  }
  const CTemplateUpdateView::ScrollBar& bar = m_model.Scroll();
  // The range comes before the value, because setValue clips: position 12 set while the old range
  // still ended at 5 would become 5.
  m_scroll->setRange(bar.minimum, bar.maximum);
  m_scroll->setValue(bar.position);
  m_scroll->setEnabled(bar.upEnabled || bar.downEnabled);
  m_showing = false;
}

void TemplateUpdateForm::OnEditChanged(int row) {
  if (m_showing) return;
  CVelmarRichEdit* edit = m_edits[size_t(row)];
  if (!edit->GetModify()) return;
  std::u16string text;
  // The text couldn't be fetched, so the model keeps its last one. The modified mark stays set,
  // and the next change tries again.
  if (!edit->GetFieldText(&text)) {
    if (onTextTooLong) onTextTooLong();
    return;
  }
  m_model.OnRowChanged(row, text);
  edit->SetModify(false);
}

// Finds the row by comparing pointers; -1 tells eventFilter that the object isn't one of the
// edits.
int TemplateUpdateForm::RowOf(QObject* watched) const {
  for (int r = 0; r < CTemplateUpdateView::kRows; ++r)
    if (m_edits[size_t(r)] == watched) return r;
  return -1;
}

CVelmarRichEdit* TemplateUpdateForm::FocusedOrLastEdit() const {
  for (CVelmarRichEdit* edit : m_edits)
    if (edit->hasFocus()) return edit;
  return m_edits[size_t(m_lastEdit)];
}

// Focus changes are noted and passed on. For a key press OnEditKey decides: true swallows the key,
// false lets the edit handle it.
bool TemplateUpdateForm::eventFilter(QObject* watched, QEvent* event) {
  const int row = RowOf(watched);
  if (row >= 0 && event->type() == QEvent::FocusIn) m_lastEdit = row;
  if (row >= 0 && event->type() == QEvent::KeyPress) return OnEditKey(row, static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

bool TemplateUpdateForm::OnEditKey(int row, QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers();
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  CVelmarRichEdit* edit = m_edits[size_t(row)];
  switch (key->key()) {
    case Qt::Key_Tab: m_model.OnTab(row, false); return true;
    case Qt::Key_Backtab: m_model.OnTab(row, true); return true;
    case Qt::Key_PageUp: m_model.PageUp(); return true;
    case Qt::Key_PageDown: m_model.PageDown(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Shift+Enter puts a break into the text, since Enter alone confirms the form.
      if (shift) {
        edit->insertPlainText(QString(QChar(CTemplateUpdateView::kRowBreak)));
        return true;
      }
      if ((mods & Qt::KeypadModifier) && key->key() == Qt::Key_Enter) return false;  // Num Lock on: the edit's
      m_model.Ok();
      return true;
    // Without Ctrl, Home and End keep their usual meaning inside the edit.
    case Qt::Key_Home:
      if (ctrl) {
        m_model.Top();
        return true;
      }
      return false;
    case Qt::Key_End:
      if (ctrl) {
        m_model.Bottom();
        return true;
      }
      return false;
    // Without Ctrl, '=' and '-' are ordinary characters: they break out of the switch instead of
    // returning, and so reach the translation at the end.
    case Qt::Key_Equal:
      if (ctrl) {
        m_model.OnTranslateNext();
        return true;
      }
      break;
    case Qt::Key_Minus:
      if (ctrl) {
        m_model.OnToggleTranslation();
        return true;
      }
      break;
    default: break;
  }
  // Ctrl combinations end here and never reach the translation below. The clipboard and undo keys
  // call the edit's own methods; others go to the edit unchanged.
  if (ctrl) {
    CVelmarRichEdit* target = FocusedOrLastEdit();
    switch (key->key()) {
      case Qt::Key_C: target->Copy(); return true;
      case Qt::Key_V: target->Paste(); return true;
      case Qt::Key_X: target->Cut(); return true;
      case Qt::Key_Z: target->Undo(); return true;
      default: return false;
    }
  }
  const QString text = key->text();
  // A single printable character is offered to the model. If it maps it, the mapped one is
  // inserted and the key swallowed; otherwise the edit inserts the original.
  if (text.size() == 1 && text[0].isPrint()) {
    char16_t mapped = 0;
    if (m_model.TranslateCharacter(char16_t(text[0].unicode()), &mapped)) {
      edit->insertPlainText(QString(QChar(mapped)));
      return true;
    }
  }
  return false;
}

void TemplateUpdateForm::keyPressEvent(QKeyEvent* event) {
  // Escape isn't taken by OnEditKey, so it can come up here from a row.
  if (event->key() == Qt::Key_Escape) {
    m_model.Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kesto
