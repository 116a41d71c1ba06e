#include "platform/FtpSession.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/SafeSave.h"

namespace kesto {
namespace {

void GlobalInit() {
  static std::once_flag once;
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
  if (download->bytes + n > download->limit) {
    download->tooLarge = true;
    return 0;
  }
  download->bytes += n;
  return std::fwrite(data, 1, n, download->file);
}

size_t ReadChunk(char* data, size_t size, size_t count, void* user) {
  return std::fread(data, 1, size * count, static_cast<std::FILE*>(user));
}

}  // namespace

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
  return url;
}

void* FtpSession::Prepare(const std::string& remoteName) {
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, UrlOf(remoteName).c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  curl_easy_setopt(curl, CURLOPT_USERNAME, m_login.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, m_login.password.c_str());
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(m_login.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  return curl;
}

bool FtpSession::Finish(void* handle, int code, const char* errorText) {
  CURL* curl = static_cast<CURL*>(handle);
  if (code == CURLE_OK) {
    m_error.clear();
  } else {
    m_error = errorText && *errorText ? errorText : curl_easy_strerror(CURLcode(code));
  }
  curl_easy_cleanup(curl);
  return code == CURLE_OK;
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
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    const CURLcode code = curl_easy_perform(curl);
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

}  // namespace kesto
