// The key-frame graph view's editing: key, curve and handle drags, its commands, context menu, keys,
// value scrolling and frame changes.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/EaseDlg.h"
#include "document/GraphFrame.h"
#include "document/GraphView.h"
#include "document/TimeSlider.h"
#include "document/TimelineDoc.h"
#include "document/TimelineView.h"
#include "document/undo/UndoTrackEdit.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Ties a menu command to the mode it writes into keys and to the texts shown for it. The mode -2
// is never written to a key: SetInterpolation replaces it with the type from the ease dialog
// first.
struct ModeText {
  uint32_t id;
  int32_t mode;  // -2: ease
  const char* menu;
  const char* status;
};

// The context menu builds its Interpolation Mode submenu from these rows, so their order here is
// the order the user sees.
constexpr ModeText kModes[] = {
    {CGraphView::kLinear, 0, "Linear", "Linear interpolation"},
    {CGraphView::kSpline, 1, "Spline", "Spline interpolation"},
    {CGraphView::kJump, 2, "Jump", "Jump interpolation"},
    {CGraphView::kEase, -2, "Ease", "Ease Interpolation"},
};

// Returns a pointer into the static table, so it stays valid. Any other id gives null, on which
// SetInterpolation leaves without touching a key.
const ModeText* ModeFor(uint32_t id) {
  for (const auto& m : kModes)
    if (m.id == id) return &m;
  return nullptr;
}

// The way back from a key's mode to the command to tick in the menu. The four ease modes share one
// command, so a key of mode 4 ticks Ease. The 0 for an unknown mode equals no submenu id, so
// nothing is ticked.
uint32_t CommandOfMode(int32_t mode) {
  if (mode == 0) return CGraphView::kLinear;
  if (mode == 1) return CGraphView::kSpline;
  if (mode == 2) return CGraphView::kJump;
  if (IsKeyKindInRange3To6(mode)) return CGraphView::kEase;
  return 0;
}

// Text beyond 511 characters is cut off, still terminated. The arguments go through C varargs, so
// strings must be passed with c_str().
std::string Format(const char* format, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Mouse

void CGraphView::BeginEdit(int32_t x, int32_t y, bool add) {
  m_leftDown = true;
  // The pointer's graph point as an absolute frame: the hit decides which node it is relative to.
  const auto [relative, v] = PointToGraph(x, y);
  // PointToGraph counts from the in-frame of the previous pick, which SelectFromHit may replace.
  // Going through the absolute frame keeps the point right: with an old in-frame of 10 and a
  // relative frame of 25 the absolute frame is 35, and on a node that starts at 30 f becomes 5.
  const double absolute = relative + m_pickedIn;
  m_node = nullptr;
  m_param = -1;
  const int64_t name = HitTest(x, y);
  // A miss leaves before any undo step is opened, with no node or parameter picked.
  if (!SelectFromHit(name, absolute, v)) return;
  const double f = absolute - m_pickedIn;
  if (add) {
    if (m_key >= 0) {
      m_host->SetCursor(GraphCursor::Key);
    } else {
      // The cast drops the fraction, so a click at 12.8 makes a key at frame 12. Setting m_key
      // makes the new key the picked one, which the cursor choice below relies on.
      m_key = int32_t(f);
      BeginUndo("Add Keyframe");
      m_node->SetKey(m_param, m_pickedIn + m_key, v, -1, true);
      EndUndo();
    }
  } else {
    // The drag that follows is one undo step, recorded at the button's release.
    BeginUndo("Edit Keyframes");
  }
  // The order matters: m_param is also set when a key or handle is picked, so the curve has to be
  // tested last.
  if (m_key >= 0)
    m_host->SetCursor(GraphCursor::Key);
  else if (m_handleKey >= 0)
    m_host->SetCursor(GraphCursor::Handle);
  else if (m_param >= 0)
    m_host->SetCursor(GraphCursor::Curve);
  m_host->Repaint();
  Notify(this);
}

void CGraphView::DragEdit(int32_t x, int32_t y, bool leftDown) {
  // Runs on every pointer move, even with the button up. It comes before PointToGraph so that the
  // pointer is converted with the renewed projection.
  if (m_dirty) {
    UpdateTitle();
    UpdateProjection();
    m_host->Repaint();
    m_dirty = false;
    m_host->RepaintBars();
  }
  const auto [f, v] = PointToGraph(x, y);
  if (!leftDown || !m_node || m_param < 0) return;
  // Parameters 0 to 2 of a node that follows a motion path cannot be dragged here; the context
  // menu refuses them too.
  if (FollowsMotionPath(m_node) && m_param <= 2) return;
  if (m_key >= 0)
    DragKey(f, v);
  else if (m_handleKey >= 0)
    DragHandle(f, v);
  else {
    // Neither key nor handle is picked, so the curve itself is dragged. The frame loses its
    // fraction and is made absolute again for the node.
    const auto ft = int32_t(f);
    if (m_node->OffsetParameter(m_param, m_pickedIn + ft, v, false))
      m_host->ShowStatus(Format("Adjusted path for %s of %s to {%-7.3f @ %s}", ParamName(m_param).c_str(),
                                m_node->GetName().c_str(), v, Timecode(ft).c_str()));
  }
  // During a handle drag the other views are not told on each move; EndEdit does it once at the
  // release.
  if (m_handleKey < 0) Notify(this);
  m_host->Repaint();
}

void CGraphView::DragKey(double f, double v) {
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  if (!anim) return;
  const int32_t in = m_pickedIn;
  const int32_t k = m_key;
  const int32_t K = in + k;
  // Keys are counted from the node's in-frame, so this is the relative frame of its out-frame. A
  // node from 30 to 120 has its end keys at 0 and 90.
  const int32_t last = m_node->GetOutFrame() - m_node->GetInFrame();
  const bool isEnd = k == 0 || k == last;
  // Keys at the node's first and last frame keep their frame and change only their value.
  if (isEnd) f = k;
  KeyFrame record;
  int32_t mode = -1;
  // A key that is gone (another window deleted it) is not made again by the drag.
  if (!m_node->GetKeyRecord(m_param, K, nullptr, &mode, &record)) return;
  const auto ft = int32_t(f);
  const int32_t prev = anim->PrevKeyFrame(m_param, k);
  const int32_t next = anim->NextKeyFrame(m_param, k);
  // A key may not reach or pass its neighbours: between keys at 10 and 20 it can stand on 11 to
  // 19. Beyond that the whole move is dropped, its value too, and the key stays where the last
  // accepted move put it. A negative neighbour means there is none on that side.
  if ((prev >= 0 && ft <= prev) || (next >= 0 && ft >= next)) return;
  // The key is written at its new frame from its own record (handles go along), then the old one goes.
  if (!m_node->SetKeyFrom(m_param, in + ft, v, mode, true, K, record)) return;
  m_host->ShowStatus(Format("Keyframe %s set to %-7.3f  (%s of %s)", Timecode(in + ft).c_str(), v,
                            ParamName(m_param).c_str(), m_node->GetName().c_str()));
  // The old key goes only after the new one was written, so a failed write loses nothing. When the
  // frame did not change there is nothing to delete, and only the cached value there is refreshed.
  if (ft != k && !isEnd)
    m_node->DeleteKey(m_param, K);
  else
    m_node->RefreshKeyRange(m_param, in + ft, in + ft);
  // The next move starts from this frame, so it has to follow the key.
  m_key = ft;
}

// Measures the distance on screen and pushes a handle that is too near outwards along its own
// direction. With 90 frames over 900 pixels, a handle 3 pixels right of and 4 below its key is 5
// away, so it moves to 6 and 8, and hx becomes kx + 0.6. A handle far enough away is left
// untouched.
void CGraphView::ClampHandleDistance(double kx, double ky, double& hx, double& hy) const {
  const auto [px, py] = GraphToPoint(kx + m_pickedIn, ky);
  const auto [qx, qy] = GraphToPoint(hx + m_pickedIn, hy);
  double dx = qx - px, dy = qy - py;
  const double distance = std::hypot(dx, dy);
  if (distance >= kMinHandlePixels) return;
  // A nearly vertical offset is set straight up or down. This also catches a handle exactly on its
  // key, where the distance is 0 and the division below would fail; that one goes 10 pixels up.
  if (std::fabs(dx) < 1.0 / 8388608.0) {
    dx = 0;
    dy = dy > 0 ? kMinHandlePixels : -kMinHandlePixels;
  } else {
    dx = dx / distance * kMinHandlePixels;
    dy = dy / distance * kMinHandlePixels;
  }
  // Back to graph coordinates.
  const double w = std::max(1, m_width), h = std::max(1, m_height);
  hx = kx + dx * (m_right - m_left) / w;
  // Client y grows downwards while values grow upwards, hence the minus.
  hy = ky - dy * (m_top - m_bottom) / h;
}

void CGraphView::DragHandle(double f, double v) {
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  CKeyTrack* track = anim ? anim->GetTrack(m_param) : nullptr;
  KeyFrame* key = track ? track->FindKey(m_handleKey) : nullptr;
  if (!key) return;
  // Limits how far left an in-handle can be pulled when no earlier key bounds it.
  f = std::max(f, -1000.0);
  const int32_t Y = m_handleKey;
  const double y0 = key->value;
  const int32_t length = m_node->GetOutFrame() - m_node->GetInFrame();
  const bool first = Y == 0, last = Y == length;
  const KeyFrame* before = track->PrevKey(Y, false);
  const int32_t previousMode = before ? before->mode : -1;
  const KeyFrame* after = track->NextKey(Y, false);
  key = track->FindKey(Y);  // PrevKey/NextKey refresh the records' frame copies only
  const bool locked = key->autoTangent != 0;
  bool outDragged = m_handleSide == 1;
  // Locked tangents move as a pair, but only on an inner key whose preceding key is smooth.
  // Otherwise the dragged handle moves alone, even when the lock is set.
  if (locked && !first && !last && previousMode == ModeSmooth) {
    if (key->outHandle.x < key->inHandle.x) std::swap(key->outHandle, key->inHandle);
    // Each handle stays on its own side of the key: the out-handle at or after it, the in-handle
    // at or before it.
    f = outDragged ? std::max(f, double(Y)) : std::min(f, double(Y));
    double hx = f, hy = v;
    ClampHandleDistance(Y, y0, hx, hy);
    const KeyPoint dragged{hx, hy};
    // The other handle is the dragged one reflected through the key. For a key at frame 20 with
    // value 50, dragging to (26, 58) puts the opposite handle at (14, 42).
    const KeyPoint mirror{Y - (hx - Y), 2 * y0 - hy};
    key->outHandle = outDragged ? dragged : mirror;
    key->inHandle = outDragged ? mirror : dragged;
  } else if (outDragged && !key->outHandle.IsAuto()) {
    double hx = std::max(f, double(Y));
    // A handle moving alone is held between its key and the neighbouring key; without a neighbour
    // only its own key limits it.
    if (after) hx = std::min(hx, double(after->frame));
    double hy = v;
    ClampHandleDistance(Y, y0, hx, hy);
    key->outHandle = {hx, hy};
  } else if (!outDragged && !key->inHandle.IsAuto()) {
    double hx = std::min(f, double(Y));
    if (before) hx = std::max(hx, double(before->frame));
    double hy = v;
    ClampHandleDistance(Y, y0, hx, hy);
    key->inHandle = {hx, hy};
    outDragged = false;
  } else {
    // An automatic handle is not dragged, and as nothing changed the cached values need no
    // refresh.
    return;
  }
  // The cached values round the key follow.
  int32_t end = Y;
  // A changed out-handle bends the curve up to the next key, so the refresh reaches that far.
  // Otherwise it covers only the key's own frame.
  if (!last && after && !key->outHandle.IsAuto() && ((!locked && outDragged) || (locked && key->mode == ModeSmooth)))
    end = after->frame;
  if (end < 0 || end > length) end = length;
  m_node->RefreshKeyRange(m_param, m_pickedIn + Y, m_pickedIn + end);
}

void CGraphView::EndEdit() {
  m_leftDown = false;
  EndUndo();
  // Has to be read before the handle pick is cleared below. m_key is kept, so the commands still
  // act on the key after the release.
  if (m_handleKey >= 0)
    Notify(this);
  else if (m_key < 0)
    UpdateProjection();
  m_handleKey = -1;
  m_handleSide = -1;
}

// ---------------------------------------------------------------------------------------------------
// Commands

bool CGraphView::IsCommandHandled(uint32_t id) const {
  // Lists the same ids as OnCommand; a new command has to be added to both.
  switch (id) {
  case kChangeBkgColor:
  case kShowGrid:
  case kCopyKeyValue:
  case kCopyTrack:
  case kAddKey:
  case kCopyNode:
  case kLinear:
  case kSpline:
  case kJump:
  case kEase:
  case kLockTangent:
  case kBreakTangent:
  case kDeleteKey: return true;
  default: return id >= kShowGraphFirst && id <= kShowGraphLast;
  }
}

bool CGraphView::OnCommand(uint32_t id) {
  if (id >= kShowGraphFirst && id <= kShowGraphLast) {
    // The distance from the first id is the parameter: command 2965 stands for parameter 2.
    if (m_doc) m_doc->NotifyViewsPacked(nullptr, m_doc->GetCurrentNode(), kHintGraphParam, id - kShowGraphFirst);
    return true;
  }
  switch (id) {
  case kChangeBkgColor: {
    // The dialog works on a copy, so cancelling keeps the present background.
    COLORREF colour = m_background;
    if (m_host->ChooseColour(colour)) {
      m_background = colour;
      m_host->Repaint();
    }
    return true;
  }
  case kShowGrid:
    m_showGrid = !m_showGrid;
    m_host->Repaint();
    return true;
  case kCopyKeyValue: CopyKeyValue(); return true;
  case kCopyTrack: CopyTrack(); return true;
  case kAddKey:
    if (m_param < 0) return true;
    // Picks again at the point where the menu was opened, not where the pointer is now. Adding
    // closes its own undo step, so no EndEdit has to follow, and the button state is reset by
    // hand.
    BeginEdit(m_menuX, m_menuY, true);
    m_leftDown = false;
    Notify(this);
    m_host->Repaint();
    return true;
  case kCopyNode: return true;
  case kLinear:
  case kSpline:
  case kJump:
  case kEase: SetInterpolation(id); return true;
  case kLockTangent:
  case kBreakTangent: ToggleTangentLock(); return true;
  case kDeleteKey: DeleteKey(); return true;
  default: return false;
  }
}

// Changes the picked key alone, or every key of the picked track when no key is picked.
void CGraphView::SetInterpolation(uint32_t id) {
  if (!m_node || m_param < 0 || m_param > 47) return;
  const ModeText* text = ModeFor(id);
  if (!text) return;
  int32_t mode = text->mode;
  int32_t ease = 0;
  const int32_t in = m_pickedIn;
  if (mode == -2) {
    int32_t keyEase = 0, keyMode = -1;
    CEaseDlg dialog(CEaseDlg::kNoEase, 0, float(m_rate));
    // The dialog opens with the values of the picked key if that is already an ease key, otherwise
    // with no ease and 0 frames.
    if (m_key >= 0 && m_node->GetKeyFrame(in + m_key, m_param, &keyEase, &keyMode, nullptr) &&
        IsKeyKindInRange3To6(keyMode)) {
      dialog.SetType(keyMode);
      dialog.SetFrames(keyEase);
    }
    // Cancelling leaves before the undo step is opened, so none is recorded.
    if (!RunEaseDialog(dialog)) return;
    // "No Ease" (-1) keeps every key's mode and sets only its ease length.
    mode = dialog.GetType();
    ease = dialog.GetFrames();
  }
  BeginUndo("Change Interpolation");
  // Closes the undo step on every way out, including the early returns below.
  struct Recorder {
    CGraphView* view;
    ~Recorder() { view->EndUndo(); }
  } recorder{this};
  if (m_key >= 0) {
    if (!m_node->GetKeyAt(m_param, in + m_key, nullptr, nullptr)) return;
    if (!m_node->SetKeyInterpolation(in + m_key, m_param, ease, mode, false)) return;
    m_host->Repaint();
    Notify(this);
    m_host->ShowStatus(Format("Keyframe at %s of %s set to %s", Timecode(m_key).c_str(), m_node->GetName().c_str(),
                              text->status));
    return;
  }
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  if (!anim) return;
  // The whole track changes as one batch: its keys' event chains stay where they are meanwhile.
  CKeyTrack* track = anim->GetTrack(m_param);
  // The earlier flag is put back rather than cleared, so a batch already under way round this call
  // stays in force.
  const bool batched = track != nullptr && track->eventsNotOwned;
  if (track != nullptr) track->eventsNotOwned = true;
  // The loop counts in relative frames and ends at the first negative one. SetKeyInterpolation
  // takes the absolute frame first and the parameter second, the reverse of SetKey and DeleteKey;
  // both are integers, so the compiler will not notice a swap.
  for (int32_t k = anim->GetFirstKeyFrame(m_param); k >= 0; k = anim->NextKeyFrame(m_param, k))
    m_node->SetKeyInterpolation(in + k, m_param, ease, mode, false);
  if (track != nullptr) track->eventsNotOwned = batched;
  m_host->ShowStatus(Format("%s of %s calculated with %s", ParamName(m_param).c_str(), m_node->GetName().c_str(),
                            text->status));
  m_host->Repaint();
  Notify(this);
}

void CGraphView::CopyKeyValue() {
  if (!m_node || m_param < 0 || m_param > 47 || m_key < 0) return;
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  double value = 0;
  // Takes the value stored in the key, not the one under the pointer, and leaves quietly if the
  // key no longer exists.
  if (!graph || !m_node->GetKeyAt(m_param, m_pickedIn + m_key, &value, nullptr)) return;
  CopyKeyValueToClipboard(graph, m_param, value);
  m_host->ShowStatus(Format("Copied keyframe value %-7.3f of %s", value, m_node->GetName().c_str()));
}

void CGraphView::CopyTrack() {
  if (!m_node || m_param < 0 || m_param > 47) return;
  // Needs only a picked parameter, not a key. The status line changes only when the copy
  // succeeded.
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  CKeyTrack* track = anim ? anim->GetTrack(m_param) : nullptr;
  if (!graph || !track || !graph->CopyTrackToClipboard(track)) return;
  m_host->ShowStatus(Format("Copied %s timeline of %s", ParamName(m_param).c_str(), m_node->GetName().c_str()));
}

void CGraphView::DeleteKey() {
  if (!m_node || m_param < 0 || m_key < 0) return;
  CNode* node = m_node;
  BeginUndo("Delete Keyframe");
  const bool deleted = node->DeleteKey(m_param, m_pickedIn + m_key);
  EndUndo();
  if (deleted) {
    m_host->ShowStatus(Format("Keyframe @ %s for %s of %s deleted", Timecode(m_key).c_str(),
                              ParamName(m_param).c_str(), node->GetName().c_str()));
    // The parameter stays picked without a key, so a following interpolation command applies to
    // the whole track. A failed deletion keeps the key picked.
    m_key = -1;
  }
  Notify(nullptr);
}

void CGraphView::ToggleTangentLock() {
  if (!m_node || m_param < 0 || m_handleKey < 0) return;
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  CKeyTrack* track = anim ? anim->GetTrack(m_param) : nullptr;
  KeyFrame* key = track ? track->FindKey(m_handleKey) : nullptr;
  if (!key) return;
  // The step's name depends on the state before the flip, so it is chosen first. The flag is
  // written straight into the record, which is why the change has to lie between BeginUndo and
  // EndUndo.
  BeginUndo(key->autoTangent ? "Break Tangent" : "Lock Tangent");
  key->autoTangent = key->autoTangent ? 0 : 1;
  EndUndo();
  m_host->Repaint();
}

// ---------------------------------------------------------------------------------------------------
// Context menu

GraphMenu CGraphView::OnContextMenu(int32_t x, int32_t y) {
  GraphMenu menu;
  // The click picks first, as a left press would.
  BeginEdit(x, y, false);
  // Closes the step the pick opened, as no drag follows. EndEdit would also clear the picked
  // handle, which Lock Tangent and Break Tangent still need.
  EndUndo();
  m_leftDown = false;
  m_menuX = x;
  m_menuY = y;
  const bool motion = m_node && FollowsMotionPath(m_node) && m_param >= 0 && m_param <= 2;
  if (m_handleKey >= 0) {
    // The menu is still empty here, and so none is shown.
    if (motion) return menu;
    KeyFrame record;
    const bool found = m_node->GetKeyRecord(m_param, m_pickedIn + m_handleKey, nullptr, nullptr, &record);
    // A record that cannot be read counts as locked.
    const bool locked = !found || record.autoTangent != 0;
    menu.items.push_back({"Lock Tangent", int32_t(kLockTangent), false, locked, true, {}});
    menu.items.push_back({"Break Tangent", int32_t(kBreakTangent), false, !locked, true, {}});
    return menu;
  }
  menu.items.push_back({"Show Grid", int32_t(kShowGrid), false, m_showGrid, true, {}});
  menu.items.push_back({"Change Bkg Color", int32_t(kChangeBkgColor), false, false, true, {}});
  if (m_node && m_param >= 0) {
    // Items were already added, so a fresh empty menu is returned to show nothing.
    if (motion) return GraphMenu{};
    menu.items.push_back({"", 0, true, false, true, {}});
    menu.items.push_back({ParamName(m_param) + " of " + m_node->GetName(), 0, false, false, true, {}});
    GraphMenuItem interpolation{"Interpolation Mode", 0, false, false, true, {}};
    for (const auto& m : kModes) interpolation.submenu.push_back({m.menu, int32_t(m.id), false, false, true, {}});
    int32_t mode = -1;
    const bool keyExists = m_key >= 0 && m_node->GetKeyAt(m_param, m_pickedIn + m_key, nullptr, &mode);
    bool addEnabled = true, deleteEnabled = false;
    if (m_key >= 0 && keyExists) {
      menu.items.push_back(
          {"One Keyframe selected at " + Timecode(m_pickedIn + m_key), 0, false, true, true, {}});
      // Ticks the key's present mode and repeats it in the parent item, for example "Interpolation
      // Mode (Spline)".
      const uint32_t checkedId = CommandOfMode(mode);
      for (auto& sub : interpolation.submenu)
        if (uint32_t(sub.id) == checkedId) {
          sub.checked = true;
          interpolation.text = "Interpolation Mode (" + sub.text + ")";
        }
      addEnabled = false;
      deleteEnabled = true;
    } else if (m_key < 0) {
      // Without a picked key the interpolation commands work on the whole track, and this item
      // tells the user so.
      menu.items.push_back({"All Keyframes selected", 0, false, true, true, {}});
    }
    menu.items.push_back(std::move(interpolation));
    menu.items.push_back({"Add Keyframe", int32_t(kAddKey), false, false, addEnabled, {}});
    menu.items.push_back({"&Delete Keyframe", int32_t(kDeleteKey), false, false, deleteEnabled, {}});
    return menu;
  }
  // Nothing was hit, so the menu offers the animated parameters of the document's current node
  // instead.
  CNode* current = m_doc ? m_doc->GetCurrentNode() : nullptr;
  CNodeAnimation* anim = current ? current->GetActiveAnimation() : nullptr;
  if (anim) {
    menu.items.push_back({"", 0, true, false, true, {}});
    menu.items.push_back({"Show graph for:", -1, false, false, true, {}});
    const auto& listed = m_doc->GetGraphParams();
    for (const auto& [param, track] : anim->Tracks()) {
      // There are only 48 command ids for parameters, so a track outside 0 to 47 would run into
      // foreign ids.
      if (!track || param < 0 || param > 47) continue;
      const bool checked = std::find(listed.begin(), listed.end(), uint32_t(param)) != listed.end();
      menu.items.push_back({ParamName(param), int32_t(kShowGraphFirst + param), false, checked, true, {}});
    }
  }
  return menu;
}

// ---------------------------------------------------------------------------------------------------
// Keys, scrolling, frames

void CGraphView::ScrollValues(double by) {
  // Both bounds move by the same amount, so the zoom stays the same.
  m_bottom += by;
  m_top += by;
  UpdateProjection();
}

bool CGraphView::OnKeyDown(int virtualKey, bool ctrl, bool alt) {
  switch (virtualKey) {
  // For a range of 0 to 100 with step 10, Page Up shows 10 to 110, and with Ctrl 100 to 200.
  case kKeyPageUp: ScrollValues(ctrl ? m_top - m_bottom : m_step); return true;
  case kKeyPageDown: ScrollValues(-(ctrl ? m_top - m_bottom : m_step)); return true;
  case kKeyLeft: m_host->SendFrameCommand(kPrevFrame); return true;
  case kKeyRight: m_host->SendFrameCommand(kNextFrame); return true;
  case kKeyEnd:
    // Without Alt, End and Home are left to the default handling.
    if (!alt) return false;
    m_host->SendFrameCommand(kGoToEnd);
    return true;
  case kKeyHome:
    if (!alt) return false;
    if (m_slider) m_slider->SetPos(0);
    m_host->RepaintBars();
    return true;
  default: return false;
  }
}

void CGraphView::OnAxisScroll(int32_t code) {
  if (code < 0 || code > 7) return;
  switch (code) {
  case kLineUp: m_bottom += m_step, m_top += m_step; break;
  case kLineDown: m_bottom -= m_step, m_top -= m_step; break;
  case kPageUp: {
    // The span is taken before the bounds move; worked out again after m_bottom changed, it would
    // be wrong for m_top.
    const double span = m_top - m_bottom;
    m_bottom += span, m_top += span;
    break;
  }
  case kPageDown: {
    const double span = m_top - m_bottom;
    m_bottom -= span, m_top -= span;
    break;
  }
  default: break;
  }
  UpdateProjection();
}

void CGraphView::OnFrameChange(uintptr_t flag, int32_t frame) {
  // One flag for the whole process: the change sent on to the graph frame must not come back here.
  static bool handling = false;
  // A nonzero flag is ignored, as is a call that arrives while an earlier one is still running.
  if (flag != 0 || handling) return;
  handling = true;
  if (m_doc && frame != m_doc->GetCurrentFrame()) m_doc->SetCurrentFrame(frame);
  m_host->SendFrameChangeToFrame(frame);
  if (m_dirty) UpdateProjection();
  if (m_slider) m_slider->SetPos(frame);
  m_host->RepaintBars();
  // Each way out after the flag is set has to pass here, or all later frame changes would be
  // ignored.
  handling = false;
}

}  // namespace kesto
