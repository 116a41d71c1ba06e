/*
 * Stores squeeze-back settings as fixed-size binary records. A settings file starts with a 4-byte
 * version word, and record n follows at 4 + n times the record size, so one entry can be read or
 * replaced by its index. A message file instead holds a kind word, then all the records and all
 * the graphics in order. Writers build a ".saving" file beside the target and rename it over the
 * target, so a write that fails midway leaves the old file in place. Reserved bytes are cleared on
 * the way in and on the way out.
 */
#include "boards/zirn/SqueezeBackSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kesto {
namespace {

// Only the upper 16 bits must match: if the current version were 0x00020001, a file marked
// 0x00020007 would be accepted and 0x00030001 would not.
bool AcceptedVersion(uint32_t version) { return (version >> 16) == (kSqueezeFileVersion >> 16); }

// Reads `size` bytes at `offset`; false when the file ends before them.
bool ReadAt(std::ifstream& in, std::streamoff offset, void* data, size_t size) {
  // An earlier short read leaves the stream failed, and seeking would then do nothing.
  in.clear();
  in.seekg(offset);
  in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

// Writes the version word and the bytes at `offset` into a copy of the file, renamed over it.
SettingsFile WriteAt(const std::string& path, std::streamoff offset, const void* data, size_t size) {
  namespace fs = std::filesystem;
  std::vector<char> bytes;
  // A missing file starts as an empty buffer. One that exists but can't be opened is an error,
  // because going on would replace its other records with zeros.
  if (std::ifstream in(path, std::ios::binary | std::ios::ate); in) {
    bytes.resize(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  } else if (std::error_code ec; fs::exists(path, ec)) return SettingsFile::NotOpened;
  const size_t end = static_cast<size_t>(offset) + size;
  // Writing past the end fills the gap with zeros. Skipped records then have a size word of 0,
  // which the readers reject and replace by an empty record.
  if (bytes.size() < end) bytes.resize(end, 0);
  const uint32_t version = kSqueezeFileVersion;
  // Stamped on each write, so a newly created file gets its header too. Offsets start at 4, so the
  // data never overlaps it.
  std::memcpy(bytes.data(), &version, sizeof version);
  std::memcpy(bytes.data() + offset, data, size);

  const std::string temporary = path + ".saving";
  {
    // The inner block closes the stream before the rename, which Windows can refuse for an open
    // file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return SettingsFile::NotOpened;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Writes are buffered, so an error such as a full disk may only show at the flush.
    if (!out.flush()) {
      out.close();
      std::remove(temporary.c_str());
      return SettingsFile::NotOpened;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return SettingsFile::NotOpened;
  }
  return SettingsFile::Opened;
}

}  // namespace

// `Opened` means only that the file could be opened: a wrong version, a short file or a wrong size
// word gives a default record with that same result. On `NotOpened` the record is untouched.
SettingsFile ReadSqueezeRecordFile(const std::string& path, int index, SqueezeRecord& record) {
  if (index < 0 || index >= kSqueezeRecords) return SettingsFile::NotOpened;
  std::ifstream in(path, std::ios::binary);
  if (!in) return SettingsFile::NotOpened;
  uint32_t version = 0;
  const bool current = ReadAt(in, 0, &version, sizeof version) && AcceptedVersion(version);
  if (!current || !ReadAt(in, 4 + std::streamoff(index) * SqueezeRecord::kSize, &record, sizeof record) ||
      record.w[0] != SqueezeRecord::kSize) {
    // A short read may have filled part of the record, so it is reset as a whole.
    record = SqueezeRecord{};
    return SettingsFile::Opened;
  }
  record.ClearReserved();
  return SettingsFile::Opened;
}

// Changes the caller's record as well: its reserved bytes are cleared and its first word is set to
// the size that the reader checks.
SettingsFile WriteSqueezeRecordFile(const std::string& path, int index, SqueezeRecord& record) {
  if (index < 0 || index >= kSqueezeRecords) return SettingsFile::NotOpened;
  record.ClearReserved();
  record.w[0] = SqueezeRecord::kSize;
  return WriteAt(path, 4 + std::streamoff(index) * SqueezeRecord::kSize, &record, sizeof record);
}

SettingsFile ReadSqueezeGraphicFile(const std::string& path, int effect, SqueezeGraphicRecord& record) {
  if (effect < 0 || effect >= kSqueezeEffects) return SettingsFile::NotOpened;
  std::ifstream in(path, std::ios::binary);
  if (!in) return SettingsFile::NotOpened;
  uint32_t version = 0;
  const bool current = ReadAt(in, 0, &version, sizeof version) && AcceptedVersion(version);
  if (!current ||
      !ReadAt(in, 4 + std::streamoff(effect) * SqueezeGraphicRecord::kSize, &record, sizeof record) ||
      record.size != SqueezeGraphicRecord::kSize) {
    // Here an unusable entry becomes all zero bytes, including its size field.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return SettingsFile::Opened;
  }
  record.ClearReserved();
  return SettingsFile::Opened;
}

SettingsFile WriteSqueezeGraphicFile(const std::string& path, int effect, SqueezeGraphicRecord& record) {
  if (effect < 0 || effect >= kSqueezeEffects) return SettingsFile::NotOpened;
  record.ClearReserved();
  record.size = SqueezeGraphicRecord::kSize;
  return WriteAt(path, 4 + std::streamoff(effect) * SqueezeGraphicRecord::kSize, &record, sizeof record);
}

// The trailing parentheses value-initialise the array, so a new set doesn't start with
// indeterminate graphics.
SqueezeBackSettingsSet::SqueezeBackSettingsSet() : graphics(new SqueezeGraphicRecord[kSqueezeEffects]()) {}

bool WriteSqueezeBackMessage(const std::string& path, const SqueezeBackSettingsSet& set) {
  namespace fs = std::filesystem;
  const std::string temporary = path + ".saving";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t kind = kSqueezeMessageKind;
    out.write(reinterpret_cast<const char*>(&kind), sizeof kind);
    for (const SqueezeRecord& stored : set.records) {
      // The set is const, so the reserved bytes are cleared in a copy.
      SqueezeRecord record = stored;
      record.ClearReserved();
      out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    // The graphics are large: each is written from a copy whose reserved bytes are cleared.
    auto record = std::make_unique<SqueezeGraphicRecord>();
    for (int effect = 0; effect < kSqueezeEffects; ++effect) {
      *record = set.graphics[effect];
      record->ClearReserved();
      out.write(reinterpret_cast<const char*>(record.get()), sizeof *record);
    }
    if (!out.flush()) {
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

bool ReadSqueezeBackMessage(const std::string& path, SqueezeBackSettingsSet& set) {
  std::ifstream in(path, std::ios::binary);
  uint32_t kind = 0;
  // The kind word differs in purpose from the settings files' version word and must match exactly.
  if (!in || !ReadAt(in, 0, &kind, sizeof kind) || kind != kSqueezeMessageKind) return false;
  // Read into a fresh set, so a short file changes nothing.
  SqueezeBackSettingsSet read;
  // The records lie back to back, so one read fills the array and leaves the stream at the first
  // graphic; the loop below reads on without seeking.
  if (!ReadAt(in, 4, read.records, sizeof read.records)) return false;
  for (int effect = 0; effect < kSqueezeEffects; ++effect)
    if (!in.read(reinterpret_cast<char*>(&read.graphics[effect]), sizeof(SqueezeGraphicRecord))) return false;
  // Reached only after every read succeeded; until here the caller's set is unchanged.
  for (int i = 0; i < kSqueezeRecords; ++i) {
    set.records[i] = read.records[i];
    set.records[i].ClearReserved();
  }
  for (int effect = 0; effect < kSqueezeEffects; ++effect) {
    set.graphics[effect] = read.graphics[effect];
    set.graphics[effect].ClearReserved();
  }
  return true;
}

}  // namespace kesto
