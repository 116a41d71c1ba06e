/*
 * Three modal dialogs turn key presses and clicks into calls on a model and take the answer back
 * from it. In the pause and destination dialogs the model decides when to close: after a click, an
 * accepted key or a cancel, Finish or Follow asks IsEnded and leaves the dialog open if it says
 * no. The preload dialog closes on OK or Cancel right after telling its model. Each Run keeps its
 * dialog on the stack, so the model must outlive the call, and the answer is read from it once
 * exec returns.
 */
#include "devices/mixers/ui/SabrWaitDialogWidgets.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/TimeCode.h"

namespace kesto {

// ---- "Animation Is Paused" ----

WaitForKeyPauseWidget::WaitForKeyPauseWidget(CDialogWaitForKeyPause& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(CDialogWaitForKeyPause::kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* resume = new QPushButton(CDialogWaitForKeyPause::kButton, this);
  resume->setDefault(true);
  resume->setAutoDefault(true);
  layout->addWidget(resume);
  connect(resume, &QPushButton::clicked, this, [this] {
    m_model.OnOK();
    Finish();
  });
}

void WaitForKeyPauseWidget::Finish() {
  // done() ends exec() without passing through the overridden reject(), so closing does not call
  // OnCancel a second time.
  if (m_model.IsEnded()) done(m_model.GetResult());
}

void WaitForKeyPauseWidget::keyPressEvent(QKeyEvent* event) {
  // Return and the keypad's Enter both become 0x0D and Escape becomes 0x1B. Other keys become 0,
  // which skips the model and goes to QDialog.
  const int key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? 0x0D
                  : event->key() == Qt::Key_Escape                                 ? 0x1B
                                                                                   : 0;
  if (key != 0 && m_model.OnKey(key)) {
    Finish();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog also calls this when the window is closed from its title bar. The base reject() is left
// out on purpose of the flow: if the model has not ended after OnCancel, the dialog stays open.
void WaitForKeyPauseWidget::reject() {
  m_model.OnCancel();
  Finish();
}

int WaitForKeyPauseWidget::Run(CDialogWaitForKeyPause& model, QWidget* parent) {
  WaitForKeyPauseWidget dialog(model, parent);
  dialog.exec();
  // A model result of 0 means no answer was recorded, and the caller gets a cancel instead.
  return model.GetResult() != 0 ? model.GetResult() : kDialogCancel;
}

// ---- "Choose Destination" ----

SabrSwapWidget::SabrSwapWidget(CDlgSabrSwap& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CDlgSabrSwap::kTitle);
  auto* layout = new QHBoxLayout(this);
  // k is the number on the button and the one OnButton takes, while IsAvailable and m_buttons
  // count from 0: button 3 uses index 2. m_buttons has four places, so kDestinations must not
  // exceed 4.
  for (int k = 1; k <= CDlgSabrSwap::kDestinations; ++k) {
    auto* button = new QPushButton(QString("&%1").arg(k), this);
    // QDialog makes its push buttons auto-default, so Enter could press a destination; switching
    // it off here and on Cancel prevents that.
    button->setAutoDefault(false);
    button->setEnabled(model.IsAvailable(k - 1));
    connect(button, &QPushButton::clicked, this, [this, k] {
      m_model.OnButton(k);
      Follow();
    });
    m_buttons[k - 1] = button;
    layout->addWidget(button);
  }
  auto* cancel = new QPushButton(CDlgSabrSwap::kCancel, this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &SabrSwapWidget::reject);
  layout->addWidget(cancel);
}

void SabrSwapWidget::Follow() {
  // Index 0 is a valid choice, so only a negative index counts as cancelled.
  if (m_model.IsEnded()) done(m_model.GetChosen() >= 0 ? kDialogOk : kDialogCancel);
}

void SabrSwapWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text().toLower();
  // Keys that yield no single character, such as the arrows, go to QDialog. Lower-casing makes "A"
  // and "a" the same key for the model.
  if (text.size() == 1 && m_model.OnKey(text.at(0).toLatin1())) {
    Follow();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SabrSwapWidget::reject() {
  m_model.OnCancel();
  Follow();
}

int SabrSwapWidget::Run(CDlgSabrSwap& model, QWidget* parent) {
  SabrSwapWidget dialog(model, parent);
  dialog.exec();
  return model.GetChosen();
}

// ---- "Message Preload Time" ----

TarqPreloadWidget::TarqPreloadWidget(CDlgTarqPreload& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CDlgTarqPreload::kTitle);
  auto* layout = new QVBoxLayout(this);
  m_time = new CTimeCode(this);
  layout->addWidget(m_time);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TarqPreloadWidget::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TarqPreloadWidget::reject);
  const CDlgTarqPreload::ControlValues values = model.OnInitDialog();
  // The rate is set first, and just when the model asks for it, so the frame count arrives with
  // the rate in place.
  if (values.setRate) m_time->setProperty("frameRate", double(values.rate));
  m_time->setProperty("frames", values.frames);
}

void TarqPreloadWidget::accept() {
  // The model must have the frames before the base accept() ends exec(), because Run looks at the
  // model next.
  m_model.OnOK(m_time->property("frames").toInt());
  QDialog::accept();
}

void TarqPreloadWidget::reject() {
  m_model.OnCancel();
  QDialog::reject();
}

bool TarqPreloadWidget::Run(CDlgTarqPreload& model, QWidget* parent) {
  TarqPreloadWidget dialog(model, parent);
  // Both must agree: an accepted dialog still gives false if the model's result is not kDialogOk.
  return dialog.exec() == QDialog::Accepted && model.GetResult() == kDialogOk;
}

}  // namespace kesto
