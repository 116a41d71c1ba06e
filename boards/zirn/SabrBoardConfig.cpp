/*
 * Converts the board setup and settings between structs of four-entry arrays and the fixed
 * little-endian byte records stored as two binary registry values. Load reads both values, checks
 * them and unpacks them; Save packs them and writes them back. The "Settings" value holds the
 * settings record cut in two, with the GPI table between the halves, so Load and Save must split
 * it at the same offset. ToChannelRecord turns the loaded settings into per-output channel
 * options, and two helpers at the end handle board ids.
 */
#include "boards/zirn/SabrBoardConfig.h"

#include <cstdlib>
#include <cstring>

#include "platform/Registry.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

constexpr const char* kConfigKey = "Software\\Velmar\\Kesto\\QuonSabr Config";
// The cut falls between shapeVideoIn, which ends at byte 103, and ancillaryResetLine, which starts
// at 104; moving a field across it changes the stored format.
constexpr size_t kFirstHalf = 104;  // the settings bytes before the GPI table

void Put32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16), at[3] = uint8_t(v >> 24);
}
uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

// Five groups of four 32-bit values, 16 bytes a group: channel[2] lands at 16 * 4 + 4 * 2 = 72.
// Unpack must list the groups in the same order.
std::array<uint8_t, BoardSetup::kBytes> BoardSetup::Pack() const {
  std::array<uint8_t, kBytes> bytes{};
  const int32_t* groups[5] = {use, linkTarget, linkedFrom, secondRef, channel};
  for (size_t g = 0; g < 5; ++g) {
    for (size_t i = 0; i < 4; ++i) Put32(bytes.data() + 16 * g + 4 * i, uint32_t(groups[g][i]));
  }
  return bytes;
}

BoardSetup BoardSetup::Unpack(const uint8_t* bytes) {
  BoardSetup s;
  int32_t* groups[5] = {s.use, s.linkTarget, s.linkedFrom, s.secondRef, s.channel};
  for (size_t g = 0; g < 5; ++g) {
    for (size_t i = 0; i < 4; ++i) groups[g][i] = int32_t(Get32(bytes + 16 * g + 4 * i));
  }
  return s;
}

// Offsets are written out by hand and must match those in Unpack. Byte 43 + 4 * i is not assigned
// and stays zero from the initialiser.
std::array<uint8_t, BoardSettings::kBytes> BoardSettings::Pack() const {
  std::array<uint8_t, kBytes> b{};
  uint8_t* p = b.data();
  std::memcpy(p, flags, 4);
  for (size_t i = 0; i < 4; ++i) {
    p[4 + i] = passThrough[i];
    Put32(p + 8 + 4 * i, uint32_t(backgroundLine[i]));
    Put32(p + 24 + 4 * i, uint32_t(horizontalAdjust[i]));
    // The 16-bit value goes low byte first; -2 is stored as FE FF.
    p[40 + 4 * i] = uint8_t(uint16_t(verticalAdjust[i]));
    p[41 + 4 * i] = uint8_t(uint16_t(verticalAdjust[i]) >> 8);
    p[42 + 4 * i] = uint8_t(verticalPicture[i]);
    Put32(p + 56 + 4 * i, uint32_t(keyInput[i]));
    Put32(p + 72 + 4 * i, uint32_t(videoInLayer[i]));
    Put32(p + 88 + 4 * i, uint32_t(shapeVideoIn[i]));
    Put32(p + 104 + 4 * i, uint32_t(ancillaryResetLine[i]));
    Put32(p + 120 + 4 * i, uint32_t(genlockSource[i]));
    Put32(p + 136 + 4 * i, optionBits[i]);
    Put32(p + 152 + 4 * i, uint32_t(colourPhase[i]));
    Put32(p + 168 + 4 * i, uint32_t(invertPal[i]));
    Put32(p + 184 + 4 * i, uint32_t(videoFormat[i]));
    p[200 + i] = internalKeyer[i];
  }
  return b;
}

BoardSettings BoardSettings::Unpack(const uint8_t* p) {
  BoardSettings s;
  std::memcpy(s.flags, p, 4);
  for (size_t i = 0; i < 4; ++i) {
    s.passThrough[i] = p[4 + i];
    s.backgroundLine[i] = int32_t(Get32(p + 8 + 4 * i));
    s.horizontalAdjust[i] = int32_t(Get32(p + 24 + 4 * i));
    // The int16_t cast restores the sign: FE FF gives 65534 unsigned and -2 after the cast.
    s.verticalAdjust[i] = int16_t(uint16_t(p[40 + 4 * i] | p[41 + 4 * i] << 8));
    s.verticalPicture[i] = int8_t(p[42 + 4 * i]);
    s.keyInput[i] = int32_t(Get32(p + 56 + 4 * i));
    s.videoInLayer[i] = int32_t(Get32(p + 72 + 4 * i));
    s.shapeVideoIn[i] = int32_t(Get32(p + 88 + 4 * i));
    s.ancillaryResetLine[i] = int32_t(Get32(p + 104 + 4 * i));
    s.genlockSource[i] = int32_t(Get32(p + 120 + 4 * i));
    s.optionBits[i] = Get32(p + 136 + 4 * i);
    s.colourPhase[i] = int32_t(Get32(p + 152 + 4 * i));
    s.invertPal[i] = int32_t(Get32(p + 168 + 4 * i));
    s.videoFormat[i] = int32_t(Get32(p + 184 + 4 * i));
    s.internalKeyer[i] = p[200 + i];
  }
  return s;
}

// Entry i of each array becomes output i. The flags and backgroundLine are not carried over.
BoardConfigRecord BoardSettings::ToChannelRecord() const {
  BoardConfigRecord record;
  for (size_t i = 0; i < 4; ++i) {
    BoardOutputSettings& o = record.outputs[i];
    o.videoFormat = videoFormat[i];
    // Each 1 selects the first option of its pair: key input on (0), video-in layer off (2), shape on
    // (19), internal keyer on (9), pass-through on (6).
    o.settings[0] = keyInput[i] == 1 ? 1 : 0;
    o.settings[1] = videoInLayer[i] == 1 ? 1 : 0;
    o.settings[2] = shapeVideoIn[i] == 1 ? 1 : 0;
    o.settings[3] = internalKeyer[i] == 1 ? 1 : 0;
    o.settings[4] = passThrough[i] == 1 ? 1 : 0;
    o.option18 = horizontalAdjust[i];
    o.option17 = verticalAdjust[i];
    o.boardWordB = verticalPicture[i];
    o.option25 = ancillaryResetLine[i];
    o.genlockSource = genlockSource[i];
    // As with the options above, a value other than 1 counts as 0.
    o.option23Setting = invertPal[i] == 1 ? 1 : 0;
    o.option23Value = colourPhase[i];
    o.optionMask = optionBits[i];
  }
  return record;
}

// Starts from defaults and assigns the members only after the last check, so a false return leaves
// a default configuration, not the previous or a half-read one.
bool SabrBoardConfig::Load() {
  *this = SabrBoardConfig{};
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kConfigKey, &key) != LONG(ERROR_SUCCESS)) return false;
  std::vector<BYTE> setupBytes, settingsBytes;
  const bool read = RegGetBinary(key, "Board Setup", &setupBytes) == LONG(ERROR_SUCCESS) &&
                    RegGetBinary(key, "Settings", &settingsBytes) == LONG(ERROR_SUCCESS);
  RegCloseKey(key);
  // A value shorter than its record gives the defaults; a longer one is read up to the record's size.
  if (!read || setupBytes.size() < BoardSetup::kBytes || settingsBytes.size() < kSettingsValueBytes) return false;
  const BoardSetup setupRead = BoardSetup::Unpack(setupBytes.data());
  // A setup with no entry in use counts as not configured, so saving one makes the next Load
  // return false with defaults.
  if (setupRead.use[0] == 0 && setupRead.use[1] == 0 && setupRead.use[2] == 0 && setupRead.use[3] == 0) return false;
  uint8_t record[BoardSettings::kBytes];
  std::memcpy(record, settingsBytes.data(), kFirstHalf);
  // Record byte 104 comes from value byte 104 + kGpiTableBytes, which skips the table.
  std::memcpy(record + kFirstHalf, settingsBytes.data() + kFirstHalf + kGpiTableBytes, BoardSettings::kBytes - kFirstHalf);
  setup = setupRead;
  settings = BoardSettings::Unpack(record);
  gpiTable.assign(settingsBytes.begin() + long(kFirstHalf), settingsBytes.begin() + long(kFirstHalf + kGpiTableBytes));
  return true;
}

bool SabrBoardConfig::Save() const {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kConfigKey, &key) != LONG(ERROR_SUCCESS)) return false;
  // The first three flags are set to 1 on a copy, so the stored record has them while the object's
  // own settings stay unchanged; flags[3] is stored as it is.
  BoardSettings stored = settings;
  stored.flags[0] = stored.flags[1] = stored.flags[2] = 1;
  const auto record = stored.Pack();
  std::vector<uint8_t> value(kSettingsValueBytes, 0);
  std::memcpy(value.data(), record.data(), kFirstHalf);
  // A longer table is cut to kGpiTableBytes; a shorter one leaves the zeros already in the value.
  std::memcpy(value.data() + kFirstHalf, gpiTable.data(), std::min(gpiTable.size(), kGpiTableBytes));
  std::memcpy(value.data() + kFirstHalf + kGpiTableBytes, record.data() + kFirstHalf, BoardSettings::kBytes - kFirstHalf);
  const auto setupBytes = setup.Pack();
  bool ok = RegSetValueEx(key, "Board Setup", REG_BINARY, setupBytes.data(), DWORD(setupBytes.size())) == LONG(ERROR_SUCCESS);
  // With ok tested last, this write runs even if the first one failed, so one value can be updated
  // without the other; the result is true only when both succeed.
  ok = RegSetValueEx(key, "Settings", REG_BINARY, value.data(), DWORD(value.size())) == LONG(ERROR_SUCCESS) && ok;
  RegCloseKey(key);
  return ok;
}

// Ids match exactly, without masking: 0x801 gives "Unknown".
std::string BoardTypeTextForId(uint32_t id) {
  switch (id) {
    case 0x800: return "F32/SD";
    case 0x900: return "F64/SD";
    case 0x950: return "F64A/SD";
    case 0xB00: return "FSQ/SD";
    case 0x10148300u: return "Aja/HD";
    case 0x965610B5u: return "Mako";
    default: return "Unknown";
  }
}

// Base 0 lets the prefix choose the radix: "0x800" and "2048" both give 2048. Trailing characters
// reject the whole text, so "0800", read as octal, stops at the 8 and gives 0. A result of 0
// therefore also stands for empty or malformed text.
uint32_t ParseBoardId(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  return end && *end == '\0' ? uint32_t(value) : 0;
}

}  // namespace kesto
