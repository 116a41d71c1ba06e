/*
 * Stores and loads the embedded-object table: the table handles its header and count, each listed
 * entry its reference count, and the entry's data its two words. Reading takes the same steps in
 * the same order, so both halves of each Serialize must change together. A table too large to
 * store or a count that cannot fit ends in an ArchiveException.
 */
#include "text2d/ObjectTable.h"

#include <algorithm>

#include "platform/Archive.h"

namespace kesto {

namespace {
// The smallest entry on file: its key, the leading 1 and the count.
constexpr size_t kMinEntryBytes = 2 + 4 + 4;
}  // namespace

void CEmbeddedObjectWords::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(0) << LONG(kind);
    return;
  }
  LONG objectWord = 0, k = 0;
  ar >> objectWord >> k;
  object.reset();  // the object is made again from the record that follows the table
  kind = k;
}

template <class T>
void CMyDataTemp<T>::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(1) << LONG(m_nRefCount);
    // The entry ends here for a count of 0 or less; the reader stops on the same test, so neither
    // side expects object words.
    if (m_nRefCount <= 0) return;
    if (m_pData) {
      m_pData->Serialize(ar);
    } else {
      // The reader takes two more words after a positive count, so an entry without data writes
      // default ones.
      T empty;
      empty.Serialize(ar);
    }
    return;
  }
  LONG one = 0, count = 0;
  ar >> one >> count;
  m_nRefCount = count;
  m_pData.reset();
  if (count <= 0) return;
  auto data = std::make_unique<T>();
  data->Serialize(ar);
  m_pData = std::move(data);
}

template <class T>
typename CMyMapWordToObj<T>::Entry* CMyMapWordToObj<T>::Find(uint16_t key) const {
  auto it = m_Map.find(key);
  return it == m_Map.end() ? nullptr : it->second.get();
}

template <class T>
typename CMyMapWordToObj<T>::Entry& CMyMapWordToObj<T>::Add(uint16_t key, std::unique_ptr<T> data, int32_t refCount) {
  auto entry = std::make_unique<Entry>();
  entry->m_nRefCount = refCount;
  entry->m_pData = std::move(data);
  Entry& out = *entry;
  // An entry already under this key is destroyed here, and pointers to it from Find die with it.
  m_Map[key] = std::move(entry);
  // The reserved key is left out, as 0xFFFF + 1 would wrap to 0 in 16 bits.
  if (key != kReservedKey && key >= m_wNextFreeKey) m_wNextFreeKey = uint16_t(key + 1);
  return out;
}

template <class T>
bool CMyMapWordToObj<T>::Remove(uint16_t key) {
  return m_Map.erase(key) > 0;
}

template <class T>
void CMyMapWordToObj<T>::FixNextFreeKey() {
  if (m_wNextFreeKey == 1) return;
  int next = 2;
  // Keys 3 and 7 give 8; a last key of 0xFFFF is held at 0xFFFF instead of wrapping.
  if (!m_Map.empty()) next = std::max(next, int(m_Map.rbegin()->first) + 1);
  m_wNextFreeKey = uint16_t(std::min(next, 0xFFFF));
}

template <class T>
std::vector<uint16_t> CMyMapWordToObj<T>::Serialize(Archive& ar) {
  std::vector<uint16_t> keys;
  if (ar.IsStoring()) {
    std::vector<std::pair<uint16_t, Entry*>> written;
    for (auto& [key, entry] : m_Map) {
      const bool hasObject = entry->m_pData && entry->m_pData->object;
      if (!hasObject) entry->m_bChanged = false;
      if (entry->m_nRefCount <= 0 || !hasObject) continue;
      if (m_bChangedOnly && !entry->m_bChanged) continue;
      written.emplace_back(key, entry.get());
    }
    if (written.size() > 0x7FFF)
      throw ArchiveException(ArchiveException::generic, "too many embedded objects for one text window");
    ar << LONG(kRecordVersion) << WORD(m_wNextFreeKey) << SHORT(written.size());
    for (auto& [key, entry] : written) {
      ar << WORD(key);
      entry->Serialize(ar);
      entry->m_bChanged = false;
      keys.push_back(key);
    }
    return keys;
  }
  LONG version = 0;
  ar >> version;
  if (version == 2) {
    WORD next = 0;
    ar >> next;
    m_wNextFreeKey = next;
  }
  SHORT count = 0;
  ar >> count;
  // An entry takes at least 10 bytes, so a count of 100 with 900 bytes left is refused before an
  // entry is allocated.
  if (count < 0 || uint64_t(count) * kMinEntryBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "embedded-object table with a bad count");
  for (SHORT i = 0; i < count; ++i) {
    WORD key = 0;
    ar >> key;
    auto entry = std::make_unique<Entry>();
    entry->Serialize(ar);  // a failure frees the entry and its data on the way out
    entry->m_bChanged = false;
    m_Map[key] = std::move(entry);
    keys.push_back(key);
  }
  FixNextFreeKey();
  return keys;
}

// The template bodies live in this source file, so another payload type needs its own two
// instantiations here to link.
template class CMyDataTemp<CEmbeddedObjectWords>;
template class CMyMapWordToObj<CEmbeddedObjectWords>;

}  // namespace kesto
