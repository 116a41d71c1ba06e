/*
 * Speaks the automation protocol from the client side over a blocking Unix stream socket. Each
 * operation packs its arguments with WireWriter and passes them to Request, which holds m_lock for
 * the whole exchange, so an answer can be matched by its type alone. ReadFrame cuts the incoming
 * stream into frames for both Request and NextEvent, and KeepEvent moves event frames into the
 * queue they share. RemoteObject adds its handle to a call and leaves the wire work to the client,
 * which it co-owns, so a connection object outlives its proxies.
 */
#include "automation/remote/AutomationClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "automation/remote/RemoteProtocol.h"
#include "automation/remote/WireFormat.h"

namespace kesto::remote {

// A variable that is set but empty counts as unset. With neither variable, user id 1000 gets
// /tmp/kesto-1000/automation.sock, so users do not share a path.
std::string DefaultSocketPath() {
  if (const char* path = std::getenv("KESTO_AUTOMATION_SOCKET"); path != nullptr && *path != '\0') return path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
    return std::string(runtime) + "/kesto/automation.sock";
  return "/tmp/kesto-" + std::to_string(::geteuid()) + "/automation.sock";
}

std::shared_ptr<AutomationClient> AutomationClient::Connect(const std::string& path, ConnectFault* fault,
                                                            std::string* error) {
  auto fail = [&](ConnectFault why, const std::string& text) -> std::shared_ptr<AutomationClient> {
    if (fault) *fault = why;
    if (error) *error = text;
    return nullptr;
  };
  sockaddr_un address{};
  // The size must stay below the array's, because the zeroed byte left after the copied path is
  // its terminator.
  if (path.empty() || path.size() >= sizeof address.sun_path) return fail(ConnectFault::Failed, "the socket path is empty or too long");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ConnectFault::Failed, std::string("socket: ") + std::strerror(errno));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, so the cause is saved first.
    const int cause = errno;
    ::close(fd);
    const bool refused = cause == ECONNREFUSED || cause == ENOENT || cause == EACCES;
    return fail(refused ? ConnectFault::Refused : ConnectFault::Failed, path + ": " + std::strerror(cause));
  }
  if (fault) *fault = ConnectFault::None;
  // The constructor is private, which rules out make_shared. The client must be owned by a
  // shared_ptr, since proxies are made with shared_from_this.
  return std::shared_ptr<AutomationClient>(new AutomationClient(fd));
}

AutomationClient::~AutomationClient() { Close(); }

// May be called repeatedly: the descriptor becomes -1, which is also how the other methods
// recognise a closed connection.
void AutomationClient::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool AutomationClient::WriteAll(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

std::optional<AutomationClient::Frame> AutomationClient::ReadFrame(int timeoutMs) {
  if (m_fd < 0) return std::nullopt;
  auto readAll = [this, timeoutMs](uint8_t* data, size_t size, bool first) {
    size_t got = 0;
    while (got < size) {
      // The timeout covers only the wait for a frame's first byte. Giving up later would leave
      // half a frame read and lose the place in the stream.
      if (first && got == 0 && timeoutMs >= 0) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;  // the time ran out
      }
      const ssize_t n = ::recv(m_fd, data + got, size - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      got += size_t(n);
    }
    return 1;
  };
  uint8_t head[6];
  const int status = readAll(head, sizeof head, true);
  if (status <= 0) {
    // On a timeout nothing has been consumed, so the connection stays open for another try; an
    // error or end of stream closes it.
    if (status < 0) Close();
    return std::nullopt;
  }
  const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
  // The length counts the two type bytes but not itself, so 5 means three payload bytes. Below 2
  // the subtraction further down would wrap around, and the upper bound is checked before memory
  // is reserved. After a bad length the next frame cannot be found, so the connection ends.
  if (length < 2 || length > kFrameBound) {
    Close();
    return std::nullopt;
  }
  Frame frame;
  frame.type = uint16_t(head[4] | head[5] << 8);
  frame.payload.resize(length - 2);
  if (!frame.payload.empty() && readAll(frame.payload.data(), frame.payload.size(), false) <= 0) {
    Close();
    return std::nullopt;
  }
  return frame;
}

// True means the frame was an event, not that it was kept: one that cannot be decoded is dropped
// whole, and the caller goes on reading.
bool AutomationClient::KeepEvent(const Frame& frame) {
  if (frame.type != kEvent) return false;
  WireReader in(frame.payload);
  RemoteEvent event;
  uint16_t count = 0;
  if (!in.Text(event.method) || !in.U16(count)) return true;
  for (uint16_t i = 0; i < count; ++i) {
    Variant value;
    if (ReadValue(in, value, nullptr) != ReadFault::None) return true;
    event.args.push_back(std::move(value));
  }
  m_events.push_back(std::move(event));
  return true;
}

std::optional<AutomationClient::Frame> AutomationClient::Request(uint16_t type, const std::vector<uint8_t>& payload) {
  std::lock_guard lock(m_lock);
  // A failed write may have sent part of a frame, after which the server could not find the next
  // one, so the connection is closed.
  if (m_fd < 0 || !WriteAll(EncodeWireFrame(type, payload))) {
    Close();
    return std::nullopt;
  }
  for (;;) {
    std::optional<Frame> frame = ReadFrame(-1);
    if (!frame) return std::nullopt;
    if (KeepEvent(*frame)) continue;
    if (frame->type == kError) {
      // The server refused the request (and may end the connection).
      return frame;
    }
    // An answer carries its request's type with the kAnswer bits added. Frames that are neither
    // events, errors nor this answer are skipped.
    if (frame->type == uint16_t(type | kAnswer)) return frame;
  }
}

namespace {
// Reads the result that leads an answer, then the number that may follow it. A missing second
// number does not change the result, so callers start theirs at 0.
HRESULT ResultOf(const std::optional<std::vector<uint8_t>>& payload, uint32_t* value = nullptr) {
  if (!payload) return E_FAIL;
  WireReader in(*payload);
  int32_t result = 0;
  if (!in.I32(result)) return E_FAIL;
  if (value) in.U32(*value);
  return result;
}
}  // namespace

uint32_t AutomationClient::Hello() {
  std::optional<Frame> answer = Request(kHello, {});
  if (!answer || answer->type == kError) return 0;
  uint32_t version = 0;
  return SUCCEEDED(ResultOf(answer->payload, &version)) ? version : 0;
}

DispatchPtr AutomationClient::CreateRoot(HRESULT* result) {
  std::optional<Frame> answer = Request(kCreateRoot, {});
  uint32_t handle = 0;
  const HRESULT hr = !answer || answer->type == kError ? E_FAIL : ResultOf(answer->payload, &handle);
  if (result) *result = hr;
  // Handle 0 counts as no object even when the result is S_OK.
  if (hr != S_OK || handle == 0) return {};
  return DispatchPtr::Attach(new RemoteObject(shared_from_this(), handle));
}

HRESULT AutomationClient::Shutdown() {
  std::optional<Frame> answer = Request(kShutdown, {});
  return !answer || answer->type == kError ? E_FAIL : ResultOf(answer->payload);
}

HRESULT AutomationClient::SetAutomatedClient() {
  WireWriter out;
  out.U32(0);
  std::optional<Frame> answer = Request(kSetClient, out.Take());
  return !answer || answer->type == kError ? E_FAIL : ResultOf(answer->payload);
}

// The endpoint replaces the connection's earlier list rather than adding to it, and compares names
// without regard to case.
HRESULT AutomationClient::Advise(const std::vector<std::string>& methods) {
  WireWriter out;
  out.U16(uint16_t(methods.size()));
  for (const std::string& method : methods) out.Text(method);
  std::optional<Frame> answer = Request(kAdvise, out.Take());
  return !answer || answer->type == kError ? E_FAIL : ResultOf(answer->payload);
}

HRESULT AutomationClient::Unadvise() {
  std::optional<Frame> answer = Request(kUnadvise, {});
  return !answer || answer->type == kError ? E_FAIL : ResultOf(answer->payload);
}

// Queued events come first, in arrival order, and are still handed out after the connection has
// closed. The lock is held while waiting, so a request from another thread starts only once this
// returns.
std::optional<RemoteEvent> AutomationClient::NextEvent(int timeoutMs) {
  std::lock_guard lock(m_lock);
  for (;;) {
    if (!m_events.empty()) {
      RemoteEvent event = std::move(m_events.front());
      m_events.pop_front();
      return event;
    }
    std::optional<Frame> frame = ReadFrame(timeoutMs);
    if (!frame) return std::nullopt;
    KeepEvent(*frame);
  }
}

HRESULT AutomationClient::GetIds(uint32_t handle, std::string_view name, DISPID& id) {
  WireWriter out;
  out.U32(handle);
  out.Text(std::string(name));
  std::optional<Frame> answer = Request(kGetIds, out.Take());
  if (!answer || answer->type == kError) return E_FAIL;
  WireReader in(answer->payload);
  int32_t result = 0, member = DISPID_UNKNOWN;
  if (!in.I32(result) || !in.I32(member)) return E_FAIL;
  // The caller's id is left alone unless the lookup succeeded.
  if (result == S_OK) id = member;
  return result;
}

// Makes a new proxy each time, with one reference that belongs to the receiver.
IDispatch* AutomationClient::ProxyOf(uint32_t handle) { return new RemoteObject(shared_from_this(), handle); }

HRESULT AutomationClient::Invoke(uint32_t handle, DISPID id, WORD flags, std::span<const Variant> args,
                                 Variant* result, ExcepInfo* exception, uint32_t* argError) {
  WireWriter out;
  out.U32(handle);
  out.I32(id);
  out.U16(flags);
  out.U16(uint16_t(args.size()));
  // An object goes as its handle when it is one of this connection's; anything else stays here.
  HandleOf handleOf = [this](IDispatch* object) -> std::optional<uint32_t> {
    auto* remote = dynamic_cast<RemoteObject*>(object);
    // A handle means something only on the connection that issued it, so another client's proxy is
    // refused.
    if (remote == nullptr || remote->Client() != this) return std::nullopt;
    return remote->Handle();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    if (!WriteValue(out, args[i], handleOf, args[i].IsByRef())) {
      // Nothing has been sent yet, so the connection is unaffected by an argument that cannot
      // travel.
      if (argError) *argError = uint32_t(i);
      return DISP_E_TYPEMISMATCH;
    }
  }
  std::optional<Frame> answer = Request(kInvoke, out.Take());
  if (!answer || answer->type == kError) return E_FAIL;
  WireReader in(answer->payload);
  int32_t hr = 0;
  if (!in.I32(hr)) return E_FAIL;
  ObjectOf objectOf = [this](uint32_t h) { return ProxyOf(h); };
  if (hr == S_OK) {
    Variant value;
    uint16_t outputs = 0;
    if (ReadValue(in, value, objectOf) != ReadFault::None || !in.U16(outputs)) return E_FAIL;
    for (uint16_t i = 0; i < outputs; ++i) {
      uint16_t position = 0;
      Variant output;
      if (!in.U16(position) || ReadValue(in, output, objectOf) != ReadFault::None) return E_FAIL;
      // Outputs name their argument by position: with three arguments and only the second by
      // reference, one output arrives with position 1. Positions that are out of range or not by
      // reference are read but not stored.
      if (position < args.size() && args[position].IsByRef()) (void)args[position].AssignThroughRef(output);
    }
    if (result) *result = std::move(value);
    return S_OK;
  }
  if (hr == DISP_E_EXCEPTION) {
    ExcepInfo info;
    if (!in.U16(info.code) || !in.Text(info.source) || !in.Text(info.description)) return E_FAIL;
    if (exception) *exception = std::move(info);
    return hr;
  }
  uint32_t position = 0;
  // 0xFFFFFFFF is the endpoint's mark for no particular argument; argError then keeps its value.
  if (in.U32(position) && argError && position != 0xFFFFFFFFu) *argError = position;
  return hr;
}

void AutomationClient::ReleaseHandle(uint32_t handle) {
  WireWriter out;
  out.U32(handle);
  (void)Request(kRelease, out.Take());
}

// ---- proxies ----

unsigned long RemoteObject::Release() {
  // The count is taken once from the atomic decrement, so only one thread can see zero.
  const unsigned long left = --m_references;
  if (left == 0) {
    // The handle goes first, because deleting the proxy may drop the last owner of the client and
    // close the connection.
    m_client->ReleaseHandle(m_handle);
    delete this;
  }
  return left;
}

HRESULT RemoteObject::GetIDsOfNames(std::string_view name, DISPID& id) {
  const HRESULT hr = m_client->GetIds(m_handle, name, id);
  // E_FAIL, which includes a lost connection, stays distinct; other failures are reported as an
  // unknown name.
  return hr == S_OK ? S_OK : (hr == E_FAIL ? E_FAIL : DISP_E_UNKNOWNNAME);
}

HRESULT RemoteObject::Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                             ExcepInfo* exception, uint32_t* argError) {
  return m_client->Invoke(m_handle, id, flags, args, result, exception, argError);
}

}  // namespace kesto::remote
