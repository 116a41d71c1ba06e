#pragma once
// The transition objects a scene object hands out (TransitionByName, ActiveTransition, Transitions).
// Their maker is installed by the transition object's own code; without it a transition has no object
// and those members answer Nothing, while counts and activations still work.

#include "platform/Dispatch.h"

namespace kesto {

class CSceneProxy;
class CTransformEvent;
class CTransformEventMgr;

// A new object with the caller's reference over the scene's manager and one of its transitions; the
// scene object is its context.
using TransitionObjectMaker = IDispatch* (*)(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition);
void SetTransitionObjectMaker(TransitionObjectMaker maker);
// Null without a maker.
IDispatch* MakeTransitionObject(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition);

}  // namespace kesto
