#pragma once
// An outside automation client for the tests: connects to the server's socket and exchanges frames,
// each wait bounded by a receive time-out.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "automation/remote/AutomationSocket.h"

namespace kesto::testing {

class AutomationTestClient {
public:
  explicit AutomationTestClient(const std::string& path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval wait{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~AutomationTestClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Connected() const { return m_connected; }

  bool SendBytes(const std::vector<uint8_t>& bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  bool Send(uint16_t type, const std::vector<uint8_t>& payload = {}) { return SendBytes(EncodeFrame({type, payload})); }
  // The next frame; none when the server closed the connection (or the wait ran out).
  std::optional<AutomationFrame> Receive() {
    uint8_t head[6];
    if (!ReadAll(head, sizeof head)) return std::nullopt;
    const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    AutomationFrame frame;
    frame.type = uint16_t(head[4] | head[5] << 8);
    frame.payload.resize(length - 2);
    if (!frame.payload.empty() && !ReadAll(frame.payload.data(), frame.payload.size())) return std::nullopt;
    return frame;
  }
  std::optional<AutomationFrame> Request(uint16_t type, const std::vector<uint8_t>& payload = {}) {
    if (!Send(type, payload)) return std::nullopt;
    return Receive();
  }
  // The result code and the value after it of an answer.
  static int32_t Result(const AutomationFrame& answer) {
    uint32_t value = 0;
    GetU32(answer.payload, 0, value);
    return int32_t(value);
  }
  static uint32_t Value(const AutomationFrame& answer) {
    uint32_t value = 0;
    GetU32(answer.payload, 4, value);
    return value;
  }
  // True once the server has closed the connection.
  bool ClosedByServer() {
    uint8_t byte;
    for (;;) {
      const ssize_t n = ::recv(m_fd, &byte, 1, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

private:
  bool ReadAll(uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::recv(m_fd, data + got, size - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }

  int m_fd = -1;
  bool m_connected = false;
};

}  // namespace kesto::testing
