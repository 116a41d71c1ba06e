/*
 * Shows a CZltWaitMsgDialog in a modal window and lets a repeating timer ask it whether the wait
 * is over. A true answer from OnTimer accepts the window, while Cancel or ESC rejects it and tells
 * the dialog through OnCancel.
 */
#include "control/ui/ZltWaitMsgView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Prompt.h"

namespace kesto {

int ZltWaitMsgView::RunModal(CZltWaitMsgDialog& dialog) {
  QDialog window(m_parent);
  window.setObjectName("ZltWaitMsgDialog");
  window.setWindowTitle("Zeltrin");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Waiting for External Update (R cmd)", &window));
  auto* buttons = new QHBoxLayout();
  for (const char* text : {"From File...", "From Clipbrd"}) {
    auto* button = new QPushButton(text, &window);
    button->setEnabled(false);
    button->hide();
    buttons->addWidget(button);
  }
  auto* cancel = new QPushButton("Cancel", &window);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  // ESC and Cancel both come here.
  QObject::connect(&window, &QDialog::rejected, [&dialog] { dialog.OnCancel(); });

  // Runs before the timer starts, so the first OnTimer finds the dialog initialised.
  dialog.OnInitDialog();
  QTimer timer;
  timer.setInterval(CZltWaitMsgDialog::kTimerPeriodMs);
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    if (dialog.OnTimer(CZltWaitMsgDialog::kTimerId)) window.accept();
  });
  timer.start();
  // exec runs its own event loop, which delivers the timer's ticks while this call blocks.
  const int result = window.exec();
  timer.stop();
  return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace kesto
