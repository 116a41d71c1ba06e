// The application's automation server (its socket and the server objects the clients get), the watch
// on the automated client, and the services the automation objects and the canvas call on behalf of
// plug-ins.
#include <sys/stat.h>

#include <cstdio>

#include "app/KestoApp.h"
#include "automation/remote/AutomationSocket.h"
#include "platform/StartupGate.h"
#include "platform/Dispatch.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

constexpr UINT kWmClose = 0x0010;

// Passes the server objects' calls on to the application. Messages for the window are posted, not
// sent, so a thread serving a client never waits for the frame. The receiver is read through the
// pointer at each post, so a frame that comes or goes later is noticed; with a null pointer or a
// receiver of 0 nothing is posted.
class AppServerSide : public IKestoServerApp {
public:
  explicit AppServerSide(CKestoApp& app) : m_app(app) {}
  bool IsLogging() const override { return m_app.IsLogging(); }
  void WriteLog(const std::string& text, const char* category, int level) override {
    m_app.GetLogger().WriteLog(text, category, level);
  }
  void SetServer(CKestoServer* server) override { m_app.SetServer(server); }
  CKestoServer* GetServer() const override { return m_app.GetServer(); }
  IDispatch* NewRootObject() override { return m_app.NewRootObject(); }
  void SetAutomationUI(bool on) override { m_app.SetAutomationUI(on); }
  void PostCloseToMainWindow() override { PostToFrame(kWmClose); }
  void PostToFrame(UINT message) {
    if (m_receiver != nullptr && *m_receiver != 0) PostMessage(*m_receiver, message, 0, 0);
  }
  const std::atomic<ReceiverId>* m_receiver = nullptr;

private:
  CKestoApp& m_app;
};

// An answer carries the request's type with the `kAnswer` bits set, and its payload starts with
// the result. The value follows only if one is given, so a client must expect the shorter form, as
// after a release.
AutomationFrame Answer(uint16_t type, HRESULT result, std::optional<uint32_t> value = std::nullopt) {
  AutomationFrame answer{uint16_t(type | frame::kAnswer), {}};
  PutI32(answer.payload, int32_t(result));
  if (value) PutU32(answer.payload, *value);
  return answer;
}

// Whether a process belongs to the user the program runs as.
bool IsOwnUsersProcess(pid_t pid) {
  // The owner of the process's directory under /proc is compared with the effective user. A
  // process that has ended has no directory, so the test fails for it too.
  struct stat info {};
  return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

void CKestoApp::SetRootObjectMaker(std::function<IDispatch*()> make) {
  std::lock_guard lock(m_rootObjectLock);
  m_rootObjectMaker = std::move(make);
}

IDispatch* CKestoApp::NewRootObject() {
  std::function<IDispatch*()> make;
  {
    // The maker is copied under the lock and called after it is released, so a slow maker doesn't
    // block `SetRootObjectMaker`, and one that sets a new maker doesn't deadlock.
    std::lock_guard lock(m_rootObjectLock);
    make = m_rootObjectMaker;
  }
  return make ? make() : nullptr;
}

// Any earlier server is stopped first. The application side must exist before the handlers that
// refer to it, and all handlers are in place before `Open` lets clients connect. Returns false,
// with the reason logged, if the socket can't be opened.
bool CKestoApp::StartAutomationServer(const std::string& socketPath) {
  StopAutomationServer();
  auto side = std::make_unique<AppServerSide>(*this);
  side->m_receiver = &m_frameReceiver;
  m_serverSide = std::move(side);
  m_serverSocket = std::make_unique<AutomationSocket>();
  AutomationSocket& socket = *m_serverSocket;
  socket.SetLog([this](const std::string& text) {
    // A connection refused for its user is a warning; other socket troubles are notable.
    if (text.find("refused") != std::string::npos) Warn(text, "Plugin");
    else Log(text, "Plugin", kLogNotable);
  });
  IKestoServerApp& side_ = *m_serverSide;
  socket.SetHandler(frame::kHello, [](AutomationConnection&, const AutomationFrame& request) {
    return std::optional(Answer(request.type, S_OK, kAutomationProtocolVersion));
  });
  // Each connection gets a server object of its own; it goes with the connection. While the program
  // starts the root waits for start-up to end (the application object is made on the way), and the
  // answer then goes in its turn.
  auto createRoot = [&side_](AutomationConnection& connection, uint16_t type) {
    // Made on first need, here or in the shutdown handler, whichever the client calls first. Both
    // handlers cast `state` back to `CKestoServer`, so nothing else may be stored in it.
    if (!connection.state) connection.state = std::make_shared<CKestoServer>(side_);
    auto* server = static_cast<CKestoServer*>(connection.state.get());
    Variant root;
    const HRESULT result = server->GetApplication(&root);
    uint32_t handle = 0;
    if (IDispatch* object = root.DispatchValue()) {
      // The handle needs a reference of its own, apart from the one `root` holds. Without an
      // object the answer carries handle 0 beside the result.
      object->AddRef();
      handle = connection.AddHandle(object);
    }
    return Answer(type, result, handle);
  };
  socket.SetHandler(frame::kCreateRoot, [createRoot, &socket](AutomationConnection& connection,
                                                               const AutomationFrame& request) -> std::optional<AutomationFrame> {
    if (IsStartupComplete()) return createRoot(connection, request.type);
    // The connection may close before start-up ends, so the deferred call keeps its id and looks
    // it up again instead of holding a reference to it. The ticket ties the late answer to this
    // request.
    const uint64_t id = connection.Id(), ticket = connection.RequestTicket();
    const uint16_t type = request.type;
    RunAfterStartup([createRoot, &socket, id, ticket, type] {
      if (std::shared_ptr<AutomationConnection> waiting = socket.Find(id))
        socket.Answer(id, ticket, createRoot(*waiting, type));
    });
    // No answer for now; the deferred call sends it.
    return std::nullopt;
  });
  socket.SetHandler(frame::kRelease, [](AutomationConnection& connection, const AutomationFrame& request) {
    uint32_t handle = 0;
    // A payload too short to hold a handle and a handle the connection doesn't know get the same
    // E_INVALIDARG.
    const bool ok = GetU32(request.payload, 0, handle) && connection.ReleaseHandle(handle);
    return std::optional(Answer(request.type, ok ? S_OK : E_INVALIDARG));
  });
  socket.SetHandler(frame::kShutdown, [&side_](AutomationConnection& connection, const AutomationFrame& request) {
    if (!connection.state) connection.state = std::make_shared<CKestoServer>(side_);
    return std::optional(Answer(request.type, static_cast<CKestoServer*>(connection.state.get())->Shutdown()));
  });
  socket.SetHandler(frame::kSetClient, [this](AutomationConnection& connection, const AutomationFrame& request) {
    uint32_t pid = 0;
    if (!GetU32(request.payload, 0, pid)) return std::optional(Answer(request.type, E_INVALIDARG));
    // 0 names the caller itself, watched as its connection; another process must be one of this user's.
    if (pid == 0) {
      // The setter leaves an existing watch alone, and the answer is S_OK all the same. The value
      // read back afterwards tells the caller which client is in fact watched.
      SetAutomatedClientConnection(connection.Id(), connection.PeerPid());
      return std::optional(Answer(request.type, S_OK, uint32_t(GetAutomatedClient())));
    }
    // A number beyond the range of `pid_t` turns negative here: 4294967295 becomes -1, which the
    // ownership test refuses before it looks at /proc.
    const pid_t client = pid_t(pid);
    if (!IsOwnUsersProcess(client)) return std::optional(Answer(request.type, E_INVALIDARG));
    SetAutomatedClient(client);
    return std::optional(Answer(request.type, S_OK, uint32_t(GetAutomatedClient())));
  });
  socket.SetDisconnected([this](AutomationConnection& connection) {
    // Only the watched connection counts: if 7 is watched, the end of 9 changes nothing. The
    // exchange compares and clears in one step, so the loss of a client is reported once.
    uint64_t watched = connection.Id();
    if (m_clientConnection.compare_exchange_strong(watched, 0)) OnAutomatedClientGone();
  });
  ServeRemoteObjects();
  std::string error;
  if (!socket.Open(socketPath, &error)) {
    Log("Automation server not started: " + error, "Plugin", kLogError);
    // The remote objects serve on the socket, so they go before it, as in `StopAutomationServer`.
    m_remoteObjects.reset();
    m_serverSocket.reset();
    return false;
  }
  Log("Automation server at " + socketPath, "Plugin", kLogRoutine);
  return true;
}

// Can be called repeatedly: it does nothing without a socket, without the plug-in service, or once
// the objects are served.
void CKestoApp::ServeRemoteObjects() {
  if (m_serverSocket && !m_remoteObjects && m_pluginUi.serveRemoteObjects)
    m_remoteObjects = m_pluginUi.serveRemoteObjects(*m_serverSocket);
}

void CKestoApp::StopAutomationServer() {
  // The socket ends before what serves on it; no connection is watched after it.
  m_clientConnection = 0;
  // The watched connection is already 0 here, so a disconnect that `Close` reports for a client's
  // nonzero id doesn't match, and stopping the server isn't taken for the loss of the client.
  if (m_serverSocket) m_serverSocket->Close();
  m_remoteObjects.reset();
  m_serverSocket.reset();
  m_serverSide.reset();
}

// Reached from the process watch and from the watched connection's end. It clears the automation
// flags and leaves the rest to the frame by a posted message, so the caller doesn't wait for the
// frame.
void CKestoApp::OnAutomatedClientGone() {
  if (IsLogging()) m_logger.WriteLog("Client no longer available; server exiting", "Plugin", kLogRoutine);
  m_automationUI = false;
  m_embedded = false;
  const ReceiverId frame = m_frameReceiver.load();
  if (frame != 0) PostMessage(frame, msg::kClientGone, 0, 0);
}

// The first client stays the watched one: a running process watch or an earlier connection makes
// this return unchanged, and `SetAutomatedClient` applies the same test. The process is stored
// before the connection id, because a nonzero id is what marks the watch as set.
void CKestoApp::SetAutomatedClientConnection(uint64_t connection, pid_t peer) {
  if (m_clientWatch.IsWatching() || m_clientConnection.load() != 0 || connection == 0) return;
  m_clientConnectionPid = peer;
  m_clientConnection = connection;
  if (IsLogging()) {
    char text[200];
    // A connection has no watching thread, so -1 is logged, shown as ffffffffffffffff where long
    // has 64 bits. A long title is cut to fit the buffer.
    std::snprintf(text, sizeof text, "AutomatedClientHWND set to %s, WatchThreadID = %lx", ProcessTitle(peer).c_str(), -1L);
    m_logger.WriteLog(text, "Plugin", kLogRoutine);
  }
}

void CKestoApp::SetAutomatedClient(pid_t client) {
  if (m_clientWatch.IsWatching() || m_clientConnection.load() != 0) return;
  const std::string title = ProcessTitle(client);
  const bool started = m_clientWatch.Start(client, [this] { OnAutomatedClientGone(); });
  if (IsLogging()) {
    char text[200];
    std::snprintf(text, sizeof text, "AutomatedClientHWND set to %s, WatchThreadID = %lx", title.c_str(),
                  started ? m_clientWatch.ThreadId() : -1L);
    m_logger.WriteLog(text, "Plugin", kLogRoutine);
  }
}

bool CKestoApp::IsHandledByPlugins(UINT event, UINT flags, POINT point) {
  return m_pluginUi.offerInput && m_pluginUi.offerInput(event, flags, point);
}

// Returns 0 both for an item registered and for a call made while no plug-in is being initialised,
// and -1 if the registration is refused. The command number moves on only after a success, so a
// refused item leaves no gap.
int CKestoApp::RegisterPluginMenuItem(const std::string& menuPath, const std::string& itemText, const std::string& method) {
  if (!m_pluginUi.pluginBeingInitialised || !m_pluginUi.pluginBeingInitialised() || !m_pluginUi.registerMenuItem) return 0;
  if (!m_pluginUi.registerMenuItem(menuPath, itemText, method, UINT(m_nextPluginCommand))) return -1;
  ++m_nextPluginCommand;
  return 0;
}

// Both ends of the range belong to plug-ins. False means the command was not handled here.
bool CKestoApp::OnPluginCommand(UINT command) {
  if (command < UINT(kFirstPluginCommand) || command > UINT(kLastPluginCommand)) return false;
  return m_pluginUi.runMenuCommand && m_pluginUi.runMenuCommand(command);
}

int32_t CKestoApp::RegisterObjectType(const std::string& type, uint16_t event, const std::string& method) {
  return m_pluginUi.registerObjectType ? m_pluginUi.registerObjectType(type, event, method) : 0;
}

int CKestoApp::FireObjectEvent(uint16_t event, const std::string& type, CPrimitive* element) {
  if (m_pluginUi.fireObjectEvent) m_pluginUi.fireObjectEvent(event, type, element);
  return 0;
}

int CKestoApp::FireObjectPropertyEvent(uint16_t event, const std::string& type, const std::string& property,
                                       CPrimitive* element) {
  if (m_pluginUi.fireObjectPropertyEvent) m_pluginUi.fireObjectPropertyEvent(event, type, property, element);
  return 0;
}

// The result is false whether or not the filter was called, so callers can't tell from it that
// plug-ins saw the menu.
bool CKestoApp::FilterMenuPopup(const std::string& title, void* menu) {
  if (!m_pluginUi.pluginCount || m_pluginUi.pluginCount() == 0 || !m_pluginUi.filterMenuPopup) return false;
  m_pluginUi.filterMenuPopup(title, menu);
  return false;
}

int CKestoApp::RefreshStatusBar() { return m_pluginUi.refreshStatusBar && m_pluginUi.refreshStatusBar() ? 1 : 0; }

}  // namespace kesto
