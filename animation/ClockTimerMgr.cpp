/*
 * Draws the clocks of board channels from a thread of their own. A wake sets an event, and the
 * thread runs one render pass: it refreshes the clock lists if the scene on air changed, compiles
 * a display list per channel with clocks, and plays them as a still animation or, while a clock
 * animates, as a stream. Other threads meet a pass at the manager's mutex (Hold, RemoveChannel)
 * and at each list's own lock. The maps g_lists and g_managers are shared by the managers and the
 * clock host, which looks up there which thread draws a clock.
 */
#include "animation/ClockTimerMgr.h"

#include <GL/gl.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "gl_resources/contexts/QuonGLContext.h"
#include "playout/FrameBuffer.h"
#include "platform/Worker.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Indexed by output number, 1 or 2, so slot 0 stays unused. The flags are shared by the managers
// of the process.
std::atomic<bool> g_drawnLast[3];

std::mutex g_listsLock;
std::map<CFrameBuffer*, std::shared_ptr<CClockTimerList>> g_lists;

// Which manager draws the clocks of a channel, by the channel the clocks know.
std::mutex g_managersLock;
std::map<const INodeChannel*, CClockTimerMgr*> g_managers;

ChannelClockHost g_channelClockHost;

constexpr DWORD kIdleWaitMs = 100;
constexpr int kHighestNice = -10;  // what the highest thread priority asks of the kernel
// A streamed run is waited for in slices of this length, so a stop is looked for between slices
// rather than at the end of the run.
constexpr DWORD kPlayedSliceMs = 16;
constexpr int kStreamListsPerField = 2;
constexpr int kBoardModeReady = 1;
constexpr int kBoardModeNotReady = 99;

// The address keeps the names of two live managers apart; a shared name would make them share one
// event or mutex.
std::string NamedFor(const char* kind, const void* self) {
  char name[48];
  std::snprintf(name, sizeof name, "%s %lX", kind, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(self)));
  return name;
}

void SetDrawnLast(int output, bool drawn) {
  if (output >= 1 && output <= 2) g_drawnLast[output].store(drawn);
}

CSceneGraph* ActiveGraph(CFrameBuffer* channel) {
  CSceneElements* scene = channel->GetOutputActiveScene();
  return scene ? scene->GetSceneGraph() : nullptr;
}

std::unique_ptr<IClockManager> MakeChannelClockManager(CFrameBuffer* channel) {
  return std::make_unique<CClockTimerMgr>(channel);
}

// The board context current on this thread for one pass, inside the context's lock; released again
// before the lock is given up, since a context is current on one thread at a time.
class BoardPassScope {
public:
  // A null context turns the whole scope into a no-op. The lock comes before MakeCurrent, and the
  // destructor undoes the two in reverse.
  explicit BoardPassScope(CQuonGLContext* context) : m_context(context) {
    if (!m_context) return;
    m_context->LockContext();
    m_board = GL(kQuonDevice);
    if (m_board) m_board->MakeCurrent(m_context->GetContextHandle(), nullptr);
  }
  ~BoardPassScope() {
    if (!m_context) return;
    if (m_board) m_board->MakeCurrent(nullptr, nullptr);
    m_context->UnlockContext();
  }
  BoardPassScope(const BoardPassScope&) = delete;
  BoardPassScope& operator=(const BoardPassScope&) = delete;

private:
  CQuonGLContext* m_context = nullptr;
  CGL* m_board = nullptr;
};

}  // namespace

bool ClockLayerDrawnLast(int output) { return output >= 1 && output <= 2 && g_drawnLast[output].load(); }

// ---- clock lists -----------------------------------------------------------------------------------

CClockTimerList::~CClockTimerList() { delete m_pending.exchange(nullptr); }

// The member set is replaced before the list is handed over, so Holds already answers for the new
// nodes while the render thread may still be drawing the old ones. A null list is published as an
// empty one, because a null m_pending means that nothing is waiting and the old clocks would stay.
void CClockTimerList::Publish(std::unique_ptr<ClockNodeList> list) {
  std::set<const CNode*> members;
  if (list) members.insert(list->begin(), list->end());
  {
    std::lock_guard hold(m_membersLock);
    m_members = std::move(members);
  }
  delete m_pending.exchange(list ? list.release() : new ClockNodeList);
}

// The first load avoids the lock on passes with nothing pending. The caller must not hold Lock(),
// since this tries the same non-recursive mutex. The exchange reads the slot again because a newer
// list may have replaced the one seen first.
void CClockTimerList::TakePending() {
  if (m_pending.load() == nullptr) return;
  std::unique_lock hold(m_lock, std::try_to_lock);
  if (!hold.owns_lock()) return;  // the next pass takes it
  if (ClockNodeList* taken = m_pending.exchange(nullptr)) m_current.reset(taken);
}

void CClockTimerList::Remove(const CNode* node) {
  if (!node) return;
  {
    std::lock_guard members(m_membersLock);
    m_members.erase(node);
  }
  std::lock_guard hold(m_lock);
  auto drop = [node](ClockNodeList& list) { list.erase(std::remove(list.begin(), list.end(), node), list.end()); };
  drop(*m_current);
  // The pending list is taken out of its slot while it is edited, so Publish cannot delete it at
  // the same time. It goes back only if the slot is still empty.
  ClockNodeList* pending = m_pending.exchange(nullptr);
  if (!pending) return;
  drop(*pending);
  ClockNodeList* expected = nullptr;
  if (!m_pending.compare_exchange_strong(expected, pending)) delete pending;  // a newer list came meanwhile
}

bool CClockTimerList::Holds(const CNode* node) const {
  std::lock_guard hold(m_membersLock);
  return m_members.count(node) != 0;
}

// The shared pointer lets a pass keep using a list after ForgetClockTimerList has dropped it from
// the map. A lookup creates a missing list, so only a null channel gives null.
std::shared_ptr<CClockTimerList> ClockTimerListOf(CFrameBuffer* channel) {
  if (!channel) return nullptr;
  std::lock_guard hold(g_listsLock);
  auto& list = g_lists[channel];
  if (!list) list = std::make_shared<CClockTimerList>();
  return list;
}

void ForgetClockTimerList(CFrameBuffer* channel) {
  // Declared before the lock guard so that it is destroyed after it: if this was the last
  // reference, the list is deleted with g_listsLock already free.
  std::shared_ptr<CClockTimerList> gone;
  std::lock_guard hold(g_listsLock);
  auto found = g_lists.find(channel);
  if (found == g_lists.end()) return;
  gone = std::move(found->second);
  g_lists.erase(found);
}

// ---- channel list ----------------------------------------------------------------------------------

bool CFBList::Contains(CFrameBuffer* channel) const {
  return std::find(m_entries.begin(), m_entries.end(), channel) != m_entries.end();
}

void CFBList::DetachAll() { m_entries.clear(); }

// ---- manager ---------------------------------------------------------------------------------------

CClockTimerMgr::CClockTimerMgr(CFrameBuffer* channel) : m_channels(channel) {
  // Both events are auto-reset and start unset, and the mutex starts unowned. They must exist
  // before the thread starts, because it waits on them at once.
  m_kill = CreateEventA(nullptr, FALSE, FALSE, NamedFor("Kill", this).c_str());
  m_render = CreateEventA(nullptr, FALSE, FALSE, NamedFor("Render", this).c_str());
  m_mutex = CreateMutexA(nullptr, FALSE, NamedFor("Mutex", this).c_str());
  AddChannel(channel);
  m_thread = CreateWorkerThread([this] { return ThreadProc(); }, false, THREAD_PRIORITY_HIGHEST);
}

// The thread is stopped first because a pass uses the lists and handles released below. Removing
// the manager from g_managers keeps the clock host from finding it afterwards.
CClockTimerMgr::~CClockTimerMgr() {
  StopThread();
  {
    std::lock_guard hold(g_managersLock);
    for (auto it = g_managers.begin(); it != g_managers.end();) it = it->second == this ? g_managers.erase(it) : std::next(it);
  }
  {
    std::lock_guard hold(m_channelsLock);
    for (CFrameBuffer* channel : m_channels.Entries()) ForgetClockTimerList(channel);
    m_channels.DetachAll();
  }
  for (HANDLE handle : {m_kill, m_render, m_mutex})
    if (handle) CloseHandle(handle);
}

// Does nothing once m_thread is null, so the destructor may call it again after RemoveChannel has
// stopped the thread for the last channel.
void CClockTimerMgr::StopThread() {
  if (!m_thread) return;
  SetEvent(m_kill);
  if (WaitForSingleObject(m_thread, kStopLimitMs) != WAIT_OBJECT_0) {
    // A thread cannot be killed safely: it is left to end on its own and its handle kept.
    ChannelServices::Log("Clocks", 1, "The clock render thread did not stop within %u ms", unsigned(kStopLimitMs));
    return;
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
}

bool CClockTimerMgr::ThreadRunning() const { return m_thread && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT; }

// Adding a channel twice succeeds without counting it again, so one RemoveChannel undoes it.
// m_channelsLock is let go before g_managersLock is taken, since the clock host takes them in the
// opposite order through Draws.
bool CClockTimerMgr::AddChannel(CFrameBuffer* channel) {
  if (!channel) return false;
  {
    std::lock_guard hold(m_channelsLock);
    if (m_channels.Contains(channel)) return true;
    m_channels.Entries().push_back(channel);
  }
  m_refCount.fetch_add(1);
  ClockTimerListOf(channel);
  std::lock_guard managers(g_managersLock);
  g_managers[channel->GetNodeChannel()] = this;
  return true;
}

bool CClockTimerMgr::RemoveChannel(CFrameBuffer* channel) {
  {
    std::lock_guard hold(m_channelsLock);
    if (!m_channels.Contains(channel)) return false;
    auto& entries = m_channels.Entries();
    entries.erase(std::remove(entries.begin(), entries.end(), channel), entries.end());
  }
  {
    std::lock_guard managers(g_managersLock);
    auto found = g_managers.find(channel->GetNodeChannel());
    // The entry is erased only if it still points here; another manager may have added the channel
    // since and overwritten it.
    if (found != g_managers.end() && found->second == this) g_managers.erase(found);
  }
  // A pass under way finishes before the channel's list goes.
  WaitForSingleObject(m_mutex, INFINITE);
  ForgetClockTimerList(channel);
  ReleaseMutex(m_mutex);
  // fetch_sub returns the old count: with two channels 2 - 1 = 1 and the thread stays, with one 1
  // - 1 = 0 and it is stopped. The mutex is already released here, as a pass waiting for it could
  // not end otherwise.
  if (m_refCount.fetch_sub(1) - 1 < 1) StopThread();
  return true;
}

// Returns a copy, so callers can walk the channels and take other locks without holding
// m_channelsLock.
std::vector<CFrameBuffer*> CClockTimerMgr::Channels() const {
  std::lock_guard hold(m_channelsLock);
  return m_channels.Entries();
}

// Asks the member set and not the list being drawn, so the answer does not wait for a pass to end.
bool CClockTimerMgr::Draws(const INodeChannel* channel, const CNode* node) const {
  for (CFrameBuffer* entry : Channels()) {
    if (entry->GetNodeChannel() != channel) continue;
    std::shared_ptr<CClockTimerList> list = ClockTimerListOf(entry);
    return list && list->Holds(node);
  }
  return false;
}

// The event is auto-reset, so several signals before the thread wakes merge into one pass.
void CClockTimerMgr::Signal() {
  SetEvent(m_render);
  Sleep(0);
}

// The mutex belongs to the calling thread, so the same thread must release it. Holds nest: two in
// a row count 1 and 2 and only the first drops the animation; the releases count 1 and 0 and only
// the last wakes the thread. A release by another thread fails and leaves the count alone.
void CClockTimerMgr::Hold(bool on, bool releaseAnimation) {
  if (on) {
    WaitForSingleObject(m_mutex, INFINITE);
    if (m_holdCount.fetch_add(1) + 1 == 1 && releaseAnimation) ReleaseBoardAnimation(false);
    return;
  }
  if (!ReleaseMutex(m_mutex)) return;  // not held by this thread
  if (m_holdCount.fetch_sub(1) - 1 == 0 && releaseAnimation) Signal();
}

// The animation is destroyed with the board context current. A context that is already current, as
// inside a BoardPassScope, is left so; pass false for lockContext there, because the scope holds
// the lock.
void CClockTimerMgr::ReleaseBoardAnimation(bool lockContext) {
  if (!m_boardAnim) return;
  std::vector<CFrameBuffer*> channels = Channels();
  CQuonGLContext* context = channels.empty() ? nullptr : channels.front()->GetBoardContext();
  CGL* board = GL(kQuonDevice);
  const bool wasCurrent = context && context->IsCurrent();
  if (context && lockContext) context->LockContext();
  if (context && !wasCurrent && board) board->MakeCurrent(context->GetContextHandle(), nullptr);
  m_boardAnim.reset();
  if (context && !wasCurrent && board) board->MakeCurrent(nullptr, nullptr);
  if (context && lockContext) context->UnlockContext();
}

void CClockTimerMgr::StopAllTimers() {
  for (CFrameBuffer* channel : Channels()) {
    std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel);
    if (!list) continue;
    // Must come before the lock below, as TakePending tries that same mutex. For the same reason
    // no caller may hold a list's lock.
    list->TakePending();
    std::lock_guard hold(list->Lock());
    for (CNode* node : *list->Current())
      if (CClockTimer* clock = CClockTimer::AsClockTimer(node)) clock->Expire(0);
  }
}

// Turns a zero-based index into an output number from 1 to 2: index 0 gives 1, index 1 gives 2,
// and index 3 gives 4, clamped to 2.
int CClockTimerMgr::OutputIndexOf(CFrameBuffer* channel) const {
  const int own = channel->GetBoardIndex() + 1;
  const int mapped = channel->GetBoardSlot() + 1;
  return std::clamp(m_useOutputIndex ? own : mapped, 1, 2);
}

DWORD CClockTimerMgr::ThreadProc() {
  // The highest priority is asked for at the start; without the right to raise it the thread runs on.
  errno = 0;
  // getpriority may return -1 as a real nice value, so only errno, cleared beforehand, tells a
  // failure apart.
  const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  if (errno == 0 && nice > kHighestNice)
    ChannelServices::Log("Clocks", 1, "The clock render thread was refused its raised priority (nice %d)", nice);
  // The constructor adds its channel before starting the thread, so this loop waits only if that
  // channel was null.
  while (m_refCount.load() < 1)
    if (WaitForSingleObject(m_kill, kIdleWaitMs) != WAIT_TIMEOUT) return 0;
  const HANDLE waits[2] = {m_render, m_kill};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // Only the render event leads to a pass; the kill event or a failed wait ends the loop.
    if (woke != WAIT_OBJECT_0) break;
    RenderPass();
  }
  std::vector<CFrameBuffer*> channels = Channels();
  if (m_boardAnim && !channels.empty()) {
    BoardPassScope scope(channels.front()->GetBoardContext());
    ReleaseBoardAnimation(false);
  }
  m_boardAnim.reset();
  return 0;
}

// The board plays a streamed run by itself; waiting for its end gives way to a stop.
bool CClockTimerMgr::WaitPlayed(CAnimation& animation) {
  while (!animation.Wait(kPlayedSliceMs))
    if (WaitForSingleObject(m_kill, 0) == WAIT_OBJECT_0) {
      SetEvent(m_kill);  // the thread loop still has to see it
      return false;
    }
  return true;
}

void CClockTimerMgr::RenderPass() {
  CGL* board = GL(kQuonDevice);
  if (!board) return;
  std::vector<CFrameBuffer*> channels = Channels();
  if (channels.empty()) return;
  CQuonGLContext* context = channels.front()->GetBoardContext();
  if (!context || !context->GetContextHandle()) return;
  // Clocks of a scene put on air since the last pass, or of one taken off, change hands here,
  // before the pass takes its mutex (the walk takes the scene's render lock).
  bool refill = m_refill.exchange(false);
  for (CFrameBuffer* channel : channels) {
    // The guard ends with each turn of the loop, which matters because RefillOnAirClocks locks
    // m_refillLock itself.
    std::lock_guard published(m_refillLock);
    auto found = m_publishedScene.find(channel);
    const void* onAir = ActiveGraph(channel);
    // A channel not yet published needs a refill only if it has a scene. With scene A published
    // and nothing on air now, A differs from null, and the refill publishes an empty list.
    if (found != m_publishedScene.end() ? found->second != onAir : onAir != nullptr) refill = true;
  }
  if (refill && IsHeld()) m_refill.store(true);  // a scene is being read: after the hold
  else if (refill) RefillOnAirClocks();
  if (WaitForSingleObject(m_mutex, INFINITE) == WAIT_FAILED) return;
  // Releases the mutex on each return below. Being declared before the board scopes, it is
  // destroyed after them, so the context is given up first.
  struct MutexRelease {
    HANDLE mutex;
    ~MutexRelease() { ReleaseMutex(mutex); }
  } release{m_mutex};

  const bool interlaced = board->Interlaced();
  const bool sceneReady = channels.front()->IsSceneReady(ActiveGraph(channels.front()));
  // Filled in the order of channels, so lists[i] belongs to channels[i] in the drawing loop.
  std::vector<std::shared_ptr<CClockTimerList>> lists;
  int counted = 0;
  bool animating = false, shown = false;
  for (CFrameBuffer* channel : channels) {
    std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel);
    lists.push_back(list);
    list->TakePending();
    std::lock_guard hold(list->Lock());
    for (CNode* node : *list->Current()) {
      CClockTimer* clock = CClockTimer::AsClockTimer(node);
      if (!clock) continue;
      ++counted;
      node->AllocFieldCache(false);
      animating = animating || clock->IsAnimating();
      shown = shown || clock->IsShown();
    }
  }

  // Nothing to show, clear or release: the board context is left alone (the common case of a frame).
  if (!shown && !ClockLayerDrawnLast(1) && !ClockLayerDrawnLast(2) && !m_boardAnim) {
    m_passes.fetch_add(1);
    return;
  }
  std::unique_ptr<CStreamAnimation> stream;
  std::vector<VlmPair> pairs;
  {
    BoardPassScope scope(context);
    // With no clocks left there is nothing to draw even as an empty layer, so clearing the flags
    // leads to the release below. Clocks that exist but are hidden keep the flags and get one more
    // pass that sends an empty list.
    if (counted == 0) SetDrawnLast(1, false), SetDrawnLast(2, false);
    if (!shown && !ClockLayerDrawnLast(1) && !ClockLayerDrawnLast(2)) {
      ReleaseBoardAnimation(false);
      m_passes.fetch_add(1);
      return;
    }
    const int outputs = std::max(1, context->GetBoardCount());
    if (animating) {
      ReleaseBoardAnimation(false);
      stream = std::make_unique<CStreamAnimation>(channels.front()->GetFrameRate(), interlaced, kStreamListsPerField,
                                                   outputs, nullptr);
      stream->SetStopEvent(m_kill);
    } else if (m_boardAnim) {
      m_boardAnim->DeleteFields(board);
    } else {
      m_boardAnim = std::make_unique<CVlmAnimation>(1, outputs);
      if (!m_boardAnim->Create(sceneReady ? kBoardModeReady : kBoardModeNotReady, board)) {
        ReleaseBoardAnimation(false);
        return;
      }
    }
    bool again = true;
    // Each turn compiles one field. A stream goes on while a clock still animates after being
    // drawn and ends when AddFields fails; a still animation leaves after the first turn.
    while (again) {
      again = false;
      pairs.clear();
      for (size_t i = 0; i < channels.size(); ++i) {
        CFrameBuffer* channel = channels[i];
        CClockTimerList& list = *lists[i];
        list.TakePending();
        const int output = OutputIndexOf(channel);
        std::lock_guard hold(list.Lock());
        if (list.Current()->empty()) {
          SetDrawnLast(output, false);
          continue;
        }
        const uint32_t id = stream ? stream->ListIdFor(output, board) : board->GenLists(1);
        if (id == 0) continue;
        board->NewList(id, GL_COMPILE);
        // Recorded into the list. With a ready scene the clock is weighted by the alpha already
        // there and added: source 0.8, destination 0.2 and its alpha 0.5 give 0.4 + 0.2 = 0.6.
        // Otherwise it is laid over by its own alpha: source 0.8 at alpha 0.25 over 0.4 gives 0.2
        // + 0.3 = 0.5.
        if (sceneReady)
          board->BlendFunc(GL_DST_ALPHA, GL_ONE);
        else
          board->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        board->Enable(GL_BLEND, nullptr);
        bool drew = false;
        for (CNode* node : *list.Current()) {
          CClockTimer* clock = CClockTimer::AsClockTimer(node);
          if (!clock) continue;
          // DrawOnBoard stands left of the || so that each clock is drawn; the other way round,
          // the first success would skip the rest.
          drew = clock->DrawOnBoard() == 0 || drew;
          again = again || clock->IsAnimating();
        }
        board->EndList();
        // An output drawn on last time gets its list even when nothing was drawn now, which
        // replaces the old clocks with an empty layer. The flag is therefore updated only after
        // this test.
        if (drew || ClockLayerDrawnLast(output)) {
          pairs.push_back({uint32_t(output), id});
          if (!stream) m_boardAnim->AddRun(id, 1);
        } else if (!stream) {
          board->DeleteLists(id, 1);
        }
        SetDrawnLast(output, drew);
      }
      if (!stream) break;
      if (!pairs.empty() && !stream->AddFields(int(pairs.size()), pairs.data(), board)) again = false;
    }
    if (!stream && !pairs.empty()) {
      m_boardAnim->AddField(int(pairs.size()), pairs.data(), board, true);
      m_boardAnim->AddField(int(pairs.size()), pairs.data(), board, true);
    }
  }

  BoardPassScope scope(context);
  if (stream) {
    if (!stream->Stopped() && stream->Play(board)) WaitPlayed(*stream);
    // Destroyed here, while the scope still has the board context current.
    stream.reset();
  } else if (!pairs.empty()) {
    m_boardAnim->ClearChain(-1);
    m_boardAnim->SetPlayFlag(true);
    if (!m_boardAnim->Play(board)) {
      SetDrawnLast(1, false);
      SetDrawnLast(2, false);
      StopAllTimers();
    }
  }
  m_passes.fetch_add(1);
}

void CClockTimerMgr::RequestRefill(const CNode* node) {
  if (!node) return;
  for (CFrameBuffer* channel : Channels())
    if (CSceneGraph* graph = ActiveGraph(channel); graph && static_cast<const INodeScene*>(graph) == node->GetScene()) {
      m_refill.store(true);
      return;
    }
}

// The scene's render lock covers only the walk and is free again before the list is published.
// Recording the graph, null included, keeps the next pass from refilling for the same scene.
void CClockTimerMgr::RefillOnAirClocks() {
  for (CFrameBuffer* channel : Channels()) {
    CSceneGraph* graph = ActiveGraph(channel);
    auto clocks = std::make_unique<ClockNodeList>();
    if (graph) {
      std::lock_guard lock(graph->RenderLock());
      for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
        if (CClockTimer::AsClockTimer(node)) clocks->push_back(node);
    }
    if (std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel)) list->Publish(std::move(clocks));
    std::lock_guard published(m_refillLock);
    m_publishedScene[channel] = graph;
  }
}

// ---- host and installation -------------------------------------------------------------------------

bool ChannelClockHost::HasRenderThread(const CClockTimer& clock) const {
  const INodeChannel* channel = clock.GetFrameBuffer();
  if (!channel || !clock.node) return false;
  // Held across Draws, so the manager cannot be destroyed meanwhile: its destructor needs this
  // lock to remove its entries.
  std::lock_guard hold(g_managersLock);
  auto found = g_managers.find(channel);
  return found != g_managers.end() && found->second->Draws(channel, clock.node);
}

void ChannelClockHost::WakeRenderThread(CClockTimer& clock) {
  const INodeChannel* channel = clock.GetFrameBuffer();
  if (!channel) return;
  std::lock_guard hold(g_managersLock);
  auto found = g_managers.find(channel);
  if (found == g_managers.end()) return;
  // A clock the thread does not draw yet hands itself over at its first change on air.
  if (clock.node && !found->second->Draws(channel, clock.node)) found->second->RequestRefill(clock.node);
  // Signalled after RequestRefill, so the pass this wakes finds the refill flag set.
  found->second->Signal();
}

// Goes through the lists of all channels, as removing an absent node changes nothing. They are
// copied first because Remove can wait for a pass, and holding g_listsLock that long would block
// ClockTimerListOf.
void ChannelClockHost::ClockGone(CClockTimer& clock) {
  if (!clock.node) return;
  std::vector<std::shared_ptr<CClockTimerList>> lists;
  {
    std::lock_guard hold(g_listsLock);
    for (auto& [channel, list] : g_lists) lists.push_back(list);
  }
  for (auto& list : lists) list->Remove(clock.node);
}

// The host is a static object, so the pointer stays valid while clocks use it. Managers already in
// g_managers are not touched here.
void InstallClockRenderThread(bool on) {
  ChannelServices::SetClockManagerMaker(on ? &MakeChannelClockManager : nullptr);
  CClockTimer::SetHost(on ? &g_channelClockHost : nullptr);
}

}  // namespace kesto
