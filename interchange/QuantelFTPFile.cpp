/*
 * Keeps pictures on an FTP server as a still store: root folders named by a digit are volumes, and
 * the files of one picture share an id, with .hdr for the header text, .vpb for the picture and
 * .bmp for the thumbnail. Work on a volume goes through VolumeFolder first, which connects on
 * demand and finds the folder's full name; the code after it then uses m_session directly.
 * GenerateFileList and DirList both leave their result in m_lines, so each replaces the other's
 * lines. Failures pass through Fail, and their text stays in m_error until another failure or a
 * new connection.
 */
#include "interchange/QuantelFTPFile.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>

namespace kesto {
namespace {

// Longest header value in bytes. Writer and reader both cut to it, so a value that was written
// comes back uncut.
constexpr size_t kMaxHeaderText = 255;
// Download cap for a .hdr file, put into the session's maxBytes only while headers are fetched.
constexpr uint64_t kMaxHeaderBytes = 16 * 1024;

// The login that the default constructor copies. The lock covers all three strings together, so a
// store cannot pick up the address of one login with the user of another.
struct DefaultLogin {
  std::mutex lock;
  std::string address = "127.0.0.1", user = "ftp", password;
};
// Built on the first call, which C++ makes thread-safe, so it can be used before other globals are
// ready.
DefaultLogin& Defaults() {
  static DefaultLogin login;
  return login;
}

// File ids are three dot-separated numbers; nothing else reaches a remote path.
bool ParseFileId(const std::string& id, std::array<long, 3>* parts) {
  // Nine digits at most keep each number below 2147483647, so std::stol cannot overflow even where
  // long has 32 bits. The whole text has to match: "3.17.0" passes, "3.17.0/x" and "3.17" do not.
  static const std::regex pattern(R"((\d{1,9})\.(\d{1,9})\.(\d{1,9}))");
  std::smatch m;
  if (!std::regex_match(id, m, pattern)) return false;
  for (int i = 0; i < 3; ++i) (*parts)[size_t(i)] = std::stol(m[i + 1].str());
  return true;
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An empty wanted text matches everything, which is how an unset filter field lets each picture
// through.
bool Contains(const std::string& text, const std::string& wanted) {
  return wanted.empty() || Lower(text).find(Lower(wanted)) != std::string::npos;
}

// Text of blanks alone leaves early, since substr would throw when given npos as its start.
std::string Trim(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// "YYYY-MM-DD HH:MM:SS" in UTC; -1 for anything else.
int64_t ParseTime(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (!end) return -1;
  // timegm reads the fields as UTC, matching the gmtime_r in NowText; mktime would shift them by
  // the local time zone.
  return int64_t(timegm(&tm));
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The volume is a single digit, alone or followed by a blank: "3" and "3 News" give 3, while "12",
// "3x" and an empty name give -1.
int VolumeOfFolder(const std::string& name) {
  if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) return -1;
  if (name.size() > 1 && name[1] != ' ') return -1;
  return name[0] - '0';
}

}  // namespace

// ---- the header sidecar ----

std::string WriteQuantelHeader(const QuantelHeaderInfo& h) {
  // A line break inside a value would end its line early and let the rest be read as a further
  // key, so breaks become blanks. Each is replaced one for one, so the cut length still holds.
  auto line = [](const char* key, const std::string& value) {
    std::string clean = value.substr(0, kMaxHeaderText);
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    return std::string(key) + ": " + clean + "\n";
  };
  // The volume is not written: it follows from the file id, and GetHeader fills it in from there.
  return line("Title", h.title) + line("Owner", h.owner) + line("Category", h.category) +
         line("Description", h.description) + line("Updated", h.updated) + line("Width", std::to_string(h.width)) +
         line("Height", std::to_string(h.height)) + line("Kind", std::to_string(h.kind)) + line("Aspect", h.aspect);
}

// Splits each line at its first colon, so the colons in an "Updated" time stay in the value. Lines
// without a colon are skipped, a last line without a newline still counts, and a key that is
// absent leaves its default, such as kind 2.
QuantelHeaderInfo ReadQuantelHeader(const std::string& text) {
  QuantelHeaderInfo h;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1)).substr(0, kMaxHeaderText);
    // Text without leading digits gives 0 here, and the callers for width and height also raise
    // negative numbers to 0.
    auto number = [&value] { return int32_t(std::strtol(value.c_str(), nullptr, 10)); };
    if (key == "Title") h.title = value;
    else if (key == "Owner") h.owner = value;
    else if (key == "Category") h.category = value;
    else if (key == "Description") h.description = value;
    else if (key == "Updated") h.updated = value;
    else if (key == "Width") h.width = std::max(0, number());
    else if (key == "Height") h.height = std::max(0, number());
    else if (key == "Kind") h.kind = number();
    else if (key == "Aspect") h.aspect = value;
  }
  return h;
}

// ---- one login ----

CSocketFTPFile::CSocketFTPFile(std::string address, std::string user, std::string password)
    : m_address(std::move(address)), m_user(std::move(user)), m_password(std::move(password)) {}

CSocketFTPFile::~CSocketFTPFile() { Close(); }

// Returns false so that a caller can record the reason and leave in one statement.
bool CSocketFTPFile::Fail(const std::string& why) {
  m_error = why;
  return false;
}

FtpSession* CSocketFTPFile::Session() { return m_session.get(); }

bool CSocketFTPFile::Connect() {
  if (m_session) return true;
  std::string host = m_address;
  uint16_t port = 21;
  // "host:port", or a bare host; an IPv6 address comes in brackets when it carries a port.
  const size_t colon = host.rfind(':');
  // Exactly one colon means a port follows: "store:2121" gives host "store" and port 2121. An
  // address with several colons, such as "fe80::1", stays whole and keeps port 21.
  if (colon != std::string::npos && host.find(':') == colon) {
    port = uint16_t(std::strtoul(host.c_str() + colon + 1, nullptr, 10));
    host.resize(colon);
  } else if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close != std::string::npos && close + 1 < host.size() && host[close + 1] == ':')
      port = uint16_t(std::strtoul(host.c_str() + close + 2, nullptr, 10));
    // For "[::1]:2121" the closing bracket is at 4, so the port text starts at 6 and the three
    // characters from 1 give "::1".
    host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  if (host.empty()) return Fail("No server address");
  auto session = std::make_unique<FtpSession>(FtpLogin{host, port, m_user, m_password, false});
  session->stallSeconds = m_stallSeconds;
  // Connecting waits ten seconds at most, or less when the stall time is shorter.
  session->connectTimeoutSeconds = std::min(m_stallSeconds, 10L);
  // The session keeps a pointer to this object's flag and so must not outlive it. m_session is
  // declared after cancel and is therefore destroyed first.
  session->cancel = &cancel;
  session->pollCancel = pollCancel;
  std::vector<FtpEntry> root;
  // Listing the root proves that address and login work. Only then does the session become
  // m_session, so a failed attempt leaves nothing behind and the next call starts afresh.
  if (!session->ListFolder("", &root)) return Fail(session->LastError());
  m_session = std::move(session);
  m_error.clear();
  return true;
}

// Only the session goes; m_lines and m_error stay readable, and the next call that needs the
// server logs in again.
void CSocketFTPFile::Close() { m_session.reset(); }

void CSocketFTPFile::SetDefaults(const std::string& options) {
  size_t from = 0;
  while (from < options.size()) {
    size_t end = options.find(' ', from);
    if (end == std::string::npos) end = options.size();
    const std::string option = options.substr(from, end - from);
    from = end + 1;
    if (option.rfind("/timeout=", 0) == 0) {
      const long micro = std::strtol(option.c_str() + 9, nullptr, 10);
      // Microseconds become whole seconds, with one as the least: "/timeout=2000000" gives 2, and
      // 500000 would divide to 0 but gives 1.
      m_stallSeconds = std::max(1L, micro / 1000000);
      // A session already open takes the new stall time at once; its connect timeout was fixed
      // when Connect made it.
      if (m_session) m_session->stallSeconds = m_stallSeconds;
    } else if (option.rfind("/cut/aspect=", 0) == 0) {
      m_aspect = option.substr(12);
    }
  }
}

int CSocketFTPFile::GetLastHWError(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  // One byte is held back for the terminator, so a buffer of size 1 receives just the zero.
  const size_t n = std::min(m_error.size(), size_t(size - 1));
  std::memcpy(buffer, m_error.data(), n);
  buffer[n] = 0;
  return int(n);
}

std::string CSocketFTPFile::ServerIP() const {
  std::string host = m_address;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(':') == colon) host.resize(colon);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[NI_MAXHOST] = {};
  // NI_NUMERICHOST formats the address without a name lookup. The buffer starts zeroed, so a
  // failure here yields an empty text.
  getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(found);
  return text;
}

// Takes the remote name as it is given, with no volume or file id worked out from it.
bool CSocketFTPFile::GetFile(const std::string& remoteName, const std::string& localPath) {
  if (!Connect()) return false;
  if (!m_session->GetFile(remoteName, localPath)) return Fail(m_session->LastError());
  return true;
}

// ---- the still store ----

CQuantelFTPFile::CQuantelFTPFile() : CSocketFTPFile("", "", "") {
  // The base starts with empty strings and is filled here because the copy must happen under the
  // lock. Later changes of the default login do not reach a store that already exists.
  DefaultLogin& d = Defaults();
  std::lock_guard lock(d.lock);
  m_address = d.address;
  m_user = d.user;
  m_password = d.password;
}

CQuantelFTPFile::CQuantelFTPFile(std::string address, std::string user, std::string password)
    : CSocketFTPFile(std::move(address), std::move(user), std::move(password)) {}

CQuantelFTPFile::~CQuantelFTPFile() {
  if (m_scratch.empty()) return;
  // The error code form keeps remove_all from throwing file system errors out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_scratch, ec);
}

void CQuantelFTPFile::SetDefaultLogin(const std::string& address, const std::string& user, const std::string& password) {
  DefaultLogin& d = Defaults();
  std::lock_guard lock(d.lock);
  d.address = address;
  d.user = user.empty() ? "ftp" : user;
  d.password = password;
}

void CQuantelFTPFile::InitializeFilter(QuantelFilterParms* filter) { *filter = QuantelFilterParms{}; }

// Unless the list is kept, lines made under the old filter are dropped. The new filter takes
// effect with the next GenerateFileList.
void CQuantelFTPFile::SetFilter(const QuantelFilterParms& filter, bool keepList) {
  m_filter = filter;
  if (!keepList) m_lines.clear();
}

// The current volume changes only after its folder has been found, so a failure leaves the earlier
// choice in force.
bool CQuantelFTPFile::SetVolume(int volume) {
  if (volume < 0 || volume > 9) return Fail("No volume " + std::to_string(volume));
  std::string folder;
  if (!VolumeFolder(volume, &folder)) return false;
  m_volume = volume;
  return true;
}

// Lists the root afresh on each call and takes the first folder whose digit fits. The full name is
// handed back because paths need "3 News", not just 3; on failure the output is left untouched.
bool CQuantelFTPFile::VolumeFolder(int volume, std::string* folder) {
  if (!Connect()) return false;
  std::vector<FtpEntry> root;
  if (!m_session->ListFolder("", &root)) return Fail(m_session->LastError());
  for (const FtpEntry& entry : root)
    if (entry.folder && VolumeOfFolder(entry.name) == volume) {
      *folder = entry.name;
      return true;
    }
  return Fail("Volume " + std::to_string(volume) + " not found");
}

bool CQuantelFTPFile::Passes(const QuantelHeaderInfo& h) const {
  if (h.kind != m_filter.kind) return false;
  if (!Contains(h.title, m_filter.title) || !Contains(h.owner, m_filter.owner) ||
      !Contains(h.category, m_filter.category))
    return false;
  // An update time that cannot be read counts as -1 and so fails any date filter, while a filter
  // date of 0 lets it pass.
  return m_filter.date <= 0 || ParseTime(h.updated) >= m_filter.date;
}

// Needs an open session, which callers get through VolumeFolder or Connect. Pictures are found by
// their .hdr files, so a .vpb without a header does not appear.
bool CQuantelFTPFile::ReadPictures(const std::string& folder, bool headers, std::vector<Picture>* pictures) {
  std::vector<FtpEntry> entries;
  if (!m_session->ListFolder(folder, &entries)) return Fail(m_session->LastError());
  for (const FtpEntry& entry : entries) {
    if (entry.folder || entry.name.size() < 5 || entry.name.compare(entry.name.size() - 4, 4, ".hdr") != 0) continue;
    Picture picture;
    picture.fileId = entry.name.substr(0, entry.name.size() - 4);
    std::array<long, 3> parts{};
    if (!ParseFileId(picture.fileId, &parts)) continue;
    pictures->push_back(picture);
  }
  // Compares the ids as numbers, so "0.2.0" comes before "0.10.0"; as text they would sort the
  // other way round.
  std::sort(pictures->begin(), pictures->end(), [](const Picture& a, const Picture& b) {
    std::array<long, 3> pa{}, pb{};
    ParseFileId(a.fileId, &pa);
    ParseFileId(b.fileId, &pb);
    return pa < pb;
  });
  if (!headers) return true;
  // The cap belongs to the session and would also stop large picture transfers, so it is put back
  // on both ways out of the loop. One header that cannot be fetched fails the whole reading.
  const uint64_t limit = m_session->maxBytes;
  m_session->maxBytes = kMaxHeaderBytes;
  for (Picture& picture : *pictures) {
    std::string text;
    if (!m_session->GetBytes(folder + "/" + picture.fileId + ".hdr", &text)) {
      m_session->maxBytes = limit;
      return Fail(m_session->LastError());
    }
    picture.header = ReadQuantelHeader(text);
  }
  m_session->maxBytes = limit;
  return true;
}

// Paging counts passing pictures, not files: with 70 passing, start 50 and count 50 give the 20
// lines from 50 to 69. A start beyond the end gives an empty list and still true. Each page reads
// all the volume's headers again.
bool CQuantelFTPFile::GenerateFileList(int start, int count, int) {
  m_lines.clear();
  std::string folder;
  if (!VolumeFolder(m_volume, &folder)) return false;
  std::vector<Picture> pictures;
  if (!ReadPictures(folder, true, &pictures)) return false;
  // Points into pictures, which must not change until the lines are built.
  std::vector<const Picture*> passing;
  for (const Picture& picture : pictures)
    if (Passes(picture.header)) passing.push_back(&picture);
  const size_t first = size_t(std::max(0, start));
  const size_t last = std::min(passing.size(), first + size_t(std::max(0, count)));
  for (size_t i = first; i < last; ++i) m_lines.push_back(passing[i]->fileId + "\t" + passing[i]->header.title);
  return true;
}

bool CQuantelFTPFile::FileListName(int index, std::string* line) const {
  if (index < 0 || index >= FileListSize()) return false;
  *line = m_lines[size_t(index)];
  return true;
}

// Splits at the first tab. A line without one goes whole into fileId and leaves the title empty.
bool CQuantelFTPFile::FileListInfo(int index, std::string* title, std::string* fileId) const {
  std::string line;
  if (!FileListName(index, &line)) return false;
  const size_t tab = line.find('\t');
  *fileId = line.substr(0, tab);
  *title = tab == std::string::npos ? std::string() : line.substr(tab + 1);
  return true;
}

bool CQuantelFTPFile::DirList(const QuantelFilterParms& filter) {
  m_lines.clear();
  if (!Connect()) return false;
  std::vector<FtpEntry> root;
  if (!m_session->ListFolder("", &root)) return Fail(m_session->LastError());
  std::vector<std::string> volumes;
  std::string current;
  for (const FtpEntry& entry : root) {
    const int volume = entry.folder ? VolumeOfFolder(entry.name) : -1;
    if (volume < 0) continue;
    volumes.push_back(entry.name);
    if (volume == m_volume) current = entry.name;
  }
  std::sort(volumes.begin(), volumes.end());
  m_lines = volumes;
  size_t files = 0;
  if (!current.empty()) {
    // Passes reads m_filter, so a filter holding only the wanted kind stands in for it while
    // counting; texts and date do not affect the count. The caller's filter must return on the
    // failure path as well.
    const QuantelFilterParms kept = m_filter;
    m_filter = QuantelFilterParms{};
    m_filter.kind = filter.kind;
    std::vector<Picture> pictures;
    if (!ReadPictures(current, true, &pictures)) {
      m_filter = kept;
      return false;
    }
    for (const Picture& picture : pictures) files += Passes(picture.header) ? 1 : 0;
    m_filter = kept;
  }
  // The summary has to be the last line: the import dialog takes it off the end before it reads
  // the rest as volumes.
  m_lines.push_back(std::to_string(files) + " file(s)");
  return true;
}

// "3.17.0" belongs to volume 3. Volumes have one digit, so an id such as "12.5.0" is looked up in
// the current volume instead.
int CQuantelFTPFile::VolumeOfId(const std::string& fileId) const {
  std::array<long, 3> parts{};
  if (!ParseFileId(fileId, &parts)) return -1;
  return parts[0] <= 9 ? int(parts[0]) : m_volume;
}

bool CQuantelFTPFile::GetThumbnail(const std::string& fileId, std::string* path) {
  const int volume = VolumeOfId(fileId);
  if (volume < 0) return Fail("Bad file id " + fileId);
  std::string folder;
  if (!VolumeFolder(volume, &folder)) return false;
  if (m_scratch.empty()) {
    // mkdtemp overwrites the six X characters in place and creates the folder for this user alone.
    // It is made for the first thumbnail and reused for later ones.
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-quantel-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return Fail("Cannot make a folder for the thumbnail");
    m_scratch = pattern;
  }
  const std::string local = m_scratch + "/" + fileId + ".bmp";
  if (!m_session->GetFile(folder + "/" + fileId + ".bmp", local)) return Fail(m_session->LastError());
  *path = local;
  return true;
}

bool CQuantelFTPFile::GetPicture(const std::string& fileId, const std::string& localPath) {
  const int volume = VolumeOfId(fileId);
  if (volume < 0) return Fail("Bad file id " + fileId);
  std::string folder;
  if (!VolumeFolder(volume, &folder)) return false;
  if (!m_session->GetFile(folder + "/" + fileId + ".vpb", localPath)) return Fail(m_session->LastError());
  return true;
}

bool CQuantelFTPFile::IsFileId(const std::string& text) {
  std::array<long, 3> parts{};
  return ParseFileId(text, &parts);
}

bool CQuantelFTPFile::GetHeader(const std::string& fileId, QuantelHeaderInfo* header) {
  const int volume = VolumeOfId(fileId);
  if (volume < 0) return Fail("Bad file id " + fileId);
  std::string folder;
  if (!VolumeFolder(volume, &folder)) return false;
  std::string text;
  const uint64_t limit = m_session->maxBytes;
  m_session->maxBytes = kMaxHeaderBytes;
  const bool got = m_session->GetBytes(folder + "/" + fileId + ".hdr", &text);
  // Put back before the result is checked, so a failed fetch cannot leave the small cap on the
  // session.
  m_session->maxBytes = limit;
  if (!got) return Fail(m_session->LastError());
  *header = ReadQuantelHeader(text);
  header->volume = volume;
  return true;
}

bool CQuantelFTPFile::ExportFile(const std::string& remoteName, const std::string& filePath,
                                 const QuantelHeaderInfo& header) {
  std::string folder;
  if (!VolumeFolder(m_volume, &folder)) return false;
  std::vector<Picture> pictures;
  if (!ReadPictures(folder, false, &pictures)) return false;
  // The new id takes the highest second number in the folder plus one: after "3.1.0" and "3.7.0"
  // comes "3.8.0", and an empty volume starts at 1. Gaps are not filled, and the headers need not
  // be fetched for this.
  long next = 1;
  for (const Picture& picture : pictures) {
    std::array<long, 3> parts{};
    if (ParseFileId(picture.fileId, &parts)) next = std::max(next, parts[1] + 1);
  }
  const std::string fileId = std::to_string(m_volume) + "." + std::to_string(next) + ".0";
  QuantelHeaderInfo written = header;
  const size_t slash = remoteName.rfind('/');
  // "Sunset/vpb" gives the title "Sunset"; a name without a slash is used whole. A title the
  // caller has set wins.
  if (written.title.empty()) written.title = remoteName.substr(0, slash);
  // Time, aspect and volume are set here whatever the caller's header holds.
  written.updated = NowText();
  written.aspect = m_aspect;
  written.volume = m_volume;
  // The picture first, the header last: a picture is listed only once it is whole.
  if (!m_session->PutFile(filePath, folder + "/" + fileId + ".vpb")) return Fail(m_session->LastError());
  if (!m_session->PutBytes(WriteQuantelHeader(written), folder + "/" + fileId + ".hdr"))
    return Fail(m_session->LastError());
  return true;
}

}  // namespace kesto
