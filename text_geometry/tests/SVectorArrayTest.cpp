/*
 * Tests the growable vector array, its hash index, the stored form of arrays and single vectors,
 * and the block chain of CPlexStr. AddHash returns the position of an equal point it has indexed
 * or appends a new one, while Add bypasses the index; several tests depend on that difference.
 * Record tests either write with Store and read back with Load, or build the bytes by hand with
 * Bytes to reach old schemas and damaged input. Load returns the number of bytes left unread, so 0
 * shows that the whole record was consumed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "text_geometry/PlexStr.h"
#include "text_geometry/SVectorArray.h"
#include "text_geometry/Vector.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

using kesto::testing::Load;
using kesto::testing::Store;
using kesto::testing::CauseOf;

namespace {

// Little-endian record bytes written by hand, as another machine would have stored them.
struct Bytes {
  std::vector<uint8_t> data;
  // Appends the low byte first whatever the host's byte order, so U32(2) gives 02 00 00 00.
  // Returning *this lets a record be written as one chain.
  Bytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000 and is stored
  // as 00 00 80 3F.
  Bytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
};

TEST(VectorArrayHash, EqualPointsShareOneIndex) {
  struct Case {
    const char* name;
    CSVector first, second;
    bool shared;
  };
  // The two zeros compare equal but differ in their sign bit, so a hash over the raw bits would
  // send equal points to different places. The nextafter row shows that there is no tolerance: the
  // smallest step makes a new point.
  const Case cases[] = {
      {"the same point twice", {1.5f, -2, 3}, {1.5f, -2, 3}, true},
      {"+0.0 and -0.0", {0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, true},
      {"-0.0 in one coordinate", {1, 0.0f, 2}, {1, -0.0f, 2}, true},
      {"one float step apart", {1, 1, 1}, {1, 1, std::nextafter(1.0f, 2.0f)}, false},
      {"swapped coordinates", {1, 2, 3}, {3, 2, 1}, false},
  };
  for (const auto& c : cases) {
    CSVectorArray array;
    int a = array.AddHash(c.first);
    int b = array.AddHash(c.second);
    EXPECT_EQ(a, 0) << c.name;
    EXPECT_EQ(a == b, c.shared) << c.name;
    EXPECT_EQ(array.GetSize(), c.shared ? 1 : 2) << c.name;
  }
}

TEST(VectorArrayHash, OnlyAddHashKeepsTheIndex) {
  CSVectorArray array;
  array.Add(CSVector(1, 2, 3));
  EXPECT_FALSE(array.HasHashTable());
  // Placed by Add, so not found: a second copy is appended.
  EXPECT_EQ(array.AddHash(CSVector(1, 2, 3)), 1);
  // The copy appended by the previous call is in the index, so this call finds it at 1 and the
  // size stays 2.
  EXPECT_EQ(array.AddHash(CSVector(1, 2, 3)), 1);
  EXPECT_EQ(array.GetSize(), 2);

  // Emptying destroys the index; the next AddHash starts a fresh one.
  array.SetSize(0);
  EXPECT_FALSE(array.HasHashTable());
  EXPECT_EQ(array.AddHash(CSVector(1, 2, 3)), 0);
  EXPECT_TRUE(array.HasHashTable());
  EXPECT_EQ(array.DestroyHashTable(), 1);
  // Destroying an index that is already gone still reports 1.
  EXPECT_EQ(array.DestroyHashTable(), 1);
}

TEST(VectorArrayHash, StaleEntriesAreNeverMatchedPastTheEnd) {
  CSVectorArray array;
  array.AddHash(CSVector(1, 1, 1));
  array.AddHash(CSVector(2, 2, 2));
  array.RemoveAt(1);
  // The entry for (2, 2, 2) points at position 1, which no longer exists.
  EXPECT_EQ(array.AddHash(CSVector(2, 2, 2)), 1);
  // The index 1 above would also come from a stale match; only the size shows that the point was
  // really appended again.
  EXPECT_EQ(array.GetSize(), 2);
}

TEST(VectorArrayHash, ManyPointsKeepTheirOwnIndices) {
  CSVectorArray array;
  // The pair (i % 71, i / 71) is unique for each i, for example 72 gives (1, 1). The first pass
  // must append every point and the second must find each one at its old position.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(array.AddHash(CSVector(float(i % 71), float(i / 71), 0.25f)), i);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(array.AddHash(CSVector(float(i % 71), float(i / 71), 0.25f)), i);
  EXPECT_EQ(array.GetSize(), 5000);
}

TEST(VectorArrayGrowth, SizesFollowTheGrowStep) {
  CSVectorArray array;
  EXPECT_EQ(array.GetGrowBy(), 64);
  array.SetSize(10);
  EXPECT_EQ(array.GetCapacity(), 10);  // first allocation is exact
  // One element over the capacity adds a whole grow step: 10 + 64 = 74.
  array.SetSize(11);
  EXPECT_EQ(array.GetCapacity(), 74);
  array.SetSize(5);
  EXPECT_EQ(array.GetCapacity(), 74);  // shrinking keeps the room
  // The grow step would reach only 74 + 16 = 90, so the requested size wins. The new step is kept
  // for later growth.
  array.SetSize(200, 16);
  EXPECT_EQ(array.GetCapacity(), 200);
  EXPECT_EQ(array.GetGrowBy(), 16);
  array.SetMaxSize(184);  // 184 + 16 is not below the capacity: exactly that
  EXPECT_EQ(array.GetCapacity(), 200);
  array.SetMaxSize(100);
  EXPECT_EQ(array.GetCapacity(), 200);
  array.SetSize(3);
  // Only this call gives the spare room back; SetSize(3) alone leaves the capacity at 200.
  array.FreeExtra();
  EXPECT_EQ(array.GetCapacity(), 3);
  EXPECT_EQ(array.GetUpperBound(), 2);
}

TEST(VectorArrayGrowth, InsertAndRemoveKeepOrder) {
  CSVectorArray array;
  for (int i = 0; i < 4; ++i) array.Add(CSVector(float(i), 0, 0));
  // The xs go from 0 1 2 3 to 0 9 9 1 2 3, and removing position 4 then takes out the 2.
  array.InsertAt(1, CSVector(9, 0, 0), 2);
  array.RemoveAt(4);
  std::vector<float> xs;
  for (int i = 0; i < array.GetSize(); ++i) xs.push_back(array[i].x);
  EXPECT_EQ(xs, (std::vector<float>{0, 9, 9, 1, 3}));

  CSVectorArray other;
  other.Add(CSVector(7, 0, 0));
  other.Add(CSVector(8, 0, 0));
  array.InsertAt(0, &other);
  // The size is 7 here, so inserting at 8 makes it 9 and leaves a gap element at 7, whose value is
  // not checked.
  array.InsertAt(array.GetSize() + 1, CSVector(5, 0, 0));  // past the end: grows to reach it
  EXPECT_EQ(array.GetSize(), 9);
  EXPECT_EQ(array[0].x, 7);
  EXPECT_EQ(array[1].x, 8);
  EXPECT_EQ(array[8].x, 5);

  CSVectorArray copy;
  copy.AddHash(CSVector(1, 1, 1));
  // Assignment must drop the target's index, since its entries describe the positions of the old
  // contents.
  copy = array;
  EXPECT_FALSE(copy.HasHashTable());
  EXPECT_EQ(copy.GetSize(), 9);
  EXPECT_EQ(copy[1].x, 8);
}

TEST(VectorArrayRecord, RoundTripsWithFullVectorRecords) {
  CSVectorArray array;
  array.Add(CSVector(1, 2, 3));
  array.Add(CSVector(-0.5f, 0, 1e6f));
  auto bytes = Store([&](Archive& ar) { array.Serialize(ar); });
  // Schema and count take 4 bytes each; a vector takes a 4-byte version word and three floats.
  ASSERT_EQ(bytes.size(), 4u + 4u + 2u * 16u);
  EXPECT_EQ(bytes[0], 2);  // schema
  EXPECT_EQ(bytes[4], 2);  // count
  EXPECT_EQ(bytes[8], 1);  // first vector's version word

  CSVectorArray back;
  // Starts with an indexed point to show that loading replaces the contents instead of adding to
  // them.
  back.AddHash(CSVector(4, 4, 4));
  const size_t left = Load(bytes, [&](Archive& ar) { back.Serialize(ar); });
  EXPECT_EQ(left, 0u);
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[1].x, -0.5f);
  EXPECT_EQ(back[1].z, 1e6f);
}

TEST(VectorArrayRecord, SchemaOneHoldsBareTriples) {
  Bytes record;
  // Eight words make 32 bytes: schema, count and two triples without version words, so the second
  // vector is (4, 5, 6).
  record.U32(1).U32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
  ASSERT_EQ(record.data.size(), 32u);
  CSVectorArray array;
  const size_t left = Load(record.data, [&](Archive& ar) { array.Serialize(ar); });
  EXPECT_EQ(left, 0u);
  ASSERT_EQ(array.GetSize(), 2);
  EXPECT_EQ(array[1].x, 4);
  EXPECT_EQ(array[1].z, 6);
}

TEST(VectorArrayRecord, BadRecordsAreRefused) {
  auto read = [](Archive& ar) {
    CSVectorArray array;
    array.Serialize(ar);
  };
  struct Case {
    const char* name;
    Bytes bytes;
    ArchiveException::Cause cause;
  };
  // Counts are held against the bytes left, so a short record gives badFormat and not an
  // end-of-file error: two bare triples need 24 bytes, but five floats give 20. In the last row
  // the count fits, and the vector's own version check refuses it.
  Case cases[] = {
      {"schema 3", Bytes().U32(3).U32(0), ArchiveException::badSchema},
      {"negative count", Bytes().U32(2).U32(0xFFFFFFFF), ArchiveException::badFormat},
      {"count beyond the bytes left", Bytes().U32(2).U32(0x7FFFFFFF).U32(1), ArchiveException::badFormat},
      {"schema 1 count one too many", Bytes().U32(1).U32(2).F32(1).F32(2).F32(3).F32(4).F32(5),
       ArchiveException::badFormat},
      {"vector record with version 2", Bytes().U32(2).U32(1).U32(2).F32(0).F32(0).F32(0),
       ArchiveException::badSchema},
  };
  for (const auto& c : cases) EXPECT_EQ(CauseOf(c.bytes.data, read), c.cause) << c.name;
}

TEST(VectorRecord, VectorsOfBothPrecisionsRoundTrip) {
  CSVector s(1, -2, 3.5f);
  CVector d(0.1, -0.2, 1e-300);
  CSVector2D s2(7, 8);
  CVector2D d2(9.25, -1);
  auto bytes = Store([&](Archive& ar) {
    s.Serialize(ar);
    d.Serialize(ar);
    s2.Serialize(ar);
    d2.Serialize(ar);
  });
  // Each record is a 4-byte version word plus its coordinates: 4 + 12, 4 + 24, 4 + 8 and 4 + 16.
  EXPECT_EQ(bytes.size(), 16u + 28u + 12u + 20u);
  CSVector s_back;
  CVector d_back;
  CSVector2D s2_back;
  CVector2D d2_back;
  // The reads must follow the order of the writes, because the records have different lengths and
  // lie back to back.
  Load(bytes, [&](Archive& ar) {
    s_back.Serialize(ar);
    d_back.Serialize(ar);
    s2_back.Serialize(ar);
    d2_back.Serialize(ar);
  });
  EXPECT_EQ(s_back.z, 3.5f);
  EXPECT_EQ(d_back.x, 0.1);
  // A float cannot hold 1e-300, so this fails if the value passes through single precision.
  EXPECT_EQ(d_back.z, 1e-300);
  EXPECT_EQ(s2_back.y, 8);
  EXPECT_EQ(d2_back.x, 9.25);
}

}  // namespace

namespace {

TEST(VectorArrayRecord, TaggedObjectsComeBackAsTheirClass) {
  CSVectorArray array;
  array.Add(CSVector(3, 2, 1));
  auto bytes = Store([&](Archive& ar) { ar.WriteObject(&array); });
  kesto::ArchiveObject* read = nullptr;
  Load(bytes, [&](Archive& ar) { read = ar.ReadObject(&CSVectorArray::RuntimeClass()); });
  // Takes ownership before the assertions, which return early on failure and would otherwise leak
  // the object.
  std::unique_ptr<kesto::ArchiveObject> owned(read);
  auto* back = dynamic_cast<CSVectorArray*>(read);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetSize(), 1);
  EXPECT_EQ((*back)[0].x, 3);
}

TEST(PlexBlocks, ChainAndFree) {
  CPlexStr* head = nullptr;
  // Create puts the new block in front and updates head, so the chain runs from newest to oldest.
  // The arguments give 4 elements of 8 bytes, then 2 of 16.
  CPlexStr* first = CPlexStr::Create(head, 4, 8);
  CPlexStr* second = CPlexStr::Create(head, 2, 16);
  EXPECT_EQ(head, second);
  EXPECT_EQ(second->pNext, first);
  EXPECT_EQ(first->nMax, 4u);
  EXPECT_EQ(second->nCur, 0u);
  EXPECT_EQ(static_cast<char*>(second->data()) - reinterpret_cast<char*>(second), ptrdiff_t(sizeof(CPlexStr)));
  std::memset(second->data(), 0xAB, 32);  // the whole data area is usable
  CPlexStr header;
  // Copies the header fields only; the data area behind second does not come along.
  header = *second;
  EXPECT_EQ(header.nMax, 2u);
  EXPECT_EQ(header.pNext, first);
  // Frees both blocks, so first, second and header.pNext must not be used afterwards.
  head->FreeDataChain();
}

}  // namespace
