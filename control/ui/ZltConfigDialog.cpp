/*
 * Builds the settings window in its constructor and carries values between its widgets and a
 * CZlt_Config. Load copies the model into the widgets and Store copies them back, while
 * UpdateEnabling greys out what the present choices rule out. OK arrives in accept, which stores
 * first, then validates the model and closes only when there is no problem text. The handler of
 * the machine code check box also calls Store, so the model can change while the window is still
 * open. The dialog keeps a reference to the model, which must outlive it.
 */
#include "control/ui/ZltConfigDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "control/Zlt_Config.h"

namespace kesto {
namespace {

// The parent owns the returned field. The operator can still select and copy its text, which a
// disabled field would not allow.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

ZltConfigDialog::ZltConfigDialog(CZlt_Config& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setObjectName("ZltConfigDialog");
  setWindowTitle("Zeltrin");
  auto* layout = new QVBoxLayout(this);

  auto* serialBox = new QGroupBox("Serial", this);
  auto* serialLayout = new QVBoxLayout(serialBox);
  m_serial = new QButtonGroup(this);
  const char* serialTexts[] = {"N&o Serial Conn.", "Enable Serial Port &1", "Enable Serial Port &2", "Enable &Both Ports"};
  // The index becomes the button id, and Load and Store use that id as the model's serialPort. The
  // order of the texts therefore fixes the stored value: "Enable Serial Port 2" is 2.
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(serialTexts[i], serialBox);
    m_serial->addButton(radio, i);
    serialLayout->addWidget(radio);
  }
  layout->addWidget(serialBox);

  auto* machineRow = new QHBoxLayout;
  m_ignoreMachine = new QCheckBox("&Ignore Machine Code", this);
  m_machine = new QSpinBox(this);
  // The spin box clamps what Load puts in: a model value of 150 shows as 100, and the next Store
  // writes 100 back.
  m_machine->setRange(-1, 100);
  machineRow->addWidget(m_ignoreMachine);
  machineRow->addWidget(m_machine);
  layout->addLayout(machineRow);

  auto* recallRow = new QHBoxLayout;
  m_recallKeys = new QCheckBox("Enable &Recall Keys", this);
  m_recallPort = new QButtonGroup(this);
  auto* recall1 = new QRadioButton("Serial Port 1", this);
  auto* recall2 = new QRadioButton("Serial Port 2", this);
  // The ids count from 0 while the captions count from 1, so "Serial Port 2" is recallKeysPort 1.
  m_recallPort->addButton(recall1, 0);
  m_recallPort->addButton(recall2, 1);
  recallRow->addWidget(m_recallKeys);
  recallRow->addWidget(recall1);
  recallRow->addWidget(recall2);
  layout->addLayout(recallRow);

  m_telnet = new QCheckBox("Enable &Telnet", this);
  m_unicode = new QCheckBox("&Unicode I/O", this);
  m_embedded = new QCheckBox("Support &Embedded Commands", this);
  m_transmitX = new QCheckBox("Request E&xternal Data On Read Command", this);
  for (QCheckBox* box : {m_telnet, m_unicode, m_embedded, m_transmitX}) layout->addWidget(box);

  auto* login = new QFormLayout;
  m_telnetUser = new QLineEdit(this);
  m_telnetPassword = new QLineEdit(this);
  m_telnetPassword->setEchoMode(QLineEdit::Password);
  // Load does not put the current password in this field, so the placeholder has to tell the
  // operator what leaving it blank means.
  m_telnetPassword->setPlaceholderText("unchanged");
  login->addRow("Telnet user:", m_telnetUser);
  login->addRow("Telnet password:", m_telnetPassword);
  layout->addLayout(login);

  auto* folder = new QFormLayout;
  m_messageDirectory = ReadOnlyEdit(this);
  folder->addRow("Message Directory", m_messageDirectory);
  layout->addLayout(folder);

  m_diagnostics = new QCheckBox("&Diagnostics", this);
  layout->addWidget(m_diagnostics);
  m_diagnosticsBox = new QGroupBox(this);
  auto* diagnostics = new QFormLayout(m_diagnosticsBox);
  m_receivedAt = ReadOnlyEdit(m_diagnosticsBox);
  m_received = ReadOnlyEdit(m_diagnosticsBox);
  m_sentAt = ReadOnlyEdit(m_diagnosticsBox);
  m_sent = ReadOnlyEdit(m_diagnosticsBox);
  diagnostics->addRow("Last Input  Received at:", m_receivedAt);
  diagnostics->addRow("", m_received);
  diagnostics->addRow("Last Output  Sent at:", m_sentAt);
  diagnostics->addRow("", m_sent);
  layout->addWidget(m_diagnosticsBox);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(m_ignoreMachine, &QCheckBox::toggled, this, [this] {
    Store();
    // The model may change machineNumber in this call, so the spin box is filled from the model
    // again afterwards.
    m_model.OnIgnoreMachineCode();
    m_machine->setValue(m_model.machineNumber);
    UpdateEnabling();
    if (m_machine->isEnabled()) m_machine->setFocus();
  });
  connect(m_diagnostics, &QCheckBox::toggled, this, [this](bool on) {
    // Load also raises this signal when it ticks the box to match the model. The two are equal
    // then, and the model is not told of a change the operator never made.
    if (on != m_model.diagnostics) m_model.OnDiagnostics();
    m_diagnosticsBox->setVisible(m_model.diagnostics);
    adjustSize();
  });
  // idClicked comes from the operator's clicks and not from setChecked, which is why Load calls
  // UpdateEnabling itself at its end.
  connect(m_serial, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
  connect(m_recallKeys, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(m_telnet, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  Load();
}

void ZltConfigDialog::Load() {
  // button() gives null for an id the group does not have. A serialPort of 7 checks no radio
  // button instead of crashing.
  if (QAbstractButton* radio = m_serial->button(m_model.serialPort)) radio->setChecked(true);
  m_ignoreMachine->setChecked(m_model.ignoreMachineCode);
  m_machine->setValue(m_model.machineNumber);
  m_recallKeys->setChecked(m_model.recallKeys);
  if (QAbstractButton* radio = m_recallPort->button(m_model.recallKeysPort)) radio->setChecked(true);
  m_telnet->setChecked(m_model.telnet);
  m_unicode->setChecked(m_model.unicodeIO);
  m_embedded->setChecked(m_model.embeddedCommands);
  m_transmitX->setChecked(m_model.transmitXOnRead);
  m_messageDirectory->setText(QString::fromStdString(m_model.messageDirectory));
  m_telnetUser->setText(QString::fromStdString(m_model.telnetUser));
  m_receivedAt->setText(QString::fromStdString(m_model.receivedAt));
  m_received->setText(QString::fromStdString(m_model.lastReceived));
  m_sentAt->setText(QString::fromStdString(m_model.sentAt));
  m_sent->setText(QString::fromStdString(m_model.lastSent));
  m_diagnostics->setChecked(m_model.diagnostics);
  // Set here as well because toggled is not emitted when the box already has the wanted state, as
  // with an unticked box and diagnostics off.
  m_diagnosticsBox->setVisible(m_model.diagnostics);
  UpdateEnabling();
}

void ZltConfigDialog::Store() {
  // checkedId is -1 when no button is checked. The serial choice then falls back to 0, the recall
  // port below to 1.
  m_model.serialPort = m_serial->checkedId() < 0 ? 0 : m_serial->checkedId();
  m_model.ignoreMachineCode = m_ignoreMachine->isChecked();
  m_model.machineNumber = m_machine->value();
  m_model.recallKeys = m_recallKeys->isChecked();
  m_model.recallKeysPort = m_recallPort->checkedId() < 0 ? 1 : m_recallPort->checkedId();
  m_model.telnet = m_telnet->isChecked();
  m_model.unicodeIO = m_unicode->isChecked();
  m_model.embeddedCommands = m_embedded->isChecked();
  m_model.transmitXOnRead = m_transmitX->isChecked();
  m_model.telnetUser = m_telnetUser->text().toStdString();
  m_model.newTelnetPassword = m_telnetPassword->text().toStdString();
}

void ZltConfigDialog::UpdateEnabling() {
  // Starts at 1 because choice 0, no serial connection, stays open to the operator whatever the
  // model says.
  for (int i = 1; i < 4; ++i) m_serial->button(i)->setEnabled(m_model.IsSerialChoiceEnabled(i));
  m_machine->setEnabled(!m_ignoreMachine->isChecked());
}

void ZltConfigDialog::accept() {
  Store();
  // Validate works on the model, so Store has to come first. After a problem the window stays open
  // with the entries in place for correction.
  std::string problem = m_model.Validate();
  if (!problem.empty()) {
    QMessageBox::warning(this, "Zeltrin", QString::fromStdString(problem));
    return;
  }
  // The model has the new password by now, so the widget need not keep the text.
  m_telnetPassword->clear();
  QDialog::accept();
}

bool ZltConfigDialog::Run(CZlt_Config& model, QWidget* parent) {
  ZltConfigDialog dialog(model, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
