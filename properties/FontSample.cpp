/*
 * Renders a style sample into an in-memory bitmap. RenderSample copies the style record into
 * working members, picks the two characters for the keyboard layout, scales the font and edges to
 * fit, and has the engine build coverage masks. The masks are placed, trimmed and run-length
 * coded, then composited edges first and faces last, in plain colours or with pictures fitted to
 * each mask. The working record is scaled only while rendering and gets the caller's values back
 * before the caption is set. Edge pictures are cached between calls, face pictures are not.
 */
#include "properties/FontSample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gl_resources/textures/ImageFiles.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyCharDraw.h"
#include "properties/FontCatalog.h"
#include "properties/StylePageLoader.h"
#include "text2d/DefaultStyle.h"

namespace kesto {
namespace {

// Coverage of one glyph layer. raw holds one byte per pixel, row by row; runs is the coded form
// that Compress makes from it. Drawing reads only runs, so a change to raw has to come before
// Compress.
struct Mask {
  int width = 0, height = 0;
  int left = 0, top = 0;  // corner relative to the pen on the baseline
  std::vector<uint8_t> raw;
  std::vector<uint8_t> runs;

  bool Empty() const { return width <= 0 || height <= 0; }
  void Compress() {
    CVlm2dCGCharPByte coded(width, height, raw);
    coded.CompressData();
    runs = coded.m_bytes;
  }
};

Mask FromEngine(const CVlm2dCGCharPByte* coded) {
  Mask m;
  if (!coded) return m;
  m.width = coded->m_rowLength;
  m.height = coded->m_height;
  m.left = coded->m_left;
  m.top = coded->m_top;
  m.raw = coded->IsCompressed() ? CVlm2dCGCharPByte::DecodeRuns(coded->m_bytes, m.width, m.height) : coded->m_bytes;
  // Data of an unexpected length is replaced by blank coverage, so that later indexing by y *
  // width + x stays inside raw.
  if (m.raw.size() != size_t(m.width) * size_t(m.height)) m.raw.assign(size_t(m.width) * size_t(m.height), 0);
  return m;
}

struct Character {
  bool built = false;
  Mask face;
  std::vector<Mask> edges;  // innermost first
  POINT advance{};
};

Character Build(CMyCharDraw& draw, unsigned code, const LOGFONTA& font, const EFFPAR& effects, bool unicode = false) {
  Character c;
  CVlm2dCGCharPByte* face = nullptr;
  CVlm2dCGCharPByteArray* edges = nullptr;
  RECT rect{};
  POINT origin{}, advance{};
  c.built = draw.create_char(code, unicode, font, effects, &face, &edges, &rect, &origin, &advance, nullptr);
  // The engine hands back heap objects through the out pointers. They are owned from here on,
  // before the result is tested, so the failure return frees them too.
  std::unique_ptr<CVlm2dCGCharPByte> ownFace(face);
  std::unique_ptr<CVlm2dCGCharPByteArray> ownEdges(edges);
  if (!c.built || !face) {
    c.built = false;
    return c;
  }
  c.face = FromEngine(face);
  c.advance = advance;
  if (edges)
    for (int i = 0; i < edges->GetSize(); ++i) c.edges.push_back(FromEngine(edges->GetAt(i)));
  return c;
}

// First and last columns and rows with ink; 0 when none.
RECT InkBounds(const Mask& m) {
  // Right and bottom are inclusive, so a width is right - left + 1: ink in columns 2 to 9 gives 8.
  // For a blank mask the same formula gives 1.
  RECT r{0, 0, 0, 0};
  bool any = false;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      if (!m.raw[size_t(y) * size_t(m.width) + size_t(x)]) continue;
      if (!any) {
        r = RECT{x, y, x, y};
        any = true;
      }
      r.left = std::min<LONG>(r.left, x);
      r.right = std::max<LONG>(r.right, x);
      r.top = std::min<LONG>(r.top, y);
      r.bottom = std::max<LONG>(r.bottom, y);
    }
  return r;
}

// Clears coverage from the given column to the right edge without changing the mask's size. A
// negative column clears the whole mask, one at or past the width changes nothing.
void TrimFrom(Mask& m, int column) {
  for (int y = 0; y < m.height; ++y)
    for (int x = std::max(column, 0); x < m.width; ++x) m.raw[size_t(y) * size_t(m.width) + size_t(x)] = 0;
}

// 2.5 gives 3 and 2.4 gives 2. Negative values are only truncated toward zero.
int RoundHalfUp(double value) {
  const int whole = int(value);
  return value - whole >= 0.5 ? whole + 1 : whole;
}

// Swaps the first and third byte of each four-byte pixel and drops the fourth: bytes 10 20 30
// (hex) become 0x102030, with the third byte in the low bits as in a COLORREF.
std::vector<uint32_t> FromDib(const CDib& dib) {
  std::vector<uint32_t> out(size_t(dib.Width()) * size_t(dib.Height()));
  const uint8_t* p = dib.Pixels();
  for (size_t i = 0; i < out.size(); ++i, p += 4) out[i] = uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
  return out;
}

// Uses the bytes of the ramp itself as the key. The explicit length keeps zero bytes inside the
// structure from ending the string early.
std::string RampKey(const AnchorInformation& ramp, int drawingCase) {
  std::string key(reinterpret_cast<const char*>(&ramp), sizeof ramp);
  key += std::to_string(drawingCase);
  return key;
}

}  // namespace

SampleCharacters SampleCharactersFor(const std::string& face, int language, const std::function<int(int)>& charToKey) {
  SampleCharacters out;
  const int primary = language & 0x3FF;
  // The cast matters where char is signed: without it a lead byte of 0x81 or more would compare as
  // negative.
  const bool lead = !face.empty() && (face[0] == '@' || uint8_t(face[0]) >= 0x81);
  if ((primary & 0x17) != 0 && lead) {
    out.doubleByte = true;
    // The Big5, Shift-JIS and code page 949 pairs of the sample, as the characters they code.
    switch (primary) {
      // Each case replaces the whole structure, flags included. A language that passes the mask
      // test without a case of its own keeps 'A' and 'a' with doubleByte set.
      case 0x04: out = {0x5B57, 0x9AD4, true, true}; break;
      case 0x11: out = {0x5B57, 0x4F53, true, true}; break;
      case 0x12: out = {0xD55C, 0xAE00, true, true}; break;
      default: break;
    }
    return out;
  }
  if (primary != 0x09 && charToKey) {
    const int capital = charToKey('A');
    // If the layout has no answer for the capital, both defaults stay. If only the small one is
    // missing, it stays 'a', which has the same code in Unicode.
    if (capital >= 0) {
      out.capital = unsigned(capital & 0xFFFF);
      const int small = charToKey('a');
      if (small >= 0) out.small = unsigned(small & 0xFFFF);
      out.unicode = true;
    }
  }
  return out;
}

// An empty result means no picture could be made; RenderSample then falls back to the plain
// colour.
std::vector<uint32_t> CFontSample::RampTexture(const AnchorInformation& ramp, int drawingCase, int width, int height) {
  CDib dib;
  if (width <= 0 || height <= 0 || !dib.CreateDibFromAnchor(width, height, ramp, drawingCase)) return {};
  return FromDib(dib);
}

std::vector<uint32_t> CFontSample::FileTexture(const std::string& path, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // Only an existing regular file reaches the picture reader, under the texture pool's policy.
  gl::InstallImagePolicy();
  const std::string safe = gl::SafeImagePath(path);
  CDib dib;
  if (safe.empty() || !dib.CreateDibFromFile(safe, width, height, nullptr, 0, false)) return {};
  // The picture must match the mask pixel for pixel, because drawMask ignores a texture whose
  // pixel count differs.
  if (dib.Width() != width || dib.Height() != height) dib.StretchDib(width, height);
  return FromDib(dib);
}

CFontSample::CFontSample() { InitDefaultStyle(m_font, m_effects, 0); }

CFontSample::~CFontSample() = default;

// Adds up the sizes of the edges in use. Types 2 and 3 scale the whole running total, not just
// their own size: edges of 4 and 6, the second of type 2 at angle 150, give 10 * |sin 60| = 8.66,
// cut to 8. A type above 3 returns -1, on which RenderSample gives up the bitmap.
int CFontSample::EdgeExtent() {
  int extent = 0;
  const int count = std::clamp(m_effects.m_NumEdges, 0, kEdgeCount);
  for (int i = 0; i < count; ++i) {
    const int type = m_effects.m_EdgeType[i];
    if (type <= 0) continue;
    if (type > 3) return -1;
    extent += m_effects.m_EdgeSize[i];
    if (type == 2 || type == 3) {
      // Single precision, as the stored styles were laid out with.
      constexpr float kPi = 3.1415927f;
      extent = int(float(extent) * std::fabs(std::sin(float(m_effects.m_EdgeAngle[i] - 90) * kPi / 180.0f)));
    }
  }
  return extent;
}

void CFontSample::RenderSample(const LOGFONTA& font, const EFFPAR& effects, const RECT* rect, const RECT& client) {
  m_faceNotFound = false;
  m_caption.clear();
  m_layout = SampleLayout{};
  m_font = font;
  m_effects = effects;
  m_drawRect = rect ? *rect : client;
  // Dropped first, so that the early returns below leave no picture of the previous style behind.
  m_bitmap.reset();
  const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  m_characters = SampleCharactersFor(face, keyboardLanguage ? keyboardLanguage() : 0x09, charToKey);
  const bool doubleByte = m_characters.doubleByte;
  // Needed on the ways out after scaling has begun. The returns before that can skip it, as the
  // members still equal the arguments.
  auto restore = [&] {
    m_font = font;
    m_effects = effects;
  };
  if (ShowsBitmapFont() || (MorventFont && IsMorventFont(font))) {
    m_caption = face;
    return;
  }
  const int width = m_drawRect.right - m_drawRect.left, height = m_drawRect.bottom - m_drawRect.top;
  if (width <= 0 || height <= 0) return;
  CMyCharDraw draw(nullptr);
  draw.SetColors(effects.m_FaceColor, BackgroundColor, effects.m_EdgeColor);
  // The bitmap covers the frame from its origin, so the drawing rectangle's coordinates address it.
  m_bitmap = std::make_unique<SampleBitmap>(m_drawRect.right, m_drawRect.bottom);
  m_bitmap->FillRows(0, m_bitmap->Height(), BackgroundColor);
  const int avail = m_drawRect.bottom - 30;
  const int extent = EdgeExtent();
  if (extent < 0) {
    m_bitmap.reset();
    return;
  }
  m_layout.edgeExtent = extent;

  FontTextMetrics metrics = fonts::TextMetrics(m_font);
  // The system may answer with a substitute face. That counts as not found, but the sample is
  // still drawn with it; invalid metrics do not count.
  m_faceNotFound = metrics.valid && strcasecmp(metrics.chosenFace.c_str(), face.c_str()) != 0;
  // A negative lfHeight is a legal way to state a character height, so only its size is used; 0
  // stands in as 50.
  const int k = font.lfHeight == 0 ? 50 : std::abs(int(font.lfHeight));
  double s = 1.0;
  int working = k;
  // With a rectangle, a font of height 140 is built at 70 and s is 0.5. Without one it is built at
  // 140 and s stays 1.
  if (rect) {
    working = kSampleReferenceHeight;
    s = double(kSampleReferenceHeight) / k;
  }
  m_font.lfHeight = working;
  metrics = fonts::TextMetrics(m_font);
  // The share of the height left after internal leading and descent: 70 with leading 14 and
  // descent 16 gives 70 / 100 = 0.7.
  double r = metrics.valid ? double(working) / double(working + metrics.internalLeading + metrics.descent) : 0.0;
  double w = double(kSampleReferenceHeight) / k;
  // Fonts taller than 70 get thinner, less soft edges. For height 140 and r 0.7, w becomes 0.5 *
  // 0.7 = 0.35, and an edge of 8 becomes 2.8, rounded to 3.
  if (r != 0 && w < 1.0) {
    w *= r;
    for (int i = 0; i < std::clamp(m_effects.m_NumEdges, 0, kEdgeCount); ++i) {
      m_effects.m_EdgeSize[i] = RoundHalfUp(m_effects.m_EdgeSize[i] * w);
      m_effects.m_EdgeSoftness[i] = RoundHalfUp(m_effects.m_EdgeSoftness[i] * w);
    }
  }
  bool shrunk = false;
  // As avail is the bottom less 30, this asks whether the height exceeds the rectangle's bottom
  // coordinate, or half of it for a double-byte pair. A height of 70 with bottom 60 shrinks to 60,
  // or to 30 for the pair.
  if (working - 30 > avail || (doubleByte && 2 * working - 30 > avail)) {
    shrunk = true;
    working = doubleByte ? (avail + 30) / 2 : avail + 30;
    m_font.lfHeight = working;
    r = metrics.valid ? double(working) / double(metrics.internalLeading + metrics.descent + k) : 0.0;
    metrics = fonts::TextMetrics(m_font);
  }
  m_layout.workingHeight = working;
  m_layout.scale = s;
  m_layout.ratio = r;
  m_layout.shrunk = shrunk;
  m_bitmap->FillRows(0, m_bitmap->Height(), BackgroundColor);
  const bool underlined = font.lfUnderline != 0;
  m_baselineY = m_drawRect.bottom - (underlined ? 15 : 0);
  // The cap line lies 50 scaled units above the baseline: with baseline 100, s 0.5 and r 0.7 it is
  // 100 - 17.5, cut to 82. Without usable metrics it is a flat 50 above.
  m_capLineY = (r == 0 && !shrunk) ? m_baselineY - 50 : int(m_baselineY - s * r * 50);

  Character capital = Build(draw, m_characters.capital, m_font, m_effects, m_characters.unicode);
  Character small = Build(draw, m_characters.small, m_font, m_effects, m_characters.unicode);
  Character underscore;
  {
    // The underscore: wide when underlined, else built with the filter switched off (the record's own
    // filter is the caller's again afterwards).
    LOGFONTA wide = m_font;
    EFFPAR plain = m_effects;
    if (underlined) wide.lfWidth = 720;
    else plain.AntiFlicker(0, 0);
    underscore = Build(draw, '_', wide, plain);
  }
  // Both letters are required. A missing underscore is tolerated, since its empty mask draws
  // nothing.
  if (!capital.built || !small.built || capital.face.Empty() || small.face.Empty()) {
    m_bitmap.reset();
    restore();
    return;
  }

  // Placement: the pair centred in the rectangle, the baseline 3 above BaselineY, lifted so nothing
  // falls below the rectangle.
  const RECT U = InkBounds(capital.face), L = InkBounds(small.face);
  const int capitalWidth = U.right - U.left + 1, smallWidth = L.right - L.left + 1;
  const int K = capital.advance.x;
  // Measured from the capital's first ink column to the small one's last, so blank mask margins do
  // not shift the pair. With K 40, capital offsets 2 and 1, small offsets 1 and 2 and small ink 30
  // wide, the pair is 70; in a width of 200 from 0 the pen goes to 65 - 3 = 62 and the ink spans
  // 65 up to 135.
  const int pairWidth = K + small.face.left + L.left + smallWidth - capital.face.left - U.left;
  POINT pen{m_drawRect.left + (width - pairWidth) / 2 - capital.face.left - U.left, m_baselineY - 3};
  (void)capitalWidth;
  int lowest = 0;
  for (const Character* c : {&capital, &small}) {
    lowest = std::max(lowest, c->face.top + c->face.height);
    // Edges count as well, because they can reach lower than the face they surround.
    for (const Mask& e : c->edges) lowest = std::max(lowest, e.top + e.height);
  }
  if (pen.y + lowest > m_drawRect.bottom) pen.y = m_drawRect.bottom - lowest;
  m_layout.capital = pen;
  m_layout.small = POINT{pen.x + K, pen.y};

  // The underscore ends where the small character ends.
  const int smallEnd = m_layout.small.x + small.face.left + small.face.width;
  const int underscoreX = m_layout.capital.x;
  // The end is a bitmap column; taking off the underscore's own position turns it into a mask
  // column. Its edges below may run 5 columns further than the face.
  if (!underscore.face.Empty()) TrimFrom(underscore.face, smallEnd - (underscoreX + underscore.face.left));
  for (Mask& e : underscore.edges) TrimFrom(e, smallEnd + 5 - (underscoreX + e.left));
  // Coding has to follow the trimming, or the cut would not show in the drawing.
  for (Character* c : {&capital, &small, &underscore}) {
    if (!c->face.Empty()) c->face.Compress();
    for (Mask& e : c->edges) e.Compress();
  }

  const int clipLeft = m_drawRect.left, clipTop = m_drawRect.top, clipRight = m_drawRect.right,
            clipBottom = m_drawRect.bottom - 1;
  auto drawMask = [&](const Mask& m, POINT at, COLORREF colour, int transparency, const std::vector<uint32_t>* texture,
                      bool faceRuns) {
    if (m.Empty() || m.runs.empty()) return;
    // A texture of the wrong size is dropped rather than read out of step, and the mask is drawn
    // in its colour.
    const uint32_t* pixels = texture && texture->size() == size_t(m.width) * size_t(m.height) ? texture->data() : nullptr;
    if (faceRuns)
      m_bitmap->DrawFaceRuns(m.runs.data(), m.runs.size(), m.width, m.height, at.x + m.left, at.y + m.top, colour, clipLeft,
                             clipTop, clipRight, clipBottom, transparency, pixels);
    else
      m_bitmap->DrawRuns(m.runs.data(), m.runs.size(), m.width, at.x + m.left, at.y + m.top, colour, clipLeft, clipTop,
                         clipRight, clipBottom, transparency, pixels);
  };

  // Edges from the outermost to the innermost.
  const int edges = std::clamp(m_effects.m_NumEdges, 0, kEdgeCount);
  // Later layers paint over earlier ones, so the inner edges and finally the faces end up on top.
  for (int i = edges - 1; i >= 0; --i) {
    // The engine may deliver fewer edges than the record asks for.
    if (size_t(i) >= capital.edges.size() || size_t(i) >= small.edges.size()) continue;
    const Mask* masks[3] = {&capital.edges[size_t(i)], &small.edges[size_t(i)],
                            size_t(i) < underscore.edges.size() ? &underscore.edges[size_t(i)] : nullptr};
    std::array<std::vector<uint32_t>, 3>* pictures = nullptr;
    // Slot 0 of the texture and ramp flags belongs to the face, so edge i uses slot i + 1.
    if (m_effects.m_HasTexture[i + 1] == 1) {
      const bool ramp = m_effects.m_HasRamp[i + 1] != 0;
      const std::string path = m_effects.EdgeTexture(i);
      std::string key = ramp ? RampKey(m_effects.m_EdgeRamp[i], m_effects.m_EdgeDrawingCase[i]) : "file:" + path;
      // The mask sizes belong in the key because pictures are fitted to them, as in
      // "file:wood.bmp|40x60|30x45|200x8". A missing underscore edge adds "|-".
      for (const Mask* m : masks) key += m ? "|" + std::to_string(m->width) + "x" + std::to_string(m->height) : "|-";
      EdgeCache& cache = m_edgeCache[size_t(i)];
      if (cache.key != key) {
        // The key is stored even if loading fails, so a missing file is neither reloaded nor
        // reported again until the key changes.
        cache.key = key;
        for (int j = 0; j < 3; ++j) {
          const Mask* m = masks[j];
          cache.pictures[size_t(j)] = !m ? std::vector<uint32_t>{}
                                  : ramp ? RampTexture(m_effects.m_EdgeRamp[i], m_effects.m_EdgeDrawingCase[i], m->width, m->height)
                                         : FileTexture(path, m->width, m->height);
        }
        if (!ramp && cache.pictures[0].empty() && statusText) {
          char text[96];
          std::snprintf(text, sizeof text, "Cannot find texture %.50s", path.c_str());
          statusText(text);
        }
      }
      // Both letters need a picture; otherwise this edge is drawn in its plain colour, so the pair
      // never looks mixed.
      if (!cache.pictures[0].empty() && !cache.pictures[1].empty()) pictures = &cache.pictures;
    }
    const COLORREF colour = m_effects.m_EdgeColor[i];
    const int transparency = m_effects.m_EdgeTransparency[i];
    drawMask(*masks[0], m_layout.capital, colour, transparency, pictures ? &(*pictures)[0] : nullptr, false);
    drawMask(*masks[1], m_layout.small, colour, transparency, pictures ? &(*pictures)[1] : nullptr, false);
    if (underlined && masks[2]) {
      // Shares the capital's pen column but sits lower by the height of the capital's face mask.
      const POINT at{m_layout.capital.x, m_layout.capital.y + capital.face.height};
      drawMask(*masks[2], at, colour, transparency, pictures ? &(*pictures)[2] : nullptr, false);
    }
  }

  // The faces, textured when the face has a texture or ramp.
  std::array<std::vector<uint32_t>, 3> faceTextures;
  bool faceTextured = false;
  if (m_effects.m_HasTexture[0] == 1) {
    const Mask* masks[3] = {&capital.face, &small.face, &underscore.face};
    const bool ramp = m_effects.m_HasRamp[0] != 0;
    const std::string path = m_effects.FaceTexture();
    for (int j = 0; j < 3; ++j)
      faceTextures[size_t(j)] = ramp ? RampTexture(m_effects.m_FaceRamp, m_effects.m_FaceDrawingCase, masks[j]->width, masks[j]->height)
                                     : FileTexture(path, masks[j]->width, masks[j]->height);
    // The capital's picture decides for all three; an empty one among the others is turned down by
    // drawMask.
    faceTextured = !faceTextures[0].empty();
    if (!faceTextured && !ramp && statusText) {
      char text[96];
      std::snprintf(text, sizeof text, "Cannot find texture %.50s", path.c_str());
      statusText(text);
    }
  }
  const COLORREF faceColour = m_effects.m_FaceColor;
  const int faceTransparency = m_effects.m_Transparency;
  drawMask(capital.face, m_layout.capital, faceColour, faceTransparency, faceTextured ? &faceTextures[0] : nullptr, true);
  drawMask(small.face, m_layout.small, faceColour, faceTransparency, faceTextured ? &faceTextures[1] : nullptr, true);
  if (underlined) {
    const POINT at{m_layout.capital.x, m_layout.capital.y + capital.face.height};
    drawMask(underscore.face, at, faceColour, faceTransparency, faceTextured ? &faceTextures[2] : nullptr, true);
  }

  // WorkingFont and WorkingEffects then answer the unscaled record, while the layout keeps the
  // values used for drawing.
  restore();
  char caption[LF_FACESIZE + 32];
  std::snprintf(caption, sizeof caption, "%s %d", face.c_str(), int(font.lfHeight));
  m_caption = m_faceNotFound ? kFontNotFoundCaption : caption;
}

}  // namespace kesto
