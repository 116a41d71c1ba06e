#include "canvas/ui/RowTabDialogViews.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include "canvas/MfcglView.h"
#include "canvas/RowTabDialogs.h"

namespace kesto {

namespace {

QSpinBox* Spin(QWidget* parent, int low, int high, int value) {
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

template <size_t N>
QComboBox* Choice(QWidget* parent, const std::array<const char*, N>& texts, int value) {
  auto* box = new QComboBox(parent);
  for (const char* text : texts) box->addItem(QString::fromUtf8(text));
  box->setCurrentIndex(value >= 0 && value < int(N) ? value : 0);
  return box;
}

bool Run(QDialog& dialog, QFormLayout* form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool RunRowDialogView(QWidget* parent, C2DRowDialog& model) {
  QDialog dialog(parent);
  dialog.setWindowTitle(C2DRowDialog::kTitle);
  auto* form = new QFormLayout(&dialog);
  CVelmar2dCGDLObject::RowSettings& v = model.values;
  QComboBox* justification = Choice(&dialog, C2DRowDialog::kJustifications, v.justification);
  const int shift = C2DRowDialog::kShiftLimit, spacing = C2DRowDialog::kSpacingLimit;
  QSpinBox* shiftX = Spin(&dialog, -shift, shift, v.shiftX);
  QSpinBox* shiftY = Spin(&dialog, -shift, shift, v.shiftY);
  QSpinBox* space = Spin(&dialog, -spacing, spacing, v.spacing);
  QSpinBox* first = Spin(&dialog, -1, 9999, v.priority[0]);
  QSpinBox* second = Spin(&dialog, -1, 9999, v.priority[1]);
  first->setSpecialValueText("None");
  second->setSpecialValueText("None");
  form->addRow("Justification", justification);
  form->addRow("Shift right (pixels)", shiftX);
  form->addRow("Shift down (pixels)", shiftY);
  form->addRow("Character spacing (pixels)", space);
  form->addRow("Priority", first);
  form->addRow("Second priority", second);
  if (!Run(dialog, form)) return false;
  v.justification = justification->currentIndex();
  v.shiftX = shiftX->value();
  v.shiftY = shiftY->value();
  v.spacing = space->value();
  v.priority[0] = first->value();
  v.priority[1] = second->value();
  return true;
}

bool RunTabDialogView(QWidget* parent, C2DTabDialog& model) {
  QDialog dialog(parent);
  dialog.setWindowTitle(C2DTabDialog::kTitle);
  auto* form = new QFormLayout(&dialog);
  QSpinBox* position = Spin(&dialog, 1, C2DTabDialog::kPositionLimit, model.values.position);
  QComboBox* alignment = Choice(&dialog, C2DTabDialog::kAlignments, model.values.alignment);
  form->addRow("Position (pixels)", position);
  form->addRow("Alignment", alignment);
  if (!Run(dialog, form)) return false;
  model.values.position = position->value();
  model.values.alignment = alignment->currentIndex();
  return true;
}

void ShowSqueezeDialogView(QWidget* parent, std::function<void(unsigned message)> send) {
  static QPointer<QDialog> shown;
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
    QObject::connect(button, &QPushButton::clicked, dialog, [send, message = message] {
      if (send) send(message);
    });
    row->addWidget(button);
  }
  shown = dialog;
  dialog->show();
}

}  // namespace kesto
