// Operations that walk a whole scene: giving its timeline a new length, node look-ups by element type,
// the global-GPI warning for pauses, stretching the camera and global light, renaming a transition.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "platform/WinTypes.h"
#include "scene/AnimParam.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

// Rescales the timeline of a scene and holds several other whole-scene walks. ScaleTimeline is the
// core: it measures the old end, derives one factor, then selects each chosen transition on each
// node, moves the frames and puts back the transition the node had. ScaleTimelineTo and
// ScaleByFactor are front ends that pick its flags. While it works, m_scaling and m_scaleFactor
// show that a scale is under way.
constexpr int32_t kHintRedrawTimeline = 3;
constexpr int32_t kTypeClockTimer = 16;
constexpr int32_t kTypeEvent = 28;
constexpr int32_t kTypeMultiFx = 21;
constexpr int32_t kPauseDelay = 2;
constexpr int32_t kPauseGpi = 3;

// Options of CNode::SetOutFrameEx.
constexpr int32_t kOutScaleChildren = 1, kOutApplyToChildren = 2, kOutKeepValues = 8, kOutFieldCaches = 16,
                  kOutAnimation = 32;

}  // namespace

// All refusals come before the first change, so a false return leaves the nodes and m_scaling
// untouched. The old end comes from the selection or the active transition, and the same factor is
// then applied to every transition in the list.
bool CSceneGraph::ScaleTimeline(int32_t newEnd, int32_t start, int32_t flags, bool allTransitions) {
  if (newEnd <= 0) return false;
  const bool selection = (flags & kScaleSelection) != 0;
  const std::string active = GetActiveTransitionName();
  int32_t oldEnd = 0;
  if (selection) {
    if (m_selection.empty()) return false;
    for (auto& [id, node] : m_selection) oldEnd = std::max(oldEnd, node->GetOutFrame());
  } else {
    for (CNode* n = GetNextNode(nullptr, active.c_str()); n; n = GetNextNode(n, active.c_str()))
      oldEnd = std::max(oldEnd, n->GetOutFrame());
  }
  if (oldEnd <= 0) return false;
  // Without kScaleRelative the caller's start is ignored and the scale is taken about frame 0.
  if (!(flags & kScaleRelative)) start = 0;
  // Scaling about a start needs an old end beyond it: there is no factor otherwise.
  if (oldEnd == start) return false;

  int32_t options = kOutApplyToChildren;
  if (flags & kScaleRelative) options |= kOutKeepValues;
  if (flags & kScaleFieldCaches) options |= kOutFieldCaches;
  if (flags & kScaleMove) options |= kOutScaleChildren;
  if (flags & kScaleAnimation) options |= kOutAnimation;
  // With start 100, old end 300 and new end 200 the factor is 100 / 200 = 0.5. Frame 200 then
  // moves to (200 - 100) * 0.5 + 100 = 150.
  const double factor = double(newEnd - start) / double(oldEnd - start);
  m_scaling = true;
  m_scaleFactor = float(factor);

  std::vector<std::string> names;
  if (allTransitions && m_transitions) {
    names = m_transitions->GetNames();
  } else {
    names.push_back(active);
  }
  // Frames at or before start stay where they are; later ones are cut to whole frames, not
  // rounded.
  auto scaled = [&](int32_t x) { return x > start ? int32_t(std::trunc((x - start) * factor + start)) : x; };
  for (const std::string& name : names) {
    std::vector<CNode*> nodes;
    if (selection) {
      for (auto& [id, node] : m_selection) nodes.push_back(node);
    } else {
      for (CNode* n = GetNextNode(nullptr, name.c_str()); n; n = GetNextNode(n, name.c_str())) nodes.push_back(n);
    }
    for (CNode* node : nodes) {
      if (!node->HasTransition(name)) continue;
      std::string saved;
      // The node's own choice is saved and must be put back on both ways out of the loop body, or
      // the scene would be left showing a mix of transitions.
      node->GetTransitionName(saved);
      node->SelectTransition(name, true);
      node->RebuildMotionPath();
      const int32_t in = node->GetInFrame(), outFrame = node->GetOutFrame();
      // Both new frames are worked out before SetInFrame runs, so newOut does not depend on what
      // that call does to the out-frame.
      const int32_t newIn = scaled(in), newOut = scaled(outFrame);
      // A node whose ancestor has this transition moves with that ancestor.
      CNode* parent = node->GetParent();
      // In a selection only a selected parent counts. Otherwise a child selected without its
      // parent would not be scaled at all.
      if (parent && parent->IsInTransitionOrAncestors(name.c_str()) && (!selection || IsSelected(parent))) {
        node->SelectTransition(saved, true);
        continue;
      }
      if (flags & kScaleRelative) node->BeginScale();
      int32_t out;
      if (flags & kScaleMove) {
        node->SetInFrame(newIn, true);
        out = newOut;
      } else if (flags & kScaleInFrame) {
        node->SetInFrame(newIn, true);
        // The end is stretched to newEnd only for a node that starts before it; one starting at or
        // after newEnd gets its scaled out-frame.
        out = (flags & kScaleExtendEnd) && newIn < newEnd ? newEnd : newOut;
      } else if (flags & kScaleExtendEnd) {
        out = node->GetInFrame() < newEnd ? newEnd : newOut;
      } else {
        // This branch leaves the in-frame alone and rounds to the nearest frame: 25 * 0.5 + 0.5
        // gives 13, where the cut in scaled would give 12.
        out = int32_t(std::trunc(outFrame * factor + 0.5));
      }
      node->SetOutFrameEx(out, start, options);
      if ((flags & kScalePauses) && (flags & kScaleMove)) ScalePauseDelays(*node, factor);
      if (CPrimitive* element = node->GetPrimitive())
        if (C3DMotionPath* path = element->GetMotionPath(true)) path->Rebuild();
      node->SelectTransition(saved, true);
    }
  }
  if ((flags & kScaleNotifyViews) && m_doc && m_doc->GetCurrentScene() == this) m_doc->NotifyViews(kHintRedrawTimeline, nullptr);
  m_scaling = false;
  m_lastOutFrame = -1;
  return true;
}

void CSceneGraph::ScalePauseDelays(CNode& node, double factor) {
  CPrimitive* element = node.GetPrimitive();
  CNodeAnimation* animation = node.GetActiveAnimation();
  if (!element || element->GetTypeId() != kTypeEvent || !animation) return;
  // The keys are gathered first, because SetPause writes keys and could disturb a walk in
  // progress.
  std::vector<int32_t> keys;
  for (int32_t k = animation->GetFirstKeyFrame(PauseTimeout); k >= 0; k = animation->NextKeyFrame(PauseTimeout, k))
    keys.push_back(k);
  for (int32_t k : keys) {
    double type = 0.0, enabled = 0.0, timeout = 0.0;
    // Only delay pauses hold a time. A GPI pause carries a GPI number as its value, which must not
    // be scaled.
    if (!animation->GetKeyValue(PauseType, k, &type, nullptr) || type != double(kPauseDelay)) continue;
    animation->GetKeyValue(PauseEnabled, k, &enabled, nullptr);
    animation->GetKeyValue(PauseTimeout, k, &timeout, nullptr);
    // Keys count from the animation's in-frame, while SetPause takes a scene frame: in-frame 40
    // and key 10 give 50. A timeout of 75 at factor 0.5 becomes 37.
    node.SetPause(animation->GetInFrame() + k, int32_t(enabled), kPauseDelay,
                  int32_t(std::trunc(std::trunc(timeout) * factor)));
  }
}

// Needs start below newEnd. Works on the active transition only and does not notify the views,
// since kScaleNotifyViews is not among its flags.
bool CSceneGraph::ScaleTimelineTo(int32_t newEnd, int32_t start, bool fieldCaches) {
  if (start >= newEnd) return false;
  ScaleTimeline(newEnd, start, kScaleMove | kScaleRelative | (fieldCaches ? kScaleFieldCaches : 0), false);
  return true;
}

void CSceneGraph::ScaleByFactor(float factor) {
  const std::string active = GetActiveTransitionName();
  int32_t oldEnd = 0;
  for (CNode* n = GetNextNode(nullptr, active.c_str()); n; n = GetNextNode(n, active.c_str()))
    oldEnd = std::max(oldEnd, n->GetOutFrame());
  // The end is measured on the active transition, but all transitions are scaled: factor 1.5 with
  // an end of 200 asks for 300.
  ScaleTimeline(int32_t(std::trunc(double(factor) * oldEnd)), 0,
                kScaleMove | kScaleExtendEnd | kScaleNotifyViews | kScalePauses, true);
  bool found = false, usedEnd = false;
  const int32_t preview = GetPreviewFrame(&found, &usedEnd);
  // Only a preview frame that was really set is scaled. One that fell back on the end is not
  // stored, as that would pin it to a fixed frame.
  if (found && !usedEnd) SetPreviewFrame(int32_t(std::trunc(double(factor) * preview + 0.5)));
}

bool CSceneGraph::BeginScaleAll() {
  bool ok = true;
  // The call stands before ok, so a failure does not short-circuit the walk and the remaining
  // nodes are still begun. RestoreScaleAll uses the same order.
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) ok = n->BeginScale() && ok;
  return ok;
}

bool CSceneGraph::RestoreScaleAll() {
  bool ok = true;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) ok = n->RestoreScale() && ok;
  if (m_doc && m_doc->GetCurrentScene() == this) m_doc->NotifyViews(kHintRedrawTimeline, nullptr);
  return ok;
}

CNode* CSceneGraph::GetNextNodeOfType(const int32_t* type, CNode* after, int32_t* ordinal) const {
  if (ordinal) *ordinal = 0;
  if (!type || (after && !ContainsNode(after))) return nullptr;
  int32_t counted = 0;
  bool past = after == nullptr;
  // Starts from the first node on each call, because the one-based ordinal needs the matches up to
  // after as well. With matches A, B and C and after at B, it returns C with ordinal 3.
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    const bool ofType = n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == *type;
    if (past && ofType) {
      if (ordinal) *ordinal = counted + 1;
      return n;
    }
    // Counted before the test for after, so that after itself is included if it has the type.
    if (ofType) ++counted;
    if (n == after) past = true;
  }
  return nullptr;
}

void CSceneGraph::CheckGpiPauses() {
  IGlobalGpiTable* table = GetGlobalGpiTable();
  if (!table || !table->HasGlobalGpiTable()) return;
  for (CNode* n = GetNextNode(nullptr); n; n = GetNextNode(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element) continue;
    // Clock elements are handed to the table as a whole, and their pause keys are not looked at
    // here.
    if (element->GetTypeId() == kTypeClockTimer) {
      table->CheckClockGlobalGpiUse(*element);
      continue;
    }
    // Pauses are keys only: each pause key is looked at once.
    CNodeAnimation* animation = n->GetActiveAnimation();
    if (!animation) continue;
    for (int32_t k = animation->GetFirstKeyFrame(PauseEnabled); k >= 0; k = animation->NextKeyFrame(PauseEnabled, k)) {
      const int32_t frame = animation->GetInFrame() + k;
      // Keys can lie outside the node's span; these are passed over without a warning.
      if (frame < n->GetInFrame() || frame > n->GetOutFrame()) continue;
      int32_t enabled = 0, type = 0, gpi = 0;
      if (!n->GetPause(frame, &enabled, &type, &gpi) || type != kPauseGpi || table->GetGlobalGPI(gpi) == 0) continue;
      // Without a channel there is no main frame to own the box.
      if (!m_channel) continue;
      char text[128];
      std::snprintf(text, sizeof text, "Use of GPI %d for pause at frame %d may yield unexpected results", gpi, frame);
      AskUser(text, "Global GPI Conflict!", MB_OK | MB_ICONWARNING);
    }
  }
}

void CSceneGraph::ExtendCameraAndLightToEnd(bool useMultiFxPage) {
  const std::string active = GetActiveTransitionName();
  int32_t end = 0;
  for (CNode* n = GetNextNode(nullptr, active.c_str()); n; n = GetNextNode(n, active.c_str())) {
    CPrimitive* element = n->GetPrimitive();
    // The stretched elements are left out of the measurement. Their out-frames from an earlier
    // call would otherwise keep the end from ever shrinking.
    if (element && (element->GetKind() == KindCamera || element->GetKind() == 21 || element == m_globalLight)) continue;
    end = std::max(end, n->GetOutFrame());
  }
  if (useMultiFxPage)
    if (CNode* multiFx = GetFirstNodeOfType21()) end = multiFx->GetOutFrame();
  for (CPrimitive* element : {m_camera, m_globalLight})
    if (element && element->GetNode()) element->GetNode()->SetOutFrame(end, true, true);
}

bool CSceneGraph::RunRenameTransitionDialog(const std::string& name, IStringEntryDialog& dialog) {
  // The dialog starts with the current name. Confirming it unchanged succeeds, since
  // RenameTransition accepts equal names.
  std::string text = name;
  if (!dialog.Run("New name for selected transition:", 256, text)) return false;
  // The limit is enforced here too, so the name handed on does not depend on the dialog keeping to
  // it.
  if (text.size() > 256) text.resize(256);
  if (!RenameTransition(name, text)) {
    AskUser("Could not Rename Transition", "", MB_OK);
    return false;
  }
  return true;
}

}  // namespace kesto
