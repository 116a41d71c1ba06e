// Message files carry their scene's property containers: the tagged sections behind the document
// record, the property manager's record in one, element records that name their containers, and the
// scene's named values kept in the elements' property bags.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "automation/CustomProperties.h"
#include "automation/NamespaceMap.h"
#include "platform/Archive.h"
#include "platform/Guid.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/PropertyBags.h"
#include "scene/tests/SceneFakes.h"
#include "scripting/ElementProperties.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/ElementRecordProperties.h"
#include "scripting/MessagePropertyFile.h"
#include "scripting/PropertyBagSystem.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

// A second tag, so that the tests can place another section behind the property section and look
// each up separately.
constexpr const char* kOtherSection = "{11111111-2222-3333-4444-555555555555}";

// A file of its own in the temporary folder, removed afterwards.
class SectionFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time from sharing a file.
    path = (std::filesystem::temp_directory_path() / ("kesto-sections-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    // Seven bytes stand in for the document record. Sections are appended behind them, so the
    // first one starts at offset 7.
    Write(std::vector<uint8_t>{'D', 'O', 'C', 0, 1, 2, 3});
  }
  void TearDown() override { std::filesystem::remove(path); }
  // Replaces the whole content, so a test can write back a changed copy of what Read returned.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> Read() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string path;
};

// Gives the 16 bytes of a GUID as they stand in the file: the first three fields have their lowest
// byte first, the last eight bytes keep their order. "{BDBAF840-5834-4B91-...}" begins 40 F8 BA BD
// 34 58 91 4B.
std::vector<uint8_t> GuidBytesOf(const char* text) {
  GUID g;
  EXPECT_TRUE(GuidFromString(text, &g));
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(g.Data1 >> (8 * i)));
  out.push_back(uint8_t(g.Data2));
  out.push_back(uint8_t(g.Data2 >> 8));
  out.push_back(uint8_t(g.Data3));
  out.push_back(uint8_t(g.Data3 >> 8));
  out.insert(out.end(), g.Data4, g.Data4 + 8);
  return out;
}

// Appends a 32-bit value with its lowest byte first, so 7 becomes 07 00 00 00.
void Word(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

TEST_F(SectionFile, SectionsAreAppendedInTheirLayoutAndFoundFromTheEnd) {
  ASSERT_TRUE(MessageSections::Append(path, kPropertySectionGuid, {9, 8, 7}));
  ASSERT_TRUE(MessageSections::Append(path, kOtherSection, {1, 2}));
  const std::vector<uint8_t> bytes = Read();
  // A section takes 52 bytes besides its payload: 16 tag, 2 version, 10 zero bytes, 4 length, 4
  // start offset and 16 trailer. Payloads of 3 and 2 bytes therefore give 55 and 54.
  ASSERT_EQ(bytes.size(), 7u + 55 + 54);
  // The first section, field by field.
  const std::vector<uint8_t> tag = GuidBytesOf(kPropertySectionGuid);
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), bytes.begin() + 7));
  EXPECT_EQ(bytes[7 + 16], 1);  // version
  EXPECT_EQ(bytes[7 + 17], 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[size_t(7 + 18 + i)], 0);  // no password
  EXPECT_EQ(bytes[7 + 28], 3);  // payload length
  EXPECT_EQ(bytes[7 + 32], 9);
  EXPECT_EQ(bytes[7 + 35], 7);  // start offset
  const std::vector<uint8_t> trailer = GuidBytesOf("{BDBAF840-5834-4B91-93FE-36B4A2EF3474}");
  EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), bytes.begin() + 7 + 39));

  // This section is not the last in the file, so the search has to get past the other one behind
  // it.
  EXPECT_EQ(MessageSections::Find(path, kPropertySectionGuid), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(MessageSections::Find(path, kOtherSection), (std::vector<uint8_t>{1, 2}));
  // An absent tag and a missing file both give no value, rather than an empty payload.
  EXPECT_FALSE(MessageSections::Find(path, "{00000000-0000-0000-0000-000000000001}").has_value());
  EXPECT_FALSE(MessageSections::Find(path + ".missing", kPropertySectionGuid).has_value());
}

TEST_F(SectionFile, OlderLayoutWithoutVersionAndFlagsReads) {
  std::vector<uint8_t> bytes = Read();
  // The start offset is where the tag will begin, so it must be taken before anything is appended.
  const uint32_t start = uint32_t(bytes.size());
  const std::vector<uint8_t> tag = GuidBytesOf(kPropertySectionGuid), trailer = GuidBytesOf("{BDBAF840-5834-4B91-93FE-36B4A2EF3474}");
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  // The length follows the tag directly here. Without the 2 version bytes and the 10 zero bytes,
  // this section takes 44 bytes instead of 56.
  Word(bytes, 4);
  bytes.insert(bytes.end(), {5, 6, 7, 8});
  Word(bytes, start);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  Write(bytes);
  EXPECT_EQ(MessageSections::Find(path, kPropertySectionGuid), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST_F(SectionFile, LengthsAndOffsetsOutsideTheFileFindNothing) {
  ASSERT_TRUE(MessageSections::Append(path, kPropertySectionGuid, {1, 2, 3, 4}));
  const std::vector<uint8_t> good = Read();
  // Each case changes one byte of a good file. With a 4-byte payload the section runs from 7 to 62
  // in a file of 63 bytes. The length's low byte is at 35, and the start offset's low byte is 20
  // from the end, in front of the 16-byte trailer.
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"length past the end", 7 + 28, 0xF0},
      {"start offset past the end", good.size() - 20, 0xF0},
      {"start offset inside the section", good.size() - 20, 20},
      {"trailer tag broken", good.size() - 1, 0x00},
  };
  for (const Case& c : cases) {
    // Starts from the good bytes again, so that only this case's damage can explain a failed
    // search.
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    Write(bytes);
    EXPECT_FALSE(MessageSections::Find(path, kPropertySectionGuid).has_value()) << c.name;
  }
  Write({1, 2});  // shorter than any section
  EXPECT_FALSE(MessageSections::Find(path, kPropertySectionGuid).has_value());
}

// Answers only the property store question with something useful; the other hooks return empty
// values or do nothing. It does not own the store, which is null until the fixture sets it.
class SceneAppHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// The program's property services for one test.
class ScenePropertyServices : public SectionFile {
protected:
  void SetUp() override {
    SectionFile::SetUp();
    // Set before the hooks are installed, so nobody can ask them for a store and get null.
    app.store = &store;
    SetCustomProperties(&registry);
    SetApplicationHooks(&app);
    SetPropertyBagSystem(&system);
    SetElementRecordProperties(&records);
  }
  // Takes the services out in the reverse order of SetUp, while the members they point to still
  // exist.
  void TearDown() override {
    SetElementRecordProperties(nullptr);
    SetPropertyBagSystem(nullptr);
    SetApplicationHooks(nullptr);
    SetCustomProperties(nullptr);
    SectionFile::TearDown();
  }
  CCustomProperties registry;
  // Must be declared before the store, which is built from it: members are constructed in order of
  // declaration and destroyed in reverse.
  CPropertyManager manager;
  CElementPropertyStore store{manager};
  SceneAppHooks app;
  CPropertyBagSystem system;
  CElementRecordProperties records;
  CElementProperties properties;
};

TEST_F(ScenePropertyServices, RegisteredKindsKeepTheirValues) {
  // Each case has a starting value and a different one to set, so a write that did nothing would
  // show. Kind 3 alone also gets a choice text, "Default.Fast", whose parts are the two values the
  // case uses.
  struct Case {
    const char* name;
    int32_t kind;
    Variant initial, value;
  } cases[] = {
      {"Count", 1, Variant(int32_t(3)), Variant(int32_t(9))},
      {"Title", 2, Variant("Untitled"), Variant("Weather")},
      {"Mode", 3, Variant("Default"), Variant("Fast")},
      {"Block", 7, Variant(std::vector<BYTE>{}), Variant(std::vector<BYTE>{1, 2, 3})},
  };
  // Registered before any element makes its container: a container takes what is registered then.
  for (const Case& c : cases)
    ASSERT_TRUE(properties.RegisterProperty(c.name, c.kind, c.initial, c.kind == 3 ? "Default.Fast" : "", TypeGlobalLight));
  testing::FakeElement light(TypeGlobalLight), image(Type2DObject);
  for (const Case& c : cases) {
    Variant out;
    // Read before any write, so this must give the value set at registration.
    ASSERT_TRUE(properties.GetProperty(&light, c.name, out)) << c.name;
    EXPECT_EQ(out, c.initial) << c.name;
    EXPECT_TRUE(properties.SetProperty(&light, c.name, c.value)) << c.name;
    ASSERT_TRUE(properties.GetProperty(&light, c.name, out)) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
    EXPECT_FALSE(properties.SetProperty(&image, c.name, c.value)) << c.name;  // registered for lights only
  }
  // Setting a value does not register its name, so an unknown name is refused even on a light.
  EXPECT_FALSE(properties.SetProperty(&light, "Never Registered", Variant(int32_t(1))));
  Variant none;
  EXPECT_FALSE(properties.GetProperty(nullptr, "Count", none));
  EXPECT_TRUE(properties.RemoveProperty(&light, "Count"));
  // After removal the read fails; it does not fall back to the registered starting value.
  EXPECT_FALSE(properties.GetProperty(&light, "Count", none));
}

TEST_F(ScenePropertyServices, ContainersGoInlineInMemoryAndByNameInFiles) {
  ASSERT_TRUE(properties.RegisterProperty("Title", 2, Variant(""), "", TypeGlobalLight));
  testing::FakeElement light(TypeGlobalLight);
  ASSERT_TRUE(properties.SetProperty(&light, "Title", Variant("Weather")));
  // The name is the key to the element's container, and the file part below looks the container up
  // by it.
  ASSERT_FALSE(light.name.empty());

  // Copy-and-paste data: the container travels with the element and gets a GUID of its own.
  const auto bytes = testing::Store([&](Archive& ar) { light.Serialize(ar); });
  testing::FakeElement pasted(TypeGlobalLight);
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { pasted.Serialize(ar); }), 0u);
  EXPECT_FALSE(pasted.name.empty());
  // If both elements had the same name they would share one container, and a change to one would
  // show in the other.
  EXPECT_NE(pasted.name, light.name);
  Variant out;
  ASSERT_TRUE(properties.GetProperty(&pasted, "Title", out));
  EXPECT_EQ(out.Str(), "Weather");

  // A file: the element names its container, which the file's property section holds.
  {
    // The block closes the archive and the stream before the file's size is read and the section
    // is appended.
    FileStream stream(path, FileStream::write);
    Archive ar(stream, Archive::store);
    light.Serialize(ar);
    ar.Flush();
  }
  const uint64_t recordBytes = std::filesystem::file_size(path);
  // The file record holds only the container's name, so it must be shorter than the in-memory
  // form, which carries the values.
  EXPECT_LT(recordBytes, bytes.size());
  // A scene of one element, which it neither owns nor copies. The light has to outlive its use by
  // the manager.
  class OneElement : public IPropertyScene {
  public:
    explicit OneElement(CPrimitive* e) : e(e) {}
    void ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) override { fn(e, nullptr); }
    CPrimitive* e;
  } scene(&light);
  // The save call receives only the manager and the path, so the scene must be set on the manager
  // first.
  manager.SetSceneRecord(&scene);
  ASSERT_TRUE(SavePropertiesToFile(manager, path));

  // Needed for two reasons: whatever is found next can only have come from the file, and a manager
  // that still held containers would not take in the file's.
  manager.RemoveAll();
  LoadPropertiesFromFile(manager, path);
  ASSERT_NE(manager.containers.FindContainer(light.name), nullptr);
  // Loaded after the containers, so the name in its record already leads to one. The record is
  // read from the start of the file; the property section behind it does not disturb that.
  testing::FakeElement read(TypeGlobalLight);
  {
    FileStream stream(path, FileStream::read);
    Archive ar(stream, Archive::load);
    read.Serialize(ar);
  }
  // Unlike a pasted element, one read from a file keeps its container's name, since that name is
  // its only link to the stored values.
  EXPECT_EQ(read.name, light.name);
  ASSERT_TRUE(properties.GetProperty(&read, "Title", out));
  EXPECT_EQ(out.Str(), "Weather");
  // A manager that holds containers already keeps them.
  const size_t held = manager.containers.Count();
  LoadPropertiesFromFile(manager, path);
  EXPECT_EQ(manager.containers.Count(), held);
}

}  // namespace
}  // namespace kesto
