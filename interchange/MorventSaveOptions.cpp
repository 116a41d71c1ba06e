/*
 * Keeps the settings for sending numbered message files and carries out local saves, FTP sends and
 * the translator's batch run from them. The constructor loads the values, the button handlers
 * change them, and SaveSettings works out the export path before writing them back.
 * ExportToMorvent runs the dialog, has the registered host write the file, then sends it through a
 * second dialog object that reads its address, folder and user from the settings, so the save in
 * OnExport must come before the send. A batch run instead comes back through hub messages, handled
 * by OnBatchSend and OnBatchPicture on the same object.
 */
#include "interchange/MorventSaveOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "interchange/ExchangeSettings.h"
#include "interchange/FtpBrowse.h"
#include "interchange/FtpBrowseDialogs.h"
#include "interchange/FtpPassword.h"
#include "interchange/MorventExchangeHost.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "RGBFTPSaveOptions";
constexpr const char* kTranslatorFtp = "MVTFTPSaveOptions";
constexpr const char* kFontOptions = "MVTFNTSaveOptions";
constexpr const char* kHistoryKey = "MvtExport\\MessageDir";
constexpr const char* kHistoryName = "MessageDir";
constexpr int kHistorySize = 10;
constexpr const char* kCaption = "Kesto";

// Null until SetMorventExchangeHost is called, so the code here tests it before calling through
// it.
IMorventExchangeHost* g_host = nullptr;

// A function-local static is built on first use, so SetRunner may be called even while other
// files' globals are still being initialised.
CRGBFTPSaveDialog::Runner& SaveRunner() {
  static CRGBFTPSaveDialog::Runner runner;
  return runner;
}

void Tell(const std::string& text, unsigned icon = MB_ICONWARNING) { AskUser(text, kCaption, MB_OK | icon); }

void Status(const std::string& text) {
  if (g_host) g_host->SetStatusText(text);
}

// Pads to at least four digits: 42 gives "0042", while 12345 keeps its five.
std::string FourDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", number);
  return text;
}

bool EndsWithSeparator(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

// A kept password, sealed again at once when it was met in an older form.
std::string ReadSavedPassword(const std::string& section) {
  const std::string stored = GetExchangeString(section, "Password");
  if (stored.empty()) return {};
  FtpPasswordForm form{};
  const std::string password = ReadFtpPassword(stored, &form);
  if (NeedsReprotect(form)) {
    const std::string sealed = ProtectFtpPassword(password);
    // An empty result counts as a failed seal. The older form is then removed rather than left in
    // the settings, and the password still goes back to the caller for this use.
    if (sealed.empty()) {
      DeleteExchangeValue(section, "Password");
    } else {
      WriteExchangeString(section, "Password", sealed);
    }
  }
  return password;
}

}  // namespace

IMorventExchangeHost* GetMorventExchangeHost() { return g_host; }
void SetMorventExchangeHost(IMorventExchangeHost* host) { g_host = host; }

std::string MorventPrivateTempFolder() {
  static std::once_flag once;
  static std::string folder;
  // One folder serves the whole process. mkdtemp writes the final name into the pattern; if it
  // fails, the folder stays empty and is not tried again, so callers must test for an empty path.
  std::call_once(once, [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kesto-morvent-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern;  // made 0700
  });
  return folder;
}

CRGBFTPSaveDialog::CRGBFTPSaveDialog(void* parent) : m_parent(parent) {
  localEnabled = GetExchangeInt(kSection, "EnableFile", 0) != 0;
  ftpEnabled = GetExchangeInt(kSection, "EnableFTP", 0) != 0;
  savePassword = GetExchangeInt(kSection, "SavePassword", 0) != 0;
  textForm = GetExchangeInt(kSection, "EnableText", 0) != 0;
  rgbForm = GetExchangeInt(kSection, "EnableRGB", 0) != 0;
  address = GetExchangeString(kSection, "IPAddress");
  ftpFolder = GetExchangeString(kSection, "FTPFolder");
  messageNumber = GetExchangeString(kSection, "MessageNumber");
  exportPath = GetExchangeString(kSection, "TextPath");
  localFolder = GetExchangeString(kSection, "TextDir");
  userName = GetExchangeString(kSection, "Username");
  if (savePassword) password = ReadSavedPassword(kSection);
  skipWarnings = GetExchangeInt(kFontOptions, "SkipWarnings", 0) != 0;
  passive = GetExchangeInt(kTranslatorFtp, "Passive FTP Transfer", 0) != 0;
  // Hands the stored choice to the shared flag, because OnSkipWarnings flips that flag and not the
  // member.
  SaveWarningPref(skipWarnings);
}

CRGBFTPSaveDialog::~CRGBFTPSaveDialog() {
  // The handlers set in OnBatchExport capture this object, so the receiver must be gone before the
  // object is.
  if (m_receiver != 0 && GetMessageHub()) GetMessageHub()->RemoveReceiver(m_receiver);
}

int CRGBFTPSaveDialog::DoModal() { return SaveRunner() ? SaveRunner()(*this) : IDCANCEL; }
void CRGBFTPSaveDialog::SetRunner(Runner runner) { SaveRunner() = std::move(runner); }

void CRGBFTPSaveDialog::LoadHistory() {
  localFolders.clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(kHistoryKey), &key) != ERROR_SUCCESS) return;
  // Reads "MessageDir 0" to "MessageDir 9". A missing entry is skipped without ending the loop, so
  // gaps close up and the order stays.
  for (int i = 0; i < kHistorySize; ++i) {
    std::string folder;
    if (RegGetString(key, std::string(kHistoryName) + " " + std::to_string(i), &folder) == ERROR_SUCCESS)
      localFolders.push_back(folder);
  }
  RegCloseKey(key);
}

void CRGBFTPSaveDialog::LoadLogin() {
  const std::string translatorAddress = GetExchangeString(kTranslatorFtp, "IPAddress");
  // The translator's section is used only when this dialog has no address and the translator has
  // one. User name and password then come from that same section, so a login is not paired with
  // another machine's address.
  const std::string section = address.empty() && !translatorAddress.empty() ? kTranslatorFtp : kSection;
  if (section == kTranslatorFtp) address = translatorAddress;
  userName = GetExchangeString(section, "Username");
  savePassword = GetExchangeInt(section, "SavePassword", 0) != 0;
  password = savePassword ? ReadSavedPassword(section) : std::string();
}

void CRGBFTPSaveDialog::OnInitDialog() {
  LoadHistory();
  // Replaces the folder the constructor read; the front of the history is the one used last.
  if (!localFolders.empty()) localFolder = localFolders.front();
  LoadLogin();
  exportPressed = false;
}

// Works back from a chosen file to folder and number: "/msg/.0042" gives "/msg" and "0042". A name
// without leading digits gives "0000".
void CRGBFTPSaveDialog::OnLocalBrowse(const std::string& chosen) {
  exportPath = chosen;
  localFolder = chosen;
  if (chosen.empty()) {
    messageNumber = "0000";
    localFolder.clear();
    return;
  }
  const size_t split = chosen.find_last_of("/\\");
  std::string name = split == std::string::npos ? chosen : chosen.substr(split + 1);
  localFolder = split == std::string::npos ? std::string() : chosen.substr(0, split);
  // Drops the dot that NumberedPath puts before the number.
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  const bool fourDigits = name.size() >= 4 && name.substr(0, 4).find_first_not_of("0123456789") == std::string::npos;
  // Four leading digits are taken as they stand, so "00421" gives "0042"; a shorter run goes
  // through atoi, so "7.bak" gives "0007".
  messageNumber = fourDigits ? name.substr(0, 4) : FourDigits(std::atoi(name.c_str()));
}

// Tells the user itself when it fails, so callers just stop on null. The session must outlive the
// returned connection.
std::unique_ptr<FtpSession> CRGBFTPSaveDialog::ConnectMorventFtp(CInternetSessionWithCallback& session) {
  if (address.empty()) {
    Tell("Missing IP Address");
    return nullptr;
  }
  auto connection = session.GetFtpConnection(address, userName, password, passive);
  if (!connection) AskUser("Error connection to " + address, session.LastError(), MB_OK | MB_ICONWARNING);
  return connection;
}

void CRGBFTPSaveDialog::OnFtpBrowse() {
  CInternetSessionWithCallback session("KestoFTP", 1);
  session.EnableStatusCallback();
  MorventWaitCursor wait;
  std::unique_ptr<FtpSession> connection = ConnectMorventFtp(session);
  // Ended by hand so that the normal pointer is back while the browse dialog is open.
  wait.End();
  if (!connection) return;
  CFTPBrowseDialog browse(m_parent, connection.get(), ftpFolder);
  if (browse.DoModal() == IDOK) ftpFolder = browse.ResultPath();
  // The connection goes first because it was opened through the session closed next.
  connection.reset();
  session.Close();
}

bool CRGBFTPSaveDialog::OnExport() {
  exportPressed = true;
  const int number = std::atoi(messageNumber.c_str());
  const char* refusal = nullptr;
  // The first failed check decides the message. An empty number reads as 0 and passes this range
  // test, which is why it has a check of its own.
  if (number > 9999 || number < 0) {
    refusal = "Message number range is 0-9999";
  } else if (messageNumber.empty()) {
    refusal = "No Message Number specified";
  } else if (localEnabled && localFolder.empty()) {
    refusal = "Invalid Local Directory Path";
  } else if (ftpEnabled && ftpFolder.empty()) {
    refusal = "Invalid FTP Directory Path";
  } else if (!localEnabled && !ftpEnabled) {
    refusal = "No Directory Path specified";
  }
  if (refusal != nullptr) {
    Tell(refusal);
    return false;
  }
  // Must precede SaveSettings, which builds the path from it: "42" is stored as "0042" and names
  // the file ".0042".
  messageNumber = FourDigits(number);
  SaveSettings();
  return true;
}

void CRGBFTPSaveDialog::OnOK() { SaveSettings(); }

void CRGBFTPSaveDialog::OnSkipWarnings() {
  SaveWarningPref(!IgnoreMvtFontErrors());
  skipWarnings = IgnoreMvtFontErrors();
  WriteExchangeInt(kFontOptions, "SkipWarnings", skipWarnings ? 1 : 0);
}

// Folder "/msg" and number "0042" give "/msg/.0042". An empty folder gives an empty path, not a
// file in the root.
std::string CRGBFTPSaveDialog::NumberedPath(const std::string& folder, const std::string& number) const {
  if (folder.empty()) return {};
  return folder + (EndsWithSeparator(folder) ? "" : "/") + "." + number;
}

// With a local copy, the path is the numbered file in the chosen folder. Without one, localFolder
// itself is replaced by the private folder and the name has no dot, so a caller that still needs
// the old folder must keep it, as OnBatchExport does.
void CRGBFTPSaveDialog::MakeExportPath() {
  if (localEnabled) {
    exportPath = NumberedPath(localFolder, messageNumber);
    if (localFolder.empty()) return;
    // Erasing before inserting moves a known folder to the front without a duplicate: A, B, C with
    // C chosen becomes C, A, B.
    std::erase(localFolders, localFolder);
    localFolders.insert(localFolders.begin(), localFolder);
    if (localFolders.size() > size_t(kHistorySize)) localFolders.resize(kHistorySize);
    return;
  }
  localFolder = MorventPrivateTempFolder();
  exportPath = localFolder.empty() ? std::string() : localFolder + "/" + messageNumber;
}

bool CRGBFTPSaveDialog::MakeTemporaryExportFile() {
  const std::string folder = MorventPrivateTempFolder();
  if (folder.empty()) return false;
  std::string pattern = folder + "/" + messageNumber + "-XXXXXX";
  // mkstemp creates the file and puts its unique name into the pattern. The descriptor is closed
  // at once because the export works by path; ExportToMorvent removes the file at the end.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  close(fd);
  localFolder = folder;
  exportPath = pattern;
  return true;
}

void CRGBFTPSaveDialog::SaveSettings() {
  // Comes first because TextPath, TextDir and the history below are written from what it sets.
  MakeExportPath();
  WriteExchangeInt(kSection, "EnableFile", localEnabled ? 1 : 0);
  WriteExchangeInt(kSection, "EnableFTP", ftpEnabled ? 1 : 0);
  WriteExchangeInt(kSection, "SavePassword", savePassword ? 1 : 0);
  WriteExchangeInt(kSection, "EnableText", textForm ? 1 : 0);
  WriteExchangeInt(kSection, "EnableRGB", rgbForm ? 1 : 0);
  WriteExchangeString(kSection, "IPAddress", address);
  WriteExchangeString(kSection, "FTPFolder", ftpFolder);
  WriteExchangeString(kSection, "MessageNumber", messageNumber);
  WriteExchangeString(kSection, "TextPath", exportPath);
  WriteExchangeString(kSection, "TextDir", localFolder);
  WriteExchangeString(kSection, "Username", userName);
  if (savePassword && !password.empty()) {
    const std::string sealed = ProtectFtpPassword(password);
    // When sealing fails nothing is written, so the password does not land in the settings
    // unsealed.
    if (!sealed.empty()) WriteExchangeString(kSection, "Password", sealed);
  }
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(kHistoryKey), &key) != ERROR_SUCCESS) return;
  for (size_t i = 0; i < localFolders.size(); ++i)
    RegSetString(key, std::string(kHistoryName) + " " + std::to_string(i), localFolders[i]);
  RegCloseKey(key);
}

// True with FTP off means that nothing failed, not that a file was sent, so OnBatchSend tests
// ftpEnabled before calling.
bool CRGBFTPSaveDialog::SendMorventByFtp() {
  if (!ftpEnabled) return true;
  if (messageNumber.empty()) {
    Tell("No message number specified");
    return false;
  }
  CInternetSessionWithCallback session("", 1);
  session.EnableStatusCallback();
  std::unique_ptr<FtpSession> connection = ConnectMorventFtp(session);
  if (!connection) return false;
  MorventWaitCursor wait;
  const bool sent = FtpPutNumberedFile(*connection, ftpFolder, exportPath, messageNumber);
  connection.reset();
  wait.End();
  session.Close();
  if (!sent) Tell("Error During FTP Transfer");
  return sent;
}

// Returns 0 when the message is ignored and 1 when it was handled, even if the transfer failed.
// The message number is swapped for the batch's own during the send, since SendMorventByFtp reads
// the member, and put back afterwards.
LRESULT CRGBFTPSaveDialog::OnBatchSend(int number, const std::string* target) {
  if (target == nullptr || target->empty() || !ftpEnabled) return 0;
  const std::string kept = messageNumber;
  messageNumber = FourDigits(number);
  // The translator names the file it wrote, or the folder the numbered file is in.
  std::error_code ec;
  // For number 7, the folder "/msg" becomes "/msg/.0007", while a target that is already a file is
  // used unchanged.
  exportPath = fs::is_regular_file(*target, ec) ? *target : NumberedPath(*target, messageNumber);
  if (SendMorventByFtp()) Status("FTP to " + ftpFolder + " succeeded\n");
  // Without a local copy the file goes whether or not the send succeeded; a failed removal only
  // sets ec.
  if (!localEnabled) fs::remove(exportPath, ec);
  messageNumber = kept;
  return 1;
}

LRESULT CRGBFTPSaveDialog::OnBatchPicture(int number, const std::string* target) {
  // A message without a target falls back to m_batchFolder, which is set only while MvtBatchExport
  // runs.
  std::string folder = target ? *target : m_batchFolder;
  std::error_code ec;
  if (fs::is_regular_file(folder, ec)) folder = fs::path(folder).parent_path().string();
  if (folder.empty() || !rgbForm || g_host == nullptr) return 0;
  exportPath = NumberedPath(folder, FourDigits(number));
  g_host->ExportMorventPicture(exportPath, description);
  return 1;
}

void CRGBFTPSaveDialog::OnBatchExport() {
  MessageHub* hub = GetMessageHub();
  const ReceiverId view = g_host ? g_host->CanvasView() : 0;
  if (view == 0 || hub == nullptr) return;
  g_host->SetSuppressWarnings(true);
  const std::string kept = localFolder;
  MakeExportPath();
  // Registered once and reused by later batches from the same object.
  if (m_receiver == 0) {
    m_receiver = hub->AddReceiver("Morvent send dialog");
    hub->SetHandler(m_receiver, kMsgMvtExportProgress, [this](Message& m) {
      return OnBatchSend(int(m.wParam), m.block.Get<std::string>());
    });
    hub->SetHandler(m_receiver, kMsgMvtExportResult, [this](Message& m) {
      return OnBatchPicture(int(m.wParam), m.block.Get<std::string>());
    });
  }
  m_batchFolder = localFolder;
  CMvtTransExport::MvtBatchExport(view, localFolder, m_receiver);
  m_batchFolder.clear();
  skipWarnings = IgnoreMvtFontErrors();
  // MakeExportPath may have put the private folder here, so the user's choice is restored.
  localFolder = kept;
  g_host->SetSuppressWarnings(false);
}

void ExportToMorvent() {
  IMorventExchangeHost* host = g_host;
  CRGBFTPSaveDialog dialog;
  dialog.DoModal();
  if (!dialog.exportPressed || host == nullptr) return;
  std::error_code ec;
  if (dialog.localEnabled && fs::exists(dialog.exportPath, ec) && !dialog.skipWarnings &&
      AskUser(dialog.exportPath + " exists, Overwrite ?", kCaption, MB_YESNO | MB_ICONQUESTION) == IDNO)
    dialog.localEnabled = false;
  if (!dialog.localEnabled && !dialog.MakeTemporaryExportFile()) {
    Tell("Failure creating " + dialog.exportPath + " as Export file");
    return;
  }
  const bool written = dialog.textForm ? host->ExportMorventMessage(dialog.exportPath, dialog.description)
                                       : host->ExportMorventPicture(dialog.exportPath, dialog.description);
  if (written) {
    if (dialog.localEnabled) Status("Morvent export to " + dialog.exportPath + " succeeded\n");
    if (dialog.ftpEnabled) {
      // The path may now be a temporary one and the password may not have been saved, so these are
      // copied over; the remaining values come from the settings.
      CRGBFTPSaveDialog send;
      send.exportPath = dialog.exportPath;
      send.messageNumber = dialog.messageNumber;
      send.password = dialog.password;  // the one just entered, kept or not
      if (send.SendMorventByFtp()) Status("FTP to " + send.ftpFolder + " succeeded\n");
    }
  } else {
    Tell("Failure creating " + dialog.exportPath + " as Export file");
  }
  if (!dialog.localEnabled) fs::remove(dialog.exportPath, ec);
}

}  // namespace kesto
