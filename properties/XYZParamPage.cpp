/*
 * Keeps twelve values for the selection shown and turns edits of the controls into stored values,
 * each stored before its edit code is reported to the owning view. Laying the page out for an
 * element sets the captions, the visible groups and the element pointer that later scale edits
 * consult. The resets take another path: they walk the selected nodes of the owner's scene
 * document and key defaults there, leaving the twelve values untouched.
 */
#include "properties/XYZParamPage.h"

#include <cmath>
#include <memory>

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoModKF.h"
#include "elements/LightPrimitive.h"
#include "platform/Prompt.h"
#include "properties/StyleView.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

const int32_t kRotateGroupIds[] = {4216, 1317, 1311, 4217, 1218, 1233, 4218, 1235, 1241, 1346, 0};
// The reset button 2023 belongs to this list, so an element that hides the position group hides
// the button too, unless it is locked.
const int32_t kPositionGroupIds[] = {4213, 1309, 4214, 1310, 4215, 1315, 1347, 2023, 0};
const int32_t kScaleGroupIds[] = {4210, 1313, 4211, 1314, 4212, 1312, 1340, 1348, 0};
const int32_t kCenterGroupIds[] = {5050, 1316, 5051, 1321, 5052, 1322, 1343, 1363, 0};

namespace xyz_page {

constexpr int32_t kLabels[] = {kAllDirectionsLabel, kNoPositionLabel};

// The axes a scale button resets with the lock on.
constexpr int32_t kLockedScaleOrder[3][3] = {{6, 7, 8}, {7, 6, 8}, {8, 7, 6}};

// The parameters "Reset to Default" keys on an ordinary element, in order.
constexpr int32_t kResetOrder[] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};

}  // namespace xyz_page

double CircularSliderToAngle(double sliderValue, double low, double high, double* spinEdit) {
  // Truncation goes toward zero: a slider at 100.5 gives -10.5 and so -10.
  double angle = std::trunc(90.0 - sliderValue);
  if (angle < low) {
    while (angle < low) angle += 360.0;
  } else if (angle > high) {
    // With high at 9720 the divisor is 9721, so 9730 comes back as 9 and 9721 as 0; high itself
    // stays as it is.
    angle = std::fmod(angle, high + 1.0);
  }
  if (spinEdit != nullptr) *spinEdit = angle;
  return angle;
}

CXYZParamPage::CXYZParamPage(CStyleView* owner) : CStylePageModel(StylePage::Position, owner) {
  m_values[6] = m_values[7] = m_values[8] = 1.0;
  // The ids entered here are the ones ShowControl accepts later; it fails for any id missing from
  // the map.
  for (const int32_t* list : {kRotateGroupIds, kPositionGroupIds, kScaleGroupIds, kCenterGroupIds})
    for (const int32_t* id = list; *id != 0; ++id) m_controls[*id] = ControlState{};
  for (int32_t label : xyz_page::kLabels) m_controls[label] = ControlState{false, false};
  m_captions[kRotateGroup] = "Rotation";
  m_captions[kPositionGroup] = "Position";
  m_captions[kScaleGroup] = "Scale";
  m_captions[kCenterGroup] = "Center";
}

double CXYZParamPage::GetParam(int32_t parameter) const {
  return parameter >= 0 && parameter < 12 ? m_values[size_t(parameter)] : 0.0;
}

void CXYZParamPage::SetParam(int32_t parameter, double value) {
  if (parameter >= 0 && parameter < 12) m_values[size_t(parameter)] = value;
}

double CXYZParamPage::ShownParam(int32_t parameter) const {
  // With the adjustment on, a stored y position of 0 shows as 0.009, and stored x and y scales of
  // 1 show as 1.001 and 1.002. FromShown must mirror every case here, or each edit would shift the
  // stored value.
  const double value = GetParam(parameter);
  if (!m_viewAdjust) return value;
  switch (parameter) {
    case 1: return value - kXYViewAdjustYOffset;
    case 6: return value + (1.0 - kXYViewAdjustXScale);
    case 7: return value + (1.0 - kXYViewAdjustYScale);
    default: return value;
  }
}

// An edited value is taken back out of display units, so that editing a value does not move it.
double CXYZParamPage::FromShown(int32_t parameter, double shown) const {
  if (!m_viewAdjust) return shown;
  switch (parameter) {
    case 1: return shown + kXYViewAdjustYOffset;
    case 6: return shown - (1.0 - kXYViewAdjustXScale);
    case 7: return shown - (1.0 - kXYViewAdjustYScale);
    default: return shown;
  }
}

CTimelineDoc* CXYZParamPage::SceneDocument() const {
  return Owner() != nullptr ? Owner()->GetDocument().GetStyleSource() : nullptr;
}

bool CXYZParamPage::IsTextWindowShown() const { return m_element != nullptr && m_element->GetType() == TypeWindow2D; }

// ---- controls ----

bool CXYZParamPage::ShowControl(int32_t id, bool show) {
  auto it = m_controls.find(id);
  if (it == m_controls.end()) return false;
  it->second = ControlState{show, show};
  return true;
}

bool CXYZParamPage::ShowControls(const int32_t* ids, bool show) {
  for (const int32_t* id = ids; *id != 0; ++id)
    if (!ShowControl(*id, show)) return false;
  return true;
}

const ControlState* CXYZParamPage::GetControl(int32_t id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : &it->second;
}

const std::string& CXYZParamPage::GroupCaption(int32_t group) const {
  static const std::string none;
  auto it = m_captions.find(group);
  return it == m_captions.end() ? none : it->second;
}

void CXYZParamPage::EnableControls(bool enable) {
  // Touches only the enabled flag, so hidden controls stay hidden. The reset button and the two
  // labels keep the state the layout gave them.
  for (auto& [id, state] : m_controls)
    if (id != kResetButton && id != kAllDirectionsLabel && id != kNoPositionLabel) state.enabled = enable;
  m_controlsEnabled = enable;
}

// A locked element shows every group with its controls disabled.
void CXYZParamPage::ShowGroup(const int32_t* ids, bool show, bool locked) {
  if (!locked) {
    ShowControls(ids, show);
    return;
  }
  for (const int32_t* id = ids; *id != 0; ++id) m_controls[*id] = ControlState{true, false};
}

void CXYZParamPage::LayoutForElement(CPrimitive* element, CSceneElements* sceneRecord) {
  m_element = element;
  bool rotate = true, position = true, scale = true, centre = true;
  if (element != nullptr && element->GetKind() == KindLight) {
    m_captions[kRotateGroup] = "Light Direction";
    m_captions[kPositionGroup] = "Light Position";
    scale = false;
    auto* light = dynamic_cast<ILightElement*>(element);
    // An element of light kind without the light interface counts as kind 0, which hides all
    // groups. Kind 1 keeps rotation and centre, kind 2 only position, and other kinds everything
    // but scale.
    switch (light != nullptr ? light->GetLightKind() : 0) {
      case 0: rotate = position = centre = false; break;
      case 1: position = false; break;
      case 2: rotate = centre = false; break;
      default: break;
    }
  } else if (element != nullptr && element->GetKind() == KindCamera) {
    m_captions[kRotateGroup] = "Camera Direction";
    m_captions[kPositionGroup] = "Camera Position";
    scale = centre = false;
  } else {
    m_captions[kRotateGroup] = "Rotation";
    m_captions[kPositionGroup] = "Position";
    m_captions[kScaleGroup] = "Scale";
  }
  bool locked = false;
  if (CTimelineDoc* doc = SceneDocument()) {
    // The lock is read from the current node of the scene record, not from the element passed in;
    // without a document, node or element the page counts as unlocked.
    CNode* current = doc->GetCurrentNode(sceneRecord);
    CPrimitive* currentElement = current != nullptr ? current->GetPrimitive() : nullptr;
    locked = currentElement != nullptr && currentElement->GetPositionLock();
  }
  ShowGroup(kRotateGroupIds, rotate, locked);
  ShowGroup(kPositionGroupIds, position, locked);
  ShowGroup(kScaleGroupIds, scale, locked);
  ShowGroup(kCenterGroupIds, centre, locked);
  // Each label stands in for its hidden group. It follows the element's kind alone, so on a locked
  // element it can show together with the disabled group.
  m_controls[kAllDirectionsLabel] = ControlState{!rotate, !rotate};
  m_controls[kNoPositionLabel] = ControlState{!position, !position};
}

// ---- edits ----

void CXYZParamPage::OnRotationSlider(int32_t axis, double sliderValue) {
  if (axis < 0 || axis > 2) return;
  // The slider yields whole degrees, 45.7 becoming 44, whereas OnRotationEdit keeps the typed
  // fraction.
  m_values[size_t(3 + axis)] = CircularSliderToAngle(sliderValue, -9720, 9720, nullptr);
  ReloadControls();
  Report(3 + axis);
}

void CXYZParamPage::OnRotationEdit(int32_t axis, double value) {
  if (axis < 0 || axis > 2) return;
  m_values[size_t(3 + axis)] = value;
  ReloadControls();  // the slider follows at 90 - value
  Report(3 + axis);
}

void CXYZParamPage::OnPositionEdit(int32_t axis, double value) {
  if (axis < 0 || axis > 2) return;
  // Only y has a display shift among the positions: with the adjustment on, a typed 0 is stored as
  // -0.009.
  m_values[size_t(axis)] = FromShown(axis, value);
  Report(axis);
}

void CXYZParamPage::OnCentreEdit(int32_t axis, double value) {
  if (axis < 0 || axis > 2) return;
  m_values[size_t(9 + axis)] = value;
  Report(9 + axis);
}

void CXYZParamPage::OnScaleEdit(int32_t axis, double shown) {
  if (axis < 0 || axis > 2) return;
  const int32_t parameter = 6 + axis;
  const double value = FromShown(parameter, shown);
  if (!lockAspect) {
    m_values[size_t(parameter)] = value;
    Report(parameter);
    return;
  }
  // The old value must be taken before anything is stored, since both the ratio and the difference
  // below depend on it. From scales 1, 1, 1 an x of 2 makes y 1 * 2 / 1 = 2 and adds 1 to z,
  // giving 2.
  const double old = m_values[size_t(parameter)];
  if (axis < 2) {
    if (value == 0.0) return;  // a zero scale would lose the aspect for good
    const int32_t other = axis == 0 ? 7 : 6;
    // The other axis keeps the ratio; from a zero scale there is no ratio to keep.
    if (old != 0.0) {
      m_values[size_t(other)] = m_values[size_t(other)] * value / old;
      Report(other);
    }
    // On a 2D window the z scale stays out of the lock.
    if (!IsTextWindowShown()) {
      m_values[8] += value - old;
      Report(8);
    }
  } else {
    // An edit of z moves x and y by the same difference instead of a ratio: z from 1 to 1.5 adds
    // 0.5 to both, so a zero z is no obstacle here.
    m_values[6] += value - old;
    Report(6);
    m_values[7] += value - old;
    Report(7);
  }
  // The edited axis is stored and reported last, which leaves its code as the one
  // OnControlReleased repeats.
  m_values[size_t(parameter)] = value;
  ReloadControls();
  Report(parameter);
}

void CXYZParamPage::OnControlReleased() {
  // The code is -1 until a first value edit, so a release before that reports nothing. Check box
  // and global key-frame reports bypass Report and are not repeated here.
  if (m_lastCode >= 0) ReportEdit(m_lastCode);
}

void CXYZParamPage::OnCheckBoxes(bool lock, bool relativeToPosition) {
  lockAspect = lock ? 1 : 0;
  relative = relativeToPosition ? 1 : 0;
  ReportEdit(kXYZCheckBoxesCode);
}

// ---- resets ----

bool CXYZParamPage::ResetParameter(CNode* node, int32_t parameter, int32_t frame) {
  if (node == nullptr || parameter < 0 || parameter > 11) return false;
  CPrimitive* element = node->GetPrimitive();
  double value = 0.0;
  switch (parameter) {
    case 2: {
      // A node without an element is treated as a group. Only a childless node whose element is
      // neither a group nor a 3D template gets a z of -2; the others get 0.
      const int32_t type = element != nullptr ? element->GetType() : TypeGroup;
      value = node->GetChildCount() == 0 && type != TypeGroup && type != Type3DTemplate ? -2.0 : 0.0;
      break;
    }
    case 6:
    case 7:
    case 8: value = 1.0; break;
    case 9:
    case 10:
    case 11: {
      // The centre default needs the element's bounds, so without an element nothing is keyed and
      // the caller gets false.
      if (element == nullptr) return false;
      const size_t axis = size_t(parameter - 9);
      const double low = element->localBounds[axis * 2];
      const double high = element->localBounds[axis * 2 + 1];
      // The bounds hold a low and high pair per axis; -1 and 3 give -1 + 4 * 0.5 = 1, the middle
      // of the box.
      value = low + (high - low) * 0.5;
      break;
    }
    default: break;
  }
  return node->SetKey(parameter, frame, value, ModeDefault, true);
}

void CXYZParamPage::ResetAxis(int32_t parameter) {
  CTimelineDoc* doc = SceneDocument();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  if (graph == nullptr || parameter < 0 || parameter > 11) return;
  std::vector<int32_t> parameters{parameter};
  if (parameter >= 6 && parameter <= 8 && lockAspect) {
    const int32_t* order = xyz_page::kLockedScaleOrder[parameter - 6];
    // With the lock on, one scale button resets all three axes, the clicked one first: parameter 7
    // gives 7, 6, 8.
    parameters.assign(order, order + 3);
  }
  const bool global = doc->IsGlobalKeyframes();
  for (CNode* node = graph->GetNextSelected(nullptr); node != nullptr; node = graph->GetNextSelected(node)) {
    // In global mode the whole track is deleted first, so the default is keyed at the node's in
    // frame rather than at the current one.
    const int32_t frame = global ? node->GetInFrame() : doc->GetCurrentFrame();
    // The undo step is built before the node's tracks change and run after them. Each selected
    // node gets a step of its own, and the list receives the pointer only when Do succeeds and a
    // list exists.
    auto undo = std::make_unique<CUndoModKF>(node, frame);
    for (int32_t p : parameters) {
      if (global) {
        // The hint carries the parameter in its upper 16 bits, so parameter 7 adds 0x70000 to the
        // code. Views hear of the deletion while the track still exists.
        doc->NotifyViews(nullptr, (uint32_t(p) << 16) + kHintTrackDeleted, node);
        node->DeleteTrack(p);
      }
      ResetParameter(node, p, frame);
      node->RebuildMotionPath();
      doc->NotifyViews(nullptr, (uint32_t(p) << 16) + kHintNodeParam, node);
    }
    if (undo->Do() && doc->GetUndoList() != nullptr) doc->GetUndoList()->Push(undo.release());
  }
}

void CXYZParamPage::OnReset() {
  CTimelineDoc* doc = SceneDocument();
  CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr;
  if (graph == nullptr) return;
  const bool global = doc->IsGlobalKeyframes();
  // Asked once, before any node is touched; any answer but OK leaves the whole selection as it
  // was.
  if (global && AskUser(kGlobalResetQuestion, "Kesto", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  for (CNode* node = graph->GetNextSelected(nullptr); node != nullptr; node = graph->GetNextSelected(node)) {
    int32_t frame = doc->GetCurrentFrame();
    if (global) {
      frame = node->GetInFrame();
      for (int32_t p = 0; p < 12; ++p) {
        doc->NotifyViews(nullptr, (uint32_t(p) << 16) + kHintTrackDeleted, node);
        node->DeleteTrack(p);
      }
    }
    CPrimitive* element = node->GetPrimitive();
    const int32_t kind = element != nullptr ? element->GetKind() : 0;
    if (kind == KindCamera) {
      // A camera gets zero keys for position and rotation only. In global mode its scale and
      // centre tracks have been deleted above and receive no new key.
      for (int32_t p = 0; p <= 5; ++p) node->SetKey(p, frame, 0.0, ModeDefault, true);
    } else if (auto* light = kind == KindLight ? dynamic_cast<CLightPrimitive*>(element) : nullptr) {
      light->SetDefaultPositionKeys(frame);
      light->SetDefaultRotationKeys(frame);
    } else {
      for (int32_t p : xyz_page::kResetOrder) ResetParameter(node, p, frame);
    }
    node->RebuildMotionPath();
    // One hint per node, sent after the motion path is rebuilt, covers all its parameters, where
    // ResetAxis sends one for each.
    doc->NotifyViews(nullptr, kHintTracksReplaced, node);
  }
}

}  // namespace kesto
