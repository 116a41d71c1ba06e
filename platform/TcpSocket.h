#pragma once
// Stream sockets over IPv4 and IPv6: a listener bound to one address and port, the connections it
// accepts, and a wake-up event that ends a poll loop from another thread. Descriptors are owned and
// closed with their object; nothing here blocks except Wait.
#include <cstddef>
#include <string>

namespace kesto {

class TcpSocket {
public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : m_fd(fd) {}
  ~TcpSocket() { Close(); }
  TcpSocket(TcpSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  int Fd() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // Connects to a listener (tests and clients); the socket then does not block.
  bool Connect(const std::string& address, int port, std::string* error);
  // What has arrived, without waiting: bytes read, 0 when the peer closed, -1 when nothing is waiting
  // (or on an error, then `failed` is set).
  long Receive(void* buffer, size_t maximum, bool* failed = nullptr);
  // Sends everything, waiting while the peer's window is full; the bytes sent.
  long Send(const void* data, size_t length);
  // Sends what the peer's window takes now, without waiting: the bytes sent (0 when it is full), -1
  // when the connection failed.
  long SendSome(const void* data, size_t length);
  void Close();

private:
  int m_fd = -1;
};

class TcpListener {
public:
  TcpListener() = default;
  ~TcpListener() { Close(); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds to the numeric address ("127.0.0.1", "::1", "0.0.0.0") and port (0: one the system picks)
  // and listens. False with the system error number in `error`.
  bool Listen(const std::string& address, int port, int backlog, int* error);
  int Fd() const { return m_fd; }
  int Port() const { return m_port; }
  // A waiting connection, or a closed socket when there is none; `peer` gets the client's address
  // without its port. Accepted connections send keep-alive probes, so a peer that vanished without
  // closing is noticed within a few minutes.
  TcpSocket Accept(std::string* peer);
  void Close();

private:
  int m_fd = -1;
  int m_port = 0;
};

// An eventfd that wakes a poll loop.
class WakeEvent {
public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  int Fd() const { return m_fd; }
  void Set();
  void Clear();

private:
  int m_fd = -1;
};

// The machine's name, as the welcome texts show it.
std::string HostName();

}  // namespace kesto
