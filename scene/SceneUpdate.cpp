// Out-transitions ("Effect Out", "Update Out") and the in-place update of a playing scene by a new
// copy: the member that ends last, the done tests, the nodes by unique name and the play positions the
// new copy takes over from the old one.

#include <algorithm>
#include <vector>

#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

void CSceneGraph::ComputeOutNode(bool update) {
  m_transitionEnds[update ? 1 : 0] = GetLongestMember(update ? "Update Out" : "Effect Out", true);
}

bool CSceneGraph::IsOutTransitionDone(bool update) {
  return update ? IsTransitionNodeDone("Update Out", m_transitionEnds[1])
                : IsTransitionNodeDone("Effect Out", m_transitionEnds[0]);
}

bool CSceneGraph::IsTransitionNodeDone(const std::string& name, CNode* node) {
  if (!node) node = GetLongestMember(name, true);
  if (!node) return true;
  CNodeAnimation* anim = node->FindTransition(name);
  return !anim || anim->IsFinished(false);
}

bool CSceneGraph::HoldLastEndingNodes() {
  int32_t last = 0;
  if (CTransformEvent* event = m_transitions ? m_transitions->AddTransition(m_activeNameCopy, false, true) : nullptr)
    for (CNode* n : event->Members()) last = std::max(last, n->GetOutFrame());
  for (const auto& [id, node] : m_nodes)
    if (node && node->GetOutFrame() == last) node->SetHoldLastFrame(true);
  return true;
}

bool CSceneGraph::BuildUpdateMap() {
  if (!HasTransformEvent("Update In") && !HasTransformEvent("Update Out")) return false;
  std::vector<std::pair<std::string, CNode*>> entries;
  for (const auto& [id, node] : m_nodes) {
    if (!node) continue;
    std::string unique;
    node->GetUniqueName(unique, true);
    entries.emplace_back(std::move(unique), node);
  }
  std::lock_guard lock(m_updateLock);
  // A later node of the same name takes the name over.
  for (auto& [name, node] : entries) m_updateMap[name] = node;
  return true;
}

bool CSceneGraph::RemoveNodeFromUpdateMap(CNode* node) {
  if (!node) return false;
  std::string unique;
  node->GetUniqueName(unique, true);
  std::lock_guard lock(m_updateLock);
  auto it = m_updateMap.find(unique);
  // Only the node's own entry goes: a later node of the same name keeps the name it took over.
  if (it == m_updateMap.end() || it->second != node) return false;
  m_updateMap.erase(it);
  return true;
}

CNode* CSceneGraph::FindInUpdateMap(const std::string& uniqueName) const {
  std::lock_guard lock(m_updateLock);
  auto it = m_updateMap.find(uniqueName);
  return it == m_updateMap.end() ? nullptr : it->second;
}

size_t CSceneGraph::GetUpdateMapSize() const {
  std::lock_guard lock(m_updateLock);
  return m_updateMap.size();
}

bool CSceneGraph::CopyUpdateState(CSceneGraph* oldScene) {
  if (!oldScene || oldScene == this) return true;
  std::map<std::string, CNode*> mine;
  {
    std::lock_guard lock(m_updateLock);
    mine = m_updateMap;
  }
  if (mine.empty() || oldScene->GetUpdateMapSize() == 0) return true;
  for (const auto& [key, node] : mine) {
    if (!node) continue;
    CNode* old = nullptr;
    {
      std::lock_guard lock(oldScene->m_updateLock);
      auto it = oldScene->m_updateMap.find(key);
      if (it == oldScene->m_updateMap.end()) continue;
      // A node released or taken out of the old copy since is dropped, never read.
      if (!it->second || !oldScene->HoldsNodeAddress(it->second)) {
        oldScene->m_updateMap.erase(it);
        continue;
      }
      old = it->second;
    }
    CPrimitive* oldElement = old->GetPrimitive();
    CPrimitive* newElement = node->GetPrimitive();
    if (CNodeAnimation* oldAnim = old->GetActiveAnimation()) {
      std::string transition;
      old->GetTransitionName(transition);
      const bool accept = newElement ? newElement->AcceptsUpdateState(oldElement) : true;
      const bool selected = node->SelectTransition(transition);
      if (!accept) continue;
      if (selected) node->ResetPlayback(oldAnim->ResolveFrame(-1));
    }
    if (newElement && oldElement && newElement->GetTypeId() == oldElement->GetTypeId())
      newElement->TakeUpdateState(oldElement);
  }
  return false;
}

}  // namespace kesto
