/*
 * Gives scripts their objects for a group element and for a clock or timer element. The makers
 * registered by the Install calls create the objects, and each class's Table binds script names to
 * its methods. A method first takes a hold on the element, then looks up the clock, node or
 * document it needs, and gives a fixed fallback result if that lookup fails. Setters change the
 * clock first and only then announce the change.
 */
#include "automation/GroupProxy.h"

#include <string>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerAction.h"
#include "automation/SceneProxy.h"
#include "automation/TextProxy.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// A dispatch value holding null, so a script gets Nothing, which it can test with Is Nothing, and
// not an Empty value.
Variant NoGroupOrClockObject() { return Variant::Dispatch(nullptr); }

IDispatch* MakeGroupObject(const ElementChoice& choice) { return new CGroupProxy(choice.element, choice.nodeObject); }
IDispatch* MakeClockObject(const ElementChoice& choice) {
  return new CClockTimerProxy(choice.element, choice.nodeObject);
}

// An empty hold and an element of another class both come out as null, so callers need only one
// test. The pointer is borrowed: the hold must stay in scope for as long as the clock is used.
CClockTimer* ClockOf(const ElementHold& hold) { return dynamic_cast<CClockTimer*>(hold.get()); }

// Null for a missing node, and also when the node's scene is null or no CSceneGraph.
CSceneGraph* GraphOf(CNode* node) { return node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr; }

}  // namespace

// ---- group ----

CGroupProxy::CGroupProxy(CPrimitive* element, CNodeProxy* nodeObject)
    : CElementProxy(kPlainElementKind, element, nodeObject) {}

void CGroupProxy::Install() { SetElementObjectMaker(ElementObjectClass::Group, &MakeGroupObject); }
void CGroupProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Group, nullptr); }

// The scene comes from the node object that led to this element, while the group node comes from
// the element itself. The argument is looked up in that scene, and the final result is whatever
// MoveNodeToGroup reports.
Variant CGroupProxy::AddNode(const DispatchArgs& args) {
  ElementHold hold = Hold();
  NodeHold from = NodeOfNodeObject();
  CSceneGraph* scene = GraphOf(from.get());
  CNode* group = hold ? hold->GetNode() : nullptr;
  auto* document = scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
  // A document is found only through a scene, so this test also rules out a null scene for the
  // lines below.
  if (group == nullptr || document == nullptr) return Variant::Bool(false);
  CNode* node = CSceneProxy::NodeFromVariant(scene, args[0]);
  if (node == nullptr) return Variant::Bool(false);
  return Variant::Bool(document->MoveNodeToGroup(group, node, scene));
}

// Every call makes a new node object, so two reads give a script two separate objects for the same
// node.
Variant CGroupProxy::GetNode(const DispatchArgs&) {
  ElementHold hold = Hold();
  CNode* node = hold ? hold->GetNode() : nullptr;
  if (node == nullptr) return NoGroupOrClockObject();
  return Variant::AttachDispatch(new CNodeProxy(node, nullptr));
}

// Built on the first call and then shared by all group objects, so nothing belonging to a single
// object may go into it.
const DispatchTable& CGroupProxy::Table() const {
  static const DispatchTable table = [] {
    using G = CGroupProxy;
    MemberList<G> list;
    AddCommonMembers(list);
    return list.Method("AddNode", {VT_VARIANT}, VT_BOOL, &G::AddNode).Build();
  }();
  return table;
}

// ---- clock and timer ----

CClockTimerProxy::CClockTimerProxy(CPrimitive* element, CNodeProxy* nodeObject)
    : CElementProxy(kWindowElementKind, element, nodeObject) {}

void CClockTimerProxy::Install() { SetElementObjectMaker(ElementObjectClass::ClockTimer, &MakeClockObject); }
void CClockTimerProxy::Remove() { SetElementObjectMaker(ElementObjectClass::ClockTimer, nullptr); }

// Call it after the clock has been changed, so that views reacting to the hint read the new
// values.
void CClockTimerProxy::NotifyClockChanged(CClockTimer& clock) { NotifyNodeViews(clock.GetNode(), kNodeChangedHint); }

Variant CClockTimerProxy::GetResetTime(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  return Variant(clock ? clock->GetResetText() : std::string());
}

void CClockTimerProxy::SetResetTime(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  if (clock == nullptr) return;
  clock->SetResetText(FollowReferences(value).Str());
  NotifyClockChanged(*clock);
}

Variant CClockTimerProxy::GetFormat(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  return Variant(clock ? clock->GetFormatText() : std::string());
}

void CClockTimerProxy::SetFormat(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  if (clock == nullptr) return;
  clock->SetFormat(FollowReferences(value).Str());
  // Only a clock on the scene the canvas shows has a window text to rebuild now.
  CSceneGraph* scene = GraphOf(clock->GetNode());
  auto* document = scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
  if (document != nullptr && document->GetSceneGraph() == scene) {
    // Lives for exactly this block: it is there while RebuildText runs and gone before the views
    // are notified.
    CanvasContext context;
    clock->RebuildText();
  }
  NotifyClockChanged(*clock);
}

// Runs the first action whose name equals the text. With slots null, "Start", "Stop", "Stop", the
// text "Stop" skips the first two, runs the third and never reaches the fourth. True means that a
// name matched; what the action itself did is not reported.
Variant CClockTimerProxy::Action(const DispatchArgs& args) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  if (clock == nullptr) return Variant::Bool(false);
  const std::string name = FollowReferences(args[0]).Str();
  for (const auto& slot : clock->Actions()) {
    // The null test must come first, as the list may hold empty slots.
    if (slot == nullptr || slot->GetName() != name) continue;
    clock->ExecuteAction(slot->m_action, 0);
    return Variant::Bool(true);
  }
  return Variant::Bool(false);
}

// Without a clock the result is -1; otherwise it is the clock's own answer.
Variant CClockTimerProxy::AddNotification(const DispatchArgs& args) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  return Variant(int32_t(clock ? clock->AddNotification(args.I4(0)) : -1));
}

Variant CClockTimerProxy::DelNotification(const DispatchArgs& args) {
  ElementHold hold = Hold();
  if (CClockTimer* clock = ClockOf(hold)) clock->DelNotification(args.I4(0));
  return {};
}

Variant CClockTimerProxy::GetJustify(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  // The fallback is 3, so a script cannot tell a missing clock from one whose value is 3.
  return Variant(int32_t(clock ? clock->GetJustify() : 3));
}

void CClockTimerProxy::SetJustify(const DispatchArgs& args, const Variant& value) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  if (clock == nullptr) return;
  clock->SetJustify(int32_t(FollowReferences(value).IntValue()));
  // Unlike the reset time and format setters, this one announces its change through Update, which
  // needs the call's arguments.
  Update(args);
}

Variant CClockTimerProxy::ValidateFormat(const DispatchArgs& args) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  // False has two meanings here: there is no clock, or the clock turned the format down.
  return Variant::Bool(clock && clock->ValidateFormat(FollowReferences(args[0]).Str()));
}

Variant CClockTimerProxy::GetText(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClockTimer* clock = ClockOf(hold);
  if (clock == nullptr) return NoGroupOrClockObject();
  // The row is the active caret's paragraph at the moment of the call: with the caret in paragraph
  // 2, the text object is made for row 2.
  const int32_t row = clock->Engine().DLObject().Active().Caret().para;
  return Variant::AttachDispatch(new CFreeformTextProxy(clock, row));
}

const DispatchTable& CClockTimerProxy::Table() const {
  static const DispatchTable table = [] {
    using C = CClockTimerProxy;
    MemberList<C> list;
    AddCommonMembers(list);
    return list.Property("ResetTime", VT_BSTR, &C::GetResetTime, &C::SetResetTime)
        .Property("Format", VT_BSTR, &C::GetFormat, &C::SetFormat)
        .Method("Action", {VT_BSTR}, VT_BOOL, &C::Action)
        .Method("AddNotification", {VT_I4}, VT_I4, &C::AddNotification)
        .Method("DelNotification", {VT_I4}, VT_EMPTY, &C::DelNotification)
        .Property("Justify", VT_I4, &C::GetJustify, &C::SetJustify)
        .Method("ValidateFormat", {VT_BSTR}, VT_BOOL, &C::ValidateFormat)
        .Build();
  }();
  return table;
}

}  // namespace kesto
