/*
 * Puts the model's questions to the operator one after another in a single modal window. DoModal
 * starts the model and shows the first question; each OK hands the entered number to the model,
 * which decides whether the window closes or is filled again. The model alone knows which question
 * is current, and it is held by reference, so it must outlive the dialog.
 */
#include "scene/ui/DelayLoopChangeDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "scene/DelayLoopChange.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {

CDelayLoopChangeDlg::CDelayLoopChangeDlg(CDelayLoopChange& model, double mainWindowRate, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setModal(true);
  // The model gets its rate first because the delay field below reads it back from there. A rate
  // of 25 stays 25; zero or less becomes 30.
  m_model.SetFrameRate(mainWindowRate > 0 ? mainWindowRate : 30.0);

  m_bitmap = new QLabel(this);
  m_bitmap->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  m_message = new QLabel(QStringLiteral("Welcome:"), this);
  m_label = new QLabel(QStringLiteral("Pause Delay:"), this);
  m_delay = new CTimeCode(this);
  m_delay->SetFrameRate(m_model.GetFrameRate());
  m_delay->SetFrames(0);
  m_iterations = new CSpinEdit(this, 0, 50);
  m_iterations->setSingleStep(1);
  m_iterations->setValue(0);
  m_slider = new QSlider(Qt::Horizontal, this);
  m_slider->setRange(0, 50);
  m_message->clear();
  m_delay->hide();
  m_iterations->hide();
  m_slider->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so OK reaches the override below and does not simply close the window.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(m_bitmap, 0, Qt::AlignTop);
  top->addWidget(m_message, 1);
  auto* entry = new QHBoxLayout;
  entry->addWidget(m_label);
  entry->addWidget(m_delay);
  entry->addWidget(m_iterations);
  entry->addWidget(m_slider);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(entry);
  layout->addWidget(buttons);
}

int CDelayLoopChangeDlg::DoModal() {
  if (!m_model.GetSceneGraph() || !m_model.Start()) return QDialog::Accepted;
  ShowQuestion();
  // exec gives 0 on a cancel, which callers receive as 2.
  return exec() == QDialog::Accepted ? 1 : 2;
}

void CDelayLoopChangeDlg::accept() {
  // The mode is read before Answer, which may move the model on to a question of the other kind.
  const bool iterations = m_model.GetMode() == CDelayLoopChange::kAskIterations;
  const int32_t value = iterations ? m_iterations->value() : m_delay->Frames();
  if (m_model.Answer(value)) {
    QDialog::accept();
    return;
  }
  ShowQuestion();
}

void CDelayLoopChangeDlg::ShowQuestion() {
  const bool iterations = m_model.GetMode() == CDelayLoopChange::kAskIterations;
  setWindowTitle(QString::fromStdString(m_model.GetTitle()));
  m_message->setText(QString::fromStdString(m_model.GetMessage()));
  m_label->setText(QString::fromStdString(m_model.GetLabel()));
  m_slider->hide();
  m_delay->setVisible(!iterations);
  m_iterations->setVisible(iterations);
  // Each loop question starts from 0, while the delay field keeps the last entry.
  if (iterations) m_iterations->setValue(0);
}

}  // namespace kesto
