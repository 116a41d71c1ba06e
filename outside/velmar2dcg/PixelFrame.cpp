/*
 * Takes the outermost ring of a picture aside and swaps it in and out. Create and NailTo share one
 * walk, so entry k means the same pixel in both; another order would also misplace rings already
 * stored.
 */
#include "outside/velmar2dcg/PixelFrame.h"

template <class Fn>
void CPixelFrame::ForEachRingPixel(int width, int height, Fn&& fn) const {
  size_t k = 0;
  for (int x = 0; x < width; ++x) fn(k++, size_t(x));
  // The guards keep a single row or column from being visited twice. A 4 by 3 picture gives 4 + 4
  // + 2 = 10 pixels, the count Serialize expects.
  if (height > 1)
    for (int x = 0; x < width; ++x) fn(k++, size_t(height - 1) * width + x);
  if (width > 1)
    for (int y = 1; y + 1 < height; ++y) {
      fn(k++, size_t(y) * width);
      fn(k++, size_t(y) * width + width - 1);
    }
}

bool CPixelFrame::Create(const void* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return false;
  const auto* src = static_cast<const uint32_t*>(pixels);
  m_width = width;
  m_height = height;
  m_ring.clear();
  ForEachRingPixel(width, height, [&](size_t, size_t at) { m_ring.push_back(src[at] & 0x00FFFFFFu); });
  return true;
}

bool CPixelFrame::NailTo(uint32_t* pixels, int width) {
  if (!pixels || m_ring.empty() || width != m_width) return false;
  ForEachRingPixel(m_width, m_height, [&](size_t k, size_t at) { std::swap(pixels[at], m_ring[k]); });
  return true;
}

void CPixelFrame::Assign(const CPixelFrame& other, bool copy) {
  if (&other == this) return;
  if (!copy) {
    Clear();
    return;
  }
  *this = other;
}

void CPixelFrame::Clear() {
  m_width = m_height = 0;
  m_ring.clear();
}
