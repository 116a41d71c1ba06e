/*
 * Renders a channel's scenes into BGRA slots and puts them on an AJA card, as a timed run or as a
 * single still. A run needs PrepareFrameQueue first, because that makes the play source whose
 * slots ShowQueuedFrame and RenderFrameToBoard fill; StartBoardPlayback then starts the worker
 * that takes them, and EndBoardPlayback sets the last frame. The sink reports emitted frames to
 * CSinkCallback, which moves the timeline. Stills, clears and takes without a transfer meet in
 * DownloadAnimation. m_lastOutput is a bare pointer that owns nothing, so it is cleared before a
 * source is freed. Teardown goes worker, sources, sink, callback, then card.
 */
#include "boards/aja/FrameBufferAja.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "boards/dvi/FrameBufferDVI.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Logger.h"
#include "platform/Variant.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

struct AjaFormatEntry {
  int32_t kit;
  int32_t code;
};
// The low nibble of a code is the video standard that SetVideoFormat tests: 0x312 gives 2, 0x223
// gives 3. The codes of kits 32 and 33 end in 0 and 1, standards this channel does not support.
constexpr AjaFormatEntry kAjaFormats[] = {
    {1, 0x312}, {2, 0x212}, {3, 0x112}, {4, 0x223}, {5, 0x123}, {6, 0x832}, {7, 0x732}, {32, 0x210}, {33, 0x311},
};
// Kit formats from this number on are translated when read but skipped by AjaCodeToKitFormat: kit
// 32 reads as 0x210, while asking for 0x210 gives -1.
constexpr int32_t kAjaReadOnlyFirst = 32;
// How long a run's end may take before the channel stops waiting for the board to drain.
constexpr DWORD kAjaDrainLimitMs = 10000;
// The longest single wait in RetireSequencer, so state and deadline are looked at again about
// every millisecond even if the event is not signalled.
constexpr DWORD kAjaPollMs = 1;

}  // namespace

int32_t AjaKitFormatToCode(int32_t kitFormat) {
  for (const AjaFormatEntry& entry : kAjaFormats)
    if (entry.kit == kitFormat) return entry.code;
  return -1;
}

int32_t AjaCodeToKitFormat(int32_t code) {
  // A bare standard without scan and rate gets a fixed format: 2 becomes kit 2 (0x212) and 3
  // becomes kit 4 (0x223).
  if (code == 2) return 2;
  if (code == 3) return 4;
  for (const AjaFormatEntry& entry : kAjaFormats)
    if (entry.code == code && entry.kit < kAjaReadOnlyFirst) return entry.kit;
  return -1;
}

float AjaFrameRateOfCode(uint32_t rateCode) {
  switch (rateCode) {
    case 1: return 60.0f;
    case 2: return 59.94f;
    case 3: return 30.0f;
    case 5: return 25.0f;
    case 6: return 24.0f;
    case 7: return 23.98f;
    // Codes 0, 4 and above 7 end here too, so the rate is never zero and can be divided by.
    default: return 29.97f;
  }
}

int32_t AjaVideoKindOf(int32_t standard) {
  switch (standard) {
    case 2: return 0;
    case 3: return 1;
    case 0: return 2;
    case 1: return 3;
    default: return -1;
  }
}

// The id is zeroed and then read from the register; the read's own result is not passed on, so
// true only says that a pointer was given.
bool GetAjaBoardId(int32_t board, uint32_t* id) {
  if (!id) return false;
  CNTV2Status status{uint32_t(board), kNtv2BoardTypeCard};
  *id = 0;
  status.ReadRegister(ntv2reg::kBoardId, id);
  return true;
}

int32_t GetAjaGenlockSourceMask(uint32_t) { return 15; }

std::string GetAjaBoardTypeText() { return "Aja/HD"; }

void StopBoardChannelPlayback(CFrameBuffer& channel) {
  if (channel.IsPlaying()) {
    channel.FinishPlay();
    if (CSceneGraph* graph = channel.GetSceneGraph()) channel.PrepareSceneGraph(graph);
    channel.SetStatusText("");
    channel.SetPlaying(false);
  }
  // Emptied even when nothing plays, because HasPendingPlayData stays true as long as either table
  // has an entry.
  channel.LoopTable().clear();
  channel.PauseTable().clear();
}

// ---- CSinkCallback ----

void CSinkCallback::Reset() {
  std::lock_guard guard(m_lock);
  // -1 lies just below the first frame, so a report of frame 0 counts as new and steps the
  // timeline to 0.
  m_lastReported = -1;
  m_reported = false;
  m_ignoreThreshold = 0;
}

void CSinkCallback::SetIgnoreThreshold(int32_t threshold) {
  std::lock_guard guard(m_lock);
  m_ignoreThreshold = threshold;
}

int32_t CSinkCallback::GetIgnoreThreshold() const {
  std::lock_guard guard(m_lock);
  return m_ignoreThreshold;
}

int32_t CSinkCallback::GetLastReported() const {
  std::lock_guard guard(m_lock);
  return m_lastReported;
}

bool CSinkCallback::HasReported() const {
  std::lock_guard guard(m_lock);
  return m_reported;
}

// The lock is held to the end, across GoToFrame and ReportStreamError. The mutex is not recursive,
// so nothing those calls do on this thread may come back to a locking method of this object.
void CSinkCallback::SinkProcessedFrame(int32_t emitted, int32_t dropped) {
  std::lock_guard guard(m_lock);
  CFrameBufferAja* owner = m_owner;
  if (!owner || !owner->GetPlaySource() || !owner->IsPlayed()) return;
  const int32_t n = owner->GetPlaySource()->GetSlotFrameNumber(emitted);
  // A negative number is no frame of the run, and a repeat of the last one has been handled
  // already; both leave the timeline alone.
  if (n < 0 || n == m_lastReported) return;
  // Skipped frames are stepped through one by one: after 10, a report of 13 goes to 11, 12 and 13.
  // A step back, as in a loop, does not rewind through the frames between: after 40, a report of
  // 10 sets 9 here and then goes to 10 only.
  if (n < m_lastReported) m_lastReported = n - 1;
  while (m_lastReported < n) owner->GoToFrame(++m_lastReported);
  if (dropped == 0) return;
  char line[128];
  std::snprintf(line, sizeof line, "SinkProcessedFrame dropped %d frames at frame %d (ignoring %d)\n", dropped, n,
                m_ignoreThreshold);
  VEDebugOutput(line);
  if (m_reported) return;
  // A negative threshold means the first drop sets the tolerance instead of raising an error: 3
  // dropped frames make it 4, so a later report needs at least 5 to count as an error.
  if (m_ignoreThreshold < 0) {
    m_ignoreThreshold = dropped > 0 ? dropped + 1 : 1;
  } else if (m_ignoreThreshold < dropped) {
    IChannelMainFrame* frame = owner->GetChannelMainFrame();
    // The main frame may show the error itself; only otherwise does the channel report it. Either
    // way m_reported keeps it to one error until Reset.
    if (!frame || !frame->ShowsStreamError(owner->GetNumber())) owner->ReportStreamError(n);
    m_reported = true;
  }
}

// ---- CFrameBufferAja ----

CFrameBufferAja::CFrameBufferAja(IChannelManager* manager, int32_t standard) : CFrameBuffer(manager) {
  SetReadbackPixelFormat(kPixelFormatBGRA);
  // An unsupported standard is replaced by 2, since SetVideoStandard would refuse it. m_ownPixels
  // is still empty here, so the early return there cannot apply and the buffer gets its size.
  SetVideoStandard(IsStandardSupported(standard) ? standard : 2);
  SetVideoInputOption(7, true);
}

CFrameBufferAja::~CFrameBufferAja() {
  // Threads that may still render into slots end before FreeEngine deletes the slots, and the card
  // goes last because RestoreRouting writes the saved registers through it.
  StopWorkers();
  StopPlayThreads();
  FreeEngine(true);
  RestoreRouting(false);
  m_card.reset();
}

// Mirrors the picture top to bottom in place, one row at a time. With 5 rows it swaps 0 with 4 and
// 1 with 3 and leaves row 2. m_rowSwap is one buffer per channel, so two calls on the same channel
// must not overlap.
void CFrameBufferAja::TurnOver(uint8_t* pixels) {
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (!pixels || width <= 0 || height <= 1) return;
  const size_t row = size_t(width) * 4;
  m_rowSwap.resize(row);
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(m_rowSwap.data(), pixels + size_t(top) * row, row);
    std::memcpy(pixels + size_t(top) * row, pixels + size_t(bottom) * row, row);
    std::memcpy(pixels + size_t(bottom) * row, m_rowSwap.data(), row);
  }
}

bool CFrameBufferAja::InitBoard(int32_t count, const int32_t* devices, bool) {
  FreeEngine(false);
  if (count != 1 || !devices) return false;
  m_board = devices[0];
  // The sink is built before the card is opened, so a device that cannot be configured fails
  // early. m_board then returns to -1, which also keeps RestoreRouting from touching a board.
  if (!CreateSink(false)) {
    m_board = -1;
    return false;
  }
  if (IChannelMainFrame* frame = GetChannelMainFrame())
    frame->ShowSplashStatus("Booting HD Board " + std::to_string(m_board + 1));
  VEXenaConfig::SetOutputControl(m_board, true);
  m_card = std::make_unique<CNTV2Card>(uint32_t(m_board));
  return true;
}

void CFrameBufferAja::ShutdownBoard() {
  ForgetChannelTargets();
  FreeEngine(true);
  // Must come before the card is dropped: without m_card the saved routings are thrown away
  // instead of written back.
  RestoreRouting(false);
  m_card.reset();
}

bool CFrameBufferAja::SwapBoardWith(int32_t, CFrameBuffer* other) {
  if (!other || (other->GetBoardKind() & GetBoardKind()) == 0) return false;
  auto* aja = dynamic_cast<CFrameBufferAja*>(other);
  if (!aja) return false;
  std::swap(m_card, aja->m_card);
  std::swap(m_sink, aja->m_sink);
  // The last output frame lives in a display source: it moves with it.
  std::swap(m_displaySource, aja->m_displaySource);
  // Atomics cannot go through std::swap, so the pointers change places in two steps. They follow
  // the display sources swapped above.
  uint8_t* mine = m_lastOutput.exchange(aja->m_lastOutput.load());
  aja->m_lastOutput.store(mine);
  std::swap(m_board, aja->m_board);
  // The callbacks stay with their channels, each holding its own channel as owner. The exchanged
  // sinks must therefore be pointed at their new channel's callback, or frames would move the
  // wrong timeline.
  if (m_sink) m_sink->SetCallback(m_callback.get());
  if (aja->m_sink) aja->m_sink->SetCallback(aja->m_callback.get());
  return false;
}

// ---- the engine ----

bool CFrameBufferAja::CreateSink(bool start) {
  const int32_t kind = GetVideoKind();
  // A sink is tied to one video kind, so a change of standard needs a new one.
  if (m_sink && m_sink->GetKind() != kind) {
    m_sink->Stop();
    m_sink.reset();
  }
  if (!m_sink) {
    m_sink = std::make_unique<VEXenaSink>(m_board, kind, kVEPixelFormatBGRA);
    // m_hadSink is never cleared, so the board is initialised with the channel's first sink only
    // and not for each rebuilt one.
    if (!m_hadSink) InitXenaBoard(m_board, true);
    m_hadSink = true;
  }
  if (m_callback) {
    // Each call starts the reports afresh: last frame -1, no error yet, threshold 0.
    m_callback->Reset();
  } else {
    m_callback = std::make_unique<CSinkCallback>(this);
  }
  if (!m_sink->ConfigureForKind(kind)) {
    // A sink that could not be configured is not kept; the next call builds a new one.
    m_sink.reset();
    return false;
  }
  m_sink->SetCallback(m_callback.get());
  if (start) m_sink->Start();
  m_sink->SetPrerollDepth(1);
  return true;
}

// Returns true only when a source was newly made. An existing one of the right kind gives false,
// just like a failed allocation, so callers test m_displaySource instead of the result.
bool CFrameBufferAja::CreateDisplaySource() {
  if (m_displaySource && m_displaySource->GetKind() != GetVideoKind()) {
    m_lastOutput.store(nullptr);
    m_displaySource.reset();
  }
  if (m_displaySource) return false;
  auto source = std::make_unique<VEMemorySrc>(GetVideoKind(), this, true);
  if (!source->Allocate(kDisplaySlots, GetOutputWidth(), GetOutputHeight())) return false;
  // Taken over only after its slots were allocated, so m_displaySource never holds a source that
  // failed to allocate.
  m_displaySource = std::move(source);
  return true;
}

// A new source has no slots until PrepareFrameQueue allocates them. Without recreate, an existing
// source is returned as it is.
VEMemorySrc* CFrameBufferAja::CreatePlaySource(bool recreate) {
  if (recreate && m_playSource) {
    // The last run's worker may still read the old slots.
    RetireSequencer();
    // The last output frame may lie in a slot about to be freed; with null here GetOutgoingFrame
    // starts from a black display slot.
    if (m_lastOutput.load() && m_playSource) m_lastOutput.store(nullptr);
    m_playSource.reset();
  }
  if (!m_playSource) m_playSource = std::make_unique<VEMemorySrc>(GetVideoKind(), this, false);
  return m_playSource.get();
}

// Gives a running worker up to 10 seconds to finish by itself and only then calls Stop. The steady
// clock keeps changes of the system time from altering that limit.
void CFrameBufferAja::RetireSequencer() {
  if (!m_sequencer) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAjaDrainLimitMs);
  while (m_sequencer->GetState() == VEFrameBufferSequencer::kRunning && std::chrono::steady_clock::now() < until)
    WaitForSingleObject(m_sequencer->GetDoneEvent(), kAjaPollMs);
  // Deleting a sequencer whose thread still runs would pull the object from under it, so it is
  // released from the pointer and deliberately leaked.
  if (!m_sequencer->Stop()) {
    ChannelServices::Log("AJA", LOG_LEVEL_ERROR, "FB%d: the AJA sequencer did not end; it is left running",
                         GetNumber());
    (void)m_sequencer.release();
    return;
  }
  m_sequencer.reset();
}

// Unlike RetireSequencer, this only waits and keeps the sequencer. It gives up silently after 10
// seconds, so a return does not prove that the run has ended.
void CFrameBufferAja::WaitForSequencer() {
  if (!m_sequencer) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAjaDrainLimitMs);
  while (m_sequencer->GetState() != VEFrameBufferSequencer::kIdle && !m_sequencer->HasEnded() &&
         std::chrono::steady_clock::now() < until)
    WaitForSingleObject(m_sequencer->GetDoneEvent(), 20);
}

bool CFrameBufferAja::StartSequencer(VEMemorySrc* source, int32_t frames, bool startNow) {
  // The old worker has to be gone before CreateSink, which may delete the sink that worker uses.
  RetireSequencer();
  if (!source) return false;
  m_sequencer = std::make_unique<VEFrameBufferSequencer>();
  m_sequencer->SetPriority(THREAD_PRIORITY_TIME_CRITICAL);
  if (!CreateSink(false) || !m_sink) return false;
  m_sink->SetPrerollDepth(1);
  FireKestoEventEx(7, Variant(int32_t(GetNumber())));
  source->SetEndFrame(frames);
  m_sequencer->SetSource(source);
  m_sequencer->AttachSink(m_sink.get());
  source->SetPosition(0);
  source->SetEndFrame(frames);
  m_sequencer->Prepare(GetVideoKind());
  // Without startNow the sequencer is only prepared: nothing is preloaded, no thread is started
  // here and event 8 is not fired.
  if (startNow) {
    m_sequencer->Preload(false);
    m_sequencer->Start(false, 0);
    FireKestoEventEx(8, Variant(int32_t(GetNumber())));
  }
  return true;
}

// Returns true if a sequencer, source or sink existed. With blank false, no black frame is sent
// before the sink stops.
bool CFrameBufferAja::FreeEngine(bool blank) {
  SetPreloadedFlag(false);
  LoopTable().clear();
  PauseTable().clear();
  m_lastOutput.store(nullptr);
  bool freed = false;
  // The worker goes first: it reads the sources and uses the sink.
  if (m_sequencer) {
    RetireSequencer();
    freed = true;
  }
  if (m_playSource) {
    m_playSource.reset();
    freed = true;
  }
  if (m_displaySource) {
    m_displaySource.reset();
    freed = true;
  }
  if (m_sink) {
    if (blank) {
      // Black on air: AutoCirculate has stopped with the last run, so the black frame goes out as a still.
      VEFrameBuffer black(kVEPixelFormatBGRA, GetVideoKind(), true);
      if (m_sink->IsConfigured() || m_sink->ConfigureForKind(GetVideoKind())) m_sink->ShowStill(black.GetData());
    }
    m_sink->Stop();
    m_sink.reset();
    freed = true;
  }
  // The sink holds a bare pointer to the callback, so the callback is deleted after it.
  m_callback.reset();
  return freed;
}

// ---- contexts and rendering ----

bool CFrameBufferAja::RenderSceneInto(uint8_t* buffer) {
  if (!buffer) return false;
  if (CSceneGraph* graph = GetSceneGraph()) {
    RefreshSceneBlendMode(graph);
    PrepareSceneGraph(graph);
  }
  SetFieldMode(0);
  RenderBufferRequest request;
  request.width = GetOutputWidth();
  request.height = GetOutputHeight();
  request.pixels = buffer;
  request.pixelFormat = kPixelFormatBGRA;
  const bool rendered = RenderToBuffer(request);
  // Afterwards the buffer has its top line first, the order in which stills and slots are handed
  // to the sink.
  TurnOver(buffer);
  return rendered;
}

// ---- playback ----

bool CFrameBufferAja::PrepareFrameQueue(int32_t frames) {
  VEMemorySrc* source = CreatePlaySource(true);
  // At least one slot is allocated, even for 0 frames, and at most kMaxSlots. A longer run has to
  // reuse slots, which is why RenderFrameToBoard waits for its slot.
  return source && source->Allocate(std::clamp(frames, 1, VEMemorySrc::kMaxSlots), GetOutputWidth(), GetOutputHeight());
}

bool CFrameBufferAja::ShowQueuedFrame(int32_t frame, bool progressive) {
  if (!m_playSource) return false;
  SetPlayFrame(frame);
  SetPlaying(true);
  // Asks for the slot without waiting, unlike RenderFrameToBoard. If there is none, the playing
  // flag is taken back and the frame fails.
  uint8_t* buffer = m_playSource->GetSlotBuffer(frame, false, frame);
  if (!buffer) {
    SetPlaying(false);
    return false;
  }
  SetFieldMode(progressive ? 0 : 3);
  bool wasCurrent = false;
  if (MakeNonDisplayCurrent(&wasCurrent)) {
    GL(kPBufferDevice)->Viewport(0, 0, GetOutputWidth(), GetOutputHeight());
    RenderSceneInto(buffer);
    ReleaseNonDisplayCurrent(wasCurrent);
  }
  SetFieldOutput(false);
  SetFieldMode(0);
  // Comes after rendering and turning over, because from here on the worker may take the slot.
  m_playSource->MarkSlotReady(frame);
  SetPlaying(false);
  return true;
}

bool CFrameBufferAja::RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) {
  uint8_t* buffer =
      m_playSource ? m_playSource->WaitSlotBuffer(frame, frame, [this] { return IsAborted(); }, kSlotPollMs, true)
                   : nullptr;
  if (!buffer) return false;
  SetFieldMode(progressive ? 0 : 3);
  SetFieldOutput(!progressive);
  m_renderingMark.store(true);
  // The output scene manager has precedence; the canvas one is used only when there is no output
  // manager.
  CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
  uint8_t finished = 0;
  // Read into the slot turned over, only what changed since the frame it carried.
  if (side) RenderTurnedFrame(*side, buffer, m_playSource->HeldBy(frame), kPixelFormatBGRA, 0, &finished, &scenes);
  m_renderingMark.store(false);
  SetFieldOutput(false);
  SetFieldMode(0);
  m_playSource->MarkSlotReady(frame);
  // Points into the play source from now on, so it holds only until that source is recreated or
  // freed.
  m_lastOutput.store(buffer);
  return finished != 0;
}

bool CFrameBufferAja::StartBoardPlayback(int32_t frames) {
  // Set before the worker starts, because SinkProcessedFrame ignores reports while it is false. It
  // is not cleared after the run.
  m_played.store(true);
  if (!StartSequencer(m_playSource.get(), frames, true)) return false;
  if (!HasStatusText() && GetPendingClip()) PlayPendingClip(false, -1);
  return true;
}

bool CFrameBufferAja::EndBoardPlayback(int32_t lastFrame, bool wait, bool stop) {
  if (!m_playSource) return false;
  // A stop ends one frame earlier: with lastFrame 100 the end is 99, otherwise 100.
  m_playSource->SetEndFrame(stop ? lastFrame - 1 : lastFrame);
  // The worker drains the board after the last frame; waiting for it keeps the sink's kit object on
  // the worker's thread.
  if (wait) WaitForSequencer();
  return true;
}

bool CFrameBufferAja::CueOrPlay(bool prompt, int32_t, int32_t) { return CueOrPlayOnBoard(*this, prompt); }

void CFrameBufferAja::StopPlayback(bool) { StopBoardChannelPlayback(*this); }

// INT_MAX can never be exceeded, so no drop raises an error; -1 lets the next drop set the
// tolerance. The value lives in the callback and CreateSink resets it to 0, so it must be set
// after StartBoardPlayback to hold for that run.
void CFrameBufferAja::SetIgnoreDroppedFrames(bool on) {
  if (m_callback) m_callback->SetIgnoreThreshold(on ? INT_MAX : -1);
}

bool CFrameBufferAja::DownloadAnimation(CSceneElements*, const uint8_t* pixels) {
  if (IsCueing()) return false;
  // A frozen capture has changed what the card shows; the saved routing goes back before a still
  // is put out.
  RestoreRouting(false);
  if (!CreateSink(false) || !m_sink) {
    SetPlaying(false);
    return false;
  }
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) {
    SetPlaying(false);
    return false;
  }
  CreateDisplaySource();
  uint8_t* slot = m_displaySource ? m_displaySource->GetSlotBuffer(0, false, -1) : nullptr;
  GL(kPBufferDevice)->Viewport(0, 0, GetOutputWidth(), GetOutputHeight());
  SetFieldMode(0);
  // Null means render the current scene into slot 0. Otherwise the given picture is shown, copied
  // into slot 0 first unless it already lies in one of the display slots.
  if (!pixels) {
    RenderSceneInto(slot);
    pixels = slot;
  } else if (slot && pixels != slot) {
    bool own = false;
    for (int32_t i = 0; m_displaySource && i < m_displaySource->GetSlotCount(); ++i)
      own = own || pixels == m_displaySource->GetSlotBuffer(i, false, -1);
    // The caller's pixels may go after the call: the output frame keeps a copy of its own.
    if (!own) {
      std::memcpy(slot, pixels, size_t(GetOutputWidth()) * size_t(GetOutputHeight()) * 4);
      pixels = slot;
    }
  }
  SetFieldOutput(false);
  ReportStreamError(0);
  const bool shown = m_sink->ShowStill(pixels);
  m_lastOutput.store(const_cast<uint8_t*>(pixels));
  ReleaseNonDisplayCurrent(wasCurrent);
  return shown;
}

bool CFrameBufferAja::ClearOutput(uint32_t option) {
  Erase();
  std::vector<uint8_t> temporary;
  // When slot 0 exists it is blackened in place, and DownloadAnimation then finds its own slot and
  // copies nothing. Before the first still there is no display source, so a temporary black frame
  // is handed over.
  uint8_t* buffer = m_displaySource ? m_displaySource->GetSlotBuffer(0, false, -1) : nullptr;
  if (!buffer) {
    // Sizes are held at 0 or more before the cast, since a negative number turned into size_t
    // would ask for a huge buffer.
    temporary.assign(size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4, 0);
    buffer = temporary.data();
  }
  std::memset(buffer, 0, size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4);
  const bool shown = DownloadAnimation(nullptr, buffer);
  SetOutputCleared(true);
  CFrameBuffer::ClearOutput(option);
  return shown;
}

bool CFrameBufferAja::TakeWithEffect(bool prepareOnly, int32_t, int32_t) {
  // Prepares nothing; it only tells whether a sink exists.
  if (prepareOnly) return m_sink != nullptr;
  // Every channel has an output scene manager: the take always goes there, transitions and all.
  if (TransferIfNeeded()) return true;
  // Reached only when nothing was transferred; a still must not cut into a running play.
  if (IsPlaying()) return false;
  const bool shown = DownloadAnimation(nullptr, nullptr);
  PlayTextAnimations();
  return shown;
}

// With null it returns the channel's own frame, which goes away with its source. Otherwise the
// caller's buffer must hold width times height times 4 bytes and receives a copy. If nothing was
// put out yet, the frame is black.
uint8_t* CFrameBufferAja::GetOutgoingFrame(uint8_t* pixels) {
  const size_t bytes = size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4;
  uint8_t* last = m_lastOutput.load();
  if (!last) {
    CreateDisplaySource();
    last = m_displaySource ? m_displaySource->GetSlotBuffer(0, false, -1) : nullptr;
    if (!last) return nullptr;
    std::memset(last, 0, bytes);
    m_lastOutput.store(last);
  }
  if (!pixels) return last;
  std::memcpy(pixels, last, bytes);
  return pixels;
}

bool CFrameBufferAja::ReleaseBoardBuffers() {
  if (IsPlaying()) return false;
  FreeEngine(true);
  return true;
}

bool CFrameBufferAja::HasPendingPlayData() const {
  // The table accessors need a non-const object; nothing is changed through it.
  auto* self = const_cast<CFrameBufferAja*>(this);
  return !self->LoopTable().empty() || !self->PauseTable().empty() || m_playSource || m_displaySource;
}

bool CFrameBufferAja::SetVideoStandard(int32_t standard) {
  if (standard == GetVideoStandard() && !m_ownPixels.empty()) return true;
  try {
    if (!IsStandardSupported(standard)) return false;
    SIZE size{};
    if (GetVideoStandardSize(standard, &size)) {
      if (IsPlaying()) return false;
      // Must run before the new standard is stored: the closing black frame takes its kind from
      // GetVideoKind, which still has to match the running sink.
      FreeEngine(true);
      StoreVideoStandard(standard, size.cx, size.cy);
      if (GetNonDisplayContext(false)) AcquireNonDisplayContext(standard, true);
    }
    m_ownPixels.assign(size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4, 0);
    return true;
  } catch (...) {
    // A change that failed half-way is reported as failed.
    return false;
  }
}

// ---- board settings ----

bool CFrameBufferAja::GetBoardVersionText(std::string* text) {
  if (text) *text = VEXenaConfig().GetVersionText(m_board);
  return true;
}

bool CFrameBufferAja::GetOutputGeometry(int32_t* minimum, int32_t* nominal, int32_t* maximum, int32_t mode) {
  const int32_t standard = GetVideoStandard();
  if (standard != 2 && standard != 3) return false;
  const int32_t index = standard == 2 ? 0 : 1;
  if (mode == 1) return VEXenaConfig::GetHorizontalRange(minimum, nominal, maximum, index);
  return VEXenaConfig::GetVerticalRange(minimum, nominal, maximum, index);
}

bool CFrameBufferAja::GetBoardId(std::string* id) {
  if (!m_card || !id) return false;
  *id = std::to_string(m_card->GetBoardIdentity());
  return true;
}

bool CFrameBufferAja::GetBoardTypeText(std::string* text) {
  const bool xena = m_card && m_card->GetBoardIdentity() == kXenaBoardIdentity;
  // The text is filled in for an unknown board as well; only the result tells the two cases apart.
  if (text) *text = xena ? "Aja/HD" : "Unknown Aja";
  return xena;
}

bool CFrameBufferAja::GetGenlockSource(int32_t* source) {
  uint32_t reference = 0;
  if (!source || !m_card || !m_card->GetReference(&reference)) return false;
  *source = reference <= 3 ? int32_t(reference) : -1;
  return true;
}

bool CFrameBufferAja::SetGenlockSource(int32_t source) {
  if (!m_card) return false;
  // Values outside 0 to 3 select 3. The -1 that GetGenlockSource gives for an unknown reference
  // therefore becomes 3 if it is written back.
  return m_card->SetReference(source >= 0 && source <= 3 ? uint32_t(source) : 3u);
}

bool CFrameBufferAja::GetVideoFormat(int32_t* code) {
  int32_t kit = 0;
  if (!code || !m_card || !m_card->GetVideoFormat(&kit)) return false;
  *code = AjaKitFormatToCode(kit);
  // Calls the base method directly, so the format read is recorded without being written to the
  // board again. A kit format missing from the table is passed on as -1.
  return CFrameBuffer::SetVideoFormat(*code);
}

bool CFrameBufferAja::SetVideoFormat(int32_t code) {
  if (!m_card) return false;
  const int32_t standard = code & 0xF;
  if (standard != 2 && standard != 3) return false;
  // The mask covers bits 7 to 9 of the register. Code 0x223 has standard 3, so 1 is written there
  // and kit format 4 follows; 0x312 has standard 2, so 0 is written and kit format 1 follows.
  m_card->WriteRegister(ntv2reg::kGlobalControl, standard == 3 ? 1u : 0u, 0x380u, 7);
  const int32_t kit = AjaCodeToKitFormat(code);
  if (kit < 0) return false;
  if (!m_card->SetVideoFormat(kit)) return false;
  return CFrameBuffer::SetVideoFormat(code);
}

float CFrameBufferAja::GetFrameRate() const {
  uint32_t rate = 0;
  // Reads the rate from the card each time, so it follows what the board is set to; the base value
  // serves when there is no card or the read fails.
  if (!m_card || !m_card->ReadRegister(ntv2reg::kGlobalControl, &rate, 0x7u, 0)) return CFrameBuffer::GetFrameRate();
  return AjaFrameRateOfCode(rate);
}

bool CFrameBufferAja::SetVideoOption(int32_t code, int32_t value) {
  // The base class gets the option first, whatever the code, so false from this method only means
  // that the board did not take it.
  CFrameBuffer::SetVideoOption(code, value);
  switch (code) {
    case 0:
    case 19:
      VEXenaConfig::SetUpProcessor(m_board, VEXenaConfig::GetKeyMode(m_board), true, false,
                                   (GetVideoOptionBits() & 3u) == 3u);
      return true;
    case 1:
    case 20:
      VEXenaConfig::SetUpProcessor(m_board, VEXenaConfig::GetKeyMode(m_board), true, false, false);
      return true;
    case 2:
      // A toggle: the processor bit is read and its opposite written, so value plays no part here.
      VEXenaConfig::SetUpProcessor(m_board, 0, true, false, !VEXenaConfig::GetProcessorBit(m_board, false));
      return true;
    case 3:
      VEXenaConfig::SetUpProcessor(m_board, 2, true, false, !VEXenaConfig::GetProcessorBit(m_board, false));
      return true;
    case 17:
    case 18: {
      const int32_t standard = GetVideoStandard();
      if (standard != 2 && standard != 3) return false;
      int32_t minimum = 0, maximum = 0;
      // Code 18 checks against the horizontal range and 17 against the vertical one. Both limits
      // are allowed; a value beyond them is refused, not clamped.
      if (!GetOutputGeometry(&minimum, nullptr, &maximum, code == 18 ? 1 : 0)) return false;
      if (value < minimum || value > maximum) return false;
      if (code == 17) VEXenaConfig::SetVerticalTiming(m_board, value);
      else VEXenaConfig::SetHorizontalTiming(m_board, value);
      return true;
    }
    default:
      return false;
  }
}

// ---- video capture ----

void CFrameBufferAja::SetVideoInputOption(int32_t option, bool on) {
  CFrameBuffer::SetVideoInputOption(option, on);
  if (m_card && option == 0) m_card->SetLiveInput(on);
}

bool CFrameBufferAja::SaveRouting(AjaSavedRouting* record) {
  if (!m_card || !record) return false;
  // The chain stops at the first failed read and leaves the record half filled, so callers must
  // drop it on false.
  return m_card->GetInputFrame(0, &record->ch1Input) && m_card->GetInputFrame(1, &record->ch2Input) &&
         m_card->GetOutputFrame(0, &record->ch1Shown) && m_card->GetOutputFrame(1, &record->ch2Shown) &&
         m_card->GetPCIAccessFrame(0, &record->ch1Access) && m_card->GetPCIAccessFrame(1, &record->ch2Access) &&
         m_card->GetFrameBufferFormat(0, &record->ch1PixelFormat);
}

// Needs m_card, which callers check. The two input frames are not written back; they are saved so
// that FreezeCapture knows which frames to show.
void CFrameBufferAja::RestoreRecord(const AjaSavedRouting& record, bool) {
  m_card->SetOutputFrame(0, record.ch1Shown);
  m_card->SetPCIAccessFrame(0, record.ch1Access);
  m_card->WaitForVerticalInterrupt();
  m_card->SetFrameBufferFormat(0, record.ch1PixelFormat);
  m_card->SetOutputFrame(1, record.ch2Shown);
  m_card->SetPCIAccessFrame(1, record.ch2Access);
  m_card->WaitForVerticalInterrupt();
}

bool CFrameBufferAja::CaptureStill(int32_t) {
  if (!m_card) return false;
  const bool key = GetVideoInputOption(3);
  AjaSavedRouting record;
  if (!SaveRouting(&record)) return false;
  // Frames being shown must not be captured into. With 0 and 2 shown, freeFrame gives 1, then 3,
  // because each frame it hands out is added to the set.
  std::set<uint32_t> inUse = {record.ch1Shown, record.ch2Shown};
  const auto freeFrame = [&inUse] {
    uint32_t frame = 0;
    while (inUse.count(frame)) ++frame;
    inUse.insert(frame);
    return frame;
  };
  m_card->SetOutputFrame(0, freeFrame());
  if (key) {
    m_card->SetOutputFrame(1, freeFrame());
    m_card->SetCaptureMode(2);
    m_card->SetCaptureFormat(5);
  } else {
    m_card->SetCaptureMode(0);
  }
  m_card->SetCaptureRemaining(!GetVideoInputOption(1));
  const bool captured = m_card->Capture();
  if (captured) {
    m_captured.store(true);
    if (!key) {
      uint8_t* rows = m_card->GetCaptureBuffer();
      for (uint32_t y = 0; rows && y < m_card->GetCaptureHeight(); ++y) {
        // Rows are found by the pitch, which need not equal width times 4. Without a key, byte 3
        // of each pixel, the alpha, is set to 255 so the still is opaque.
        uint8_t* row = rows + size_t(y) * m_card->GetCapturePitch();
        for (uint32_t x = 0; x < m_card->GetCaptureWidth(); ++x) row[x * 4 + 3] = 255;
      }
    }
  }
  // Runs after a failed capture as well, so the output gets its frames back either way.
  RestoreRecord(record, true);
  return captured;
}

bool CFrameBufferAja::FreezeCapture(int32_t) {
  // Needs an earlier successful CaptureStill, which sets the flag; RestoreRouting(false) clears it
  // again.
  if (!m_captured.load() || !m_card) return false;
  const bool key = GetVideoInputOption(3);
  AjaSavedRouting record;
  if (!SaveRouting(&record)) return false;
  // Each freeze adds a record, so repeated calls stack up until RestoreRouting.
  m_savedRouting.push_back(record);
  VEXenaConfig::SetOutputControl(m_board, false);
  // Shows the frame the input is being written to.
  m_card->SetOutputFrame(0, record.ch1Input);
  if (key) {
    m_card->SetOutputFrame(1, record.ch2Input);
  } else {
    m_card->SetFrameBufferFormat(0, 0);
  }
  return true;
}

bool CFrameBufferAja::ReleaseCapture(int32_t) {
  RestoreRouting(false);
  return true;
}

void CFrameBufferAja::RestoreRouting(bool captured) {
  m_captured.store(captured);
  if (captured) return;
  // Newest first: after two freezes, the second record already describes the frozen picture, so
  // the first one has to be written last to bring back the original routing.
  while (!m_savedRouting.empty()) {
    const AjaSavedRouting record = m_savedRouting.back();
    m_savedRouting.pop_back();
    if (!m_card) {
      m_savedRouting.clear();
      break;
    }
    RestoreRecord(record, true);
  }
  // Undoes the switch-off made by FreezeCapture; -1 means no board was set up.
  if (m_board >= 0) VEXenaConfig::SetOutputControl(m_board, true);
}

uint8_t* CFrameBufferAja::GetCapturedFrame() { return m_card ? m_card->GetCaptureBuffer() : nullptr; }

}  // namespace kesto
