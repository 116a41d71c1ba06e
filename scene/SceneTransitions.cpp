// The scene graph's side of its transitions: look-up, add, rename, delete and activation.
#include <algorithm>
#include <map>

#include "platform/Prompt.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

// Manages a scene's transitions through m_transitions, a manager that this method creates on
// demand; without one, the queries answer with a fallback such as "Default", zero or false. The
// manager's AddTransition doubles as the look-up when its create argument is false.
// ActivateTransition keeps m_activeNameCopy in step with the manager and resets m_lastOutFrame,
// and renaming or deleting the active transition goes through it. Adding, renaming and deleting
// tell the document's views with hint 23, while activation uses its own hints and only on request.
CTransformEvent* CSceneGraph::GetTransformEvent(const std::string& name, bool create, bool noObject) {
  if (!m_transitions) {
    if (!create) return nullptr;
    m_transitions = std::make_unique<CTransformEventMgr>(this);
  }
  return m_transitions->AddTransition(name, create, noObject);
}

bool CSceneGraph::HasTransformEvent(const std::string& name) const {
  return m_transitions && m_transitions->HasName(name);
}

CTransformEvent* CSceneGraph::AddTransition(const std::string& name, bool fromSelection) {
  CTransformEvent* event = nullptr;
  if (fromSelection) {
    const int32_t frame = ChannelFrame();
    std::vector<CNode*> selected;
    // The selection is copied first, so the loop does not depend on m_selection staying unchanged
    // while the nodes are altered.
    for (auto& [id, n] : m_selection) selected.push_back(n);
    for (CNode* n : selected) {
      FrameValuesRef values = n->GetFrameValues(frame, 0, false);
      FrameValues copy = values ? *values : FrameValues{};
      // A node without values at the channel's frame passes null, not the empty copy, so the two
      // cases stay distinct.
      n->AddTransition(name, true, values ? &copy : nullptr, 0);
    }
    // The nodes' own AddTransition calls are expected to have made the transition; this only looks
    // it up. With an empty selection and an unknown name the result is null.
    event = m_transitions ? m_transitions->AddTransition(name, false, false) : nullptr;
  } else {
    event = GetTransformEvent(name, true, false);
  }
  if (m_doc) m_doc->NotifyViews(23, nullptr);
  return event;
}

bool CSceneGraph::RenameTransition(const std::string& oldName, const std::string& newName) {
  if (oldName == newName) return true;
  if (!m_transitions) return false;
  // Both roles are read before the rename, while the manager still answers with the old name.
  const bool wasActive = m_transitions->GetActiveName() == oldName;
  const bool wasDefault = m_transitions->GetDefaultName() == oldName;
  if (!m_transitions->RenameTransition(oldName, newName)) return false;
  // The default transition keeps its role under its new name.
  if (wasDefault) m_transitions->SetDefaultName(newName);
  // Activating again brings m_activeNameCopy to the new name. Without refresh, the views get only
  // the list notice below.
  if (wasActive) ActivateTransition(newName, false);
  if (m_doc) m_doc->NotifyViews(23, nullptr);
  return true;
}

void CSceneGraph::DeleteTransition(const std::string& name, bool confirm) {
  // The default transition cannot be deleted, because it is what the scene falls back to when the
  // active one goes.
  if (name == GetDefaultTransitionName()) return;
  CTransformEvent* event = m_transitions ? m_transitions->AddTransition(name, false, true) : nullptr;
  if (event) {
    if (event->GetMemberCount() > 0 && confirm) {
      if (AskUser("Event (" + name + ") is not empty. Delete?", "Kesto", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    }
    // Noted before the deletion, after which the manager can no longer be relied on to report this
    // name as active.
    const bool wasActive = m_transitions->GetActiveName() == name;
    // Iterates over a copy, since the member list shrinks as members are removed. The event is
    // looked up again by name each time, because dropping a member may already have removed the
    // transition.
    for (CNode* member : std::vector<CNode*>(event->Members())) {
      member->DeleteTransition(m_doc, name);
      if (m_transitions->HasName(name))
        if (CTransformEvent* e = m_transitions->AddTransition(name, false, true)) e->RemoveNode(member);
    }
    m_transitions->DeleteTransition(name);
    if (wasActive) ActivateTransition(GetDefaultTransitionName(), true);
  } else {
    ActivateTransition(GetDefaultTransitionName(), true);
  }
  if (m_doc) m_doc->NotifyViews(23, nullptr);
}

bool CSceneGraph::ActivateTransition(const std::string& name, bool refresh) {
  if (!m_transitions) return false;
  if (!m_transitions->HasName(name)) {
    // An unknown name changes nothing, the scene's own copy of the active name included.
    SceneLog("OSG", "Transition \"%s\" not found for scene %s", name.c_str(), m_name.c_str());
    return false;
  }
  m_transitions->ActivateByName(name);
  m_activeNameCopy = name;
  m_lastOutFrame = -1;
  SceneLog("OSG", "Transition \"%s\" activated for scene %s", m_activeNameCopy.c_str(), m_name.c_str());
  // The refresh runs only for the document's current scene; for another one the activation still
  // holds, but no view is told and no pending in-frame is applied.
  if (refresh && m_doc && m_doc->GetCurrentScene() == this) {
    m_doc->NotifyViews(22, nullptr);
    // A node read to move its animation to its stored in-frame does so now.
    for (auto& [id, node] : m_nodes)
      if (node && node->GetLoadMode() == 1 && node->GetPendingInFrame() != 0) node->ApplyPendingInFrame();
    // Tested again because the notice and the node moves above may have switched the document to
    // another scene.
    if (m_doc->GetCurrentScene() == this) m_doc->NotifyViews(3, nullptr);
  }
  return true;
}

bool CSceneGraph::ActivateTransitionList(const std::vector<std::string>& names) {
  if (!m_transitions) return false;
  for (const std::string& name : names) {
    m_transitions->ActivateByName(name);
    m_activeNameCopy = name;
  }
  // After the loop the last name is the scene's active copy. An empty list leaves that copy alone
  // but still resets m_lastOutFrame and returns true.
  m_lastOutFrame = -1;
  return true;
}

bool CSceneGraph::ActivateDefaultTransition(bool skipEffectIn) {
  return m_transitions && m_transitions->ActivateDefault(skipEffectIn);
}

bool CSceneGraph::ActivateTransitionFromProperty() {
  std::string name;
  GetTextProperty("_Active Transition", &name);
  return ActivateTransition(name, true);
}

std::string CSceneGraph::GetActiveTransitionName() const {
  return m_transitions ? m_transitions->GetActiveName() : std::string("Default");
}

// The fallback matters to callers: without a manager, DeleteTransition("Default") still matches
// this name and returns early.
std::string CSceneGraph::GetDefaultTransitionName() const {
  return m_transitions ? m_transitions->GetDefaultName() : std::string("Default");
}

int32_t CSceneGraph::GetTransitionCount() const { return m_transitions ? m_transitions->GetCount() : 0; }

bool CSceneGraph::IsNodeInTransition(const CNode* node, const std::string& name) const {
  if (!m_transitions) return false;
  // An empty name stands for the active transition; IsInTransition relies on this when it is given
  // a null name.
  const std::string use = name.empty() ? GetActiveTransitionName() : name;
  CTransformEvent* event = m_transitions->AddTransition(use, false, true);
  return event && event->ContainsNode(node);
}

void CSceneGraph::ResetPlayback(int32_t frame, const std::string& name) {
  // A play starts with no frames held and no text window waiting at its pause (a stop may have left one).
  m_pauseHeldFrames.store(0);
  m_pauseLastFrame.store(-1);
  // The exchange takes the node and clears the member in one step, so a waiting window is released
  // once even if two threads get here. This happens before the name is looked up, so an unknown
  // transition still clears the pause state.
  if (CNode* window = m_pausedWindowNode.exchange(nullptr))
    if (CNodeAnimation* waiting = window->GetActiveAnimation(); waiting && waiting->GetEndTriggerMode() != 0)
      waiting->SetEndTrigger(0, 0);
  CTransformEvent* event = m_transitions ? m_transitions->AddTransition(name, false, true) : nullptr;
  if (!event) return;
  for (CNode* n : std::vector<CNode*>(event->Members())) n->ResetPlayback(frame);
}

int32_t CSceneGraph::GetLongestTransitionEnd() const {
  int32_t longest = 0;
  if (!m_transitions) return 0;
  m_transitions->VisitEvents([&longest](const std::string& name, const CTransformEvent* event) {
    if (!event) return;
    for (CNode* n : event->Members())
      if (CNodeAnimation* anim = n->FindTransition(name)) longest = std::max(longest, anim->GetLastFrame());
  });
  return longest;
}

CTransformEvent* CSceneGraph::RunAddTransitionDialog(IAddTransitionDialog& dialog) {
  AddTransitionRequest request;
  request.existingName = GetDefaultTransitionName();
  request.offerEffectIn = !HasTransformEvent("Effect In");
  request.offerEffectOut = !HasTransformEvent("Effect Out");
  request.offerUpdateIn = !HasTransformEvent("Update In");
  request.offerUpdateOut = !HasTransformEvent("Update Out");
  if (!dialog.Run(request)) return nullptr;
  // An empty entry becomes "Transition", and a taken name gets the first free number: if
  // "Transition" and "Transition 1" exist, the result is "Transition 2".
  std::string name = request.name.empty() ? std::string("Transition") : request.name;
  if (HasTransformEvent(name)) {
    for (int n = 1;; ++n) {
      const std::string numbered = name + " " + std::to_string(n);
      if (!HasTransformEvent(numbered)) {
        name = numbered;
        break;
      }
    }
  }
  return AddTransition(name, request.fromSelection);
}

void CSceneGraph::NotifyFinishedTransitions(const std::vector<CNode*>& rendered) {
  if (!m_transitions) return;
  // Per transition name the animation that ends last; on a tie the first one met stays.
  std::map<std::string, CNodeAnimation*> longest;
  for (CNode* node : rendered) {
    // The camera and the lights are no members that end: they are stretched to the scene's end and
    // would hold back every notice.
    const CPrimitive* element = node ? node->GetPrimitive() : nullptr;
    if (element && (element->GetKind() & (KindCamera | KindLight)) != 0) continue;
    CNodeAnimation* animation = node ? node->GetAnimation() : nullptr;
    if (!animation) continue;
    auto [it, fresh] = longest.emplace(animation->name, animation);
    // One animation speaks for the whole transition: if two of the same name end at 30 and 50, the
    // notice waits for the one ending at 50.
    if (!fresh && animation->GetLastFrame() > it->second->GetLastFrame()) it->second = animation;
  }
  const int32_t channel = m_channel ? m_channel->GetChannelNumber() : 0;
  const int32_t serial = m_record ? m_record->GetSerial() : 0;
  for (auto& [name, animation] : longest) {
    if (!animation->IsFinished(false)) continue;
    // MarkFinished has the last word on the notice. It is asked only once the longest animation is
    // done, so an unfinished transition is never marked here.
    if (!m_transitions->MarkFinished(name)) continue;
    FireTransitionNotice(channel, serial, name, 2);
  }
}

bool CSceneGraph::HotKey(uint32_t key, bool ctrl, bool alt, bool shift) {
  return m_transitions && m_transitions->ActivateByHotKey(key, ctrl, alt, shift);
}

CNode* CSceneGraph::GetLongestMember(const std::string& name, bool onlyActive) const {
  CTransformEvent* event = m_transitions ? m_transitions->AddTransition(name, false, true) : nullptr;
  if (!event) return nullptr;
  CNode* best = nullptr;
  int32_t bestOut = -1;
  for (CNode* n : event->Members()) {
    CPrimitive* e = n->GetPrimitive();
    if (onlyActive && (!e || !e->IsActive())) continue;
    // The member's own animation of that transition decides, not the one it plays now.
    const CNodeAnimation* anim = n->FindTransition(name);
    // The last frame is inclusive: in-frame 10 with duration 20 ends at 29. A member without such
    // an animation counts as 0, which still beats the initial -1, so it can be picked when nothing
    // ends later. On a tie the first member stays.
    const int32_t out = anim ? anim->GetInFrame() + anim->GetDuration() - 1 : 0;
    if (out > bestOut) {
      best = n;
      bestOut = out;
    }
  }
  return best;
}

// Creates the transition, and the manager if needed, whereas RemoveFromTransition leaves an
// unknown name alone.
void CSceneGraph::AddToTransition(const std::string& name, CNode* node) {
  if (CTransformEvent* event = GetTransformEvent(name, true, false)) event->AddNode(node);
}

void CSceneGraph::RemoveFromTransition(const std::string& name, CNode* node) {
  if (CTransformEvent* event = m_transitions ? m_transitions->AddTransition(name, false, true) : nullptr)
    event->RemoveNode(node);
}

bool CSceneGraph::IsInTransition(const std::string* name, const CNode* node) const {
  return IsNodeInTransition(node, name ? *name : std::string());
}

IElementPropertyStore* CSceneGraph::GetPropertyStore() const {
  IApplicationHooks* app = GetApplicationHooks();
  return app ? app->GetPropertyStore() : nullptr;
}

}  // namespace kesto
