/*
 * Holds the state and actions of a dialog that browses a Quantel still store and hands the chosen
 * picture's file id to an import callback. DoModal passes the object to an installed runner, which
 * works it through the public methods. Actions that need the server call Connect, which opens the
 * store on demand, and the listing and thumbnail actions then call SelectVolume so that the store
 * looks at the chosen volume. m_listStart is the position of the page shown, with -1 for none.
 * Settings are read in the constructor and OnInitDialog and written back by SaveSettings.
 */
#include "interchange/QuantelImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "interchange/ServerCallWatch.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

constexpr const char* kSection = "Quantel";
// A key below the main section, so the search can be deleted as a whole while host and folder
// stay.
constexpr const char* kSearchSection = "Quantel\\Search";
// Longest part of a listed line that is kept, in characters.
constexpr size_t kMaxLine = 260;

// Empty until SetRunner is called; until then DoModal answers IDCANCEL without showing anything.
CFTPImportDialog::Runner& ImportRunner() {
  static CFTPImportDialog::Runner runner;
  return runner;
}

CFTPSearchDlg::Runner& SearchRunner() {
  static CFTPSearchDlg::Runner runner;
  return runner;
}

// Remembered for the life of the program, not in the settings.
bool g_generateVolumeList = false, g_showThumbnail = false;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Looks only at the start of the text, so a whole list line such as "0.12.0", a tab and a title
// passes too.
bool IsFileId(const std::string& text) {
  int a = 0, b = 0, c = 0;
  return std::sscanf(text.c_str(), "%d.%d.%d", &a, &b, &c) == 3;
}

// Must be called while the store still exists, as the text is copied out of it. The buffer takes
// 260 characters and the terminator.
std::string ErrorOf(const CQuantelFTPFile* store) {
  char text[261] = {};
  if (!store || store->GetLastHWError(text, int(sizeof text)) == 0 || text[0] == '\0') return "Unknown Error";
  return text;
}

}  // namespace

// ---- search ------------------------------------------------------------------------------------------

int CFTPSearchDlg::DoModal() { return SearchRunner() ? SearchRunner()(*this) : IDCANCEL; }
void CFTPSearchDlg::SetRunner(Runner runner) { SearchRunner() = std::move(runner); }

void CFTPSearchDlg::OnClear() {
  // The saved search goes too, so the next dialog starts without it.
  RegDeleteTree(HKEY_CURRENT_USER, std::string(kRegistryRoot) + "\\" + kSearchSection);
  // Only this dialog's fields are emptied; the import dialog's filter follows when the search is
  // closed with OK.
  author.clear();
  title.clear();
  category.clear();
  date = 0;
  dateSet = false;
}

// ---- import ------------------------------------------------------------------------------------------

int CFTPImportDialog::DoModal() { return ImportRunner() ? ImportRunner()(*this) : IDCANCEL; }
void CFTPImportDialog::SetRunner(Runner runner) { ImportRunner() = std::move(runner); }

CFTPImportDialog::CFTPImportDialog(CanvasImport import) : m_import(std::move(import)) {
  hostText = GetProfileString(kSection, "IPAddress", "");
  location = GetProfileString(kSection, "FTPFolder", "");
  m_filter = QuantelFilterParms{};
  m_filter.title = GetProfileString(kSearchSection, "Title", "");
  m_filter.owner = GetProfileString(kSearchSection, "Owner", "");
  m_filter.category = GetProfileString(kSearchSection, "Category", "");
  m_filter.date = GetProfileInt(kSearchSection, "Date", 0);
  // The default of -1 tells a volume never saved from volume 0. Without a usable one the dialog
  // starts at 0 and has the volume list fetched on the first connection.
  const int volume = GetProfileInt(kSearchSection, "Volume", -1);
  generateVolumeList = g_generateVolumeList;
  if (volume < 0 || volume > 9) {
    m_volume = 0;
    generateVolumeList = true;
  } else {
    m_volume = volume;
  }
  showThumbnail = g_showThumbnail;
  imageTypes = {"Quantel Pictures", "Quantel Cutouts", "Quantel Stencils"};
  const std::string saved = GetProfileString(kSearchSection, "ImageType", "");
  // The type is stored by its name, so a missing or unknown name falls back to the first entry.
  const auto found = std::find(imageTypes.begin(), imageTypes.end(), saved);
  imageType = found == imageTypes.end() ? 0 : int(found - imageTypes.begin());
}

CFTPImportDialog::~CFTPImportDialog() {
  Disconnect();
  ClearThumbnail();
}

void CFTPImportDialog::OnInitDialog() {
  hosts.clear();
  m_addresses.clear();
  // The first entry for a host wins and later duplicates are ignored. The last used host is added
  // before the numbered ones, so its address takes precedence.
  const auto add = [this](const std::string& host, const std::string& address) {
    if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end()) return;
    hosts.push_back(host);
    m_addresses[host] = address;
  };
  const std::string first = GetProfileString(kSection, "Hostname", "");
  if (!first.empty()) {
    hostText = first;
    add(first, GetProfileString(kSection, "IPAddress", ""));
  }
  char name[32];
  // Goes through "Hostname00" to "Hostname99". An empty slot is skipped rather than ending the
  // search, so gaps in the numbering do no harm.
  for (int n = 0; n < 100; ++n) {
    std::snprintf(name, sizeof name, "IPAddress%02d", n);
    // Read before the next snprintf, which reuses the same buffer for the host's key.
    const std::string address = GetProfileString(kSection, name, "");
    std::snprintf(name, sizeof name, "Hostname%02d", n);
    add(GetProfileString(kSection, name, ""), address);
  }
  std::sort(hosts.begin(), hosts.end());
}

// A host that is not in the table, or is there with an empty address, serves as its own address.
std::string CFTPImportDialog::AddressOf(const std::string& host) const {
  const auto it = m_addresses.find(host);
  return it == m_addresses.end() || it->second.empty() ? host : it->second;
}

// An open connection belongs to the old host, so a real change closes it; the same text again
// leaves it alone.
void CFTPImportDialog::OnHostChanged(const std::string& text) {
  if (text != hostText) Disconnect();
  hostText = text;
}

bool CFTPImportDialog::Connect() {
  // This early return also ends the loop between Connect and ListVolumes: Connect may call
  // ListVolumes, which calls Connect again while m_connection is already set.
  if (m_connection) return true;
  status = "Connecting to " + hostText;
  m_connection = std::make_unique<CQuantelFTPFile>(AddressOf(hostText), userName, password);
  // Has to be set before Connect, because the store passes it to the session while building it.
  m_connection->pollCancel = ServerCallGivenUp;
  if (!m_connection->Connect()) {
    // The reason is read from the store, so the message must come before Disconnect destroys it.
    AskUser(ErrorOf(m_connection.get()), "Connect Failed!", MB_OK | MB_ICONWARNING);
    status = "Cannot connect to " + hostText;
    Disconnect();
    return false;
  }
  // Login runs with the store's own longer waiting time; from here on a silent server is given up
  // after 2 seconds.
  m_connection->SetDefaults("/timeout=2000000");
  // The canvas fetches the picture it imports from the store this dialog reached.
  CQuantelFTPFile::SetDefaultLogin(AddressOf(hostText), userName, password);
  if (std::find(hosts.begin(), hosts.end(), hostText) == hosts.end() && !hostText.empty()) {
    hosts.push_back(hostText);
    std::sort(hosts.begin(), hosts.end());
  }
  // The result is not looked at: a failed volume list does not make the connection fail.
  if (generateVolumeList) ListVolumes();
  if (m_connection) status = "Connected to " + hostText;
  return m_connection != nullptr;
}

void CFTPImportDialog::Disconnect() {
  if (m_connection) m_connection->Close();
  m_connection.reset();
  // Page positions belong to the store just left, so the next listing starts at the beginning.
  m_listStart = -1;
}

// Drops an open connection first, so that a changed user name or password takes effect.
bool CFTPImportDialog::OnConnect() {
  Disconnect();
  return Connect();
}

// Turns the position in imageTypes into the store's kind number: pictures 0 to 2, cutouts 1 to 0,
// stencils 2 to 1.
int CFTPImportDialog::ImageKind() const {
  switch (imageType) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
  }
}

// The leading digit of the location decides: "3 News" selects volume 3. With no location the store
// keeps its own current volume, and a location without a digit falls back on m_volume.
bool CFTPImportDialog::SelectVolume() {
  if (!Connect()) return false;
  if (location.empty()) return true;
  if (std::isdigit(static_cast<unsigned char>(location[0]))) m_volume = location[0] - '0';
  return m_connection->SetVolume(m_volume);
}

bool CFTPImportDialog::ListVolumes() {
  status = "Generating volume list for " + hostText;
  if (!Connect() || !SelectVolume()) return false;
  m_filter.kind = ImageKind();
  if (!m_connection->DirList(m_filter)) {
    AskUser(ErrorOf(m_connection.get()), "Volume List Failed!", MB_OK | MB_ICONWARNING);
    return false;
  }
  // Cleared only after a successful listing, so after a failure the next new connection tries
  // again.
  generateVolumeList = false;
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; m_connection->FileListName(i, &line); ++i) lines.push_back(Trim(line.substr(0, kMaxLine)));
  // Stands in when the last line is no summary. A real summary is removed from the lines so that
  // it does not turn up as a volume.
  m_summary = "?? file(s)";
  if (!lines.empty() && lines.back().find("file(s)") != std::string::npos) {
    m_summary = lines.back();
    lines.pop_back();
  }
  locations.clear();
  bool chosen = false;
  for (const std::string& volume : lines) {
    if (volume.empty()) continue;
    locations.push_back(volume);
    // The first folder with the current volume's digit becomes the location, so a bare "3" turns
    // into the full name "3 News". If none fits, the first volume listed is taken and m_volume
    // follows it.
    if (!chosen && std::isdigit(static_cast<unsigned char>(volume[0])) && volume[0] - '0' == m_volume) {
      location = volume;
      chosen = true;
    }
  }
  if (!chosen && !locations.empty()) {
    location = locations.front();
    if (std::isdigit(static_cast<unsigned char>(location[0]))) m_volume = location[0] - '0';
  }
  char text[400];
  if (m_listStart < 0)
    std::snprintf(text, sizeof text, "%s on volume %s", m_summary.c_str(), location.c_str());
  else
    std::snprintf(text, sizeof text, "%d thru %d of %s listed", m_listStart, m_listStart + listMax, m_summary.c_str());
  status = text;
  return true;
}

// The old rows, selection and thumbnail go before anything can fail, so a failed listing shows no
// pictures of an earlier one.
bool CFTPImportDialog::ListPictures() {
  pictures.clear();
  selected = -1;
  ClearThumbnail();
  if (!Connect() || !SelectVolume()) return false;
  m_filter.kind = ImageKind();
  listMax = std::clamp(listMax, kMinListMax, kMaxListMax);
  // With no page shown yet, -1 becomes 0 and the first page is fetched.
  const int start = std::max(m_listStart, 0);
  m_connection->SetFilter(m_filter, false);
  const bool listed = m_connection->GenerateFileList(start, listMax, 0);
  const int n = m_connection->FileListSize();
  // Covers both a failed call and a page with nothing on it; only the failure brings up a message.
  // Going back to -1 means that stepping past the last page makes the next OnNextSet start from
  // the first.
  if (n == 0) {
    m_listStart = -1;
    status = "No files returned!\n";
    if (!listed) AskUser(ErrorOf(m_connection.get()), "List Failed!", MB_OK | MB_ICONWARNING);
    return listed;
  }
  std::string line;
  for (int i = 0; m_connection->FileListName(i, &line); ++i) {
    line = line.substr(0, kMaxLine);
    if (line.empty() || (n > listMax && !IsFileId(line))) continue;
    Row row;
    // The id ends at the first tab, line break or quotation mark, and the title runs to the next
    // one. A line with none of these is all id and has no title.
    const size_t cut = line.find_first_of("\t\n\"");
    row.fileId = line.substr(0, cut);
    if (cut != std::string::npos) {
      const std::string rest = line.substr(cut + 1);
      row.title = rest.substr(0, rest.find_first_of("\t\n\""));
    }
    pictures.push_back(row);
  }
  std::sort(pictures.begin(), pictures.end(), [](const Row& a, const Row& b) { return a.fileId < b.fileId; });
  char text[400];
  // Positions are shown counted from one: start 0 with 20 rows reads "20 (1 thru 20) listed".
  if (m_summary.empty())
    std::snprintf(text, sizeof text, "%d (%d thru %d) listed", n, start + 1, start + n);
  else
    std::snprintf(text, sizeof text, "%d (%d thru %d) of %s listed", n, start + 1, start + n, m_summary.c_str());
  status = text;
  // Turns the -1 of a first listing into 0, so that OnNextSet moves on to the second page instead
  // of fetching the first again.
  m_listStart = start;
  return true;
}

bool CFTPImportDialog::OnNextSet() {
  m_listStart = m_listStart < 0 ? 0 : m_listStart + listMax;
  return ListPictures();
}

// Stops at 0 when less than a page lies before the current one; with no page shown, the first is
// listed.
bool CFTPImportDialog::OnPrevSet() {
  if (m_listStart >= 0) m_listStart = std::max(0, m_listStart - listMax);
  return ListPictures();
}

// The search dialog works on copies, so leaving it without OK changes nothing here. This only sets
// the filter; the caller has to list the pictures again.
bool CFTPImportDialog::OnSearch() {
  CFTPSearchDlg search;
  search.title = m_filter.title;
  search.author = m_filter.owner;
  search.category = m_filter.category;
  if (m_filter.date > 0) {
    search.date = std::time_t(m_filter.date);
    search.dateSet = true;
  }
  if (search.DoModal() != IDOK) return false;
  // The kind falls back to its default here, which does no harm because both listings set it from
  // the image type before use.
  m_filter = QuantelFilterParms{};
  m_filter.title = search.title;
  m_filter.owner = search.author;
  m_filter.category = search.category;
  m_filter.date = search.dateSet ? int64_t(search.date) : 0;
  // The old position counted pictures passing the old filter and means nothing under the new one.
  m_listStart = -1;
  return true;
}

void CFTPImportDialog::ClearThumbnail() {
  if (thumbnailPath.empty()) return;
  // The file may already have gone with the store's private folder, as in the destructor, where
  // Disconnect runs first; the error is therefore ignored.
  std::error_code error;
  std::filesystem::remove(thumbnailPath, error);
  thumbnailPath.clear();
}

// The old thumbnail is removed even when none is to be fetched, so it never stays on for another
// selection.
bool CFTPImportDialog::ShowThumbnail() {
  ClearThumbnail();
  if (!showThumbnail || selected < 0 || selected >= int(pictures.size()) || !Connect()) return false;
  const std::string& fileId = pictures[size_t(selected)].fileId;
  status = "Retrieving thumbnail for " + fileId;
  std::string path;
  // The volume must be selected first, because an id whose first number is above 9 is looked up in
  // the store's current volume.
  if (!SelectVolume() || !m_connection->GetThumbnail(fileId, &path)) {
    status = "Could not retrieve thumbnail for " + fileId;
    return false;
  }
  thumbnailPath = path;
  status = "Thumbnail retrieved for " + fileId;
  return true;
}

// An empty result stands for a bad row, no connection or a header that could not be fetched.
std::vector<std::string> CFTPImportDialog::HeaderLines(int row) {
  if (row < 0 || row >= int(pictures.size()) || pictures[size_t(row)].fileId.empty() || !Connect()) return {};
  QuantelHeaderInfo header;
  const std::string& fileId = pictures[size_t(row)].fileId;
  if (!m_connection->GetHeader(fileId, &header)) return {};
  char size[64];
  std::snprintf(size, sizeof size, "%d x %d", int(header.width), int(header.height));
  const auto cut = [](const std::string& text) { return text.substr(0, 255); };
  return {"File ID : " + cut(fileId), "Volume : " + std::to_string(header.volume), "Size : " + std::string(size),
          "Owner : " + cut(header.owner), "Category : " + cut(header.category), "Descrip : " + cut(header.description),
          "Updated : " + cut(header.updated)};
}

bool CFTPImportDialog::OnOK() {
  // Saved before the checks below, so the settings are kept even when no picture is chosen or the
  // import fails.
  if (saveSettings) SaveSettings();
  if (!Connect() || selected < 0 || selected >= int(pictures.size())) return false;
  const std::string fileId = Trim(pictures[size_t(selected)].fileId);
  // The callback may be empty, in which case nothing is imported and the result is false.
  return m_import && !fileId.empty() && m_import(fileId);
}

void CFTPImportDialog::OnCancel() {
  if (saveSettings) SaveSettings();
}

void CFTPImportDialog::SaveSettings() {
  // A host with a known address is saved with it. Otherwise an open connection supplies its server
  // name and resolved address, and without one the typed text serves as both.
  const auto mapped = m_addresses.find(hostText);
  if (mapped != m_addresses.end() && !mapped->second.empty()) {
    WriteProfileString(kSection, "Hostname", hostText);
    WriteProfileString(kSection, "IPAddress", mapped->second);
  } else if (m_connection) {
    WriteProfileString(kSection, "Hostname", m_connection->ServerName());
    WriteProfileString(kSection, "IPAddress", m_connection->ServerIP());
  } else {
    WriteProfileString(kSection, "Hostname", hostText);
    WriteProfileString(kSection, "IPAddress", hostText);
  }
  WriteProfileString(kSection, "FTPFolder", location);
  // Filter texts no longer set must go: the section is written afresh.
  RegDeleteTree(HKEY_CURRENT_USER, std::string(kRegistryRoot) + "\\" + kSearchSection);
  if (!m_filter.title.empty()) WriteProfileString(kSearchSection, "Title", m_filter.title);
  if (!m_filter.owner.empty()) WriteProfileString(kSearchSection, "Owner", m_filter.owner);
  if (!m_filter.category.empty()) WriteProfileString(kSearchSection, "Category", m_filter.category);
  WriteProfileInt(kSearchSection, "Date", int(m_filter.date));
  // atoi reads the leading number, so "3 News" is saved as 3; an empty location is saved as 0.
  WriteProfileInt(kSearchSection, "Volume", std::atoi(location.c_str()));
  // The clamp keeps the index within the three names, and the name is what the constructor looks
  // up.
  WriteProfileString(kSearchSection, "ImageType", imageTypes[size_t(std::clamp(imageType, 0, 2))]);
  // These two choices last beyond the dialog only when it saves its settings; the next dialog's
  // constructor picks them up.
  g_generateVolumeList = generateVolumeList;
  g_showThumbnail = showThumbnail;
}

}  // namespace kesto
