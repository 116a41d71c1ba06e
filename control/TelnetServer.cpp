/*
 * Runs a telnet listener and its sessions from one poll loop on its own thread. A new connection
 * is greeted and asked for a user and a password; its bytes pass through the login code until a
 * password is accepted, and from then on go to the endpoint, which runs them as command lines.
 * Replies travel the other way: they are queued on the logged-in session, sent as far as the
 * socket takes them, and the loop sends the rest. The session list, closed flags and peer address
 * change under the session lock, the output queue under its own; where both are held, the session
 * lock comes first.
 */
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

// One receive buffer. A read that fills it completely makes OnReceive read again, a shorter one
// ends the pass.
constexpr size_t kReadSize = 16384;
constexpr auto kTurnAwayDelay = std::chrono::seconds(2);
constexpr int kLoginAttempts = 3;
constexpr size_t kLoginLineLimit = 256;
// Counted in bytes after encoding, so with UTF-16 output 1,048,576 bytes hold half as many units.
constexpr size_t kMaxPendingOutput = 1 << 20;
constexpr auto kFirstLoginDelay = std::chrono::seconds(1);
constexpr auto kLongestLoginDelay = std::chrono::seconds(16);
// Failed logins of an address are forgotten after this long without another.
constexpr auto kLoginFailureMemory = std::chrono::minutes(10);
constexpr size_t kLoginFailureAddresses = 4096;
// Clients asked to log in at the same time, at most; one more is turned away.
constexpr size_t kMostLoginsUnderWay = 16;

using Clock = std::chrono::steady_clock;

// The added millisecond rounds up, so poll does not wake just before the deadline and spin: 0.4 ms
// left gives 0 + 1 = 1. A time 5 ms past gives -4, clamped to 0, which polls without waiting. The
// upper clamp of one day keeps the value within an int.
int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
  return int(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// The format must hold exactly one %s, which takes the computer's name; text beyond the buffer is
// cut by snprintf.
std::string WithName(const char* format) {
  char text[400];
  std::snprintf(text, sizeof text, format, HostName().c_str());
  return text;
}

}  // namespace

// ---- session ----

CTelnetServerSession::CTelnetServerSession() : m_line(std::make_unique<ZltLineBuffer>()) {}
CTelnetServerSession::~CTelnetServerSession() = default;

// Runs on the loop thread after OnAccept has put the session in the list. LoginsUnderWay therefore
// counts this session too, which is why the test is <=: the 16th client is still asked to log in,
// the 17th is turned away.
bool CTelnetServerSession::OnStart() {
  if (!m_socket.IsOpen()) return false;
  CTelnetServer& server = *m_server;
  // Only a controller that has logged in holds the one session: clients that have not yet are each
  // asked to log in, so a silent one never stands between the controller and its login.
  if (server.Controller() == nullptr && server.LoginsUnderWay() <= kMostLoginsUnderWay) {
    // A client whose address failed to log in just now waits before its first line is read.
    const Clock::time_point now = Clock::now();
    m_holdUntil = server.NextLoginCheck(m_peer);
    // The login time starts when the hold ends, so a wait for earlier failures does not use it up.
    // Without a hold m_holdUntil is the clock's zero point and now wins.
    m_loginDeadline = std::max(now, m_holdUntil) + server.m_loginTimeout;
    std::string welcome = GetWelcomeText();
    server.SendText(*this, welcome.c_str());
    server.m_endpoint.SetLastSent(welcome);
    server.SendText(*this, "User: ");
    return true;
  }
  TurnAway();
  return true;
}

void CTelnetServerSession::TurnAway() {
  // The loop closes it when its time is up.
  m_login = Login::TurnedAway;
  m_server->SendText(*this, GetInUseText().c_str());
  m_closeAt = std::chrono::steady_clock::now() + kTurnAwayDelay;
}

// Called when poll reports the socket readable or broken. Zero bytes mean the peer has closed; a
// negative count ends the pass and closes the session only when the read failed.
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
    // A short read means the socket is drained for now, and poll reports what comes later. After a
    // refused password the rest stays in the socket until the hold is over.
    if (m_closed || m_promptAfterHold || size_t(got) < sizeof buffer) return;
  }
}

// Collects one login line and returns true at its CR, with *used counting the bytes up to and
// including it. A line may arrive in several chunks: the text stays in *line and half of a UTF-16
// unit in m_pendingByte until the next call.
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
    // Clients end a line with CR LF or CR NUL; the second character arrives at the start of the
    // next line and is dropped here.
    if (unit == 10 || unit == 0) continue;
    if (unit == 8) {
      if (!line->empty()) line->pop_back();
      continue;
    }
    // Characters beyond the limit are dropped, but the line still completes at its CR, so the
    // prompts stay in step.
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

// Works through a chunk that may hold several lines. For "ann\r\npw\r\n" the first pass stores the
// user and prompts, the second skips the LF and checks "pw", and the last LF goes to the endpoint,
// which ignores it. When CheckLogin closes the session, the loop condition ends the work.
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
    if (m_login == Login::TurnedAway) return;
    if (m_login == Login::Done) {
      if (count > 0) m_server->m_endpoint.OnReceiveBytes(data, count, *m_line);
      return;
    }
    if (m_promptAfterHold) {
      // What else came with the refused password is read when the wait is over.
      m_heldInput.assign(data, count);
      return;
    }
  }
}

// Ends in one of four states: Done, turned away because there is a controller already, closed
// after the third failure, or held before the next user prompt.
void CTelnetServerSession::CheckLogin() {
  std::string password = std::move(m_loginText);
  m_loginText.clear();
  TelnetLogin::Result result = TelnetLogin::Verify(m_user, password);
  std::fill(password.begin(), password.end(), '\0');
  if (result == TelnetLogin::Result::Accepted) {
    m_server->ForgetLoginFailures(m_peer);
    m_server->Log("Telnet login accepted for " + m_user + " from " + m_peer);
    // Another client logged in first: it is the controller, and this one is turned away.
    if (m_server->Controller() != nullptr) {
      TurnAway();
      return;
    }
    // Set after the Controller() test above, so that test can find only another session. Both run
    // on the loop thread, hence no second login can slip in between.
    m_login = Login::Done;
    m_server->SendText(*this, "\r\n");
    m_server->SetPeerAddress(m_peer);
    m_server->Log("Telnet Session started with " + m_peer);
    return;
  }
  m_server->RecordLoginFailure(m_peer);
  m_server->LogRefusal(result == TelnetLogin::Result::NoPassword
                           ? "Telnet login refused: no telnet password is set (from " + m_peer + ")"
                           : "Telnet login refused for " + m_user + " from " + m_peer);
  // The count belongs to this connection, while the delay belongs to the address. Failures one and
  // two hold the session for 1 and 2 seconds; the third closes it and leaves a 4 second wait for
  // the next connection from there.
  if (++m_failures >= kLoginAttempts) {
    Close();
    return;
  }
  m_login = Login::User;
  // Must follow RecordLoginFailure, which has just set the time that is read here.
  m_holdUntil = m_server->NextLoginCheck(m_peer);
  m_promptAfterHold = true;
}

// Sends what the socket takes at once and keeps the rest in order. The lock is held across the
// send, so bytes from two threads cannot overtake each other. On failure the queue is left as it
// was.
bool CTelnetServerSession::FlushOut() {
  std::lock_guard guard(m_outLock);
  if (m_out.empty()) return true;
  const long sent = m_socket.SendSome(m_out.data(), m_out.size());
  if (sent < 0) return false;
  m_out.erase(0, size_t(sent));
  return true;
}

bool CTelnetServerSession::HasOut() {
  std::lock_guard guard(m_outLock);
  return !m_out.empty();
}

void CTelnetServerSession::Close() {
  if (m_closed) return;
  CTelnetServer& server = *m_server;
  // Asked before m_closed is set, because a closed session no longer counts as the controller.
  const bool served = server.Controller() == this;
  if (served) {
    std::string peer = server.GetPeerAddress();
    server.Log(peer.empty() ? std::string("Telnet Session ended") : "Telnet Session ended with " + peer);
  }
  server.SendText(*this, GetGoodbyeText().c_str());
  // SetPeerAddress takes the session lock itself, so it has to run before the guard below takes
  // it.
  if (served) server.SetPeerAddress("");
  std::lock_guard guard(server.m_sessionLock);
  // Set under the session lock: SendReply holds that lock while it sends, so the socket is not
  // closed in the middle of a reply from another thread.
  m_closed = true;
  m_socket.Close();
}

// Sends no goodbye, as the peer is gone or the connection has failed. The error is logged in
// hexadecimal: an errno of 104 appears as 68.
void CTelnetServerSession::OnClose(int error) {
  if (m_closed) return;
  CTelnetServer& server = *m_server;
  if (server.Controller() == this) {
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

void CTelnetServer::ServeTimers(CTelnetServerSession& session, Clock::time_point now) {
  using Login = CTelnetServerSession::Login;
  if (session.m_closed) return;
  if (session.m_overflow) {
    LogRefusal("Telnet session with " + session.m_peer + " closed: it takes none of its replies");
    session.Close();
    return;
  }
  if (session.m_login == Login::TurnedAway) {
    if (now >= session.m_closeAt) session.Close();
    return;
  }
  // The clock's zero point means that no hold is set. When a hold ends, the login time starts
  // anew, the overdue prompt goes out and the kept input is read before anything newer from the
  // socket.
  if (session.m_holdUntil != Clock::time_point{} && now >= session.m_holdUntil) {
    session.m_holdUntil = {};
    session.m_loginDeadline = now + m_loginTimeout;
    if (session.m_promptAfterHold) {
      // Cleared before the kept input is fed, since TakeLogin takes a set flag as a fresh refusal.
      session.m_promptAfterHold = false;
      SendText(session, "Login incorrect\r\n\r\nUser: ");
    }
    // Moved out first, because another refused password in this text makes TakeLogin fill
    // m_heldInput again.
    std::string held = std::move(session.m_heldInput);
    session.m_heldInput.clear();
    if (!held.empty()) session.TakeLogin(held.data(), held.size());
    if (session.m_closed) return;
  }
  if (session.m_login == Login::Done || now < session.m_holdUntil || now < session.m_loginDeadline) return;
  char text[160];
  std::snprintf(text, sizeof text, "Telnet session with %s closed: no login within %lld s", session.m_peer.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(m_loginTimeout).count()));
  LogRefusal(text);
  session.Close();
}

// Returns the clock's zero point, which lies in the past and so means no wait, when the address
// has no failure within the memory time. An outdated entry is dropped on the way.
Clock::time_point CTelnetServer::NextLoginCheck(const std::string& peer) {
  auto it = m_loginFailures.find(peer);
  if (it == m_loginFailures.end()) return {};
  if (Clock::now() - it->second.last > kLoginFailureMemory) {
    m_loginFailures.erase(it);
    return {};
  }
  return it->second.nextCheck;
}

void CTelnetServer::RecordLoginFailure(const std::string& peer) {
  const Clock::time_point now = Clock::now();
  if (m_loginFailures.size() >= kLoginFailureAddresses) {
    for (auto it = m_loginFailures.begin(); it != m_loginFailures.end();)
      it = now - it->second.last > kLoginFailureMemory ? m_loginFailures.erase(it) : std::next(it);
    // With nothing outdated to drop, the first address in map order makes room, which bounds the
    // map's size.
    if (m_loginFailures.size() >= kLoginFailureAddresses) m_loginFailures.erase(m_loginFailures.begin());
  }
  LoginFailures& entry = m_loginFailures[peer];
  if (now - entry.last > kLoginFailureMemory) entry.count = 0;
  entry.count = std::min(entry.count + 1, 16);
  // Doubles with each failure: counts 1 to 5 give 1, 2, 4, 8 and 16 seconds, and a sixth gives 32,
  // cut to 16 below. The cap on the shift keeps the product from overflowing.
  auto delay = std::chrono::duration_cast<Clock::duration>(kFirstLoginDelay) * (1LL << std::min(entry.count - 1, 10));
  delay = std::min<Clock::duration>(delay, kLongestLoginDelay);
  entry.last = now;
  entry.nextCheck = now + delay;
}

void CTelnetServer::ForgetLoginFailures(const std::string& peer) { m_loginFailures.erase(peer); }

void CTelnetServer::LogRefusal(const std::string& text) {
  IZltHost* host = m_endpoint.GetHost();
  if (host != nullptr) host->WriteWarning(text, "ZltStatus");
}

// Opens nothing until Listen is called. The endpoint is held by reference and must outlive the
// server.
CTelnetServer::CTelnetServer(SessionMaker sessionClass, CZltCmdProcess& endpoint, std::string address, int port)
    : m_sessionClass(std::move(sessionClass)), m_endpoint(endpoint), m_address(std::move(address)), m_port(port) {}

// Joins the loop thread; destroying a std::thread that is still joinable would end the program.
CTelnetServer::~CTelnetServer() { Close(); }

bool CTelnetServer::Listen(int* error) {
  if (m_thread.joinable()) return true;
  if (!m_listener.Listen(m_address, m_port.load(), 5, error)) return false;
  m_port.store(m_listener.Port());
  // Both flags are set before the thread starts, so the thread cannot have its own m_running =
  // false overwritten.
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
  // The flag goes before the wake; the other way round the loop could wake, see no stop and sleep
  // again.
  m_stopping.store(true);
  m_wake.Set();
  // The loop may be inside a command that waits for the hub.
  JoinPumping(m_thread, m_running);
}

void CTelnetServer::Loop() {
  using Login = CTelnetServerSession::Login;
  for (;;) {
    // Rebuilt on each pass: entry 0 is the wake, entry 1 the listener, and entry i + 2 belongs to
    // m_sessions[i]. The list is read here without the lock because it changes on this thread
    // only.
    std::vector<pollfd> fds = {{m_wake.Fd(), POLLIN, 0}, {m_listener.Fd(), POLLIN, 0}};
    auto now = Clock::now();
    int timeout = -1;
    // Keeps the nearest of the due times; with none, the timeout stays -1 and poll sleeps until
    // something happens.
    auto wakeAt = [&](Clock::time_point when) {
      const int left = MillisecondsUntil(when, now);
      if (timeout < 0 || left < timeout) timeout = left;
    };
    for (auto& session : m_sessions) {
      const bool held = now < session->m_holdUntil;
      short events = held ? 0 : POLLIN;
      if (session->HasOut()) events |= POLLOUT;
      // A held session is listed with no read event, yet poll still reports a hang-up or an error
      // for it.
      fds.push_back({session->m_socket.Fd(), events, 0});
      if (session->m_overflow) timeout = 0;
      if (session->m_login == Login::TurnedAway) {
        wakeAt(session->m_closeAt);
        continue;
      }
      if (session->m_holdUntil != Clock::time_point{}) wakeAt(session->m_holdUntil);
      if (session->m_login != Login::Done) wakeAt(session->m_loginDeadline);
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    // The wake is cleared before the stop is looked at: a stop whose wake this clear takes is seen now,
    // not lost until a wake that never comes.
    if (fds[0].revents & POLLIN) m_wake.Clear();
    if (m_stopping.load()) break;
    if (ready < 0 && errno != EINTR) break;
    // Accepts one client per pass; if more are waiting, the next poll reports the listener again.
    if (fds[1].revents & POLLIN) OnAccept();
    now = Clock::now();
    // Sessions accepted just now have no entry in fds yet.
    const size_t polled = fds.size() - 2;
    std::vector<CTelnetServerSession*> ended;
    for (size_t i = 0; i < polled && i < m_sessions.size(); ++i) {
      CTelnetServerSession* session = m_sessions[i].get();
      const short revents = fds[i + 2].revents;
      if ((revents & POLLOUT) && !session->FlushOut()) session->OnClose(errno);
      // A hang-up also goes through OnReceive, so bytes sent before it are still read; the zero
      // read after them closes the session.
      if (!session->m_closed && (revents & (POLLIN | POLLHUP | POLLERR))) {
        if (fds[i + 2].events & POLLIN) {
          session->OnReceive();
        } else {
          session->OnClose(0);  // a held session's peer went away
        }
      }
      ServeTimers(*session, now);
      // Removal waits until the pass is over, since erasing now would shift the sessions against
      // their fds entries.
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
  // Ownership moves into the list, so the raw pointer is kept for OnStart and for removal if it
  // returns false.
  CTelnetServerSession* added = session.get();
  {
    std::lock_guard guard(m_sessionLock);
    m_sessions.push_back(std::move(session));
  }
  if (!added->OnStart()) Remove(added);
}

void CTelnetServer::Remove(CTelnetServerSession* session) {
  // Declared before the guard and so destroyed after it: the session's destructor runs with the
  // lock released.
  std::unique_ptr<CTelnetServerSession> gone;
  std::lock_guard guard(m_sessionLock);
  for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
    if (it->get() != session) continue;
    gone = std::move(*it);
    m_sessions.erase(it);
    return;
  }
}

CTelnetServerSession* CTelnetServer::Controller() const {
  std::lock_guard guard(m_sessionLock);
  return ControllerLocked();
}

CTelnetServerSession* CTelnetServer::ControllerLocked() const {
  for (const auto& session : m_sessions)
    if (session->IsLoggedIn() && !session->m_closed) return session.get();
  return nullptr;
}

size_t CTelnetServer::LoginsUnderWay() const {
  using Login = CTelnetServerSession::Login;
  std::lock_guard guard(m_sessionLock);
  return size_t(std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& session) {
    const Login login = session->m_login.load();
    return !session->m_closed && (login == Login::User || login == Login::Password);
  }));
}

// Holds the session lock until the text is queued, so the loop cannot close or delete the
// controller meanwhile. False means there is no controller to hear it.
bool CTelnetServer::SendReply(const char* text, int length) {
  std::lock_guard guard(m_sessionLock);
  // Only the logged-in controller hears replies.
  CTelnetServerSession* controller = ControllerLocked();
  if (controller == nullptr) return false;
  std::string reply(text, size_t(length > 0 ? length : 0));
  // The plain completion reply "*\r\n" is 3 characters long and does not replace the last sent
  // text in the diagnostics.
  if (length > 3) m_endpoint.SetLastSent(reply);
  SendText(*controller, reply.c_str());
  return true;
}

// Returns the number of bytes queued, 0 for empty text or a full queue. With UTF-16 each unit goes
// out low byte first: "*" becomes 2A 00. It must not take the session lock, which SendReply
// already holds.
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
  {
    // Queued, never waited for: a peer that does not read holds up no one.
    std::lock_guard guard(session.m_outLock);
    // A text that does not fit is dropped whole, and the woken loop closes the session in
    // ServeTimers.
    if (session.m_out.size() + bytes.size() > kMaxPendingOutput) {
      session.m_overflow = true;
      m_wake.Set();
      return 0;
    }
    session.m_out += bytes;
  }
  // Leftover bytes need the loop to watch for POLLOUT. A failed send wakes it as well, and the
  // loop then closes the session on its own thread.
  if (!session.FlushOut() || session.HasOut()) m_wake.Set();
  return int(bytes.size());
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
