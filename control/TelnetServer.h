#pragma once
// The telnet server: one remote controller drives the system over TCP with the Zeltrin protocol. It
// serves one session at a time; a second client is greeted with the in-use text and closed 2 seconds
// later by the loop's timer. A session logs in ("User: ", "Password: ") before any byte reaches the
// endpoint; three failures close it.
//
// The server runs its own poll loop on a thread of its own and feeds the endpoint from there, as a
// serial thread does. Sessions are made, fed and deleted on that thread only; replies from other
// threads reach the first session under the session lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/ZltCmdProcess.h"
#include "platform/TcpSocket.h"

namespace kesto {

class CTelnetServer;

class CTelnetServerSession {
public:
  CTelnetServerSession();
  virtual ~CTelnetServerSession();
  CTelnetServerSession(const CTelnetServerSession&) = delete;
  CTelnetServerSession& operator=(const CTelnetServerSession&) = delete;

  virtual std::string GetWelcomeText() = 0;
  virtual std::string GetInUseText() = 0;
  virtual std::string GetGoodbyeText() = 0;
  virtual bool OnStart();

  void SetServer(CTelnetServer* server) { m_server = server; }
  TcpSocket& Socket() { return m_socket; }
  const std::string& PeerAddress() const { return m_peer; }
  bool IsLoggedIn() const { return m_login.load() == Login::Done; }

private:
  friend class CTelnetServer;
  enum class Login { User, Password, Done, TurnedAway };
  void OnReceive();
  // Closing from this side: goodbye, then the connection goes. The server deletes the session.
  void Close();
  // The client closed the connection.
  void OnClose(int error);
  // Login lines; the rest of the chunk after a good password goes to the endpoint.
  void TakeLogin(const char* data, size_t count);
  bool TakeLoginLine(std::string* line, const char* data, size_t count, size_t* used);
  void CheckLogin();

  CTelnetServer* m_server = nullptr;
  TcpSocket m_socket;
  std::string m_peer;
  std::unique_ptr<ZltLineBuffer> m_line;
  std::atomic<Login> m_login{Login::User};
  std::string m_loginText;
  std::string m_user;
  std::string m_pendingByte;  // half a UTF-16 unit of a login line
  int m_failures = 0;
  bool m_closed = false;
  std::chrono::steady_clock::time_point m_closeAt{};
};

// The session of this program: its texts carry the computer's name.
class CMyTelnetSession : public CTelnetServerSession {
public:
  std::string GetWelcomeText() override;
  std::string GetInUseText() override;
  std::string GetGoodbyeText() override;
};

class CTelnetServer {
public:
  using SessionMaker = std::function<std::unique_ptr<CTelnetServerSession>()>;
  template <class Session>
  static SessionMaker SessionFactory() {
    return [] { return std::make_unique<Session>(); };
  }

  CTelnetServer(SessionMaker sessionClass, CZltCmdProcess& endpoint, std::string address = "127.0.0.1",
                int port = 23);
  ~CTelnetServer();
  CTelnetServer(const CTelnetServer&) = delete;
  CTelnetServer& operator=(const CTelnetServer&) = delete;

  // Binds, listens with a backlog of 5 and starts the loop; `error` gets the system error number.
  bool Listen(int* error = nullptr);
  // Closes every session (each gets the goodbye text), then the listener, and ends the loop.
  void Close();
  bool SendReply(const char* text, int length);
  int SendText(CTelnetServerSession& session, const char* text);

  int Port() const { return m_port.load(); }
  const std::string& Address() const { return m_address; }
  std::string GetPeerAddress() const;
  size_t SessionCount() const;
  CZltCmdProcess& Endpoint() { return m_endpoint; }

private:
  friend class CTelnetServerSession;
  void Loop();
  void OnAccept();
  void Remove(CTelnetServerSession* session);
  void Log(const std::string& text);
  void SetPeerAddress(const std::string& address);
  CTelnetServerSession* FirstSession() const;

  SessionMaker m_sessionClass;
  CZltCmdProcess& m_endpoint;
  std::string m_address;
  std::atomic<int> m_port;
  TcpListener m_listener;
  WakeEvent m_wake;
  mutable std::mutex m_sessionLock;  // the list and the peer address; taken for changes and for sending
  std::vector<std::unique_ptr<CTelnetServerSession>> m_sessions;
  std::string m_peerAddress;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace kesto
