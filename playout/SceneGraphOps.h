#pragma once
// The scene-graph operations a scene manager runs while it moves scenes between the canvas and the
// output side. The defaults use what the scene core offers and do nothing where it offers nothing yet;
// the program (and tests) may install their own.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CSceneGraph;

class ISceneGraphOps {
public:
  virtual ~ISceneGraphOps() = default;

  // Message properties: the drawing priority 1..5 (3 when unset or out of range) and persistence.
  virtual int32_t GetPriority(CSceneGraph& graph);
  virtual bool IsPersistent(CSceneGraph& graph);

  virtual void UpdateLength(CSceneGraph& graph, bool recompute);
  virtual void SetMediaFrame(CSceneGraph& graph, int32_t frame);
  // Whether every medium that must play to its end has done so at the frame; a scene that has reached
  // its end plays on while one has not. True when the scene has none.
  virtual bool HaveMediaFinished(CSceneGraph& graph, int32_t frame);
  // `graph` replaces `old` on air: its media that show what the old scene's media of the same name show
  // take over their own frame counters.
  virtual void TakeOverMedia(CSceneGraph& graph, CSceneGraph& old);
  virtual void PrepTemplates(CSceneGraph& graph, bool on, bool flag);
  virtual void PrepTemplatesDirect(CSceneGraph& graph, bool activate);
  virtual void SetTextWindowsFlag(CSceneGraph& graph, bool on);
  virtual void ResetPlayback(CSceneGraph& graph, int32_t frame);
  virtual void ActivateDefaultTransition(CSceneGraph& graph, bool skipEffectIn);
  virtual bool ActivateTransition(CSceneGraph& graph, const std::string& name);
  virtual bool HasTransition(CSceneGraph& graph, const std::string& name);
  // Transitions whose names match by mode 1 begins, 2 ends, 3 contains (case-insensitive).
  virtual std::vector<std::string> MatchTransitions(CSceneGraph& graph, const std::string& pattern, int32_t mode);
  virtual bool ActivateTransitionList(CSceneGraph& graph, const std::vector<std::string>& names);
  virtual void AllocFieldCaches(CSceneGraph& graph);
  virtual void BuildUpdateIndex(CSceneGraph& graph);
  virtual void MatchUpdateNodes(CSceneGraph& graph, CSceneGraph& old);
  virtual void ArmTransitionEnd(CSceneGraph& graph, bool update);
  // The running "Update Out" (true) or "Effect Out" (false) has played its last armed node.
  virtual bool IsTransitionDone(CSceneGraph& graph, bool update);
  virtual void EndPlayback(CSceneGraph& graph);
  // The frame has gone to air on the scene's channel: its triggers fire (clips start and stop, frame
  // events, application event 16); whether all of them answered.
  virtual bool IsReadyAtFrame(CSceneGraph& graph, int32_t frame);
  virtual bool HasEndTrigger(CSceneGraph& graph);
  virtual bool IsEndTriggerPending(CSceneGraph& graph);
  virtual std::string GetStatusText(CSceneGraph& graph);
  // Stretches the play from `from` to end at `newEnd` (per field when asked); false: refused.
  virtual bool ExtendPlayback(CSceneGraph& graph, int32_t from, int32_t newEnd, bool perField);
  virtual bool HasScrollWindows(CSceneGraph& graph);
  // A clock or timer window runs on air: its scene does not finish while one does.
  virtual bool HasActiveClockOrScrollWindows(CSceneGraph& graph);
  // Evaluates the nodes of a kind mask at a frame (text windows: 16).
  virtual void UpdateFrame(CSceneGraph& graph, int32_t kindMask, int32_t frame);
};

// The installed operations (the defaults when none is installed).
ISceneGraphOps& SceneGraphOps();
void SetSceneGraphOps(ISceneGraphOps* ops);  // not owned; nullptr restores the defaults

}  // namespace kesto
