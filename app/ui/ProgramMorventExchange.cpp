/*
 * Joins the Morvent exchange code to the main window: a host object carries out exports, status
 * text, wait cursor and Escape polling, and two menu actions start export and import. An import
 * runs from its action through the translator to the runner, which opens the import dialog. The
 * dialog's FTP buttons send a request that the main frame's handler answers, and the accepted
 * file's folder and name go back to the translator. The host and the FTP request are static, so
 * both outlast the install call.
 */
#include "app/ui/ProgramMorventExchange.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/WarningBox.h"
#include "app/ui/MainWindow.h"
#include "canvas/MfcglView.h"
#include "interchange/ExchangeSettings.h"
#include "interchange/FtpPassword.h"
#include "interchange/MorventExchangeHost.h"
#include "interchange/MorventFtpRequest.h"
#include "interchange/MorventMessageFile.h"
#include "interchange/MorventSaveOptions.h"
#include "interchange/ui/FtpTreeWidget.h"
#include "outside/mvttrans/MvtFtpRequest.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/InputState.h"

namespace kesto {
namespace {

constexpr UINT kImportFromMorventCommand = 33280, kExportToMorventCommand = 33281;
// The import dialog reads this section in its constructor and writes it in KeepSettings; the key
// names on both sides must agree, or a setting is not found again.
constexpr const char* kTranslatorFtpSection = "MVTFTPSaveOptions";

// While a transfer asks for Escape, the operator's input is held back, and Escape noted.
class EscapeWatch : public QObject {
public:
  // Runs the pending events with the filter switched on, so a waiting Escape press reaches
  // eventFilter before the answer is formed. The exchange clears the note, so a noted press is
  // reported once; a key still held down counts through IsKeyDown.
  bool Poll() {
    m_active = true;
    QCoreApplication::processEvents();
    m_active = false;
    return m_escape.exchange(false) || IsKeyDown(VK_ESCAPE);
  }

protected:
  // Outside Poll everything passes. Inside it, returning true keeps keys, clicks and the wheel
  // from widgets that could start another command in the middle of a transfer, while painting,
  // timers and other events go on.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!m_active) return QObject::eventFilter(object, event);
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_escape = true;
        return true;
      case QEvent::KeyRelease: case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: case QEvent::Wheel:
        return true;
      default:
        return QObject::eventFilter(object, event);
    }
  }

private:
  bool m_active = false;
  std::atomic<bool> m_escape{false};
};

class MainWindowExchangeHost : public IMorventExchangeHost {
public:
  // Installed on the application object, the filter sees events bound for any widget, not just the
  // main window. Qt drops a filter when its object is destroyed, so nothing has to remove it.
  explicit MainWindowExchangeHost(MainWindow& window) : m_window(&window) { qApp->installEventFilter(&m_escape); }

  // 0 stands for no active canvas view.
  ReceiverId CanvasView() const override {
    CMfcglView* view = GetActiveCanvasView();
    return view ? view->Receiver() : 0;
  }
  // The qualifier reaches the free function; without it the method would call itself endlessly.
  void SetSuppressWarnings(bool suppress) override { kesto::SetSuppressWarnings(suppress); }
  void SetStatusText(const std::string& text) override {
    // The text is dropped when the main window is gone or has no model.
    if (CMainFrame* frame = m_window ? m_window->Model() : nullptr) frame->SetStatusText(text);
  }
  bool ExportMorventMessage(const std::string& path, const std::string& description) override {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr && view->ExportMorventMessage(path, description);
  }
  bool ExportMorventPicture(const std::string& path, const std::string& description) override {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr && view->ExportMorventPicture(path, description);
  }
  // Qt stacks override cursors, so each call needs its own EndWaitCursor, or the wait cursor
  // stays.
  void BeginWaitCursor() override { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  void EndWaitCursor() override { QGuiApplication::restoreOverrideCursor(); }
  bool EscapePressed() override { return m_escape.Poll(); }

private:
  QPointer<MainWindow> m_window;
  EscapeWatch m_escape;
};

// The translator's dialog: a message file on this machine, or one fetched from a Morvent machine
// (the FTP part asks the main window through the translator's request).
class MorventImportDialog : public QDialog {
public:
  // Translator and request are held by reference and must outlive the dialog. The address, user
  // name and check boxes come from the stored settings, while folders and message ID come from the
  // request of the previous import.
  MorventImportDialog(CMvtTransDlg& translator, MvtFtpRequest& request, QWidget* parent)
      : QDialog(parent), m_translator(translator), m_request(request) {
    setWindowTitle(CMvtTransDlg::kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    // Folder "/msg" and name "a.mvt" show as "/msg/a.mvt"; with both empty the line stays empty,
    // rather than showing a lone slash.
    if (!translator.folder.empty() || !translator.name.empty())
      m_file->setText(QString::fromStdString(translator.folder + "/" + translator.name));
    auto* browseFile = new QPushButton("&Browse...", this);
    fileRow->addWidget(m_file);
    fileRow->addWidget(browseFile);
    layout->addLayout(fileRow);

    auto* ftp = new QGroupBox("FTP", this);
    auto* form = new QFormLayout(ftp);
    m_address = Field(form, "&IP Address", GetExchangeString(kTranslatorFtpSection, "IPAddress"));
    m_user = Field(form, "&Username", GetExchangeString(kTranslatorFtpSection, "Username"));
    m_password = Field(form, "&Password", request.password);
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox("Save", ftp);
    m_savePassword->setChecked(GetExchangeInt(kTranslatorFtpSection, "SavePassword", 0) != 0);
    // A password already in the request wins; the stored one is read only when Save is ticked and
    // the request has none.
    if (m_savePassword->isChecked() && request.password.empty())
      m_password->setText(QString::fromStdString(ReadFtpPassword(GetExchangeString(kTranslatorFtpSection, "Password"))));
    form->addRow(m_savePassword);
    m_passive = new QCheckBox("Passive FTP Transfer", ftp);
    m_passive->setChecked(GetExchangeInt(kTranslatorFtpSection, "Passive FTP Transfer", 0) != 0);
    form->addRow(m_passive);
    m_remote = Field(form, "&Remote Directory", request.remoteFolder);
    m_local = Field(form, "&Local Directory", request.localFolder);
    m_id = Field(form, "&Msg ID", request.messageId);
    auto* ftpButtons = new QHBoxLayout;
    auto* browseFtp = new QPushButton("Br&owse FTP...", ftp);
    auto* fetch = new QPushButton("&Fetch", ftp);
    ftpButtons->addWidget(browseFtp);
    ftpButtons->addWidget(fetch);
    form->addRow(ftpButtons);
    layout->addWidget(ftp);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(browseFile, &QPushButton::clicked, this, [this] {
      const QString file = QFileDialog::getOpenFileName(this, CMvtTransDlg::kCaption, m_file->text(),
                                                        "Morvent Messages (*.mvt);;All Files (*)");
      if (!file.isEmpty()) m_file->setText(file);
    });
    connect(browseFtp, &QPushButton::clicked, this, [this] { Ask(false); });
    connect(fetch, &QPushButton::clicked, this, [this] { Ask(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      const QFileInfo info(m_file->text());
      // OK with an empty line does nothing, so the dialog stays open until a file is given or
      // Cancel is pressed.
      if (m_file->text().isEmpty()) return;
      m_translator.folder = info.absolutePath().toStdString();
      m_translator.name = info.fileName().toStdString();
      accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

private:
  QLineEdit* Field(QFormLayout* form, const char* label, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    form->addRow(label, edit);
    return edit;
  }
  // Serves both FTP buttons: the fields go into the shared request, the request is sent, and the
  // remote folder and message ID are shown again as the handler left them, whether or not it
  // succeeded. The file line changes only after a fetch that yields exactly one name; with two or
  // more the user has to choose.
  void Ask(bool fetchFiles) {
    m_request.address = m_address->text().trimmed().toStdString();
    m_request.userName = m_user->text().toStdString();
    m_request.password = m_password->text().toStdString();
    m_request.passive = m_passive->isChecked();
    m_request.remoteFolder = m_remote->text().trimmed().toStdString();
    m_request.localFolder = m_local->text().trimmed().toStdString();
    m_request.messageId = m_id->text().trimmed().toStdString();
    m_request.fetch = fetchFiles ? 1 : 0;
    // Kept before sending, so a failed transfer does not lose what was typed.
    KeepSettings();
    const bool done = SendMvtFtpRequest(m_request);
    m_remote->setText(QString::fromStdString(m_request.remoteFolder));
    m_id->setText(QString::fromStdString(m_request.messageId));
    // One fetched file is the one to read.
    if (done && fetchFiles && m_request.selectedNames.size() == 1)
      m_file->setText(QString::fromStdString(EnsureTrailingSeparator(m_request.localFolder) + m_request.selectedNames[0]));
  }
  void KeepSettings() {
    WriteExchangeString(kTranslatorFtpSection, "IPAddress", m_request.address);
    WriteExchangeString(kTranslatorFtpSection, "Username", m_request.userName);
    WriteExchangeInt(kTranslatorFtpSection, "Passive FTP Transfer", m_request.passive ? 1 : 0);
    WriteExchangeInt(kTranslatorFtpSection, "SavePassword", m_savePassword->isChecked() ? 1 : 0);
    if (!m_savePassword->isChecked() || m_request.password.empty()) return;
    const std::string sealed = ProtectFtpPassword(m_request.password);
    // An empty result means there is nothing sealed to store; writing it would wipe out a password
    // kept earlier.
    if (!sealed.empty()) WriteExchangeString(kTranslatorFtpSection, "Password", sealed);
  }

  CMvtTransDlg& m_translator;
  // This is the runner's static request, so what Ask writes here outlives the dialog, even a
  // cancelled one.
  MvtFtpRequest& m_request;
  QLineEdit *m_file, *m_address, *m_user, *m_password, *m_remote, *m_local, *m_id;
  QCheckBox *m_savePassword, *m_passive;
};

// The title must match in full, "&" included; null when no menu has it.
QMenu* FileMenu(MainWindow& window) {
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    if (menu->title() == "&File") return menu;
  return nullptr;
}

}  // namespace

void InstallProgramMorventExchange(MainWindow& window) {
  static std::unique_ptr<MainWindowExchangeHost> host;
  host = std::make_unique<MainWindowExchangeHost>(window);
  // Only a raw pointer is handed over; the static above owns the host and keeps it valid after
  // this function returns.
  SetMorventExchangeHost(host.get());
  InstallMorventExchangeDialogs();

  // The translator's FTP requests; they go to the main frame's receiver, which the application makes
  // after the shell (hence asked when sent).
  if (CKestoApp* app = GetKestoApp(); app && app->GetMainFrame()) {
    // The request crosses the message as a plain number, so the sender must keep it alive until
    // the answer, 1 for success and 0 for failure, is back.
    app->GetMainFrame()->Messages().morventFtpRequest = [](LPARAM request) {
      return LRESULT(OnMorventFtpRequest(reinterpret_cast<MvtFtpRequest*>(request)) ? 1 : 0);
    };
  }
  // Receiver 0 tells that there is no application or main frame to send to.
  SetMvtFtpRequestWindowFinder([] {
    CKestoApp* app = GetKestoApp();
    return app && app->GetMainFrame() ? app->GetMainFrame()->GetReceiver() : ReceiverId(0);
  });
  // The translator's dialog; the request stays between imports, so the picked names are offered again.
  static MvtFtpRequest request;
  // The window is captured by reference and is the dialog's parent, so it must outlive the runner.
  // Cancel returns false with the translator's folder and name unchanged.
  CMvtTransDlg::SetRunner([&window](CMvtTransDlg& translator) {
    MorventImportDialog dialog(translator, request, &window);
    return dialog.exec() == QDialog::Accepted;
  });

  auto* exportAction = new QAction("Export &To Morvent", &window);
  exportAction->setObjectName("ExportToMorvent");
  exportAction->setData(uint(kExportToMorventCommand));
  QObject::connect(exportAction, &QAction::triggered, &window, [] { ExportToMorvent(); });
  auto* importAction = new QAction("Import &From Morvent", &window);
  importAction->setObjectName("ImportFromMorvent");
  importAction->setData(uint(kImportFromMorventCommand));
  QObject::connect(importAction, &QAction::triggered, &window, [] {
    // The translation is given the receiver of the view active at that moment; with no active view
    // the command does nothing.
    if (CMfcglView* view = GetActiveCanvasView()) CMvtTransExport::MvtTranslation(view->Receiver());
  });
  if (QMenu* file = FileMenu(window)) {
    file->addAction(importAction);
    file->addAction(exportAction);
  }
  // Added to the window as well, so both actions are attached even when there is no File menu.
  window.addAction(importAction);
  window.addAction(exportAction);
}

}  // namespace kesto
