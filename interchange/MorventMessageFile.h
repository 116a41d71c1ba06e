#pragma once
// The Morvent message file (kinds 702 and 715) and the Kesto RGBA picture file (kind 714), written
// big-endian through a checked byte sink into a temporary sibling that replaces the target only when
// complete. The content is gathered first (rows of character cells, palette, tabs, picture); the
// limits of the Morvent machines (24 rows, 63 characters a row, 200 tabs) are kept while gathering and
// reported as warning texts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

inline constexpr int kMorventMaxRows = 24;
inline constexpr int kMorventMaxRowChars = 63;
inline constexpr int kMorventMaxTabs = 200;
inline constexpr uint32_t kMorventMessageKind = 702;
inline constexpr uint32_t kMorventGraphicsMessageKind = 715;
inline constexpr uint32_t kMorventPictureKind = 714;

// Where the bytes go; false once a write failed.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* bytes, size_t size) = 0;
};

// Every number written most significant byte first; the first failure sticks.
class BigEndianWriter {
public:
  explicit BigEndianWriter(ByteSink& sink) : m_sink(sink) {}
  bool Bytes(const uint8_t* bytes, size_t size);
  bool U16(uint16_t v);
  bool U32(uint32_t v);
  bool Zeros(size_t size);
  // The text zero-padded to the field (cut without a terminating zero when it fills it).
  bool Text(const std::string& text, size_t field);
  bool ok() const { return m_ok; }

private:
  ByteSink& m_sink;
  bool m_ok = true;
};

// A Morvent palette entry: a first value, face, edge and 29 blend values, as written.
using MorventPaletteEntry = std::array<uint32_t, 32>;

// A program colour 0xAABBGGRR as the Morvent palette holds it: bytes GG, BB, AA, RR.
uint32_t MorventColourWord(uint32_t programColour);
// The palette used when the window has none (faces, edges and the default blends).
MorventPaletteEntry DefaultMorventPaletteEntry(int morventColour);
// The whole default palette as the font set keeps one: a 4-byte lead (zero) and the eight entries,
// native 32-bit values.
void FillDefaultMorventPalette(uint8_t* palette);
// Morvent colour j is program palette slot {7, 5, 2, 3, 0, 4, 1, 6}[j].
int ProgramSlotOfMorventColour(int morventColour);

struct MorventCell {
  int x = 0;         // absolute; made relative to the leftmost x when written
  int yOffset = 0;   // from the row top; may be negative (the row is then raised)
  uint8_t code = 0;
  int colour = 7;    // 0..7
  int slot = 0;      // 0..15
};

struct MorventRow {
  int top = 0;  // with the Y offset
  int ascent = 0;
  int height = 0;  // ascent + descent
  std::vector<MorventCell> cells;
};

struct MorventTab {
  int left = 0, right = 0;  // absolute
  int fieldNumber = 0;
  std::string name;
  int rowIndex = 24;        // 0..23, 24 for a row that is not exported
  int justification = 0;    // the field's own code: 1, 2, 4 or other
  int slot = 16;            // 16: none
  int colour = 8;           // 8: none
  uint8_t options = 0;      // the five option bits, first option in bit 0
};

struct MorventPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, R, G, B, A
};

// Everything one message file holds. Add rows, characters and tabs through the functions below so the
// limits hold.
struct MorventMessageContent {
  std::string description;  // appended after one space when not empty
  bool tallFormat = false;  // output taller than 486 lines
  bool background = false;  // a text window has a background: kind 715 with the picture part
  float areaLeft = 0, areaTop = 0, areaWidth = 0, areaHeight = 0;
  int yOffset = 20;
  int caretX = 0;  // absolute
  int caretRow = 0;
  std::array<uint16_t, 16> fontNumbers{};
  std::vector<MorventRow> rows;  // at most 24
  std::array<MorventPaletteEntry, 8> palette{};
  std::vector<MorventTab> tabs;  // at most 200
  MorventPicture picture;         // written only with a background and pixels
  int leftmostX = 7;

  // Warnings raised while gathering.
  bool rowsExceeded = false, tabsExceeded = false, colourNotConverted = false, trueTypeFound = false;
  int firstFullRow = 0;  // counted from 1; 0 when no row overflowed

  // Takes the row count (more than 24 raises the warning) and gives the rows their places.
  void SetRowCount(int count);
  // False when the row is full (the warning remembers the first such row).
  bool AddCell(int rowIndex, const MorventCell& cell, bool movesLeftmost = true);
  bool AddTab(const MorventTab& tab);
  // The warning texts the main window is sent, in order.
  std::vector<std::string> Warnings() const;
};

// Writes the message file; false (and no file at the path) when it could not be written completely.
bool WriteMorventExportFile(const std::string& path, const MorventMessageContent& content);
bool WriteMorventMessage(ByteSink& sink, const MorventMessageContent& content);

// The RGBA picture file: pixels bottom row first as read back (reordered in place).
bool WriteKestoRgbaFile(const std::string& path, const std::string& description, std::vector<uint8_t>& pixels,
                        int width, int height);
bool WriteKestoRgba(ByteSink& sink, const std::string& description, std::vector<uint8_t>& pixels, int width,
                    int height);

// The picture form's size: 706 x 576 for the 720 x 576 25 frames format, else 711 x 480; 29.97 frames.
struct MorventPictureSize {
  int width = 0, height = 0;
  double frameRate = 29.97;
};
MorventPictureSize GetMorventPictureSize(int formatWidth, int formatHeight, double formatFrameRate);

// The numbered file of the batch export: the folder (which must exist) and ".%04d"; "" without one.
std::string MorventNumberedPath(const std::string& folder, unsigned number);

// Writes through a temporary sibling renamed over the target when everything was written.
bool WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& write);

}  // namespace kesto
