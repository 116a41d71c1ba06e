/*
 * Checks how a scene graph is written to and read from an archive, across record versions and with
 * damaged input. Tests build bytes in memory with Store, either from a live scene or by hand one
 * number at a time, then feed them to Load and inspect the resulting scene. The fixture registers
 * fake cameras and lights first, because reading an entry creates its element from the stored
 * type. Factories, prompts, pools and hooks are installed through free functions, so each test
 * that installs a local one takes it out again before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneRecord.h"
#include "scene/TransformEvent.h"
#include "platform/testing/ArchiveBytes.h"
#include "SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Points into the current fixture's services and is null between tests. RecordLight uses it
// unchecked, so such a light can be serialized only while a SceneRecord fixture is alive.
FakeProperties* g_props = nullptr;

// A global light whose own data carries its scene properties (integers and byte blobs), as the
// property system does for the real one.
class RecordLight : public FakeLight {
public:
  RecordLight() : FakeLight(0) {}
  // The layout after the base record is a count, then per property its name, a kind flag and one
  // number. For an integer the number is the value, so 42 is stored as name, 0, 42. For a blob the
  // flag is 1 and the number is a length followed by that many bytes. Both directions must change
  // together.
  void Serialize(Archive& ar) override {
    CPrimitive::Serialize(ar);
    if (ar.IsStoring()) {
      // Collected before writing because the count goes ahead of the entries and the shared map
      // also holds properties of other objects.
      std::vector<std::pair<std::string, Variant>> mine;
      for (auto& [key, value] : g_props->values)
        if (key.first == this) mine.push_back({key.second, value});
      ar << LONG(mine.size());
      for (auto& [name, value] : mine) {
        const bool bytes = value.Type() == (VT_ARRAY | VT_UI1);
        ar << name << LONG(bytes ? 1 : 0);
        if (!bytes) {
          ar << LONG(value.I4());
          continue;
        }
        ar << LONG(value.Bytes().size());
        for (BYTE b : value.Bytes()) ar << b;
      }
      return;
    }
    LONG count = 0;
    ar >> count;
    for (LONG i = 0; i < count; ++i) {
      std::string name;
      // The last number has two meanings: the value itself when the flag is 0, the blob length
      // otherwise. It is read before the flag is looked at, which works because both kinds store
      // it in the same place.
      LONG bytes = 0, n = 0;
      ar >> name >> bytes >> n;
      if (!bytes) {
        g_props->values[{this, name}] = Variant(int32_t(n));
        continue;
      }
      std::vector<BYTE> data(static_cast<size_t>(n));
      for (BYTE& b : data) ar >> b;
      g_props->values[{this, name}] = Variant(std::move(data));
    }
  }
};

// Index 0 has to give the same class as MakeLight below, so that a global light understands the
// property list whichever way it was created.
class RecordFactory : public FakeFactory {
public:
  CPrimitive* CreateLight(int32_t index) override {
    return index == 0 ? new RecordLight() : FakeFactory::CreateLight(index);
  }
};

CPrimitive* MakeCamera() { return new FakeCamera(); }
CPrimitive* MakeLight() { return new RecordLight(); }
CPrimitive* MakePositional() { return new FakeLight(1); }

// Returns what the callback wrote. The flush and the inner scope finish the archive before the
// stream's bytes are taken; without them buffered output could be absent from the result.
std::vector<uint8_t> Store(const std::function<void(Archive&)>& write) {
  MemoryStream ms;
  {
    Archive ar(ms, Archive::store);
    write(ar);
    ar.Flush();
  }
  return ms.Bytes();
}

// Exceptions thrown while reading pass through to the caller, which the tests for refused records
// depend on. Leftover bytes are not noticed here, so a test that cares checks Remaining inside its
// callback.
void Load(const std::vector<uint8_t>& bytes, const std::function<void(Archive&)>& read) {
  MemoryStream ms(bytes);
  Archive ar(ms, Archive::load);
  read(ar);
}

// Connects the fakes for one test. The creators are registered by element type and serve the
// reading side, where just a type number is known.
struct SceneRecord : ::testing::Test {
  SceneRecord() {
    g_props = &services.properties;
    SetSceneObjectFactory(&factory);
    RegisterElementCreator(TypePerspectiveCamera, &MakeCamera);
    RegisterElementCreator(TypeGlobalLight, &MakeLight);
    RegisterElementCreator(TypePositionalLight, &MakePositional);
  }
  ~SceneRecord() override {
    // The registrations are made outside the fixture object and would otherwise outlast it, as
    // would the pointer into its services.
    RegisterElementCreator(TypePerspectiveCamera, nullptr);
    RegisterElementCreator(TypeGlobalLight, nullptr);
    RegisterElementCreator(TypePositionalLight, nullptr);
    g_props = nullptr;
  }
  // Adds a group node at the top level. The id of -1 leaves the choice of id to the scene, so
  // tests that need a certain id pass their own to AddNode or write it by hand.
  CNode* Add(CSceneGraph& scene, const std::string& name) {
    auto* node = new CNode(new FakeElement(TypeGroup, Kind3DObject), &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, true);
    return node;
  }
  // The element record and one animation record of a plain group, for hand-built entries.
  std::vector<uint8_t> GroupBody() {
    // The type number is not included: callers write it directly before these bytes. The key at
    // frame 10 with value 2.5 is what the version 2 test looks for after its read.
    return Store([](Archive& ar) {
      CPrimitive group;
      group.Serialize(ar);
      CNodeAnimation anim("Default");
      anim.SetKey(0, 10, 2.5, 0, true, false);
      int32_t window[2] = {-1, -1};
      anim.Serialize(ar, window, false, true);
    });
  }
  SceneServicesGuard services;
  RecordFactory factory;
};

// Gives the names in the scene's own walking order, so comparing two results also compares node
// order.
std::vector<std::string> Names(const CSceneGraph& scene) {
  std::vector<std::string> out;
  for (CNode* n = scene.GetNextNode(nullptr); n; n = scene.GetNextNode(n)) out.push_back(n->GetName());
  return out;
}

// Covers a record with keys, a transition, a parent and child, a scene property and the flags. The
// named checks say what was lost when something is; the byte comparison at the end catches
// differences that none of them looks at.
TEST_F(SceneRecord, WholeSceneReadsBackByteIdentical) {
  CSceneGraph scene(true, nullptr);
  CNode* a = Add(scene, "Title");
  CNode* b = Add(scene, "Strap");
  a->SetKey(0, 0, 1.0, 0, true);
  a->SetKey(0, 30, 4.0, 0, true);
  ASSERT_TRUE(a->AddTransition("Effect Out", true, nullptr, 0));
  scene.GetTransformEvent("Effect Out", true, false)->AddNode(a);
  b->SetKey(1, 12, -3.0, 0, true);
  ASSERT_TRUE(a->AddChild(b));
  // Scene properties reach the record through the global light, which this scene has because it
  // was made with its default nodes.
  ASSERT_TRUE(scene.SetSceneProperty("Preview Frame", Variant(int32_t(42))));
  scene.SetKeepAlphaTest(true);
  scene.SetCarriedFlag(1);

  const auto first = Store([&](Archive& ar) { scene.SerializeSceneRecord(ar, 7); });
  // Made without default nodes, so the camera and light it ends up with come from the record and
  // the name lists can match exactly.
  CSceneGraph copy(false, nullptr);
  Load(first, [&](Archive& ar) { copy.SerializeSceneRecord(ar, 7); });

  EXPECT_EQ(Names(copy), Names(scene));
  EXPECT_TRUE(copy.GetKeepAlphaTest());
  EXPECT_EQ(copy.GetCarriedFlag(), 1);
  EXPECT_EQ(copy.GetNextIdCounter(), scene.GetNextIdCounter());
  CNode* title = copy.FindNodeByName("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->HasTransition("Effect Out"));
  EXPECT_TRUE(copy.IsNodeInTransition(title, "Effect Out"));
  EXPECT_EQ(copy.FindNodeByName("Strap")->GetParent(), title);
  Variant preview;
  ASSERT_TRUE(copy.GetSceneProperty("Preview Frame", preview));
  EXPECT_EQ(preview.I4(), 42);

  const auto second = Store([&](Archive& ar) { copy.SerializeSceneRecord(ar, 7); });
  // Must be an assertion that stops the test: the mismatch call below walks the second buffer for
  // the length of the first and would run past a shorter one.
  ASSERT_EQ(second.size(), first.size());
  const auto diff = std::mismatch(first.begin(), first.end(), second.begin());
  EXPECT_TRUE(diff.first == first.end()) << "first difference at byte " << (diff.first - first.begin());
}

TEST_F(SceneRecord, EmptySceneStillEndsWithKeepAlphaTest) {
  CSceneGraph scene(false, nullptr);
  scene.SetKeepAlphaTest(true);
  const auto bytes = Store([&](Archive& ar) { scene.WriteSceneRecord(ar, {}, false); });
  // version, whole, empty image record (its version and a count of 0), node count, keep alpha test
  EXPECT_EQ(bytes.size(), 4u + 1 + 8 + 4 + 4);
  CSceneGraph copy(false, nullptr);
  // A version of -1 means the record begins with its own version number. Records that store none
  // need the version passed in, as the version 2 test does.
  Load(bytes, [&](Archive& ar) { copy.ReadSceneRecord(ar, -1); });
  EXPECT_EQ(copy.GetNodeCount(), 0u);
  EXPECT_TRUE(copy.GetKeepAlphaTest());
}

TEST_F(SceneRecord, ImageRecordWithoutAPoolIsTheEmptyRecord) {
  CSceneGraph scene(false, nullptr);
  // Version 2 and a count of 0, each as four bytes with the lowest first.
  const std::vector<uint8_t> empty{2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Store([&](Archive& ar) { SerializeSceneImages(ar, &scene, false); }), empty);
  EXPECT_EQ(Store([&](Archive& ar) { SerializeSceneImages(ar, true); }), empty);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t left;  // of the two trailing bytes
    ArchiveException::Cause cause;
  };
  // Two bytes of 7 follow every eight-byte record. Finding exactly both of them left shows that
  // the reader took the version and count and nothing more, even for a count of -1.
  const Case cases[] = {
      {"current empty record", {2, 0, 0, 0, 0, 0, 0, 0, 7, 7}, 2, ArchiveException::none},
      {"first version, empty", {1, 0, 0, 0, 0, 0, 0, 0, 7, 7}, 2, ArchiveException::none},
      {"negative count", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 7}, 2, ArchiveException::none},
      {"version 0 has a count too", {0, 0, 0, 0, 0, 0, 0, 0, 7, 7}, 2, ArchiveException::none},
      {"version 3 reads as the second", {3, 0, 0, 0, 0, 0, 0, 0, 7, 7}, 2, ArchiveException::none},
      {"pictures", {2, 0, 0, 0, 1, 0, 0, 0, 7, 7}, 0, ArchiveException::badFormat},
  };
  for (const Case& c : cases) {
    // Stays 0 when the read throws, since the callback then ends before the assignment. That is
    // why it is compared just for the cases that succeed.
    uint64_t left = 0;
    const auto cause = CauseOf(c.bytes, [&](Archive& ar) {
      SerializeSceneImages(ar, &scene, false);
      left = ar.Remaining();
    });
    EXPECT_EQ(cause, c.cause) << c.what;
    if (cause == ArchiveException::none) {
      EXPECT_EQ(left, c.left) << c.what;
    }
  }
}

// An image pool that notes what the scene record asks of it.
class NotingPool : public ISceneImagePool {
public:
  // Writes and consumes a real empty record, not just a log entry, so that the node count after it
  // is still found at the right place in the archive.
  void SerializeEmbeddedImages(Archive& ar, CSceneGraph* scene, bool selectedOnly) override {
    calls.push_back(std::string(ar.IsStoring() ? "write" : "read") + (selectedOnly ? " selected" : ""));
    scenes.push_back(scene);
    if (ar.IsStoring()) {
      ar << LONG(2) << LONG(0);
      return;
    }
    LONG version = 0, count = 0;
    ar >> version >> count;
  }
  void ClearMissingImages() override { calls.push_back("clear"); }
  void PurgeUnusedImages() override { calls.push_back("purge"); }
  std::vector<std::string> calls;
  std::vector<CSceneGraph*> scenes;
};

TEST_F(SceneRecord, InstalledPoolGetsTheSceneAroundTheNodes) {
  NotingPool pool;
  // The pool is a local object, so it is uninstalled below, before the checks, and no later scene
  // can reach it.
  SetSceneImagePool(&pool);
  CSceneGraph source(false, nullptr);
  Add(source, "Title");
  const auto bytes = Store([&](Archive& ar) { source.SerializeSceneRecord(ar, 17); });
  CSceneGraph copy(false, nullptr);
  Load(bytes, [&](Archive& ar) { copy.SerializeSceneRecord(ar, 17); });
  SetSceneImagePool(nullptr);
  // One write from storing, then three calls from loading: missing images are cleared before the
  // pictures are read and unused ones purged afterwards. Only the write and the read note a scene,
  // hence two scenes for four calls.
  EXPECT_EQ(pool.calls, (std::vector<std::string>{"write", "clear", "read", "purge"}));
  EXPECT_EQ(pool.scenes, (std::vector<CSceneGraph*>{&source, &copy}));
  EXPECT_EQ(Names(copy), std::vector<std::string>{"Title"});
}

class ViewLog : public INodeDocument {
public:
  void SetModified() override {}
  // A missing node is noted as an empty name, so hints can be compared as plain pairs.
  void NotifyViews(int32_t hint, CNode* node) override { hints.push_back({hint, node ? node->GetName() : ""}); }
  std::vector<std::pair<int32_t, std::string>> hints;
};

TEST_F(SceneRecord, PartialRecordAddsToTheSceneAndTellsTheViews) {
  CSceneGraph source(false, nullptr);
  CNode* pasted = Add(source, "Pasted");
  const auto bytes = Store([&](Archive& ar) { source.WriteSceneRecord(ar, {pasted}, false); });

  ViewLog views;
  CSceneGraph target(false, &views);
  Add(target, "Existing");
  // Set to a value the record does not hold, so that a read which wrongly reset the flag would
  // show.
  target.SetCarriedFlag(1);
  // Drops whatever adding the existing node reported, leaving just the hints of the read to be
  // counted.
  views.hints.clear();
  Load(bytes, [&](Archive& ar) { target.ReadSceneRecord(ar, -1); });
  EXPECT_EQ(Names(target), (std::vector<std::string>{"Existing", "Pasted"}));
  EXPECT_EQ(target.GetCarriedFlag(), 1);  // only whole records carry it
  ASSERT_EQ(views.hints.size(), 1u);
  EXPECT_EQ(views.hints[0], (std::pair<int32_t, std::string>{4, "Pasted"}));
}

class MovePrompt : public IGroupRepairPrompt {
public:
  // Answers from the preset fields and keeps the question text, so a test can check both how often
  // it was asked and the wording.
  bool AskMove(const std::string& text, bool* dontShowAgain) override {
    asked.push_back(text);
    *dontShowAgain = tick;
    return yes;
  }
  bool yes = false, tick = false;
  std::vector<std::string> asked;
};

TEST_F(SceneRecord, GroupRepairResolvesClaimsAfterARead) {
  const auto body = GroupBody();
  // Writes one entry by hand: the node record with its child ids, the element type, then the group
  // body. The ids are written unchecked, which lets a test claim a node twice or name one that
  // does not exist.
  auto entry = [&](Archive& ar, const std::string& name, int32_t id, std::vector<int32_t> children) {
    ar << LONG(3) << LONG(0) << name << LONG(id) << LONG(children.size());
    for (int32_t c : children) ar << LONG(c);
    ar << LONG(3) << LONG(0) << std::string() << LONG(TypeGroup);
    for (uint8_t b : body) ar << BYTE(b);
  };
  // Two groups claim the clip; the first also names a node that is not there.
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(11) << BYTE(0) << LONG(2) << LONG(0) << LONG(3);  // no pictures, three nodes
    entry(ar, "One", 1, {3, 9});
    entry(ar, "Two", 2, {3});
    entry(ar, "Clip", 3, {});
    ar << LONG(0);
  });
  struct Case {
    bool yes, tick, alreadyTicked;
    const char* parent;
    size_t questions;
  };
  // Without a tick the answer decides: no keeps the clip in One, yes moves it to Two. When the
  // question was already switched off, nothing is asked and the later claim wins.
  const Case cases[] = {
      {false, false, false, "One", 1},
      {true, false, false, "Two", 1},
      {false, true, false, "One", 1},  // the tick holds from now on, the answer still counts
      {false, false, true, "Two", 0},
  };
  for (const Case& c : cases) {
    MovePrompt prompt;
    prompt.yes = c.yes;
    prompt.tick = c.tick;
    SetGroupRepairPrompt(&prompt);
    SetGroupRepairDontShowAgain(c.alreadyTicked);
    CSceneGraph scene(false, nullptr);
    Load(bytes, [&](Archive& ar) { scene.ReadSceneRecord(ar, -1); });
    SetGroupRepairPrompt(nullptr);
    EXPECT_EQ(GetGroupRepairDontShowAgain(), c.tick || c.alreadyTicked);
    // The setting outlives the scene and the prompt. Left on, it would silence the questions that
    // the next test counts.
    SetGroupRepairDontShowAgain(false);

    CNode* clip = scene.GetNodeById(3);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetParent(), nullptr);
    EXPECT_EQ(clip->GetParent()->GetName(), c.parent) << c.yes << c.tick << c.alreadyTicked;
    ASSERT_EQ(prompt.asked.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(prompt.asked[0], "Clip is a member of One but is claimed by Two\nMove Clip to Two?");
    }
    CNode* one = scene.GetNodeById(1);
    EXPECT_EQ(one->GetNextChildId(3), -1) << "the entry of the missing node stays";
    // The clip is counted in exactly one of the two groups. One lists ids 3 and 9 but counts 1 at
    // most, because no node has id 9.
    const int32_t expected = std::string(c.parent) == "One" ? 1 : 0;
    EXPECT_EQ(one->GetChildCount(), expected);
    EXPECT_EQ(scene.GetNodeById(2)->GetChildCount(), 1 - expected);
  }
}

TEST_F(SceneRecord, OldRecordsGetTheirGroupsFlattenedByVersion) {
  const auto body = GroupBody();
  auto entry = [&](Archive& ar, const std::string& name, int32_t id, std::vector<int32_t> children) {
    ar << LONG(3) << LONG(0) << name << LONG(id) << LONG(children.size());
    for (int32_t c : children) ar << LONG(c);
    ar << LONG(3) << LONG(0) << std::string() << LONG(TypeGroup);
    for (uint8_t b : body) ar << BYTE(b);
  };
  // An old writer listed every descendant in a group: Top holds Mid, Low and Leaf, Mid holds Low and
  // Leaf, Low holds Leaf.
  auto record = [&](int32_t version) {
    return Store([&](Archive& ar) {
      ar << LONG(version) << BYTE(0);
      if (version >= 11) ar << LONG(2) << LONG(0);  // no pictures
      ar << LONG(4);
      entry(ar, "Top", 1, {2, 3, 4});
      entry(ar, "Mid", 2, {3, 4});
      entry(ar, "Low", 3, {4});
      entry(ar, "Leaf", 4, {});
      ar << LONG(0);
    });
  };
  struct Case {
    int32_t version;
    size_t questions;
  };
  // Up to version 10 the lists are reduced without asking. From 11 on they are taken as real
  // claims: Top gets 2, 3 and 4 first, then Mid's claims on 3 and 4 and Low's claim on 4 make
  // three questions.
  for (const Case& c : {Case{7, 0}, Case{10, 0}, Case{11, 3}, Case{12, 3}}) {
    // Left at its defaults, the prompt answers no to every question, so the first claim stands.
    MovePrompt prompt;
    SetGroupRepairPrompt(&prompt);
    CSceneGraph scene(false, nullptr);
    Load(record(c.version), [&](Archive& ar) { scene.ReadSceneRecord(ar, -1); });
    SetGroupRepairPrompt(nullptr);
    EXPECT_EQ(prompt.asked.size(), c.questions) << "version " << c.version;
    const bool flattened = c.questions == 0;
    for (int32_t id : {1, 2, 3}) {
      CNode* group = scene.GetNodeById(id);
      ASSERT_NE(group, nullptr);
      if (flattened) {
        // Each group keeps its direct child only.
        EXPECT_EQ(group->GetChildCount(), 1) << "version " << c.version << " group " << id;
        // Asking for the child after -1 gives the first one. Ids run down the chain, so group 1
        // must hold 2, group 2 must hold 3 and group 3 must hold 4.
        EXPECT_EQ(group->GetNextChildId(-1), id + 1);
        EXPECT_EQ(scene.GetNodeById(id + 1)->GetParent(), group);
      } else {
        // The claims stand: the first group takes every node and the later claims are refused.
        EXPECT_EQ(group->GetChildCount(), id == 1 ? 3 : 0) << "version " << c.version << " group " << id;
        EXPECT_EQ(scene.GetNodeById(id + 1)->GetParent(), scene.GetNodeById(1));
      }
    }
  }
}

TEST_F(SceneRecord, ALightWhoseIndexIsTakenStaysOutAndReadingGoesOn) {
  CSceneGraph source(false, nullptr);
  for (const char* name : {"Light A", "Light B"}) {
    auto* light = new CNode(new FakeLight(1), &source, true);
    light->SetName(name);
    // A negative result means the scene did not take the node, so the caller still has to release
    // it.
    if (source.AddNode(light, nullptr, -1, true) < 0) CNode::Release(light);  // the second is refused here too
  }
  CNode* first = source.FindNodeByName("Light A");
  auto* second = new CNode(new FakeLight(1), &source, true);
  // The source scene would refuse this second light, so the reference held here keeps it alive
  // while the record is written from an explicit list.
  NodeRef hold(second);
  second->SetName("Light B");
  Add(source, "After");
  const auto bytes = Store([&](Archive& ar) {
    source.WriteSceneRecord(ar, {first, second, source.FindNodeByName("After")}, true);
  });
  CSceneGraph scene(false, nullptr);
  Load(bytes, [&](Archive& ar) {
    scene.ReadSceneRecord(ar, -1);
    // Shows that the refused light's entry was still read to its end; stopping early would leave
    // bytes over and lose the node after it.
    EXPECT_EQ(ar.Remaining(), 0u);
  });
  EXPECT_EQ(Names(scene), (std::vector<std::string>{"Light A", "After"}));
  // The refused light never joined its transition: the event holds only nodes the scene holds.
  CTransformEvent* event = scene.GetTransformEvent(scene.GetDefaultTransitionName(), false, false);
  ASSERT_NE(event, nullptr);
  for (CNode* member : event->Members()) EXPECT_TRUE(scene.ContainsNode(member));
  // Light A and After are the two members. A third would be the refused light.
  EXPECT_EQ(event->GetMemberCount(), 2);
}

class ReadHooks : public ISceneReadHooks {
public:
  // The returned value tells the reader whether it got the hold. With false it has nothing to give
  // back, so no release may follow.
  bool HoldClockRenderer() override {
    calls.push_back("hold");
    return free;
  }
  void ReleaseClockRenderer() override { calls.push_back("release"); }
  void SetUpCamera(CSceneGraph&) override { calls.push_back("camera"); }
  void CheckVideoInput(CSceneGraph&) override { calls.push_back("video"); }
  bool free = true;
  std::vector<std::string> calls;
};

TEST_F(SceneRecord, ClockHoldIsGivenBackOnEveryWayOut) {
  CSceneGraph source(false, nullptr);
  Add(source, "Plain");
  auto* camera = new CNode(new FakeCamera(), &source, true);
  camera->SetName("Cam");
  source.AddNode(camera, nullptr, -1, true);
  const auto good = Store([&](Archive& ar) { source.SerializeSceneRecord(ar, 17); });
  auto broken = good;
  // Cutting 40 bytes ends the data inside the last entry, so the read fails after the hold was
  // taken but before the camera is set up.
  broken.resize(broken.size() - 40);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;
    bool free;
    std::vector<std::string> calls;
    bool fails;
  };
  // A successful read releases the hold after the camera and before the video check. A failed one
  // must still release it, but skips both of those steps.
  const Case cases[] = {
      {"read", &good, true, {"hold", "camera", "release", "video"}, false},
      {"held elsewhere", &good, false, {"hold", "camera", "video"}, false},
      {"broken inside the last entry", &broken, true, {"hold", "release"}, true},
  };
  for (const Case& c : cases) {
    ReadHooks hooks;
    hooks.free = c.free;
    SetSceneReadHooks(&hooks);
    CSceneGraph scene(false, nullptr);
    // CauseOf turns the exception into a value, so the hooks are uninstalled on the next line even
    // for the broken record.
    const auto cause = CauseOf(*c.bytes, [&](Archive& ar) { scene.SerializeSceneRecord(ar, 17); });
    SetSceneReadHooks(nullptr);
    EXPECT_EQ(cause != ArchiveException::none, c.fails) << c.what;
    EXPECT_EQ(hooks.calls, c.calls) << c.what;
  }
}

TEST_F(SceneRecord, OlderVersionsRead) {
  const auto body = GroupBody();
  // Schema 5 documents store no version: id counter, background flag, then the entries; no carried flag,
  // images or keep alpha test.
  auto v5 = Store([&](Archive& ar) {
    // Id counter 9, background flag 0 and one entry.
    ar << LONG(9) << LONG(0) << LONG(1);
    CSceneGraph source(false, nullptr);
    auto* node = new CNode(new FakeElement(), &source, true);
    node->SetName("Five");
    // The explicit id 6 goes into the node record written next, and the lookup after the load
    // expects to find it again.
    source.AddNode(node, nullptr, 6, false);
    node->Serialize(ar, nullptr);
    ar << LONG(TypeGroup);
  });
  v5.insert(v5.end(), body.begin(), body.end());
  CSceneGraph five(false, nullptr);
  // Both settings start out different from what the test expects, so the checks prove that reading
  // a version without them resets them.
  five.SetKeepAlphaTest(true);
  five.SetCarriedFlag(1);
  Load(v5, [&](Archive& ar) {
    five.SerializeSceneRecord(ar, 5);
    EXPECT_EQ(ar.Remaining(), 0u);
  });
  EXPECT_EQ(Names(five), std::vector<std::string>{"Five"});
  EXPECT_NE(five.GetNodeById(6), nullptr);
  EXPECT_GE(five.GetNextIdCounter(), 9);
  EXPECT_EQ(five.GetCarriedFlag(), 0);
  EXPECT_FALSE(five.GetKeepAlphaTest());

  // Version 2 entries carry an in-frame and a name instead of the node record; the scene picks the id.
  auto v2 = Store([](Archive& ar) { ar << LONG(1) << LONG(40) << std::string("Old") << LONG(TypeGroup); });
  v2.insert(v2.end(), body.begin(), body.end());
  CSceneGraph two(false, nullptr);
  Load(v2, [&](Archive& ar) {
    // The version is passed in because these bytes start directly with the node count.
    two.ReadSceneRecord(ar, 2);
    EXPECT_EQ(ar.Remaining(), 0u);
  });
  CNode* old = two.FindNodeByName("Old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetInFrame(), 40);
  EXPECT_GE(old->GetId(), 0);
  double value = 0;
  ASSERT_NE(old->GetActiveAnimation(), nullptr);
  EXPECT_TRUE(old->GetActiveAnimation()->GetKeyValue(0, 10, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 2.5);
}

// Ids, counters and animation lengths come from the file: each out of range is the bad-format error and
// leaves no node behind, however far the read had got.
TEST_F(SceneRecord, NumbersOutOfRangeAreRefusedBeforeTheNodeJoins) {
  // Same entry layout as in the group tests, but the animation is written by a callback so that
  // each case can supply its own numbers.
  auto entry = [](Archive& ar, int32_t id, std::vector<int32_t> children, const std::function<void(Archive&)>& anim) {
    ar << LONG(3) << LONG(0) << std::string("Node") << LONG(id) << LONG(children.size());
    for (int32_t c : children) ar << LONG(c);
    ar << LONG(3) << LONG(0) << std::string() << LONG(TypeGroup);
    CPrimitive group;
    group.Serialize(ar);
    anim(ar);
  };
  // Stores a valid animation and then overwrites two numbers in its bytes, which gives values out
  // of range without asking the animation class to accept them.
  auto animation = [](int32_t duration, int32_t keyFrame) {
    return [=](Archive& ar) {
      CNodeAnimation anim("Default");
      anim.SetKey(0, 10, 2.5, 0, true, false);
      int32_t window[2] = {-1, -1};
      MemoryStream ms;
      {
        Archive inner(ms, Archive::store);
        anim.Serialize(inner, window, false, true);
        inner.Flush();
      }
      std::vector<uint8_t> bytes = ms.Bytes();
      // version, duration, track count, track id, track version, key count, then the first key's frame.
      std::memcpy(bytes.data() + 4, &duration, 4);
      // Six four-byte numbers come before the key's frame, so it sits at offset 24; the duration
      // is the second number, at offset 4.
      std::memcpy(bytes.data() + 24, &keyFrame, 4);
      for (uint8_t b : bytes) ar << BYTE(b);
    };
  };
  // The first node is the same good one in every case and the varied numbers belong to the second
  // node or the counter. A bad second node is thus met when the scene may already hold the first.
  auto scene = [&](int32_t next, int32_t id, std::vector<int32_t> children, int32_t duration, int32_t keyFrame) {
    return Store([=](Archive& ar) {
      ar << LONG(11) << BYTE(1) << LONG(next) << LONG(0) << BYTE(0) << LONG(2) << LONG(0) << LONG(2);  // no pictures
      entry(ar, 1, {}, animation(30, 10));
      entry(ar, id, children, animation(duration, keyFrame));
      ar << LONG(0);
    });
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  // The cases sit close to the limits. An id of -1 asks for a new one while -2 is refused,
  // kMaxNodeId itself is refused as an id, and an animation of exactly kMaxAnimationFrames is
  // still accepted.
  const Case cases[] = {
      {"plain", scene(5, 2, {1}, 30, 10), true},
      {"new id asked for", scene(5, -1, {}, 30, 10), true},
      {"longest animation", scene(5, 2, {}, kMaxAnimationFrames, 10), true},
      {"node id -2", scene(5, -2, {}, 30, 10), false},
      {"node id past the limit", scene(5, kMaxNodeId, {}, 30, 10), false},
      {"negative child id", scene(5, 2, {-4}, 30, 10), false},
      {"id counter past the limit", scene(kMaxNodeId + 1, 2, {}, 30, 10), false},
      {"animation of 10^6 frames", scene(5, 2, {}, 1'000'000, 10), false},
      {"key far past any animation", scene(5, 2, {}, 30, 2'000'000'000), false},
  };
  for (const Case& c : cases) {
    CSceneGraph graph(false, nullptr);
    bool accepted = true;
    try {
      Load(c.bytes, [&](Archive& ar) { graph.ReadSceneRecord(ar, -1); });
    } catch (const ArchiveException& e) {
      accepted = false;
      EXPECT_EQ(e.m_cause, ArchiveException::badFormat) << c.what;
      graph.DeleteAllNodes(0x1C);  // as the document does after a failed read
      EXPECT_EQ(graph.GetNodeCount(), 0u) << c.what;
    }
    EXPECT_EQ(accepted, c.accepted) << c.what;
    if (!accepted) continue;
    EXPECT_EQ(graph.GetNodeCount(), 2u) << c.what;
    // Matters most for the case that stored -1: the node must have received a real id on joining.
    for (CNode* n = graph.GetNextNode(nullptr); n; n = graph.GetNextNode(n)) EXPECT_GE(n->GetId(), 0) << c.what;
  }
}

TEST_F(SceneRecord, BrokenRecordsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Archive&)> write;
    ArchiveException::Cause cause;
  };
  // The start of a partial version 11 record with no pictures, up to and including the node count.
  auto header = [](Archive& ar, int32_t count) { ar << LONG(11) << BYTE(0) << LONG(2) << LONG(0) << LONG(count); };
  // Takes the node record from a real node and then writes the given type number in place of the
  // element's own, so the type is the part under test.
  auto entryOfType = [&](int32_t type) {
    return [=](Archive& ar) {
      header(ar, 1);
      CSceneGraph source(false, nullptr);
      auto* node = new CNode(new FakeElement(), &source, true);
      source.AddNode(node, nullptr, -1, false);
      node->Serialize(ar, nullptr);
      ar << LONG(type) << LONG(0) << LONG(0);
    };
  };
  // A count of 1000 with four bytes left has to be reported as a bad format, and an element type
  // that cannot be created as a bad index. The cause is compared, so failing for another reason
  // does not pass.
  const Case cases[] = {
      {"negative node count", [&](Archive& ar) { header(ar, -1); }, ArchiveException::badFormat},
      {"count beyond the bytes", [&](Archive& ar) { header(ar, 1000); ar << LONG(0); }, ArchiveException::badFormat},
      {"images without a pool", [](Archive& ar) { ar << LONG(11) << BYTE(0) << LONG(2) << LONG(3); },
       ArchiveException::badFormat},
      {"type 21", entryOfType(21), ArchiveException::badIndex},
      {"type 25", entryOfType(25), ArchiveException::badIndex},
      {"type 30", entryOfType(30), ArchiveException::badIndex},
      {"type 31", entryOfType(31), ArchiveException::badIndex},
  };
  for (const Case& c : cases) {
    CSceneGraph scene(false, nullptr);
    const auto bytes = Store(c.write);
    try {
      Load(bytes, [&](Archive& ar) { scene.ReadSceneRecord(ar, -1); });
      // Reached just when the read did not throw, which for these records is itself the failure.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.what;
    }
    // Nothing is deleted beforehand, unlike in the test above: these records must fail before
    // their first node joins the scene.
    EXPECT_EQ(scene.GetNodeCount(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace kesto::testing
