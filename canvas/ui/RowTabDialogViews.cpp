/*
 * Shows a small tool window whose buttons each send one canvas message through a callback. The
 * window is remembered in a static guarded pointer, so a repeated call for the same parent brings
 * it back instead of building another.
 */
#include "canvas/ui/RowTabDialogViews.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include "canvas/MfcglView.h"

namespace kesto {

void ShowSqueezeDialogView(QWidget* parent, std::function<void(unsigned message)> send) {
  // WA_DeleteOnClose destroys the dialog when it is closed; QPointer then turns null by itself, so
  // the next call builds a new one instead of touching freed memory.
  static QPointer<QDialog> shown;
  // A reused dialog keeps the callback it was built with; the `send` of this call is not taken.
  if (shown && shown->parentWidget() == parent) {
    shown->show();
    shown->raise();
    return;
  }
  auto* dialog = new QDialog(parent, Qt::Tool);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAttribute(Qt::WA_ShowWithoutActivating);
  dialog->setWindowTitle("Squeeze / Expand");
  auto* row = new QHBoxLayout(dialog);
  const std::pair<const char*, unsigned> buttons[] = {
      {"Squeeze Word", CMfcglView::kMsgSqueezeWordLeft},
      {"Expand Word", CMfcglView::kMsgSqueezeWordRight},
      {"Squeeze Row", CMfcglView::kMsgSqueezeRow},
      {"Expand Row", CMfcglView::kMsgExpandRow},
  };
  for (const auto& [text, message] : buttons) {
    auto* button = new QPushButton(text, dialog);
    button->setFocusPolicy(Qt::NoFocus);
    // The callback is copied into each button's handler because the dialog outlives this call.
    // `message` is copied by name since C++17 lambdas cannot capture a structured binding
    // directly.
    QObject::connect(button, &QPushButton::clicked, dialog, [send, message = message] {
      if (send) send(message);
    });
    row->addWidget(button);
  }
  shown = dialog;
  dialog->show();
}

}  // namespace kesto
