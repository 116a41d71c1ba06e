// The surface side of the 3D character element: the texture layers of its face, bevel and side
// materials (pool files, pictures, anchor pictures, movies, the live video input), how one layer is
// applied when the character draws from its vertex buffer, and the numbered attributes through which
// the properties window, automation and 3D templates read and change the character.

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Variant.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

// Only the text after the last dot counts, compared in lower case: "CLIP.MOV" is a movie,
// "clip.mov.png" is not. The cast to unsigned char is needed because tolower is undefined for
// negative char values.
bool IsMovieName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mov" || ext == ".avi";
}

// Materials an attribute addresses: 0 all three, 1 to 3 one of face, bevels, sides.
bool MaterialRange(int32_t part, int* first, int* last) {
  // On false the outputs stay unset, so callers must test the result before looping. Part 0 gives
  // 0 to 2 and part 2 gives 1 to 1; the range includes its last index.
  if (part < 0 || part > 3) return false;
  *first = part == 0 ? 0 : part - 1;
  *last = part == 0 ? 2 : part - 1;
  return true;
}

// The material a getter reads: m - 1 above 0, else the face.
int GetterMaterial(int32_t part) { return part > 0 && part <= 3 ? part - 1 : 0; }

// The lowest byte is red, then green, then blue: 255 gives (1, 0, 0) and 16711680, which is
// 0xFF0000, gives (0, 0, 1). The fourth component is left untouched, so a material keeps its alpha
// when its colour changes.
void UnpackColour(double packed, float rgba[4]) {
  const uint32_t v = uint32_t(int64_t(packed));
  for (int i = 0; i < 3; ++i) rgba[i] = float((v >> (8 * i)) & 0xFFu) / 255.0f;
}

// The inverse of UnpackColour. Clamping keeps a component above 1 from spilling into the next
// byte, and rounding instead of truncating lets a value such as 128 survive the trip through
// 128/255 and back. Alpha is not packed.
double PackColour(const float rgba[4]) {
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v |= uint32_t(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f)) << (8 * i);
  return double(v);
}

// The pool flags of a layer's file: RGB order asks for RGBA pixels; pictures from the pool run opposite.
int32_t PoolFlags(bool rgbOrder) { return rgbOrder ? (TEX_RGBA | TEX_FLIPPED) : TEX_FLIPPED; }

// Layers keep their own pictures as pixel records; flag value 2 marks pixels stored bottom-up.
constexpr uint32_t kPictureFlag = 2;

// The record and its pixel array are separate allocations, matching the make_unique and new[] in
// LoadLayerTexture. Setting the pointer to null makes a second call do nothing.
void FreeImage(MaterialProperties& layer) {
  if (!layer.image) return;
  delete[] layer.image->data;
  delete layer.image;
  layer.image = nullptr;
}

// The two standard-definition rasters the live video input runs at.
bool IsStandardDefinition(const SceneRaster& r) {
  // The pixel aspect is compared by cross-multiplication, so 9:10 and 18:20 both match without any
  // rounding. The rate needs a tolerance because 30000/1001 is about 29.97003, not exactly 29.97.
  const bool ntsc = r.width == 720 && r.height == 486 && r.aspectNum * 10 == r.aspectDen * 9 &&
                    std::fabs(r.frameRate - 29.97f) < 0.01f;
  const bool pal = r.width == 720 && r.height == 576 && r.aspectNum * 1000 == r.aspectDen * 1067 &&
                   std::fabs(r.frameRate - 25.0f) < 0.01f;
  return ntsc || pal;
}

// Selects the board device for a scope and gives the thread back the device it had chosen before.
class BoardSelection {
public:
  // The device is saved on construction, so the object must exist before Board() is called. The
  // destructor puts it back on each way out of the scope.
  BoardSelection() : m_saved(render::CurrentThreadState().device) {}
  ~BoardSelection() { render::CurrentThreadState().device = m_saved; }
  BoardSelection(const BoardSelection&) = delete;
  BoardSelection& operator=(const BoardSelection&) = delete;
  CGL* Board() { return GL(1); }

private:
  CGL* m_saved;
};

}  // namespace

// ---- layers ----

MaterialProperties* CCharacterPrimitive::LayerAt(int material, int layer) {
  // The plain lookup of a material's own layer, used when attributes are read or changed. Unlike
  // GetMaterialLayer it does not substitute the face layer, so an edit to the sides reaches the
  // sides even while the face texture covers them.
  if (material < 0 || material >= kMaterials || layer < 0) return nullptr;
  return object.GetMaterialLayer(material, layer);
}

// The lookup for drawing. The face layer of the same index stands in for the bevels or sides when
// it is marked as extended, has a texture type above 0 and its texture is present; otherwise the
// material's own layer is returned, so a missing face texture does not hide the others.
MaterialProperties* CCharacterPrimitive::GetMaterialLayer(int type, int layer) {
  if (type < 0 || type >= kMaterials) return nullptr;
  MaterialProperties* faces = object.GetMaterialLayer(TriangleFaces, layer);
  if (faces && faces->extendFaceTextureToAll && faces->textureType > 0) {
    bool loaded = false;
    object.GetMaterialTextureIsLoaded(TriangleFaces, &loaded, layer);
    // Presence has two sources: the object knows the textures it generated itself, while textures
    // from the pool are recorded in the pooled map.
    if (loaded || pooled.count(faces)) return faces;
  }
  return object.GetMaterialLayer(type, layer);
}

// Binds the layer's texture to the current unit. Pool textures are bound here by the id in their
// pool entry; the rest are left to the object, which holds their pictures. False means there is
// nothing to bind, and ApplyMaterialLayer then switches texturing off.
bool CCharacterPrimitive::RealizeLayer(int type, MaterialProperties* layer) {
  if (!layer) return false;
  auto it = pooled.find(layer);
  if (it != pooled.end()) {
    const GLuint id = it->second.data.GetTextureId();
    if (id == 0) return false;
    // The id is copied on each bind so that code reading the layer's own name slot sees the same
    // texture as the pool entry.
    if (layer->textureName) *layer->textureName = id;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, id);
    return true;
  }
  return object.RealizeTexture(type, layer) != 0;
}

// Returns a layer to the state without a texture. The layer can be given directly or found by
// material and index. The pool entry is dealt with first, because whether the pool took the
// texture back decides if the texture name and picture are deleted here or merely forgotten.
void CCharacterPrimitive::ClearLayerTexture(int material, int layerIndex, MaterialProperties* layer) {
  MaterialProperties* l = layer ? layer : LayerAt(material, layerIndex);
  if (!l) return;
  bool released = false;
  auto it = pooled.find(l);
  if (it != pooled.end()) {
    // The release must use the name and flags the texture was retrieved with, which is why they
    // are kept in the entry and not taken from the layer, whose fields may have changed since.
    if (CTextureManager* pool = GetTextureManager()) released = pool->ReleaseTexture(it->second.name, it->second.flags);
    pooled.erase(it);
  }
  if (l->textureName) {
    // A texture the pool did not take back is the layer's own: deleted with its picture.
    if (*l->textureName && !released) {
      CGL* gl = ElementDevice();
      const GLuint id = *l->textureName;
      // A GL name can only be deleted with a context current. Without one the delete is skipped,
      // but the slot is still set to zero below.
      if (gl && gl->GetCurrentContext() && gl->IsTexture(id)) gl->DeleteTextures(1, &id);
    }
    *l->textureName = 0;
  }
  if (!released) FreeImage(*l);
  l->image = nullptr;
  l->textureFileName.clear();
  l->reserved2 = 0;  // the pool flags
}

// Works in three stages: get the new pixels or pool texture, find or append the layer, then clear
// the old texture and install the new one. A picture or pool file that cannot be had therefore
// fails before the layer is touched.
bool CCharacterPrimitive::LoadLayerTexture(const LayerTextureRequest& r) {
  // Ownership is taken before the first check, so a picture marked for deletion is freed on the
  // early returns too.
  std::unique_ptr<CDib> ownedPicture(r.deletePicture ? r.picture : nullptr);
  CGL* gl = ElementDevice();
  if (r.material < 0 || r.material >= kMaterials || !gl || !gl->GetCurrentContext()) return false;
  const bool movieName = IsMovieName(r.fileName);
  const bool videoName = r.fileName == kVideoInputName;
  std::unique_ptr<_AUX_RGBImageRec> pixels;
  TexData data;
  int32_t flags = 0;
  if (r.picture) {
    if (!r.picture->IsValid()) return false;
    // Four bytes per pixel, multiplied as size_t so that large pictures do not overflow an int:
    // 720 by 486 takes 1399680 bytes.
    const size_t bytes = size_t(r.picture->Width()) * size_t(r.picture->Height()) * 4;
    pixels = std::make_unique<_AUX_RGBImageRec>();
    pixels->sizeX = r.picture->Width();
    pixels->sizeY = r.picture->Height();
    pixels->data = new unsigned char[bytes];
    // The layer gets a copy of its own, so the caller's picture may be deleted or loaded into the
    // next material afterwards.
    std::memcpy(pixels->data, r.picture->Pixels(), bytes);
    ownedPicture.reset();
  } else if (!movieName && !videoName) {
    CTextureManager* pool = GetTextureManager();
    flags = PoolFlags(r.rgbOrder);
    data = pool ? pool->RetrieveTexture(r.fileName, flags) : TexData{};
    if (data.IsEmpty()) return false;  // the layer stays as it was
  }
  // Undoes the first stage on the paths that end without a layer. The unique_ptr frees only the
  // pixel record, so the array inside it has to be deleted by hand.
  auto giveBack = [&] {
    if (!data.IsEmpty())
      if (CTextureManager* pool = GetTextureManager()) pool->ReleaseTexture(r.fileName, flags);
    if (pixels) delete[] pixels->data;
  };
  MaterialProperties* layer = r.layer;
  if (!layer) {
    if (r.layerIndex < 0) {
      giveBack();
      return false;
    }
    MaterialProperties* last = object.GetMaterialLayer(r.material, 0);
    // Walks to the wanted layer or the end of the chain. With two layers, index 1 finds the
    // second, index 2 stops at the second with index 1 and appends a third, and index 3 is refused
    // because it would leave a gap.
    int index = 0;
    while (index < r.layerIndex && last->nextLayer) last = last->nextLayer, ++index;
    if (index == r.layerIndex) {
      layer = last;
    } else if (index + 1 == r.layerIndex) {
      // One past the last: a new layer placed like the material's first.
      MaterialProperties* first = object.GetMaterialLayer(r.material, 0);
      layer = CMeshObject::NewMaterial();
      layer->xOffset = first->xOffset;
      layer->yOffset = first->yOffset;
      layer->extentWidth = first->extentWidth;
      layer->extentHeight = first->extentHeight;
      // Both directions must be linked. SetLayerIntAttribute recognises a material's first layer
      // by its null previousLayer.
      layer->previousLayer = last;
      last->nextLayer = layer;
    } else {
      giveBack();
      return false;
    }
  }
  // Clearing also wipes the file name and the flags, so it has to come before the assignments
  // below.
  ClearLayerTexture(r.material, r.layerIndex, layer);
  layer->bytesPerPixel = r.components;
  layer->rgbOrder = r.rgbOrder;
  layer->reserved2 = uint32_t(flags);
  layer->textureFileName = r.fileName;
  if (movieName) {
    // A movie's frames come from the element's movie manager; the layer holds no texture data.
    if (!movie) movie = ModelElementHost().CreateMovie(this);
    if (movie) movie->OpenFile(r.fileName);
    if (pixels) delete[] pixels->data;
    return true;
  }
  if (pixels) {
    // Ownership of the record passes to the layer here, and FreeImage deletes it later. The image
    // must be in place before GenerateTexture is called for the layer.
    layer->image = pixels.release();
    layer->reserved2 |= kPictureFlag;
    gl->Enable(GL_TEXTURE_2D, nullptr);
    object.GenerateTexture(r.material, gl, layer);
    gl->Disable(GL_TEXTURE_2D, nullptr);
    return true;
  }
  if (videoName) {
    BoardSelection selection;
    // Without a board the load still succeeds: the layer keeps the video input's name, and that
    // name is how SetupLiveVideo finds the material later.
    if (CGL* board = render::InstalledDevices().board) {
      (void)selection.Board();
      object.GenerateVidTexture(r.material, board, layer);
    }
    return true;
  }
  // The map is keyed by the layer's address, so an entry must be moved or erased whenever a layer
  // leaves its chain, as SetLayerIntAttribute does.
  pooled[layer] = PooledLayer{data, flags, r.fileName};
  if (!layer->textureName) layer->textureName = new uint32_t(0);
  *layer->textureName = data.GetTextureId();
  return true;
}

// Gives all pool textures back at once and zeroes the layers' name slots so that no released id is
// bound again. File names and texture types stay in the layers; pictures the layers own are not
// touched.
void CCharacterPrimitive::ReleaseTextures() {
  CTextureManager* pool = GetTextureManager();
  for (auto& [layer, entry] : pooled) {
    if (pool) pool->ReleaseTexture(entry.name, entry.flags);
    auto* l = const_cast<MaterialProperties*>(layer);
    if (l->textureName) *l->textureName = 0;
  }
  pooled.clear();
}

// Adds each file the layers name, once. The byte order is part of the key: a file used in RGB
// order by one layer and in the other order by a second yields two entries, with and without the
// suffix. The live video input is left out because it is not a file.
void CCharacterPrimitive::CollectTextureNames(std::vector<std::string>* names) {
  if (!names || !embedTextures) return;
  for (int t = 0; t < kMaterials; ++t)
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer) {
      const std::string& file = m->textureFileName;
      if (file.empty() || file == kVideoInputName) continue;
      const std::string key = m->rgbOrder ? file : file + kBgraSuffix;
      if (std::find(names->begin(), names->end(), key) == names->end()) names->push_back(key);
    }
}

void CCharacterPrimitive::CollectFileNames(std::vector<std::string>* names) { CollectTextureNames(names); }

// Goes by the layers' texture type, where 2 is what SetLayerStringAttribute gives a movie name. It
// can be true while no movie is open; HasMovie answers that question.
bool CCharacterPrimitive::HasMovieTexture() {
  for (int t = 0; t < kMaterials; ++t)
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer)
      if (m->textureType == 2) return true;
  return false;
}

// Reports success without a movie too, so callers can send the command to any character.
bool CCharacterPrimitive::SetMediaPlaying(bool playing) {
  if (movie) movie->SetPlaying(playing);
  return true;
}

// A frame can be set only on an open, free-running movie. False tells the caller that nothing was
// moved.
bool CCharacterPrimitive::SetMovieFrame(int32_t frame) {
  if (!movie || !movie->IsOpen() || !movie->IsFreeRunning()) return false;
  movie->SetFrame(frame);
  return true;
}

bool CCharacterPrimitive::HasMovie() const { return movie && movie->IsOpen(); }

unsigned CCharacterPrimitive::MovieTexture(int /*type*/, float fraction[2], bool* frameBufferPath) {
  // The character's own movie takes precedence over the template's. Both are asked for the
  // character's current frame and field, and 0 means there is no movie texture to bind.
  if (HasMovie()) return movie->FrameTexture(GetCurrentFrame(), GetCurrentField(), fraction, frameBufferPath);
  // The movie of the 3D template the character belongs to.
  if (C3DTemplate* t = node ? C3DTemplate::FromNode(node->GetParent()) : nullptr)
    if (t->movie && t->movie->IsOpen())
      return t->movie->FrameTexture(GetCurrentFrame(), GetCurrentField(), fraction, frameBufferPath);
  return 0;
}

// Generates the board's video texture for each material whose first layer names the live input. It
// does nothing unless the canvas has one of the two standard-definition rasters and a board is
// installed; layers above the first are not looked at.
void CCharacterPrimitive::SetupLiveVideo() {
  const SceneRaster raster = ImageElementHost().GetCanvasResolution();
  if (!IsStandardDefinition(raster)) return;
  CGL* board = render::InstalledDevices().board;
  if (!board) return;
  for (int t = 0; t < kMaterials; ++t) {
    MaterialProperties* first = object.GetMaterial(t);
    if (!first || first->textureFileName != kVideoInputName) continue;
    // Scoped to one pass of the loop, so the thread has its own device back before the next
    // material is examined.
    BoardSelection selection;
    object.GenerateVidTexture(t, selection.Board(), first);
  }
}

// Scenes draw in a context of their own and their frame goes to the board afterwards, so the board
// context's live-video texture cannot be bound where the character draws: while a board context is
// current on the drawing thread its live picture is copied into the layer's own texture, which the
// character's display list binds by name. Without a live input the layer has no texture and the
// material draws in its colour.
bool CCharacterPrimitive::RefreshLiveVideo(MaterialProperties* layer) {
  CGL* gl = ElementDevice();
  CGL* board = render::InstalledDevices().board;
  if (!layer || !gl || gl == board) return false;  // on the board the layer binds the board's own texture
  const bool live = board && board->GetCurrentContext();
  // Created on the first live picture and kept, so later refreshes attach to the same object.
  if (live && !layer->videoTexture) layer->videoTexture = new CVideoTexture;
  std::vector<uint8_t> rows;
  int width = 0, height = 0;
  // The order matters: without a live board the test stops before videoTexture, which may still be
  // null, is used. The last test makes sure the buffer holds all the rows that the flip below
  // reads.
  if (!live || !layer->videoTexture->Attach(board) ||
      !layer->videoTexture->ReadPixels(board, &rows, &width, &height) || width <= 0 || height <= 0 ||
      rows.size() < size_t(width) * size_t(height) * 4) {
    // Deleting the old texture keeps the last picture from staying on the character after the
    // input has gone.
    if (layer->textureName && *layer->textureName) {
      const GLuint name = *layer->textureName;
      if (glIsTexture(name)) glDeleteTextures(1, &name);
      *layer->textureName = 0;
    }
    return false;
  }
  // The live picture runs top-down; textures bottom-up.
  std::vector<uint8_t> flipped(rows.size());
  // Row 0 of a 486-line picture is copied to row 485 and row 485 to row 0.
  const size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[row * size_t(height - 1 - y)], &rows[row * size_t(y)], row);
  if (!layer->textureName) layer->textureName = new uint32_t(0);
  GLuint name = *layer->textureName;
  // The existing name is reused so that display lists which bind it by number stay valid. A new
  // one is generated only when the slot is empty or the name is no texture in the current context.
  if (!name || !glIsTexture(name)) glGenTextures(1, &name);
  *layer->textureName = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL's default minifying filter expects mipmaps. Only level 0 is uploaded here, so with the
  // default the texture would be incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Rows are width times 4 bytes long, so an alignment of 4 adds no padding and matches the packed
  // buffer.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The board's order: blue, green, red, alpha.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, flipped.data());
  return true;
}

// ---- drawing one layer ----

bool CCharacterPrimitive::ApplyMaterialLayer(int m, int unit, MaterialProperties* layer) {
  // Sets colour, texture environment, coordinate generation and texture matrix for one layer.
  // False means a bad material index or a texture that could not be bound; a layer without a
  // texture is a success that draws in plain colour.
  if (m < 0 || m >= kMaterials) return false;
  // An explicit layer is used as given. Only the lookup by unit goes through the rule that lets
  // the face layer stand in for the others.
  if (!layer) layer = GetMaterialLayer(m, unit);
  // Colours and shininess always come from the material's first layer, whichever layer supplies
  // the texture.
  MaterialProperties* first = object.GetMaterial(m);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, first->ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, first->diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, first->specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, first->emission);
  FrameValuesRef values;
  if (node) values = node->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
  // The alpha is a product: 25 percent transparency gives 0.75, a parent opacity of 0.5 makes that
  // 0.375, and the material's own diffuse alpha scales it once more. Both the current colour and
  // the diffuse material then receive it, replacing the diffuse value set above.
  double alpha = values ? (100.0 - values[Transparency]) * 0.01 : 0.0;
  alpha *= node ? GetOpacity(node->GetParent()) : 1.0;
  alpha *= first->diffuse[3];
  const float diffuse[4] = {first->diffuse[0], first->diffuse[1], first->diffuse[2], float(alpha)};
  glColor4fv(diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, first->shininess);
  if (!layer) {
    glDisable(GL_TEXTURE_2D);
    return true;
  }
  if (layer->method == 0) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  } else if (layer->method == 2) {
    // Interpolation gives source0 * source2 + source1 * (1 - source2), and source2 is the alpha of
    // this constant. An opacity of 0.25 therefore shows a quarter texture and three quarters
    // primary colour; the constant's zero RGB plays no part.
    const float constant[4] = {0, 0, 0, layer->opacity};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  // A generation mode of 0 means none was chosen, and object-linear coordinates are used.
  const GLint generation = layer->generationMode ? GLint(layer->generationMode) : GL_OBJECT_LINEAR;
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, generation);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, generation);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  // The material colours are already set at this point, so a layer without a texture type only
  // needs texturing switched off.
  if (layer->textureType < 1) {
    glDisable(GL_TEXTURE_2D);
    return true;
  }
  // Movie layers hold no texture data and are not bound here. The wrap settings below then apply
  // to whichever texture is bound at the time.
  if (layer->textureType != 2) {
    if (!RealizeLayer(m, layer)) {
      glDisable(GL_TEXTURE_2D);
      return false;
    }
    if (layer->textureFileName == kVideoInputName) CVideoTexture::ApplyPolygonSmooth(ElementDevice());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(layer->mapping));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(layer->mapping));
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  const bool pool = pooled.count(layer) != 0;
  const bool picture = (layer->reserved2 & kPictureFlag) != 0;
  const float flipX = layer->horizontalFlip ? -1.0f : 1.0f;
  // Pool files run opposite to the layer's own pictures, so the flip is inverted for them: a pool
  // texture gets -1 when verticalFlip is off and 1 when it is on, while a picture gets -1 only
  // when it is on. Textures of neither kind keep 1 whatever the flag says.
  const float flipY = (pool && !layer->verticalFlip) || (picture && layer->verticalFlip) ? -1.0f : 1.0f;
  glScalef(flipX, flipY, 1.0f);
  double x = layer->xOffset, y = layer->yOffset, rotation = layer->rotation;
  // Dividing by the extent maps the layer's width onto one texture repeat: with a resize of 1 and
  // an extent of 2, object coordinates 0 to 2 become 0 to 1. A zero extent leaves the resize value
  // alone, which avoids the division.
  double sx = layer->extentWidth != 0 ? layer->resizeX / layer->extentWidth : layer->resizeX;
  double sy = layer->extentHeight != 0 ? layer->resizeY / layer->extentHeight : layer->resizeY;
  // The animated values lie in runs of four, one for each texture unit, so unit 2 reads Tex1XPos +
  // 2. Offsets and rotation add to the layer's values and scales multiply; units outside 0 to 3
  // have no animation.
  auto addUnit = [&](const FrameValuesRef& v) {
    if (!v || unit < 0 || unit > 3) return;
    x += v[Tex1XPos + unit];
    y += v[Tex1YPos + unit];
    rotation += v[TexRot + unit];
    sx *= v[TexXScale + unit];
    sy *= v[TexYScale + unit];
  };
  // The character's own animation is applied first, then that of a 3D template it sits in, read at
  // the template's own frame and field.
  addUnit(values);
  if (CNode* parent = node ? node->GetParent() : nullptr)
    if (CPrimitive* e = parent->GetPrimitive(); e && e->GetType() == Type3DTemplate)
      addUnit(parent->GetFrameValues(e->GetCurrentFrame(), e->GetCurrentField(), false));
  // Faces and bevels take S from x and T from y. Sides run along the depth, so they take S from x
  // + y and T from z + w: a vertex at (2, 3, 4) with w of 1 gives S 5 and T 5.
  if (m == 0 || m == 1) {
    const float s[4] = {1, 0, 0, 0}, t[4] = {0, 1, 0, 0};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glRotated(rotation + 180.0, 0, 0, 1);
    glRotated(180.0, 0, 1, 0);
  } else {
    const float s[4] = {1, 1, 0, 0}, t[4] = {0, 0, 1, 1};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glRotated(rotation - 90.0, 0, 0, 1);
  }
  // GL applies the last matrix call first, so a coordinate is moved by the offset, then scaled,
  // rotated and flipped. With x at 3, an offset of 1 and a scale of 0.5, the value entering the
  // rotation is 1. Changing the order of the calls would scale or turn the offset as well.
  glScaled(sx, sy, 1.0);
  glTranslated(-x, -y, 0.0);
  // Later transform calls expect the modelview matrix; left in texture mode they would change the
  // texture matrix instead.
  glMatrixMode(GL_MODELVIEW);
  return true;
}

bool CCharacterPrimitive::RealizeTextureLayer(MaterialProperties* layer, int type, int unit) {
  return ApplyMaterialLayer(type, unit, layer);
}

// ---- the texture-name list ----

void CCharacterPrimitive::AddTextureName(const std::string& name) {
  // In the list each name is followed by a comma, as in "a.png,b.png,". Searching with a comma on
  // both sides matches whole names only, so "b.png" is not found inside "ab.png,".
  const std::string list = GetPropertyString(kCharacterTextureNames, -1);
  if (("," + list).find("," + name + ",") != std::string::npos) return;
  SetPropertyString(kCharacterTextureNames, list + name + ",", -1);
}

// Searches the layers of all three materials, so a name shared by face and sides still counts as
// used after one of them is cleared.
bool CCharacterPrimitive::UsesTextureName(const std::string& name) {
  for (int t = 0; t < kMaterials; ++t)
    for (MaterialProperties* m = object.GetMaterialLayer(t, 0); m; m = m->nextLayer)
      if (m->textureFileName == name) return true;
  return false;
}

// ---- attributes ----

bool CCharacterPrimitive::SetLayerPictureAttribute(int32_t id, int32_t material, int32_t layer, CDib* picture) {
  // Id 13 sets an ordinary picture, which stays the caller's; id 32 sets an anchor picture, which
  // is deleted here even when the material is invalid. With any other id the picture is not
  // touched.
  if ((id != 13 && id != 32) || !picture) return false;
  int first = 0, last = 0;
  if (!MaterialRange(material, &first, &last)) {
    if (id == 32) delete picture;
    return false;
  }
  bool any = false;
  for (int m = first; m <= last; ++m) {
    LayerTextureRequest r;
    r.material = m;
    r.fileName = "Picture";
    // The same picture serves up to three materials, so it has to outlive each load and is deleted
    // only after the loop.
    r.picture = picture;
    r.components = 4;
    r.rgbOrder = true;
    r.layerIndex = layer;
    if (LoadLayerTexture(r)) {
      // Looked up again by index because the load may just have created the layer. Type 3 marks a
      // picture and type 4 an anchor picture.
      if (MaterialProperties* l = LayerAt(m, layer)) l->textureType = id == 13 ? 3 : 4;
      any = true;
    }
  }
  if (id == 32) delete picture;  // the anchor picture is the element's to delete
  // Lists compiled earlier still hold the old texture state and have to be built again.
  DeleteDisplayLists();
  return any;
}

bool CCharacterPrimitive::SetLayerAnchorsAttribute(int32_t id, int32_t material, int32_t layer, const CharacterAnchors& value) {
  if (id != 33) return false;
  int first = 0, last = 0;
  if (!MaterialRange(material, &first, &last)) return false;
  bool any = false;
  // The setter stands to the left of the || so that it runs for each material; the other way
  // round, the first success would skip the rest.
  for (int m = first; m <= last; ++m) any = object.SetMaterialTextureAnchors(m, &value.anchors, value.count, layer) != 0 || any;
  return any;
}

bool CCharacterPrimitive::GetLayerAnchorsAttribute(int32_t id, int32_t material, int32_t layer, CharacterAnchors* out) {
  if (id != 33 || !out) return false;
  return object.GetMaterialTextureAnchors(GetterMaterial(material), &out->anchors, &out->count, layer) != 0;
}

bool CCharacterPrimitive::SetLayerBoolAttribute(int32_t id, int32_t material, int32_t layer, bool value) {
  // These two flags live both on the element and in the layers. The element's flag is set in any
  // case, so the result is true even when the material number is out of range.
  if (id == 35 || id == 36) {
    if (id == 35) reflectionMapping = value;
    else eyeLinearMapping = value;
    int first = 0, last = 0;
    if (MaterialRange(material, &first, &last))
      for (int m = first; m <= last; ++m) {
        if (id == 35) object.SetMaterialTextureReflection(m, value, layer);
        else object.SetMaterialTextureProjected(m, value, layer);
      }
    return true;
  }
  // The flag is kept here and also handed to the base class, whose answer becomes the result.
  if (id == 24) {
    depthSorted = value;
    return CPrimitive::SetFlagValue(id, material, uint8_t(value));
  }
  // The base class is asked first for the remaining ids, and one that it accepts does not reach
  // the code below.
  if (CPrimitive::SetFlagValue(id, material, uint8_t(value))) return true;
  if (id == 29) {
    geometryValid = value ? 1 : 0;
    return true;
  }
  if (id != 7 && id != 8 && id != 12 && id != 23) return false;
  int first = 0, last = 0;
  if (!MaterialRange(material, &first, &last)) return false;
  bool any = false;
  for (int m = first; m <= last; ++m) {
    int ok = 0;
    if (id == 7) ok = object.SetMaterialTextureHFlip(m, value, layer);
    if (id == 8) ok = object.SetMaterialTextureVFlip(m, value, layer);
    if (id == 12) ok = object.SetMaterialColorbool(m, value);
    if (id == 23) ok = object.SetExtendFaceTextureToAll(value, m, layer);
    any = ok != 0 || any;
  }
  if (id == 12 || id == 23) DeleteDisplayLists();
  return any;
}

bool CCharacterPrimitive::GetLayerBoolAttribute(int32_t id, int32_t material, int32_t layer, bool* out) {
  if (!out) return false;
  const int m = GetterMaterial(material);
  switch (id) {
    case 35:
    case 36: {
      // On the element or on the layer is enough: the getter reports the two flags joined by OR.
      bool own = id == 35 ? reflectionMapping : eyeLinearMapping;
      bool fromLayer = false;
      if (id == 35) object.GetMaterialTextureReflection(m, &fromLayer, layer);
      else object.GetMaterialTextureProjected(m, &fromLayer, layer);
      *out = own || fromLayer;
      return true;
    }
    case 24: *out = depthSorted; return true;
    case 29: *out = geometryValid != 0; return true;
    case 7: return object.GetMaterialTextureHFlip(m, out, layer) != 0;
    case 8: return object.GetMaterialTextureVFlip(m, out, layer) != 0;
    case 12: return object.GetMaterialColorbool(m, out) != 0;
    case 15: {
      MaterialProperties* l = LayerAt(m, layer);
      if (!l) return false;
      // The object is asked only about textures that did not come from the pool, so the pool entry
      // has to be checked first.
      if (pooled.count(l)) {
        *out = true;
        return true;
      }
      return object.GetMaterialTextureIsLoaded(m, out, layer) != 0;
    }
    case 23: return object.GetExtendFaceTextureToAll(out, m, layer) != 0;
    default: return false;
  }
}

bool CCharacterPrimitive::SetLayerStringAttribute(int32_t id, int32_t material, int32_t layer, const std::string& value) {
  int first = 0, last = 0;
  if (id == 13) {
    if (value.empty() || !MaterialRange(material, &first, &last)) return false;
    // The list holds texture names; the live input is a fixed source and is kept out of it.
    if (value != kVideoInputName) AddTextureName(value);
    bool any = false;
    for (int m = first; m <= last; ++m) {
      // A layer that exists keeps its byte order when its file changes. One that this load creates
      // gets RGB order.
      MaterialProperties* before = LayerAt(m, layer);
      const bool rgbOrder = before ? before->rgbOrder : true;
      LayerTextureRequest r;
      r.material = m;
      r.fileName = value;
      r.components = 4;
      r.rgbOrder = rgbOrder;
      r.layerIndex = layer;
      if (!LoadLayerTexture(r)) continue;
      // The load leaves the type alone, so it is set here after success: 2 for a movie, 1 for
      // other names, including the live input.
      if (MaterialProperties* l = LayerAt(m, layer)) l->textureType = IsMovieName(value) ? 2 : 1;
      any = true;
    }
    DeleteDisplayLists();
    return any;
  }
  if (id == 22) {
    if (!MaterialRange(material, &first, &last)) return false;
    bool any = false;
    for (int m = first; m <= last; ++m) any = object.SetMaterialTextureFileName(m, value, layer) != 0 || any;
    DeleteDisplayLists();
    return any;
  }
  if (id == 38) {
    // The texture property: the named texture loaded into the layer as Dravo loads it.
    if (!MaterialRange(material, &first, &last)) return false;
    // Unlike id 13, this path leaves the layer's texture type, the name list and the display lists
    // as they are, and it keeps the layer's component count, falling back to 4 when that is 0.
    bool any = false;
    for (int m = first; m <= last; ++m) {
      LayerTextureRequest r;
      r.material = m;
      r.fileName = value;
      r.layerIndex = layer;
      MaterialProperties* l = LayerAt(m, layer);
      r.rgbOrder = l ? l->rgbOrder : true;
      r.components = l && l->bytesPerPixel ? l->bytesPerPixel : 4;
      any = LoadLayerTexture(r) || any;
    }
    return any;
  }
  return false;
}

bool CCharacterPrimitive::GetLayerTextAttribute(int32_t id, int32_t material, int32_t layer, std::string* out) {
  if (!out) return false;
  switch (id) {
    case 22:
    case 38: return object.GetMaterialTextureFileName(GetterMaterial(material), out, layer) != 0;
    case 26: {
      // A character without font data yields an empty name and still succeeds.
      CFontData* font = object.GetFontData();
      *out = font ? std::string(font->GetEnumLogFont()->elfLogFont.lfFaceName) : std::string();
      return true;
    }
    case 37: {
      // The labels follow MaterialRange: 0 stands for all three, 1 to 3 for single materials.
      static const char* const kNames[] = {"All", "Face", "Bevels", "Sides"};
      *out = material >= 0 && material <= 3 ? kNames[material] : "";
      return true;
    }
    default: return false;
  }
}

bool CCharacterPrimitive::SetLayerIntAttribute(int32_t id, int32_t material, int32_t layer, int32_t value) {
  // These two are on/off values that can also arrive as integers; anything but 0 turns them on.
  if (id == 24 || id == 29) return SetLayerBoolAttribute(id, material, layer, value != 0);
  if (id != 9 && id != 14 && id != 41 && id != 42) return false;
  int first = 0, last = 0;
  if (!MaterialRange(material, &first, &last)) return false;
  bool any = false;
  for (int m = first; m <= last; ++m) {
    int ok = 0;
    if (id == 9) ok = object.SetMaterialTextureMethod(m, value, layer);
    if (id == 41) ok = object.SetMaterialTextureMapping(m, unsigned(value), layer);
    if (id == 42) ok = object.SetMaterialTextureGenMode(m, unsigned(value), layer);
    if (id == 14) {
      MaterialProperties* l = LayerAt(m, layer);
      // A material without this layer is passed over and does not spoil the result of the others.
      if (!l) continue;
      // A layer set to no texture leaves its chain: its texture goes back first.
      MaterialProperties* next = l->nextLayer;
      // Take a chain A, B with A as the material's first layer. Setting A to 0 keeps A's address
      // but gives it B's content, so the records kept under B's address must move to A. Removing a
      // later layer moves nothing.
      const bool takesOver = value == 0 && !l->previousLayer && next;  // layer 0 takes its successor's place
      if (value == 0) {
        ClearLayerTexture(m, layer, l);
        links.erase(l);
      }
      ok = object.SetMaterialTextureType(m, value, layer, false);
      if (takesOver) {
        // The material's own layer took over its successor: so do the successor's pool entry and link.
        auto pool = pooled.find(next);
        // Left under the old address, the entry would no longer be found through the layer, and
        // its texture would neither be bound nor given back with it. ClearLayerTexture has already
        // erased A's own entry, so nothing is overwritten.
        if (pool != pooled.end()) {
          pooled[l] = pool->second;
          pooled.erase(pool);
        }
        auto link = links.find(next);
        if (link != links.end()) {
          links[l] = link->second;
          links.erase(link);
        }
      }
    }
    any = ok != 0 || any;
  }
  if (id == 14) DeleteDisplayLists();
  return any;
}

bool CCharacterPrimitive::GetLayerIntAttribute(int32_t id, int32_t material, int32_t layer, int32_t* out) {
  if (!out) return false;
  const int m = GetterMaterial(material);
  switch (id) {
    case 9: return object.GetMaterialTextureMethod(m, out, layer) != 0;
    case 14: return object.GetMaterialTextureType(m, out, layer) != 0;
    case 24: *out = depthSorted ? 1 : 0; return true;
    // Depth sorting draws from split polygons, so the count reported follows the mode in use.
    case 25: *out = depthSorted ? bspPolygons : triangleCount; return true;
    case 29: *out = geometryValid; return true;
    case 41: {
      unsigned v = 0;
      if (!object.GetMaterialTextureMapping(m, &v, layer)) return false;
      *out = int32_t(v);
      return true;
    }
    case 42: {
      unsigned v = 0;
      if (!object.GetMaterialTextureGenMode(m, &v, layer)) return false;
      *out = int32_t(v);
      return true;
    }
    default: return false;
  }
}

bool CCharacterPrimitive::SetLayerDoubleAttribute(int32_t id, int32_t material, int32_t layer, double value) {
  switch (id) {
    case 0: case 1: case 2: case 3: {
      // These values shape the mesh, so they are refused while the geometry is not valid.
      // Otherwise the object, the stored defaults and the mesh are changed in that order, and the
      // result is that of the rebuild.
      if (!geometryValid) return false;
      if (id == 0) object.SetCornerLocation(int(value));
      if (id == 1) object.SetCornerDepth(float(value));
      if (id == 2) object.SetCornerStyle(int(value));
      if (id == 3) {
        // The depth is the z scale of the object; x and y are kept. It is also written to the
        // depth property, so that the stored value agrees with the object.
        CVector scale = object.GetScale();
        scale.z = value;
        object.SetScale(scale);
        const Variant depth{value};
        SetProperty(kCharacterDepthProperty, &depth, -1);
      }
      UpdateCharacterDefaults([&](CharacterDefaults& d) {
        if (id == 0) d.cornerLocation = int32_t(value);
        if (id == 1) d.cornerDepth = value;
        if (id == 2) d.cornerStyle = int32_t(value);
        if (id == 3) d.depth = value;
      });
      return RebuildGeometry();
    }
    case 28:
      // Smoothness is a whole number of at least 1. Fractions are cut off, so 3.9 becomes 3, and
      // smaller values are refused before the unsigned conversion.
      if (!geometryValid || value < 1) return false;
      object.SetCurveSmoothness(unsigned(value));
      return RebuildGeometry();
    default: break;
  }
  int first = 0, last = 0;
  if (!MaterialRange(material, &first, &last)) return false;
  if (id == 21) {
    // Remove the texture: names no layer of any material still uses leave the list.
    std::string list = GetPropertyString(kCharacterTextureNames, -1);
    // Names are collected before each layer is cleared, since clearing empties them, and are
    // judged only after all layers are done. A name collected twice is simply not found the second
    // time.
    std::vector<std::string> removed;
    for (int m = first; m <= last; ++m)
      if (MaterialProperties* l = LayerAt(m, layer)) {
        if (!l->textureFileName.empty()) removed.push_back(l->textureFileName);
        ClearLayerTexture(m, layer, l);
      }
    for (const std::string& name : removed) {
      if (UsesTextureName(name)) continue;
      std::string padded = "," + list;
      const size_t at = padded.find("," + name + ",");
      if (at == std::string::npos) continue;
      // Erases the name and its trailing comma. For "b" in "a,b," the padded list is ",a,b,", the
      // match is at 2, two characters go from 3, and dropping the padding leaves "a,".
      padded.erase(at + 1, name.size() + 1);
      list = padded.substr(1);
    }
    SetPropertyString(kCharacterTextureNames, list, -1);
    DeleteDisplayLists();
    return true;
  }
  bool any = false;
  for (int m = first; m <= last; ++m) {
    MaterialProperties* p = object.GetMaterial(m);
    // Starts as success because the colour and shininess cases return no result of their own.
    int ok = 1;
    switch (id) {
      case 4: object.SetMaterialShininessProperty(m, float(value)); break;
      // A percentage becomes an alpha: 25 gives 0.75. Emission is not changed.
      case 5: p->diffuse[3] = p->ambient[3] = p->specular[3] = float(1.0 - value / 100.0); break;
      case 6: ok = object.SetMaterialTextureTransparency(m, float(value), layer); break;
      case 10:
        // Diffuse and ambient change together so that lit and unlit parts keep the same hue. The
        // alpha set through id 5 is preserved.
        UnpackColour(value, p->diffuse);
        UnpackColour(value, p->ambient);
        break;
      case 11: UnpackColour(value, p->specular); break;
      case 16: ok = object.SetMaterialTextureResizeX(m, float(value), layer); break;
      case 17: ok = object.SetMaterialTextureResizeY(m, float(value), layer); break;
      case 18: ok = object.SetMaterialTextureXOffset(m, float(value), layer); break;
      case 19: ok = object.SetMaterialTextureYOffset(m, float(value), layer); break;
      case 20: ok = object.SetMaterialTextureRotate(m, float(value), layer); break;
      // Returning false here lets SetDoubleValue offer the id to the base class.
      default: return false;
    }
    if (id == 4 || id == 5 || id == 10 || id == 11)
      UpdateCharacterDefaults([&](CharacterDefaults& d) {
        if (id == 4) d.shininess[m] = float(value);
        if (id == 5) d.transparency[m] = float(value);
        if (id == 10 || id == 11) UnpackColour(value, d.colour[m]);
      });
    any = ok != 0 || any;
  }
  if (id != 6) DeleteDisplayLists();
  return any;
}

bool CCharacterPrimitive::GetLayerDoubleAttribute(int32_t id, int32_t material, int32_t layer, double* out) {
  if (!out) return false;
  const int m = GetterMaterial(material);
  MaterialProperties* p = object.GetMaterial(m);
  float f = 0;
  switch (id) {
    case 0: *out = object.GetCornerLocation(); return true;
    case 1: *out = object.GetCornerDepth(); return true;
    case 2: *out = object.GetCornerStyle(); return true;
    case 3: *out = object.GetScale().z; return true;
    case 4: *out = p->shininess; return true;
    case 5:
      // For all materials the value is the node's, not a material's. The call names the base class
      // explicitly, because the override would come straight back here for id 5. The zero set
      // beforehand stands if the base has no value.
      if (material == 0) {
        *out = 0.0;
        CPrimitive::GetDoubleValue(5, 0, out);  // the node's animated transparency
        return true;
      }
      *out = (1.0 - p->diffuse[3]) * 100.0;
      return true;
    case 6:
      // The object returns an opacity from 0 to 1, turned into a percentage of transparency: 0.75
      // reads as 25.
      if (!object.GetMaterialTextureTransparency(m, &f, layer)) return false;
      *out = (1.0 - f) * 100.0;
      return true;
    case 10: *out = PackColour(p->diffuse); return true;
    case 11: *out = PackColour(p->specular); return true;
    case 16: if (!object.GetMaterialTextureResizeX(m, &f, layer)) return false; *out = f; return true;
    case 17: if (!object.GetMaterialTextureResizeY(m, &f, layer)) return false; *out = f; return true;
    case 18: if (!object.GetMaterialTextureXOffset(m, &f, layer)) return false; *out = f; return true;
    case 19: if (!object.GetMaterialTextureYOffset(m, &f, layer)) return false; *out = f; return true;
    case 20: if (!object.GetMaterialTextureRotate(m, &f, layer)) return false; *out = f; return true;
    case 25: *out = depthSorted ? bspPolygons : triangleCount; return true;
    case 28: *out = object.GetCurveSmoothness(); return true;
    default: return false;
  }
}

// ---- the element's typed values ----

bool CCharacterPrimitive::SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) {
  if (id == kFontDataAttribute) {
    auto* font = static_cast<CFontData*>(value);
    if (!font) return false;
    const CFontData* current = GetFontData();
    // A font equal to the current one only replaces the pointer; a different one goes through
    // SetFont.
    if (current && *current == *font) SetFontPointer(font);
    else SetFont(font);
    return true;
  }
  if (id == 13 || id == 32) return SetLayerPictureAttribute(id, part, layer, static_cast<CDib*>(value));
  // The null test comes first because the value is dereferenced to form the reference argument.
  if (id == 33) return value && SetLayerAnchorsAttribute(id, part, layer, *static_cast<const CharacterAnchors*>(value));
  return CPrimitive::SetObjectValue(id, part, value);
}

bool CCharacterPrimitive::GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer) {
  if (id == kFontDataAttribute) {
    if (!out || !GetFontData()) return false;
    *out = GetFontData();
    return true;
  }
  // Here out works in both directions: the caller passes a pointer to its own anchors record in
  // *out and the record is filled in. For the font data, *out itself is overwritten with the
  // element's pointer.
  if (id == 33) return out && *out && GetLayerAnchorsAttribute(id, part, layer, static_cast<CharacterAnchors*>(*out));
  return CPrimitive::GetObjectValue(id, part, out);
}

bool CCharacterPrimitive::SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer) {
  return SetLayerBoolAttribute(id, part, layer, value != 0);
}

bool CCharacterPrimitive::GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer) {
  if (!out) return false;
  bool v = false;
  // Ids 24, 35 and 36 have their state in this class, so the base class is not asked for them. For
  // the others its answer comes first.
  if (id != 35 && id != 36 && id != 24 && CPrimitive::GetFlagValue(id, part, out)) return true;
  if (!GetLayerBoolAttribute(id, part, layer, &v)) return false;
  *out = v ? 1 : 0;
  return true;
}

bool CCharacterPrimitive::SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer) {
  // A null text is passed on as an empty one, which id 13 refuses.
  if (id == 13 || id == 22 || id == 38) return SetLayerStringAttribute(id, part, layer, value ? value : "");
  return CPrimitive::SetTextValue(id, part, value);
}

bool CCharacterPrimitive::GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) {
  if (GetLayerTextAttribute(id, part, layer, out)) return true;
  return CPrimitive::GetTextValue(id, part, out);
}

bool CCharacterPrimitive::SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer) {
  // Only these ids are whole numbers to the layers. The rest are sent on as doubles, so an integer
  // can also set an offset or a colour.
  if (id == 9 || id == 14 || id == 24 || id == 29 || id == 41 || id == 42)
    return SetLayerIntAttribute(id, part, layer, value);
  return SetDoubleValue(id, part, double(value), layer);
}

bool CCharacterPrimitive::GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) {
  if (!out) return false;
  if (GetLayerIntAttribute(id, part, layer, out)) return true;
  double v = 0;
  // Values known only as doubles are cut toward zero, so 2.9 reads as 2.
  if (!GetDoubleValue(id, part, &v, layer)) return false;
  *out = int32_t(v);
  return true;
}

bool CCharacterPrimitive::SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer) {
  // The base class is tried whenever the character's own setter returns false, which covers
  // refused values as well as unknown ids.
  if (SetLayerDoubleAttribute(id, part, layer, value)) return true;
  return CPrimitive::SetDoubleValue(id, part, value);
}

bool CCharacterPrimitive::GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer) {
  // Reading asks the base class first, the reverse of writing. Id 5 is the exception because parts
  // 1 to 3 have their own alpha; GetLayerDoubleAttribute turns to the base class itself for part
  // 0.
  if (id != 5 && CPrimitive::GetDoubleValue(id, part, out)) return true;
  return GetLayerDoubleAttribute(id, part, layer, out);
}

}  // namespace kesto
