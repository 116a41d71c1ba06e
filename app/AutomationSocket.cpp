/*
 * Serves automation requests over a Unix stream socket whose peers are checked by user id. Open
 * prepares the folder and the socket and starts one thread; there Serve polls, Accept adds
 * connections, and Read cuts the byte stream into frames, calls the handler set for the frame type
 * and sends its answer. Handlers therefore run on that thread, and Close wakes and joins it before
 * touching the connection list. Each connection owns the objects behind its numeric handles and
 * releases those left when it ends.
 */
#include "app/AutomationSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Dispatch.h"

namespace kesto {

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The socket's folder: made 0700 when missing; an existing one must belong to us and be ours alone.
bool PrepareFolder(const std::string& folder, std::string* error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = ErrnoText("cannot create the socket folder");
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this name fails the directory test instead
  // of leading elsewhere.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    if (error) *error = "the socket folder " + folder + " is not a folder of this user";
    return false;
  }
  // An existing folder with mode 0755 has bits for others set (0755 & 0077 = 0055) and is narrowed
  // to 0700.
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    if (error) *error = ErrnoText("cannot restrict the socket folder");
    return false;
  }
  return true;
}

}  // namespace

// The first variable that is set and not empty wins. The fallback carries the user id, as in
// /tmp/kesto-1000/automation.sock, so that users do not share a folder.
std::string DefaultAutomationSocketPath() {
  if (const char* path = std::getenv("KESTO_AUTOMATION_SOCKET"); path != nullptr && *path != '\0') return path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
    return std::string(runtime) + "/kesto/automation.sock";
  return "/tmp/kesto-" + std::to_string(::geteuid()) + "/automation.sock";
}

// Least significant byte first: 5 goes out as 05 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32(out, uint32_t(value)); }

bool GetU32(const std::vector<uint8_t>& in, size_t offset, uint32_t& value) {
  // The offset is tested first because the unsigned subtraction would wrap for an offset beyond
  // the end.
  if (offset > in.size() || in.size() - offset < 4) return false;
  value = uint32_t(in[offset]) | uint32_t(in[offset + 1]) << 8 | uint32_t(in[offset + 2]) << 16 |
          uint32_t(in[offset + 3]) << 24;
  return true;
}

std::vector<uint8_t> EncodeFrame(const AutomationFrame& frame) {
  std::vector<uint8_t> out;
  out.reserve(6 + frame.payload.size());
  // The length counts the two type bytes and the payload but not itself: three payload bytes give
  // length 5 and nine bytes in all.
  PutU32(out, uint32_t(frame.payload.size() + 2));
  out.push_back(uint8_t(frame.type));
  out.push_back(uint8_t(frame.type >> 8));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

// ---- connection ----

AutomationConnection::~AutomationConnection() {
  for (auto& [id, object] : m_handles) object->Release();
  if (m_fd >= 0) ::close(m_fd);
}

// Takes over the caller's reference, which ReleaseHandle or the destructor gives back; 0 stands
// for no object.
uint32_t AutomationConnection::AddHandle(IDispatch* object) {
  if (object == nullptr) return 0;
  std::lock_guard lock(m_lock);
  const uint32_t id = m_nextHandle++;
  m_handles[id] = object;
  return id;
}

// The pointer is borrowed: no reference is added, so a caller must not release it and can rely on
// it only while the handle exists.
IDispatch* AutomationConnection::Handle(uint32_t id) const {
  std::lock_guard lock(m_lock);
  auto found = m_handles.find(id);
  return found == m_handles.end() ? nullptr : found->second;
}

bool AutomationConnection::ReleaseHandle(uint32_t id) {
  IDispatch* object = nullptr;
  {
    std::lock_guard lock(m_lock);
    auto found = m_handles.find(id);
    if (found == m_handles.end()) return false;
    object = found->second;
    m_handles.erase(found);
  }
  // Runs after the lock is dropped, since the last Release may destroy the object and run code
  // that comes back to this connection.
  object->Release();
  return true;
}

size_t AutomationConnection::HandleCount() const {
  std::lock_guard lock(m_lock);
  return m_handles.size();
}

// ---- endpoint ----

AutomationSocket::AutomationSocket() = default;

AutomationSocket::~AutomationSocket() { Close(); }

void AutomationSocket::SetHandler(uint16_t type, Handler handler) {
  std::lock_guard lock(m_handlerLock);
  m_handlers[type] = std::move(handler);
}

bool AutomationSocket::Open(const std::string& path, std::string* error) {
  Close();
  sockaddr_un address{};
  // The bound leaves room for the terminating zero, which the zero-filled address supplies behind
  // the copied path.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    if (error) *error = "the socket path is empty or too long";
    return false;
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && !PrepareFolder(folder, error)) return false;
  // A socket left by a program that did not end cleanly; anything else at the path stays.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      if (error) *error = path + " exists and is not a socket";
      return false;
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = ErrnoText("socket");
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  // The mode is narrowed before listen, so nobody can connect while the wider mode from bind still
  // applies.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 8) != 0) {
    if (error) *error = ErrnoText("cannot serve the automation socket");
    ::close(fd);
    return false;
  }
  m_stopFd = ::eventfd(0, EFD_CLOEXEC);
  m_listen = fd;
  m_path = path;
  m_thread = std::thread([this] { Serve(); });
  return true;
}

// May be called when nothing is open, as Open and the destructor do. It must not be called from a
// handler, because the serving thread would then join itself.
void AutomationSocket::Close() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  // The thread has ended by now, so the list needs no lock, and m_disconnected runs on the closing
  // thread while the connection's handles still exist.
  for (auto& connection : m_connections) {
    if (m_disconnected) m_disconnected(*connection);
  }
  m_connections.clear();
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(m_path.c_str());
  }
  if (m_stopFd >= 0) ::close(m_stopFd);
  m_listen = m_stopFd = -1;
}

void AutomationSocket::Serve() {
  for (;;) {
    std::vector<pollfd> fds{{m_stopFd, POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (auto& connection : m_connections) fds.push_back({connection->m_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Log(ErrnoText("automation socket poll"));
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    // Connections first (their indices match the poll list), then new ones.
    for (size_t i = fds.size(); i-- > 2;) {
      // Any event counts, hang-ups and errors too; Read learns from recv what happened.
      if (fds[i].revents == 0) continue;
      AutomationConnection& connection = *m_connections[i - 2];
      if (Read(connection)) continue;
      if (m_disconnected) m_disconnected(connection);
      // Going backwards, an erase moves only connections already visited, so i - 2 stays right for
      // the rest.
      m_connections.erase(m_connections.begin() + long(i - 2));
    }
    if ((fds[1].revents & POLLIN) != 0) Accept();
  }
}

void AutomationSocket::Accept() {
  const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the user and process that the kernel recorded for the peer, not something
  // the peer sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !AcceptsPeer(peer.uid)) {
    Log("Automation connection refused: peer user " + std::to_string(peer.uid) + ", process " + std::to_string(peer.pid));
    ::close(fd);
    return;
  }
  m_connections.push_back(std::make_unique<AutomationConnection>(fd, peer.pid, peer.uid));
}

// Does one recv per wake-up, then handles each complete frame gathered in m_input; a partial frame
// waits there for more bytes. False tells Serve to drop the connection.
bool AutomationSocket::Read(AutomationConnection& connection) {
  uint8_t buffer[65536];
  const ssize_t got = ::recv(connection.m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;  // the peer is gone (a frame cut off with it)
  std::vector<uint8_t>& input = connection.m_input;
  input.insert(input.end(), buffer, buffer + got);
  for (;;) {
    uint32_t length = 0;
    if (!GetU32(input, 0, length)) return true;
    // After a bad length the start of the next frame cannot be known, so the connection ends,
    // while an unknown type further down only gets an error answer.
    if (length < 2 || length > m_bound) {
      Log("Automation frame of " + std::to_string(length) + " bytes refused");
      Send(connection, {frame::kError, std::vector<uint8_t>{'b', 'a', 'd', ' ', 'f', 'r', 'a', 'm', 'e'}});
      return false;
    }
    if (input.size() - 4 < length) return true;
    AutomationFrame request;
    request.type = uint16_t(input[4] | input[5] << 8);
    // With length 5 the payload is bytes 6 to 8, and the next frame starts at byte 4 + 5 = 9.
    request.payload.assign(input.begin() + 6, input.begin() + 4 + long(length));
    input.erase(input.begin(), input.begin() + 4 + long(length));
    // The handler is copied under the lock and called outside it, so it may itself call
    // SetHandler.
    Handler handler;
    {
      std::lock_guard lock(m_handlerLock);
      auto found = m_handlers.find(request.type);
      if (found != m_handlers.end()) handler = found->second;
    }
    std::optional<AutomationFrame> answer;
    if (handler) {
      answer = handler(connection, request);
    } else {
      const std::string text = "unknown frame type " + std::to_string(request.type);
      answer = AutomationFrame{frame::kError, std::vector<uint8_t>(text.begin(), text.end())};
    }
    if (answer && !Send(connection, *answer)) return false;
  }
}

bool AutomationSocket::Send(AutomationConnection& connection, const AutomationFrame& frame) {
  const std::vector<uint8_t> bytes = EncodeFrame(frame);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by default
    // ends the program. One call may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(connection.m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

}  // namespace kesto
