/*
 * Turns a typed address into a logged-in FTP connection and holds the checks and texts the
 * transfers need around it. Connecting first splits the address into host and port, then logs in,
 * and leaves the outcome in the session's error text. The name checks and the error formatting
 * keep no state and can be called in any order.
 */
#include "interchange/FtpBrowse.h"

#include <cstdlib>
#include <cstring>

namespace kesto {
namespace {

constexpr size_t kMaxRemoteName = 255;

// "host", "host:port", "[v6]" or "[v6]:port".
bool SplitAddress(const std::string& address, std::string* host, uint16_t* port) {
  std::string rest = address;
  *port = 21;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    *host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (rest.empty()) return !host->empty();
    if (rest[0] != ':') return false;
    rest = rest.substr(1);
  } else {
    const size_t colon = rest.find(':');
    // A port is split off only at a lone colon. With two or more, as in "fe80::1", the whole text
    // is taken as an IPv6 host on port 21.
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) {
      *host = rest;
      return !host->empty();
    }
    *host = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
  }
  // Five digits at most keep the value within 99999, so strtol cannot overflow before the range
  // check; "host:" with nothing after the colon is refused.
  if (host->empty() || rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long value = std::strtol(rest.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  *port = uint16_t(value);
  return true;
}

bool HasFolderPart(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

}  // namespace

std::unique_ptr<FtpSession> CInternetSessionWithCallback::GetFtpConnection(const std::string& address,
                                                                           const std::string& user,
                                                                           const std::string& password,
                                                                           bool passive) {
  FtpLogin login;
  if (!SplitAddress(address, &login.host, &login.port)) {
    m_error = "Invalid address " + address;
    return nullptr;
  }
  login.user = user.empty() ? "anonymous" : user;
  login.password = password;
  login.passive = passive;
  auto connection = std::make_unique<FtpSession>(login);
  if (!connection->Connect()) {
    // The text is copied out because the connection is destroyed on return.
    m_error = connection->LastError();
    return nullptr;
  }
  m_error.clear();
  return connection;
}

bool IsSafeRemoteName(const std::string& name) {
  if (name.empty() || name.size() > kMaxRemoteName || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control character
    // test, refusing UTF-8 names.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool IsMessageNumberName(const std::string& name) {
  std::string digits = name;
  // The ending goes before the leading dot does: ".12.TN" becomes ".12", then "12", and passes,
  // while ".TN" alone becomes empty and fails.
  if (digits.find(".TN") != std::string::npos) digits = digits.size() >= 3 ? digits.substr(0, digits.size() - 3) : "";
  if (!digits.empty() && digits[0] == '.') digits.erase(0, 1);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<std::string> FormatSystemMessage(int code) {
  if (code <= 0) return std::nullopt;
  char buffer[256] = {};
  // This form of strerror_r may return a fixed string and leave the buffer untouched, so only the
  // returned pointer is read.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> FormatSystemMessage(const FtpSession& connection) {
  if (connection.LastError().empty()) return std::nullopt;
  return connection.LastError();
}

bool FtpPutNumberedFile(FtpSession& connection, const std::string& remoteFolder, const std::string& localPath,
                        const std::string& number) {
  if (!HasFolderPart(localPath)) return false;
  // Folder "/spool" and number "42" give "/spool/.42".
  return connection.PutFile(localPath, remoteFolder + "/." + number);
}

}  // namespace kesto
