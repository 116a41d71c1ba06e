// The element objects of groups, clocks and 3D models and the surface object: nodes added to a group
// by name, position and node object, a count-down timer's format, reset time, actions and
// notifications, and a model replaced from another file keeping its surfaces' colours.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "animation/ClockTimer.h"
#include "automation/ElementProxy.h"
#include "automation/GroupProxy.h"
#include "automation/ThreeDObjectProxy.h"
#include "automation/tests/SceneCanvasFixture.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "elements/3DObjectPrimitive.h"
#include "scene/Node.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// Drives the element objects of groups, clocks and 3D models by member name, as a script would,
// and compares the answers with the scene elements behind them. Each test adds nodes to the
// fixture's graph, asks CreateElementProxy for an object (index -1 for the element itself, a
// surface index for one surface) and works through Get and Put, which also expect the call to
// succeed. The hint log is registered as a view of the document after the base set-up and is taken
// off before the base tear-down.
class GroupClockModelObjects : public SceneCanvasFixture {
protected:
  GroupClockModelObjects() : SceneCanvasFixture("GroupClockModel") {}
  void SetUp() override {
    SceneCanvasFixture::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so it is checked here
    // before document is used.
    if (HasFatalFailure()) return;
    document->AddView(&hints);
  }
  void TearDown() override {
    document->RemoveView(&hints);
    SceneCanvasFixture::TearDown();
  }
  // Puts the element on a new named node at the end of the graph. Its out frame of 59 matches the
  // 0 to 59 range that the group test passes to GroupNodes.
  CNode* AddNode(CPrimitive* element, const char* name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    return node;
  }
  static Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    Variant result;
    ExcepInfo error;
    // Both flags are passed, so Get also runs methods such as AddNode and Action. A failed call is
    // recorded but does not stop the test, and the variant is returned as the call left it.
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &result, &error), S_OK)
        << name << ": " << error.description;
    return result;
  }
  static void Put(IDispatch* object, const char* name, const Variant& value) {
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr, &error), S_OK) << name;
  }
  // Counts nodes from 0 in the order GetNextNode walks the graph, starting from null for the
  // first; -1 means the node was not met.
  int32_t PositionOf(CNode* wanted) {
    int32_t position = 0;
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node), ++position)
      if (node == wanted) return position;
    return -1;
  }
  // A model of two groups, "front" and "back", one triangle each; `shift` moves the vertices.
  std::string WriteModel(const char* name, int shift) {
    const fs::path path = folder / name;
    std::ofstream out(path);
    // The bits of i give the corners of a unit square: x is 0, 1, 0, 1 and y is 0, 0, 1, 1. With a
    // shift of 2 the x values become 2 and 3.
    for (int i = 0; i < 4; ++i) out << "v " << (i & 1) + shift << ' ' << (i >> 1) << " 0\n";
    out << "g front\nf 1 2 3\ng back\nf 2 4 3\n";
    return path.string();
  }
  HintLog hints;
};

TEST_F(GroupClockModelObjects, AGroupTakesNodesByNamePositionAndNodeObjectButNotItself) {
  CNode* first = AddNode(new CPrimitive(), "First");
  CNode* byName = AddNode(new CPrimitive(), "Second");
  CNode* byPosition = AddNode(new CPrimitive(), "Third");
  CNode* byObject = AddNode(new CPrimitive(), "Fourth");
  CNodeList members;
  members.push_back(first);
  CNode* group = document->GroupNodes("Group", members, 0, 59, graph);
  ASSERT_NE(group, nullptr);
  DispatchPtr groupNode = DispatchPtr::Attach(new CNodeProxy(group, nullptr));
  // The group's node object is handed over here because AddNode depends on it to find the scene;
  // the orphan below goes without one.
  DispatchPtr object = DispatchPtr::Attach(CreateElementProxy(-1, group->GetPrimitive(), AsNodeProxy(groupNode.Get())));
  ASSERT_NE(dynamic_cast<CGroupProxy*>(object.Get()), nullptr);
  DispatchPtr fourth = DispatchPtr::Attach(new CNodeProxy(byObject, nullptr));
  struct Case {
    const char* what;
    Variant argument;
    bool added;
    CNode* node;
  } cases[] = {
      {"a name in another case", Variant("SECOND"), true, byName},
      {"a position in priority order", Variant(PositionOf(byPosition)), true, byPosition},
      {"a node object", Variant::Dispatch(fourth.Get()), true, byObject},
      {"the group itself", Variant("Group"), false, group},
      {"a name no node has", Variant("Nobody"), false, nullptr},
      {"a position past the end", Variant(int32_t(99)), false, nullptr},
  };
  // The rows run in order on one group. The position of Third was worked out when the table was
  // built, before Second joined the group, so it must still hold after that row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Get(object.Get(), "AddNode", {c.argument}).BoolValue() != VARIANT_FALSE, c.added);
    if (c.added) EXPECT_EQ(c.node->GetParent(), group);
  }
  EXPECT_EQ(group->GetParent(), nullptr);
  // The group's own node comes back as a node object.
  const Variant node = Get(object.Get(), "Node");
  ASSERT_NE(AsNodeProxy(node.DispatchValue()), nullptr);
  EXPECT_EQ(AsNodeProxy(node.DispatchValue())->PeekNode(), group);
  // Without the node object it came from a group object has no scene to work in.
  DispatchPtr orphan = DispatchPtr::Attach(new CGroupProxy(group->GetPrimitive(), nullptr));
  // Fifth really is in the graph, so the False below comes from the absent node object and not
  // from an unknown name.
  CNode* fifth = AddNode(new CPrimitive(), "Fifth");
  EXPECT_EQ(Get(orphan.Get(), "AddNode", {Variant("Fifth")}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(fifth->GetParent(), nullptr);
}

TEST_F(GroupClockModelObjects, ACountDownTimerKeepsItsFormatResetTimeActionsAndNotifications) {
  auto* timer = new CClockTimer(nullptr, CWindow2D::kTimerDown);
  AddNode(timer, "Timer");
  DispatchPtr object = DispatchPtr::Attach(CreateElementProxy(-1, timer, nullptr));
  ASSERT_NE(dynamic_cast<CClockTimerProxy*>(object.Get()), nullptr);
  EXPECT_EQ(Get(object.Get(), "Type").I4(), kWindowElementKind);

  Put(object.Get(), "Format", Variant("ss"));
  EXPECT_EQ(Get(object.Get(), "Format").Str(), "ss");
  // Checked on the clock as well, so a value merely held by the object would not pass.
  EXPECT_EQ(timer->GetFormatText(), "ss");
  Put(object.Get(), "ResetTime", Variant("42"));
  EXPECT_EQ(Get(object.Get(), "ResetTime").Str(), "42");
  EXPECT_NE(Get(object.Get(), "ValidateFormat", {Variant("mm:ss.f")}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Get(object.Get(), "Justify").I4(), 3) << "a clock that never had it set";

  // The action names are matched with their letter case: a wrong case runs nothing.
  const uint32_t flags = timer->GetFlags();
  EXPECT_EQ(Get(object.Get(), "Action", {Variant("start")}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Get(object.Get(), "Action", {Variant("Toggle start")}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(timer->GetFlags(), flags);

  const int32_t first = Get(object.Get(), "AddNotification", {Variant(int32_t(30))}).I4();
  // Asking for a time that already has a notification gives back its id and adds no second one, so
  // the two distinct times, 30 and 60, leave two entries.
  EXPECT_EQ(Get(object.Get(), "AddNotification", {Variant(int32_t(30))}).I4(), first) << "the same time";
  const int32_t second = Get(object.Get(), "AddNotification", {Variant(int32_t(60))}).I4();
  EXPECT_NE(second, first);
  EXPECT_EQ(timer->Notifications().size(), 2u);
  Get(object.Get(), "DelNotification", {Variant(int32_t(second + 1000))});
  EXPECT_EQ(timer->Notifications().size(), 2u) << "an id no notification has";
  Get(object.Get(), "DelNotification", {Variant(first)});
  ASSERT_EQ(timer->Notifications().size(), 1u);
  EXPECT_EQ(timer->Notifications()[0].id, second);

  // Without a clock every member answers its neutral value.
  DispatchPtr empty = DispatchPtr::Attach(new CClockTimerProxy(nullptr, nullptr));
  // Get expects S_OK, so these lines also show that a missing clock raises no error.
  EXPECT_EQ(Get(empty.Get(), "AddNotification", {Variant(int32_t(30))}).I4(), -1);
  EXPECT_EQ(Get(empty.Get(), "Action", {Variant("Start")}).BoolValue(), VARIANT_FALSE);
}

TEST_F(GroupClockModelObjects, AModelReplacedFromAFileKeepsItsSurfacesWhenAsked) {
  const std::string original = WriteModel("original.obj", 0);
  // Both files have the same two groups and differ only in where the vertices lie.
  const std::string replacement = WriteModel("replacement.obj", 2);
  C3DObjectPrimitive* model = nullptr;
  {
    CanvasContext context;
    model = dynamic_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(original, false, false));
  }
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetPartCount(), 2);
  AddNode(model, "Model");
  DispatchPtr object = DispatchPtr::Attach(CreateElementProxy(-1, model, nullptr));
  ASSERT_NE(dynamic_cast<C3DObjElementProxy*>(object.Get()), nullptr);
  EXPECT_EQ(Get(object.Get(), "Type").I4(), kThreeDObjectElementKind);
  EXPECT_EQ(Get(object.Get(), "FileName").Str(), original);

  // The surface objects read and write colours through the model's attributes.
  // Surface attributes count groups from 1 (0 stands for them all).
  DispatchPtr first = DispatchPtr::Attach(CreateElementProxy(1, model, nullptr));
  ASSERT_NE(dynamic_cast<CSurfaceProxy*>(first.Get()), nullptr) << "a surface index gives a surface object";
  Put(first.Get(), "Color", Variant(int32_t(0x00336699)));
  Put(first.Get(), "ColorSpec", Variant(int32_t(0x00102030)));
  EXPECT_EQ(Get(first.Get(), "Color").I4(), 0x00336699);
  EXPECT_EQ(Get(first.Get(), "ColorSpec").I4(), 0x00102030);
  ASSERT_NE(model->GetSurfaceUnit(0), nullptr);
  // A find from the end limited to position 0 matches only at the start, so this is a prefix test:
  // the unit's name followed by " : ".
  EXPECT_EQ(Get(first.Get(), "Name").Str().rfind(model->GetSurfaceUnit(0)->name + " : ", 0), 0u);
  EXPECT_EQ(DispatchPtr::Attach(CreateElementProxy(2, model, nullptr)).Get(), nullptr) << "past the last surface";

  // A number is no file name: nothing changes.
  EXPECT_EQ(Get(object.Get(), "LoadFromURL", {Variant(int32_t(7))}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Get(object.Get(), "FileName").Str(), original);

  // Set before FileName, because putting the name loads the new model at once and the choice has
  // to be in place by then.
  Put(object.Get(), "MaintainSurfaces", Variant::Bool(true));
  Put(object.Get(), "FileName", Variant(replacement));
  EXPECT_EQ(model->modelPath, replacement);
  // The surface object was made before the replacement and is read again after it, so it must keep
  // working across a change of file.
  EXPECT_EQ(Get(first.Get(), "Color").I4(), 0x00336699) << "the surface was carried over";
  EXPECT_EQ(Get(first.Get(), "ColorSpec").I4(), 0x00102030);

  // Without maintaining, the new model comes with its own surfaces.
  Put(object.Get(), "MaintainSurfaces", Variant::Bool(false));
  EXPECT_NE(Get(object.Get(), "LoadFromURL", {Variant(original)}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(model->modelPath, original);
  // The colour was put only on the loaded model and not written to original.obj, so loading that
  // file again must not bring it back.
  EXPECT_NE(Get(first.Get(), "Color").I4(), 0x00336699);
}

}  // namespace
}  // namespace kesto::canvas_testing
