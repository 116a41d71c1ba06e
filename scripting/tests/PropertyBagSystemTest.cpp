// An element's property operations through the custom-property system: containers of the property
// manager, value sets filled from the registry, and the property-bag map record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/CustomProperties.h"
#include "automation/NamespaceMap.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/PropertyBags.h"
#include "scene/tests/SceneFakes.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyBagSystem.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

using testing::FakeElement;

// Only the property store is real here; the canvas questions are answered with nothing. The store
// pointer stays null until the fixture sets it.
class AppHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// The application's property system for one test: registry, manager, the elements' store and the bags.
struct PropertyBagSystem : ::testing::Test {
  // The store goes into the hooks before the hooks are installed, so nobody can reach them while
  // their store pointer is still null.
  PropertyBagSystem() {
    app.store = &store;
    SetCustomProperties(&registry);
    SetApplicationHooks(&app);
    SetPropertyBagSystem(&system);
  }
  // The globals hold plain pointers to members of this fixture. The body runs before the members
  // are destroyed, so clearing them here keeps the next test from finding objects that have gone.
  ~PropertyBagSystem() override {
    SetPropertyBagSystem(nullptr);
    SetApplicationHooks(nullptr);
    SetCustomProperties(nullptr);
  }
  // Type -1 stands for every element type, so a test that leaves out the list defines a property
  // that any element gets.
  void Define(const std::string& name, Variant initial, std::vector<int32_t> types = {-1}) {
    registry.AddProperty(kDefaultNamespace, name, PropPlain, PropertyValue(std::move(initial)), types, "", nullptr);
  }
  // The element's own value set of the default namespace in the manager, or none.
  CCustProps* Set(const CPrimitive& e) {
    // An element has no container until something asks for its properties. Until then this returns
    // null, and callers that dereference the result must have read or set a property first.
    CPropertyContainer* c = manager.containers.FindContainer(e.name);
    return c ? c->namespaces->Find(kDefaultNamespace) : nullptr;
  }

  CCustomProperties registry;
  CPropertyManager manager;
  // Built on the manager, so it has to be declared after it: members are constructed in this order
  // and destroyed in reverse.
  CElementPropertyStore store{manager};
  AppHooks app;
  CPropertyBagSystem system;
};

TEST_F(PropertyBagSystem, ValuesExistOnlyWhereRegistered) {
  Define("Everywhere", Variant(int32_t(5)));
  Define("Images Only", Variant("x"), {Type2DObject});
  FakeElement image(Type2DObject), group(TypeGroup);
  struct Case {
    FakeElement* element;
    const char* name;
    bool exists;
  };
  // The image matches both definitions, one through -1 and one through its own type. The group
  // matches only the one for all types.
  const Case cases[] = {
      {&image, "Everywhere", true}, {&image, "Images Only", true}, {&image, "Nowhere", false},
      {&group, "Everywhere", true}, {&group, "Images Only", false},
  };
  for (const Case& c : cases) {
    Variant value;
    EXPECT_EQ(c.element->GetProperty(c.name, &value, -1), c.exists) << c.name;
    // A set succeeds exactly where the read did. It never creates a property that is not
    // registered for the element's type.
    const Variant seven{int32_t(7)};
    EXPECT_EQ(c.element->SetProperty(c.name, &seven, -1), c.exists) << c.name;
    Variant back;
    ASSERT_EQ(c.element->GetProperty(c.name, &back, -1), c.exists) << c.name;
    if (c.exists) {
      // "Images Only" began as the text "x" and now reads back as the integer 7, because an empty
      // variant asks for no conversion and a set may change the kind of the value.
      EXPECT_EQ(back.I4(), 7) << c.name;
    }
  }
  // Each element got a container of its own; a failed set added nothing to it.
  ASSERT_NE(Set(group), nullptr);
  EXPECT_NE(image.name, group.name);
  EXPECT_FALSE(Set(group)->Has("Images Only"));
  EXPECT_FALSE(Set(image)->Has("Nowhere"));
  // Five cases ran on two elements, so repeated access reuses the container that the first access
  // made.
  EXPECT_EQ(manager.containers.Count(), 2u);
}

TEST_F(PropertyBagSystem, TypedReadsConvertOrFail) {
  Define("Number", Variant(int32_t(42)));
  Define("Word", Variant("abc"));
  Define("Empty", Variant());
  FakeElement e;
  EXPECT_EQ(e.GetPropertyString("Number", -1), "42");
  // The type already in the variant chooses the conversion: starting from 0.0, the stored integer
  // 42 comes back as the double 42.0.
  Variant asDouble{0.0};
  ASSERT_TRUE(e.GetProperty("Number", &asDouble, -1));
  EXPECT_DOUBLE_EQ(asDouble.R8(), 42.0);
  Variant asInt{int32_t(0)};
  EXPECT_FALSE(e.GetProperty("Word", &asInt, -1)) << "text that is no number";
  // An empty variant accepts any kind, so the failure below comes from the stored value being
  // empty and not from a conversion.
  Variant any;
  EXPECT_FALSE(e.GetProperty("Empty", &any, -1)) << "an empty stored value counts as missing";
  EXPECT_TRUE(e.SetPropertyString("Word", "12", -1));
  // asInt still asks for an integer after its failed read above. The text "12" is converted for
  // the caller only; the set keeps the text.
  ASSERT_TRUE(e.GetProperty("Word", &asInt, -1));
  EXPECT_EQ(asInt.I4(), 12);
  EXPECT_EQ(Set(e)->Find("Word")->value.value.Str(), "12") << "stored as given";
}

TEST_F(PropertyBagSystem, ElementRegistrationsReachTheRegistryByType) {
  // The return value is the number of properties registered, so adding or dropping a registration
  // changes this 27.
  EXPECT_EQ(RegisterElementProperties(), 27);
  const CMasterCustProps* ns = registry.FindNamespace(kDefaultNamespace);
  ASSERT_NE(ns, nullptr);
  const CMasterCustPropVal* timer = ns->properties.at("Global Timer").get();
  EXPECT_EQ(timer->type, PropChoice);
  // The choices of a property are one string, separated by dots.
  EXPECT_EQ(timer->options, "False.True");
  EXPECT_EQ(ns->properties.at("Alpha Trim")->type, PropDouble);
  EXPECT_EQ(ns->properties.at("_Path And File")->type, PropPlain);
  // Vectors are compared, so the order of the type ids counts as well as their values.
  EXPECT_EQ(ns->properties.at("KeyboardLayout")->typeIds, (std::vector<int32_t>{30, 11}));

  FakeElement image(Type2DObject), window(TypeWindow2D), group(TypeGroup);
  struct Case {
    FakeElement* element;
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {&image, "Alpha Trim", true},     {&group, "Alpha Trim", false},   {&group, "_Texture Filter", true},
      {&window, "KeyboardLayout", true}, {&image, "KeyboardLayout", false}, {&window, "_Pause Data", true},
  };
  for (const Case& c : cases) {
    Variant value;
    EXPECT_EQ(c.element->GetProperty(c.name, &value, -1), c.exists) << c.name;
  }
  Variant trim;
  // Nobody has set this value, so 0.05 is the registered default, copied into the image's set.
  ASSERT_TRUE(image.GetProperty("Alpha Trim", &trim, -1));
  EXPECT_DOUBLE_EQ(trim.R8(), 0.05);
  EXPECT_EQ(image.GetTextureFilter(), 0);
  // The texture filter accessors read 0 until a value is set, and then give back exactly what was
  // stored.
  image.SetTextureFilter(0x0306);
  EXPECT_EQ(image.GetTextureFilter(), 0x0306);

  // Unregistering counts what it really removed, which is why the second call answers 0 instead of
  // 6.
  EXPECT_EQ(RegisterOldRenderProperties(), 6);
  EXPECT_EQ(UnregisterOldRenderProperties(), 6);
  EXPECT_EQ(UnregisterOldRenderProperties(), 0) << "already gone";
}

TEST_F(PropertyBagSystem, RemoveTakesTheValueAndTheRegistration) {
  Define("Gone", Variant(int32_t(1)));
  FakeElement a, b;
  Variant v;
  // This read gives the element its own copy of the value, so the removal has both a stored value
  // and a registration to take away.
  ASSERT_TRUE(a.GetProperty("Gone", &v, -1));
  a.RemoveProperty("Gone", -1);
  EXPECT_FALSE(a.GetProperty("Gone", &v, -1));
  EXPECT_EQ(registry.FindNamespace(kDefaultNamespace)->properties.count("Gone"), 0u);
  // This is the first access to b, so its set is filled only now, after the registration went.
  EXPECT_FALSE(b.GetProperty("Gone", &v, -1)) << "a new element no longer gets it";
}

TEST_F(PropertyBagSystem, OldRenderPropertiesConvertThroughTheRegistry) {
  // Without this registration the three sets below would fail, since a value exists only where its
  // property is registered.
  RegisterOldRenderProperties();
  FakeElement character(TypeCharacter3D);
  EXPECT_TRUE(character.SetPropertyString("Draw Backfaces", "False", -1));
  EXPECT_TRUE(character.SetPropertyString("Wireframe", "True", -1));
  EXPECT_TRUE(character.SetPropertyString("Lighting", "Disabled", -1));
  // The conversion turns the three texts into fields of the element: "False", "True" and
  // "Disabled" end up in cullFace, polygonMode and lighting. The Wireframe text leaves the set, so
  // the setting does not live on in two places.
  character.ConvertOldRenderProperties();
  EXPECT_EQ(character.cullFace, 0x405);
  EXPECT_EQ(character.polygonMode, 0x1B01);
  EXPECT_FALSE(character.lighting);
  EXPECT_FALSE(Set(character)->Has("Wireframe")) << "consumed";
}

TEST_F(PropertyBagSystem, StaleNameGetsAFreshContainer) {
  Define("P", Variant(int32_t(3)));
  FakeElement e;
  // No container carries this name. The next read has to notice that, make a new container and
  // write its name back into the element.
  e.SetName("{LOST}");
  Variant v;
  ASSERT_TRUE(e.GetProperty("P", &v, -1));
  EXPECT_NE(e.name, "{LOST}");
  EXPECT_NE(manager.containers.FindContainer(e.name), nullptr);
}

TEST_F(PropertyBagSystem, MovieOwnerGetsTheValueFirst) {
  // Both types are listed because the value has to exist in the movie's set as well as in the
  // part's.
  Define("Pixel Aspect", Variant(1.0), {TypeMovie, Type2DObject});
  FakeElement movie(TypeMovie), part(Type2DObject);
  part.owner = &movie;
  const Variant value{2.0};
  // One set on the part writes 2.0 to its owning movie too; nothing here touches the movie
  // directly.
  ASSERT_TRUE(part.SetProperty("Pixel Aspect", &value, -1));
  EXPECT_DOUBLE_EQ(Set(movie)->Find("Pixel Aspect")->value.value.R8(), 2.0);
  EXPECT_DOUBLE_EQ(Set(part)->Find("Pixel Aspect")->value.value.R8(), 2.0);
}

TEST_F(PropertyBagSystem, SignedByteArraysStaySigned) {
  // This both registers the property for all types and gives it an empty array as its default.
  registry.SetByteArrayProperty("_Blob", -1);
  FakeElement e;
  Variant blob;
  ASSERT_TRUE(e.GetProperty("_Blob", &blob, -1));
  EXPECT_TRUE(blob.Bytes().empty()) << "the default is an empty array";
  ASSERT_NE(Set(e), nullptr);
  // The true flag makes the stored array signed, which sets up the case that follows.
  ASSERT_TRUE(Set(e)->SetPropertyValue("_Blob", PropertyValue::Bytes({1, 2}, true)));
  // A plain variant of bytes does not say whether they are signed. The set therefore has to take
  // the new contents 9, 8, 7 but keep the signed kind already stored.
  const Variant bytes{std::vector<BYTE>{9, 8, 7}};
  ASSERT_TRUE(e.SetProperty("_Blob", &bytes, -1));
  EXPECT_EQ(Set(e)->Find("_Blob")->value.Type(), kSignedByteArray);
  ASSERT_TRUE(e.GetProperty("_Blob", &blob, -1));
  EXPECT_EQ(blob.Bytes(), (std::vector<BYTE>{9, 8, 7}));
}

TEST_F(PropertyBagSystem, BagRecordRoundTripsAndIsCompletedFromTheRegistry) {
  Define("Kept", Variant(int32_t(0)));
  FakeElement e(Type2DObject);
  const Variant eleven{int32_t(11)};
  ASSERT_TRUE(e.SetProperty("Kept", &eleven, -1));
  const std::vector<uint8_t> bytes = testing::Store([&](Archive& ar) {
    SerializePropertyBags(*e.GetPropertyBags(-1), ar, "Logo");
  });
  // Defined after the bytes were written, so the record cannot contain it; on reading, its value
  // can only come from the registry.
  Define("Added Later", Variant("new"), {Type2DObject});

  CMyMapStringToOb read;
  // The type must be known before loading, because "Added Later" is registered for this type alone
  // and would not be added otherwise.
  read.typeId = Type2DObject;
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { SerializePropertyBags(read, ar, "Logo"); }), 0u);
  const CCustProps* set = read.Find(kDefaultNamespace);
  ASSERT_NE(set, nullptr);
  // The saved 11 wins over the registered default 0: completion fills in what is missing and
  // leaves read values alone.
  EXPECT_EQ(set->GetValue("Kept").value.I4(), 11);
  EXPECT_EQ(set->GetValue("Added Later").value.Str(), "new");
}

// A plain test without the fixture, so no registry is installed and each operation has to cope
// with its absence.
TEST(PropertyBagSystemWithoutRegistry, RegistryOperationsAnswerFalse) {
  CPropertyBagSystem system;
  CMyMapStringToOb map;
  PropertyRegistration r;
  r.ns = kDefaultNamespace;
  r.name = "P";
  r.typeIds = {-1};
  EXPECT_FALSE(system.AddRegistered(map, 4));
  EXPECT_FALSE(system.Register(r));
  EXPECT_FALSE(system.Unregister(kDefaultNamespace, "P"));
  EXPECT_EQ(map.Count(), 0u);

  // A manager that is not the property system's holds no bags of it.
  class OtherStore : public IElementPropertyStore {
  public:
    std::string CreateElementContainer(CPrimitive*) override { return "{X}"; }
    void RemoveContainer(const std::string&) override {}
    bool GetIntProperty(const std::string&, const std::string&, const std::string&, int32_t, int32_t&) override {
      return false;
    }
    bool SetIntProperty(const std::string&, const std::string&, const std::string&, int32_t, int32_t) override {
      return false;
    }
  } other;
  // Even the name that this store itself hands out finds nothing.
  EXPECT_EQ(system.FindBags(other, "{X}"), nullptr);
}

}  // namespace
}  // namespace kesto
