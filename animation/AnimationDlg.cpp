/*
 * Holds the edited timing, speed and pause values of one scene node and writes them back on
 * request. Refresh lists the scene's nodes and picks a row; ShowSelection then copies that node's
 * values into the public fields. The setters change only those fields, keeping start, end,
 * duration, rate and speed in step, until Apply takes a snapshot and ApplyTo writes it to the
 * nodes. The soft, random and pause controls write to the node or its window at once. Most methods
 * find their target through Node and Window, which give null when the row or the window is
 * missing.
 */
#include "animation/AnimationDlg.h"

#include <array>
#include <bit>
#include <cmath>

#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The index is the speed number. RateToSpeed compares for exact equality, so a rate must match an
// entry to the last bit to get its number back.
constexpr std::array<double, 11> kSpeedTable{0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 12.0, 16.0, 20.0, 24.0};

}  // namespace

double SpeedToRate(int speed) {
  // Speeds outside the table are clamped: -3 gives 0.0 and 15 gives 24.0.
  if (speed < 0) return kSpeedTable.front();
  if (speed > 10) return kSpeedTable.back();
  return kSpeedTable[size_t(speed)];
}

int RateToSpeed(double rate) {
  for (size_t i = 0; i < kSpeedTable.size(); ++i)
    if (kSpeedTable[i] == rate) return int(i);
  // 0 means both "rate 0.0" and "no such entry": 4.0 gives 5, while 3.0 gives 0.
  return 0;
}

CAnimationDlg::CAnimationDlg(IAnimationPageHost* host) : m_host(host) {}

CNode* CAnimationDlg::Node() const {
  // The row is checked on each call because Refresh can leave it at -1. The items hold plain node
  // pointers, so a node must not be destroyed while it is still listed here.
  return m_row >= 0 && m_row < int(m_objects.size()) ? m_objects[size_t(m_row)].node : nullptr;
}

CWindow2D* CAnimationDlg::Window() const {
  CNode* node = Node();
  // The cast gives null both for a node without a primitive and for a primitive that is not a text
  // window, so callers need one test for both.
  return node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
}

bool CAnimationDlg::IsAnimatedText() const {
  CWindow2D* window = Window();
  return window != nullptr && window->IsAnimatedTextKind();
}

bool CAnimationDlg::IsTypeOn() const {
  CWindow2D* window = Window();
  return window != nullptr && window->GetWindowKind() == CWindow2D::kTypeOn;
}

void CAnimationDlg::Refresh() {
  m_objects.clear();
  m_row = -1;
  CSceneGraph* scene = m_host != nullptr ? m_host->Scene() : nullptr;
  if (scene == nullptr) return;
  CNode* current = m_host->CurrentNode();
  for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
    if (node == current) m_row = int(m_objects.size());
    m_objects.push_back({node->GetName(), node});
  }
  // When the host's current node is absent or not in the scene, the last node listed is selected;
  // an empty scene leaves the row at -1.
  if (m_row < 0 && !m_objects.empty()) m_row = int(m_objects.size()) - 1;
  const float viewRate = m_host->FrameRate();
  // The limits themselves are excluded: exactly 1.0 or 600.0 also becomes 29.97.
  frameRate = viewRate > 1.0f && viewRate < 600.0f ? viewRate : 29.97f;
  ShowSelection();
}

void CAnimationDlg::SelectObject(int row) {
  if (row < 0 || row >= int(m_objects.size())) return;
  m_row = row;
  ShowSelection();
}

void CAnimationDlg::SetFrameRate(float value) {
  frameRate = value;
  ShowSelection();
}

std::string CAnimationDlg::RateLabel() const {
  CWindow2D* window = Window();
  const int kind = window != nullptr ? window->GetWindowKind() : -1;
  if (kind == CWindow2D::kCrawl) return "Rate (pixels/frame)";
  if (kind == CWindow2D::kRoll) return "Rate (scanlines/frame)";
  if (kind == CWindow2D::kTypeOn) return "Rate (chars/sec)";
  return "Rate";
}

std::string CAnimationDlg::OptionsCaption() const {
  CWindow2D* window = Window();
  const int kind = window != nullptr ? window->GetWindowKind() : -1;
  if (kind == CWindow2D::kCrawl) return "Crawl Options";
  if (kind == CWindow2D::kRoll) return "Roll Options";
  if (kind == CWindow2D::kTypeOn) return "TypeOn Options";
  return "Options";
}

// Reloads the fields from the node, which drops edits that were not applied; Reset relies on this.
// The order matters: ShowRate needs the duration, and the speed number is looked up from the rate
// ShowRate leaves.
void CAnimationDlg::ShowSelection() {
  CNode* node = Node();
  if (node == nullptr) return;
  if (CWindow2D* window = Window()) {
    soft = window->m_bFade != 0;
    random = window->m_bRandomTypeOn != 0;
  }
  start = node->GetInFrame();
  end = node->GetOutFrame();
  duration = end - start;
  ShowRate();
  speed = RateToSpeed(rate);
  ReadPause();
}

void CAnimationDlg::ShowRate() {
  CWindow2D* window = Window();
  if (window == nullptr) {
    rate = 0.0;
    return;
  }
  // In the speed and rate modes the rate is what the operator sets, so the window's stored rate is
  // shown. In the other modes the rate follows from the duration: the window works it out from the
  // frames and the frame rate.
  double shown = rateMode == kModeSpeed || rateMode == kModeRate ? window->GetAnimationRate(false)
                                                                  : window->ComputeRate(duration, frameRate);
  // Snaps a computed rate to a whole number when it is very close, so that RateToSpeed can find
  // it: 3.997 becomes 4.0 and gives speed 5, while 3.99 stays as it is and gives 0.
  if (std::fabs(shown - std::round(shown)) < 0.005) shown = std::round(shown);
  rate = shown;
}

void CAnimationDlg::SetRateMode(int mode) {
  if (mode >= kModeStart && mode <= kModeRate) rateMode = mode;
}

void CAnimationDlg::SetStart(int32_t frame) {
  start = frame;
  duration = end - start;
  ShowRate();
  speed = RateToSpeed(rate);
}

void CAnimationDlg::SetEnd(int32_t frame) {
  end = frame;
  duration = end - start;
  ShowRate();
  speed = RateToSpeed(rate);
}

void CAnimationDlg::SetDuration(int32_t frames) {
  duration = frames;
  ShowRate();
  speed = RateToSpeed(rate);
  // The start stays fixed and the end moves: start 100 with duration 50 gives end 150. SetStart
  // and SetEnd instead keep the other end and recompute the duration.
  end = start + duration;
}

void CAnimationDlg::SetSpeed(int value) {
  // The speed wraps around between 1 and 10.
  if (value == 0) value = previousSpeed == 10 ? 1 : 10;
  speed = value;
  rate = SpeedToRate(value);
  if (CWindow2D* window = Window()) {
    // A chosen rate fixes how long the window runs, so the duration is recomputed and the end
    // follows from the unchanged start.
    duration = window->ComputeDuration(rate, frameRate);
    end = start + duration;
  }
  previousSpeed = value;
}

void CAnimationDlg::SetRate(double value) {
  rate = value;
  speed = RateToSpeed(value);
  if (CWindow2D* window = Window()) {
    duration = window->ComputeDuration(rate, frameRate);
    end = start + duration;
  }
}

// Copies the fields into the saved values first, so that each node in the loop gets the same
// numbers. The host is notified once, for the last node handled, not once per node.
void CAnimationDlg::Apply(bool all) {
  m_savedStart = start;
  m_savedEnd = end;
  m_savedDuration = duration;
  m_savedSpeed = speed;
  m_savedRate = rate;
  CNode* last = nullptr;
  if (all) {
    for (const Item& item : m_objects) {
      ApplyTo(item.node, true);
      last = item.node;
    }
  } else if (CNode* node = Node()) {
    ApplyTo(node, false);
    last = node;
  }
  if (last != nullptr && m_host != nullptr) m_host->NotifyTiming(last);
}

void CAnimationDlg::ApplyTo(CNode* node, bool all) {
  if (node == nullptr) return;
  // When applying to all, only nodes without a parent get the new in and out frames; a single
  // apply moves the chosen node whatever its parent.
  const bool moves = !all || node->GetParent() == nullptr;
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  const bool typeOn = window != nullptr && window->GetWindowKind() == CWindow2D::kTypeOn;
  if (moves) node->SetInFrame(m_savedStart, true);
  // The old key has to go before SetOutFrame, while GetOutFrame still gives the old end. Moving
  // the end from 100 to 150 deletes the EffectPct key at 96 and sets one at 146.
  if (soft && typeOn) node->DeleteKey(EffectPct, node->GetOutFrame() - 4);
  if (moves) node->SetOutFrame(m_savedEnd, proportional, true);
  if (soft && typeOn && m_savedEnd - 4 >= 0) node->SetKey(EffectPct, m_savedEnd - 4, 100.0, ModeDefault, true);
  // Outside the speed and rate modes 0.0 is stored instead of the shown rate, which there is only
  // derived from the duration.
  if (window != nullptr) window->SetAnimationRate(rateMode == kModeSpeed || rateMode == kModeRate ? m_savedRate : 0.0);
}

void CAnimationDlg::Reset() { ShowSelection(); }

void CAnimationDlg::ClickSoft(bool on) {
  soft = on;
  CWindow2D* window = Window();
  if (window == nullptr) return;
  window->m_bFade = on ? 1 : 0;
  // Apply writes the pending start, end and rate to the node as well, not just the soft setting.
  if (IsTypeOn()) Apply(false);
}

void CAnimationDlg::ClickRandom(bool on) {
  random = on;
  if (CWindow2D* window = Window()) window->m_bRandomTypeOn = on ? 1 : 0;
}

// ---- pauses ----

namespace {

// The window keeps its pause position value as the bits of a float in an integer property.
int32_t PauseDataOf(float value) { return std::bit_cast<int32_t>(value); }
// The bits are copied, not converted: 1.0f is kept as 1065353216 (0x3F800000), so fractions
// survive the integer property.
float PositionValueOf(int32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

// The pause is read from the node's values at its in-frame. The members are zeroed first, so a
// missing node or missing values read as no pause; a nonzero position is what marks a pause as on.
void CAnimationDlg::ReadPause() {
  m_pausePosition = m_pauseKind = m_pauseValue = 0;
  CNode* node = Node();
  if (node != nullptr) {
    FrameValuesRef values = node->GetFrameValues(node->GetInFrame(), 0, false);
    if (values) {
      m_pausePosition = int32_t(values[PauseEnabled]);
      m_pauseKind = int32_t(values[PauseType]);
      m_pauseValue = int32_t(values[PauseTimeout]);
    }
  }
  ShowPauseInformation();
}

void CAnimationDlg::ShowPauseInformation() {
  CNode* node = Node();
  if (m_pausePosition != 0) {
    CWindow2D* window = Window();
    m_pauseInfo = DescribePause(m_pausePosition, m_pauseKind, m_pauseValue, frameRate,
                                window != nullptr ? window->GetWindowKind() : 0, node != nullptr ? node->GetInFrame() : 0);
  } else {
    m_pauseInfo = std::string("No Pause\r\nFor ") + (node != nullptr ? node->GetName() : std::string());
  }
}

// Brings the timing into line with a changed pause. In the speed and rate modes the rate is held
// and the duration and end are recomputed and applied; in the other modes the duration is held and
// the shown rate is recomputed.
void CAnimationDlg::AfterPauseChange() {
  if (rateMode == kModeSpeed || rateMode == kModeRate) {
    if (CWindow2D* window = Window()) duration = window->ComputeDuration(rate, frameRate);
    end = start + duration;
    Apply(true);
  } else {
    ShowRate();
  }
  if (CWindow2D* window = Window()) window->UpdatePauseKeys(true);
  if (m_host != nullptr) m_host->RedrawCanvas();
}

void CAnimationDlg::ClickPause(bool on) {
  CNode* node = Node();
  if (node == nullptr) return;
  if (on) {
    ReadPause();
    // A position or kind already on the node is kept; the defaults fill in only zeros, and the
    // default position depends on whether the window is type-on.
    const int32_t position = m_pausePosition != 0 ? m_pausePosition : (IsTypeOn() ? kPauseRowBegin : kPauseCenterLast);
    const int32_t kind = m_pauseKind != 0 ? m_pauseKind : kPauseKeystroke;
    node->SetPause(node->GetInFrame(), position, kind, m_pauseValue);
    if (CWindow2D* window = Window()) window->SetPauseData(PauseDataOf(0.0f));
    AfterPauseChange();
  } else {
    node->SetPause(node->GetInFrame(), 0, 0, 0);
  }
  ReadPause();
}

bool CAnimationDlg::PauseOptions() {
  CNode* node = Node();
  CWindow2D* window = Window();
  if (node == nullptr) return false;
  ReadPause();
  CPauseDlg dialog(this);
  dialog.textWindowMode = true;
  dialog.windowKind = window != nullptr ? window->GetWindowKind() : 0;
  dialog.frameRate = frameRate;
  dialog.pausePosition = m_pausePosition;
  dialog.positionValue = window != nullptr ? PositionValueOf(window->GetPauseData()) : 0.0f;
  dialog.pauseKind = m_pauseKind;
  int32_t easeLength = 0, easeKind = -1, previous = 0;
  if (CNodeAnimation* animation = node->GetActiveAnimation();
      animation != nullptr && animation->GetKey(0, PauseType, &easeLength, &easeKind, &previous)) {
    dialog.easeKind = easeKind;
    dialog.easeLength = easeLength;
  }
  // One stored number serves two uses: for a kPauseGpi pause it is the GPI, for other kinds the
  // delay. ApplyPauseDialog makes the same choice on the way back.
  if (m_pauseKind == kPauseGpi)
    dialog.gpi = m_pauseValue;
  else
    dialog.delay = m_pauseValue;
  dialog.OnInitDialog();
  const bool accepted = RunPauseDialog(dialog);
  dialog.Close();
  if (accepted) ApplyPauseDialog(dialog);
  return accepted;
}

void CAnimationDlg::ApplyPauseDialog(CPauseDlg& dialog) {
  CNode* node = Node();
  if (node == nullptr) return;
  const int32_t value = dialog.pauseKind == kPauseGpi ? dialog.gpi : dialog.delay;
  node->SetPause(node->GetInFrame(), dialog.pausePosition, dialog.pauseKind, value);
  // The PauseType key at the in-frame (frame 0 of the node's animation) takes the dialog's ease.
  if (CNodeAnimation* animation = node->GetActiveAnimation(); animation != nullptr && dialog.easeKind >= 3 && dialog.easeKind <= 6)
    animation->SetKeyMode(0, PauseType, dialog.easeLength, dialog.easeKind, false);
  if (CWindow2D* window = Window()) window->SetPauseData(PauseDataOf(dialog.positionValue));
  AfterPauseChange();
  ReadPause();
  // Must come after ReadPause, which rebuilds m_pauseInfo and would overwrite the dialog's own
  // description.
  m_pauseInfo = dialog.Describe(node->GetInFrame());
}

}  // namespace kesto
