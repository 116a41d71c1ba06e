/*
 * Checks how elements reach named properties through an installed property system, and how old
 * settings become current ones. An element's name is the GUID of its container, made on first use,
 * and a property exists there only if registered for the element's type, so tests register first
 * and then read or set. The conversion tests store old values, run ConvertOldSettings or read a
 * whole record, then check the new state and that the old properties are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/ElementRecord.h"
#include "scene/Primitive.h"
#include "scene/PropertyBags.h"
#include "PropertyBagFakes.h"
#include "SceneFakes.h"

namespace kesto::testing {
namespace {

struct PropertyBags : ::testing::Test {
  // A fixture member outlives the elements that tests create as locals, so the property system is
  // still installed when they are destroyed.
  PropertyBagGuard bags;
  // Reads the container directly: no conversion takes place, and asking makes no container.
  Variant Stored(CPrimitive& e, const std::string& name) { return bags.manager.Value(e.name, kDefaultNamespace, name); }
};

TEST_F(PropertyBags, ValuesExistOnlyWhereRegistered) {
  bags.system.Define("Everywhere", Variant(int32_t(5)));
  bags.system.Define("Images Only", Variant(std::string("x")), {Type2DObject});
  FakeElement image(Type2DObject), group(TypeGroup);

  struct Case {
    FakeElement* element;
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {&image, "Everywhere", true}, {&image, "Images Only", true}, {&image, "Nowhere", false},
      {&group, "Everywhere", true}, {&group, "Images Only", false},
  };
  for (const Case& c : cases) {
    Variant value;
    EXPECT_EQ(c.element->GetProperty(c.name, &value, -1), c.exists) << c.name;
    const Variant seven{int32_t(7)};
    // A set succeeds exactly where the read did. "Images Only" is registered for Type2DObject, so
    // on the group both fail.
    EXPECT_EQ(c.element->SetProperty(c.name, &seven, -1), c.exists) << c.name;
    Variant back;
    EXPECT_EQ(c.element->GetProperty(c.name, &back, -1), c.exists);
    if (c.exists) {
      EXPECT_EQ(back.I4(), 7);
    }
  }
  // The first use gave each element a container; a failed set created no value in it.
  EXPECT_FALSE(image.name.empty());
  EXPECT_NE(image.name, group.name);
  EXPECT_TRUE(Stored(group, "Images Only").IsEmpty());
  EXPECT_EQ(bags.manager.containers.at(group.name).sets.at(kDefaultNamespace).values.count("Images Only"), 0u);
}

TEST_F(PropertyBags, TypedReadsConvertOrFail) {
  bags.system.Define("Number", Variant(int32_t(42)));
  bags.system.Define("Word", Variant(std::string("abc")));
  bags.system.Define("Empty", Variant());
  FakeElement e;
  EXPECT_EQ(e.GetPropertyString("Number", -1), "42");
  // The type of the Variant passed in is the type wanted, so the stored integer 42 comes back as
  // the double 42.0.
  Variant asDouble{0.0};
  ASSERT_TRUE(e.GetProperty("Number", &asDouble, -1));
  EXPECT_EQ(asDouble.Type(), Variant(0.0).Type());
  EXPECT_DOUBLE_EQ(asDouble.R8(), 42.0);
  Variant asInt{int32_t(0)};
  EXPECT_FALSE(e.GetProperty("Word", &asInt, -1)) << "text that is no number does not convert";
  Variant any;
  EXPECT_FALSE(e.GetProperty("Empty", &any, -1)) << "an empty stored value counts as missing";
  EXPECT_EQ(e.GetPropertyString("Missing", -1), "");
  EXPECT_TRUE(e.SetPropertyString("Word", "xyz", -1));
  EXPECT_EQ(e.GetPropertyString("Word", -1), "xyz");
}

TEST_F(PropertyBags, MovieOwnerGetsTheValueFirst) {
  // Registered for both types, because a container takes a value only for a property it already
  // has.
  bags.system.Define("Pixel Aspect", Variant(1.0), {TypeMovie, Type2DObject});
  FakeElement movie(TypeMovie), part(Type2DObject);
  part.owner = &movie;
  const Variant value{2.0};
  ASSERT_TRUE(part.SetProperty("Pixel Aspect", &value, -1));
  EXPECT_DOUBLE_EQ(Stored(movie, "Pixel Aspect").R8(), 2.0);
  EXPECT_DOUBLE_EQ(Stored(part, "Pixel Aspect").R8(), 2.0);
}

TEST_F(PropertyBags, RemoveTakesValueAndRegistration) {
  bags.system.Define("Gone", Variant(int32_t(1)));
  FakeElement a, b;
  Variant v;
  ASSERT_TRUE(a.GetProperty("Gone", &v, -1));
  // Value and registration both have to go: a registration left behind would bring the initial 1
  // back when registered properties are next added.
  a.RemoveProperty("Gone", -1);
  EXPECT_FALSE(a.GetProperty("Gone", &v, -1));
  EXPECT_TRUE(bags.system.registry.empty());
  EXPECT_FALSE(b.GetProperty("Gone", &v, -1)) << "a new element no longer gets it";
}

TEST_F(PropertyBags, StaleNameGetsAFreshContainer) {
  bags.system.Define("P", Variant(int32_t(3)));
  FakeElement e;
  // No container has this name, so the element must take a new GUID instead of failing.
  e.SetName("lost");
  Variant v;
  ASSERT_TRUE(e.GetProperty("P", &v, -1));
  EXPECT_NE(e.name, "lost");
  EXPECT_EQ(bags.manager.containers.count(e.name), 1u);
}

TEST(PropertyBagsAbsent, EveryOperationAnswersNeutrally) {
  // No guard here, so no hooks or bag system are installed. The name stays empty because no
  // container is made.
  FakeElement e;
  Variant v{int32_t(1)};
  EXPECT_FALSE(e.GetProperty("P", &v, -1));
  EXPECT_FALSE(e.SetProperty("P", &v, -1));
  EXPECT_EQ(e.GetPropertyString("P", -1), "");
  EXPECT_EQ(e.GetPropertyBags(-1), nullptr);
  EXPECT_EQ(e.GetTextureFilter(), 0);
  e.RemoveProperty("P", -1);
  e.ConvertOldSettings();
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(RegisterElementProperties(), 0);
  CMyMapStringToOb map;
  // Serializing has no neutral answer to give, so it throws badFormat.
  EXPECT_EQ(CauseOf({0, 0}, [&](Archive& ar) { SerializePropertyBags(map, ar, "x"); }), ArchiveException::badFormat);
}

TEST_F(PropertyBags, TextureFilterIsAProperty) {
  // Needed first, since a filter that is not registered would have no place to be stored.
  ASSERT_EQ(RegisterElementProperties(), 27);
  FakeElement e;
  EXPECT_EQ(e.GetTextureFilter(), 0);
  e.SetTextureFilter(0x0622);
  EXPECT_EQ(e.GetTextureFilter(), 0x0622);
  EXPECT_EQ(Stored(e, "_Texture Filter").I4(), 0x0622);
}

// Each unit has one byte, with the filter code in the low bits and the anisotropy from bit 5 up as
// a power of two, so 2.0 gives 1 and 4.0 gives 2. For 0x2600 with 4.0 on unit 1, 1 | 2 << 5 is 65,
// moved up a byte to 16640. Unit 4 has no byte in 32 bits and gives 0.
TEST(TextureFilterPacking, UnitBytes) {
  EXPECT_EQ(PackTextureFilter(0x2601, 2.0f, 0), 2 | 1 << 5);
  EXPECT_EQ(PackTextureFilter(0x2703, 1.0f, 0), 6);
  EXPECT_EQ(PackTextureFilter(0x2600, 4.0f, 1), (1 | 2 << 5) << 8);
  EXPECT_EQ(PackTextureFilter(0x1234, 1.0f, 0), 0) << "an unknown filter stores no code";
  EXPECT_EQ(PackTextureFilter(0x2601, 1.0f, 4), 0);
}

TEST_F(PropertyBags, OldFilterSettingsConvert) {
  ASSERT_EQ(RegisterElementProperties(), 27);
  // The old names start with an empty value, which reads as missing, so a case that leaves one
  // unset behaves as if it were absent.
  for (const char* old : {"Use Mipmaps", "Texture Filter", "_Texture Filter 1", "_Texture Filter 2",
                          "_Texture Filter 3", "Composite Transform", "Use Composite Transform"})
    bags.system.Define(old, Variant());
  struct Case {
    const char* mipmaps;       // null: absent
    const char* filter;        // null: absent
    int32_t legacy;
    int32_t expected;          // packed unit-0 value; -1: no value set
  };
  const int32_t aniso2 = 1 << 5;
  // A known filter text decides over both the mip-map text and the legacy code. "Odd" is not
  // known, so "Enabled" still counts and gives 6 | 32 = 38. "Trilinear" beats 0x2601 and gives 6.
  const Case cases[] = {
      {"Enabled", nullptr, 0, 6 | aniso2},
      {"Disabled", nullptr, 0, 2},
      {"Sometimes", nullptr, 0, -1},
      {nullptr, "None", 0, 1},
      {nullptr, "Anisotropic Bilinear", 0, 2 | aniso2},
      {nullptr, "Anisotropic Trilinear", 0, 6 | aniso2},
      {"Enabled", "Bilinear", 0, 2},  // the filter text decides over the mip-map text
      {"Enabled", "Odd", 0, 6 | aniso2},
      {nullptr, nullptr, 0x2601, 2},  // legacy code without anisotropy
      {nullptr, "Trilinear", 0x2601, 6},
  };
  for (const Case& c : cases) {
    FakeElement e(Type2DObject);
    if (c.mipmaps) {
      ASSERT_TRUE(e.SetPropertyString("Use Mipmaps", c.mipmaps, -1));
    }
    if (c.filter) {
      ASSERT_TRUE(e.SetPropertyString("Texture Filter", c.filter, -1));
      ASSERT_TRUE(e.SetPropertyString("_Texture Filter 2", "x", -1));
    }
    e.legacyTextureFilter = c.legacy;
    e.ConvertOldSettings();
    const Variant packed = Stored(e, "_Texture Filter");
    // Where -1 is expected nothing was converted, and the value reads as 0.
    EXPECT_EQ(packed.I4(), c.expected < 0 ? 0 : c.expected) << (c.mipmaps ? c.mipmaps : "-") << "/" << (c.filter ? c.filter : "-");
    // Cleared in each case, even where a text decided and the code was not used.
    EXPECT_EQ(e.legacyTextureFilter, 0);
    Variant v;
    EXPECT_FALSE(e.GetProperty("Use Mipmaps", &v, -1));
    EXPECT_FALSE(e.GetProperty("Texture Filter", &v, -1));
    EXPECT_FALSE(e.GetProperty("_Texture Filter 2", &v, -1));
    // Removing an old property takes its registration too; put them back for the next case.
    for (const char* old : {"Use Mipmaps", "Texture Filter", "_Texture Filter 2"}) bags.system.Define(old, Variant());
  }
}

TEST_F(PropertyBags, CompositeTransformConverts) {
  struct Case {
    const char* property;  // null: neither
    const char* text;
    int32_t recordVersion;
    bool before, after;
  };
  // With neither property present the record version decides: 20 turns the flag off, 21 leaves it
  // as it was.
  const Case cases[] = {
      {"Composite Transform", "TRUE", 21, false, true},
      {"Use Composite Transform", "true", 21, false, true},
      {"Composite Transform", "no", 21, true, false},
      {nullptr, "", 20, true, false},
      {nullptr, "", 21, true, true},
  };
  for (const Case& c : cases) {
    // Emptied so that each case starts with one registration of each name, whatever the conversion
    // before it removed.
    bags.system.registry.clear();
    bags.system.Define("Composite Transform", Variant());
    bags.system.Define("Use Composite Transform", Variant());
    FakeElement e;
    e.recordVersion = c.recordVersion;
    e.compositeTransform = c.before;
    if (c.property) {
      ASSERT_TRUE(e.SetPropertyString(c.property, c.text, -1));
    }
    e.ConvertOldSettings();
    EXPECT_EQ(e.compositeTransform, c.after) << (c.property ? c.property : "none") << " " << c.recordVersion;
    if (c.property) {
      EXPECT_TRUE(Stored(e, c.property).IsEmpty());
    }
  }
}

// A version-13 record inside a document: its name finds a container that still holds the old render
// properties, which the reader turns into render state and removes.
TEST_F(PropertyBags, OldRenderPropertiesConvertOnRead) {
  // Claims that the archive is inside a document and that any container exists, so the reader
  // keeps the GUID it finds as the element's name.
  class DocumentArchive : public IElementRecordProperties {
  public:
    bool InDocument(const Archive&) const override { return true; }
    bool HasContainer(const std::string&) const override { return true; }
    void WriteContainer(Archive&, const std::string&) override {}
    std::string ReadContainer(Archive&, CPrimitive*) override { return {}; }
    std::string ReadPropertyBagMap(Archive&, CPrimitive*) override { return {}; }
    void RenameOldNamespaces(CPrimitive*) override {}
  } doc;
  // Points at a local object, so it is cleared before the test ends.
  SetElementRecordProperties(&doc);
  ASSERT_EQ(RegisterOldRenderProperties(), 6);
  struct Case {
    int32_t type;
    const char *backfaces, *wireframe, *lighting, *depth;
    int32_t cull, polygon;
    bool lightingOn, depthOn;
  };
  // Backfaces "False" gives cull face 0x405 and "True" gives 0; Wireframe "True" gives polygon
  // mode 0x1B01 and "False" 0x1B02. The 2D object and the group do not have these two properties,
  // so their rows list the element's own values. Lighting "Default" ends as off for the 2D object
  // and on for the group.
  const Case cases[] = {
      {TypeCharacter3D, "False", "True", "Disabled", "Default", 0x405, 0x1B01, false, true},
      {TypeCharacter3D, "True", "False", "Enabled", "Disabled", 0, 0x1B02, true, false},
      {Type2DObject, "True", "False", "Default", "Enabled", 0, 0x1B02, false, true},
      {TypeGroup, "True", "False", "Default", "Default", 0, 0x1B02, true, false},  // "Default" leaves a group's
  };
  for (const Case& c : cases) {
    // Plays the element that was saved: setting its properties makes the container whose GUID goes
    // into the record.
    FakeElement source(c.type);
    const bool geometry = c.type == TypeCharacter3D;
    EXPECT_EQ(source.SetPropertyString("Draw Backfaces", c.backfaces, -1), geometry);
    EXPECT_EQ(source.SetPropertyString("Wireframe", c.wireframe, -1), geometry);
    source.SetPropertyString("Lighting", c.lighting, -1);
    source.SetPropertyString("Depth Test", c.depth, -1);
    const std::string guid = source.name;
    // Written by hand in the order Serialize reads a version-13 record, so the order, number and
    // types of the fields must match that version.
    const auto bytes = Store([&](Archive& ar) {
      ar << LONG(13) << LONG(0) << LONG(1) << LONG(0) << LONG(1) << LONG(0) << LONG(0);  // flags
      ar << LONG(0) << LONG(0) << guid << BYTE(0) << LONG(0) << LONG(0);  // mapping, name, mask, reserved
      ar << LONG(0) << LONG(0) << LONG(0) << LONG(0);  // has path, show path, flag D, effect count
    });
    FakeElement e(c.type);
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { e.Serialize(ar); }), 0u);
    EXPECT_EQ(e.name, guid);
    EXPECT_EQ(e.cullFace, c.cull) << c.type;
    EXPECT_EQ(e.polygonMode, c.polygon) << c.type;
    EXPECT_EQ(e.lighting, c.lightingOn) << c.type;
    EXPECT_EQ(e.depthTest, c.depthOn) << c.type;
    for (const char* old : {"Draw Backfaces", "Wireframe", "Lighting", "Depth Test"})
      EXPECT_TRUE(Stored(e, old).IsEmpty()) << old;
    // Both elements carry the same GUID by now. Clearing it here leaves the container to source
    // alone.
    e.SetName("");  // the source owns the container
    // The conversion takes registrations away with the values, so the six are set up afresh for
    // the next case.
    bags.system.registry.clear();
    ASSERT_EQ(RegisterOldRenderProperties(), 6);
  }
  SetElementRecordProperties(nullptr);
}

TEST_F(PropertyBags, OldRenderRegistrationsComeAndGo) {
  EXPECT_EQ(RegisterOldRenderProperties(), 6);
  EXPECT_EQ(UnregisterOldRenderProperties(), 6);
  // The count is of entries really taken out, so a second call answers 0.
  EXPECT_EQ(UnregisterOldRenderProperties(), 0);
  EXPECT_TRUE(bags.system.registry.empty());
}

TEST_F(PropertyBags, ElementRegistrationsByType) {
  ASSERT_EQ(RegisterElementProperties(), 27);
  struct Case {
    int32_t type;
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {TypeWindow2D, "KeyboardLayout", true}, {TypePluginObject, "KeyboardLayout", true},
      {TypeGroup, "KeyboardLayout", false},   {TypeGroup, "_UI_TextColor", true},
      {TypeMovie, "Pixel Aspect", true},      {TypeClockTimer, "Global Timer", true},
      {TypeGlobalLight, "_VersionAndBuild", true}, {Type2DObject, "_VersionAndBuild", false},
  };
  for (const Case& c : cases) {
    // A fresh element has no container yet, so the read itself must lead to one filled from the
    // registry.
    FakeElement e(c.type);
    Variant v;
    EXPECT_EQ(e.GetProperty(c.name, &v, -1), c.exists) << c.type << " " << c.name;
  }
  // Nothing is set on these two elements, so the answers are the initial values given at
  // registration.
  FakeElement clock(TypeClockTimer);
  EXPECT_EQ(clock.GetPropertyString("Global Timer", -1), "False");
  FakeElement image(Type2DObject);
  Variant trim;
  ASSERT_TRUE(image.GetProperty("Alpha Trim", &trim, -1));
  EXPECT_DOUBLE_EQ(trim.R8(), 0.05);
}

}  // namespace
}  // namespace kesto::testing
