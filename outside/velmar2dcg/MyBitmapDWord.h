#pragma once
// A bitmap of 32-bit pixels (0xAARRGGBB), rows top-down: the form glyph and block pictures are composed in.

#include <cstdint>
#include <vector>

class CDib;

class CMyBitmapDWord {
public:
  CMyBitmapDWord() = default;
  CMyBitmapDWord(int width, int height, uint32_t fill = 0) { Create(width, height, fill); }

  bool Create(int width, int height, uint32_t fill = 0);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  uint32_t* Data() { return m_pixels.data(); }
  const uint32_t* Data() const { return m_pixels.data(); }
  uint32_t GetPixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t argb);
  void Fill(uint32_t argb);
  // Source-over composition of another bitmap at x, y (both straight alpha), clipped to this one.
  void Blend(const CMyBitmapDWord& src, int x, int y);
  bool FromDib(const CDib& dib);

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<uint32_t> m_pixels;
};
