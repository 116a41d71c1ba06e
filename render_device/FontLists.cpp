/*
 * Turns font glyphs into OpenGL display lists, either as bitmaps or as outlines scaled to the em.
 * Both entry points start the same way: ReadGlyph fetches a native outline, ParseOutline splits it
 * into contours, and AddCurve flattens the curves into points within a tolerance given in font
 * pixels. The bitmap path then fills pixels with Rasterize, while the outline path feeds the
 * contours to the GLU tessellator or draws them as lines. A glyph is read before its list is
 * opened, so a failed read leaves no list half compiled, though the lists of earlier characters
 * stay. A GL context must be current throughout.
 */
#include "render_device/FontLists.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/GlyphOutline.h"

namespace kesto::render {

namespace {

using Point = std::array<double, 2>;
using Contour = std::vector<Point>;  // closed: the last point joins the first

struct Glyph {
  GLYPHMETRICS metrics;
  // Empty for a blank glyph, which still has an advance in its metrics.
  std::vector<Contour> contours;  // in the font's pixel units, y up
};

// The fraction counts upwards from the whole part even below zero: -0.5 is value -1 with fract
// 32768.
double FromFixed(const FIXED& f) { return f.value + f.fract / 65536.0; }
Point FromPointFx(const POINTFX& p) { return {FromFixed(p.x), FromFixed(p.y)}; }
Point Mid(const Point& a, const Point& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }
double Norm(double x, double y) { return std::sqrt(x * x + y * y); }

// Pieces enough that no chord strays more than `tolerance` from the curve (second-difference bound).
int Pieces(double secondDifference, double factor, double tolerance) {
  // A chord over 1/n of the curve strays by at most secondDifference * factor / n², solved here
  // for n. With a difference of 4, a factor of 0.25 and a tolerance of 0.25 that gives 2 pieces.
  const double n = std::ceil(std::sqrt(secondDifference * factor / tolerance));
  // A straight run gives 0 and still needs one piece to reach its end. The cap of 64 bounds the
  // point count, and at the cap the tolerance may be exceeded.
  return std::clamp(int(n), 1, 64);
}

void AddQuadratic(Contour& out, const Point& p0, const Point& p1, const Point& p2, double tolerance) {
  const int n = Pieces(Norm(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]), 0.25, tolerance);
  // Starts at 1 because the contour already ends with p0. At i = n the weights are exactly 0 and
  // 1, so the last point is p2 itself, which the closing test in ParseOutline compares exactly.
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    out.push_back({u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]});
  }
}

void AddCubic(Contour& out, const Point& p0, const Point& p1, const Point& p2, const Point& p3, double tolerance) {
  // The second derivative of a cubic runs linearly between these two differences, so the larger
  // one bounds the whole curve.
  const double d = std::max(Norm(p0[0] - 2 * p1[0] + p2[0], p0[1] - 2 * p1[1] + p2[1]),
                            Norm(p1[0] - 2 * p2[0] + p3[0], p1[1] - 2 * p2[1] + p3[1]));
  const int n = Pieces(d, 0.75, tolerance);
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    out.push_back({a * p0[0] + b * p1[0] + c * p2[0] + e * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + e * p3[1]});
  }
}

// One curve record of GDI's native outline, appended to the contour it continues.
bool AddCurve(Contour& contour, WORD type, const std::vector<Point>& points, double tolerance) {
  switch (type) {
    case TT_PRIM_LINE:
      contour.insert(contour.end(), points.begin(), points.end());
      return true;
    case TT_PRIM_QSPLINE:
      // B-spline control points: the on-curve points between two of them are implied midpoints.
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        // For points A, B, C the curves are start-A-mid(A, B) and then mid(A, B)-B-C: only the
        // last point of the record lies on the curve as given.
        const Point end = i + 2 < points.size() ? Mid(points[i], points[i + 1]) : points[i + 1];
        const Point start = contour.back();  // a copy: the curve appends to this contour
        AddQuadratic(contour, start, points[i], end, tolerance);
      }
      // A single point makes no curve, and the glyph is then refused.
      return points.size() >= 2;
    case TT_PRIM_CSPLINE:
      // Each cubic takes two control points and an end point, so a remainder means a malformed
      // record.
      if (points.size() % 3 != 0) return false;
      for (size_t i = 0; i < points.size(); i += 3) {
        const Point start = contour.back();
        AddCubic(contour, start, points[i], points[i + 1], points[i + 2], tolerance);
      }
      return true;
    default:
      return false;
  }
}

// Walks a buffer of contours, each a header followed by curve records. Contours are appended as
// they are completed, so on false the output may hold some of them.
bool ParseOutline(const std::vector<unsigned char>& buffer, double tolerance, std::vector<Contour>* contours) {
  size_t at = 0;
  while (at + sizeof(TTPOLYGONHEADER) <= buffer.size()) {
    TTPOLYGONHEADER header;
    // Copied out because the byte buffer promises no alignment for the structure.
    std::memcpy(&header, buffer.data() + at, sizeof header);
    const size_t end = at + header.cb;
    // The size in the header includes the header itself. A smaller value, such as 0, would keep
    // the loop from moving on, and a larger one than the buffer holds would read past it.
    if (header.cb < sizeof header || end > buffer.size()) return false;
    Contour contour{FromPointFx(header.pfxStart)};
    // A record is a two-byte type, a two-byte count and then that many points.
    for (size_t q = at + sizeof header; q + 4 <= end;) {
      WORD type = 0, count = 0;
      std::memcpy(&type, buffer.data() + q, 2);
      std::memcpy(&count, buffer.data() + q + 2, 2);
      const size_t next = q + 4 + size_t(count) * sizeof(POINTFX);
      if (next > end) return false;
      std::vector<Point> points(count);
      for (WORD i = 0; i < count; ++i) {
        POINTFX p;
        std::memcpy(&p, buffer.data() + q + 4 + i * sizeof(POINTFX), sizeof p);
        points[i] = FromPointFx(p);
      }
      if (!AddCurve(contour, type, points, tolerance)) return false;
      q = next;
    }
    // The contour closes itself, so a repeated first point would only add an edge of no length.
    if (contour.size() > 1 && contour.back() == contour.front()) contour.pop_back();
    // Fewer than three points enclose no area; such a contour is dropped without failing the
    // glyph.
    if (contour.size() >= 3) contours->push_back(std::move(contour));
    at = end;
  }
  return true;
}

bool ReadGlyph(void* dc, unsigned long code, double tolerance, Glyph* glyph) {
  // The fraction comes first in each number, so {0, 1} is 1.0.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const UINT format = GGO_NATIVE | GGO_UNHINTED;
  // The first call asks for the size alone but fills the metrics too, which is all a blank needs.
  const DWORD size = GetGlyphOutlineA(dc, UINT(code), format, &glyph->metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR) return false;
  if (size == 0) return true;  // a blank such as the space: metrics only
  std::vector<unsigned char> buffer(size);
  if (GetGlyphOutlineA(dc, UINT(code), format, &glyph->metrics, size, buffer.data(), &identity) == GDI_ERROR)
    return false;
  return ParseOutline(buffer, tolerance, &glyph->contours);
}

// ---- bitmaps ----

struct Bitmap {
  int width = 0, height = 0;
  // The lower left pixel relative to the glyph's origin; bottom is negative for a descender.
  int left = 0, bottom = 0;
  std::vector<GLubyte> bits;  // rows bottom first, one bit per pixel, most significant bit leftmost
};

// Pixels whose centres the outline covers under the non-zero rule.
Bitmap Rasterize(const std::vector<Contour>& contours) {
  Bitmap image;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const Contour& c : contours)
    for (const Point& p : c) {
      minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    }
  // Must come before the rounding below, as the bounds still hold their 1e300 start values here.
  if (contours.empty()) return image;
  image.left = int(std::floor(minX));
  image.bottom = int(std::floor(minY));
  // An outline with no extent on a whole coordinate would give 0, so one pixel is kept.
  image.width = std::max(1, int(std::ceil(maxX)) - image.left);
  image.height = std::max(1, int(std::ceil(maxY)) - image.bottom);
  // Rows are padded to whole bytes only: 9 pixels take 2 bytes. UseFontBitmaps sets an unpack
  // alignment of 1 to match.
  const int rowBytes = (image.width + 7) / 8;
  image.bits.assign(size_t(rowBytes) * size_t(image.height), 0);
  std::vector<std::pair<double, int>> crossings;
  for (int row = 0; row < image.height; ++row) {
    const double y = image.bottom + row + 0.5;
    crossings.clear();
    for (const Contour& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        // An end exactly on the scan line counts as below it, so a vertex where the outline passes
        // through is counted once. Level edges are skipped, which also keeps the division below
        // from dividing by zero.
        if ((a[1] <= y) == (b[1] <= y)) continue;
        const double x = a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        crossings.push_back({x, b[1] > a[1] ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      // After adding crossing i the sum is the winding number of the span up to crossing i + 1,
      // which is why the crossings must be sorted.
      winding += crossings[i].second;
      if (winding == 0) continue;
      for (int px = 0; px < image.width; ++px) {
        const double x = image.left + px + 0.5;
        // With left 0 and crossings at 1.2 and 3.7, the centres 1.5, 2.5 and 3.5 fall inside, so
        // pixels 1 to 3 are set and the byte becomes 0x70.
        if (x >= crossings[i].first && x < crossings[i + 1].first)
          image.bits[size_t(row) * size_t(rowBytes) + size_t(px / 8)] |= GLubyte(0x80 >> (px % 8));
      }
    }
  }
  return image;
}

// ---- outlines ----

// The tessellator's output goes straight into the list being compiled. Vertices must stay in place
// until the polygon ends, hence the deque.
struct Tessellation {
  std::deque<std::array<GLdouble, 3>> vertices;
};

// Called where contours cross and the tessellator needs a new vertex. The weights are ignored
// because a vertex carries nothing but its position. The new vertex joins the polygon's own, so it
// lives until the polygon ends.
void GLAPIENTRY Combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  auto* t = static_cast<Tessellation*>(data);
  t->vertices.push_back({coords[0], coords[1], coords[2]});
  *out = t->vertices.back().data();
}

void GLAPIENTRY Vertex(void* vertex) { glVertex3dv(static_cast<const GLdouble*>(vertex)); }
void GLAPIENTRY BeginPrimitive(GLenum mode) { glBegin(mode); }
void GLAPIENTRY EndPrimitive() { glEnd(); }

bool FillFace(GLUtesselator* tess, const std::vector<Contour>& contours, double scale, double z, double normalZ) {
  Tessellation data;
  glNormal3d(0, 0, normalZ);
  // Gives the tessellator the plane, so it need not work one out, and the side the triangles face:
  // the back face passes -1 and winds the other way.
  gluTessNormal(tess, 0, 0, normalZ);
  gluTessBeginPolygon(tess, &data);
  for (const Contour& c : contours) {
    gluTessBeginContour(tess);
    for (const Point& p : c) {
      data.vertices.push_back({p[0] * scale, p[1] * scale, z});
      // The first pointer is the position to tessellate, the second is what the Vertex callback
      // gets back.
      gluTessVertex(tess, data.vertices.back().data(), data.vertices.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  return true;
}

void Sides(const std::vector<Contour>& contours, double scale, double depth) {
  for (const Contour& c : contours) {
    glBegin(GL_QUAD_STRIP);
    // Runs one step past the last point, so the strip returns to its first edge and closes.
    for (size_t i = 0; i <= c.size(); ++i) {
      const Point& a = c[i % c.size()];
      const Point& b = c[(i + 1) % c.size()];
      const double dx = b[0] - a[0], dy = b[1] - a[1], length = Norm(dx, dy);
      if (length > 0) glNormal3d(dy / length, -dx / length, 0);
      glVertex3d(a[0] * scale, a[1] * scale, 0);
      glVertex3d(a[0] * scale, a[1] * scale, -depth);
    }
    glEnd();
  }
}

void Loops(const std::vector<Contour>& contours, double scale, double z) {
  for (const Contour& c : contours) {
    glBegin(GL_LINE_LOOP);
    for (const Point& p : c) glVertex3d(p[0] * scale, p[1] * scale, z);
    glEnd();
  }
}

void OutlineList(GLUtesselator* tess, const Glyph& glyph, double scale, double extrusion, int format) {
  if (format == WGL_FONT_POLYGONS) {
    FillFace(tess, glyph.contours, scale, 0, 1);
    if (extrusion != 0) {
      FillFace(tess, glyph.contours, scale, -extrusion, -1);
      Sides(glyph.contours, scale, extrusion);
    }
  } else {
    Loops(glyph.contours, scale, 0);
    if (extrusion != 0) {
      Loops(glyph.contours, scale, -extrusion);
      glBegin(GL_LINES);
      for (const Contour& c : glyph.contours)
        for (const Point& p : c) {
          glVertex3d(p[0] * scale, p[1] * scale, 0);
          glVertex3d(p[0] * scale, p[1] * scale, -extrusion);
        }
      glEnd();
    }
  }
  // Comes last and is not undone, so lists called in a row set their glyphs side by side. A blank
  // glyph's list moves by its advance and draws nothing.
  glTranslated(glyph.metrics.gmCellIncX * scale, glyph.metrics.gmCellIncY * scale, 0);
}

// Pixels per em of the font selected into the context; 0 for a context without one.
double EmPixels(void* dc) {
  TEXTMETRICA tm;
  if (!GetTextMetricsA(dc, &tm)) return 0;
  // A height of 19 with an internal leading of 3 gives 16 pixels per em.
  return double(tm.tmHeight - tm.tmInternalLeading);
}

struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

}  // namespace

bool UseFontBitmaps(void* dc, unsigned long first, unsigned long count, unsigned long listBase) {
  // The size itself is not used here; this only turns away a context without a usable font.
  if (EmPixels(dc) <= 0) return false;
  // glBitmap reads the client image while the list is compiled: tightly packed rows.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  bool ok = true;
  for (unsigned long i = 0; i < count && ok; ++i) {
    Glyph glyph{};
    // Curves may stray a quarter of a pixel, as the outline is sampled at pixel centres only.
    ok = ReadGlyph(dc, first + i, 0.25, &glyph);
    // Leaves the loop instead of returning, so the client state pushed above is still popped.
    if (!ok) break;
    const Bitmap image = Rasterize(glyph.contours);
    // An empty image still needs an address: some drivers drop a bitmap without one, advance and all.
    static const GLubyte kBlank = 0;
    glNewList(GLuint(listBase + i), GL_COMPILE);
    // The origin is subtracted from the raster position, hence the negated offsets: left = 2
    // starts the image two pixels to the right.
    glBitmap(image.width, image.height, GLfloat(-image.left), GLfloat(-image.bottom), glyph.metrics.gmCellIncX,
             glyph.metrics.gmCellIncY, image.bits.empty() ? &kBlank : image.bits.data());
    glEndList();
  }
  glPopClientAttrib();
  return ok;
}

bool UseFontOutlines(void* dc, unsigned long first, unsigned long count, unsigned long listBase, float deviation,
                     float extrusion, int format, _GLYPHMETRICSFLOAT* metrics) {
  if (deviation < 0 || (format != WGL_FONT_LINES && format != WGL_FONT_POLYGONS)) return false;
  const double em = EmPixels(dc);
  if (em <= 0) return false;
  // Outlines arrive in pixels: at 20 pixels per em, an advance of 10 becomes 0.5.
  const double scale = 1.0 / em;
  // Back from em units to the pixels that the flattening works in: the default at 20 pixels per em
  // is 0.04 pixel.
  const double tolerance = (deviation > 0 ? double(deviation) : 0.002) * em;
  std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
  if (!tess) return false;
  using Callback = void(GLAPIENTRY*)();
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessCallback(tess.get(), GLU_TESS_BEGIN, reinterpret_cast<Callback>(&BeginPrimitive));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX, reinterpret_cast<Callback>(&Vertex));
  gluTessCallback(tess.get(), GLU_TESS_END, reinterpret_cast<Callback>(&EndPrimitive));
  // The _DATA form also passes the pointer given to gluTessBeginPolygon, which Combine needs to
  // store its vertex.
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Combine));
  for (unsigned long i = 0; i < count; ++i) {
    Glyph glyph{};
    // The tessellator is freed by its owner on this early return too; metrics records already
    // written stay.
    if (!ReadGlyph(dc, first + i, tolerance, &glyph)) return false;
    glNewList(GLuint(listBase + i), GL_COMPILE);
    OutlineList(tess.get(), glyph, scale, extrusion, format);
    glEndList();
    if (!metrics) continue;
    const GLYPHMETRICS& m = glyph.metrics;
    metrics[i] = {float(m.gmBlackBoxX * scale), float(m.gmBlackBoxY * scale),
                  {float(m.gmptGlyphOrigin.x * scale), float(m.gmptGlyphOrigin.y * scale)},
                  float(m.gmCellIncX * scale), float(m.gmCellIncY * scale)};
  }
  return true;
}

}  // namespace kesto::render
