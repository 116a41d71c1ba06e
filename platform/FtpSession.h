#pragma once
// One FTP login that transfers whole files in binary mode (our stand-in for the class library's FTP
// connection), on libcurl. The control connection is upgraded to TLS whenever the server offers it
// (and must be when `requireTls` is set). The login's user name and password are handed to libcurl
// alone: they are never part of a URL, an error text or a log line.
//
// A received file is written to a temporary file beside the local path and renamed over it only once
// it is whole; a failed transfer leaves the local file as it was. A file larger than `maxBytes` is
// refused.

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

struct FtpLogin {
  std::string host;
  uint16_t port = 21;
  std::string user;
  std::string password;
  bool requireTls = false;
  // Passive transfers (the client opens the data connection); active ones have the server connect back.
  bool passive = true;
};

// One entry of a folder listing.
struct FtpEntry {
  std::string name;
  bool folder = false;
  uint64_t size = 0;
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
  // The bytes of a remote file (at most `maxBytes`), and a file made of bytes; a PutBytes into a folder
  // that does not exist makes the folder.
  bool GetBytes(const std::string& remoteName, std::string* bytes);
  bool PutBytes(const std::string& bytes, const std::string& remoteName);
  // The entries of a remote folder ("" for the login's folder): MLSD, or the LIST of a server without
  // it. "." and ".." are left out.
  bool ListFolder(const std::string& remoteFolder, std::vector<FtpEntry>* entries);
  // Logs in and out again: whether the server takes this login.
  bool Connect();
  // Whether the folder can be entered.
  bool FolderExists(const std::string& remoteFolder);
  // Why the last transfer failed (no credentials in it); empty after a success.
  const std::string& LastError() const { return m_error; }
  // The transfer library's code of the last failure (0 after a success).
  int LastCode() const { return m_lastCode; }
  // The URL a remote name is reached at (for the log: it carries no credentials).
  std::string UrlOf(const std::string& remoteName) const;

  uint64_t maxBytes = uint64_t(1) << 32;
  long connectTimeoutSeconds = 10;
  // A transfer slower than one byte a second for this long is abandoned.
  long stallSeconds = 30;
  // Set from another thread to abandon the transfer under way (and every later one while it stays set).
  std::atomic<bool>* cancel = nullptr;
  // Asked while a transfer runs (on its thread, a few times a second): true abandons it. Abandoned()
  // then stays true.
  std::function<bool()> pollCancel;
  bool Abandoned() const { return m_abandoned; }
  bool ShouldAbandon();  // for the transfer library's progress callback

private:
  void* Prepare(const std::string& remoteName);
  bool ListWith(const std::string& remoteFolder, const char* command, std::string* text);
  bool Finish(void* curl, int code, const char* errorText);
  bool Probe(const std::string& remoteName);

  FtpLogin m_login;
  std::string m_error;
  int m_lastCode = 0;
  bool m_abandoned = false;
  std::chrono::steady_clock::time_point m_lastPoll;
};

// Gets the remote file into the local path (an existing file is replaced, always fetched afresh, binary);
// false, with nothing received, when the local path has no folder part or the transfer failed. The
// file-name controls and the Morvent exchange both transfer through this one definition.
bool FtpGetFile(FtpSession& session, const std::string& localPath, const std::string& remoteName);

}  // namespace kesto
