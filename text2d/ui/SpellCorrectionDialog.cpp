/*
 * Asks the operator about one misspelt word and turns the pressed button into an answer. The
 * constructor fills the widgets from the model, the buttons end in Finish, and Ask reads the
 * stored answer once the modal loop is over. Model and checker are held by reference and must
 * outlive the dialog.
 */
#include "text2d/ui/SpellCorrectionDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesto {

CSpellCorrectionDialog::CSpellCorrectionDialog(CSpellCorrectionDlg& model, ISpellChecker& checker, QWidget* parent)
    : QDialog(parent), m_model(model), m_checker(checker) {
  setObjectName(QStringLiteral("SpellCorrectionDialog"));
  setWindowTitle(QStringLiteral("Spelling"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  auto* word = new QLabel(QString::fromStdU16String(model.Word()), this);
  // Without this, a word that looks like markup would be rendered as rich text instead of shown
  // letter by letter.
  word->setTextFormat(Qt::PlainText);
  form->addRow(QStringLiteral("Not in dictionary:"), word);
  m_change = new QLineEdit(QString::fromStdU16String(model.Replacement()), this);
  form->addRow(QStringLiteral("Change &to:"), m_change);
  left->addLayout(form);
  m_list = new QListWidget(this);
  for (const std::u16string& s : model.Suggestions()) m_list->addItem(QString::fromStdU16String(s));
  left->addWidget(new QLabel(QStringLiteral("&Suggestions:"), this));
  left->addWidget(m_list);
  layout->addLayout(left);
  auto* buttons = new QVBoxLayout;
  m_changeButton = new QPushButton(QStringLiteral("&Change"), this);
  m_ignore = new QPushButton(QStringLiteral("&Ignore"), this);
  m_add = new QPushButton(QStringLiteral("&Add"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_changeButton->setDefault(true);
  for (QPushButton* b : {m_changeButton, m_ignore, m_add, m_cancel}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(m_list, &QListWidget::currentTextChanged, m_change, &QLineEdit::setText);
  connect(m_changeButton, &QPushButton::clicked, this, [this] {
    // The edit's text goes to the model before Change(), so the answer is made with what was last
    // typed or picked.
    m_model.SetReplacement(m_change->text().toStdU16String());
    Finish(m_model.Change());
  });
  connect(m_ignore, &QPushButton::clicked, this, [this] { Finish(CSpellCorrectionDlg::Answer::Leave); });
  connect(m_add, &QPushButton::clicked, this, [this] { Finish(m_model.Add(m_checker)); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { Finish(CSpellCorrectionDlg::Answer::Cancel); });
}

// Cancel too ends in accept(), so the result code of exec() can't tell the choices apart; m_answer
// does.
void CSpellCorrectionDialog::Finish(CSpellCorrectionDlg::Answer answer) {
  m_answer = answer;
  accept();
}

CSpellCorrectionDlg::Answer CSpellCorrectionDialog::Ask(CSpellCorrectionDlg& model, ISpellChecker& checker,
                                                        QWidget* parent) {
  CSpellCorrectionDialog dialog(model, checker, parent);
  // Escape or the title bar's close box bypasses Finish, and m_answer keeps its initial Cancel.
  dialog.exec();
  return dialog.Answer();
}

}  // namespace kesto
