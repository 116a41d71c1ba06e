// The key-frame list and entry objects, the animation-state object, the playback-event object and the
// transition and transform objects over a small scene on a memory channel (headless GL): list order
// and values, the length rules of AddMany, the interpolation read back, the refused deletions, copied
// entries and states, event moves and the SetParam table against a GPI manager with configured pins,
// the four event members, GPI binding, renaming, and objects that outlive their scene or node.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/EventProxy.h"
#include "automation/KeyFramesProxy.h"
#include "automation/NodeProxy.h"
#include "automation/ObjectMakers.h"
#include "automation/SceneProxy.h"
#include "automation/TransitionProxy.h"
#include "canvas/tests/CanvasFixture.h"
#include "animation/GpiPin.h"
#include "control/tests/GpiFixture.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/TransformEvent.h"

namespace kesto::canvas_testing {
namespace {

// A bare primitive whose only content is its type and kind, enough for a node to carry keys and
// transitions without geometry to load or draw.
class BoxElement : public CPrimitive {
public:
  BoxElement() {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
};

// Makes event primitives only. The other kinds come back null, so a test on this fixture cannot
// rely on cameras, lights, loop or pause objects. The factory keeps no pointer to what it makes.
class EventsFactory : public ISceneObjectFactory {
public:
  CPrimitive* CreateCamera(bool) override { return nullptr; }
  CPrimitive* CreateLight(int32_t) override { return nullptr; }
  CPrimitive* CreateLoopObject() override { return nullptr; }
  CPrimitive* CreatePauseObject() override { return nullptr; }
  CPrimitive* CreateEventObject() override { return new CEventPrimitive(); }
};

// The channel's main frame: only its GPI manager matters here.
class GpiMainFrame : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override { return 0; }
  bool GetCanvasResolution(SceneRaster*) const override { return false; }
  IGpiManager* GetGpiManager() const override { return gpi; }
  // Borrowed from the fixture's gpi member, and null until MakeGpi sets it, so tests that skip
  // MakeGpi run without a GPI manager.
  IGpiManager* gpi = nullptr;
};

// Stands in for a timeline view and records the hint of each update in order of arrival. Tests
// take a count before a step and compare afterwards, so notices from earlier steps do not disturb
// them.
class Notices : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::SceneTree; }
  void OnUpdate(ITimelineView*, uint32_t hint, void*) override { hints.push_back(hint); }
  // Compares the whole 32-bit hint. A hint that carries a part number in its upper half is
  // therefore not counted under the plain hint.
  int Count(uint32_t hint) const {
    int n = 0;
    // The comparison binds tighter than +=, so each match adds 1 and each mismatch 0.
    for (uint32_t h : hints) n += h == hint;
    return n;
  }
  std::vector<uint32_t> hints;
};

// Builds a one-scene canvas with two nodes and an active Default transition, and drives it by
// member name through IDispatch as a script would. Tests act through the objects and then check
// the engine's own structures, or the other way round.
class AutomationVI : public CanvasFixture {
protected:
  // The makers and the factory go in before the scene is built and its objects are requested. What
  // is installed here is global state, so TearDown has to withdraw it or it would leak into the
  // next test.
  void SetUp() override {
    CanvasFixture::SetUp();
    CreateCanvas();
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();
    CTransitionProxy::InstallMaker();
    SetSceneObjectFactory(&factory);
    InstallPlaybackEvents(true);
    ChannelServices::SetApplicationMainFrame(&mainFrame);

    // Held by raw pointer: once the scene is put on the canvas the channel's canvas owns it, so
    // the fixture must not delete it.
    graph = new CSceneGraph(false, document.get());
    graph->SetName("Small");
    const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("Small");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());
    box = Add("Box");
    other = Add("Other");
    memory->PutSceneOnCanvas(record, "", false);
    ASSERT_EQ(document->GetSceneGraph(), graph);
    // Default has to exist and be active before the tests set keys directly on a node, because
    // those keys are expected on the active transition.
    graph->GetTransformEvent("Default", true, false);
    graph->ActivateTransition("Default", false);
    // Registered after the scene is built, so the recorded hints start with what the test itself
    // does. The document holds the address of a fixture member, hence the removal in TearDown.
    document->AddView(&notices);
    // Attach takes over the reference that GetProxy returns without adding one. Object shows the
    // counterpart, where AddRef is needed first.
    scene = DispatchPtr::Attach(graph->GetProxy(nullptr));
    ASSERT_TRUE(scene);
  }

  // Drops the scene object while its scene still exists, then undoes the global installations, and
  // leaves the canvas itself to the base class at the end.
  void TearDown() override {
    scene = DispatchPtr();
    document->RemoveView(&notices);
    // Must come before gpi.reset(): mainFrame.gpi is not cleared and would otherwise be reachable
    // through the services after its manager is gone.
    ChannelServices::SetApplicationMainFrame(nullptr);
    InstallPlaybackEvents(false);
    SetSceneObjectFactory(nullptr);
    CTransitionProxy::RemoveMaker();
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    RepointCanvasObjects(nullptr);
    gpi.reset();
    CanvasFixture::TearDown();
  }

  // Appends a node around a fresh BoxElement to the scene. The graph receives the raw pointers,
  // and the returned pointer is only for looking at the node.
  CNode* Add(const char* name) {
    auto* node = new CNode(new BoxElement(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    // Sets the last frame to 59, the limit many tests lean on: a key at 59 or below fits, while 60
    // and 70 are refused as past the end.
    node->SetOutFrame(59, false, false);
    return node;
  }

  // A GPI manager made as the program makes it, on the generic bank: 1-16 inputs, 17-24 outputs.
  void MakeGpi() {
    // Both the board switch and the bank layout must be set before the manager is constructed and
    // created, since they describe the hardware it is to find.
    gpiHost.withBoards = false;
    ::kesto::testing::GpiSettingsFolder::SetBanks("8+8+8");
    gpi = std::make_unique<CDialogSabrGpioMgr>(&gpiHost, -1);
    ASSERT_TRUE(gpi->Create(&gpiHub));
    // The hub is in CallerPumps mode, so messages posted during Create wait until this call.
    // Without it the manager would be used before they were handled.
    gpiHub.PumpMessages();
    mainFrame.gpi = gpi.get();
    // Checks the route the code under test takes, from the channel through the main frame to the
    // manager, and not just that the manager exists.
    ASSERT_EQ(graph->GetChannel()->GetGpiManager(), gpi.get());
  }

  // Invokes a member by name and turns the result into a value and an outcome text, so that tests
  // can compare failures as strings. The default flags cover methods and property reads alike;
  // property writes pass their own flag.
  static std::pair<Variant, std::string> Call(IDispatch* object, const char* name, std::vector<Variant> args = {},
                                              WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    Variant result;
    ExcepInfo error;
    const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
    // Only a raised exception carries a description, such as "Invalid Item". The value is empty on
    // this path, so callers must look at the outcome first.
    if (hr == DISP_E_EXCEPTION) return {Variant(), error.description};
    // Other failures give the signed decimal code: DISP_E_UNKNOWNNAME, 0x80020006, becomes "hr
    // -2147352570". S_FALSE would also land here, as "hr 1".
    if (hr != S_OK) return {Variant(), "hr " + std::to_string(hr)};
    return {result, "ok"};
  }
  // For calls that must succeed. A failure is recorded with the member's name but does not stop
  // the test, and the caller goes on with an empty Variant.
  static Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    auto [value, outcome] = Call(object, name, std::move(args));
    EXPECT_EQ(outcome, "ok") << name;
    return value;
  }
  static void Put(IDispatch* object, const char* name, Variant value) {
    auto [result, outcome] = Call(object, name, {std::move(value)}, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(outcome, "ok") << name;
  }
  // Takes over the reference a member handed out.
  static DispatchPtr Object(const Variant& value) {
    IDispatch* object = value.DispatchValue();
    // The Variant keeps its own reference and gives it up when it is destroyed, often at the end
    // of the calling expression. The extra reference lets the returned pointer live on; a null
    // value gives an empty pointer.
    if (object) object->AddRef();
    return DispatchPtr::Attach(object);
  }
  static int32_t I4(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    return Get(object, name, std::move(args)).I4();
  }
  static bool Bool(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    // Anything other than VARIANT_FALSE counts as true, so the helper does not depend on the
    // member answering exactly -1.
    return Get(object, name, std::move(args)).BoolValue() != VARIANT_FALSE;
  }
  // Packs the numbers as an array of Variants, the form AddMany is given. An empty vector gives an
  // empty array, which is different from a missing argument.
  static Variant Ints(const std::vector<int32_t>& values) {
    std::vector<Variant> items;
    for (int32_t v : values) items.emplace_back(v);
    return VariantArray(items);
  }
  static Variant Doubles(const std::vector<double>& values) {
    std::vector<Variant> items;
    for (double v : values) items.emplace_back(v);
    return VariantArray(items);
  }

  DispatchPtr NodeObject(CNode* node) { return DispatchPtr::Attach(node->GetProxy(nullptr)); }
  // The temporary node object lives until the end of the expression, long enough for the call.
  // Each use makes a new list, which is how tests see the keys as they are now.
  DispatchPtr KeyFrames(CNode* node) { return Object(Get(NodeObject(node).Get(), "KeyFrames")); }
  DispatchPtr Transition(const char* name) {
    // The true lets the scene make the transition when it is not there yet; tests get "Other",
    // "Extra" and "Short" this way without creating them first.
    return Object(Get(scene.Get(), "Transition", {Variant(name), Variant::Bool(true)}));
  }

  // A plain copy of one entry, so that a test can still compare values after the list or the keys
  // behind it have changed.
  struct Entry {
    int32_t frame, attribute, interpolation;
    double value;
  };
  // Reads the list purely through its automation members. Count is taken once at the start, so the
  // list must not be changed meanwhile.
  static std::vector<Entry> Entries(IDispatch* list) {
    std::vector<Entry> entries;
    const int32_t count = I4(list, "Count");
    for (int32_t i = 0; i < count; ++i) {
      DispatchPtr entry = Object(Get(list, "KeyFrame", {Variant(i)}));
      // A missing entry ends the walk early. The result is then shorter than Count, which the
      // ordering test checks for.
      if (!entry) break;
      entries.push_back({I4(entry.Get(), "Frame"), I4(entry.Get(), "Attribute"), I4(entry.Get(), "Interpolation"),
                         Get(entry.Get(), "Value").R8()});
    }
    return entries;
  }

  EventsFactory factory;
  GpiMainFrame mainFrame;
  // Declared ahead of gpiHost, which is built on it, and of gpi, which uses both. Members are
  // destroyed in reverse, so the hub goes last of the three.
  QueueMessageHub gpiHub{QueueMessageHub::Mode::CallerPumps};
  ::kesto::testing::ProgramHost gpiHost{gpiHub};
  ::kesto::testing::Emulator emulator;
  std::unique_ptr<CDialogSabrGpioMgr> gpi;
  CSceneGraph* graph = nullptr;  // owned by the channel's canvas
  CNode* box = nullptr;
  CNode* other = nullptr;
  Notices notices;
  DispatchPtr scene;
};

// ---- key frames ----

TEST_F(AutomationVI, TheListIsOrderedByFrameThenParameterWithEvaluatedValuesAndStaysAsMade) {
  // Y is set before X on the same frame, so a list that merely kept the order of insertion would
  // fail the checks below.
  ASSERT_TRUE(box->SetKey(YPosition, 10, -2.0, ModeLinear, true));
  ASSERT_TRUE(box->SetKey(XPosition, 10, 1.5, ModeHold, true));
  ASSERT_TRUE(box->SetKey(XPosition, 20, 4.0, ModeSmooth, true));
  DispatchPtr list = KeyFrames(box);
  EXPECT_TRUE(Bool(list.Get(), "IsOnActiveTransition"));
  const std::vector<Entry> entries = Entries(list.Get());
  ASSERT_EQ(int32_t(entries.size()), I4(list.Get(), "Count"));
  for (size_t i = 1; i < entries.size(); ++i) {
    // Pairs compare by frame first and by attribute on a tie. Strictly less also rules out a frame
    // and attribute listed twice.
    EXPECT_TRUE(std::pair(entries[i - 1].frame, entries[i - 1].attribute) < std::pair(entries[i].frame, entries[i].attribute))
        << "entry " << i;
  }
  std::vector<Entry> atTen;
  for (const Entry& e : entries) {
    if (e.frame == 10) atTen.push_back(e);
    double value = 0.0;
    // Asks the node to evaluate the parameter at the entry's own frame, so entries the test did
    // not set are checked as well as the three it did.
    ASSERT_TRUE(box->GetParamValue(e.attribute, &value, e.frame, 0));
    EXPECT_DOUBLE_EQ(e.value, value) << e.frame << "/" << e.attribute;
  }
  ASSERT_EQ(atTen.size(), 2u);
  EXPECT_EQ(atTen[0].attribute, XPosition);
  EXPECT_EQ(atTen[0].interpolation, ModeHold);
  EXPECT_DOUBLE_EQ(atTen[0].value, 1.5);
  EXPECT_EQ(atTen[1].attribute, YPosition);
  EXPECT_EQ(atTen[1].interpolation, ModeLinear);
  EXPECT_DOUBLE_EQ(atTen[1].value, -2.0);

  // The list is not refreshed: a deleted track shows only in a new list.
  const int32_t before = I4(list.Get(), "Count");
  // Counts each Y entry, including those the list held besides the key at frame 10. DeleteTrack
  // must remove that whole number, which the new list's count shows.
  int32_t yKeys = 0;
  for (const Entry& e : entries) yKeys += e.attribute == YPosition;
  EXPECT_TRUE(Bool(list.Get(), "DeleteTrack", {Variant(int32_t(YPosition))}));
  EXPECT_EQ(I4(list.Get(), "Count"), before);
  EXPECT_EQ(I4(KeyFrames(box).Get(), "Count"), before - yKeys);

  // The value by reference, only for a key exactly at the frame.
  Variant value(0.0);
  // Starts at 0.0 so that the 4.0 read afterwards can only have come through the reference. The
  // Boolean answer says whether a key was found.
  EXPECT_TRUE(Bool(list.Get(), "GetKeyFrameValue", {Variant(int32_t(20)), Variant(int32_t(XPosition)), Variant::RefTo(&value)}));
  EXPECT_DOUBLE_EQ(value.R8(), 4.0);
  EXPECT_FALSE(Bool(list.Get(), "GetKeyFrameValue", {Variant(int32_t(21)), Variant(int32_t(XPosition)), Variant::RefTo(&value)}));
  // Attribute 48 has no key and is outside the accepted range; the answer is false and not an
  // error.
  EXPECT_FALSE(Bool(list.Get(), "GetKeyFrameValue", {Variant(int32_t(20)), Variant(int32_t(48)), Variant::RefTo(&value)}));
  EXPECT_FALSE(Bool(list.Get(), "GetKeyFrameValue", {Variant(int32_t(20)), Variant(int32_t(XPosition)), Variant(1.0)}))
      << "no reference to write to";
}

TEST_F(AutomationVI, AddManyKeepsItsLengthRulesAndAddStoresTheModeTheKeyReceived) {
  DispatchPtr list = KeyFrames(box);
  const int32_t count = I4(list.Get(), "Count");
  // A values array one short sets nothing.
  EXPECT_EQ(I4(list.Get(), "AddMany", {Ints({30, 31}), Ints({XPosition, XPosition}), Doubles({1.0}), Ints({2, 2})}), 0);
  double value = 0.0;
  EXPECT_FALSE(box->GetKeyAt(XPosition, 30, &value, nullptr));
  EXPECT_EQ(I4(list.Get(), "AddMany", {Ints({}), Ints({}), Doubles({}), Variant::Missing()}), 0);
  // An interpolations array of another length: every key gets the default; the batch gives one notice.
  const int changed = notices.Count(kNodeChangedHint);
  // The three frames are judged one by one once the lengths of frames, attributes and values
  // agree: 30 and 31 fit, 70 is past 59 and is skipped, so the answer is 2. A wrong number of
  // interpolations does not refuse the batch.
  EXPECT_EQ(I4(list.Get(), "AddMany",
               {Ints({30, 31, 70}), Ints({XPosition, YPosition, XPosition}), Doubles({1.0, 2.0, 3.0}), Ints({ModeHold})}),
            2)
      << "frame 70 lies past the animation";
  int32_t mode = -9;
  ASSERT_TRUE(box->GetKeyFrame(30, XPosition, nullptr, &mode, nullptr));
  // The single ModeHold must not reach even the first key, although it stands at that key's index.
  EXPECT_NE(mode, ModeHold);
  EXPECT_EQ(I4(list.Get(), "Count"), count + 2);
  // Two keys were set but one notice arrived, so views are told once per batch and not once per
  // key.
  EXPECT_EQ(notices.Count(kNodeChangedHint), changed + 1);

  // An interpolation outside -1..6 is the default, and the entry holds the mode the key received.
  EXPECT_EQ(I4(list.Get(), "Add", {Variant(int32_t(40)), Variant(int32_t(XPosition)), Variant(5.0), Variant(int32_t(9))}), 1);
  // Frame 40 lies behind the keys added at 30 and 31, so the new entry is the last one and Count -
  // 1 finds it.
  DispatchPtr last = Object(Get(list.Get(), "KeyFrame", {Variant(I4(list.Get(), "Count") - 1)}));
  ASSERT_TRUE(box->GetKeyFrame(40, XPosition, nullptr, &mode, nullptr));
  EXPECT_EQ(I4(last.Get(), "Interpolation"), mode);
  EXPECT_EQ(I4(last.Get(), "Frame"), 40);
  EXPECT_DOUBLE_EQ(Get(last.Get(), "Value").R8(), 5.0);
  // Each row spoils one argument and leaves the others usable, so a refusal can only come from the
  // argument named in the text.
  struct Refused {
    const char* why;
    std::vector<Variant> args;
  };
  const Refused refused[] = {
      {"attribute 48", {Variant(int32_t(41)), Variant(int32_t(48)), Variant(1.0), Variant::Missing()}},
      {"negative attribute", {Variant(int32_t(41)), Variant(int32_t(-1)), Variant(1.0), Variant::Missing()}},
      {"frame past the end", {Variant(int32_t(60)), Variant(int32_t(XPosition)), Variant(1.0), Variant::Missing()}},
      {"interpolation no number", {Variant(int32_t(41)), Variant(int32_t(XPosition)), Variant(1.0), Variant("smooth")}},
  };
  for (const Refused& r : refused) EXPECT_EQ(I4(list.Get(), "Add", r.args), 0) << r.why;
}

// Goes from deletions that must change nothing, through one by index and one by entry object, to
// the call that clears the node. The later steps rely on the earlier refusals having left the list
// intact.
TEST_F(AutomationVI, RefusedDeletionsAnswerFalseAndEntriesKeepTheirCopiedValues) {
  ASSERT_TRUE(box->SetKey(XPosition, 12, 7.0, ModeLinear, true));
  DispatchPtr list = KeyFrames(box);
  const std::vector<Entry> entries = Entries(list.Get());
  const int32_t count = int32_t(entries.size());
  // At least one entry besides the key at frame 12 is needed: index 0 is the one that must be
  // refused, and frame 12 the one that can go.
  ASSERT_GE(count, 2);
  const int32_t in = box->GetInFrame();
  // Entry 0 sits at the in-frame, whose keys cannot be deleted. The call by frame and attribute
  // below tries the same rule by the other route.
  EXPECT_FALSE(Bool(list.Get(), "Delete", {Variant(int32_t(0))}));
  EXPECT_EQ(I4(list.Get(), "Count"), count);
  EXPECT_FALSE(Bool(list.Get(), "DeleteKeyframe", {Variant(in), Variant(int32_t(XPosition))}));
  EXPECT_EQ(I4(list.Get(), "Count"), count) << "a refused deletion keeps the entry";
  // The two indices just outside the valid range 0 to count - 1. Deleting answers false, and
  // reading gives a null object and no error.
  for (int32_t index : {-1, count}) {
    EXPECT_FALSE(Bool(list.Get(), "Delete", {Variant(index)})) << index;
    EXPECT_EQ(Get(list.Get(), "KeyFrame", {Variant(index)}).DispatchValue(), nullptr) << index;
  }
  EXPECT_FALSE(Bool(list.Get(), "Delete", {Variant("not an index")}));

  // An entry object keeps its values after its entry and its list have gone.
  int32_t index = -1;
  // Looks the index up in the copy taken at the start, which still matches the list because each
  // deletion so far was refused.
  for (int32_t i = 0; i < count; ++i)
    if (entries[size_t(i)].frame == 12) index = i;
  ASSERT_GT(index, 0);
  DispatchPtr entry = Object(Get(list.Get(), "KeyFrame", {Variant(index)}));
  EXPECT_TRUE(Bool(list.Get(), "Delete", {Variant(index)}));
  EXPECT_EQ(I4(list.Get(), "Count"), count - 1);
  double value = 0.0;
  EXPECT_FALSE(box->GetKeyAt(XPosition, 12, &value, nullptr));
  list = DispatchPtr();
  EXPECT_EQ(I4(entry.Get(), "Frame"), 12);
  EXPECT_DOUBLE_EQ(Get(entry.Get(), "Value").R8(), 7.0);

  // An entry object as the argument deletes its key; the list keeps its entry.
  ASSERT_TRUE(box->SetKey(XPosition, 14, 1.0, ModeLinear, true));
  DispatchPtr again = KeyFrames(box);
  const int32_t now = I4(again.Get(), "Count");
  // Built by hand and not taken from the list, which shows that the key is found by the entry's
  // frame and attribute and not by its place in the list.
  DispatchPtr made = DispatchPtr::Attach(new CKeyFrameEntryProxy({14, XPosition, 1.0, ModeLinear}));
  EXPECT_TRUE(Bool(again.Get(), "Delete", {Variant::Dispatch(made.Get())}));
  EXPECT_EQ(I4(again.Get(), "Count"), now);
  EXPECT_FALSE(box->GetKeyAt(XPosition, 14, &value, nullptr));
  DispatchPtr empty = DispatchPtr::Attach(new CKeyFrameEntryProxy());
  EXPECT_EQ(I4(empty.Get(), "Attribute"), 0);

  // Delete without an argument leaves only the default keys at the in-frame, and tells the views;
  // while updates are suppressed the notice waits for the release.
  const int changed = notices.Count(kNodeChangedHint);
  // The suppression is switched on before the deletion and off after it, and the count is checked
  // in between, so a notice sent too early and one lost altogether both fail.
  Get(again.Get(), "SuppressUpdates", {Variant::Bool(true)});
  EXPECT_TRUE(Bool(again.Get(), "Delete", {Variant::Missing()}));
  EXPECT_EQ(notices.Count(kNodeChangedHint), changed);
  Get(again.Get(), "SuppressUpdates", {Variant::Bool(false)});
  EXPECT_EQ(notices.Count(kNodeChangedHint), changed + 1);
  // Reads a fresh list, as the old one would still show deleted keys. Entries returns by value, so
  // the loop stays valid after the temporary list object is released.
  for (const Entry& e : Entries(KeyFrames(box).Get())) EXPECT_EQ(e.frame, in) << e.attribute;
  EXPECT_TRUE(box->GetKeyAt(ZPosition, in, &value, nullptr));
}

// Compares the object's members with the node's own values for the same frame and record, then
// changes the node to show that the object holds a copy.
TEST_F(AutomationVI, AnimationStateCopiesTheNodesValuesOfAFrameOrField) {
  ASSERT_TRUE(box->SetKey(XPosition, 20, 10.0, ModeLinear, true));
  box->AllocFieldCache(true);
  DispatchPtr node = NodeObject(box);
  struct Case {
    Variant field;
    int32_t record;
  };
  // Only an integer 1, whether 32 or 16 bits wide, selects record 1. The integer 2, the real
  // number 1.0 and a missing argument all fall back to record 0.
  const Case cases[] = {{Variant(int32_t(0)), 0}, {Variant(int32_t(1)), 1}, {Variant::Integer(VT_I2, 1), 1},
                        {Variant(int32_t(2)), 0}, {Variant(1.0), 0},         {Variant::Missing(), 0}};
  for (const Case& c : cases) {
    DispatchPtr state = Object(Get(node.Get(), "AnimationState", {Variant(int32_t(7)), c.field}));
    ASSERT_TRUE(state);
    FrameValuesRef expected = box->GetFrameValues(7, c.record, false);
    ASSERT_TRUE(expected);
    EXPECT_DOUBLE_EQ(Get(state.Get(), "XPosition").R8(), expected[XPosition]);
    EXPECT_DOUBLE_EQ(Get(state.Get(), "ZPosition").R8(), expected[ZPosition]);
    EXPECT_DOUBLE_EQ(Get(state.Get(), "Transp").R8(), expected[Transparency]);
    EXPECT_DOUBLE_EQ(Get(state.Get(), "ITVEventType").R8(), expected[ITVEventType]);
  }
  DispatchPtr state = Object(Get(node.Get(), "AnimationState", {Variant(int32_t(20)), Variant(int32_t(0))}));
  ASSERT_TRUE(state);
  EXPECT_DOUBLE_EQ(Get(state.Get(), "XPosition").R8(), 10.0);
  // A later edit rebuilds the cache; the object shows the values as they were.
  ASSERT_TRUE(box->SetKey(XPosition, 20, 99.0, ModeLinear, true));
  EXPECT_DOUBLE_EQ(Get(state.Get(), "XPosition").R8(), 10.0);
  // The name is not known to the object, so the call fails at name lookup with a code and no
  // exception text.
  EXPECT_EQ(Call(state.Get(), "AoE").second, "hr " + std::to_string(DISP_E_UNKNOWNNAME));
  // Past the end without hold there are no values.
  box->SetHoldLastFrame(false);
  EXPECT_EQ(Get(node.Get(), "AnimationState", {Variant(int32_t(80)), Variant(int32_t(0))}).DispatchValue(), nullptr);
}

// ---- playback events ----

TEST_F(AutomationVI, EventsMoveOnlyToFreeFramesAndKeepTheirParameters) {
  DispatchPtr transition = Transition("Default");
  // Event makes the event when the transition has none of that type on that frame, so no separate
  // creation is needed here.
  DispatchPtr first = Object(Get(transition.Get(), "Event", {Variant(int32_t(kEventActivation)), Variant(int32_t(5))}));
  DispatchPtr second = Object(Get(transition.Get(), "Event", {Variant(int32_t(kEventActivation)), Variant(int32_t(9))}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Get(first.Get(), "Name").Str(), "Activation");
  // Frame 9 already holds an event of the same type, so the move is refused and the event stays at
  // 5.
  EXPECT_FALSE(Bool(first.Get(), "Move", {Variant(int32_t(9))}));
  EXPECT_EQ(I4(first.Get(), "Frame"), 5);

  // Shares frame 5 with the first activation event, which is allowed because the types differ. The
  // move to 12 must take the macro and leave the activation.
  DispatchPtr macro = Object(Get(transition.Get(), "Event", {Variant(int32_t(kEventMacro)), Variant(int32_t(5))}));
  ASSERT_TRUE(macro);
  EXPECT_TRUE(Bool(macro.Get(), "SetParam", {Variant("Script"), Variant("Kesto.Wait 1")}));
  EXPECT_TRUE(Bool(macro.Get(), "Move", {Variant(int32_t(12))}));
  EXPECT_EQ(I4(macro.Get(), "Frame"), 12);
  EXPECT_EQ(I4(macro.Get(), "Type"), kEventMacro);
  bool create = false;
  CNode* events = graph->GetEventsNode(&create, "Default");
  ASSERT_NE(events, nullptr);
  // The cast gives null both when no event is there and when it is of another class, so the next
  // check covers the two cases.
  auto* moved = dynamic_cast<CPBEMacro*>(FindPlaybackEvent(*events->GetPrimitive(), kEventMacro, 12));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->code, "Kesto.Wait 1");
  EXPECT_EQ(FindPlaybackEvent(*events->GetPrimitive(), kEventMacro, 5), nullptr);
  EXPECT_NE(FindPlaybackEvent(*events->GetPrimitive(), kEventActivation, 5), nullptr) << "the chain's other event stays";

  // Made by class name: no event.
  DispatchPtr made = DispatchPtr::Attach(CreateDispatchObject(kEventObjectProgId));
  ASSERT_TRUE(made);
  EXPECT_EQ(I4(made.Get(), "Type"), -1);
  EXPECT_EQ(I4(made.Get(), "Frame"), -1);
  // An object that never had an event answers false and -1. One whose event has gone raises
  // "Invalid Item" instead.
  EXPECT_FALSE(Bool(made.Get(), "Move", {Variant(int32_t(3))}));
}

// Puts five events of different types on frame 4 and works through a table of calls. The engine's
// event data is then checked for the sum of the accepted calls.
TEST_F(AutomationVI, SetParamFollowsItsTablePerEventType) {
  // Has to come before the GPI-out rows: without a manager, pins 17 and 18 could not be found.
  MakeGpi();
  DispatchPtr transition = Transition("Default");
  auto event = [&](int32_t type) {
    return Object(Get(transition.Get(), "Event", {Variant(type), Variant(int32_t(4))}));
  };
  DispatchPtr activation = event(kEventActivation), external = event(kEventGlobalActivation),
              macro = event(kEventMacro), out = event(kEventGpiOut), link = event(kEventUpdateDBLink);
  ASSERT_TRUE(activation && external && macro && out && link);
  struct Case {
    // Borrowed from the five pointers above, which stay alive for the whole table.
    IDispatch* object;
    const char* name;
    Variant value;
    bool result;
  };
  // The rows run in order and build on each other. For example, the description's match mode is
  // refused until "News" has been set, and accepted right after. Parameter names ignore case, as
  // the first two rows show.
  const Case cases[] = {
      {activation.Get(), "add.activation", Variant("Out"), true},
      {activation.Get(), "Add.Activation", Variant("Out"), false},  // a duplicate
      {activation.Get(), "Del.Activation", Variant("Missing"), false},
      {activation.Get(), "Del.Activation", Variant("Out"), true},
      {external.Get(), "pattern.description", Variant("Begins"), false},  // no description yet
      {external.Get(), "pattern.transition", Variant(int32_t(2)), false},
      {external.Get(), "Description", Variant("News"), true},
      {external.Get(), "pattern.description", Variant("Begins"), true},
      {external.Get(), "pattern.description", Variant("sometimes"), false},
      {external.Get(), "pattern.description", Variant(int32_t(4)), false},
      {external.Get(), "Transition", Variant("Out"), true},
      {external.Get(), "pattern.transition", Variant(int32_t(3)), true},
      {external.Get(), "effect", Variant::Bool(true), true},
      {external.Get(), "effect", Variant("maybe"), false},
      {macro.Get(), "TheScript", Variant("Kesto.Wait 2"), true},
      {macro.Get(), "Name", Variant("x"), false},
      {out.Get(), "Add.GPIOut", Variant(int32_t(17)), true},
      {out.Get(), "Add.GPIOut", Variant(int32_t(17)), true},  // held already: stays once
      {out.Get(), "Add.GPIOut", Variant(int32_t(99)), false},  // no such pin
      {out.Get(), "Add.GPIOut", Variant(int32_t(18)), true},
      {out.Get(), "Del.GPIOut", Variant(int32_t(18)), true},
      {out.Get(), "GPI.Type", Variant(int32_t(2)), false},
      {link.Get(), "anything", Variant(int32_t(1)), false},
  };
  // Each change, and only a change, tells the views of the events node.
  constexpr uint32_t kEventNotice = kEventChangedHint + kEventChangedPart * 65536u;
  for (const Case& c : cases) {
    const int before = notices.Count(kEventNotice);
    EXPECT_EQ(Bool(c.object, "SetParam", {Variant(c.name), c.value}), c.result) << c.name;
    // An accepted call gives exactly one notice, a refused one none. The repeated pin 17 is
    // accepted, so it also gives one although the pin list does not grow.
    EXPECT_EQ(notices.Count(kEventNotice), before + (c.result ? 1 : 0)) << c.name;
  }
  bool create = false;
  CPrimitive* element = graph->GetEventsNode(&create, "Default")->GetPrimitive();
  auto* global = dynamic_cast<CPBEGlobalActivation*>(FindPlaybackEvent(*element, kEventGlobalActivation, 4));
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->description, "News");
  EXPECT_EQ(global->descriptionMatch, CPBEGlobalActivation::kBeginsWith);
  // Comes from the integer 3 in the table: match modes may be given as a number as well as by
  // word, while 4 was out of range.
  EXPECT_EQ(global->transitionMatch, CPBEGlobalActivation::kContains);
  EXPECT_TRUE(global->allChannels);
  auto* gpiOut = dynamic_cast<CPBEGPIOut*>(FindPlaybackEvent(*element, kEventGpiOut, 4));
  ASSERT_NE(gpiOut, nullptr);
  // Pin 17 was added twice but is held once, and 18 was added and taken out again, so one pin
  // remains.
  ASSERT_EQ(gpiOut->Pins().size(), 1u);
  EXPECT_EQ(gpiOut->Pins()[0], gpi->FindGPI(17));
  EXPECT_EQ(gpiOut->mode, 2);
  EXPECT_TRUE(activation.Get() && static_cast<CPBEActivation*>(FindPlaybackEvent(*element, kEventActivation, 4))->Transitions().empty());

  // -1 removes the whole GPI-out event.
  EXPECT_TRUE(Bool(out.Get(), "SetParam", {Variant("Del.GPIOut"), Variant(int32_t(-1))}));
  // Removed through its own object, the event leaves that object answering -1 and not raising an
  // error.
  EXPECT_EQ(I4(out.Get(), "Type"), -1);
  EXPECT_EQ(I4(out.Get(), "Frame"), -1);
  EXPECT_EQ(FindPlaybackEvent(*element, kEventGpiOut, 4), nullptr);
  EXPECT_NE(FindPlaybackEvent(*element, kEventMacro, 4), nullptr);
  // The transition's own members over the GPI-out event.
  EXPECT_FALSE(Bool(transition.Get(), "DelOutputGPIs", {Variant(int32_t(4))}));
  EXPECT_TRUE(Bool(transition.Get(), "AddOutputGPI", {Variant(int32_t(6)), Variant(int32_t(19))}));
  EXPECT_TRUE(Bool(transition.Get(), "DelOutputGPIs", {Variant(int32_t(6))}));
  EXPECT_EQ(FindPlaybackEvent(*element, kEventGpiOut, 6), nullptr);
}

// ---- transitions ----

TEST_F(AutomationVI, TheEventMembersFindOrMakeEventsAndLeaveTheActiveTransitionActive) {
  DispatchPtr defaults = Transition("Default");
  DispatchPtr other = Transition("Other");
  ASSERT_TRUE(defaults && other);
  graph->ActivateTransition("Other", false);
  // Takes the number of all hints and not of one kind, so any notice at all caused by the refused
  // calls would show.
  const size_t before = notices.hints.size();
  // Types 7 and -1 are outside the range and so is frame -1. Both members must turn them down with
  // a null object before touching the scene.
  for (auto [type, frame] : {std::pair(7, 0), std::pair(-1, 0), std::pair(1, -1)}) {
    EXPECT_EQ(Get(defaults.Get(), "GetEvent", {Variant(int32_t(type)), Variant(int32_t(frame))}).DispatchValue(), nullptr);
    EXPECT_EQ(Get(defaults.Get(), "NewEvent", {Variant(int32_t(type)), Variant(int32_t(frame))}).DispatchValue(), nullptr);
  }
  EXPECT_EQ(notices.hints.size(), before) << "nothing was activated";
  EXPECT_EQ(graph->GetActiveTransitionName(), "Other");

  // The sequence separates the members: GetEvent finds but does not make, AddEvent makes but
  // refuses a second event of that type on the frame, and GetEvent then finds the one made.
  EXPECT_EQ(Get(defaults.Get(), "GetEvent", {Variant(int32_t(kEventMacro)), Variant(int32_t(3))}).DispatchValue(), nullptr);
  EXPECT_NE(Get(defaults.Get(), "AddEvent", {Variant(int32_t(kEventMacro)), Variant(int32_t(3))}).DispatchValue(), nullptr);
  EXPECT_EQ(Get(defaults.Get(), "AddEvent", {Variant(int32_t(kEventMacro)), Variant(int32_t(3))}).DispatchValue(), nullptr);
  DispatchPtr found = Object(Get(defaults.Get(), "GetEvent", {Variant(int32_t(kEventMacro)), Variant(int32_t(3))}));
  ASSERT_TRUE(found);
  EXPECT_EQ(graph->GetActiveTransitionName(), "Other");
  // The event belongs to the Default transition's track while Other is active.
  EXPECT_TRUE(Bool(found.Get(), "SetParam", {Variant("script"), Variant("x")}));
  EXPECT_TRUE(Bool(found.Get(), "Move", {Variant(int32_t(8))}));
  // Looks on Other's track at the new frame. The move would end up there if it worked on whichever
  // transition is active.
  EXPECT_EQ(Get(other.Get(), "GetEvent", {Variant(int32_t(kEventMacro)), Variant(int32_t(8))}).DispatchValue(), nullptr);

  const int32_t nodes = graph->CountEventNodes(std::string());
  for (int i = 1; i <= 2; ++i) {
    // NewEvent does not look for an existing event: two calls with the same type and frame add one
    // event node each.
    EXPECT_NE(Get(defaults.Get(), "NewEvent", {Variant(int32_t(kEventGpiOut)), Variant(int32_t(2))}).DispatchValue(), nullptr);
    EXPECT_EQ(graph->CountEventNodes(std::string()), nodes + i);
  }
  const int32_t id = I4(defaults.Get(), "AddFrameNotification", {Variant(int32_t(15))});
  EXPECT_GT(id, 0);
  // Asking for the same frame again returns the existing id, so a repeated request does not
  // register twice.
  EXPECT_EQ(I4(defaults.Get(), "AddFrameNotification", {Variant(int32_t(15))}), id);
  EXPECT_EQ(graph->GetActiveTransitionName(), "Other");
}

TEST_F(AutomationVI, TransitionsBindGpisRenameAndCarryTheirFlags) {
  MakeGpi();
  DispatchPtr defaults = Transition("Default");
  // The engine's own record of Default, used to see what each property write really changed.
  CTransformEvent* event = graph->GetTransformEvent("Default", false, false);
  ASSERT_NE(event, nullptr);
  CGpiPin* pin = gpi->FindGPI(3);
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(Bool(defaults.Get(), "SetGPI", {Variant(int32_t(3))}));
  // A binding has two sides that must agree: the transition holds the pin's number, and the pin
  // lists the transition's name and carries the transition operation.
  EXPECT_EQ(event->gpiPin, 3);
  ASSERT_EQ(pin->transitions.size(), 1u);
  EXPECT_EQ(pin->transitions.front().name, "Default");
  EXPECT_TRUE(pin->operations.IsOperation(kGpiTransition));
  EXPECT_TRUE(Bool(defaults.Get(), "SetGPI", {Variant(int32_t(3))})) << "bound already";
  EXPECT_EQ(pin->transitions.size(), 1u);
  EXPECT_FALSE(Bool(defaults.Get(), "SetGPI", {Variant(int32_t(17))})) << "an output line";
  EXPECT_EQ(event->gpiPin, 3);
  // -1 unbinds, and both sides must be cleared, or the pin would go on listing a transition that
  // no longer refers to it.
  EXPECT_TRUE(Bool(defaults.Get(), "SetGPI", {Variant(int32_t(-1))}));
  EXPECT_EQ(event->gpiPin, -1);
  EXPECT_TRUE(pin->transitions.empty());

  Put(defaults.Get(), "HotKey", Variant(int32_t(0x003B0005)));
  EXPECT_EQ(I4(defaults.Get(), "HotKey"), 0x003B0005);
  // The upper half of the value goes into hotKey: 0x003B0005 shifted right by 16 is 0x3B. The read
  // above returns the full number, so the lower half is kept too.
  EXPECT_EQ(event->hotKey, 0x3B);
  Put(defaults.Get(), "AllowReactivation", Variant::Bool(false));
  // The engine stores the opposite sense, so writing false to the property must set the flag to 1.
  EXPECT_EQ(event->noReactivation, 1);
  EXPECT_FALSE(Bool(defaults.Get(), "AllowReactivation"));
  Put(defaults.Get(), "Visible", Variant::Bool(false));
  EXPECT_FALSE(Bool(defaults.Get(), "Visible"));

  // Renaming the active transition keeps it active; the object follows its transition.
  Put(defaults.Get(), "Name", Variant("Main"));
  EXPECT_EQ(graph->GetActiveTransitionName(), "Main");
  EXPECT_EQ(Get(defaults.Get(), "Name").Str(), "Main");

  // AddNode by object, name and id; ids that are not positive and other arguments do nothing.
  CNode* third = Add("Third");
  // AddNodeByID ignores ids that are not positive, so the test first makes sure that its nodes
  // have usable ones.
  ASSERT_GT(other->GetId(), 0);
  ASSERT_GT(third->GetId(), 0);
  DispatchPtr extra = Transition("Extra");
  Get(extra.Get(), "AddNode", {Variant::Dispatch(NodeObject(other).Get())});
  Get(extra.Get(), "AddNode", {Variant("Third")});
  Get(extra.Get(), "AddNode", {Variant(1.5)});
  Get(extra.Get(), "AddNodeByID", {Variant(int32_t(-4))});
  EXPECT_NE(other->FindTransition("Extra"), nullptr);
  EXPECT_NE(third->FindTransition("Extra"), nullptr);
  EXPECT_EQ(box->GetId() > 0, box->FindTransition("Extra") != nullptr);
  Get(extra.Get(), "Activate");
  EXPECT_EQ(graph->GetActiveTransitionName(), "Extra");
}

// Takes a transform object for Default, writes its times and flags, and reads the node's animation
// to see which writes took effect.
TEST_F(AutomationVI, TransformObjectsShowOneAnimationOfANode) {
  DispatchPtr node = NodeObject(box);
  EXPECT_EQ(Get(node.Get(), "GetTransform", {Variant("Missing")}).DispatchValue(), nullptr);
  DispatchPtr transform = Object(Get(node.Get(), "GetTransform", {Variant("Default")}));
  ASSERT_TRUE(transform);
  CNodeAnimation* animation = box->FindTransition("Default");
  // Placed at 50 so that moving the end to 40 further down has a key to cut off.
  ASSERT_TRUE(box->SetKey(XPosition, 50, 3.0, ModeLinear, true));
  EXPECT_EQ(I4(transform.Get(), "InTime"), 0);
  EXPECT_EQ(I4(transform.Get(), "OutTime"), 59);
  // The write is accepted without an error but does not move the in-frame, which stays at 0.
  Put(transform.Get(), "InTime", Variant(int32_t(5)));
  EXPECT_EQ(animation->GetInFrame(), 0);
  Put(transform.Get(), "OutTime", Variant(int32_t(0)));
  EXPECT_EQ(animation->GetLastFrame(), 59) << "the in-frame is no end";
  // A value between the in-frame and the old end is taken, and shortening the animation removes
  // the key at 50 along with the frames.
  Put(transform.Get(), "OutTime", Variant(int32_t(40)));
  EXPECT_EQ(animation->GetLastFrame(), 40);
  double value = 0.0;
  EXPECT_FALSE(box->GetKeyAt(XPosition, 50, &value, nullptr)) << "keys past the end go";
  Put(transform.Get(), "Loop", Variant::Bool(true));
  EXPECT_TRUE(animation->GetLoop());
  Put(transform.Get(), "HoldLastFrame", Variant::Bool(false));
  EXPECT_FALSE(animation->GetHoldLastFrame());
  DispatchPtr keys = Object(Get(transform.Get(), "KeyFrames"));
  ASSERT_TRUE(keys);
  // The answer is false although Default is active: a list reached through a transform does not
  // count as the active transition's, unlike one from the node's KeyFrames.
  EXPECT_FALSE(Bool(keys.Get(), "IsOnActiveTransition"));
  EXPECT_GT(I4(keys.Get(), "Count"), 0);
  // An integer here, whereas the animation-state object gives a real number under the same member
  // name.
  const int32_t x = I4(transform.Get(), "XPosition");
  EXPECT_GE(x, -1);
}

// ---- objects that outlive their targets ----

TEST_F(AutomationVI, ObjectsWhoseSceneOrNodeWentRaiseTheInvalidItemError) {
  // Owned by the test and tied to no document, so it can be destroyed midway. The fixture's own
  // scene belongs to the canvas and stays.
  auto doomed = std::make_unique<CSceneGraph>(false, nullptr);
  auto* node = new CNode(new BoxElement(), doomed.get(), true);
  node->SetName("Only");
  doomed->AddNode(node, nullptr, -1, false);
  doomed->GetTransformEvent("Default", true, false);
  doomed->ActivateTransition("Default", false);
  DispatchPtr sceneObject = DispatchPtr::Attach(doomed->GetProxy(nullptr));
  ASSERT_TRUE(sceneObject);
  DispatchPtr transition = Object(Get(sceneObject.Get(), "TransitionByName", {Variant("Default")}));
  ASSERT_TRUE(transition);
  DispatchPtr event = Object(Get(transition.Get(), "Event", {Variant(int32_t(kEventMacro)), Variant(int32_t(2))}));
  ASSERT_TRUE(event);
  // The node object is a temporary, so the transform has to hold on without it.
  DispatchPtr transform = Object(Get(DispatchPtr::Attach(node->GetProxy(nullptr)).Get(), "GetTransform", {Variant("Default")}));
  ASSERT_TRUE(transform);
  DispatchPtr keys = Object(Get(transform.Get(), "KeyFrames"));
  // Proves that the object worked before the scene went, so the later error is due to the
  // deletion.
  EXPECT_EQ(I4(event.Get(), "Type"), kEventMacro);

  // The event removed elsewhere: the object no longer finds it.
  DispatchPtr removedLater = Object(Get(transition.Get(), "Event", {Variant(int32_t(kEventActivation)), Variant(int32_t(3))}));
  bool create = false;
  ASSERT_TRUE(RemovePlaybackEvent(*doomed->GetEventsNode(&create, "Default")->GetPrimitive(), kEventActivation, 3));
  // Unlike a removal through the object's own SetParam, one made behind its back is reported as an
  // error.
  EXPECT_EQ(Call(removedLater.Get(), "Type").second, "Invalid Item");

  // Takes the node and its animations along, so the raw node pointer must not be used from here
  // on.
  doomed.reset();
  // The text names what was lost: the event reports its item, the transition its scene and the
  // transform its node.
  EXPECT_EQ(Call(event.Get(), "Type").second, "Invalid Item");
  EXPECT_EQ(Call(event.Get(), "SetParam", {Variant("script"), Variant("x")}).second, "Invalid Item");
  EXPECT_EQ(Call(transition.Get(), "Name").second, "Invalid Scene");
  EXPECT_EQ(Call(transform.Get(), "OutTime").second, "Invalid Node");
  // The key-frame list gives its neutral answers.
  EXPECT_EQ(I4(keys.Get(), "Add", {Variant(int32_t(1)), Variant(int32_t(0)), Variant(1.0), Variant::Missing()}), 0);

  // A transition deleted while its object lives.
  DispatchPtr doomedTransition = Transition("Short");
  Get(scene.Get(), "DeleteTransition", {Variant("Short")});
  // Here the scene still exists and only the transition is gone, so the text is "Invalid Item" and
  // not "Invalid Scene".
  EXPECT_EQ(Call(doomedTransition.Get(), "Visible").second, "Invalid Item");
}

}  // namespace
}  // namespace kesto::canvas_testing
