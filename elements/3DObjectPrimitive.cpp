/*
 * Loads triangle models from files, prepares them and draws them through OpenGL. The factory picks
 * an element class by file extension; the Wavefront path then reads the model, checks its indices,
 * builds normals, optionally builds a depth-sort tree, and makes a vertex buffer. Drawing uses the
 * tree, the buffer, or direct OpenGL calls when no buffer is usable. Model, buffer and tree are
 * shared state: buffer and tree are derived from the model, so they have to be rebuilt when its
 * geometry changes.
 */
#include "elements/3DObjectPrimitive.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>

#include "elements/3DObjectVBO.h"
#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Holds a borrowed pointer, so an installed host must outlive its use here. Null selects the
// built-in default, which lets callers of ModelElementHost work without a null test.
std::atomic<IModelElementHost*> g_host{nullptr};
IModelElementHost g_defaultHost;

// Selecting the board device makes it the thread's current device; the thread gets its own back.
class BoardSelection {
public:
  // The old device is stored in the initialiser, before the body selects the board and overwrites
  // it.
  BoardSelection() : m_saved(render::CurrentThreadState().device) { GL(kQuonDevice); }
  ~BoardSelection() { render::CurrentThreadState().device = m_saved; }
  // A copy would restore the saved device a second time, possibly over a later selection.
  BoardSelection(const BoardSelection&) = delete;
  BoardSelection& operator=(const BoardSelection&) = delete;

private:
  CGL* m_saved;
};

// Gives null if the element has no scene or one of another class; callers test for that before
// using it.
CSceneGraph* SceneOf(const CPrimitive& element) { return dynamic_cast<CSceneGraph*>(element.GetSceneGraph()); }

void ApplyTextureGeneration(CGL* gl, const CPrimitive& e) {
  if (e.reflectionMapping || e.eyeLinearMapping) {
    // Sphere mapping wins if both switches are set. With neither, generation is turned off
    // explicitly, so that a setting left by another element does not carry over.
    const GLint mode = e.reflectionMapping ? GL_SPHERE_MAP : GL_EYE_LINEAR;
    gl->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    gl->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    gl->Enable(GL_TEXTURE_GEN_S, nullptr);
    gl->Enable(GL_TEXTURE_GEN_T, nullptr);
  } else {
    gl->Disable(GL_TEXTURE_GEN_S, nullptr);
    gl->Disable(GL_TEXTURE_GEN_T, nullptr);
  }
}

}  // namespace

void IModelElementHost::PostMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  AskUser(text, caption, type);
}
void SetModelElementHost(IModelElementHost* host) { g_host.store(host); }
IModelElementHost& ModelElementHost() {
  // The pointer is loaded once into a local: with two loads, another thread could set null between
  // the test and the use.
  IModelElementHost* host = g_host.load();
  return host ? *host : g_defaultHost;
}

// ---- construction ----

C3DObjectPrimitive::C3DObjectPrimitive(const std::string& path) : CPrimitive(false), modelPath(path) {
  kind = Kind3DObject;
  BspInitTree(tree);
}

C3DObjectPrimitive::~C3DObjectPrimitive() {
  // The buffer was built with a plain pointer to the model, so it goes before the model does.
  vbo.reset();
  model.reset();
  BspFreeTree(tree);
  movie.reset();
}

// On each failure past the model test the element has no buffer and takes its bounds from the
// model instead. A negative Build result stays silent; the other two failures tell the user if
// showFailure is set.
bool C3DObjectPrimitive::CreateVBO(bool showFailure) {
  vbo.reset();
  if (!model) return false;
  auto made = std::make_unique<C3DObjectVBO>(this, model.get());
  const auto unbuffered = [&](bool ask) {
    if (ask && showFailure) AskUser("Buffer Allocation Failed. \n VBO rendering disabled for this object.", "", MB_OK);
    TakeModelBounds();
    return false;
  };
  if (!made->GetModel()) return unbuffered(true);
  if (made->Build() < 0) return unbuffered(false);
  if (made->GetBufferName() == 0) return unbuffered(true);
  // Stored only after the checks have passed, so the drawing code can take a non-null vbo as a
  // finished one.
  vbo = std::move(made);
  return true;
}

void C3DObjectPrimitive::TakeModelBounds() {
  if (model) ModelBounds(*model, localBounds);
}

int32_t C3DObjectPrimitive::BuildDepthSortTree() {
  // The old tree is freed first, even when there is no model, so a tree from an earlier model
  // cannot remain.
  BspFreeTree(tree);
  treePolygons = 0;
  if (!model) return 0;
  std::vector<BspPolygon> polygons;
  BspPolygonsFromModel(*model, polygons);
  treePolygons = BspBuildTree(polygons, tree);
  return treePolygons;
}

CWavefrontPrimitive::CWavefrontPrimitive() { typeId = TypeWavefront; }

CWavefrontPrimitive::CWavefrontPrimitive(const std::string& path, bool sort, ModelPtr given, uint8_t stripFlag)
    : C3DObjectPrimitive(path) {
  // A model handed in is taken as it is, without the checks and normals of PrepareModel; only one
  // read from the path goes through them.
  if (given) {
    TakeModel(std::move(given));
    typeId = TypeWavefront;
  } else {
    LoadWavefront(path, sort, true);
    if (!model) return;
  }
  strips = stripFlag;
  CreateVBO(true);
  model->owner = this;
}

CWavefrontPrimitive::~CWavefrontPrimitive() = default;

C3DStudioPrimitive::C3DStudioPrimitive() { typeId = Type3DStudio; }
C3DStudioPrimitive::~C3DStudioPrimitive() = default;

void C3DObjectPrimitive::TakeModel(ModelPtr m) {
  model = std::move(m);
  if (!model) return;
  model->owner = this;
  loaded = true;
  triangleCountAtLoad = model->numtriangles;
  // layerCounts runs parallel to materials. Counts that already match in number are kept;
  // otherwise they start again at zero, one per material.
  if (model->layerCounts.size() != model->materials.size()) model->layerCounts.assign(model->materials.size(), 0);
}

bool C3DObjectPrimitive::LoadWavefront(const std::string& path, bool sort, bool prepare) {
  model = ReadObjFile(path);
  if (!model) {
    loaded = false;
    char text[600];
    // The precision cuts the path at 500 bytes, so the text with its 38 further characters and the
    // terminator fits the 600-byte buffer.
    std::snprintf(text, sizeof text, "Wavefront Object %.500s could not be loaded!", path.c_str());
    AskUser(text, "", MB_OK | MB_ICONERROR);
    return false;
  }
  model->owner = this;
  model->layerCounts.assign(model->materials.size(), 0);
  // The return value says only that the file was read. If preparation fails, the function still
  // returns true, but loaded is false and typeId is not set.
  if (!prepare || PrepareModel(sort)) typeId = TypeWavefront;
  return true;
}

// The order matters: indices are checked before the steps that follow them into the arrays, and
// the model is scaled before normals are calculated from its vertices.
bool C3DObjectPrimitive::PrepareModel(bool sort) {
  if (!model) return false;
  triangleCountAtLoad = model->numtriangles;
  RealizeTextures(false);
  if (!CheckModelIndices(*model)) {
    loaded = false;
    AskUser("Error loading 3D object from file!", "", MB_OK | MB_ICONWARNING);
    return false;
  }
  if (ModelElementHost().CanvasHasCurrentScene()) UnitizeModel(*model);
  BuildFacetNormals(*model);
  BuildVertexNormals(*model, smoothingAngle);
  // Entry 0 of the normals becomes a zero vector. Real normals start at entry 1, so a corner with
  // normal index 0 gets the zero vector and not leftover values.
  if (model->normals.size() >= 3) std::fill(model->normals.begin(), model->normals.begin() + 3, 0.0f);
  depthSort = sort;
  // Depth sorting takes effect only if both the caller and the preference ask for it. The
  // preference alone builds the tree, but leaves depthSort false when sort is false.
  if (ModelElementHost().GetPreference("BSPTREEFOR3DOBJLINE", 0) != 0)
    BuildDepthSortTree();
  else
    depthSort = false;
  loaded = true;
  return true;
}

void C3DObjectPrimitive::RecalculateNormals() {
  // A model without triangles is nothing to report. Without a buffer the user is told and the
  // normals stay as they were.
  if (!model || model->numtriangles == 0) return;
  if (!vbo) {
    AskUser("Error recalculating normals", "", MB_OK | MB_ICONWARNING);
    return;
  }
  BuildVertexNormals(*model, smoothingAngle);
  // The buffer was filled from the old normals and has to be built again. If that fails it is
  // dropped, and Draw falls back to DrawModelImmediate.
  if (vbo->Build() < 0) vbo.reset();
}

// ---- queries ----

void C3DObjectPrimitive::GetExtent(double* width, double* height) {
  if (width) *width = 0.0;
  if (height) *height = 0.0;
}

int32_t C3DObjectPrimitive::GetPartCount() const { return model ? model->NumGroups() : 0; }

int32_t C3DObjectPrimitive::GetMemorySize() const {
  // Added up in 64 bits and capped at INT32_MAX on return, so a large model cannot turn the
  // estimate negative.
  int64_t size = 1272;
  if (model && embedGeometry && modelPath.empty()) {
    // Geometry counts only if it is embedded and no path names it. Ten vertices, four normals, six
    // facet normals, ten texture coordinates and six triangles give 1340 + 12 * 20 + 8 * (10 + 30)
    // = 1900.
    size = 1340 + 12 * int64_t(model->numvertices + model->numnormals + model->numfacetnorms) +
           8 * (int64_t(model->numtexcoords) + 5 * int64_t(model->numtriangles));
    for (const auto& g : model->groups) size += int64_t(g->name.size()) + 4 * int64_t(g->numtriangles) + 8;
  }
  if (model) {
    size += 36 * int64_t(model->NumGroups());
    if (embedTextures)
      for (const auto& unit : model->materials)
        for (const SurfaceLayer* l = unit.get(); l; l = l->next.get()) {
          const PixelRecord* p = l->image.get();
          // A layer's own image is counted before its pool texture, never both. A 64 x 64 image
          // adds 64 * 64 * 4 + 8 = 16392 bytes.
          if (p) size += int64_t(p->width) * p->height * 4 + 8;
          else if (l->poolTexture.pixels) size += int64_t(l->poolTexture.pixels->width) * l->poolTexture.pixels->height * 4 + 8;
        }
  }
  return int32_t(std::min<int64_t>(size, INT32_MAX));
}

// ---- drawing ----

void C3DObjectPrimitive::SetFrameValues(const FrameValues* /*values*/) { RealizeTextures(true); }

void C3DObjectPrimitive::ApplyStencil(bool depthSorted) {
  CSceneGraph* scene = SceneOf(*this);
  if (scene && scene->IsLegacyMaskDisabled()) return;
  CGL* gl = GL(-1);
  const uint8_t m = GetMaskBits();
  const bool channelMask = depthSorted && ModelElementHost().GetChannelMaskMode(this);
  if (m) {
    gl->Enable(GL_STENCIL_TEST, nullptr);
    // The mask limits which stencil bits are compared. With m = 4 and maskOption set, a pixel
    // passes when bit 4 is set, whatever the other bits hold; with mask 255 the whole stencil
    // value must equal 4.
    const GLuint mask = channelMask && maskOption ? 255u : m;
    gl->StencilFunc(maskOption ? GL_EQUAL : GL_ALWAYS, m, mask);
    // Drawing the model only tests the stencil and does not change it.
    gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  } else if (channelMask) {
    gl->StencilFunc(GL_ALWAYS, 255, 1);
  }
}

void C3DObjectPrimitive::Draw(const FrameValues* values, void* /*context*/, int32_t flags) {
  if (!loaded || !values || !model) return;
  const int32_t frame = GetCurrentFrame(), field = GetCurrentField();
  // An effect pass skips the material and blend setup below. Passing -1 keeps the movies from
  // advancing in that pass.
  if (effectPass) {
    DrawFromBuffer(values, frame, field, -1);
    return;
  }
  CGL* gl = GL(-1);
  if (!gl) return;
  ApplyTransform(values, frame, field, true, true, true, true);
  const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  // OpenGL accepts shininess only from 0 to 128 and would reject a model's value outside that
  // range.
  gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(model->shininess, 0.0f, 128.0f));
  if (model->materials.empty()) gl->Color4f(0.5f, 0.5f, 0.5f, 1.0f);
  // Faces and mode are chosen before colour tracking is enabled; in the other order the current
  // colour could be written into the wrong material property first.
  gl->ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  gl->Enable(GL_COLOR_MATERIAL, nullptr);
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  CSceneGraph* scene = SceneOf(*this);
  {
    // The selection covers just this block, so the thread has its own device back before the axes
    // are drawn.
    BoardSelection board;
    INodeChannel* channel = GetFrameBuffer();
    CSceneGraph* canvasScene = channel ? dynamic_cast<CSceneGraph*>(channel->GetCurrentScene()) : nullptr;
    // The sorted path needs a tree request and either no channel or a canvas scene in the
    // alternative blend mode. A channel whose scene is not a CSceneGraph gets the ordinary path.
    if (depthSort && (!channel || (canvasScene && canvasScene->IsAltBlendMode(false)))) {
      DrawDepthSorted(values);
    } else {
      if (scene) scene->ApplyBlendMode();
      gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      ApplyTextureGeneration(gl, *this);
      ApplyStencil(false);
      // A missing buffer and a negative draw result are handled alike: the model is sent triangle
      // by triangle.
      if (!vbo || vbo->Draw(frame, field) < 0) DrawModelImmediate(*model);
      // The condition mirrors the one in ApplyStencil, so the test is switched off just where it
      // was switched on.
      if (GetMaskBits() && !(scene && scene->IsLegacyMaskDisabled())) gl->Disable(GL_STENCIL_TEST, nullptr);
    }
  }
  DrawAxes(values);
  // The blend function was changed for the model, so the scene's own mode is applied again for
  // what is drawn next.
  if (scene) scene->ApplyBlendMode();
  if (flags == 0 || flags == 2) AdvanceMovies();
}

void C3DObjectPrimitive::DrawDepthSorted(const FrameValues* /*values*/) {
  CGL* gl = GL(-1);
  CSceneGraph* scene = SceneOf(*this);
  // Visibility comes from the drawing order here, so depth is neither tested nor written;
  // otherwise nearer polygons could hide those meant to show through them.
  gl->Disable(GL_DEPTH_TEST, nullptr);
  gl->DepthMask(GL_FALSE);
  if (scene) scene->ApplyBlendMode();
  gl->Enable(GL_POLYGON_SMOOTH, nullptr);
  gl->Enable(GL_BLEND, nullptr);
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  ApplyTextureGeneration(gl, *this);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->FrontFace(GL_CCW);
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
  float eye[3];
  // The walk through the tree needs the eye position to decide, at each splitting plane, which
  // side is drawn first.
  BspEyePosition(eyeInverse, eye);
  ApplyStencil(true);
  BspDrawModelTree(tree.root, eye, *model);
  if (!(scene && scene->IsLegacyMaskDisabled())) {
    // In channel mask mode the stencil test stays as it is and is merely made to pass; otherwise
    // it is switched off if mask bits had switched it on.
    if (ModelElementHost().GetChannelMaskMode(this))
      gl->StencilFunc(GL_ALWAYS, 255, 1);
    else if (GetMaskBits())
      gl->Disable(GL_STENCIL_TEST, nullptr);
  }
}

// Returns true even if nothing was drawn. Unlike Draw, it has no direct fallback: without a buffer
// only the transform is applied.
bool C3DObjectPrimitive::DrawFromBuffer(const FrameValues* values, int32_t frame, int32_t field, int32_t kind) {
  if (!loaded || !values) return true;
  ApplyTransform(values, frame, field, true, true, true, true);
  if (vbo) vbo->Draw(frame, field);
  if (kind == 0 || kind == 1) AdvanceMovies();
  return true;
}

// Pass 4 sets up the state and pass 2 takes the stencil test down again; other passes change
// nothing. GL_NORMALIZE keeps lighting right when the transform scales the normals.
void C3DObjectPrimitive::SetupMaterial(int32_t kindOfPass, const FrameValues* /*values*/) {
  CGL* gl = GL(-1);
  if (!gl) return;
  if (kindOfPass == 4) {
    gl->Enable(GL_BLEND, nullptr);
    gl->Enable(GL_NORMALIZE, nullptr);
    gl->ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl->Enable(GL_COLOR_MATERIAL, nullptr);
    gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ApplyStencil(false);
  } else if (kindOfPass == 2 && GetMaskBits()) {
    gl->Disable(GL_STENCIL_TEST, nullptr);
  }
}

bool C3DObjectPrimitive::PrepareLighting(bool on) {
  if (on)
    if (CGL* gl = GL(-1)) gl->Enable(GL_COLOR_MATERIAL, nullptr);
  return true;
}

void C3DObjectPrimitive::DrawModelImmediate(const WavefrontModel& m) {
  CGL* gl = GL(-1);
  BoardSelection board;
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  // The earlier setting is remembered and put back at the end, because this function needs colour
  // tracking for its own colours.
  const bool colourMaterial = gl->IsEnabled(GL_COLOR_MATERIAL) != GL_FALSE;
  gl->Enable(GL_COLOR_MATERIAL, nullptr);
  for (const auto& group : m.groups) {
    const SurfaceLayer* layer =
        group->material >= 0 && group->material < m.NumMaterials() ? m.materials[size_t(group->material)].get() : nullptr;
    bool textured = false;
    if (layer) {
      gl->Color4fv(layer->diffuse);
      const GLuint texture = layer->textureKind != 0 && layer->textureEnabled ? layer->GLTexture() : 0;
      if (texture != 0 && gl->IsTexture(texture)) {
        gl->Enable(GL_TEXTURE_2D, nullptr);
        gl->BindTexture(GL_TEXTURE_2D, texture);
        gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, layer->modulate ? GL_MODULATE : GL_DECAL);
        gl->MatrixMode(GL_TEXTURE);
        gl->LoadIdentity();
        // OpenGL applies these steps to a coordinate in reverse: offset, scale, rotation, then
        // movie extent. Without rotation, s = 0.75 with offset 0.25, scale 2 and extent 0.5
        // becomes 0.5, then 1.0, then 0.5.
        gl->Scalef(layer->movieExtent[0], layer->movieExtent[1], 1.0f);
        gl->Rotatef(layer->rotation, 0.0f, 0.0f, 1.0f);
        gl->Scalef(layer->scaleS, layer->scaleT, 1.0f);
        gl->Translatef(-layer->offsetS, -layer->offsetT, 0.0f);
        gl->MatrixMode(GL_MODELVIEW);
        textured = true;
      } else {
        gl->Disable(GL_TEXTURE_2D, nullptr);
      }
    } else {
      gl->Color4f(0.5f, 0.5f, 0.5f, 1.0f);
      gl->Disable(GL_TEXTURE_2D, nullptr);
    }
    const bool withTexCoords = layer && layer->textureKind != 0 && m.numtexcoords > 0;
    gl->Begin(GL_TRIANGLES);
    // Bounded by both the stated count and the list's real length, so a count that is too high
    // cannot run past the list.
    for (int32_t i = 0; i < group->numtriangles && i < int32_t(group->triangles.size()); ++i) {
      const int32_t t = group->triangles[size_t(i)];
      if (t < 0 || t >= m.numtriangles) continue;
      const ModelTriangle& tri = m.triangles[size_t(t)];
      for (int c = 0; c < 3; ++c) {
        const int32_t n = tri.nindices[c];
        // Indices start at 1 and the arrays keep a spare entry 0, so n may equal numnormals. Index
        // 2 reads floats 6 to 8. The size test covers arrays shorter than their count.
        if (n >= 0 && n <= m.numnormals && size_t(3 * n + 2) < m.normals.size()) gl->Normal3fv(&m.normals[size_t(3 * n)]);
        const int32_t tc = tri.tindices[c];
        if (withTexCoords && tc >= 0 && tc <= m.numtexcoords && size_t(2 * tc + 1) < m.texcoords.size())
          gl->TexCoord2fv(&m.texcoords[size_t(2 * tc)]);
        // The vertex has to come last: it is emitted with the normal and texture coordinate that
        // are current at that moment.
        const int32_t v = tri.vindices[c];
        if (v >= 0 && v <= m.numvertices && size_t(3 * v + 2) < m.vertices.size()) gl->Vertex3fv(&m.vertices[size_t(3 * v)]);
      }
    }
    gl->End();
    // The texture matrix goes back to identity, or the next textured drawing would inherit this
    // group's placement.
    if (textured) {
      gl->MatrixMode(GL_TEXTURE);
      gl->LoadIdentity();
      gl->MatrixMode(GL_MODELVIEW);
    }
  }
  if (!colourMaterial) gl->Disable(GL_COLOR_MATERIAL, nullptr);
  gl->Disable(GL_TEXTURE_2D, nullptr);
}

void C3DObjectPrimitive::DrawAxes(const FrameValues* values) {
  if (!showAxes || !values || IsOffscreenDrawing()) return;
  INodeChannel* channel = GetFrameBuffer();
  // Axes appear only for a selected node in the current channel, and not in offscreen drawing.
  if (!channel || !channel->IsCurrentChannel() || !ModelElementHost().IsNodeSelected(node)) return;
  CGL* gl = GL(-1);
  GLfloat colour[4] = {1, 1, 1, 1};
  gl->GetFloatv(GL_CURRENT_COLOR, colour);
  gl->PushMatrix();
  gl->LineWidth(1.0f);
  gl->Disable(GL_LIGHTING, nullptr);
  const float cx = float((*values)[9]), cy = float((*values)[10]), cz = float((*values)[11]);
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  gl->Begin(GL_LINES);
  for (const auto& a : axes) {
    // Each axis uses its direction as its colour, so x is red, y green and z blue, and fades out
    // along its length. From a centre of (1, 2, 3) the x axis ends at (1.3, 2, 3).
    gl->Color4f(a[0], a[1], a[2], 1.0f);
    gl->Vertex3f(cx, cy, cz);
    gl->Color4f(a[0], a[1], a[2], 0.0f);
    gl->Vertex3f(cx + 0.3f * a[0], cy + 0.3f * a[1], cz + 0.3f * a[2]);
  }
  gl->End();
  gl->Color4fv(colour);
  gl->PopMatrix();
}

// ---- the factory ----

CPrimitive* Create3DObjectPrimitive(const std::string& path, bool strips, bool keep) {
  std::string ext = Paths::SplitExtension(path).second;
  // The cast to unsigned char matters, as tolower is undefined for negative values other than EOF.
  // After this, ".OBJ" and ".obj" choose the same class.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  C3DObjectPrimitive* element = nullptr;
  try {
    if (ext == ".obj") element = new CWavefrontPrimitive(path, false, nullptr, strips ? 1 : 0);
    if (ext == ".3ds" || ext == ".prj") element = new C3DStudioPrimitive(path, false, nullptr, strips ? 1 : 0);
    if (ext == ".3do") element = static_cast<C3DObjectPrimitive*>(Load3DObjectFile(path, strips, keep));
    // An element that did not load is deleted, so the caller gets either a loaded element, which
    // it then owns, or null. An unknown extension gives null too.
    if (element && !element->IsLoaded()) {
      delete element;
      element = nullptr;
    }
  } catch (const std::exception&) {
    // If a constructor threw, the assignment never happened and element is still null, which
    // delete accepts.
    delete element;
    element = nullptr;
  }
  return element;
}

void Register3DObjectElements() {
  // These creators take no path: the elements start without a model and have only their type set.
  RegisterElementCreator(TypeWavefront, []() -> CPrimitive* { return new CWavefrontPrimitive(); });
  RegisterElementCreator(Type3DStudio, []() -> CPrimitive* { return new C3DStudioPrimitive(); });
}

}  // namespace kesto
