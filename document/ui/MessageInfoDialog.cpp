// The message information dialog.

#include "document/ui/MessageInfoDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kesto {

// Copies the texts out of info while building, so info need not outlive the dialog. The location
// line edit is made in the initialiser list and joins the form further down.
MessageInfoDialog::MessageInfoDialog(const MessageInfo& info, QWidget* parent)
    : QDialog(parent), m_location(new QLineEdit(this)) {
  setWindowTitle(MessageInfo::kCaption);
  auto* layout = new QVBoxLayout(this);
  auto* general = new QGroupBox("General", this);
  auto* generalForm = new QFormLayout(general);
  m_location->setReadOnly(true);
  m_location->setText(QString::fromStdString(info.location));
  generalForm->addRow("Location:", m_location);
  // Adds a row and remembers its label and widget in m_texts, where TextOf looks them up. The
  // label is stored as written, colon included.
  auto add = [this](QFormLayout* form, const char* label, const std::string& text) {
    auto* value = new QLabel(QString::fromStdString(text), this);
    form->addRow(label, value);
    m_texts.append({QString(label), value});
  };
  add(generalForm, "Size:", info.size);
  add(generalForm, "Created:", info.created);
  add(generalForm, "Modified:", info.modified);
  add(generalForm, "Accessed:", info.accessed);
  layout->addWidget(general);
  auto* bottom = new QHBoxLayout();
  auto* kesto = new QGroupBox("Kesto", this);
  auto* kestoForm = new QFormLayout(kesto);
  add(kestoForm, "Last Saved In:", info.lastSavedIn);
  add(kestoForm, "Native Resolution:", info.resolution);
  add(kestoForm, "Pixel Aspect:", info.pixelAspect);
  add(kestoForm, "Frame Rate:", info.frameRate);
  bottom->addWidget(kesto);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);
}

// Location is answered apart because its line edit is not in m_texts. The other labels must match
// exactly: "Size:" finds the size, while "Size" falls through to the empty string.
QString MessageInfoDialog::TextOf(const QString& label) const {
  if (label == "Location:") return m_location->text();
  for (const auto& [name, value] : m_texts)
    if (name == label) return value->text();
  return {};
}

}  // namespace kesto
