#pragma once
// The automation server's local endpoint: a Unix-domain stream socket in the user's runtime folder
// (folder 0700, socket 0600), answering only peers of the same user. Requests and answers are frames:
// a 32-bit little-endian length, then a 16-bit type and the payload (the length counts both). A frame
// above the bound, shorter than its type or cut off ends that connection; the endpoint goes on.
// Frame types are served by handlers; the server object's own ones are installed by the application,
// the remote-object ones by automation/remote's endpoint.
//
// Every frame a connection is sent goes through its own send queue: into an empty queue it is written
// at once, as far as the peer takes it without waiting, and what is left is written by the endpoint's
// thread as the peer reads. A thread that posts a frame (an answer from the user-interface thread, an
// event raised on a play thread) never waits on a client. A queue that grows past its bound (a client
// that does not read) cuts that client off.

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kesto {

class IDispatch;

namespace frame {
constexpr uint16_t kHello = 1;
constexpr uint16_t kCreateRoot = 2;   // GetApplication: the root object's handle
constexpr uint16_t kRelease = 5;      // a handle let go
constexpr uint16_t kShutdown = 8;     // Shutdown
constexpr uint16_t kSetClient = 10;   // SetAutomatedClient: a process id (0: the caller's own)
constexpr uint16_t kAnswer = 0x8000;  // an answer carries its request's type with this bit
constexpr uint16_t kError = 0xFFFF;   // a refused frame: the text of the error
}  // namespace frame

constexpr uint32_t kAutomationProtocolVersion = 1;
constexpr uint32_t kDefaultFrameBound = 64u << 20;
constexpr size_t kDefaultSendQueueBound = 16u << 20;

// The socket's path: KESTO_AUTOMATION_SOCKET, else "kesto/automation.sock" in XDG_RUNTIME_DIR, else in
// "/tmp/kesto-<uid>".
std::string DefaultAutomationSocketPath();

struct AutomationFrame {
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  // An answer after which the connection ends (a malformed request).
  bool endsConnection = false;
};

// One accepted connection: the peer's credentials and the objects it holds by handle (all let go when
// the connection ends).
class AutomationConnection {
public:
  AutomationConnection(int fd, pid_t pid, uid_t uid) : m_fd(fd), m_pid(pid), m_uid(uid) {}
  ~AutomationConnection();
  // The connection's number, never used twice by one endpoint.
  uint64_t Id() const { return m_id; }
  pid_t PeerPid() const { return m_pid; }
  uid_t PeerUid() const { return m_uid; }
  // A handle (from 1) for an object whose reference the table takes over.
  uint32_t AddHandle(IDispatch* object);
  IDispatch* Handle(uint32_t id) const;
  bool ReleaseHandle(uint32_t id);
  // The object of a handle, taken out of the table with its reference (null for an unknown handle).
  IDispatch* TakeHandle(uint32_t id);
  // Every object the table holds, taken out with their references.
  std::vector<IDispatch*> TakeAllHandles();
  size_t HandleCount() const;
  // The ticket of the request a handler is serving now: a handler that answers later (from another
  // thread) hands it to AutomationSocket::Answer with the answer.
  uint64_t RequestTicket() const { return m_serving; }
  // State a frame type keeps per connection (its own server object, say).
  std::shared_ptr<void> state;

private:
  friend class AutomationSocket;
  int m_fd;
  uint64_t m_id = 0;
  pid_t m_pid;
  uid_t m_uid;
  std::vector<uint8_t> m_input;
  // Answers leave in the order of their requests (the protocol matches them by order alone): each
  // request takes the next ticket, and an answer whose turn has not come waits here for the earlier ones.
  uint64_t m_nextTicket = 0;  // the endpoint's thread's own
  uint64_t m_serving = 0;
  std::mutex m_answerLock;
  uint64_t m_sendTicket = 0;
  std::map<uint64_t, AutomationFrame> m_heldAnswers;
  // Bytes waiting to be sent; whether the connection ends once they are out (or at once when cut off).
  std::vector<uint8_t> m_output;
  bool m_closing = false;
  bool m_cutOff = false;
  mutable std::mutex m_lock;
  std::map<uint32_t, IDispatch*> m_handles;
  uint32_t m_nextHandle = 1;
};

// Little-endian fields of a payload.
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void PutI32(std::vector<uint8_t>& out, int32_t value);
bool GetU32(const std::vector<uint8_t>& in, size_t offset, uint32_t& value);
// The frame as it goes on the wire.
std::vector<uint8_t> EncodeFrame(const AutomationFrame& frame);

class AutomationSocket {
public:
  // The answer to one request; none: no answer is sent.
  using Handler = std::function<std::optional<AutomationFrame>(AutomationConnection& connection, const AutomationFrame& request)>;

  AutomationSocket();
  ~AutomationSocket();
  AutomationSocket(const AutomationSocket&) = delete;
  AutomationSocket& operator=(const AutomationSocket&) = delete;

  void SetHandler(uint16_t type, Handler handler);
  // Refused and failed connections, malformed frames.
  void SetLog(std::function<void(const std::string& text)> log) { m_log = std::move(log); }
  void SetFrameBound(uint32_t bytes) { m_bound = bytes; }
  // The most bytes a connection's send queue may hold before the client is cut off (a single frame
  // into an empty queue always goes).
  void SetSendQueueBound(size_t bytes) { m_queueBound = bytes; }
  // Where the objects of a connection that ends go (to be let go on the thread that owns them);
  // without it they are released on the endpoint's thread.
  void SetReleaser(std::function<void(std::vector<IDispatch*> objects)> releaser) {
    std::lock_guard lock(m_handlerLock);
    m_releaser = std::move(releaser);
  }
  // Runs when a connection ends (before its handles go).
  void SetDisconnected(std::function<void(AutomationConnection& connection)> disconnected) {
    m_disconnected = std::move(disconnected);
  }
  // Binds the socket (a stale one at the path is replaced) and starts serving; false with the error text.
  bool Open(const std::string& path, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return m_listen >= 0; }
  const std::string& Path() const { return m_path; }
  // The peer test: only the user this program runs as.
  static bool AcceptsPeer(uid_t peer) { return peer == ::geteuid(); }

  // Queues a frame for a connection from any thread; false when the connection is gone or has just
  // been cut off for not reading. Events go so; answers go through Answer.
  bool Post(uint64_t connection, const AutomationFrame& frame);
  // The answer to the request of the ticket, from any thread: it leaves once every earlier request of
  // the connection has been answered. False when the connection is gone or has been cut off.
  bool Answer(uint64_t connection, uint64_t ticket, const AutomationFrame& frame);
  // The connection of a number while it is open (null once it has ended).
  std::shared_ptr<AutomationConnection> Find(uint64_t connection) const;
  size_t ConnectionCount() const;

private:
  void Serve();
  void Accept();
  // False when the connection must end.
  bool Read(AutomationConnection& connection);
  // Sends the frame, or what the peer does not take at once is queued; false when the queue went past
  // its bound (the connection is then cut off). waiting: whether bytes are left in the queue.
  bool Queue(AutomationConnection& connection, const AutomationFrame& frame, bool* waiting = nullptr);
  // Queues the answer of the ticket and every held one whose turn follows, or holds it for its turn.
  bool Deliver(AutomationConnection& connection, uint64_t ticket, const AutomationFrame& frame, bool* waiting = nullptr);
  // Writes what the peer takes now without waiting; the bytes written. failed: the connection broke.
  static size_t SendNow(int fd, const uint8_t* bytes, size_t size, bool* failed = nullptr);
  // Writes what the peer takes now; false when the connection must end.
  bool Flush(AutomationConnection& connection);
  void Wake();
  void End(const std::shared_ptr<AutomationConnection>& connection);
  void Log(const std::string& text) {
    if (m_log) m_log(text);
  }

  int m_listen = -1;
  int m_stopFd = -1;
  int m_wakeFd = -1;
  std::string m_path;
  uint32_t m_bound = kDefaultFrameBound;
  size_t m_queueBound = kDefaultSendQueueBound;
  std::function<void(std::vector<IDispatch*>)> m_releaser;
  std::map<uint16_t, Handler> m_handlers;
  std::mutex m_handlerLock;
  std::function<void(const std::string&)> m_log;
  std::function<void(AutomationConnection&)> m_disconnected;
  mutable std::mutex m_connectionLock;
  std::vector<std::shared_ptr<AutomationConnection>> m_connections;
  uint64_t m_nextConnection = 1;
  std::thread m_thread;
};

}  // namespace kesto
