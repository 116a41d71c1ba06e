#pragma once
// A real FTP server for tests: pyftpdlib on 127.0.0.1 at a port of its own choosing, serving one folder
// to one login with a user name and password generated per server. The server is ended when the object
// goes. Port() is 0 when no server could be started (python3-pyftpdlib missing): the test skips.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::testing {

class FtpServer {
public:
  explicit FtpServer(const std::filesystem::path& root);
  // A server whose every folder listing also names these files, which are not on its disk (names no
  // file system allows, for listings a hostile server could send).
  FtpServer(const std::filesystem::path& root, const std::vector<std::string>& extraListing);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int Port() const { return m_port; }
  const std::string& User() const { return m_user; }
  const std::string& Password() const { return m_password; }

private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_user;
  std::string m_password;
};

}  // namespace kesto::testing
