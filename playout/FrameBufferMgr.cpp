/*
 * Owns the playout channels, numbered from 0 without gaps, and decides which of them is current
 * and so holds the canvas view. The channels are shared pointers in a map guarded by m_lock;
 * lookups hand out a reference or a snapshot, so a channel stays alive while a caller works on it.
 * Changing channel runs from SetCurrentChannel through SwitchCurrentChannel, which moves the
 * views, to ActivateCurrentScene, which brings the document and displays in line with the new
 * scene. Document, views, preferences and dialogs are reached through Host(). Removing a channel
 * renumbers those above it, so a number kept across a removal may name another channel.
 */
#include "playout/FrameBufferMgr.h"

#include <algorithm>
#include <cstdio>

#include "platform/Logger.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "scene/DrawingServices.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {
constexpr int32_t kHintSceneTreeRefresh = 1615;
constexpr const char* kCutEffectsKey = "Software\\Velmar\\Kesto\\CutEffects";
constexpr DWORD kMaxEffectName = 256;

std::atomic<ChannelFactory> g_factory{nullptr};

// A channel being cued counts as busy just like one that is playing.
bool IsBusy(const CFrameBuffer& channel) { return channel.IsPlaying() || channel.IsCueing(); }

std::string ViewSection(int32_t number) { return "FBView" + std::to_string(number); }

// An all-zero rectangle counts as empty; SaveChannelViewPlacements stores one for the channel on
// the canvas.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A string value of at most 256 bytes; false when missing or longer.
bool ReadEffectName(HKEY key, const char* name, std::string* out) {
  // The first query fetches only the size, so a value that is too long is refused before its text
  // is read.
  DWORD size = 0, type = 0;
  if (RegQueryValueEx(key, name, &type, nullptr, &size) != LONG(ERROR_SUCCESS) || size > kMaxEffectName) return false;
  return RegGetString(key, name, out) == LONG(ERROR_SUCCESS);
}
}  // namespace

// The previous factory is returned, so a caller can put it back later.
ChannelFactory CFrameBufferMgr::SetChannelFactory(ChannelFactory factory) { return g_factory.exchange(factory); }

CFrameBufferMgr::CFrameBufferMgr(IChannelManagerHost* host) : CFrameBufferMgr(host, nullptr) {}

// A null host is replaced by the built-in m_noHost, so Host() can be used without a null check. A
// null board host skips the whole board set-up below.
CFrameBufferMgr::CFrameBufferMgr(IChannelManagerHost* host, IBoardDiscoveryHost* boards)
    : m_host(host ? host : &m_noHost), m_boards(boards) {
  m_displayAll.store(Host().GetMainFrame() && Host().GetPreference("DISPLAY ALL FB", 0) != 0);
  Host().RefreshMessageStatus();
  // ---- board set-up (board discovery) ----
  if (!m_boards) return;
  // The Obel devices are probed even offline; the library and the stored board set-up are left
  // alone then.
  if (!Host().IsOffline() && m_boards->AreTarqDriversLoaded()) m_boards->LoadZirnLibrary();
  ProbeObelDevices();
  if (!Host().IsOffline()) ReadBoardSetup();
}

CFrameBufferMgr::~CFrameBufferMgr() {
  // A slot never read (board switches on the command line) keeps what the registry holds.
  for (int32_t slot = 0; slot < 4 && m_boards; ++slot)
    if (m_slotLoaded[size_t(slot)]) SerializeBoardConfig(true, slot);
  // The hook goes before the channels, so no key is handled while they are being deleted.
  RemoveKeyboardHook(this);
  DeleteAllChannels();
}

// Adds to the list without clearing it. False means there is no such channel; an idle channel
// gives true and adds nothing.
bool CFrameBufferMgr::CollectHotKeyScenes(int32_t number, std::vector<CSceneGraph*>& scenes) const {
  const ChannelPtr channel = GetChannel(number);
  if (!channel) return false;
  // The play flags are read without the channel's locks, as the key arrives.
  if (channel->IsCueWorkerRunning()) scenes.push_back(channel->GetSceneGraph());
  if (channel->IsPlaying()) {
    std::vector<CSceneElements*> records;
    channel->ListScenes(&records, true);
    for (CSceneElements* record : records)
      if (record != nullptr && record->GetState() != 0) scenes.push_back(record->GetSceneGraph());
  }
  return true;
}

// ---- creation and removal ----

CFrameBufferMgr::ChannelPtr CFrameBufferMgr::CreateChannel(int32_t kind, int32_t deviceCount, const int32_t* devices,
                                                           bool takeOver, const int32_t* boardSlot) {
  // The base kind is built here and the four board kinds come from the installed factory. An
  // unknown kind, or a board kind with no factory, ends in a null result.
  std::unique_ptr<CFrameBuffer> made;
  if (kind == kBoardKindBase) {
    made = std::make_unique<CFrameBuffer>(this);
  } else if (kind == kBoardKindAja || kind == kBoardKindTarq || kind == kBoardKindDVI || kind == kBoardKindLeitch) {
    if (ChannelFactory factory = g_factory.load()) made = factory(kind, this);
  }
  if (!made) return nullptr;
  // A device count of 0 skips the board start and still makes a channel. A board that fails to
  // start drops the channel before it gets a number.
  if (deviceCount > 0 && !made->InitBoard(deviceCount, devices, takeOver)) {
    made.reset();
    if (kind == kBoardKindLeitch && devices) Host().OpenMakoRenderer(devices[0]);
    return nullptr;
  }
  ChannelPtr channel(std::move(made));
  int32_t number;
  {
    std::lock_guard lock(m_lock);
    // The numbers have no gaps, so the count is the next free one: with channels 0, 1 and 2
    // present, the new channel becomes 3.
    number = int32_t(m_channels.size());
    m_channels[number] = channel;
  }
  channel->SetNumber(number);
  if (ChannelServices::IsLogging() && (kind != kBoardKindBase || number > 0)) {
    std::string type;
    channel->GetBoardTypeText(&type);
    const int32_t board = devices && deviceCount > 0 ? devices[0] : channel->GetBoardIndex();
    ChannelServices::Log("SplashScreen", LOG_LEVEL_ROUTINE, "FB %d successfully attached to %s board %d", number,
                         type.c_str(), board);
  }
  // The new channel is made current before its first scene is created, because elements without a
  // channel of their own take the current one's raster.
  SwitchCurrentChannel(number);
  if (boardSlot) channel->SetBoardSlot(*boardSlot);
  channel->CreateNewScene();
  ChannelServices::Log("SplashScreen", LOG_LEVEL_ROUTINE, "Scene created for FB %d", number);
  // Needs channel 0 and at least two outputs. For a new channel 2, the step back to 1 moves the
  // canvas view there, 2 gets a window of its own, and the step forward to 2 exchanges them: 1
  // ends with the window and 2 with the canvas.
  if (m_displayAll.load() && GetHighestChannelNumber() >= 2) {
    SwitchCurrentChannel(number - 1);
    if (IChannelView* view = Host().CreateChannelView(*channel)) channel->CreateView(view);
    PlaceChannelView(channel.get());
    SwitchCurrentChannel(number);
  }
  return channel;
}

// Returns the new channel's number, or -1 when it could not be made.
int32_t CFrameBufferMgr::CreateObelChannel(int32_t deviceCount, const int32_t* devices, bool takeOver) {
  ChannelPtr channel = CreateChannel(kBoardKindBase, deviceCount, devices, takeOver);
  return channel ? channel->GetNumber() : -1;
}

// Only addresses are compared and the pointer is not followed, so a channel already removed just
// gives null. The number is written only on a match.
CFrameBufferMgr::ChannelPtr CFrameBufferMgr::FindChannel(const CFrameBuffer* channel, int32_t* number) const {
  std::lock_guard lock(m_lock);
  for (const auto& [n, c] : m_channels)
    if (c.get() == channel) {
      if (number) *number = n;
      return c;
    }
  return nullptr;
}

bool CFrameBufferMgr::RemoveChannel(CFrameBuffer* channel) {
  if (!channel) return false;
  int32_t number = -1;
  ChannelPtr held = FindChannel(channel, &number);
  if (!held) return false;
  // Read before the renumbering below, which can change m_current.
  const bool wasCurrent = number == m_current.load();
  for (int32_t device = 0; device < kObelDevices; ++device) {
    if (!held->UsesObelDevice(device)) continue;
    // Gives back each device the channel drove, undoing SetDeviceAssignment.
    m_obelAssignment[size_t(device)] = 0;
    m_obelState[size_t(device)] = 2;  // free
  }
  Host().ReleaseClockDialog();
  const bool canvasBoard = Host().IsCanvasBoardContextOf(*held);
  {
    std::lock_guard lock(m_lock);
    m_readToOutput.erase(held.get());
    m_channels.erase(number);
    held.reset();  // the last reference goes here unless another thread still uses the channel
    // Renumber takes m_lock again on this thread, as do the lookups it leads to, so the mutex has
    // to be a recursive one.
    Renumber();
  }
  // The canvas needs a new channel only if the removed one was current or owned the canvas's board
  // context, or if no output channel is left.
  if (!wasCurrent && !canvasBoard && GetHighestChannelNumber() > 0) return true;
  Host().ClearCurrentNode();
  Host().ClearCanvasBoardContext();
  // The channel that moved into the freed number follows, or the one below when the last was
  // removed: taking 3 out of 0 to 3 gives min(3, 2) = 2.
  const int32_t next = std::min(number, GetHighestChannelNumber());
  if (ChannelPtr successor = GetChannel(next)) {
    IChannelView* view = successor->GetView();
    // The successor is about to get the canvas view, so a window of its own is detached first.
    if (view && !view->IsCanvasView()) successor->DetachView();
  }
  // Without a document the number still follows, so the current channel is never a removed one.
  if (SetCurrentChannel(next, true, true) != 0) SwitchCurrentChannel(next);
  return true;
}

// Closes the gaps in ascending order: with 1 removed from 0 to 3, channel 2 becomes 1 and 3
// becomes 2. A moved channel goes in below the iterator, so the loop does not meet it again.
void CFrameBufferMgr::Renumber() {
  std::lock_guard lock(m_lock);
  int32_t counter = 0;
  for (auto it = m_channels.begin(); it != m_channels.end(); ++counter) {
    if (it->first == counter) {
      ++it;
      continue;
    }
    const int32_t old = it->first;
    ChannelPtr channel = it->second;
    it = m_channels.erase(it);
    channel->SetNumber(counter);
    m_channels[counter] = channel;
    // The current number follows its channel. The old number is no longer in the map at this
    // point, so SwitchCurrentChannel finds no old channel to hand a window to and only ties the
    // canvas to the moved one.
    if (old == m_current.load()) SwitchCurrentChannel(counter);
  }
}

// Channel 0 is not an output channel and is not closed here.
void CFrameBufferMgr::CloseAllChannels() {
  for (const ChannelPtr& channel : GetChannels(true)) channel->Close();
}

void CFrameBufferMgr::DeleteAllChannels() {
  CloseAllChannels();
  // A play thread hands its finished scenes to the main frame in posted messages that own them. Once
  // the threads have stopped, the messages still waiting are delivered while their channels exist:
  // freed later with the hub's queue, the scenes would reach a channel already gone.
  for (const ChannelPtr& channel : GetChannels(true)) channel->StopPlayThreads();
  if (MessageHub* hub = GetMessageHub()) hub->PumpMessages();
  std::map<int32_t, ChannelPtr> going;
  {
    std::lock_guard lock(m_lock);
    // Swapping empties the map in one step, so a scene asking for its channel while it is being
    // destroyed finds none.
    going.swap(m_channels);
    m_readToOutput.clear();
    m_current.store(-1);
  }
  // The channels go outside the lock: their scenes take their own locks as they go, and a scene that
  // draws asks this manager for its channel while holding its own, so the two orders would cross.
  for (auto& [number, channel] : going) channel.reset();
}

// ---- lookups ----

CFrameBufferMgr::ChannelPtr CFrameBufferMgr::GetChannel(int32_t number) const {
  // The shared pointer is copied under the lock, so the channel outlives a removal by another
  // thread for as long as the caller holds it.
  std::lock_guard lock(m_lock);
  auto it = m_channels.find(number);
  return it == m_channels.end() ? nullptr : it->second;
}

// The count less one is the highest number because there are no gaps: 0 means only channel 0
// exists, -1 none at all.
int32_t CFrameBufferMgr::GetHighestChannelNumber() const {
  std::lock_guard lock(m_lock);
  return int32_t(m_channels.size()) - 1;
}

// A snapshot in number order. Callers walk it without the lock, so they can call into channels
// that take their own locks. With outputOnly, channel 0 is left out.
std::vector<CFrameBufferMgr::ChannelPtr> CFrameBufferMgr::GetChannels(bool outputOnly) const {
  std::lock_guard lock(m_lock);
  std::vector<ChannelPtr> out;
  for (const auto& [number, channel] : m_channels)
    if (!outputOnly || number >= 1) out.push_back(channel);
  return out;
}

CSceneElements* CFrameBufferMgr::GetCurrentScene() const { return GetChannelScene(m_current.load()); }

CSceneElements* CFrameBufferMgr::GetChannelScene(int32_t number) const {
  ChannelPtr channel = GetChannel(number);
  return channel ? channel->GetCurrentScene() : nullptr;
}

CSceneGraph* CFrameBufferMgr::GetCurrentSceneGraph() const {
  CSceneElements* scene = GetCurrentScene();
  return scene ? scene->GetSceneGraph() : nullptr;
}

// Below 1 no particular channel is meant, and the first board context found in number order is
// returned.
CQuonGLContext* CFrameBufferMgr::GetBoardContext(int32_t number) const {
  if (number >= 1) {
    ChannelPtr channel = GetChannel(number);
    return channel ? channel->GetBoardContext() : nullptr;
  }
  for (const ChannelPtr& channel : GetChannels(false))
    if (CQuonGLContext* context = channel->GetBoardContext()) return context;
  return nullptr;
}

CQuonGLContext* CFrameBufferMgr::GetCurrentBoardContext() const {
  const int32_t current = m_current.load();
  // Channel 0 has to be caught here: passed on, it would return the first board context of
  // whichever channel has one.
  return current == 0 ? nullptr : GetBoardContext(current);
}

// Channel 0 is not looked at, unlike in the search GetBoardContext makes for a number below 1.
bool CFrameBufferMgr::IsBoardContext(const CQuonGLContext* context) const {
  if (!context) return false;
  for (const ChannelPtr& channel : GetChannels(true))
    if (channel->GetBoardContext() == context) return true;
  return false;
}

CQuonGLContext* CFrameBufferMgr::FindBoardContextForDevice(int32_t device) const {
  std::lock_guard lock(m_lock);
  for (const auto& [number, channel] : m_channels)
    if (channel->GetBoardContext() && channel->UsesObelDevice(device)) return channel->GetBoardContext();
  return nullptr;
}

CFrameBufferMgr::ChannelPtr CFrameBufferMgr::FindChannelByBoard(int32_t slot) const {
  for (const ChannelPtr& channel : GetChannels(false))
    if (channel->GetBoardSlot() == slot) return channel;
  return nullptr;
}

// One shared bit between the channel's kind and the mask is enough for a match.
CFrameBufferMgr::ChannelPtr CFrameBufferMgr::FindChannelByKindAndBoard(int32_t boardNumber, int32_t kindMask) const {
  for (const ChannelPtr& channel : GetChannels(false))
    if ((channel->GetBoardKind() & kindMask) && channel->GetBoardIndex() == boardNumber) return channel;
  return nullptr;
}

// The result is a board slot, not a channel number. If the given slot belongs to channel 2, the
// search starts at 3 and stops at the first channel whose board interface is ready. It does not
// wrap round, so past the last one it gives -1; a negative or unknown slot starts at channel 1.
int32_t CFrameBufferMgr::NextChannelNumberForBoard(int32_t slot) const {
  const std::vector<ChannelPtr> channels = GetChannels(false);
  int32_t start = 1;
  if (slot >= 0) {
    // A live channel on slot 0 is a slot like any other.
    for (const ChannelPtr& channel : channels)
      if (channel->GetBoardSlot() == slot) {
        start = channel->GetNumber() + 1;
        break;
      }
  }
  for (const ChannelPtr& channel : channels)
    if (channel->GetNumber() >= start && channel->IsBoardInterfaceReady()) return channel->GetBoardSlot();
  return -1;
}

// The number -1 stands for the current channel.
bool CFrameBufferMgr::ChannelHasKind(int32_t kindMask, int32_t number) const {
  ChannelPtr channel = GetChannel(number == -1 ? m_current.load() : number);
  return channel && (channel->GetBoardKind() & kindMask) != 0;
}

bool CFrameBufferMgr::IsAnyChannelPlaying() const {
  for (const ChannelPtr& channel : GetChannels(false))
    if (channel->IsPlaying()) return true;
  return false;
}

IChannelView* CFrameBufferMgr::GetDocumentCanvasView() const { return Host().GetCanvasView(); }
IChannelMainFrame* CFrameBufferMgr::GetMainFrame() const { return Host().GetMainFrame(); }
IChannelDocument* CFrameBufferMgr::GetDocument() const { return Host().GetDocument(); }

// A channel's board has started on the device: it is driven from now on.
void CFrameBufferMgr::SetDeviceAssignment(int32_t device, uint32_t assignment) {
  // A device number out of range is ignored, which keeps both arrays within bounds. RemoveChannel
  // frees the device again.
  if (device < 0 || device >= kObelDevices) return;
  m_obelAssignment[size_t(device)] = assignment;
  m_obelState[size_t(device)] = kObelDriven;
}

// ---- current channel ----

void CFrameBufferMgr::SwitchCurrentChannel(int32_t number) {
  const int32_t current = m_current.load();
  if (number == current) {
    // Elements without a channel of their own take the current one's raster.
    ChannelPtr same = GetChannel(current);
    if (same) SceneDrawSettings::SetCurrentChannel(same->GetNodeChannel());
    return;
  }
  ChannelPtr old = GetChannel(current);
  ChannelPtr fresh = GetChannel(number);
  // Read before any view is attached, because the old channel receives it. With 1 on the canvas
  // and 2 in window W, a switch to 2 leaves 1 in W and 2 on the canvas.
  IChannelView* freshView = fresh ? fresh->GetView() : nullptr;
  IChannelView* canvas = Host().GetCanvasView();
  if (old) {
    if (old->IsPreviewPlaying()) Host().AbortCanvasPlayback();
    // The channel losing the canvas view takes over the window of the channel that gains it.
    old->AttachView(freshView);
    if (freshView) Host().RedrawView(freshView);
    std::lock_guard lock(m_lock);
    // Each channel's read-to-output setting is remembered as it loses the canvas;
    // ActivateCurrentScene restores it when the channel comes back.
    m_readToOutput[old.get()] = Host().GetReadToOutput();
  }
  m_current.store(number);
  SceneDrawSettings::SetCurrentChannel(fresh ? fresh->GetNodeChannel() : nullptr);
  if (fresh && canvas) {
    // The link is set from both ends, so the channel knows its view and the view its channel.
    fresh->AttachView(canvas);
    canvas->SetChannel(fresh.get());
  }
}

int32_t CFrameBufferMgr::SetCurrentChannel(int32_t number, bool notify, bool update) {
  if (notify) Host().SelectClipPort(number);
  IChannelDocument* document = Host().GetDocument();
  // Without a document or canvas view the current channel does not change. RemoveChannel and
  // MakeCurrentChannel then fall back to SwitchCurrentChannel.
  if (!document || !Host().GetCanvasView()) return -1;
  Host().SetChannelSwitchMarker(true);
  Host().SetLastOutputChannel(m_current.load());
  const bool editOnOutput = Host().GetEditOnOutput();
  // Editing on the output is off during the switch and put back near the end, so the steps between
  // run without it.
  Host().SetEditOnOutput(false);
  SwitchCurrentChannel(number);
  if (notify) document->NotifyViews(kHintSceneClosed, nullptr);
  ActivateCurrentScene(notify, update);
  if (!editOnOutput && Host().GetReadToOutput()) Host().SetReadToOutput(false);
  // When only channel 0 exists it is the one reported, whatever number was asked for. An unknown
  // number gives null, and the event below then carries 0.
  ChannelPtr channel = GetHighestChannelNumber() == 0 ? GetChannel(0) : GetChannel(number);
  if (channel && channel->IsBoardBackEnd() && !Host().IsCanvasPlaying()) {
    // For a board channel the switch counts as finished here, unless the canvas is playing;
    // otherwise the marker stays set and the last output channel stays the previous one.
    Host().SetChannelSwitchMarker(false);
    Host().SetLastOutputChannel(number);
  }
  document->NotifyViews(kHintSelection, Host().GetCanvasView());
  FireKestoEventEx(15, Variant(int32_t(channel ? number : 0)));
  Host().SetEditOnOutput(editOnOutput);
  if (channel) channel->NotifySceneChanged(nullptr);
  return 0;
}

// Fails when there is no document or canvas view, where MakeCurrentChannel still changes the
// number.
bool CFrameBufferMgr::SelectChannel(CFrameBuffer* channel, bool update) {
  int32_t number = -1;
  if (!channel || !FindChannel(channel, &number)) return false;
  return SetCurrentChannel(number, true, update) == 0;
}

bool CFrameBufferMgr::MakeCurrentChannel(CFrameBuffer* channel, bool notify) {
  int32_t number = -1;
  if (!channel || !FindChannel(channel, &number)) return false;
  // A failed full switch still moves the number and the views, so the result is true for each
  // channel the manager holds.
  if (SetCurrentChannel(number, notify, true) != 0) SwitchCurrentChannel(number);
  return true;
}

// Returns 0 only when there is no document or canvas view. With notify the document's views are
// told of the new scene; without update the time display and transport are left alone.
int32_t CFrameBufferMgr::ActivateCurrentScene(bool notify, bool update) {
  IChannelDocument* document = Host().GetDocument();
  IChannelView* canvas = Host().GetCanvasView();
  if (!document || !canvas) return 0;
  ChannelPtr channel = GetCurrentChannel();
  if (notify && channel && !channel->IsPlaying()) Host().DropUndoEventsOf(channel->GetCurrentScene());
  CSceneElements* scene = channel ? channel->GetCurrentScene() : nullptr;
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  if (channel) {
    channel->AttachView(canvas);
    canvas->SetChannel(channel.get());
  }
  if (scene && graph) {
    ChannelServices::Log("Scene", LOG_LEVEL_ROUTINE, "Activating (%s, %s) in FB %d", scene->GetName().c_str(),
                         scene->GetMessageNumber().c_str(), channel->GetNumber());
    Host().AdoptRaster(scene->GetRaster(3));
    scene->SetRaster(scene->GetRaster(2));
    document->SetPathName(scene->GetName().empty() ? std::string("Untitled") : scene->GetName());
    // The preference decides the direction: either the host takes the scene's message number, or
    // the scene is given the host's.
    if (Host().GetPreference("MSGNUM TRACKS FB", 0) != 0) Host().SetMessageNumber(scene->GetMessageNumber());
    else scene->SetMessageName(Host().GetMessageNumber());
    bool stored = false;
    {
      // The lock covers only the map lookup and is released before the host is called. A channel
      // with no entry counts as not reading to output.
      std::lock_guard lock(m_lock);
      auto it = m_readToOutput.find(channel.get());
      stored = it != m_readToOutput.end() && it->second;
    }
    if (Host().GetReadToOutput() != stored) {
      Host().SetReadToOutput(stored);
      Host().SendStatusRefresh();
    }
    if (notify) {
      if (!update) return 1;
      document->NotifyViews(kHintSceneChanged, nullptr);
      if (graph->GetSelectedCount() == 0) document->NotifyViews(kHintFirstNode, graph->GetLastNode());
    }
  }
  // A channel without a scene gets an empty one, so the time display below has a frame to show.
  if (channel && !scene) {
    channel->CreateNewScene();
    scene = channel->GetCurrentScene();
  }
  // A playing or cueing channel moves its own frame, so display and transport are not touched.
  if (!update || (channel && IsBusy(*channel))) return 1;
  if (channel && scene) {
    if (channel->IsLoopMode()) Host().SetLoopMode(*channel, true, notify);
    else Host().UpdateTimeDisplay(channel->GetCurrentFrame(), notify);
    if (!Host().IsCanvasPlaying() && !channel->IsLoopMode())
      channel->SetTransportFrame(channel->GetCurrentFrame(), true);
  }
  return 1;
}

void CFrameBufferMgr::TakeNewResolution() {
  ChannelPtr channel = GetCurrentChannel();
  if (!channel) return;
  // GetFrameRate is called for its side effect: given a scene, it stores and broadcasts that
  // scene's rate.
  if (CSceneElements* scene = channel->GetCurrentScene()) GetFrameRate(scene);
  else SetFrameRate(channel->GetRaster().frameRate);
}

bool CFrameBufferMgr::RenewBoardContext(int32_t number) {
  ChannelPtr channel = GetChannel(number);
  // The context is rebuilt only if the antialiasing setting differs from the one in use, and not
  // while the channel is at work.
  if (!channel || !channel->BoardAntialiasDiffers() || channel->IsBusy() || IsBusy(*channel)) return false;
  const bool made = channel->RecreateBoardContext();
  ActivateCurrentScene(false, true);
  return made;
}

// ---- frame rate ----

void CFrameBufferMgr::SetFrameRate(float rate) {
  // Stored before the broadcast, so a listener that asks back already gets the new rate.
  m_frameRate.store(rate);
  Host().BroadcastFrameRate(rate);
}

// Without a scene this only reads the stored rate; with one it also makes the scene's rate the
// current one and broadcasts it.
float CFrameBufferMgr::GetFrameRate(CSceneElements* scene) {
  if (!scene) return m_frameRate.load();
  const float rate = scene->GetRaster(3).frameRate;
  SetFrameRate(rate);
  return rate;
}

// ---- swapping ----

bool CFrameBufferMgr::SwapChannels(CFrameBuffer* a, CFrameBuffer* b) {
  if (!a || !b || a == b) return false;
  // The two references keep both channels alive for the whole swap, even if another thread removes
  // one.
  ChannelPtr ha = FindChannel(a, nullptr), hb = FindChannel(b, nullptr);
  if (!ha || !hb) return false;
  // Channels of different board kinds can be swapped only when both have an output scene manager.
  if ((!a->GetOutputSceneManager() || !b->GetOutputSceneManager()) && a->GetBoardKind() != b->GetBoardKind())
    return false;
  if (a->IsPlaying() || b->IsPlaying() || a->IsPreviewPlaying() || b->IsPreviewPlaying()) return false;
  if (Host().GetEditOnOutput()) return false;
  uint8_t* bufferA = a->GetReadbackBuffer(0);
  uint8_t* bufferB = b->GetReadbackBuffer(0);
  if (!bufferA || !bufferB) return false;
  // The buffers are filled crosswise and before the scenes move: a's buffer receives what b is
  // showing and b's what a is showing. Each channel later downloads its own buffer and so shows
  // the other's picture.
  b->GetOutgoingFrame(bufferA);
  a->GetOutgoingFrame(bufferB);
  a->SwapScenesWith(b);
  const bool loopA = a->IsLoopMode(), loopB = b->IsLoopMode();
  // Loop mode belongs with the scenes, so it changes sides with them.
  a->SetLoopMode(loopB);
  b->SetLoopMode(loopA);
  int32_t na = -1, nb = -1;
  FindChannel(a, &na);
  FindChannel(b, &nb);
  SwitchCurrentChannel(na);
  a->DownloadAnimation(nullptr, bufferA);
  b->DownloadAnimation(nullptr, bufferB);
  // Each channel is made current once so that its new scene is activated; a comes second and stays
  // current.
  SetCurrentChannel(nb, true, true);
  SetCurrentChannel(na, true, true);
  if (IChannelDocument* document = Host().GetDocument()) document->NotifyViews(kHintSceneTreeRefresh, nullptr);
  return true;
}

bool CFrameBufferMgr::SwapChannelsByNumber(int32_t a, int32_t b) {
  if (Host().IsOffline()) return false;
  // A number without a channel gives a null pointer, which SwapChannels refuses.
  ChannelPtr ca = GetChannel(a), cb = GetChannel(b);
  return SwapChannels(ca.get(), cb.get());
}

// ---- synchronised play ----

std::shared_ptr<ISyncPlay> CFrameBufferMgr::SyncPlayChannels1To5() {
  const int32_t numbers[] = {1, 2, 3, 4, 5};
  return SyncPlayChannels(5, numbers, true);
}

// One busy channel calls off the whole play before anything is created. The caller owns the
// returned play; null means it was not started.
std::shared_ptr<ISyncPlay> CFrameBufferMgr::SyncPlayChannels(int32_t count, const int32_t* numbers, bool flag) {
  if (count <= 0 || !numbers) return nullptr;
  std::vector<ChannelPtr> held;
  std::vector<CFrameBuffer*> channels;
  for (int32_t i = 0; i < count; ++i) {
    ChannelPtr channel = GetChannel(numbers[i]);
    if (channel && IsBusy(*channel)) return nullptr;
    // A missing channel stays in the list as null, so positions still match the numbers given. The
    // held references keep the channels alive until the play has started.
    held.push_back(channel);
    channels.push_back(channel.get());
  }
  std::shared_ptr<ISyncPlay> play = Host().CreateSyncPlay(channels, 0, flag);
  if (!play) return nullptr;
  play->SetPrompt(Host().GetPreference("PROMPT_TO_PLAY", 0) == 1);
  play->Start();
  return play;
}

// ---- view windows ----

void CFrameBufferMgr::SetDisplayAllChannels(bool on) {
  // The placements are saved first, while the windows that have them still exist.
  if (!on) SaveChannelViewPlacements();
  for (const ChannelPtr& channel : GetChannels(true)) {
    IChannelView* view = channel->GetView();
    if (on && !view) {
      // If the host makes no view the channel stays without one, and the placing below does
      // nothing.
      if (IChannelView* made = Host().CreateChannelView(*channel)) channel->CreateView(made);
      PlaceChannelView(channel.get());
    } else if (!on && view && !view->IsCanvasView()) {
      channel->DetachView();
    }
  }
  m_displayAll.store(on);
}

void CFrameBufferMgr::SaveChannelViewPlacements() {
  for (const ChannelPtr& channel : GetChannels(true)) {
    IChannelView* view = channel->GetView();
    if (!view) continue;
    if (Host().GetMainFrame()) {
      // The channel on the canvas has no frame of its own and stores an empty rectangle, which
      // PlaceView takes as a sign to use another channel's placement.
      const RECT rect = view->IsCanvasView() ? RECT{} : Host().GetViewFrameRect(view);
      Host().PersistPanePlacement(ViewSection(channel->GetNumber()), rect);
    }
    Host().SavePreviewClonePlacement(view);
  }
}

void CFrameBufferMgr::PlaceChannelView(CFrameBuffer* channel) {
  if (!channel) return;
  // The current number is passed along because its stored placement is the fallback.
  PlaceView(*channel, m_current.load());
}

void CFrameBufferMgr::PlaceView(CFrameBuffer& channel, int32_t currentOnEntry) {
  IChannelView* view = channel.GetView();
  if (!view || !Host().GetMainFrame() || view->IsCanvasView()) return;
  RECT rect{};
  // A stored rectangle is fitted to the main window and used. An empty one, left by a channel that
  // was on the canvas, is replaced by the placement of the channel current on entry.
  if (Host().ReadPanePlacement(ViewSection(channel.GetNumber()), &rect)) {
    if (IsEmpty(rect)) {
      if (!Host().ReadPanePlacement(ViewSection(currentOnEntry), &rect)) return;
    } else {
      rect = Host().FitToMainClient(rect);
      if (IsEmpty(rect)) return;
    }
  } else {
    // With nothing stored, the current channel's placement is borrowed only when the highest
    // number is 2; otherwise the window stays where the host put it.
    if (GetHighestChannelNumber() != 2) return;
    if (!Host().ReadPanePlacement(ViewSection(currentOnEntry), &rect)) return;
  }
  Host().MoveViewFrame(view, rect);
}

void CFrameBufferMgr::DetachAllViews() {
  for (const ChannelPtr& channel : GetChannels(false)) channel->DetachView();
}

// ---- default cut transitions ----

void CFrameBufferMgr::LoadCutEffects(bool apply, int32_t count) {
  // Works both ways: with apply the stored defaults go from the registry to channels 1 to count,
  // without it the current channel's defaults are written to the registry.
  ICutEffectStore* effects = Host().GetCutEffects();
  if (apply) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kCutEffectsKey, &key, &disposition) != LONG(ERROR_SUCCESS)) return;
    // A key that was only just created holds no settings, so there is nothing to apply.
    if (disposition == REG_CREATED_NEW_KEY) {
      RegCloseKey(key);
      return;
    }
    Host().ShowSplashStatus("Reading default effect settings from registry");
    // A count of -1 means one channel for each board found.
    if (count == -1) count = m_boardCount;
    const bool madeCurrent = Host().MakeCanvasContextCurrent(true);
    for (bool out : {true, false}) {
      std::string name;
      // A missing or overlong name skips only its own side; the other is still applied.
      if (!ReadEffectName(key, out ? "EFFECT OUT" : "EFFECT IN", &name)) continue;
      char status[320];
      std::snprintf(status, sizeof status, out ? "Setting Effect Out To %s" : "Setting Effect In To %s", name.c_str());
      Host().ShowSplashStatus(status);
      for (int32_t n = 1; n <= count; ++n) {
        ChannelPtr channel = GetChannel(n);
        if (!channel || !effects) continue;
        // The effect is set before its parameters are read, since they are the parameters of that
        // effect.
        effects->SetCutEffect(*channel, out, name);
        effects->ReadParameters(*channel, out, key, out ? "OUT" : "IN");
      }
    }
    // Released only if it was made current here, so a context the caller had stays current.
    if (madeCurrent) Host().MakeCanvasContextCurrent(false);
    Host().ShowSplashStatus("");
    RegCloseKey(key);
    return;
  }
  ChannelPtr channel = GetCurrentChannel();
  if (!channel) return;
  // The old tree is deleted first, so parameters of an effect no longer chosen do not stay behind.
  RegDeleteTree(HKEY_CURRENT_USER, kCutEffectsKey);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kCutEffectsKey, &key) != LONG(ERROR_SUCCESS)) return;
  for (bool out : {false, true}) {
    std::string name = effects ? effects->GetCutEffectName(*channel, out) : std::string();
    // An empty name is stored as "None", so both values are there at the next load; no parameters
    // are written for it.
    if (name.empty()) name = "None";
    RegSetString(key, out ? "EFFECT OUT" : "EFFECT IN", name);
    if (name != "None" && effects) effects->WriteParameters(*channel, out, key, out ? "OUT" : "IN");
  }
  RegCloseKey(key);
}

// ---- boards, erase and pauses ----

bool CFrameBufferMgr::InitializeBoards(const BoardConfigRecord& boardSetup) {
  bool all = true;
  for (const ChannelPtr& channel : GetChannels(true)) {
    char status[64];
    // The board index counts from 0 and is shown from 1.
    std::snprintf(status, sizeof status, "Initializing %s Board %d", channel->IsHighDefinition() ? "HD" : "SD",
                  channel->GetBoardIndex() + 1);
    Host().ShowSplashStatus(status);
    // A board that fails does not stop the rest; the result is true only if all accepted their
    // settings.
    if (!channel->ApplyBoardSettings(boardSetup)) all = false;
  }
  Host().ShowSplashStatus("Board Load Complete");
  return all;
}

void CFrameBufferMgr::EraseAllChannels() {
  // The playlist stops first, so it cannot play a new item onto a channel just erased.
  Host().StopPlaylist();
  for (const ChannelPtr& channel : GetChannels(true)) {
    channel->Erase();
    Host().ChannelErased(*channel);
  }
}

bool CFrameBufferMgr::ReleaseKeyPause() {
  // Without a main frame the preference is not read and mode 1 applies.
  const int32_t mode = Host().GetMainFrame() ? Host().GetPreference("PAUSE RELEASE", 1) : 1;
  switch (mode) {
    case 1:
    // Modes 1 and 2 release only the current channel, which is told which of the two applies.
    case 2: {
      ChannelPtr channel = GetCurrentChannel();
      return channel && channel->ReleaseKeyPause(mode);
    }
    // Mode 3 releases all output channels in the manner of mode 2. The loop does not stop at the
    // first success, so none is left paused because an earlier one was released.
    case 3: {
      bool any = false;
      for (const ChannelPtr& channel : GetChannels(true))
        if (channel->ReleaseKeyPause(2)) any = true;
      return any;
    }
    default:
      return false;
  }
}

void CFrameBufferMgr::ApplyRenderModeToAllScenes() {
  // Channel 0 is included, so scenes that are not on an output change mode too.
  for (const ChannelPtr& channel : GetChannels(false)) Host().ApplyRenderMode(*channel);
}

bool CFrameBufferMgr::ShowVideoCaptureDialog() {
  // At least channel 1 must exist, because channel 0 alone is not an output.
  if (GetHighestChannelNumber() < 1) {
    AskUser("No sources available for video capture channel", "Kesto", MB_OK);
    return false;
  }
  Host().ShowVideoCaptureDialog();
  return true;
}

void CFrameBufferMgr::ForEachChannel(int32_t flag) const {
  (void)flag;
  std::lock_guard lock(m_lock);
  for (const auto& entry : m_channels) (void)entry;
}

}  // namespace kesto
