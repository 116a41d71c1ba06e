#pragma once
// The squeeze boards' stored effects: the 796-byte effect record and the graphic record, the two
// settings files of the messages folder that hold them ("SqueezeBack.ini" and "SqueezeBackGraphics.ini",
// binary despite their names), and the squeezeback message file that carries them between machines.
//
// Every record is read and written byte for byte in little-endian order; reserved areas are zero in a
// file and cleared again on reading, so nothing a record carried in memory leaks into a file.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <memory>
#include <string>

namespace kesto {

static_assert(std::endian::native == std::endian::little, "the records are stored as they lie in memory");

constexpr int kSqueezeBoards = 4;
constexpr int kSqueezeEffects = 10;
constexpr int kSqueezeRecords = kSqueezeBoards * kSqueezeEffects;
constexpr uint32_t kSqueezeFileVersion = 0x07150001;
constexpr uint32_t kSqueezeMessageKind = 0x43000000;
constexpr const char* kSqueezeRecordFile = "SqueezeBack.ini";
constexpr const char* kSqueezeGraphicFile = "SqueezeBackGraphics.ini";

// One effect of one board: words w0 (the record size) to w45, the ten effect names (board 0, effect 0
// only), a reserved area and the two "values set" flags.
struct SqueezeRecord {
  static constexpr int32_t kSize = 796;
  int32_t w[46] = {};
  char names[kSqueezeEffects][21] = {};
  uint8_t unused[2] = {};
  uint8_t reserved[396] = {};
  uint16_t startSet = 0;
  uint16_t endSet = 0;

  void ClearReserved() { std::fill(std::begin(reserved), std::end(reserved), uint8_t(0)); }
};
static_assert(sizeof(SqueezeRecord) == SqueezeRecord::kSize);
static_assert(offsetof(SqueezeRecord, names) == 184 && offsetof(SqueezeRecord, reserved) == 396 &&
              offsetof(SqueezeRecord, startSet) == 792 && offsetof(SqueezeRecord, endSet) == 794);

// One effect's stored graphic: 720 pixels by up to 600 lines of four bytes.
struct SqueezeGraphicRecord {
  static constexpr int32_t kSize = 1728652;
  static constexpr int kWidth = 720, kLines = 600;
  int32_t size = 0;
  int32_t stored = 0;
  int32_t ntsc = 0;     // 1: captured with 486 lines, 0: with 577
  int32_t number = 0;   // message number, -1 when the message is named
  char name[512] = {};  // the message name when the number is -1
  int32_t board = 0;    // board tab 0-3
  uint8_t reserved[120] = {};
  uint8_t pixels[kWidth * kLines * 4] = {};

  void ClearReserved() { std::fill(std::begin(reserved), std::end(reserved), uint8_t(0)); }
};
static_assert(sizeof(SqueezeGraphicRecord) == SqueezeGraphicRecord::kSize);
static_assert(offsetof(SqueezeGraphicRecord, board) == 528 && offsetof(SqueezeGraphicRecord, pixels) == 652);

// The file operations answer Opened false when the file could not be opened; a foreign version, a
// never-written slot or a short file read as a cleared record with Opened true.
enum class SettingsFile { Opened, NotOpened };

// Reading opens the file read-only. Writing puts the version word and the record (w0 and the reserved
// area set as stored) into a copy beside the file and renames the copy over it on success.
SettingsFile ReadSqueezeRecordFile(const std::string& path, int index, SqueezeRecord& record);
SettingsFile WriteSqueezeRecordFile(const std::string& path, int index, SqueezeRecord& record);
SettingsFile ReadSqueezeGraphicFile(const std::string& path, int effect, SqueezeGraphicRecord& record);
SettingsFile WriteSqueezeGraphicFile(const std::string& path, int effect, SqueezeGraphicRecord& record);

// Every board's effects and the ten graphics, as the squeezeback message carries them.
struct SqueezeBackSettingsSet {
  SqueezeBackSettingsSet();
  SqueezeRecord records[kSqueezeRecords];
  std::unique_ptr<SqueezeGraphicRecord[]> graphics;  // kSqueezeEffects
};

// The message file: the kind word, the 40 records, the 10 graphics (reserved areas zeroed).
bool WriteSqueezeBackMessage(const std::string& path, const SqueezeBackSettingsSet& set);
// False for a file of another kind or one shorter than the whole set.
bool ReadSqueezeBackMessage(const std::string& path, SqueezeBackSettingsSet& set);

}  // namespace kesto
