/*
 * Builds the cut transitions dialog over a CCutEffectDlg and runs it modally, in a short form for
 * a channel or a longer one for a playlist line. The model's values fill the controls first, and
 * OK copies the controls back before it asks the model's OnOK, which decides whether the dialog
 * closes. In the line form, picking another transition also writes to the model while the dialog
 * is open, because the new transition may bring other parameters to show.
 */
#include "effects/ui/CutEffectView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>
#include <utility>

#include "effects/CutEffect.h"
#include "effects/CutEffectDlg.h"

namespace kesto {

namespace {

// Points at the controls of one side; the dialog is their parent and deletes them.
struct CutSlotRow {
  QComboBox* names;
  QSpinBox* frames;
};

CutSlotRow AddCutSlotRow(QFormLayout& form, const QString& label, const CCutEffectDlg::Slot& slot, QWidget* parent) {
  CutSlotRow row{new QComboBox(parent), new QSpinBox(parent)};
  for (const std::string& name : CutEffectNames()) row.names->addItem(QString::fromStdString(name));
  // A name that is not in the list leaves the first entry selected, since the box is not editable.
  row.names->setCurrentText(QString::fromStdString(slot.name));
  // The range has to come before the value: a new spin box stops at 99, so a length of 250 would
  // be cut.
  row.frames->setRange(0, 999);
  row.frames->setValue(slot.frames);
  row.names->setObjectName(label + QStringLiteral("Name"));
  row.frames->setObjectName(label + QStringLiteral("Frames"));
  form.addRow(label, row.names);
  form.addRow(QStringLiteral("Frames"), row.frames);
  return row;
}

// One side of a playlist line: its transition and the parameters it takes.
struct LineSlotRow {
  QComboBox* names;
  QSpinBox* frames;
  QComboBox* interpolation;
  QSpinBox* ease;
  QComboBox* direction;
  QCheckBox* fade;
  // Fills the controls from a slot. An interpolation value that is not in the list falls back to
  // the first entry, Linear, and a direction outside 0 to 3 moves to the nearer end, so 7 shows as
  // Bottom.
  void Show(const CCutEffectDlg::LineSlot& slot) {
    names->setCurrentText(QString::fromStdString(slot.name));
    frames->setValue(slot.params.frames);
    interpolation->setCurrentIndex(std::max(0, interpolation->findData(slot.params.interpolation)));
    ease->setValue(slot.params.easeFrames);
    direction->setCurrentIndex(std::clamp(slot.params.direction, 0, 3));
    fade->setChecked(slot.params.fade);
  }
  // Copies the parameters back but not the name, which reaches the model through SetLineEffect
  // when the selection changes.
  void Take(CCutEffectDlg::LineSlot& slot) const {
    slot.params.frames = frames->value();
    slot.params.interpolation = interpolation->currentData().toInt();
    slot.params.easeFrames = ease->value();
    slot.params.direction = direction->currentIndex();
    slot.params.fade = fade->isChecked();
  }
};

LineSlotRow AddLineSlotRow(QFormLayout& form, const QString& label, QWidget* parent) {
  LineSlotRow row{new QComboBox(parent), new QSpinBox(parent), new QComboBox(parent),
                  new QSpinBox(parent),  new QComboBox(parent), new QCheckBox(QStringLiteral("Fade"), parent)};
  for (const std::string& name : CutEffectNames()) row.names->addItem(QString::fromStdString(name));
  row.frames->setRange(0, 999);
  row.ease->setRange(0, 999);
  // The values have gaps, so each travels as item data and not as the list index: Ease In is entry
  // 1 but stands for 3.
  const std::pair<const char*, int> kinds[] = {{"Linear", 0}, {"Ease In", 3}, {"Ease Out", 4}, {"Ease In and Out", 5}, {"Ease Out and In", 6}};
  for (const auto& [text, value] : kinds) row.interpolation->addItem(QString::fromLatin1(text), value);
  // Here the list index is the stored direction, from 0 for Left to 3 for Bottom, so the order of
  // the entries must stay.
  for (const char* side : {"Left", "Right", "Top", "Bottom"}) row.direction->addItem(QString::fromLatin1(side));
  row.names->setObjectName(label + QStringLiteral("Name"));
  form.addRow(label, row.names);
  form.addRow(QStringLiteral("Frames"), row.frames);
  form.addRow(QStringLiteral("Interpolation"), row.interpolation);
  form.addRow(QStringLiteral("Ease Frames"), row.ease);
  form.addRow(QStringLiteral("Direction"), row.direction);
  form.addRow(QString(), row.fade);
  return row;
}

bool RunLineCutEffectDialog(CCutEffectDlg& model, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CutEffectDlg"));
  dialog.setWindowTitle(QStringLiteral("Effect Properties"));
  auto* form = new QFormLayout(&dialog);
  LineSlotRow in = AddLineSlotRow(*form, QStringLiteral("Effect In"), &dialog);
  LineSlotRow out = AddLineSlotRow(*form, QStringLiteral("Effect Out"), &dialog);
  // Filled before the signals are connected, so showing the model's values does not count as a
  // change of transition.
  in.Show(model.lineIn);
  out.Show(model.lineOut);
  // Named copies, not structured bindings: the lambda below captures them.
  for (const auto& pair : {std::pair<LineSlotRow*, bool>{&in, false}, {&out, true}}) {
    // The pointer refers to one of the two local rows, which live until exec has returned.
    LineSlotRow* row = pair.first;
    const bool isOut = pair.second;
    QObject::connect(row->names, &QComboBox::currentTextChanged, &dialog, [&model, row, isOut](const QString& name) {
      CCutEffectDlg::LineSlot& slot = isOut ? model.lineOut : model.lineIn;
      // The edits so far go into the slot before the model switches the transition, and the slot
      // is shown again afterwards, so the controls match what the model made of it.
      row->Take(slot);
      model.SetLineEffect(isOut, name.toStdString());
      row->Show(slot);
    });
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    in.Take(model.lineIn);
    out.Take(model.lineOut);
    // When the model refuses the values, the dialog stays open with the operator's entries.
    if (model.OnOK()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool RunCutEffectDialog(CCutEffectDlg& model, QWidget* parent) {
  if (model.IsLineForm()) return RunLineCutEffectDialog(model, parent);
  // The dialog lives on the stack and is the parent of its controls, so they go with it on return.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CutEffectDlg"));
  dialog.setWindowTitle(QStringLiteral("Default Transitions"));
  auto* form = new QFormLayout(&dialog);
  const CutSlotRow in = AddCutSlotRow(*form, QStringLiteral("Effect In"), model.in, &dialog);
  const CutSlotRow out = AddCutSlotRow(*form, QStringLiteral("Effect Out"), model.out, &dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // Name and length are replaced together and only on OK, so Cancel leaves the channel's model
    // as it was.
    model.in = {in.names->currentText().toStdString(), in.frames->value()};
    model.out = {out.names->currentText().toStdString(), out.frames->value()};
    if (model.OnOK()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
