/*
 * Plays a group of frame buffer channels in step, and draws single frames of a group on a canvas.
 * Start attaches and cues the channels; a cued channel enters ChannelCued, which gives a semaphore
 * unit back and holds it at the play event. RunGate, on its own thread or through Go, collects one
 * unit per element, then sets the play event and switches the mixer inputs. The stop event and the
 * channels' abort flags break off the waits on both sides. CSyncXfer works apart from this: Setup
 * fixes the drawing order that ShowFrame follows.
 */
#include "devices/mixers/SyncPlay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "devices/mixers/SDMixerLib.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

// The longest single wait in the polling loops, so an abort, a waiting message or the Escape key
// is noticed within about 16 ms.
constexpr DWORD kSliceMs = 16;
std::atomic<uint32_t> g_nextId{1};

// Windows opens an existing object when a name is already in use, so the id keeps the groups'
// events apart. It prints in hexadecimal: id 26 gives "Sync 1A Stop".
std::string ObjectName(uint32_t id, const char* what) {
  char name[64];
  std::snprintf(name, sizeof name, "Sync %X %s", id, what);
  return name;
}

DWORD ElapsedSince(std::chrono::steady_clock::time_point start) {
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Without a message hub the answer is false, and the waits below then neither dispatch messages
// nor look at the Escape key.
bool OnUserInterfaceThread() {
  MessageHub* hub = GetMessageHub();
  return hub && hub->IsHubThread();
}

}  // namespace

// ---- CSyncPlay ----

std::shared_ptr<CSyncPlay> CSyncPlay::Create(const std::vector<CFrameBuffer*>& channels, HANDLE completion,
                                             bool owner) {
  std::vector<CSyncData> elements;
  for (CFrameBuffer* channel : channels) elements.emplace_back(channel, 0, 0);
  return Create(elements, completion, owner);
}

std::shared_ptr<CSyncPlay> CSyncPlay::Create(const std::vector<CSyncData>& elements, HANDLE completion, bool owner) {
  return std::shared_ptr<CSyncPlay>(new CSyncPlay(elements, completion, owner));
}

CSyncPlay::CSyncPlay(std::vector<CSyncData> elements, HANDLE completion, bool owner)
    : m_elements(std::move(elements)), m_startThread(owner), m_selfOwned(owner), m_id(g_nextId.fetch_add(1)) {
  m_sleep = [](DWORD milliseconds) { Sleep(milliseconds); };
  m_mixer = &CSyncPlay::StartOnMixer;
  // Elements may have no channel; only those with one can report a cue, so Ready is measured
  // against this count and not the list's size.
  for (const CSyncData& element : m_elements) m_present += element.channel ? 1 : 0;
  CreateSyncObjects(completion);
}

void CSyncPlay::CreateSyncObjects(HANDLE completion) {
  const LONG count = LONG(m_elements.size());
  // The semaphore starts full with one unit per element. An element without a channel takes none,
  // so its unit stays free for the gate.
  if (count > 0) m_semaphore = CreateSemaphore(nullptr, count, count, ObjectName(m_id, "Semaphore").c_str());
  // The three events are manual-reset: once set they stay set, so a channel that comes to its wait
  // late still sees Stop or Play.
  m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, ObjectName(m_id, "Stop").c_str());
  m_playEvent = CreateEvent(nullptr, TRUE, FALSE, ObjectName(m_id, "Play").c_str());
  m_readyEvent = CreateEvent(nullptr, TRUE, FALSE, ObjectName(m_id, "Ready").c_str());
  m_completion = completion;
}

CSyncPlay::~CSyncPlay() {
  // When the gate's own reference is the last one, this runs on the gate thread. A thread cannot
  // join itself, so it is detached there.
  if (m_gate.joinable()) {
    // The gate holds the play while it runs: the last reference going on another thread finds it ended.
    if (m_gate.get_id() == std::this_thread::get_id()) m_gate.detach();
    else m_gate.join();
  }
  // The completion event is not in this list: it came from outside and is only signalled here, so
  // closing it is left to its supplier.
  for (HANDLE handle : {m_semaphore, m_stopEvent, m_playEvent, m_readyEvent})
    if (handle) CloseHandle(handle);
}

void CSyncPlay::AddRef() {
  WaitForSlot(kSlotWaitMs);
  m_refs.fetch_add(1);
}

void CSyncPlay::Release() {
  // fetch_sub answers the count before the subtraction, so 1 means that the last hold has just
  // gone and the group is finished.
  if (m_refs.fetch_sub(1) != 1) return;
  m_started.store(false);
  m_playing.store(false);
  if (m_completion) SetEvent(m_completion);
}

// Answers 0 when a unit was taken, 1 when the group is stopped, and -1 on a timeout, a failed wait
// or missing objects.
int CSyncPlay::WaitForSlot(DWORD milliseconds) {
  if (!m_semaphore || !m_stopEvent) return -1;
  // Stop first: a stopped group hands out no more units.
  const HANDLE handles[] = {m_stopEvent, m_semaphore};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, milliseconds);
  if (result == WAIT_OBJECT_0 + 1) return 0;
  if (result == WAIT_OBJECT_0) {
    m_stopped.store(true);
    AbortAll();
    return 1;
  }
  return -1;
}

void CSyncPlay::AbortAll() {
  for (const CSyncData& element : m_elements)
    if (element.channel) element.channel->SetAbort(true);
}

// The event wakes threads that are blocked in a wait, the flag serves checks made without one, and
// the abort reaches channels that look only at their own state.
void CSyncPlay::SignalStop() {
  if (m_stopEvent) SetEvent(m_stopEvent);
  m_stopped.store(true);
  AbortAll();
}

void CSyncPlay::StopGroup() {
  if (!m_stopEvent) return;
  // The holds of the channels and of the caller keep the play alive through the wait.
  SignalStop();
  WaitForChannels(kSlotWaitMs);
}

bool CSyncPlay::Start() {
  if (m_elements.empty()) return false;
  // Needs the play to be held by a shared_ptr already, as Create provides; shared_from_this throws
  // otherwise.
  const std::shared_ptr<CSyncPlay> self = shared_from_this();
  for (const CSyncData& element : m_elements) {
    if (!element.channel) continue;
    // Attached before it is cued, so the channel has its group by the time the cue is ready.
    element.channel->AttachSyncPlay(self);
    if (!element.channel->CueOrPlay(false, -1, -1)) {
      // The channel that refused never plays: it leaves the group at once.
      element.channel->DetachSyncPlay();
      // The channels before this one are already cued and may be waiting for Play, so the whole
      // group is stopped, not only the one that refused.
      StopGroup();
      return false;
    }
  }
  // Without the owner flag no gate runs by itself, and the channels stay held until Go is called.
  if (m_startThread) {
    m_gate = std::thread([self] {
      self->RunGate(self->m_gateMs);
      // Nothing of the play is touched after this: it may go with this reference.
    });
  }
  m_started.store(true);
  return true;
}

bool CSyncPlay::ChannelCued(CFrameBuffer& channel) {
  // The channel's cue is ready: its unit goes back to the gate; the last one sets Ready.
  if (m_semaphore) ReleaseSemaphore(m_semaphore, 1, nullptr);
  // With three elements of which one has no channel, m_present is 2 and the second cue sets Ready.
  if (m_cued.fetch_add(1) + 1 >= m_present && m_readyEvent) SetEvent(m_readyEvent);
  const HANDLE handles[] = {m_playEvent, m_stopEvent};
  // The channel waits longer than the gate's own bound, so that normally the gate decides first
  // between Play and Stop. This bound is the fallback when neither event comes.
  const DWORD bound = m_gateMs == INFINITE ? INFINITE : m_gateMs + kSlotWaitMs;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, kSliceMs);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_TIMEOUT) return false;
    if (channel.IsAborted()) return false;
    if (bound != INFINITE && ElapsedSince(start) >= bound) return false;
  }
}

// The time limit covers all elements together. With 1000 ms and 300 spent on the first unit, the
// second may take 700; once the time is used up, the remaining units are only polled.
bool CSyncPlay::RunGate(DWORD milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < m_elements.size(); ++i) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const DWORD spent = ElapsedSince(start);
      left = spent >= milliseconds ? 0 : milliseconds - spent;
    }
    // Result 1 means WaitForSlot has already aborted the channels; after a timeout that is still
    // to be done.
    if (WaitForSlot(left) != 0) {
      // A channel that never cued ends the gate after its bound: the group stops.
      if (!m_stopped.load()) SignalStop();
      return false;
    }
  }
  CFrameBuffer* first = nullptr;
  for (const CSyncData& element : m_elements)
    if (element.channel) {
      first = element.channel;
      break;
    }
  // With prompting on, the first channel present is asked on behalf of the group, while the cued
  // channels still wait at the play event.
  if (!m_prompt.load() || (first && first->ConfirmAnimationReady())) {
    SetEvent(m_playEvent);
    TriggerChannels();
    m_playing.store(true);
    return true;
  }
  StopGroup();
  return false;
}

bool CSyncPlay::Go(DWORD milliseconds) { return RunGate(milliseconds); }

bool CSyncPlay::Stop(DWORD milliseconds) {
  if (!m_stopEvent) return false;
  SignalStop();
  // Zero only signals the stop and returns at once; the channels may then still be playing.
  if (milliseconds != 0) WaitForChannels(milliseconds);
  return true;
}

void CSyncPlay::TriggerChannels() {
  bool first = true;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    const CSyncData& element = m_elements[i];
    if (!element.channel) continue;
    const bool last = i + 1 == m_elements.size();
    if (first) {
      first = false;
      const float rate = element.channel->GetFrameRate();
      const DWORD period = rate > 0 ? DWORD(1000.0f / rate) : 0;
      // Lets the pre-roll pass before the inputs are switched, timed by the first channel present.
      // At 25 frames per second a period is 40 ms, so a pre-roll of 2 sleeps 6 x 40 = 240 ms.
      for (int32_t k = 0; k < m_preRoll + 4; ++k) m_sleep(period);
    }
    if (m_mixer) m_mixer(*element.channel, element.mixerInput, last);
  }
}

bool CSyncPlay::StartOnMixer(CFrameBuffer& channel, int32_t input, bool commit) {
  CSDMixerLib* mixer = MainSDMixer();
  CQuonGLContext* board = channel.GetBoardContext();
  // Only a context with exactly one board can be mapped to a mixer input; the slot is read from
  // that board.
  if (!mixer || !IsSDMixerPresent() || !board || board->GetBoardCount() < 1 || board->GetBoardCount() > 1) return false;
  // The source number falls as the slot rises: slot 0 gives 13, slot 3 gives 10.
  mixer->SetInputSource(input, 13 - board->GetBoardSlot(0), commit);
  return true;
}

DWORD CSyncPlay::WaitPumping(const std::vector<HANDLE>& handles, DWORD milliseconds, bool pump) {
  const bool ui = pump && OnUserInterfaceThread();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Off the interface thread one wait covers the whole time. On it the wait is cut up so
    // messages can be dispatched: a 40 ms limit becomes about 16, 16 and 8.
    DWORD slice = ui ? kSliceMs : milliseconds;
    if (milliseconds != INFINITE) {
      const DWORD spent = ElapsedSince(start);
      if (spent >= milliseconds && slice != 0) slice = 0;
      else slice = std::min<DWORD>(slice, milliseconds - std::min(spent, milliseconds));
    }
    const DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, slice);
    if (result != WAIT_TIMEOUT) return result;
    if (milliseconds != INFINITE && ElapsedSince(start) >= milliseconds) return WAIT_TIMEOUT;
    if (!ui) {
      if (milliseconds == INFINITE) continue;
      return WAIT_TIMEOUT;
    }
    if (MessageHub* hub = GetMessageHub()) hub->DispatchWaiting();
    // Escape does not end this loop directly; it sets the stop event, which the next wait reports
    // if the caller put it among the handles.
    if (IsKeyDown(VK_ESCAPE)) SignalStop();
  }
}

bool CSyncPlay::WaitForChannels(DWORD milliseconds) {
  m_waiting.store(true);
  std::vector<std::pair<CFrameBuffer*, HANDLE>> done;
  // Channels without a done event are left out, so the result says nothing about them.
  for (const CSyncData& element : m_elements)
    if (element.channel && element.channel->GetDoneEvent()) done.emplace_back(element.channel, element.channel->GetDoneEvent());
  const bool ui = OnUserInterfaceThread();
  const auto start = std::chrono::steady_clock::now();
  bool busy = false;
  for (;;) {
    busy = false;
    // IsPlaying decides whether the wait is over; the events only wake the loop earlier than the
    // slice would.
    for (const auto& [channel, event] : done) busy = busy || channel->IsPlaying();
    if (!busy) break;
    DWORD slice = kSliceMs;
    if (milliseconds != INFINITE) {
      const DWORD spent = ElapsedSince(start);
      if (spent >= milliseconds) break;
      slice = std::min(slice, milliseconds - spent);
    }
    std::vector<HANDLE> handles;
    for (const auto& entry : done) handles.push_back(entry.second);
    const DWORD result = handles.empty() ? WAIT_TIMEOUT
                                         : WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, slice);
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
      // Reset at once, since a manual-reset event left set would make the following waits return
      // immediately while another channel still plays.
      ResetEvent(handles[result - WAIT_OBJECT_0]);
    } else if (result != WAIT_TIMEOUT) {
      break;
    }
    if (ui) {
      if (MessageHub* hub = GetMessageHub()) hub->DispatchWaiting();
      if (IsKeyDown(VK_ESCAPE)) SignalStop();
    }
  }
  // Clears signals that arrived after the last wait, so that a later wait does not start with old
  // ones.
  for (const auto& entry : done) ResetEvent(entry.second);
  m_waiting.store(false);
  return !busy;
}

bool CSyncPlay::WaitForReady(DWORD milliseconds, bool pump) {
  // Makes sense only between Start and Play; outside that time it answers false without waiting.
  if (m_playing.load() || !m_started.load() || !m_readyEvent) return false;
  std::vector<HANDLE> handles = {m_readyEvent, m_stopEvent};
  if (m_completion) handles.push_back(m_completion);
  const DWORD result = WaitPumping(handles, milliseconds, pump);
  if (result == WAIT_OBJECT_0) return true;
  // The stop can also show only as a flag when the time runs out; both cases get the message. A
  // plain timeout or the completion event answers false silently.
  if (result == WAIT_OBJECT_0 + 1 || (result == WAIT_TIMEOUT && m_stopped.load())) {
    AskUser("Animation did not build", "Wait For Ready", MB_OK);
    return false;
  }
  return false;
}

// ---- CSyncXfer ----

CSyncXfer::CSyncXfer(const std::vector<CSyncXferData>& elements, Canvas canvas)
    : m_count(int32_t(elements.size())), m_canvas(std::move(canvas)) {
  if (m_count > 0) Setup(elements);
}

bool CSyncXfer::Setup(const std::vector<CSyncXferData>& elements) {
  if (elements.empty() || m_count == 0) return false;
  // Ordered by mixer input; of several elements with one input only the first takes part.
  std::map<int32_t, const CSyncXferData*> byInput;
  // emplace keeps the entry already there, so for inputs 1, 1, 0 the second 1 is dropped and only
  // two of the three places are filled.
  for (const CSyncXferData& element : elements) byInput.emplace(element.mixerInput, &element);
  const bool alpha = m_canvas.alphaSupported && elements.front().channel && m_canvas.alphaSupported();
  m_elements.assign(size_t(m_count), CSyncXferData{});
  size_t place = 0;
  // The order depends on alpha support: inputs 2, 0, 1 are drawn as 0, 1, 2 with it and as 2, 1, 0
  // without.
  if (alpha) {
    for (auto it = byInput.begin(); it != byInput.end(); ++it) m_elements[place++] = *it->second;
  } else {
    for (auto it = byInput.rbegin(); it != byInput.rend(); ++it) m_elements[place++] = *it->second;
  }
  return true;
}

bool CSyncXfer::ShowFrame(int32_t frame) {
  if (m_count == 0) return false;
  IChannelView* canvas = nullptr;
  bool canvasTaken = false;
  size_t drawn = 0;
  size_t present = 0;
  // Counted ahead because DrawFlags needs the total already at the first draw.
  for (const CSyncXferData& element : m_elements) present += element.channel ? 1 : 0;
  for (const CSyncXferData& element : m_elements) {
    CFrameBuffer* channel = element.channel;
    if (!channel) continue;
    if (!canvasTaken) {
      // The first channel present supplies the canvas for the whole group, even when it has none
      // to give.
      canvas = channel->GetCanvasViewWindow();
      canvasTaken = true;
    }
    SyncEffectSlot* slot = element.effectSlot;
    const bool effect = slot && slot->effectId != 0;
    // Before its start offset an element shows frame 0, and an effect holds at its length: with
    // offset 20 and length 25, frame 10 gives 0, frame 40 gives 20 and frame 50 gives 25.
    int32_t local = std::max(0, frame - element.startOffset);
    if (effect) local = std::min(local, slot->effectLength);
    const bool attach = channel->GetView() == nullptr && canvas;
    if (attach) channel->AttachView(canvas);
    // Only an effect that was off is switched on for the draw and off again afterwards; one that
    // was already on is left alone. The view is borrowed in the same way.
    const bool enable = effect && slot->isEnabled && !slot->isEnabled();
    if (enable && slot->enable) slot->enable(true);
    channel->SetCurrentFrame(local, false);
    channel->DrawToWindow(DrawFlags(drawn, present), nullptr);
    ++drawn;
    if (canvas && canvas->IsEditingOnOutput()) {
      channel->SetPlayFrame(local);
      channel->TakeWithEffect(false, 0, local);
    }
    if (enable && slot->enable) slot->enable(false);
    if (attach) channel->DetachView();
  }
  return true;
}

// ---- the channel manager's hook ----

std::shared_ptr<ISyncPlay> CreateSyncPlay(const std::vector<CFrameBuffer*>& channels, int32_t mode, bool flag) {
  (void)mode;
  if (channels.empty()) return nullptr;
  // The flag becomes the owner flag, so when it is set Start runs the gate on its own thread; no
  // completion event is signalled.
  return CSyncPlay::Create(channels, nullptr, flag);
}

}  // namespace kesto
