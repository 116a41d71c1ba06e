// One frame of a scene: the drawing order, the walk over it, and the trigger maps it fills.
#include <algorithm>
#include <cfloat>
#include <vector>

#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

bool MayAdvance(uint8_t flags) { return (flags & 3) == 0; }

}  // namespace

bool CSceneGraph::BuildRenderList(int32_t kindMask, RenderList& list, bool depthSort, int32_t frame, int32_t field,
                                  bool* busy, const uint8_t* flags) {
  list.clear();
  const bool live = IsBusy();
  const bool playing = IsPlaying(false, false);
  // Eye-space ordering needs the camera's view; without one there is nothing to sort against.
  if (depthSort && !GetCameraNode()) return false;
  const bool result = depthSort;
  const bool inLoop = m_channel && m_channel->IsLoopMode() && m_channel->GetCurrentScene() == this;
  const bool held = m_record && m_record->IsStateBit5();
  for (const auto& [id, node] : m_nodes) {
    CPrimitive* e = node ? node->GetPrimitive() : nullptr;
    if (!e || (e->GetKind() & kindMask) == 0) continue;
    double z = 0.0;
    if (node->GetSortDepth(frame, field, inLoop, live, playing, &z)) {
      double key = double(float(z));
      if (!depthSort) key = 0.0;
      if (e->GetTypeId() == TypeEvent) key = result ? DBL_MAX : -DBL_MAX;
      list.emplace(key, node);
      continue;
    }
    CNodeAnimation* anim = node->GetAnimation();
    if (busy && (playing || live) && anim && !anim->IsFinished(!held)) *busy = true;
    if (anim && !(flags && !MayAdvance(*flags))) anim->AdvanceFrame();
  }
  m_maskMap.clear();
  m_maskedMap.clear();
  if (IsLegacyMaskDisabled()) {
    CollectMaskNodes(list, true);
    if (!m_maskMap.empty()) CollectMaskNodes(list, false);
  }
  return result;
}

void CSceneGraph::CollectMaskNodes(const RenderList& list, bool masks) {
  MaskMap& map = masks ? m_maskMap : m_maskedMap;
  auto take = [&](CNode* node) {
    CPrimitive* e = node->GetPrimitive();
    if (e && e->GetFlagG() == masks) map.emplace(e->GetMaskBits(), node);
  };
  // Depth sorting is not used by this pass, so the order follows the alternate-order flag alone.
  if (!IsAltBlendMode(false)) {
    for (const auto& entry : list) take(entry.second);
  } else {
    for (auto it = list.rbegin(); it != list.rend(); ++it) take(it->second);
  }
}

void CSceneGraph::DrawMasksFor(CNode* node, int32_t frame, int32_t field) {
  if (m_maskMap.empty() || !IsLegacyMaskDisabled()) return;
  CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  const int32_t bits = e ? e->GetMaskBits() : 0;
  CNode* first = nullptr;
  if (bits != 0) {
    auto it = m_maskedMap.lower_bound(bits);
    if (it != m_maskedMap.end()) first = it->second;
  }
  const bool normal = !IsAltBlendMode(false);
  // A mask that is not drawn now still keeps time.
  if (e && e->GetFlagG() && normal && ((bits != 0 && !first) || (bits == 0 && e->GetFlagI())))
    e->AdvancePlaybackCounter();
  if (node && (bits == 0 || node != first)) return;
  auto [from, to] = m_maskMap.equal_range(bits);
  std::vector<CNode*> masks;
  for (auto it = from; it != to; ++it) masks.push_back(it->second);
  for (CNode* mask : masks) {
    CNodeAnimation* anim = mask->GetAnimation();
    const int32_t resolved = anim ? anim->ResolveFrame(frame) : frame;
    FrameValuesRef values = mask->GetFrameValues(resolved, field, false);
    if (!values || values[Transparency] >= 100.0) continue;
    CPrimitive* me = mask->GetPrimitive();
    if (me->GetFlagI()) mask->Draw(resolved, field);
    else if (normal && me->GetMaskOption()) mask->Draw(frame, field);
  }
}

bool CSceneGraph::Render(int32_t kindMask, int32_t frame, int32_t field, uint8_t flags) {
  if (!m_channel) return false;
  std::lock_guard lock(m_renderLock);
  bool busy = false;
  RenderList list;
  const bool built = BuildRenderList(kindMask, list, false, frame, field, &busy, &flags);
  if (list.empty()) return true;

  std::vector<CNode*> order;
  order.reserve(list.size());
  for (const auto& [key, node] : list) order.push_back(node);
  // Forwards when exactly one holds: the build answered true, the alternate order is off.
  const bool alt = IsAltBlendMode(false);
  const bool forwards = built != !alt;
  if (!forwards) std::reverse(order.begin(), order.end());

  const bool live = IsBusy();
  const int32_t playFrame = m_channel->GetCurrentFrame();
  const bool armed = live && field != 1;
  if (armed)
    for (CTriggerMap& map : m_triggers) {
      std::lock_guard mapLock(map.Lock());
      map.EraseFrame(playFrame);
    }
  const bool noTriggers = IsCuedOnly() || IsStateBit9Or12() || (m_record && m_record->IsStateBit11());
  const std::string activeName = GetActiveTransitionName();

  m_prevNode = nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    CNode* node = order[i];
    m_nextNode = i + 1 < order.size() ? order[i + 1] : nullptr;
    CNodeAnimation* anim = node->GetAnimation();
    if (anim) {
      const int32_t v = anim->ResolveFrame(frame);
      if (!alt) DrawMasksFor(node, frame, field);
      node->CallElementHook(MayAdvance(flags) ? 1 : 0);
      if (node->Draw(v, field) && !noTriggers) {
        const int32_t in = node->GetInFrame();
        const bool inDue = (v == in && (armed || node->GetCompletionState() == 0)) ||
                           (v == in + 1 && node->GetCompletionState() == -1 && anim->name == activeName);
        if (inDue) {
          InTriggers().Insert(playFrame, node);
          node->MarkComplete(playFrame);
        }
        if (armed && v == node->GetOutFrame()) {
          OutTriggers().Insert(playFrame, node);
          if (OutTriggers().Snapshot() == InTriggers().Snapshot()) node->MarkComplete(playFrame);
        }
      }
      if (alt) DrawMasksFor(node, frame, field);
    }
    m_prevNode = node;
  }
  if (alt) DrawMasksFor(nullptr, frame, field);
  m_nextNode = nullptr;

  bool finished = true;
  for (CNode* node : order) {
    CPrimitive* e = node->GetPrimitive();
    if (!e || e->GetKind() == KindCamera || (!forwards && !e->IsActive())) continue;
    CNodeAnimation* anim = node->GetAnimation();
    if (!MayAdvance(flags)) finished = false;
    else if (anim && anim->AdvanceFrame()) finished = false;
    if (e->IsAnimatingItself() && node->IsHoldingLastFrame()) finished = false;
  }
  ++m_renderCount;

  if (m_record && !m_record->IsStateBit5() && IsPlaying(false, false) && GetTransitionCount() > 1) busy = true;
  if (m_record && (m_record->IsStateBit8() || m_record->IsStateBit9Or12())) busy = true;
  return finished && !busy;
}

bool CSceneGraph::ProcessTriggers(int32_t playFrame) {
  for (CNode* node : InTriggers().At(playFrame))
    if (node && ContainsNode(node)) node->ClearComplete();
  const bool in = FireTriggerMap(0, playFrame);
  const bool middle = FireTriggerMap(1, playFrame);
  const bool out = FireTriggerMap(2, playFrame);
  return in && middle && out;
}

}  // namespace kesto
