/*
 * Keeps the profile section "Quantel" and drives the upload of a picture to a still store.
 * CQuantelConfig reads the numbered server rows in OnInitDialog, edits them in memory and replaces
 * them as a whole in OnOK. CQuantelExportDlg loads its values in its constructor; OnOK checks and
 * stores them, rounds the size and settles filePath. Upload comes after that, once the file at
 * filePath has been written, and connects on demand. The runners and the session password are
 * function statics, shared by all dialogs of one run.
 */
#include "interchange/QuantelSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "interchange/QuantelFTPFile.h"
#include "interchange/ServerCallWatch.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

constexpr const char* kSection = "Quantel";
constexpr const char* kInvalidCharacters = "\\/:*?\"<>|";
constexpr size_t kMaxServerText = 79;

// A function static is built on first use, so a runner can be installed even while globals of
// other files are still being initialised.
CQuantelConfig::Runner& ConfigRunner() {
  static CQuantelConfig::Runner runner;
  return runner;
}

CQuantelExportDlg::Runner& ExportRunner() {
  static CQuantelExportDlg::Runner runner;
  return runner;
}

// The password typed last, for this run of the program only.
std::string& SessionPassword() {
  static std::string password;
  return password;
}

std::string Cut(const std::string& text, size_t size) { return text.substr(0, size); }

// A value as a REGEDIT4 string: quotes and backslashes escaped, control characters left out.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Dropping control characters keeps a value on its own line of the import text; a line break
    // inside a host name would otherwise start a new entry.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// ---- settings ----------------------------------------------------------------------------------------

CQuantelConfig::CQuantelConfig() { browserEnabled = GetProfileInt(kSection, "EnableBrowser", 0) != 0; }

int CQuantelConfig::DoModal() { return ConfigRunner() ? ConfigRunner()(*this) : IDCANCEL; }
void CQuantelConfig::SetRunner(Runner runner) { ConfigRunner() = std::move(runner); }

void CQuantelConfig::OnInitDialog() {
  hostName = GetProfileString(kSection, "Hostname", "");
  address = GetProfileString(kSection, "IPAddress", "");
  // Cleared first, so that a second call does not list the rows twice.
  servers.clear();
  char name[32];
  for (int n = 0; n < kMaxServers; ++n) {
    std::snprintf(name, sizeof name, "Hostname%02d", n);
    const std::string host = GetProfileString(kSection, name, "");
    std::snprintf(name, sizeof name, "IPAddress%02d", n);
    const std::string ip = GetProfileString(kSection, name, "");
    // A slot without a host gives no row and the gap closes: with slots 00 and 02 filled the rows
    // are 0 and 1, and OnOK writes them back as 00 and 01.
    if (!host.empty()) servers.push_back({host, ip});
  }
}

void CQuantelConfig::OnDelete(int row) {
  if (row >= 0 && row < int(servers.size())) servers.erase(servers.begin() + row);
}

void CQuantelConfig::OnSelectRow(int row) {
  if (row < 0 || row >= int(servers.size())) return;
  hostName = Cut(servers[size_t(row)].host, kMaxServerText);
  address = Cut(servers[size_t(row)].address, kMaxServerText);
}

bool CQuantelConfig::OnOK() {
  // One import of the whole section: the old rows go and the new ones come in a single write.
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + std::string(kRegistryRoot) + "\\" + kSection + "]\n";
  text += "\"Hostname\"=" + RegText(hostName) + "\n";
  text += "\"IPAddress\"=" + RegText(address) + "\n";
  char value[16];
  std::snprintf(value, sizeof value, "dword:%08x", browserEnabled ? 1u : 0u);
  text += "\"EnableBrowser\"=" + std::string(value) + "\n";
  char name[32];
  // All slots are deleted before the rows are written, so a shortened list leaves nothing behind:
  // with 3 servers, slots 03 to 99 get a deletion only.
  for (int n = 0; n < kMaxServers; ++n) {
    // The two lines take 15 and 16 characters, which with the closing zero fill the 32 bytes of
    // name exactly. This holds for two-digit slots, so raising kMaxServers above 100 needs a
    // larger buffer.
    std::snprintf(name, sizeof name, "\"Hostname%02d\"=-\n\"IPAddress%02d\"=-\n", n, n);
    text += name;
  }
  for (int n = 0; n < kMaxServers && n < int(servers.size()); ++n) {
    std::snprintf(name, sizeof name, "\"Hostname%02d\"=", n);
    text += name + RegText(Cut(servers[size_t(n)].host, kMaxServerText)) + "\n";
    std::snprintf(name, sizeof name, "\"IPAddress%02d\"=", n);
    text += name + RegText(Cut(servers[size_t(n)].address, kMaxServerText)) + "\n";
  }
  return Registry::Import(text).Ok();
}

// ---- export ------------------------------------------------------------------------------------------

CQuantelExportDlg::CQuantelExportDlg() {
  // Loaded here and not in OnInitDialog, so values the caller sets between construction and
  // DoModal are not overwritten from the profile.
  description = GetProfileString(kSection, "Description", "");
  localSave = GetProfileInt(kSection, "EnableFile", 1) != 0;
  ftpSave = GetProfileInt(kSection, "EnableFTP", 1) != 0;
  pictureName = GetProfileString(kSection, "MessageNumber", "");
  address = GetProfileString(kSection, "IPAddress", "");
  userName = GetProfileString(kSection, "Username", "ftp");
  location = GetProfileString(kSection, "FTPFolder", "");
  password = SessionPassword();
}

CQuantelExportDlg::~CQuantelExportDlg() {
  Disconnect();
  if (!m_temporaryFolder.empty()) {
    std::error_code error;
    // The error_code form does not report a failed removal by an exception, which must not leave a
    // destructor. It also takes along a picture that was never uploaded.
    std::filesystem::remove_all(m_temporaryFolder, error);
  }
}

int CQuantelExportDlg::DoModal() { return ExportRunner() ? ExportRunner()(*this) : IDCANCEL; }
void CQuantelExportDlg::SetRunner(Runner runner) { ExportRunner() = std::move(runner); }

void CQuantelExportDlg::OnInitDialog() {}

// Halves go up for positive values: 725 with step 8 gives 90.625 + 0.5, truncated to 91, so 728;
// 723 gives 90.875, truncated to 90, so 720. The step must not be 0, and a value below half a step
// becomes 0.
int CQuantelExportDlg::RoundToStep(int value, int step) { return int(double(value) / step + 0.5) * step; }

bool CQuantelExportDlg::OnOK() {
  // Both checks come before the first write, so a refused dialog leaves the profile and the
  // session password as they were.
  if (pictureName.find_first_of(kInvalidCharacters) != std::string::npos) {
    AskUser("Invalid character in filename", kQuantelExportCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (description.find_first_of(kInvalidCharacters) != std::string::npos) {
    AskUser("Invalid character in description", kQuantelExportCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  WriteProfileInt(kSection, "EnableFile", localSave ? 1 : 0);
  WriteProfileInt(kSection, "EnableFTP", ftpSave ? 1 : 0);
  // The profile gets 0 whatever was typed; the password itself goes only to SessionPassword, where
  // the next dialog's constructor picks it up.
  WriteProfileInt(kSection, "SavePassword", 0);
  WriteProfileString(kSection, "IPAddress", address);
  WriteProfileString(kSection, "Username", userName);
  WriteProfileString(kSection, "FTPFolder", location);
  WriteProfileString(kSection, "MessageNumber", pictureName);
  WriteProfileString(kSection, "Description", description);
  SessionPassword() = password;
  // 720 x 486 becomes 720 x 488, since 486 / 4 + 0.5 is 122. The new size is stored in width and
  // height, so the caller must read them after OnOK to draw the picture at the size announced.
  const int roundedWidth = RoundToStep(width, 8), roundedHeight = RoundToStep(height, 4);
  if (roundedWidth != width || roundedHeight != height) {
    width = roundedWidth;
    height = roundedHeight;
    char text[160];
    std::snprintf(text, sizeof text, "Size has been adjusted to %d x %d to comply with Quantel specifications", width, height);
    AskUser(text, kQuantelExportCaption, MB_OK | MB_ICONINFORMATION);
  }
  if (!localSave) {
    // A file of our own naming in a folder of the user's alone, never one named after the picture.
    std::error_code error;
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it
    // creates the folder with access for its owner only.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kesto-quantel-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
      filePath.clear();
      return true;
    }
    m_temporaryFolder = pattern;
    filePath = (std::filesystem::path(pattern) / "picture.vpb").string();
  }
  return true;
}

bool CQuantelExportDlg::Connect() {
  // An open connection is reused as it is; a changed address, user name or password takes effect
  // only after Disconnect.
  if (m_connection) return true;
  m_connection = std::make_unique<CQuantelFTPFile>(address, userName, password);
  m_connection->pollCancel = ServerCallGivenUp;
  if (m_connection->Connect()) return true;
  char text[261] = {};
  // The error text belongs to the connection object, so it is fetched before Close and reset. No
  // text at all becomes "Unknown Error", so the box is never empty.
  if (m_connection->GetLastHWError(text, int(sizeof text)) == 0 || text[0] == '\0') std::snprintf(text, sizeof text, "Unknown Error");
  AskUser(text, "FTP Connect Failed!", MB_OK | MB_ICONWARNING);
  m_connection->Close();
  m_connection.reset();
  return false;
}

bool CQuantelExportDlg::Upload() {
  if (!Connect()) return false;
  // Only a leading digit chooses the volume: a location starting with "3" selects volume 3, while
  // an empty one or one starting with a letter makes no SetVolume call.
  if (!location.empty() && location[0] >= '0' && location[0] <= '9') m_connection->SetVolume(location[0] - '0');
  m_connection->SetDefaults(pal ? "/cut/aspect=PAL" : "/cut/aspect=NTSC");
  QuantelHeaderInfo header;
  header.description = description;
  header.title = pictureName;
  const bool sent = m_connection->ExportFile(pictureName + "/vpb", filePath, header);
  // Only the temporary file is removed, whether or not it was sent; a local save belongs to the
  // user. The folder around it stays until the destructor.
  if (!localSave) {
    std::error_code error;
    std::filesystem::remove(filePath, error);
  }
  return sent;
}

void CQuantelExportDlg::Disconnect() {
  if (m_connection) m_connection->Close();
  m_connection.reset();
}

}  // namespace kesto
