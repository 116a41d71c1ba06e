// The scene object: its member ids, its errors, its detach when the scene goes (also while another
// thread uses it), the prefix rule of Properties and the node arguments; the effects line freed on
// the user-interface thread; the channel-object and application-object member ids.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/FrameBufferProxy.h"
#include "automation/KestoObject.h"
#include "automation/ObjectMakers.h"
#include "automation/SceneProxy.h"
#include "effects/CutEffect.h"
#include "platform/MessageHub.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The least a node can hold: a group primitive with no content of its own, enough for tests that
// look only at names, positions and settings.
class PlainElement : public CPrimitive {
public:
  PlainElement() {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
};

// A scene of named nodes, and a scene object over it.
struct SceneFixture : ::testing::Test {
  void SetUp() override {
    scene = std::make_unique<CSceneGraph>(false, nullptr);
    for (const char* name : {"First", "Second", "Third"}) {
      // The test never deletes the node it makes here; it is handed to the scene. Position -1
      // appends, so the nodes stand in the order of the list: First at 0, Second at 1, Third at 2.
      // The tests below count on these positions.
      auto* node = new CNode(new PlainElement(), scene.get(), true);
      node->SetName(name);
      scene->AddNode(node, nullptr, -1, false);
    }
    CSceneProxy::Binding binding;
    binding.scene = scene.get();
    // A new object starts with one reference, and Attach takes that one over instead of adding a
    // second.
    object = DispatchPtr::Attach(new CSceneProxy(binding));
  }
  // The hooks are global; an empty set keeps one test's node objects from reaching the next test.
  void TearDown() override { SetNodeObjectHooks({}); }

  // The result, or the error's text when the member raised one.
  std::string Outcome(const char* name, std::vector<Variant> args, WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    // A member that raises an error returns DISP_E_EXCEPTION and leaves its text in the error
    // record. Other failures, such as an unknown name, come back as "hr" and the number, so they
    // can't be mistaken for a raised error.
    const HRESULT hr = InvokeByName(object.Get(), name, flags, std::move(args), &result, &error);
    if (hr == DISP_E_EXCEPTION) return error.description;
    if (hr != S_OK) return "hr " + std::to_string(hr);
    return "ok";
  }

  std::unique_ptr<CSceneGraph> scene;
  // Declared after the scene and so destroyed before it, unless a test resets the scene first to
  // see the object outlive it.
  DispatchPtr object;
};

// Node objects of a test: each stands for its node.
class TestNodeObject : public DispatchObject {
public:
  // Holds a bare pointer: the object does not keep its node alive, so it is of use only while the
  // scene stands.
  explicit TestNodeObject(CNode* node) : node(node) {}
  CNode* node;

protected:
  // The table has no members, since the tests only need to recognise the object and read its node.
  // It is built once, at the first call, and shared by the instances.
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<TestNodeObject>().Build();
    return table;
  }
};

// The two hooks are a pair: make wraps a node in a TestNodeObject, and nodeOf has to get the same
// node back out of it. Changing the class in one means changing it in the other.
NodeObjectHooks TestNodeHooks() {
  NodeObjectHooks hooks;
  hooks.make = [](CNode* node, CSceneProxy*) -> IDispatch* { return new TestNodeObject(node); };
  hooks.nodeOf = [](IDispatch* object, CSceneGraph*) -> CNode* {
    // An object of another class gives null here and so counts as no node.
    auto* node = dynamic_cast<TestNodeObject*>(object);
    return node ? node->node : nullptr;
  };
  return hooks;
}

// The objects are made without a scene, channel or transition, because looking up a name needs
// only the member table. Scripts may hold on to the numbers, so a member moved within a table
// shows up here as a changed id.
TEST(SceneObjectMembers, IdsFollowTheTablesAndElementIsTheDefault) {
  DispatchPtr object = DispatchPtr::Attach(new CSceneProxy());
  struct Case {
    IDispatch* target;
    const char* name;
    DISPID id;
  };
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  DispatchPtr channel = DispatchPtr::Attach(new CFrameBufferProxy(nullptr, nullptr));
  DispatchPtr cut = DispatchPtr::Attach(new CFBEffectProxy(nullptr, nullptr));
  const Case cases[] = {
      {object.Get(), "NodeCount", 1},     {object.Get(), "name", 20},          {object.Get(), "Play", 29},
      {object.Get(), "Node", 40},         {object.Get(), "Properties", 42},    {object.Get(), "ElementFromGUID", 56},
      {object.Get(), "Nodes", 65},        {object.Get(), "Element", 72},       {object.Get(), "SetEffects", 75},
      {object.Get(), "SuppressUpdates", 80},
      {channel.Get(), "Name", 1},         {channel.Get(), "Effect", 17},       {channel.Get(), "Play", 18},
      {channel.Get(), "Load", 19},        {channel.Get(), "Scenes", 29},       {channel.Get(), "ClearClip", 34},
      {cut.Get(), "Direction", 1},        {cut.Get(), "Duration", 4},
      {kesto.Get(), "ActiveFrameBuffer", 54}, {kesto.Get(), "FrameBuffer", 56}, {kesto.Get(), "SetupChannel", 65},
      {kesto.Get(), "FrameRate", 79},     {kesto.Get(), "TriggerGPI", 85},     {kesto.Get(), "AcquirePlaylistCS", 90},
      {kesto.Get(), "GetNextIDForCS", 93}, {kesto.Get(), "GetScene", 96},
  };
  for (const Case& c : cases) {
    // Starts as unknown, so a look-up that reports success without writing an id still fails the
    // comparison.
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(c.target->GetIDsOfNames(c.name, id), S_OK) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  // The default member is Element: without a scene it says so.
  Variant result;
  ExcepInfo error;
  // Goes in by the default id instead of by name, which is how a script's object("x") arrives.
  // "Invalid Scene" shows that the call reached a member that needs a scene.
  EXPECT_EQ(object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, std::vector<Variant>{Variant("x")}, &result, &error, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, "Invalid Scene");
  // The error record carries a 16-bit code, so only the low word of the full error value can be
  // compared.
  EXPECT_EQ(error.code, uint16_t(kAutoErrInvalidItem & 0xFFFF));
}

// With three nodes the valid positions are 0 to 2; 3 and -1 raise the index error and do not wrap
// or clamp. Element looks up by name without regard to case, so "second" finds Second, and an
// unknown name raises an error.
TEST_F(SceneFixture, LookUpsRaiseTheirErrorsAndAnswerWithNodeObjects) {
  SetNodeObjectHooks(TestNodeHooks());
  struct Case {
    const char* member;
    Variant argument;
    const char* outcome;
  };
  const Case cases[] = {
      {"Node", Variant(int32_t(0)), "ok"},
      {"Node", Variant(int32_t(2)), "ok"},
      {"Node", Variant(int32_t(3)), "Invalid Node Index"},  // NodeCount
      {"Node", Variant(int32_t(-1)), "Invalid Node Index"},
      {"Element", Variant("second"), "ok"},
      {"Element", Variant("Fourth"), "Invalid Item"},
  };
  for (const Case& c : cases) {
    // Element is read as a property and Node is called as a method, so each needs its own invoke
    // flag.
    const WORD flags = std::string(c.member) == "Element" ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    EXPECT_EQ(Outcome(c.member, {c.argument}, flags), c.outcome) << c.member;
  }
  Variant found;
  ASSERT_EQ(InvokeByName(object.Get(), "Node", DISPATCH_METHOD, {Variant(int32_t(1))}, &found), S_OK);
  auto* node = dynamic_cast<TestNodeObject*>(found.DispatchValue());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->node->GetName(), "Second");
  Variant exists;
  // Exists answers False for the name that makes Element raise an error, so a script can ask
  // first.
  ASSERT_EQ(InvokeByName(object.Get(), "Exists", DISPATCH_METHOD, {Variant("Fourth")}, &exists), S_OK);
  EXPECT_EQ(exists.BoolValue(), VARIANT_FALSE);
  Variant all;
  ASSERT_EQ(InvokeByName(object.Get(), "Nodes", DISPATCH_METHOD, {}, &all), S_OK);
  ASSERT_NE(all.ArrayValue(), nullptr);
  EXPECT_EQ(all.ArrayValue()->TotalElements(), 3u);

  // Without node objects a node found still has none to give.
  SetNodeObjectHooks({});
  // Position 0 is valid, so the error differs from the index error above: the node was found, but
  // no hook made an object for it.
  EXPECT_EQ(Outcome("Node", {Variant(int32_t(0))}), "Invalid Item Proxy");
}

// Integers are zero-based positions, of 16 bits as well as 32; texts are names compared without
// case, so "THIRD" finds Third; a node object is turned back into its node by the nodeOf hook. A
// floating-point number is not rounded to a position: 3.5 gives no node, as does an empty value.
TEST_F(SceneFixture, NodeArgumentsArePositionsNamesOrNodeObjects) {
  SetNodeObjectHooks(TestNodeHooks());
  CNode* second = scene->FindNodeByName("Second");
  DispatchPtr nodeObject = DispatchPtr::Attach(new TestNodeObject(second));
  struct Case {
    Variant value;
    const char* name;  // null: no node
  };
  const Case cases[] = {
      {Variant(int32_t(0)), "First"},     {Variant::Integer(VT_I2, 2), "Third"}, {Variant(int32_t(3)), nullptr},
      {Variant(int32_t(-1)), nullptr},    {Variant("THIRD"), "Third"},           {Variant("none"), nullptr},
      {Variant::Dispatch(nodeObject.Get()), "Second"}, {Variant(3.5), nullptr},  {Variant(), nullptr},
  };
  for (const Case& c : cases) {
    CNode* node = CSceneProxy::NodeFromVariant(scene.get(), c.value);
    if (c.name == nullptr) {
      EXPECT_EQ(node, nullptr) << c.value.Type();
    } else {
      ASSERT_NE(node, nullptr) << c.name;
      EXPECT_EQ(node->GetName(), c.name);
    }
  }
  Variant none;
  // A node argument that leads to no node is not an error for Template: the call succeeds and
  // answers Nothing.
  ASSERT_EQ(InvokeByName(object.Get(), "Template", DISPATCH_METHOD, {Variant(3.5)}, &none), S_OK);
  EXPECT_EQ(none.DispatchValue(), nullptr);
}

TEST_F(SceneFixture, IdentityReadsAndSetsTheScenesSettings) {
  Variant name;
  ASSERT_EQ(InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  // The name of a scene that nobody has named yet.
  EXPECT_EQ(name.Str(), "Untitled");
  ASSERT_EQ(InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYPUT, {Variant("Weather")}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  EXPECT_EQ(name.Str(), "Weather");
  EXPECT_EQ(scene->GetName(), "Weather");
  Variant priority;
  ASSERT_EQ(InvokeByName(object.Get(), "Priority", DISPATCH_PROPERTYPUT, {Variant(int32_t(7))}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(object.Get(), "Priority", DISPATCH_PROPERTYGET, {}, &priority), S_OK);
  EXPECT_EQ(priority.I4(), 7);
  // A scene without a record: no index, no message.
  Variant index, message, count;
  ASSERT_EQ(InvokeByName(object.Get(), "SceneID", DISPATCH_PROPERTYGET, {}, &index), S_OK);
  // SceneID is a text and Message a number, so the same "none" value is compared as "-1" here and
  // as -1 below.
  EXPECT_EQ(index.Str(), "-1");
  ASSERT_EQ(InvokeByName(object.Get(), "Message", DISPATCH_PROPERTYGET, {}, &message), S_OK);
  EXPECT_EQ(message.I4(), -1);
  ASSERT_EQ(InvokeByName(object.Get(), "NodeCount", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.I4(), 3);
}

TEST_F(SceneFixture, ASceneThatGoesDetachesItsObjects) {
  // Deletes the scene while the object is still held. The object must notice and drop its pointer,
  // because scripts can keep it for longer than the scene lives.
  scene.reset();
  EXPECT_EQ(dynamic_cast<CSceneProxy*>(object.Get())->GetScene(), nullptr);
  EXPECT_TRUE(dynamic_cast<CSceneProxy*>(object.Get())->IsStopWaiting());
  EXPECT_EQ(Outcome("NodeCount", {}, DISPATCH_PROPERTYGET), "Invalid Scene");
  EXPECT_EQ(Outcome("EventCount", {}, DISPATCH_PROPERTYGET), "Invalid Scene");
  EXPECT_EQ(Outcome("ActiveObject", {}, DISPATCH_PROPERTYGET), "Invalid Scene");
  Variant name;
  // Name is the exception among the members tried here: without a scene it succeeds with an empty
  // text instead of raising "Invalid Scene".
  ASSERT_EQ(InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  EXPECT_EQ(name.Str(), "");
}

// One thread calls members in a loop while this one deletes the scene. A call may find the scene
// or be refused, but must not end in any third way.
TEST_F(SceneFixture, ASceneDeletedWhileAnotherThreadUsesItsObject) {
  std::atomic<bool> started{false};
  std::atomic<int> answered{0}, refused{0};
  std::thread user([&] {
    for (int i = 0; i < 2000; ++i) {
      Variant result;
      ExcepInfo error;
      const HRESULT hr = InvokeByName(object.Get(), "NodeCount", DISPATCH_PROPERTYGET, {}, &result, &error);
      if (hr == S_OK) ++answered;
      else if (error.description == "Invalid Scene") ++refused;
      InvokeByName(object.Get(), "Exists", DISPATCH_METHOD, {Variant("Second")}, &result);
      InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYGET, {}, &result);
      // Set only after a full round, so at least one NodeCount call has been answered before the
      // scene goes. That makes the check for more than zero answers independent of timing.
      started.store(true);
    }
  });
  while (!started.load()) std::this_thread::yield();
  scene.reset();
  user.join();
  EXPECT_GT(answered.load(), 0);
  // Each of the 2000 rounds adds to one counter at most, so a call with another error would leave
  // the sum short.
  EXPECT_EQ(answered.load() + refused.load(), 2000);
  EXPECT_EQ(Outcome("NodeCount", {}, DISPATCH_PROPERTYGET), "Invalid Scene");
}

TEST_F(SceneFixture, TheSharedObjectIsKeptByTheSceneAndTheLiveCountFollowsTheObjects) {
  InstallSceneProxyMaker();
  // Already includes the fixture's own object from SetUp, so only differences from this value mean
  // something.
  const int32_t before = CSceneProxy::LiveCount();
  IDispatch* shared = scene->GetProxy();
  ASSERT_NE(shared, nullptr);
  IDispatch* again = scene->GetProxy();
  EXPECT_EQ(again, shared);
  EXPECT_EQ(CSceneProxy::LiveCount(), before + 1);
  // Each GetProxy call hands out a reference of its own, which the receiver has to release even
  // when it is the same object.
  again->Release();
  shared->Release();
  EXPECT_EQ(CSceneProxy::LiveCount(), before + 1);  // the scene keeps it
  SceneObjectCaller caller{"P::"};
  // A caller with a prefix gets a separate object, since the prefix belongs to the caller and
  // can't be kept in the shared one.
  IDispatch* forCaller = scene->GetProxy(&caller);
  ASSERT_NE(forCaller, nullptr);
  EXPECT_NE(forCaller, shared);
  forCaller->Release();
  scene.reset();
  // The caller's object went with its release and the shared one with the scene, which leaves the
  // count where it began.
  EXPECT_EQ(CSceneProxy::LiveCount(), before);
  CSceneGraph::SetProxyMaker(nullptr);
}

// Records the namespace each Properties call asks for.
class NamespaceServices : public IAutomationServices {
public:
  // Answering null is enough: the test reads the names asked for and needs no namespace object.
  IDispatch* SceneNamespace(CSceneGraph&, const std::string& name) override {
    asked.push_back(name);
    return nullptr;
  }
  std::vector<std::string> asked;
};

TEST_F(SceneFixture, PropertiesTakesTheCallersPrefixOrTheGlobalOne) {
  // Three rules in turn: a name that holds "::" already is left as it is; otherwise a caller's
  // non-empty prefix goes in front; otherwise a bare "::" does, which stands for the global
  // namespace.
  EXPECT_EQ(CSceneProxy::QualifyNamespace("Custom", true, "P::"), "P::Custom");
  EXPECT_EQ(CSceneProxy::QualifyNamespace("Custom", false, ""), "::Custom");
  EXPECT_EQ(CSceneProxy::QualifyNamespace("Custom", true, ""), "::Custom");  // a context without application
  EXPECT_EQ(CSceneProxy::QualifyNamespace("Q::Custom", true, "P::"), "Q::Custom");

  NamespaceServices services;
  // The global now points at a local of this test, so it has to be cleared before the test
  // returns.
  SetAutomationServices(&services);
  InstallSceneProxyMaker();
  SceneObjectCaller caller{"P::"};
  DispatchPtr forCanvas = DispatchPtr::Attach(scene->GetProxy(&caller));
  ASSERT_TRUE(forCanvas);
  Variant result;
  EXPECT_EQ(InvokeByName(forCanvas.Get(), "Properties", DISPATCH_METHOD, {Variant("Custom")}, &result), S_OK);
  // The fixture's object was bound without a caller, so the same name that became "P::Custom"
  // above becomes "::Custom" here.
  EXPECT_EQ(InvokeByName(object.Get(), "Properties", DISPATCH_METHOD, {Variant("Custom")}, &result), S_OK);
  EXPECT_EQ(InvokeByName(object.Get(), "Properties", DISPATCH_METHOD, {Variant("Q::Custom")}, &result), S_OK);
  EXPECT_EQ(result.DispatchValue(), nullptr);
  EXPECT_EQ(services.asked, (std::vector<std::string>{"P::Custom", "::Custom", "Q::Custom"}));
  SetAutomationServices(nullptr);
  CSceneGraph::SetProxyMaker(nullptr);
}

TEST(SceneObjectEffects, TheLastReleaseOnAnotherThreadFreesTheTransitionsOnTheUserInterfaceThread) {
  // In this mode messages run only when this thread calls PumpMessages, which makes it the
  // user-interface thread of the test.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  CCutEffect* in = CreateCutEffect("Dissolve", 10, false);
  ASSERT_NE(in, nullptr);
  in->AddUser();  // the test's own use, to see the object's go
  auto* object = new CSceneProxy();
  object->SetEffectsLine(in, nullptr);
  std::atomic<bool> released{false};
  std::thread worker([&] {
    // The worker drops the object's only reference, so the object is destroyed on the worker's
    // thread.
    object->Release();
    released.store(true);
  });
  // The worker waits for this thread, the hub's: the transition is let go here.
  while (!released.load()) hub.PumpMessages();
  // Joined only after the loop has pumped: a join before that would block the very thread the
  // release is waiting for.
  worker.join();
  EXPECT_EQ(in->UserCount(), 1);
  in->ReleaseUser();
  SetMessageHub(nullptr);
}

// Acquire answers True only to the owner at the head, and release answers the owner that gave up
// the lock, or 0 when there was none. Here 5 takes the lock, 6 queues behind it, and releasing 5
// moves 6 to the head without a second acquire.
TEST(PlaylistLock, TheQueueHandsThePlaylistOnInOrder) {
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  // The queue is shared by the tests of this program, so an owner left by another one must not
  // stand at the head.
  GetPlaylistLockQueue().Clear();
  auto call = [&](const char* name, std::vector<Variant> args = {}) {
    Variant result;
    EXPECT_EQ(InvokeByName(kesto.Get(), name, DISPATCH_METHOD, std::move(args), &result), S_OK) << name;
    return result;
  };
  EXPECT_EQ(call("GetPlaylistLock").I4(), 0);
  EXPECT_EQ(call("ReleasePlaylistCS").I4(), 0);  // nothing to release
  EXPECT_NE(call("AcquirePlaylistCS", {Variant(int32_t(5))}).BoolValue(), VARIANT_FALSE);
  EXPECT_NE(call("AcquirePlaylistCS", {Variant(int32_t(5))}).BoolValue(), VARIANT_FALSE);  // already the head
  EXPECT_EQ(call("AcquirePlaylistCS", {Variant(int32_t(6))}).BoolValue(), VARIANT_FALSE);   // waits behind 5
  EXPECT_EQ(call("GetPlaylistLock").I4(), 5);
  EXPECT_EQ(call("ReleasePlaylistCS").I4(), 5);
  EXPECT_EQ(call("GetPlaylistLock").I4(), 6);
  EXPECT_EQ(call("ReleasePlaylistCS").I4(), 6);
  EXPECT_EQ(GetPlaylistLockQueue().Size(), 0u);
  // Owner ids: never 1 (the playlist's own) nor 0, each call a new one.
  const int32_t first = call("GetNextIDForCS").I4();
  const int32_t second = call("GetNextIDForCS").I4();
  // Earlier calls may have moved the counter on, so the first id is checked only for its lower
  // bound and the second by its distance from the first.
  EXPECT_GE(first, 2);
  EXPECT_EQ(second, first + 1);
}

// The acquire on the other thread returns only once this thread has pumped the hub, hence the loop
// before the join. The result variable is read after the join, when the other thread can no longer
// write to it.
TEST(PlaylistLock, CallsFromAnotherThreadRunOnTheUserInterfaceThread) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  GetPlaylistLockQueue().Clear();
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  std::atomic<bool> done{false};
  Variant acquired;
  std::thread other([&] {
    InvokeByName(kesto.Get(), "AcquirePlaylistCS", DISPATCH_METHOD, {Variant(int32_t(9))}, &acquired);
    done.store(true);
  });
  while (!done.load()) hub.PumpMessages();
  other.join();
  EXPECT_NE(acquired.BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(GetPlaylistLockQueue().Head(), 9);
  // Owner 9 would otherwise stay at the head for later tests, and the hub pointer must not outlive
  // the local hub.
  GetPlaylistLockQueue().Clear();
  SetMessageHub(nullptr);
}

// A timecode is turned into frames at the given rate: "00:00:02:05" at 30 is 2 x 30 + 5 = 65. A
// short text is read from its right end, so "1:00" at 25 is one second and no frames, 25.
// Floating-point and empty values are refused.
TEST(CutTransitionDurations, IntegersAreFramesAndTextsAreTimecodes) {
  struct Case {
    Variant value;
    int32_t rate;
    bool converts;
    int32_t frames;
  };
  const Case cases[] = {
      {Variant(int32_t(12)), 25, true, 12},       {Variant("00:00:01:00"), 25, true, 25},
      {Variant("00:00:02:05"), 30, true, 65},     {Variant("1:00"), 25, true, 25},
      {Variant(2.5), 25, false, 0},               {Variant(), 25, false, 0},
  };
  for (const Case& c : cases) {
    int32_t frames = 0;
    EXPECT_EQ(DurationFrames(c.value, c.rate, &frames), c.converts) << c.value.Str();
    if (c.converts) EXPECT_EQ(frames, c.frames) << c.value.Str();
  }
  // A free transition object without a channel counts at 30 frames a second and owns its transition.
  DispatchPtr cut = DispatchPtr::Attach(new CFBEffectProxy(CreateCutEffect("Wipe", 15, false), nullptr));
  auto* object = dynamic_cast<CFBEffectProxy*>(cut.Get());
  EXPECT_TRUE(object->Owns());
  EXPECT_EQ(object->FrameRate(), 30);
  ASSERT_EQ(InvokeByName(cut.Get(), "Duration", DISPATCH_PROPERTYPUT, {Variant("00:00:01:00")}, nullptr), S_OK);
  // One second at the default rate of 30 gives 30 frames, in place of the 15 the transition was
  // made with.
  EXPECT_EQ(object->GetEffect()->GetParams()->frames, 30);
  ASSERT_EQ(InvokeByName(cut.Get(), "Type", DISPATCH_PROPERTYPUT, {Variant("wipe")}, nullptr), S_OK);
  EXPECT_EQ(object->GetEffect()->GetParams()->frames, 30) << "the same name in another case changed the transition";
  // Put in lower case and read back as "Top": the object answers with its own spelling of the
  // direction, not with the text it was given.
  ASSERT_EQ(InvokeByName(cut.Get(), "Direction", DISPATCH_PROPERTYPUT, {Variant("top")}, nullptr), S_OK);
  Variant direction;
  ASSERT_EQ(InvokeByName(cut.Get(), "Direction", DISPATCH_PROPERTYGET, {}, &direction), S_OK);
  EXPECT_EQ(direction.Str(), "Top");
}

}  // namespace
}  // namespace kesto
