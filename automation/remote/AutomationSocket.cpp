/*
 * Serves local clients over a Unix-domain stream socket: one thread polls the listening socket,
 * two eventfds (stop and wake) and the open connections, cuts the incoming bytes into frames and
 * hands each request to the handler of its type. Answers pass through the ticket order in Deliver,
 * then Queue, which writes what the peer takes now; events sent with Post go to Queue directly.
 * Other threads reach a connection by its number through Find and wake the serving thread when
 * bytes are left over or a client was cut off. Where a connection's two locks are both needed,
 * m_answerLock is taken before m_lock. Open starts the thread last; Close joins it before it ends
 * the connections.
 */
#include "automation/remote/AutomationSocket.h"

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
#include <utility>

#include "platform/Dispatch.h"

namespace kesto {

namespace {

// Reads errno, so it has to come before any other call that may set it; Open builds its text
// before it closes the descriptor for that reason.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The socket's folder: made 0700 when missing; an existing one must belong to us and be ours alone.
// One that others may enter is refused, not narrowed: it may be shared (a socket put straight into
// /tmp by a program run as root would take /tmp from every other user and service).
bool PrepareFolder(const std::string& folder, std::string* error) {
  // Makes the last level alone, so the parent folder must exist. EEXIST is no failure here: the
  // tests below decide whether the existing folder will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = ErrnoText("cannot create the socket folder");
    return false;
  }
  struct stat info {};
  // lstat does not follow a link, so a symbolic link at this path fails the folder test even when
  // it points to a folder of this user.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    if (error) *error = "the socket folder " + folder + " is not a folder of this user";
    return false;
  }
  // Any right for group or others is enough to refuse: 0750 & 0077 leaves 0050, while 0700 leaves
  // 0.
  if ((info.st_mode & 0077) != 0) {
    if (error) *error = "the socket folder " + folder + " is open to other users: the socket needs a folder of its own";
    return false;
  }
  return true;
}

}  // namespace

// A variable that is set but empty counts as unset, so the search goes on to the next place. The
// last fallback carries the user id, which gives two users different folders.
std::string DefaultAutomationSocketPath() {
  if (const char* path = std::getenv("KESTO_AUTOMATION_SOCKET"); path != nullptr && *path != '\0') return path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
    return std::string(runtime) + "/kesto/automation.sock";
  return "/tmp/kesto-" + std::to_string(::geteuid()) + "/automation.sock";
}

// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// The cast keeps the two's complement bits, so -1 goes out as FF FF FF FF.
void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32(out, uint32_t(value)); }

bool GetU32(const std::vector<uint8_t>& in, size_t offset, uint32_t& value) {
  // Subtracts only after the offset is known to be inside, since offset + 4 could wrap round for a
  // huge offset. On false, value is left as it was.
  if (offset > in.size() || in.size() - offset < 4) return false;
  value = uint32_t(in[offset]) | uint32_t(in[offset + 1]) << 8 | uint32_t(in[offset + 2]) << 16 |
          uint32_t(in[offset + 3]) << 24;
  return true;
}

// The length field counts the type and the payload but not itself: a payload of 5 bytes gives
// length 7 and 11 bytes on the wire.
std::vector<uint8_t> EncodeFrame(const AutomationFrame& frame) {
  std::vector<uint8_t> out;
  out.reserve(6 + frame.payload.size());
  PutU32(out, uint32_t(frame.payload.size() + 2));
  out.push_back(uint8_t(frame.type));
  out.push_back(uint8_t(frame.type >> 8));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

// ---- connection ----

AutomationConnection::~AutomationConnection() {
  // Releases what is still in the table, on whichever thread drops the last reference; after
  // TakeAllHandles there is nothing left to do. No lock is needed, as nobody else can hold the
  // connection by now.
  for (auto& [id, object] : m_handles) object->Release();
  if (m_fd >= 0) ::close(m_fd);
}

// A null object gets 0 and no entry, so 0 can stand for "no object". Numbers count upward and a
// released one is not handed out again, so an old handle does not come to mean a newer object.
uint32_t AutomationConnection::AddHandle(IDispatch* object) {
  if (object == nullptr) return 0;
  std::lock_guard lock(m_lock);
  const uint32_t id = m_nextHandle++;
  m_handles[id] = object;
  return id;
}

// The pointer comes without a reference of its own: it is good as long as the table keeps the
// entry.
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
  // Outside the lock, because the last release may run the object's own code, and m_lock is
  // neither recursive nor meant to be held for that long.
  object->Release();
  return true;
}

// The caller now owns the reference and must release it; this lets the release happen on another
// thread than the one that looked the handle up.
IDispatch* AutomationConnection::TakeHandle(uint32_t id) {
  std::lock_guard lock(m_lock);
  auto found = m_handles.find(id);
  if (found == m_handles.end()) return nullptr;
  IDispatch* object = found->second;
  m_handles.erase(found);
  return object;
}

std::vector<IDispatch*> AutomationConnection::TakeAllHandles() {
  std::lock_guard lock(m_lock);
  std::vector<IDispatch*> objects;
  objects.reserve(m_handles.size());
  for (auto& [id, object] : m_handles) objects.push_back(object);
  m_handles.clear();
  return objects;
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
  // Ends an earlier session first, so opening again starts with no thread, connection or
  // descriptor left over.
  Close();
  sockaddr_un address{};
  // The path must be shorter than the field: the zeroed address then supplies the terminating null
  // that the copy below does not write.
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
  // The folder (0700) keeps others away in the moment between bind and chmod.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 8) != 0) {
    if (error) *error = ErrnoText("cannot serve the automation socket");
    ::close(fd);
    return false;
  }
  // Serve never reads this one, so a single write keeps it readable and the stop cannot be missed.
  // The wake descriptor is read and reset on each wake, and does not block.
  m_stopFd = ::eventfd(0, EFD_CLOEXEC);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_listen = fd;
  m_path = path;
  // Started last, since Serve reads the descriptors set above without a lock.
  m_thread = std::thread([this] { Serve(); });
  return true;
}

// Does nothing harmful when the socket is not open. It must not be called from a handler, which
// runs on the very thread that is joined here.
void AutomationSocket::Close() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  std::vector<std::shared_ptr<AutomationConnection>> connections;
  {
    // Emptying the list first makes Find answer null, so no new Post or Answer reaches a
    // connection that is being ended.
    std::lock_guard lock(m_connectionLock);
    connections.swap(m_connections);
  }
  for (auto& connection : connections) End(connection);
  connections.clear();
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(m_path.c_str());
  }
  if (m_stopFd >= 0) ::close(m_stopFd);
  if (m_wakeFd >= 0) ::close(m_wakeFd);
  m_listen = m_stopFd = m_wakeFd = -1;
}

void AutomationSocket::End(const std::shared_ptr<AutomationConnection>& connection) {
  // Called while the handles are still in the table, so the callback can look at them.
  if (m_disconnected) m_disconnected(*connection);
  std::function<void(std::vector<IDispatch*>)> releaser;
  {
    std::lock_guard lock(m_handlerLock);
    // Copied so that it runs without the lock held. When none is set, the objects stay in the
    // table and the connection's destructor releases them.
    releaser = m_releaser;
  }
  if (releaser) {
    std::vector<IDispatch*> objects = connection->TakeAllHandles();
    if (!objects.empty()) releaser(std::move(objects));
  }
}

// Writes add up in the eventfd's counter, so several wakes before the thread gets round to reading
// cost one pass.
void AutomationSocket::Wake() {
  if (m_wakeFd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

// The shared pointer keeps the connection and its descriptor alive while the caller uses it, even
// if the serving thread drops it from the list meanwhile.
std::shared_ptr<AutomationConnection> AutomationSocket::Find(uint64_t connection) const {
  std::lock_guard lock(m_connectionLock);
  for (const auto& c : m_connections)
    if (c->m_id == connection) return c;
  return nullptr;
}

size_t AutomationSocket::ConnectionCount() const {
  std::lock_guard lock(m_connectionLock);
  return m_connections.size();
}

bool AutomationSocket::Post(uint64_t connection, const AutomationFrame& frame) {
  std::shared_ptr<AutomationConnection> target = Find(connection);
  if (!target) return false;
  bool waiting = false;
  const bool queued = Queue(*target, frame, &waiting);
  // Only bytes the peer could not take at once need the endpoint's thread to write them.
  if (!queued || waiting) Wake();
  return queued;
}

// An answer held for its turn returns true and wakes nobody. A refused one does wake the thread,
// which is what ends a cut-off connection.
bool AutomationSocket::Answer(uint64_t connection, uint64_t ticket, const AutomationFrame& frame) {
  std::shared_ptr<AutomationConnection> target = Find(connection);
  if (!target) return false;
  bool waiting = false;
  const bool queued = Deliver(*target, ticket, frame, &waiting);
  if (!queued || waiting) Wake();
  return queued;
}

// Example: with m_sendTicket at 0, the answer of ticket 1 is held; when the answer of 0 comes, 0
// is queued, then 1 from the map, and m_sendTicket stands at 2. The lock spans the whole run, so
// two threads answering at once cannot swap their frames.
bool AutomationSocket::Deliver(AutomationConnection& connection, uint64_t ticket, const AutomationFrame& frame,
                               bool* waiting) {
  std::lock_guard order(connection.m_answerLock);
  if (ticket != connection.m_sendTicket) {
    connection.m_heldAnswers.emplace(ticket, frame);
    return true;
  }
  bool queued = Queue(connection, frame, waiting);
  // Moves on even when the frame was refused.
  ++connection.m_sendTicket;
  for (auto next = connection.m_heldAnswers.find(connection.m_sendTicket); next != connection.m_heldAnswers.end();
       next = connection.m_heldAnswers.find(connection.m_sendTicket)) {
    bool more = false;
    // Queue stands first in the expression so that it runs for every held answer; an earlier
    // failure still makes the result false.
    queued = Queue(connection, next->second, &more) && queued;
    if (waiting != nullptr) *waiting = *waiting || more;
    connection.m_heldAnswers.erase(next);
    ++connection.m_sendTicket;
  }
  return queued;
}

bool AutomationSocket::Queue(AutomationConnection& connection, const AutomationFrame& frame, bool* waiting) {
  const std::vector<uint8_t> bytes = EncodeFrame(frame);
  bool cut = false;
  {
    // Held across the direct send and the append, so frames from different threads cannot mix
    // their bytes on the wire.
    std::lock_guard lock(connection.m_lock);
    if (connection.m_cutOff) return false;
    size_t sent = 0;
    // Into an empty queue the frame goes straight to the socket, as far as the peer takes it now (a
    // send that never waits), so an answer costs no wake-up of the endpoint's thread; the rest waits.
    if (connection.m_output.empty() && !frame.endsConnection) sent = SendNow(connection.m_fd, bytes.data(), bytes.size());
    // One frame into an empty queue always goes (an answer may be as large as a frame may be).
    if (!connection.m_output.empty() && connection.m_output.size() + bytes.size() > m_queueBound) {
      // With a bound of 16 MiB and 10 MiB waiting, a frame of 7 MiB cuts the client off, while 20
      // MiB into an empty queue pass. The waiting bytes are dropped, and Flush then reports the
      // connection as finished.
      connection.m_cutOff = true;
      connection.m_output.clear();
      cut = true;
    } else {
      // Appends only what the direct send left, which may be nothing. A closing frame is never
      // sent directly: it has to stay in the queue so that the caller sees bytes waiting, wakes
      // the thread, and Flush ends the connection once they are out.
      connection.m_output.insert(connection.m_output.end(), bytes.begin() + long(sent), bytes.end());
      if (frame.endsConnection) connection.m_closing = true;
    }
    if (waiting != nullptr) *waiting = !connection.m_output.empty();
  }
  if (cut)
    Log("Automation client (process " + std::to_string(connection.m_pid) +
        ") cut off: it does not read what it is sent");
  return !cut;
}

size_t AutomationSocket::SendNow(int fd, const uint8_t* bytes, size_t size, bool* failed) {
  size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a SIGPIPE, which
    // would by default end the process.
    const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // The endpoint's thread finds the failure too when it polls the connection.
      if (failed != nullptr) *failed = true;
      break;
    }
    sent += size_t(n);
  }
  return sent;
}

// Runs on the serving thread. An empty queue sends nothing and keeps the connection, unless a
// closing frame has gone out.
bool AutomationSocket::Flush(AutomationConnection& connection) {
  std::lock_guard lock(connection.m_lock);
  if (connection.m_cutOff) return false;
  std::vector<uint8_t>& out = connection.m_output;
  bool failed = false;
  const size_t sent = SendNow(connection.m_fd, out.data(), out.size(), &failed);
  if (failed) return false;
  out.erase(out.begin(), out.begin() + long(sent));
  return !(connection.m_closing && out.empty());
}

void AutomationSocket::Serve() {
  for (;;) {
    // A copy, so the list's lock is not held while handlers run, and the connections stay alive
    // until the pass is over. Entry i of it belongs to fds[i + 3], behind the three fixed
    // descriptors.
    std::vector<std::shared_ptr<AutomationConnection>> connections;
    {
      std::lock_guard lock(m_connectionLock);
      connections = m_connections;
    }
    std::vector<pollfd> fds{{m_stopFd, POLLIN, 0}, {m_listen, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (auto& connection : connections) {
      short events = POLLIN;
      {
        std::lock_guard lock(connection->m_lock);
        // Writability is asked for only when there is something to do; an idle connection is
        // nearly always writable and would make poll return without end.
        if (!connection->m_output.empty() || connection->m_cutOff) events |= POLLOUT;
      }
      fds.push_back({connection->m_fd, events, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Log(ErrnoText("automation socket poll"));
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    // Reset before the queues are flushed: a wake that arrives during the pass stays pending and
    // makes the next poll return at once.
    if ((fds[2].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
    }
    for (size_t i = 0; i < connections.size(); ++i) {
      const short revents = fds[i + 3].revents;
      AutomationConnection& connection = *connections[i];
      bool keep = true;
      // A hang-up or an error goes through Read too, where recv tells whether the connection is
      // over.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) keep = Read(connection);
      // Done whatever poll reported for this connection, so a wake alone is enough to end a client
      // that was cut off and whose socket never becomes writable.
      if (keep) keep = Flush(connection);
      if (keep) continue;
      {
        // Out of the list before End, so other threads no longer find it while its objects are
        // handed over.
        std::lock_guard lock(m_connectionLock);
        std::erase(m_connections, connections[i]);
      }
      End(connections[i]);
    }
    if ((fds[1].revents & POLLIN) != 0) Accept();
  }
}

void AutomationSocket::Accept() {
  const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // The kernel supplies these credentials, not the client. If they cannot be had, the connection
  // is refused as well.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !AcceptsPeer(peer.uid)) {
    Log("Automation connection refused: peer user " + std::to_string(peer.uid) + ", process " + std::to_string(peer.pid));
    ::close(fd);
    return;
  }
  // The connection owns the descriptor from here and closes it in its destructor.
  auto connection = std::make_shared<AutomationConnection>(fd, peer.pid, peer.uid);
  std::lock_guard lock(m_connectionLock);
  // Numbered before it enters the list, under the same lock, so Find cannot meet a connection that
  // still has number 0.
  connection->m_id = m_nextConnection++;
  m_connections.push_back(std::move(connection));
}

bool AutomationSocket::Read(AutomationConnection& connection) {
  uint8_t buffer[65536];
  // One read a pass, so a busy client cannot keep the others waiting for long; bytes still in the
  // socket make the next poll return at once.
  const ssize_t got = ::recv(connection.m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;  // the peer is gone (a frame cut off with it)
  std::vector<uint8_t>& input = connection.m_input;
  input.insert(input.end(), buffer, buffer + got);
  for (;;) {
    uint32_t length = 0;
    if (!GetU32(input, 0, length)) return true;
    // Checked as soon as the four length bytes are there, before the payload is collected, so an
    // oversized frame does not fill memory. Below 2 there is no room for the type.
    if (length < 2 || length > m_bound) {
      Log("Automation frame of " + std::to_string(length) + " bytes refused");
      const std::string text = "bad frame";
      Queue(connection, {frame::kError, std::vector<uint8_t>(text.begin(), text.end()), true});
      Flush(connection);
      return false;
    }
    // The frame is incomplete; its bytes stay in m_input for the next read. The subtraction cannot
    // wrap, as GetU32 found at least four bytes.
    if (input.size() - 4 < length) return true;
    AutomationFrame request;
    request.type = uint16_t(input[4] | input[5] << 8);
    // For length 7 the payload is bytes 6 to 10, and 11 bytes are then erased, leaving the next
    // frame at the front.
    request.payload.assign(input.begin() + 6, input.begin() + 4 + long(length));
    input.erase(input.begin(), input.begin() + 4 + long(length));
    Handler handler;
    {
      // The handler is copied and called without the lock, so it may take its time or install
      // handlers itself.
      std::lock_guard lock(m_handlerLock);
      auto found = m_handlers.find(request.type);
      if (found != m_handlers.end()) handler = found->second;
    }
    // Taken before the handler runs, which reads it through RequestTicket. Unknown types take one
    // too, so their error keeps its place among the answers.
    const uint64_t ticket = connection.m_nextTicket++;
    connection.m_serving = ticket;
    std::optional<AutomationFrame> answer;
    if (handler) {
      answer = handler(connection, request);
    } else {
      const std::string text = "unknown frame type " + std::to_string(request.type);
      answer = AutomationFrame{frame::kError, std::vector<uint8_t>(text.begin(), text.end())};
    }
    // The ticket stays open: until Answer is called with it, all later answers of this connection
    // are held back.
    if (!answer) continue;  // answered later, through Answer with the ticket
    if (answer->endsConnection) {
      Log("Automation request of type " + std::to_string(request.type) + " refused: malformed");
      Queue(connection, *answer);
      Flush(connection);
      return false;
    }
    if (!Deliver(connection, ticket, *answer)) return false;
  }
}

}  // namespace kesto
