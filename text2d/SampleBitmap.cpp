/*
 * Builds the in-memory pixel surface and composites run-length coded coverage masks onto it. The
 * constructor writes the header and zeroes the pixels, and FillRows then paints whole rows.
 * DrawFaceRuns rejects masks that end above the bitmap and passes the rest to DrawRuns, which
 * alternates between decoding one mask row into m_runs and blending those runs into the matching
 * bitmap row. Because m_runs is shared scratch storage, two draws on one object must not overlap
 * in time.
 */
#include "text2d/SampleBitmap.h"

#include <algorithm>
#include <cstring>

namespace kesto {
namespace {

void Put32(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }
void Put16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }

// Swaps red and blue, since COLORREF keeps red in the low byte and the pixels keep blue there:
// 0x00112233 becomes 0x00332211.
uint32_t Bgr(COLORREF colour) {
  return uint32_t(GetBValue(colour)) | (uint32_t(GetGValue(colour)) << 8) | (uint32_t(GetRValue(colour)) << 16);
}


}  // namespace

SampleBitmap::SampleBitmap(int width, int height) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
  Put32(&m_header[0], 40);
  Put32(&m_header[4], m_width);
  Put32(&m_header[8], -m_height);
  Put16(&m_header[12], 1);
  Put16(&m_header[14], 32);
  Put32(&m_header[16], 0);
  Put32(&m_header[20], m_width * m_height * 4);
  // The entries start right after the 40-byte header; entry 255 lands at offset 550 and so fills
  // the block to its last byte, 551.
  for (int i = 0; i < 256; ++i) Put16(&m_header[40 + 2 * size_t(i)], uint16_t(i));
  m_bits.assign(size_t(m_width) * size_t(m_height), 0);
}

void SampleBitmap::FillRows(int firstRow, int rowCount, COLORREF colour) {
  if (firstRow < 0 || firstRow >= m_height || rowCount <= 0) return;
  // Exclusive end: with 10 rows, firstRow 8 and rowCount 5 give 10, so rows 8 and 9 are filled.
  const int last = std::min(m_height, firstRow + rowCount);
  std::fill(m_bits.begin() + ptrdiff_t(firstRow) * m_width, m_bits.begin() + ptrdiff_t(last) * m_width, Bgr(colour));
}

// Coverage 255 at transparency 0 gives about 1, coverage 128 at transparency 50 about 0.25, and
// transparency 100 gives 0.
float SampleBitmap::Weight(int coverage, int transparency) {
  constexpr float kPercent = 0.01f;
  constexpr float kByte = 1.0f / 255.0f;
  return float(100 - transparency) * kPercent * float(coverage) * kByte;
}

// Each product is truncated separately, so equal inputs can lose one step: d 0.5 with 255 and 255
// gives 127 + 127 = 254.
uint8_t SampleBitmap::Blend(float d, uint8_t source, uint8_t destination) {
  const int value = int(d * float(source)) + int((1.0f - d) * float(destination));
  return uint8_t(std::clamp(value, 0, 255));
}

void SampleBitmap::DrawFaceRuns(const uint8_t* mask, size_t maskBytes, int step, int maskHeight, int x, int y,
                                COLORREF colour, int clipLeft, int clipTop, int clipRight, int clipBottom,
                                int transparency, const uint32_t* texture) {
  const int placed = clipTop >= 0 ? y : y + clipTop;
  // maskHeight serves only this early exit; DrawRuns finds the end of the mask from its codes.
  if (maskHeight + placed < 0) return;  // the mask ends above the clip top
  DrawRuns(mask, maskBytes, step, x, y, colour, clipLeft, clipTop, clipRight, clipBottom, transparency, texture);
}

void SampleBitmap::DrawRuns(const uint8_t* mask, size_t maskBytes, int step, int x, int y, COLORREF colour,
                            int clipLeft, int clipTop, int clipRight, int clipBottom, int transparency,
                            const uint32_t* texture) {
  if (!mask || maskBytes == 0 || !IsValid()) return;
  transparency = std::clamp(transparency, 0, 100);
  const int rightLimit = std::min(clipRight, m_width);
  const uint32_t solid = Bgr(colour);
  size_t pos = 0;
  bool end = false;

  // Reads one row of runs; false when the mask ended before the row did.
  auto readRow = [&](bool keep) {
    m_runs.clear();
    int column = x;
    while (pos + 1 < maskBytes + 1) {
      // A single leftover byte can't form a code, so it ends the mask.
      if (pos + 2 > maskBytes) {
        end = true;
        return;
      }
      const uint8_t first = mask[pos], second = mask[pos + 1];
      pos += 2;
      if (first != 0) {
        // Zero coverage stores no run but still advances the column, which keeps later runs in
        // place.
        if (keep && second != 0) m_runs.push_back({column, first, second});
        column += first;
        continue;
      }
      if (second == 0) return;  // end of row
      if (second == 1) {        // end of mask
        end = true;
        return;
      }
      if (second == 2) {  // a delta: its two bytes are skipped, nothing moves
        pos += 2;
        continue;
      }
      const size_t count = second;
      // A literal block cut short is dropped whole, but runs already gathered for this row are
      // still drawn.
      if (pos + count > maskBytes) {
        end = true;
        return;
      }
      for (size_t i = 0; i < count; ++i, ++column) {
        if (keep && mask[pos + i] != 0) m_runs.push_back({column, 1, mask[pos + i]});
      }
      // Codes stay aligned to two bytes: 3 literals advance the position by 4.
      pos += count + (count & 1);
    }
    end = true;
  };

  // Vertical placement: rows that would land above the clip top (or row 0) are read and skipped.
  int row = clipTop >= 0 ? y : y + clipTop;
  const int top = std::max(clipTop, 0);
  int k = 0;
  // Rows have no stored length, so skipped ones must still be decoded to find the next. k counts
  // them too, which keeps the texture row in step with the mask row.
  while (!end && row + k < top) {
    readRow(false);
    ++k;
  }
  // clipBottom is inclusive, whereas clipRight is an exclusive limit.
  const int lastRow = std::min(clipBottom, m_height - 1);
  while (!end) {
    const int target = row + k;
    if (target > lastRow) break;
    readRow(true);
    uint32_t* line = m_bits.data() + size_t(target) * size_t(m_width);
    const uint32_t* textureRow = texture ? texture + ptrdiff_t(k) * step : nullptr;
    // Remembers the last blend, so neighbouring pixels with the same background skip the
    // arithmetic. This holds only while source and weight are constant, hence not for textures.
    uint32_t lastDestination = 0, lastResult = 0;
    bool haveLast = false;
    for (const Run& run : m_runs) {
      int start = run.start, stop = run.start + run.length;
      if (start < clipLeft) start = std::max(clipLeft, 0);
      if (start < 0) start = 0;
      if (stop > rightLimit) stop = rightLimit;
      if (stop <= start) continue;
      // Opaque runs copy the source pixel whole, including its fourth byte; blended pixels keep
      // the destination's.
      if (run.coverage == 255 && transparency == 0) {
        if (textureRow) {
          // Subtracting x keeps the texture anchored to the mask even when clipped: with x = -3,
          // bitmap column 0 reads texel 3.
          for (int px = start; px < stop; ++px) line[px] = textureRow[px - x];
        } else {
          std::fill(line + start, line + stop, solid);
        }
        continue;
      }
      const float d = Weight(run.coverage, transparency);
      for (int px = start; px < stop; ++px) {
        const uint32_t destination = line[px];
        if (!textureRow && haveLast && destination == lastDestination) {
          line[px] = lastResult;
          continue;
        }
        const uint32_t source = textureRow ? textureRow[px - x] : solid;
        const uint8_t b = Blend(d, uint8_t(source), uint8_t(destination));
        const uint8_t g = Blend(d, uint8_t(source >> 8), uint8_t(destination >> 8));
        const uint8_t r = Blend(d, uint8_t(source >> 16), uint8_t(destination >> 16));
        const uint32_t result = uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (destination & 0xFF000000u);
        line[px] = result;
        lastDestination = destination;
        lastResult = result;
        haveLast = true;
      }
      haveLast = false;  // the next run may have another weight
    }
    ++k;
  }
}

}  // namespace kesto
