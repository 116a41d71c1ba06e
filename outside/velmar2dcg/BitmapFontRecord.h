#pragma once
// A bitmap ("RGB") font: one picture file per character code, found by the style's face name. Styles
// link to a loaded record through the 32-bit key in their EFFPAR; records are shared and counted.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/velmar2dcg/RecordIo.h"

class BitmapFontRecord {
public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kMaxMappings = 65536;

  // A new record with one share, registered under a fresh key (an empty one for the loaders to fill).
  explicit BitmapFontRecord(const std::string& faceName);
  BitmapFontRecord() : BitmapFontRecord(std::string()) {}
  BitmapFontRecord(const BitmapFontRecord&) = delete;
  // Takes the other font's face, characters, cell size and source; the key and the shares stay.
  BitmapFontRecord& operator=(const BitmapFontRecord& other);

  // The loaded record for a face and the key a stored style gave, with one more share; when none is
  // loaded and `create` is set, a new empty one (which the caller then reads from its archive).
  static BitmapFontRecord* GetBitmapFont(const std::string& faceName, uint32_t storedKey, int create);
  static BitmapFontRecord* FromKey(uint32_t key);
  static size_t LoadedCount();

  uint32_t Key() const { return m_key; }
  const std::string& FaceName() const { return m_faceName; }
  bool NameMatch(const std::string& faceName) const;
  void SetFaceName(const std::string& faceName) { m_faceName = faceName; }
  const std::string& FontName() const { return m_faceName; }

  // Where the font was loaded from: a data source and the font's number there.
  void Source(const std::string& dataSource, int32_t fontNumber);
  const std::string& DataSource() const { return m_dataSource; }
  int32_t FontNumber() const { return m_fontNumber; }
  void SetFontNumber(int32_t fontNumber) { m_fontNumber = fontNumber; }
  // Both loaded from one data source under one font number.
  bool SameSource(const BitmapFontRecord& other) const;

  // The table of fonts in use, which a refreshed font replaces in place: flag 1 enters the record (at the
  // place of `slot`, itself for a new entry), 0 takes `slot` out.
  static void SetMapping(BitmapFontRecord* slot, BitmapFontRecord* record, int flag);
  static std::vector<BitmapFontRecord*> LoadedFonts();

  void IncrementShareCount();
  // Drops one share; the record is deleted with its last share. Returns the shares left.
  int Release();
  int ShareCount() const { return m_shares; }

  void SetMapping(uint32_t code, const std::string& pathAndFile);
  void ClearCharMap() { m_bitmapMap.clear(); }
  // The picture file for a character code, empty when the font has none.
  std::string PathAndFile(uint32_t code) const;
  // Whether every mapping is written, or only those whose file was found.
  void SaveEnableAll(bool all) { m_saveAll = all; }

  std::map<uint32_t, std::string> m_bitmapMap;
  uint32_t m_mapSize = 0;  // the font's cell size in pixels

  template <class Ar>
  void Serialize(Ar& ar);

private:
  ~BitmapFontRecord();

  std::string m_faceName;
  uint32_t m_key = 0;
  uint32_t m_storedKey = 0;  // the key this record had in the file it was read from
  int m_shares = 1;
  bool m_saveAll = true;
  std::string m_dataSource;
  int32_t m_fontNumber = 0;
};

template <class Ar>
void BitmapFontRecord::Serialize(Ar& ar) {
  using namespace recordio;
  if (ar.IsStoring()) {
    Put<Ar, uint32_t>(ar, kVersion);
    Put<Ar, uint32_t>(ar, m_key);
    PutText(ar, m_faceName);
    Put<Ar, uint32_t>(ar, m_mapSize);
    Put<Ar, uint32_t>(ar, uint32_t(m_bitmapMap.size()));
    for (const auto& [code, path] : m_bitmapMap) {
      Put<Ar, uint32_t>(ar, code);
      PutText(ar, path);
    }
    return;
  }
  const uint32_t version = Get<uint32_t>(ar);
  if (version > kVersion) throw kesto::ArchiveException(kesto::ArchiveException::badSchema, "bitmap font record too new");
  m_storedKey = Get<uint32_t>(ar);
  m_faceName = GetText(ar, 4096);
  m_mapSize = Get<uint32_t>(ar);
  const uint32_t n = GetCount(ar, 8, kMaxMappings);
  m_bitmapMap.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t code = Get<uint32_t>(ar);
    m_bitmapMap[code] = GetText(ar, 4096);
  }
}
