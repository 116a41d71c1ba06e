/*
 * Turns a Wavefront model, whose triangle corners index positions, normals and texture coordinates
 * separately, into one interleaved vertex buffer with an index list per group, and draws it with
 * fixed-function OpenGL. Build merges equal corners, uploads the vertices and, if the element asks
 * for strips, rewrites the index lists through BuildStrips. Planes and edges come from the model's
 * triangles through ForEachFace, so they do not depend on the form of the index lists. Draw binds
 * the buffer that Build uploaded and takes the indices from the groups in client memory, so buffer
 * and index lists must come from the same build.
 */
#include "elements/3DObjectVBO.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "elements/WavefrontModel.h"
#include "gl_resources/buffers/VBOArrayEntries.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/FrameCache.h"
#include "scene/Node.h"

namespace kesto {

namespace {

using Vertex = std::array<float, C3DObjectVBO::kFloats>;

// Whole vertices compared float by float: position x, y, z, normal x, y, z, texture u, v.
struct VertexLess {
  // A strict ordering for the map: the first differing float decides, and equality means neither
  // side is less. The match is exact, with no tolerance, so corners that differ slightly in one
  // normal component stay separate vertices.
  bool operator()(const Vertex& a, const Vertex& b) const {
    static constexpr int kOrder[8] = {5, 6, 7, 2, 3, 4, 0, 1};
    for (int k : kOrder) {
      if (a[size_t(k)] < b[size_t(k)]) return true;
      if (b[size_t(k)] < a[size_t(k)]) return false;
    }
    return false;
  }
};

// The percentage is the share of groups finished before this one: group index 1 of 4 shows 25, and
// the last shows 75. A zero count gives 0 instead of dividing by it, and a long group name is cut
// to fit the buffer.
void Progress(const char* format, const std::string& group, int32_t index, int32_t count) {
  char text[400];
  std::snprintf(text, sizeof text, format, group.c_str());
  ModelElementHost().ShowProgress(text, count > 0 ? int32_t(double(index) / count * 100.0) : 0);
}

// Returns the start of a zero-based entry of width floats, or null when the index is negative or
// the entry would run past the array. Index 2 with width 3 needs at least 9 floats and starts at
// float 6.
const float* Entry(const std::vector<float>& array, int32_t index, int width) {
  if (index < 0 || size_t(index + 1) * size_t(width) > array.size()) return nullptr;
  return &array[size_t(index) * size_t(width)];
}

// A group without a usable material counts as fully opaque, which puts it in the first drawing
// pass.
float MaterialAlpha(const WavefrontModel& model, const ModelGroup& group) {
  const int32_t m = group.material;
  if (m < 0 || m >= model.NumMaterials() || !model.materials[size_t(m)]) return 1.0f;
  return model.materials[size_t(m)]->diffuse[3];
}

const SurfaceLayer* MaterialOf(const WavefrontModel& model, const ModelGroup& group) {
  const int32_t m = group.material;
  return m >= 0 && m < model.NumMaterials() ? model.materials[size_t(m)].get() : nullptr;
}

}  // namespace

// Exists while vertices are being merged. The mapped value is the vertex's number in order of
// first appearance, not its place in the sorted map.
struct C3DObjectVBO::VertexMap {
  std::map<Vertex, int32_t, VertexLess> entries;
};

// The model is taken only when the GL offers both vertex buffers and multitexturing. Methods that
// find m_model null return an error or, in GetFaceCount, -1.
C3DObjectVBO::C3DObjectVBO(C3DObjectPrimitive* owner, WavefrontModel* model) : CVBO(owner) {
  SetFormat(kFormat);
  if (GLExtensions().vertexBuffer && GLExtensions().multitexture) m_model = model;
}

C3DObjectVBO::~C3DObjectVBO() { delete m_map; }

C3DObjectPrimitive* C3DObjectVBO::Element() const { return static_cast<C3DObjectPrimitive*>(Owner()); }

int C3DObjectVBO::GetFaceCount() { return m_model ? m_model->numtriangles : -1; }

// Gives equal vertices the same number. The map's size is read before the insertion, so with three
// entries a new vertex becomes number 3; for a known vertex emplace changes nothing and returns
// the existing entry.
int32_t C3DObjectVBO::FindOrAddVertex(const float vertex[kFloats]) {
  if (!m_map) m_map = new VertexMap;
  Vertex key;
  std::copy(vertex, vertex + kFloats, key.begin());
  const auto [it, added] = m_map->entries.emplace(key, int32_t(m_map->entries.size()));
  return it->second;
}

HRESULT C3DObjectVBO::Build() {
  if (!m_model) return E_POINTER;
  WavefrontModel& model = *m_model;
  SetVertices({}, 0);
  // Must run before the corner loop below, which reads model.texcoords.
  if (model.numtexcoords <= 0) LinearTextureCoords(model);
  // Start from an empty map so that numbering begins at 0 and no vertex from earlier calls enters
  // the new buffer.
  delete m_map;
  m_map = new VertexMap;
  for (auto& group : model.groups) {
    // The smaller of the stated count and the real list length bounds the loop; a negative count
    // is treated as zero in the next step.
    const int32_t triangles = std::min<int32_t>(group->numtriangles, int32_t(group->triangles.size()));
    group->indices.assign(size_t(std::max(triangles, 0)) * 3, 0);
    // Resetting the mode matters on a rebuild: BuildStrips skips groups already marked as strips,
    // which would leave these fresh triangle lists unconverted but marked as strips.
    group->mode = GL_TRIANGLES;
    for (int32_t i = 0; i < triangles; ++i) {
      const int32_t t = group->triangles[size_t(i)];
      const ModelTriangle* tri = t >= 0 && t < int32_t(model.triangles.size()) ? &model.triangles[size_t(t)] : nullptr;
      for (int c = 0; c < 3; ++c) {
        // Texture coordinates go in floats 0 to 1, the normal in 2 to 4 and the position in 5 to
        // 7, as GL_T2F_N3F_V3F expects. Parts with a bad index stay zero. A bad triangle number
        // gives three equal corners, a triangle without area that keeps the list at three indices
        // per triangle.
        float v[kFloats] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (tri) {
          if (const float* uv = Entry(model.texcoords, tri->tindices[c], 2)) std::copy(uv, uv + 2, v);
          if (const float* n = Entry(model.normals, tri->nindices[c], 3)) std::copy(n, n + 3, v + 2);
          if (const float* p = Entry(model.vertices, tri->vindices[c], 3)) std::copy(p, p + 3, v + 5);
        }
        group->indices[size_t(i) * 3 + size_t(c)] = FindOrAddVertex(v);
      }
    }
  }
  const int32_t count = int32_t(m_map->entries.size());
  std::vector<float> vertices(size_t(count) * kFloats);
  // The map iterates in sorted order, so each vertex is placed by its number to match the index
  // lists; vertex 4 fills floats 32 to 39.
  for (const auto& [vertex, index] : m_map->entries)
    std::copy(vertex.begin(), vertex.end(), vertices.begin() + ptrdiff_t(index) * kFloats);
  delete m_map;
  m_map = nullptr;
  SetVertices(std::move(vertices), count);
  SetStripped(false, GL_TRIANGLES);
  UpdateBounds();
  Upload();
  // Stripping can follow the upload because it only rewrites the index lists; the vertices and
  // their numbers stay as they are.
  if (Element() && Element()->strips) {
    SetStripped(true, GL_TRIANGLE_STRIP);
    BuildStrips();
  }
  m_built = true;
  return S_OK;
}

// Walks the triangles for a visitor: Group is called once per group, even an empty one, then Face
// for each of its triangles. The corner pointers lead into model.vertices, so a visitor must copy
// what it wants to keep. m_model must not be null.
template <class Fn>
void C3DObjectVBO::ForEachFace(Fn&& fn) {
  // Faces come from the groups' triangles (as they were before any stripping), so face numbers and
  // planes match the model's triangles also when the index lists are strips.
  const WavefrontModel& model = *m_model;
  // Runs on across groups: if the first group has 10 triangles, the second starts at face 10.
  int32_t face = 0;
  const int32_t groups = model.NumGroups();
  for (int32_t g = 0; g < groups; ++g) {
    const ModelGroup& group = *model.groups[size_t(g)];
    fn.Group(group, g, groups);
    const int32_t triangles = std::min<int32_t>(group.numtriangles, int32_t(group.triangles.size()));
    for (int32_t i = 0; i < triangles; ++i, ++face) {
      const int32_t t = group.triangles[size_t(i)];
      static const float kZero[3] = {0, 0, 0};
      // Corners that cannot be resolved stay at the origin, so a bad triangle still takes up its
      // face number.
      const float* corners[3] = {kZero, kZero, kZero};
      if (t >= 0 && t < int32_t(model.triangles.size()))
        for (int c = 0; c < 3; ++c)
          if (const float* p = Entry(model.vertices, model.triangles[size_t(t)].vindices[c], 3)) corners[c] = p;
      fn.Face(face, corners);
    }
  }
  ModelElementHost().CloseProgress();
}

HRESULT C3DObjectVBO::BuildPlanes() {
  const int faces = GetFaceCount();
  SetPlanes({});
  // Also catches the -1 of a missing model, which ForEachFace could not handle. The old planes are
  // already gone by then.
  if (faces < 1) return E_FAIL;
  struct Walk {
    std::vector<CPlane3> planes;
    void Group(const ModelGroup& g, int32_t index, int32_t count) {
      Progress("Calculating plane equations for: %s...", g.name, index, count);
    }
    void Face(int32_t, const float* const* p) {
      const CSVector a(p[0][0], p[0][1], p[0][2]), b(p[1][0], p[1][1], p[1][2]), c(p[2][0], p[2][1], p[2][2]);
      CPlane3 plane;
      plane.FromPoints(a, b, c);
      planes.push_back(plane);
    }
  } walk;
  walk.planes.reserve(size_t(faces));
  ForEachFace(walk);
  // Forces one plane per face counted by GetFaceCount, since the groups together may list more or
  // fewer triangles than the model's total.
  walk.planes.resize(size_t(faces));
  SetPlanes(std::move(walk.planes));
  return S_OK;
}

// Collects each edge once with the faces beside it. Needs a vertex array, so Build or loading has
// to come first.
HRESULT C3DObjectVBO::BuildEdgeTable() {
  if (!m_model || Vertices().empty()) return E_FAIL;
  struct Walk {
    std::map<std::string, VBOEdge> edges;
    void Group(const ModelGroup& g, int32_t index, int32_t count) {
      Progress("Generating edge table for: %s...", g.name, index, count);
    }
    // Edges are matched by position as text with six decimals, not by vertex number. Corners split
    // in the buffer for a different normal or texture coordinate therefore still share their edge.
    static std::string Key(const float* a, const float* b) {
      char text[256];
      std::snprintf(text, sizeof text, "%f,%f,%f,%f,%f,%f", a[0], a[1], a[2], b[0], b[1], b[2]);
      return text;
    }
    void Face(int32_t face, const float* const* p) {
      for (int k = 0; k < 3; ++k) {
        const float* a = p[k];
        const float* b = p[(k + 1) % 3];
        const std::string forward = Key(a, b);
        auto it = edges.find(forward);
        // Neighbours with the same winding run along a shared edge in opposite directions. Face 0
        // with corners A, B, C stores BC; face 1 with corners C, B, D looks for CB, misses, then
        // finds BC and becomes its second face.
        if (it == edges.end()) it = edges.find(Key(b, a));
        if (it != edges.end()) {
          // When more than two faces meet at an edge, the last one visited is kept as the second.
          it->second.secondFace = face;
          continue;
        }
        VBOEdge e;
        std::copy(a, a + 3, e.first);
        std::copy(b, b + 3, e.second);
        e.firstFace = face;
        // -1 marks an edge with one face so far; it remains on the open border of a mesh.
        e.secondFace = -1;
        edges.emplace(forward, e);
      }
    }
  } walk;
  ForEachFace(walk);
  ClearEdges();
  // The edges arrive in the order of their key text, not in face order.
  for (const auto& [key, edge] : walk.edges) AddEdge(edge);
  AllocateEdgeVertices();
  return S_OK;
}

// Converts each group's triangle list to one strip in place. The vertex buffer is untouched, and
// the plane and edge builders read the model's triangles instead of these lists.
HRESULT C3DObjectVBO::BuildStrips() {
  if (!m_model) return E_POINTER;
  const int32_t groups = m_model->NumGroups();
  for (int32_t g = 0; g < groups; ++g) {
    ModelGroup& group = *m_model->groups[size_t(g)];
    Progress("Generating Triangle strip for %s...", group.name, g, groups);
    // A list that is already a strip must not be converted again, as its indices would be misread
    // as separate triples. Empty groups are just marked.
    if (group.mode == GL_TRIANGLE_STRIP || group.indices.empty()) {
      group.mode = GL_TRIANGLE_STRIP;
      continue;
    }
    // The stripper takes whole triangles, so leftover indices are dropped: 8 indices become 6.
    const size_t count = group.indices.size() - group.indices.size() % 3;
    std::vector<unsigned int> source(group.indices.begin(), group.indices.begin() + ptrdiff_t(count));
    const size_t vertexCount = size_t(std::max(GetVertexCount(), 0));
    // Sized for the worst case; only the length reported by meshopt_stripify is kept below. Two
    // triangles 0 1 2 and 2 1 3, for instance, can be expressed as the strip 0 1 2 3.
    std::vector<unsigned int> strip(meshopt_stripifyBound(count));
    // Restart index ~0u: none; degenerate triangles stitch the strips into one.
    const size_t length = meshopt_stripify(strip.data(), source.data(), count, vertexCount, 0u);
    group.indices.assign(strip.begin(), strip.begin() + ptrdiff_t(length));
    group.mode = GL_TRIANGLE_STRIP;
  }
  ModelElementHost().CloseProgress();
  SetStripped(true, GL_TRIANGLE_STRIP);
  return S_OK;
}

void C3DObjectVBO::Serialize(Archive& ar) {
  CVBO::Serialize(ar);
  // Everything after this restores derived data and applies to loading only.
  if (ar.IsStoring()) return;
  // Records of version 1 have their buffers rebuilt from the model, so the model must be loaded by
  // this point. This comes before the edge step, which uses the result.
  if (GetRecordVersion() == 1 && m_model) Build();
  if (!Edges().empty()) {
    BuildPlanes();
    AllocateEdgeVertices();
  }
  // Built when every group has an index list within the vertices read; else the owner builds again.
  m_built = m_model && GetVertexCount() > 0;
  if (m_built)
    for (const auto& group : m_model->groups) {
      // A group with no triangles may have an empty index list; one with triangles may not.
      if (group->numtriangles > 0 && group->indices.empty()) m_built = false;
      for (int32_t index : group->indices)
        if (index < 0 || index >= GetVertexCount()) m_built = false;
    }
}

// ---- drawing ----

void C3DObjectVBO::SetTextureEnvironment(const SurfaceLayer& layer) {
  CGL* gl = GL(-1);
  switch (layer.method) {
    case 0: gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); break;
    case 2: {
      // Interpolation uses the constant's alpha as the texture's weight: with textureTransparency
      // 0.25 the result is a quarter texture and three quarters previous colour. A higher value
      // therefore shows more of the texture.
      const GLfloat colour[4] = {0.0f, 0.0f, 0.0f, layer.textureTransparency};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
      gl->TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      break;
    }
    case 3: break;
    default: gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); break;
  }
}

// Combines the layer's fixed placement with the frame's animated values. OpenGL applies the last
// matrix call to the coordinates first, so read the calls from the bottom up; the movie scaling
// comes last and maps 0 to 1 onto the filled part of the texture.
void C3DObjectVBO::SetTextureMatrix(const SurfaceLayer& layer, int32_t unit, const FrameValues& values) {
  CGL* gl = GL(-1);
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  // A movie's picture fills only part of its padded texture.
  gl->Scalef(layer.movieExtent[0], layer.movieExtent[1], 1.0f);
  // Taking 1 off lets the two scales add up with 1 as the neutral value: layer scale 2 and
  // animated scale 1.5 give 2.5, and 1 with 1 gives 1.
  const float su = layer.scaleS - 1.0f, sv = layer.scaleT - 1.0f;
  // The animated parameters for the four units sit in consecutive slots, so the offset must stay
  // within 0 to 3.
  const int32_t u = std::clamp(unit, 0, 3);
  const float texX = float(values[Tex1XPos + u]), texY = float(values[Tex1YPos + u]);
  const float texRot = float(values[TexRot + u]);
  const float texSX = float(values[TexXScale + u]), texSY = float(values[TexYScale + u]);
  if (layer.flipH) gl->Scalef(-1.0f, 1.0f, 1.0f);
  // Bit 1 of the layer's marker word turns the vertical flip's meaning round.
  const bool flipV = ((layer.marker & 2u) != 0) != layer.flipV;
  if (flipV) gl->Scalef(1.0f, -1.0f, 1.0f);
  const float tx = layer.offsetS + texX, ty = -layer.offsetT + texY, r = layer.rotation + texRot;
  const float sx = su + texSX, sy = sv + texSY;
  // With textureOrder set the coordinates are scaled, then rotated, then moved; otherwise they are
  // moved, then rotated, then scaled, so the offset is itself turned and scaled.
  if (Element() && Element()->textureOrder) {
    gl->Translatef(tx, ty, 0.0f);
    gl->Rotatef(r, 0.0f, 0.0f, 1.0f);
    gl->Scalef(sx, sy, 1.0f);
  } else {
    gl->Scalef(sx, sy, 1.0f);
    gl->Rotatef(r, 0.0f, 0.0f, 1.0f);
    gl->Translatef(tx, ty, 0.0f);
  }
  gl->MatrixMode(GL_MODELVIEW);
}

// The indices are read from client memory, while the vertices come from the arrays the caller has
// set up from the bound buffer.
void C3DObjectVBO::DrawGroupElements(const ModelGroup& group) {
  if (group.indices.empty()) return;
  glDrawElements(GLenum(group.mode), GLsizei(group.indices.size()), GL_UNSIGNED_INT, group.indices.data());
}

HRESULT C3DObjectVBO::Draw() {
  C3DObjectPrimitive* e = Element();
  if (!e) return E_POINTER;
  return Draw(e->GetCurrentFrame(), e->GetCurrentField());
}

HRESULT C3DObjectVBO::Draw(int32_t frame, int32_t field) {
  C3DObjectPrimitive* e = Element();
  if (!e || !e->GetNode() || !m_model) return E_POINTER;
  FrameValuesRef values = e->GetNode()->GetFrameValues(frame, field, false);
  if (!values) return E_INVALIDARG;
  const auto entries = VBOArrayEntries::Load();
  if (!entries.Usable() || GetBufferName() == 0) return E_POINTER;
  CGL* gl = GL(-1);
  GLint renderMode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &renderMode);
  const bool selecting = renderMode == GL_SELECT;
  // In the selection pass each group follows the node's name under its own: the group count less
  // the group's number from 1 (the canvas turns it back into the surface it picked).
  if (selecting) gl->PushName(0);
  gl->PushAttrib(0xFFFFF);
  entries.bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
  // With a buffer bound, the null pointer means offset 0 in that buffer, and stride 0 means
  // tightly packed vertices of 32 bytes.
  glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
  DrawGroups(e->texturesOn != 0, values.get(), frame, field, selecting);
  // DrawSelectionOutline takes any negative number as the whole model, so -2 outlines every group
  // unless the host supplies one.
  int32_t selectedGroup = -2;
  if (!IsOffscreenDrawing() && ModelElementHost().SurfaceHighlightSelection(e, &selectedGroup))
    DrawSelectionOutline(selectedGroup);
  gl->PopAttrib();
  gl->Disable(GL_TEXTURE_GEN_S, nullptr);
  gl->Disable(GL_TEXTURE_GEN_T, nullptr);
  if (selecting) gl->PopName();
  // Client array state and buffer bindings are not covered by PushAttrib, so they are undone by
  // hand for each unit.
  for (int unit = 0; unit < 4; ++unit) {
    entries.clientActive(GLenum(GL_TEXTURE0_ARB + unit));
    entries.active(GLenum(GL_TEXTURE0_ARB + unit));
    gl->Disable(GL_TEXTURE_2D, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    entries.bind(GL_ARRAY_BUFFER_ARB, 0);
  }
  entries.clientActive(GL_TEXTURE0_ARB);
  entries.active(GL_TEXTURE0_ARB);
  // PopAttrib does not restore matrix contents, so the texture matrix is cleared explicitly.
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  return S_OK;
}

void C3DObjectVBO::DrawGroups(bool texturing, const FrameValues* values, int32_t /*frame*/, int32_t /*field*/,
                              bool selecting) {
  C3DObjectPrimitive* e = Element();
  CGL* gl = GL(-1);
  const auto entries = VBOArrayEntries::Load();
  const WavefrontModel& model = *m_model;
  const double inherited = e->GetNode() ? e->GetOpacity(e->GetNode()->GetParent()) : 1.0;
  const double transparency = values ? (*values)[Transparency] : 0.0;
  const int32_t groups = model.NumGroups();
  // Groups with an opaque material are drawn first, so that translucent ones blend over them. The
  // material's alpha alone decides the pass: node transparency lowers the drawn alpha but does not
  // move a group to the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t index = 0; index < groups; ++index) {
      const ModelGroup& group = *model.groups[size_t(index)];
      const float materialAlpha = MaterialAlpha(model, group);
      if ((materialAlpha == 1.0f) != (pass == 0)) continue;
      const SurfaceLayer* material = MaterialOf(model, group);
      // Transparency is a percentage: parent opacity 1, transparency 25 and material alpha 0.5
      // give 0.375.
      const float alpha = float(inherited * (100.0 - transparency) * 0.01 * materialAlpha);
      if (pass == 1 && !(alpha > 0.0f)) continue;
      // With 5 groups, index 0 gets name 4 and index 4 gets name 0.
      if (selecting) gl->LoadName(GLuint(groups - (index + 1)));
      if (material) {
        const GLfloat colour[4] = {material->diffuse[0], material->diffuse[1], material->diffuse[2], alpha};
        gl->Color4fv(colour);
        gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material->specular);
        // OpenGL rejects a shininess outside 0 to 128.
        gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material->shininess, 0.0f, 128.0f));
      } else {
        // Groups without a material are grey; their specular and shininess stay as last set.
        const GLfloat colour[4] = {0.5f, 0.5f, 0.5f, alpha};
        gl->Color4fv(colour);
      }
      const int32_t layers = texturing && material ? std::min(CountLayers(material), 4) : 0;
      // Every unit in use needs its own texture coordinate array, so the same interleaved data is
      // set up once per unit. The remaining units are switched off so that the previous group's
      // textures do not carry over.
      for (int unit = 0; unit < 4; ++unit) {
        entries.active(GLenum(GL_TEXTURE0_ARB + unit));
        entries.clientActive(GLenum(GL_TEXTURE0_ARB + unit));
        if (unit < layers) {
          gl->Enable(GL_TEXTURE_2D, nullptr);
          entries.bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
          glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
        } else {
          gl->Disable(GL_TEXTURE_2D, nullptr);
        }
      }
      const SurfaceLayer* layer = material;
      for (int unit = 0; unit < layers && layer; ++unit, layer = layer->next.get()) {
        entries.active(GLenum(GL_TEXTURE0_ARB + unit));
        // A layer whose texture is switched off (or missing) leaves its unit untextured.
        if (!layer->textureEnabled || layer->textureKind == 0) {
          gl->Disable(GL_TEXTURE_2D, nullptr);
          continue;
        }
        const GLuint texture = layer->GLTexture();
        if (texture == 0 || !gl->IsTexture(texture)) {
          gl->Disable(GL_TEXTURE_2D, nullptr);
          continue;
        }
        gl->BindTexture(GL_TEXTURE_2D, texture);
        e->ApplyTextureFilter(unit);
        SetTextureEnvironment(*layer);
        if (values) SetTextureMatrix(*layer, unit, *values);
        // Wrap modes belong to the texture object, so they must be set after it is bound.
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, layer->wrapMode);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, layer->wrapMode);
        if (layer->texGenMode != 0) {
          gl->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, layer->texGenMode);
          gl->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, layer->texGenMode);
          gl->Enable(GL_TEXTURE_GEN_S, nullptr);
          gl->Enable(GL_TEXTURE_GEN_T, nullptr);
        } else {
          gl->Disable(GL_TEXTURE_GEN_S, nullptr);
          gl->Disable(GL_TEXTURE_GEN_T, nullptr);
        }
      }
      entries.active(GL_TEXTURE0_ARB);
      entries.clientActive(GL_TEXTURE0_ARB);
      DrawGroupElements(group);
    }
  }
}

// Redraws the chosen groups as green lines. It relies on the vertex arrays still being set up, so
// Draw calls it before its cleanup.
void C3DObjectVBO::DrawSelectionOutline(int32_t selectedGroup) {
  CGL* gl = GL(-1);
  const auto entries = VBOArrayEntries::Load();
  const GLfloat green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  gl->Color4fv(green);
  for (int unit = 0; unit < 4; ++unit) {
    entries.active(GLenum(GL_TEXTURE0_ARB + unit));
    gl->Disable(GL_TEXTURE_2D, nullptr);
  }
  entries.active(GL_TEXTURE0_ARB);
  gl->Disable(GL_LIGHTING, nullptr);
  GLint modes[2] = {GL_FILL, GL_FILL};
  // The query returns the front and back modes separately, and both are put back after the lines
  // are drawn.
  gl->GetIntegerv(GL_POLYGON_MODE, modes);
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (int32_t g = 0; g < m_model->NumGroups(); ++g)
    if (selectedGroup < 0 || selectedGroup == g) DrawGroupElements(*m_model->groups[size_t(g)]);
  gl->PolygonMode(GL_FRONT, GLenum(modes[0]));
  gl->PolygonMode(GL_BACK, GLenum(modes[1]));
  gl->Enable(GL_LIGHTING, nullptr);
}

// Draws the bare geometry with whatever colour and material the caller has set, using no frame
// values. Each group is drawn once, opaque materials first. No attributes are saved, so texturing
// remains off on the active unit.
HRESULT C3DObjectVBO::DrawPlain() {
  if (!Element() || !m_model) return E_POINTER;
  const auto entries = VBOArrayEntries::Load();
  if (!entries.bind || GetBufferName() == 0) return E_POINTER;
  entries.bind(GL_ARRAY_BUFFER_ARB, GetBufferName());
  glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
  GL(-1)->Disable(GL_TEXTURE_2D, nullptr);
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& group : m_model->groups)
      if ((MaterialAlpha(*m_model, *group) == 1.0f) == (pass == 0)) DrawGroupElements(*group);
  entries.bind(GL_ARRAY_BUFFER_ARB, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  return S_OK;
}

}  // namespace kesto
