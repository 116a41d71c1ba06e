#pragma once
// The interactive-TV event view's TCP client: one connection per text. Connecting runs off the
// user-interface thread; its outcome comes back to the owning view as message 1034 (wParam 0 connected,
// else the error number), which the view hands to OnConnect. Sending runs on the view's thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/MessageHub.h"

namespace kesto {

inline constexpr UINT kItvConnectedMessage = 1034;
inline constexpr UINT kItvClosedMessage = 1035;

class CClientSocket {
public:
  CClientSocket() = default;
  ~CClientSocket();
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;

  // The view whose receiver hears of the connection.
  void SetView(ReceiverId view) { m_view = view; }

  // A new stream socket (the open one closed first); false with the error text.
  bool Create(std::string* error);
  // Starts connecting to a numeric IPv4 address; the outcome arrives as message 1034. False (and no
  // message) when the address is not one.
  bool Connect(const std::string& address, int port, std::string* error);
  // The view passes message 1034 on; the connection's error number (0: connected). A stale outcome of
  // an earlier connection answers -1 and changes nothing.
  int OnConnect(const Message& message);
  // Sends every byte; waits while the socket would block, gives up on any other error.
  bool SendAll(const char* data, size_t length, std::string* error);
  void ShutDownSend();
  void Close();

  bool IsOpen() const { return m_fd >= 0; }
  bool IsConnected() const { return m_connected; }
  int LocalPort() const;

private:
  void StopWatcher();

  ReceiverId m_view = 0;
  int m_fd = -1;
  bool m_connected = false;
  uint32_t m_generation = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_watcher;
};

}  // namespace kesto
