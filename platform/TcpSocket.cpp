/*
 * Wraps Linux TCP descriptors and an eventfd in small owning classes. Addresses are numeric IPv4
 * or IPv6 text, turned into a socket address that also picks the socket's family. Both Connect and
 * Accept yield non-blocking sockets, so Receive and SendSome return at once, while Send polls for
 * room itself. A descriptor of -1 marks a closed object, and the calls on sockets and listeners
 * check for it first.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kesto {
namespace {

// The socket address of a numeric IPv4 or IPv6 text.
bool MakeAddress(const std::string& text, int port, sockaddr_storage* storage, socklen_t* length) {
  // Tries IPv4, then IPv6. inet_pton does no name lookup, so a host name gives false.
  std::memset(storage, 0, sizeof *storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
  if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(port));
    *length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
  if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(port));
    *length = sizeof *v6;
    return true;
  }
  return false;
}

std::string AddressText(const sockaddr_storage& storage) {
  // Large enough for either family; zeroed, so that another family gives an empty text.
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof text);
  } else if (storage.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text, sizeof text);
  }
  return text;
}

int PortOf(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  return 0;
}

}  // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  // Without this test, moving a socket onto itself would close its own descriptor.
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    // Leaves one owner for the descriptor: closing the source now does nothing.
    other.m_fd = -1;
  }
  return *this;
}

// The connect itself blocks until it succeeds or the system gives up; the socket becomes
// non-blocking only afterwards. An earlier connection is closed first, even if the new address
// turns out to be bad.
bool TcpSocket::Connect(const std::string& address, int port, std::string* error) {
  Close();
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (!MakeAddress(address, port, &storage, &length)) {
    if (error) *error = "not a numeric address: " + address;
    return false;
  }
  int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    // Read before close, which may change errno.
    if (error) *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Small writes go out at once instead of being held back to be joined with later ones.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_fd = fd;
  return true;
}

// For a non-zero maximum, 0 means the peer has closed its side. A result of -1 with failed false
// means nothing has arrived yet; with failed true the connection is unusable.
long TcpSocket::Receive(void* buffer, size_t maximum, bool* failed) {
  if (failed) *failed = false;
  if (m_fd < 0) {
    if (failed) *failed = true;
    return -1;
  }
  ssize_t got = ::recv(m_fd, buffer, maximum, 0);
  if (got >= 0) return long(got);
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && failed) *failed = true;
  return -1;
}

// Returns the bytes handed to the system, fewer than length when it gave up. If 4000 of 10000 go
// out and no room appears in time, the result is 4000. The time limit starts anew after each
// partial send, so the whole call can take longer.
long TcpSocket::Send(const void* data, size_t length) {
  if (m_fd < 0) return 0;
  const char* bytes = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    ssize_t done = ::send(m_fd, bytes + sent, length - sent, MSG_NOSIGNAL);
    if (done > 0) {
      sent += size_t(done);
      continue;
    }
    if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    pollfd out{m_fd, POLLOUT, 0};
    // A peer that takes nothing for five seconds is given up on.
    if (::poll(&out, 1, 5000) <= 0) break;
  }
  return long(sent);
}

// Does not wait: a full send buffer ends the loop and the caller must keep the rest, 0 meaning
// nothing fitted. An error gives -1 even when some bytes had gone out before it.
long TcpSocket::SendSome(const void* data, size_t length) {
  if (m_fd < 0) return -1;
  const char* bytes = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < length) {
    ssize_t done = ::send(m_fd, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done > 0) {
      sent += size_t(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    break;
  }
  return long(sent);
}

void TcpSocket::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Reports failure as an errno number, where Connect gives text.
bool TcpListener::Listen(const std::string& address, int port, int backlog, int* error) {
  Close();
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (!MakeAddress(address, port, &storage, &length)) {
    if (error) *error = EINVAL;
    return false;
  }
  int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  // Lets the port be bound again while old connections on it are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
    if (error) *error = errno;
    ::close(fd);
    return false;
  }
  // Asks for the address actually bound: with port 0 the system picks a free port, and m_port then
  // holds the real one.
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  m_port = PortOf(bound);
  m_fd = fd;
  return true;
}

// Gives an empty socket both when no connection is waiting and when accepting failed.
TcpSocket TcpListener::Accept(std::string* peer) {
  if (m_fd < 0) return TcpSocket();
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // The flags are given here because Linux does not pass the listener's non-blocking mode on to
  // accepted sockets.
  int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return TcpSocket();
  // Also switches keep-alive on below: a peer that vanished silently is noticed after about 60 + 3
  // * 10 = 90 seconds.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Idle for a minute, then three probes ten seconds apart.
  int idle = 60, interval = 10, probes = 3;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  if (peer) *peer = AddressText(storage);
  return TcpSocket(fd);
}

void TcpListener::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_port = 0;
}

// An eventfd can be polled together with sockets, so another thread can end a poll by calling Set.
WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
WakeEvent::~WakeEvent() {
  if (m_fd >= 0) ::close(m_fd);
}
// Adds 1 to the counter, so several calls before a Clear merge into one wake-up.
void WakeEvent::Set() {
  uint64_t one = 1;
  ssize_t done = ::write(m_fd, &one, sizeof one);
  (void)done;
}
// One read returns the whole count and resets it to 0, even after three calls of Set. With nothing
// set it returns at once, as the descriptor is non-blocking.
void WakeEvent::Clear() {
  uint64_t value = 0;
  ssize_t done = ::read(m_fd, &value, sizeof value);
  (void)done;
}

std::string HostName() {
  char name[261] = {};
  // The last byte is held back and stays 0, so a name cut short is still terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

}  // namespace kesto
