/*
 * Stores CObjectTable to bytes and loads it again to pin down its record format, its key numbering
 * and its handling of broken input. Serialize works in both directions and returns the keys whose
 * objects are stored in records of their own, so writer and reader must agree on that list. Where
 * a test needs another version or a damaged table, it writes the fields by hand instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/testing/ArchiveBytes.h"
#include "text2d/ObjectTable.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;

// Passing false leaves the object pointer null, like an entry whose object never arrived.
std::unique_ptr<CEmbeddedObjectWords> Words(int32_t kind, bool withObject = true) {
  auto words = std::make_unique<CEmbeddedObjectWords>();
  words->kind = kind;
  if (withObject) words->object = std::make_shared<CPrimitive>();
  return words;
}

// One entry record as the table writes it.
void PutEntry(Archive& ar, uint16_t key, int32_t refs, int32_t kind) {
  // The object word and the kind follow only if there are users, so a record takes 2 + 4 + 4 = 10
  // bytes without them and 18 with them.
  ar << WORD(key) << LONG(1) << LONG(refs);
  if (refs > 0) ar << LONG(0) << LONG(kind);
}

TEST(ObjectTable, WritesOnlyLiveEntriesWithObjectsAndReadsThemBack) {
  CObjectTable table;
  table.Add(3, Words(CEmbeddedObjectWords::kImage), 2);
  table.Add(5, Words(CEmbeddedObjectWords::kMovie), 0);         // no users left
  table.Add(7, Words(CEmbeddedObjectWords::kImage, false), 1);  // never got its object
  table.Add(9, Words(CEmbeddedObjectWords::kFlipbook), 1);
  std::vector<uint16_t> written;
  const auto bytes = Store([&](Archive& ar) { written = table.Serialize(ar); });
  EXPECT_EQ(written, (std::vector<uint16_t>{3, 9}));
  // Key 7 loses its changed flag although it was not written. Key 5, which has no users, is left
  // out of this check.
  for (uint16_t key : {3, 7, 9}) EXPECT_FALSE(table.Find(key)->m_bChanged) << "written or without object: " << key;

  CObjectTable read;
  std::vector<uint16_t> listed;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { listed = read.Serialize(ar); }), 0u);
  EXPECT_EQ(listed, written);
  ASSERT_NE(read.Find(3), nullptr);
  EXPECT_EQ(read.Find(3)->m_nRefCount, 2);
  EXPECT_EQ(read.Find(3)->m_pData->kind, CEmbeddedObjectWords::kImage);
  EXPECT_EQ(read.Find(3)->m_pData->object, nullptr) << "objects come from their own records";
  EXPECT_EQ(read.Find(9)->m_pData->kind, CEmbeddedObjectWords::kFlipbook);
  EXPECT_EQ(read.Find(5), nullptr);
}

TEST(ObjectTable, NoPointerReachesTheFile) {
  CObjectTable table;
  table.Add(1, Words(CEmbeddedObjectWords::kImage), 1);
  const auto bytes = Store([&](Archive& ar) { table.Serialize(ar); });
  // version, next key, count, key, 1, refs, object word, kind
  ASSERT_EQ(bytes.size(), 4u + 2 + 2 + 2 + 4 + 4 + 4 + 4);
  // The word starts at byte 18 of 26. It keeps its place in the layout but is always written as
  // zero, so the bytes don't vary with memory addresses.
  const size_t objectWord = 4 + 2 + 2 + 2 + 4 + 4;
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bytes[objectWord + i], 0);
}

TEST(ObjectTable, ChangedOnlyWritesChangedEntries) {
  CObjectTable table;
  table.Add(1, Words(CEmbeddedObjectWords::kImage), 1);
  // Add marks an entry as changed and returns a reference to it, which is used here to clear the
  // mark again.
  table.Add(2, Words(CEmbeddedObjectWords::kImage), 1).m_bChanged = false;
  table.m_bChangedOnly = true;
  std::vector<uint16_t> written;
  Store([&](Archive& ar) { written = table.Serialize(ar); });
  EXPECT_EQ(written, (std::vector<uint16_t>{1}));
  Store([&](Archive& ar) { written = table.Serialize(ar); });
  EXPECT_TRUE(written.empty()) << "writing clears the changed flag";
}

// storedNext goes into the file only for version 2; before is the table's own next key at the time
// of reading.
struct NextKeyCase {
  const char* name;
  int32_t version;
  uint16_t storedNext;
  std::vector<uint16_t> keys;
  uint16_t before;
  uint16_t expected;
};

class NextFreeKey : public ::testing::TestWithParam<NextKeyCase> {};

TEST_P(NextFreeKey, AfterReading) {
  const NextKeyCase& c = GetParam();
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(c.version);
    // Version 2 alone has this word. Versions 1 and 3 go straight from the version to the count,
    // and writing it for them would shift everything after it.
    if (c.version == 2) ar << WORD(c.storedNext);
    ar << SHORT(c.keys.size());
    for (uint16_t key : c.keys) PutEntry(ar, key, 1, 1);
  });
  CObjectTable table;
  // Set before loading, because without a stored key the outcome depends on the value already in
  // the table.
  table.m_wNextFreeKey = c.before;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { table.Serialize(ar); }), 0u);
  EXPECT_EQ(table.m_wNextFreeKey, c.expected);
  EXPECT_EQ(table.Count(), c.keys.size());
}

// A next key of 1, stored or already in the table, is kept. Any other value gives way to one above
// the largest key: with keys 4 and 12 the stored 40 becomes 13. An empty table gives 2.
INSTANTIATE_TEST_SUITE_P(
    Table, NextFreeKey,
    ::testing::Values(NextKeyCase{"StoredOneStays", 2, 1, {4}, 9, 1},
                      NextKeyCase{"OtherBecomesAboveLargest", 2, 40, {4, 12}, 1, 13},
                      NextKeyCase{"EmptyTableAtLeastTwo", 2, 0, {}, 1, 2},
                      NextKeyCase{"VersionOneKeepsOne", 1, 0, {8}, 1, 1},
                      NextKeyCase{"VersionOneFixesOther", 1, 0, {8}, 3, 9},
                      NextKeyCase{"NewerVersionReadsCountAtOnce", 3, 0, {6}, 5, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading merges into the table: key 4 takes the kind and the 3 users from the file, while key 6,
// which the file doesn't mention, stays.
TEST(ObjectTable, ReadEntryReplacesOneOfTheSameKey) {
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(2) << WORD(1) << SHORT(1);
    PutEntry(ar, 4, 3, CEmbeddedObjectWords::kMovie);
  });
  CObjectTable table;
  table.Add(4, Words(CEmbeddedObjectWords::kImage), 1);
  table.Add(6, Words(CEmbeddedObjectWords::kImage), 1);
  Load(bytes, [&](Archive& ar) { table.Serialize(ar); });
  EXPECT_EQ(table.Find(4)->m_pData->kind, CEmbeddedObjectWords::kMovie);
  EXPECT_EQ(table.Find(4)->m_nRefCount, 3);
  EXPECT_NE(table.Find(6), nullptr);
}

struct BadTable {
  const char* name;
  std::function<void(Archive&)> write;
  ArchiveException::Cause cause;
};

class BadTableRecord : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadTableRecord, IsRefusedWithoutAPartEntry) {
  const auto bytes = Store(GetParam().write);
  CObjectTable table;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { table.Serialize(ar); }), GetParam().cause);
  // A key put into the map before its entry had been read completely would show up here with a
  // null entry.
  for (const auto& [key, entry] : table.m_Map) EXPECT_NE(entry, nullptr) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadTableRecord,
    ::testing::Values(
        BadTable{"NegativeCount", [](Archive& ar) { ar << LONG(2) << WORD(1) << SHORT(-1); },
                 ArchiveException::badFormat},
        BadTable{"CountBeyondTheBytes",
                 [](Archive& ar) {
                   // Claims 500 entries but holds one. The expected cause is badFormat and not
                   // endOfFile, so the count has to be rejected against the bytes that remain, not
                   // by running out of them.
                   ar << LONG(2) << WORD(1) << SHORT(500);
                   PutEntry(ar, 1, 1, 1);
                 },
                 ArchiveException::badFormat},
        BadTable{"EntryCutShort",
                 [](Archive& ar) {
                   // Here the count is believable, so the failure comes later: the second record
                   // stops after 14 of its 18 bytes.
                   ar << LONG(2) << WORD(1) << SHORT(2);
                   PutEntry(ar, 1, 1, 1);
                   ar << WORD(2) << LONG(1) << LONG(1) << LONG(0);  // its kind is missing
                 },
                 ArchiveException::endOfFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
