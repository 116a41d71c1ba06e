/*
 * Loads plug-in modules, connects the classes they offer and carries calls to them. A module file
 * passes the checks of MayLoad, its table is read, and each class that lists "OnInitialize" gets a
 * record, which enters the list only after Connect succeeds. Calls made through Deliver run
 * directly on the user-interface thread; from another thread the record's thread mode decides
 * between a direct call, one handed over through the message hub, and none. Records of one module
 * share its library, which must outlast the objects made from it.
 */
#include "scripting/KestoPlugin.h"
#include "scripting/PluginControls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "automation/KestoObject.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "scripting/PluginDispatch.h"

namespace fs = std::filesystem;

namespace kesto {
namespace {

// The private message of a call handed to the user-interface thread.
constexpr UINT kPluginCallMessage = 0x8000 + 0x2B1;
// A handed-over call that was not run within the time-out.
constexpr HRESULT kCallTimedOut = HRESULT(0x800705B4);
// The most classes one module may list.
constexpr uint32_t kMaxModuleClasses = 1024;

// Its address is handed to module entries and class factories, so it has static lifetime.
const kesto_host_abi kHostAbi = {KESTO_PLUGIN_ABI_VERSION, sizeof(kesto_host_abi), "Kesto"};

// The order must follow PluginMethod, whose values index both this table and the ids kept in each
// record.
const char* const kMethodNames[kPluginMethodCount] = {
    "OnMouseDown", "OnMouseMove", "OnMouseUp",   "OnCommand",  "OnRead",          "OnRecord",
    "KestoEvent",  "KestoEventEx", "KestoStatus", "KestoFrame", "KestoTransition", "KestoDBLink"};

std::atomic<CPluginList*> g_list{nullptr};
std::atomic<bool> g_itvEngine{false};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Text beyond 2047 characters is cut off.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The stand-in for a clip device layer that is not there: it keeps the plug-in's clip control.
class HeldClipControl : public IPluginHardware {
public:
  // Attach takes over a reference without adding one, so the control gets its own here.
  explicit HeldClipControl(IDispatch* control) : m_control(DispatchPtr::Attach(control)) { control->AddRef(); }
  IDispatch* ClipControl() const override { return m_control.Get(); }

private:
  DispatchPtr m_control;
};

// Storage of one by-reference argument while the call runs on the user-interface thread.
struct RefCell {
  // One member is used per argument: integers, booleans and doubles have their own, and every
  // other kind goes through the variant.
  int32_t i4 = 0;
  VARIANT_BOOL boolean = VARIANT_FALSE;
  double r8 = 0;
  Variant value;
};

// A call handed to the user-interface thread; shared by the waiting caller and the handler, so that a
// caller that gave up never has its storage written.
struct MarshalledCall {
  // A call goes from Waiting to Running when the handler takes it and to Finished when its results
  // are stored. Abandoned is set by a caller whose time ran out: a call not yet started is then
  // skipped, and one under way ends without becoming Finished.
  enum State { Waiting, Running, Finished, Abandoned };
  std::mutex lock;
  std::condition_variable done;
  State state = Waiting;
  std::shared_ptr<DynamicLibrary> library;  // the plug-in's code stays loaded until the call is done
  DispatchPtr target;
  std::string name;
  DISPID id = DISPID_UNKNOWN;
  bool lookupOnly = false;
  std::vector<RefCell> cells;
  std::vector<Variant> args;
  Variant result;
  HRESULT hr = E_FAIL;
  // Set when the object does not know the name, which callers treat differently from a call that
  // failed.
  bool missing = false;
};

// A name, when given, is looked up afresh and replaces the id; an empty name uses the id as it is.
// With lookupOnly the id is the whole result and nothing is invoked.
HRESULT InvokeOn(IDispatch* target, const std::string& name, DISPID& id, bool lookupOnly,
                 std::span<const Variant> args, Variant* result, bool& missing) {
  if (target == nullptr) return E_POINTER;
  if (!name.empty()) {
    HRESULT hr = target->GetIDsOfNames(name, id);
    if (hr == DISP_E_UNKNOWNNAME) missing = true;
    if (FAILED(hr)) return hr;
  }
  if (lookupOnly) return S_OK;
  ExcepInfo info;
  return target->Invoke(id, DISPATCH_METHOD, args, result, &info, nullptr);
}

void RunMarshalled(MarshalledCall& call) {
  {
    std::lock_guard guard(call.lock);
    if (call.state != MarshalledCall::Waiting) return;
    call.state = MarshalledCall::Running;
  }
  Variant result;
  bool missing = false;
  DISPID id = call.id;
  // The lock is not held during the call. The waiting caller has to take it again when its
  // time-out ends, and would otherwise be stuck until the plug-in returned.
  HRESULT hr = InvokeOn(call.target.Get(), call.name, id, call.lookupOnly, call.args, &result, missing);
  std::lock_guard guard(call.lock);
  call.hr = hr;
  call.id = id;
  call.missing = missing;
  call.result = std::move(result);
  // An abandoned call keeps that state, though its results are stored all the same; they go into
  // the shared block and not to the caller.
  if (call.state == MarshalledCall::Running) call.state = MarshalledCall::Finished;
  call.done.notify_all();
}

// Compares whole path components, so "/a/plug" does not contain "/a/plugins/x.so", and a folder is
// not inside itself. Both paths must already be resolved, because ".." is not interpreted here.
bool IsInside(const fs::path& file, const fs::path& folder) {
  auto [f, p] = std::mismatch(file.begin(), file.end(), folder.begin(), folder.end());
  return p == folder.end() && f != file.end();
}

// Empty when the entry belongs to the program's user and only that user may write it.
std::string OwnershipFault(const fs::path& entry) {
  struct stat info{};
  // lstat looks at the entry itself and does not follow a link.
  if (::lstat(entry.c_str(), &info) != 0) return "cannot be read";
  if (info.st_uid != ::geteuid()) return "owned by another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by group or others";
  return {};
}

}  // namespace

int IPluginHost::MessageBox(const std::string& text, unsigned type) { return AskUser(text, "Kesto", type); }

void IPluginHost::ShowErrorBox(const std::string& text) { AskUser(text, "Kesto Error", MB_OK | MB_ICONERROR); }

std::unique_ptr<IPluginHardware> IPluginHost::MakeClipDevice(IDispatch* clipControl) {
  return clipControl != nullptr ? std::make_unique<HeldClipControl>(clipControl) : nullptr;
}

const char* PluginMethodName(PluginMethod method) {
  return method >= 0 && method < kPluginMethodCount ? kMethodNames[method] : "";
}

// One call under the calling rules.
struct CKestoPlugin::Call {
  IDispatch* target = nullptr;  // an object the plug-in handed out; none: the plug-in itself
  std::string name;  // looked up on every call; empty: the kept id
  DISPID id = DISPID_UNKNOWN;
  bool lookupOnly = false;
  std::vector<Variant> args;
  Variant result;
  bool missing = false;
};

CKestoPlugin::CKestoPlugin(std::string progId) : m_progId(std::move(progId)) {
  std::fill(std::begin(m_methods), std::end(m_methods), DISPID_UNKNOWN);
}

CKestoPlugin::~CKestoPlugin() {
  // The clip device and the cookie go first, then the interfaces; the library is let go last.
  m_hardware.reset();
  m_cookie = 0;
  m_plugin = DispatchPtr();
  if (m_root != nullptr) m_root->Release();
  m_root = nullptr;
  // Releasing the objects above runs code that lies in this library.
  m_library.reset();
}

// Makes a further object of the class, apart from the connected one and without initialising it.
// None comes back when the class has no factory or the factory gives nothing.
IDispatch* CKestoPlugin::CreateClassObject() const {
  kesto_dispatch* object = m_class && m_class->create ? m_class->create(&kHostAbi) : nullptr;
  return object ? PluginDispatch::Attach(object) : nullptr;
}

bool CKestoPlugin::Connect(const std::string& path) {
  m_file = path;
  CPluginList* list = m_list != nullptr ? m_list : GetPluginList();
  if (list == nullptr || m_class == nullptr) return false;
  m_list = list;
  IPluginHost& host = list->Host();
  // The record being connected is not in the list yet, so a hit is another record with the same
  // id. The one loaded first stays.
  if (list->FindPluginByProgID(m_progId) != nullptr) {
    const fs::path file(path);
    host.MessageBox(Format("Duplicate KEIFlet detected while loading %s%s", file.stem().c_str(), file.extension().c_str()),
                    MB_OK);
    return false;
  }
  kesto_dispatch* object = m_class->create != nullptr ? m_class->create(&kHostAbi) : nullptr;
  if (object == nullptr) {
    host.ShowErrorBox(Format("Plugin Connect Failed: 0x%x\nFile: %s", unsigned(E_FAIL), path.c_str()));
    return false;
  }
  m_plugin = DispatchPtr::Attach(PluginDispatch::Attach(object));
  // The plug-in has to accept initialisation before its method ids are asked for or its clip
  // control is fetched.
  if (!Initialise(*list)) return false;

  for (int i = 0; i < kPluginMethodCount; ++i) {
    DISPID id = DISPID_UNKNOWN;
    // An unknown id marks a method the plug-in does not have; the Send functions test it and then
    // make no call.
    m_methods[i] = SUCCEEDED(m_plugin->GetIDsOfNames(kMethodNames[i], id)) ? id : DISPID_UNKNOWN;
  }
  if (m_progId == kITVEngineProgId) g_itvEngine.store(true);
  // The cookie is given only when the list has a receiver in the message hub. UseOtherThread
  // refuses a record whose cookie is 0.
  if (m_cookie == 0 && list->Receiver() != 0) m_cookie = list->m_nextCookie++;

  // The clip control comes back through the by-reference argument (or as the result).
  DISPID clip = DISPID_UNKNOWN;
  // A missing or failing "ClipControl" does not undo the connection; the record just has no clip
  // device.
  if (SUCCEEDED(m_plugin->GetIDsOfNames("ClipControl", clip))) {
    Variant out;
    Variant result;
    std::vector<Variant> args{Variant::RefTo(&out)};
    ExcepInfo info;
    if (SUCCEEDED(m_plugin->Invoke(clip, DISPATCH_METHOD, args, &result, &info, nullptr))) {
      IDispatch* control = out.DispatchValue() != nullptr ? out.DispatchValue() : result.DispatchValue();
      if (control != nullptr) m_hardware = host.MakeClipDevice(control);
    }
  }
  return true;
}

// Calls "OnInitialize" with the root object and a by-reference boolean. The plug-in is accepted
// when the call succeeds, the result converts to an integer of 0 or more, and the boolean has been
// set. Errors of the call are shown in a box; a plain refusal is silent. On every failure after
// the root object is made it is released again.
bool CKestoPlugin::Initialise(CPluginList& list) {
  DISPID init = DISPID_UNKNOWN;
  if (FAILED(m_plugin->GetIDsOfNames("OnInitialize", init))) return false;
  m_root = new CKestoObject();
  m_root->SetPrefix(m_progId);
  // Names the record for the length of the call and is cleared before the result is judged, so no
  // failure path leaves it set.
  list.m_initialising.store(this);
  VARIANT_BOOL initialised = VARIANT_FALSE;
  std::vector<Variant> args{Variant::Dispatch(m_root), Variant::ByRef(VT_BOOL, &initialised)};
  Variant result;
  ExcepInfo info;
  HRESULT hr = m_plugin->Invoke(init, DISPATCH_METHOD, args, &result, &info, nullptr);
  list.m_initialising.store(nullptr);
  // The arguments refer to the root object as well, so they are emptied before dropRoot can
  // release it.
  args.clear();
  auto dropRoot = [this] {
    m_root->Release();
    m_root = nullptr;
  };
  if (hr == DISP_E_EXCEPTION) {
    list.Host().MessageBox(Format("Cannot initialize plugin %s\n%s\n", m_file.c_str(), info.description.c_str()),
                           MB_OK | MB_ICONERROR);
    dropRoot();
    return false;
  }
  if (FAILED(hr)) {
    list.Host().MessageBox(
        Format("Exception initializing plugin %s\n%s\n", m_file.c_str(), Format("call failed: 0x%08X", unsigned(hr)).c_str()),
        MB_OK | MB_ICONERROR);
    dropRoot();
    return false;
  }
  // The starting value is a negative code, so an empty result or one that does not convert counts
  // as a refusal. An answer of 0 passes only together with the boolean.
  int32_t answer = DISP_E_UNKNOWNNAME;
  Variant converted;
  if (!result.IsEmpty() && SUCCEEDED(VariantChangeType(converted, result, 0, VT_I4))) answer = converted.I4();
  if (answer < 0 || initialised == VARIANT_FALSE) {
    dropRoot();
    return false;
  }
  return true;
}

HRESULT CKestoPlugin::Direct(Call& call) {
  IDispatch* target = call.target != nullptr ? call.target : m_plugin.Get();
  return InvokeOn(target, call.name, call.id, call.lookupOnly, call.args, &call.result, call.missing);
}

// Hands the call to the user-interface thread and waits for it up to the list's time-out.
// Everything the handler touches lives in a shared block, so the caller may leave at any moment.
// Without a hub or receiver the answer is E_FAIL; a call not run in time gives kCallTimedOut.
HRESULT CKestoPlugin::Marshalled(Call& call) {
  CPluginList* list = m_list;
  MessageHub* hub = list != nullptr ? list->m_hub : nullptr;
  if (hub == nullptr || list->Receiver() == 0) return E_FAIL;
  auto shared = std::make_shared<MarshalledCall>();
  if (call.target != nullptr) {
    // The block may outlive this call, so it needs a reference of its own on the target.
    call.target->AddRef();
    shared->target = DispatchPtr::Attach(call.target);
  } else {
    shared->target = m_plugin;
  }
  shared->library = m_library;
  shared->name = call.name;
  shared->id = call.id;
  shared->lookupOnly = call.lookupOnly;
  // Sized once, before any address is taken: growing the vector later would move the cells away
  // from the arguments that point to them.
  shared->cells.resize(call.args.size());
  shared->args.reserve(call.args.size());
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Variant& arg = call.args[i];
    RefCell& cell = shared->cells[i];
    if (!arg.IsByRef()) {
      shared->args.push_back(arg);
      continue;
    }
    // A by-reference argument is pointed at a cell holding its current value, so the plug-in can
    // read it as well as write it.
    const VARTYPE kind = arg.Type() & VT_TYPEMASK;
    const Variant current = arg.Dereferenced();
    if (kind == VT_I4) {
      cell.i4 = current.I4();
      shared->args.push_back(Variant::ByRef(VT_I4, &cell.i4));
    } else if (kind == VT_BOOL) {
      cell.boolean = current.BoolValue();
      shared->args.push_back(Variant::ByRef(VT_BOOL, &cell.boolean));
    } else if (kind == VT_R8) {
      cell.r8 = current.R8();
      shared->args.push_back(Variant::ByRef(VT_R8, &cell.r8));
    } else {
      cell.value = current;
      shared->args.push_back(Variant::RefTo(&cell.value));
    }
  }
  // A hub that takes no more messages is no fault of the plug-in: the call is just not delivered.
  if (!hub->Post(list->Receiver(), kPluginCallMessage, 0, 0, ParamBlock::Make<std::shared_ptr<MarshalledCall>>(shared)))
    return kCallTimedOut;
  std::unique_lock lock(shared->lock);
  // The condition is tested before waiting, so a call that finished before the lock was taken is
  // not missed, and a wake-up without a result goes on waiting.
  bool finished = shared->done.wait_for(lock, std::chrono::milliseconds(list->MarshalTimeout()),
                                        [&] { return shared->state == MarshalledCall::Finished; });
  if (!finished) {
    // Set under the lock, so a handler that has not started sees it and leaves the call alone.
    shared->state = MarshalledCall::Abandoned;
    return kCallTimedOut;
  }
  call.id = shared->id;
  call.missing = shared->missing;
  call.result = shared->result;
  // Values are copied back on the caller's thread and only after success; a failed call leaves the
  // caller's by-reference variables as they were.
  if (SUCCEEDED(shared->hr)) {
    for (size_t i = 0; i < call.args.size(); ++i) {
      const Variant& arg = call.args[i];
      if (!arg.IsByRef()) continue;
      const RefCell& cell = shared->cells[i];
      const VARTYPE kind = arg.Type() & VT_TYPEMASK;
      if (kind == VT_I4) arg.AssignThroughRef(Variant(cell.i4));
      else if (kind == VT_BOOL) arg.AssignThroughRef(Variant::Bool(cell.boolean != 0));
      else if (kind == VT_R8) arg.AssignThroughRef(Variant(cell.r8));
      else arg.AssignThroughRef(cell.value);
    }
  }
  return shared->hr;
}

// The common path of calls to the plug-in; true means that the method ran and reported success.
// The cause is text for the log entry written when calls from other threads are switched off.
bool CKestoPlugin::Deliver(Call& call, const std::string& cause) {
  if (!m_plugin) return false;
  CPluginList* list = m_list;
  // On the user-interface thread a call always goes ahead; a failure counts as not delivered.
  if (list == nullptr || list->IsUserInterfaceThread()) return SUCCEEDED(Direct(call));
  // Mode 0 refuses calls from other threads, mode 2 sends them through the user-interface thread,
  // and any other value tries a direct call first.
  const int mode = m_threadMode.load();
  if (mode == 0) return false;
  if (mode == 2) {
    if (!UseOtherThread()) return false;
    HRESULT hr = Marshalled(call);
    if (SUCCEEDED(hr)) return true;
    // A method that is not there or a user-interface thread that was too busy says nothing against
    // the plug-in, so the mode stays. Any other failure switches it to 0.
    if (!call.missing && hr != kCallTimedOut) DisableMultiThread(cause);
    return false;
  }
  HRESULT hr = Direct(call);
  if (SUCCEEDED(hr)) return true;
  // A second attempt would not find the name either, so the call ends here and the mode is kept.
  if (call.missing) return false;
  // The direct call failed from this thread: once more through the user-interface thread, when allowed.
  if (UseOtherThread()) {
    // The plug-in may have failed partway through the direct call, so this can run the same method
    // a second time with the same arguments.
    hr = Marshalled(call);
    if (SUCCEEDED(hr)) return true;
    if (call.missing || hr == kCallTimedOut) return false;
  }
  DisableMultiThread(cause);
  return false;
}

// Besides answering, this sets mode 2 on success, so later calls from other threads skip the
// direct attempt. The setting is read each time; when it is 0 or not set, nothing is handed over.
bool CKestoPlugin::UseOtherThread() {
  CPluginList* list = m_list;
  if (list == nullptr || list->IsUserInterfaceThread() || m_cookie == 0) return false;
  if (list->Host().GetSetting(kAllowPluginMultiThread, 0) == 0) return false;
  m_threadMode.store(2);
  return true;
}

void CKestoPlugin::DisableMultiThread(const std::string& cause) {
  // Later calls from other threads stop at the mode test in Deliver. Calls on the user-interface
  // thread do not look at the mode and still go ahead.
  m_threadMode.store(0);
  if (m_list == nullptr) return;
  const std::string& name = m_name.empty() ? m_progId : m_name;
  m_list->Log(Format("Disabling multi-threaded support in %s; cause %s", name.c_str(),
                     cause.empty() ? "unknown" : cause.c_str()),
              7);
}

// The lookup follows the same thread rules as a call, so it can also fail because the plug-in may
// not be reached from this thread.
bool CKestoPlugin::GetDispatchID(const std::string& method, DISPID& id) {
  Call call;
  call.name = method;
  call.lookupOnly = true;
  bool found = Deliver(call, "GetDispatchID");
  id = found ? call.id : DISPID_UNKNOWN;
  return found;
}

// Calls an object the plug-in handed out, under the plug-in's own thread rules. The target is
// borrowed for the call, and an undelivered call leaves an empty result.
bool CKestoPlugin::CallObject(IDispatch* target, DISPID id, std::vector<Variant> args, Variant* result,
                              const std::string& cause) {
  if (target == nullptr || id == DISPID_UNKNOWN) return false;
  Call call;
  call.target = target;
  call.id = id;
  call.args = std::move(args);
  const bool delivered = Deliver(call, cause);
  if (result != nullptr) *result = delivered ? call.result : Variant();
  return delivered;
}

// The answer tells whether the call was delivered, not whether its result could be converted.
// VT_VARIANT passes the result on as it came, VT_EMPTY asks for none, and any other type converts
// it.
bool CKestoPlugin::CallMethod(const std::string& method, VARTYPE resultType, Variant* result, std::vector<Variant> args) {
  Call call;
  call.name = method;
  call.args = std::move(args);
  bool delivered = Deliver(call, "Execute " + method);
  if (result != nullptr) {
    *result = Variant();
    if (delivered && resultType == VT_VARIANT) *result = call.result;
    else if (delivered && resultType != VT_EMPTY) VariantChangeType(*result, call.result, 0, resultType);
  }
  return delivered;
}

bool CKestoPlugin::Execute(const std::string& method, const Variant& argument, VARTYPE resultType, Variant* result) {
  return CallMethod(method, resultType, result, {argument});
}

bool CKestoPlugin::CallNoArgs(const std::string& method, VARTYPE resultType, Variant* result) {
  return CallMethod(method, resultType, result, {});
}

// Calls on the current thread without going through Deliver, so the thread mode is neither
// consulted nor changed. Failures are thrown, with the plug-in's own code and text when it raised
// an exception. A result that does not convert to an integer gives 0.
int32_t CKestoPlugin::CallWithObject(const std::string& method, IDispatch* object) {
  if (!m_plugin) throw DispatchException(0, "plug-in " + m_progId + " has no interface");
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(m_plugin->GetIDsOfNames(method, id))) throw DispatchException(0, "plug-in " + m_progId + " has no " + method);
  std::vector<Variant> args{Variant::Dispatch(object)};
  Variant result;
  ExcepInfo info;
  HRESULT hr = m_plugin->Invoke(id, DISPATCH_METHOD, args, &result, &info, nullptr);
  if (hr == DISP_E_EXCEPTION) throw DispatchException(info.code, info.description, info.helpContext);
  if (FAILED(hr)) throw DispatchException(0, Format("%s of %s failed: 0x%08X", method.c_str(), m_progId.c_str(), unsigned(hr)));
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, result, 0, VT_I4)) ? converted.I4() : 0;
}

bool CKestoPlugin::SendEvent(int32_t event) {
  if (m_methods[kKestoEvent] == DISPID_UNKNOWN) return false;
  Call call;
  // The name is left empty, so the id found in Connect is used without another lookup.
  call.id = m_methods[kKestoEvent];
  call.args = {Variant(event)};
  return Deliver(call, Format("Event %d", event));
}

bool CKestoPlugin::SendEventEx(int32_t event, const Variant& value) {
  // A plug-in without the extended method gets the plain event, and the value is not passed on.
  if (m_methods[kKestoEventEx] == DISPID_UNKNOWN) return SendEvent(event);
  Call call;
  call.id = m_methods[kKestoEventEx];
  call.args = {Variant(event), value};
  return Deliver(call, Format("EventEx %d", event));
}

int32_t CKestoPlugin::SendStatus(int32_t kind, const std::string& text) {
  if (m_methods[kKestoStatus] == DISPID_UNKNOWN) return 0;
  int32_t reply = 0;
  Call call;
  call.id = m_methods[kKestoStatus];
  // The reply is a local. A handed-over call writes to its own cell, which is copied here only
  // after success, so a late handler cannot touch this variable.
  call.args = {Variant(kind), Variant(text), Variant::ByRef(VT_I4, &reply)};
  if (!Deliver(call, "KestoStatus " + text)) return 0;
  return reply;
}

namespace {
// An empty result or one that is no number counts as success, so a plug-in that returns nothing
// reports no error. A number is taken as the result code itself.
HRESULT ErrorCodeOf(const Variant& result) {
  Variant converted;
  if (result.IsEmpty() || FAILED(VariantChangeType(converted, result, 0, VT_I4))) return S_OK;
  return HRESULT(converted.I4());
}
}  // namespace

// E_NOTIMPL means that the plug-in has no such method and E_FAIL that the call was not delivered;
// otherwise the code comes from the plug-in's result.
HRESULT CKestoPlugin::SendFrame(int32_t channel, int32_t frame, int32_t kind) {
  if (m_methods[kKestoFrame] == DISPID_UNKNOWN) return E_NOTIMPL;
  Call call;
  call.id = m_methods[kKestoFrame];
  call.args = {Variant(channel), Variant(frame), Variant(kind)};
  if (!Deliver(call, Format("Frame FB%d Frame%d", channel, frame))) return E_FAIL;
  return ErrorCodeOf(call.result);
}

HRESULT CKestoPlugin::SendTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) {
  if (m_methods[kKestoTransition] == DISPID_UNKNOWN) return E_NOTIMPL;
  Call call;
  call.id = m_methods[kKestoTransition];
  call.args = {Variant(channel), Variant(serial), Variant(name), Variant(kind)};
  if (!Deliver(call, Format("Transition %s FB%d", name.c_str(), channel))) return E_FAIL;
  return ErrorCodeOf(call.result);
}

HRESULT CKestoPlugin::SendDBLink(int32_t channel, int32_t serial) {
  if (m_methods[kKestoDBLink] == DISPID_UNKNOWN) return E_NOTIMPL;
  Call call;
  call.id = m_methods[kKestoDBLink];
  call.args = {Variant(channel), Variant(serial)};
  if (!Deliver(call, Format("DBLink FB%d", channel))) return E_FAIL;
  return ErrorCodeOf(call.result);
}

// The constructing thread is recorded as the user-interface thread, so the list must be made
// there. Without a host from the caller it makes and owns a default one.
CPluginList::CPluginList(IPluginHost* host) : m_host(host), m_uiThread(std::this_thread::get_id()) {
  if (m_host == nullptr) {
    m_ownHost = std::make_unique<IPluginHost>();
    m_host = m_ownHost.get();
  }
  m_hub = GetMessageHub();
  if (m_hub != nullptr) {
    m_receiver = m_hub->AddReceiver("Plugins");
    m_hub->SetHandler(m_receiver, kPluginCallMessage, [](Message& message) -> LRESULT {
      // The message holds a share of the call, which keeps it alive after a caller has given up.
      if (auto* call = message.block.Get<std::shared_ptr<MarshalledCall>>()) RunMarshalled(**call);
      return 0;
    });
  }
}

CPluginList::~CPluginList() {
  // The plug-ins go while the receiver still exists.
  ReleasePlugins();
  if (m_hub != nullptr && m_receiver != 0) m_hub->RemoveReceiver(m_receiver);
  CPluginList* self = this;
  // Clears the global pointer only when it still names this list, so another list installed
  // meanwhile stays in place.
  g_list.compare_exchange_strong(self, nullptr);
}

void CPluginList::SetPluginFolder(const fs::path& folder) { m_pluginFolder = folder; }

void CPluginList::Log(const std::string& text, int level) {
  if (m_host->IsLogging()) m_host->WriteLog(text, "Plugin", level);
}

// Decides whether a file may be loaded and gives its resolved path, which is the one the caller
// then loads. The extension is tested before and after links are followed, and the target must be
// a regular file.
bool CPluginList::MayLoad(const fs::path& file, fs::path& resolved) {
  if (file.extension() != ".so") return false;
  std::error_code error;
  resolved = fs::canonical(file, error);
  if (error || resolved.extension() != ".so" || !fs::is_regular_file(resolved, error)) return false;
  // Without a plug-in folder the path stays empty and every file is refused.
  fs::path folder = m_pluginFolder.empty() ? fs::path() : fs::canonical(m_pluginFolder, error);
  if (folder.empty() || error || !IsInside(resolved, folder)) {
    Log(Format("Plugin refused: %s (not inside the Plugins folder)", file.c_str()), 7);
    return false;
  }
  // Goes up from the file to the plug-in folder, both included: for Plugins/a/x.so it looks at
  // x.so, a and Plugins. One entry with a fault refuses the file.
  for (fs::path entry = resolved;; entry = entry.parent_path()) {
    if (std::string fault = OwnershipFault(entry); !fault.empty()) {
      Log(Format("Plugin refused: %s (%s %s)", file.c_str(), entry.c_str(), fault.c_str()), 7);
      return false;
    }
    if (entry == folder || !entry.has_relative_path()) break;
  }
  return true;
}

void CPluginList::LoadPluginFile(const std::string& path) {
  fs::path resolved;
  if (!MayLoad(path, resolved)) return;
  auto library = std::make_shared<DynamicLibrary>();
  if (!library->LoadFile(resolved)) return;
  // Window controls the module offers register first: a module may offer controls and no plug-in.
  if (auto controls = library->Entry<kesto_plugin_controls_fn>(KESTO_CONTROL_ENTRY); controls != nullptr) {
    if (const size_t taken = GetPluginControls().Add(controls(&PluginHostAbi()), library); taken > 0)
      Log(Format("Registered %u window controls of %s", unsigned(taken), resolved.string().c_str()), 1);
  }
  auto entry = library->Entry<kesto_plugin_module_fn>(KESTO_PLUGIN_ENTRY);
  if (entry == nullptr) return;
  std::string shown = path;
  // Shortens the path for the splash text alone: with program folder "/app/", "/app/Plugins/a.so"
  // is shown as "Plugins/a.so".
  if (!m_programFolder.empty() && shown.compare(0, m_programFolder.size(), m_programFolder) == 0)
    shown.erase(0, m_programFolder.size());
  m_host->ShowSplashStatus("Checking " + shown);
  const kesto_module_table* table = entry(&kHostAbi);
  if (table == nullptr) return;
  // The interface version stands for registration: a module of another version is refused.
  if (table->abi_version != KESTO_PLUGIN_ABI_VERSION) {
    m_host->MessageBox(Format("Failure registering plugin %s (0x%X)\n", path.c_str(), unsigned(E_NOINTERFACE)),
                       MB_OK | MB_ICONERROR);
    return;
  }
  // The count is judged before the array is read. One bad class makes the whole module malformed,
  // so none of its classes is connected.
  bool malformed = table->class_count > kMaxModuleClasses || (table->class_count > 0 && table->classes == nullptr);
  std::vector<const kesto_plugin_class*> classes;
  for (uint32_t i = 0; !malformed && i < table->class_count; ++i) {
    const kesto_plugin_class& cls = table->classes[i];
    if (cls.prog_id == nullptr || *cls.prog_id == '\0' || cls.create == nullptr) {
      malformed = true;
      break;
    }
    bool initialises = false;
    // The name list ends at a null entry. A class that does not list "OnInitialize" is passed
    // over, and a module left with no class ends without a message.
    for (size_t n = 0; cls.method_names != nullptr && cls.method_names[n] != nullptr && n < 4096; ++n)
      initialises = initialises || std::strcmp(cls.method_names[n], "OnInitialize") == 0;
    if (initialises) classes.push_back(&cls);
  }
  if (malformed) {
    m_host->MessageBox(Format("Failure registering plugin %s (0x%X)\n", path.c_str(), unsigned(E_FAIL)),
                       MB_OK | MB_ICONERROR);
    return;
  }
  if (classes.empty()) return;
  Log("Loaded plugin " + resolved.string(), 1);
  for (const kesto_plugin_class* cls : classes) {
    m_host->ShowSplashStatus(std::string("Connecting to ") + cls->prog_id);
    auto record = std::make_shared<CKestoPlugin>(cls->prog_id);
    // Connect uses the class and the list, so these are filled in first. The shared library stays
    // loaded until the last record that holds it is gone.
    record->m_class = cls;
    record->m_library = library;
    record->m_list = this;
    record->m_name = cls->display_name != nullptr ? cls->display_name : "";
    if (record->Connect(path)) {
      // The lock is taken after Connect, which searches the list under the same lock. Inserting at
      // the front makes the newest record the first that NextPlugin gives.
      std::lock_guard guard(m_lock);
      m_records.insert(m_records.begin(), std::move(record));
    } else {
      Log("Failed to connect plugin " + path, 1);
    }
  }
}

void CPluginList::ReleasePlugins() {
  std::vector<std::shared_ptr<CKestoPlugin>> records;
  {
    std::lock_guard guard(m_lock);
    // The records are taken out under the lock and let go outside it, because their destruction
    // runs plug-in code. A record that a Snapshot still holds lives on until that copy is dropped.
    records.swap(m_records);
  }
  for (auto& record : records) record.reset();
}

CKestoPlugin* CPluginList::FindPluginByProgID(const std::string& progId) const {
  std::lock_guard guard(m_lock);
  for (const auto& record : m_records)
    if (record->GetProgID() == progId) return record.get();
  return nullptr;
}

CKestoPlugin* CPluginList::FindPluginByName(const std::string& name) const {
  std::lock_guard guard(m_lock);
  for (const auto& record : m_records)
    if (record->GetName() == name) return record.get();
  return nullptr;
}

// A null record starts the walk. Each step finds the given record again by address, so a record no
// longer in the list ends the walk.
CKestoPlugin* CPluginList::NextPlugin(const CKestoPlugin* record) const {
  std::lock_guard guard(m_lock);
  if (record == nullptr) return m_records.empty() ? nullptr : m_records.front().get();
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].get() == record) return i + 1 < m_records.size() ? m_records[i + 1].get() : nullptr;
  }
  return nullptr;
}

size_t CPluginList::Count() const {
  std::lock_guard guard(m_lock);
  return m_records.size();
}

// The copy shares ownership, so a caller can go through the records and call plug-ins without
// holding the lock or losing a record midway.
std::vector<std::shared_ptr<CKestoPlugin>> CPluginList::Snapshot() const {
  std::lock_guard guard(m_lock);
  return m_records;
}

// The global pointer does not own the list. The free functions below answer none while no list is
// set.
void SetPluginList(CPluginList* list) { g_list.store(list); }
CPluginList* GetPluginList() { return g_list.load(); }

CKestoPlugin* FindPluginByProgID(const std::string& progId) {
  CPluginList* list = GetPluginList();
  return list != nullptr ? list->FindPluginByProgID(progId) : nullptr;
}

CKestoPlugin* FindPluginByName(const std::string& name) {
  CPluginList* list = GetPluginList();
  return list != nullptr ? list->FindPluginByName(name) : nullptr;
}

CKestoPlugin* NextPlugin(const CKestoPlugin* record) {
  CPluginList* list = GetPluginList();
  return list != nullptr ? list->NextPlugin(record) : nullptr;
}

bool IsITVEngineLoaded() { return g_itvEngine.load(); }
// The switch is set when the plug-in with the engine's id connects, and this puts it back.
void ResetITVEngineSwitch() { g_itvEngine.store(false); }

}  // namespace kesto
