// The exchange dialogs as the operator sees them: "Select Server Folder" over the FTP trees and
// "Morvent  File Save Options". The dialogs' decisions are the classes' own; these only show them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QApplication>

#include "interchange/FtpBrowseDialogs.h"
#include "interchange/MorventSaveOptions.h"
#include "interchange/ui/FtpTreeWidget.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// A cast from void* is not checked: the pointer must have been stored as a QWidget*. Null stays
// null and gives a dialog without a parent.
QWidget* ParentWidget(void* parent) { return static_cast<QWidget*>(parent); }

// The dialog of both folder browsers: the tree, "Show Files", OK and Cancel.
template <class Browse, class Bind>
int RunFolderDialog(Browse& browse, Bind bind) {
  // The dialog lives on the stack and owns the widgets created with it as parent, so they are
  // deleted when this function returns.
  QDialog dialog(ParentWidget(browse.Parent()));
  dialog.setWindowTitle(kFtpBrowseCaption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* tree = new FtpTreeWidget(&dialog);
  tree->setObjectName("FtpFolderTree");
  layout->addWidget(tree);
  auto* showFiles = new QCheckBox("Show Files", &dialog);
  layout->addWidget(showFiles);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  // The model is initialised before bind hands its tree to the widget, so the widget starts from a
  // prepared tree.
  browse.OnInitDialog();
  bind(*tree);
  // Set before the signal is connected; otherwise showing the initial state would call OnShowFiles
  // and rebuild the tree.
  showFiles->setChecked(browse.ShowFiles());
  // The model changes first and the tree is rebuilt from it afterwards. Capturing browse by
  // reference works because exec() below returns before browse goes away.
  QObject::connect(showFiles, &QCheckBox::toggled, &dialog, [&browse, tree](bool on) {
    browse.OnShowFiles(on);
    tree->Rebuild();
  });
  dialog.resize(360, 420);
  // Closing the window counts as Cancel too, and OnOK is then not called.
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  browse.OnOK();
  return IDOK;
}

// "Morvent  File Save Options".
class MorventSaveDialogWidget : public QDialog {
public:
  // The widgets hold what is typed and m_options holds the state that counts. Read copies from
  // widgets to options and Fill copies back. Handlers that let the options act on the fields call
  // Read first, or they would work on old values, and Fill afterwards to show the outcome.
  MorventSaveDialogWidget(CRGBFTPSaveDialog& options, QWidget* parent) : QDialog(parent), m_options(options) {
    setWindowTitle(kMorventSaveCaption);
    auto* layout = new QVBoxLayout(this);

    auto* message = new QFormLayout;
    m_number = new QLineEdit(this);
    m_description = new QLineEdit(this);
    message->addRow("&Msg Number :", m_number);
    message->addRow("&Description", m_description);
    layout->addLayout(message);
    auto* forms = new QHBoxLayout;
    // Radio buttons with the same parent exclude each other, so the two forms need no button group
    // as long as both stay direct children of the dialog.
    m_text = new QRadioButton("&Text Message", this);
    m_rgb = new QRadioButton("&RGB Message", this);
    m_skip = new QCheckBox("S&kip Warnings", this);
    forms->addWidget(m_text);
    forms->addWidget(m_rgb);
    forms->addWidget(m_skip);
    layout->addLayout(forms);

    auto* local = new QGroupBox("Local Save", this);
    auto* localLayout = new QFormLayout(local);
    m_localEnable = new QCheckBox("&Enable", local);
    m_localFolder = new QComboBox(local);
    // Editable, so that a folder outside the remembered list can be typed.
    m_localFolder->setEditable(true);
    auto* localBrowse = new QPushButton("Bro&wse", local);
    localLayout->addRow(m_localEnable);
    localLayout->addRow("Director&y", m_localFolder);
    localLayout->addRow(localBrowse);
    layout->addWidget(local);

    auto* ftp = new QGroupBox("FTP Save", this);
    auto* ftpLayout = new QFormLayout(ftp);
    m_ftpEnable = new QCheckBox("E&nable", ftp);
    m_address = new QLineEdit(ftp);
    m_user = new QLineEdit(ftp);
    m_password = new QLineEdit(ftp);
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox("Save", ftp);
    m_ftpFolder = new QLineEdit(ftp);
    m_ftpBrowse = new QPushButton("Br&owse", ftp);
    ftpLayout->addRow(m_ftpEnable);
    ftpLayout->addRow("&IP Address", m_address);
    ftpLayout->addRow("&Username", m_user);
    ftpLayout->addRow("&Password", m_password);
    ftpLayout->addRow(m_savePassword);
    ftpLayout->addRow("Dire&ctory", m_ftpFolder);
    ftpLayout->addRow(m_ftpBrowse);
    layout->addWidget(ftp);

    auto* buttons = new QHBoxLayout;
    auto* batch = new QPushButton("&Batch Export", this);
    auto* exportButton = new QPushButton("E&xport", this);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    for (QPushButton* button : {batch, exportButton, ok, cancel}) buttons->addWidget(button);
    layout->addLayout(buttons);

    // Read has to come first because EnableFtp asks the options, not the check box, whether the
    // controls are on.
    connect(m_ftpEnable, &QCheckBox::toggled, this, [this] {
      Read();
      EnableFtp();
    });
    connect(localBrowse, &QPushButton::clicked, this, [this] {
      Read();
      const QString chosen = QFileDialog::getSaveFileName(this, {}, QString::fromStdString(m_options.exportPath));
      // A cancelled file dialog returns an empty name, and that is passed on, so OnLocalBrowse has
      // to cope with an empty string.
      m_options.OnLocalBrowse(chosen.toStdString());
      Fill();
    });
    connect(m_ftpBrowse, &QPushButton::clicked, this, [this] {
      Read();
      m_options.OnFtpBrowse();
      Fill();
    });
    // Uses clicked, which setChecked does not emit, so putting the box back does not call this
    // handler again. The options decide whether the change stands, and the box then follows them.
    // For that reason Read leaves this box out.
    connect(m_skip, &QCheckBox::clicked, this, [this] {
      m_options.OnSkipWarnings();
      m_skip->setChecked(m_options.skipWarnings);
    });
    // The dialog stays open after a batch export, and Fill shows what the options hold by then.
    connect(batch, &QPushButton::clicked, this, [this] {
      Read();
      m_options.OnBatchExport();
      Fill();
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
      Read();
      // A refused export leaves the dialog open with the fields as typed, so the operator can
      // correct them and try again.
      if (!m_options.OnExport()) return;
      Fill();
      accept();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
      Read();
      m_options.OnOK();
      accept();
    });
    // Cancel does not call Read, so text typed since the last handler ran does not reach the
    // options.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_options.OnInitDialog();
    Fill();
    // Needed here because Fill blocks the check box's signal, so the handler that would set the
    // enabled state does not run.
    EnableFtp();
    m_number->setFocus();
  }

private:
  void Fill() {
    m_number->setText(QString::fromStdString(m_options.messageNumber));
    m_description->setText(QString::fromStdString(m_options.description));
    // Qt ignores unchecking the checked button of an exclusive pair. The switch happens when the
    // other one is checked, so one of textForm and rgbForm should be true.
    m_text->setChecked(m_options.textForm);
    m_rgb->setChecked(m_options.rgbForm);
    m_skip->setChecked(m_options.skipWarnings);
    m_localEnable->setChecked(m_options.localEnabled);
    // Fill runs many times in the life of the dialog; without the clear, the folders would be
    // added again on every run.
    m_localFolder->clear();
    for (const std::string& folder : m_options.localFolders) m_localFolder->addItem(QString::fromStdString(folder));
    // Must follow the loop, because adding the first item to an empty combo box makes it current
    // and puts its text into the edit field.
    m_localFolder->setEditText(QString::fromStdString(m_options.localFolder));
    // Without the blocker, setChecked could emit toggled and run Read halfway through Fill. The
    // fields below would still hold their old text, and Read would copy it over the new address,
    // login and folder in the options. The block lasts until the function ends.
    const QSignalBlocker block(m_ftpEnable);
    m_ftpEnable->setChecked(m_options.ftpEnabled);
    m_address->setText(QString::fromStdString(m_options.address));
    m_user->setText(QString::fromStdString(m_options.userName));
    m_password->setText(QString::fromStdString(m_options.password));
    m_savePassword->setChecked(m_options.savePassword);
    m_ftpFolder->setText(QString::fromStdString(m_options.ftpFolder));
  }
  // Blanks around the number, address and FTP folder are dropped. The description, local folder,
  // user name and password are taken exactly as typed, since a blank may belong to them.
  void Read() {
    m_options.messageNumber = m_number->text().trimmed().toStdString();
    m_options.description = m_description->text().toStdString();
    m_options.textForm = m_text->isChecked();
    m_options.rgbForm = m_rgb->isChecked();
    m_options.localEnabled = m_localEnable->isChecked();
    m_options.localFolder = m_localFolder->currentText().toStdString();
    m_options.ftpEnabled = m_ftpEnable->isChecked();
    m_options.address = m_address->text().trimmed().toStdString();
    m_options.userName = m_user->text().toStdString();
    m_options.password = m_password->text().toStdString();
    m_options.savePassword = m_savePassword->isChecked();
    m_options.ftpFolder = m_ftpFolder->text().trimmed().toStdString();
  }
  void EnableFtp() {
    const bool on = m_options.FtpControlsEnabled();
    // The FTP check box itself is not in the list; if it were disabled along with the rest, FTP
    // could not be switched on again.
    for (QWidget* control : std::initializer_list<QWidget*>{m_ftpBrowse, m_address, m_user, m_password, m_ftpFolder, m_savePassword})
      control->setEnabled(on);
  }

  // A reference, not a copy: results are visible to the caller without a hand-over step, and the
  // options must outlive the dialog.
  CRGBFTPSaveDialog& m_options;
  // Plain pointers, since Qt's parent widgets own and delete these controls.
  QLineEdit *m_number, *m_description, *m_address, *m_user, *m_password, *m_ftpFolder;
  QRadioButton *m_text, *m_rgb;
  QCheckBox *m_skip, *m_localEnable, *m_ftpEnable, *m_savePassword;
  QComboBox* m_localFolder;
  QPushButton* m_ftpBrowse;
};

}  // namespace

// Registers the functions that show the dialogs, so the classes themselves need no Qt. It has to
// run before one of these dialogs is opened through its runner.
void InstallMorventExchangeDialogs() {
  CFTPBrowseDialog::SetRunner([](CFTPBrowseDialog& browse) {
    return RunFolderDialog(browse, [&browse](FtpTreeWidget& tree) { tree.SetSingle(&browse.Tree()); });
  });
  // Same flow as the runner above; the difference is that the widget is bound with SetMulti
  // instead of SetSingle.
  CFTPBrowseExDialog::SetRunner([](CFTPBrowseExDialog& browse) {
    return RunFolderDialog(browse, [&browse](FtpTreeWidget& tree) { tree.SetMulti(&browse.Tree()); });
  });
  CRGBFTPSaveDialog::SetRunner([](CRGBFTPSaveDialog& options) {
    MorventSaveDialogWidget dialog(options, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
  });
}

}  // namespace kesto
