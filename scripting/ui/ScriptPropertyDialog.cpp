/*
 * Shows a modal editor for a script text: the widget starts with the given text, accept() copies
 * its content into m_edit before the dialog closes, and EditScriptProperty hands it to the caller
 * only after OK.
 */
#include "scripting/ui/ScriptPropertyDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "scripting/ui/ScriptEditView.h"

namespace kesto {

ScriptPropertyDialog::ScriptPropertyDialog(const std::string& text, QWidget* parent)
    : QDialog(parent), m_edit(text) {
  setWindowTitle(QStringLiteral("Custom Property Editor"));
  setModal(true);
  m_editor = new ScriptEditView(this);
  m_editor->SetScriptText(QString::fromStdString(text));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Both slots are virtual, so the buttons reach the overrides below, which settle m_edit before
  // the base class closes the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_editor);
  layout->addWidget(buttons);
  resize(560, 400);
}

void ScriptPropertyDialog::accept() {
  m_edit.Ok(m_editor->ScriptText().toStdString());
  QDialog::accept();
}

void ScriptPropertyDialog::reject() {
  m_edit.Cancel();
  QDialog::reject();
}

bool EditScriptProperty(QWidget* parent, std::string& text) {
  ScriptPropertyDialog dialog(text, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.Text();
  return true;
}

}  // namespace kesto
