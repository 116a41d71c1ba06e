/*
 * Drives HandleCustomPropertyMessage directly, with no running program, against a registry and a
 * property manager that belong to the fixture. Each test sends a message with its arguments packed
 * into wParam and lParam, then checks both the return code and what was written back through the
 * pointers. Containers live in the manager and are addressed by guid, while namespace maps belong
 * to the caller. The handler reaches the registry and the manager through global pointers, so
 * these must be set before a message is sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ui/ProgramCustomPropertyMessages.h"
#include "app/ui/SceneObjectServices.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "automation/NamespaceMap.h"
#include "platform/Archive.h"
#include "scene/SceneServices.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

using namespace custom_messages;

// The program's property manager and a registry with one namespace for type 3 and one for every type.
class CustomPropertyMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_registry.AddProperty("Logo::Brand", "Owner", PropInteger, Variant(int32_t(7)), {3}, "", nullptr);
    m_registry.AddProperty("All::Common", "Note", PropInteger, Variant(int32_t(1)), {-1}, "", nullptr);
    SetCustomProperties(&m_registry);
    SetApplicationHooks(&m_hooks);
  }
  // The globals point at members of this fixture, so they are cleared before the members are
  // destroyed; otherwise the next test would start with dangling pointers.
  void TearDown() override {
    SetApplicationHooks(nullptr);
    SetCustomProperties(nullptr);
  }
  // For messages whose wParam is a pointer. Where wParam is a type number the tests call the
  // handler directly, and a null wParam here reads as type 0.
  LRESULT Send(UINT message, const void* wParam, const void* lParam) {
    return HandleCustomPropertyMessage(message, reinterpret_cast<WPARAM>(wParam), reinterpret_cast<LPARAM>(lParam));
  }
  CPropertyManager& Manager() { return m_hooks.Manager(); }
  // Gives the bytes a container serializes to, as input for the read messages. The guid must
  // exist, because the lookup result is used unchecked.
  std::vector<uint8_t> StoredContainer(const std::string& guid) {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      Manager().containers.FindContainer(guid)->Serialize(ar);
      ar.Flush();
    }
    // Remaining() counts from the current position, so without rewinding the vector would not
    // cover what was just written.
    stream.SeekToBegin();
    std::vector<uint8_t> bytes(size_t(stream.Remaining()));
    stream.Read(bytes.data(), bytes.size());
    return bytes;
  }

  CCustomProperties m_registry;
  ProgramApplicationHooks m_hooks;
};

// The namespace counts follow from SetUp: type 3 gets its own Logo::Brand plus All::Common, which
// makes 2, type 9 gets only All::Common, and type -1 or a missing registry gives 0.
TEST_F(CustomPropertyMessagesTest, ContainersAreMadeFoundClonedAndRemoved) {
  struct Case {
    WPARAM type;
    size_t namespaces;
    bool filled;
    bool registry;
  };
  // Only a container made for a type while the registry exists is marked as filled.
  const Case cases[] = {{WPARAM(3), 2, true, true},
                        {WPARAM(-1), 0, false, true},
                        {WPARAM(9), 1, true, true},
                        {WPARAM(3), 0, false, false}};
  for (const Case& c : cases) {
    SetCustomProperties(c.registry ? &m_registry : nullptr);
    std::string guid;
    EXPECT_EQ(HandleCustomPropertyMessage(kCreateContainer, c.type, reinterpret_cast<LPARAM>(&guid)), 1);
    ASSERT_FALSE(guid.empty());
    // A non-null dummy, so that a handler that leaves the output alone can't be mistaken for one
    // that wrote null, as the unknown guid below expects.
    CPropertyContainer* found = reinterpret_cast<CPropertyContainer*>(1);
    EXPECT_EQ(Send(kFindContainer, &guid, &found), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->namespaces->Count(), c.namespaces) << int(c.type);
    EXPECT_EQ(found->filled, c.filled) << int(c.type);
  }
  SetCustomProperties(&m_registry);
  std::string first;
  Send(kCreateContainer, nullptr, &first);
  std::string copy;
  EXPECT_EQ(Send(kCloneContainer, &first, &copy), 1);
  EXPECT_NE(copy, first);
  EXPECT_NE(Manager().containers.FindContainer(copy), nullptr);
  EXPECT_EQ(Send(kRemoveContainer, &copy, nullptr), 1);
  EXPECT_EQ(Manager().containers.FindContainer(copy), nullptr);

  const std::string unknown = "{00000000-0000-0000-0000-000000000000}";
  CPropertyContainer* found = reinterpret_cast<CPropertyContainer*>(1);
  // The return value 1 means the message was handled, not that something was found; the output
  // pointer carries that answer.
  EXPECT_EQ(Send(kFindContainer, &unknown, &found), 1);
  EXPECT_EQ(found, nullptr);
  copy = "stale";
  EXPECT_EQ(Send(kCloneContainer, &unknown, &copy), 1);
  EXPECT_TRUE(copy.empty());
}

TEST_F(CustomPropertyMessagesTest, BlocksAreReadWithinTheirSize) {
  std::string guid;
  HandleCustomPropertyMessage(kCreateContainer, WPARAM(3), reinterpret_cast<LPARAM>(&guid));
  const std::vector<uint8_t> bytes = StoredContainer(guid);
  struct Case {
    std::string length;
    bool reads;
  };
  // The length arrives as text and must be a whole number within the block. 99999999999999999999
  // is above 18446744073709551615, the largest 64-bit value.
  const Case cases[] = {
      {std::to_string(bytes.size()), true},
      {"0", false},                                 // an empty block is the archive's error
      {std::to_string(bytes.size() + 1), false},    // past the block
      {"99999999999999999999", false},              // no such length
      {"-4", false},
      {"12x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    MemoryBlock block{bytes.data(), bytes.size(), {}};
    // The string works both ways: it holds the length going in and the new container's guid coming
    // out, or nothing on failure, when block.error is filled instead.
    std::string text = c.length;
    const size_t before = Manager().containers.Count();
    EXPECT_EQ(Send(kReadContainerBlock, &block, &text), 1) << c.length;
    EXPECT_EQ(!text.empty(), c.reads) << c.length;
    EXPECT_EQ(block.error.empty(), c.reads) << c.length;
    EXPECT_EQ(Manager().containers.Count(), before + (c.reads ? 1 : 0)) << c.length;
    if (c.reads) EXPECT_EQ(Manager().containers.FindContainer(text)->namespaces->Count(), 2u);
  }

  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  std::string read;
  EXPECT_EQ(Send(kReadContainer, &ar, &read), 1);
  EXPECT_NE(Manager().containers.FindContainer(read), nullptr);
}

TEST_F(CustomPropertyMessagesTest, NamespacesAndValuesOfAMap) {
  CMyMapStringToOb map;
  EXPECT_EQ(HandleCustomPropertyMessage(kAddNamespaces, WPARAM(3), reinterpret_cast<LPARAM>(&map)), 1);
  ASSERT_EQ(map.Count(), 2u);
  CCustProps* brand = map.Find("Logo::Brand");
  ASSERT_NE(brand, nullptr);
  PropertyValue value(Variant(int32_t(42)));
  PropertyRequest set{"Owner", &value, false};
  // Unlike the container messages this returns 0 even on success; the outcome is in the request's
  // result field.
  EXPECT_EQ(Send(kSetProperty, brand, &set), 0);
  EXPECT_TRUE(set.result);
  // Adding again keeps the values already there.
  HandleCustomPropertyMessage(kAddNamespaces, WPARAM(-1), reinterpret_cast<LPARAM>(&map));
  PropertyValue read;
  PropertyRequest get{"Owner", &read, false};
  Send(kGetProperty, map.Find("Logo::Brand"), &get);
  EXPECT_TRUE(get.result);
  // Had the second add replaced the set, this would read the registered default 7 instead of 42.
  EXPECT_EQ(read.value, Variant(int32_t(42)));
  PropertyRequest missing{"Nobody", &read, true};
  Send(kGetProperty, brand, &missing);
  EXPECT_FALSE(missing.result);

  EXPECT_EQ(Send(kDeleteNamespaces, &map, nullptr), 1);
  EXPECT_EQ(map.Count(), 0u);
}

// Here a return of 0 means not handled, and the outputs stay untouched. Creating a container fails
// for lack of a manager, since without a registry alone it still succeeds, only unfilled.
TEST_F(CustomPropertyMessagesTest, WithoutRegistryOrManagerNothingIsDone) {
  SetCustomProperties(nullptr);
  SetApplicationHooks(nullptr);
  CMyMapStringToOb map;
  std::string guid = "kept";
  const struct {
    UINT message;
    const void* wParam;
    const void* lParam;
  } cases[] = {
      {kDeleteNamespaces, &map, nullptr}, {kAddNamespaces, nullptr, &map}, {kCreateContainer, nullptr, &guid},
      {kRemoveContainer, &guid, nullptr}, {kCloneContainer, &guid, &guid},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(c.message, c.wParam, c.lParam), 0) << c.message;
  EXPECT_EQ(guid, "kept");
}

}  // namespace
}  // namespace kesto
