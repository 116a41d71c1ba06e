/*
 * Checks how a list of custom elements is written to and read from an archive. The tests build
 * records byte by byte or let the list write them, then read them into a list that may already
 * hold other elements, which a successful read must replace. They also cover older element
 * records, counts that cannot be true, and the older hot-spot table, whose outcome depends on a
 * check function shared by all lists.
 */
#include "elements/CustomPrimitive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/ArchiveBytes.h"

namespace kesto::testing {
namespace {

// Copies the bytes because the offset need not be aligned for an int32_t. There is no bounds
// check, so the caller makes sure that four bytes exist at the offset.
int32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void Fill(CCustomPrimitiveArray& array, const std::vector<std::string>& types) {
  for (const std::string& type : types) array.Add(std::make_unique<CCustomPrimitive>(type), false);
}

TEST(CustomPrimitiveArray, RecordIsVersionCountAndElementsAndReadsBack) {
  const std::vector<std::vector<std::string>> tables = {{}, {"Ticker"}, {"Ticker", "ITVHotSpot"}};
  for (const auto& types : tables) {
    CCustomPrimitiveArray source;
    Fill(source, types);
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) { source.Serialize(ar); });
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(WordAt(bytes, 0), 1) << "version";
    EXPECT_EQ(WordAt(bytes, 4), int32_t(types.size())) << "count";
    if (!types.empty()) {
      EXPECT_EQ(WordAt(bytes, 8), 2) << "the first element's record version";
    }

    CCustomPrimitiveArray target;
    // Three elements are more than any of the tables holds, so leftovers from the old content
    // would show in the size.
    Fill(target, {"Old", "Older", "Oldest"});
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { target.Serialize(ar); }), 0u);
    ASSERT_EQ(target.GetSize(), types.size()) << "the read replaces what was there";
    for (size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(target.GetAt(i)->GetObjectTypeName(), types[i]);
      EXPECT_EQ(target.GetAt(i)->GetTypeId(), 25);
      EXPECT_EQ(target.GetAt(i)->GetKind(), int32_t(KindControl));
    }
    if (types.size() == 2) {
      EXPECT_EQ(target.GetAt(1)->GetListId(), target.GetAt(0)->GetListId() + 1) << "numbered in order";
    }
  }
}

TEST(CustomPrimitiveArray, ElementRecordVersionsAndBrokenCounts) {
  CCustomPrimitive model("Ticker");
  const std::vector<uint8_t> element = Store([&](Archive& ar) { model.Serialize(ar); });
  // What is left after 11 bytes, the four-byte version, one length byte and the six letters, is
  // the base record. It is the same for each element version, so the records below can reuse it.
  const std::vector<uint8_t> base(element.begin() + 4 + 1 + 6, element.end());  // after version and "Ticker"
  auto arrayWith = [&](int32_t version, bool hotSpot) {
    return Store([&](Archive& ar) {
      // List version, a count of one, then the element's version. Version 1 has two numbers and a
      // string where later versions have the type name, and must come back as "ITVHotSpot".
      // Version 7 is expected to read just like version 2.
      ar << LONG(1) << LONG(1) << LONG(version);
      if (hotSpot) ar << LONG(10) << LONG(20) << std::string("link");
      else ar << std::string("Ticker");
      ar.Write(base.data(), base.size());
    });
  };
  struct Case {
    std::vector<uint8_t> bytes;
    const char* type;
  };
  const Case cases[] = {{arrayWith(1, true), "ITVHotSpot"}, {arrayWith(2, false), "Ticker"}, {arrayWith(7, false), "Ticker"}};
  for (const Case& c : cases) {
    CCustomPrimitiveArray array;
    EXPECT_EQ(Load(c.bytes, [&](Archive& ar) { array.Serialize(ar); }), 0u) << c.type;
    ASSERT_EQ(array.GetSize(), 1u);
    EXPECT_EQ(array.GetAt(0)->GetObjectTypeName(), c.type);
  }
  // The count promises over two thousand million elements with a single word behind it. It must be
  // rejected as a bad format, as must the negative count below.
  const auto tooMany = Store([](Archive& ar) { ar << LONG(1) << LONG(0x7FFFFFFF) << LONG(2); });
  const auto negative = Store([](Archive& ar) { ar << LONG(1) << LONG(-1); });
  CCustomPrimitiveArray array;
  EXPECT_EQ(CauseOf(tooMany, [&](Archive& ar) { array.Serialize(ar); }), ArchiveException::badFormat);
  EXPECT_EQ(CauseOf(negative, [&](Archive& ar) { array.Serialize(ar); }), ArchiveException::badFormat);
}

TEST(CustomPrimitiveArray, HotSpotsOfVersion14AreDroppedWithoutTheEngineAndKeptWithIt) {
  const auto bytes = Store([](Archive& ar) {
    ar << LONG(0) << LONG(2);
    for (const char* name : {"one", "two"}) {
      ar << std::string(name) << std::string("http://example.org/") << std::string("HRef");
      ar << LONG(1) << LONG(2) << LONG(3) << LONG(4) << LONG(0);
    }
    // A marker behind the table. Having exactly these four bytes left proves that the reader
    // consumed each hot spot whole, even when it kept none.
    ar << LONG(0x5A5A);
  });
  CCustomPrimitiveArray array;
  Fill(array, {"Old"});
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { array.ReadVersion14(ar); }), 4u) << "only what follows is left";
  EXPECT_EQ(array.GetSize(), 0u);

  // With the engine loaded each hot spot becomes a hot-spot element, numbered in order.
  CCustomPrimitiveArray::SetITVEngineCheck([] { return true; });
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { array.ReadVersion14(ar); }), 4u);
  // The check is static and would affect later tests. It is put back before the assertion below,
  // which leaves the test at once if it fails.
  CCustomPrimitiveArray::SetITVEngineCheck(nullptr);
  ASSERT_EQ(array.GetSize(), 2u);
  EXPECT_EQ(array.GetAt(0)->GetObjectTypeName(), "ITVHotSpot");
  EXPECT_EQ(array.GetAt(1)->GetListId(), array.GetAt(0)->GetListId() + 1);
}

TEST(CustomPrimitiveArray, AStoredArrayCountsOnlyTheElementsThatExist) {
  CCustomPrimitiveArray array;
  Fill(array, {"A"});
  // Adding a null pointer must leave no empty slot, since the stored count has to match the
  // element records that follow it.
  array.Add(nullptr, false);
  EXPECT_EQ(array.GetSize(), 1u);
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { array.Serialize(ar); });
  EXPECT_EQ(WordAt(bytes, 4), 1);
  EXPECT_EQ(array.GetNextId(), 1);
}

}  // namespace
}  // namespace kesto::testing
