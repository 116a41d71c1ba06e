// The canvas's locked transforms: moving, turning, scaling and re-centring a scene object by a pixel
// delta, at the channel's current frame, as key frames of the node (or of its top-most group), with the
// object's position lock and the alignment-grid snap.

#include <cmath>
#include <cstdlib>

#include "canvas/CanvasProjection.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "scene/DefaultProjection.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// These two viewport kinds turn a drag onto other axes. MoveNode and CenterNode use kind 0, which
// matches neither, when there is no channel.
constexpr int32_t kViewTop = 1;
constexpr int32_t kViewLeft = 3;
// A drag of 100 pixels changes a scale by 0.7.
constexpr double kScalePerPixel = 0.007;
// MoveByPixels takes this off z before projecting and adds it back after unprojecting, so it
// affects only the depth at which pixels are converted, not the resulting position.
constexpr double kGroupDepthOffset = 2.0;
constexpr uint8_t kAttrLockAspect = 30;
constexpr uint8_t kAttrCentreRelative = 31;

// Half away from zero, to `places` decimals.
double RoundTo(double value, int places) {
  // With four places, 1.23456 becomes 12345.6, rounds to 12346 and returns as 1.2346.
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// The grid line index at or before a pixel (the pixel rounded half away from zero, then an integer
// division).
int32_t GridIndex(double value, int32_t spacing) { return int32_t(std::lround(value)) / spacing; }

// Walks the graph until it meets a direct child, so a childless node costs a full pass. A null
// node, or one whose scene is not a CSceneGraph, counts as childless.
bool HasChildren(CNode* node) {
  CSceneGraph* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  if (!graph) return false;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n))
    if (n->GetParent() == node) return true;
  return false;
}

// A null element, a failed read and a zero value all give false, so callers need no check of their
// own.
bool FlagOf(CPrimitive* element, uint8_t id) {
  uint8_t value = 0;
  return element && element->GetFlagValue(id, 0, &value) && value != 0;
}

}  // namespace

// ---- shared steps ----

int32_t CMfcglView::TransformFrame() const {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel ? channel->GetCurrentFrame() : 0;
}

// True means the caller may go on and may use the node's primitive without a null check, as
// MoveNode does at its end. A node without a primitive is refused silently; a locked one puts the
// text in the status line.
bool CMfcglView::CheckLock(CNode* node, const char* lockedText) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return false;
  if (element->GetPositionLock()) {
    canvas::ViewHost().SetStatusText(lockedText);
    return false;
  }
  return true;
}

// Both value arrays hold three components, for the parameters firstParam to firstParam + 2. Shift
// keeps the edit on the node itself; without it the edit climbs to the top-most parent.
void CMfcglView::WriteTransform(UINT flags, CNode* node, int32_t firstParam, const double* oldValues,
                                const double* newValues, int32_t frame, const double* pivot) {
  CNode* target = node;
  if (!(flags & kMouseShift))
    while (target->GetParent()) target = target->GetParent();
  CTimelineDoc* document = GetDocument();
  const bool global = document && document->IsGlobalKeyframes();
  FrameValuesRef ancestor;
  // Only a group needs its own values at this frame, as the base for the node's change. If they
  // cannot be read, nothing is written.
  if (target != node) {
    ancestor = target->GetFrameValues(frame, 0, false);
    if (!ancestor) return;
  }
  for (int32_t i = 0; i < 3; ++i) {
    // The comparison is exact: callers copy the old values and alter only the axes they mean to
    // change, so the other axes get no key.
    if (newValues[i] == oldValues[i]) continue;
    const int32_t param = firstParam + i;
    double value = newValues[i];
    // If the node goes from 2.0 to 2.5 and the group stands at 10, the group gets 10.5. With a
    // pivot at 7 and the group's position at 4, the group's centre becomes 3.
    if (target != node) {
      // The group moves as a whole: its own value by the node's change; a pivot is the group's.
      value = pivot ? pivot[i] - ancestor[XPosition + i] : ancestor[param] + (newValues[i] - oldValues[i]);
    }
    if (global) {
      target->OffsetParameter(param, frame, value, false);
    } else {
      target->SetKey(param, frame, value, ModeDefault, true);
    }
  }
  m_bTransformChanged = true;
}

// Projects the node's point to window pixels, adds the delta with or without snapping, and
// unprojects it at the same window depth. The results are complete positions, not offsets, and
// each output pointer may be null.
bool CMfcglView::MoveByPixels(int32_t dx, int32_t dy, CNode* node, const double* values, double* outX, double* outY,
                              double* outZ) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel || !node || !values) return false;
  CPrimitive* element = node->GetPrimitive();
  const bool children = HasChildren(node);
  double x = values[XPosition];
  double y = values[YPosition];
  double z = values[ZPosition];
  if (children) z -= kGroupDepthOffset;
  // Unless the flag is set, the centre is taken off here and added back after the unprojection.
  // The two steps must stay paired, or a move would also shift the object by its centre.
  if (!FlagOf(element, kAttrCentreRelative)) {
    x -= values[XCenter];
    y -= values[YCenter];
    z -= values[ZCenter];
  }
  CanvasProjection projection(*this, channel, TransformFrame());
  if (!projection.Ready()) return false;
  double wx = 0, wy = 0, wz = 0;
  const bool projected = projection.Project(x, y, z, &wx, &wy, &wz);
  const IOutputHost& host = OutputHost();
  const bool snapX = host.GetPreference("ALIGNMENTGRIDSNAPTOX", 0) != 0;
  const bool snapY = host.GetPreference("ALIGNMENTGRIDSNAPTOY", 0) != 0;
  double width = 0.0, height = 0.0;
  // The size matters only for snapping, which aligns the object's low edge rather than its middle.
  // Without snapping it stays zero and goes unused.
  if ((snapX || snapY) && element) {
    element->GetExtent(&width, &height);
    // The extent in window pixels at the element's depth.
    double sx = 1.0, sy = 1.0;
    double ox = 0, oy = 0, oz = 0, px = 0, py = 0, pz = 0;
    // The pixel distance between the projected points 0 and 1 is the number of pixels per scene
    // unit. If either projection fails, the factors stay 1.
    if (projection.Project(0.0, 0.0, z, &ox, &oy, &oz) && projection.Project(1.0, 1.0, z, &px, &py, &pz)) {
      sx = std::fabs(px - ox);
      sy = std::fabs(py - oy);
    }
    width *= sx;
    height *= sy;
  }
  auto step = [](bool snap, int32_t spacing, int32_t delta, int32_t& remainder, double& w, double size) {
    if (!snap || spacing <= 0) {
      // Pixels left over from a snapped drag must not leak into a later one once snapping is off.
      remainder = 0;
      w += delta;
      return;
    }
    const int32_t a = delta + remainder;
    // The test is strict: with spacing 20, exactly 20 collected pixels still wait and the 21st
    // moves the object. SnapNodeToGrid adds its extra pixel for this reason.
    if (std::abs(a) > spacing) {
      const double low = w - size / 2.0;
      const double newLow = double(spacing) * double(GridIndex(low, spacing) + a / spacing);
      w = newLow + size / 2.0;
      // The remainder keeps the sign of the drag: -25 with spacing 20 leaves -5.
      remainder = a % spacing;
    } else {
      // Too little for a step: the window position stays and the pixels are saved, so a slow drag
      // still reaches the next line.
      remainder = a;
    }
  };
  step(snapX, host.GetPreference("ALIGNMENTGRIDXSPACING", 0), dx, m_MoveRemainderX, wx, width);
  step(snapY, host.GetPreference("ALIGNMENTGRIDYSPACING", 0), dy, m_MoveRemainderY, wy, height);
  double sx = 0, sy = 0, sz = 0;
  const bool unprojected = projection.UnProject(wx, wy, wz, &sx, &sy, &sz);
  if (!FlagOf(element, kAttrCentreRelative)) {
    sx += values[XCenter];
    sy += values[YCenter];
    sz += values[ZCenter];
  }
  if (children) sz += kGroupDepthOffset;
  if (outX) *outX = sx;
  if (outY) *outY = sy;
  if (outZ) *outZ = sz;
  return projected || unprojected;
}

// Gives window pixels per scene unit at depth z. Without a channel the factors are 1; a failed
// projection gives 0, which a caller must test before dividing.
void CMfcglView::GetPixelScale(double z, double* outX, double* outY) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) {
    if (outX) *outX = 1.0;
    if (outY) *outY = 1.0;
    return;
  }
  CanvasProjection projection(*this, channel, TransformFrame());
  double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
  if (!projection.Project(0.0, 0.0, z, &ax, &ay, &az) || !projection.Project(1.0, 1.0, z, &bx, &by, &bz)) {
    if (outX) *outX = 0.0;
    if (outY) *outY = 0.0;
    return;
  }
  if (outX) *outX = std::fabs(bx - ax);
  if (outY) *outY = std::fabs(by - ay);
}

// ---- the four operations ----

void CMfcglView::MoveNode(UINT flags, int32_t dx, int32_t dy, CNode* node, bool keyboard) {
  (void)keyboard;
  if (!node || (dx == 0 && dy == 0)) return;
  if (!CheckLock(node, kPositionLockedText)) return;
  // A selected point or handle of the node's motion path takes the drag instead of the node.
  if (!keyboard && DragMotionPath(node, dx, dy, flags)) return;
  const int32_t frame = TransformFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return;
  const double old[3] = {values[XPosition], values[YPosition], values[ZPosition]};
  double next[3] = {old[0], old[1], old[2]};
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const int32_t view = channel ? channel->GetCurrentViewport().kind : 0;
  // With Ctrl, the vertical drag changes depth. At 100 pixels per unit, a dy of 50 adds 0.5.
  if (flags & kMouseCtrl) {
    double sx = 1.0, sy = 1.0;
    GetPixelScale(-1.0, &sx, &sy);
    if (sy == 0.0) return;
    next[2] = old[2] + double(dy) / sy;
    // In the top view the depth change goes to y, and in the left view to x with its sign
    // reversed; z is put back so that it gets no key.
    if (view == kViewTop) {
      next[1] = old[1] + (next[2] - old[2]);
      next[2] = old[2];
    } else if (view == kViewLeft) {
      next[0] = old[0] - (next[2] - old[2]);
      next[2] = old[2];
    }
  } else {
    if (!MoveByPixels(dx, dy, node, values.get()->v, &next[0], &next[1], &next[2])) return;
    // Projecting and unprojecting leaves tiny errors. Rounding turns 1.5000003 back into 1.5,
    // which equals the old value, so an axis that did not move gets no key.
    for (double& v : next) v = RoundTo(v, 4);
  }
  WriteTransform(flags, node, XPosition, old, next, frame, nullptr);
  // A motion path follows the node's new position keys.
  if (C3DMotionPath* path = node->GetPrimitive()->GetMotionPath(false)) path->Rebuild();
}

// One pixel is one unit of rotation. The view decides which two axes the drag turns, while Ctrl
// turns z in every view. For a view kind above 4 without Ctrl nothing changes, so no key is
// written.
void CMfcglView::RotateNode(UINT flags, int32_t dx, int32_t dy, CNode* node) {
  if (!node || (dx == 0 && dy == 0)) return;
  if (!CheckLock(node, kRotationLockedText)) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  const int32_t frame = TransformFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return;
  const double old[3] = {values[XRotation], values[YRotation], values[ZRotation]};
  double next[3] = {old[0], old[1], old[2]};
  const int32_t view = channel->GetCurrentViewport().kind;
  if (flags & kMouseCtrl) {
    next[2] = old[2] + dy;
  } else if (view == kViewTop) {
    next[0] = old[0] - dy;
    next[2] = old[2] - dx;
  } else if (view == kViewLeft) {
    next[1] = old[1] + dx;
    next[2] = old[2] - dy;
  } else if (view <= 4) {
    next[0] = old[0] - dy;
    next[1] = old[1] + dx;
  }
  WriteTransform(flags, node, XRotation, old, next, frame, nullptr);
}

void CMfcglView::ScaleNode(UINT flags, int32_t dx, int32_t dy, CNode* node) {
  if (!node || (dx == 0 && dy == 0)) return;
  if (!CheckLock(node, kScalingLockedText)) return;
  const int32_t frame = TransformFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return;
  const double old[3] = {values[XScale], values[YScale], values[ZScale]};
  double next[3] = {old[0], old[1], old[2]};
  // The aspect lock takes precedence over Ctrl. A zero y scale has no usable ratio and falls
  // through to the free scaling below.
  if (FlagOf(node->GetPrimitive(), kAttrLockAspect) && old[1] != 0.0) {
    const double ratio = old[0] / old[1];
    // The longer drag direction leads, and a tie goes to the vertical one. From scales 2 and 1
    // with dx 100 and dy 10, x becomes 2.7, y becomes 1.35, and z grows by y's change of 0.35.
    if (std::abs(dy) < std::abs(dx)) {
      next[0] = old[0] + kScalePerPixel * dx;
      // A zero ratio means the x scale was 0; y is kept rather than divided by zero.
      next[1] = ratio != 0.0 ? next[0] / ratio : old[1];
      next[2] = old[2] + (next[1] - old[1]);
    } else {
      next[1] = old[1] - kScalePerPixel * dy;
      next[0] = next[1] * ratio;
      next[2] = old[2] + (next[0] - old[0]);
    }
  } else if (flags & kMouseCtrl) {
    next[2] = old[2] + kScalePerPixel * dy;
  } else {
    next[0] = old[0] + kScalePerPixel * dx;
    next[1] = old[1] - kScalePerPixel * dy;
  }
  WriteTransform(flags, node, XScale, old, next, frame, nullptr);
}

// Puts the centre at the scene point under the mouse, shifted by the delta. Unlike the other three
// operations it accepts a zero delta, because the mouse point alone sets the target.
void CMfcglView::CenterNode(UINT flags, int32_t dx, int32_t dy, CNode* node) {
  if (!node) return;
  if (!CheckLock(node, kCenteringLockedText)) return;
  const int32_t frame = TransformFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  double pivot[3] = {0, 0, 0};
  {
    CanvasProjection projection(*this, channel, frame);
    if (!projection.Ready()) return;
    // The mouse counts y from the top and the projection from the bottom: at height 480, a mouse y
    // of 100 becomes 379.
    if (!projection.UnProject(m_MouseX + dx, double(projection.Height()) - m_MouseY - 1.0 + dy, m_MouseDepth,
                              &pivot[0], &pivot[1], &pivot[2]))
      return;
  }
  const double position[3] = {values[XPosition], values[YPosition], values[ZPosition]};
  const double old[3] = {values[XCenter], values[YCenter], values[ZCenter]};
  const int32_t view = channel ? channel->GetCurrentViewport().kind : 0;
  // The axis along which this view looks keeps its centre: with position 3 and centre 1 the pivot
  // is set to 4, and subtracting the position below gives 1 again.
  if (view == kViewTop) pivot[1] = position[1] + old[1];
  if (view == kViewLeft) pivot[0] = position[0] + old[0];
  // A centre is stored relative to the position. The absolute pivot is passed along as well, since
  // a group must subtract its own position from it.
  const double next[3] = {pivot[0] - position[0], pivot[1] - position[1], pivot[2] - position[2]};
  WriteTransform(flags, node, XCenter, old, next, frame, pivot);
}

void CMfcglView::SnapNodeToGrid(CNode* node) {
  if (!node) return;
  const IOutputHost& host = OutputHost();
  // An axis with snapping switched off gets spacing 0 and therefore no movement below.
  const int32_t gx = host.GetPreference("ALIGNMENTGRIDSNAPTOX", 0) ? host.GetPreference("ALIGNMENTGRIDXSPACING", 0) : 0;
  const int32_t gy = host.GetPreference("ALIGNMENTGRIDSNAPTOY", 0) ? host.GetPreference("ALIGNMENTGRIDYSPACING", 0) : 0;
  if (gx == 0 && gy == 0) return;
  // One grid step plus a pixel, from no pending remainder: the object lands on the next grid line
  // beyond the one at or before its edge (a step counted twice would carry it a line further).
  ClearMoveRemainders();
  MoveNode(kMouseLeft, gx ? gx + 1 : 0, gy ? gy + 1 : 0, node);
  ClearMoveRemainders();
  if (CTimelineDoc* document = GetDocument()) {
    // Sends one hint per axis, with the axis index in the upper 16 bits, where OnUpdate looks for
    // the sub-code.
    for (uint32_t i = 0; i < 3; ++i) document->NotifyViews(nullptr, (i << 16) | kHintNodeParam, node);
  }
}

}  // namespace kesto
