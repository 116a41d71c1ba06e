#include "automation/remote/AutomationEndpoint.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "automation/AutomationClients.h"
#include "automation/CallOrigin.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/RemoteProtocol.h"
#include "automation/remote/WireFormat.h"
#include "platform/Dispatch.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/StartupGate.h"

namespace kesto::remote {

static_assert(kHello == frame::kHello && kCreateRoot == frame::kCreateRoot && kRelease == frame::kRelease &&
              kShutdown == frame::kShutdown && kSetClient == frame::kSetClient && kAnswer == frame::kAnswer &&
              kError == frame::kError && kProtocolVersion == kAutomationProtocolVersion);

namespace {

constexpr UINT kRunRemoteCall = 0x0400 + 0x3A1;
constexpr HRESULT kBadHandle = E_INVALIDARG;
constexpr uint32_t kNoArgument = 0xFFFFFFFFu;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

AutomationFrame Answer(uint16_t type, HRESULT result) {
  AutomationFrame answer{uint16_t(type | kAnswer), {}};
  PutI32(answer.payload, int32_t(result));
  return answer;
}

AutomationFrame Malformed(const std::string& text) {
  return AutomationFrame{kError, std::vector<uint8_t>(text.begin(), text.end()), true};
}

using Task = std::function<void()>;

// References let go when the last holder goes.
struct HeldObjects {
  explicit HeldObjects(std::vector<IDispatch*> held) : objects(std::move(held)) {}
  ~HeldObjects() {
    for (IDispatch* object : objects) object->Release();
  }
  HeldObjects(const HeldObjects&) = delete;
  HeldObjects& operator=(const HeldObjects&) = delete;
  std::vector<IDispatch*> objects;
};

}  // namespace

struct AutomationEndpoint::Core : std::enable_shared_from_this<AutomationEndpoint::Core> {
  mutable std::mutex lock;
  AutomationSocket* socket = nullptr;  // null once the endpoint has ended
  MessageHub* hub = nullptr;
  ReceiverId receiver = 0;
  std::function<bool()> serving;
  std::function<void(const std::string&)> log;
  // The connections advised for events, with the methods they take (none: every one), in lower case.
  std::map<uint64_t, std::set<std::string>> advised;
  // Per connection, the requests handed to the hub's thread and not yet answered. A get that could be
  // run on the socket's thread runs there only while there are none, so it runs after what was asked
  // before it (its answer would wait its turn in any case: the socket keeps answers in request order).
  std::map<uint64_t, uint32_t> onInterface;

  void Log(const std::string& text) const {
    if (log) log(text);
  }

  // Runs the task on the hub's thread; false when there is no hub to run it.
  bool OnInterface(Task task) {
    if (hub == nullptr || receiver == 0) return false;
    return hub->Post(receiver, kRunRemoteCall, 0, 0, ParamBlock(std::make_unique<Task>(std::move(task)))) != FALSE;
  }

  // Runs a request that the hub's thread answers (through Answer); false when there is no hub to run it.
  // While the program starts the request waits for start-up to end (the scene document and its canvas
  // are still being made); it then runs, or is answered with `refusal` when there is no hub to run it.
  bool Request(uint64_t connectionId, uint64_t ticket, Task task, AutomationFrame refusal) {
    {
      std::lock_guard guard(lock);
      ++onInterface[connectionId];
    }
    if (!IsStartupComplete()) {
      std::weak_ptr<Core> weak = weak_from_this();
      RunAfterStartup([weak, connectionId, ticket, task = std::move(task), refusal = std::move(refusal)]() mutable {
        std::shared_ptr<Core> core = weak.lock();
        if (core && !core->OnInterface(std::move(task)))
          core->Answer(connectionId, ticket, [&](AutomationConnection*) { return refusal; });
      });
      return true;
    }
    if (OnInterface(std::move(task))) return true;
    std::lock_guard guard(lock);
    Answered(connectionId);
    return false;
  }

  // No request of the connection waits for the hub's thread: one may be answered here and now.
  bool MayAnswerHere(uint64_t connectionId) const {
    std::lock_guard guard(lock);
    return onInterface.count(connectionId) == 0;
  }

  // Lets the objects go on the hub's thread (here, when there is none to take them). The references
  // travel with the task, so a task the hub drops undelivered (its receiver removed as the endpoint
  // ends) still lets them go.
  void Release(std::vector<IDispatch*> objects) {
    auto held = std::make_shared<HeldObjects>(std::move(objects));
    if (hub == nullptr || hub->IsHubThread()) return;
    // The task holds the only reference, so the objects go where it runs or is dropped.
    OnInterface([held = std::move(held)]() mutable { held.reset(); });
  }

  // The answer to a request that ran on the hub's thread, queued for its connection when that is
  // still open. `build` writes the answer with the connection's table at hand.
  // It leaves in its request's turn (the ticket).
  void Answer(uint64_t connectionId, uint64_t ticket,
              const std::function<AutomationFrame(AutomationConnection* connection)>& build) {
    std::lock_guard guard(lock);
    Answered(connectionId);
    std::shared_ptr<AutomationConnection> connection = socket != nullptr ? socket->Find(connectionId) : nullptr;
    AutomationFrame answer = build(connection.get());
    if (connection) socket->Answer(connectionId, ticket, answer);
  }

private:
  // Under the lock.
  void Answered(uint64_t connectionId) {
    auto found = onInterface.find(connectionId);
    if (found != onInterface.end() && --found->second == 0) onInterface.erase(found);
  }
};

namespace {

// The object of a handle with a reference of its own for the caller; null for an unknown handle.
IDispatch* Take(AutomationConnection& connection, uint32_t handle) {
  IDispatch* object = connection.Handle(handle);
  if (object != nullptr) object->AddRef();
  return object;
}

// Calls the member as an outside call; a failure that escapes the member is its exception.
HRESULT CallMember(IDispatch* object, DISPID member, WORD flags, std::span<const Variant> args, Variant& result,
                   ExcepInfo& exception, uint32_t& argError) {
  try {
    OutsideAutomationCall outside;
    return object->Invoke(member, flags, args, &result, &exception, &argError);
  } catch (const DispatchException& error) {
    exception.code = error.Code();
    exception.description = error.Description();
  } catch (const std::exception& error) {
    exception.code = 0xF200;
    exception.description = error.what();
  }
  return DISP_E_EXCEPTION;
}

// The answer of a call: result, then what its outcome carries.
AutomationFrame InvokeAnswer(AutomationConnection* connection, HRESULT hr, const Variant& result,
                             const std::vector<std::pair<uint16_t, Variant>>& outputs, const ExcepInfo& exception,
                             uint32_t argError) {
  HandleOf handleOf = [connection](IDispatch* object) -> std::optional<uint32_t> {
    if (connection == nullptr) return std::nullopt;
    object->AddRef();
    return connection->AddHandle(object);
  };
  WireWriter out;
  out.I32(hr);
  if (hr == S_OK) {
    WireWriter values;
    bool travels = WriteValue(values, result, handleOf);
    values.U16(uint16_t(outputs.size()));
    for (const auto& [position, value] : outputs) {
      values.U16(position);
      travels = travels && WriteValue(values, value, handleOf);
    }
    if (travels) {
      out.Bytes(values.Data().data(), values.Data().size());
    } else {
      // A value that cannot leave the process (an address in memory): the call's answer is refused.
      WireWriter refused;
      refused.I32(DISP_E_TYPEMISMATCH);
      refused.U32(kNoArgument);
      return AutomationFrame{uint16_t(kInvoke | kAnswer), refused.Take()};
    }
  } else if (hr == DISP_E_EXCEPTION) {
    out.U16(exception.code);
    out.Text(exception.source);
    out.Text(exception.description);
  } else {
    out.U32(argError);
  }
  return AutomationFrame{uint16_t(kInvoke | kAnswer), out.Take()};
}

}  // namespace

AutomationEndpoint::AutomationEndpoint(AutomationSocket& socket, Options options) : m_core(std::make_shared<Core>()) {
  Core& core = *m_core;
  core.socket = &socket;
  core.hub = options.hub;
  core.serving = std::move(options.serving);
  core.log = std::move(options.log);
  if (core.hub != nullptr) {
    core.receiver = core.hub->AddReceiver("AutomationEndpoint");
    core.hub->SetHandler(core.receiver, kRunRemoteCall, [](Message& message) -> LRESULT {
      if (std::unique_ptr<Task> task = message.block.Take<Task>()) (*task)();
      return 0;
    });
  }
  std::weak_ptr<Core> weak = m_core;

  socket.SetReleaser([weak](std::vector<IDispatch*> objects) {
    if (std::shared_ptr<Core> c = weak.lock()) c->Release(std::move(objects));
    else for (IDispatch* object : objects) object->Release();
  });

  socket.SetHandler(kGetIds, [weak](AutomationConnection& connection, const AutomationFrame& request)
                                 -> std::optional<AutomationFrame> {
    std::shared_ptr<Core> core = weak.lock();
    WireReader in(request.payload);
    uint32_t handle = 0;
    std::string name;
    if (!in.U32(handle) || !in.Text(name) || !in.AtEnd()) return Malformed("malformed GET_IDS");
    if (!core) return Answer(request.type, E_UNEXPECTED);
    IDispatch* object = Take(connection, handle);
    if (object == nullptr) return Answer(request.type, kBadHandle);
    const uint64_t id = connection.Id();
    const uint64_t ticket = connection.RequestTicket();
    // The program's own objects look names up in their class's fixed table: answered here.
    if (auto* own = dynamic_cast<DispatchObject*>(object); own != nullptr && core->MayAnswerHere(id)) {
      DISPID member = DISPID_UNKNOWN;
      HRESULT hr = E_FAIL;
      {
        OutsideAutomationCall outside;
        hr = own->GetIDsOfNames(name, member);
      }
      object->Release();
      AutomationFrame answer = Answer(kGetIds, hr);
      PutI32(answer.payload, member);
      return answer;
    }
    AutomationFrame refusal = Answer(request.type, E_UNEXPECTED);
    PutI32(refusal.payload, DISPID_UNKNOWN);
    const bool posted = core->Request(id, ticket, [core, object, name, id, ticket] {
      DISPID member = DISPID_UNKNOWN;
      HRESULT hr = E_FAIL;
      {
        OutsideAutomationCall outside;
        hr = object->GetIDsOfNames(name, member);
      }
      object->Release();
      core->Answer(id, ticket, [&](AutomationConnection*) {
        AutomationFrame answer = ::kesto::remote::Answer(kGetIds, hr);
        PutI32(answer.payload, member);
        return answer;
      });
    }, std::move(refusal));
    if (posted) return std::nullopt;
    object->Release();
    return Answer(request.type, E_UNEXPECTED);
  });

  socket.SetHandler(kInvoke, [weak](AutomationConnection& connection, const AutomationFrame& request)
                                 -> std::optional<AutomationFrame> {
    std::shared_ptr<Core> core = weak.lock();
    WireReader in(request.payload);
    uint32_t handle = 0;
    int32_t member = 0;
    uint16_t flags = 0, count = 0;
    if (!in.U32(handle) || !in.I32(member) || !in.U16(flags) || !in.U16(count) || size_t(count) * 2 > in.Remaining())
      return Malformed("malformed INVOKE");
    const auto refused = [&](HRESULT hr) {
      AutomationFrame answer = Answer(request.type, hr);
      PutU32(answer.payload, kNoArgument);
      return answer;
    };
    if (!core) return refused(E_UNEXPECTED);
    // The target and its member are checked before any argument is read: a call that cannot run costs
    // nothing, whatever it carries.
    IDispatch* object = Take(connection, handle);
    if (object == nullptr) return refused(kBadHandle);
    if (auto* own = dynamic_cast<DispatchObject*>(object); own != nullptr && !own->HasMember(member)) {
      object->Release();
      return refused(DISP_E_MEMBERNOTFOUND);
    }
    auto args = std::make_shared<std::vector<Variant>>();
    std::vector<bool> byReference(count, false);
    bool badHandle = false;
    ReadFault fault = ReadFault::None;
    ReadBudget budget{kFrameMemoryBound};
    if (!budget.Spend(uint64_t(count) * sizeof(Variant))) fault = ReadFault::TooLarge;
    if (fault == ReadFault::None) args->resize(count);
    ObjectOf objectOf = [&connection](uint32_t h) { return Take(connection, h); };
    for (uint16_t i = 0; i < count && fault != ReadFault::TooLarge; ++i) {
      bool reference = false;
      fault = ReadValue(in, (*args)[i], objectOf, true, &reference, &budget);
      if (fault == ReadFault::Malformed || fault == ReadFault::TooLarge) break;
      if (fault == ReadFault::BadHandle) badHandle = true;
      byReference[i] = reference;
    }
    if (fault == ReadFault::Malformed || (fault != ReadFault::TooLarge && !in.AtEnd())) {
      object->Release();
      core->OnInterface([args] { args->clear(); });
      return Malformed("malformed INVOKE");
    }
    // Objects read so far are let go with the arguments on the hub's thread.
    if (fault == ReadFault::TooLarge || badHandle) {
      object->Release();
      core->OnInterface([args] { args->clear(); });
      return refused(fault == ReadFault::TooLarge ? E_OUTOFMEMORY : kBadHandle);
    }
    const uint64_t id = connection.Id();
    // A get of a value that never changes (a version's numbers, a size object's width) is answered
    // here: it reads nothing the user-interface thread writes.
    if (args->empty() && core->MayAnswerHere(id)) {
      if (auto* own = dynamic_cast<DispatchObject*>(object); own != nullptr && own->IsAnyThreadGet(member, flags, {})) {
        Variant result;
        ExcepInfo exception;
        uint32_t argError = kNoArgument;
        const HRESULT hr = CallMember(object, member, WORD(flags), {}, result, exception, argError);
        AutomationFrame answer = InvokeAnswer(&connection, hr, result, {}, exception, argError);
        result.Clear();
        object->Release();
        return answer;
      }
    }
    const uint64_t ticket = connection.RequestTicket();
    const bool posted = core->Request(id, ticket, [core, object, args, byReference, member, flags, id, ticket] {
      // Arguments by reference point at storage of this call; what the member leaves there goes back.
      std::vector<Variant> storage(args->size());
      std::vector<Variant> call(args->size());
      for (size_t i = 0; i < args->size(); ++i) {
        if (byReference[i]) {
          storage[i] = std::move((*args)[i]);
          call[i] = Variant::RefTo(&storage[i]);
        } else {
          call[i] = std::move((*args)[i]);
        }
      }
      Variant result;
      ExcepInfo exception;
      uint32_t argError = kNoArgument;
      // No one waits at the screen for a client: a prompt the call raises is answered by its default
      // and fails the call with its text.
      RemoteRequestScope request;
      HRESULT hr = CallMember(object, member, WORD(flags), call, result, exception, argError);
      if (SUCCEEDED(hr) && request.Prompted()) {
        hr = DISP_E_EXCEPTION;
        exception.code = 0xF200;
        exception.description = request.Prompts().front();
        result.Clear();
      }
      std::vector<std::pair<uint16_t, Variant>> outputs;
      for (size_t i = 0; i < storage.size(); ++i)
        if (byReference[i]) outputs.emplace_back(uint16_t(i), storage[i]);
      core->Answer(id, ticket, [&](AutomationConnection* connection) {
        return InvokeAnswer(connection, hr, result, outputs, exception, argError);
      });
      call.clear();
      storage.clear();
      args->clear();
      result.Clear();
      object->Release();
    }, refused(E_UNEXPECTED));
    if (posted) return std::nullopt;
    object->Release();
    args->clear();
    return refused(E_UNEXPECTED);
  });

  socket.SetHandler(kRelease, [weak](AutomationConnection& connection, const AutomationFrame& request)
                                  -> std::optional<AutomationFrame> {
    WireReader in(request.payload);
    uint32_t handle = 0;
    if (!in.U32(handle) || !in.AtEnd()) return Malformed("malformed RELEASE");
    IDispatch* object = connection.TakeHandle(handle);
    if (object == nullptr) return Answer(request.type, kBadHandle);
    if (std::shared_ptr<Core> core = weak.lock()) core->Release({object});
    else object->Release();
    return Answer(request.type, S_OK);
  });

  socket.SetHandler(kAdvise, [weak](AutomationConnection& connection, const AutomationFrame& request)
                                 -> std::optional<AutomationFrame> {
    WireReader in(request.payload);
    uint16_t count = 0;
    std::set<std::string> methods;
    if (!in.U16(count)) return Malformed("malformed ADVISE");
    for (uint16_t i = 0; i < count; ++i) {
      std::string name;
      if (!in.Text(name)) return Malformed("malformed ADVISE");
      methods.insert(Lower(name));
    }
    if (!in.AtEnd()) return Malformed("malformed ADVISE");
    std::shared_ptr<Core> core = weak.lock();
    if (!core) return Answer(request.type, E_UNEXPECTED);
    std::lock_guard guard(core->lock);
    core->advised[connection.Id()] = std::move(methods);
    return Answer(request.type, S_OK);
  });

  socket.SetHandler(kUnadvise, [weak](AutomationConnection& connection, const AutomationFrame& request)
                                   -> std::optional<AutomationFrame> {
    std::shared_ptr<Core> core = weak.lock();
    if (!core) return Answer(request.type, E_UNEXPECTED);
    std::lock_guard guard(core->lock);
    return Answer(request.type, core->advised.erase(connection.Id()) != 0 ? S_OK : S_FALSE);
  });
}

AutomationEndpoint::~AutomationEndpoint() {
  {
    std::lock_guard guard(m_core->lock);
    m_core->socket = nullptr;
    m_core->advised.clear();
  }
  if (m_core->hub != nullptr && m_core->receiver != 0) m_core->hub->RemoveReceiver(m_core->receiver);
}

bool AutomationEndpoint::IsServing() const {
  std::lock_guard guard(m_core->lock);
  // Every advised connection holds a server object of its own, so one is present while any is advised.
  return m_core->socket != nullptr && !m_core->advised.empty() && (!m_core->serving || m_core->serving());
}

size_t AutomationEndpoint::AdvisedCount() const {
  std::lock_guard guard(m_core->lock);
  return m_core->advised.size();
}

HRESULT AutomationEndpoint::SendEvent(const std::string& method, const std::vector<Variant>& args) {
  // The frame is made once; an object cannot go with an event and travels as nothing.
  WireWriter out;
  out.Text(method);
  out.U16(uint16_t(args.size()));
  for (const Variant& value : args) {
    WireWriter one;
    if (WriteValue(one, value, nullptr)) out.Bytes(one.Data().data(), one.Data().size());
    else WriteValue(out, Variant(), nullptr);
  }
  const AutomationFrame event{kEvent, out.Take()};
  const std::string name = Lower(method);
  std::lock_guard guard(m_core->lock);
  if (m_core->socket == nullptr) return E_NOTIMPL;
  bool delivered = false;
  for (auto it = m_core->advised.begin(); it != m_core->advised.end();) {
    if (!it->second.empty() && it->second.count(name) == 0) {
      ++it;
      continue;
    }
    // A connection that has gone (or has just been cut off) is no longer advised.
    if (m_core->socket->Post(it->first, event)) {
      delivered = true;
      ++it;
    } else {
      it = m_core->advised.erase(it);
    }
  }
  return delivered ? S_OK : E_NOTIMPL;
}

// ---- the program's endpoint ----

namespace {

// The process's automation clients: the endpoint that serves now, if any.
class ProgramClients : public IAutomationClients {
public:
  bool IsServing() const override {
    std::lock_guard guard(m_lock);
    return m_endpoint != nullptr && m_endpoint->IsServing();
  }
  HRESULT Invoke(const char* method, const std::vector<Variant>& args) override {
    std::lock_guard guard(m_lock);
    return m_endpoint != nullptr ? m_endpoint->SendEvent(method, args) : E_NOTIMPL;
  }
  void Attach(AutomationEndpoint* endpoint) {
    std::lock_guard guard(m_lock);
    m_endpoint = endpoint;
  }

private:
  mutable std::mutex m_lock;
  AutomationEndpoint* m_endpoint = nullptr;
};

ProgramClients& Clients() {
  static ProgramClients* clients = new ProgramClients;  // lives to the process's end: raising threads may outlive any owner
  return *clients;
}

}  // namespace

std::shared_ptr<void> ServeRemoteObjects(AutomationSocket& socket, std::function<bool()> serving,
                                         std::function<void(const std::string&)> log) {
  AutomationEndpoint::Options options;
  options.hub = GetMessageHub();
  options.serving = std::move(serving);
  options.log = std::move(log);
  auto endpoint = std::make_shared<AutomationEndpoint>(socket, std::move(options));
  Clients().Attach(endpoint.get());
  SetAutomationClients(&Clients());
  AutomationEndpoint* raw = endpoint.get();
  // The endpoint goes with the socket: the clients first stop pointing at it.
  return std::shared_ptr<void>(raw, [endpoint](void*) mutable {
    Clients().Attach(nullptr);
    if (GetAutomationClients() == &Clients()) SetAutomationClients(nullptr);
    endpoint.reset();
  });
}

}  // namespace kesto::remote
