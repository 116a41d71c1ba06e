/*
 * Gives scripts the transitions of a scene, the playback events on them, and the animation of a
 * single node. A transition object keeps its scene object alive but not the transition, so its
 * members first go through Scene, which proves that the transition still exists or raises an
 * error. The event members switch the scene to the transition, find or create the event in the
 * node's animation of that name, and switch back to the previously active one. The transform
 * object works the same way through Animation, which resolves its node and animation afresh and
 * leaves the node held by the caller.
 */
#include "automation/TransitionProxy.h"

#include <GL/gl.h>

#include <mutex>

#include "animation/PlaybackEvents.h"
#include "automation/AutomationErrors.h"
#include "automation/ElementProxy.h"
#include "automation/EventProxy.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/TransitionObjects.h"
#include "animation/GpiPin.h"
#include "scene/AnimParam.h"
#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {

// An object variant holding null, which scripts see as Nothing; an empty variant would fail a
// script's test for Nothing.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// Event types run from 0 to this value; EventObject answers Nothing for others.
constexpr int32_t kLastEventType = 6;

// The notice needs a node to carry it, and the scene's first one serves. A scene without nodes
// sends none.
void NotifyFirstNode(CSceneGraph* scene) {
  if (CNode* first = scene->GetNextNode(nullptr)) NotifyNodeViews(first, kEventChangedHint, kEventChangedPart);
}

IDispatch* MakeTransition(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition) {
  return new CTransitionProxy(scene, manager, transition);
}

// The event object's SetParam on an event object, as the GPI members use it.
bool CallSetParam(const Variant& object, const char* name, int32_t value) {
  // EventObject answers Nothing when it has no event, so this null test turns a missing event into
  // a plain false.
  IDispatch* event = object.DispatchValue();
  if (event == nullptr) return false;
  DispatchPtr hold = DispatchPtr::Attach(event);
  // Attach takes over a reference without adding one, so this call supplies the one that hold
  // gives back at the end. The variant keeps its own.
  event->AddRef();
  Variant result;
  // A failed call and a SetParam that answers false look the same to the caller.
  if (InvokeByName(event, "SetParam", DISPATCH_METHOD, {Variant(name), Variant(value)}, &result) != S_OK) return false;
  return result.BoolValue() != VARIANT_FALSE;
}

}  // namespace

// ---- the transition object ----

CTransitionProxy::CTransitionProxy(CSceneProxy* scene, CTransformEventMgr* manager, CTransformEvent* transition)
    : m_scene(scene), m_manager(manager), m_transition(transition), m_serial(transition ? transition->serial.Value() : 0) {
  // This reference is given back in the destructor. The manager and the transition are plain
  // pointers without ownership, which is why Scene compares them before use.
  if (m_scene) m_scene->AddRef();
}

CTransitionProxy::~CTransitionProxy() {
  if (m_scene) m_scene->Release();
}

// Returns the scene and sets the caller's transition pointer, or raises an error: "Invalid Scene"
// when the scene object has no scene, "Invalid Item" when the transition is gone. Callers use both
// pointers without a null test, so they rely on the error not returning here.
CSceneGraph* CTransitionProxy::Scene(CTransformEvent*& transition) const {
  CSceneGraph* scene = m_scene ? m_scene->GetScene() : nullptr;
  if (scene == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Scene");
  CTransformEventMgr* manager = scene->GetTransitions();
  transition = nullptr;
  if (manager != nullptr && manager == m_manager) {
    // The pointer is looked for among the manager's own before it is read.
    for (const auto& [name, event] : manager->Events()) {
      // The address is compared first, so a deleted transition is never read through m_transition.
      // The serial then catches a new transition that was created at the same address.
      if (event.get() == m_transition && event->serial.Value() == m_serial) transition = m_transition;
    }
  }
  if (transition == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  return scene;
}

// Deals with the main animation's end trigger before switching: mode 1 releases the waiting
// triggers, mode 3 fires the end GPI, other modes do nothing. The render lock is taken afterwards
// and covers just the activation.
void CTransitionProxy::ActivateNamed(CSceneGraph* scene, const std::string& name) {
  if (CNodeAnimation* main = scene->GetMainAnimation()) {
    if (main->GetEndTriggerMode() == 1) scene->ReleaseEndTriggers();
    else if (main->GetEndTriggerMode() == 3) scene->FireEndGpi();
  }
  std::lock_guard lock(scene->RenderLock());
  scene->ActivateTransition(name, true);
}

Variant CTransitionProxy::GetName(const DispatchArgs&) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  return Variant(transition->GetName());
}

void CTransitionProxy::SetName(const DispatchArgs&, const Variant& value) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  const std::string name = value.Str();
  // An unchanged name ends here, with no rename and no notice to the document.
  if (name == transition->GetName()) return;
  // The scene keeps an active transition active under its new name and tells its document.
  scene->RenameTransition(transition->GetName(), name);
}

Variant CTransitionProxy::GetHotKey(const DispatchArgs&) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  return Variant(transition->GetPackedOptions());
}

void CTransitionProxy::SetHotKey(const DispatchArgs&, const Variant& value) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  // The number is taken as the whole set of packed options, the same form that GetHotKey returns,
  // and not checked.
  transition->SetPackedOptions(value.I4());
  NotifyFirstNode(scene);
}

Variant CTransitionProxy::Activate(const DispatchArgs&) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  ActivateNamed(scene, transition->GetName());
  return {};
}

void CTransitionProxy::AddNodeById(CSceneGraph* scene, CTransformEvent* transition, int32_t id) {
  // Zero is what AddNode passes when it found no node, so a failed lookup ends here without an
  // error, as does an id the scene does not know.
  if (id <= 0) return;
  CNode* node = scene->GetNodeById(id);
  if (node == nullptr) return;
  node->AddTransition(transition->GetName(), false, nullptr, -1);
}

Variant CTransitionProxy::AddNode(const DispatchArgs& args) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  // Scripts often pass variables by reference, so the reference is followed before the type is
  // looked at.
  const Variant& given = FollowReferences(args[0]);
  int32_t id = 0;
  // A node can be given by id, by name or as a node object, and each form is reduced to an id.
  // Other types, a double among them, leave the id at 0 and add nothing.
  switch (given.Type()) {
    case VT_I2:
    case VT_I4: id = int32_t(given.IntValue()); break;
    case VT_BSTR:
      if (CNode* node = scene->FindNodeByName(given.Str().c_str())) id = node->GetId();
      break;
    case VT_DISPATCH:
      if (CNodeProxy* object = AsNodeProxy(given.DispatchValue())) {
        CNode* node = object->PeekNode();
        // A node object may belong to another scene. Without this test its id, say 12, would pick
        // this scene's own node 12.
        if (node && scene->ContainsNode(node)) id = node->GetId();
      }
      break;
    default: break;
  }
  AddNodeById(scene, transition, id);
  return {};
}

Variant CTransitionProxy::AddNodeByID(const DispatchArgs& args) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  AddNodeById(scene, transition, args.I4(0));
  return {};
}

// Works in four steps: check the arguments, activate this transition, find or create the event,
// and reactivate the previous transition. Find never creates. Add creates but answers Nothing if
// the type already has an event at that frame. FirstOrNew adds without that test, to the first
// event node if there is one. New adds an event node each time. found receives the plain event
// pointer, which the caller does not own.
Variant CTransitionProxy::EventObject(int32_t type, int32_t frame, EventLookup lookup, CPlaybackEvent** found) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  // Tested before the activation, so bad arguments cause no transition switch. On this path found
  // is not written, so callers must initialise it.
  if (type < 0 || type > kLastEventType || frame < 0) return NoObject();
  const std::string name = transition->GetName();
  // Has to be read before ActivateNamed, which changes the active transition; later the name to
  // return to would be lost.
  const std::string previous = scene->GetActiveTransitionName();
  ActivateNamed(scene, name);

  CNode* node = nullptr;
  switch (lookup) {
    case EventLookup::Find: {
      // The flag goes in by address and tells the scene whether it may create an events node: not
      // for Find, but for Add.
      bool create = false;
      node = scene->GetEventsNode(&create, name);
      break;
    }
    case EventLookup::Add: {
      bool create = true;
      node = scene->GetEventsNode(&create, name);
      break;
    }
    case EventLookup::FirstOrNew:
      node = scene->CountEventNodes(name) > 0 ? scene->GetNextEventNode(nullptr, name) : scene->AddEventNode(name);
      break;
    case EventLookup::New: node = scene->AddEventNode(name); break;
  }
  // The events live in the node's animation of this transition, whichever transition is active later.
  CNodeAnimation* animation = node ? node->FindTransition(name) : nullptr;
  CPlaybackEvent* event = nullptr;
  if (animation != nullptr) {
    switch (lookup) {
      case EventLookup::Find: event = FindPlaybackEventIn(*animation, type, frame); break;
      case EventLookup::Add:
        // An event of this type already at the frame leaves the pointer null, so AddEvent answers
        // Nothing instead of handing out the existing event.
        if (FindPlaybackEventIn(*animation, type, frame) == nullptr) event = AddPlaybackEventIn(*animation, type, frame);
        break;
      case EventLookup::FirstOrNew:
      case EventLookup::New: event = AddPlaybackEventIn(*animation, type, frame); break;
    }
  }
  // Reached on success and failure alike, so a lookup that found nothing does not leave the scene
  // on this transition. The lock lasts until the method returns. Going back skips the end trigger
  // handling of ActivateNamed.
  std::lock_guard lock(scene->RenderLock());
  scene->ActivateTransition(previous, true);
  if (found) *found = event;
  if (event == nullptr) return NoObject();
  return Variant::AttachDispatch(new CEventProxy(node, animation, event, frame));
}

Variant CTransitionProxy::GetEvent(const DispatchArgs& args) {
  return EventObject(args.I4(0), args.I4(1), EventLookup::Find);
}
Variant CTransitionProxy::AddEvent(const DispatchArgs& args) {
  return EventObject(args.I4(0), args.I4(1), EventLookup::Add);
}
Variant CTransitionProxy::Event(const DispatchArgs& args) {
  return EventObject(args.I4(0), args.I4(1), EventLookup::FirstOrNew);
}
Variant CTransitionProxy::NewEvent(const DispatchArgs& args) {
  return EventObject(args.I4(0), args.I4(1), EventLookup::New);
}

Variant CTransitionProxy::DelOutputGPIs(const DispatchArgs& args) {
  // Find is used so that a frame without an output event gives false and no event is created just
  // to be emptied.
  return Variant::Bool(CallSetParam(EventObject(kEventGpiOut, args.I4(0), EventLookup::Find), "Del.GPIOut", -1));
}

Variant CTransitionProxy::AddOutputGPI(const DispatchArgs& args) {
  // Uses FirstOrNew, so a new event is asked for without looking for one already at that frame.
  return Variant::Bool(
      CallSetParam(EventObject(kEventGpiOut, args.I4(0), EventLookup::FirstOrNew), "Add.GPIOut", args.I4(1)));
}

Variant CTransitionProxy::AddFrameNotification(const DispatchArgs& args) {
  CPlaybackEvent* event = nullptr;
  Variant object = EventObject(kEventFrameNotify, args.I4(0), EventLookup::FirstOrNew, &event);
  // The object is tested first and stays alive in this scope while the plain event pointer is
  // used. Without an event, or with one of another class, the script gets -1 as the id.
  auto* notify = object.DispatchValue() ? dynamic_cast<CPBEFrameNotify*>(event) : nullptr;
  return Variant(notify ? notify->NotificationId() : int32_t(-1));
}

// Moves the transition's registration from its old GPI line to the new one. Going from 4 to 7
// removes it under 4, adds it under 7 and stores 7; going from 4 to -1 just removes it and stores
// -1.
Variant CTransitionProxy::SetGPI(const DispatchArgs& args) {
  CTransformEvent* transition = nullptr;
  CSceneGraph* scene = Scene(transition);
  const int32_t gpi = args.I4(0);
  INodeChannel* channel = scene->GetChannel();
  IGpiManager* manager = channel ? channel->GetGpiManager() : nullptr;
  // Null for a negative number, without a channel or manager, or when the manager has no such
  // line. A null pin is not an error: the number is still stored, but nothing is registered for
  // it.
  CGpiPin* pin = manager && gpi >= 0 ? manager->FindGPI(gpi) : nullptr;
  // An output line cannot start a transition.
  if (pin && pin->direction == kGpiOutputLine) return Variant::Bool(false);
  // Already on this line: true without registering again and without a notice.
  if (transition->gpiPin == gpi) return Variant::Bool(true);
  const int32_t number = channel ? channel->GetChannelNumber() : 0;
  const int32_t serial = scene->GetRecord() ? scene->GetRecord()->GetSerial() : 0;
  // Must run while gpiPin still holds the old number. The entry is identified by line, channel
  // number, record serial and transition name, the same values used when adding.
  if (manager && transition->gpiPin >= 0) manager->RemoveTransitionGPI(transition->gpiPin, number, serial, transition->GetName());
  if (pin) manager->AddTransitionGPI(gpi, number, serial, transition->GetName());
  transition->gpiPin = gpi;
  NotifyFirstNode(scene);
  return Variant::Bool(true);
}

Variant CTransitionProxy::GetVisible(const DispatchArgs&) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  return Variant::Bool(transition->visible != 0);
}

void CTransitionProxy::SetVisible(const DispatchArgs&, const Variant& value) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  transition->visible = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
}

Variant CTransitionProxy::GetAllowReactivation(const DispatchArgs&) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  // The transition stores the opposite flag, so both the getter and the setter invert it.
  return Variant::Bool(transition->noReactivation == 0);
}

void CTransitionProxy::SetAllowReactivation(const DispatchArgs&, const Variant& value) {
  CTransformEvent* transition = nullptr;
  Scene(transition);
  transition->noReactivation = value.BoolValue() != VARIANT_FALSE ? 0 : 1;
}

const DispatchTable& CTransitionProxy::Table() const {
  // Built once and shared by all transition objects. The numbers at the line ends follow the order
  // of the calls, so a member inserted in the middle would shift those after it.
  static const DispatchTable table = [] {
    using T = CTransitionProxy;
    return MemberList<T>()
        .Property("Name", VT_BSTR, &T::GetName, &T::SetName)                                  // 1
        .Property("HotKey", VT_I4, &T::GetHotKey, &T::SetHotKey)                              // 2
        .Method("Activate", {}, VT_EMPTY, &T::Activate)                                       // 3
        .Method("AddNode", {VT_VARIANT}, VT_EMPTY, &T::AddNode)                               // 4
        .Method("AddNodeByID", {VT_I4}, VT_EMPTY, &T::AddNodeByID)                            // 5
        .Method("DelOutputGPIs", {VT_I4}, VT_BOOL, &T::DelOutputGPIs)                         // 6
        .Method("AddOutputGPI", {VT_I4, VT_I4}, VT_BOOL, &T::AddOutputGPI)                    // 7
        .Method("GetEvent", {VT_I4, VT_I4}, VT_DISPATCH, &T::GetEvent)                        // 8
        .Method("AddEvent", {VT_I4, VT_I4}, VT_DISPATCH, &T::AddEvent)                        // 9
        .Method("Event", {VT_I4, VT_I4}, VT_DISPATCH, &T::Event)                              // 10
        .Method("AddFrameNotification", {VT_I4}, VT_I4, &T::AddFrameNotification)             // 11
        .Method("SetGPI", {VT_I4}, VT_BOOL, &T::SetGPI)                                       // 12
        .Method("NewEvent", {VT_I4, VT_I4}, VT_DISPATCH, &T::NewEvent)                        // 13
        .Property("Visible", VT_BOOL, &T::GetVisible, &T::SetVisible)                         // 14
        .Property("AllowReactivation", VT_BOOL, &T::GetAllowReactivation, &T::SetAllowReactivation)  // 15
        .Build();
  }();
  return table;
}

void CTransitionProxy::InstallMaker() {
  // Event objects come from the transition members, so their class is registered along with the
  // maker. RemoveMaker undoes the two steps in reverse order.
  SetTransitionObjectMaker(&MakeTransition);
  CEventProxy::RegisterClass();
}

void CTransitionProxy::RemoveMaker() {
  CEventProxy::UnregisterClass();
  SetTransitionObjectMaker(nullptr);
}

// ---- the transform object ----

CTransformProxy::CTransformProxy(CNode* node, CNodeAnimation* animation) : m_handle(node, animation) {}

// The caller passes in the hold and must keep it as long as it uses the returned animation, which
// is a plain pointer. Raises "Invalid Node" when the node is gone and "Invalid Item" when the node
// no longer has this animation.
CNodeAnimation* CTransformProxy::Animation(NodeHold& node) const {
  node = m_handle.HoldNode();
  if (!node) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Node");
  CNodeAnimation* animation = m_handle.Resolve(node.get());
  if (animation == nullptr) {
    node = NodeHold();
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  }
  return animation;
}

// Projects the position in the first cached frame to window pixels, as OpenGL's own transform
// would. The answer is -1 without cached frames, without a canvas context, or when the point
// cannot be divided by its w.
Variant CTransformProxy::Projected(bool y) {
  NodeHold node;
  CNodeAnimation* animation = Animation(node);
  FrameCachePtr cache = animation->GetFrameCache();
  if (!cache || cache->Count() == 0) return Variant(int32_t(-1));
  const FrameValues& values = cache->rows.front();
  // The matrices and the viewport are read from the current OpenGL context, so it has to be
  // current for the three calls below; it is let go before the arithmetic.
  if (!CElementProxy::MakeCanvasContextCurrent(true)) return Variant(int32_t(-1));
  double mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  CElementProxy::MakeCanvasContextCurrent(false);
  const double in[4] = {values[XPosition], values[YPosition], -2.0, 1.0};
  double eye[4], clip[4];
  // OpenGL keeps matrices column by column, so row r of column c is at index 4 * c + r. The
  // model-view matrix is applied first, then the projection.
  for (int r = 0; r < 4; ++r) eye[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
  for (int r = 0; r < 4; ++r) clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  if (clip[3] == 0.0) return Variant(int32_t(-1));
  // Maps the range -1 to 1 onto the viewport. With a viewport of 0, 0, 1920, 1080 an x of 0.5
  // gives 1.5 * 1920 / 2 = 1440, and a y of 0.5 gives 810, counted from the bottom edge as OpenGL
  // does. The fraction is cut off on return.
  const double window = y ? vp[1] + (1.0 + clip[1] / clip[3]) * vp[3] / 2.0 : vp[0] + (1.0 + clip[0] / clip[3]) * vp[2] / 2.0;
  return Variant(int32_t(window));
}

Variant CTransformProxy::GetXPosition(const DispatchArgs&) { return Projected(false); }
Variant CTransformProxy::GetYPosition(const DispatchArgs&) { return Projected(true); }

Variant CTransformProxy::GetKeyFrames(const DispatchArgs&) {
  NodeHold node;
  CNodeAnimation* animation = Animation(node);
  return Variant::AttachDispatch(new CKeyFramesProxy(node.get(), animation));
}

Variant CTransformProxy::GetLoop(const DispatchArgs&) {
  NodeHold node;
  // The hold is declared in a statement of its own so that the node outlives the call on its
  // animation.
  return Variant::Bool(Animation(node)->GetLoop());
}

void CTransformProxy::SetLoop(const DispatchArgs&, const Variant& value) {
  NodeHold node;
  Animation(node)->SetLoop(value.BoolValue() != VARIANT_FALSE);
}

Variant CTransformProxy::GetHoldLastFrame(const DispatchArgs&) {
  NodeHold node;
  return Variant::Bool(Animation(node)->GetHoldLastFrame());
}

void CTransformProxy::SetHoldLastFrame(const DispatchArgs&, const Variant& value) {
  NodeHold node;
  Animation(node)->SetHoldLastFrame(value.BoolValue() != VARIANT_FALSE);
}

Variant CTransformProxy::GetInTime(const DispatchArgs&) {
  NodeHold node;
  return Variant(Animation(node)->GetInFrame());
}

// The animation is still resolved, so that assigning to a stale object raises an error as the
// other members do.
void CTransformProxy::SetInTime(const DispatchArgs&, const Variant&) {
  NodeHold node;
  (void)Animation(node);  // the in-frame is not changed here
}

Variant CTransformProxy::GetOutTime(const DispatchArgs&) {
  NodeHold node;
  return Variant(Animation(node)->GetLastFrame());
}

void CTransformProxy::SetOutTime(const DispatchArgs&, const Variant& value) {
  NodeHold node;
  CNodeAnimation* animation = Animation(node);
  const int32_t last = FollowReferences(value).I4();
  const int32_t in = animation->GetInFrame();
  // An end at or before the in-frame is ignored without an error: with an in-frame of 10, the
  // values 10 and 5 change nothing.
  if (last <= in) return;
  // Keys past the new end go; nothing is rescaled.
  animation->SetLastFrame(last - in, false, true);
  // The cached frames were computed for the old end. Projected reads this cache, so it has to be
  // rebuilt after the change.
  node->RebuildFrameCache(animation);
}

const DispatchTable& CTransformProxy::Table() const {
  static const DispatchTable table = [] {
    using T = CTransformProxy;
    return MemberList<T>()
        .ReadOnly("XPosition", VT_I4, &T::GetXPosition)                                   // 1
        .ReadOnly("YPosition", VT_I4, &T::GetYPosition)                                   // 2
        .ReadOnly("KeyFrames", VT_DISPATCH, &T::GetKeyFrames)                             // 3
        .Property("Loop", VT_BOOL, &T::GetLoop, &T::SetLoop)                              // 4
        .Property("HoldLastFrame", VT_BOOL, &T::GetHoldLastFrame, &T::SetHoldLastFrame)   // 5
        .Property("InTime", VT_I4, &T::GetInTime, &T::SetInTime)                          // 6
        .Property("OutTime", VT_I4, &T::GetOutTime, &T::SetOutTime)                       // 7
        .Build();
  }();
  return table;
}

}  // namespace kesto
