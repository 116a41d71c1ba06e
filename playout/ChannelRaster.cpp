/*
 * Looks up the size, pixel shape and rate of a video standard in one constant table, and supplies
 * two helpers for interlaced pictures: a stipple that masks alternate lines and a copy that packs
 * one field out of a whole frame. The lookups share the table, so a size counts as supported
 * exactly when some standard has it. The only other data are the two stipples, built on first use
 * and read from then on.
 */
#include "playout/ChannelRaster.h"

#include <array>
#include <cstring>

namespace kesto {
namespace {

struct StandardRow {
  int32_t width, height, aspectNum, aspectDen;
  float frameRate;
};

// The index is the standard's number, so the order of the rows must stay: standard 3 is 1280 x
// 720.
constexpr StandardRow kStandards[kVideoStandardCount] = {
    {720, 486, 9, 10, 29.97f},
    {720, 576, 1067, 1000, 25.0f},
    {1920, 1080, 1, 1, 29.97f},
    {1280, 720, 1, 1, 59.94f},
};

std::array<uint8_t, 128> MakeStipple(bool firstLineFull) {
  std::array<uint8_t, 128> pattern{};
  for (int row = 0; row < 32; ++row) {
    // With firstLineFull true, rows 0, 2, 4 become 0xFF and rows 1, 3, 5 zero; with false they
    // swap.
    const bool full = (row % 2 == 0) == firstLineFull;
    std::memset(pattern.data() + row * 4, full ? 0xFF : 0x00, 4);
  }
  return pattern;
}

}  // namespace

bool GetVideoStandardRaster(int32_t standard, SceneRaster* raster) {
  if (!raster || standard < 0 || standard >= kVideoStandardCount) return false;
  const StandardRow& row = kStandards[standard];
  *raster = SceneRaster{row.width, row.height, row.aspectNum, row.aspectDen, 0, 0, row.frameRate};
  return true;
}

SceneRaster DefaultSceneRaster() {
  SceneRaster raster;
  GetVideoStandardRaster(0, &raster);
  return raster;
}

SceneRaster FallbackSceneRaster() { return SceneRaster{0, 0, 1, 1, 0, 0, 29.97f}; }

bool GetVideoStandardSize(int32_t standard, SIZE* size) {
  if (!size || standard < 0 || standard >= kVideoStandardCount) return false;
  size->cx = kStandards[standard].width;
  size->cy = kStandards[standard].height;
  return true;
}

bool IsSupportedRaster(int32_t width, int32_t height) {
  for (const StandardRow& row : kStandards) {
    if (row.width == width && row.height == height) return true;
  }
  return false;
}

bool operator==(const SceneRaster& a, const SceneRaster& b) {
  return a.width == b.width && a.height == b.height && a.aspectNum == b.aspectNum && a.aspectDen == b.aspectDen &&
         a.word1 == b.word1 && a.word2 == b.word2 && a.frameRate == b.frameRate;
}

const uint8_t* FieldStipple(bool firstLineFull) {
  // Function statics, so the returned pointers stay valid after the call.
  static const std::array<uint8_t, 128> full = MakeStipple(true);
  static const std::array<uint8_t, 128> empty = MakeStipple(false);
  return firstLineFull ? full.data() : empty.data();
}

bool CopyFieldLines(uint8_t* destination, const uint8_t* source, int32_t firstLine, int32_t height) {
  if (!destination || !source || height <= 0) return false;
  constexpr size_t kLineBytes = 720 * 4;
  for (int32_t line = firstLine < 0 ? 0 : firstLine; line < height; line += 2) {
    std::memcpy(destination, source + size_t(line) * kLineBytes, kLineBytes);
    destination += kLineBytes;
  }
  return true;
}

}  // namespace kesto
