#pragma once
// The outside end of the automation socket: a connection to the running program and remote proxies,
// dispatch objects that stand for the program's objects and forward every lookup and call over the
// socket. A script engine drives them as it drives the program's own objects.
//
// One request is on the wire at a time; events that arrive while a call waits are kept for
// NextEvent. A proxy lets its handle go when its last reference goes.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace kesto::remote {

// KESTO_AUTOMATION_SOCKET, else "kesto/automation.sock" in XDG_RUNTIME_DIR, else in "/tmp/kesto-<uid>"
// (where the program puts its socket).
std::string DefaultSocketPath();

struct RemoteEvent {
  std::string method;  // "Event", "EventEx" or "Status"
  std::vector<Variant> args;
};

class AutomationClient : public std::enable_shared_from_this<AutomationClient> {
public:
  enum class ConnectFault { None, Refused, Failed };
  // None with the fault (Refused: nothing serves at the path) and its text.
  static std::shared_ptr<AutomationClient> Connect(const std::string& path, ConnectFault* fault = nullptr,
                                                   std::string* error = nullptr);
  ~AutomationClient();
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // The server's protocol version; 0 when it gave none.
  uint32_t Hello();
  // A new root object of the program (the object scripts know as "Kesto"); null with the result.
  DispatchPtr CreateRoot(HRESULT* result = nullptr);
  HRESULT Shutdown();
  // This connection is the client that drives the program: when it ends, the program closes.
  HRESULT SetAutomatedClient();
  // Events for the methods named (none: all) come to this connection from now on.
  HRESULT Advise(const std::vector<std::string>& methods = {});
  HRESULT Unadvise();
  // The next event, waiting up to the time (negative: without limit); none when the time ran out or
  // the connection ended.
  std::optional<RemoteEvent> NextEvent(int timeoutMs);

  // What the proxies send.
  HRESULT GetIds(uint32_t handle, std::string_view name, DISPID& id);
  HRESULT Invoke(uint32_t handle, DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                 ExcepInfo* exception, uint32_t* argError);
  void ReleaseHandle(uint32_t handle);

private:
  explicit AutomationClient(int fd) : m_fd(fd) {}
  struct Frame {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
  };
  // Sends the request and reads until its answer (events read on the way are kept). None when the
  // connection ended; it is then closed.
  std::optional<Frame> Request(uint16_t type, const std::vector<uint8_t>& payload);
  std::optional<Frame> ReadFrame(int timeoutMs);
  bool WriteAll(const std::vector<uint8_t>& bytes);
  void Close();
  bool KeepEvent(const Frame& frame);
  IDispatch* ProxyOf(uint32_t handle);

  std::recursive_mutex m_lock;
  int m_fd = -1;
  std::deque<RemoteEvent> m_events;
};

// A program object held by handle over a client connection.
class RemoteObject : public IDispatch {
public:
  RemoteObject(std::shared_ptr<AutomationClient> client, uint32_t handle) : m_client(std::move(client)), m_handle(handle) {}
  unsigned long AddRef() override { return ++m_references; }
  unsigned long Release() override;
  HRESULT GetIDsOfNames(std::string_view name, DISPID& id) override;
  HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo* exception,
                 uint32_t* argError) override;
  uint32_t Handle() const { return m_handle; }
  const AutomationClient* Client() const { return m_client.get(); }

private:
  ~RemoteObject() override = default;
  std::shared_ptr<AutomationClient> m_client;
  uint32_t m_handle;
  std::atomic<unsigned long> m_references{1};
};

}  // namespace kesto::remote
