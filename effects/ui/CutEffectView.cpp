#include "effects/ui/CutEffectView.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include "effects/CutEffect.h"
#include "effects/CutEffectDlg.h"

namespace kesto {

namespace {

struct CutSlotRow {
  QComboBox* names;
  QSpinBox* frames;
};

CutSlotRow AddCutSlotRow(QFormLayout& form, const QString& label, const CCutEffectDlg::Slot& slot, QWidget* parent) {
  CutSlotRow row{new QComboBox(parent), new QSpinBox(parent)};
  for (const std::string& name : CutEffectNames()) row.names->addItem(QString::fromStdString(name));
  row.names->setCurrentText(QString::fromStdString(slot.name));
  row.frames->setRange(0, 999);
  row.frames->setValue(slot.frames);
  row.names->setObjectName(label + QStringLiteral("Name"));
  row.frames->setObjectName(label + QStringLiteral("Frames"));
  form.addRow(label, row.names);
  form.addRow(QStringLiteral("Frames"), row.frames);
  return row;
}

}  // namespace

bool RunCutEffectDialog(CCutEffectDlg& model, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CutEffectDlg"));
  dialog.setWindowTitle(QStringLiteral("Default Transitions"));
  auto* form = new QFormLayout(&dialog);
  const CutSlotRow in = AddCutSlotRow(*form, QStringLiteral("Effect In"), model.in, &dialog);
  const CutSlotRow out = AddCutSlotRow(*form, QStringLiteral("Effect Out"), model.out, &dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.in = {in.names->currentText().toStdString(), in.frames->value()};
    model.out = {out.names->currentText().toStdString(), out.frames->value()};
    if (model.OnOK()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
