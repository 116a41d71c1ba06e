#include "scene/SceneGraph.h"

#include <algorithm>
#include <climits>
#include <strings.h>

#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SqueezeBack.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
std::atomic<ISceneObjectFactory*> g_factory{nullptr};

ILightElement* LightOf(const CPrimitive* element) {
  return dynamic_cast<ILightElement*>(const_cast<CPrimitive*>(element));
}
int32_t KindOf(const CNode* node) {
  const CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  return e ? e->GetKind() : 0;
}
ISqueezeBackMgr* SqueezeMgrOf(INodeChannel* channel) { return channel ? channel->GetSqueezeBackMgr() : nullptr; }
int32_t TypeOf(const CNode* node) {
  const CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  return e ? e->GetTypeId() : -1;
}
}  // namespace

void SetSceneObjectFactory(ISceneObjectFactory* factory) { g_factory.store(factory); }
ISceneObjectFactory* GetSceneObjectFactory() { return g_factory.load(); }

SceneClipboardEntry::~SceneClipboardEntry() {
  if (node) CNode::Release(node);
}

// ---- life ----

CSceneGraph::CSceneGraph(bool createDefaults, INodeDocument* doc) : m_doc(doc) {
  m_transitions = std::make_unique<CTransformEventMgr>(this);
  if (createDefaults) CreateDefaultNodes();
  m_activeNameCopy = GetDefaultTransitionName();
  m_name = "Untitled";
}

CSceneGraph::~CSceneGraph() {
  DetachAutomationObjects();
  m_uniqueNames.clear();
  ClearClipboard();
  DeleteAllNodes(0x1C);
  m_transitions.reset();
}

// ---- node ids ----

int32_t CSceneGraph::AllocateNodeId(CNode* node, int32_t wanted, bool* alreadyThere) {
  if (alreadyThere) *alreadyThere = false;
  int32_t candidate;
  // Every negative id asks for a new one: a node is never filed under an id that reads as "refused".
  if (wanted < 0) {
    candidate = m_nextId++;
  } else {
    candidate = wanted;
    if (candidate == m_nextId) ++m_nextId;
  }
  for (;;) {
    auto it = m_nodes.find(candidate);
    if (it == m_nodes.end()) return candidate;
    if (it->second == node) {
      if (alreadyThere) *alreadyThere = true;
      return candidate;
    }
    ++candidate;
    if (candidate > m_nextId) ++m_nextId;
  }
}

bool CSceneGraph::IsFixedNode(const CNode* node) const {
  const CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  if (!e) return false;
  return e->GetKind() == KindCamera || (e->GetKind() == KindLight && e->GetTypeId() == TypeGlobalLight);
}

bool CSceneGraph::IsRemovable(const CNode* node) const {
  const CPrimitive* e = node ? node->GetPrimitive() : nullptr;
  return !e || e->removable;
}

int32_t CSceneGraph::AddNode(CNode* node, CNode* parent, int32_t wantedId, bool joinTransitions) {
  if (!node) return -1;
  CPrimitive* element = node->GetPrimitive();
  // A light whose index is taken stays out of the scene, before anything changes.
  ILightElement* light = element && element->GetKind() == KindLight ? LightOf(element) : nullptr;
  if (light && m_lights.count(light->GetLightIndex())) return -1;
  // A squeezeback region may not take a squeeze slot that another channel uses.
  auto* squeeze = element && element->GetTypeId() == TypeSqueezeBack ? dynamic_cast<ISqueezeBackElement*>(element) : nullptr;
  ISqueezeBackMgr* squeezeMgr = squeeze ? SqueezeMgrOf(m_channel) : nullptr;
  if (squeezeMgr && !squeeze->IsReleased()) {
    for (int32_t slot : {1, 2}) {
      if (!squeezeMgr->GetSlotElement(slot)) continue;
      const int32_t used = squeezeMgr->GetSlotChannel(slot);
      if (used >= 0 && used != m_channel->GetChannelNumber()) {
        squeeze->SetInConflict(true);
        return -111;
      }
    }
  }

  if (!parent) parent = m_defaultParent;
  std::unique_lock lock(m_renderLock);
  bool alreadyThere = false;
  const int32_t id = AllocateNodeId(node, wantedId, &alreadyThere);
  if (alreadyThere) return id;

  const int32_t oldId = node->GetId();
  auto [slot, inserted] = m_nodes.emplace(id, node);
  if (inserted) {
    if (oldId >= 0 && oldId != id) {
      auto c = m_characters.find(oldId);
      if (c != m_characters.end() && c->second == node) {
        m_characters.erase(c);
        CNode::Release(node);
      }
    }
    // Re-key the parent's entry only when the parent lists the node; otherwise just set the field.
    if (parent && parent->HasChildEntry(oldId, node)) {
      node->SetParent(parent);
      node->SetId(id);
    } else {
      node->SetParent(nullptr);
      node->SetId(id);
      node->SetParent(parent);
    }
    node->AddRef();
  } else {
    node->SetId(-1);
  }
  node->SetScene(this);

  const int32_t kind = element ? element->GetKind() : 0;
  if (element) {
    switch (kind) {
      case Kind2DCharacter:
        if (!(m_doc && m_doc->IsLoading())) {
          AddCharacterNode(node);
          element->ReloadMedia();
        }
        break;
      case Kind3DObject:
        if (element->IsGeometry3D()) {
          ++m_3dObjects;
          if (parent && TypeOf(parent) == Type3DTemplate) parent->GetPrimitive()->OnChildNodeAdded(node);
        }
        if (squeezeMgr) {
          const int32_t slot = squeeze->GetSqueezeSlot();
          if (squeeze->IsReleased()) {
            squeeze->SetReleased(false);
            squeezeMgr->SetSlotElement(slot, element);
            squeezeMgr->ReleaseSqueeze(slot, false);
          } else if (!squeezeMgr->GetSlotElement(slot)) {
            squeezeMgr->SetSlotElement(slot, element);
          }
          squeezeMgr->SetSlotChannel(slot, m_channel->GetChannelNumber());
        }
        break;
      case KindCamera:
        m_camera = element;
        element->SetNode(node);
        break;
      case KindLight:
        if (light) {
          m_lights[light->GetLightIndex()] = node;
          element->SetNode(node);
          if (light->GetLightIndex() == 0) {
            m_globalLight = element;
          } else {
            ++m_lightCount;
            light->SetLightOff(false);
          }
        }
        break;
      case KindControl:
        if (element->GetTypeId() == TypeLoop) m_loopsNode = node;
        if (element->GetTypeId() == TypePause) m_pausesNode = node;
        if (element->GetTypeId() == TypeEvent) m_eventsNode = node;
        element->SetNode(node);
        break;
      default:
        break;
    }
  }
  lock.unlock();

  if (joinTransitions) {
    std::string name;
    while (node->GetNextTransitionName(name)) {
      if (CTransformEvent* event = GetTransformEvent(name, true, false)) event->AddNode(node);
    }
    std::string active;
    node->GetTransitionName(active);
    const std::string def = GetDefaultTransitionName();
    CTransformEvent* defEvent = m_transitions ? m_transitions->AddTransition(def, false, true) : nullptr;
    if (active != def && defEvent && !defEvent->ContainsNode(node)) node->AddTransition(def, true, nullptr, 0);
  }
  m_empty = false;
  return id;
}

void CSceneGraph::RemoveNodeElementSide(CNode* node, bool keepCharacters) {
  CPrimitive* element = node->GetPrimitive();
  if (!element) return;
  element->ReleaseResources();
  if (m_channel) m_channel->ForgetElement(element);
  switch (element->GetKind()) {
    case Kind2DCharacter:
      if (keepCharacters) AddCharacterNode(node);
      element->UpdateMedia(false, true);
      break;
    case Kind3DObject: {
      const int32_t type = element->GetTypeId();
      if (type == TypeGroup) {
        std::vector<CNode*> chars;
        for (auto& [id, c] : m_characters)
          if (c->GetParent() == node) chars.push_back(c);
        for (CNode* c : chars) {
          c->SetParent(nullptr);
          RemoveNode(c, false, false);
        }
      } else if (element->IsGeometry3D()) {
        m_3dObjects = std::max(0, m_3dObjects - 1);
        if (CNode* parent = node->GetParent(); parent && TypeOf(parent) == Type3DTemplate)
          parent->GetPrimitive()->OnChildNodeRemoved(node);
      } else if (type == TypeFlipbook || type == TypeMovie) {
        element->UpdateMedia(true, true);
      } else if (auto* squeeze = type == TypeSqueezeBack ? dynamic_cast<ISqueezeBackElement*>(element) : nullptr) {
        if (ISqueezeBackMgr* mgr = SqueezeMgrOf(m_channel)) {
          const int32_t slot = squeeze->GetSqueezeSlot();
          squeeze->SetReleased(true);
          mgr->ClearPendingSqueeze();
          mgr->ReleaseSqueeze(slot, true);
          element->UpdateMedia(false, true);
          mgr->SetSlotElement(slot, nullptr);
          mgr->SetSlotChannel(slot, -1);
        }
      }
      break;
    }
    case KindCamera:
      if (element == m_camera && element->removable) m_camera = nullptr;
      break;
    case KindLight:
      if (ILightElement* light = LightOf(element)) {
        if (light->GetLightIndex() > 0 && m_lightCount > 0) {
          --m_lightCount;
          light->SetLightOff(true);
        }
        if (element->removable) {
          light->SwitchOff();
          m_lights.erase(light->GetLightIndex());
        }
      }
      break;
    case KindControl:
      if (node == m_loopsNode) m_loopsNode = nullptr;
      if (node == m_pausesNode) m_pausesNode = nullptr;
      if (node == m_eventsNode) m_eventsNode = nullptr;
      break;
    default:
      if (element->GetTypeId() != TypeSqueezeBack) element->UpdateMedia(false, true);
      break;
  }
}

void CSceneGraph::ReleaseAll(std::vector<CNode*>& nodes) {
  for (CNode* n : nodes) CNode::Release(n);
  nodes.clear();
}

void CSceneGraph::EraseNodeEverywhere(CNode* node, std::vector<CNode*>& releases) {
  std::string unique;
  node->GetUniqueName(unique, true);
  auto u = m_uniqueNames.find(unique);
  if (u != m_uniqueNames.end() && u->second == node) m_uniqueNames.erase(u);
  for (CTriggerMap& map : m_triggers) map.EraseNode(node);
  if (m_firstClip && m_firstClip == node->GetPrimitive()) m_firstClip = nullptr;
  m_selection.erase(node->GetId());
  CNode* paused = node;
  m_pausedWindowNode.compare_exchange_strong(paused, nullptr);
  if (m_currentTextNode == node) m_currentTextNode = nullptr;
  for (CNode*& end : m_transitionEnds)
    if (end == node) end = nullptr;
  m_nodes.erase(node->GetId());
  releases.push_back(node);
}

CNode* CSceneGraph::RemoveNode(CNode* node, bool withChildren, bool keepCharacters) {
  if (!ContainsNode(node)) return GetNextNode(nullptr);
  if (m_transitions) {
    std::string name;
    while (m_transitions->GetNextTransitionName(name, node)) {
      m_transitions->AddTransition(name, false, true)->RemoveNode(node);
      name.clear();
    }
  }
  std::vector<CNode*> releases;
  CNode* result = nullptr;
  {
    std::lock_guard lock(m_renderLock);
    RemoveNodeElementSide(node, keepCharacters);
    if (withChildren) {
      std::vector<CNode*> children;
      for (CNode* c = node->GetNextChild(nullptr); c; c = node->GetNextChild(c)) children.push_back(c);
      for (CNode* child : children) {
        const int32_t refs = child->GetRefCount();
        child->SetParent(nullptr);
        RemoveNode(child, true, false);
        if (refs > 2) child->SetParent(node);
      }
    }
    auto it = m_nodes.find(node->GetId());
    if (it == m_nodes.end() || it->second != node) return nullptr;
    if (!IsRemovable(node)) {
      CNode* parent = node->GetParent();
      node->SetParent(nullptr);
      if (m_doc) m_doc->NotifyViews(4, node);
      if (parent) parent->RemoveChild(node);
      return node;
    }
    const int32_t id = node->GetId();
    if (CNode* parent = node->GetParent()) parent->RemoveChild(node);
    EraseNodeEverywhere(node, releases);
    auto next = m_nodes.upper_bound(id);
    result = next == m_nodes.end() ? nullptr : next->second;
  }
  // The last release frees GPU resources: outside the render lock, on this (editing) thread.
  for (CNode* n : releases) {
    if (n->GetRefCount() > 1) n->SetScene(nullptr);
    CNode::Release(n);
  }
  return result;
}

bool CSceneGraph::ReorderNode(CNode* moving, CNode* target) {
  if (!moving || !target) return false;
  if (moving == target) return true;
  if (!ContainsNode(moving) || !ContainsNode(target)) return false;
  if (IsFixedNode(moving)) return false;
  while (IsFixedNode(target)) {
    target = GetNextNode(target);
    if (!target) return false;
    if (target == moving) return true;
  }
  std::lock_guard lock(m_renderLock);
  const int32_t from = moving->GetId(), to = target->GetId();
  std::vector<int32_t> ids;
  std::vector<CNode*> nodes;
  for (auto it = m_nodes.lower_bound(std::min(from, to)); it != m_nodes.end() && it->first <= std::max(from, to); ++it) {
    if (IsFixedNode(it->second)) continue;  // the camera and the global light keep their ids
    ids.push_back(it->first);
    nodes.push_back(it->second);
  }
  // Moving down: everything after it shifts up one place; moving up: the others shift down.
  if (from < to) std::rotate(nodes.begin(), nodes.begin() + 1, nodes.end());
  else std::rotate(nodes.rbegin(), nodes.rbegin() + 1, nodes.rend());

  // Parents' child maps are keyed by id: take the entries out first (they keep their references), and
  // SetId enters each child again under its new id.
  std::vector<bool> wasSelected(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    CNode* n = nodes[i];
    wasSelected[i] = IsSelected(n);
    m_selection.erase(n->GetId());
    if (CNode* parent = n->GetParent()) parent->EraseChildEntry(n->GetId());
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    CNode* n = nodes[i];
    n->SetId(ids[i]);
    m_nodes[ids[i]] = n;
    if (wasSelected[i]) m_selection[ids[i]] = n;
  }
  NodeMap rebuilt;
  for (auto& [id, c] : m_characters) rebuilt[c->GetId()] = c;
  m_characters.swap(rebuilt);
  return true;
}

void CSceneGraph::DeleteAllNodes(int32_t flags) {
  std::vector<CNode*> releases;
  {
    std::lock_guard lock(m_renderLock);
    if (flags & 4) {
      m_uniqueNames.clear();
      if (m_channel) m_channel->ForgetSceneElement(this);
    }
    std::vector<CNode*> nodes;
    for (auto& [id, n] : m_nodes) nodes.push_back(n);
    for (CNode* node : nodes) {
      CPrimitive* e = node->GetPrimitive();
      const bool special = e && e->GetFlagA();
      if (special ? !(flags & 8) : !(flags & 4)) continue;
      if (e && e->GetKind() == KindLight)
        if (ILightElement* light = LightOf(e)) {
          if (light->GetLightIndex() > 0 && m_lightCount > 0) --m_lightCount;
          light->SwitchOff();
        }
      if (e == m_firstClip) m_firstClip = nullptr;
      if (e == m_camera) m_camera = nullptr;
      if (e == m_globalLight) m_globalLight = nullptr;
      EraseNodeEverywhere(node, releases);
    }
    m_transitions = std::make_unique<CTransformEventMgr>(this);
    m_currentTextNode = nullptr;
    m_selection.clear();
    if (flags & 4) {
      for (auto& [id, c] : m_characters) releases.push_back(c);
      m_characters.clear();
      m_lights.clear();
      m_lightCount = 0;
      m_3dObjects = 0;
      m_camera = m_globalLight = nullptr;
      m_loopsNode = m_pausesNode = m_eventsNode = nullptr;
    }
    m_snapshotSource = nullptr;
  }
  for (CNode* n : releases) {
    if (n->GetRefCount() > 1) n->SetScene(nullptr);
    CNode::Release(n);
  }
}

void CSceneGraph::ApplyNodeList(const std::vector<CNode*>& nodes, bool remove) {
  for (CNode* node : nodes) {
    if (remove) {
      if (m_doc) m_doc->NotifyViews(5, node);
      RemoveNode(node, true, false);
      continue;
    }
    if (ContainsNode(node)) continue;
    AddNode(node, node->GetParent(), node->GetId(), true);
    if (m_doc && !m_doc->IsLoading()) m_doc->NotifyViews(4, node);
    if (KindOf(node) == Kind2DCharacter) AddCharacterNode(node);
  }
}

// ---- lookup ----

CNode* CSceneGraph::GetNextNode(const CNode* after, const char* transition) const {
  if (m_nodes.empty()) return nullptr;
  if (transition) {
    if (!m_transitions) return nullptr;
    CTransformEvent* event = m_transitions->AddTransition(transition, false, true);
    return event ? event->GetNextMember(after) : nullptr;
  }
  if (!after) return m_nodes.begin()->second;
  auto it = m_nodes.find(after->GetId());
  if (it == m_nodes.end() || ++it == m_nodes.end()) return nullptr;
  return it->second;
}

CNode* CSceneGraph::GetPrevNode(const CNode* before) const {
  if (m_nodes.empty()) return nullptr;
  if (!before) return m_nodes.rbegin()->second;
  auto it = m_nodes.find(before->GetId());
  if (it == m_nodes.end() || it == m_nodes.begin()) return nullptr;
  return std::prev(it)->second;
}

CNode* CSceneGraph::GetLastNode() const { return m_nodes.empty() ? nullptr : m_nodes.rbegin()->second; }

CNode* CSceneGraph::GetNodeById(int32_t id) const {
  auto it = m_nodes.find(id);
  return it == m_nodes.end() ? nullptr : it->second;
}

bool CSceneGraph::ContainsNode(const CNode* node) const {
  if (!node) return false;
  auto it = m_nodes.find(node->GetId());
  return it != m_nodes.end() && it->second == node;
}

bool CSceneGraph::HoldsNodeAddress(const CNode* node) const {
  // Compared by address only, never read: the pointer may name a node the scene has freed since.
  if (!node) return false;
  for (const auto& entry : m_nodes) {
    if (entry.second == node) return true;
  }
  return false;
}

CNode* CSceneGraph::FindNodeByName(const char* name) const {
  if (!name) return nullptr;
  for (auto& [id, n] : m_nodes)
    if (strcasecmp(n->GetName().c_str(), name) == 0) return n;
  return nullptr;
}

int32_t CSceneGraph::CountNodesWithNamePrefix(const char* prefix) const {
  const std::string p = prefix ? prefix : "";
  int32_t count = 0;
  for (auto& [id, n] : m_nodes)
    if (n->GetName().compare(0, p.size(), p) == 0) ++count;
  return count;
}

CNode* CSceneGraph::GetFirstTextWindowNode() const {
  for (auto& [id, n] : m_nodes)
    if (KindOf(n) == KindTextWindow) return n;
  return nullptr;
}

CNode* CSceneGraph::GetNextLightNode(const CNode* after, int32_t lightKind) const {
  bool passed = after == nullptr;
  for (auto& [index, n] : m_lights) {
    if (!passed) {
      passed = n == after;
      continue;
    }
    ILightElement* light = LightOf(n->GetPrimitive());
    if (lightKind == -1 || (light && light->GetLightKind() == lightKind)) return n;
  }
  return nullptr;
}

CNode* CSceneGraph::GetFirstNodeOfType21() const {
  for (auto& [id, n] : m_nodes)
    if (TypeOf(n) == TypeMultiFXPage) return n;
  return nullptr;
}

int32_t CSceneGraph::GetLastOutFrame() const { return const_cast<CSceneGraph*>(this)->GetLastOutFrameFiltered(false); }

int32_t CSceneGraph::GetLastOutFrameFiltered(bool skipControl) const {
  int32_t last = 0;
  CTransformEvent* event = m_transitions ? m_transitions->AddTransition(m_activeNameCopy, false, true) : nullptr;
  if (!event) return 0;
  for (CNode* n : event->Members()) {
    if (skipControl) {
      const int32_t kind = KindOf(n);
      if (kind == KindCamera || kind == 21 || IsGlobalLight(n->GetPrimitive())) continue;
    }
    last = std::max(last, n->GetOutFrame());
  }
  return last;
}

bool CSceneGraph::IsNodeInEvent(std::string* name, const CNode* node) const {
  if (!m_transitions || !name) return false;
  return m_transitions->GetNextTransitionName(*name, node);
}

bool CSceneGraph::UpdateIsStatic() {
  m_static = true;
  for (auto& [id, n] : m_nodes)
    if (!n->UpdateStatic()) {
      m_static = false;
      return false;
    }
  return true;
}

// ---- character nodes ----

void CSceneGraph::AddCharacterNode(CNode* node) {
  if (!node) return;
  auto it = m_characters.find(node->GetId());
  if (it != m_characters.end() && it->second == node) return;
  if (it == m_characters.end()) {
    m_characters[node->GetId()] = node;
    node->AddRef();
    return;
  }
  if (ContainsNode(node)) {
    CNode* other = it->second;
    it->second = node;
    node->AddRef();
    // The displaced node gets a fresh id and goes back in.
    bool there = false;
    int32_t id = other->GetId();
    while (m_characters.count(id) || m_nodes.count(id)) id = AllocateNodeId(other, id + 1, &there);
    other->SetId(id);
    m_characters[id] = other;
    return;
  }
  bool there = false;
  int32_t id = AllocateNodeId(node, -1, &there);
  while (m_characters.count(id)) id = AllocateNodeId(node, -1, &there);
  node->SetId(id);
  m_characters[id] = node;
  node->AddRef();
}

CNode* CSceneGraph::GetCharacterNode(int32_t id) const {
  auto it = m_characters.find(id);
  return it == m_characters.end() ? nullptr : it->second;
}

// ---- cameras, lights, control nodes ----

CNode* CSceneGraph::CreateCamera(int32_t kind) {
  if (kind != 0 && kind != 1) return nullptr;
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  CPrimitive* element = factory ? factory->CreateCamera(kind == 1) : nullptr;
  if (!element) return nullptr;
  auto* camera = dynamic_cast<ICameraElement*>(element);
  if (camera) camera->SetProjection(45.0, 0.01, 100.0, -1.0);
  auto* node = new CNode(element, this, true);
  node->SetName("Camera");
  element->SetNode(node);
  node->SetScene(this);
  if (camera) camera->InitialUpdate();
  return node;
}

CNode* CSceneGraph::CreateLight(int32_t index) {
  if (index < 0 || index > 6) return nullptr;
  if (CNode* existing = GetLightNode(index)) return existing;
  if (index > 0 && m_lightCount > 5) return nullptr;
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  CPrimitive* element = factory ? factory->CreateLight(index) : nullptr;
  if (!element) return nullptr;
  ILightElement* light = LightOf(element);
  if (!light || !light->IsValidLight()) {
    delete element;
    return nullptr;
  }
  auto* node = new CNode(element, this, true);
  node->SetName(index == 0 ? std::string("Global Light") : "Light " + std::to_string(index));
  element->SetNode(node);
  return node;
}

CNode* CSceneGraph::GetLightNode(int32_t index) const {
  auto it = m_lights.find(index);
  return it == m_lights.end() ? nullptr : it->second;
}

void CSceneGraph::CreateDefaultNodes() {
  const bool wasEmpty = m_nodes.empty();
  if (wasEmpty) {
    m_nextId = 0;
    m_3dObjects = 0;
  }
  if (ISceneObjectFactory* factory = GetSceneObjectFactory()) factory->PrepareDefaultScene();
  const bool hadGlobal = m_globalLight != nullptr, hadFirst = GetLightNode(1) != nullptr;
  for (CNode* node : {CreateCamera(1), CreateLight(0), CreateLight(1)})
    if (node && !ContainsNode(node)) AddNode(node, nullptr, -1, true);
  // A new global light keys its ambient colour; a new light 1 starts hidden, in a light grey.
  if (ILightElement* global = hadGlobal ? nullptr : LightOf(m_globalLight)) global->SetDefaultKeys();
  if (CNode* first = hadFirst ? nullptr : GetLightNode(1)) {
    CPrimitive* element = first->GetPrimitive();
    if (ILightElement* light = LightOf(element)) {
      element->SetActive(false, false);
      light->SetLightColour(0xD8D8D8);
      light->SetDefaultKeys();
    }
  }
  m_empty = wasEmpty;
  InitSceneProperties();
}

CNode* CSceneGraph::GetCameraNode() const { return m_camera ? m_camera->GetNode() : nullptr; }

CNode* CSceneGraph::GetCameraTargetNode() const {
  auto* camera = dynamic_cast<ICameraElement*>(m_camera);
  CPrimitive* target = camera ? camera->GetTargetElement() : nullptr;
  return target ? target->GetNode() : nullptr;
}

CNode* CSceneGraph::MakeControlNode(CPrimitive* element, const char* name, bool holdLastFrame) {
  if (!element) return nullptr;
  auto* node = new CNode(element, this, true);
  node->SetName(name);
  if (!holdLastFrame) node->SetHoldLastFrame(false);
  if (AddNode(node, nullptr, -1, true) < 0) {
    node->AddRef();
    CNode::Release(node);
    return nullptr;
  }
  return node;
}

CNode* CSceneGraph::GetLoopsNode(bool* create) {
  const bool wanted = create && *create;
  if (create) *create = false;
  if (m_loopsNode || !wanted) return m_loopsNode;
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  CNode* node = MakeControlNode(factory ? factory->CreateLoopObject() : nullptr, "Loops", true);
  if (node && create) *create = true;
  return node;
}

CNode* CSceneGraph::GetPausesNode(bool* create) {
  const bool wanted = create && *create;
  if (create) *create = false;
  if (m_pausesNode || !wanted) return m_pausesNode;
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  CNode* node = MakeControlNode(factory ? factory->CreatePauseObject() : nullptr, "Pauses", true);
  if (node && create) *create = true;
  return node;
}

CNode* CSceneGraph::GetEventsNode(bool* create, const std::string& transition) {
  const bool wanted = create && *create;
  if (create) *create = false;
  const std::string name = transition.empty() ? m_activeNameCopy : transition;
  if (m_eventsNode) {
    if (wanted && !m_eventsNode->HasTransition(name)) {
      FrameValuesRef values = m_eventsNode->GetFrameValues(ChannelFrame(), 0, false);
      m_eventsNode->AddTransition(name, true, values ? values.get() : nullptr, 0);
      m_eventsNode->SelectTransition(name);
      m_eventsNode->SetHoldLastFrame(false);
    }
    return m_eventsNode;
  }
  if (!wanted) return nullptr;
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  CNode* node = MakeControlNode(factory ? factory->CreateEventObject() : nullptr, "Events", false);
  if (!node) return nullptr;
  if (m_doc) m_doc->NotifyViews(4, node);
  if (create) *create = true;
  return node;
}

CNode* CSceneGraph::AddEventNode(const std::string& transition) {
  const int32_t existing = CountEventNodes(std::string());
  const std::string name = existing > 0 ? "Event " + std::to_string(existing + 1) : "Events";
  ISceneObjectFactory* factory = GetSceneObjectFactory();
  (void)transition;
  CNode* node = MakeControlNode(factory ? factory->CreateEventObject() : nullptr, name.c_str(), false);
  if (node && m_doc) m_doc->NotifyViews(4, node);
  return node;
}

int32_t CSceneGraph::CountEventNodes(const std::string& transition) const {
  int32_t n = 0;
  for (CNode* e = GetNextEventNode(nullptr, transition); e; e = GetNextEventNode(e, transition)) ++n;
  return n;
}

CNode* CSceneGraph::GetNextEventNode(const CNode* after, const std::string& transition) const {
  auto isEvent = [](const CNode* n) { return !n->GetPrimitive() || n->GetPrimitive()->GetTypeId() == TypeEvent; };
  if (transition.empty()) {
    for (CNode* n = GetNextNode(after); n; n = GetNextNode(n))
      if (isEvent(n)) return n;
    return nullptr;
  }
  for (CNode* n = GetNextNode(after, transition.c_str()); n; n = GetNextNode(n, transition.c_str()))
    if (isEvent(n)) return n;
  return nullptr;
}

// ---- selection ----

bool CSceneGraph::Select(CNode* node) {
  if (!ContainsNode(node)) return false;
  return m_selection.emplace(node->GetId(), node).second;
}

bool CSceneGraph::Deselect(CNode* node) {
  if (!ContainsNode(node)) return false;
  return m_selection.erase(node->GetId()) > 0;
}

bool CSceneGraph::IsSelected(const CNode* node) const { return node && m_selection.count(node->GetId()); }

bool CSceneGraph::IsAncestorSelected(const CNode* node) const {
  if (!ContainsNode(node)) return false;
  for (CNode* p = node->GetParent(); p; p = p->GetParent())
    if (IsSelected(p)) return true;
  return false;
}

CNode* CSceneGraph::GetNextSelected(const CNode* after) const {
  if (!after) return m_selection.empty() ? nullptr : m_selection.begin()->second;
  if (!ContainsNode(after)) return nullptr;
  auto it = m_selection.upper_bound(after->GetId());
  return it == m_selection.end() ? nullptr : it->second;
}

CPrimitive* CSceneGraph::FindSelectedElementOfType(int32_t type) const {
  for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it)
    if (TypeOf(it->second) == type) return it->second->GetPrimitive();
  return nullptr;
}

// ---- clipboard ----

void CSceneGraph::CopyKeyToClipboard(void* key, int32_t value) {
  ClearClipboard();
  m_clipboard = std::make_unique<SceneClipboardEntry>();
  m_clipboard->kind = 0;
  m_clipboard->key = key;
  m_clipboard->value = value;
}

void CSceneGraph::CopyKeysToClipboard(const std::vector<SceneClipboardEntry::KeyRef>& keys) {
  ClearClipboard();
  m_clipboard = std::make_unique<SceneClipboardEntry>();
  m_clipboard->kind = 1;
  m_clipboard->keys = keys;
}

bool CSceneGraph::CopyTrackToClipboard(const CKeyTrack* track) {
  ClearClipboard();
  if (!track || track->param < 0 || track->param > 47) return false;
  m_clipboard = std::make_unique<SceneClipboardEntry>();
  m_clipboard->kind = 2;
  m_clipboard->track = std::make_unique<CKeyTrack>(*track, GetLastOutFrame(), false);
  return true;
}

bool CSceneGraph::CopyAnimationToClipboard(const CNodeAnimation* animation) {
  ClearClipboard();
  if (!animation) return false;
  m_clipboard = std::make_unique<SceneClipboardEntry>();
  m_clipboard->kind = 3;
  m_clipboard->animation = std::make_unique<CNodeAnimation>(*animation);
  m_clipboard->animation->SetLastFrame(animation->GetDuration() - 1, false, false);
  return true;
}

bool CSceneGraph::GetClipboard(SceneClipboardEntry** out) const {
  if (out) *out = m_clipboard.get();
  return m_clipboard != nullptr;
}

void CSceneGraph::ClearClipboard() { m_clipboard.reset(); }

// ---- scene tests and navigation ----

bool CSceneGraph::StartMediaPlayback(bool start) {
  for (auto& [id, n] : m_nodes)
    if (CPrimitive* e = n->GetPrimitive(); e && e->IsActive()) e->StartMediaPlayback(start);
  return true;
}

bool CSceneGraph::HasClockElement() const {
  for (auto& [id, n] : m_nodes)
    if (TypeOf(n) == TypeClockTimer) return true;
  return false;
}

int32_t CSceneGraph::ActiveEnd() const { return GetLastOutFrame(); }

int32_t CSceneGraph::ChannelFrame() const { return m_channel ? m_channel->GetCurrentFrame() : 0; }

int32_t CSceneGraph::GetFirstFrame() const {
  int32_t first = INT32_MAX;
  for (auto& [id, n] : m_nodes) first = std::min(first, n->GetInFrame());
  return first;
}

int32_t CSceneGraph::GetNextKeyFrame(int32_t frame) {
  const int32_t end = ActiveEnd();
  int32_t best = -1;
  for (auto& [id, n] : m_nodes) {
    const int32_t k = n->NextKey(frame);
    if (k > frame && k <= end && (best < 0 || k < best)) best = k;
  }
  return best < 0 ? end : best;
}

int32_t CSceneGraph::GetPrevKeyFrame(int32_t frame) {
  int32_t best = 0;
  for (auto& [id, n] : m_nodes) {
    const int32_t k = n->PrevKey(frame);
    if (k >= 0 && k < frame) best = std::max(best, k);
  }
  return best;
}

int32_t CSceneGraph::GetNextSelectedKeyFrame(int32_t frame) {
  const int32_t end = ActiveEnd();
  int32_t best = -1;
  for (auto& [id, n] : m_selection) {
    const int32_t k = n->NextKey(frame);
    if (k > frame && k <= end && (best < 0 || k < best)) best = k;
  }
  return best < 0 ? end : best;
}

int32_t CSceneGraph::GetPrevSelectedKeyFrame(int32_t frame) {
  int32_t best = 0;
  for (auto& [id, n] : m_selection) {
    const int32_t k = n->PrevKey(frame);
    if (k >= 0 && k < frame) best = std::max(best, k);
  }
  return best;
}

int32_t CSceneGraph::GetNextCueFrame(int32_t frame) {
  const int32_t end = ActiveEnd();
  if (!m_eventsNode) return end;
  const int32_t k = m_eventsNode->NextPauseKey(frame, 4, false);
  return k > frame ? k : end;
}

int32_t CSceneGraph::GetPrevCueFrame(int32_t frame) {
  if (!m_eventsNode) return 0;
  const int32_t k = m_eventsNode->PrevPauseKey(frame, 4);
  return (k >= 0 && k <= frame - 1) ? k : 0;
}

int32_t CSceneGraph::GetCueFrame(int32_t code) {
  switch (code) {
    case -6: return GetPrevCueFrame(ActiveEnd());
    case -4: return m_channel ? GetNextCueFrame(m_channel->GetDisplayFrame()) : ActiveEnd();
    case -3: return m_channel ? GetPrevCueFrame(m_channel->GetDisplayFrame()) : GetFirstFrame();
    default: break;
  }
  if (code >= 2) {
    const int32_t k = m_eventsNode ? m_eventsNode->NthPauseKey(code - 1, 4) : -1;
    return k >= 0 ? k : ActiveEnd();
  }
  return GetFirstFrame();
}

}  // namespace kesto
