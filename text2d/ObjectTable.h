#pragma once
// The embedded-object table of a text window: the pictures, flipbooks and movies placed in its text,
// keyed by the 16-bit id of the engine element that shows them. Each entry counts the engine elements
// that use it and owns the element object that carries the picture.
//
// Its record (version 2):
//   int32 version, uint16 next free key (read only from version 2), int16 count,
//   then count x (uint16 key, entry record).
// Entry record: int32 1, int32 reference count, and when the count is above 0 the object words
// (int32 object word, always 0 on file: no pointer is stored; int32 kind).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "scene/Primitive.h"

namespace kesto {

class Archive;

// The two words an entry holds: the element that carries the picture, and the element's kind. The
// engine's bitmap class of that name is a pixel bitmap here, so the holder has a name of its own.
struct CEmbeddedObjectWords {
  enum Kind : int32_t { kImage = 1, kFlipbook = 9, kMovie = 10 };

  // Shared, so that the stored copy of a table can name the objects without taking them; the object
  // goes with the last entry that holds it. None until made or read.
  std::shared_ptr<CPrimitive> object;
  int32_t kind = 0;

  void Serialize(Archive& ar);
};

// One table entry: a reference count, the data it owns, and a changed flag.
template <class T>
class CMyDataTemp {
public:
  int32_t m_nRefCount = 0;
  std::unique_ptr<T> m_pData;
  bool m_bChanged = true;

  void Serialize(Archive& ar);
};

template <class T>
class CMyMapWordToObj {
public:
  static constexpr int32_t kRecordVersion = 2;
  static constexpr uint16_t kReservedKey = 0xFFFF;  // never copied into a stored table
  using Entry = CMyDataTemp<T>;

  // Writes or reads the table record and answers the keys it listed, in record order: the object
  // records that follow the table come in exactly that order.
  std::vector<uint16_t> Serialize(Archive& ar);

  Entry* Find(uint16_t key) const;
  Entry& Add(uint16_t key, std::unique_ptr<T> data, int32_t refCount = 1);
  bool Remove(uint16_t key);
  bool IsEmpty() const { return m_Map.empty(); }
  size_t Count() const { return m_Map.size(); }
  void Clear() { m_Map.clear(); }

  std::map<uint16_t, std::unique_ptr<Entry>> m_Map;  // key order is the table's order
  uint16_t m_wNextFreeKey = 1;
  bool m_bChangedOnly = false;  // the record lists only entries changed since they were last written

private:
  void FixNextFreeKey();
};

using CObjectTable = CMyMapWordToObj<CEmbeddedObjectWords>;

}  // namespace kesto
