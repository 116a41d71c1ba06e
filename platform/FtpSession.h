#pragma once
// One FTP login that transfers whole files in binary mode (our stand-in for the class library's FTP
// connection), on libcurl. The control connection is upgraded to TLS whenever the server offers it
// (and must be when `requireTls` is set). The login's user name and password are handed to libcurl
// alone: they are never part of a URL, an error text or a log line.
//
// A received file is written to a temporary file beside the local path and renamed over it only once
// it is whole; a failed transfer leaves the local file as it was. A file larger than `maxBytes` is
// refused.

#include <cstdint>
#include <string>

namespace kesto {

struct FtpLogin {
  std::string host;
  uint16_t port = 21;
  std::string user;
  std::string password;
  bool requireTls = false;
};

class FtpSession {
public:
  explicit FtpSession(FtpLogin login);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // The remote name is a path relative to the login's folder ("folder/name"), or absolute ("/pub/x").
  bool PutFile(const std::string& localPath, const std::string& remoteName);
  // With `failIfExists` an existing local file is not replaced.
  bool GetFile(const std::string& remoteName, const std::string& localPath, bool failIfExists = false);
  // Why the last transfer failed (no credentials in it); empty after a success.
  const std::string& LastError() const { return m_error; }
  // The URL a remote name is reached at (for the log: it carries no credentials).
  std::string UrlOf(const std::string& remoteName) const;

  uint64_t maxBytes = uint64_t(1) << 32;
  long connectTimeoutSeconds = 10;
  // A transfer slower than one byte a second for this long is abandoned.
  long stallSeconds = 30;

private:
  void* Prepare(const std::string& remoteName);
  bool Finish(void* curl, int code, const char* errorText);

  FtpLogin m_login;
  std::string m_error;
};

}  // namespace kesto
