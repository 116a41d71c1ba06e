#include "interchange/MorventThumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "interchange/MorventFontSet.h"

namespace kesto {
namespace {

constexpr int kMargin = 4;
constexpr char16_t kSample[] = {u'A', u'a'};
constexpr uint8_t kBackground = 0x30;

// A glyph whose pixels lie inside the slot's glyph data.
const tag_MvtGlyph* GlyphOf(const tag_font_memory& record, char16_t code) {
  if (record.glyphs == nullptr || record.glyphData == nullptr || code > 255) return nullptr;
  const tag_MvtGlyph& glyph = record.glyphs[code];
  const uint64_t end = uint64_t(glyph.offset) + uint64_t(glyph.width) * glyph.height;
  return glyph.width > 0 && glyph.height > 0 && end <= record.glyphDataSize ? &glyph : nullptr;
}

// The grey of a palette index: 1 the face, 2 the edge, 3 to 31 the blends from edge to face.
uint8_t GreyOf(uint8_t index) {
  if (index == 1) return 255;
  if (index == 2 || index > 31) return 0;
  return uint8_t(255 * (index - 2) / 30);
}

}  // namespace

bool MakeMorventSlotThumbnail(const CMorventFontSet& set, int slot, CDib& out) {
  if (!set.SlotHoldsFont(slot)) return false;
  const tag_font_memory& record = set.Fonts().Record(slot);
  std::vector<const tag_MvtGlyph*> glyphs;
  for (char16_t code : kSample)
    if (const tag_MvtGlyph* glyph = GlyphOf(record, code)) glyphs.push_back(glyph);
  if (glyphs.empty()) return false;
  int width = kMargin, height = 0;
  for (const tag_MvtGlyph* glyph : glyphs) {
    width += glyph->width + kMargin;
    height = std::max(height, int(glyph->height));
  }
  height += 2 * kMargin;
  // B, G, R, A rows, top row first; the glyphs stand on a common bottom line.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
  for (size_t p = 0; p < pixels.size(); p += 4) pixels[p] = pixels[p + 1] = pixels[p + 2] = kBackground, pixels[p + 3] = 255;
  int x0 = kMargin;
  for (const tag_MvtGlyph* glyph : glyphs) {
    const int y0 = height - kMargin - glyph->height;
    const uint8_t* source = record.glyphData + glyph->offset;
    for (int y = 0; y < glyph->height; ++y)
      for (int x = 0; x < glyph->width; ++x) {
        const uint8_t index = source[size_t(y) * glyph->width + size_t(x)];
        if (index == 0) continue;
        uint8_t* p = &pixels[(size_t(y0 + y) * size_t(width) + size_t(x0 + x)) * 4];
        p[0] = p[1] = p[2] = GreyOf(index);
      }
    x0 += glyph->width + kMargin;
  }
  CDib picture;
  if (!picture.CreateDibFromPixels(width, height, pixels.data(), 32, nullptr, 0)) return false;
  out = std::move(picture);
  return true;
}

}  // namespace kesto
