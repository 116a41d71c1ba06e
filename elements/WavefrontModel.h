#pragma once
// The mesh model of 3D model elements, the Wavefront OBJ/MTL reader that fills it and the operations
// on it (index check, normals, bounds, unit scaling, planar texture coordinates).
//
// Arrays of vertices, normals, texture coordinates and facet normals are 1-based: element 0 exists and
// is never filled by the reader. Triangles and groups are 0-based. Index values inside triangles are the
// 1-based numbers of the file; relative (negative) numbers are resolved while reading, and a face naming
// an element that does not exist refuses the whole file, so drawing and the depth sorter only ever see
// indices in range.
//
// Failures are reported through Prompt; the reader returns no model.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/ModelMovie.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/AnchorInformation.h"

class CVideoTexture;

namespace kesto {

class C3DObjectPrimitive;
class Paths;

// Pixels a layer holds itself: rows top-down, `components` bytes per pixel.
struct PixelRecord {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// A GL texture name a layer uploaded itself; shared by the layers that share its picture.
struct LayerTextureName {
  GLuint id = 0;
};

// The texture kind of a layer that shows the live video input.
inline constexpr int32_t kLiveVideoLayer = 5;

// One material and texture layer of a surface unit. The first layer of a unit lives in the model's unit
// array; further layers hang on `next`.
struct SurfaceLayer {
  SurfaceLayer();
  ~SurfaceLayer();
  SurfaceLayer(const SurfaceLayer&) = delete;
  SurfaceLayer& operator=(const SurfaceLayer&) = delete;
  // A copy of the settings (not the textures, images or links).
  void CopySettings(const SurfaceLayer& from);

  std::string name;
  float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shininess = 65.0f;
  uint8_t modulate = 1;
  // 0 none, 1 image file, 2 movie file, 3 image held in memory (a picture or an object texture), 4 anchors,
  // 5 the live video input (kLiveVideoLayer).
  int32_t textureKind = 0;
  std::shared_ptr<PixelRecord> image;          // held pixels (kinds 3 and 4)
  std::shared_ptr<LayerTextureName> texture;   // the texture uploaded from `image`
  TexData poolTexture;                          // kind 1: the pool's handle
  TexInfo sizeRecord;
  int32_t components = 4;
  bool rgbOrder = false;
  std::string textureFile;
  // A picture file the layer takes on its next frame drawn, where the drawing thread's context makes its
  // texture (set under the scene's render lock by a thread that holds no context).
  std::string pendingTextureFile;
  bool textureEnabled = true;
  float scaleS = 1.0f, scaleT = 1.0f;
  float factors[2] = {1.0f, 1.0f};
  float offsetS = 0.0f, offsetT = 0.0f;
  float rotation = 0.0f;
  float textureTransparency = 1.0f;
  bool extraFlag = false;
  int32_t wrapMode = GL_REPEAT;
  int32_t texGenMode = 0;
  SurfaceLayer* prev = nullptr;
  std::unique_ptr<SurfaceLayer> next;
  bool flipH = false, flipV = false;
  int32_t method = 1;
  AnchorInformation anchors{};
  DrawingCasesDef drawingCase{};
  std::array<std::string, 3> auxTexts;  // at most 80 characters each
  int32_t auxInts[2] = {0, 0};
  uint32_t marker = 0;  // bit 7 and bit 8 mark layers for the surface page
  // Kind 5: the handle on the board context's live-video texture, whose picture `texture` shows.
  std::unique_ptr<CVideoTexture> liveVideo;
  // Kind 2: the layer's own movie manager, the texture of the frame on show and the part of that texture
  // the movie's picture fills (textures are padded to powers of two).
  std::unique_ptr<IModelMovie> movie;
  GLuint movieTexture = 0;
  float movieExtent[2] = {1.0f, 1.0f};

  // The GL texture the layer draws with (0: none).
  GLuint GLTexture() const;
  bool HoldsImage() const { return image != nullptr || !poolTexture.IsEmpty(); }
};

// One triangle: 1-based vertex, normal and texture-coordinate numbers (0: none) and its facet normal.
struct ModelTriangle {
  int32_t vindices[3] = {0, 0, 0};
  int32_t nindices[3] = {0, 0, 0};
  int32_t tindices[3] = {0, 0, 0};
  int32_t findex = 0;
};
static_assert(sizeof(ModelTriangle) == 40);

struct ModelGroup {
  std::string name;
  int32_t numtriangles = 0;
  std::vector<int32_t> triangles;  // 0-based into the model's triangles
  int32_t material = 0;            // the surface unit index
  std::vector<int32_t> indices;    // strip or triangle indices for the vertex buffer
  int32_t mode = GL_TRIANGLES;     // 4 separate triangles, 5 strips
};

struct WavefrontModel {
  std::string pathname;
  std::string mtllibname;
  int32_t numvertices = 0;
  std::vector<float> vertices;  // 3 per entry, entry 0 unused
  int32_t numnormals = 0;
  std::vector<float> normals;
  int32_t numtexcoords = 0;
  std::vector<float> texcoords;  // 2 per entry
  int32_t numfacetnorms = 0;
  std::vector<float> facetnorms;
  int32_t numtriangles = 0;
  std::vector<ModelTriangle> triangles;
  // The surface units: each entry the first layer of a unit's chain.
  std::vector<std::unique_ptr<SurfaceLayer>> materials;
  // Groups in list order (head first).
  std::vector<std::unique_ptr<ModelGroup>> groups;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float shininess = 64.0f;
  std::vector<uint8_t> layerCounts;  // one per surface unit; empty when the model keeps none
  C3DObjectPrimitive* owner = nullptr;

  int32_t NumMaterials() const { return int32_t(materials.size()); }
  int32_t NumGroups() const { return int32_t(groups.size()); }
};

// Releases the model's layers and frees it.
struct WavefrontModelDeleter {
  void operator()(WavefrontModel* model) const;
};
using ModelPtr = std::unique_ptr<WavefrontModel, WavefrontModelDeleter>;

// ---- the reader ----
// Reads an OBJ file and the material library it names; none on failure (with a message where the
// failure is the file's).
ModelPtr ReadObjFile(const std::string& path);
// True, or false when the library cannot be opened or is refused (the model then keeps no library).
bool ReadMaterialLibrary(WavefrontModel& model, const std::string& name);
ModelGroup* FindOrAddGroup(WavefrontModel& model, const std::string& name);
// A file a model file names, as a local file (relative names beside the model file).
std::string ResolveModelFileName(const std::string& modelPath, const std::string& name);

// ---- operations ----
// False only when the model has no triangles; warns once per kind about out-of-range indices.
bool CheckModelIndices(const WavefrontModel& model);
void BuildFacetNormals(WavefrontModel& model);
void BuildVertexNormals(WavefrontModel& model, float angle);
float UnitizeModel(WavefrontModel& model);
void ModelDimensions(const WavefrontModel& model, float dimensions[3]);
// The box of the model's vertices (x minimum, x maximum, y minimum, ...); false without vertices.
bool ModelBounds(const WavefrontModel& model, float bounds[6]);
void LinearTextureCoords(WavefrontModel& model);
ModelPtr NewModel(const std::string& path);
// Bit 0: release and free the surface units; bit 1: free the layer counts. Callers pass all bits.
void FreeModel(WavefrontModel* model, uint32_t flags);
// The nearest power of two from 32 to 2048 (ties round up), halved while above the limit.
int32_t PickPowerOfTwoSize(int32_t size, int32_t limit);

// The chain length of a unit.
int32_t CountLayers(const SurfaceLayer* first);

// The longest word the OBJ reader takes, and the MTL reader's.
constexpr size_t kObjWordLimit = 127;
constexpr size_t kMtlWordLimit = 1023;
constexpr size_t kTexturePathLimit = 3999;

}  // namespace kesto
