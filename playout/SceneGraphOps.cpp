#include "playout/SceneGraphOps.h"

#include <atomic>

#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
std::atomic<ISceneGraphOps*> g_ops{nullptr};
}  // namespace

// The graph's own members, as the message page sets them: its stored properties follow only when the
// message is recorded, and a message made persistent must stay on air before that.
int32_t ISceneGraphOps::GetPriority(CSceneGraph& graph) {
  const int32_t priority = graph.GetScenePriority();
  return priority < 1 || priority > 5 ? 3 : priority;
}

bool ISceneGraphOps::IsPersistent(CSceneGraph& graph) { return graph.IsPersistent(); }

void ISceneGraphOps::UpdateLength(CSceneGraph& graph, bool recompute) { graph.GetLastOutFrameCached(recompute); }
void ISceneGraphOps::SetMediaFrame(CSceneGraph&, int32_t) {}
bool ISceneGraphOps::HaveMediaFinished(CSceneGraph&, int32_t) { return true; }
void ISceneGraphOps::TakeOverMedia(CSceneGraph&, CSceneGraph&) {}
void ISceneGraphOps::PrepTemplates(CSceneGraph& graph, bool on, bool flag) { graph.PrepTemplates(on, flag); }
void ISceneGraphOps::PrepTemplatesDirect(CSceneGraph& graph, bool activate) { graph.PrepTemplatesDirect(activate); }
void ISceneGraphOps::SetTextWindowsFlag(CSceneGraph&, bool) {}

void ISceneGraphOps::ResetPlayback(CSceneGraph& graph, int32_t frame) {
  graph.ResetPlayback(frame, graph.GetActiveTransitionName());
}

void ISceneGraphOps::ActivateDefaultTransition(CSceneGraph& graph, bool skipEffectIn) {
  graph.ActivateDefaultTransition(skipEffectIn);
}

bool ISceneGraphOps::ActivateTransition(CSceneGraph& graph, const std::string& name) {
  return graph.ActivateTransition(name, false);
}

bool ISceneGraphOps::HasTransition(CSceneGraph& graph, const std::string& name) {
  return graph.HasTransformEvent(name);
}

std::vector<std::string> ISceneGraphOps::MatchTransitions(CSceneGraph& graph, const std::string& pattern,
                                                          int32_t mode) {
  CTransformEventMgr* transitions = graph.GetTransitions();
  return transitions ? transitions->FindTransitionNames(pattern, mode) : std::vector<std::string>{};
}

bool ISceneGraphOps::ActivateTransitionList(CSceneGraph& graph, const std::vector<std::string>& names) {
  return graph.ActivateTransitionList(names);
}

void ISceneGraphOps::AllocFieldCaches(CSceneGraph&) {}
void ISceneGraphOps::BuildUpdateIndex(CSceneGraph& graph) { graph.BuildUpdateMap(); }
void ISceneGraphOps::MatchUpdateNodes(CSceneGraph& graph, CSceneGraph& old) { graph.CopyUpdateState(&old); }
void ISceneGraphOps::ArmTransitionEnd(CSceneGraph& graph, bool update) { graph.ComputeOutNode(update); }
bool ISceneGraphOps::IsTransitionDone(CSceneGraph& graph, bool update) { return graph.IsOutTransitionDone(update); }
void ISceneGraphOps::EndPlayback(CSceneGraph& graph) { graph.ClearTextWindowThreadData(); }

// The scene core cannot stretch a running play yet: an extension is refused rather than half done.
bool ISceneGraphOps::ExtendPlayback(CSceneGraph&, int32_t, int32_t, bool) { return false; }

bool ISceneGraphOps::HasScrollWindows(CSceneGraph&) { return false; }
bool ISceneGraphOps::HasActiveClockOrScrollWindows(CSceneGraph&) { return false; }
// The frame has gone to air: the triggers the scene's passes entered for it run now.
bool ISceneGraphOps::IsReadyAtFrame(CSceneGraph& graph, int32_t frame) { return graph.ProcessTriggers(frame); }
bool ISceneGraphOps::HasEndTrigger(CSceneGraph& graph) { return graph.HasEndTrigger(); }
// Fires the end trigger the scene waits on (its action runs, or a GPI trigger's event is set).
bool ISceneGraphOps::IsEndTriggerPending(CSceneGraph& graph) { return graph.HasEndTrigger() && graph.ReleaseEndTriggers(); }
std::string ISceneGraphOps::GetStatusText(CSceneGraph& graph) { return graph.GetStatusText(); }
void ISceneGraphOps::UpdateFrame(CSceneGraph& graph, int32_t kindMask, int32_t frame) {
  graph.UpdateFrame(kindMask, frame, 0, true);
}

ISceneGraphOps& SceneGraphOps() {
  static ISceneGraphOps defaults;
  ISceneGraphOps* ops = g_ops.load();
  return ops ? *ops : defaults;
}

void SetSceneGraphOps(ISceneGraphOps* ops) { g_ops.store(ops); }

}  // namespace kesto
