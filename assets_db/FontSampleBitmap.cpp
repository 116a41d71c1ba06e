/*
 * Draws a square preview of a font with its effects into a CDib. MakeFontSampleBitmap paints the
 * background, lets CFontSample render, fills the sample's rectangle, and then copies either the
 * picture of a bitmap font or the rendered sample pixels over it. Target pixels are four bytes in
 * the order red, green, blue, alpha.
 */
#include <algorithm>

#include "assets_db/Thumbnails.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "properties/FontSample.h"

namespace kesto {
namespace {

// Points outside the bitmap are dropped; those inside become opaque.
void Put(CDib& dib, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= dib.Width() || y >= dib.Height()) return;
  uint8_t* p = dib.Pixels() + (size_t(y) * size_t(dib.Width()) + size_t(x)) * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

void Fill(CDib& dib, const RECT& area, COLORREF colour) {
  for (int y = std::max<int>(0, area.top); y < std::min<int>(dib.Height(), area.bottom); ++y)
    for (int x = std::max<int>(0, area.left); x < std::min<int>(dib.Width(), area.right); ++x)
      Put(dib, x, y, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A bitmap-font style shows the font's picture of "A", fitted into the area and centred.
void DrawBitmapFontPicture(CDib& dib, const RECT& area, const EFFPAR& effects) {
  BitmapFontRecord* font = effects.GetBitmapFontPointer();
  const std::string path = font ? font->PathAndFile(65) : std::string();
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  CDib picture;
  if (path.empty() || areaWidth <= 0 || areaHeight <= 0 || !picture.CreateDibFromFile(path, 0, 0, nullptr, 0, true)) return;
  // The smaller ratio keeps the proportions: a 20 by 40 picture in an 80 by 80 area is scaled by 2
  // to 40 by 80 and starts 20 pixels from the left.
  const double scale = std::min(double(areaWidth) / picture.Width(), double(areaHeight) / picture.Height());
  const int w = std::max(1, int(picture.Width() * scale)), h = std::max(1, int(picture.Height() * scale));
  if (!picture.StretchDib(w, h)) return;
  const int left = area.left + (areaWidth - w) / 2, top = area.top + (areaHeight - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = picture.Pixels() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      if (x + left < area.left || x + left >= area.right || y + top < area.top || y + top >= area.bottom) continue;
      // Only the colours are blended, and adding 127 rounds to the nearest value: 200 at alpha 128
      // over 100 gives 150. The target's alpha stays at the 255 set by Fill.
      uint8_t* d = dib.Pixels() + (size_t(y + top) * size_t(dib.Width()) + size_t(x + left)) * 4;
      // Over the background through the picture's alpha.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255);
    }
}

}  // namespace

bool MakeFontSampleBitmap(const EFFPAR& effects, const LOGFONTA& font, CDib* out, int size, CMvtFont* morventFont) {
  if (out == nullptr || size < 1 || !out->Create(size, size)) return false;
  const RECT square{0, 0, size, size};
  Fill(*out, square, kButtonFaceColor);
  CFontSample sample;
  sample.BackgroundColor = kButtonFaceColor;
  sample.MorventFont = morventFont;
  const RECT area{0, 0, 94, 86};
  sample.RenderSample(font, effects, &area, square);
  // The control's draw step: its rectangle in its background colour, then the sample.
  RECT r = sample.DrawRect();
  // The sample's rectangle may be larger than the requested square, and the picture drawing below
  // relies on this cut.
  r.right = std::min<LONG>(r.right, size);
  r.bottom = std::min<LONG>(r.bottom, size);
  Fill(*out, r, sample.BackgroundColor);
  if (sample.ShowsBitmapFont()) {
    DrawBitmapFontPicture(*out, r, sample.WorkingEffects());
    return true;
  }
  if (sample.ShowsMorventFont()) return true;
  const SampleBitmap* bitmap = sample.Bitmap();
  // Having no sample bitmap is not a failure; the caller gets the plain background.
  if (bitmap == nullptr || !bitmap->IsValid()) return true;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(r.bottom, bitmap->Height()); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(r.right, bitmap->Width()); ++x) {
      // The sample's pixels are 0x00RRGGBB.
      const uint32_t p = bitmap->PixelAt(x, y);
      Put(*out, x, y, uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
    }
  return true;
}

}  // namespace kesto
