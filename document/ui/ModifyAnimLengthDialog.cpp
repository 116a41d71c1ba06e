/*
 * Asks for a new scene length and applies it. RunModifyAnimLength builds the fields from the
 * document, the dialog edits them in its widgets, accept copies the widgets back, and Apply then
 * works from the fields. Cancel skips the copy, so the fields stay as they were.
 */
#include "document/ui/ModifyAnimLengthDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include "document/ModifyAnimLength.h"

namespace kesto {

ModifyAnimLengthDialog::ModifyAnimLengthDialog(CModifyAnimLength& fields, QWidget* parent)
    : QDialog(parent), m_fields(fields) {
  setObjectName("ModifyAnimLength");
  setWindowTitle(CModifyAnimLength::kTitle);
  auto* layout = new QFormLayout(this);
  layout->addRow("Current length:", new QLabel(QString("%1 frames").arg(fields.GetCurrentLength()), this));
  m_length = new QSpinBox(this);
  // The range goes in before the value, which is clamped to it: under the spin box's default of 0
  // to 99, a length of 300 would become 99.
  m_length->setRange(CModifyAnimLength::kMinimumLength, CModifyAnimLength::kMaximumLength);
  m_length->setSuffix(" frames");
  m_length->setValue(fields.length);
  layout->addRow("&New length:", m_length);
  m_selectedOnly = new QCheckBox("&Selected Objects Only", this);
  // Without a selection the box is clear and disabled, so accept stores false.
  m_selectedOnly->setChecked(fields.selectedOnly && fields.HasSelection());
  m_selectedOnly->setEnabled(fields.HasSelection());
  layout->addRow(m_selectedOnly);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  m_length->selectAll();
}

void ModifyAnimLengthDialog::accept() {
  m_fields.length = m_length->value();
  m_fields.selectedOnly = m_selectedOnly->isChecked();
  QDialog::accept();
}

bool RunModifyAnimLength(CTimelineDoc& document, QWidget* parent) {
  CModifyAnimLength fields(document);
  // A current length of zero or less ends here, before a dialog is shown.
  if (fields.GetCurrentLength() <= 0) return false;
  ModifyAnimLengthDialog dialog(fields, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  return fields.Apply();
}

}  // namespace kesto
