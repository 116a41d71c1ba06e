#pragma once
// The telnet server: one remote controller drives the system over TCP with the Zeltrin protocol. It
// serves one session at a time: the session that logs in ("User: ", "Password: ") first; no byte of
// another reaches the endpoint. Clients that have not logged in are each asked to (at most 16 at a time),
// so a client that never logs in holds no one out; a client that connects or logs in while a controller
// is served is greeted with the in-use text and closed 2 seconds later by the loop's timer. Three
// failed logins close a session.
//
// The server runs its own poll loop on a thread of its own and feeds the endpoint from there, as a
// serial thread does. Sessions are made, fed and deleted on that thread only; replies from other
// threads reach the first session under the session lock.
//
// Peers that could hold the controller out: a session that has not logged in within the login time
// ("Telnet Login Timeout", 30 s) is closed; every failed login makes the next check for the same
// address wait, one second doubling up to 16, across connections; a controller that stops reading is
// never waited for: its replies queue (up to 1 MB, then it is closed) and go out as it reads them.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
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
  // The in-use text; the loop closes the session 2 seconds later.
  void TurnAway();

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
  // Until the hold ends the session's input is not read: the wait after a failed login.
  std::chrono::steady_clock::time_point m_holdUntil{};
  std::string m_heldInput;       // the rest of a chunk that arrived with a refused password
  bool m_promptAfterHold = false;  // "Login incorrect" and the user prompt are due when the hold ends
  std::chrono::steady_clock::time_point m_loginDeadline{};
  // Bytes the peer has not taken yet; written by any thread under the output lock.
  std::mutex m_outLock;
  std::string m_out;
  std::atomic<bool> m_overflow{false};
  bool FlushOut();  // false when the connection failed
  bool HasOut();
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

  // How long a session may take to log in before it is closed (default 30 s).
  void SetLoginTimeout(std::chrono::milliseconds timeout) { m_loginTimeout = timeout; }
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
  // The session that has logged in: the one controller (null while none has).
  CTelnetServerSession* Controller() const;
  CTelnetServerSession* ControllerLocked() const;  // under the session lock
  // Sessions asked for their login and not yet answered.
  size_t LoginsUnderWay() const;
  // Failed logins per client address: when the next check for it may run.
  struct LoginFailures {
    int count = 0;
    std::chrono::steady_clock::time_point last{};
    std::chrono::steady_clock::time_point nextCheck{};
  };
  std::chrono::steady_clock::time_point NextLoginCheck(const std::string& peer);
  void RecordLoginFailure(const std::string& peer);
  void ForgetLoginFailures(const std::string& peer);
  // Refusals are written whether or not logging is on.
  void LogRefusal(const std::string& text);
  void ServeTimers(CTelnetServerSession& session, std::chrono::steady_clock::time_point now);

  SessionMaker m_sessionClass;
  CZltCmdProcess& m_endpoint;
  std::string m_address;
  std::atomic<int> m_port;
  TcpListener m_listener;
  WakeEvent m_wake;
  mutable std::mutex m_sessionLock;  // the list and the peer address; taken for changes and for sending
  std::vector<std::unique_ptr<CTelnetServerSession>> m_sessions;
  std::string m_peerAddress;
  std::chrono::milliseconds m_loginTimeout{30000};
  std::map<std::string, LoginFailures> m_loginFailures;  // the loop thread's own
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace kesto
