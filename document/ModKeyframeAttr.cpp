// The modify-keyframe-attributes dialog's model and how the timeline applies it.

#include "document/ModKeyframeAttr.h"

#include <utility>

#include "document/EaseDlg.h"
#include "document/TimelineDoc.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"

namespace kesto {

namespace {
// The runner is created on first use, so it can be installed during static initialisation too. It
// stays empty until SetModKeyframeDialogRunner is called.
ModKeyframeDialogRunner& Runner() {
  static ModKeyframeDialogRunner runner;
  return runner;
}
}  // namespace

CModKeyframeAttr::CModKeyframeAttr(int32_t frame, int32_t mode, bool valueEditable, int32_t param, double value,
                                   int32_t easeLength)
    : m_param(param), m_frame(frame), m_mode(mode), m_value(value), m_easeLength(easeLength),
      m_valueEditable(valueEditable) {}

// Returns 0 for a mode that has no button, which GetCheckedButton reports as none checked.
int32_t CModKeyframeAttr::ButtonOfMode(int32_t mode) {
  switch (mode) {
  case 0: return kLinearButton;
  case 1: return kSplineButton;
  case 2: return kJumpButton;
  default: return IsEaseMode(mode) ? kEaseButton : 0;
  }
}

void CModKeyframeAttr::OnInitDialog(float rate) {
  const char* name = AnimParamName(m_param);
  m_label = name ? name : "";
  // A zero, negative or NaN rate fails the comparison and becomes 30.
  m_rate = rate > 0 ? rate : 30.0f;
  m_checked = ButtonOfMode(m_mode);
}

void CModKeyframeAttr::OnButton(int32_t id) {
  switch (id) {
  case kLinearButton: m_mode = 0, m_checked = id; break;
  case kSplineButton: m_mode = 1, m_checked = id; break;
  case kJumpButton: m_mode = 2, m_checked = id; break;
  // Mode and check mark are left to ChooseEase, since the user can still cancel there.
  case kEaseButton: ChooseEase(); break;
  default: break;
  }
}

bool CModKeyframeAttr::ChooseEase() {
  // The present ease is offered only if the mode is an ease; a linear, spline or jump key starts
  // from "No Ease" with length 0.
  CEaseDlg dialog(IsEaseMode(m_mode) ? m_mode : CEaseDlg::kNoEase, IsEaseMode(m_mode) ? m_easeLength : 0, m_rate);
  if (!RunEaseDialog(dialog)) {
    // The mode was not touched, so this puts the check mark back on the button that matches it.
    m_checked = ButtonOfMode(m_mode);
    return false;
  }
  if (IsEaseMode(dialog.GetType())) {
    m_mode = dialog.GetType();
    m_easeLength = dialog.GetFrames();
  } else {
    // "No Ease" here turns an eased key linear.
    if (IsEaseMode(m_mode)) m_mode = 0;
    m_easeLength = 0;
  }
  // Worked out from the final mode: a spline key given "No Ease" stays at mode 1, so the Spline
  // button is checked, not Ease.
  m_checked = ButtonOfMode(m_mode);
  return true;
}

void SetModKeyframeDialogRunner(ModKeyframeDialogRunner runner) { Runner() = std::move(runner); }

bool RunModKeyframeDialog(CModKeyframeAttr& dialog) {
  ModKeyframeDialogRunner& runner = Runner();
  return runner ? runner(dialog) : false;
}

bool ApplyKeyframeAttributes(CTimelineDoc* doc, CNode* node, int32_t param, int32_t f, const CModKeyframeAttr& dialog) {
  if (!node) return false;
  const bool atEnd = f == node->GetInFrame() || f == node->GetOutFrame();
  // A key on the node's in-frame or out-frame ignores the dialog's frame: with an out-frame of 50,
  // f = 50 and a dialog frame of 40, g stays 50.
  const int32_t g = atEnd ? f : dialog.GetFrame();
  if (!node->IsFrameInRange(g)) return false;
  const int32_t mode = dialog.GetMode();
  bool changed = false;
  auto applyOne = [&](int32_t p, double value) {
    KeyFrame record;
    int32_t oldMode = -1;
    // The whole record is read at f before anything is written, because SetKeyFrom needs it to
    // build the key at g.
    if (!node->GetKeyRecord(p, f, nullptr, &oldMode, &record)) return;
    if (!node->SetKeyFrom(p, g, value, mode, true, f, record)) return;
    if (IsEaseMode(mode)) node->SetKeyInterpolation(g, p, dialog.GetEaseLength(), -1, false);
    // The old key goes only after the new one is written. Moving from 20 to 25 deletes the key at
    // 20; with f and g both 20, only the range 20 to 20 is refreshed.
    if (g != f && !atEnd)
      node->DeleteKey(p, f);
    else
      node->RefreshKeyRange(p, g, g);
    changed = true;
    if (doc) doc->NotifyViewsPacked(nullptr, node, kHintNodeParam, uint32_t(p));
  };
  if (param >= 0) {
    double value = 0;
    if (!node->GetKeyAt(param, f, &value, nullptr)) return false;
    applyOne(param, dialog.GetValue());
    return changed;
  }
  for (int32_t p = 0; p < kAnimParamCount; ++p) {
    double value = 0;
    int32_t keyMode = -1;
    if (!node->GetKeyAt(p, f, &value, &keyMode)) continue;
    if (keyMode == mode && g == f) continue;
    // Each parameter keeps its own value here; the dialog's value is used only in the
    // single-parameter case.
    applyOne(p, value);
  }
  return changed;
}

}  // namespace kesto
