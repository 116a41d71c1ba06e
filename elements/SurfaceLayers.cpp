// Surface units of 3D model elements: the per-frame textures of their layers, sharing and release, and
// the attribute operations that read and change units and layers.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

constexpr const char* kTextureNamesProperty = "_3D Object Texture Filename Array";

CSceneGraph* SceneOf(const CPrimitive& element) { return dynamic_cast<CSceneGraph*>(element.GetSceneGraph()); }

// The element's scene, or the current scene of the canvas channel when the element has none.
CSceneGraph* SceneOrCanvasScene(const CPrimitive& element) {
  if (CSceneGraph* scene = SceneOf(element)) return scene;
  return nullptr;
}

// Deletes a texture the layers uploaded themselves once no other layer holds it, on the host window
// device when that device still knows the name.
void DeleteOwnTexture(std::shared_ptr<LayerTextureName>& texture) {
  // A holder shared with another layer is only let go here; the last layer to let go deletes the
  // name. The caller's pointer is empty afterwards in either case.
  if (texture && texture.use_count() == 1 && texture->id != 0) {
    CGL* host = render::InstalledDevices().window;
    if (!host) host = GL(-1);
    if (host && host->GetCurrentContext() && host->IsTexture(texture->id)) host->DeleteTextures(1, &texture->id);
    texture->id = 0;
  }
  texture.reset();
}

// The pool is asked with the same file name and order flag the texture was fetched with, so both
// must be unchanged since then. Emptying the record makes a second call do nothing.
void ReleasePooled(SurfaceLayer& layer) {
  if (layer.poolTexture.IsEmpty()) return;
  if (CTextureManager* pool = GetTextureManager()) pool->ReleaseTexture(layer.textureFile, layer.rgbOrder ? TEX_RGBA : 0);
  layer.poolTexture = TexData{};
}

// Packs red into the low byte, then green, then blue. The small addition comes before the cut to a
// whole number, because n / 255 * 255 can land just under n and would lose one step on each round
// trip through SetColourNumber.
uint32_t ColourNumber(const float c[4]) {
  auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 1e-3f); };
  return byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16;
}

// Leaves the fourth component alone, as it holds the transparency. 0x0080FF gives red 1.0, green
// 128/255 and blue 0.
void SetColourNumber(float c[4], double value) {
  const uint32_t n = uint32_t(int64_t(value));
  c[0] = float(n & 0xFF) / 255.0f;
  c[1] = float((n >> 8) & 0xFF) / 255.0f;
  c[2] = float((n >> 16) & 0xFF) / 255.0f;
}

// Counts on the parameter ids of the texture units following one another, so unit 2 has the first
// unit's id plus 2. The caller checks that the unit is 0 to 3; an id that is none of the four
// cases is taken as the rotation.
int32_t TextureUnitParam(int32_t id, int32_t unit) {
  switch (id) {
    case AttrScaleS: return TexXScale + unit;
    case AttrScaleT: return TexYScale + unit;
    case AttrOffsetS: return Tex1XPos + unit;
    case AttrOffsetT: return Tex1YPos + unit;
    default: return TexRot + unit;
  }
}

// Numbers the names given to pictures that come without one, so that FindSharedLayer, which
// matches by name, does not take two different pictures for the same one.
int g_pictureCounter = 0;

}  // namespace

// Works on a model alone, without an element's layer counts or name list. The file names stay in
// the layers. Textures shared with another model outlive this call through their shared holder.
void ReleaseModelTextures(WavefrontModel& model) {
  for (auto& unit : model.materials)
    for (SurfaceLayer* l = unit.get(); l; l = l->next.get()) {
      ReleasePooled(*l);
      DeleteOwnTexture(l->texture);
      l->image.reset();
      l->liveVideo.reset();
    }
}

// ---- look-ups ----

ModelGroup* C3DObjectPrimitive::GetSurfaceUnit(int32_t n) const {
  // Numbers are 0-based here. The attribute methods take 1-based groups, with 0 for the whole
  // element, and subtract 1 before they call.
  if (!model || n < 0 || n >= model->NumGroups()) return nullptr;
  return model->groups[size_t(n)].get();
}

int32_t C3DObjectPrimitive::FindSurfaceUnit(const std::string& unitName) const {
  if (!model) return -1;
  for (int32_t i = 0; i < model->NumGroups(); ++i)
    if (model->groups[size_t(i)]->name == unitName) return i;
  return -1;
}

SurfaceLayer* C3DObjectPrimitive::NthLayer(SurfaceLayer* layer, int32_t n) {
  // Layer 0 is the given layer itself. A negative number or one past the end of the chain gives
  // null.
  for (; layer && n > 0; --n) layer = layer->next.get();
  return n == 0 ? layer : nullptr;
}

SurfaceLayer* C3DObjectPrimitive::GetLayer(int32_t group, int32_t layer) const {
  // A group names its layers only through its material index. Groups with the same material share
  // one chain, so a change made through one of them shows in the others.
  const ModelGroup* g = GetSurfaceUnit(group);
  if (!g || layer < 0 || g->material < 0 || g->material >= model->NumMaterials()) return nullptr;
  return NthLayer(model->materials[size_t(g->material)].get(), layer);
}

// Compares addresses, so a layer of another element's model gives -1 even when its contents are
// equal. ReleaseLayerTexture relies on this: it is also called for such layers, and
// LowerLayerCount ignores the -1.
int32_t C3DObjectPrimitive::FindUnitOfLayer(const SurfaceLayer* layer) const {
  if (!model || !layer) return -1;
  for (int32_t u = 0; u < model->NumMaterials(); ++u)
    for (const SurfaceLayer* l = model->materials[size_t(u)].get(); l; l = l->next.get())
      if (l == layer) return u;
  return -1;
}

// Several groups may use the layer's unit; the first of them is returned.
int32_t C3DObjectPrimitive::FindGroupOfLayer(const SurfaceLayer* layer) const {
  const int32_t unit = FindUnitOfLayer(layer);
  if (unit < 0) return -1;
  for (int32_t g = 0; g < model->NumGroups(); ++g)
    if (model->groups[size_t(g)]->material == unit) return g;
  return -1;
}

// Passing the last result as the starting layer finds the next one, and null starts from the
// beginning. The starting layer itself is skipped, and one that is not in this model gives null.
// The position counts from 0 within the found layer's own unit and is written only on success.
SurfaceLayer* C3DObjectPrimitive::FindNextMarkedLayer(const SurfaceLayer* after, int32_t* position, bool mark) const {
  if (!model) return nullptr;
  // Two independent marks share the marker field, and the flag picks which one is searched for.
  const uint32_t bit = mark ? 0x80u : 0x100u;
  bool started = after == nullptr;
  for (auto& unit : model->materials) {
    int32_t pos = 0;
    for (SurfaceLayer* l = unit.get(); l; l = l->next.get(), ++pos) {
      if (!started) {
        started = l == after;
        continue;
      }
      if (l->marker & bit) {
        if (position) *position = pos;
        return l;
      }
    }
  }
  return nullptr;
}

// ---- layer counts and the texture name list ----

void C3DObjectPrimitive::RaiseLayerCount(int32_t unit) {
  if (!model || unit < 0 || size_t(unit) >= model->layerCounts.size()) return;
  // Each count is one byte, so it stops at 255 instead of wrapping to 0.
  if (model->layerCounts[size_t(unit)] < 255) ++model->layerCounts[size_t(unit)];
}

void C3DObjectPrimitive::LowerLayerCount(int32_t unit) {
  if (!model || unit < 0 || size_t(unit) >= model->layerCounts.size()) return;
  // Stops at 0, so a release that no raise came before cannot wrap the byte to 255.
  if (model->layerCounts[size_t(unit)] > 0) --model->layerCounts[size_t(unit)];
}

void C3DObjectPrimitive::AddTextureFileName(const std::string& file) {
  // Each entry ends with a comma, as in "a.png,b.png,". The search puts a comma on both sides, so
  // "b.png" is not found inside "ab.png,".
  std::string list = GetPropertyString(kTextureNamesProperty, -1);
  const std::string entry = file + ",";
  if (("," + list).find("," + entry) != std::string::npos) return;
  SetPropertyString(kTextureNamesProperty, list + entry, -1);
}

void C3DObjectPrimitive::DropTextureFileName(const std::string& file) {
  if (file.empty()) return;
  std::string list = "," + GetPropertyString(kTextureNamesProperty, -1);
  const std::string entry = "," + file + ",";
  const size_t at = list.find(entry);
  if (at == std::string::npos) return;
  // One comma of the entry stays behind as the separator. Dropping b from ",a,b,c," erases ",b"
  // and leaves ",a,c,", which is stored without its first comma as "a,c,".
  list.erase(at, entry.size() - 1);
  SetPropertyString(kTextureNamesProperty, list.substr(1), -1);
}

void C3DObjectPrimitive::EnsureTextureCoords() {
  // Coordinates are made only when the model has none, so those that came with the model are kept.
  if (model && model->numtexcoords == 0) LinearTextureCoords(*model);
}

// ---- per-frame textures ----

std::vector<WavefrontModel*> C3DObjectPrimitive::SceneModels() const {
  // This element's model comes first, so FindSharedLayer prefers a layer of the same element. The
  // pointers are not owned and hold only as long as the elements keep their models.
  std::vector<WavefrontModel*> models;
  if (model) models.push_back(model.get());
  if (CSceneGraph* scene = SceneOrCanvasScene(*this))
    for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n)) {
      auto* other = dynamic_cast<C3DObjectPrimitive*>(n->GetPrimitive());
      if (other && other != this && other->model) models.push_back(other->model.get());
    }
  return models;
}

// Looks for another layer with the same kind and file name. With the flag clear, a layer holding
// an image must also have a texture name already. A movie layer counts as soon as it has a movie.
// A layer without a name finds nothing, since unnamed layers would otherwise all match one
// another.
SurfaceLayer* C3DObjectPrimitive::FindSharedLayer(const SurfaceLayer& layer, bool any) const {
  if (layer.textureFile.empty()) return nullptr;
  for (WavefrontModel* m : SceneModels())
    for (auto& unit : m->materials)
      for (SurfaceLayer* l = unit.get(); l; l = l->next.get()) {
        if (l == &layer || l->textureKind != layer.textureKind || l->textureFile != layer.textureFile) continue;
        if (l->HoldsImage() && (any || l->GLTexture() != 0)) return l;
        if (l->textureKind == 2 && l->movie) return l;
      }
  return nullptr;
}

bool C3DObjectPrimitive::ShareLayerTexture(SurfaceLayer& layer, const SurfaceLayer& from) {
  // What the layer held before is let go only where it differs from the source's. Component count
  // and byte order must travel with the pixels, because UploadPixels chooses the pixel format from
  // them.
  if (layer.image != from.image) layer.image.reset();
  if (layer.texture != from.texture) DeleteOwnTexture(layer.texture);
  layer.image = from.image;
  layer.texture = from.texture;
  layer.components = from.components;
  layer.rgbOrder = from.rgbOrder;
  layer.textureEnabled = from.textureEnabled;
  layer.textureKind = from.textureKind;
  layer.sizeRecord = from.sizeRecord;
  return true;
}

bool C3DObjectPrimitive::UploadLayerTexture(SurfaceLayer& layer) {
  return layer.image && UploadPixels(layer, *layer.image);
}

bool C3DObjectPrimitive::UploadPixels(SurfaceLayer& layer, const PixelRecord& p) {
  CGL* gl = ElementDevice();
  if (!gl || !p.width || !p.height) return false;
  GLenum format;
  if (layer.components == 3) format = layer.rgbOrder ? GL_RGB : GL_BGR;
  else if (layer.components == 4) format = layer.rgbOrder ? GL_RGBA : GL_BGRA;
  else {
    gl->Disable(GL_TEXTURE_2D, nullptr);
    return false;
  }
  if (p.pixels.size() < size_t(p.width) * size_t(p.height) * size_t(layer.components)) return false;
  // A holder that other layers share is not reused: uploading into it would change their picture
  // as well. This layer gets a fresh holder and the others keep theirs.
  if (!layer.texture || layer.texture.use_count() > 1) layer.texture = std::make_shared<LayerTextureName>();
  while (gl->GetError() != GL_NO_ERROR) {
  }
  gl->Enable(GL_TEXTURE_2D, nullptr);
  // The name is kept while the device still knows it, so a new picture replaces the old one in
  // place; otherwise a new name is made in the same holder.
  if (layer.texture->id == 0 || !gl->IsTexture(layer.texture->id)) gl->GenTextures(1, &layer.texture->id);
  gl->BindTexture(GL_TEXTURE_2D, layer.texture->id);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, layer.wrapMode);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, layer.wrapMode);
  // Generated coordinates are switched on or off explicitly for both axes, so the state left by
  // the layer uploaded before does not carry over.
  if (layer.texGenMode) {
    gl->TexGeni(GL_S, GL_TEXTURE_GEN_MODE, layer.texGenMode);
    gl->TexGeni(GL_T, GL_TEXTURE_GEN_MODE, layer.texGenMode);
    gl->Enable(GL_TEXTURE_GEN_S, nullptr);
    gl->Enable(GL_TEXTURE_GEN_T, nullptr);
  } else {
    gl->Disable(GL_TEXTURE_GEN_S, nullptr);
    gl->Disable(GL_TEXTURE_GEN_T, nullptr);
  }
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->Build2DMipmaps(GL_TEXTURE_2D, layer.components, p.width, p.height, format, GL_UNSIGNED_BYTE, p.pixels.data());
  gl->Disable(GL_TEXTURE_2D, nullptr);
  return true;
}

void C3DObjectPrimitive::ReleaseLayerTexture(SurfaceLayer& layer) {
  // Has to come before the name is cleared below, because the search goes by name. The pool
  // release needs the name for the same reason.
  const SurfaceLayer* shared = FindSharedLayer(layer, true);
  bool pooled = false;
  if (!layer.textureFile.empty()) {
    if (!layer.poolTexture.IsEmpty())
      if (CTextureManager* pool = GetTextureManager())
        pooled = pool->ReleaseTexture(layer.textureFile, layer.rgbOrder ? TEX_RGBA : 0);
    layer.textureFile.clear();
    // Only a layer that had a file name lowers the count, which pairs with the raise made when a
    // texture is set. The texture kind and the enabled flag are left for the caller to change.
    LowerLayerCount(FindUnitOfLayer(&layer));
  }
  layer.poolTexture = TexData{};
  // A texture is deleted here only when the pool did not take it back and no other layer shows the
  // same picture.
  if (!pooled && !shared) DeleteOwnTexture(layer.texture);
  layer.texture.reset();
  layer.image.reset();
  layer.liveVideo.reset();
  layer.movie.reset();
  layer.movieTexture = 0;
  layer.movieExtent[0] = layer.movieExtent[1] = 1.0f;
  layer.sizeRecord = TexInfo{};
}

// Scenes draw in a context of their own and their frame goes to the board afterwards, so the board
// context's live-video texture cannot be bound where the model draws: while a board context is current
// on the drawing thread its live picture is read and shown through the layer's own texture. Without a
// live input the layer shows nothing and the surface draws in its colour, as an untextured one.
bool C3DObjectPrimitive::RealizeLiveVideo(SurfaceLayer& layer) {
  CGL* board = render::InstalledDevices().board;
  const bool live = layer.textureEnabled && board && board->GetCurrentContext();
  // Made at the first live frame and kept until ReleaseLayerTexture, so later frames reuse it.
  if (live && !layer.liveVideo) layer.liveVideo = std::make_unique<CVideoTexture>();
  std::vector<uint8_t> rows;
  int width = 0, height = 0;
  if (!live || !layer.liveVideo->Attach(board) || !layer.liveVideo->ReadPixels(board, &rows, &width, &height)) {
    DeleteOwnTexture(layer.texture);
    return false;
  }
  // The live picture runs top-down; textures bottom-up.
  PixelRecord picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(rows.size());
  const size_t row = size_t(width) * 4;
  // Of 480 rows, row 0 is copied to row 479 and row 479 to row 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(&picture.pixels[row * size_t(height - 1 - y)], &rows[row * size_t(y)], row);
  layer.components = 4;
  layer.rgbOrder = false;  // the board's order: blue, green, red, alpha
  // The picture is uploaded but not stored in the layer's image, so each call reads the board
  // again and shows its present frame.
  return UploadPixels(layer, picture);
}

bool C3DObjectPrimitive::RealizeLayer(SurfaceLayer& layer, bool withElement) {
  // The live picture changes without any change to the layer, so it is handled before the early
  // return for layers that already have their image.
  if (layer.textureKind == kLiveVideoLayer) return RealizeLiveVideo(layer);
  CGL* gl = ElementDevice();
  const GLuint id = layer.GLTexture();
  const bool valid = id != 0 && gl->IsTexture(id);
  // These kinds keep their pixels in the layer, so when the device has lost the texture name they
  // are uploaded again from memory. The other kinds get their texture back by file name.
  const bool held = layer.textureKind == 3 || layer.textureKind == 4;
  if ((valid || !held) && layer.HoldsImage()) return true;
  if (held && layer.image && !valid) return UploadLayerTexture(layer);
  if (layer.textureEnabled && !layer.textureFile.empty()) {
    if (layer.textureKind == 3) {
      // When another layer already has this object's picture on the device, it is shared and
      // nothing has to be drawn.
      if (const SurfaceLayer* from = FindSharedLayer(layer, false)) {
        ShareLayerTexture(layer, *from);
      } else if (withElement && (gl::MayBorrowCanvasContext() || gl->GetCurrentContext())) {
        // Object textures are drawn through the canvas view's context on the user-interface thread, and
        // in its own context on a play thread (the output's copy of a scene makes its own).
        CSceneGraph* scene = SceneOrCanvasScene(*this);
        // While the scene draws a source for its object textures, layers wait for their pictures.
        if (scene && scene->GetSnapshotSource()) return true;
        // The scene makes its object textures in one go, so this layer asks for them only when
        // they have not been made yet.
        if (!scene || (!scene->GetObjectTexturesMade() && !scene->GenerateObjectTextures(0))) {
          if (gl::MayBorrowCanvasContext()) {
            char text[400];
            std::snprintf(text, sizeof text, "Object '%.300s' not found! Unable to create object texture",
                          layer.textureFile.c_str());
            ModelElementHost().PostMessageBox(text, "", MB_OK | MB_ICONERROR);
          }
          // Ends the attempts: with the layer disabled, later calls skip this block and the
          // message does not return with each frame. Setting a texture enables the layer again.
          layer.textureEnabled = false;
        }
      }
    } else if (layer.textureKind == 2) {
      return RealizeLayerMovie(layer);
    } else {
      // Has to agree with the 0 passed to the pool below, as the release later works out its flag
      // from this field. If the two differed, the release would name another entry than the one
      // fetched.
      layer.rgbOrder = false;
      CTextureManager* pool = GetTextureManager();
      TexData data = pool ? pool->RetrieveTexture(layer.textureFile, 0) : TexData{};
      if (!data.IsEmpty()) {
        layer.poolTexture = data;
        layer.sizeRecord = pool->GetTextureInfo(layer.textureFile, 0);
        layer.textureEnabled = true;
        layer.textureKind = 1;
      } else {
        // A file that cannot be loaded switches the layer off, so the pool is not asked for it
        // again on each frame.
        layer.textureEnabled = false;
        layer.modulate = 1;
      }
    }
  }
  // A layer that shared its picture above can hold pixels whose texture this device does not know;
  // they are uploaded here.
  if (layer.textureKind == 3 && layer.image && !(layer.GLTexture() && gl->IsTexture(layer.GLTexture())))
    return UploadLayerTexture(layer);
  return true;
}

// A movie layer gets a movie manager of its own the first time, with the element's movie's play settings
// (a new manager's when the element has no movie), and shows the texture of the current frame.
bool C3DObjectPrimitive::RealizeLayerMovie(SurfaceLayer& layer) {
  if (!layer.movie) {
    layer.movie = ModelElementHost().CreateMovie(this);
    if (!layer.movie) return false;
    ModelMovieSettings settings;
    if (movie && movie->GetSettings(&settings)) layer.movie->ApplySettings(settings);
    // Opened once, right after creation and after the settings are applied. A file that does not
    // open leaves the manager in place, so it is not tried again until ReleaseLayerTexture drops
    // the movie.
    layer.movie->OpenFile(layer.textureFile);
  }
  // Starts at the full extent, so a movie that is not open leaves the layer with 1 and 1.
  float fraction[2] = {1.0f, 1.0f};
  layer.movieTexture = layer.movie->IsOpen() ? layer.movie->FrameTexture(GetCurrentFrame(), GetCurrentField(), fraction, nullptr) : 0;
  layer.movieExtent[0] = fraction[0];
  layer.movieExtent[1] = fraction[1];
  return layer.movieTexture != 0;
}

bool C3DObjectPrimitive::RequestLayerTexture(SurfaceLayer& layer, const std::string& file) {
  // Only notes the wish; RealizeTextures carries it out later, when a context is current. Asking
  // for the file already shown cancels an open request. With a.png shown, asking for b.png gives
  // true, b.png again gives false, and a.png gives true and clears the request. The result tells
  // whether the request changed.
  const std::string wanted = file == layer.textureFile ? std::string() : file;
  if (wanted == layer.pendingTextureFile) return false;
  layer.pendingTextureFile = wanted;
  return true;
}

void C3DObjectPrimitive::TakePendingTextures() {
  struct Request {
    int32_t group, index;
    std::string file;
  };
  // Requests are collected and cleared before the first is applied, because
  // SetLayerStringAttribute calls RealizeTextures, which comes back here. The inner call then
  // finds nothing and the recursion ends. It also keeps a material shared by two groups from being
  // taken twice. The model must exist, which the caller has checked.
  std::vector<Request> requests;
  for (int32_t g = 0; g < model->NumGroups(); ++g) {
    const int32_t unit = model->groups[size_t(g)]->material;
    if (unit < 0 || unit >= model->NumMaterials()) continue;
    int32_t index = 0;
    for (SurfaceLayer* l = model->materials[size_t(unit)].get(); l; l = l->next.get(), ++index)
      if (!l->pendingTextureFile.empty()) requests.push_back({g, index, std::exchange(l->pendingTextureFile, {})});
  }
  for (const Request& r : requests) SetLayerStringAttribute(AttrTexture, r.group + 1, r.index, r.file);
}

void C3DObjectPrimitive::RealizeTextures(bool withElement) {
  CGL* gl = ElementDevice();
  // Without a current context nothing is done, and open requests wait for a later call.
  if (!model || !gl || !gl->GetCurrentContext()) return;
  TakePendingTextures();
  for (int32_t u = 0; u < model->NumMaterials(); ++u) {
    int32_t counted = 0;
    for (SurfaceLayer* l = model->materials[size_t(u)].get(); l; l = l->next.get()) {
      // Brings the recorded count up to the number of enabled layers with a file, but never lowers
      // it: a recorded 1 with two such layers becomes 2. A model without a count list is left
      // without one.
      if (!model->layerCounts.empty() && !l->textureFile.empty() && l->textureEnabled) {
        ++counted;
        if (size_t(u) < model->layerCounts.size() && model->layerCounts[size_t(u)] < counted)
          model->layerCounts[size_t(u)] = uint8_t(std::min(counted, 255));
      }
      RealizeLayer(*l, withElement);
    }
  }
}

bool C3DObjectPrimitive::RemoveLayer(SurfaceLayer* layer) {
  const int32_t unit = FindUnitOfLayer(layer);
  if (unit < 0) return false;
  std::unique_ptr<SurfaceLayer>& slot = model->materials[size_t(unit)];
  if (slot.get() == layer) {
    if (!layer->next) return true;  // a unit keeps its only layer
    // Released while still linked into the chain, because the release finds the unit, and so its
    // layer count, by walking the chains.
    ReleaseLayerTexture(*layer);
    // The next layer has to be taken out first, since the old first layer owns it and would delete
    // it together with the rest of the chain.
    std::unique_ptr<SurfaceLayer> successor = std::move(layer->next);
    successor->prev = nullptr;
    successor->name = layer->name;
    // The first layer carries the name and the surface colours of the whole unit, so the layer
    // that takes its place inherits them and keeps only its own texture settings.
    std::copy(std::begin(layer->diffuse), std::end(layer->diffuse), successor->diffuse);
    std::copy(std::begin(layer->ambient), std::end(layer->ambient), successor->ambient);
    std::copy(std::begin(layer->specular), std::end(layer->specular), successor->specular);
    std::copy(std::begin(layer->emissive), std::end(layer->emissive), successor->emissive);
    successor->shininess = layer->shininess;
    successor->modulate = layer->modulate;
    // Deletes the old first layer, so the caller's pointer is dead from here on.
    slot = std::move(successor);
    return true;
  }
  ReleaseLayerTexture(*layer);
  SurfaceLayer* before = layer->prev;
  // The removed layer is held in a local until its successor has been moved out of it, otherwise
  // the rest of the chain would be deleted with it. The back link is a plain pointer and has to be
  // set by hand.
  std::unique_ptr<SurfaceLayer> gone = std::move(before->next);
  before->next = std::move(gone->next);
  if (before->next) before->next->prev = before;
  return true;
}

void C3DObjectPrimitive::ReleaseTextures() {
  if (!model) return;
  for (auto& unit : model->materials)
    for (SurfaceLayer* l = unit.get(); l; l = l->next.get()) {
      // The release clears the name, so it is put back afterwards. With its name and enabled flag
      // in place, a layer from a file is loaded again by the next RealizeTextures.
      const std::string file = l->textureFile;
      ReleaseLayerTexture(*l);
      l->textureFile = file;
    }
}

void C3DObjectPrimitive::CollectTextureNames(std::vector<std::string>* names) const {
  if (!names || !embedTextures || !model) return;
  for (auto& unit : model->materials)
    for (const SurfaceLayer* l = unit.get(); l; l = l->next.get()) {
      if (l->textureFile.empty() || l->textureFile == kVideoInputName) continue;
      // The same file may be used in both byte orders, so the suffix keeps the two apart as
      // separate entries. Names are appended to what the caller's list already holds, without
      // repeats.
      const std::string key = l->rgbOrder ? l->textureFile : l->textureFile + kBgraSuffix;
      if (std::find(names->begin(), names->end(), key) == names->end()) names->push_back(key);
    }
}

bool C3DObjectPrimitive::HasMovieTexture() const {
  if (!model) return false;
  for (auto& unit : model->materials)
    for (const SurfaceLayer* l = unit.get(); l; l = l->next.get())
      if (l->textureKind == 2) return true;
  return false;
}

bool C3DObjectPrimitive::SetMediaPlaying(bool playing) {
  // Reaches the movies of the layers only, and returns true even when there are none.
  if (model)
    for (auto& unit : model->materials)
      for (SurfaceLayer* l = unit.get(); l; l = l->next.get())
        if (l->movie) l->movie->SetPlaying(playing);
  return true;
}

bool C3DObjectPrimitive::SetMovieFrame(int32_t frame) {
  bool any = false;
  if (model)
    for (auto& unit : model->materials)
      for (SurfaceLayer* l = unit.get(); l; l = l->next.get())
        if (l->movie && l->movie->IsOpen() && l->movie->IsFreeRunning()) {
          l->movie->SetFrame(frame);
          any = true;
        }
  return any;
}

void C3DObjectPrimitive::AdvanceMovies() {
  // Unlike the two methods above, this one also moves the element's own movie on.
  if (movie) movie->AdvanceFrame();
  if (model)
    for (auto& unit : model->materials)
      for (SurfaceLayer* l = unit.get(); l; l = l->next.get())
        if (l->movie) l->movie->AdvanceFrame();
}

// ---- attributes ----

SurfaceLayer* C3DObjectPrimitive::LayerForSet(int32_t unit, int32_t layer, bool mayAppend, float transparency) {
  if (!model || unit < 0 || unit >= model->NumMaterials() || layer < 0) return nullptr;
  SurfaceLayer* first = model->materials[size_t(unit)].get();
  const int32_t length = CountLayers(first);
  // With two layers, 0 and 1 are found, 2 is added when the caller allows it and 3 is refused, so
  // a chain never has gaps. Adding needs a first layer to link to, which RemoveLayer leaves in
  // each unit.
  if (layer < length) return NthLayer(first, layer);
  if (layer != length || !mayAppend) return nullptr;
  SurfaceLayer* last = NthLayer(first, length - 1);
  last->next = std::make_unique<SurfaceLayer>();
  last->next->prev = last;
  last->next->name = last->name;
  // Stored as one minus the share of transparency, so a start value of 0.5 reads back as 50
  // percent and 1.0 as 0 percent.
  last->next->textureTransparency = transparency;
  return last->next.get();
}

bool C3DObjectPrimitive::SetLayerPictureAttribute(int32_t id, int32_t group, int32_t layer, CDib* picture) {
  // On success with AttrTexture the picture is taken over and deleted here. On failure, and with
  // AttrAnchorPicture, it stays with the caller.
  if ((id != AttrTexture && id != AttrAnchorPicture) || !model || !picture || !picture->IsValid()) return false;
  const ModelGroup* g = GetSurfaceUnit(group - 1);
  if (!g) return false;
  SurfaceLayer* l = LayerForSet(g->material, layer, true, 0.5f);
  if (!l) return false;
  // An object texture keeps its kind and its source's name; other pictures become held pictures.
  const bool objectTexture = id == AttrAnchorPicture && l->textureKind == 3 && !l->textureFile.empty();
  // Read before the release below, which clears the layer's name.
  const std::string keptName = l->textureFile;
  ReleaseLayerTexture(*l);
  auto pixels = std::make_shared<PixelRecord>();
  pixels->width = picture->Width();
  pixels->height = picture->Height();
  // Pictures run top-down; textures bottom-up.
  const size_t row = size_t(pixels->width) * 4;
  pixels->pixels.resize(row * size_t(pixels->height));
  for (int y = 0; y < pixels->height; ++y)
    std::memcpy(&pixels->pixels[row * size_t(pixels->height - 1 - y)], picture->Pixels() + row * size_t(y), row);
  l->image = std::move(pixels);
  l->components = 4;
  l->rgbOrder = true;
  l->textureEnabled = true;
  if (objectTexture) {
    l->textureFile = keptName;
    l->textureKind = 3;
  } else {
    l->textureKind = id == AttrTexture ? 3 : 4;
    l->textureFile = keptName.empty() ? "Picture#" + std::to_string(++g_pictureCounter) : keptName;
    if (id == AttrAnchorPicture) l->rgbOrder = false, l->components = 4;
  }
  if (id == AttrAnchorPicture && !objectTexture) {
    // Anchor pictures keep the picture's own order flag clear: swap into BGRA.
    for (size_t i = 0; i + 3 < l->image->pixels.size(); i += 4) std::swap(l->image->pixels[i], l->image->pixels[i + 2]);
  }
  // Evens out the count the release lowered when the layer already had a texture; a layer that had
  // none adds one.
  RaiseLayerCount(g->material);
  if (id == AttrTexture) delete picture;
  RealizeTextures(true);
  EnsureTextureCoords();
  return true;
}

bool C3DObjectPrimitive::SetLayerAnchorsAttribute(int32_t id, int32_t group, int32_t layer, const LayerAnchors& value) {
  if (id != AttrAnchors) return false;
  SurfaceLayer* l = GetLayer(group - 1, layer);
  if (!l) return false;
  l->anchors = value.anchors;
  l->drawingCase = value.drawingCase;
  return true;
}

bool C3DObjectPrimitive::GetLayerAnchorsAttribute(int32_t id, int32_t group, int32_t layer, LayerAnchors* out) const {
  if (id != AttrAnchors || !out) return false;
  // Reading with group 0 gives the first group's layer; this holds for the other getters too.
  const SurfaceLayer* l = GetLayer(group == 0 ? 0 : group - 1, layer);
  if (!l) return false;
  out->anchors = l->anchors;
  out->drawingCase = l->drawingCase;
  return true;
}

bool C3DObjectPrimitive::SetLayerBoolAttribute(int32_t id, int32_t group, int32_t layer, bool value) {
  if (id == 35 || id == 36 || id == 39) return false;
  if (id == AttrDepthSort) {
    // The tree is built when sorting is first switched on and kept when it is switched off, so
    // switching it on again costs nothing. The polygon count is kept for GetLayerIntAttribute.
    if (value && BspCountPolygons(tree) == 0) {
      BuildDepthSortTree();
      treePolygons = BspCountPolygons(tree);
    }
    depthSort = value;
    return true;
  }
  // Other ids go to the base class from here, because SetFlagValue returns this method's result as
  // it is.
  if (id != AttrFlipH && id != AttrFlipV && id != AttrModulate) return CPrimitive::SetFlagValue(id, group, uint8_t(value), layer);
  auto apply = [&](SurfaceLayer& l) {
    if (id == AttrFlipH) l.flipH = value;
    else if (id == AttrFlipV) l.flipV = value;
    else l.modulate = value ? 1 : 0;
  };
  if (!model) return false;
  if (group == 0) {
    for (auto& unit : model->materials)
      if (SurfaceLayer* l = NthLayer(unit.get(), layer)) apply(*l);
    return false;
  }
  SurfaceLayer* l = GetLayer(group - 1, layer);
  if (!l) return false;
  apply(*l);
  return true;
}

bool C3DObjectPrimitive::GetLayerBoolAttribute(int32_t id, int32_t group, int32_t layer, bool* out) const {
  if (id == 35 || id == 36 || id == 39) return false;
  if (!out) return false;
  if (id == AttrDepthSort) {
    *out = depthSort;
    return true;
  }
  if (id != AttrFlipH && id != AttrFlipV && id != AttrModulate && id != AttrTexturePresent) return false;
  const SurfaceLayer* l = GetLayer(group == 0 ? 0 : group - 1, layer);
  if (!l) return false;
  *out = id == AttrFlipH ? l->flipH : id == AttrFlipV ? l->flipV : id == AttrModulate ? l->modulate != 0 : l->GLTexture() != 0;
  return true;
}

bool C3DObjectPrimitive::SetLayerStringAttribute(int32_t id, int32_t group, int32_t layer, const std::string& value) {
  // The three ids go to different lengths. AttrTextureName only rewrites the stored name,
  // AttrTextureFile also releases the old texture and leaves loading to a later RealizeTextures,
  // and AttrTexture loads at once and updates the name list and the layer count.
  if ((id != AttrTexture && id != AttrTextureName && id != AttrTextureFile) || !model) return false;
  // Goes through the materials directly and changes only layers that exist; none is added.
  if (id == AttrTextureFile && group == 0) {
    bool any = false;
    for (int32_t u = 0; u < model->NumMaterials(); ++u)
      if (SurfaceLayer* l = NthLayer(model->materials[size_t(u)].get(), layer)) {
        ReleaseLayerTexture(*l);
        l->textureFile = value;
        l->textureEnabled = true;
        any = true;
      }
    return any;
  }
  if (group == 0) {
    // Every surface unit once; units sharing a material change it once.
    bool any = false;
    std::vector<int32_t> done;
    for (int32_t u = 0; u < model->NumGroups(); ++u) {
      const int32_t material = model->groups[size_t(u)]->material;
      // Groups with materials 0, 1 and 0 lead to two calls, for groups 1 and 2.
      if (std::find(done.begin(), done.end(), material) != done.end()) continue;
      done.push_back(material);
      // The call stands before the "or", so it is made for each material even after one has
      // succeeded.
      any = SetLayerStringAttribute(id, u + 1, layer, value) || any;
    }
    return any;
  }
  const ModelGroup* g = GetSurfaceUnit(group - 1);
  if (!g) return false;
  SurfaceLayer* l = LayerForSet(g->material, layer, id != AttrTextureName, 0.5f);
  if (!l) return false;
  if (id == AttrTextureName) {
    l->textureFile = value;
    return true;
  }
  // The old texture is released while the layer still has its old name, which both the pool and
  // the search for sharing layers need.
  ReleaseLayerTexture(*l);
  l->textureFile = value;
  l->textureEnabled = true;
  if (id == AttrTexture) {
    // The live video input is no file: its layers have a kind of their own and stay off the name list.
    const bool live = value == kVideoInputName;
    // A layer that leaves the live input for a file goes back to kind 1; if it kept the live kind,
    // RealizeLayer would go on reading the board.
    if (live) l->textureKind = kLiveVideoLayer;
    else if (l->textureKind == kLiveVideoLayer) l->textureKind = 1;
    RaiseLayerCount(g->material);
    if (!value.empty() && !live) AddTextureFileName(value);
    RealizeTextures(true);
    EnsureTextureCoords();
  }
  return true;
}

bool C3DObjectPrimitive::GetLayerTextAttribute(int32_t id, int32_t group, int32_t layer, std::string* out) const {
  if (!out || !model) return false;
  if (id == AttrUnitName) {
    if (group == 0) {
      *out = "All";
      return true;
    }
    const ModelGroup* g = GetSurfaceUnit(group - 1);
    const SurfaceLayer* first = g ? GetLayer(group - 1, 0) : nullptr;
    // The group has to exist, but its material may have no layer: a group Body then gives "Body :
    // ", and with a first layer named Chrome "Body : Chrome".
    if (!g) return false;
    *out = g->name + " : " + (first ? first->name : std::string());
    return true;
  }
  if (id == AttrTextureName || id == AttrTextureFile) {
    const SurfaceLayer* l = GetLayer(group == 0 ? 0 : group - 1, layer);
    if (!l) return false;
    *out = l->textureFile;
    return true;
  }
  return false;
}

bool C3DObjectPrimitive::SetLayerIntAttribute(int32_t id, int32_t group, int32_t layer, int32_t value, bool keepLayer) {
  if (!model) return false;
  if (id != AttrTextureMethod && id != AttrTextureKind && id != AttrWrapMode && id != AttrTexGenMode) return false;
  auto apply = [&](int32_t unit) -> bool {
    const bool append = id == AttrTextureKind && value == 3;
    // LayerForSet does not tell whether it added a layer, so the lengths before and after are
    // compared and the count is raised only for a new one.
    const int32_t before = CountLayers(model->materials[size_t(unit)].get());
    SurfaceLayer* l = LayerForSet(unit, layer, append, 1.0f);
    if (!l) return false;
    if (CountLayers(model->materials[size_t(unit)].get()) > before) RaiseLayerCount(unit);
    switch (id) {
      case AttrTextureMethod: l->method = value; break;
      case AttrWrapMode: l->wrapMode = value; break;
      case AttrTexGenMode: l->texGenMode = value; break;
      default:
        // Kind 0 removes the layer unless the caller wants it kept. The pointer may be dead
        // afterwards, so the method returns at once.
        if (value == 0 && !keepLayer) return RemoveLayer(l);
        l->textureKind = value;
    }
    return true;
  };
  if (group == 0) {
    bool any = false;
    for (int32_t u = 0; u < model->NumMaterials(); ++u) any = apply(u) || any;
    return any;
  }
  const ModelGroup* g = GetSurfaceUnit(group - 1);
  return g && g->material >= 0 && g->material < model->NumMaterials() && apply(g->material);
}

bool C3DObjectPrimitive::GetLayerIntAttribute(int32_t id, int32_t group, int32_t layer, int32_t* out) const {
  if (!out || !model) return false;
  // With depth sorting on, the tree's polygon count is given if there is one, otherwise the
  // model's triangle count.
  if (id == AttrPolygonCount) {
    *out = depthSort && treePolygons > 0 ? treePolygons : model->numtriangles;
    return true;
  }
  if (id != AttrTextureMethod && id != AttrTextureKind && id != AttrWrapMode && id != AttrTexGenMode) return false;
  const SurfaceLayer* l = GetLayer(group == 0 ? 0 : group - 1, layer);
  if (!l) return false;
  *out = id == AttrTextureMethod ? l->method : id == AttrTextureKind ? l->textureKind : id == AttrWrapMode ? l->wrapMode : l->texGenMode;
  return true;
}

bool C3DObjectPrimitive::SetLayerDoubleAttribute(int32_t id, int32_t group, int32_t layer, double value) {
  if (!model) return false;
  // For the whole element these values belong to its four texture units, not to any layer, and the
  // layer number picks the unit. The rotation is rounded to a whole number, so 44.6 becomes 45.
  // The range test relies on the ids from AttrScaleS to AttrRotation being consecutive.
  if (id >= AttrScaleS && id <= AttrRotation && group == 0) {
    if (layer < 0 || layer > 3) return false;
    TextureUnit& t = textureUnits[layer];
    switch (id) {
      case AttrScaleS: t.scaleX = float(value); break;
      case AttrScaleT: t.scaleY = float(value); break;
      case AttrOffsetS: t.posX = float(value); break;
      case AttrOffsetT: t.posY = float(value); break;
      default: t.rotation = int32_t(std::lround(value));
    }
    return true;
  }
  if (id == AttrReleaseTexture) {
    auto release = [&](SurfaceLayer& l) {
      // Copied first, since the release clears the name that DropTextureFileName needs. The loop
      // over sharing layers ends because each release empties the other layer's name, so it no
      // longer matches; this layer keeps its own name until it is released last.
      const std::string file = l.textureFile;
      // A held picture goes from every layer that shares it.
      if (l.textureKind == 3)
        while (SurfaceLayer* other = FindSharedLayer(l, true)) ReleaseLayerTexture(*other);
      ReleaseLayerTexture(l);
      DropTextureFileName(file);
    };
    if (group == 0) {
      for (auto& unit : model->materials)
        if (SurfaceLayer* l = NthLayer(unit.get(), layer)) release(*l);
      return true;
    }
    SurfaceLayer* l = GetLayer(group - 1, layer);
    if (!l) return false;
    release(*l);
    return true;
  }
  // These values hold for a whole unit and are kept in its first layer, whatever layer number is
  // passed.
  const bool unitWide = id == AttrShininess || id == AttrTransparency || id == AttrDiffuse || id == AttrSpecular;
  if (!unitWide && id != AttrTextureTransparency && !(id >= AttrScaleS && id <= AttrRotation)) return false;
  // Refused so that SetDoubleValue hands the transparency of the whole element to the base class.
  if (id == AttrTransparency && group == 0) return false;
  auto apply = [&](SurfaceLayer& l) {
    switch (id) {
      case AttrShininess: l.shininess = float(value); break;
      // Percent of transparency becomes alpha: 25 is stored as 0.75, and the getter turns it back
      // into 25.
      case AttrTransparency: l.diffuse[3] = float(1.0 - value / 100.0); break;
      case AttrTextureTransparency: l.textureTransparency = float(1.0 - value / 100.0); break;
      case AttrDiffuse:
        SetColourNumber(l.diffuse, value);
        // The ambient colour follows the diffuse one. Only three components are copied, so the
        // ambient alpha stays.
        std::copy(l.diffuse, l.diffuse + 3, l.ambient);
        break;
      case AttrSpecular: SetColourNumber(l.specular, value); break;
      case AttrScaleS: l.scaleS = float(value); break;
      case AttrScaleT: l.scaleT = float(value); break;
      case AttrOffsetS: l.offsetS = float(value); break;
      case AttrOffsetT: l.offsetT = float(value); break;
      default: l.rotation = float(value);
    }
  };
  if (group == 0) {
    for (auto& unit : model->materials)
      if (SurfaceLayer* l = unitWide ? unit.get() : NthLayer(unit.get(), layer)) apply(*l);
    return true;
  }
  SurfaceLayer* l = GetLayer(group - 1, unitWide ? 0 : layer);
  if (!l) return false;
  apply(*l);
  if (id == AttrShininess) model->shininess = float(value);
  return true;
}

bool C3DObjectPrimitive::GetLayerDoubleAttribute(int32_t id, int32_t group, int32_t layer, double* out) {
  if (!out || !model) return false;
  // For the whole element these values come from the node's values at the current frame and field,
  // not from the members that the setter writes, so without a node there is no result.
  const bool fromNode = group == 0 && (id == AttrTransparency || (id >= AttrScaleS && id <= AttrRotation));
  if (fromNode) {
    if (id != AttrTransparency && (layer < 0 || layer > 3)) return false;
    if (!node) return false;
    FrameValuesRef values = node->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
    if (!values) return false;
    *out = (*values)[id == AttrTransparency ? int32_t(Transparency) : TextureUnitParam(id, layer)];
    return true;
  }
  const bool unitWide = id == AttrShininess || id == AttrTransparency || id == AttrDiffuse || id == AttrSpecular;
  if (!unitWide && id != AttrTextureTransparency && !(id >= AttrScaleS && id <= AttrRotation)) return false;
  const SurfaceLayer* l = GetLayer(group == 0 ? 0 : group - 1, unitWide ? 0 : layer);
  if (!l) return false;
  switch (id) {
    case AttrShininess: *out = l->shininess; break;
    case AttrTransparency: *out = (1.0 - l->diffuse[3]) * 100.0; break;
    case AttrTextureTransparency: *out = (1.0 - l->textureTransparency) * 100.0; break;
    case AttrDiffuse: *out = double(ColourNumber(l->diffuse)); break;
    case AttrSpecular: *out = double(ColourNumber(l->specular)); break;
    case AttrScaleS: *out = l->scaleS; break;
    case AttrScaleT: *out = l->scaleT; break;
    case AttrOffsetS: *out = l->offsetS; break;
    case AttrOffsetT: *out = l->offsetT; break;
    default: *out = l->rotation;
  }
  return true;
}

// ---- the element's typed values ----

bool C3DObjectPrimitive::SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) {
  // The pointer carries no type: the caller has to pass a CDib for the picture ids and a
  // LayerAnchors for the anchors. A null is refused for both, and a refusal is not passed on to
  // the base class.
  if (id == AttrTexture || id == AttrAnchorPicture) return SetLayerPictureAttribute(id, part, layer, static_cast<CDib*>(value));
  if (id == AttrAnchors) return value && SetLayerAnchorsAttribute(id, part, layer, *static_cast<const LayerAnchors*>(value));
  return CPrimitive::SetObjectValue(id, part, value, layer);
}

bool C3DObjectPrimitive::GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer) {
  // The caller puts the address of its own LayerAnchors into the out pointer, and that record is
  // filled in; the pointer itself is not changed.
  if (id == AttrAnchors) return out && *out && GetLayerAnchorsAttribute(id, part, layer, static_cast<LayerAnchors*>(*out));
  return CPrimitive::GetObjectValue(id, part, out, layer);
}

bool C3DObjectPrimitive::SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer) {
  // There is no fallback here as in the other setters, because SetLayerBoolAttribute already
  // passes unknown ids to the base class.
  return SetLayerBoolAttribute(id, part, layer, value != 0);
}

bool C3DObjectPrimitive::GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer) {
  bool v = false;
  // GetLayerBoolAttribute refuses these ids as well, but its false would send them on to the base
  // class below.
  if (id == 35 || id == 36 || id == 39) return false;
  if (!GetLayerBoolAttribute(id, part, layer, &v)) return CPrimitive::GetFlagValue(id, part, out, layer);
  if (out) *out = v ? 1 : 0;
  return true;
}

bool C3DObjectPrimitive::SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer) {
  // A null text is treated as empty for the layers, while the base class gets the pointer as it
  // came. It is asked after any refusal, so also when the id is known here but the group or layer
  // does not exist. The number setters and getters below fall back in the same way.
  if (SetLayerStringAttribute(id, part, layer, value ? value : "")) return true;
  return CPrimitive::SetTextValue(id, part, value, layer);
}

bool C3DObjectPrimitive::GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) {
  if (GetLayerTextAttribute(id, part, layer, out)) return true;
  return CPrimitive::GetTextValue(id, part, out, layer);
}

bool C3DObjectPrimitive::SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer) {
  if (SetLayerIntAttribute(id, part, layer, value)) return true;
  return CPrimitive::SetIntValue(id, part, value, layer);
}

bool C3DObjectPrimitive::GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) {
  if (GetLayerIntAttribute(id, part, layer, out)) return true;
  return CPrimitive::GetIntValue(id, part, out, layer);
}

bool C3DObjectPrimitive::SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer) {
  if (SetLayerDoubleAttribute(id, part, layer, value)) return true;
  return CPrimitive::SetDoubleValue(id, part, value, layer);
}

bool C3DObjectPrimitive::GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer) {
  if (GetLayerDoubleAttribute(id, part, layer, out)) return true;
  return CPrimitive::GetDoubleValue(id, part, out, layer);
}

}  // namespace kesto
