#include "scene/SceneElements.h"

#include <atomic>
#include <vector>

#include "platform/MessageHub.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
constexpr UINT kStateAppliedMessage = 1617;
constexpr uint32_t kPhaseBits = 0x1FFF;
std::atomic<int32_t> g_nextSerial{1};

// A play not yet taken: the scene does not play and is asked to, or plays and is asked to start again
// with its default transition.
bool AsksToPlay(uint32_t state, uint32_t requested) {
  if (!(requested & StatePlaying)) return false;
  return !(state & StatePlaying) || (requested & StateActivateDefault) != 0;
}

bool IsSinglePhase(uint32_t word) {
  const uint32_t w = word & ~uint32_t(StateActivateDefault);
  return w == StateCutOut || w == StateCutInCue || w == StateOwnCutOut || w == StateOwnCutIn || w == StateCutIn;
}

// Events raised while the state lock is held go out after it is left, so a plug-in that answers with a
// request of its own cannot dead-lock against the play thread.
thread_local std::vector<std::pair<int32_t, int32_t>>* t_pendingEvents = nullptr;

class EventBatch {
public:
  EventBatch() : m_outer(t_pendingEvents) {
    if (!m_outer) t_pendingEvents = &m_events;
  }
  ~EventBatch() {
    if (m_outer) return;
    t_pendingEvents = nullptr;
    for (auto& [event, serial] : m_events) FireKestoEventEx(event, Variant(serial));
  }
  EventBatch(const EventBatch&) = delete;

private:
  std::vector<std::pair<int32_t, int32_t>>* m_outer;
  std::vector<std::pair<int32_t, int32_t>> m_events;
};
}  // namespace

CSceneElements::CSceneElements(CSceneGraph* scene, const SceneRaster& raster1, const SceneRaster& raster2)
    : m_scene(scene), m_raster1(raster1), m_raster2(raster2), m_raster3(raster2), m_serial(g_nextSerial.fetch_add(1)) {
  if (m_scene) m_scene->SetRecord(this);
}

CSceneElements::~CSceneElements() {
  // The scene's automation objects stop using the scene and its record before either goes.
  if (m_scene) m_scene->DetachAutomationObjects();
  if (ISceneManager* owner = m_owner.load(); owner && owner->GetCurrentScene() == this) owner->SetCurrentScene(nullptr);
  m_state.store(0);
  if (m_sceneEvent) CloseHandle(m_sceneEvent);
  SetOwnEffect(m_ownCutIn, nullptr);
  SetOwnEffect(m_ownCutOut, nullptr);
  m_scene.reset();
  m_owner = nullptr;
}

void CSceneElements::SetFrameBuffer(INodeChannel* channel) {
  m_channel = channel;
  if (m_scene) m_scene->SetChannel(channel);
}

bool CSceneElements::IsOnOutputSide() const {
  ISceneManager* owner = m_owner.load();
  return owner && owner->IsOutputSide();
}

void CSceneElements::SetOwner(ISceneManager* manager) {
  ISceneManager* const was = m_owner.load();
  if (manager == was) return;
  EventBatch batch;
  if (m_state.load() & StatePlaying) {
    const bool toOutput = manager && manager->IsOutputSide();
    const bool fromOutput = was && was->IsOutputSide();
    if (toOutput) FireSceneEvent(22);
    else if (fromOutput) FireSceneEvent(23);
  }
  m_owner = manager;
}

// ---- names ----

std::string CSceneElements::GetSceneName() const { return m_scene ? m_scene->GetName() : std::string("Untitled"); }

std::string CSceneElements::GetDescription() const { return m_scene ? m_scene->GetDescription() : std::string(); }

std::string CSceneElements::GetFilePath(bool raw) const {
  if (m_filePath.empty() && !raw) return "Untitled";
  return m_filePath;
}

namespace {
std::string NumberFromPath(std::string text) {
  // Stored paths come from Windows (backslashes) or from this system (slashes).
  const size_t slash = text.find_last_of("\\/");
  if (slash != std::string::npos) {
    text = text.substr(slash + 1);
    const size_t ext = text.find(".kst");
    if (ext != std::string::npos) text.resize(ext);
  }
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    const size_t keep = std::min(text.find_first_not_of('0'), text.size() - 1);
    text.erase(0, keep);
  }
  return text;
}
}  // namespace

std::string CSceneElements::GetMessageNumber() const { return NumberFromPath(GetFilePath(false)); }

std::string CSceneElements::GetMessageNumberFromName() const { return NumberFromPath(m_messageName); }

std::string CSceneElements::GetTitle() const {
  try {
    std::string title = GetMessageNumber();
    if (!m_scene) return title;
    const std::string& description = m_scene->GetDescription();
    if (!description.empty()) return title + " - " + description;
    if (m_scene->GetName() != "Untitled") return title + " - (" + m_scene->GetName() + ")";
    return title;
  } catch (...) {
    return "Untitled";
  }
}

void CSceneElements::ResetObjectCounters() {
  for (int16_t& c : m_objectCounters) c = 0;
}

// ---- play state ----

uint32_t CSceneElements::ApplyStateRequest(uint32_t word, uint32_t request) {
  word &= ~uint32_t(StateNone);
  if (request == 0) word = 0;
  else if (request & StateIdle) word = StateIdle;
  else if (request & StateNone) word = StateNone;

  if (request & StatePlaying) {
    word &= ~uint32_t(StateIdle | StateCued | StateStopped | StateCutInCue | StateOwnCutIn | StateCutIn);
    word |= StatePlaying;
  } else if (request & StateStopped) {
    word &= ~uint32_t(StateIdle | StatePlaying);
    word |= StateCued | StateStopped;
  } else if (request & StateCued) {
    word &= ~uint32_t(StateIdle | StatePlaying | StateStopped | StateCutOut | StateCutInCue);
    word |= StateCued;
  }

  struct Phase {
    uint32_t bit, keep;
  };
  constexpr uint32_t base = StateIdle | StateCued | StatePlaying | StateStopped;
  static constexpr Phase phases[] = {
      {StateBoardPlay, base},           {StateEffectOut, base},
      {StateUpdateIn, base | StateOwnCutIn}, {StateUpdateOut, base},
      {StateCutOut, StateCued | StatePlaying}, {StateCutInCue, StateCued},
      {StateOwnCutOut, StateCued | StatePlaying}, {StateOwnCutIn, StateCued},
      {StateCutIn, StateCued},
  };
  for (const Phase& p : phases) {
    if (!(request & p.bit)) continue;
    word = (word & ~kPhaseBits) | (word & p.keep) | p.bit;
    break;
  }

  if (request & StateActivateDefault) word |= StateActivateDefault;
  else word &= ~uint32_t(StateActivateDefault);
  return word & ~uint32_t(StateReset);
}

bool CSceneElements::SetStateWord(Word which, uint32_t request) {
  std::lock_guard lock(m_stateLock);
  std::atomic<uint32_t>& word = which == Word::State ? m_state : m_requested;
  const bool isState = which == Word::State;
  const uint32_t old = word.load();
  const bool activateDefault = (request & StateActivateDefault) != 0;
  const bool wasSinglePhase = IsSinglePhase(old);
  if (isState && IsSinglePhase(request)) m_cutFrames.store(0);

  word.store(ApplyStateRequest(old, request));

  if (request & StateReset) FireSceneEvent(21);
  if (!isState) return true;

  if (activateDefault) {
    if (m_scene) m_scene->ActivateDefaultTransition(false);
    word.fetch_and(~uint32_t(StateActivateDefault));
  }
  const uint32_t now = word.load();
  const bool wasPlaying = (old & StatePlaying) != 0, playing = (now & StatePlaying) != 0;
  if (wasPlaying != playing && IsOnOutputSide()) {
    if (!playing) {
      FireSceneEvent(23);
    } else {
      FireSceneEvent(22);
      if (m_channel && m_channel->IsChannelPlaying() && activateDefault && wasSinglePhase) FireSceneEvent(31);
    }
  }
  return true;
}

void CSceneElements::ResetForFreshStart() {
  if (!m_channel || !m_scene) return;
  // A still of the record readies the scene for the channel's current frame; then its movies and clips
  // go back to their first frame, its templates are filled and its text windows know they play.
  m_channel->RenderStill(this);
  m_channel->SetMediaFrame(m_scene.get(), 0);
  m_scene->PrepTemplates(true, false);
  m_channel->SetTextWindowsFlag(m_scene.get(), true);
}

void CSceneElements::SetState(uint32_t request, bool applyNow) {
  EventBatch batch;
  {
    std::lock_guard lock(m_stateLock);
    SetStateWord(Word::Requested, request);
    if (applyNow) SetStateWord(Word::State, m_requested.load());
  }
  // The reset is the asking thread's own, done after the state lock is left: the play thread, whose
  // play-state requests hold the output side's play map, must never run one another thread asked for
  // (its still can set keys, and a key edit asks the play map under the node's edit lock).
  if (request & StateReset) ResetForFreshStart();
}

bool CSceneElements::HoldUnlessAskedToPlay() {
  EventBatch batch;
  std::lock_guard lock(m_stateLock);
  if (AsksToPlay(m_state.load(), m_requested.load())) return false;
  SetStateWord(Word::Requested, StateCued);
  SetStateWord(Word::State, StateCued);
  return true;
}

void CSceneElements::ApplyPendingState() {
  EventBatch batch;
  std::unique_lock lock(m_stateLock);
  const uint32_t requested = m_requested.load();
  if (m_state.load() == requested) return;
  if (requested != 0) {
    SetStateWord(Word::State, requested);
    SetStateWord(Word::Requested, requested & ~uint32_t(StateActivateDefault | StateReset));
  } else if (m_state.load() & (StateEffectOut | StateCutOut | StateOwnCutOut)) {
    return;  // the take-off is already under way
  } else if (m_scene && m_scene->HasTransformEvent("Effect Out")) {
    m_scene->ActivateTransition("Effect Out", false);
    SetStateWord(Word::State, StateEffectOut);
    SetStateWord(Word::State, StatePlaying);
  } else if (m_channel && m_channel->TakesWithEffects()) {
    if (ICutEffect* cut = m_channel->TakeNextCutOut()) {
      SetOwnEffect(m_ownCutOut, cut);
      cut->ReleaseUser();  // the channel handed over one use; SetOwnEffect took the record's own
      SetStateWord(Word::State, StateOwnCutOut);
      // Movies and clips stop where they are while the cut runs.
      if (m_channel && m_scene) m_channel->SetMediaFrame(m_scene.get(), -1);
      SceneLog("Effects", "%s will effect-out w/ %p", m_name.c_str(), static_cast<void*>(cut));
    } else {
      SetStateWord(Word::State, 0);
    }
  } else if (m_channel && m_channel->HasDefaultCutOut()) {
    SetStateWord(Word::State, StateCutOut);
  } else {
    SetStateWord(Word::State, 0);
  }
  const bool playing = (m_state.load() & StatePlaying) != 0;
  // Still playing (an Effect Out, a new request): the member that ends "Effect Out" last is the one
  // the take-off waits for.
  if (playing && m_scene) m_scene->ComputeOutNode(false);
  lock.unlock();
  if (!playing && m_scene) m_scene->ContinueFromEndTrigger(nullptr);
  INodeDocument* doc = m_scene ? m_scene->GetDocument() : nullptr;
  MessageHub* hub = GetMessageHub();
  if (doc && hub && doc->GetPropertyPage()) hub->Post(doc->GetPropertyPage(), kStateAppliedMessage, 0, 0);
}

bool CSceneElements::UpdateFrameState(bool applyPending) {
  if (ISceneManager* owner = m_owner.load()) owner->SetCurrentScene(this);
  if (applyPending) ApplyPendingState();
  if (m_state.load() == 0) return true;
  // The frame is drawn before the batch opens: what its triggers raise goes out with the frame.
  const bool still = m_channel && m_channel->RenderRecordStill(this);
  EventBatch batch;
  if (still) {
    std::lock_guard lock(m_stateLock);
    if (m_state.load() & (StateEffectOut | StateCutOut)) {
      SetStateWord(Word::Requested, 0);
      SetStateWord(Word::State, m_requested.load());
    } else if (!AsksToPlay(m_state.load(), m_requested.load())) {
      // A play asked for while the frame was drawn is the next frame's: holding now would lose it.
      SetStateWord(Word::Requested, StateCued);
    }
  }
  return still || (IsCuedOnly() && !(m_scene && m_scene->HasActiveClockOrTimerWindows()));
}

// ---- cut transitions and events ----

void CSceneElements::SetOwnEffect(ICutEffect*& slot, ICutEffect* effect) {
  if (slot == effect) return;
  if (slot) slot->ReleaseUser();
  slot = effect;
  if (slot) slot->AddUser();
}

bool CSceneElements::IsReusableBlankScene(std::optional<bool> fullScreen2DMode) const {
  if (IsOnOutputSide()) return false;
  return !m_modified && m_scene && m_scene->IsDefaultScene(fullScreen2DMode);
}

bool CSceneElements::TakeChannelCutIn() {
  ICutEffect* cut = m_channel ? m_channel->TakeNextCutIn() : nullptr;
  if (!cut) return false;
  SetOwnEffect(m_ownCutIn, cut);
  cut->ReleaseUser();
  return true;
}

void CSceneElements::FireSceneEvent(int32_t eventNumber) {
  if (eventNumber == 23 && (m_state.load() & StateStopped)) eventNumber = 24;
  if (t_pendingEvents) t_pendingEvents->push_back({eventNumber, m_serial});
  else FireKestoEventEx(eventNumber, Variant(m_serial));
}

bool CSceneElements::SetOnAir(bool on) {
  if (m_channel) {
    if (on && m_channel->GetOnAirScene() != this) m_channel->SetOnAirScene(this);
    if (!on && m_channel->GetOnAirScene() == this) m_channel->SetOnAirScene(nullptr);
  }
  return m_onAir.exchange(on ? 1 : 0) != 0;
}

HANDLE CSceneElements::GetSceneEvent(bool reset) {
  if (!reset) return m_sceneEvent;
  if (!m_sceneEvent) m_sceneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  else ResetEvent(m_sceneEvent);
  return m_sceneEvent;
}

}  // namespace kesto
