/*
 * Provides a set of GDI font calls on top of FreeType and fontconfig: it turns a logical font into
 * a font file, and gives glyph outlines, text widths and font metrics in GDI's structures. Handles
 * are plain numbers looked up in one process-wide registry. A font is created, selected into a
 * device context and then queried through that context; a query on a context without a font fails.
 * The registry lock is released before a face's lock is taken, and code that holds one must not
 * call a function that takes the same one again.
 */
#include "platform/GlyphOutline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kesto {

namespace {

// One FreeType face, shared by every font made from the same file; FreeType faces are not safe to
// use from two threads at once, so each carries its own lock.
struct Face {
  // Stays open once it is in the cache, even when the last font using it is deleted. It carries no
  // size of its own, since glyphs are loaded in design units, so fonts of different heights can
  // share it.
  FT_Face face = nullptr;
  std::mutex lock;
};

struct FontObject {
  LOGFONTA logFont;
  std::shared_ptr<Face> face;
  std::string file;
  int faceIndex = 0;
  double ppem = 0;  // pixels per em of this logical font
};

struct DcObject {
  // Shares ownership of the font, so a font deleted while selected goes on working in this
  // context.
  std::shared_ptr<FontObject> font;
  HGDIOBJ fontHandle = nullptr;
};

// The FreeType library, the face cache and the handle tables.
struct Registry {
  // Guards the tables below, the opening of faces and also the font and fontHandle of each
  // DcObject.
  std::mutex lock;
  FT_Library library = nullptr;
  bool libraryTried = false;
  std::map<std::string, std::shared_ptr<Face>> faces;
  std::unordered_map<uintptr_t, std::shared_ptr<FontObject>> fonts;
  std::unordered_map<uintptr_t, std::shared_ptr<DcObject>> dcs;
  uintptr_t next = 0x1000;

  // The caller must hold the lock. Fonts and contexts draw from the same counter, so a context
  // handle given to DeleteObject is not found among the fonts. The first handle is 0x1004, which
  // leaves 0 free to mean failure.
  uintptr_t NewHandle() {
    next += 4;
    return next;
  }
};

Registry& Objects() {
  static Registry* registry = new Registry;  // lives to the end of the process: faces may be in use
  return *registry;
}

std::shared_ptr<Face> OpenFace(const std::string& file, int index) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  if (!r.libraryTried) {
    // Set before the attempt, so a failed start of FreeType is not repeated and later calls return
    // null.
    r.libraryTried = true;
    if (FT_Init_FreeType(&r.library) != 0) r.library = nullptr;
  }
  if (!r.library) return nullptr;
  // One file may hold several faces, so the index is part of the key: "x.ttc#0" and "x.ttc#1" are
  // cached apart.
  std::string key = file + '#' + std::to_string(index);
  auto found = r.faces.find(key);
  if (found != r.faces.end()) return found->second;
  auto face = std::make_shared<Face>();
  if (FT_New_Face(r.library, file.c_str(), index, &face->face) != 0) return nullptr;
  // The metrics and outline code divides by units_per_EM and needs outlines, so a bitmap-only face
  // or one with a zero em is turned away here. Failures are not cached; the next call opens the
  // file again.
  if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
    FT_Done_Face(face->face);
    return nullptr;
  }
  r.faces.emplace(key, face);
  return face;
}

std::shared_ptr<FontObject> FindFont(HGDIOBJ handle) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  auto it = r.fonts.find(reinterpret_cast<uintptr_t>(handle));
  // Hands out a shared pointer, so the font stays valid for the caller after the lock is released,
  // even if another thread deletes the handle.
  return it == r.fonts.end() ? nullptr : it->second;
}

std::shared_ptr<DcObject> FindDc(HDC handle) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  auto it = r.dcs.find(reinterpret_cast<uintptr_t>(handle));
  return it == r.dcs.end() ? nullptr : it->second;
}

std::shared_ptr<FontObject> SelectedFont(HDC dc) {
  auto context = FindDc(dc);
  if (!context) return nullptr;
  // FindDc has already released the lock and std::mutex cannot be taken twice by one thread, so it
  // is taken afresh here. It is needed because SelectObject may change the context's font at the
  // same time.
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  return context->font;
}

// lfFaceName may fill its whole array without a terminator, so the length is bounded by
// LF_FACESIZE.
std::string FaceName(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

// Fontconfig answers with the nearest font it has, so an unknown face name still gives a file.
// This differs from InstalledFontFamily, which reports such a face as missing.
bool ResolveFace(const LOGFONTA& lf, std::string* file, int* index) {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  if (!ready) return false;
  std::string face = FaceName(lf);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.empty() ? "sans-serif" : face.c_str()));
  // A weight of 0 leaves the choice to the system and is taken as regular. Others are converted
  // from the 1 to 1000 scale to fontconfig's own; 700 becomes its bold.
  int weight = lf.lfWeight <= 0 ? FC_WEIGHT_REGULAR : FcWeightFromOpenType(std::min<int>(lf.lfWeight, 1000));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have run: the first applies the configured aliases,
  // the second fills in the properties the request left open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  // path points into match, so it is copied before match is destroyed.
  if (ok) *file = reinterpret_cast<char*>(path);
  *index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, index);
  FcPatternDestroy(match);
  return ok;
}

// The cell height GDI measures a positive lfHeight against: the Windows ascent and descent.
double CellUnits(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. The fallback is the face's own
  // ascender less its descender, which is normally negative, and then the em, so that PixelsPerEm
  // has a positive divisor.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    return double(os2->usWinAscent) + os2->usWinDescent;
  double units = double(face->ascender) - face->descender;
  return units > 0 ? units : face->units_per_EM;
}

// The largest em drawn, in pixels: every metric of a larger one would overflow the 16.16 fixed point
// words the outlines are given in.
constexpr double kMaxPixelsPerEm = 16384.0;

double PixelsPerEm(FT_Face face, LONG height) {
  // A negative height is the em itself: -12 gives 12 pixels per em. It is made a double before the
  // sign is changed, as the lowest LONG has no positive counterpart.
  if (height < 0) return std::min(-double(height), kMaxPixelsPerEm);
  if (height == 0) height = 16;  // GDI's default cell for a zero height
  // A positive height is that of the cell. With an em of 2048 units and a cell of 2560, a height
  // of 20 gives 20 * 2048 / 2560 = 16 pixels per em.
  return std::min(double(height) * face->units_per_EM / CellUnits(face), kMaxPixelsPerEm);
}

// Windows-1252 characters 0x80-0x9F as Unicode; the rest of the code page is Latin-1.
UINT Cp1252ToUnicode(UINT code) {
  static const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return (code >= 0x80 && code < 0xA0) ? high[code - 0x80] : code;
}

FIXED ToFixed(double v) {
  // The whole part is rounded down and the fraction counts up from it. 1.5 gives 98304, so value 1
  // and fract 0x8000; -0.25 gives -16384, so value -1 and fract 0xC000, which FixedToDouble reads
  // back as -1 + 0.75.
  int32_t fixed = int32_t(std::lround(v * 65536.0));
  FIXED f;
  f.fract = WORD(uint32_t(fixed) & 0xFFFF);
  f.value = SHORT(fixed >> 16);
  return f;
}

double FixedToDouble(const FIXED& f) { return f.value + f.fract / 65536.0; }

struct Transform {
  double scale;  // design units to pixels
  double m11, m12, m21, m22;

  void Apply(double x, double y, double* ox, double* oy) const {
    // Scaling comes first, so the matrix works on pixels. At 16 pixels per em and 2048 units, x =
    // 1024 becomes 8 before the matrix is applied.
    x *= scale;
    y *= scale;
    *ox = m11 * x + m21 * y;
    *oy = m12 * x + m22 * y;
  }
};

// Builds the native buffer of one outline.
class NativeWriter {
public:
  explicit NativeWriter(const Transform& t) : m_t(t) {}

  // Appends one closed polygon: a header followed by runs of lines and curves. first and last are
  // point indices, both included.
  void Contour(const FT_Vector* points, const char* tags, int first, int last) {
    struct P {
      double x, y;
      int tag;
    };
    std::vector<P> ring;
    for (int i = first; i <= last; ++i) ring.push_back({double(points[i].x), double(points[i].y), FT_CURVE_TAG(tags[i])});
    if (ring.empty()) return;

    // GDI starts a polygon on an on-curve point: the first, else the last, else the midpoint of both.
    P start = ring.front();
    std::vector<P> rest;
    if (start.tag == FT_CURVE_TAG_ON) {
      // The start goes into the header, so it is left out of the points still to be drawn.
      rest.assign(ring.begin() + 1, ring.end());
    } else if (ring.back().tag == FT_CURVE_TAG_ON) {
      start = ring.back();
      rest.assign(ring.begin(), ring.end() - 1);
    } else {
      start = {(ring.front().x + ring.back().x) / 2, (ring.front().y + ring.back().y) / 2, FT_CURVE_TAG_ON};
      rest = ring;
    }
    rest.push_back(start);  // the closing point; dropped again when a line would end on it

    // Room for the header is kept now and filled at the end, because cb needs the size of the
    // curves. The place is remembered as an offset, since the buffer may move as it grows.
    size_t headerAt = m_bytes.size();
    m_bytes.resize(headerAt + sizeof(TTPOLYGONHEADER));
    TTPOLYGONHEADER header;
    header.dwType = TT_POLYGON_TYPE;
    header.pfxStart = Point(start.x, start.y);

    size_t i = 0;
    while (i < rest.size()) {
      std::vector<POINTFX> pts;
      WORD type = TT_PRIM_LINE;
      if (rest[i].tag == FT_CURVE_TAG_ON) {
        while (i < rest.size() && rest[i].tag == FT_CURVE_TAG_ON) {
          // GDI closes a polygon with a straight line by itself, so a line run leaves out the
          // closing point. A triangle A, B, C has B, C, A in rest and is written as one line run
          // of B and C.
          bool closing = i + 1 == rest.size();
          if (!closing) pts.push_back(Point(rest[i].x, rest[i].y));
          ++i;
        }
      } else if (rest[i].tag == FT_CURVE_TAG_CONIC) {
        type = TT_PRIM_QSPLINE;
        while (i < rest.size() && rest[i].tag == FT_CURVE_TAG_CONIC) pts.push_back(Point(rest[i].x, rest[i].y)), ++i;
        // A quadratic run may hold several control points in a row, with the points between them
        // implied, and ends on the next on-curve point. The closing point is on the curve, so a
        // run at the end has one too and keeps it: four control points and nothing else give a
        // single run of five points.
        if (i < rest.size()) pts.push_back(Point(rest[i].x, rest[i].y)), ++i;
      } else {
        type = TT_PRIM_CSPLINE;
        while (i < rest.size() && rest[i].tag == FT_CURVE_TAG_CUBIC) {
          // Cubic curves come in threes, two control points and an end point; curves that follow
          // directly are joined into the same run.
          for (int k = 0; k < 3 && i < rest.size(); ++k, ++i) pts.push_back(Point(rest[i].x, rest[i].y));
        }
      }
      // Happens when only the closing point was left for a line run, as after a curve that ends
      // one straight side before the start.
      if (pts.empty()) continue;
      Curve(type, pts);
    }
    // cb counts the header as well as the curves, so a reader can step from one polygon to the
    // next.
    header.cb = DWORD(m_bytes.size() - headerAt);
    std::memcpy(m_bytes.data() + headerAt, &header, sizeof(header));
  }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
  POINTFX Point(double x, double y) const {
    double tx, ty;
    m_t.Apply(x, y, &tx, &ty);
    POINTFX p;
    p.x = ToFixed(tx);
    p.y = ToFixed(ty);
    return p;
  }

  void Curve(WORD type, const std::vector<POINTFX>& pts) {
    WORD count = WORD(pts.size());
    size_t at = m_bytes.size();
    // Two bytes of type, two of count, then the points: with GDI's 8-byte POINTFX, three points
    // take 4 + 24 = 28 bytes.
    m_bytes.resize(at + 4 + pts.size() * sizeof(POINTFX));
    std::memcpy(m_bytes.data() + at, &type, 2);
    std::memcpy(m_bytes.data() + at + 2, &count, 2);
    std::memcpy(m_bytes.data() + at + 4, pts.data(), pts.size() * sizeof(POINTFX));
  }

  Transform m_t;
  std::vector<uint8_t> m_bytes;
};

DWORD GlyphOutline(HDC dc, UINT code, bool wide, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                   void* buffer, const MAT2* matrix) {
  auto font = SelectedFont(dc);
  if (!font || !metrics || !matrix) return GDI_ERROR;
  // The two flags only modify a request and are taken off to find its kind. Outlines are loaded
  // without hinting in either case, so GGO_UNHINTED changes nothing.
  UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
  if (kind != GGO_METRICS && kind != GGO_NATIVE) return GDI_ERROR;

  // Held until the return, because slot belongs to the face and the next glyph loaded from it
  // overwrites the slot.
  std::lock_guard guard(font->face->lock);
  FT_Face face = font->face->face;
  FT_UInt index = 0;
  if (format & GGO_GLYPH_INDEX) {
    if (code >= FT_UInt(face->num_glyphs)) return GDI_ERROR;
    index = code;
  } else {
    // Only the byte variant converts from Windows-1252, and only codes below 256: its 0x80 becomes
    // 0x20AC, while the wide variant looks up 0x80 itself.
    UINT unicode = (!wide && code < 256) ? Cp1252ToUnicode(code) : code;
    index = FT_Get_Char_Index(face, unicode);  // 0, the default glyph, when the face lacks it
  }
  // Unscaled loading keeps the points in design units, so the whole sizing is done by the
  // Transform and the shared face needs no size set.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return GDI_ERROR;
  FT_GlyphSlot slot = face->glyph;

  Transform t{font->ppem / face->units_per_EM, FixedToDouble(matrix->eM11), FixedToDouble(matrix->eM12),
              FixedToDouble(matrix->eM21), FixedToDouble(matrix->eM22)};
  NativeWriter writer(t);
  // The bounds start reversed. A glyph without points, such as a blank, leaves them so, and the
  // test xMin <= xMax below tells it apart.
  double xMin = 1e30, xMax = -1e30, yMin = 1e30, yMax = -1e30;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    const FT_Outline& outline = slot->outline;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
      // FreeType stores the index of a contour's last point, so the next contour starts one after
      // it.
      int last = outline.contours[c];
      writer.Contour(outline.points, outline.tags, first, last);
      first = last + 1;
    }
    // Control points count too, so the box can be larger than the ink of a curved glyph.
    for (int i = 0; i < outline.n_points; ++i) {
      double x, y;
      t.Apply(double(outline.points[i].x), double(outline.points[i].y), &x, &y);
      xMin = std::min(xMin, x), xMax = std::max(xMax, x), yMin = std::min(yMin, y), yMax = std::max(yMax, y);
    }
  }

  GLYPHMETRICS gm;
  if (xMin <= xMax) {
    // The box is widened to whole pixels, with y pointing up. x from 0.4 to 7.2 and y from -1.5 to
    // 9.3 give the origin (0, 10), a width of 8 and a height of 10 + 2 = 12.
    gm.gmptGlyphOrigin.x = LONG(std::floor(xMin));
    gm.gmptGlyphOrigin.y = LONG(std::ceil(yMax));
    gm.gmBlackBoxX = UINT(std::max(1.0, std::ceil(xMax) - std::floor(xMin)));
    gm.gmBlackBoxY = UINT(std::max(1.0, std::ceil(yMax) - std::floor(yMin)));
  } else {
    gm.gmBlackBoxX = gm.gmBlackBoxY = 1;  // GDI's box for a glyph without ink
  }
  double ax, ay;
  // The advance goes through the matrix as a vector, so a rotated glyph also gets a vertical step.
  t.Apply(double(slot->metrics.horiAdvance), 0, &ax, &ay);
  gm.gmCellIncX = SHORT(std::lround(ax));
  gm.gmCellIncY = SHORT(std::lround(ay));
  *metrics = gm;

  if (kind == GGO_METRICS) return 0;
  const auto& bytes = writer.Bytes();
  // Without a buffer the call only asks for the size, which is 0 for a glyph without contours. The
  // metrics have been filled in by now in either case.
  if (!buffer || bufferSize == 0) return DWORD(bytes.size());
  if (bufferSize < bytes.size()) return GDI_ERROR;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return DWORD(bytes.size());
}

LONG Scaled(double units, double scale) { return LONG(std::lround(units * scale)); }

// The caller must hold the face's lock, as the tables read here belong to the shared face.
TEXTMETRICA TextMetrics(const FontObject& font) {
  FT_Face face = font.face->face;
  double scale = font.ppem / face->units_per_EM;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  bool haveOs2 = os2 && os2->version != 0xFFFF;
  double ascent = haveOs2 ? os2->usWinAscent : face->ascender;
  double descent = haveOs2 ? os2->usWinDescent : -face->descender;
  TEXTMETRICA tm;
  tm.tmAscent = Scaled(ascent, scale);
  tm.tmDescent = Scaled(descent, scale);
  // Added from the rounded parts, so that ascent and descent make up the height exactly. With 1854
  // and 434 units in a 2048 em at 16 pixels, 14.48 and 3.39 give 14 + 3 = 17, and the internal
  // leading is 17 - 16 = 1.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - LONG(std::lround(font.ppem));
  if (hhea) {
    // The line gap is reduced by what the Windows cell already adds beyond the hhea height;
    // Descender is normally negative, hence the subtraction. A gap of 67 units with both heights
    // 2288 leaves 67, which at 1/128 pixel a unit rounds to 1. A negative rest becomes 0.
    double gap = double(hhea->Line_Gap) - ((ascent + descent) - (double(hhea->Ascender) - hhea->Descender));
    tm.tmExternalLeading = std::max<LONG>(0, Scaled(gap, scale));
  }
  tm.tmAveCharWidth = haveOs2 ? Scaled(os2->xAvgCharWidth, scale) : Scaled(face->max_advance_width / 2.0, scale);
  tm.tmMaxCharWidth = Scaled(face->max_advance_width, scale);
  // Weight and slant describe the face that was found, which can differ from the request;
  // underline, strikeout and character set are passed on from the logical font.
  tm.tmWeight = haveOs2 ? LONG(os2->usWeightClass) : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL);
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = haveOs2 ? BYTE(std::min<unsigned>(os2->usFirstCharIndex, 0xFF)) : 0x20;
  tm.tmLastChar = haveOs2 ? BYTE(std::min<unsigned>(os2->usLastCharIndex, 0xFF)) : 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
  tm.tmUnderlined = font.logFont.lfUnderline;
  tm.tmStruckOut = font.logFont.lfStrikeOut;
  // In GDI the TMPF_FIXED_PITCH bit means the opposite of its name: it is set for a font of
  // variable pitch. The upper four bits, the family, come from the request.
  tm.tmPitchAndFamily = BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH) |
                             (font.logFont.lfPitchAndFamily & 0xF0));
  tm.tmCharSet = font.logFont.lfCharSet;
  return tm;
}

}  // namespace

HFONT CreateFontFromFile(const LOGFONTA& logFont, const std::string& file, int faceIndex) {
  // Must come before the guard below, since OpenFace takes the registry lock itself.
  auto face = OpenFace(file, faceIndex);
  if (!face) return nullptr;
  auto font = std::make_shared<FontObject>();
  font->logFont = logFont;
  font->face = face;
  font->file = file;
  font->faceIndex = faceIndex;
  font->ppem = PixelsPerEm(face->face, logFont.lfHeight);
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  uintptr_t handle = r.NewHandle();
  r.fonts.emplace(handle, font);
  return reinterpret_cast<HFONT>(handle);
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) return nullptr;
  std::string file;
  int index = 0;
  if (!ResolveFace(*logFont, &file, &index)) return nullptr;
  return CreateFontFromFile(*logFont, file, index);
}

bool GetFontFile(HFONT handle, std::string* file, int* faceIndex) {
  auto font = FindFont(handle);
  if (!font) return false;
  if (file) *file = font->file;
  if (faceIndex) *faceIndex = font->faceIndex;
  return true;
}

// The argument is ignored and the new context has no font: GetGlyphOutline gives GDI_ERROR and the
// metrics calls give 0 until SelectObject is called.
HDC CreateCompatibleDC(HDC) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  uintptr_t handle = r.NewHandle();
  r.dcs.emplace(handle, std::make_shared<DcObject>());
  return reinterpret_cast<HDC>(handle);
}

BOOL DeleteDC(HDC dc) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  return r.dcs.erase(reinterpret_cast<uintptr_t>(dc)) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto context = FindDc(dc);
  auto font = FindFont(object);
  // Both handles are checked before the context is touched, so a failed call leaves the earlier
  // selection in place. The first selection in a context returns null too, as there is no previous
  // font.
  if (!context || !font) return nullptr;
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  HGDIOBJ previous = context->fontHandle;
  context->font = font;
  context->fontHandle = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  // Removes only the handle. The font object lives on while a context has it selected, and its
  // face stays in the cache.
  return r.fonts.erase(reinterpret_cast<uintptr_t>(object)) ? TRUE : FALSE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix) {
  return GlyphOutline(dc, code, false, format, metrics, bufferSize, buffer, matrix);
}

DWORD GetGlyphOutlineW(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix) {
  return GlyphOutline(dc, code, true, format, metrics, bufferSize, buffer, matrix);
}

// Measures the text one WCHAR at a time, adding up rounded advances without kerning. The extent
// limit and the flags are not used, so the whole text is reported as fitting.
DWORD GetCharacterPlacementW(HDC dc, const WCHAR* text, int count, int, GCP_RESULTSW* results, DWORD) {
  auto font = SelectedFont(dc);
  if (!font || !text || count < 0) return 0;
  std::lock_guard guard(font->face->lock);
  FT_Face face = font->face->face;
  double scale = font->ppem / face->units_per_EM;
  long width = 0;
  for (int i = 0; i < count; ++i) {
    FT_UInt index = FT_Get_Char_Index(face, text[i]);
    long advance = 0;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
      advance = std::lround(face->glyph->metrics.horiAdvance * scale);
    if (results) {
      // nGlyphs is the room in lpGlyphs on the way in; further glyphs are measured but not stored,
      // and the number stored is written back below.
      if (results->lpGlyphs && UINT(i) < results->nGlyphs) results->lpGlyphs[i] = WCHAR(index);
      if (results->lpDx) results->lpDx[i] = int(advance);
    }
    width += advance;
  }
  if (results) {
    results->nGlyphs = std::min<UINT>(results->nGlyphs, UINT(count));
    results->nMaxFit = count;
  }
  LONG height = TextMetrics(*font).tmHeight;
  // The width goes in the low word and the height in the high word, each limited to 65535: a width
  // of 100 and a height of 17 give 0x00110064.
  DWORD extent = MAKELONG(WORD(std::clamp<long>(width, 0, 0xFFFF)), WORD(std::clamp<LONG>(height, 0, 0xFFFF)));
  return extent ? extent : MAKELONG(0, 1);  // never 0 on success, as an empty string still has a height
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  auto font = SelectedFont(dc);
  if (!font || !metrics) return FALSE;
  std::lock_guard guard(font->face->lock);
  *metrics = TextMetrics(*font);
  return TRUE;
}

UINT GetOutlineTextMetricsA(HDC dc, UINT bufferSize, OUTLINETEXTMETRICA* metrics) {
  auto font = SelectedFont(dc);
  if (!font) return 0;
  std::lock_guard guard(font->face->lock);
  FT_Face face = font->face->face;
  std::string family = face->family_name ? face->family_name : "";
  std::string style = face->style_name ? face->style_name : "";
  std::string full = (style.empty() || style == "Regular") ? family : family + " " + style;
  // In the order of the offset fields filled at the end: family, face, style, full name. The face
  // name and the full name share one text.
  const std::string* names[4] = {&family, &full, &style, &full};
  size_t needed = sizeof(OUTLINETEXTMETRICA);
  for (const auto* n : names) needed += n->size() + 1;
  // The structure is followed by the four names with their terminators, so the size depends on the
  // font. A caller asks for it first without a buffer; a buffer too small gives 0 and is left
  // untouched.
  if (!metrics || bufferSize == 0) return UINT(needed);
  if (bufferSize < needed) return 0;

  double scale = font->ppem / face->units_per_EM;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  bool haveOs2 = os2 && os2->version != 0xFFFF;

  OUTLINETEXTMETRICA otm;
  otm.otmSize = UINT(needed);
  otm.otmTextMetrics = TextMetrics(*font);
  if (haveOs2) {
    std::memcpy(otm.otmPanoseNumber.bytes, os2->panose, 10);
    otm.otmfsSelection = os2->fsSelection;
    otm.otmfsType = os2->fsType;
    otm.otmsCapEmHeight = UINT(Scaled(os2->sCapHeight, scale));
    otm.otmsXHeight = UINT(Scaled(os2->sxHeight, scale));
    otm.otmAscent = Scaled(os2->sTypoAscender, scale);
    otm.otmDescent = Scaled(os2->sTypoDescender, scale);
    otm.otmLineGap = UINT(std::max<LONG>(0, Scaled(os2->sTypoLineGap, scale)));
    otm.otmsStrikeoutSize = UINT(Scaled(os2->yStrikeoutSize, scale));
    otm.otmsStrikeoutPosition = Scaled(os2->yStrikeoutPosition, scale);
    otm.otmptSubscriptSize = {Scaled(os2->ySubscriptXSize, scale), Scaled(os2->ySubscriptYSize, scale)};
    otm.otmptSubscriptOffset = {Scaled(os2->ySubscriptXOffset, scale), Scaled(os2->ySubscriptYOffset, scale)};
    otm.otmptSuperscriptSize = {Scaled(os2->ySuperscriptXSize, scale), Scaled(os2->ySuperscriptYSize, scale)};
    otm.otmptSuperscriptOffset = {Scaled(os2->ySuperscriptXOffset, scale), Scaled(os2->ySuperscriptYOffset, scale)};
  }
  otm.otmsCharSlopeRise = 1;
  otm.otmEMSquare = face->units_per_EM;
  // In the order left, top, right, bottom; y points up, so the top is yMax.
  otm.otmrcFontBox = {Scaled(face->bbox.xMin, scale), Scaled(face->bbox.yMax, scale), Scaled(face->bbox.xMax, scale),
                      Scaled(face->bbox.yMin, scale)};
  if (hhea) {
    otm.otmMacAscent = Scaled(hhea->Ascender, scale);
    otm.otmMacDescent = Scaled(hhea->Descender, scale);
    otm.otmMacLineGap = UINT(std::max<LONG>(0, Scaled(hhea->Line_Gap, scale)));
  }
  if (post) {
    // The angle is stored in 16.16 degrees and GDI wants tenths of a degree: -786432 is -12
    // degrees and becomes -120.
    otm.otmItalicAngle = int(std::lround(post->italicAngle / 65536.0 * 10));
    otm.otmsUnderscoreSize = Scaled(post->underlineThickness, scale);
    otm.otmsUnderscorePosition = Scaled(post->underlinePosition, scale);
  }
  otm.otmusMinimumPPEM = 1;

  auto* out = reinterpret_cast<char*>(metrics);
  size_t at = sizeof(OUTLINETEXTMETRICA);
  // These fields hold offsets from the start of the structure, not addresses. For "Arial" and
  // "Bold" and a structure of S bytes they are S, S + 6, S + 17 and S + 22, and the total is S +
  // 33.
  uintptr_t* fields[4] = {&otm.otmpFamilyName, &otm.otmpFaceName, &otm.otmpStyleName, &otm.otmpFullName};
  for (int k = 0; k < 4; ++k) {
    *fields[k] = at;
    std::memcpy(out + at, names[k]->c_str(), names[k]->size() + 1);
    at += names[k]->size() + 1;
  }
  // Copied last, since the loop above has only now filled in the name offsets.
  std::memcpy(metrics, &otm, sizeof(otm));
  return UINT(needed);
}

}  // namespace kesto
