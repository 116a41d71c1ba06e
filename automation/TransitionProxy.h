#pragma once
// The transition object: one named transition of a scene, as the scene object hands it out. It
// renames, activates and fills its transition, binds it to a hot key and a GPI input, and gives the
// playback events of the transition's event nodes as event objects.
//
// The transform object: the animation of one node in one transition, as the node object's
// GetTransform hands it out: its span, loop and hold flags, key frames and window position.
//
// Both hold checked handles, not their targets: the transition object keeps its scene object (whose
// scene detaches it when it goes), the scene's transition manager and the transition with its
// serial; the transform object keeps the node's live mark and the animation with its serial. Every
// member looks its target up again first; once the scene, the transition, the node or the animation
// has gone a member raises "Invalid Scene", "Invalid Item" or "Invalid Node".

#include <cstdint>
#include <string>

#include "automation/KeyFramesProxy.h"
#include "platform/Dispatch.h"

namespace kesto {

class CNode;
class CNodeAnimation;
class CPlaybackEvent;
class CSceneGraph;
class CSceneProxy;
class CTransformEvent;
class CTransformEventMgr;

class CTransitionProxy : public DispatchObject {
public:
  // scene: the scene object that hands the object out (a reference is kept).
  CTransitionProxy(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition);

  Variant GetName(const DispatchArgs& args);
  void SetName(const DispatchArgs& args, const Variant& value);
  Variant GetHotKey(const DispatchArgs& args);
  void SetHotKey(const DispatchArgs& args, const Variant& value);
  Variant Activate(const DispatchArgs& args);
  Variant AddNode(const DispatchArgs& args);
  Variant AddNodeByID(const DispatchArgs& args);
  Variant DelOutputGPIs(const DispatchArgs& args);
  Variant AddOutputGPI(const DispatchArgs& args);
  Variant GetEvent(const DispatchArgs& args);
  Variant AddEvent(const DispatchArgs& args);
  Variant Event(const DispatchArgs& args);
  Variant AddFrameNotification(const DispatchArgs& args);
  Variant SetGPI(const DispatchArgs& args);
  Variant NewEvent(const DispatchArgs& args);
  Variant GetVisible(const DispatchArgs& args);
  void SetVisible(const DispatchArgs& args, const Variant& value);
  Variant GetAllowReactivation(const DispatchArgs& args);
  void SetAllowReactivation(const DispatchArgs& args, const Variant& value);

  // Installs the scene object's maker of transition objects; the program does it at start-up.
  static void InstallMaker();
  static void RemoveMaker();

protected:
  ~CTransitionProxy() override;
  const DispatchTable& Table() const override;

private:
  enum class EventLookup { Find, Add, FirstOrNew, New };
  // The scene and the transition now; raises when either has gone.
  CSceneGraph* Scene(CTransformEvent*& transition) const;
  // Releases a waiting end trigger of the scene's main animation, then activates name.
  static void ActivateNamed(CSceneGraph* scene, const std::string& name);
  void AddNodeById(CSceneGraph* scene, CTransformEvent* transition, int32_t id);
  // The event object of one of the four event members; found gets the event (null for none).
  Variant EventObject(int32_t type, int32_t frame, EventLookup lookup, CPlaybackEvent** found = nullptr);

  CSceneProxy* m_scene;  // one reference
  CTransformEventMgr* m_manager;
  CTransformEvent* m_transition;
  uint64_t m_serial;
};

class CTransformProxy : public DispatchObject {
public:
  CTransformProxy(CNode* node, CNodeAnimation* animation);

  Variant GetXPosition(const DispatchArgs& args);
  Variant GetYPosition(const DispatchArgs& args);
  Variant GetKeyFrames(const DispatchArgs& args);
  Variant GetLoop(const DispatchArgs& args);
  void SetLoop(const DispatchArgs& args, const Variant& value);
  Variant GetHoldLastFrame(const DispatchArgs& args);
  void SetHoldLastFrame(const DispatchArgs& args, const Variant& value);
  Variant GetInTime(const DispatchArgs& args);
  void SetInTime(const DispatchArgs& args, const Variant& value);
  Variant GetOutTime(const DispatchArgs& args);
  void SetOutTime(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  // The node and its animation now; raises when either has gone.
  CNodeAnimation* Animation(NodeHold& node) const;
  Variant Projected(bool y);

  AnimationHandle m_handle;
};

}  // namespace kesto
