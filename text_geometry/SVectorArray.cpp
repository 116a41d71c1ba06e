/*
 * Keeps an array of vectors and, beside it, a chained hash table that maps a point to its index.
 * AddHash looks the point up and appends it only when no match exists, so repeated corners of a
 * mesh share one index. The table holds indices, not vectors, and so depends on the array keeping
 * its elements in place. Records are written in schema 2 and read in schema 1 or 2, with the count
 * checked before the array is sized.
 */
#include "text_geometry/SVectorArray.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

using kesto::Archive;
using kesto::ArchiveException;

namespace {

// The hash term of one coordinate: the product truncated toward zero to 64 bits, low 32 bits kept.
// Values no 64-bit integer can hold (and NaN) give 0 rather than undefined behaviour.
uint32_t HashTerm(double value) {
  constexpr double kLimit = 9.2e18;
  // The negated comparison also catches NaN, which a plain >= test would let through to the cast.
  if (!(std::fabs(value) < kLimit)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

}  // namespace

// The hash table is not copied: the copy starts without one, and its FindHash gives -1 until
// AddHash builds an index.
CSVectorArray::CSVectorArray(const CSVectorArray& other) : kesto::ArchiveObject(other), Base(other) {}

CSVectorArray& CSVectorArray::operator=(const CSVectorArray& other) {
  if (this == &other) return *this;
  // Goes through SetSize(0), which also drops this array's own hash table; its indices would
  // otherwise refer to the replaced vectors.
  RemoveAll();
  Base::SetSize(other.GetSize());
  for (int i = 0; i < other.GetSize(); ++i) ElementAt(i) = other.ElementAt(i);
  return *this;
}

CSVectorArray::~CSVectorArray() { DestroyHashTable(); }

void CSVectorArray::SetSize(int n, int growBy) {
  // An emptied array has nothing to index, so the table goes with it. Other sizes keep the table,
  // and FindHash skips entries past the end.
  if (n == 0) DestroyHashTable();
  Base::SetSize(n, growBy);
}

int CSVectorArray::CreateHashTable() {
  DestroyHashTable();
  // The trailing parentheses set every bucket to null, which the chain walks rely on to stop.
  m_hash.reset(new (std::nothrow) CSVectorHashEntry*[kHashBuckets]());
  return m_hash ? 1 : 0;
}

// The entries are freed chain by chain first, because releasing the bucket array deletes only the
// pointers in it. Returns 1 even when there was no table.
int CSVectorArray::DestroyHashTable() {
  if (!m_hash) return 1;
  for (int b = 0; b < kHashBuckets; ++b) {
    for (CSVectorHashEntry* e = m_hash[b]; e;) {
      CSVectorHashEntry* next = e->next;
      delete e;
      e = next;
    }
  }
  m_hash.reset();
  return 1;
}

// The coordinates have different multipliers, so swapping x and y usually changes the bucket. Both
// 0 and -0 give a term of 0, so points that differ only in the sign of a zero share a bucket.
unsigned CSVectorArray::Bucket(const CSVector& v) {
  uint32_t h = HashTerm(double(v.x) * 326.0) ^ HashTerm(double(v.y) * 694.7) ^ HashTerm(double(v.z) * 1423.6);
  return h % kHashBuckets;
}

int CSVectorArray::FindHash(const CSVector& v) const {
  if (!m_hash) return -1;
  for (const CSVectorHashEntry* e = m_hash[Bucket(v)]; e; e = e->next) {
    // An entry left behind by RemoveAt or SetSize may point past the end: never match it.
    if (e->index < 0 || e->index >= GetSize()) continue;
    const CSVector& s = ElementAt(e->index);
    if (std::fabs(double(s.x) - v.x) < 1e-10 && std::fabs(double(s.y) - v.y) < 1e-10 &&
        std::fabs(double(s.z) - v.z) < 1e-10)
      return e->index;
  }
  return -1;
}

int CSVectorArray::AddHash(const CSVector& v) {
  if (!m_hash) CreateHashTable();
  int found = FindHash(v);
  if (found >= 0) return found;
  int index = GetSize();
  // The vector goes in at the old size, which makes that size its index: the first point added to
  // an empty array gets 0.
  SetAtGrow(index, v);
  unsigned bucket = Bucket(v);
  auto* entry = new CSVectorHashEntry;
  entry->index = index;
  entry->next = m_hash[bucket];
  m_hash[bucket] = entry;
  return index;
}

const kesto::ArchiveClass& CSVectorArray::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CSVectorArray", kSchema, &CSVectorArray::CreateObject};
  return cls;
}

void CSVectorArray::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema) << LONG(GetSize());
    for (int i = 0; i < GetSize(); ++i) ElementAt(i).Serialize(ar);
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  if (schema == 1)
    DeserializeVersion1(ar);
  else if (schema == 2)
    DeserializeVersion2(ar);
  else
    throw ArchiveException(ArchiveException::badSchema,
                           "CSVectorArray record has schema " + std::to_string(schema));
}

// A count that is negative or larger than the bytes left could hold is a bad record, refused before
// anything is allocated.
int CSVectorArray::ReadCount(Archive& ar, size_t elementBytes) {
  // The product is taken in 64 bits so that a huge count cannot wrap round and pass. At 16 bytes
  // each, 100 vectors need 1600 bytes left.
  LONG count = 0;
  ar >> count;
  if (count < 0 || uint64_t(count) * elementBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat,
                           "CSVectorArray record claims " + std::to_string(count) + " vectors, more than the " +
                               std::to_string(ar.Remaining()) + " bytes left");
  return count;
}

void CSVectorArray::DeserializeVersion1(Archive& ar) {
  // Three 4-byte floats make 12 bytes; schema 2 adds a version word to each vector, hence 16
  // there.
  int count = ReadCount(ar, 12);
  SetSize(count);
  for (int i = 0; i < count; ++i) ElementAt(i).DeserializeAsVector(ar);
}

void CSVectorArray::DeserializeVersion2(Archive& ar) {
  int count = ReadCount(ar, 16);
  SetSize(count);
  for (int i = 0; i < count; ++i) ElementAt(i).Serialize(ar);
}
