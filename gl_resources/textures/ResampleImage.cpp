/*
 * Resamples a picture in two passes per output row: the source rows under it are first blended
 * into an accumulator, then RowPass blends the accumulator's columns into pixels. SetUpAxis gives
 * each axis a step between outputs and a footprint, and a footprint of exactly one sample means
 * interpolation. Row weights and column weights each add up to their footprint, so dividing by the
 * product of the two restores the 8-bit range. Faults in the row pass are thrown and turned into
 * result codes in ResampleImage.
 */
#include "gl_resources/textures/ResampleImage.h"

#include <cstddef>
#include <new>
#include <vector>

namespace {

// Inclusive sample rectangle.
struct Rect {
  int32_t left, right, top, bottom;
  int64_t Width() const { return int64_t(right) - left + 1; }
  int64_t Height() const { return int64_t(bottom) - top + 1; }
};

struct Picture {
  const uint8_t* bytes;
  int32_t width;   // whole picture, for the row length
  int32_t height;
};

// Step and footprint of one axis (steps 16.16, footprints 8.8).
struct Axis {
  uint32_t step = 0;
  uint32_t scale = 0;
};

// Halving 4 samples to 2 gives step 131072 and footprint 512, two samples. Growing 2 to 4 starts
// with step 32768, which is cut by 32768 / 3 = 10922 to 21846, so the fourth output sits at 65538,
// just on source sample 1. The destination must have at least 2 samples, or the division by
// destination - 1 fails.
Axis SetUpAxis(uint32_t source, uint32_t destination) {
  Axis axis;
  axis.step = uint32_t((uint64_t(source) << 16) / destination);
  axis.scale = axis.step / 256;
  if (axis.scale < 256) {
    // Growing: move the last destination sample onto the last source sample.
    axis.scale = 256;
    axis.step -= (65536 - axis.step) / (destination - 1);
  }
  return axis;
}

class Resampler {
public:
  Resampler(Picture source, uint8_t* destination, Rect from, Rect to, int channels)
      : m_src(source), m_dst(destination), m_from(from), m_to(to), m_channels(channels) {}

  int32_t Run() {
    const uint32_t sw = uint32_t(m_from.Width()), sh = uint32_t(m_from.Height());
    const uint32_t dw = uint32_t(m_to.Width()), dh = uint32_t(m_to.Height());
    m_acc.assign(size_t(sw) * m_channels, 0);
    m_h = SetUpAxis(sw, dw);
    m_v = SetUpAxis(sh, dh);
    m_area = uint64_t(m_h.scale) * m_v.scale;
    // No footprint is below 256, so the product is 65536 only when both axes cover a single
    // sample.
    m_interpolating = m_area == 65536;
    m_columns = sw;
    m_rowLength = size_t(m_src.width) * m_channels;
    uint8_t* out = m_dst + (size_t(m_to.top) * DestinationRowLength()) + size_t(m_to.left) * m_channels;
    uint64_t sum = 0;
    for (uint32_t row = 0; row < dh; ++row) {
      // Positions add up in 16.16 and are cut to 8.8 only here, so the rounding does not build up
      // from row to row. The 64-bit sum leaves room for more than 65535 source rows.
      const uint32_t p = uint32_t(sum >> 8);
      if (m_v.scale == 256) InterpolateRows(p);
      else AverageRows(p, p + m_v.scale);
      RowPass(out);
      out += DestinationRowLength();
      sum += m_v.step;
    }
    return kResampleDone;
  }

  // Must be called before Run: with the initial width of 0 the output pointer would not move on
  // and each row would overwrite the one before.
  void SetDestinationWidth(int32_t width) { m_dstWidth = width; }

private:
  size_t DestinationRowLength() const { return size_t(m_dstWidth) * m_channels; }

  // The address of a source row of the rectangle, kept inside the picture.
  const uint8_t* Row(uint32_t index) const {
    int64_t row = int64_t(m_from.top) + index;
    if (row > m_src.height - 1) row = m_src.height - 1;
    return m_src.bytes + size_t(row) * m_rowLength + size_t(m_from.left) * m_channels;
  }

  // The low byte of p is the share of the lower row: p = 384 gives r = 1 and f = 128, an even mix
  // of rows 1 and 2.
  void InterpolateRows(uint32_t p) {
    const uint32_t r = p >> 8, f = p & 255;
    // Row 0 is a valid index, so the null test is what forces the first load.
    if (r != m_cachedRow || !m_upper) {
      m_cachedRow = r;
      m_upper = Row(r);
      m_lower = Row(r + 1);
    }
    for (size_t k = 0; k < m_acc.size(); ++k) m_acc[k] = (256 - f) * m_upper[k] + f * m_lower[k];
  }

  // Covers the 8.8 span from s to e, whose weights add up to e - s. With s = 128 and e = 768, row
  // 0 counts 128, rows 1 and 2 count 256 each, and row 3 is skipped with weight 0, 640 in all. The
  // first row assigns instead of adding, which clears the previous output row's sums.
  void AverageRows(uint32_t s, uint32_t e) {
    const uint32_t first = s >> 8, last = e >> 8;
    for (uint32_t j = first; j <= last; ++j) {
      uint32_t weight = 256;
      if (j == first) weight = 256 - (s & 255);
      else if (j == last) weight = e & 255;
      if (j != first && weight == 0) continue;
      const uint8_t* row = CachedRow(j);
      if (j == first) {
        for (size_t k = 0; k < m_acc.size(); ++k) m_acc[k] = weight * row[k];
      } else {
        for (size_t k = 0; k < m_acc.size(); ++k) m_acc[k] += weight * row[k];
      }
    }
  }

  // The two most recently used rows stay cached.
  const uint8_t* CachedRow(uint32_t j) {
    // One footprint's last row is often the first row of the next. Only addresses are kept, so the
    // source must stay in place during the run.
    if (m_cacheValid[0] && m_cacheIndex[0] == j) return m_cacheRow[0];
    if (m_cacheValid[1] && m_cacheIndex[1] == j) return m_cacheRow[1];
    m_cacheIndex[1] = m_cacheIndex[0];
    m_cacheRow[1] = m_cacheRow[0];
    m_cacheValid[1] = m_cacheValid[0];
    m_cacheIndex[0] = j;
    m_cacheRow[0] = Row(j);
    m_cacheValid[0] = true;
    return m_cacheRow[0];
  }

  // A column of the accumulator row; a partner past the last sample reads the last sample, so the
  // weights of every output still sum to the full footprint.
  uint64_t Acc(uint32_t column, int channel) const {
    const uint32_t last = m_columns - 1;
    return m_acc[size_t(column < last ? column : last) * m_channels + channel];
  }

  void RowPass(uint8_t* out) const {
    const uint32_t dw = uint32_t(m_to.Width());
    uint64_t sum = 0;
    for (uint32_t i = 0; i < dw; ++i, out += m_channels) {
      const uint32_t a = uint32_t(sum >> 8), b = a + m_h.scale;
      const uint32_t ca = a >> 8, cb = b >> 8;
      // The first column has to lie inside the row, as Acc clamps and would otherwise hide a
      // position that has run off the end.
      if (ca >= m_columns) throw m_interpolating ? kResampleTooSmall : kResampleAverageFault;
      for (int c = 0; c < m_channels; ++c) {
        uint64_t value = (256 - (a & 255)) * Acc(ca, c);
        // The footprint is one sample on both axes, so the span ends in the next column: a = 384
        // takes 128 parts each of columns 1 and 2. Adding 32768, half the divisor, rounds to
        // nearest.
        if (m_interpolating) {
          if (b & 255) value += (b & 255) * Acc(cb, c);
          out[c] = uint8_t((value + 32768) >> 16);
          continue;
        }
        for (uint32_t j = ca + 1; j < cb; ++j) value += 256 * Acc(j, c);
        if (b & 255) value += (b & 255) * Acc(cb, c);
        out[c] = uint8_t((value + m_area / 2) / m_area);
      }
      sum += m_h.step;
    }
  }

  Picture m_src;
  uint8_t* m_dst;
  Rect m_from, m_to;
  int m_channels;
  int32_t m_dstWidth = 0;
  std::vector<uint32_t> m_acc;
  Axis m_h, m_v;
  uint64_t m_area = 0;
  bool m_interpolating = false;
  uint32_t m_columns = 0;
  size_t m_rowLength = 0;
  uint32_t m_cachedRow = 0;
  const uint8_t* m_upper = nullptr;
  const uint8_t* m_lower = nullptr;
  uint32_t m_cacheIndex[2] = {0, 0};
  const uint8_t* m_cacheRow[2] = {nullptr, nullptr};
  bool m_cacheValid[2] = {false, false};
};

int32_t ResampleRect(Picture source, uint8_t* destination, int32_t destinationWidth, Rect from, Rect to,
                     int channels) {
  // Two samples per side are the least SetUpAxis can work with on the destination side.
  if (from.Width() < 2 || from.Height() < 2 || to.Width() < 2 || to.Height() < 2) return kResampleTooSmall;
  Resampler resampler(source, destination, from, to, channels);
  resampler.SetDestinationWidth(destinationWidth);
  return resampler.Run();
}

}  // namespace

int32_t ResampleImage(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                      const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t channels) {
  try {
    if (!destination || !source || channels < 1 || channels > 4) return kResampleFailed;
    // The rectangle stops one row short of the picture so that the last row it holds still has a
    // partner below. A source of two rows therefore counts as one and returns kResampleTooSmall.
    const Rect from{0, sourceWidth - 1, 0, sourceHeight - 2};
    const Rect to{0, destinationWidth - 1, 0, destinationHeight - 1};
    return ResampleRect(Picture{source, sourceWidth, sourceHeight}, destination, destinationWidth, from, to,
                        channels);
  } catch (ResampleResult code) {
    // Codes thrown by the row pass end up here, with the rows before the fault already written to
    // the destination.
    return code;
  } catch (...) {
    return kResampleFailed;
  }
}
