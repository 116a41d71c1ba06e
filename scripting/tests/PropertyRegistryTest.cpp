/*
 * Checks how property definitions are kept by namespace, name and element type, and how they turn
 * into values in containers that are saved, loaded, cloned and dropped. The first tests drive a
 * registry alone, and two more cover the table of type names and event handlers. The fixture tests
 * share one registry, manager and store: a definition goes into the registry, a container for a
 * type is filled from it, and a save writes the containers that the lent scene reports as in use.
 * The registry has to be installed globally before containers are made, which SetUp does.
 */
#include <gtest/gtest.h>

#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "scene/Node.h"
#include "scene/tests/SceneFakes.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

// Works only for a registered property: the namespace pointer is used unchecked, and at() throws
// for an unknown name.
std::vector<int32_t> Ids(const CCustomProperties& r, const std::string& ns, const std::string& name) {
  return r.FindNamespace(ns)->properties.at(name)->typeIds;
}

TEST(PropertyRegistry, CommandIdsAndTypeLists) {
  CCustomProperties r;
  r.AddProperty("P::One", "A", PropInteger, Variant(int32_t(1)), {1}, "", nullptr);
  r.AddProperty("P::Two", "A", PropInteger, Variant(int32_t(1)), {1}, "", nullptr);
  // Command ids are given out in the order in which namespaces first appear, starting at 2330, and
  // can be turned back into names.
  EXPECT_EQ(r.GetNamespaceCommandId("P::One"), 2330);
  EXPECT_EQ(r.GetNamespaceCommandId("P::Two"), 2331);
  EXPECT_EQ(*r.GetNamespaceName(2331), "P::Two");
  // Adding a property again changes neither its type nor its type list when the list is the same.
  // The namespace still appends the ids, so it now holds 1 twice.
  r.AddProperty("P::One", "A", PropDouble, Variant(2.0), {1}, "", nullptr);
  EXPECT_EQ(Ids(r, "P::One", "A"), (std::vector<int32_t>{1}));
  EXPECT_EQ(r.FindNamespace("P::One")->typeIds, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(r.FindNamespace("P::One")->properties.at("A")->type, PropInteger);  // the first definition stays
  // A list that differs is appended whole, without removing duplicates: {1} followed by {1, 2, 3}
  // gives {1, 1, 2, 3}.
  r.AddProperty("P::One", "A", PropInteger, Variant(int32_t(1)), {1, 2, 3}, "", nullptr);
  EXPECT_EQ(Ids(r, "P::One", "A"), (std::vector<int32_t>{1, 1, 2, 3}));
  // Clearing also restarts the command ids, so the next namespace gets 2330 again.
  r.ClearAll();
  EXPECT_EQ(r.GetNamespaceCount(), 0);
  r.AddProperty("P::Three", "A", PropInteger, Variant(int32_t(1)), {1}, "", nullptr);
  EXPECT_EQ(r.GetNamespaceCommandId("P::Three"), 2330);
}

TEST(PropertyRegistry, FillingSetsByType) {
  CCustomProperties r;
  r.AddProperty("P::All", "Everywhere", PropPlain, Variant("x"), {-1}, "", nullptr);
  r.AddProperty("P::Some", "Images", PropPlain, Variant("i"), {4}, "", nullptr);
  r.AddProperty("P::Some", "Both", PropPlain, Variant("b"), {4, -1}, "", nullptr);
  CMyMapStringToOb map;
  // No property lists type 7, so whatever arrives in the map comes through -1.
  r.PopulateNamespaces(7, map);
  ASSERT_NE(map.Find("P::All"), nullptr);
  EXPECT_TRUE(map.Find("P::All")->Has("Everywhere"));
  ASSERT_NE(map.Find("P::Some"), nullptr);  // the namespace applies to every type through "Both"
  EXPECT_FALSE(map.Find("P::Some")->Has("Images"));
  EXPECT_TRUE(map.Find("P::Some")->Has("Both"));
  // Asking for an unregistered namespace answers null and leaves no empty entry behind, so the
  // count stays at 2.
  EXPECT_EQ(r.GetNamespace(&map, 7, "P::None"), nullptr);
  EXPECT_EQ(map.Count(), 2u);

  // Both types register the default "True", yet completing a set for type 1 yields "False". Type 1
  // is a special case for this property, and type 2 shows the ordinary one.
  r.SetStringProperty("Draw Backfaces", "True", 1);
  r.SetStringProperty("Draw Backfaces", "True", 2);
  for (int32_t type : {1, 2}) {
    CCustProps read;  // a set read from a file that lacks the property
    // The result counts the properties added, here the one that the empty set lacked.
    EXPECT_EQ(r.UpdateNamespace(read, CCustomProperties::kInternalNamespace, type), 1);
    EXPECT_EQ(read.GetValue("Draw Backfaces").value.Str(), type == 1 ? "False" : "True");
  }
}

TEST(PropertyRegistry, EditorsNewestFirst) {
  CCustomProperties r;
  r.AddEditor("P::Ns", "Old.Editor", {11, 4});
  r.AddEditor("P::Ns", "New.Editor", {4});
  // The search runs from the newest editor and stops at the first one for the namespace, whether
  // or not it handles the type. Type 11 therefore finds nothing, although the older editor lists
  // it.
  EXPECT_EQ(r.FindEditor(4, "P::Ns")->progId, "New.Editor");
  EXPECT_EQ(r.FindEditor(11, "P::Ns"), nullptr);  // hidden by the newer editor without type 11
  EXPECT_EQ(r.FindEditor(4, "P::Other"), nullptr);
}

TEST(RegisteredObjects, NamesAndNumbers) {
  CRegisteredObjectManager m;
  EXPECT_TRUE(m.RegisterType("Acme.Ticker"));
  EXPECT_TRUE(m.RegisterType("Acme.Clock"));
  int32_t n = 0;
  ASSERT_TRUE(m.LookupType("Acme.Clock", &n));
  // The number depends on how many types were registered before: this one comes second and gets
  // 33.
  EXPECT_EQ(n, 33);
  // A built-in name cannot be registered again, but it still resolves to its fixed number.
  EXPECT_FALSE(m.RegisterType("KestoMovie"));
  ASSERT_TRUE(m.LookupType("KestoMovie", &n));
  EXPECT_EQ(n, 27);
  // Each known name gives one entry, even when two names share the number 30. The unknown name is
  // dropped without failing the whole list.
  EXPECT_EQ(m.ResolveTypeNames({"KestoTemplateField", "KestoGeoPlugin", "Nope"}), (std::vector<int32_t>{30, 30}));
  // The name for all types is matched without regard to case and, standing first, expands to a
  // whole list that includes -1.
  std::vector<int32_t> all = m.ResolveTypeNames({"aLLkESTO", "Acme.Clock"});
  EXPECT_EQ(all.size(), 23u);
  EXPECT_NE(std::find(all.begin(), all.end(), -1), all.end());
  // After another name the same word expands to nothing, and only the group's 0 remains.
  EXPECT_EQ(m.ResolveTypeNames({"KestoGroup", "AllKesto"}), (std::vector<int32_t>{0}));
  EXPECT_TRUE(m.ResolveTypeNames({}).empty());
}

TEST(RegisteredObjects, FirstHandlerStays) {
  struct Sink : IObjectEventSink {
    void CallHandler(void* plugin, const std::string& method, CPrimitive*) override { calls.push_back({plugin, method}); }
    std::vector<std::pair<void*, std::string>> calls;
  } sink;
  CRegisteredObjectManager m;
  int plugin = 0;
  m.RegisterType("Acme.Ticker");
  EXPECT_EQ(m.AddEventHandler("Acme.Ticker", ObjectAdded, "OnAdd", &plugin), 0);
  // One type has one handler for each event. A second is refused with -1 and does not replace the
  // first, as does a handler for an unknown type.
  EXPECT_EQ(m.AddEventHandler("Acme.Ticker", ObjectAdded, "OnAdd2", &plugin), -1);
  EXPECT_EQ(m.AddEventHandler("Unknown", ObjectAdded, "OnAdd", &plugin), -1);
  m.RaiseObjectEvent(ObjectAdded, "Acme.Ticker", nullptr, &sink);
  // No handler was added for this event, so raising it reaches nobody and the sink still holds a
  // single call.
  m.RaiseObjectEvent(ObjectDestroyed, "Acme.Ticker", nullptr, &sink);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].second, "OnAdd");
}

// A scene of elements for the property manager.
class ElementScene : public IPropertyScene {
public:
  explicit ElementScene(CElementPropertyStore& store) : store(store) {}
  // Each element is passed on even when it has no container, with null in place of its bags. The
  // elements named here are what the manager takes to be in use.
  void ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) override {
    for (CPrimitive* e : elements) {
      CPropertyContainer* c = e->name.empty() ? nullptr : store.Manager().containers.FindContainer(e->name);
      fn(e, c ? c->namespaces.get() : nullptr);
    }
  }
  CElementPropertyStore& store;
  std::vector<CPrimitive*> elements;
};

class PropertyManagerTest : public ::testing::Test {
protected:
  void SetUp() override { SetCustomProperties(&registry); }
  void TearDown() override {
    SetCustomProperties(nullptr);
    SetOpenScene(nullptr);
  }
  std::vector<uint8_t> Save() {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      manager.SerializeContainers(ar, true);
      // The archive is flushed and closed before the bytes are taken, so nothing is left in its
      // buffer.
      ar.Flush();
    }
    return stream.Bytes();
  }
  CCustomProperties registry;
  CPropertyManager manager;
  CElementPropertyStore store{manager};
};

TEST_F(PropertyManagerTest, OnlyContainersInUseAreSaved) {
  registry.SetIntProperty("Layer", 3, TypeGroup);
  testing::FakeElement used, unused;
  ElementScene scene(store);
  scene.elements = {&used, &unused};
  // Asking for the namespaces makes the container and gives the element its name. The other
  // element never asks and so has none.
  ASSERT_NE(store.GetNamespaces(&used), nullptr);
  // A container that no element names, which is what the save has to leave out.
  const std::string orphan = manager.CreateContainerForType(TypeGroup);
  manager.SetSceneRecord(&scene);
  std::vector<uint8_t> bytes = Save();
  EXPECT_EQ(manager.containers.Count(), 2u);  // still in memory
  // Leaving out the orphan must not stick: after the save both containers are marked for saving
  // again, so a later save decides afresh.
  manager.containers.ForEach([](const std::string&, CPropertyContainer& c) { EXPECT_TRUE(c.serialize); });

  CPropertyManager loaded;
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  loaded.SerializeContainers(ar, true);
  ASSERT_EQ(loaded.containers.Count(), 1u);
  CPropertyContainer* c = loaded.containers.FindContainer(used.name);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->typeId, TypeGroup);
  EXPECT_EQ(c->namespaces->Find(CCustomProperties::kInternalNamespace)->GetValue("Layer").value.I4(), 3);
  EXPECT_EQ(loaded.containers.FindContainer(orphan), nullptr);
}

TEST_F(PropertyManagerTest, AReadThatFailsPartWayAddsNoContainer) {
  registry.SetIntProperty("Layer", 3, TypeGroup);
  testing::FakeElement first, second;
  ElementScene scene(store);
  scene.elements = {&first, &second};
  ASSERT_NE(store.GetNamespaces(&first), nullptr);
  ASSERT_NE(store.GetNamespaces(&second), nullptr);
  manager.SetSceneRecord(&scene);
  std::vector<uint8_t> bytes = Save();
  bytes.resize(bytes.size() - 3);  // the second container is cut short

  CPropertyManager loaded;
  const std::string kept = loaded.CreateContainerForType(TypeGroup);
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  EXPECT_THROW(loaded.SerializeContainers(ar, false), ArchiveException);
  // The first container had been read whole before the data ran out, yet it is not added either.
  // The manager keeps exactly what it held before the call.
  EXPECT_EQ(loaded.containers.Count(), 1u);
  EXPECT_NE(loaded.containers.FindContainer(kept), nullptr);
  EXPECT_EQ(loaded.containers.FindContainer(first.name), nullptr);
}

TEST_F(PropertyManagerTest, EmptySceneSavesNoContainers) {
  // No scene was lent, so no element claims this container and the save skips it.
  manager.CreateContainerForType(TypeGroup);
  std::vector<uint8_t> bytes = Save();
  // Four bytes of version and two of count make up the six.
  ASSERT_EQ(bytes.size(), 6u);  // version, then a count of 0
  EXPECT_EQ(bytes[4] | bytes[5], 0);
}

TEST_F(PropertyManagerTest, RecordVersions) {
  for (LONG version : {0, 1, 2}) {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      ar << version;
      ar.WriteCount(0);
      ar.Flush();
    }
    MemoryStream in(stream.Bytes());
    Archive ar(in, Archive::load);
    // A list of containers may have version 0 or 1; 2 is newer than the reader knows.
    if (version < 2) EXPECT_NO_THROW(manager.SerializeContainers(ar, true));
    else EXPECT_THROW(manager.SerializeContainers(ar, true), ArchiveException);
  }
  // A single container is stricter than the list: version 0 is refused here as well as 2.
  for (LONG version : {0, 2}) {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      ar << version << std::string() << LONG(-1);
      ar.WriteCount(0);
      ar.Flush();
    }
    MemoryStream in(stream.Bytes());
    Archive ar(in, Archive::load);
    CPropertyContainer c;
    EXPECT_THROW(c.Serialize(ar), ArchiveException);
  }
}

TEST_F(PropertyManagerTest, CloneIsDeep) {
  registry.SetIntProperty("Layer", 3, TypeGroup);
  const std::string guid = manager.CreateContainerForType(TypeGroup);
  // A name that no container carries gives an empty result, and no half-made copy is added.
  EXPECT_EQ(manager.CloneContainer("{00000000-0000-0000-0000-000000000000}"), "");
  EXPECT_EQ(manager.containers.Count(), 1u);
  const std::string copy = manager.CloneContainer(guid);
  ASSERT_FALSE(copy.empty());
  ASSERT_NE(copy, guid);
  CCustProps* original = manager.containers.FindContainer(guid)->namespaces->Find(CCustomProperties::kInternalNamespace);
  CCustProps* cloned = manager.containers.FindContainer(copy)->namespaces->Find(CCustomProperties::kInternalNamespace);
  ASSERT_NE(cloned, original);
  // Changing the copy to 9 must leave the original at 3, which would fail if the two shared their
  // values.
  cloned->SetPropertyValue("Layer", PropertyValue(Variant(int32_t(9))));
  EXPECT_EQ(original->GetValue("Layer").value.I4(), 3);
}

TEST_F(PropertyManagerTest, NodesKeepTheirTextColourAsAnElementProperty) {
  registry.SetIntProperty("_UI_TextColor", 0, TypeGroup);
  testing::FakeScene scene;
  scene.store = &store;
  {
    // The reference ends with this block and takes the node and its element along, which is what
    // the count of 0 afterwards relies on.
    testing::NodeRef node(new CNode(new testing::FakeElement(), &scene, true));
    node->SetScene(&scene);
    EXPECT_EQ(node->GetUITextColor(), 0);
    node->SetUITextColor(0x00FF8800);
    EXPECT_EQ(node->GetUITextColor(), 0x00FF8800);
    EXPECT_EQ(manager.containers.Count(), 1u);
    // Setting the same scene again must not leave a second container behind, or the final count
    // would not reach 0.
    node->SetScene(&scene);
  }
  // The element's container goes with the element.
  EXPECT_EQ(manager.containers.Count(), 0u);
}

TEST_F(PropertyManagerTest, DefinitionsReachTheOpenScene) {
  testing::FakeElement image(Type2DObject);
  ElementScene scene(store);
  scene.elements = {&image};
  // The container is made before the definition exists, so it cannot have been filled with "Tint"
  // at creation.
  store.GetNamespaces(&image);
  SetOpenScene(&scene);
  registry.AddProperty("Acme::Looks", "Tint", PropInteger, Variant(int32_t(5)), {Type2DObject}, "", nullptr);
  CMyMapStringToOb* map = store.GetNamespaces(&image);
  ASSERT_NE(map->Find("Acme::Looks"), nullptr);
  EXPECT_EQ(map->Find("Acme::Looks")->GetValue("Tint").value.I4(), 5);
}

}  // namespace
}  // namespace kesto
