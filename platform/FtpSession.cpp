/*
 * Moves whole files, byte strings and folder listings over FTP with libcurl, each transfer on a
 * handle of its own. Prepare makes the handle with the login and the limits, the calling method
 * adds its data callbacks and runs it, and Finish records the outcome and frees the handle, so no
 * connection is carried over to the next call. While a transfer runs, libcurl calls back into the
 * session through Progress, which lets ShouldAbandon stop it.
 */
#include "platform/FtpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/SafeSave.h"

namespace kesto {
namespace {

void GlobalInit() {
  static std::once_flag once;
  // The constructor comes through here, so libcurl's process-wide setup is done once, before a
  // session makes its first handle.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Download {
  std::FILE* file = nullptr;
  uint64_t bytes = 0;
  uint64_t limit = 0;
  bool tooLarge = false;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const size_t n = size * count;
  // The check comes before the write, so the file does not grow past the limit. With a limit of
  // 100 and 90 bytes received, a chunk of 20 sets tooLarge and returns 0; libcurl takes a count
  // other than the one it offered as a write error and ends the transfer. GetFile then uses
  // tooLarge to give a clearer error text.
  if (download->bytes + n > download->limit) {
    download->tooLarge = true;
    return 0;
  }
  download->bytes += n;
  return std::fwrite(data, 1, n, download->file);
}

size_t ReadChunk(char* data, size_t size, size_t count, void* user) {
  // A return of 0 tells libcurl that the upload has reached its end.
  return std::fread(data, 1, size * count, static_cast<std::FILE*>(user));
}

struct MemoryDownload {
  std::string* bytes = nullptr;
  uint64_t limit = 0;
  bool tooLarge = false;
};

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<MemoryDownload*>(user);
  const size_t n = size * count;
  if (download->bytes->size() + n > download->limit) {
    download->tooLarge = true;
    return 0;
  }
  download->bytes->append(data, n);
  return n;
}

struct MemoryUpload {
  const std::string* bytes = nullptr;
  size_t at = 0;
};

size_t ReadFromMemory(char* data, size_t size, size_t count, void* user) {
  auto* upload = static_cast<MemoryUpload*>(user);
  // at does not pass the size of the string, so the subtraction cannot wrap. Once everything is
  // sent n is 0, which ends the upload; an empty string ends it on the first call.
  const size_t n = std::min(size * count, upload->bytes->size() - upload->at);
  std::memcpy(data, upload->bytes->data() + upload->at, n);
  upload->at += n;
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, a code after which
  // ListFolder does not try its second command.
  return static_cast<FtpSession*>(user)->ShouldAbandon() ? 1 : 0;
}

constexpr size_t kMaxListLine = 1024;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    // A last line without a newline still counts. "a\r\n\r\nb" gives "a" and "b": the carriage
    // return is dropped and the empty line between them is skipped.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// "type=dir;size=12;modify=...; name" (RFC 3659).
bool ParseMlsd(const std::string& line, FtpEntry* entry) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  // Only the first blank separates, so a name may hold blanks itself: "type=file;size=12; my
  // file.txt" gives the name "my file.txt" and the size 12.
  entry->name = line.substr(blank + 1);
  const std::string facts = line.substr(0, blank);
  size_t from = 0;
  while (from < facts.size()) {
    size_t end = facts.find(';', from);
    if (end == std::string::npos) end = facts.size();
    std::string fact = facts.substr(from, end - from);
    // Facts are compared in lower case because servers may spell them "Type=" or "type="; the name
    // was taken out before and keeps its case.
    for (char& c : fact) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (fact == "type=dir" || fact == "type=cdir" || fact == "type=pdir") entry->folder = true;
    if (fact.rfind("size=", 0) == 0) entry->size = std::strtoull(fact.c_str() + 5, nullptr, 10);
    from = end + 1;
  }
  return true;
}

// A Unix-style LIST line: "drwxr-xr-x 2 owner group 4096 Jan 01 10:00 name".
bool ParseList(const std::string& line, FtpEntry* entry) {
  if (line.empty() || (line[0] != 'd' && line[0] != '-' && line[0] != 'l')) return false;
  size_t at = 0;
  std::string size;
  // Eight blank-separated fields come before the name, and the fifth (field 4) is the size. In
  // "-rw-r--r-- 1 o g 512 Jan 01 10:00 my file" the size is 512 and the rest, "my file", is kept
  // whole with its inner blank. A line that ends within these fields is refused.
  for (int field = 0; field < 8; ++field) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (field == 4) size = line.substr(start, at - start);
    if (at >= line.size()) return false;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  entry->name = line.substr(at);
  entry->folder = line[0] == 'd';
  entry->size = std::strtoull(size.c_str(), nullptr, 10);
  return !entry->name.empty();
}

}  // namespace

bool FtpSession::ShouldAbandon() {
  // The flag is read ahead of the time check, so a cancel from another thread is seen on the next
  // progress call and does not wait out the 100 ms.
  if (cancel && cancel->load()) return true;
  if (!pollCancel) return false;
  // The caller's poll may pump the user interface: a few times a second is enough.
  const auto now = std::chrono::steady_clock::now();
  // A zero m_lastPoll means that nothing was asked yet in this transfer. Prepare resets it, so the
  // first progress call of a transfer asks the caller at once.
  if (m_lastPoll != std::chrono::steady_clock::time_point{} && now - m_lastPoll < std::chrono::milliseconds(100))
    return false;
  m_lastPoll = now;
  if (!pollCancel()) return false;
  // Raising the shared flag as well makes later transfers stop too, for as long as it stays set,
  // without asking the caller again.
  if (cancel) cancel->store(true);
  m_abandoned = true;
  return true;
}

FtpSession::FtpSession(FtpLogin login) : m_login(std::move(login)) { GlobalInit(); }

FtpSession::~FtpSession() = default;

std::string FtpSession::UrlOf(const std::string& remoteName) const {
  std::string url = "ftp://";
  const bool ipv6 = m_login.host.find(':') != std::string::npos;
  url += ipv6 ? "[" + m_login.host + "]" : m_login.host;
  url += ":" + std::to_string(m_login.port) + "/";
  // Each part of the name is escaped; an absolute name starts at the server's root.
  size_t from = 0;
  if (!remoteName.empty() && remoteName[0] == '/') {
    url += "%2F";
    from = 1;
  }
  bool first = true;
  // The comparison is <= so that the empty part after a closing slash is visited too: "a/" gives
  // the parts "a" and "" and keeps its slash in the URL, which is how libcurl tells a folder from
  // a file. "/pub/x" becomes "/%2Fpub/x" after the port, and an empty name leaves just the "/".
  while (from <= remoteName.size()) {
    size_t slash = remoteName.find('/', from);
    if (slash == std::string::npos) slash = remoteName.size();
    const std::string part = remoteName.substr(from, slash - from);
    char* escaped = curl_easy_escape(nullptr, part.c_str(), int(part.size()));
    if (!first) url += "/";
    url += escaped ? escaped : "";
    curl_free(escaped);
    first = false;
    from = slash + 1;
  }
  if (remoteName == "/") url += "/";  // the server's root as a folder, not a file named "/"
  return url;
}

// Returns a new handle that the caller must pass to Finish, or null. It holds a pointer to this
// session for the progress callback, so the session has to stay in place until the transfer has
// ended.
void* FtpSession::Prepare(const std::string& remoteName) {
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  // libcurl copies its string options, so the temporary URL may go away after this call.
  curl_easy_setopt(curl, CURLOPT_URL, UrlOf(remoteName).c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  curl_easy_setopt(curl, CURLOPT_USERNAME, m_login.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, m_login.password.c_str());
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(m_login.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);  // binary
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  m_lastPoll = {};
  // libcurl leaves the progress callback uncalled unless this is switched off; without it neither
  // cancel nor pollCancel would be looked at.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // "-" makes the transfer active, with libcurl choosing the local address that the server
  // connects back to.
  if (!m_login.passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  return curl;
}

// Takes over the handle and frees it. errorText is the caller's buffer, registered with the
// handle, so it must live until this returns; its text is preferred over the general one for the
// code because it tells more about the case.
bool FtpSession::Finish(void* handle, int code, const char* errorText) {
  CURL* curl = static_cast<CURL*>(handle);
  m_lastCode = code;
  if (code == CURLE_OK) {
    m_error.clear();
  } else {
    m_error = errorText && *errorText ? errorText : curl_easy_strerror(CURLcode(code));
  }
  curl_easy_cleanup(curl);
  return code == CURLE_OK;
}

bool FtpSession::Probe(const std::string& remoteName) {
  CURL* curl = static_cast<CURL*>(Prepare(remoteName));
  if (!curl) {
    m_error = "no transfer handle";
    return false;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // Without a body there is no data transfer: libcurl logs in and enters the folder, and the
  // result code says whether that worked.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(curl);
  return Finish(curl, code, errorText);
}

bool FtpSession::Connect() { return Probe(""); }

bool FtpSession::FolderExists(const std::string& remoteFolder) {
  std::string folder = remoteFolder;
  // The closing slash makes libcurl enter the folder itself; without it the last part would be
  // taken for a file name.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return Probe(folder);
}

bool FtpSession::PutFile(const std::string& localPath, const std::string& remoteName) {
  std::FILE* file = std::fopen(localPath.c_str(), "rb");
  if (!file) {
    m_error = "cannot open " + localPath;
    return false;
  }
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(localPath, ec);
  CURL* curl = static_cast<CURL*>(Prepare(remoteName));
  if (!curl) {
    std::fclose(file);
    m_error = "no transfer handle";
    return false;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, file);
  // When the size cannot be read the option is left out, and libcurl sends until ReadChunk returns
  // 0.
  if (!ec) curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
  const CURLcode code = curl_easy_perform(curl);
  std::fclose(file);
  return Finish(curl, code, errorText);
}

bool FtpSession::GetFile(const std::string& remoteName, const std::string& localPath, bool failIfExists) {
  if (failIfExists && std::filesystem::exists(localPath)) {
    m_error = localPath + " exists";
    return false;
  }
  try {
    SafeSave save(localPath);
    Download download;
    download.limit = maxBytes;
    download.file = std::fopen(save.TemporaryPath().c_str(), "wb");
    if (!download.file) {
      m_error = "cannot write beside " + localPath;
      return false;
    }
    CURL* curl = static_cast<CURL*>(Prepare(remoteName));
    if (!curl) {
      std::fclose(download.file);
      m_error = "no transfer handle";
      return false;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    // This refuses a file by the size the server announces, while WriteChunk counts the bytes that
    // really arrive. When this check fires, tooLarge stays false and the error text is libcurl's
    // own.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    const CURLcode code = curl_easy_perform(curl);
    // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
    // close. The result is kept and tested before Commit, so that a short file does not replace
    // the local one.
    const bool closed = std::fclose(download.file) == 0;
    if (!Finish(curl, code, errorText)) {
      if (download.tooLarge) m_error = remoteName + " is larger than allowed";
      return false;
    }
    if (!closed) {
      m_error = "cannot write beside " + localPath;
      return false;
    }
    save.Commit();
    return true;
  } catch (const std::exception& error) {
    m_error = error.what();
    return false;
  }
}

bool FtpSession::GetBytes(const std::string& remoteName, std::string* bytes) {
  bytes->clear();
  CURL* curl = static_cast<CURL*>(Prepare(remoteName));
  if (!curl) {
    m_error = "no transfer handle";
    return false;
  }
  MemoryDownload download{bytes, maxBytes, false};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToMemory);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  const CURLcode code = curl_easy_perform(curl);
  if (Finish(curl, code, errorText)) return true;
  if (download.tooLarge) m_error = remoteName + " is larger than allowed";
  // The callback may have appended part of the file already; the caller gets the whole content or
  // an empty string.
  bytes->clear();
  return false;
}

bool FtpSession::PutBytes(const std::string& bytes, const std::string& remoteName) {
  CURL* curl = static_cast<CURL*>(Prepare(remoteName));
  if (!curl) {
    m_error = "no transfer handle";
    return false;
  }
  MemoryUpload upload{&bytes, 0};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromMemory);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
  // Missing folders on the way to the name are made by the server on request; PutFile does not set
  // this and fails there instead.
  curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
  const CURLcode code = curl_easy_perform(curl);
  return Finish(curl, code, errorText);
}

bool FtpSession::ListWith(const std::string& remoteFolder, const char* command, std::string* text) {
  std::string folder = remoteFolder;
  // An empty name stays empty and so means the login's folder; a slash added to it would turn it
  // into the server's root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  CURL* curl = static_cast<CURL*>(Prepare(folder));
  if (!curl) {
    m_error = "no transfer handle";
    return false;
  }
  MemoryDownload download{text, 16u << 20, false};  // a listing of 16 MB is more than any store holds
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToMemory);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  if (command) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
  const CURLcode code = curl_easy_perform(curl);
  return Finish(curl, code, errorText);
}

bool FtpSession::ListFolder(const std::string& remoteFolder, std::vector<FtpEntry>* entries) {
  entries->clear();
  std::string text;
  const bool mlsd = ListWith(remoteFolder, "MLSD", &text);
  if (!mlsd) {
    // Only a server that refused the command is asked again the old way.
    switch (m_lastCode) {
      case CURLE_LOGIN_DENIED: case CURLE_COULDNT_CONNECT: case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_OPERATION_TIMEDOUT: case CURLE_ABORTED_BY_CALLBACK: case CURLE_REMOTE_ACCESS_DENIED:
        return false;
      default: break;
    }
    // The refused attempt may have left text behind, and WriteToMemory appends.
    text.clear();
    if (!ListWith(remoteFolder, nullptr, &text)) return false;
  }
  for (const std::string& line : Lines(text)) {
    if (line.size() > kMaxListLine) continue;  // no file system names a file that long
    FtpEntry entry;
    if (!(mlsd ? ParseMlsd(line, &entry) : ParseList(line, &entry))) continue;
    if (entry.name == "." || entry.name == "..") continue;
    entries->push_back(entry);
  }
  return true;
}

bool FtpGetFile(FtpSession& session, const std::string& localPath, const std::string& remoteName) {
  // A bare file name is turned down before the session is used, so LastError still tells about the
  // transfer before.
  if (localPath.find_first_of("/\\") == std::string::npos) return false;
  return session.GetFile(remoteName, localPath, false);
}

}  // namespace kesto
