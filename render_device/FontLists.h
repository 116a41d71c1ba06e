#pragma once
// Display lists of font glyphs, one list per character, as the window device's font calls build them.
// The device context is a font context of the glyph-outline layer (platform/GlyphOutline.h) with the
// font selected; glyphs come from its unhinted outlines.
//
// Bitmap lists hold one glBitmap each, at the font's pixel size, advancing the raster position by the
// glyph's advance. Outline lists hold the glyph in em units (the em square is 1.0): the face at z = 0
// facing +z, tessellated as TrueType fills (non-zero winding), and with an extrusion the back face at
// z = -extrusion and the sides; each ends with a translation by the glyph's advance.

struct _POINTFLOAT {
  float x;
  float y;
};

// The metrics of one outline glyph, in em units.
struct _GLYPHMETRICSFLOAT {
  float gmfBlackBoxX;
  float gmfBlackBoxY;
  _POINTFLOAT gmfptGlyphOrigin;
  float gmfCellIncX;
  float gmfCellIncY;
};
using GLYPHMETRICSFLOAT = _GLYPHMETRICSFLOAT;

constexpr int WGL_FONT_LINES = 0;
constexpr int WGL_FONT_POLYGONS = 1;

namespace kesto::render {

// Characters first .. first + count - 1 (Windows-1252 codes below 256, UTF-16 units above) into lists
// listBase .. listBase + count - 1 of the current context. False for a bad context or a character the
// font cannot give an outline for.
bool UseFontBitmaps(void* dc, unsigned long first, unsigned long count, unsigned long listBase);
// `deviation` is the largest chordal distance of the flattened curves from the true ones, in em units
// (0: a fine default); `format` is WGL_FONT_LINES or WGL_FONT_POLYGONS; `metrics`, when not null,
// receives count records.
bool UseFontOutlines(void* dc, unsigned long first, unsigned long count, unsigned long listBase, float deviation,
                     float extrusion, int format, _GLYPHMETRICSFLOAT* metrics);

}  // namespace kesto::render
