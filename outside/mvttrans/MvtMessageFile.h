#pragma once
// The translator's reader of the message files the program exports for the Morvent machines (kinds 702
// and 715 with 0xFFFFFFFF in bytes 4 to 7): rows of character cells, palette, tabs and the picture part.
// The layout is in FORMATS.md. Every count is checked against the file's size before it is used.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

struct MvtCell {
  uint16_t x = 0;       // from the leftmost x
  uint16_t yOffset = 0; // from the row top
  uint8_t code = 0;
  uint8_t colour = 0;
  uint8_t slot = 0;
  uint8_t next = 0;     // 0x3F on the last cell of the row
  bool last = false;
};

struct MvtRow {
  uint16_t top = 0, ascent = 0, height = 0;
  bool empty = true;
  std::vector<MvtCell> cells;
};

struct MvtTab {
  int16_t left = 0, right = 0;
  uint8_t fieldNumber = 0;  // as stored: the field's number plus 1
  std::string name;
  uint32_t packed = 0;
};

struct MvtExportedMessage {
  uint32_t kind = 0;
  std::string description;
  std::array<uint16_t, 8> flags{};
  std::array<uint16_t, 26> textHeader{};
  std::vector<MvtRow> rows;
  std::array<std::array<uint32_t, 32>, 8> palette{};
  std::vector<MvtTab> tabs;
  uint16_t pictureWidth = 0, pictureHeight = 0;
  std::vector<uint8_t> picture;  // as stored: G, R, A, B
  bool endWord = false;
};

// False with `error` set for a file that is not a whole exported message.
bool ReadMvtExportedMessage(const std::string& path, MvtExportedMessage& message, std::string* error);

struct MvtRgbaPicture {
  std::string description;
  uint16_t width = 0, height = 0, lines = 0;
  std::vector<uint8_t> pixels;  // as stored: top row first, G, R, A, B
};
// The Kesto RGBA picture file (kind 714).
bool ReadMvtRgbaPicture(const std::string& path, MvtRgbaPicture& picture, std::string* error);

}  // namespace kesto
