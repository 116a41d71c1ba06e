/*
 * Builds three modal dialogs over model objects and hands a runner for each to its model class. A
 * runner calls the model's OnInitDialog first, fills the widgets from the model's fields, and has
 * the edits back in the model before it calls the method that does the work. Server calls run
 * under a ServerWait in a narrow scope, so the watch covers just that call. The lambdas capture
 * locals by reference, which holds because exec() blocks until the dialog closes.
 */
#include "interchange/ui/TaviskDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "interchange/ui/ServerWait.h"
#include "interchange/TaviskConfig.h"
#include "interchange/TaviskExchange.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Puts the box on a row of its own and returns a plain pointer for reading it later; the Qt parent
// owns and deletes it.
QCheckBox* Check(QWidget* parent, QFormLayout* form, const char* text, bool on, const char* name) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(on);
  box->setObjectName(name);
  form->addRow(box);
  return box;
}

// The text is taken as UTF-8 and goes back the same way through toStdString. An ampersand in the
// label marks the shortcut letter, and the form layout ties that shortcut to this edit.
QLineEdit* Text(QWidget* parent, QFormLayout* form, const char* label, const std::string& text, const char* name) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setObjectName(name);
  form->addRow(label, edit);
  return edit;
}

int RunConfig(CTaviskConfig& config) {
  config.OnInitDialog();
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("TaviskConfig");
  dialog.setWindowTitle(kTaviskConfigCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* stills = new QGroupBox("Stillstore Options", &dialog);
  auto* stillsForm = new QFormLayout(stills);
  QLineEdit* stillsHost = Text(stills, stillsForm, "&Host Name", config.stillsHost, "StillsHost");
  QCheckBox* browser = Check(stills, stillsForm, "Enable &Browser", config.browserEnabled, "EnableBrowser");
  QCheckBox* stills8 = Check(stills, stillsForm, "8 Digit Database", config.stills8Digits, "Stills8Digits");
  layout->addWidget(stills);
  auto* ddr = new QGroupBox("DDR Options", &dialog);
  auto* ddrForm = new QFormLayout(ddr);
  QCheckBox* ddrOn = Check(ddr, ddrForm, "Enable &DDR", config.ddrEnabled, "EnableDDR");
  QLineEdit* ddrHost = Text(ddr, ddrForm, "Host N&ame", config.ddrHost, "DDRHost");
  QCheckBox* playlist = Check(ddr, ddrForm, "&Playlist Mode", config.playlistMode, "PlaylistMode");
  QCheckBox* channelB = Check(ddr, ddrForm, "Use &Channel B", config.secondChannel, "UseChannelB");
  QCheckBox* wait = Check(ddr, ddrForm, "&Wait for Timecode", config.waitForTimecode, "WaitForTimecode");
  // Logging is switched in the settings file ("Logging"); the box only carries its value.
  QCheckBox* log = Check(ddr, ddrForm, "&Log To File", config.logToFile, "LogToFile");
  // A disabled, hidden box still answers isChecked, so take writes the loaded logToFile value back
  // unchanged.
  log->setEnabled(false);
  log->setVisible(false);
  QCheckBox* ddr8 = Check(ddr, ddrForm, "8 Digit Database", config.ddr8Digits, "DDR8Digits");
  layout->addWidget(ddr);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* test = buttons->addButton("&Test", QDialogButtonBox::ActionRole);
  test->setObjectName("TaviskTest");
  layout->addWidget(buttons);
  // Both Test and OK go through here first, so RunTest and OnOK work on what is on the screen.
  const auto take = [&] {
    config.stillsHost = stillsHost->text().toStdString();
    config.browserEnabled = browser->isChecked();
    config.stills8Digits = stills8->isChecked();
    config.ddrEnabled = ddrOn->isChecked();
    config.ddrHost = ddrHost->text().toStdString();
    config.playlistMode = playlist->isChecked();
    config.secondChannel = channelB->isChecked();
    config.waitForTimecode = wait->isChecked();
    config.logToFile = log->isChecked();
    config.ddr8Digits = ddr8->isChecked();
  };
  // Refreshes the host names alone, in case RunTest has altered them; the check boxes keep what
  // the operator set.
  const auto show = [&] {
    stillsHost->setText(QString::fromStdString(config.stillsHost));
    ddrHost->setText(QString::fromStdString(config.ddrHost));
  };
  // The inner scope ends the ServerWait before the answer is shown, so its window is gone and the
  // watch cleared by the time ShowTestResult runs. If ServerWait has already dropped the wait
  // cursor, the restore here does nothing.
  QObject::connect(test, &QPushButton::clicked, &dialog, [&] {
    take();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string answer;
    {
      ServerWait wait(&dialog, "Waiting for the Tavisk server...");
      answer = config.RunTest();
    }
    QApplication::restoreOverrideCursor();
    show();
    config.ShowTestResult(answer);
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    take();
    config.OnOK();
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The entries follow the order of kTaviskChannels, so a position in the box is an index into that
// table and can pass to and from the model as it is.
QComboBox* ChannelBox(QWidget* parent, const char* name, int position) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const TaviskChannelItem& item : kTaviskChannels) box->addItem(item.text);
  box->setCurrentIndex(position);
  return box;
}

// The wait cursor for as long as a server call runs.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Returns IDOK only after model.OnOK has reported success; a failed export leaves the dialog open
// with its entries for another try.
int RunExport(TaviskExport& model) {
  model.OnInitDialog();
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("TaviskExport");
  dialog.setWindowTitle(kTaviskExportCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  QComboBox* destination = ChannelBox(&dialog, "TaviskDestination", model.destination);
  form->addRow("Destination", destination);
  QLineEdit* still = Text(&dialog, form, "&Still ID", model.stillId, "StillId");
  QLineEdit* description = Text(&dialog, form, "D&escription", model.description, "Description");
  std::array<QLineEdit*, 8> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    // For i = 0 the label is "Field &1" and the object name "Field1", so the shortcuts 1 to 8
    // reach the eight fields.
    const std::string label = "Field &" + std::to_string(i + 1);
    const std::string name = "Field" + std::to_string(i + 1);
    fields[i] = Text(&dialog, form, label.c_str(), model.fields[i], name.c_str());
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* send = buttons->addButton("&Export", QDialogButtonBox::AcceptRole);
  send->setObjectName("TaviskExportButton");
  send->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  // Listens to the button's own click; the box's accepted signal stays unconnected, since it would
  // come whether or not the still was sent.
  QObject::connect(send, &QPushButton::clicked, &dialog, [&] {
    model.destination = destination->currentIndex();
    // Blanks around the ID are cut, so " 123 " is sent as "123"; the description and the fields go
    // over as typed.
    model.stillId = still->text().trimmed().toStdString();
    model.description = description->text().toStdString();
    for (size_t i = 0; i < fields.size(); ++i) model.fields[i] = fields[i]->text().toStdString();
    bool sent = false;
    {
      // Declared first and so destroyed last: the ServerWait window and its watch are gone before
      // the cursor is restored.
      WaitCursor wait;
      ServerWait server(&dialog, "Waiting for the Tavisk server...");
      sent = model.OnOK();
    }
    if (sent) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Importing does not close the dialog, so several stills can be fetched in a row. It ends by
// Cancel, which makes IDCANCEL the sole result.
int RunImport(TaviskImport& model) {
  model.OnInitDialog();
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("TaviskImport");
  dialog.setWindowTitle(kTaviskImportCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  QComboBox* source = ChannelBox(&dialog, "TaviskSource", model.source);
  form->addRow("Source", source);
  QLineEdit* still = Text(&dialog, form, "S&till ID", model.stillIdText, "StillId");
  layout->addLayout(form);
  // The two radio buttons share a parent, so Qt keeps them exclusive and the click handler can
  // read asObject from this one alone.
  auto* object = new QRadioButton("Insert as &Object", &dialog);
  object->setObjectName("InsertAsObject");
  auto* background = new QRadioButton("Insert as &Background", &dialog);
  background->setObjectName("InsertAsBackground");
  (model.asObject ? object : background)->setChecked(true);
  layout->addWidget(object);
  layout->addWidget(background);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* import = buttons->addButton("&Import", QDialogButtonBox::ActionRole);
  import->setObjectName("TaviskImportButton");
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  // Passes each edit to the model at once, which is why the Import click copies only the source
  // and the object choice. The starting text does not trigger it, being set before this
  // connection.
  QObject::connect(still, &QLineEdit::textChanged, &dialog,
                   [&](const QString& text) { model.OnStillIdChanged(text.trimmed().toStdString()); });
  QObject::connect(import, &QPushButton::clicked, &dialog, [&] {
    model.source = source->currentIndex();
    model.asObject = object->isChecked();
    WaitCursor wait;
    ServerWait server(&dialog, "Waiting for the Tavisk server...");
    model.OnImport();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.exec();
  return IDCANCEL;
}

}  // namespace

// The runners are local to this unit, so this call is the one way they reach the model classes.
void InstallTaviskDialogs() {
  CTaviskConfig::SetRunner(RunConfig);
  TaviskExport::SetRunner(RunExport);
  TaviskImport::SetRunner(RunImport);
}

}  // namespace kesto
