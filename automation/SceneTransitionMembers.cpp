// The scene object's named transitions: look-up by name, the active one, adding (empty or from the
// nodes' values at the channel's frame), deleting and activating one or a list of them.

#include <atomic>
#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/ObjectMakers.h"
#include "automation/SceneProxy.h"
#include "automation/TransitionObjects.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

std::atomic<TransitionObjectMaker> g_transitionMaker{nullptr};

constexpr int32_t kTransitionsHint = 23;

Variant NoTransition() { return Variant::Dispatch(nullptr); }

}  // namespace

void SetTransitionObjectMaker(TransitionObjectMaker maker) { g_transitionMaker.store(maker); }

IDispatch* MakeTransitionObject(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition) {
  TransitionObjectMaker maker = g_transitionMaker.load();
  return maker && manager && transition ? maker(scene, manager, transition) : nullptr;
}

Variant CSceneProxy::TransitionObject(CSceneGraph* scene, const std::string& name) {
  CTransformEventMgr* manager = scene ? scene->GetTransitions() : nullptr;
  CTransformEvent* transition = manager ? manager->AddTransition(name, false, false) : nullptr;
  IDispatch* object = MakeTransitionObject(this, manager, transition);
  return object ? Variant::AttachDispatch(object) : NoTransition();
}

Variant CSceneProxy::TransitionByName(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  return TransitionObject(m_scene, args.Str(0));
}

Variant CSceneProxy::GetActiveTransition(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return NoTransition();
  return TransitionObject(m_scene, m_scene->GetActiveTransitionName());
}

Variant CSceneProxy::AddTransition(const DispatchArgs& args) {
  const std::string& name = args.Str(0);
  // The flag is read before the lock is taken: a flag that is no Boolean fails as that conversion.
  const Variant& given = FollowReferences(args[1]);
  bool fromValues = false;
  if (!IsMissingArgument(given)) {
    Variant converted;
    const HRESULT hr = VariantChangeType(converted, given, 0, VT_BOOL);
    if (FAILED(hr)) RaiseAutomationError(uint32_t(hr), "Unable to convert to boolean");
    fromValues = converted.BoolValue() != VARIANT_FALSE;
  }
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr || name.empty() || m_scene->HasTransformEvent(name)) return NoTransition();
  if (fromValues) {
    std::shared_ptr<CFrameBuffer> channel = ChannelOf(m_scene);
    const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
    std::vector<CNode*> nodes;
    for (CNode* node = m_scene->GetNextNode(nullptr); node; node = m_scene->GetNextNode(node)) nodes.push_back(node);
    for (CNode* node : nodes) {
      FrameValuesRef values = node->GetFrameValues(frame, 0, false);
      const FrameValues copy = values ? *values : FrameValues{};
      node->AddTransition(name, true, values ? &copy : nullptr, 0);
    }
  }
  m_scene->GetTransformEvent(name, true, false);
  if (INodeDocument* document = m_scene->GetDocument()) document->NotifyViews(kTransitionsHint, static_cast<CNode*>(nullptr));
  return TransitionObject(m_scene, name);
}

Variant CSceneProxy::Transition(const DispatchArgs& args) {
  Variant found = TransitionByName(args);
  if (found.DispatchValue() != nullptr) return found;
  // Only the Boolean True makes it: the integer 1 does not.
  const Variant& create = FollowReferences(args[1]);
  if (create.Type() != VT_BOOL || create.BoolValue() == VARIANT_FALSE) return found;
  {
    std::lock_guard lock(m_lock);
    if (m_scene == nullptr || m_scene->HasTransformEvent(args.Str(0))) return found;
  }
  return AddTransition(DispatchArgs({Variant(args.Str(0)), Variant::Bool(false)}));
}

Variant CSceneProxy::Transitions(const DispatchArgs&) {
  std::vector<Variant> objects;
  std::lock_guard lock(m_lock);
  CTransformEventMgr* manager = m_scene ? m_scene->GetTransitions() : nullptr;
  if (manager == nullptr) return VariantArray({});
  std::vector<std::string> names;
  for (const auto& [name, transition] : manager->Events()) names.push_back(name);
  for (const std::string& name : names) objects.push_back(TransitionObject(m_scene, name));
  return VariantArray(objects);
}

Variant CSceneProxy::DeleteTransition(const DispatchArgs& args) {
  const std::string& name = args.Str(0);
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr || name.empty()) return {};
  // The active transition stays.
  if (name == m_scene->GetActiveTransitionName() || !m_scene->HasTransformEvent(name)) return {};
  m_scene->DeleteTransition(name, false);
  return {};
}

Variant CSceneProxy::ActivateEvent(const DispatchArgs& args) {
  bool scene = false;
  bool activated = false;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene != nullptr;
    if (scene) activated = m_scene->ActivateTransition(args.Str(0), true);
  }
  if (!scene) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Scene");
  return Variant::Bool(activated);
}

Variant CSceneProxy::ActivateTransitions(const DispatchArgs& args) {
  std::vector<std::string> names;
  const Variant& given = FollowReferences(args[0]);
  if (VariantToStringList(given, names, -1) != 0) return Variant(int32_t(0));
  // Only the names that exist count; the last flag goes with the last of the list that is activated.
  int32_t activated = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    {
      std::lock_guard lock(m_lock);
      if (m_scene == nullptr) break;
      if (!m_scene->HasTransformEvent(names[i])) continue;
    }
    ReleasePause(DispatchArgs());
    std::lock_guard lock(m_lock);
    if (m_scene == nullptr) break;
    if (m_scene->ActivateTransition(names[i], i + 1 == names.size())) ++activated;
  }
  return Variant(activated);
}

}  // namespace kesto
