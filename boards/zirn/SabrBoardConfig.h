#pragma once
// The two records of the board configuration: the board use of the four slots (`BoardSetup`, 20 words)
// and the picture settings of each board (`BoardSettings`, 204 bytes). Both are stored in the registry
// section "QuonSabr Config": "Board Setup" holds the 80 bytes of the set-up, "Settings" holds the
// settings record with the GPI table of the GPI page between its two halves. The layouts are fixed
// byte by byte (little-endian), as other writers of the section lay them out.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

struct BoardConfigRecord;

// Board uses.
enum : int32_t { kBoardUnused = 0, kBoardAir = 1, kBoardPreview = 2, kBoardLinkTo = 3, kBoardNone = 4 };

struct BoardSetup {
  int32_t use[4] = {kBoardAir, kBoardUnused, kBoardUnused, kBoardUnused};
  int32_t linkTarget[4] = {-1, -1, -1, -1};  // board number 1-4, or -1
  int32_t linkedFrom[4] = {-1, -1, -1, -1};  // the board linked to this board
  int32_t secondRef[4] = {-1, -1, -1, -1};
  int32_t channel[4] = {1, 2, 3, 4};  // channel number of the board

  static constexpr size_t kBytes = 80;
  std::array<uint8_t, kBytes> Pack() const;
  static BoardSetup Unpack(const uint8_t* bytes);
};

// Video format codes of the standard list.
enum : int32_t { kFormatCodeNtsc = 0, kFormatCodePal = 1, kDefaultFormatCode = 0x210 };

struct BoardSettings {
  uint8_t flags[4] = {1, 1, 1, 0};
  uint8_t passThrough[4] = {};
  int32_t backgroundLine[4] = {20, 20, 20, 20};
  int32_t horizontalAdjust[4] = {};
  int16_t verticalAdjust[4] = {};
  int8_t verticalPicture[4] = {};  // the channel's vertical picture adjustment
  int32_t keyInput[4] = {};
  int32_t videoInLayer[4] = {};  // 0 on, 1 off
  int32_t shapeVideoIn[4] = {};
  int32_t ancillaryResetLine[4] = {10, 10, 10, 10};
  int32_t genlockSource[4] = {1, 1, 1, 1};
  uint32_t optionBits[4] = {};  // bit n is output option 26 + n
  int32_t colourPhase[4] = {48, 48, 48, 48};
  int32_t invertPal[4] = {};
  int32_t videoFormat[4] = {kDefaultFormatCode, kDefaultFormatCode, kDefaultFormatCode, kDefaultFormatCode};
  uint8_t internalKeyer[4] = {1, 1, 1, 1};

  static constexpr size_t kBytes = 204;
  std::array<uint8_t, kBytes> Pack() const;
  static BoardSettings Unpack(const uint8_t* bytes);

  // What the board channels apply: one output position per slot.
  BoardConfigRecord ToChannelRecord() const;
};

// The registry value "Settings": the settings record's first 104 bytes, the 64 GPI entries of 72 bytes,
// then the record's other 100 bytes. A value of 4824 bytes (an older writer's) is read too.
inline constexpr size_t kGpiTableBytes = 64 * 72;
inline constexpr size_t kSettingsValueBytes = BoardSettings::kBytes + kGpiTableBytes;
inline constexpr size_t kOlderSettingsValueBytes = 4824;

struct SabrBoardConfig {
  BoardSetup setup;
  BoardSettings settings;
  std::vector<uint8_t> gpiTable = std::vector<uint8_t>(kGpiTableBytes, 0);

  // The stored configuration; false (and the defaults) when nothing usable is stored: a value is
  // missing or short, or all four board uses are 0.
  bool Load();
  bool Save() const;
};

// The text of a board hardware type id ("F32/SD" ... "Unknown").
std::string BoardTypeTextForId(uint32_t id);
// A board id as the channels give it (decimal or 0x text); 0 when there is none.
uint32_t ParseBoardId(const std::string& text);

}  // namespace kesto
