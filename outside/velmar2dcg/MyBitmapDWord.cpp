/*
 * Keeps one row-major pixel array and offers clipped access, filling, alpha blending and import
 * from a CDib. Create sets the size and the array together, and FromDib goes through it, so the
 * other methods can index by m_width and m_height. Reads outside the bitmap give 0 and writes
 * there are dropped.
 */
#include "outside/velmar2dcg/MyBitmapDWord.h"

#include <algorithm>

#include "outside/velmar2dcg/Dib.h"

bool CMyBitmapDWord::Create(int width, int height, uint32_t fill) {
  // A refused size leaves the old pixels and dimensions as they were.
  if (width <= 0 || height <= 0 || width > CDib::kMaxSide || height > CDib::kMaxSide) return false;
  m_width = width;
  m_height = height;
  m_pixels.assign(size_t(width) * height, fill);
  return true;
}

uint32_t CMyBitmapDWord::GetPixel(int x, int y) const {
  return x < 0 || y < 0 || x >= m_width || y >= m_height ? 0 : m_pixels[size_t(y) * m_width + x];
}

void CMyBitmapDWord::SetPixel(int x, int y, uint32_t argb) {
  if (x >= 0 && y >= 0 && x < m_width && y < m_height) m_pixels[size_t(y) * m_width + x] = argb;
}

void CMyBitmapDWord::Fill(uint32_t argb) { std::fill(m_pixels.begin(), m_pixels.end(), argb); }

void CMyBitmapDWord::Blend(const CMyBitmapDWord& src, int x, int y) {
  for (int sy = 0; sy < src.m_height; ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= m_height) continue;
    for (int sx = 0; sx < src.m_width; ++sx) {
      const int dx = x + sx;
      if (dx < 0 || dx >= m_width) continue;
      const uint32_t s = src.m_pixels[size_t(sy) * src.m_width + sx];
      uint32_t& d = m_pixels[size_t(dy) * m_width + dx];
      const unsigned sa = s >> 24, da = d >> 24;
      const unsigned oa = sa + da * (255 - sa) / 255;
      if (oa == 0) {
        d = 0;
        continue;
      }
      uint32_t out = oa << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const unsigned sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Dividing by oa keeps the stored colour straight rather than premultiplied. As oa was
        // rounded down, c can pass 255: with sa = da = 1 and both channels 255, oa is 1 and c is
        // 509, hence the clamp.
        const unsigned c = (sc * sa + dc * da * (255 - sa) / 255) / oa;
        out |= std::min(c, 255u) << shift;
      }
      d = out;
    }
  }
}

bool CMyBitmapDWord::FromDib(const CDib& dib) {
  if (!Create(dib.Width(), dib.Height())) return false;
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      const uint32_t p = dib.PixelAt(x, y);  // 0xAABBGGRR
      // Swaps red and blue, keeping alpha and green: 0x80112233 becomes 0x80332211.
      m_pixels[size_t(y) * m_width + x] =
          (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
    }
  return true;
}
