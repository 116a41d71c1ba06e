/*
 * Turns one character of a font into an extruded triangle mesh, and copies, stores and dumps the
 * result. ConstructMesh leads the work: ConstructGlyph fetches the outline from the font, the
 * advance width is calculated, then the face triangles and the corner and edge triangles are added
 * through the shared hash tables. Positions and normals have 16-bit indices, and a builder that
 * runs out sets m_indexOverflow instead of stopping the others. ConstructMesh looks at that flag
 * at the end and puts the former mesh back if it is set.
 */
#include "text_geometry/CharacterObject.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/GlyphOutline.h"
#include "platform/Prompt.h"
#include "text_geometry/GeometryError.h"

namespace {

constexpr const char* kGlyphErrorText = "Glyph Construction Error:  \n\nCharacter Number: %d  \nFont Name: %s  ";
constexpr const char* kGlyphErrorCaption = "Kelpa";

// Says why a character could not be built: in the log always, and to the operator through the
// prompt layer, which never holds up a render thread.
void ReportGlyphError(unsigned code, const std::string& fontName) {
  char text[512];
  // snprintf cuts the message to the buffer, so a very long font name is shortened and not written
  // past its end.
  std::snprintf(text, sizeof(text), kGlyphErrorText, int(code), fontName.c_str());
  ReportGeometryError(text);
  kesto::AskUser(text, kGlyphErrorCaption, kesto::MB_OK | kesto::MB_ICONWARNING);
}

unsigned CharacterCode(const std::string& name, bool unicode) {
  if (name.empty()) return 0;
  unsigned s0 = static_cast<unsigned char>(name[0]);
  if (name.size() == 1) return unicode ? 256 * s0 : s0;
  unsigned s1 = static_cast<unsigned char>(name[1]);
  // A Unicode name holds the low byte first: bytes 0x42 0x04 give 0x0442. Otherwise the lead byte
  // comes first: 0x82 0xA0 gives 0x82A0.
  return unicode ? s0 + 256 * s1 : 256 * s0 + s1;
}

MAT2 Identity() {
  MAT2 m;
  // value is the whole part of a FIXED number, so this is 1.0.
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

float Sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace

CCharacterObject::CCharacterObject() {
  m_advanceWidth = 0;
  m_storedExtra = 0;
  m_extendFaceTextureToAll = false;
  for (int t = 0; t < 3; ++t) {
    MaterialProperties& m = m_materials[t];
    InitMaterial(&m);
    for (int c = 0; c < 3; ++c) {
      // Material t lights only its own colour channel, so the three defaults are red, green and
      // blue, with alpha 1.
      bool own = c == t;
      m.ambient[c] = own ? 0.2f : 0;
      m.diffuse[c] = own ? 0.5f : 0;
      m.specular[c] = own ? 1.0f : 0;
      m.emission[c] = 0;
    }
    m.ambient[3] = m.diffuse[3] = m.specular[3] = m.emission[3] = 1.0f;
  }
}

CCharacterObject::CCharacterObject(const CCharacterObject& other) : CTextObject(other) { Copy(other); }

CCharacterObject& CCharacterObject::operator=(const CCharacterObject& other) {
  if (this == &other) return *this;
  CTextObject::operator=(other);
  Copy(other);
  return *this;
}

const kesto::ArchiveClass& CCharacterObject::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CCharacterObject", kSchema, &CCharacterObject::CreateObject,
                                       &CTextObject::RuntimeClass()};
  return cls;
}

// Copies only the fields this class adds. The callers have the base class copy its part first.
void CCharacterObject::Copy(const CCharacterObject& other) {
  m_advanceWidth = other.m_advanceWidth;
  m_storedExtra = other.m_storedExtra;
}

// Takes over the general text settings of another object; the advance width and the stored extra
// value stay as they are.
void CCharacterObject::CopyTextObject(const CTextObject& other) {
  CTextObject::Copy(other);
  m_scale = other.GetScale();
}

// The extents belong to the old mesh once a new one is built, so the flag is cleared before they
// are calculated again. After a failed build both stay untouched.
int CCharacterObject::ConstructObjectGeometry() {
  int result = ConstructMesh();
  if (result) {
    ClearBoundsCalculated();
    CalculateExtents();
  }
  return result;
}

int CCharacterObject::ConstructMesh() {
  // Fetched before anything is changed, so a missing font or a failed outline leaves the present
  // mesh alone.
  std::unique_ptr<CGlyph> glyph(ConstructGlyph());
  if (!glyph) return 0;
  const ExtrusionData parameters = GetExtrusionData();

  // Kept so that a construction that runs out of 16-bit indices leaves the previous mesh in place.
  const float oldAdvance = m_advanceWidth;
  CSVectorArray oldVertices(m_vertices), oldNormals(m_normals);
  CMeshTriangleArray oldTriangles(m_triangles);
  _plist* oldList = m_polygonList;
  // Detached so that the new list grows apart from the old one, which is needed whole if the build
  // is undone.
  m_polygonList = nullptr;

  CalculateAdvanceWidth(glyph.get(), parameters);
  InitializeHashTables();
  // Must be reset before the builders run: they set the flag and do not clear it.
  m_indexOverflow = false;
  InitializeMeshArrays(glyph.get());
  ConstructFaceTriangles(glyph.get(), parameters);
  ConstructCornerAndEdgeTriangles(glyph.get(), parameters);
  DestroyHashTables();
  glyph.reset();

  // The builders' return values are not looked at; this flag decides. On this path
  // ClearGeometryInvalid is not reached.
  if (m_indexOverflow) {
    ReportGeometryError("the character \"" + m_name + "\" needs more positions or normals than a 16-bit index can reach");
    DestroyPolygonList();
    m_polygonList = oldList;
    m_vertices = oldVertices;
    m_normals = oldNormals;
    m_triangles = oldTriangles;
    m_advanceWidth = oldAdvance;
    return 0;
  }
  // The old list is freed only now that the new mesh is accepted.
  rcDestroyPolygonList(oldList);
  ClearGeometryInvalid();
  return 1;
}

// Returns a new glyph that the caller owns, or null. The checks that can fail early come before
// the device context is created, so their returns have nothing to release.
CGlyph* CCharacterObject::ConstructGlyph() {
  if (!m_fontData) return nullptr;
  std::unique_ptr<CFont> font(m_fontData->CreateConstructionFont());
  if (!font) return nullptr;
  const unsigned em = m_fontData->GetEMSquare();
  if (em == 0) {
    ReportGeometryError(std::string("the font \"") + m_fontData->GetName() + "\" has no em square");
    return nullptr;
  }

  kesto::HDC dc = kesto::CreateCompatibleDC(nullptr);
  kesto::HGDIOBJ previous = kesto::SelectObject(dc, font->GetSafeHandle());
  unsigned code = CharacterCode(m_name, m_unicode);
  UINT format = GGO_NATIVE;
  // From 256 up the code no longer fits the single-byte outline call, so it is exchanged for the
  // font's glyph index and the format says so. If the lookup returns 0, the character code is
  // kept.
  if (m_unicode && code >= 256) {
    WCHAR unit = WCHAR(code);
    WCHAR glyphIndex = 0;
    kesto::GCP_RESULTSW results;
    results.lpGlyphs = &glyphIndex;
    results.nGlyphs = 1;
    if (kesto::GetCharacterPlacementW(dc, &unit, 1, 0, &results, 0)) {
      code = glyphIndex;
      format |= kesto::GGO_GLYPH_INDEX;
    }
  }

  const MAT2 identity = Identity();
  GLYPHMETRICS metrics;
  CGlyph* glyph = nullptr;
  // The first call, without a buffer, asks for the size; the second fetches the data. A size of 0,
  // as for a blank, is no error: the glyph is still made with its metrics, so it can have an
  // advance width.
  DWORD size = kesto::GetGlyphOutlineA(dc, code, format, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR) {
    ReportGlyphError(code, m_fontData->GetName());
  } else {
    std::vector<uint8_t> buffer(size);
    DWORD got = size ? kesto::GetGlyphOutlineA(dc, code, format, &metrics, size, buffer.data(), &identity) : 0;
    if (got == GDI_ERROR) {
      ReportGlyphError(code, m_fontData->GetName());
    } else {
      glyph = new CGlyph(size, metrics);
      TTGlyph outline;
      outline.FromGlyphOutline(buffer.data(), got, m_curveSmoothness);
      if (!glyph->ConstructGlyph(outline, float(em))) {
        delete glyph;
        glyph = nullptr;
      }
    }
  }

  // The font is deselected before it is destroyed at the end of the function, since GDI does not
  // delete a font that is still selected.
  if (previous) kesto::SelectObject(dc, previous);
  kesto::DeleteDC(dc);
  return glyph;
}

// Scales the font's advance to em units and adds the corner depth for both sides. With an advance
// of 1024, an em of 2048, a scale of 2 and a depth of 0.1 the width is 1.0, plus 0.4 if corners
// scale, or plus 0.2 if they do not.
int CCharacterObject::CalculateAdvanceWidth(CGlyph* glyph, const ExtrusionData& parameters) {
  if (!glyph) return 0;
  const int em = m_fontData ? int(m_fontData->GetEMSquare()) : 0;
  const float a = float(glyph->GetAdvanceWidth());
  const float sx = parameters.m_scale.x;
  m_advanceWidth = em ? a * sx / float(em) : 0;
  if (!ShouldSquareCorners()) {
    const float c = parameters.m_cornerDepth;
    // An unscaled depth still takes the sign of the scale, so mirrored text with a negative width
    // grows further negative.
    float k = parameters.ShouldScaleCorners() ? c * sx : (sx == 0 ? c : c * Sign(sx));
    m_advanceWidth += 2 * k;
  }
  return 1;
}

// The number of bands ConstructCornerAndEdgeTriangles lays per segment. A bevel gives 3 either
// way: two slopes and a wall, or a slope, a flat ring and a wall. Rounds take two bands per
// corner: 2 + 2 + 1 for both faces, 2 + 1 + 1 for one. The two must change together.
int CCharacterObject::BandsPerSegment(int style, int location) {
  switch (style) {
    case SquareCorners:
      return 1;
    case BevelCorners:
      return 3;
    default:
      return location == BothFaces ? 5 : 4;
  }
}

int CCharacterObject::InitializeMeshArrays(CGlyph* glyph) {
  if (!glyph) return 0;
  long faces = 0;
  const VertexIndexPolygonArray& polygons = glyph->GetFacePolygons();
  for (int i = 0; i < polygons.GetSize(); ++i) {
    const VertexIndexPolygon& p = polygons.ElementAt(i);
    const long n = p.GetSize();
    if (p.GetType() == GL_TRIANGLES)
      faces += n / 3;
    else if (p.GetType() == GL_TRIANGLE_FAN)
      faces += std::max(0L, n - 2);
    else if (p.GetType() == GL_TRIANGLE_STRIP)
      faces += std::max(0L, n - 2) + (n % 2 == 0 ? 1 : 0);
  }
  const long points = glyph->GetTotalPointCount();
  const long k = BandsPerSegment(m_cornerStyle, m_cornerLocation);
  // Each band makes two triangles per point, and the face triangles occur twice, front and back.
  // Neighbouring bands share a rail, hence k + 1 positions per point. These figures only size the
  // arrays.
  const long triangles = 2 * (k * points + faces);
  const long positions = (k + 1) * points;
  if (triangles > 0 && positions > 0) {
    // Never more than 16-bit indices can reach; the arrays grow past this only to refuse.
    const long cap = kMaximumIndexedVectors;
    m_triangles.SetMaxSize(int(std::min(triangles, 4 * cap)));
    m_vertices.SetMaxSize(int(std::min(positions, cap)));
    m_normals.SetMaxSize(int(std::min(2 * positions, cap)));
  }
  NewPolygonList();
  return 1;
}

// Gives the outline, bevel and round positions of a vertex in em units with the scale applied.
// Without its apply flag, bevelPoint or roundPoint is a bare offset and not a position, so callers
// that pass 0 must not read it.
int CCharacterObject::CalculateVertexPoints(const ExtrusionData& parameters, const Vertex* vertex,
                                            tagVERTEXPOINTS* points, int applyBevel, int applyRound, Vertex::Edges e) {
  const CSVector& scale = parameters.m_scale;
  // Only the sign of the scale, with 0 counted as positive. Corners that do not scale keep their
  // depth but are mirrored along with the text.
  const double sx = scale.x != 0 ? scale.x / std::fabs(scale.x) : 1.0;
  const double sy = scale.y != 0 ? scale.y / std::fabs(scale.y) : 1.0;
  const double cx = parameters.ShouldScaleCorners() ? scale.x : sx;
  const double cy = parameters.ShouldScaleCorners() ? scale.y : sy;
  const double em = m_fontData && m_fontData->GetEMSquare() ? double(m_fontData->GetEMSquare()) : 1.0;
  const double c = parameters.m_cornerDepth;

  CVector point = vertex->GetPoint();
  point = CVector(point.x / em, point.y / em, point.z / em);
  CVector bevel = vertex->GetBevelPoint(c, e);
  CVector round = m_cornerStyle == OuterRoundCorners ? vertex->GetOuterRoundPoint(c, e) : vertex->GetInnerRoundPoint(c, e);
  point.x *= scale.x;
  point.y *= scale.y;
  if (applyBevel) {
    bevel.x *= cx;
    bevel.y *= cy;
    // With x 1024, em 2048, scale -2 and a bevel offset of 0.1, the point is at -1.0 and the bevel
    // at -1.1, or at -1.2 if corners scale.
    bevel = bevel + point;
  }
  if (applyRound) {
    round.x *= cx;
    round.y *= cy;
    round = round + point;
  }
  points->point = point;
  points->bevelPoint = bevel;
  points->roundPoint = round;
  return 1;
}

// The triangle is taken by value so the plane constant can be filled in before it goes to both the
// array and the polygon list. The constant is d in n.p + d = 0: a front face at z 0.5 gets -0.5.
// The index check guards lookups in arrays an overflow left short.
int CCharacterObject::TrianglesAdd(CMeshTriangle triangle) {
  if (triangle.m_faceNormal < m_normals.GetSize() && triangle.m_vertices[0] < m_vertices.GetSize())
    triangle.m_planeConstant = -m_normals.ElementAt(triangle.m_faceNormal).Dot(m_vertices.ElementAt(triangle.m_vertices[0]));
  m_triangles.Add(triangle);
  rcAddPolygonToList(m_polygonList, triangle, m_vertices, m_normals);
  return 1;
}

int CCharacterObject::ConstructFaceVertex(unsigned short* index, const VertexIndexPolygon& polygon, int position,
                                          CGlyph* glyph, const ExtrusionData& parameters, float z) {
  const int number = polygon[position];
  // A bad point number sets the overflow flag too, so the whole mesh is given up; the index is
  // left unwritten.
  if (!glyph || number >= glyph->GetSize()) {
    m_indexOverflow = true;
    return 0;
  }
  tagVERTEXPOINTS points;
  CalculateVertexPoints(parameters, glyph->GetElement(number), &points, 0, 0, Vertex::BothEdges);
  int i = AddVertexHash(CSVector(float(points.point.x), float(points.point.y), z));
  if (i < 0) {
    m_indexOverflow = true;
    i = 0;
  }
  *index = uint16_t(i);
  return 1;
}

int CCharacterObject::ConstructFaceTriangles(CGlyph* glyph, const ExtrusionData& parameters) {
  if (!glyph) return 0;
  const VertexIndexPolygonArray& polygons = glyph->GetFacePolygons();
  // A blank character has no faces, which counts as success.
  if (polygons.GetSize() == 0) return 1;

  for (int pass = 0; pass < 2; ++pass) {
    const bool front = pass == 0;
    const float z = front ? parameters.m_frontFaceHeight : parameters.m_backFaceHeight;
    int normal = AddNormalHash(front ? CSVector(0, 0, 1) : CSVector(0, 0, -1));
    if (normal < 0) {
      m_indexOverflow = true;
      return 0;
    }
    CMeshTriangle record;
    record.m_type = TriangleFaces;
    record.m_drawMode = 2;
    record.m_faceNormal = uint16_t(normal);
    for (auto& n : record.m_vertexNormals) n = uint16_t(normal);

    auto emit = [&](const VertexIndexPolygon& p, int a, int b, int c) {
      CMeshTriangle t = record;
      ConstructFaceVertex(&t.m_vertices[0], p, a, glyph, parameters, z);
      ConstructFaceVertex(&t.m_vertices[1], p, b, glyph, parameters, z);
      ConstructFaceVertex(&t.m_vertices[2], p, c, glyph, parameters, z);
      // Each face is turned to face away from the solid: the front toward +z, the back toward -z.
      bool clockwise = p.IsClockwiseWinding() != 0;
      // Front polygons are reversed when clockwise, back polygons when counterclockwise, because
      // the same outline is seen from behind there.
      if (clockwise == front) t.ReverseDirection(1, 3);
      TrianglesAdd(t);
    };
    for (int i = 0; i < polygons.GetSize(); ++i) {
      const VertexIndexPolygon& p = polygons.ElementAt(i);
      const int n = p.GetSize();
      switch (p.GetType()) {
        case GL_TRIANGLES:
          for (int k = 0; k < n - 2; k += 3) emit(p, k, k + 1, k + 2);
          break;
        case GL_TRIANGLE_STRIP:
          for (int k = 0; k < n - 2; k += 2) {
            emit(p, k, k + 1, k + 2);
            // The second triangle of a pair swaps two corners, as neighbours in a strip alternate
            // in direction. Four points give (0,1,2) and (2,1,3); a fifth adds (2,3,4).
            if (k + 2 < n - 1) emit(p, k + 2, k + 1, k + 3);
          }
          break;
        case GL_TRIANGLE_FAN:
          for (int k = 0; k < n - 2; ++k) emit(p, 0, k + 1, k + 2);
          break;
        default:
          break;
      }
    }
    // Inside the pass loop, so the front and the back each end their own run.
    MarkLastTriangle(1);
  }
  return 1;
}

void CCharacterObject::MarkLastTriangle(int16_t mode) {
  if (m_triangles.GetSize() > 0) m_triangles.ElementAt(m_triangles.GetUpperBound()).m_drawMode = mode;
}

// The normals were already made along with the triangles, so only the flag is left to set.
int CCharacterObject::CalculateNormals() {
  SetNormalsCalculated();
  return 1;
}

int CCharacterObject::CalculateTriangles() {
  if (!AreNormalsCalculated()) CalculateNormals();
  // The indices are all checked before the first triangle is prepared, so a bad one leaves none
  // half done.
  for (int i = 0; i < m_triangles.GetSize(); ++i)
    if (!TriangleIndicesValid(m_triangles.ElementAt(i), i, true)) return 0;
  for (int i = 0; i < m_triangles.GetSize(); ++i) PrepareTriangle(m_triangles.ElementAt(i), false);
  return 1;
}

int CCharacterObject::DumpObjectToOBJFile(const char* path) {
  if (!path) return 0;
  FILE* file = std::fopen(path, "w+");
  if (!file) return 0;
  std::fputs("# ambientColor\t0.25 0.25 0.25\n", file);
  std::fputs("c 1.000000 0.000000 0.0\n", file);
  for (int i = 0; i < m_vertices.GetSize(); ++i) {
    const CSVector& v = m_vertices.ElementAt(i);
    std::fprintf(file, "v %f %f %f\n", double(v.x), double(v.y), double(v.z));
  }
  for (int i = 0; i < m_normals.GetSize(); ++i) {
    const CSVector& n = m_normals.ElementAt(i);
    std::fprintf(file, "vn %f %f %f\n", double(n.x), double(n.y), double(n.z));
  }
  for (int i = 0; i < m_triangles.GetSize(); ++i) {
    const CMeshTriangle& t = m_triangles.ElementAt(i);
    // OBJ counts from 1, so index 0 is written as 1. The empty middle field stands for the absent
    // texture coordinate.
    std::fprintf(file, "f %d//%d %d//%d %d//%d\n", t.m_vertices[0] + 1, t.m_vertexNormals[0] + 1, t.m_vertices[1] + 1,
                 t.m_vertexNormals[1] + 1, t.m_vertices[2] + 1, t.m_vertexNormals[2] + 1);
  }
  // Buffered output may fail only when it is flushed, so the result of fclose decides.
  bool ok = std::fclose(file) == 0;
  return ok ? 1 : 0;
}

// The order is schema, base class, advance width, extra value. DeserializeVersion1 reads in the
// same order, so a change here needs a new schema and a matching reader.
void CCharacterObject::Serialize(kesto::Archive& ar) {
  if (ar.IsStoring()) {
    if (!m_fontData)  // refused before anything is written
      throw kesto::ArchiveException(kesto::ArchiveException::generic, "a character is stored without a font");
    ar << DWORD(kSchema);
    CTextObject::Serialize(ar);
    ar << m_advanceWidth << DWORD(m_storedExtra);
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  ExpectSchema(schema, kSchema, "CCharacterObject");
  DeserializeVersion1(ar);
}

void CCharacterObject::DeserializeVersion1(kesto::Archive& ar) {
  CTextObject::Serialize(ar);
  DWORD extra = 0;
  ar >> m_advanceWidth >> extra;
  m_storedExtra = extra;
  // Without a saved mesh the geometry is built again from the settings just read, so this has to
  // come last.
  if (!ShouldSaveMesh()) ConstructMesh();
}
