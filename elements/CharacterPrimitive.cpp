/*
 * Builds one extruded character as a mesh and draws it by one of several routes: a depth-sorted
 * polygon tree, a vertex buffer, a display list or direct mesh drawing. Geometry is made from a
 * font and then feeds the tree, the buffer and the bounds, so whatever replaces the mesh must
 * refresh all of them and drop the compiled lists. SetFrameValues readies textures and the list;
 * Draw sets the transform and picks the route. The building flag keeps ordinary drawing away until
 * the geometry is complete. New characters take their look and font from defaults shared by the
 * program under one lock.
 */
#include "elements/CharacterPrimitive.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>

#include "elements/3DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/FramePuts.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

std::mutex g_defaultsLock;
CharacterDefaults& Defaults() {
  static CharacterDefaults d;
  return d;
}

constexpr float kSpecular[4] = {0.5f, 0.5f, 0.5f, 1};
constexpr float kEmission[4] = {0, 0, 0, 1};

CSceneGraph* SceneOf(const CPrimitive& element) { return dynamic_cast<CSceneGraph*>(element.GetSceneGraph()); }

}  // namespace

// Returns a copy made under the lock, so the caller can read it at leisure while others change the
// shared set.
CharacterDefaults GetCharacterDefaults() {
  std::lock_guard<std::mutex> lock(g_defaultsLock);
  return Defaults();
}
void SetCharacterDefaults(const CharacterDefaults& d) {
  std::lock_guard<std::mutex> lock(g_defaultsLock);
  Defaults() = d;
}
void ResetCharacterDefaults() { SetCharacterDefaults(CharacterDefaults{}); }

// The callback runs with the lock held, and the mutex is not recursive: calling any of the other
// defaults functions from it would deadlock. Use it for changes that must not lose another
// thread's update between a get and a set.
void UpdateCharacterDefaults(const std::function<void(CharacterDefaults&)>& change) {
  std::lock_guard<std::mutex> lock(g_defaultsLock);
  change(Defaults());
}

std::string CharacterName(uint32_t code, bool wide, bool* wideFlag) {
  // A wide code with an empty low byte is moved down first, otherwise the loop would stop at once:
  // 0x4100 becomes 0x41 and names "A".
  if (wide && (code & 0xFFu) == 0) code >>= 8;
  std::string name;
  if (wide || code < 256) {
    // Bytes are taken lowest first up to the first zero byte, so code 0 gives an empty name.
    for (int i = 0; i < 4; ++i) {
      const char byte = char((code >> (8 * i)) & 0xFFu);
      if (byte == 0) break;
      name.push_back(byte);
    }
    if (wideFlag) *wideFlag = wide;
  } else {
    // A narrow two-byte code is written high byte first, the reverse of the branch above: 0x8140
    // gives the bytes 0x81, 0x40. Bits above the low sixteen are ignored.
    name.push_back(char((code >> 8) & 0xFFu));
    name.push_back(char(code & 0xFFu));
    if (wideFlag) *wideFlag = false;
  }
  return name;
}

// ---- construction ----

CCharacterPrimitive::CCharacterPrimitive() : CPrimitive(false) {
  typeId = TypeCharacter3D;
  kind = Kind3DObject;
  depthTest = true;
  depthWrite = true;
  for (int t = 0; t < kMaterials; ++t) {
    object.SetMaterialColorProperty(t, GL_SPECULAR, kSpecular);
    object.SetMaterialColorProperty(t, GL_EMISSION, kEmission);
  }
  parameters.SetFlags(9);
  BspInitTree(tree);
}

CCharacterPrimitive::CCharacterPrimitive(const CharacterRequest& request) : CPrimitive(request.baseValue != 0) {
  typeId = TypeCharacter3D;
  kind = Kind3DObject;
  depthTest = true;
  depthWrite = true;
  code = request.code;
  depthSorted = classFlag != 0;  // the base value is the depth-sorted drawing switch
  bool wideFlag = false;
  const std::string name = CharacterName(request.code, request.wide != 0, &wideFlag);
  object.SetName(name, wideFlag);
  // Taken once as a snapshot, so all the settings below come from the same state of the defaults.
  const CharacterDefaults d = GetCharacterDefaults();
  if (request.corners) {
    // A location or style of -1 leaves the mesh object's own value in place, whereas the depth is
    // taken as given.
    if (request.corners->location != -1) object.SetCornerLocation(request.corners->location);
    if (request.corners->style != -1) object.SetCornerStyle(request.corners->style);
    object.SetCornerDepth(float(request.corners->depth));
  } else {
    object.SetCornerStyle(d.cornerStyle);
    object.SetCornerDepth(float(d.cornerDepth));
    object.SetCornerLocation(d.cornerLocation);
    // Only the Z scale, the extrusion depth, comes from the defaults, and only when the request
    // brings no corner settings.
    CVector scale = object.GetScale();
    scale.z = d.depth;
    object.SetScale(scale);
  }
  ApplyMaterialDefaults(d);
  object.SetCurveSmoothness(5);
  parameters.SetFlags(9);
  // The request's font wins; otherwise the font most recently used by any character is taken.
  CFontData* font = request.font ? request.font : d.lastFont;
  BspInitTree(tree);
  if (!font) return;  // no geometry: stays building and is never drawn
  object.SetFontData(font);
  UpdateCharacterDefaults([font](CharacterDefaults& s) { s.lastFont = font; });
  ModelElementHost().SetWaitCursor(true);
  // The order matters: the tree is built from the triangles made here, and building is cleared
  // only once both exist. A failing CreateVBO is not an error, since drawing then falls back to a
  // display list or the mesh itself.
  object.ConstructObjectGeometry();
  object.SetSaveMesh();
  BuildTree();
  building = 0;
  geometryValid = 1;
  CreateVBO();
  ModelElementHost().SetWaitCursor(false);
}

CCharacterPrimitive::~CCharacterPrimitive() {
  // Layer textures are released while the mesh object and its layer chains still exist. The
  // display lists need an explicit call because the members hold only their numbers.
  for (int t = 0; t < kMaterials; ++t)
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer) ClearLayerTexture(t, 0, m);
  movie.reset();
  vbo.reset();
  DeleteDisplayLists();
  BspFreeTree(tree);
}

void CCharacterPrimitive::ApplyMaterialDefaults(const CharacterDefaults& d) {
  for (int t = 0; t < kMaterials; ++t) {
    object.SetMaterialColorProperty(t, GL_AMBIENT, d.colour[t]);
    object.SetMaterialColorProperty(t, GL_DIFFUSE, d.colour[t]);
    object.SetMaterialColorProperty(t, GL_SPECULAR, kSpecular);
    object.SetMaterialColorProperty(t, GL_EMISSION, kEmission);
    object.SetMaterialShininessProperty(t, d.shininess[t]);
    // Transparency is set last, so that its alpha stands over the one that came with the colours.
    SetTransparency(t, d.transparency[t]);
  }
}

void CCharacterPrimitive::SetTransparency(int type, float percent) {
  MaterialProperties* m = object.GetMaterial(type);
  if (!m) return;
  // 0 percent is opaque and 100 invisible: 25 gives an alpha of 0.75. The emission colour is left
  // alone.
  const float alpha = 1.0f - percent / 100.0f;
  m->diffuse[3] = m->ambient[3] = m->specular[3] = alpha;
}

// Rebuilds the depth-sorting tree from the mesh, one polygon per usable triangle. Call it after
// every ConstructObjectGeometry, or the sorted drawing would still show the previous shape.
void CCharacterPrimitive::BuildTree() {
  BspFreeTree(tree);
  BspInitTree(tree);
  std::vector<BspPolygon> polygons;
  CMeshTriangleArray& triangles = *object.GetTriangles();
  for (int i = 0; i < triangles.GetSize(); ++i) {
    CMeshTriangle& t = triangles[i];
    CSVector *a = nullptr, *b = nullptr, *c = nullptr;
    CSVector *na = nullptr, *nb = nullptr, *nc = nullptr;
    if (!object.GetTriangleVerticies(t, &a, &b, &c)) continue;
    object.GetTriangleVertexNormals(t, &na, &nb, &nc);
    BspPolygon p;
    const CSVector* corners[3] = {a, b, c};
    const CSVector* normals[3] = {na, nb, nc};
    for (int k = 0; k < 3; ++k) {
      p.vertices.push_back({corners[k]->x, corners[k]->y, corners[k]->z, 0});
      // A corner without a normal faces +Z, so normals always has one entry per vertex, as
      // BspPolygon requires.
      const CSVector n = normals[k] ? *normals[k] : CSVector(0, 0, 1);
      p.normals.push_back({n.x, n.y, n.z, 0});
    }
    // The plane through the three corners.
    const float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    // The cross product of the two edges points to the side from which the corners run
    // counter-clockwise. Corners (0,0,2), (1,0,2), (0,1,2) give the normal (0,0,1) and d = -2,
    // which satisfies normal . p + d = 0.
    const float vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A triangle without area has no plane and would divide by zero. Written as a negation, the
    // test also rejects a length that is not a number.
    if (!(len > 0)) continue;
    nx /= len, ny /= len, nz /= len;
    p.normal[0] = nx, p.normal[1] = ny, p.normal[2] = nz;
    p.d = -(nx * a->x + ny * a->y + nz * a->z);
    p.material = t.m_type;
    polygons.push_back(std::move(p));
  }
  // The two counts may differ: this one includes the triangles skipped above, while the tree's
  // count includes the extra pieces made when polygons are split.
  triangleCount = triangles.GetSize();
  BspBuildTree(polygons, tree);
  bspPolygons = BspCountPolygons(tree);
}

bool CCharacterPrimitive::CreateVBO() {
  vbo = std::make_unique<C3DTextVBO>(this, this, &object);
  // The tests run in this order because Build needs a mesh and the buffer name exists only after a
  // build. On failure the buffer is dropped, so a non-null vbo means it can be drawn, and the
  // bounds are taken from the mesh instead.
  if (!vbo->GetMesh() || vbo->Build(0) != S_OK || vbo->GetBufferName() == 0) {
    vbo.reset();
    TakeMeshBounds();
    return false;
  }
  return true;
}

void CCharacterPrimitive::TakeMeshBounds() {
  // From the vertices themselves: a mesh read from a record has no extent computed.
  const CSVectorArray& vertices = *object.GetVerticies();
  if (vertices.GetSize() == 0) return;  // no mesh: nothing is drawn
  CSVector low = vertices[0], high = vertices[0];
  for (int i = 1; i < vertices.GetSize(); ++i) {
    const CSVector& v = vertices[i];
    low = CSVector(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
    high = CSVector(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
  }
  // Stored as low and high pairs per axis, not as two corners: x from -1 to 2 fills the first two
  // entries.
  const float bounds[6] = {low.x, high.x, low.y, high.y, low.z, high.z};
  std::copy(bounds, bounds + 6, localBounds);
}

// Makes the mesh again after a change of its settings and refreshes what was derived from it. It
// refuses when no geometry was ever made; SetFont handles that first build.
bool CCharacterPrimitive::RebuildGeometry() {
  if (!geometryValid) return false;
  ModelElementHost().SetWaitCursor(true);
  building = 1;
  object.SetFlags(object.GetFlags() | CMeshObject::SaveMesh);
  object.ConstructObjectGeometry();
  BuildTree();
  object.SetSaveMesh();
  building = 0;
  // The lists hold the old shape; once they are gone SetFrameValues compiles a new one.
  DeleteDisplayLists();
  if (vbo) {
    vbo->SetMesh(&object);
    // A buffer that cannot be rebuilt is dropped instead of kept with old vertices, and the bounds
    // then come from the mesh.
    if (vbo->Build(0) != S_OK) vbo.reset();
  }
  if (!vbo) TakeMeshBounds();
  ModelElementHost().SetWaitCursor(false);
  return true;
}

CFontData* CCharacterPrimitive::SetFont(CFontData* font) {
  CFontData* previous = object.GetFontData();
  object.SetFontData(font);
  UpdateCharacterDefaults([font](CharacterDefaults& s) { s.lastFont = font; });
  // The first font of a character made without one builds its geometry here, with no vertex
  // buffer, so it draws through the list or the mesh. In the other cases RebuildGeometry decides,
  // and it does nothing if there is still no geometry.
  if (!geometryValid && font) {
    object.ConstructObjectGeometry();
    BuildTree();
    building = 0;
    geometryValid = 1;
    DeleteDisplayLists();
    TakeMeshBounds();
  } else {
    RebuildGeometry();
  }
  return previous;
}

// Changes only the font pointer and the shared last font. The mesh, tree and buffer keep their
// shape until something rebuilds them.
CFontData* CCharacterPrimitive::SetFontPointer(CFontData* font) {
  CFontData* previous = object.GetFontData();
  object.SetFontDataPtr(font);
  UpdateCharacterDefaults([font](CharacterDefaults& s) { s.lastFont = font; });
  return previous;
}

// ---- queries ----

void CCharacterPrimitive::GetSize(double* width, double* height) const {
  if (width) *width = object.GetAdvanceWidth();
  if (height) *height = object.GetInterLineSpacing();
}

bool CCharacterPrimitive::ToggleMaskLevel(int32_t level) {
  if (level < 0 || level > 7) return false;
  const uint8_t bit = level == 0 ? 0 : uint8_t(1u << level);
  // One level at a time: level 3 sets bit value 8, level 3 again clears it, level 5 replaces it
  // with 32, and level 0 always clears.
  maskBits = (level == 0 || maskBits == bit) ? 0 : bit;
  // A compiled list contains the stencil calls made while it was recorded, so it cannot outlive a
  // change of mask.
  DeleteDisplayLists();
  return true;
}

bool CCharacterPrimitive::UsesMultisample() const {
  if (multisampleMode == 0) return true;
  if (multisampleMode == 2) return false;
  auto* render = dynamic_cast<IRenderChannel*>(GetFrameBuffer());
  // Any other mode follows the render channel, and counts as on when there is none.
  return !render || render->GetMultisample();
}

uint32_t CCharacterPrimitive::NodeName() const { return node ? uint32_t(node->GetId()) : 0; }

// ---- display lists ----

bool CCharacterPrimitive::BoardIsCurrent() const { return IsBoardDrawing(); }

// Returns a reference, so that SetFrameValues can store a newly generated list in the slot of the
// device being drawn.
int32_t& CCharacterPrimitive::ListOfCurrentDevice() { return BoardIsCurrent() ? boardList : hostList; }

void CCharacterPrimitive::DeleteDisplayLists() {
  if (!boardList && !hostList) return;
  // Every context of the program shares its lists, so either list goes with whichever context this
  // thread has current; without one the canvas view's context is made current for it and released.
  CGL* gl = ElementDevice();
  bool borrowed = false;
  if (!gl || !gl->GetCurrentContext()) {
    borrowed = ImageElementHost().MakeViewContextCurrent(this, true);
    gl = ElementDevice();
  }
  if (gl && gl->GetCurrentContext())
    for (int32_t* list : {&boardList, &hostList})
      if (*list && gl->IsList(GLuint(*list))) gl->DeleteLists(GLuint(*list), 1);
  if (borrowed) ImageElementHost().MakeViewContextCurrent(this, false);
  // Both slots are cleared in every case, so no later draw calls a list made from the old
  // geometry.
  boardList = hostList = 0;
}

// ---- drawing ----

void CCharacterPrimitive::SetupMaterial(int32_t flags) {
  if (!(flags & 2)) return;
  if (CSceneGraph* scene = SceneOf(*this)) scene->ApplyBlendMode();
}

bool CCharacterPrimitive::PrepareLighting(bool on) {
  if (on) {
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
  }
  return true;
}

// Queues a file for a layer and returns whether the queue changed. If the layer shows a.png,
// asking for b.png returns true, asking again returns false, and asking for a.png then withdraws
// the request and returns true.
bool CCharacterPrimitive::RequestLayerTexture(const MaterialProperties& layer, const std::string& file) {
  auto pending = pendingTextures.find(&layer);
  if (file == layer.textureFileName) {
    if (pending == pendingTextures.end()) return false;
    pendingTextures.erase(pending);
    return true;
  }
  if (pending != pendingTextures.end() && pending->second == file) return false;
  pendingTextures[&layer] = file;
  return true;
}

void CCharacterPrimitive::TakePendingTextures() {
  CGL* gl = ElementDevice();
  // Without a current context the requests stay queued for a later frame.
  if (pendingTextures.empty() || !gl || !gl->GetCurrentContext()) return;
  // The queue is emptied before anything is applied, so a request made meanwhile waits for the
  // next frame instead of disturbing this loop. Walking the layers that exist now, and only
  // comparing addresses, means that a request for a removed layer is dropped and its pointer never
  // followed.
  std::map<const MaterialProperties*, std::string> requests = std::exchange(pendingTextures, {});
  for (int t = 0; t < kMaterials; ++t) {
    int index = 0;
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer, ++index) {
      auto request = requests.find(m);
      // The attribute call numbers materials from 1, the loop from 0.
      if (request != requests.end()) SetLayerStringAttribute(13, t + 1, index, request->second);
    }
  }
}

void CCharacterPrimitive::SetFrameValues(const FrameValues* /*values*/) {
  TakePendingTextures();
  for (int t = 0; t < kMaterials; ++t)
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer) {
      if (m->textureType <= 0 || m->textureType == 2) continue;
      if (m->textureFileName == CMeshObject::kVideoInputName) RefreshLiveVideo(m);
      RealizeLayer(t, m);
    }
  bool compiled = false;
  // Depth-sorted characters get no list, because their polygon order depends on the eye position,
  // which a list would freeze.
  if (!depthSorted && !building) {
    int32_t& list = ListOfCurrentDevice();
    CGL* gl = GL(-1);
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    if (!list && gl && !twoSided) {
      list = int32_t(gl->GenLists(1));
      if (list) {
        gl->NewList(GLuint(list), GL_COMPILE);
        // The list number is already stored, so useList must be false or the list would call
        // itself. Null values mean no node transparency is recorded, which is why Draw uses the
        // list only when that transparency is zero.
        DrawGeometry(false, nullptr);
        gl->Flush();
        gl->EndList();
        compiled = true;
      }
    }
    SetupMaterial(2);
    return;
  }
  if (!compiled) glDisable(GL_TEXTURE_2D);
}

void CCharacterPrimitive::DrawGeometry(bool useList, const FrameValues* values) {
  CGL* gl = GL(-1);
  if (!gl) return;
  // An effect pass uses the buffer alone and leaves the blend, stencil and material state to its
  // caller.
  if (effectPass) {
    if (vbo) vbo->Draw();
    return;
  }
  // A pick draws the parts one by one with their names (face, bevels, sides), not the buffer.
  GLint renderMode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &renderMode);
  const bool picking = renderMode == GL_SELECT;
  const int32_t list = ListOfCurrentDevice();
  if (useList && list && !picking) {
    gl->CallList(GLuint(list));
    return;
  }
  if (CSceneGraph* scene = SceneOf(*this)) scene->ApplyBlendMode();
  gl->Enable(GL_DEPTH_TEST, nullptr);
  gl->Enable(GL_BLEND, nullptr);
  // The parameters persist from draw to draw, so both mapping flags are cleared first; otherwise a
  // mapping that was switched off would remain.
  uint32_t flags = parameters.GetFlags() & ~uint32_t(CDrawingParameters::ReflectiveFlag | CDrawingParameters::MaskedFlag);
  if (reflectionMapping) flags |= CDrawingParameters::ReflectiveFlag;
  if (eyeLinearMapping) flags |= CDrawingParameters::MaskedFlag;
  parameters.SetFlags(flags);
  ApplyStencil(true);
  const double t = values ? (*values)[Transparency] : 0.0;
  float saved[kMaterials] = {1, 1, 1};
  if (t != 0.0) {
    for (int m = 0; m < kMaterials; ++m) {
      MaterialProperties* p = object.GetMaterial(m);
      saved[m] = p->diffuse[3];
      // The node's transparency multiplies the material's own: at 25 percent, an alpha of 0.8
      // becomes 0.6.
      const float f = float((100.0 - t) * 0.01);
      p->diffuse[3] *= f, p->ambient[3] *= f, p->specular[3] *= f;
    }
  }
  // The materials belong to the mesh and outlive the draw. Without this step, also needed when
  // drawing throws, each frame would scale the alpha again and the character would fade away.
  auto restore = [&] {
    if (t == 0.0) return;
    for (int m = 0; m < kMaterials; ++m) {
      MaterialProperties* p = object.GetMaterial(m);
      p->diffuse[3] = p->ambient[3] = p->specular[3] = saved[m];
    }
  };
  try {
    if (vbo && !picking) {
      vbo->Draw();
    } else {
      kesto::render::BeginDirectDrawing();
      object.DrawObject(&parameters);
    }
  } catch (...) {
    restore();
    ApplyStencil(false);
    throw;
  }
  restore();
  ApplyStencil(false);
}

void CCharacterPrimitive::Draw(const FrameValues* values, void* /*context*/, int32_t flags) {
  if (effectPass) {
    DrawGeometry(false, values);
    return;
  }
  if (building || !values) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  ApplyTransform(values, GetCurrentFrame(), GetCurrentField(), true, true, true, true);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  uint32_t pflags = parameters.GetFlags() & ~uint32_t(CDrawingParameters::ReflectiveFlag | CDrawingParameters::MaskedFlag);
  if (reflectionMapping)
    pflags |= CDrawingParameters::ReflectiveFlag;
  else if (eyeLinearMapping)
    pflags |= CDrawingParameters::MaskedFlag;
  parameters.SetFlags(pflags);
  const double t = (*values)[Transparency];
  if (depthSorted) {
    // With no depth test or depth writes, what hides what rests on the order of the tree walk and
    // on the culling of back faces. The counter-clockwise front face matches the vertex order of
    // the tree's polygons.
    gl->Disable(GL_DEPTH_TEST, nullptr);
    glDepthMask(GL_FALSE);
    if (CSceneGraph* scene = SceneOf(*this)) scene->ApplyBlendMode();
    gl->Enable(GL_POLYGON_SMOOTH, nullptr);
    gl->Enable(GL_BLEND, nullptr);
    gl->Enable(GL_TEXTURE_2D, nullptr);
    glFrontFace(GL_CCW);
    gl->Enable(GL_CULL_FACE, nullptr);
    glCullFace(GL_BACK);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    float inverse[16];
    float eye[3] = {0, 0, 0};
    // The last column of the inverted model-view matrix is the eye in object space: a view that
    // moves the object by (0,0,-5) gives the eye (0,0,5). A singular matrix leaves the eye at the
    // object's origin.
    if (InvertAffineMatrix(modelview, inverse)) eye[0] = inverse[12], eye[1] = inverse[13], eye[2] = inverse[14];
    ApplyStencil(true);
    float saved[kMaterials] = {1, 1, 1};
    if (t != 0.0)
      for (int m = 0; m < kMaterials; ++m) {
        MaterialProperties* p = object.GetMaterial(m);
        saved[m] = p->diffuse[3];
        const float f = float((100.0 - t) * 0.01);
        p->diffuse[3] *= f, p->ambient[3] *= f, p->specular[3] *= f;
      }
    bool changed = true;
    // Straight to the driver: the clears the device holds back are made first.
    kesto::render::BeginDirectDrawing();
    BspDrawMeshTree(tree, eye, object, &changed);
    if (t != 0.0)
      for (int m = 0; m < kMaterials; ++m) {
        MaterialProperties* p = object.GetMaterial(m);
        p->diffuse[3] = p->ambient[3] = p->specular[3] = saved[m];
      }
    ApplyStencil(false);
  } else {
    glFrontFace(GL_CCW);
    gl->Enable(GL_NORMALIZE, nullptr);
    gl->Enable(GL_RESCALE_NORMAL, nullptr);
    // The list is allowed only without a buffer and at zero transparency, since its materials were
    // recorded unscaled.
    DrawGeometry(!vbo && t == 0.0, values);
  }
  DrawAxes();
  SetupMaterial(2);
  // With any other flags value the movie stays on its frame.
  if (flags == 0 || flags == 2) AdvanceMovie();
}

// Draws through the buffer only. It returns true even when there was nothing to draw, so the
// result does not tell whether anything appeared. In an effect pass the transform is the caller's.
bool CCharacterPrimitive::DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t pass) {
  if (!vbo || building || !values) return true;
  if (!effectPass) ApplyTransform(values, frame, GetCurrentField(), true, true, true, true);
  if (CSceneGraph* scene = SceneOf(*this)) scene->ApplyBlendMode();
  ApplyStencil(true);
  vbo->Draw();
  ApplyStencil(false);
  if (pass == 0 || pass == 1) AdvanceMovie();
  return true;
}

void CCharacterPrimitive::AdvanceMovie() {
  if (movie) movie->AdvanceFrame();
}

void CCharacterPrimitive::DrawAxes() {
  // Only on the host window, while the scene plays or its output is live.
  if (!node || IsBoardDrawing() || IsOffscreenDrawing()) return;
  CSceneGraph* scene = SceneOf(*this);
  if (!scene || !(scene->IsPlaying(false, false) || scene->IsOutputLive())) return;
  CNode* top = node;
  while (top->GetParent()) top = top->GetParent();
  auto* topElement = dynamic_cast<CCharacterPrimitive*>(top->GetPrimitive());
  // The switch may be on this character or on the topmost one of its group.
  if (!showAxes && !(topElement && topElement->showAxes)) return;
  INodeChannel* channel = GetFrameBuffer();
  if (!channel || !channel->IsCurrentChannel() || channel->GetCurrentScene() != GetSceneGraph()) return;
  const IModelElementHost& host = ModelElementHost();
  bool draws = host.IsNodeSelected(node);
  // When the group's top node is selected, only its first child draws the axes, so that they do
  // not appear once per character.
  if (!draws && top != node && host.IsNodeSelected(top)) draws = top->GetNextChild(nullptr) == node;
  if (!draws) return;
  CPrimitive* topPrimitive = top->GetPrimitive();
  if (!topPrimitive) return;
  const int32_t frame = topPrimitive->GetCurrentFrame(), field = topPrimitive->GetCurrentField();
  FrameValuesRef values = top->GetFrameValues(frame, field, false);
  if (!values) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // For a child, the matrix is started afresh with the top node's transform, so the axes follow
  // the group. For the top node itself, the matrix left by Draw is already right.
  if (top != node) {
    glLoadIdentity();
    topPrimitive->ApplyTransform(values.get(), frame, field, true, true, true, true);
  }
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  GLfloat colour[4] = {1, 1, 1, 1};
  // The attribute groups pushed above do not include the current colour, so it is saved and put
  // back by hand.
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glLineWidth(1.5f);
  const float cx = float(values[9]), cy = float(values[10]), cz = float(values[11]);
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  glBegin(GL_LINES);
  // X is red, Y green and Z blue; each line is 0.3 units long and fades to half alpha at its tip.
  for (const auto& a : axes) {
    glColor4f(a[0], a[1], a[2], 1.0f);
    glVertex3f(cx, cy, cz);
    glColor4f(a[0], a[1], a[2], 0.5f);
    glVertex3f(cx + 0.3f * a[0], cy + 0.3f * a[1], cz + 0.3f * a[2]);
  }
  glEnd();
  glColor4fv(colour);
  glPopAttrib();
  glPopMatrix();
}

void RegisterCharacterElement() {
  // The creator uses the default constructor, so a character made by type number has no geometry
  // until it receives a font or its stored data.
  RegisterElementCreator(TypeCharacter3D, []() -> CPrimitive* { return new CCharacterPrimitive(); });
}

}  // namespace kesto
