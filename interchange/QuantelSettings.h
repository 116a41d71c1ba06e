#pragma once
// "Configure Quantel Interface" and "Quantel Export": the known Quantel servers and the browser's
// switch, and where a picture of the scene goes (a local ".vpb" file, a still store over FTP, or both)
// with the upload of the file the caller wrote. The classes keep the dialogs' values and do what their
// buttons do; the program shows them through the runners it installs (interchange/ui). Values live in
// the profile section "Quantel"; a password typed is kept only while the program runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class CQuantelFTPFile;

inline constexpr const char* kQuantelConfigCaption = "Configure Quantel Interface";
inline constexpr const char* kQuantelExportCaption = "Quantel Export";

class CQuantelConfig {
public:
  static constexpr int kMaxServers = 100;
  struct Server {
    std::string host, address;
  };
  CQuantelConfig();
  // IDOK after "OK", IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(CQuantelConfig&)>;
  static void SetRunner(Runner runner);

  std::string hostName, address;  // "&Host Name", "&IP Address"
  bool browserEnabled = false;    // "Enable &Browser"
  std::vector<Server> servers;    // the list's rows

  void OnInitDialog();
  void OnAdd() { servers.push_back({hostName, address}); }
  void OnDelete(int row);
  // A click on a row: its host and address into the edits.
  void OnSelectRow(int row);
  // Writes the edits, the switch and the first kMaxServers rows in one write of the settings; false
  // when the settings could not be written.
  bool OnOK();
};

class CQuantelExportDlg {
public:
  CQuantelExportDlg();
  ~CQuantelExportDlg();
  CQuantelExportDlg(const CQuantelExportDlg&) = delete;
  CQuantelExportDlg& operator=(const CQuantelExportDlg&) = delete;
  // IDOK after "OK", IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(CQuantelExportDlg&)>;
  static void SetRunner(Runner runner);

  std::string description, filePath, pictureName, address, userName, password, location;
  int width = 720, height = 480;
  bool localSave = true, ftpSave = true;
  bool pal = false;  // the caller sets it for a PAL picture

  void OnInitDialog();
  // "OK": true when the dialog closes; an invalid name or description keeps it open.
  bool OnOK();
  // The nearest multiple of the step (n / step + 0.5, truncated, times the step).
  static int RoundToStep(int value, int step);

  bool Connect();
  // Sends the written file as the next picture of the location's volume (a file of our own is
  // removed afterwards).
  bool Upload();
  void Disconnect();

private:
  std::unique_ptr<CQuantelFTPFile> m_connection;
  std::string m_temporaryFolder;
};

}  // namespace kesto
