/*
 * Holds the indexed geometry of a mesh and derives from it the normals, the per-triangle plane and
 * edge data, and the extents. Triangles refer to positions and normals by 16-bit index, which
 * limits both arrays and is why indices are checked before use. While a mesh is built,
 * InitializeHashTables comes first and the Add methods then share equal vectors.
 * CalculateTriangles runs CalculateNormals if needed, checks all triangles and then prepares each
 * one. CalculateExtents stands apart and also writes texture placement into the layer 0 materials.
 */
#include "text_geometry/MeshObject.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text_geometry/GeometryError.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

CSVector Zero() { return CSVector(0, 0, 0); }

// The axis of the largest magnitude; ties go to the later axis.
uint16_t DominantAxis(const CSVector& v) {
  return uint16_t(geometry_detail::MaximumIndex(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)));
}

std::string TriangleName(int index) { return index < 0 ? "the triangle" : "triangle " + std::to_string(index); }

}  // namespace

CMeshObject::CMeshObject() {
  m_reserved[0] = m_reserved[1] = Zero();
  m_extentMin = m_extentMax = Zero();
}

// Takes over the settings but no positions, normals, triangles or materials; CopyAll or CopyMesh
// brings the geometry. The extents start at zero until CalculateExtents runs.
CMeshObject::CMeshObject(const CMeshObject& other) : CNamedObject(other) {
  m_extentMin = m_extentMax = Zero();
  CopyLimited(other);
}

// As in the copy constructor only settings are copied, so the target keeps the geometry, materials
// and extents it already had.
CMeshObject& CMeshObject::operator=(const CMeshObject& other) {
  if (this == &other) return *this;
  CNamedObject::operator=(other);
  CopyLimited(other);
  return *this;
}

CMeshObject::~CMeshObject() {
  m_vertices.RemoveAll();
  m_normals.RemoveAll();
  m_triangles.RemoveAll();
  DestroyPolygonList();
  DestroyMaterialChains();
}

const kesto::ArchiveClass& CMeshObject::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CMeshObject", kSchema, &CMeshObject::CreateObject,
                                       &CNamedObject::RuntimeClass()};
  return cls;
}

// The pointer is cleared because NewPolygonList, InitializeHashTables and the destructor all come
// through here, and a stale one would be freed twice.
void CMeshObject::DestroyPolygonList() {
  rcDestroyPolygonList(m_polygonList);
  m_polygonList = nullptr;
}

MaterialProperties* CMeshObject::GetMaterial(int type) {
  return IsValidTriangleType(type) ? &m_materials[type] : nullptr;
}

// Does the work of CopyLimited and CopyMesh together. Materials, extents and the polygon list are
// not copied.
void CMeshObject::CopyAll(const CMeshObject& src) {
  m_reserved[0] = src.m_reserved[0];
  m_reserved[1] = src.m_reserved[1];
  m_flags = src.m_flags;
  m_normals = src.m_normals;
  m_smoothingAngle = src.m_smoothingAngle;
  m_triangles = src.m_triangles;
  m_vertices = src.m_vertices;
}

void CMeshObject::CopyLimited(const CMeshObject& src) {
  m_reserved[0] = src.m_reserved[0];
  m_reserved[1] = src.m_reserved[1];
  m_flags = src.m_flags;
  m_smoothingAngle = src.m_smoothingAngle;
}

void CMeshObject::CopyMesh(const CMeshObject& src) {
  m_normals = src.m_normals;
  m_triangles = src.m_triangles;
  m_vertices = src.m_vertices;
}

// Empties the mesh before creating the tables, so that lookups start with no earlier vectors.
// Materials stay.
void CMeshObject::InitializeHashTables() {
  m_vertices.RemoveAll();
  m_normals.RemoveAll();
  m_triangles.RemoveAll();
  DestroyPolygonList();
  m_vertices.CreateHashTable();
  m_normals.CreateHashTable();
}

void CMeshObject::NewPolygonList() {
  DestroyPolygonList();
  m_polygonList = new rcPolygon;
}

void CMeshObject::DestroyHashTables() {
  m_vertices.DestroyHashTable();
  m_normals.DestroyHashTable();
}

namespace {

// Returns the index of an equal vector if there is one, otherwise appends v. The search comes
// before the limit check, so a full array still serves vectors it already holds; only a new one
// gives -1.
int AddIndexed(CSVectorArray& array, const CSVector& v, const char* what) {
  int found = array.FindHash(v);
  if (found >= 0) return found;
  if (array.GetSize() >= CMeshObject::kMaximumIndexedVectors) {
    ReportGeometryError(std::string("the mesh already holds ") + std::to_string(array.GetSize()) + " " + what +
                        ", as many as a 16-bit index can reach");
    return -1;
  }
  return array.AddHash(v);
}

}  // namespace

int CMeshObject::AddVertexHash(const CSVector& v) { return AddIndexed(m_vertices, v, "positions"); }

int CMeshObject::AddNormalHash(const CSVector& v) { return AddIndexed(m_normals, v, "normals"); }

// Reports the first bad index and returns false. The face normal is checked only on request,
// because it has no valid value until the normals are calculated. Vertex normal indices are not
// checked here.
bool CMeshObject::TriangleIndicesValid(const CMeshTriangle& tri, int index, bool needFaceNormal) const {
  for (uint16_t v : tri.m_vertices) {
    if (v >= m_vertices.GetSize()) {
      ReportGeometryError(TriangleName(index) + " refers to position " + std::to_string(v) +
                          " of " + std::to_string(m_vertices.GetSize()));
      return false;
    }
  }
  if (needFaceNormal && tri.m_faceNormal >= m_normals.GetSize()) {
    ReportGeometryError(TriangleName(index) + " refers to normal " +
                        std::to_string(tri.m_faceNormal) + " of " + std::to_string(m_normals.GetSize()));
    return false;
  }
  return true;
}

// All or nothing: one index out of range sets every requested pointer to null and returns 0.
// Outputs the caller does not want may be null.
int CMeshObject::GetTriangleVerticies(const CMeshTriangle& tri, CSVector** a, CSVector** b, CSVector** c) {
  CSVector** out[3] = {a, b, c};
  bool valid = true;
  for (uint16_t v : tri.m_vertices) valid = valid && v < m_vertices.GetSize();
  for (int k = 0; k < 3; ++k)
    if (out[k]) *out[k] = valid ? m_vertices.GetElement(tri.m_vertices[k]) : nullptr;
  return valid ? 1 : 0;
}

int CMeshObject::GetTriangleVertexNormals(const CMeshTriangle& tri, CSVector** a, CSVector** b, CSVector** c) {
  CSVector** out[3] = {a, b, c};
  bool valid = true;
  for (uint16_t n : tri.m_vertexNormals) valid = valid && n < m_normals.GetSize();
  for (int k = 0; k < 3; ++k)
    if (out[k]) *out[k] = valid ? m_normals.GetElement(tri.m_vertexNormals[k]) : nullptr;
  return valid ? 1 : 0;
}

int CMeshObject::GetTriangleFaceNormal(const CMeshTriangle& tri, CSVector** n) {
  bool valid = tri.m_faceNormal < m_normals.GetSize();
  if (n) *n = valid ? m_normals.GetElement(tri.m_faceNormal) : nullptr;
  return valid ? 1 : 0;
}

// Adds the normal to the shared array and returns its index, without storing it in the triangle.
// The result is -1 for a bad position index or a full normal array.
int CMeshObject::CalculateTriangleFaceNormal(const CMeshTriangle& tri) {
  if (!TriangleIndicesValid(tri, -1, false)) return -1;
  const CSVector& a = m_vertices.ElementAt(tri.m_vertices[0]);
  const CSVector& b = m_vertices.ElementAt(tri.m_vertices[1]);
  const CSVector& c = m_vertices.ElementAt(tri.m_vertices[2]);
  CSVector n = (c - b).Cross(a - b);
  n.Normalize();
  return AddNormalHash(n);
}

// Repairs instead of rejecting: with 4 positions, an index of 9 becomes 0. The result is 0 only
// for a mesh without triangles and does not tell whether anything was changed.
int CMeshObject::ValidateFaces() {
  int count = m_triangles.GetSize();
  if (count == 0) return 0;
  int positions = m_vertices.GetSize();
  for (int i = 0; i < count; ++i)
    for (uint16_t& v : m_triangles.ElementAt(i).m_vertices)
      if (v >= positions) v = 0;
  return 1;
}

// Rebuilds the whole normal array: first one face normal per triangle, then one smoothed normal
// per position. With 2 triangles and 4 positions there are 6 entries, and position 3 uses entry 5.
// All checks come before the first write, so a failure leaves existing normals alone.
int CMeshObject::CalculateNormals() {
  const int triangles = m_triangles.GetSize();
  const int positions = m_vertices.GetSize();
  if (triangles + positions == 0) {
    m_normals.RemoveAll();
    return 0;
  }
  // Face normals and smoothed vertex normals share one 16-bit index space.
  if (triangles + positions > kMaximumIndexedVectors) {
    ReportGeometryError(std::to_string(triangles) + " triangles and " + std::to_string(positions) +
                        " positions need more normals than a 16-bit index can reach (65535)");
    return 0;
  }
  for (int i = 0; i < triangles; ++i)
    if (!TriangleIndicesValid(m_triangles.ElementAt(i), i, false)) return 0;

  m_normals.DestroyHashTable();  // every entry is rewritten below
  m_normals.SetSize(triangles + positions);

  std::vector<CSVector> faces(triangles);
  for (int i = 0; i < triangles; ++i) {
    CMeshTriangle& tri = m_triangles.ElementAt(i);
    const CSVector& a = m_vertices.ElementAt(tri.m_vertices[0]);
    const CSVector& b = m_vertices.ElementAt(tri.m_vertices[1]);
    const CSVector& c = m_vertices.ElementAt(tri.m_vertices[2]);
    CSVector n = (c - a).Cross(b - a);
    n.Normalize();
    faces[i] = n;
    m_normals[i] = n;
    tri.m_faceNormal = uint16_t(i);
  }

  // The mean face normal at each position decides which corners are smoothed.
  std::vector<CSVector> average(positions, Zero());
  std::vector<int> counts(positions, 0);
  for (int i = 0; i < triangles; ++i) {
    for (uint16_t v : m_triangles.ElementAt(i).m_vertices) {
      average[v] += faces[i];
      ++counts[v];
    }
  }
  for (int v = 0; v < positions; ++v) {
    if (counts[v] == 0) continue;
    average[v] /= float(counts[v]);
    average[v].Normalize();
    // The counter is used again below, this time for only those corners that are smoothed.
    counts[v] = 0;
  }
  for (int v = 0; v < positions; ++v) m_normals[triangles + v] = Zero();

  const double threshold = double(m_smoothingAngle) * kPi / 180.0;
  for (int i = 0; i < triangles; ++i) {
    CMeshTriangle& tri = m_triangles.ElementAt(i);
    for (int k = 0; k < 3; ++k) {
      uint16_t v = tri.m_vertices[k];
      // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN
      // and the corner would wrongly stay flat.
      double dot = std::clamp(double(average[v].Dot(faces[i])), -1.0, 1.0);
      // A corner is smoothed when its face lies within the smoothing angle of the mean normal.
      // Where three perpendicular faces meet with one triangle each, the dot product is about
      // 0.577, or 54.7 degrees: flat at a setting of 30, smoothed at 60.
      if (std::acos(dot) <= threshold) {
        m_normals[triangles + v] += faces[i];
        ++counts[v];
        tri.m_vertexNormals[k] = uint16_t(triangles + v);
      } else {
        tri.m_vertexNormals[k] = uint16_t(i);
      }
    }
  }
  for (int v = 0; v < positions; ++v) {
    // No corner uses this entry, so it stays zero and the division by zero is avoided.
    if (counts[v] == 0) continue;
    CSVector& n = m_normals[triangles + v];
    n /= float(counts[v]);
    n.Normalize();
  }
  for (int i = 0; i < triangles; ++i) m_triangles.ElementAt(i).CheckSmooth();
  SetNormalsCalculated();
  return 1;
}

// The result of CalculateNormals is not tested; the check below catches face normal indices
// without an entry. Every triangle is checked before the first is prepared. A mesh without
// triangles counts as success.
int CMeshObject::CalculateTriangles() {
  if (!AreNormalsCalculated()) CalculateNormals();
  const int triangles = m_triangles.GetSize();
  if (triangles == 0) return 1;
  for (int i = 0; i < triangles; ++i)
    if (!TriangleIndicesValid(m_triangles.ElementAt(i), i, true)) return 0;

  for (int i = 0; i < triangles; ++i) PrepareTriangle(m_triangles.ElementAt(i), true);
  return 1;
}

// Reads the arrays without checking, so the indices must have passed TriangleIndicesValid with the
// face normal included.
void CMeshObject::PrepareTriangle(CMeshTriangle& tri, bool orient) {
  const CSVector n = m_normals[tri.m_faceNormal];
  CSVector a = m_vertices[tri.m_vertices[0]];
  CSVector b = m_vertices[tri.m_vertices[1]];
  const CSVector c = m_vertices[tri.m_vertices[2]];

  // Chosen so that n.Dot(p) plus the constant is 0 for a point p on the plane: normal (0,0,1)
  // through z = 5 gives -5.
  tri.m_planeConstant = -n.Dot(a);
  tri.m_projectionAxis = DominantAxis(n);

  if (orient) {
    // Orientation in the plane that drops the projection axis.
    double p1 = 0, p2 = 0;
    switch (tri.m_projectionAxis) {
      case 0:
        p1 = (double(b.y) - c.y) * (double(b.z) - a.z);
        p2 = (double(b.z) - c.z) * (double(b.y) - a.y);
        break;
      case 1:
        p1 = (double(b.z) - a.z) * (double(b.x) - c.x);
        p2 = (double(b.z) - c.z) * (double(b.x) - a.x);
        break;
      default:
        p1 = (double(b.y) - a.y) * (double(b.x) - c.x);
        p2 = (double(b.y) - c.y) * (double(b.x) - a.x);
        break;
    }
    // The difference p1 - p2 is a 2D cross product whose sign tells the winding. In x and y,
    // A(0,0) B(1,0) C(0,1) gives 0 and -1 and is kept; with B and C exchanged it gives -1 and 0
    // and is reversed.
    if (p2 > p1) {
      tri.ReverseDirection(1, 2);
      std::swap(a, b);
    }
  }

  if (!tri.IsSmooth()) return;
  // Gradient across the triangle: 0 on the line through C and B, -1 at A.
  tri.m_edgeAxis = DominantAxis(c - b);
  CSVector u = b - c;
  u.Normalize();
  CSVector w = a - c;
  CSVector p = u * u.Dot(w);
  CSVector g = p - w;
  g.Normalize();
  // g points from A straight to the line through C and B, and -w.Dot(g) is that distance. For
  // A(0,2,0), B(1,0,0), C(0,0,0) the distance is 2 and the gradient (0,-0.5,0), which gives -1 at
  // A.
  tri.m_edgeGradient = g / -w.Dot(g);
}

// The start values lie far outside expected coordinates so that the first position replaces them.
// Without positions they remain, and the minimum is then larger than the maximum.
int CMeshObject::CalculateExtents() {
  m_extentMin = CSVector(2e10f, 2e10f, 2e10f);
  m_extentMax = CSVector(-2e10f, -2e10f, -2e10f);
  for (int i = 0; i < m_vertices.GetSize(); ++i) {
    const CSVector& v = m_vertices.ElementAt(i);
    m_extentMin = CSVector(std::min(m_extentMin.x, v.x), std::min(m_extentMin.y, v.y), std::min(m_extentMin.z, v.z));
    m_extentMax = CSVector(std::max(m_extentMax.x, v.x), std::max(m_extentMax.y, v.y), std::max(m_extentMax.z, v.z));
  }
  // Only layer 0 is written, and offsets set earlier through the material setters are replaced.
  // For x from 2 to 10 and y from -1 to 3 the width is 8, the height 4 and the offset (2, 3), the
  // upper left corner.
  for (int type : {int(TriangleFaces), int(TriangleCorners)}) {
    MaterialProperties& m = m_materials[type];
    m.extentWidth = m_extentMax.x - m_extentMin.x;
    m.extentHeight = m_extentMax.y - m_extentMin.y;
    m.xOffset = m_extentMin.x;
    m.yOffset = m_extentMax.y;
  }
  MaterialProperties& edges = m_materials[TriangleEdges];
  edges.extentWidth = m_extentMax.y - m_extentMin.y;
  edges.extentHeight = m_extentMax.z - m_extentMin.z;
  edges.xOffset = m_extentMin.z;
  edges.yOffset = m_extentMax.y;
  return 1;
}
