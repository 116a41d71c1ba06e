/*
 * Runs one TCP connection at a time on a non-blocking socket. Create opens the socket, Connect
 * starts connecting and leaves a watcher thread to wait for the result, and the posted outcome
 * reaches OnConnect, after which SendAll can write. The watcher is joined before its descriptor is
 * closed, and a generation number ties each outcome to its connection, so a late message cannot
 * mark a newer one as connected.
 */
#include "control/ClientSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kesto {

namespace {
constexpr int kConnectTimeoutMs = 5000;
constexpr int kSendStallMs = 5000;
constexpr int kWatchSliceMs = 50;

// Which connection an outcome belongs to.
struct ConnectOutcome {
  uint32_t generation = 0;
};

std::string ErrorText(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }
}  // namespace

CClientSocket::~CClientSocket() { Close(); }

// The flag is cleared after the join, so the next watcher starts with it false. The wait is short,
// since the watcher looks at the flag after every 50 ms slice.
void CClientSocket::StopWatcher() {
  m_stop = true;
  if (m_watcher.joinable()) m_watcher.join();
  m_stop = false;
}

bool CClientSocket::Create(std::string* error) {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd >= 0) return true;
  if (error) *error = ErrorText("socket", errno);
  return false;
}

bool CClientSocket::Connect(const std::string& address, int port, std::string* error) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(uint16_t(port));
  if (m_fd < 0 || ::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
    if (error) *error = "\"" + address + "\" is not an IP address";
    return false;
  }
  StopWatcher();
  m_connected = false;
  const uint32_t generation = ++m_generation;
  const int started = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  const int startError = started == 0 ? 0 : errno;
  // An immediate failure is also reported by message, hence the true result. An immediate success
  // goes to the watcher, whose first poll finds the socket writable.
  if (started != 0 && startError != EINPROGRESS) {
    PostMessage(m_view, kItvConnectedMessage, WPARAM(startError), 0,
                ParamBlock::Make<ConnectOutcome>(ConnectOutcome{generation}));
    return true;
  }
  const int fd = m_fd;
  const ReceiverId view = m_view;
  // Descriptor, view and generation are copied, so the thread reads no member but the atomic stop
  // flag.
  m_watcher = std::thread([this, fd, view, generation] {
    int result = ETIMEDOUT;
    for (int waited = 0; waited < kConnectTimeoutMs && !m_stop; waited += kWatchSliceMs) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kWatchSliceMs);
      if (ready < 0 && errno != EINTR) {
        result = errno;
        break;
      }
      // A slice without an answer leaves ETIMEDOUT in place; 5000 / 50 allows 100 slices.
      if (ready <= 0) continue;
      socklen_t size = sizeof result;
      // Writable means just that connecting has ended. SO_ERROR tells how, with 0 for success.
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
      break;
    }
    if (m_stop) return;
    PostMessage(view, kItvConnectedMessage, WPARAM(result), 0, ParamBlock::Make<ConnectOutcome>(ConnectOutcome{generation}));
  });
  return true;
}

int CClientSocket::OnConnect(const Message& message) {
  const ConnectOutcome* outcome = message.block.Get<ConnectOutcome>();
  if (!outcome || outcome->generation != m_generation || m_fd < 0) return -1;
  if (m_watcher.joinable()) m_watcher.join();
  const int error = int(message.wParam);
  m_connected = error == 0;
  return error;
}

bool CClientSocket::SendAll(const char* data, size_t length, std::string* error) {
  size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a signal that would
    // end the process.
    const ssize_t n = ::send(m_fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_fd, POLLOUT, 0};
      // The time limit applies to each stall, not to the whole text.
      if (::poll(&p, 1, kSendStallMs) > 0) continue;
      if (error) *error = "the target took no data for " + std::to_string(kSendStallMs / 1000) + " seconds";
      return false;
    }
    if (error) *error = ErrorText("send", n < 0 ? errno : EPIPE);
    return false;
  }
  return true;
}

void CClientSocket::ShutDownSend() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

void CClientSocket::Close() {
  StopWatcher();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_connected = false;
  ++m_generation;  // an outcome still on its way belongs to nothing now
}

int CClientSocket::LocalPort() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return ntohs(local.sin_port);
}

}  // namespace kesto
