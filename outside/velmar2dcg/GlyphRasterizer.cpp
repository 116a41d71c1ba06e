/*
 * Draws one character of a text style, with its edges, into an RGBA image. RenderFace turns the
 * FreeType glyph into an 8-bit coverage mask; Render blurs it, derives a further mask for each
 * active edge and blends them all from back to front. Each mask carries its position relative to
 * the pen, y pointing down, so an operation can move or enlarge it without clipping, and the image
 * box is worked out only at the end. The mask operations return new masks and leave their input
 * alone. The lock covers the cached FreeType faces, which RenderFace alone uses.
 */
#include "outside/velmar2dcg/GlyphRasterizer.h"

#include "outside/velmar2dcg/FontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A blank mask covering the given pen-relative box.
CoverageMask Blank(int left, int top, int width, int height) {
  CoverageMask m;
  m.left = left;
  m.top = top;
  // A negative size becomes an empty mask; cast to size_t below it would ask for a huge buffer.
  m.width = std::max(0, width);
  m.height = std::max(0, height);
  m.pixels.assign(size_t(m.width) * size_t(m.height), 0);
  return m;
}

// Sliding maximum over a window of 2·half+1 along one line (monotone deque).
void LineMax(const uint8_t* in, uint8_t* out, int n, int half) {
  std::deque<int> window;
  int next = 0;
  for (int i = 0; i < n; ++i) {
    const int hi = std::min(n - 1, i + half);
    while (next <= hi) {
      while (!window.empty() && in[window.back()] <= in[next]) window.pop_back();
      window.push_back(next++);
    }
    while (window.front() < i - half) window.pop_front();
    out[i] = in[window.front()];
  }
}

// Box average over 2·radius+1 along a line of stride `step`.
void LineBox(const uint8_t* in, uint8_t* out, int n, int step, int radius) {
  const int span = 2 * radius + 1;
  // Running sum of the window around i. The loop starts at -radius so that the window is already
  // filled when output begins at 0. Positions beyond the line count as zero: with radius 1, 0 90 0
  // becomes 30 30 30.
  int sum = 0;
  for (int i = -radius; i < n + radius; ++i) {
    const int add = i + radius;
    if (add >= 0 && add < n) sum += in[size_t(add) * step];
    const int drop = i - radius - 1;
    // The value leaving the window is read after out was written at that position, so in and out
    // must be different buffers.
    if (drop >= 0 && drop < n) sum -= in[size_t(drop) * step];
    // Adding half the span rounds to nearest: a sum of 101 over 3 gives 34.
    if (i >= 0 && i < n) out[size_t(i) * step] = uint8_t((sum + span / 2) / span);
  }
}

// One box blur, across the rows into tmp and then down the columns back into grown. The mask is
// first enlarged by the radius on every side so that the spread is not cut off. It must not be
// empty, which Blur checks.
CoverageMask BoxOnce(const CoverageMask& mask, int radius) {
  CoverageMask grown = Blank(mask.left - radius, mask.top - radius, mask.width + 2 * radius, mask.height + 2 * radius);
  for (int y = 0; y < mask.height; ++y)
    std::memcpy(&grown.pixels[size_t(y + radius) * grown.width + radius], &mask.pixels[size_t(y) * mask.width],
                size_t(mask.width));
  std::vector<uint8_t> tmp(grown.pixels.size());
  for (int y = 0; y < grown.height; ++y)
    LineBox(&grown.pixels[size_t(y) * grown.width], &tmp[size_t(y) * grown.width], grown.width, 1, radius);
  for (int x = 0; x < grown.width; ++x) LineBox(&tmp[x], &grown.pixels[x], grown.height, grown.width, radius);
  return grown;
}

// Source over destination, straight alpha.
void Over(uint8_t* dst, COLORREF colour, double alpha) {
  // Leaving here also keeps outA above zero for the division below.
  if (alpha <= 0) return;
  // A COLORREF has red in its low byte, so src comes out in the R, G, B order of the pixel.
  const double src[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
  const double da = dst[3] / 255.0;
  const double outA = alpha + da * (1 - alpha);
  for (int c = 0; c < 3; ++c) {
    // The destination colour is weighted by its own alpha because it is stored unmultiplied. White
    // at alpha 0.5 over opaque black gives 127.5, rounded to 128.
    const double v = (src[c] * alpha + dst[c] * da * (1 - alpha)) / outA;
    dst[c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
  }
  dst[3] = uint8_t(std::clamp(std::lround(outA * 255.0), 0L, 255L));
}

double Opacity(int transparency) { return std::clamp(100 - transparency, 0, 100) / 100.0; }

// Shear factors from a stored style: finite and within a sane slant.
double Finite(double v) { return std::isfinite(v) ? std::clamp(v, -4.0, 4.0) : 0.0; }

}  // namespace

// Takes pen-relative coordinates; outside the box the coverage is 0.
uint8_t CoverageMask::Sample(int px, int py) const {
  const int x = px - left, y = py - top;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return At(x, y);
}

// Counts every pixel with some coverage, however faint.
int CoverageMask::CoveredCount() const {
  return int(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }));
}

struct CGlyphRasterizer::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

CGlyphRasterizer::CGlyphRasterizer() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) m_library = lib;
}

CGlyphRasterizer::~CGlyphRasterizer() {
  // The faces must be closed while their library still exists.
  m_faces.clear();
  if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

// Built on the first call; the language makes that initialisation thread-safe.
CGlyphRasterizer& CGlyphRasterizer::Shared() {
  static CGlyphRasterizer shared;
  return shared;
}

std::string CGlyphRasterizer::FontFileFor(const LOGFONTA& font) {
  const std::string family(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  const bool bold = font.lfWeight >= 600;
  const FaceKey key{family, bold ? 1 : 0, font.lfItalic != 0};
  if (auto it = m_files.find(key); it != m_files.end()) return it->second;
  const std::string file = MatchFontFile(font);
  // An empty result is stored as well, so a font without a match is searched for once.
  m_files[key] = file;
  return file;
}

CGlyphRasterizer::Face* CGlyphRasterizer::FaceFor(const LOGFONTA& font) {
  const std::string file = FontFileFor(font);
  if (file.empty()) return nullptr;
  // Keyed by file, so two family names that resolve to the same file share a face. The height is
  // not part of the key, which is why RenderFace sets the size on every call.
  const FaceKey key{file, font.lfWeight >= 600 ? 1 : 0, font.lfItalic != 0};
  if (auto it = m_faces.find(key); it != m_faces.end()) return it->second.get();
  auto face = std::make_unique<Face>();
  // A file that cannot be opened leaves an entry with a null face, so it is not tried again.
  if (FT_New_Face(static_cast<FT_Library>(m_library), file.c_str(), 0, &face->face) != 0) face->face = nullptr;
  Face* raw = face.get();
  m_faces.emplace(key, std::move(face));
  return raw;
}

// Produces the unblurred face mask. On false, out is an empty mask; true with an empty mask means
// a character without ink.
bool CGlyphRasterizer::RenderFace(char16_t code, const CTextStyle& style, CoverageMask& out) {
  out = CoverageMask{};
  if (!m_library) return false;
  // Held until the pixels are copied out, because size, transform and glyph slot all belong to the
  // shared face.
  std::lock_guard guard(m_lock);
  Face* f = FaceFor(style.m_Font);
  if (!f || !f->face) return false;
  FT_Face face = f->face;
  // Positive heights are cell heights, negative ones character (em) heights, as Windows reads them.
  const int height = style.m_Font.lfHeight ? style.m_Font.lfHeight : -50;
  FT_Size_RequestRec request{};
  request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.height = FT_Long(std::abs(height)) * 64;
  if (FT_Request_Size(face, &request) != 0) return false;

  const EFFPAR& eff = style.m_Eff;
  const double aspect = eff.m_Aspect > 0 ? eff.m_Aspect : 1.0;
  // Tighter than the 5 that EFFPAR::kMaxShear admits: a stored shear of 5 is drawn as 4.
  const double hs = std::isfinite(eff.m_HShear) ? std::clamp(eff.m_HShear, -4.0, 4.0) : 0.0;
  const double vs = std::isfinite(eff.m_VShear) ? std::clamp(eff.m_VShear, -4.0, 4.0) : 0.0;
  const double a = (eff.m_Rotation % 360) * kPi / 180.0;
  // Scale and shear first, then rotate (FreeType's y points up).
  const double s[2][2] = {{aspect, hs}, {vs * aspect, 1.0}};
  const double c = std::cos(a), sn = std::sin(a);
  // Rotation times s, written out. A positive angle turns counterclockwise: at 90 degrees with
  // aspect 1 and no shear, the point (1, 0) goes to (0, 1).
  const double m[2][2] = {{c * s[0][0] - sn * s[1][0], c * s[0][1] - sn * s[1][1]},
                          {sn * s[0][0] + c * s[1][0], sn * s[0][1] + c * s[1][1]}};
  // FreeType takes 16.16 fixed point, so a factor of 1.25 becomes 81920.
  FT_Matrix matrix{FT_Fixed(std::lround(m[0][0] * 65536)), FT_Fixed(std::lround(m[0][1] * 65536)),
                   FT_Fixed(std::lround(m[1][0] * 65536)), FT_Fixed(std::lround(m[1][1] * 65536))};
  FT_Set_Transform(face, &matrix, nullptr);
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
  const bool mono = eff.m_AntiAlias == 0;
  // Index 0 means that the font has no glyph for the code. That counts as a failure, so the font's
  // missing-glyph box is not drawn; the space is exempt from the test. Embedded bitmaps are
  // excluded because the transform acts on outlines only.
  FT_Error err = index == 0 && code != u' ' ? FT_Err_Invalid_Glyph_Index
                                              : FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
  if (err == 0) err = FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
  // The transform would stay on the cached face, so it is reset before the error return as well.
  FT_Set_Transform(face, nullptr, nullptr);
  if (err != 0) return false;

  const FT_Bitmap& bm = face->glyph->bitmap;
  // bitmap_top counts upwards from the baseline while masks count down, so 30 becomes a top of
  // -30.
  out = Blank(face->glyph->bitmap_left, -face->glyph->bitmap_top, int(bm.width), int(bm.rows));
  for (int y = 0; y < out.height; ++y) {
    // The pitch can exceed the row width and can be negative, hence the signed arithmetic.
    const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < out.width; ++x) {
      // Mono rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 is bit 5 of
      // byte 1.
      const uint8_t v = mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
      // Flips mirror within the glyph's own box, so its position relative to the pen stays the
      // same.
      const int tx = eff.m_HFlip ? out.width - 1 - x : x;
      const int ty = eff.m_VFlip ? out.height - 1 - y : y;
      out.pixels[size_t(ty) * out.width + tx] = v;
    }
  }
  return true;
}

// Returns false only when the face cannot be rendered; a character without ink returns true and
// leaves the pixels empty.
bool CGlyphRasterizer::Render(char16_t code, const CTextStyle& style, GlyphImage& out) {
  out = GlyphImage{};
  if (!RenderFace(code, style, out.face)) return false;
  const EFFPAR& eff = style.m_Eff;
  // Blurred before the edges are built, so they grow from the softened shape.
  if (const int r = FaceBlurRadius(eff.m_FaceBlur); r > 0 && !out.face.IsEmpty()) out.face = Blur(out.face, r);

  // Each edge grows from the face and the edges before it, so an outline sits inside its shadow.
  struct Layer {
    const CoverageMask* mask;
    COLORREF colour;
    double opacity;
  };
  CoverageMask body = out.face;
  // Style edge number for each entry of out.edges. Skipped edges leave gaps: if only edges 0 and 2
  // are active, this holds 0, 2.
  std::vector<int> edgeIndex;
  const int n = std::clamp(eff.m_NumEdges, 0, kEdgeCount);
  for (int e = 0; e < n && !out.face.IsEmpty(); ++e) {
    const int size = std::clamp(eff.m_EdgeSize[e], 0, 200);
    if (eff.m_EdgeType[e] == 0 || size == 0) continue;
    int dx = 0, dy = 0;
    EdgeDisplacement(size, eff.m_EdgeAngle[e], dx, dy);
    CoverageMask edge;
    // A border grows evenly and ignores the angle; a shadow and an offset use the displacement. A
    // type other than 0, 1 and 2 is extruded.
    switch (eff.m_EdgeType[e]) {
      case 1: edge = Dilate(body, size); break;
      case 2: edge = Offset(body, dx, dy); break;
      default: edge = Extrude(body, dx, dy); break;
    }
    edge = Shear(edge, Finite(eff.m_EdgeHShear[e]), Finite(eff.m_EdgeVShear[e]));
    if (eff.m_EdgeHFlip[e] || eff.m_EdgeVFlip[e]) edge = Flip(edge, eff.m_EdgeHFlip[e] != 0, eff.m_EdgeVFlip[e] != 0);
    // Blurring comes after the shear and flip, so the soft margin is the same width on all sides
    // of the final shape.
    if (const int r = EdgeBlurRadius(size, eff.m_EdgeSoftness[e]); r > 0) edge = Blur(edge, r);
    // Must come before the move below, which empties edge.
    body = Union(body, edge);
    out.edges.push_back(std::move(edge));
    edgeIndex.push_back(e);
  }

  std::vector<Layer> layers;  // back to front
  // Runs backwards because later edges lie further back. The layers keep pointers into out.edges,
  // so it may not grow from here on.
  for (size_t i = out.edges.size(); i-- > 0;) {
    const int e = edgeIndex[i];
    layers.push_back({&out.edges[i], eff.m_EdgeColor[e], Opacity(eff.m_EdgeTransparency[e])});
  }
  layers.push_back({&out.face, eff.m_FaceColor, Opacity(eff.m_Transparency)});

  int l = 0, t = 0, r = 0, b = 0;
  // The first mask with ink sets the box; starting from the zeros would pull the pen position into
  // it. Right and bottom are one past the last pixel: masks spanning -2 to 30 and 3 to 35 give a
  // width of 37.
  bool any = false;
  for (const Layer& layer : layers) {
    if (layer.mask->IsEmpty()) continue;
    const CoverageMask& m = *layer.mask;
    if (!any) { l = m.left; t = m.top; r = m.left + m.width; b = m.top + m.height; any = true; continue; }
    l = std::min(l, m.left); t = std::min(t, m.top);
    r = std::max(r, m.left + m.width); b = std::max(b, m.top + m.height);
  }
  if (!any) return true;  // no ink
  out.left = l;
  out.top = t;
  out.width = r - l;
  out.height = b - t;
  out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
  for (const Layer& layer : layers) {
    const CoverageMask& m = *layer.mask;
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        const uint8_t v = m.At(x, y);
        if (!v) continue;
        // Moves from mask to image coordinates; the index stays in range because the box encloses
        // every non-empty mask.
        uint8_t* px = &out.rgba[(size_t(m.top + y - t) * out.width + size_t(m.left + x - l)) * 4];
        Over(px, layer.colour, v / 255.0 * layer.opacity);
      }
  }
  return true;
}

// Grows the mask by a disc: each output pixel is the maximum of the source pixels within the
// radius, which keeps antialiased borders soft.
CoverageMask CGlyphRasterizer::Dilate(const CoverageMask& mask, int radius) {
  if (radius <= 0 || mask.IsEmpty()) return mask;
  CoverageMask out = Blank(mask.left - radius, mask.top - radius, mask.width + 2 * radius, mask.height + 2 * radius);
  // The source rows padded to the output width, then for each vertical step the horizontal maximum over
  // the disc's chord at that step.
  std::vector<uint8_t> padded(size_t(out.width) * mask.height, 0);
  for (int y = 0; y < mask.height; ++y)
    std::memcpy(&padded[size_t(y) * out.width + radius], &mask.pixels[size_t(y) * mask.width], size_t(mask.width));
  std::vector<uint8_t> chord(padded.size());
  for (int dy = -radius; dy <= radius; ++dy) {
    // Half width of the disc at this row: radius 5 gives 5 at dy 0, 4 at dy 3 and 0 at dy 5.
    const int half = int(std::floor(std::sqrt(double(radius) * radius - double(dy) * dy)));
    for (int y = 0; y < mask.height; ++y)
      LineMax(&padded[size_t(y) * out.width], &chord[size_t(y) * out.width], out.width, half);
    for (int y = 0; y < mask.height; ++y) {
      // The output starts radius rows above the source, so oy runs from 0 to the last output row.
      const int oy = y + radius + dy;
      uint8_t* dst = &out.pixels[size_t(oy) * out.width];
      const uint8_t* src = &chord[size_t(y) * out.width];
      for (int x = 0; x < out.width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  return out;
}

// Only the origin moves; the pixels are copied unchanged.
CoverageMask CGlyphRasterizer::Offset(const CoverageMask& mask, int dx, int dy) {
  CoverageMask out = mask;
  out.left += dx;
  out.top += dy;
  return out;
}

// Sweeps the mask along the line to (dx, dy) and keeps the maximum, one stamp per pixel of the
// longer axis so that no gaps appear.
CoverageMask CGlyphRasterizer::Extrude(const CoverageMask& mask, int dx, int dy) {
  const int steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0 || mask.IsEmpty()) return mask;
  const int l = std::min(mask.left, mask.left + dx), t = std::min(mask.top, mask.top + dy);
  CoverageMask out = Blank(l, t, mask.width + std::abs(dx), mask.height + std::abs(dy));
  // The unmoved copy is not stamped, and the last step lands exactly on (dx, dy). For dx 6 and dy
  // 3, step 3 is at (3, 2).
  for (int k = 1; k <= steps; ++k) {
    // mask.left - l is 0 for a move to the right and -dx for one to the left, which keeps ox from
    // going negative.
    const int ox = int(std::lround(double(dx) * k / steps)) + mask.left - l;
    const int oy = int(std::lround(double(dy) * k / steps)) + mask.top - t;
    for (int y = 0; y < mask.height; ++y) {
      uint8_t* dst = &out.pixels[size_t(y + oy) * out.width + ox];
      const uint8_t* src = &mask.pixels[size_t(y) * mask.width];
      for (int x = 0; x < mask.width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  return out;
}

// Takes the larger coverage where the masks overlap, so soft borders do not add up.
CoverageMask CGlyphRasterizer::Union(const CoverageMask& a, const CoverageMask& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  const int l = std::min(a.left, b.left), t = std::min(a.top, b.top);
  const int r = std::max(a.left + a.width, b.left + b.width), btm = std::max(a.top + a.height, b.top + b.height);
  CoverageMask out = Blank(l, t, r - l, btm - t);
  for (const CoverageMask* m : {&a, &b})
    for (int y = 0; y < m->height; ++y) {
      uint8_t* dst = &out.pixels[size_t(m->top - t + y) * out.width + (m->left - l)];
      const uint8_t* src = &m->pixels[size_t(y) * m->width];
      for (int x = 0; x < m->width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  return out;
}

// Shears horizontally, then vertically on that result, splitting each pixel between two neighbours
// to keep slanted sides smooth.
CoverageMask CGlyphRasterizer::Shear(const CoverageMask& mask, double hs, double vs) {
  if (mask.IsEmpty() || (hs == 0 && vs == 0)) return mask;
  CoverageMask out = mask;
  if (hs != 0) {
    // Row y (pen-relative, y down) moves right by hs × (−y): the part above the baseline leans over.
    const double a = -hs * mask.top, b = -hs * (mask.top + mask.height - 1);
    // Range of shifts over all rows, taken from the first and last. With hs 0.5 and rows -10 to 0
    // it is 0 to 5. The extra column in the new width takes the fractional spill.
    const int lo = int(std::floor(std::min(a, b))), hi = int(std::ceil(std::max(a, b)));
    CoverageMask sheared = Blank(mask.left + lo, mask.top, mask.width + (hi - lo) + 1, mask.height);
    for (int y = 0; y < mask.height; ++y) {
      // Subtracting lo makes the shift relative to the new left side, so it is not negative.
      const double shift = -hs * (mask.top + y) - lo;
      const int whole = int(std::floor(shift));
      // A shift of 2.25 puts 75 percent of the pixel in column 2 and 25 percent in column 3.
      const double frac = shift - whole;
      for (int x = 0; x < mask.width; ++x) {
        const double v = mask.At(x, y);
        uint8_t* d = &sheared.pixels[size_t(y) * sheared.width + size_t(x + whole)];
        d[0] = uint8_t(std::min(255.0, d[0] + v * (1 - frac)));
        if (x + whole + 1 < sheared.width) d[1] = uint8_t(std::min(255.0, d[1] + v * frac));
      }
    }
    out = std::move(sheared);
  }
  if (vs != 0) {
    // Column x moves down by vs × x.
    const double a = vs * out.left, b = vs * (out.left + out.width - 1);
    // Measured on out, which the horizontal shear may already have moved and widened.
    const int lo = int(std::floor(std::min(a, b))), hi = int(std::ceil(std::max(a, b)));
    CoverageMask sheared = Blank(out.left, out.top + lo, out.width, out.height + (hi - lo) + 1);
    for (int x = 0; x < out.width; ++x) {
      const double shift = vs * (out.left + x) - lo;
      const int whole = int(std::floor(shift));
      const double frac = shift - whole;
      for (int y = 0; y < out.height; ++y) {
        const double v = out.At(x, y);
        uint8_t* d = &sheared.pixels[size_t(y + whole) * sheared.width + size_t(x)];
        d[0] = uint8_t(std::min(255.0, d[0] + v * (1 - frac)));
        // The fraction spills into the row below, one output width further on.
        if (y + whole + 1 < sheared.height) d[sheared.width] = uint8_t(std::min(255.0, d[sheared.width] + v * frac));
      }
    }
    out = std::move(sheared);
  }
  return out;
}

// Mirrors within the mask's own box; left and top do not change.
CoverageMask CGlyphRasterizer::Flip(const CoverageMask& mask, bool horizontal, bool vertical) {
  CoverageMask out = mask;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const int tx = horizontal ? mask.width - 1 - x : x;
      const int ty = vertical ? mask.height - 1 - y : y;
      out.pixels[size_t(ty) * mask.width + tx] = mask.At(x, y);
    }
  return out;
}

CoverageMask CGlyphRasterizer::Blur(const CoverageMask& mask, int radius) {
  if (radius <= 0 || mask.IsEmpty()) return mask;
  // Two box passes weight the centre more than the rim. Each enlarges the mask, so a radius of 3
  // adds 6 pixels on every side.
  return BoxOnce(BoxOnce(mask, radius), radius);
}

void CGlyphRasterizer::EdgeDisplacement(int size, int angle, int& dx, int& dy) {
  // The remainder keeps the sign of a negative angle, so a turn is added: -45 becomes 315.
  const double a = (((angle % 360) + 360) % 360) * kPi / 180.0;
  // Size 5 at 135 degrees gives dx -4 and dy -4, up and to the left.
  dx = int(std::lround(size * std::cos(a)));
  dy = -int(std::lround(size * std::sin(a)));  // screen y points down
}

int CGlyphRasterizer::EdgeBlurRadius(int size, int softness) {
  softness = std::clamp(softness, 0, 100);
  if (softness == 0) return 0;
  // Softness is a percentage of the edge size, rounded up: size 5 at 30 gives a radius of 2.
  return std::max(1, (std::max(size, 1) * softness + 99) / 100);
}

// A tenth of the setting, rounded up: 0 gives 0, 1 gives 1, 25 gives 3 and 100 gives 10.
int CGlyphRasterizer::FaceBlurRadius(int faceBlur) { return (std::clamp(faceBlur, 0, 100) + 9) / 10; }
