// The application object's members for the output channels and their scenes, playout waits, board
// settings, GPI inputs, clip devices and the playlist with its lock queue.
#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>
#include <strings.h>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/FrameBufferProxy.h"
#include "automation/KestoObject.h"
#include "automation/SceneProxy.h"
#include "automation/VideoCaptureProxy.h"
#include "canvas/MfcglView.h"
#include "control/DialogSabrGpioMgr.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr UINT kMsgSelectChannel = 1187;
constexpr UINT kGpiInputBase = 1531;  // GPI n arrives as 1531 + n
// Inputs count from 1, so the messages in use run from 1531 + 1 = 1532 to 1531 + 64 = 1595.
constexpr int32_t kGpiInputs = 64;
// The lock owner that stands for the playlist itself. Ids handed out by GetNextIDForCS start at 2,
// so they cannot collide with it.
constexpr int32_t kPlaylistOwnId = 1;
constexpr uint32_t kNextFrameWaitMs = 5000;
constexpr float kDefaultFramesPerSecond = 29.97f;  // the main frame's rate without preferences

Variant NoObject() { return Variant::Dispatch(nullptr); }
Variant Int(int32_t value) { return Variant(value); }

IAutomationFrame* Frame() { return AutomationMainFrame(); }

CFrameBufferMgr* Manager() { return GetAutomationServices().ChannelManager(); }

// Null covers a missing manager as well as a null answer from it, so callers have one pointer to
// test.
std::shared_ptr<CFrameBuffer> Channel(int32_t number) {
  CFrameBufferMgr* manager = Manager();
  return manager ? manager->GetChannel(number) : nullptr;
}

// A null graph becomes an object value holding nothing, so callers can pass a failed lookup
// straight in.
Variant SceneObjectOf(CSceneGraph* graph, IDispatch* owner) {
  if (graph == nullptr) return NoObject();
  CSceneProxy::Binding binding;
  binding.scene = graph;
  binding.owner = owner;
  return Variant::AttachDispatch(new CSceneProxy(binding));
}

// Owner ids in order of arrival: the front one holds the lock, the others wait. There is no mutex,
// so the members below reach it through OnLockQueue.
std::deque<int32_t> g_lockQueue;  // the user-interface thread's
std::atomic<int32_t> g_nextOwnerId{2};

// Runs a call on the lock queue where the queue lives.
int32_t OnLockQueue(const std::function<int32_t()>& call) {
  return int32_t(RunOnUserInterface(kMsgPlaylistLock, [&] { return LRESULT(call()); }));
}

}  // namespace

// ---- the lock queue ----

bool PlaylistLockQueue::Acquire(int32_t owner) {
  if (!g_lockQueue.empty() && g_lockQueue.front() == owner) return true;
  const bool wasEmpty = g_lockQueue.empty();
  g_lockQueue.push_back(owner);
  return wasEmpty;
}

// Removes the front entry whoever asks, so the call belongs to the holder. From 5, 7 it returns 5
// and reports 7 as the new head; on an empty queue both numbers are 0. newHead may be null.
int32_t PlaylistLockQueue::Release(int32_t* newHead) {
  int32_t removed = 0;
  if (!g_lockQueue.empty()) {
    removed = g_lockQueue.front();
    g_lockQueue.pop_front();
  }
  if (g_lockQueue.empty()) g_lockQueue.shrink_to_fit();
  if (newHead) *newHead = g_lockQueue.empty() ? 0 : g_lockQueue.front();
  return removed;
}

int32_t PlaylistLockQueue::Head() const { return g_lockQueue.empty() ? 0 : g_lockQueue.front(); }
size_t PlaylistLockQueue::Size() const { return g_lockQueue.size(); }
void PlaylistLockQueue::Clear() { g_lockQueue.clear(); }

PlaylistLockQueue& GetPlaylistLockQueue() {
  static PlaylistLockQueue queue;
  return queue;
}

Variant CKestoObject::AcquirePlaylistCS(const DispatchArgs& args) {
  const int32_t owner = args.I4(0);
  // False does not mean refused: the owner is now in line and holds the lock once releases have
  // brought it to the front, which GetPlaylistLock shows.
  return Variant::Bool(OnLockQueue([owner] { return GetPlaylistLockQueue().Acquire(owner) ? 1 : 0; }) != 0);
}

Variant CKestoObject::ReleasePlaylistCS(const DispatchArgs&) {
  // The release and the reaction to the new head form one piece of user-interface work, so a lock
  // call from another thread cannot slip between them.
  return Int(OnLockQueue([] {
    int32_t head = 0;
    const int32_t removed = GetPlaylistLockQueue().Release(&head);
    IAutomationServices& services = GetAutomationServices();
    // Cached GPIs are resolved when the playlist's own id has just reached the front and its
    // dialog exists. A script next in line, or an empty queue with head 0, takes the other branch.
    if (head == kPlaylistOwnId && services.HasPlaylistDialog()) {
      AutomationLog("unspecified", 1, "PlaylistCS is being released, resolving all cached GPIs.");
      services.ResolvePlaylistGpis();
    } else {
      AutomationLog("unspecified", 1, "PlaylistCS is being released, but the playlist does not have a lock/cached GPIs.");
    }
    return removed;
  }));
}

Variant CKestoObject::GetPlaylistLock(const DispatchArgs&) {
  return Int(OnLockQueue([] { return GetPlaylistLockQueue().Head(); }));
}

Variant CKestoObject::GetNextIDForCS(const DispatchArgs&) {
  int32_t id = g_nextOwnerId.fetch_add(1);
  // After the whole range the counter starts again at 2: 1 stays the playlist's own, 0 "none".
  while (id < 2) id = g_nextOwnerId.fetch_add(1);
  // The draw of INT32_MAX has already wrapped the atomic counter to the negative end, so this
  // store brings it back. A thread that draws in between gets a negative number and stays in the
  // loop above until the store has landed.
  if (id == INT32_MAX) g_nextOwnerId.store(2);
  return Int(id);
}

// ---- channels ----

Variant CKestoObject::GetActiveFrameBuffer(const DispatchArgs&) {
  CFrameBufferMgr* manager = Manager();
  return Int(manager ? manager->GetCurrentChannelNumber() : 0);
}

void CKestoObject::SetActiveFrameBuffer(const DispatchArgs&, const Variant& value) {
  const int32_t channel = value.I4();
  IAutomationFrame* frame = Frame();
  // A number outside 1 to 4 is ignored without an error. The main frame makes the change itself,
  // on receiving the message.
  if (channel < 1 || channel > 4 || frame == nullptr || frame->GetHub() == nullptr) return;
  frame->GetHub()->Send(frame->GetReceiver(), kMsgSelectChannel, WPARAM(channel), 0);
}

Variant CKestoObject::GetFrameBuffers(const DispatchArgs&) {
  CFrameBufferMgr* manager = Manager();
  // The highest number in use rather than a count: with channels 1 and 3 alone the answer would be
  // 3.
  return Int(manager ? manager->GetHighestChannelNumber() : 0);
}

Variant CKestoObject::FrameBuffer(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = Channel(args.I4(0));
  if (!channel) return NoObject();
  return Variant::AttachDispatch(new CFrameBufferProxy(channel, this));
}

Variant CKestoObject::FrameBufferScene(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = Channel(args.I4(0));
  return SceneObjectOf(channel ? channel->GetSceneGraph() : nullptr, this);
}

Variant CKestoObject::GetScene(const DispatchArgs& args) {
  CFrameBufferMgr* manager = Manager();
  if (manager == nullptr) return NoObject();
  const int32_t index = args.I4(0);
  const int32_t current = manager->GetCurrentChannelNumber();
  auto find = [&](int32_t number) -> CSceneGraph* {
    std::shared_ptr<CFrameBuffer> channel = manager->GetChannel(number);
    CSceneElements* record = channel ? channel->FindSceneByIndex(index) : nullptr;
    return record ? record->GetSceneGraph() : nullptr;
  };
  CSceneGraph* graph = find(current);
  // The current channel was tried first, then the others follow from 0 to 4 until one has the
  // scene: with channel 2 current the order is 2, 0, 1, 3, 4. An index found in two channels
  // therefore resolves to the current one.
  for (int32_t number = 0; graph == nullptr && number <= 4; ++number) {
    if (number != current) graph = find(number);
  }
  return SceneObjectOf(graph, this);
}

void CKestoObject::SetPropertyManager(const DispatchArgs&, const Variant& value) {
  CFrameBufferMgr* manager = Manager();
  if (manager == nullptr) return;
  const int32_t number = value.I4();
  const int32_t current = manager->GetCurrentChannelNumber();
  IAutomationServices& services = GetAutomationServices();
  // Both -1 and the current channel's own number clear the alternate choice.
  if (number == current || number == -1) {
    AutomationLog("Plugin", 1, "Clearing Alternate Property Manager");
    services.SetAlternatePropertyManager(nullptr);
    return;
  }
  std::shared_ptr<CFrameBuffer> channel = manager->GetChannel(number);
  CSceneGraph* graph = channel ? channel->GetSceneGraph() : nullptr;
  // A channel that is missing or has no scene leaves the present choice in place instead of
  // clearing it.
  if (graph == nullptr) return;
  // Tested here so that the active scene is looked up only when the line can be logged.
  if (AutomationLogging()) {
    CSceneGraph* active = manager->GetCurrentSceneGraph();
    AutomationLog("Plugin", 3, "Activating Property Manager for scene \"%s\" in FB%d (scene \"%s\" in FB%d was active)",
                  graph->GetName().c_str(), number, active ? active->GetName().c_str() : "", current);
  }
  services.SetAlternatePropertyManager(graph);
}

Variant CKestoObject::TransferView(const DispatchArgs&) {
  if (CMfcglView* view = GetBoundCanvasView()) view->TransferSceneToOutput();
  return {};
}

Variant CKestoObject::FrameBufferPlaying(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = Channel(args.I4(0));
  // Asks IsBusy where FrameBufferPlayingHw asks IsPlaying, so the two members can differ for one
  // channel. A missing channel gives False in both.
  return Variant::Bool(channel && channel->IsBusy());
}

Variant CKestoObject::FrameBufferPlayingHw(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = Channel(args.I4(0));
  return Variant::Bool(channel && channel->IsPlaying());
}

Variant CKestoObject::WaitForNextFrame(const DispatchArgs& args) {
  std::shared_ptr<CFrameBuffer> channel = Channel(args.I4(0));
  if (!channel || !channel->IsPlaying()) return Int(-1);
  // In slices, so the user-interface thread keeps answering and a quit ends the wait.
  IWaitClock& clock = GetWaitClock();
  const uint64_t deadline = clock.TickCount() + kNextFrameWaitMs;
  const bool pump = OnUserInterfaceThread();
  for (;;) {
    const int32_t frame = channel->WaitForNextFrame(10);
    // -2 means the slice passed without a frame, so the loop goes on. Another negative result
    // becomes -1, and a number from 0 up is returned as it is.
    if (frame != -2) return Int(frame < 0 ? -1 : frame);
    // Tested after the slice, so even a late start waits one slice; about 5000 ms without a frame
    // ends in the log line and -1.
    if (clock.TickCount() >= deadline) break;
    if (pump) PumpPendingMessages();
  }
  AutomationLog("Plugin", 7, "WaitForNextFrame: FB%d gave no frame signal", channel->GetNumber());
  return Int(-1);
}

Variant CKestoObject::GetPlayListPlaying(const DispatchArgs&) {
  IAutomationFrame* frame = Frame();
  // An answer from the main frame decides, even when it is False. The services are asked when
  // there is no frame or it has no answer.
  if (std::optional<bool> running = frame ? frame->IsPlaylistRunning() : std::nullopt) return Variant::Bool(*running);
  return Variant::Bool(GetAutomationServices().IsPlaylistRunning());
}

BoardConfigRecord& SetupChannelSettings() {
  static BoardConfigRecord record;
  return record;
}

Variant CKestoObject::SetupChannel(const DispatchArgs& args) {
  const int32_t number = args.I4(0);
  const std::string& setting = args.Str(1);
  // Only the lowest bit counts: 1 and 3 give 1, 0 and 2 give 0.
  const int32_t b = args.I4(2) & 1;
  // The range test also guards outputs[number - 1] below, which would otherwise be indexed with -1
  // for channel 0.
  std::shared_ptr<CFrameBuffer> channel = number >= 1 && number <= 4 ? Channel(number) : nullptr;
  if (!channel) return Variant::Bool(false);
  // The settings of one output: each 1 = on, in the order key enable, keyer, shape, -, ancillary data.
  BoardConfigRecord record = SetupChannelSettings();
  int32_t* settings = record.outputs[number - 1].settings;
  int32_t command = -1;
  // Matches the start of the text and respects case, so "KeyEnable1" counts as KeyEnable and
  // "keyer" is refused.
  auto starts = [&](const char* prefix) { return setting.rfind(prefix, 0) == 0; };
  if (starts("Keyer")) {
    // Stored the other way round from the settings below: an argument of 1 stores 0 and sends
    // command 3, while 0 stores 1 and sends command 2.
    settings[1] = b ? 0 : 1;
    command = 2 + b;
  } else if (starts("KeyEnable")) {
    settings[0] = b;
    command = b ? 0 : 1;
  } else if (starts("ShapeEnable")) {
    settings[2] = b;
    command = b ? 19 : 20;
  } else if (starts("AncillaryData")) {
    settings[4] = b;
    command = b ? 6 : 7;
  } else {
    return Variant::Bool(false);
  }
  if (!channel->SendBoardControl(command)) return Variant::Bool(false);
  // The change was made in a copy and is kept only now, so a command that was not accepted leaves
  // the stored settings as they were.
  SetupChannelSettings() = record;
  return Variant::Bool(true);
}

Variant CKestoObject::GetFrameRate(const DispatchArgs&) {
  IAutomationFrame* frame = Frame();
  return Variant::Single(frame ? frame->GetFramesPerSecond() : kDefaultFramesPerSecond);
}

void CKestoObject::SetFrameRate(const DispatchArgs&, const Variant& value) {
  IAutomationFrame* frame = Frame();
  if (frame == nullptr) return;
  // Keeps four decimals: 30000 / 1001 = 29.97003 becomes 29.97, and 60000 / 1001 = 59.94006
  // becomes 59.9401.
  const double rate = std::round(value.RealValue() * 10000.0) / 10000.0;
  frame->SetFramesPerSecond(float(rate));
}

Variant CKestoObject::VideoCapture(const DispatchArgs&) {
  // An object from the services takes precedence; the board table is used when they return none,
  // and without a table the script gets an empty object value.
  if (IDispatch* made = GetAutomationServices().VideoCapture()) return Variant::AttachDispatch(made);
  IZirnBoardTable* table = GetZirnBoardTable();
  if (table == nullptr) return Variant::Dispatch(nullptr);
  return Variant::AttachDispatch(new CVideoCaptureProxy(table));
}

Variant CKestoObject::ConfigureHw(const DispatchArgs&) {
  GetAutomationServices().ConfigureHardware();
  return {};
}

Variant CKestoObject::ExecuteSabrCommand(const DispatchArgs& args) {
  const std::string& command = args.Str(0);
  const int32_t board = args.I4(1);
  IAutomationServices& services = GetAutomationServices();
  // An empty optional passes the command on to the next route. A value ends the search here, even
  // when it is false.
  if (std::optional<bool> sent = services.SendBoardDeviceCommand(command, board)) return Variant::Bool(*sent);
  // The main frame's board-device object takes the command for a board it reports ready.
  if (IZirnBoardTable* table = GetZirnBoardTable(); table != nullptr && table->IsBoardReady(board))
    return Variant::Bool(table->SendCommand(board, command));
  CFrameBufferMgr* manager = Manager();
  std::shared_ptr<CFrameBuffer> channel = manager ? manager->FindChannelByKindAndBoard(board, kBoardKindTarq) : nullptr;
  if (!channel) return Variant::Bool(false);
  // Last route: the channel found for this board carries the command, addressed by channel number
  // instead of board number. No answer counts as not sent.
  std::optional<bool> sent = services.SendZirnCommand(channel->GetNumber(), command);
  return Variant::Bool(sent.value_or(false));
}

Variant CKestoObject::TriggerGPI(const DispatchArgs& args) {
  const int32_t input = args.I4(0);
  IAutomationFrame* frame = Frame();
  auto* gpi = frame ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
  MessageHub* hub = GetMessageHub();
  // Only the manager's inputs: another number would be another of its messages.
  if (gpi == nullptr || hub == nullptr || gpi->Receiver() == 0 || input < 1 || input > kGpiInputs) return Int(0);
  // Input 5 goes out as message 1531 + 5 = 1536, and the manager's reply becomes the script's
  // result.
  return Int(int32_t(hub->Send(gpi->Receiver(), kGpiInputBase + UINT(input), 0, 0)));
}

Variant CKestoObject::IsDeviceAvailable(const DispatchArgs& args) {
  std::string name = args.Str(0);
  // The comparison ignores case, and just this one alias is translated; other names go to the
  // services as given.
  if (strcasecmp(name.c_str(), "Internal Clip Player") == 0) name = "Matrox";
  return Variant::Bool(GetAutomationServices().IsDeviceAvailable(name));
}

// ---- playlists ----

Variant CKestoObject::OpenPlaylist(const DispatchArgs& args) {
  std::string path = args.Str(0);
  // An empty path is passed on unchanged and so makes the same request as ActivePlaylist.
  if (!path.empty()) {
    std::error_code error;
    // Made absolute and tidied by text alone, so the file need not exist: lists/../a.lst under
    // /shows becomes /shows/a.lst. On an error the path stays as the script gave it.
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (!error) path = full.lexically_normal().string();
  }
  return Variant::AttachDispatch(GetAutomationServices().OpenPlaylist(&path));
}

Variant CKestoObject::ActivePlaylist(const DispatchArgs&) {
  const std::string first;
  return Variant::AttachDispatch(GetAutomationServices().OpenPlaylist(&first));
}

Variant CKestoObject::CreatePlaylist(const DispatchArgs&) {
  // A null pointer, as distinct from the empty text ActivePlaylist passes, marks the request for a
  // new playlist.
  return Variant::AttachDispatch(GetAutomationServices().OpenPlaylist(nullptr));
}

Variant CKestoObject::CreateCustomPlaylist(const DispatchArgs& args) {
  return Variant::AttachDispatch(GetAutomationServices().CreateCustomPlaylist(args.Str(0), args.Str(1)));
}

}  // namespace kesto
