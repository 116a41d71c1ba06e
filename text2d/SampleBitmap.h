#pragma once
// The font sample's drawing surface: a 32-bit top-down bitmap in memory (each pixel blue, green, red and
// a fourth byte) with the header block that describes it, a fill of whole rows, and the compositor of
// run-length coded 8-bit coverage masks in a solid colour or a texture, with transparency and clipping.
//
// Run-length codes of a mask, row by row from the top: n v (n > 0) n pixels of coverage v; 0 0 end of
// row; 0 1 end of mask; 0 2 a delta whose two parameter bytes are skipped without moving; 0 n (n >= 3)
// n literal coverage bytes, followed by one padding byte when n is odd. Coverage 0 leaves a pixel as it
// is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class SampleBitmap {
public:
  static constexpr size_t kHeaderBytes = 552;  // the 40-byte bitmap header and 256 16-bit entries

  // A bitmap of that size (both clamped to 0 and above), every byte 0.
  SampleBitmap(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool IsValid() const { return m_width > 0 && m_height > 0; }
  // Pixels row by row from the top, 0x00RRGGBB in memory order blue, green, red, fourth byte.
  uint32_t* Bits() { return m_bits.data(); }
  const uint32_t* Bits() const { return m_bits.data(); }
  uint32_t PixelAt(int x, int y) const { return m_bits[size_t(y) * size_t(m_width) + size_t(x)]; }
  // The header block: size 40, width, height negated (top-down), 1 plane, 32 bits, uncompressed, image
  // size width × height × 4, then the entries 0 … 255.
  const std::array<uint8_t, kHeaderBytes>& Header() const { return m_header; }

  // rowCount rows from firstRow (clamped to the bitmap) take the colour (a Windows colour value, red in
  // the low byte) with a fourth byte 0; nothing when firstRow lies outside.
  void FillRows(int firstRow, int rowCount, COLORREF colour);

  // Composites one mask with its top-left at (x, y). `texture` (optional) holds pixels in the order of
  // Bits(), `step` per mask row, indexed from the mask's left edge. Transparency is a percentage.
  void DrawFaceRuns(const uint8_t* mask, size_t maskBytes, int step, int maskHeight, int x, int y, COLORREF colour,
                    int clipLeft, int clipTop, int clipRight, int clipBottom, int transparency,
                    const uint32_t* texture);
  void DrawRuns(const uint8_t* mask, size_t maskBytes, int step, int x, int y, COLORREF colour, int clipLeft,
                int clipTop, int clipRight, int clipBottom, int transparency, const uint32_t* texture);

  // One blended channel: trunc(D × source) + trunc((1 − D) × destination).
  static uint8_t Blend(float d, uint8_t source, uint8_t destination);
  // D for a coverage at a transparency, with the single-precision constants of the compositor.
  static float Weight(int coverage, int transparency);

private:
  struct Run {
    int start;
    int length;
    uint8_t coverage;
  };

  int m_width;
  int m_height;
  std::array<uint8_t, kHeaderBytes> m_header{};
  std::vector<uint32_t> m_bits;
  std::vector<Run> m_runs;  // one row's runs, reused
};

}  // namespace kesto
