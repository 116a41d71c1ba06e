/*
 * Unrolls an indexed triangle mesh into a flat array of normals and positions and draws it in runs
 * that share a draw mode and type. Build reads the mesh; planes and edges are then worked out from
 * the flat array, so they depend on SetVertices having run. Draw makes up missing edges, sets the
 * texture layers for each run and, on a flat mesh, traces the selected edges with smooth lines. It
 * calls OpenGL directly, so its pushes, pops and resets have to stay paired.
 */
#include "gl_resources/buffers/3DTextVBO.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "gl_resources/buffers/VBOArrayEntries.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/FramePuts.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"
#include "text_geometry/CharacterObject.h"

namespace {

constexpr float kCreaseThreshold = 0.75f;

}  // namespace

C3DTextVBO::C3DTextVBO(kesto::CPrimitive* owner, I3DTextVBOHost* host, CCharacterObject* mesh)
    : CVBO(owner), m_host(host) {
  SetFormat(kFormat);
  if (GLExtensions().vertexBuffer && GLExtensions().multitexture) m_mesh = mesh;
}

C3DTextVBO::~C3DTextVBO() { m_runs.clear(); }

// Rounds to four decimals, halves away from zero. The sign is taken off first so that both sides
// round alike: 0.70716 gives 0.7072 and -0.70716 gives -0.7072.
float C3DTextVBO::RoundNormal(float v) {
  const double scaled = double(v) * 10000.0;
  const double rounded = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  return float(rounded / 10000.0);
}

int C3DTextVBO::GetFaceCount() { return m_mesh ? m_mesh->GetTriangles()->GetSize() : -1; }

HRESULT C3DTextVBO::Build(uint32_t flags) {
  if (!m_mesh) return E_POINTER;
  const CMeshTriangleArray& triangles = *m_mesh->GetTriangles();
  const int n = triangles.GetSize();
  if (n <= 0) {
    // An empty mesh is let go, so a later Build or Draw stops at its null check.
    m_mesh = nullptr;
    return E_FAIL;
  }
  const CSVectorArray& positions = *m_mesh->GetVerticies();
  const CSVectorArray& normals = *m_mesh->GetNormals();
  m_runs.clear();
  // Box knows its array by address and size alone, and a rebuilt array may land at the same
  // address with as many vertices, so the old box is dropped here.
  m_boxKnown = false;
  m_runs.push_back({0, triangles[0].m_drawMode, triangles[0].m_type});
  std::vector<float> vertices;
  vertices.reserve(size_t(n) * 3 * kFloats);
  for (int i = 0; i < n; ++i) {
    const CMeshTriangle t = triangles[i];
    // Only neighbouring triangles are joined; the mesh order is kept, because Draw finds a run's
    // start by adding up the counts before it. Types A, A, B, A give runs of 2, 1 and 1.
    if (t.m_drawMode != m_runs.back().drawMode || t.m_type != m_runs.back().type)
      m_runs.push_back({0, t.m_drawMode, t.m_type});
    ++m_runs.back().triangles;
    for (int k = 0; k < 3; ++k) {
      const int ni = t.m_vertexNormals[k], vi = t.m_vertices[k];
      // An index past the end of the array reads as a zero vector, which keeps the vertex count at
      // 3 * n.
      const CSVector nv = ni < normals.GetSize() ? normals[ni] : CSVector(0, 0, 0);
      const CSVector pv = vi < positions.GetSize() ? positions[vi] : CSVector(0, 0, 0);
      vertices.insert(vertices.end(), {RoundNormal(nv.x), RoundNormal(nv.y), RoundNormal(nv.z), pv.x, pv.y, pv.z});
    }
  }
  m_runCount = int32_t(m_runs.size());
  SetVertices(std::move(vertices), 3 * n);
  UpdateBounds();
  if (GLExtensions().vertexBuffer) Upload();
  // Bit 0 of flags leaves planes and edges alone. Otherwise they are made from the array set
  // above, so this has to follow SetVertices.
  if (!(flags & 1u)) {
    SetPlanes({});
    ClearEdges();
    BuildEdgeTable();
    BuildPlanes();
    FindCreases();
  }
  m_built = true;
  return S_OK;
}

void C3DTextVBO::FindCreases() { FindEdges(kNoLight, kNoLight, kNoLight, kCreaseThreshold, false); }

HRESULT C3DTextVBO::BuildPlanes() {
  const int faces = int(GetVertexCount() / 3);
  SetPlanes({});
  if (faces < 1 || Vertices().size() < size_t(faces) * 3 * kFloats) return E_FAIL;
  std::vector<kesto::CPlane3> planes;
  planes.assign(size_t(faces), kesto::CPlane3{});
  const float* v = Vertices().data();
  // Positions start at the fourth float of a vertex, after the normal. Plane i belongs to triangle
  // i, the numbering that BuildEdgeTable stores in firstFace and secondFace.
  for (int i = 0; i < faces; ++i) {
    const float* a = v + size_t(3 * i) * kFloats + 3;
    const float* b = a + kFloats;
    const float* c = b + kFloats;
    planes[size_t(i)].FromPoints(CSVector(a[0], a[1], a[2]), CSVector(b[0], b[1], b[2]), CSVector(c[0], c[1], c[2]));
  }
  SetPlanes(std::move(planes));
  return S_OK;
}

// Corners are not shared in the flat array, so sides are matched by their end positions printed to
// six decimals, in either direction. A square cut into triangles 0-1-2 and 0-2-3 has six sides but
// yields five edges: 0-2 is found as 2-0 and gets triangle 1 as its second face. If a third
// triangle meets an edge, it replaces the second face.
HRESULT C3DTextVBO::BuildEdgeTable() {
  const int faces = int(GetVertexCount() / 3);
  if (!m_mesh || faces < 1 || Vertices().size() < size_t(faces) * 3 * kFloats) return E_FAIL;
  auto key = [](const float* a, const float* b) {
    char text[256];
    std::snprintf(text, sizeof text, "%f,%f,%f,%f,%f,%f", a[0], a[1], a[2], b[0], b[1], b[2]);
    return std::string(text);
  };
  std::map<std::string, VBOEdge> edges;
  const float* v = Vertices().data();
  for (int face = 0; face < faces; ++face) {
    for (int k = 0; k < 3; ++k) {
      const float* a = v + size_t(3 * face + k) * kFloats + 3;
      const float* b = v + size_t(3 * face + (k + 1) % 3) * kFloats + 3;
      const std::string forward = key(a, b);
      auto it = edges.find(forward);
      if (it == edges.end()) it = edges.find(key(b, a));
      if (it != edges.end()) {
        it->second.secondFace = face;
        continue;
      }
      VBOEdge e;
      std::copy(a, a + 3, e.first);
      std::copy(b, b + 3, e.second);
      e.firstFace = face;
      edges.emplace(forward, e);
    }
  }
  ClearEdges();
  for (const auto& [k, edge] : edges) AddEdge(edge);
  AllocateEdgeVertices();
  return S_OK;
}

// After loading, planes and edge vertices are worked out again from the vertices if there are
// edges. Without edges nothing is done here, and Draw tries to make them.
void C3DTextVBO::Serialize(kesto::Archive& ar) {
  CVBO::Serialize(ar);
  if (ar.IsStoring()) return;
  if (!Edges().empty()) {
    BuildPlanes();
    AllocateEdgeVertices();
    if (m_mesh) FindCreases();
  }
}

HRESULT C3DTextVBO::BindMovieTexture(int type, int unit) {
  if (!m_mesh || !m_host) return E_FAIL;
  MaterialProperties* layer = m_mesh->GetMaterialLayer(type, unit);
  if (!layer || layer->textureType != 2) return S_FALSE;
  float fraction[2] = {1, 1};
  bool frameBuffer = false;
  const unsigned texture = m_host->MovieTexture(type, fraction, &frameBuffer);
  if (!texture) return m_host->HasMovie() ? S_FALSE : E_FAIL;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (frameBuffer) {
    // Limits sampling to the base level: with a mipmap filter, a texture lacking its smaller
    // levels would count as incomplete and not be applied.
    GLint base = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, base);
  }
  // The texture matrix shrinks the coordinates to the part of the texture in use: with a fraction
  // of 0.625, coordinate 1 reads at 0.625.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(fraction[0], fraction[1], 1.0f);
  glMatrixMode(GL_MODELVIEW);
  return S_OK;
}

const float* C3DTextVBO::Box() {
  const std::vector<float>& vertices = Vertices();
  const size_t count = vertices.size() / kFloats;
  if (m_boxKnown && m_boxOf == vertices.data() && m_boxCount == count) return m_box;
  if (count == 0) return nullptr;
  m_boxOf = vertices.data();
  m_boxCount = count;
  for (size_t v = 0; v < count; ++v)
    for (int axis = 0; axis < 3; ++axis) {
      const float p = vertices[v * kFloats + 3 + size_t(axis)];
      if (v == 0) m_box[axis * 2] = m_box[axis * 2 + 1] = p;
      m_box[axis * 2] = std::min(m_box[axis * 2], p);
      m_box[axis * 2 + 1] = std::max(m_box[axis * 2 + 1], p);
    }
  m_boxKnown = true;
  return m_box;
}

// The cache remembers which layer each unit holds, so runs in a row with the same layer skip the
// setup. A unit whose layer is missing or cannot be realized is switched off and its entry
// cleared, so the next run tries again. The cache mirrors the current GL state and must start as
// nulls in each Draw.
void C3DTextVBO::ApplyLayers(int type, MaterialProperties* cache[4]) {
  const auto entries = kesto::VBOArrayEntries::Load();
  for (int unit = 0; unit < 4; ++unit) {
    entries.active(GLenum(GL_TEXTURE0_ARB + unit));
    MaterialProperties* layer = m_host ? m_host->GetTextureLayer(type, unit) : nullptr;
    if (layer && layer == cache[unit]) continue;
    if (layer && m_host->RealizeTextureLayer(layer, type, unit)) {
      BindMovieTexture(type, unit);
      m_host->ApplyUnitFilter(unit);
      cache[unit] = layer;
    } else {
      glDisable(GL_TEXTURE_2D);
      cache[unit] = nullptr;
    }
  }
  entries.active(GL_TEXTURE0_ARB);
}

HRESULT C3DTextVBO::Draw() {
  if (Edges().empty()) {
    if (Planes().empty() || EdgeVertices().empty()) {
      BuildEdgeTable();
      BuildPlanes();
    }
    FindCreases();
  }
  if (!m_mesh) return E_POINTER;
  const auto entries = kesto::VBOArrayEntries::Load();
  if (!entries.Usable() || GetBufferName() == 0) return E_POINTER;
  glPushName(m_host ? m_host->NodeName() : 0);
  // Saves the server attributes for glPopAttrib. Client arrays and matrix contents are not among
  // them, which is why the end of Draw disables the arrays and resets the texture matrix by hand.
  glPushAttrib(0xFFFFF);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  GLint renderMode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  entries.bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
  // The null pointer means offset 0 in the bound buffer, so the bind must come first. The call
  // also switches on the normal and vertex arrays.
  glInterleavedArrays(GL_N3F_V3F, 0, nullptr);
  // The draws go to the driver straight: the device makes the clears it holds back and notes that the
  // depth they write lies within the mesh's box.
  const float* box = Box();
  kesto::render::BeginDirectDrawing(box);
  MaterialProperties* cache[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t first = 0;
  for (const Run& run : m_runs) {
    // Replaces the name pushed above, so a pick reports the run's type; glLoadName needs that
    // pushed entry, as it fails on an empty stack.
    glLoadName(GLuint(run.type));
    ApplyLayers(run.type, cache);
    glDrawArrays(GL_TRIANGLES, 3 * first, 3 * run.triangles);
    first += run.triangles;
  }
  const float* bounds = Owner() ? Owner()->localBounds : nullptr;
  const bool flat = bounds && bounds[4] == bounds[5];
  const int polygonMode = m_host ? m_host->PolygonMode() : GL_FILL;
  // The outline is left out in selection mode, where its lines would add hits of their own.
  if (renderMode != GL_SELECT && flat && polygonMode != GL_POINT && GetSelectedEdgeCount() > 0 && !m_runs.empty()) {
    // OpenGL ignores line smoothing while multisampling is on.
    glDisable(GL_MULTISAMPLE);
    glEnableClientState(GL_VERTEX_ARRAY);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_FALSE);
    glDisableClientState(GL_NORMAL_ARRAY);
    // With no buffer bound, the pointer below is read as an address in memory, not as an offset.
    entries.bind(GL_ARRAY_BUFFER_ARB, 0);
    glVertexPointer(4, GL_FLOAT, 0, EdgeVertices().data());
    glEnable(GL_LINE_SMOOTH);
    GLfloat width = 1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(1.0f);
    glNormal3f(0, 0, 1);
    ApplyLayers(m_runs.front().type, cache);
    // Four vertices, that is two lines, per selected edge: 3 edges give 12 vertices. The selected
    // edges must fill the front of the array.
    glDrawArrays(GL_LINES, 0, 4 * GetSelectedEdgeCount());
    glLineWidth(width);
    glDepthMask(depthMask);
    glDisable(GL_LINE_SMOOTH);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_LIGHTING);
    if (!m_host || m_host->UsesMultisample()) glEnable(GL_MULTISAMPLE);
  }
  glPopAttrib();
  entries.bind(GL_ARRAY_BUFFER_ARB, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glPopName();
  entries.clientActive(GL_TEXTURE0_ARB);
  entries.active(GL_TEXTURE0_ARB);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  return S_OK;
}
