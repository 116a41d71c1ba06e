/*
 * Holds the rules of the pause dialog and builds the text that describes a pause. OnInitDialog
 * fills the lists and stores the scene's animation state, the operator methods then change the
 * public fields, and Close puts the stored state back. The host and the runner are process-wide
 * pointers set from outside; without a host the dialog works on its own fields, and without a
 * runner RunPauseDialog returns false.
 */
#include "animation/PauseDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "animation/ClockGpi.h"
#include "animation/ClockGpiManager.h"
#include "animation/EaseDialog.h"
#include "animation/GpiPin.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

IPauseDlgHost* g_pauseHost = nullptr;
PauseDialogRunner g_pauseRunner = nullptr;

}  // namespace

void SetPauseDlgHost(IPauseDlgHost* host) { g_pauseHost = host; }
IPauseDlgHost* GetPauseDlgHost() { return g_pauseHost; }
void SetPauseDialogRunner(PauseDialogRunner runner) { g_pauseRunner = runner; }
bool RunPauseDialog(CPauseDlg& dialog) { return g_pauseRunner != nullptr && g_pauseRunner(dialog); }

// Counts whole frames at the rounded rate: 1000 frames at 29.97 use rate 30 and give 00:00:33:10.
// Negative counts show as zero, and hours do not wrap at 24.
std::string PauseTimecode(int32_t frames, float frameRate) {
  long rate = std::lround(frameRate);
  // A rate below one half rounds to 0 and would divide by zero further down.
  if (rate <= 0) rate = 1;
  const long total = frames < 0 ? 0 : long(frames);
  char text[48];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02ld", total / (rate * 3600), total / (rate * 60) % 60,
                total / rate % 60, total % rate);
  return text;
}

// Builds both lines independently. Kind 3 with value 4 at position 2 in window kind 1 gives "Pause
// for GPI 4", then "At Word Begin". An unknown position leaves the second line empty, but the line
// break is still there.
std::string DescribePause(int32_t position, int32_t kind, int32_t value, float frameRate, int32_t windowKind,
                          int32_t frame) {
  std::string text;
  switch (kind) {
  case kPauseKeystroke: text = "Pause for Keystroke"; break;
  case kPauseTimeout: text = "Pause for " + PauseTimecode(value, frameRate); break;
  case kPauseGpi: text = "Pause for GPI " + std::to_string(value); break;
  case kPauseReplay: text = "Pause for Replay"; break;
  default: text = "No Pause"; break;
  }
  text += "\r\n";
  const char* rowWord = windowKind == 1 ? "At Word" : "At Row";
  switch (position) {
  case kPauseAt: text += "At " + PauseTimecode(frame, frameRate); break;
  case kPauseBefore: text += "Before " + PauseTimecode(frame, frameRate); break;
  case kPauseRowBegin: text += std::string(rowWord) + " Begin"; break;
  case kPauseRowEnd: text += std::string(rowWord) + " End"; break;
  case kPauseWindowFull: text += "At Window Full"; break;
  case kPauseAfter: text += "After " + PauseTimecode(frame, frameRate); break;
  case kPauseCenterLast: text += "At Center Last Char"; break;
  default: break;
  }
  return text;
}

CPauseDlg::CPauseDlg(IOwnerPage* owner) : m_owner(owner) {
  if (g_pauseHost != nullptr && g_pauseHost->CurrentFrameRate() > 0.0f) frameRate = g_pauseHost->CurrentFrameRate();
}

// Restores the scene even when the dialog is destroyed without a call to Close.
CPauseDlg::~CPauseDlg() { Close(); }

void CPauseDlg::OnInitDialog() {
  // The rate is asked for again on opening, so a known host rate replaces one the caller put in
  // the field.
  if (g_pauseHost != nullptr && g_pauseHost->CurrentFrameRate() > 0.0f) frameRate = g_pauseHost->CurrentFrameRate();
  m_atEntries.clear();
  if (!textWindowMode) {
    m_atEntries.push_back({"Keyframe", 1});
  } else if (windowKind == 1 || windowKind == 2) {
    m_atEntries.push_back({"Center Last", kPauseCenterLast});
  } else if (windowKind == 6) {
    m_atEntries.push_back({"Row", kPauseRowBegin});
  }
  FillGpiList();
  // The animations must be stored before GoToEnd moves the canvas and before the owner page can
  // apply anything. The initialised flag comes last, which keeps EditValue from taking text while
  // the dialog is still being set up.
  Prepare(false);
  if (pausePosition == kPauseCenterLast && g_pauseHost != nullptr) g_pauseHost->GoToEnd();
  m_initialised = true;
}

void CPauseDlg::Close() {
  // A second call finds nothing prepared and does nothing, so an explicit Close followed by the
  // destructor restores once.
  if (m_prepared == nullptr) return;
  Prepare(true);
}

void CPauseDlg::Prepare(bool restore) {
  // Restoring goes to the scene remembered at opening, not the host's current one, which may have
  // changed since. That scene must therefore live until Close.
  CSceneGraph* scene = restore ? m_prepared : (g_pauseHost != nullptr ? g_pauseHost->CurrentScene() : nullptr);
  if (scene == nullptr) return;
  // Each top-level node keeps (or takes back) a copy of its tracks and timing, its children with it.
  for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
    if (node->GetParent() != nullptr || node->GetActiveAnimation() == nullptr) continue;
    if (restore)
      node->RestoreScale();
    else
      node->BeginScale();
  }
  m_prepared = restore ? nullptr : scene;
  if (restore && g_pauseHost != nullptr && g_pauseHost->IsDocumentScene(scene)) g_pauseHost->NotifyTiming();
}

// Lists the numbered pins of all devices as text such as "07 : Start", keeping the number in data
// because list positions do not match pin numbers. GPI counts as available only if at least one
// pin gets listed.
void CPauseDlg::FillGpiList() {
  m_gpiEntries.clear();
  IClockGpiManager* manager = GetClockGpiManager();
  m_gpiAvailable = manager != nullptr && manager->GetDeviceCount() > 0;
  if (!m_gpiAvailable) return;
  for (int d = 0; d < manager->GetDeviceCount(); ++d) {
    for (int i = 0; i < manager->GetDevicePinCount(d); ++i) {
      CGpiPin pin;
      if (!manager->CopyDevicePin(d, i, pin) || pin.number == kGpiUnnumbered) continue;
      char text[300];
      std::snprintf(text, sizeof text, "%02d : %s", int(pin.number), pin.description.c_str());
      m_gpiEntries.push_back({text, int32_t(pin.number)});
    }
  }
  if (m_gpiEntries.empty()) m_gpiAvailable = false;
}

int CPauseDlg::SelectedAtEntry() const {
  // The single "Keyframe" entry carries 1 and stands for both Before and After, so After is looked
  // up as 1. Positions without an entry, such as the end of a row, give -1.
  const int32_t wanted = pausePosition == kPauseAfter ? 1 : pausePosition;
  for (size_t i = 0; i < m_atEntries.size(); ++i)
    if (m_atEntries[i].data == wanted) return int(i);
  return -1;
}

int CPauseDlg::SelectedGpiEntry() const {
  for (size_t i = 0; i < m_gpiEntries.size(); ++i)
    if (m_gpiEntries[i].data == gpi) return int(i);
  return -1;
}

std::string CPauseDlg::ValueText() const {
  if (pausePosition == kPauseCenterLast) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(positionValue));
    return text;
  }
  if (pausePosition == kPauseBefore || pausePosition == kPauseAfter) return "Current";
  // This range test depends on the row and window-full positions staying adjacent, 2 to 4.
  if (pausePosition >= kPauseRowBegin && pausePosition <= kPauseWindowFull) return "Every";
  return {};
}

std::string CPauseDlg::Describe(int32_t frame) const {
  const int32_t value = pauseKind == kPauseTimeout ? delay : pauseKind == kPauseGpi ? gpi : 0;
  // Outside text-window mode the window kind is passed as 0, so a leftover 1 cannot turn "Row"
  // into "Word".
  return DescribePause(pausePosition, pauseKind, value, frameRate, textWindowMode ? windowKind : 0, frame);
}

// Picking "Keyframe" stores Before, even if After was set. "Center Last" also forces a replay
// pause, written directly and not through SetKind, which refuses replay without an owner. The
// owner applies the new fields before the canvas goes to the end.
void CPauseDlg::ChooseAt(int entry) {
  if (entry < 0 || entry >= int(m_atEntries.size())) return;
  pausePosition = m_atEntries[size_t(entry)].data;
  if (pausePosition != kPauseCenterLast) return;
  pauseKind = kPauseReplay;
  if (m_owner != nullptr) m_owner->ApplyPauseDialog(*this);
  if (g_pauseHost != nullptr) g_pauseHost->GoToEnd();
}

// In and Out only swap Before and After; other positions stay as they are.
void CPauseDlg::ClickIn() {
  if (pausePosition == kPauseAfter) pausePosition = kPauseBefore;
}

void CPauseDlg::ClickOut() {
  if (pausePosition == kPauseBefore) pausePosition = kPauseAfter;
}

// A kind that cannot be used now is ignored and the old one stays: GPI needs a listed pin, replay
// needs an owner page.
void CPauseDlg::SetKind(int32_t kind) {
  if (kind < kPauseKeystroke || kind > kPauseReplay) return;
  if (kind == kPauseGpi && !m_gpiAvailable) return;
  if (kind == kPauseReplay && m_owner == nullptr) return;
  pauseKind = kind;
}

void CPauseDlg::ChooseGpi(int entry) {
  if (entry >= 0 && entry < int(m_gpiEntries.size())) gpi = m_gpiEntries[size_t(entry)].data;
}

bool CPauseDlg::EditValue(const std::string& text) {
  if (!m_initialised || text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Rejects text with no number, with anything after it, such as "12abc", and the "inf" or "nan"
  // that strtod accepts. The previous value then stays and the owner is not called.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
  positionValue = float(value);
  if (m_owner != nullptr) m_owner->ApplyPauseDialog(*this);
  return true;
}

bool CPauseDlg::RunEase() {
  // The ease dialog edits a local copy, so Cancel leaves both fields untouched.
  EaseChoice ease{easeKind, easeLength};
  if (!AskEaseDialog(ease, frameRate)) return false;
  easeKind = ease.type;
  // Only types 3 to 6 keep a length: type 2 with 15 frames is stored as 0, type 3 as 15.
  easeLength = easeKind >= 3 && easeKind <= 6 ? ease.frames : 0;
  return true;
}

}  // namespace kesto
