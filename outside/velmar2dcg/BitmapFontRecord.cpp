/*
 * Keeps the live bitmap fonts in one process-wide registry, where they are found by key or by face
 * name, with a separate list of the fonts in use. A record enters the key table when it is
 * constructed and leaves both tables when its last share is released. One mutex covers the tables
 * and the changes to share counts, but not a record's own character map and source. That mutex is
 * not recursive, so it is let go before a record is constructed or deleted.
 */
#include "outside/velmar2dcg/BitmapFontRecord.h"

#include <algorithm>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<uint32_t, BitmapFontRecord*> byKey;
  std::vector<BitmapFontRecord*> loaded;  // the fonts in use, in the order they were entered
  uint32_t nextKey = 1;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

}  // namespace

BitmapFontRecord::BitmapFontRecord(const std::string& faceName) : m_faceName(faceName) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  m_key = r.nextKey++;
  // Runs only after the 32-bit counter wraps; FromKey answers null for key 0, so no record may own
  // it.
  if (r.nextKey == 0) r.nextKey = 1;  // 0 means "no link"
  r.byKey[m_key] = this;
}

BitmapFontRecord::~BitmapFontRecord() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.byKey.erase(m_key);
  std::erase(r.loaded, this);
}

// m_storedKey is left alone too, so links to this record by either key still resolve after its
// contents are replaced.
BitmapFontRecord& BitmapFontRecord::operator=(const BitmapFontRecord& other) {
  if (this == &other) return *this;
  m_faceName = other.m_faceName;
  m_bitmapMap = other.m_bitmapMap;
  m_mapSize = other.m_mapSize;
  m_saveAll = other.m_saveAll;
  m_dataSource = other.m_dataSource;
  m_fontNumber = other.m_fontNumber;
  return *this;
}

void BitmapFontRecord::Source(const std::string& dataSource, int32_t fontNumber) {
  m_dataSource = dataSource;
  m_fontNumber = fontNumber;
}

bool BitmapFontRecord::SameSource(const BitmapFontRecord& other) const {
  // Number 0 stands for no source, so two records that were never given one do not match.
  return m_fontNumber != 0 && m_fontNumber == other.m_fontNumber &&
         strcasecmp(m_dataSource.c_str(), other.m_dataSource.c_str()) == 0;
}

void BitmapFontRecord::SetMapping(BitmapFontRecord* slot, BitmapFontRecord* record, int flag) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto at = std::find(r.loaded.begin(), r.loaded.end(), slot);
  if (!flag) {
    if (at != r.loaded.end()) r.loaded.erase(at);
    return;
  }
  if (!record) return;
  // Replacing in place keeps the font's position in the list. A record that is already listed is
  // not appended a second time.
  if (at != r.loaded.end()) *at = record;
  else if (std::find(r.loaded.begin(), r.loaded.end(), record) == r.loaded.end()) r.loaded.push_back(record);
}

std::vector<BitmapFontRecord*> BitmapFontRecord::LoadedFonts() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return r.loaded;
}

BitmapFontRecord* BitmapFontRecord::GetBitmapFont(const std::string& faceName, uint32_t storedKey, int create) {
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (auto& [key, record] : r.byKey) {
      if (!record->NameMatch(faceName)) continue;
      // A stored key may be the record's present key or the one it had in its file. With key 0 the
      // face name alone decides.
      if (storedKey && key != storedKey && record->m_storedKey != storedKey) continue;
      ++record->m_shares;
      return record;
    }
  }
  if (!create) return nullptr;
  // The block above has ended by now because the constructor takes the same lock.
  auto* record = new BitmapFontRecord(faceName);
  record->m_storedKey = storedKey;
  return record;
}

BitmapFontRecord* BitmapFontRecord::FromKey(uint32_t key) {
  if (!key) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.byKey.find(key);
  return it == r.byKey.end() ? nullptr : it->second;
}

size_t BitmapFontRecord::LoadedCount() {
  Registry& r = TheRegistry();
  // Counts the live records in the key table, whether or not they are in the list of fonts in use.
  std::lock_guard guard(r.lock);
  return r.byKey.size();
}

bool BitmapFontRecord::NameMatch(const std::string& faceName) const {
  return strcasecmp(m_faceName.c_str(), faceName.c_str()) == 0;
}

void BitmapFontRecord::IncrementShareCount() {
  std::lock_guard guard(TheRegistry().lock);
  ++m_shares;
}

int BitmapFontRecord::Release() {
  int left;
  {
    std::lock_guard guard(TheRegistry().lock);
    left = --m_shares;
  }
  // Deleting waits until the lock is released, since the destructor locks the registry itself.
  if (left <= 0) delete this;
  return left;
}

void BitmapFontRecord::SetMapping(uint32_t code, const std::string& pathAndFile) {
  if (pathAndFile.empty()) m_bitmapMap.erase(code);
  else m_bitmapMap[code] = pathAndFile;
}

std::string BitmapFontRecord::PathAndFile(uint32_t code) const {
  auto it = m_bitmapMap.find(code);
  return it == m_bitmapMap.end() ? std::string() : it->second;
}
