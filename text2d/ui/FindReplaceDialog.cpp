/*
 * Gathers search text, replacement and options in a modeless dialog and hands every button press
 * to a CFindReplace object, which does the searching. All actions go through Forward, which reads
 * the controls afresh each time. A closed flag ties showing, closing and destruction together, so
 * the search is told about the end once per showing.
 */
#include "text2d/ui/FindReplaceDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesto {

// The dialog keeps a reference to the search, which must outlive it because even the destructor
// may still send a request.
CFindReplaceDialog::CFindReplaceDialog(CFindReplace& search, QWidget* parent) : QDialog(parent), m_search(search) {
  setWindowTitle(QString::fromUtf8(CFindReplace::kTitle));
  setModal(false);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  m_find = new QLineEdit(this);
  m_replace = new QLineEdit(this);
  form->addRow(QStringLiteral("Fi&nd what:"), m_find);
  form->addRow(QStringLiteral("Re&place with:"), m_replace);
  left->addLayout(form);
  m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
  m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
  m_matchCase->setChecked(search.MatchCase());
  m_wholeWord->setChecked(search.WholeWord());
  left->addWidget(m_wholeWord);
  left->addWidget(m_matchCase);
  left->addStretch(1);
  layout->addLayout(left);
  auto* buttons = new QVBoxLayout;
  m_findNext = new QPushButton(QStringLiteral("&Find Next"), this);
  m_replaceOne = new QPushButton(QStringLiteral("&Replace"), this);
  m_replaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Makes Enter in a text field act as Find Next.
  m_findNext->setDefault(true);
  for (QPushButton* b : {m_findNext, m_replaceOne, m_replaceAll, cancel}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  using Action = CFindReplace::Request::Action;
  connect(m_findNext, &QPushButton::clicked, this, [this] { Forward(Action::FindNext); });
  connect(m_replaceOne, &QPushButton::clicked, this, [this] { Forward(Action::Replace); });
  connect(m_replaceAll, &QPushButton::clicked, this, [this] {
    // Remembered before the request goes out, as handling it may move the focus.
    QWidget* focused = focusWidget();
    Forward(Action::ReplaceAll);
    if (focused) focused->setFocus();  // the focus goes back to the control that had it
  });
  // Cancel closes the dialog like the window's own button, so closeEvent reports the end.
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  auto enable = [this] {
    const bool any = !m_find->text().isEmpty();
    for (QPushButton* b : {m_findNext, m_replaceOne, m_replaceAll}) b->setEnabled(any);
  };
  connect(m_find, &QLineEdit::textChanged, this, enable);
  // textChanged does not fire for the initially empty field, so the buttons are disabled by this
  // first call. An empty replacement text does not block them.
  enable();
  m_search.SetDialogOpen(true);
}

// Covers a dialog destroyed while still open, which gets no closeEvent.
CFindReplaceDialog::~CFindReplaceDialog() {
  if (!m_closed) Forward(CFindReplace::Request::Closing);
}

void CFindReplaceDialog::Forward(CFindReplace::Request::Action action) {
  CFindReplace::Request request;
  request.action = action;
  request.matchCase = m_matchCase->isChecked();
  request.wholeWord = m_wholeWord->isChecked();
  request.findText = m_find->text().toStdU16String();
  request.replaceText = m_replace->text().toStdU16String();
  // Set before the call, so that if the search closes the dialog in response, no second closing
  // request follows.
  if (action == CFindReplace::Request::Closing) m_closed = true;
  m_search.OnDialogRequest(request);
}

void CFindReplaceDialog::showEvent(QShowEvent* event) {
  // A dialog shown again after closing must be able to report its next closing.
  m_closed = false;
  m_search.SetDialogOpen(true);
  QDialog::showEvent(event);
}

void CFindReplaceDialog::closeEvent(QCloseEvent* event) {
  if (!m_closed) Forward(CFindReplace::Request::Closing);
  QDialog::closeEvent(event);
}

}  // namespace kesto
