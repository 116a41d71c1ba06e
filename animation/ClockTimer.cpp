/*
 * Implements the clock and timer element: a value object computes the text, while atomic flags for
 * running, live, shown, dirty and animating decide when it is refreshed and drawn. Key, button and
 * GPI actions arrive in ExecuteAction, which changes flags and the value and wakes the render
 * thread. DrawFrame serves the scene's draw and leaves the board to the render thread where there
 * is one; DrawOnBoard draws there and steps the in and out animation. Clocks share the live set
 * and the start times of global timers, each behind its own mutex. Serialize must read fields in
 * exactly the order it stores them.
 */
#include "animation/ClockTimer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "animation/ClockGpi.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Sound.h"
#include "render_device/GL.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// The base class doubles as the default host, so ClockHost() has an object to return even before
// the program installs one or after SetHost(null).
IClockTimerHost g_neutralClockHost;
std::atomic<IClockTimerHost*> g_clockHost{&g_neutralClockHost};

// Every clock alive, so that GPI records naming a deleted clock find nothing.
std::mutex g_liveLock;
// Holds addresses inserted as CClockTimer*, which is why the casts back from void* are valid. An
// element passed in must be that same pointer, not one to a base class.
std::set<const void*> g_liveClocks;

// Start times of running global timers by "<node name>TimerStartValue".
std::mutex g_globalLock;
std::unordered_map<std::string, double> g_globalStarts(17);

std::atomic<int> g_nextNotificationId{1};

constexpr const char* kGlobalTimerProperty = "Global Timer";
constexpr const char* kMaintainBaselineProperty = "Maintain Baseline";
constexpr const char* kJustifyProperty = "_Justify";
constexpr const char* kLiteralFormatProperty = "_Literal Format";
constexpr int kApplicationEventClock = 26;

int32_t ReadLongValue(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// Compares whole values, not bits: 6 (2 + 4) is not an output board kind.
bool IsOutputBoardKind(int32_t kind) { return kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32; }

}  // namespace

// ---- host ------------------------------------------------------------------------------------------

bool IClockTimerHost::IsOutputBoardChannel(const CClockTimer& clock) const {
  INodeChannel* channel = clock.GetFrameBuffer();
  return channel != nullptr && IsOutputBoardKind(channel->GetBoardKind());
}

bool IClockTimerHost::IsSceneBusy(const CClockTimer& clock) const {
  INodeScene* scene = clock.GetSceneGraph();
  return scene != nullptr && scene->IsPlaying();
}

bool IClockTimerHost::HasCanvasView(const CClockTimer& clock) const {
  INodeChannel* channel = clock.GetFrameBuffer();
  return channel != nullptr && channel->GetCanvasView() != nullptr;
}

bool IClockTimerHost::PlaySoundFile(const std::string& path) { return PlayWaveFileAsync(path); }

void CClockTimer::SetHost(IClockTimerHost* host) { g_clockHost.store(host ? host : &g_neutralClockHost); }
IClockTimerHost& CClockTimer::ClockHost() { return *g_clockHost.load(); }

// ---- construction ----------------------------------------------------------------------------------

CClockTimer::CClockTimer(const ClockBindings* page, int windowKind)
    : CWindow2D(windowKind == -1 ? kClock : windowKind) {
  typeId = TypeClockTimer;
  kind = KindTextWindow;
  SetKind(m_nKind);
  for (int i = 0; i < kClockActionCount; ++i) {
    m_actions[size_t(i)] = std::make_unique<CClockTimerAction>(i);
    // A page may be missing or have empty slots; those actions keep their defaults.
    if (page == nullptr || !(*page)[size_t(i)]) continue;
    const CClockTimerAction& from = *(*page)[size_t(i)];
    CClockTimerAction& to = *m_actions[size_t(i)];
    to.SetKey(from.m_key, from.m_ctrl, from.m_alt, from.m_shift);
    to.m_gpi = from.m_gpi;
    to.m_button = from.m_button;
  }
  // Entered last, once the value and all actions exist, so that RunAction on another thread cannot
  // find a half-built clock.
  std::lock_guard<std::mutex> guard(g_liveLock);
  g_liveClocks.insert(this);
}

CClockTimer::~CClockTimer() {
  // The host hears of the end first, while the value, flags and actions are still intact.
  ClockHost().ClockGone(*this);
  {
    std::lock_guard<std::mutex> guard(g_liveLock);
    g_liveClocks.erase(this);
  }
  if (IsLive()) Expire(0);
  if (CDioTlsData* data = m_tlsData.exchange(nullptr)) data->Release();
}

CClockTimer* CClockTimer::AsClockTimer(CNode* node) {
  // A node pointer of -1 is treated like null, and must be caught before GetPrimitive would
  // dereference it.
  if (node == nullptr || node == reinterpret_cast<CNode*>(intptr_t(-1))) return nullptr;
  return dynamic_cast<CClockTimer*>(node->GetPrimitive());
}

bool CClockTimer::IsLiveClock(const void* element) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return g_liveClocks.count(element) > 0;
}

bool CClockTimer::RunAction(int action, void* element) {
  std::vector<CClockTimer*> clocks;
  {
    // The lock covers only the lookup and copy. Actions run without it because g_liveLock is not
    // recursive, and anything in an action that asks IsLiveClock or creates a clock would block on
    // it.
    std::lock_guard<std::mutex> guard(g_liveLock);
    if (element != nullptr) {
      if (g_liveClocks.count(element) == 0) return false;
      clocks.push_back(static_cast<CClockTimer*>(element));
    } else {
      for (const void* c : g_liveClocks) clocks.push_back(static_cast<CClockTimer*>(const_cast<void*>(c)));
    }
  }
  for (CClockTimer* clock : clocks) clock->ExecuteAction(action, 0);
  // With a null element the result is true even when no clock is alive; false means only that the
  // named clock is gone.
  return true;
}

int CClockTimer::RunBoardGpiActions(int gpi) {
  std::vector<CClockTimer*> clocks;
  {
    std::lock_guard<std::mutex> guard(g_liveLock);
    for (const void* c : g_liveClocks) clocks.push_back(static_cast<CClockTimer*>(const_cast<void*>(c)));
  }
  int run = 0;
  for (CClockTimer* clock : clocks) {
    for (int action = 0; action < kClockActionCount; ++action) {
      const auto& binding = clock->Actions()[size_t(action)];
      // A binding counts only if it holds the board input's event; the GPI number alone is not
      // enough. One clock may bind several actions to the same input, and then each runs and is
      // counted.
      if (!binding || binding->m_gpi != gpi || binding->m_gpiEvent == nullptr) continue;
      clock->ExecuteAction(action, 0);
      ++run;
    }
  }
  return run;
}

bool CClockTimer::SetKind(int windowKind) {
  std::unique_ptr<CClockTimerValue> value = MakeClockTimerValue(windowKind, this);
  // An unknown kind leaves the old value and kind in place, so a failed call changes nothing.
  if (!value) return false;
  m_value = std::move(value);
  m_nKind = windowKind;
  Engine().m_nWindowKind = windowKind;
  return true;
}

bool CClockTimer::SetDefaultFormat(int windowKind) {
  // A new clock tells the time of day in 24 hours: a 12-hour default without its AM/PM mark would
  // leave morning and evening to be guessed on air.
  if (SetFormat(windowKind == kClock ? "0HH:mm" : "mm:ss") != 0) return false;
  // On an output board RebuildText leaves the text empty, so when editing on the output the forced
  // update after it is what puts the time back.
  RebuildText();
  if (ClockHost().IsEditingOnOutput()) {
    UpdateText(true);
    Set(kShown);
    Unset(kHiddenByAction);
  }
  return true;
}

bool CClockTimer::CreateEngineWindow(void* view, int width, int height) {
  const bool made = CWindow2D::CreateEngineWindow(view, width, height);
  // Only a clock without a format gets the default; one that already has its format, from a record
  // for instance, keeps it.
  if (GetFormatText().empty()) SetDefaultFormat(m_nKind);
  return made;
}

// ---- format and text ------------------------------------------------------------------------------

void CClockTimer::UpdatePeriod() {
  // The product is cut to an integer before the halving: a resolution of 1 gives 500, then a
  // period of 250.
  if (m_value) m_period = int(m_value->GetResolution() * 500) / 2;
}

int CClockTimer::SetFormat(const std::string& text) {
  // A format the value refuses returns -1 before the period is touched, so the period keeps
  // matching the value's last accepted format.
  if (!m_value || m_value->SetFormat(text) != 0) return -1;
  UpdatePeriod();
  return 0;
}

void CClockTimer::SetDLFont(const LOGFONTA& font) {
  m_Font = font;
  Engine().DLObject().SetFont(font);
}

void CClockTimer::SetDLEffects(const EFFPAR& eff) {
  m_Eff = eff;
  Engine().DLObject().SetEff(eff);
}

void CClockTimer::SetDLText(const std::string& text) {
  // With the baseline kept the text replaces the first row's, so the row keeps its baseline.
  Engine().DLObject().SetText(text.c_str(), m_maintainBaseline ? 0 : -1);
}

int CClockTimer::GetJustify() {
  // Justification 3 stands when the property is missing.
  Variant value{int32_t(3)};
  return GetProperty(kJustifyProperty, &value, -1) ? value.I4() : 3;
}

void CClockTimer::SetJustify(int justify) {
  const Variant value{int32_t(justify)};
  SetProperty(kJustifyProperty, &value, -1);
  // Zero or a negative value is stored like the others but leaves the rows as they are; UpdateText
  // applies the same test.
  if (justify > 0) Engine().DLObject().RowJustifyEx(justify, 0);
}

void CClockTimer::SetMaintainBaseline(bool on) {
  m_maintainBaseline = on;
  SetPropertyString(kMaintainBaselineProperty, on ? "True" : "False", -1);
}

void CClockTimer::LoadAttributes() { m_maintainBaseline = GetPropertyString(kMaintainBaselineProperty, -1) == "True"; }

std::string CClockTimer::GetLiteralFormat() const {
  // The const_cast is needed because GetPropertyString is not a const method.
  return const_cast<CClockTimer*>(this)->GetPropertyString(kLiteralFormatProperty, -1);
}

void CClockTimer::SetLiteralFormat(const std::string& literal) { SetPropertyString(kLiteralFormatProperty, literal, -1); }

void CClockTimer::SetPreloadText(const std::string& text) { SetDLText(text); }

void CClockTimer::SetPreloadWideText(const std::u16string& text) {
  Engine().DLObject().SetWideText(text.c_str(), m_maintainBaseline ? 0 : -1);
}

void CClockTimer::RebuildText() {
  if (!m_value || !ClockHost().IsOutputBoardChannel(*this)) return;
  // Glyphs are preloaded and the elements recached before the text is emptied. The clock shows
  // nothing afterwards until UpdateText runs, so callers that want it visible must follow up, as
  // Reset does.
  m_value->PreloadGlyphs();
  if (CGL* device = GL(-1)) RecacheElements(device);
  SetDLText("");
}

void CClockTimer::UpdateText(bool force) {
  // Without force, a clock that is neither live nor dirty is skipped. Callers that want a stopped
  // clock redrawn must therefore set kDirty first.
  if (!force && !IsLive() && !Has(kDirty)) return;
  if (!m_value) return;
  const std::string text = m_value->GetText(true);
  SetDLText(text);
  const int justify = GetJustify();
  if (justify > 0) Engine().DLObject().RowJustifyEx(justify, 0);
  // A forced update changes only the element's own text and hands no copy to the render thread.
  if (force) return;
  // The render thread draws from a display context of its own, swapped into the element.
  CDioTlsData* data = CMyDisplayData::NewTlsData(0);
  data->Capture(Engine().DLObject().Elements());
  // The copy is held in two places, the SetTlsData slot and m_tlsData, and each releases its
  // holding when it is replaced. Without the extra reference the second release would hit a freed
  // object.
  data->AddRef();
  if (CDioTlsData* previous = CMyDisplayData::SetTlsData(data)) previous->Release();
  if (CDioTlsData* replaced = m_tlsData.exchange(data)) replaced->Release();
}

// ---- operation -------------------------------------------------------------------------------------

int CClockTimer::ChannelFrameOffset() const {
  INodeChannel* channel = GetFrameBuffer();
  const int current = channel != nullptr ? channel->GetCurrentFrame() : 0;
  // Frames since the node's in point: at channel frame 130 with an in frame of 100 the result is
  // 30. DrawOnBoard adds the in frame back.
  return current - (node != nullptr ? node->GetInFrame() : 0);
}

void CClockTimer::ExecuteAction(int action, double time) {
  INodeChannel* channel = GetFrameBuffer();
  // Without an output board every action is refused with a message, before any flag or value
  // changes.
  if (channel == nullptr || !ClockHost().IsOutputBoardChannel(*this)) {
    AskUser(kPreviewRefusal, "Kesto", MB_OK | MB_ICONWARNING);
    return;
  }
  switch (action) {
    case kActionStart: Start(time); break;
    case kActionStop: StopValue(time); break;
    case kActionToggleStart:
      if (IsRunning())
        StopValue(time);
      else
        Start(time);
      break;
    // A split clears only kLive: the shown text freezes while the value runs on. Toggling the
    // split back calls Start, which leaves a running value alone and just sets kLive again.
    case kActionSplit: Unset(kLive); break;
    case kActionToggleSplit:
      if (IsLive())
        Unset(kLive);
      else
        Start(0);
      break;
    case kActionReset: Reset(); break;
    case kActionShow: ShowByAction(); break;
    case kActionHide: HideByAction(); break;
    case kActionToggleShow:
      if (IsShown())
        HideByAction();
      else
        ShowByAction();
      break;
    case kActionAnimIn: AnimateIn(); break;
    case kActionAnimOut: AnimateOut(); break;
    case kActionToggleAnim: {
      // While an animation is still on its way in or out neither branch matches, so the toggle is
      // ignored until it has finished.
      const int state = m_animState.load();
      if (state == kAnimNone || state == kAnimOut)
        AnimateIn();
      else if (state == kAnimIn)
        AnimateOut();
      break;
    }
    default: break;
  }
}

void CClockTimer::StopValue(double time) {
  // The value is stopped only if it was running, but the flags are cleared in any case, so
  // repeated calls are harmless.
  if (IsRunning() && m_value) m_value->Stop(time);
  Unset(kRunning | kLive);
}

void CClockTimer::ShowByAction() {
  Set(kShown);
  Unset(kHiddenByAction);
  if (!IsLive()) {
    // Refresh does nothing for a clock that is neither live nor dirty, so a stopped clock has to
    // be marked dirty to get its text.
    Set(kDirty);
    Refresh();
  }
  // Lines the animation frame up with the channel's current frame; while the scene plays, the
  // frame is left alone.
  if (!ClockHost().IsSceneBusy(*this)) m_animFrame.store(ChannelFrameOffset());
  ClockHost().WakeRenderThread(*this);
}

void CClockTimer::HideByAction() {
  Unset(kShown);
  Set(kHiddenByAction);
  ClockHost().WakeRenderThread(*this);
}

bool CClockTimer::IsGlobal() { return GetPropertyString(kGlobalTimerProperty, -1) == "True"; }

// Global timers with the same node name share one start time. Renaming the node changes the key,
// and with it the start time the timer finds.
std::string CClockTimer::GlobalKey() const { return (node != nullptr ? node->GetName() : std::string()) + "TimerStartValue"; }

bool CClockTimer::GlobalStartTime(const std::string& key, double* out) {
  std::lock_guard<std::mutex> guard(g_globalLock);
  auto it = g_globalStarts.find(key);
  if (it == g_globalStarts.end()) return false;
  // On a miss `out` is left untouched, so callers set their own default beforehand, as Start does
  // with 0.
  if (out != nullptr) *out = it->second;
  return true;
}

void CClockTimer::ClearGlobalStartTimes() {
  std::lock_guard<std::mutex> guard(g_globalLock);
  g_globalStarts.clear();
}

void CClockTimer::Start(double time) {
  const bool global = IsGlobal();
  const std::string key = GlobalKey();
  double start = time;
  if (global) {
    // A global timer ignores the time passed in: it takes the start stored under its key, or 0
    // when there is none.
    start = 0;
    GlobalStartTime(key, &start);
  }
  if (!IsRunning() && m_value) m_value->Start(start);
  if (global && m_value) {
    std::lock_guard<std::mutex> guard(g_globalLock);
    // Stores the start the value actually took, so that the next timer of the same name continues
    // from it. The lock is taken only now because GlobalStartTime above takes the same
    // non-recursive mutex.
    g_globalStarts[key] = m_value->GetStartTime();
  }
  Set(kRunning | kLive);
  // With a canvas view on the channel, starting a hidden clock also shows it, even if an action
  // had hidden it.
  if (ClockHost().HasCanvasView(*this) && !IsShown()) {
    Set(kShown);
    Unset(kHiddenByAction);
    if (!ClockHost().IsSceneBusy(*this)) m_animFrame.store(ChannelFrameOffset());
    ClockHost().WakeRenderThread(*this);
  }
}

void CClockTimer::Expire(double time) { StopValue(time); }

void CClockTimer::Reset() {
  // Where the host has its own play path a time-of-day clock ignores the reset; timers are still
  // reset.
  if (ClockHost().HasOwnPlayPath(*this) && m_nKind == kClock) return;
  if (IsRunning()) Expire(0);
  if (m_value) m_value->Reset();
  if (IsGlobal()) {
    std::lock_guard<std::mutex> guard(g_globalLock);
    // The shared start must go as well, or the next Start would resume from the old time.
    g_globalStarts.erase(GlobalKey());
  }
  RebuildText();
  ClockHost().RepaintCanvas(*this);
  if (IsShown()) {
    // The clock has just been stopped and is no longer live, so without kDirty the update would
    // return early and leave the text RebuildText emptied.
    Set(kDirty);
    UpdateText(false);
    ClockHost().WakeRenderThread(*this);
  }
  // Arms the expiry sound and the notifications again; both go off only once between resets.
  m_soundPlayed = false;
  std::lock_guard<std::mutex> guard(m_notifyLock);
  for (Notification& n : m_notifications) n.fired = false;
}

void CClockTimer::StartAnimation(int state) {
  if (ClockHost().IsSceneBusy(*this)) return;
  m_animFrame.store(0);
  // Starting at parity 2 means an interlaced board draws field 1 first and moves to the next frame
  // only after both fields.
  m_fieldParity.store(2);
  m_animState.store(state);
  // The flag is set last, so a draw that sees kAnimating finds frame, parity and state already in
  // place.
  Set(kAnimating);
  ClockHost().WakeRenderThread(*this);
}

void CClockTimer::AnimateIn() { StartAnimation(kAnimatingIn); }
void CClockTimer::AnimateOut() { StartAnimation(kAnimatingOut); }

void CClockTimer::Invalidate() {
  // Set before UpdateText, which would otherwise skip a clock that is not live.
  Set(kDirty);
  if (IsShown() || ClockHost().IsOutputBoardChannel(*this)) {
    UpdateText(false);
    ClockHost().WakeRenderThread(*this);
  }
}

void CClockTimer::Refresh() {
  if (IsLive() || Has(kDirty)) Invalidate();
}

void CClockTimer::SetBackground(CBackground* background, int bkgKind) {
  // Read before StopValue, which clears kLive. A split clock is running but not live, so it is
  // only redrawn and its value is not restarted.
  const bool wasLive = IsLive();
  if (wasLive) StopValue(0);
  CWindow2D::SetBackground(background, bkgKind);
  if (wasLive) {
    Start(0);
  } else if (IsShown()) {
    Set(kDirty);
    UpdateText(false);
    ClockHost().WakeRenderThread(*this);
  }
}

// ---- notifications ---------------------------------------------------------------------------------

int CClockTimer::AddNotification(int frames) {
  INodeChannel* channel = GetFrameBuffer();
  double rate = channel != nullptr ? channel->GetFrameRate() : 29.97;
  if (rate <= 0) rate = 29.97;
  // Turns frames into whole milliseconds, rounding down: 30 frames at 29.97 per second give 1001,
  // and 50 frames at 25 give 2000.
  const int threshold = int(double(frames) * 1000.0 / rate);
  std::lock_guard<std::mutex> guard(m_notifyLock);
  for (const Notification& n : m_notifications)
    if (n.thresholdMs == threshold) return n.id;
  m_notifications.push_back({threshold, g_nextNotificationId.fetch_add(1), false});
  return m_notifications.back().id;
}

std::vector<CClockTimer::Notification> CClockTimer::Notifications() const {
  std::lock_guard<std::mutex> guard(m_notifyLock);
  return m_notifications;
}

bool CClockTimer::DelNotification(int id) {
  std::lock_guard<std::mutex> guard(m_notifyLock);
  auto it = std::find_if(m_notifications.begin(), m_notifications.end(), [id](const Notification& n) { return n.id == id; });
  if (it == m_notifications.end()) return false;
  m_notifications.erase(it);
  return true;
}

void CClockTimer::FireNotifications(int milliseconds) {
  if (m_nKind != kTimerUp && m_nKind != kTimerDown) return;
  std::vector<int> due;
  {
    std::lock_guard<std::mutex> guard(m_notifyLock);
    for (Notification& n : m_notifications) {
      if (n.fired) continue;
      // A timer counting up is due once it reaches the threshold, one counting down once it is at
      // or below it. With a threshold of 1001, 1000 ms is too early going up but due going down.
      if (m_nKind == kTimerUp ? milliseconds < n.thresholdMs : n.thresholdMs < milliseconds) continue;
      n.fired = true;
      due.push_back(n.id);
    }
  }
  // Raised without the lock: a handler may add or remove notifications.
  for (int id : due) FireKestoEventEx(kApplicationEventClock, Variant(int32_t(id & 0xFFFF)));
}

// ---- expiry action ---------------------------------------------------------------------------------

bool CClockTimer::PerformExpiryAction() {
  if (m_soundEnabled && !m_soundFile.empty()) {
    // The sound comes before the GPI and plays once until Reset. A failed play leaves
    // m_soundPlayed false, so the next call tries again.
    if (m_soundPlayed) return true;
    m_soundPlayed = ClockHost().PlaySoundFile(m_soundFile);
    return m_soundPlayed;
  }
  // GPI 0 passes this range check, but PulseClockGpi returns 0 for numbers below 1, so the result
  // is false.
  if (m_expiryGpi >= 0 && m_expiryGpi <= 32 && GetClockGpiManager() != nullptr) return PulseClockGpi(m_expiryGpi) != 0;
  return false;
}

std::string CClockTimer::GetExpiryActionText() const {
  const int type = m_expiryGpi >= 1 ? ClockGpiType(m_expiryGpi) : -1;
  // The GPI is named only if the manager reports the pin as an output; otherwise the sound file is
  // considered.
  if (type == 1 || type == 2) return "GPI " + std::to_string(m_expiryGpi);
  if (m_soundEnabled) return m_soundFile;
  return {};
}

bool CClockTimer::SetExpiryGpi(int gpi) {
  // -1 clears the GPI; an unknown number is refused and the old one stays.
  if (gpi != -1 && !ClockGpiKnown(gpi)) return false;
  m_expiryGpi = gpi;
  return true;
}

void CClockTimer::SetExpiryAction(const std::string& text, int expiryKind) {
  switch (expiryKind) {
    case 0:
      m_expiryGpi = -1;
      m_soundEnabled = false;
      // The path is kept although the sound is off, so it can be stored and offered again.
      m_soundFile = text;
      break;
    case 1:
      m_soundFile = text;
      m_soundEnabled = true;
      break;
    case 2: {
      m_expiryGpi = -1;
      const size_t at = text.find("GPI ");
      if (at == std::string::npos) break;
      const std::string rest = text.substr(at + 4);
      // At most six digits and nothing else, so std::stoi can neither throw nor overflow. \"GPI
      // 12\" gives 12, while \"GPI 12a\" leaves the GPI at the -1 set above.
      if (rest.empty() || rest.size() > 6 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        break;
      SetExpiryGpi(std::stoi(rest));
      break;
    }
    default: break;
  }
}

// ---- GPI housekeeping ------------------------------------------------------------------------------

bool CClockTimer::CheckGlobalGpiConflicts() {
  for (auto& action : m_actions) {
    if (!action || action->m_gpi < 0 || !ClockHost().IsGlobalGpi(action->m_gpi)) continue;
    char text[512];
    std::snprintf(text, sizeof text, "Use of GPI %d in '%s' action for %s may yield unexpected results", action->m_gpi,
                  action->GetName().c_str(), node != nullptr ? node->GetName().c_str() : "");
    AskUser(text, "Global GPI Conflict!", MB_OK | MB_ICONWARNING);
    // Stops at the first conflict, so the user sees one message however many actions are affected.
    return true;
  }
  return false;
}

void CClockTimer::ReleaseGpis() {
  for (auto& action : m_actions) {
    if (!action) continue;
    if (ClockGpiKnown(action->m_gpi)) ReleaseClockGpi(action->m_gpi);
    // The number is forgotten even when the manager does not know the pin.
    action->m_gpi = -1;
  }
}

void CClockTimer::RegisterGpis() {
  for (auto& action : m_actions)
    if (action && ClockGpiKnown(action->m_gpi)) AssignClockGpi(action->m_gpi, action->m_action, this);
}

// ---- drawing ---------------------------------------------------------------------------------------

bool CClockTimer::OnBoardDevice() const {
  IRenderHooks* hooks = GetRenderHooks();
  return hooks != nullptr && hooks->IsBoardDevice();
}

int CClockTimer::DrawOnBoard() {
  if (node == nullptr) return -1;
  CGL* board = GL(1);
  const bool interlaced = board != nullptr && board->Interlaced();
  int drew = -1;
  // The animation frame counts from the in frame, so the sum is a scene frame.
  int frame = node->GetInFrame() + m_animFrame.load();
  if (board != nullptr && IsShown()) {
    const int in = node->GetInFrame(), out = node->GetOutFrame();
    // Past either end the frame is pinned only if the node holds its last frame.
    if ((frame < in || frame > out) && node->IsHoldingLastFrame()) frame = std::clamp(frame, in, out);
    FrameValuesRef values = node->GetFrameValues(frame, m_fieldParity.load(), false);
    if (values) {
      board->MatrixMode(GL_MODELVIEW);
      board->LoadIdentity();
      drew = DrawWindow(values.get(), frame, m_fieldParity.load()) ? 0 : -1;
    }
  }
  if (IsAnimating()) {
    bool advance = true;
    if (interlaced) {
      // On an interlaced board parity goes 2, 1, 2 and the frame advances only on the return to 2,
      // every second draw. Otherwise every draw advances it.
      const int parity = m_fieldParity.load() == 2 ? 1 : 2;
      m_fieldParity.store(parity);
      advance = parity == 2;
    }
    if (advance) {
      const int duration = node->GetDuration();
      // With a duration of 10 the counter runs up to 10; the next step gives 11, ends the
      // animation and puts the counter back to 10. The state then turns from animating in or out
      // to in or out, which lets the toggle action work again.
      if (m_animFrame.fetch_add(1) + 1 > duration) {
        Unset(kAnimating);
        m_animFrame.store(duration);
        int state = m_animState.load();
        if (state == kAnimatingIn) m_animState.store(kAnimIn);
        if (state == kAnimatingOut) m_animState.store(kAnimOut);
      }
    }
  }
  Unset(kDirty);
  return drew;
}

int CClockTimer::DrawFrame(const FrameValues* values, int frame, int field) {
  IClockTimerHost& host = ClockHost();
  bool inRange = true;
  if (node != nullptr) {
    const int in = node->GetInFrame(), out = node->GetOutFrame();
    if (frame < in || frame > out) {
      if (node->IsHoldingLastFrame()) {
        frame = std::clamp(frame, in, out);
        // A held frame is a still, so it is drawn with field 2 whichever field was asked for.
        field = 2;
      } else {
        inRange = false;
      }
    }
  }
  const bool busy = host.IsSceneBusy(*this);
  if (OnBoardDevice()) {
    if (!busy) {
      // Leaves frame and field for DrawOnBoard to pick up. While the scene plays they are not
      // touched here.
      m_animFrame.store(frame - (node != nullptr ? node->GetInFrame() : 0));
      m_fieldParity.store(field != 0 ? field : 2);
      if (!inRange) {
        // Outside its range the clock is taken off the board; the render thread is woken only when
        // this changes something.
        if (Has(kShown)) {
          Unset(kShown);
          host.WakeRenderThread(*this);
        }
        return 0;
      }
    }
    // A clock hidden by an action stays hidden even in range; otherwise the first draw in range
    // shows it and starts it if it is not running.
    if (!Has(kHiddenByAction)) {
      if (!Has(kShown)) {
        Set(kShown);
        Unset(kHiddenByAction);
        if (!IsLive()) {
          Set(kDirty);
          Refresh();
        }
        host.WakeRenderThread(*this);
      }
      if (!IsRunning()) Start(0);
    }
    if (!busy && host.HasRenderThread(*this)) return 0;  // the render thread draws the clock
    Set(kDirty);
    if (IsShown() || host.IsOutputBoardChannel(*this)) {
      UpdateText(false);
      host.WakeRenderThread(*this);
    }
    // This call draws the window itself further down, so the clock's hold on the captured copy is
    // given up.
    if (CDioTlsData* data = m_tlsData.exchange(nullptr)) data->Release();
  } else {
    if (host.HasOwnPlayPath(*this) && IsActive() && !Has(kHiddenByAction)) {
      Set(kDirty);
      UpdateText(false);
      host.WakeRenderThread(*this);
    } else if (!host.HasRenderThread(*this)) {
      // Without a render thread of its channel the scene's draw brings the text up to date.
      UpdateText(true);
    }
    if (!inRange) return 0;
  }
  // Hiding by action applies to the board and pbuffer devices; on other devices the clock is still
  // drawn.
  const bool hiddenHere = Has(kHiddenByAction) && (OnBoardDevice() || (GetRenderHooks() && GetRenderHooks()->IsPbufferDevice()));
  if (hiddenHere) return 0;
  // Keeps the fetched values alive until RenderAt returns, since `values` is only a plain pointer
  // into them.
  FrameValuesRef own;
  if (values == nullptr && node != nullptr) {
    own = node->GetFrameValues(frame, field, false);
    values = own.get();
  }
  return CWindow2D::RenderAt(values, frame, field);
}

int32_t CClockTimer::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  return DrawFrame(values, frame, field);
}

void CClockTimer::Draw(const FrameValues* values, void* context, int32_t flags) {
  // A clock that is live or dirty is left to the channel's render thread, so that two threads do
  // not rebuild its text.
  if ((IsLive() || Has(kDirty)) && ClockHost().HasRenderThread(*this)) return;
  if (OnBoardDevice() && !ClockHost().IsSceneBusy(*this) && ClockHost().HasRenderThread(*this)) return;
  UpdateText(true);
  if (CGL* device = GL(-1)) RecacheElements(device);
  CWindow2D::Draw(values, context, flags);
}

// ---- record ----------------------------------------------------------------------------------------

void CClockTimer::Serialize(Archive& ar) {
  CWindow2D::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kClockRecordVersion);
    m_value->Serialize(ar);
    for (auto& action : m_actions) action->Serialize(ar);
    RegisterGpis();
    const uint32_t flags = m_flags.load();
    // Justification in the upper half, flags in the lower: justification 3 with flags 0x0005 is
    // stored as 0x00030005.
    ar << LONG((uint32_t(GetJustify()) << 16) | (flags & 0xFFFF));
    ar << LONG(m_animState.load()) << LONG(m_animFrame.load()) << LONG(m_fieldParity.load()) << LONG(m_period);
    // A GPI above 0 takes precedence, and the sound file is then not written.
    const std::string text = m_expiryGpi > 0 ? "GPI " + std::to_string(m_expiryGpi) : m_soundFile;
    const int expiryKind = m_expiryGpi > 0 ? 2 : m_soundEnabled ? 1 : 0;
    ar << text << LONG(expiryKind);
    return;
  }
  const int32_t version = ReadLongValue(ar);
  // The value object must match the window's kind before it reads its part of the record; a kind
  // with no value falls back to the time-of-day clock.
  if (!SetKind(m_nKind)) SetKind(kClock);
  MakeUniqueName();
  m_value->Serialize(ar);
  UpdatePeriod();
  RebuildText();
  for (int i = 0; i < kClockActionCount; ++i) {
    m_actions[size_t(i)] = std::make_unique<CClockTimerAction>(i);
    m_actions[size_t(i)]->Serialize(ar);
  }
  RegisterGpis();
  // Records before version 6 carry an animation here. It is read even without a node, because the
  // fields that follow depend on the archive position, and is then freed; with a node it is handed
  // over.
  if (version < 6) {
    BYTE out = 0;
    ar >> out;
    const std::string name = out ? "Clock Out" : "Clock In";
    auto animation = std::make_unique<CNodeAnimation>(name);
    int32_t window[2] = {-1, -1};
    animation->Serialize(ar, window, false, true);
    if (node != nullptr) {
      CNodeAnimation* kept = animation.release();
      node->AddAnimation(name, kept);
      node->SelectTransition(name);
    }
  }
  uint32_t flags = 0;
  int justify = 3;
  if (version > 2) {
    const uint32_t word = uint32_t(ReadLongValue(ar));
    flags = word & 0xFFFF;
    // The int16_t cast keeps the sign: 0xFFFF in the upper half reads back as -1. Records up to
    // version 2 lack this word and get justification 3 with no flags.
    justify = int(int16_t(word >> 16));
  }
  // A loaded clock is stopped and not hidden by an action, whatever was stored; it stays shown
  // only when editing on the output.
  flags &= ~uint32_t(kRunning | kLive | kHiddenByAction);
  if (!ClockHost().IsEditingOnOutput()) flags &= ~uint32_t(kShown);
  m_flags.store(flags);
  SetJustify(justify);
  const int state = ReadLongValue(ar);
  m_animState.store(state >= kAnimNone && state <= kAnimOut ? state : kAnimNone);
  m_animFrame.store(ReadLongValue(ar));
  const int parity = ReadLongValue(ar);
  // Anything other than 1 becomes 2, the only two parities the drawing code uses.
  m_fieldParity.store(parity == 1 ? 1 : 2);
  m_period = ReadLongValue(ar);
  // Older records hold twice the period: a stored 500 becomes 250. This replaces the period
  // UpdatePeriod computed above.
  if (version < 4) m_period /= 2;
  if (version >= 5) {
    std::string text;
    ar >> text;
    const int expiryKind = ReadLongValue(ar);
    // Cleared first because SetExpiryAction leaves some of these fields alone, depending on the
    // kind.
    m_expiryGpi = -1;
    m_soundEnabled = false;
    m_soundFile.clear();
    if (expiryKind == 2)
      SetExpiryAction(text, 2);
    else
      SetExpiryAction(text, expiryKind == 1 ? 1 : 0);
  }
  LoadAttributes();
  if (m_nKind != kClock && IsGlobal()) {
    double start = 0;
    // A timer of this name is already running, so this one joins it; Start looks up the stored
    // time itself. The key uses the node's name, so MakeUniqueName has to come earlier.
    if (GlobalStartTime(GlobalKey(), &start) && start != 0) Start(0);
  }
}

void CClockTimer::MakeUniqueName() {
  if (node == nullptr) return;
  auto* graph = dynamic_cast<CSceneGraph*>(node->GetScene());
  if (graph == nullptr) return;
  const std::string current = node->GetName();
  const int count = graph->CountNodesWithNamePrefix(current.c_str());
  if (count < 1) return;
  int number = 0;
  char rest = 0;
  for (const auto& [prefix, counterKind] : {std::pair<const char*, int>{"Clock %d%c", 3}, {"Timer %d%c", 4}}) {
    // The %c catches anything after the number: \"Clock 3\" yields 1 and matches, \"Clock 3a\"
    // yields 2 and falls through to the bracketed form.
    if (std::sscanf(current.c_str(), prefix, &number, &rest) != 1) continue;
    const std::string stem = std::string(prefix).substr(0, 6);
    // The search counts prefixes, so \"Clock 12\" also makes \"Clock 1\" count as taken. With
    // \"Clock 1\" and \"Clock 2\" in the graph the result is \"Clock 3\".
    int n = 1;
    while (graph->CountNodesWithNamePrefix((stem + std::to_string(n)).c_str()) != 0) ++n;
    node->SetName(stem + std::to_string(n));
    // The counter is only ever raised here, so that numbers already handed out are not offered
    // again.
    if (ClockHost().GetObjectCounter(counterKind) < n) ClockHost().SetObjectCounter(counterKind, n);
    return;
  }
  node->SetName(current + " (" + std::to_string(count + 1) + ")");
}

bool RegisterClockElements() {
  // The factory takes a plain creator, so the clock starts without page bindings and gets its
  // contents later, for instance from Serialize.
  return RegisterElementCreator(TypeClockTimer, []() -> CPrimitive* { return new CClockTimer(); });
}

}  // namespace kesto
