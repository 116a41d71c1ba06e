/*
 * Keeps the material layers of a mesh and the GL textures that belong to them. Layer 0 of a
 * triangle type sits inside m_materials, while further layers are heap records linked in both
 * directions. The property accessors find their record through GetMaterialLayer and answer 0 when
 * there is none. SetMaterialTextureProperty extends the chain, drops the old texture, copies the
 * caller's pixels and uploads them; RealizeTexture later binds that texture or builds it again
 * from the kept copy. UpdateMatList takes a layer out and closes the gap, so record pointers and
 * layer numbers obtained earlier may no longer hold after it.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include "render_device/GL.h"
#include "text_geometry/GeometryError.h"
#include "text_geometry/MeshObject.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"

namespace {

// Runs f on the record and returns 1, or returns 0 without calling f when the layer lookup gave
// null. The setters built on it therefore need no check of their own for a bad triangle type or a
// missing layer.
template <typename F>
int WithLayer(MaterialProperties* m, F f) {
  if (!m) return 0;
  f(*m);
  return 1;
}

// Counterpart of WithLayer for getters. On a 0 result *out is left as it was, so a caller that
// ignores the result must initialise its variable first.
template <typename T, typename F>
int ReadLayer(MaterialProperties* m, T* out, F f) {
  if (!m || !out) return 0;
  *out = f(*m);
  return 1;
}

// Returns a pointer into the record itself, so writing through it changes the material. Callers
// read or write four floats there, and treat the null given for an unknown pname as a failure.
float* ColorOf(MaterialProperties& m, unsigned pname) {
  switch (pname) {
    case GL_AMBIENT:
      return m.ambient;
    case GL_DIFFUSE:
      return m.diffuse;
    case GL_SPECULAR:
      return m.specular;
    case GL_EMISSION:
      return m.emission;
    default:
      return nullptr;
  }
}

// The result includes the dot: "Dir/Clip.MOV" gives ".mov". A dot that comes before the last slash
// belongs to a directory, so "clips.v2/intro" gives an empty string.
std::string LowerExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return {};
  std::string ext = name.substr(dot);
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char above 127 can be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The layer owns both the image record and its pixel block, which SetMaterialTextureProperty
// allocates with new and new[]. Clearing the pointer makes a second call harmless and tells
// RealizeTexture that there are no pixels to upload.
void FreeImage(MaterialProperties& m) {
  if (!m.image) return;
  delete[] m.image->data;
  delete m.image;
  m.image = nullptr;
}

}  // namespace

MaterialProperties* CMeshObject::NewMaterial() { return new (std::nothrow) MaterialProperties(); }

// Overwrites every field with its default and releases nothing itself, so resources and further
// layers the record still points to must be dealt with before the call.
void CMeshObject::InitMaterial(MaterialProperties* record) {
  if (record) *record = MaterialProperties();
}

// Walks n links from first. A chain shorter than that gives null, while n of zero or less gives
// first itself.
MaterialProperties* CMeshObject::IndexMatList(MaterialProperties* first, int n) {
  MaterialProperties* m = first;
  for (int i = 0; m && i < n; ++i) m = m->nextLayer;
  return m;
}

// Rounds to the nearer power of two, with the halfway point going up, and keeps the result between
// 32 and 8192. For 47 the result is 32 and for 48 it is 64; 100 passes the limits 48 and 96 but
// not 192, which gives 128.
int CMeshObject::GetPow2(int n) {
  int size = 32;
  for (int limit = 48; size < 8192 && n >= limit; limit *= 2) size *= 2;
  return size;
}

// Rounds each size up to a power of two and then divides it. A size of 300 becomes 512, and with
// divisor 4 the result is 128. The loop stops at 4096 at the latest, a size of 0 counts as 1, and
// one negative size sets both results to 0.
void CMeshObject::NextPower2(const int size[2], unsigned divisor, int out[2]) {
  if (size[0] < 0 || size[1] < 0) {
    out[0] = out[1] = 0;
    return;
  }
  for (int k = 0; k < 2; ++k) {
    int p = 1;
    while (p < size[k] && p <= 2048) p *= 2;
    out[k] = divisor ? int(unsigned(p) / divisor) : p;  // a divisor of 0 divides by nothing
  }
}

// Frees what the record owns in memory, but neither the record nor its links. Deleting textureName
// frees only the cell that holds the name; the GL texture behind a name is deleted in
// RemoveTexture.
void CMeshObject::ReleaseLayerResources(MaterialProperties* record) {
  if (!record) return;
  FreeImage(*record);
  delete record->textureName;
  record->textureName = nullptr;
  delete record->videoTexture;
  record->videoTexture = nullptr;
}

// Deletes the added layers but only empties layer 0, because that record is an element of
// m_materials and not a heap object.
void CMeshObject::DestroyMaterialChains() {
  for (MaterialProperties& first : m_materials) {
    MaterialProperties* m = first.nextLayer;
    while (m) {
      // The link must be read before the record that holds it is deleted.
      MaterialProperties* next = m->nextLayer;
      ReleaseLayerResources(m);
      delete m;
      m = next;
    }
    first.nextLayer = nullptr;
    ReleaseLayerResources(&first);
  }
}

// Common lookup of the accessors. It never creates a layer, so a layer number past the end of the
// chain gives null; only SetMaterialTextureProperty appends one.
MaterialProperties* CMeshObject::GetMaterialLayer(int t, int layer) {
  if (!IsValidTriangleType(t)) return nullptr;
  return IndexMatList(&m_materials[t], layer);
}

// Colours are kept on layer 0 alone, which is why there is no layer argument. UpdateMatList
// carries them over when the layer 0 texture is removed.
int CMeshObject::SetMaterialColorProperty(int t, unsigned pname, const float rgba[4]) {
  MaterialProperties* m = GetMaterialLayer(t, 0);
  float* c = m ? ColorOf(*m, pname) : nullptr;
  if (!c || !rgba) return 0;
  std::copy(rgba, rgba + 4, c);
  return 1;
}

int CMeshObject::GetMaterialColorProperty(int t, unsigned pname, float rgba[4]) {
  MaterialProperties* m = GetMaterialLayer(t, 0);
  float* c = m ? ColorOf(*m, pname) : nullptr;
  if (!c || !rgba) return 0;
  std::copy(c, c + 4, rgba);
  return 1;
}

int CMeshObject::SetMaterialColorbool(int t, bool b) {
  return WithLayer(GetMaterialLayer(t, 0), [&](MaterialProperties& m) { m.colorEnabled = b; });
}
int CMeshObject::GetMaterialColorbool(int t, bool* b) {
  return ReadLayer(GetMaterialLayer(t, 0), b, [](MaterialProperties& m) { return m.colorEnabled; });
}
int CMeshObject::SetMaterialShininessProperty(int t, float f) {
  return WithLayer(GetMaterialLayer(t, 0), [&](MaterialProperties& m) { m.shininess = f; });
}
int CMeshObject::GetMaterialShininessProperty(int t, float* f) {
  return ReadLayer(GetMaterialLayer(t, 0), f, [](MaterialProperties& m) { return m.shininess; });
}

// Type 0 marks a layer without a texture, and GetTextureCount stops there. Unless keep is set, the
// layer is also taken out of the chain at once, and the layers after it move down by one number.
int CMeshObject::SetMaterialTextureType(int t, int type, int layer, bool keep) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m) return 0;
  m->textureType = type;
  // UpdateMatList may delete m, so m must not be used after this call.
  if (type == 0 && !keep) UpdateMatList(m, t);
  return 1;
}
int CMeshObject::GetMaterialTextureType(int t, int* type, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), type, [](MaterialProperties& m) { return m.textureType; });
}

// The name is accepted only while the layer has texture type 3 or 4, so the type has to be set
// first. Nothing is loaded here.
int CMeshObject::SetMaterialTextureFileName(int t, const std::string& name, int layer) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m || (m->textureType != 3 && m->textureType != 4)) return 0;
  m->textureFileName = name;
  return 1;
}
int CMeshObject::GetMaterialTextureFileName(int t, std::string* name, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), name, [](MaterialProperties& m) { return m.textureFileName; });
}

int CMeshObject::SetMaterialTextureMapping(int t, unsigned v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.mapping = v; });
}
int CMeshObject::GetMaterialTextureMapping(int t, unsigned* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.mapping; });
}
int CMeshObject::SetMaterialTextureGenMode(int t, unsigned v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.generationMode = v; });
}
int CMeshObject::GetMaterialTextureGenMode(int t, unsigned* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.generationMode; });
}
int CMeshObject::SetMaterialTextureResizeX(int t, float v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.resizeX = v; });
}
int CMeshObject::GetMaterialTextureResizeX(int t, float* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.resizeX; });
}
int CMeshObject::SetMaterialTextureResizeY(int t, float v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.resizeY = v; });
}
int CMeshObject::GetMaterialTextureResizeY(int t, float* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.resizeY; });
}
int CMeshObject::SetMaterialTextureXOffset(int t, float v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.xOffset = v; });
}
int CMeshObject::GetMaterialTextureXOffset(int t, float* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.xOffset; });
}
int CMeshObject::SetMaterialTextureYOffset(int t, float v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.yOffset = v; });
}
int CMeshObject::GetMaterialTextureYOffset(int t, float* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.yOffset; });
}
int CMeshObject::SetMaterialTextureRotate(int t, float v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.rotation = v; });
}
int CMeshObject::GetMaterialTextureRotate(int t, float* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.rotation; });
}
int CMeshObject::SetMaterialTextureReflection(int t, bool v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.reflection = v; });
}
int CMeshObject::GetMaterialTextureReflection(int t, bool* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.reflection; });
}
int CMeshObject::SetMaterialTextureProjected(int t, bool v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.projected = v; });
}
int CMeshObject::GetMaterialTextureProjected(int t, bool* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.projected; });
}
int CMeshObject::SetMaterialTextureHFlip(int t, bool v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.horizontalFlip = v; });
}
int CMeshObject::GetMaterialTextureHFlip(int t, bool* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.horizontalFlip; });
}
int CMeshObject::SetMaterialTextureVFlip(int t, bool v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.verticalFlip = v; });
}
int CMeshObject::GetMaterialTextureVFlip(int t, bool* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.verticalFlip; });
}
int CMeshObject::SetMaterialTextureMethod(int t, int v, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.method = v; });
}
int CMeshObject::GetMaterialTextureMethod(int t, int* v, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), v, [](MaterialProperties& m) { return m.method; });
}

// Takes a percentage of transparency but stores the opacity: 25 percent is kept as about 0.75. The
// value is not clamped, so 120 percent would give a negative opacity.
int CMeshObject::SetMaterialTextureTransparency(int t, float percent, int layer) {
  return WithLayer(GetMaterialLayer(t, layer), [&](MaterialProperties& m) { m.opacity = 1.0f - percent * 0.01f; });
}
// Gives the stored opacity and not the percentage passed to the setter: after setting 25 it reads
// about 0.75.
int CMeshObject::GetMaterialTextureTransparency(int t, float* opacity, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), opacity, [](MaterialProperties& m) { return m.opacity; });
}

// Copies exactly one AnchorInformation whatever count says; count is stored beside it unchecked.
int CMeshObject::SetMaterialTextureAnchors(int t, const AnchorInformation* anchors, int count, int layer) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m || !anchors) return 0;
  m->anchors = *anchors;
  m->anchorCount = count;
  return 1;
}
int CMeshObject::GetMaterialTextureAnchors(int t, AnchorInformation* anchors, int* count, int layer) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m || !anchors || !count) return 0;
  *anchors = m->anchors;
  *count = m->anchorCount;
  return 1;
}

// The flag is kept twice, on the layer and for the whole mesh. The mesh flag holds the value of
// the last successful call for any type or layer, while the getter reads the layer's own flag.
int CMeshObject::SetExtendFaceTextureToAll(bool b, int t, int layer) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m) return 0;
  m->extendFaceTextureToAll = b;
  m_extendFaceTextureToAll = b;
  return 1;
}
int CMeshObject::GetExtendFaceTextureToAll(bool* b, int t, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), b, [](MaterialProperties& m) { return m.extendFaceTextureToAll; });
}

// A layer counts as loaded when it has a nonzero texture name. The video input counts by its file
// name alone, even before a video texture is attached.
int CMeshObject::GetMaterialTextureIsLoaded(int t, bool* b, int layer) {
  return ReadLayer(GetMaterialLayer(t, layer), b, [](MaterialProperties& m) {
    return (m.textureName && *m.textureName != 0) || m.textureFileName == kVideoInputName;
  });
}

// Each output pointer may be null, which skips that value.
int CMeshObject::GetMaterialTextureProperty(int t, std::string* name, int* bytesPerPixel, bool* rgbOrder, int layer) {
  MaterialProperties* m = GetMaterialLayer(t, layer);
  if (!m) return 0;
  if (name) *name = m->textureFileName;
  if (bytesPerPixel) *bytesPerPixel = m->bytesPerPixel;
  if (rgbOrder) *rgbOrder = m->rgbOrder;
  return 1;
}

// Counts the leading layers that have a texture type and stops at the first with type 0, even if
// textured layers follow. A negative t is read as type 0.
int CMeshObject::GetTextureCount(int t) {
  if (t < 0) t = 0;
  int count = 0;
  for (MaterialProperties* m = GetMaterialLayer(t, 0); m && m->textureType != 0; m = m->nextLayer) ++count;
  return count;
}

// Removes one layer from its chain. An added layer is unlinked and deleted; layer 0 cannot be
// deleted, so the content of layer 1 moves into it. A lone layer 0 is left as it is, with its
// image and texture name still in place.
void CMeshObject::UpdateMatList(MaterialProperties* record, int t) {
  if (!record || !IsValidTriangleType(t)) return;
  MaterialProperties* first = &m_materials[t];
  if (record->previousLayer) {
    record->previousLayer->nextLayer = record->nextLayer;
    if (record->nextLayer) record->nextLayer->previousLayer = record->previousLayer;
    ReleaseLayerResources(record);
    delete record;
    return;
  }
  if (record != first || !first->nextLayer) return;
  MaterialProperties* next = first->nextLayer;
  // Colours, shininess and the colour switch describe the surface and not the texture, so they are
  // written into the next layer before it replaces layer 0. Without this the surface would take on
  // that layer's colours.
  std::copy(first->ambient, first->ambient + 4, next->ambient);
  std::copy(first->diffuse, first->diffuse + 4, next->diffuse);
  std::copy(first->specular, first->specular + 4, next->specular);
  std::copy(first->emission, first->emission + 4, next->emission);
  next->shininess = first->shininess;
  next->colorEnabled = first->colorEnabled;
  ReleaseLayerResources(first);  // its texture goes; the next layer's moves in
  *first = *next;
  // The assignment also copied the links. The back link still points to layer 0 itself, and the
  // layer that was number 2 still points back to the record about to be deleted; both must be
  // corrected first.
  first->previousLayer = nullptr;
  if (first->nextLayer) first->nextLayer->previousLayer = first;
  delete next;  // its image, texture and video handle now belong to layer 0
}

// Gives a layer a new texture source. A current GL context is needed. With a record passed in, the
// chain is not searched, and t only has to be a valid type. The pixels are copied, so the caller
// keeps its own image.
int CMeshObject::SetMaterialTextureProperty(int t, const std::string& name, const _AUX_RGBImageRec* image,
                                           int bytesPerPixel, bool rgbOrder, int layer, MaterialProperties* record) {
  const bool isVideo = name == kVideoInputName;
  CGL* device = GL(-1);
  if (!IsValidTriangleType(t) || !device || !device->GetCurrentContext()) return 0;
  const std::string ext = LowerExtension(name);

  MaterialProperties* target = record;
  if (!target) {
    target = &m_materials[t];
    for (int i = 0; i < layer; ++i) {
      if (target->nextLayer) {
        target = target->nextLayer;
        continue;
      }
      // With layers 0 and 1 present, layer 2 is appended, but layer 3 is refused because it would
      // leave a gap.
      if (i != layer - 1) return 0;  // layers are added only directly after the last one
      MaterialProperties* added = NewMaterial();
      if (!added) return 0;
      added->previousLayer = target;
      target->nextLayer = added;
      target = added;
    }
  }

  target->rgbOrder = rgbOrder;
  target->bytesPerPixel = bytesPerPixel;
  // The old texture, image and file name go here, so a check that fails further down leaves the
  // layer with the new name but no image. RemoveTexture clears the file name, which is why the new
  // one is stored afterwards.
  RemoveTexture(t, layer, target);
  target->textureFileName = name;
  if (ext == ".mov" || ext == ".avi") return 1;  // movies are textured by their owner

  if (!isVideo) {
    if (!image || !image->data) return 0;
    if (image->sizeX <= 0 || image->sizeY <= 0 || bytesPerPixel <= 0) return 0;
    size_t bytes = size_t(image->sizeX) * size_t(image->sizeY) * size_t(bytesPerPixel);
    // Detects a byte count that wrapped around in size_t: dividing it by both sides then no longer
    // gives bytesPerPixel.
    if (bytes / size_t(image->sizeX) / size_t(image->sizeY) != size_t(bytesPerPixel)) return 0;
    auto* copy = new (std::nothrow) _AUX_RGBImageRec;
    unsigned char* pixels = copy ? new (std::nothrow) unsigned char[bytes] : nullptr;
    if (!copy || !pixels) {
      delete copy;
      return 0;
    }
    std::memcpy(pixels, image->data, bytes);
    copy->sizeX = image->sizeX;
    copy->sizeY = image->sizeY;
    copy->data = pixels;
    target->image = copy;
    device->Enable(GL_TEXTURE_2D, nullptr);
    // The result is not passed on. If the upload fails, the copied image stays with the layer and
    // RealizeTexture can try again from it.
    GenerateTexture(t, device, target);
    device->Disable(GL_TEXTURE_2D, nullptr);
    return 1;
  }
  GenerateVidTexture(t, device, target);
  device->Disable(GL_TEXTURE_2D, nullptr);
  return 1;
}

// Works on record if given, otherwise on the layer looked up, and returns 1 even when there is
// nothing to remove. The cell for the name stays allocated with the value 0, ready for the next
// upload.
int CMeshObject::RemoveTexture(int t, int layer, MaterialProperties* record) {
  MaterialProperties* target = record ? record : GetMaterialLayer(t, layer);
  if (!target) return 1;
  if (target->textureName) {
    GLuint name = *target->textureName;
    CGL* host = GL(2);
    if (name && host && host->IsTexture(name)) host->DeleteTextures(1, &name);
    *target->textureName = 0;
  }
  FreeImage(*target);
  target->textureFileName.clear();
  return 1;
}

// Creates a GL texture from the record's image and stores its name in the record. A null device or
// record falls back to the current device and layer 0. Any older name in the cell is overwritten
// without being deleted, so callers come here only with a name that is gone or not a texture on
// this device.
bool CMeshObject::GenerateTexture(int t, CGL* device, MaterialProperties* record) {
  if (!device) device = GL(-1);
  if (!record) record = GetMaterialLayer(t, 0);
  if (!device || !record) return false;
  if (!record->textureName) record->textureName = new uint32_t(0);
  GLuint name = 0;
  device->GenTextures(1, &name);
  *record->textureName = name;
  device->BindTexture(GL_TEXTURE_2D, name);
  device->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // A texture that could not be filled is deleted again, so that the layer never binds an empty one.
  auto fail = [&] {
    device->DeleteTextures(1, &name);
    *record->textureName = 0;
    return false;
  };
  const int bpp = record->bytesPerPixel;
  if (bpp != 3 && bpp != 4) return fail();
  if (!record->image || !record->image->data) return fail();
  // rgbOrder selects the channel order of the source pixels: three bytes per pixel without it are
  // read as BGR, four with it as RGBA.
  GLenum format = bpp == 3 ? (record->rgbOrder ? GL_RGB : GL_BGR_EXT) : (record->rgbOrder ? GL_RGBA : GL_BGRA_EXT);
  device->Build2DMipmaps(GL_TEXTURE_2D, bpp, record->image->sizeX, record->image->sizeY, format, GL_UNSIGNED_BYTE,
                         record->image->data);
  if (device->GetError() != GL_NO_ERROR) return fail();
  return true;
}

// Only the board device gets a video texture. For another device the result is true although
// nothing was attached, so a caller that wants to bind must also test videoTexture, as
// RealizeTexture does. False means that Attach failed.
bool CMeshObject::GenerateVidTexture(int t, CGL* device, MaterialProperties* record) {
  if (!device) device = GL(-1);
  if (!record) record = GetMaterialLayer(t, 0);
  if (!record || device != kesto::render::InstalledDevices().board) return true;
  if (!record->videoTexture) record->videoTexture = new CVideoTexture;
  if (record->videoTexture->Attach(device)) return true;
  delete record->videoTexture;
  record->videoTexture = nullptr;
  return false;
}

// Makes the layer's texture current on the device in use and returns 1, or 0 when nothing could be
// bound. The choices run from cheap to costly: bind the existing texture, attach the live video,
// or upload the kept image again.
int CMeshObject::RealizeTexture(int t, MaterialProperties* record) {
  if (!record) record = GetMaterialLayer(t, 0);
  if (!record) return 0;
  const bool isVideo = record->textureFileName == kVideoInputName;
  // A layer may also hold a texture its owner uploaded (a pooled file): it has a name and no image.
  const bool ownerTexture = record->textureName && *record->textureName && !record->image;
  if (!isVideo && !record->image && !ownerTexture) return 0;
  CGL* device = GL(-1);
  if (!device) return 0;
  if (!record->textureName) record->textureName = new uint32_t(0);
  device->Enable(GL_TEXTURE_2D, nullptr);
  if (*record->textureName && device->IsTexture(*record->textureName)) {
    device->BindTexture(GL_TEXTURE_2D, *record->textureName);
    return 1;
  }
  // An owner's texture has no pixels here to build it from, so a name this device does not know
  // ends the attempt.
  if (ownerTexture) return 0;
  if (isVideo) {
    // On the board the layer keeps its handle and binds the board context's live-video texture.
    const bool board = device == kesto::render::InstalledDevices().board;
    if (board && GenerateVidTexture(t, device, record) && record->videoTexture) {
      device->BindTexture(GL_TEXTURE_2D, record->videoTexture->Texture());
      return 1;
    }
    delete record->textureName;
    record->textureName = nullptr;
    return 0;
  }
  if (GenerateTexture(t, device, record)) return 1;
  // The cell is dropped only if a context was current during the failed upload. The image is kept
  // in either case, so a later call can try again.
  if (device->GetCurrentContext()) {
    delete record->textureName;
    record->textureName = nullptr;
  }
  return 0;
}
