#pragma once
// "Morvent  File Save Options": the settings of sending the canvas's message to a Morvent machine as a
// numbered Morvent file, into a local folder, over FTP or both, and the translator's batch export. The
// class keeps the dialog's values and does what its buttons do; the program shows it through the
// runner it installs (interchange/ui). Settings live in "RGBFTPSaveOptions", the local folders' history
// under "MvtExport\MessageDir". A saved password is kept sealed (FtpPassword.h); one met in an older
// form is sealed again at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

class CInternetSessionWithCallback;
class FtpSession;

constexpr const char* kMorventSaveCaption = "Morvent  File Save Options";

class CRGBFTPSaveDialog {
public:
  explicit CRGBFTPSaveDialog(void* parent = nullptr);
  ~CRGBFTPSaveDialog();
  CRGBFTPSaveDialog(const CRGBFTPSaveDialog&) = delete;
  CRGBFTPSaveDialog& operator=(const CRGBFTPSaveDialog&) = delete;

  // IDOK from "OK" or "E&xport", IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(CRGBFTPSaveDialog&)>;
  static void SetRunner(Runner runner);

  // ---- what the dialog's controls show (the runner reads and writes them) ----
  std::string exportPath, ftpFolder, messageNumber, description, localFolder;
  std::vector<std::string> localFolders;  // the history list, most recent first
  bool ftpEnabled = false, localEnabled = false, textForm = false, rgbForm = false;
  bool exportPressed = false, skipWarnings = false, passive = false;
  std::string address, userName, password;
  bool savePassword = false;

  // ---- its buttons ----
  void OnInitDialog();
  // Whether the FTP controls are enabled.
  bool FtpControlsEnabled() const { return ftpEnabled; }
  void OnLocalEnable() { localEnabled = !localEnabled; }
  // The file the local "Bro&wse" chose (empty when none).
  void OnLocalBrowse(const std::string& chosen);
  void OnFtpBrowse();
  // "E&xport": true when the dialog closes; a failed check shows its message and keeps it open.
  bool OnExport();
  void OnOK();
  void OnSkipWarnings();
  void OnBatchExport();

  // ---- the sending ----
  void MakeExportPath();
  // A file of its own for a send that keeps no local copy, in a folder of the user's alone; false
  // when none can be made.
  bool MakeTemporaryExportFile();
  bool SendMorventByFtp();
  std::unique_ptr<FtpSession> ConnectMorventFtp(CInternetSessionWithCallback& session);
  void SaveSettings();

  // The batch's messages (0x4A5, 0x4A6): the number and the file or folder the translator names.
  LRESULT OnBatchSend(int number, const std::string* target);
  LRESULT OnBatchPicture(int number, const std::string* target);
  ReceiverId Receiver() const { return m_receiver; }

private:
  void LoadLogin();
  void LoadHistory();
  std::string NumberedPath(const std::string& folder, const std::string& number) const;

  void* m_parent;
  ReceiverId m_receiver = 0;
  std::string m_batchFolder;
};

// The main window's "Export &To Morvent".
void ExportToMorvent();

// The folder of the user's alone that sends without a local copy use.
std::string MorventPrivateTempFolder();

}  // namespace kesto
