// The node object and the element objects over a real scene document and canvas on a memory channel
// (headless GL): member ids, the change notices with their hints and holds, the recorded timing and
// key-frame lines, the children walks, the text-window members, the element-object choice by type and
// index, the mask members, the moves, and objects that outlive their node.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/FontProxy.h"
#include "automation/TextProxy.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/TextCodec.h"
#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/tests/CanvasFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/AutomationScripting.h"
#include "scripting/MacroRecording.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// An element of a chosen type; a model of a chosen number of surfaces.
class TypedElement : public CPrimitive {
public:
  // The type and kind go straight into the base's fields, so a node can pass for a group, model,
  // camera or control object with no real element of that sort behind it. The tests choose both
  // values because the members under test answer differently by them.
  TypedElement(int32_t type, int32_t elementKind, int32_t parts = 1) : parts(parts) {
    typeId = type;
    kind = elementKind;
  }
  int32_t GetPartCount() const override { return parts; }
  // Answers id 37 alone; for another id it returns false and leaves the output as it was. A model
  // of two parts gives "Surface0" and "Surface1" here, the names the surface test then expects.
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override {
    if (id != 37) return false;
    *out = "Surface" + std::to_string(part);
    return true;
  }
  int32_t parts;
};

// The views' notices, as the document hands them out.
class NoticeView : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::SceneTree; }
  // The object's address is kept just for comparison. It is not dereferenced, so an entry may
  // outlive a deleted node.
  void OnUpdate(ITimelineView*, uint32_t hint, void* object) override { notices.emplace_back(hint, object); }
  // Counts from the start of the test, since nothing clears the list. An expected number therefore
  // includes the notices of the earlier steps of the same test.
  int Count(uint32_t hint) const {
    int n = 0;
    for (const auto& notice : notices) n += notice.first == hint;
    return n;
  }
  std::vector<std::pair<uint32_t, void*>> notices;
};

// Answers yes to both questions though there is no window and no key is registered, so the engine
// can be started in a headless run.
class MacroHost : public IMacroEngineHost {
public:
  bool HasMainWindow() const override { return true; }
  bool RegisterEscapeKey() override { return true; }
};

// Lines are appended with nothing put between them, so each "\r\n" in an expected text comes from
// the recorder itself. StopRecording is ignored and the box goes on saying that it records until
// TearDown takes it away.
class RecordedText : public IMacroShotBox {
public:
  bool IsRecording() const override { return true; }
  void StopRecording() override {}
  void AppendRecordedLine(const std::string& line) override { text += line; }
  std::string text;
};

class NodeObjects : public CanvasFixture {
protected:
  // The scene is built and put on the canvas before the view is added, so notices raised by the
  // building are not in the counts. Both object makers are installed before a test first asks a
  // graph or node for its object.
  void SetUp() override {
    CanvasFixture::SetUp();
    InstallAutomationScripting(true);  // macro recording, as the program installs it
    CreateCanvas();
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();

    graph = new CSceneGraph(false, document.get());
    graph->SetName("Nodes");
    const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("Nodes");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());

    // The order of these calls fixes the numbers the scene object goes by: Image is Node(0) and
    // Camera is Node(4). Put a new node after the camera, or the tests that ask for these two by
    // number get another one.
    image = Add(new C2DObjectPrimitive(), "Image");
    window = new CWindow2D(CWindow2D::kText);
    textNode = Add(window, "Text");
    group = Add(new TypedElement(TypeGroup, Kind3DObject), "Group");
    // Two parts make element indexes 0 and 1 valid and 2 the first one past the end.
    model = Add(new TypedElement(TypeWavefront, Kind3DObject, 2), "Model");
    camera = Add(new TypedElement(TypePerspectiveCamera, KindCamera), "Camera");
    for (const char* name : {"Child A", "Child B", "Child C"}) {
      Add(new TypedElement(TypeGroup, Kind3DObject), name, group);
    }
    memory->PutSceneOnCanvas(record, "", false);
    ASSERT_EQ(document->GetSceneGraph(), graph);
    document->AddView(&notices);
  }

  // The document, the macro engine and the shot box hold pointers to members of this fixture, so
  // they are cleared before the base tears down the canvas. The macro calls also run for tests
  // that never started recording.
  void TearDown() override {
    document->RemoveView(&notices);
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    RepointCanvasObjects(nullptr);
    ShutdownMacroEngine();
    SetMacroShotBox(nullptr);
    SetMacroEngineHost(nullptr);
    InstallAutomationScripting(false);
    CanvasFixture::TearDown();
  }

  // A child is given its parent in AddNode and is also added through the parent's AddChild. Each
  // node ends at frame 59, so with the first frame at 0 the last frame that can take a key is 59,
  // and 60 is refused.
  CNode* Add(CPrimitive* element, const char* name, CNode* parent = nullptr) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, parent, -1, false);
    if (parent) parent->AddChild(node);
    node->SetOutFrame(59, false, false);
    return node;
  }

  // Attach takes over the reference GetProxy hands out and adds none, so the caller's pointer
  // releases exactly that one.
  static DispatchPtr ObjectOf(CNode* node) { return DispatchPtr::Attach(node->GetProxy(nullptr)); }

  // The result, with the error's text in place of a value when the member raised one.
  static std::pair<Variant, std::string> Call(IDispatch* object, const char* name, std::vector<Variant> args,
                                              WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
    if (hr == DISP_E_EXCEPTION) return {Variant(), error.description};
    // Whatever is not S_OK counts as failed, success codes such as S_FALSE too, which would come
    // out as "hr 1". An unknown member or a bad argument count thus shows its number in the failed
    // comparison.
    if (hr != S_OK) return {Variant(), "hr " + std::to_string(hr)};
    return {result, "ok"};
  }
  // Both flags are passed, so the same helper reads a property such as Name and calls a method
  // such as GetChild. A failure is noted with the member's name and an empty value is returned, so
  // the test carries on.
  static Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    auto [value, outcome] = Call(object, name, std::move(args), DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    EXPECT_EQ(outcome, "ok") << name;
    return value;
  }
  // A value that the object quietly ignores still comes back as "ok". Tests of an ignored put must
  // therefore look at the node or window afterwards.
  static void Put(IDispatch* object, const char* name, Variant value) {
    auto [result, outcome] = Call(object, name, {std::move(value)}, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(outcome, "ok") << name;
  }
  // A missing object becomes the word "Nothing", so a table of cases can hold found and missing
  // children in one column of names.
  static std::string NameOf(const Variant& object) {
    if (object.DispatchValue() == nullptr) return "Nothing";
    return Get(object.DispatchValue(), "Name").Str();
  }

  // The host is set before the engine starts, and the text box comes last, once the script site is
  // known to exist. Tests that do not call this run with no box to record into.
  void StartRecording() {
    SetMacroEngineHost(&macroHost);
    StartMacroEngine();
    ASSERT_NE(GetScriptSite(), nullptr);
    SetMacroShotBox(&recorded);
  }

  CSceneGraph* graph = nullptr;  // owned by the channel's canvas
  CNode* image = nullptr;
  CWindow2D* window = nullptr;
  CNode* textNode = nullptr;
  CNode* group = nullptr;
  CNode* model = nullptr;
  CNode* camera = nullptr;
  NoticeView notices;
  MacroHost macroHost;
  RecordedText recorded;
  SceneMacroRecorder sceneRecorder;
};

// Names are matched without regard to case: "name" finds id 9. The window's node object keeps the
// ids of the plain one, CompositeTransform being 46 in both, and adds its own from 47 on, which
// the plain object reports as unknown.
TEST_F(NodeObjects, MemberIdsFollowTheTables) {
  DispatchPtr node = ObjectOf(image);
  DispatchPtr windowNode = DispatchPtr::Attach(new C2DWindowNodeProxy(window));
  Variant elementObject = Get(node.Get(), "Element", {Variant(int32_t(-1))});
  ASSERT_NE(elementObject.DispatchValue(), nullptr);
  DispatchPtr element = DispatchPtr::Attach(elementObject.DispatchValue());
  // The variant keeps its own reference and Attach adds none, so the pointer needs this one.
  // Without it the two would release the same reference twice.
  element->AddRef();
  struct Case {
    IDispatch* object;
    const char* name;
    DISPID id;
  };
  const Case cases[] = {
      {node.Get(), "XPosition", 1},          {node.Get(), "name", 9},           {node.Get(), "KeyFrame", 24},
      {node.Get(), "Child", 29},             {node.Get(), "SuppressUpdates", 34}, {node.Get(), "CompositeTransform", 46},
      {node.Get(), "RowCount", DISPID_UNKNOWN}, {windowNode.Get(), "CompositeTransform", 46},
      {windowNode.Get(), "RowCount", 47},    {windowNode.Get(), "Justify", 49}, {element.Get(), "Rect", 1},
      {element.Get(), "Continuous", 10},     {element.Get(), "MaskToLayer", 20}, {element.Get(), "GetMaskOptions", 22},
  };
  for (const Case& c : cases) {
    // Starts at a value that is neither a real id nor DISPID_UNKNOWN (-1), so a lookup that leaves
    // it alone cannot pass for "unknown".
    DISPID id = -2;
    c.object->GetIDsOfNames(c.name, id);
    EXPECT_EQ(id, c.id) << c.name;
  }
  // The node's own object is made once; a scene object's are new each time.
  EXPECT_EQ(ObjectOf(image).Get(), node.Get());
  DispatchPtr scene = DispatchPtr::Attach(graph->GetProxy(nullptr));
  // Both results are held at the same time, so different addresses do mean two objects and not one
  // address used again.
  Variant first = Get(scene.Get(), "Node", {Variant(int32_t(0))});
  Variant second = Get(scene.Get(), "Node", {Variant(int32_t(0))});
  EXPECT_NE(first.DispatchValue(), second.DispatchValue());
  EXPECT_EQ(NameOf(first), "Image");
}

TEST_F(NodeObjects, NameIsCutAndTheViewsHearHint13) {
  DispatchPtr node = ObjectOf(image);
  Put(node.Get(), "Name", Variant(std::string(200, 'n')));
  // The cut happens on storing and not on reading: 200 characters go in and the node itself holds
  // 128.
  EXPECT_EQ(image->GetName(), std::string(128, 'n'));
  EXPECT_EQ(Get(node.Get(), "Name").Str().size(), 128u);
  // An ASSERT, because the next line takes the last entry and must not do so on an empty list.
  ASSERT_EQ(notices.Count(kNodeRenamedHint), 1);
  EXPECT_EQ(notices.notices.back().second, image);
}

TEST_F(NodeObjects, TimingChangesAreNoticedAndRecorded) {
  StartRecording();
  DispatchPtr node = ObjectOf(image);
  Put(node.Get(), "InTime", Variant(int32_t(5)));
  EXPECT_EQ(image->GetInFrame(), 5);
  Put(node.Get(), "OutTime", Variant(int32_t(40)));
  EXPECT_EQ(image->GetOutFrame(), 40);
  EXPECT_EQ(Get(node.Get(), "OutTime").I4(), 40);
  EXPECT_EQ(notices.Count(kNodeTimingHint), 2);
  EXPECT_NE(recorded.text.find("ActiveCanvas.Scene.ActiveObject.InTime 5\r\n"), std::string::npos) << recorded.text;
  EXPECT_NE(recorded.text.find("ActiveCanvas.Scene.ActiveObject.OutTime 40\r\n"), std::string::npos) << recorded.text;
  // A last frame before the first is refused.
  Put(node.Get(), "OutTime", Variant(int32_t(2)));
  // Frame 2 lies before the first frame, set to 5 above. The put reports no error, so the
  // unchanged 40 is what shows the refusal.
  EXPECT_EQ(image->GetOutFrame(), 40);
}

TEST_F(NodeObjects, KeyFramesAreSetRefusedAndRecordedAsOneBlock) {
  StartRecording();
  DispatchPtr node = ObjectOf(image);
  EXPECT_EQ(Call(node.Get(), "KeyFrame", {Variant(int32_t(XPosition)), Variant(int32_t(10)), Variant(0.5)}).second,
            "ok");
  double value = 0;
  ASSERT_TRUE(image->GetKeyAt(XPosition, 10, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_EQ(notices.Count(kNodeChangedHint), 1);
  // The same key again replaces the pending change; a parameter without a name goes by its id.
  Call(node.Get(), "KeyFrame", {Variant(int32_t(XPosition)), Variant(int32_t(10)), Variant(0.75), Variant(int32_t(0))});
  // With the fourth argument left out, the recorded line ends after the value. The call before
  // gave 0 there and is recorded with kfLinear.
  Call(node.Get(), "KeyFrame", {Variant(int32_t(30)), Variant(int32_t(3)), Variant(2.0)});
  struct Refused {
    int32_t attribute, frame;
    const char* why;
  };
  // 60 and -1 are the nearest frames outside 0 to 59, the range Add gives the image.
  for (const Refused& r : {Refused{XPosition, 60, "past the animation"}, Refused{XPosition, -1, "before it"},
                           Refused{48, 5, "no such attribute"}}) {
    EXPECT_EQ(Call(node.Get(), "KeyFrame", {Variant(r.attribute), Variant(r.frame), Variant(1.0)}).second,
              "Invalid key frame")
        << r.why;
  }
  // Text that is no number fails in the conversion of the fourth argument, so the error differs
  // from that of a key that was understood and refused.
  EXPECT_EQ(Call(node.Get(), "KeyFrame", {Variant(int32_t(0)), Variant(int32_t(5)), Variant(1.0), Variant("fast")}).second,
            "Unable to convert to integer");
  DispatchPtr shared = DispatchPtr::Attach(graph->GetProxy(nullptr));
  // Drops what was recorded so far, so that the comparison below covers the flushed block alone.
  recorded.text.clear();
  // Keys wait in the scene object until this flush. Of the two changes at frame 10 the later
  // value, 0.75, is written, and neither the refused calls nor the failed conversion left anything
  // in the block.
  static_cast<CSceneProxy*>(shared.Get())->FlushKeyFrameRecording();
  EXPECT_EQ(recorded.text,
            "With ActiveCanvas.Scene.ActiveObject\r\n   .SuppressUpdates true\r\n"
            "   .KeyFrame kfXPos, 10, 0.750000, kfLinear\r\n"
            "   .KeyFrame 30, 3, 2.000000\r\n"
            "   .SuppressUpdates false\r\nEnd With\r\n");
  recorded.text.clear();
  // The first flush emptied the pending keys, so a second one writes nothing, not even an empty
  // With block.
  static_cast<CSceneProxy*>(shared.Get())->FlushKeyFrameRecording();
  EXPECT_EQ(recorded.text, "");
}

// While the canvas records a line of its own for an edit that sets keys, the keys set meanwhile are
// not echoed; once the echo is back the next keys are.
TEST_F(NodeObjects, HeldKeyFrameEchoRecordsNothingOfItsOwn) {
  StartRecording();
  DispatchPtr shared = DispatchPtr::Attach(graph->GetProxy(nullptr));
  auto* scene = static_cast<CSceneProxy*>(shared.Get());
  scene->SetKeyFrameEcho(false);
  // The hold affects the recording and not the edit: the key is set on the node all the same.
  ASSERT_TRUE(image->SetKey(XPosition, 10, 0.25, ModeLinear, true));
  scene->SetKeyFrameEcho(true);
  // Cleared after the echo is back on, so the empty text below speaks for the flush alone. A key
  // kept back from frame 10 would appear there.
  recorded.text.clear();
  scene->FlushKeyFrameRecording();
  EXPECT_EQ(recorded.text, "");
  ASSERT_TRUE(image->SetKey(XPosition, 12, 0.5, ModeLinear, true));
  scene->FlushKeyFrameRecording();
  EXPECT_NE(recorded.text.find(".KeyFrame kfXPos, 12, 0.500000"), std::string::npos) << recorded.text;
}

TEST_F(NodeObjects, SuppressedNoticesAreHeldUntilTheLastRelease) {
  DispatchPtr node = ObjectOf(image);
  // Holds are counted: the two taken here need two releases.
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(true)});
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(true)});
  Put(node.Get(), "Visible", Variant::Bool(false));
  Put(node.Get(), "Loop", Variant::Bool(true));
  // The values change at once under a hold. It is the notice that waits.
  EXPECT_FALSE(image->GetPrimitive()->IsActive());
  EXPECT_TRUE(image->IsLooping());
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(false)});
  EXPECT_EQ(notices.Count(kNodeChangedHint), 0);
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(false)});
  // The two changes made under the hold, Visible and Loop, come out as a single notice.
  EXPECT_EQ(notices.Count(kNodeChangedHint), 1);
  // More releases than holds give nothing further.
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(false)});
  EXPECT_EQ(notices.Count(kNodeChangedHint), 1);
  // The immediate notice is not held.
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(true)});
  Put(node.Get(), "InTime", Variant(int32_t(1)));
  EXPECT_EQ(notices.Count(kNodeTimingHint), 1);
}

TEST_F(NodeObjects, AChangeFromAWorkerStaysPendingUntilAReleaseHere) {
  DispatchPtr node = ObjectOf(image);
  // The put runs wholly on the worker and join waits for it, so the checks below do not race with
  // it. The flag is set at once, while the notice stays behind.
  std::thread worker([&] { Put(node.Get(), "CompositeTransform", Variant(int32_t(1))); });
  worker.join();
  EXPECT_TRUE(image->GetPrimitive()->compositeTransform);
  EXPECT_EQ(notices.Count(kNodeChangedHint), 0);
  // No hold was taken before this release. Releasing at a count of zero still hands out the notice
  // that is pending.
  Call(node.Get(), "SuppressUpdates", {Variant::Bool(false)});
  EXPECT_EQ(notices.Count(kNodeChangedHint), 1);
  // A script's True (-1) is not 1.
  Put(node.Get(), "CompositeTransform", Variant::Bool(true));
  // True arrives as -1, which the member does not take for 1, so the put switches off the flag
  // that the worker had switched on.
  EXPECT_FALSE(image->GetPrimitive()->compositeTransform);
}

TEST_F(NodeObjects, GroupVisibilityAndTheControlObjectsHold) {
  DispatchPtr node = ObjectOf(group);
  EXPECT_NE(Get(node.Get(), "Visible").BoolValue(), VARIANT_FALSE);
  // A put on the group is passed on to the children, as the loop below finds each of them
  // inactive.
  Put(node.Get(), "Visible", Variant::Bool(false));
  for (CNode* child = group->GetNextChild(nullptr); child; child = group->GetNextChild(child))
    EXPECT_FALSE(child->GetPrimitive()->IsActive()) << child->GetName();
  EXPECT_EQ(Get(node.Get(), "Visible").BoolValue(), VARIANT_FALSE);
  // One active child is enough for the group to read as visible again, though the other two stay
  // hidden. The group's answer is worked out from its children and is not the last value put.
  group->GetNextChild(nullptr)->GetPrimitive()->SetActive(true, false);
  EXPECT_NE(Get(node.Get(), "Visible").BoolValue(), VARIANT_FALSE);
  // A control object never holds its last frame through a put of True.
  CNode* control = Add(new TypedElement(TypeLoop, KindControl), "Loop");
  // Cleared first, so that a put of True that did get through would show.
  control->SetHoldLastFrame(false);
  DispatchPtr loop = ObjectOf(control);
  Put(loop.Get(), "HoldLastFrame", Variant::Bool(true));
  EXPECT_FALSE(control->IsHoldingLastFrame());
  Put(node.Get(), "HoldLastFrame", Variant::Bool(false));
  EXPECT_FALSE(group->IsHoldingLastFrame());
}

TEST_F(NodeObjects, ChildrenWalkByIndexNameAndObject) {
  DispatchPtr node = ObjectOf(group);
  EXPECT_EQ(Get(node.Get(), "ChildCount").I4(), 3);
  struct Case {
    const char* member;
    Variant argument;
    const char* child;
  };
  const Case cases[] = {
      {"GetChild", Variant(int32_t(-5)), "Child A"}, {"GetChild", Variant(int32_t(2)), "Child C"},
      {"GetChild", Variant(int32_t(3)), "Nothing"},  {"Child", Variant(), "Child A"},
      {"Child", Variant::Missing(), "Child A"},      {"Child", Variant::Integer(VT_I2, 1), "Child B"},
      {"Child", Variant(int32_t(-1)), "Nothing"},    {"Child", Variant(int32_t(3)), "Nothing"},
      {"Child", Variant("child b"), "Child B"},      {"Child", Variant("Nobody"), "Nothing"},
      {"Child", Variant(1.0), "Nothing"},
  };
  // GetChild and Child differ below zero: GetChild(-5) gives the first child, Child(-1) gives
  // Nothing. Child also takes an empty or missing argument as the first child, a 16-bit integer as
  // an index and a text as a name in any case, but a floating-point 1.0 finds nothing.
  for (const Case& c : cases) EXPECT_EQ(NameOf(Get(node.Get(), c.member, {c.argument})), c.child) << c.member;
  // Child(previous) walks on; the last child gives Nothing.
  std::vector<std::string> walked;
  Variant at = Get(node.Get(), "Child", {Variant()});
  // Each object found is the argument for the next call, and Nothing after the last child is what
  // ends the loop.
  while (at.DispatchValue() != nullptr) {
    walked.push_back(NameOf(at));
    at = Get(node.Get(), "Child", {at});
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"Child A", "Child B", "Child C"}));
  Variant child = Get(node.Get(), "GetChild", {Variant(int32_t(0))});
  EXPECT_TRUE(Get(child.DispatchValue(), "IsInGroup").BoolValue());
  EXPECT_EQ(Get(Get(child.DispatchValue(), "GetGroup").DispatchValue(), "Type").I4(), kPlainElementKind);
}

TEST_F(NodeObjects, TextWindowMembers) {
  DispatchPtr text = ObjectOf(textNode);
  DispatchPtr picture = ObjectOf(image);
  EXPECT_EQ(Get(text.Get(), "Style").I4(), CWindow2D::kText);
  EXPECT_EQ(Get(picture.Get(), "Style").I4(), -1);
  EXPECT_EQ(Get(text.Get(), "TypeString").Str(), "Text Window");
  // Neither crawl nor roll: -1, and a put changes nothing.
  EXPECT_EQ(Get(text.Get(), "ScrollDirection").IntValue(), -1);
  // The kind and direction are set directly on the window, so the reads that follow show the
  // object asking the window each time and keeping no copy.
  window->m_nKind = CWindow2D::kRoll;
  window->m_nRollDirection = 0;
  EXPECT_EQ(Get(text.Get(), "ScrollDirection").IntValue(), 0);
  // Directions 0 and 1 are accepted. 2 is ignored without an error, so the direction stays 0 until
  // the put of 1.
  Put(text.Get(), "ScrollDirection", Variant::Integer(VT_I2, 2));
  EXPECT_EQ(window->m_nRollDirection, 0);
  Put(text.Get(), "ScrollDirection", Variant::Integer(VT_I2, 1));
  EXPECT_EQ(window->m_nRollDirection, 1);
  EXPECT_EQ(Get(text.Get(), "TypeString").Str(), "Roll Window");
  EXPECT_DOUBLE_EQ(Get(picture.Get(), "Rate").R8(), -1.0);
  window->m_nKind = CWindow2D::kText;
  // The rectangle: the window's, left + 1, right - 2, bottom - 2; the element object's right and
  // bottom one less.
  window->m_rcFrame = RECT{10, 20, 110, 70};
  // Entries 2 and 3 are the frame's own width and height, 110 - 10 = 100 and 70 - 20 = 50. The
  // node's rectangle is then 10 + 1, 20, 110 - 2, 70 - 2, and the element's is 10, 20, 110 - 1, 70
  // - 1.
  window->m_ClipBox[2] = 100;
  window->m_ClipBox[3] = 50;
  auto rect = [](const Variant& object) {
    // An object of another class, or none, gives an empty list, so the comparison fails with a
    // message where a bad pointer would crash the test.
    auto* r = dynamic_cast<CRectProxy*>(object.DispatchValue());
    return r ? std::vector<int32_t>{r->Left(), r->Top(), r->Right(), r->Bottom()} : std::vector<int32_t>{};
  };
  EXPECT_EQ(rect(Get(text.Get(), "Rect")), (std::vector<int32_t>{11, 20, 108, 68}));
  Variant element = Get(text.Get(), "Element", {Variant(int32_t(-1))});
  EXPECT_EQ(rect(Get(element.DispatchValue(), "Rect")), (std::vector<int32_t>{10, 20, 109, 69}));
  // An empty display rectangle changes nothing.
  const RECT before = window->m_rcWindow;
  // Left and right are both 5, so the width is 0 although the height is 35. One empty side is
  // enough for the put to be ignored.
  Put(text.Get(), "DisplayRect", Variant::AttachDispatch(new CRectProxy(5, 5, 5, 40)));
  EXPECT_EQ(window->m_rcWindow.right, before.right);
}

TEST_F(NodeObjects, SurfacesAndPositionsOfTheElementKinds) {
  struct Case {
    CNode* node;
    const char* names;
  };
  // Each name is followed by "?", the last one too, so a reader that splits there gets an empty
  // piece at the end. An element without surfaces answers with a sentence in the same form and not
  // with an empty text.
  for (const Case& c : {Case{camera, "No Valid Surfaces?"}, Case{image, "Face?"},
                        Case{model, "Surface0?Surface1?"}}) {
    EXPECT_EQ(Get(ObjectOf(c.node).Get(), "SurfaceNames").Str(), c.names) << c.node->GetName();
  }
  DispatchPtr node = ObjectOf(image);
  EXPECT_GE(Get(node.Get(), "XPosition").I4(), 0);
  // A node that starts after frame 0 has no values there.
  image->SetInFrame(10, false);
  EXPECT_EQ(Get(node.Get(), "XPosition").I4(), -1);
  EXPECT_EQ(Get(node.Get(), "YPosition").I4(), -1);
  Variant x(int32_t(7)), y(int32_t(7));
  // The outputs start at 7, so the check after this shows that an answer of False leaves the
  // caller's x alone.
  EXPECT_FALSE(Get(node.Get(), "Position", {Variant::RefTo(&x), Variant::RefTo(&y)}).BoolValue());
  EXPECT_EQ(x.I4(), 7);
  // Without a node: neutral values.
  DispatchPtr none = DispatchPtr::Attach(new CNodeProxy());
  // An object that never had a node answers quietly, with 0 here and not the -1 of a node without
  // values at frame 0. An object whose node was deleted raises "Invalid Node" instead.
  EXPECT_EQ(Get(none.Get(), "XPosition").I4(), 0);
  EXPECT_EQ(Get(none.Get(), "Id").I4(), -1);
  EXPECT_EQ(Get(none.Get(), "Name").Str(), "");
  EXPECT_EQ(Get(none.Get(), "Element", {Variant(int32_t(-1))}).DispatchValue(), nullptr);
}

TEST_F(NodeObjects, ElementObjectsByTypeAndIndex) {
  // Two text regions (the free text and one template field), one bound picture, two rows.
  CVelmar2dCGDLObject& list = window->Engine().DLObject();
  list.AddText("One\rTwo");
  ASSERT_GE(list.AddTemplate(RECT{0, 0, 50, 20}, 1), 0);
  list.SetActiveTemplate(0);
  ASSERT_EQ(list.Elements().GetNumberOfTextRegions(), 2);
  // Asked from the engine and not written down, so the expected count and the index just past the
  // last row follow the layout.
  const int32_t rows = list.RowCount();
  ASSERT_GE(rows, 1);
  auto bound = std::make_shared<C2DObjectPrimitive>();
  auto words = std::make_unique<CEmbeddedObjectWords>();
  words->object = bound;
  words->kind = CEmbeddedObjectWords::kImage;
  // The table takes over the words record, while the picture itself is shared with the local
  // pointer.
  window->m_ObjectTable.Add(7, std::move(words));
  // One template, one picture and the rows. The free text is a region too but is not counted.
  EXPECT_EQ(Get(ObjectOf(textNode).Get(), "ElementCount").I4(), 1 + 1 + rows);

  struct Case {
    CNode* node;
    int32_t index;
    int32_t kind;  // -1: Nothing
  };
  // Index -1 stands for the element as a whole. In the text window the templates come first, then
  // the bound pictures, then the rows: 0 is the template, 1 the picture, 2 the first row and 2 +
  // rows is past the end. The image has no parts and answers with itself for 0 as well.
  const Case cases[] = {
      {textNode, -1, kPlainElementKind},   {textNode, 0, kTemplateElementKind}, {textNode, 1, kImageElementKind},
      {textNode, 2, kRowElementKind},      {textNode, 2 + rows, -1},            {textNode, -2, -1},
      {image, -1, kImageElementKind},      {image, 0, kImageElementKind},       {group, -1, kPlainElementKind},
      {model, -1, kThreeDObjectElementKind}, {model, 1, kThreeDObjectElementKind}, {model, 2, -1},
      {camera, -1, kPlainElementKind},
  };
  for (const Case& c : cases) {
    Variant element = Get(ObjectOf(c.node).Get(), "Element", {Variant(c.index)});
    if (c.kind < 0) {
      EXPECT_EQ(element.DispatchValue(), nullptr) << c.node->GetName() << " " << c.index;
    } else {
      ASSERT_NE(element.DispatchValue(), nullptr) << c.node->GetName() << " " << c.index;
      EXPECT_EQ(Get(element.DispatchValue(), "Type").I4(), c.kind) << c.node->GetName() << " " << c.index;
    }
  }
  // A registered maker takes its class over.
  SetElementObjectMaker(ElementObjectClass::Row, [](const ElementChoice& choice) -> IDispatch* {
    // The row is added to 100 so the test can tell which one the maker was given. Element 3 comes
    // after one template and one picture, so it is row 3 - 2 = 1 and its type reads 101.
    return new CElementProxy(100 + choice.row, choice.element, choice.nodeObject);
  });
  EXPECT_EQ(Get(Get(ObjectOf(textNode).Get(), "Element", {Variant(int32_t(3))}).DispatchValue(), "Type").I4(), 101);
  // Gives the class back to the built-in object. TearDown has no such call, so the test has to do
  // it.
  SetElementObjectMaker(ElementObjectClass::Row, nullptr);
}

TEST_F(NodeObjects, CommonElementMembers) {
  DispatchPtr node = ObjectOf(image);
  Variant element = Get(node.Get(), "Element", {Variant(int32_t(-1))});
  // A borrowed pointer: the variant above holds the reference and must stay in scope for as long
  // as this is used.
  IDispatch* e = element.DispatchValue();
  ASSERT_NE(e, nullptr);
  // A 2D image element's object answers a new node object over the element's own node.
  Variant nodeOfElement = Get(e, "Node");
  ASSERT_NE(AsNodeProxy(nodeOfElement.DispatchValue()), nullptr);
  EXPECT_EQ(AsNodeProxy(nodeOfElement.DispatchValue())->PeekNode(), image);
  EXPECT_EQ(Get(e, "Name").Str(), "Image");
  // Name came from the node, but UniqueID reads the primitive's own name, so the two can differ
  // for one element.
  image->GetPrimitive()->SetName("{0A1B}");
  EXPECT_EQ(Get(e, "UniqueID").Str(), "{0A1B}");
  auto* clip = dynamic_cast<CElementProxy*>(e);
  // With no clipping set, the left and right limits are the ends of the integer range.
  int32_t r[4];
  clip->GetClipRect(r);
  EXPECT_EQ(r[0], INT32_MIN);
  EXPECT_EQ(r[2], INT32_MAX);

  // Mask layers: 0..7, the current layer again toggles nothing, soft mask holds the layer.
  auto* picture = static_cast<C2DObjectPrimitive*>(image->GetPrimitive());
  EXPECT_EQ(Get(e, "MaskToLayer").I4(), 0);
  struct Step {
    int32_t put, layer;
  };
  // 8 and -1 are the first values outside 0 to 7. They are put while the layer is 3, so an ignored
  // put can be told from one that falls back to 0.
  for (const Step& s : {Step{3, 3}, Step{3, 3}, Step{8, 3}, Step{-1, 3}, Step{5, 5}, Step{0, 0}}) {
    Put(e, "MaskToLayer", Variant(s.put));
    EXPECT_EQ(Get(e, "MaskToLayer").I4(), s.layer) << s.put;
  }
  EXPECT_TRUE(Call(e, "SetMaskOptions", {Variant::Bool(true), Variant::Bool(true), Variant::Bool(false),
                                         Variant::Bool(true)}).first.BoolValue());
  EXPECT_EQ(picture->softMask, 1);
  // Soft mask is on now, so a layer that would otherwise be valid is ignored and the layer stays
  // 0.
  Put(e, "MaskToLayer", Variant(int32_t(2)));
  EXPECT_EQ(Get(e, "MaskToLayer").I4(), 0);
  Variant masks[4];
  // The four answers come back through references, in the order in which SetMaskOptions took them.
  EXPECT_TRUE(Call(e, "GetMaskOptions", {Variant::RefTo(&masks[0]), Variant::RefTo(&masks[1]), Variant::RefTo(&masks[2]),
                                         Variant::RefTo(&masks[3])}).first.BoolValue());
  EXPECT_NE(masks[0].BoolValue(), VARIANT_FALSE);
  EXPECT_NE(masks[1].BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(masks[2].BoolValue(), VARIANT_FALSE);
  EXPECT_NE(masks[3].BoolValue(), VARIANT_FALSE);
  // Not an image element: False.
  Variant other = Get(ObjectOf(camera).Get(), "Element", {Variant(int32_t(-1))});
  EXPECT_FALSE(Call(other.DispatchValue(), "SetMaskOptions", {Variant::Bool(true), Variant::Bool(false),
                                                             Variant::Bool(false), Variant::Bool(false)})
                   .first.BoolValue());

  // External update switches remote update on too.
  Put(e, "ExternalUpdateEnable", Variant::Bool(true));
  EXPECT_NE(Get(e, "ZltUpdateEnable").BoolValue(), VARIANT_FALSE);
}

TEST_F(NodeObjects, MovesSetKeysAtTheFrame) {
  DispatchPtr node = ObjectOf(image);
  Variant element = Get(node.Get(), "Element", {Variant(int32_t(-1))});
  IDispatch* e = element.DispatchValue();
  // Absolute: keys of both positions at the frame.
  EXPECT_TRUE(Call(e, "Move", {Variant(int32_t(120)), Variant(int32_t(30)), Variant(int32_t(20)), Variant::Bool(false)})
                  .first.BoolValue());
  double x = 0, y = 0;
  ASSERT_TRUE(image->GetKeyAt(XPosition, 20, &x, nullptr));
  ASSERT_TRUE(image->GetKeyAt(YPosition, 20, &y, nullptr));
  EXPECT_GT(x, 0.0);  // right of the centre
  EXPECT_GT(y, 0.0);  // above it
  // Relative: the node moves, the answer is False.
  EXPECT_FALSE(Call(e, "Move", {Variant(int32_t(10)), Variant(int32_t(0)), Variant(int32_t(20)), Variant::Bool(true)})
                   .first.BoolValue());
  // The answer of a relative move says nothing about success, so the key is read again: the shift
  // of 10 to the right must have raised the value at frame 20.
  double moved = 0;
  ASSERT_TRUE(image->GetKeyAt(XPosition, 20, &moved, nullptr));
  EXPECT_GT(moved, x);
}

TEST_F(NodeObjects, ObjectsOfADeletedNodeRaiseInvalidItems) {
  // Taken before the first object is made, so the count at the end must come back to exactly this
  // number.
  const int32_t before = CNodeProxy::LiveCount();
  DispatchPtr node = ObjectOf(camera);
  Variant element = Get(node.Get(), "Element", {Variant(int32_t(-1))});
  DispatchPtr scene = DispatchPtr::Attach(graph->GetProxy(nullptr));
  // Fetched before the deletion, so the test holds three objects of the camera: the node's own,
  // the element object and a separate one made by the scene object.
  Variant sceneNode = Get(scene.Get(), "Node", {Variant(int32_t(4))});
  ASSERT_EQ(NameOf(sceneNode), "Camera");
  Call(node.Get(), "Delete", {});
  EXPECT_EQ(notices.Count(kNodeRemovedHint), 1);
  EXPECT_EQ(graph->FindNodeByName("Camera"), nullptr);
  // Both node objects raise "Invalid Node", whether the node or the scene made them. The element
  // object raises its own text, "Invalid Item".
  EXPECT_EQ(Call(node.Get(), "Name", {}, DISPATCH_PROPERTYGET).second, "Invalid Node");
  EXPECT_EQ(Call(sceneNode.DispatchValue(), "InTime", {}, DISPATCH_PROPERTYGET).second, "Invalid Node");
  EXPECT_EQ(Call(element.DispatchValue(), "Name", {}, DISPATCH_PROPERTYGET).second, "Invalid Item");
  EXPECT_EQ(Call(element.DispatchValue(), "MaskToLayer", {}, DISPATCH_PROPERTYGET).second, "Invalid Item");
  // The element object still answers what needs neither.
  EXPECT_EQ(Get(element.DispatchValue(), "Type").I4(), kPlainElementKind);
  // The node let its own object go; the last holders free theirs.
  node = DispatchPtr();
  element = Variant();
  sceneNode = Variant();
  // The scene object is still held here, so the count can match only if it keeps no node object of
  // its own.
  EXPECT_EQ(CNodeProxy::LiveCount(), before);
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// The font object of a text window's node works on the window's own style; once the node is deleted
// its members raise "Invalid Item". Other elements hand out the document's current style.
TEST_F(NodeObjects, FontOfATextWindowActsOnTheWindowsStyle) {
  DispatchPtr node = ObjectOf(textNode);
  Variant font = Get(node.Get(), "Font", {});
  ASSERT_NE(font.DispatchValue(), nullptr);
  // Written through to the window at once, with no need to put the font object back on the node.
  EXPECT_EQ(Call(font.DispatchValue(), "Leading", {Variant(int32_t(17))}, DISPATCH_PROPERTYPUT).second, "ok");
  EXPECT_EQ(window->WindowEffects().m_Leading, 17);
  // The other direction: a change made on the window shows in the object handed out earlier, so
  // that object holds no copy of the style.
  window->WindowEffects().m_Kerning = 5;
  EXPECT_EQ(Get(font.DispatchValue(), "Kerning", {}).IntValue(), 5);

  // A font object put on the node gives the window that style.
  LOGFONTA other = window->WindowFont();
  EFFPAR otherEffects = window->WindowEffects();
  otherEffects.m_Leading = 3;
  // Built from local copies of the style, so the window's leading stays at 17 until the object is
  // put on the node, which makes it 3.
  DispatchPtr copy = DispatchPtr::Attach(new CFontProxy(other, otherEffects));
  EXPECT_EQ(Call(node.Get(), "Font", {Variant::Dispatch(copy.Get())}, DISPATCH_PROPERTYPUT).second, "ok");
  EXPECT_EQ(window->WindowEffects().m_Leading, 3);
  EXPECT_EQ(window->WindowEffects().m_AutomationMarker, 0);

  // Another element's node is selected and hands out the document's current style.
  DispatchPtr imageNode = ObjectOf(image);
  // Reading Font on a node that is no text window has a side effect: it makes the node the
  // document's current one.
  Variant imageFont = Get(imageNode.Get(), "Font", {});
  ASSERT_NE(imageFont.DispatchValue(), nullptr);
  EXPECT_EQ(document->GetCurrentNode(), image);
  document->GetStyleEffects().m_Kerning = 4;
  EXPECT_EQ(Get(imageFont.DispatchValue(), "Kerning", {}).IntValue(), 4);

  Call(node.Get(), "Delete", {});
  // The font object is still held and outlives the node. It raises an error here and does not
  // reach for the deleted window's style.
  EXPECT_EQ(Call(font.DispatchValue(), "Kerning", {}, DISPATCH_PROPERTYGET).second, "Invalid Item");
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// The template text object reads a region's rows joined with CR, trimmed by Text and not by
// TextNoTrim; a removed region gives the neutral answers.
TEST_F(NodeObjects, TemplateTextReadsAndReplacesARegion) {
  CMyElementOL& elements = window->Engine().DLObject().Elements();
  const int index = elements.AddRegion(RECT{0, 0, 60, 60}, 1);
  ASSERT_GE(index, 0);
  // A blank at each end and a CR inside: Text drops the blanks and keeps the CR, since trimming
  // works on the ends of the joined text and not row by row.
  elements.GetTextRegionPtr(index)->SetText(u" ab\rcd ");
  DispatchPtr text = DispatchPtr::Attach(new CTemplateTextProxy(window, index));
  EXPECT_EQ(Get(text.Get(), "Text", {}).Str(), "ab\rcd");
  EXPECT_EQ(Get(text.Get(), "TextNoTrim", {}).Str(), " ab\rcd ");
  EXPECT_FALSE(Get(text.Get(), "IsUnicode", {}).BoolValue());
  // The region's element object of the window's node hands out the same text.
  ASSERT_GE(index, 1);
  DispatchPtr node = ObjectOf(textNode);
  // Region 0 is the window's free text, which has no element index of its own, so region n is
  // element n - 1.
  Variant element = Get(node.Get(), "Element", {Variant(int32_t(index - 1))});
  ASSERT_NE(element.DispatchValue(), nullptr);
  Variant viaElement = Get(element.DispatchValue(), "Text", {});
  ASSERT_NE(viaElement.DispatchValue(), nullptr);
  EXPECT_EQ(Get(viaElement.DispatchValue(), "Text", {}).Str(), "ab\rcd");
  // The put replaces the whole region: both old rows and the blanks are gone, as the region itself
  // shows.
  EXPECT_EQ(Call(text.Get(), "Text", {Variant("xy")}, DISPATCH_PROPERTYPUT).second, "ok");
  EXPECT_EQ(Utf16ToUtf8(elements.GetTextRegionPtr(index)->GetText()), "xy");
  Variant font = Get(text.Get(), "Font", {});
  EXPECT_NE(font.DispatchValue(), nullptr);

  elements.RemoveRegion(index);
  // The two objects answer differently once the region is gone: the text object gives an empty
  // text, while the font object taken from it raises an error.
  EXPECT_EQ(Get(text.Get(), "Text", {}).Str(), "");
  EXPECT_EQ(Call(font.DispatchValue(), "Kerning", {}, DISPATCH_PROPERTYGET).second, "Invalid Item");
}

}  // namespace
}  // namespace kesto::canvas_testing
