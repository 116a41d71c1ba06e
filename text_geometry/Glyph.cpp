/*
 * Turns a character outline into a front face of index polygons. ConstructGlyph holds the
 * process-wide mutex around FromTTGlyph, which has the base class build the contours and then runs
 * CreateFacePolygons. That method feeds the contours to GLU, whose callbacks gather indices in the
 * thread-local t_tess and add each finished polygon to m_facePolygons. The callbacks receive no
 * user pointer, so t_tess.glyph has to be set before tessellation begins and is cleared once it
 * ends.
 */
#include "text_geometry/Glyph.h"

#include <GL/glu.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Sync.h"
#include "text_geometry/GeometryError.h"

namespace {

// Glyph construction is serialised by one process-wide recursive mutex, made on first use.
kesto::HANDLE GlyphConstructionMutex() {
  static std::once_flag once;
  static kesto::HANDLE mutex = nullptr;
  std::call_once(once, [] { mutex = kesto::CreateMutexA(nullptr, FALSE, nullptr); });
  return mutex;
}

// What the tessellator callbacks work on during one CreateFacePolygons. Kept per thread so that a
// caller who skips the lock still cannot corrupt another thread's tessellation.
struct TessellationState {
  CGlyph* glyph = nullptr;
  VertexIndexPolygon polygon;
  // GLU is given addresses into this buffer as vertex data, so it must neither move nor be freed
  // before the polygon has ended.
  std::unique_ptr<uint16_t[]> pool;
  int poolFill = 0;
  int poolCapacity = 0;
  unsigned lastError = 0;
};

thread_local TessellationState t_tess;

using Callback = void (*)();

}  // namespace

CGlyph::CGlyph(uint32_t outlineDataSize, const GLYPHMETRICS& metrics)
    : m_dataSize(outlineDataSize), m_metrics(metrics) {}

CGlyph::CGlyph(const CGlyph& other)
    : TTPolyGlyph(other),
      m_dataSize(other.m_dataSize),
      m_facePolygons(other.m_facePolygons),
      m_glyphFlags(other.m_glyphFlags),
      m_metrics(other.m_metrics) {}

CGlyph& CGlyph::operator=(const CGlyph& other) {
  if (this == &other) return *this;
  TTPolyGlyph::operator=(other);
  m_dataSize = other.m_dataSize;
  m_facePolygons = other.m_facePolygons;
  m_glyphFlags = other.m_glyphFlags;
  m_metrics = other.m_metrics;
  return *this;
}

int CGlyph::ConstructGlyph(const TTGlyph& outline, float size) {
  kesto::HANDLE mutex = GlyphConstructionMutex();
  DWORD wait = kesto::WaitForSingleObject(mutex, INFINITE);
  // An abandoned wait also grants ownership, so construction goes on and the mutex is released;
  // any other outcome returns without owning it.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return 0;
  int result = 0;
  // Tested under the lock, so two threads building the same glyph through this method cannot both
  // run the construction.
  if (!IsDefined()) result = FromTTGlyph(outline, size);
  kesto::ReleaseMutex(mutex);
  return result;
}

int CGlyph::FromTTGlyph(const TTGlyph& outline, float size) {
  TTPolyGlyph::FromTTGlyph(outline, size);
  if (!IsDefined()) return 0;
  if (CreateFacePolygons()) return 1;
  // A glyph without vertices (a space) has nothing to tessellate; anything else lost its faces.
  if (GetSize() == 0) return 1;
  return 0;
}

int CGlyph::CreateFacePolygons() {
  m_facePolygons.RemoveAll();
  if (m_contours.GetSize() == 0) return 0;
  int n = 0;
  for (int c = 0; c < m_contours.GetSize(); ++c) n += m_contours.ElementAt(c).GetVertexCount();
  if (n == 0) return 0;
  if (GetSize() > VertexIndexArray::kMaximumIndex) {
    ReportGeometryError("the glyph has " + std::to_string(GetSize()) +
                        " outline vertices, more than a 16-bit index can reach");
    return 0;
  }

  std::unique_ptr<double[]> coords(new double[size_t(n) * 3]);
  TessellationState& s = t_tess;
  // The first n slots hold the contour vertices and the other n are room for vertices made at
  // crossings: 40 outline vertices give 80 slots, with poolFill starting at 40.
  s.pool.reset(new uint16_t[size_t(n) * 2]);
  s.poolFill = n;
  s.poolCapacity = 2 * n;
  int slot = 0;
  for (int c = 0; c < m_contours.GetSize(); ++c) {
    const TTPolyContour& contour = m_contours.ElementAt(c);
    for (int j = 0; j < contour.GetVertexCount(); ++j, ++slot) {
      CSVector p = contour.GetVertexOutlinePoint(j);
      coords[slot * 3 + 0] = p.x;
      coords[slot * 3 + 1] = p.y;
      coords[slot * 3 + 2] = p.z;
      s.pool[slot] = uint16_t(contour.GetFirstVertexIndex() + j);
    }
  }
  s.glyph = this;
  s.polygon.RemoveAll();
  s.lastError = 0;

  GLUtesselator* tess = gluNewTess();
  if (!tess) {
    s.glyph = nullptr;
    s.pool.reset();
    ReportGeometryError("the polygon tessellator could not be created");
    return 0;
  }
  // Overlapping contours of the same direction add up to 2 and stay filled, while a hole running
  // the other way brings the sum to 0 and stays empty.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&CGlyph::TessBeginCallback));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&CGlyph::TessVertexCallback));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(&CGlyph::TessEndCallback));
  gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<Callback>(&CGlyph::TessErrorCallback));
  // Without this callback GLU reports an error when contours cross.
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<Callback>(&CGlyph::TessCombineCallback));

  gluBeginPolygon(tess);
  slot = 0;
  for (int c = 0; c < m_contours.GetSize(); ++c) {
    const TTPolyContour& contour = m_contours.ElementAt(c);
    for (int j = 0; j < contour.GetVertexCount(); ++j, ++slot)
      gluTessVertex(tess, &coords[slot * 3], &s.pool[slot]);
    if (c + 1 < m_contours.GetSize()) gluNextContour(tess, GLU_UNKNOWN);
  }
  gluEndPolygon(tess);
  gluDeleteTess(tess);

  s.pool.reset();
  s.glyph = nullptr;
  s.polygon.RemoveAll();
  if (s.lastError) {
    const GLubyte* text = gluErrorString(s.lastError);
    ReportGeometryError(std::string("the glyph face could not be tessellated: ") +
                        (text ? reinterpret_cast<const char*>(text) : std::to_string(s.lastError)));
    s.lastError = 0;
    // Polygons delivered before the error are dropped, so a failed face is empty rather than
    // partial.
    m_facePolygons.RemoveAll();
    return 0;
  }
  return 1;
}

// Takes the winding from the first tested triangle whose normal has a nonzero z, passing over
// degenerate ones. For (0,0), (1,0), (0,1) the product (p0 - p1) x (p2 - p1) has z = -1, so a
// counterclockwise polygon leaves the flag clear; with nothing but degenerate triangles it is
// cleared too.
int CGlyph::AddTessellationPolygon() {
  VertexIndexPolygon& polygon = t_tess.polygon;
  const int n = polygon.GetSize();
  auto point = [&](int k) { return CSVector(ElementAt(polygon[k]).GetPoint()); };
  auto normalZ = [&](int a, int b, int c) {
    CSVector p0 = point(a), p1 = point(b), p2 = point(c);
    return (p0 - p1).Cross(p2 - p1).z;
  };
  float z = 0;
  switch (polygon.GetType()) {
    case GL_TRIANGLE_FAN:
      for (int k = 0; k + 2 < n && z == 0; ++k) z = normalZ(0, k + 1, k + 2);
      break;
    case GL_TRIANGLE_STRIP: {
      int end = (n % 2 == 0) ? n - 1 : n;  // a strip of even length skips its last triangle
      // Odd triangles of a strip run the other way, so their first two corners are swapped before
      // the test.
      for (int k = 0; k + 2 < end && z == 0; ++k) z = (k % 2 == 0) ? normalZ(k, k + 1, k + 2) : normalZ(k + 1, k, k + 2);
      break;
    }
    default:
      for (int k = 0; k + 2 < n && z == 0; k += 3) z = normalZ(k, k + 1, k + 2);
      break;
  }
  if (z > 0)
    polygon.SetClockwiseWinding();
  else
    polygon.ClearClockwiseWinding();
  m_facePolygons.Add(polygon);
  return 1;
}

void CGlyph::TessBeginCallback(unsigned type) {
  t_tess.polygon.RemoveAll();
  t_tess.polygon.SetType(type);
}

void CGlyph::TessVertexCallback(void* data) {
  if (data) t_tess.polygon.Add(*static_cast<uint16_t*>(data));
}

void CGlyph::TessEndCallback() {
  if (t_tess.glyph) t_tess.glyph->AddTessellationPolygon();
}

void CGlyph::TessErrorCallback(unsigned error) { t_tess.lastError = error; }

// Adds the crossing to the glyph's own vertices and gives GLU a pool slot holding its index. The
// result stays null, declining the vertex, when the slots or the 16-bit index range are used up.
void CGlyph::TessCombineCallback(double coords[3], void*[4], float[4], void** outData) {
  TessellationState& s = t_tess;
  *outData = nullptr;
  if (!s.glyph || s.poolFill >= s.poolCapacity) return;
  int index = s.glyph->GetSize();
  if (index > VertexIndexArray::kMaximumIndex) return;
  Vertex v;
  v.SetPoint(CVector(coords[0], coords[1], coords[2]));
  s.glyph->Add(v);
  s.pool[s.poolFill] = uint16_t(index);
  *outData = &s.pool[s.poolFill];
  ++s.poolFill;
}
