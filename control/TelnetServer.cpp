#include "control/TelnetServer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "control/TelnetLogin.h"
#include "control/ZltThread.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

constexpr size_t kReadSize = 16384;
constexpr auto kTurnAwayDelay = std::chrono::seconds(2);
constexpr int kLoginAttempts = 3;
constexpr size_t kLoginLineLimit = 256;

std::string WithName(const char* format) {
  char text[400];
  std::snprintf(text, sizeof text, format, HostName().c_str());
  return text;
}

}  // namespace

// ---- session ----

CTelnetServerSession::CTelnetServerSession() : m_line(std::make_unique<ZltLineBuffer>()) {}
CTelnetServerSession::~CTelnetServerSession() = default;

bool CTelnetServerSession::OnStart() {
  if (!m_socket.IsOpen()) return false;
  CTelnetServer& server = *m_server;
  size_t count = 0;
  {
    std::lock_guard guard(server.m_sessionLock);
    count = server.m_sessions.size();
  }
  if (count < 2) {
    std::string welcome = GetWelcomeText();
    server.SendText(*this, welcome.c_str());
    server.m_endpoint.SetLastSent(welcome);
    server.SendText(*this, "User: ");
    return true;
  }
  // Turned away: the loop closes it when its time is up.
  m_login = Login::TurnedAway;
  server.SendText(*this, GetInUseText().c_str());
  m_closeAt = std::chrono::steady_clock::now() + kTurnAwayDelay;
  return true;
}

void CTelnetServerSession::OnReceive() {
  char buffer[kReadSize];
  for (;;) {
    bool failed = false;
    long got = m_socket.Receive(buffer, sizeof buffer, &failed);
    if (got == 0) {
      OnClose(0);
      return;
    }
    if (got < 0) {
      if (failed) OnClose(errno);
      return;
    }
    if (m_login == Login::TurnedAway) {
      // Nothing from a client that is turned away reaches the endpoint.
    } else if (m_login != Login::Done) {
      TakeLogin(buffer, size_t(got));
    } else {
      m_server->m_endpoint.OnReceiveBytes(buffer, size_t(got), *m_line);
    }
    if (m_closed || size_t(got) < sizeof buffer) return;
  }
}

bool CTelnetServerSession::TakeLoginLine(std::string* line, const char* data, size_t count, size_t* used) {
  const bool wide = m_server->m_endpoint.IsUnicodeIO();
  size_t i = 0;
  while (i < count) {
    uint32_t unit = uint8_t(data[i++]);
    if (wide) {
      m_pendingByte += char(unit);
      if (m_pendingByte.size() < 2) continue;
      unit = uint8_t(m_pendingByte[0]) | (uint32_t(uint8_t(m_pendingByte[1])) << 8);
      m_pendingByte.clear();
    }
    if (unit == 13) {
      *used = i;
      return true;
    }
    if (unit == 10 || unit == 0) continue;
    if (unit == 8) {
      if (!line->empty()) line->pop_back();
      continue;
    }
    if (line->size() >= kLoginLineLimit) continue;
    if (wide) {
      AppendUtf8(*line, char32_t(unit));
    } else {
      *line += char(unit);
    }
  }
  *used = count;
  return false;
}

void CTelnetServerSession::TakeLogin(const char* data, size_t count) {
  while (count > 0 && !m_closed) {
    size_t used = 0;
    bool complete = TakeLoginLine(&m_loginText, data, count, &used);
    data += used;
    count -= used;
    if (!complete) return;
    if (m_login == Login::User) {
      m_user = m_loginText;
      m_loginText.clear();
      m_login = Login::Password;
      m_server->SendText(*this, "Password: ");
      continue;
    }
    CheckLogin();
    if (m_login == Login::Done) {
      if (count > 0) m_server->m_endpoint.OnReceiveBytes(data, count, *m_line);
      return;
    }
  }
}

void CTelnetServerSession::CheckLogin() {
  std::string password = std::move(m_loginText);
  m_loginText.clear();
  TelnetLogin::Result result = TelnetLogin::Verify(m_user, password);
  std::fill(password.begin(), password.end(), '\0');
  if (result == TelnetLogin::Result::Accepted) {
    m_login = Login::Done;
    m_server->Log("Telnet login accepted for " + m_user + " from " + m_peer);
    m_server->SendText(*this, "\r\n");
    return;
  }
  m_server->Log(result == TelnetLogin::Result::NoPassword
                    ? "Telnet login refused: no telnet password is set (from " + m_peer + ")"
                    : "Telnet login refused for " + m_user + " from " + m_peer);
  if (++m_failures >= kLoginAttempts) {
    Close();
    return;
  }
  m_login = Login::User;
  m_server->SendText(*this, "Login incorrect\r\n\r\nUser: ");
}

void CTelnetServerSession::Close() {
  if (m_closed) return;
  CTelnetServer& server = *m_server;
  const bool served = server.FirstSession() == this;
  if (served) {
    std::string peer = server.GetPeerAddress();
    server.Log(peer.empty() ? std::string("Telnet Session ended") : "Telnet Session ended with " + peer);
  }
  server.SendText(*this, GetGoodbyeText().c_str());
  if (served) server.SetPeerAddress("");
  std::lock_guard guard(server.m_sessionLock);
  m_closed = true;
  m_socket.Close();
}

void CTelnetServerSession::OnClose(int error) {
  if (m_closed) return;
  CTelnetServer& server = *m_server;
  if (server.FirstSession() == this) {
    std::string peer = server.GetPeerAddress();
    char text[128];
    std::snprintf(text, sizeof text, "Telnet Session ended with %s (errorcode = %x)",
                  peer.empty() ? "Unknown" : peer.c_str(), unsigned(error));
    server.Log(text);
    server.SetPeerAddress("");
  }
  std::lock_guard guard(server.m_sessionLock);
  m_closed = true;
  m_socket.Close();
}

std::string CMyTelnetSession::GetWelcomeText() { return WithName("Welcome to Velmar Quon Telnet server on %s\r\n\r\n"); }
std::string CMyTelnetSession::GetInUseText() { return WithName("Velmar Quon Telnet server on %s already in use \r\n\r\n"); }
std::string CMyTelnetSession::GetGoodbyeText() { return "Goodbye ..."; }

// ---- server ----

CTelnetServer::CTelnetServer(SessionMaker sessionClass, CZltCmdProcess& endpoint, std::string address, int port)
    : m_sessionClass(std::move(sessionClass)), m_endpoint(endpoint), m_address(std::move(address)), m_port(port) {}

CTelnetServer::~CTelnetServer() { Close(); }

bool CTelnetServer::Listen(int* error) {
  if (m_thread.joinable()) return true;
  if (!m_listener.Listen(m_address, m_port.load(), 5, error)) return false;
  m_port.store(m_listener.Port());
  m_stopping.store(false);
  m_running.store(true);
  m_thread = std::thread([this] {
    Loop();
    m_running.store(false);
  });
  return true;
}

void CTelnetServer::Close() {
  if (!m_thread.joinable()) return;
  m_stopping.store(true);
  m_wake.Set();
  // The loop may be inside a command that waits for the hub.
  JoinPumping(m_thread, m_running);
}

void CTelnetServer::Loop() {
  for (;;) {
    std::vector<pollfd> fds = {{m_wake.Fd(), POLLIN, 0}, {m_listener.Fd(), POLLIN, 0}};
    auto now = std::chrono::steady_clock::now();
    int timeout = -1;
    for (auto& session : m_sessions) {
      fds.push_back({session->m_socket.Fd(), POLLIN, 0});
      if (session->m_login != CTelnetServerSession::Login::TurnedAway) continue;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(session->m_closeAt - now).count() + 1;
      if (left < 0) left = 0;
      if (timeout < 0 || left < timeout) timeout = int(left);
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (m_stopping.load()) break;
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) OnAccept();
    now = std::chrono::steady_clock::now();
    // Sessions accepted just now have no entry in fds yet.
    const size_t polled = fds.size() - 2;
    std::vector<CTelnetServerSession*> ended;
    for (size_t i = 0; i < polled && i < m_sessions.size(); ++i) {
      CTelnetServerSession* session = m_sessions[i].get();
      if (fds[i + 2].revents != 0) session->OnReceive();
      if (!session->m_closed && session->m_login == CTelnetServerSession::Login::TurnedAway &&
          now >= session->m_closeAt)
        session->Close();
      if (session->m_closed) ended.push_back(session);
    }
    for (CTelnetServerSession* session : ended) Remove(session);
  }
  // Closing the server: every session hears goodbye.
  while (!m_sessions.empty()) {
    m_sessions.back()->Close();
    Remove(m_sessions.back().get());
  }
  m_listener.Close();
}

void CTelnetServer::OnAccept() {
  std::string peer;
  TcpSocket socket = m_listener.Accept(&peer);
  if (!socket.IsOpen()) return;
  std::unique_ptr<CTelnetServerSession> session = m_sessionClass();
  if (!session) return;
  session->SetServer(this);
  session->m_socket = std::move(socket);
  session->m_peer = peer;
  CTelnetServerSession* added = session.get();
  bool first = false;
  {
    std::lock_guard guard(m_sessionLock);
    m_sessions.push_back(std::move(session));
    first = m_sessions.size() < 2;
  }
  if (!added->OnStart()) {
    Remove(added);
    return;
  }
  if (!first) return;
  SetPeerAddress(peer);
  Log("Telnet Session started with " + peer);
}

void CTelnetServer::Remove(CTelnetServerSession* session) {
  std::unique_ptr<CTelnetServerSession> gone;
  std::lock_guard guard(m_sessionLock);
  for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
    if (it->get() != session) continue;
    gone = std::move(*it);
    m_sessions.erase(it);
    return;
  }
}

CTelnetServerSession* CTelnetServer::FirstSession() const {
  std::lock_guard guard(m_sessionLock);
  return m_sessions.empty() ? nullptr : m_sessions.front().get();
}

bool CTelnetServer::SendReply(const char* text, int length) {
  std::lock_guard guard(m_sessionLock);
  // Only a logged-in controller hears replies.
  if (m_sessions.empty() || !m_sessions.front()->IsLoggedIn() || m_sessions.front()->m_closed) return false;
  std::string reply(text, size_t(length > 0 ? length : 0));
  if (length > 3) m_endpoint.SetLastSent(reply);
  SendText(*m_sessions.front(), reply.c_str());
  return true;
}

int CTelnetServer::SendText(CTelnetServerSession& session, const char* text) {
  if (text == nullptr || *text == 0) return 0;
  std::string bytes = text;
  if (m_endpoint.IsUnicodeIO()) {
    std::u16string units = Utf8ToUtf16(bytes);
    bytes.clear();
    for (char16_t unit : units) {
      bytes += char(unit & 0xFF);
      bytes += char(unit >> 8);
    }
  }
  return int(session.m_socket.Send(bytes.data(), bytes.size()));
}

std::string CTelnetServer::GetPeerAddress() const {
  std::lock_guard guard(m_sessionLock);
  return m_peerAddress;
}

void CTelnetServer::SetPeerAddress(const std::string& address) {
  std::lock_guard guard(m_sessionLock);
  m_peerAddress = address;
}

size_t CTelnetServer::SessionCount() const {
  std::lock_guard guard(m_sessionLock);
  return m_sessions.size();
}

void CTelnetServer::Log(const std::string& text) {
  IZltHost* host = m_endpoint.GetHost();
  if (host != nullptr && host->IsLogging()) host->WriteLog(text, "ZltStatus", 1);
}

}  // namespace kesto
