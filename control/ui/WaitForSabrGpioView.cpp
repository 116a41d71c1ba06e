#include "control/ui/WaitForSabrGpioView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "control/DialogWaitForSabrGpio.h"

namespace kesto {

int RunWaitForSabrGpioDialog(CDialogWaitForSabrGpio& model, QWidget* parent) {
  if (model.IsEnded()) return model.GetResult();
  QDialog dialog(parent);
  dialog.setWindowTitle(CDialogWaitForSabrGpio::kTitle);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(CDialogWaitForSabrGpio::kText, &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&model] { model.OnCancel(); });
  QPointer<QDialog> guard(&dialog);
  // The model ends on the hub's thread, which is this one in the program; the close is queued so it
  // also works from inside the dialog's own handlers.
  model.SetOnEnd([guard](int result) {
    if (guard) QMetaObject::invokeMethod(guard.data(), [guard, result] { if (guard) guard->done(result); }, Qt::QueuedConnection);
  });
  dialog.exec();
  model.SetOnEnd({});
  if (!model.IsEnded()) model.OnCancel();
  return model.GetResult();
}

}  // namespace kesto
