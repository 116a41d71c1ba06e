// Motion-path editing on the canvas: the path commands of the element menu and of the path-point menu,
// the view's clipboard of one path and of one point's coordinates, and the drags of points, tangent
// handles and acceleration handles. Every change to a point is written back as the node's position
// keys, so the path and the keys stay one thing.

#include <algorithm>
#include <cmath>

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/EditableMotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

namespace {

constexpr UINT kCmdShowPath = 41059;
constexpr UINT kCmdClearPath = 41037;
constexpr UINT kCmdInsertPathKey = 41040;
constexpr UINT kCmdDeletePathKey = 41039;
constexpr UINT kCmdBreakTangent = 41041;
// Copy and paste ids for X are the base of a run of three: the axis index 0, 1 or 2 is added,
// giving 41042 to 41044 for copying and 41045 to 41047 for pasting. No other command may take an
// id inside these runs.
constexpr UINT kCmdCopyX = 41042;
constexpr UINT kCmdCopyAll = 41060;
constexpr UINT kCmdPasteX = 41045;
constexpr UINT kCmdPasteAll = 41061;
constexpr UINT kCmdCopyPath = 41048;
constexpr UINT kCmdPastePath = 41049;
// Section interpolation: linear, spline, jump; the ids are not in mode order.
constexpr UINT kCmdSectionModes[3] = {41051, 41050, 41052};
// The index into this array is the mode number itself, as it is for the section modes.
constexpr UINT kCmdPathModes[3] = {41063, 41064, 41065};
constexpr UINT kCmdResetAcceleration = 41053;

// The position in this array is the axis index used throughout: 0, 1 and 2 for X, Y and Z,
// matching the index into a PathPoint.
constexpr int32_t kPositionParams[3] = {XPosition, YPosition, ZPosition};
// Viewport kinds in which a Ctrl drag of a tangent handle moves along an axis other than Z.
constexpr int32_t kViewTop = 1;
constexpr int32_t kViewLeft = 3;

// Scales, rounds to the nearest whole number and scales back, halves going away from zero: with 4
// places 1.23456 becomes 12345.6, then 12346, then 1.2346.
double RoundTo(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

}  // namespace

// The handlers capture this view, so they must not be called after it is gone. Loop variables are
// captured by value because the handlers run long after the loops have ended.
void CMfcglView::InstallMotionPathCommands() {
  CCmdTarget::OnCommand(kCmdShowPath, [this](UINT) { OnShowPath(); });
  CCmdTarget::OnCommand(kCmdClearPath, [this](UINT) { OnClearPath(); });
  CCmdTarget::OnCommand(kCmdInsertPathKey, [this](UINT) { OnInsertPathKey(); });
  CCmdTarget::OnCommand(kCmdDeletePathKey, [this](UINT) { OnDeletePathKey(); });
  CCmdTarget::OnCommand(kCmdBreakTangent, [this](UINT) { OnBreakTangent(); });
  for (int32_t axis = 0; axis < 3; ++axis) {
    CCmdTarget::OnCommand(kCmdCopyX + UINT(axis), [this, axis](UINT) { CopyPathCoordinate(axis); });
    CCmdTarget::OnCommand(kCmdPasteX + UINT(axis), [this, axis](UINT) { PastePathCoordinate(axis); });
    // Each paste item stays grey until its own axis has been copied; X may be held while Y is not.
    CCmdTarget::OnUpdate(kCmdPasteX + UINT(axis), [this, axis](CCmdUI* cmd) {
      cmd->Enable(IsPathCoordinateCopied(axis));
      cmd->handled = true;
    });
  }
  CCmdTarget::OnCommand(kCmdCopyAll, [this](UINT) { CopyAllPathCoordinates(); });
  CCmdTarget::OnCommand(kCmdPasteAll, [this](UINT) { PasteAllPathCoordinates(); });
  CCmdTarget::OnCommand(kCmdCopyPath, [this](UINT) { OnCopyPath(); });
  CCmdTarget::OnCommand(kCmdPastePath, [this](UINT) { OnPastePath(); });
  for (int32_t mode = 0; mode < 3; ++mode) {
    CCmdTarget::OnCommand(kCmdSectionModes[mode], [this, mode](UINT) { SetSectionInterpolation(mode); });
    CCmdTarget::OnCommand(kCmdPathModes[mode], [this, mode](UINT) { SetPathInterpolation(mode); });
  }
  CCmdTarget::OnCommand(kCmdResetAcceleration, [this](UINT) { OnResetAcceleration(); });

  CCmdTarget::OnUpdate(kCmdShowPath, [this](CCmdUI* cmd) {
    CNode* node = MotionPathNode();
    CNodeAnimation* animation = node ? node->GetAnimation() : nullptr;
    bool moving = false;
    if (animation) {
      // The static flag is brought up to date first, because the next line reads it straight from
      // the field.
      animation->UpdateIsStatic();
      moving = animation->isStatic == 0;
    }
    cmd->Enable(moving);
    // Once moving is true the node is known to exist, and MotionPathNode returns only nodes with a
    // primitive, so neither pointer needs another test.
    cmd->SetCheck(moving && node->GetPrimitive()->IsMotionPathShown());
    cmd->handled = true;
  });
  for (UINT id : {kCmdClearPath, kCmdCopyPath}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) {
      CNode* node = MotionPathNode();
      cmd->Enable(node && node->GetPrimitive()->GetMotionPath(false) != nullptr);
      cmd->handled = true;
    });
  }
  // Only selection 0 greys the item. With no path, or with nothing selected, it stays enabled and
  // OnDeletePathKey returns without doing anything.
  CCmdTarget::OnUpdate(kCmdDeletePathKey, [this](CCmdUI* cmd) {
    CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
    cmd->Enable(!(path && path->GetSelection() == 0));
    cmd->handled = true;
  });
  CCmdTarget::OnUpdate(kCmdPastePath, [this](CCmdUI* cmd) {
    cmd->Enable(m_pCopiedMotionPath != nullptr);
    cmd->handled = true;
  });
}

// The document's current node wins over the node of the pick, which serves only when there is no
// current node. A node without a primitive gives null, even if the pick names another node, so
// callers may use GetPrimitive() on the result unchecked.
CNode* CMfcglView::MotionPathNode() const {
  CTimelineDoc* document = const_cast<CMfcglView*>(this)->GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  if (!node && m_PathPick.node) node = m_PathPick.node;
  return node && node->GetPrimitive() ? node : nullptr;
}

// More than a lookup: each call copies the view's pick into the path's selection and into the
// element's flag, overwriting what was there. The commands and drags call it first and only then
// ask the path for its selected point or segment. It returns null for a missing path and for one
// that is not editable.
CEditableMotionPath* CMfcglView::SelectedPathOf(CNode* node) {
  if (!node || !node->GetPrimitive()) return nullptr;
  CPrimitive* element = node->GetPrimitive();
  auto* path = dynamic_cast<CEditableMotionPath*>(element->GetMotionPath(false));
  if (!path) return nullptr;
  // The pick names the path's item; the path holds it as its own selection. A pick elsewhere leaves
  // nothing of this path selected, so a later drag moves the node again.
  const bool picked = m_PathPick.node == node && m_PathPick.editing;
  const int32_t key = picked ? m_PathPick.key : -1;
  path->SetSelection(key);
  element->SetMotionPathFlag(key >= 0);
  return path;
}

double CMfcglView::GetCopiedPathCoordinate(int32_t axis) const {
  const double values[3] = {m_CopiedX, m_CopiedY, m_CopiedZ};
  return values[axis % 3];
}

// The loop number goes into the upper 16 bits of the hint, one notification per coordinate:
// kHintNodeParam plus 0, plus 65536 and plus 131072.
void CMfcglView::NotifyPositionKeys(CNode* node) {
  CTimelineDoc* document = GetDocument();
  if (!document || !node) return;
  for (uint32_t p = 0; p < 3; ++p) document->NotifyViews(nullptr, kHintNodeParam + (p << 16), node);
}

// With a path attached this only toggles its visibility; otherwise a path is built from the
// element, and attached and shown if that succeeds.
void CMfcglView::OnShowPath() {
  CNode* node = MotionPathNode();
  if (!node) return;
  CPrimitive* element = node->GetPrimitive();
  if (element->GetMotionPath(false)) {
    element->SetShowMotionPath(!element->showMotionPath);
  } else {
    auto path = std::make_unique<CEditableMotionPath>(element);
    // Too few position keys for a path: nothing is attached.
    if (!path->Rebuild(false)) return;
    // Ownership passes to the element here. Until this point the unique_ptr frees the path if
    // Rebuild fails.
    element->SetMotionPath(path.release());
    element->SetShowMotionPath(true);
    NotifyPositionKeys(node);
  }
  Invalidate();
}

void CMfcglView::OnClearPath() {
  CNode* node = MotionPathNode();
  if (!node || !node->GetPrimitive()->GetMotionPath(false)) return;
  if (AskUser("Destroy current motion path?", "Kesto", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  CPrimitive* element = node->GetPrimitive();
  element->SetMotionPath(nullptr);
  element->SetShowMotionPath(false);
  // The pick names a key of the path just removed. Left in place, SelectedPathOf would apply that
  // key to the next path attached to this node.
  if (m_PathPick.node == node) m_PathPick = PathKeyPick{};
  NotifyPositionKeys(node);
  Invalidate();
}

void CMfcglView::OnInsertPathKey() {
  CNode* node = MotionPathNode();
  CEditableMotionPath* path = SelectedPathOf(node);
  if (!path || !path->GetSelectedPoint()) return;
  const int32_t frame = path->GetSelectedKeyFrame();
  if (frame < 0) return;
  if (path->InsertKeyframe(frame)) {
    NotifyPositionKeys(node);
    // The path's selection, the element's flag and the pick's key are cleared together. If the
    // pick kept its key, the next SelectedPathOf would select it again.
    path->SetSelection(-1);
    node->GetPrimitive()->SetMotionPathFlag(false);
    if (m_PathPick.node == node) m_PathPick.key = -1;
  }
  Invalidate();
}

void CMfcglView::OnDeletePathKey() {
  CNode* node = MotionPathNode();
  CEditableMotionPath* path = SelectedPathOf(node);
  if (!path || !path->GetSelectedPoint()) return;
  const int32_t frame = path->GetSelectedKeyFrame();
  if (path->DeleteKeyframe(frame)) {
    // The node loses its X, Y and Z keys only after the path has accepted the deletion, so a
    // refusal leaves both untouched.
    for (int32_t param : kPositionParams) node->DeleteKey(param, frame);
    NotifyPositionKeys(node);
    path->SetSelection(-1);
    CPrimitive* element = node->GetPrimitive();
    element->SetMotionPathFlag(false);
    if (m_PathPick.node == node) m_PathPick.key = -1;
    // Too few keys remain for a path: it goes.
    if (!path->Rebuild(false)) {
      // From here on path is not used again, since the element has let go of it.
      element->SetMotionPath(nullptr);
      element->SetShowMotionPath(false);
    }
  }
  Invalidate();
}

void CMfcglView::OnBreakTangent() {
  CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
  if (!path) return;
  CEditableMotionPath::Segment* section = path->GetSelectedSegment();
  const PathPoint* handle = path->GetSelectedPoint();
  if (!section || !handle) return;
  // The handle is compared by its coordinates. A selected point that differs from the first
  // handle, a key point included, toggles the joint at the section's end; otherwise the joint at
  // its start is toggled.
  if (*handle != section->control1) {
    section->endBroken = !section->endBroken;
    // A joint carries two flags, the end of one section and the start of the next. They are kept
    // equal because DragPathTangent looks only at the flag of the section being dragged.
    if (CEditableMotionPath::Segment* next = path->GetNextSegment(section)) next->startBroken = section->endBroken;
  } else {
    section->startBroken = !section->startBroken;
    CEditableMotionPath::Segment* previous = nullptr;
    // Sections are walked forwards only, null giving the first, so the one before is found by
    // walking from the start. For the first section previous stays null and there is no neighbour
    // to update.
    for (CEditableMotionPath::Segment* s = path->GetNextSegment(nullptr); s && s != section; s = path->GetNextSegment(s))
      previous = s;
    if (previous) previous->endBroken = section->startBroken;
  }
  // No handle moves here, not even when a tangent is joined again; the mirroring happens at the
  // next drag of one of its handles.
  Invalidate();
}

void CMfcglView::CopyPathCoordinate(int32_t axis) {
  CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
  const PathPoint* point = path ? path->GetSelectedPoint() : nullptr;
  if (!point) return;
  double* slots[3] = {&m_CopiedX, &m_CopiedY, &m_CopiedZ};
  *slots[axis] = double((*point)[size_t(axis)]);
  // A separate flag marks the slot as held, since any number, zero included, is a valid
  // coordinate.
  m_bCopiedHeld[size_t(axis)] = true;
}

void CMfcglView::CopyAllPathCoordinates() {
  for (int32_t axis = 0; axis < 3; ++axis) CopyPathCoordinate(axis);
}

// Works on key points and handles alike, but only a key point has position keys behind it. For a
// handle the path alone changes.
void CMfcglView::PastePathCoordinate(int32_t axis) {
  if (!m_bCopiedHeld[size_t(axis)]) return;
  CNode* node = MotionPathNode();
  CEditableMotionPath* path = SelectedPathOf(node);
  PathPoint* point = path ? path->GetSelectedPoint() : nullptr;
  if (!point) return;
  const double value = GetCopiedPathCoordinate(axis);
  (*point)[size_t(axis)] = float(value);
  const int32_t frame = path->GetSelectedKeyFrame();
  if (path->IsKeyPointSelected() && frame >= 0) {
    // The key is written only where the frame's value differs from the pasted one, so pasting an
    // equal coordinate writes no key.
    FrameValuesRef values = node->GetFrameValues(frame, 0, false);
    if (values && values[kPositionParams[axis]] != value) node->SetFrameValue(frame, 0, kPositionParams[axis], value);
  }
  path->Rebuild(false);
  Invalidate();
}

void CMfcglView::PasteAllPathCoordinates() {
  CNode* node = MotionPathNode();
  CEditableMotionPath* path = SelectedPathOf(node);
  PathPoint* point = path ? path->GetSelectedPoint() : nullptr;
  if (!point) return;
  const bool keyPoint = path->IsKeyPointSelected();
  const int32_t frame = path->GetSelectedKeyFrame();
  // Axes that were never copied are skipped and keep their value: with only X and Z held, the
  // point's Y stays. The path is rebuilt once, after all three.
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (!m_bCopiedHeld[size_t(axis)]) continue;
    const double value = GetCopiedPathCoordinate(axis);
    (*point)[size_t(axis)] = float(value);
    if (!keyPoint || frame < 0) continue;
    FrameValuesRef values = node->GetFrameValues(frame, 0, false);
    if (values && values[kPositionParams[axis]] != value) node->SetFrameValue(frame, 0, kPositionParams[axis], value);
  }
  path->Rebuild(false);
  Invalidate();
}

void CMfcglView::OnCopyPath() {
  CNode* node = MotionPathNode();
  C3DMotionPath* path = node ? node->GetPrimitive()->GetMotionPath(false) : nullptr;
  if (!path) return;
  std::unique_ptr<C3DMotionPath> copy(path->Clone());
  // The clipboard path belongs to no element.
  copy->SetElement(nullptr);
  m_pCopiedMotionPath = std::move(copy);
}

void CMfcglView::OnPastePath() {
  CNode* node = MotionPathNode();
  if (!node || !m_pCopiedMotionPath) return;
  CPrimitive* element = node->GetPrimitive();
  // A clone is pasted, so the clipboard keeps its own path and can be pasted again. If the user
  // declines to discard the current path, the clone is freed on return.
  std::unique_ptr<C3DMotionPath> copy(m_pCopiedMotionPath->Clone());
  if (element->GetMotionPath(false) &&
      AskUser("Discard current motion path?", "Kesto", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  copy->SetElement(element);
  // The raw pointer is kept because release() empties copy, and the path still has to be fitted
  // after it is attached.
  C3DMotionPath* pasted = copy.get();
  element->SetMotionPath(copy.release());
  if (auto* editable = dynamic_cast<CEditableMotionPath*>(pasted)) FitMotionPath(editable, node);
  element->SetShowMotionPath(true);
  if (m_PathPick.node == node) m_PathPick = PathKeyPick{};
  NotifyPositionKeys(node);
  Invalidate();
}

void CMfcglView::FitMotionPath(CEditableMotionPath* path, CNode* node) {
  CEditableMotionPath::Segment* first = path->GetNextSegment(nullptr);
  if (!first) return;
  // The path starts at the node's in-frame; a longer path lengthens the node. The keys stay as they are.
  const int32_t shift = node->GetInFrame() - first->startFrame;
  int32_t last = first->endFrame + shift;
  for (CEditableMotionPath::Segment* s = first; s; s = path->GetNextSegment(s)) {
    s->startFrame += shift;
    s->endFrame += shift;
    last = std::max(last, s->endFrame);
  }
  // The node is only ever lengthened: in that example an out-frame of 130 becomes 150, while one
  // of 200 stays.
  if (last > node->GetOutFrame()) node->SetOutFrame(last, false, false);
}

void CMfcglView::SetSectionInterpolation(int32_t mode) {
  CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
  CEditableMotionPath::Segment* section = path ? path->GetSelectedSegment() : nullptr;
  if (!section) return;
  section->mode = mode;
  path->Rebuild(false);
  Invalidate();
}

// Overwrites the mode of each section, including those set singly through SetSectionInterpolation.
void CMfcglView::SetPathInterpolation(int32_t mode) {
  CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
  if (!path) return;
  for (CEditableMotionPath::Segment* s = path->GetNextSegment(nullptr); s; s = path->GetNextSegment(s)) s->mode = mode;
  path->Rebuild(false);
  Invalidate();
}

void CMfcglView::OnResetAcceleration() {
  CEditableMotionPath* path = SelectedPathOf(MotionPathNode());
  CEditableMotionPath::Segment* section = path ? path->GetSelectedSegment() : nullptr;
  if (!section) return;
  // Only the selected section's bias is set; the others keep theirs.
  section->bias = 0.5f;
  path->Rebuild(false);
  Invalidate();
}

// ---- drags ----

bool CMfcglView::DraggedPosition(CNode* node, const PathPoint& old, int32_t dx, int32_t dy, UINT flags, bool byView,
                                 double* out) {
  // The result starts as the old position, so an axis the drag does not touch comes back
  // unchanged.
  for (size_t k = 0; k < 3; ++k) out[k] = double(old[k]);
  // With Ctrl held, only the vertical mouse movement counts and a single axis moves. With dy 30
  // and a vertical scale of 2 the step is 15. A zero scale fails the call instead of dividing by
  // it.
  if (flags & kMouseCtrl) {
    double sx = 1.0, sy = 1.0;
    GetPixelScale(-1.0, &sx, &sy);
    if (sy == 0.0) return false;
    const double depth = double(dy) / sy;
    // Without byView the kind stays 0 and the step goes to Z. Tangent drags pass true, so the top
    // view moves Y and the left view moves X, in the opposite direction.
    CFrameBuffer* channel = byView ? GetCurrentFrameBuffer() : nullptr;
    const int32_t view = channel ? channel->GetCurrentViewport().kind : 0;
    if (view == kViewTop) out[1] += depth;
    else if (view == kViewLeft) out[0] -= depth;
    else out[2] += depth;
    return true;
  }
  // If the node has no values for the frame, the set stays zeroed and only the position below is
  // filled in.
  FrameValues values{};
  const int32_t frame = TransformFrame();
  if (FrameValuesRef current = node->GetFrameValues(frame, 0, false)) values = *current.get();
  // The unprojection works on the plane through the dragged point.
  for (size_t k = 0; k < 3; ++k) values[kPositionParams[k]] = double(old[k]);
  if (!MoveByPixels(dx, dy, node, values.v, &out[0], &out[1], &out[2])) return false;
  // Four decimals are kept for drags in the plane; the Ctrl branch returns before this and is not
  // rounded.
  for (size_t k = 0; k < 3; ++k) out[k] = RoundTo(out[k], 4);
  return true;
}

// Moves the selected point, or with Shift the whole path, and writes the position keys to match.
// It does not rebuild the path; DragMotionPath does that afterwards.
void CMfcglView::DragPathPoint(CNode* node, int32_t dx, int32_t dy, UINT flags) {
  CEditableMotionPath* path = SelectedPathOf(node);
  PathPoint* point = path ? path->GetSelectedPoint() : nullptr;
  if (!point) return;
  // A copy, not a reference: the point is changed below while the old coordinates are still
  // needed.
  const PathPoint old = *point;
  const int32_t frame = path->GetSelectedKeyFrame();
  double next[3];
  if (!DraggedPosition(node, old, dx, dy, flags, false, next)) return;
  if (frame < 0) return;
  bool changed[3];
  // Compared as floats, the precision of the path. A stored 0.1f widened to double is not exactly
  // 0.1, so comparing doubles would report a change where the rounded position is the same.
  for (size_t k = 0; k < 3; ++k) changed[k] = float(next[k]) != old[k];
  if (!changed[0] && !changed[1] && !changed[2]) return;
  if (flags & kMouseShift) {
    // The whole path moves by the dragged point's own step. From (1, 2, 3) to (4, 2, 3) each point
    // gains 3 in X, and only X keys are written.
    const PathPoint delta{float(next[0]) - old[0], float(next[1]) - old[1], float(next[2]) - old[2]};
    auto move = [&](PathPoint& p) {
      for (size_t k = 0; k < 3; ++k) p[k] += delta[k];
    };
    CEditableMotionPath::Segment* first = path->GetNextSegment(nullptr);
    if (first && first->start) {
      move(*first->start);
      for (size_t k = 0; k < 3; ++k)
        if (changed[k]) node->SetKey(kPositionParams[k], first->startFrame, double((*first->start)[k]), -1, true);
    }
    for (CEditableMotionPath::Segment* s = first; s; s = path->GetNextSegment(s)) {
      // The joints are shared: each segment moves its own end, the first one its start as well.
      if (s->end && s->end != s->start) move(*s->end);
      move(s->control1);
      move(s->control2);
      move(s->biasHandle);
      if (!s->end) continue;
      for (size_t k = 0; k < 3; ++k)
        if (changed[k]) node->SetKey(kPositionParams[k], s->endFrame, double((*s->end)[k]), -1, true);
    }
  } else {
    // Only the axes that changed get a key, so a drag along X alone leaves the Y and Z keys as
    // they were.
    for (size_t k = 0; k < 3; ++k) {
      if (!changed[k]) continue;
      (*point)[k] = float(next[k]);
      node->SetKey(kPositionParams[k], frame, next[k], -1, true);
    }
  }
  // The evaluated values of the frame follow the new keys.
  (void)node->GetFrameValues(frame, 0, false);
  NotifyPositionKeys(node);
}

// Handles have no position keys, so only the path is changed and rebuilt here. Redrawing is left
// to the caller.
void CMfcglView::DragPathTangent(CNode* node, int32_t dx, int32_t dy, UINT flags) {
  CEditableMotionPath* path = SelectedPathOf(node);
  PathPoint* handle = path ? path->GetSelectedPoint() : nullptr;
  CEditableMotionPath::Segment* section = path ? path->GetSelectedSegment() : nullptr;
  if (!handle || !section) return;
  double next[3];
  if (!DraggedPosition(node, *handle, dx, dy, flags, true, next)) return;
  for (size_t k = 0; k < 3; ++k) (*handle)[k] = float(next[k]);
  // An unbroken tangent stays straight through its point: the neighbouring handle mirrors this one.
  if (handle == &section->control1 && section->start && !section->startBroken) {
    CEditableMotionPath::Segment* previous = nullptr;
    for (CEditableMotionPath::Segment* s = path->GetNextSegment(nullptr); s && s != section; s = path->GetNextSegment(s))
      previous = s;
    if (previous) {
      const PathPoint& p = *section->start;
      // Mirrored through the joint at equal distance: with the joint at 10 and the handle at 13,
      // the neighbour goes to 10 + (10 - 13) = 7.
      for (size_t k = 0; k < 3; ++k) previous->control2[k] = p[k] + (p[k] - (*handle)[k]);
    }
  } else if (handle == &section->control2 && section->end && !section->endBroken) {
    if (CEditableMotionPath::Segment* following = path->GetNextSegment(section)) {
      const PathPoint& p = *section->end;
      for (size_t k = 0; k < 3; ++k) following->control1[k] = p[k] + (p[k] - (*handle)[k]);
    }
  }
  path->Rebuild(false);
}

void CMfcglView::DragPathAcceleration(CNode* node, int32_t dx, int32_t dy, UINT flags) {
  CEditableMotionPath* path = SelectedPathOf(node);
  PathPoint* handle = path ? path->GetSelectedPoint() : nullptr;
  CEditableMotionPath::Segment* section = path ? path->GetSelectedSegment() : nullptr;
  if (!handle || !section || !section->start || !section->end) return;
  double next[3];
  if (!DraggedPosition(node, *handle, dx, dy, flags, false, next)) return;
  // The handle runs from the section's start towards its first tangent handle: kept inside the box of
  // the two and projected onto the line between them.
  const PathPoint& start = *section->start;
  const PathPoint& toward = section->control1;
  double line[3], lengthSquared = 0.0, along = 0.0;
  for (size_t k = 0; k < 3; ++k) {
    // Taking the smaller and larger coordinate keeps the limits in the order std::clamp requires,
    // whichever way the line runs.
    next[k] = std::clamp(next[k], double(std::min(start[k], toward[k])), double(std::max(start[k], toward[k])));
    line[k] = double(toward[k]) - double(start[k]);
    lengthSquared += line[k] * line[k];
    along += line[k] * (next[k] - double(start[k]));
  }
  // In two axes, with the start at (0, 0), the tangent handle at (4, 2) and the mouse at (3, 5),
  // clamping gives (3, 2). Then along is 16, the squared length 20 and t 0.8, so the handle lands
  // on (3.2, 1.6). The clamping keeps t between 0 and 1. If both ends coincide, t is 0 and the
  // handle sits on the start.
  const double t = lengthSquared > 0.0 ? along / lengthSquared : 0.0;
  for (size_t k = 0; k < 3; ++k) (*handle)[k] = float(double(start[k]) + line[k] * t);
  // UpdateBias takes no arguments, so the moved handle has to be stored in the section before this
  // call.
  path->UpdateBias();
  path->Rebuild(false);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // While the channel is busy, or playing without status display, the view is only marked for
  // repainting; otherwise it is drawn at once so the handle follows the mouse.
  const bool busy = channel && (channel->IsBusy() || (channel->IsPlaying() && !StatusDuringPlay()));
  if (busy) Invalidate();
  else DrawNow();
}

// Returns true when a point of the path was selected, even if the drag changed nothing, and false
// when the drag is not the path's.
bool CMfcglView::DragMotionPath(CNode* node, int32_t dx, int32_t dy, UINT flags) {
  CEditableMotionPath* path = SelectedPathOf(node);
  if (!path || !path->GetSelectedPoint()) return false;
  if (path->IsHandleSelected()) {
    DragPathTangent(node, dx, dy, flags);
  } else if (path->IsBiasHandleSelected()) {
    DragPathAcceleration(node, dx, dy, flags);
  } else {
    DragPathPoint(node, dx, dy, flags);
    // The tangent and acceleration drags rebuild the path themselves; the point drag leaves it to
    // this line.
    path->Rebuild(false);
  }
  return true;
}

}  // namespace kesto
