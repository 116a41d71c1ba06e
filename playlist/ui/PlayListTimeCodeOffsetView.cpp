/*
 * Puts the timecode offset model on screen as a dialog. The constructor lets the model initialise
 * itself and then copies its state to the widgets; a click on Play or Start Time goes to the model
 * first and is followed by another copy. The typed timecode and the chosen sign stay in the
 * widgets until OK hands both to the model, and Cancel hands over nothing.
 */
#include "playlist/ui/PlayListTimeCodeOffsetView.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kesto {

PlayListTimeCodeOffsetView::PlayListTimeCodeOffsetView(CPlayListTimeCodeOffset& model, float frameRate, QWidget* parent)
    : QDialog(parent),
      m_model(model),
      m_editor(new QLineEdit(this)),
      m_positive(new QRadioButton("Positive", this)),
      m_negative(new QRadioButton("Negative", this)),
      m_play(new QRadioButton("Play", this)),
      m_start(new QRadioButton("Start Time", this)) {
  m_editor->setInputMask("99:99:99:99");
  // Radio buttons with one parent exclude each other by default. Two groups split them, so
  // choosing Play leaves the sign as it was.
  auto* sign = new QButtonGroup(this);
  sign->addButton(m_positive);
  sign->addButton(m_negative);
  auto* from = new QButtonGroup(this);
  from->addButton(m_play);
  from->addButton(m_start);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_editor);
  for (QRadioButton* radio : {m_positive, m_negative, m_play, m_start}) layout->addWidget(radio);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // clicked fires for the user but not for setChecked, so the checks made in Show do not call the
  // model again.
  connect(m_play, &QRadioButton::clicked, this, [this] {
    m_model.OnPlay();
    Show();
  });
  connect(m_start, &QRadioButton::clicked, this, [this] {
    m_model.OnStartTime();
    Show();
  });
  m_model.OnInitDialog(frameRate);
  // The text is set here and not in Show, so a later refresh keeps what the user has typed.
  m_editor->setText(QString::fromStdString(m_model.GetState().editorText));
  Show();
}

void PlayListTimeCodeOffsetView::Show() {
  const CPlayListTimeCodeOffset::State& s = m_model.GetState();
  setWindowTitle(QString::fromStdString(s.caption));
  m_positive->setVisible(s.positiveShown);
  m_positive->setEnabled(s.positiveEnabled);
  m_negative->setVisible(s.negativeShown);
  m_negative->setEnabled(s.negativeEnabled);
  m_play->setVisible(s.playShown);
  m_play->setEnabled(s.playEnabled);
  m_start->setVisible(s.startShown);
  m_start->setEnabled(s.startEnabled);
  // A Negative chosen by the user survives a refresh: with positiveChecked still true in the
  // model, a click on Play would otherwise switch the sign back.
  if (s.positiveChecked && !m_negative->isChecked()) m_positive->setChecked(true);
  if (s.playChecked) m_play->setChecked(true);
  if (s.startChecked) m_start->setChecked(true);
  m_editor->setEnabled(s.editorEnabled);
}

void PlayListTimeCodeOffsetView::accept() {
  // The model must have the values before the base class closes the dialog, since the caller reads
  // the result as soon as exec returns.
  m_model.OnOK(m_editor->text().toStdString(), m_positive->isChecked());
  QDialog::accept();
}

bool RunPlayListTimeCodeOffset(CPlayListTimeCodeOffset& model, float frameRate, QWidget* parent) {
  PlayListTimeCodeOffsetView view(model, frameRate, parent);
  return view.exec() == QDialog::Accepted;
}

}  // namespace kesto
