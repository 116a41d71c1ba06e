/*
 * Writes a mesh in the current record layout and reads that layout as well as older ones. The
 * schema word, the material format and the SaveMesh flag decide in turn which parts of the record
 * come next. Material formats below 6 go through ReadMaterialFormat, which rebuilds the texture
 * chain of each triangle type and hands every layer to ReadLayerBlock. All reads move one shared
 * archive position, so a field left out or taken in another order shifts everything after it. An
 * exception part way leaves the mesh partly read.
 */
#include <GL/gl.h>

#include <memory>
#include <string>

#include "text_geometry/MeshObject.h"
#include "render_device/VideoTexture.h"

using kesto::Archive;
using kesto::ArchiveException;

namespace {

constexpr DWORD kMaterialFormat = 6;  // the current record carries no materials
// At 40 bytes a layer, 100 bytes left can back a claim of at most 2 extra layers.
constexpr uint64_t kSmallestLayerBlock = 16 + 4 + 20;  // sizes, resize X, extents, offsets, rotation

DWORD ReadWord(Archive& ar) {
  DWORD v = 0;
  ar >> v;
  return v;
}

float ReadFloat(Archive& ar) {
  float v = 0;
  ar >> v;
  return v;
}

void ReadColors(Archive& ar, MaterialProperties& m) {
  for (float* c : {m.ambient, m.diffuse, m.specular, m.emission})
    for (int k = 0; k < 4; ++k) c[k] = ReadFloat(ar);
  m.shininess = ReadFloat(ar);
}

}  // namespace

void CMeshObject::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema);
    CNamedObject::Serialize(ar);
    // The flags go out whole, because the reader learns from their SaveMesh bit whether the three
    // arrays follow.
    ar << DWORD(m_flags) << m_smoothingAngle << kMaterialFormat << DWORD(m_extendFaceTextureToAll ? 1 : 0);
    if (m_flags & SaveMesh) {
      m_normals.Serialize(ar);
      m_triangles.Serialize(ar);
      m_vertices.Serialize(ar);
    }
    return;
  }
  DWORD schema = ReadWord(ar);
  if (schema != 1 && schema != 2)
    throw ArchiveException(ArchiveException::badSchema,
                           "CMeshObject record of schema " + std::to_string(schema) + " is newer than this program");
  DeserializeVersion1(ar, int(schema));
}

void CMeshObject::DeserializeVersion1(Archive& ar, int schema) {
  CNamedObject::Serialize(ar);
  m_flags = ReadWord(ar);
  m_smoothingAngle = ReadFloat(ar);
  if (schema == 1) {
    for (MaterialProperties& m : m_materials) {
      ReadColors(ar, m);  // 68 bytes
      FreeImageOf(m);
      // Read only to move the position on; each material takes 68 + 24 + 24 = 116 bytes in this
      // schema.
      uint8_t skipped[24];
      ar.Read(skipped, sizeof(skipped));
      m.resizeX = ReadFloat(ar);
      m.resizeY = ReadFloat(ar);
      m.extentWidth = ReadFloat(ar);
      m.extentHeight = ReadFloat(ar);
      m.xOffset = ReadFloat(ar);
      m.yOffset = ReadFloat(ar);
      // The stored value is read to keep the position, then replaced by 1.
      m.resizeY = 1.0f;
    }
  } else {
    const int format = int(ReadWord(ar));
    if (format < 6) ReadMaterialFormat(ar, format);
    // Formats 0 and 1 hold no word for this flag; reading one would eat into the arrays.
    m_extendFaceTextureToAll = format > 1 ? ReadWord(ar) == 1 : false;
  }
  if (m_flags & SaveMesh) {
    m_normals.Serialize(ar);
    m_triangles.Serialize(ar);
    m_vertices.Serialize(ar);
  }
  // The flags just read may claim calculated bounds, but the extents are not in the record.
  ClearBoundsCalculated();
}

void CMeshObject::FreeImageOf(MaterialProperties& m) {
  if (!m.image) return;
  delete[] m.image->data;
  delete m.image;
  m.image = nullptr;
}

void CMeshObject::ReadMaterialFormat(Archive& ar, int format) {
  for (int t = 0; t < 3; ++t) {
    MaterialProperties* layer = &m_materials[t];
    // Layers the mesh had before make way for the stored ones.
    for (MaterialProperties* m = layer->nextLayer; m;) {
      MaterialProperties* next = m->nextLayer;
      ReleaseLayerResources(m);
      delete m;
      m = next;
    }
    layer->nextLayer = nullptr;
    ReadColors(ar, *layer);
    layer->colorEnabled = ReadWord(ar) == 1;
    // Formats before 4 store no count, so each type then has its base layer only.
    int32_t extra = 0;
    if (format >= 4) {
      extra = int32_t(ReadWord(ar));
      if (extra < 0 || uint64_t(extra) * kSmallestLayerBlock > ar.Remaining())
        throw ArchiveException(ArchiveException::badFormat, "the mesh record claims " + std::to_string(extra) +
                                                                " texture layers, more than its bytes can hold");
    }
    layer->previousLayer = nullptr;
    // Runs extra + 1 times: with extra = 2 it reads the base layer and two added ones, and stops
    // before allocating another.
    for (int k = 0; k <= extra; ++k) {
      ReadLayerBlock(ar, layer, format);
      if (k == extra) break;
      MaterialProperties* added = NewMaterial();
      if (!added) throw std::bad_alloc();
      // Linked before its block is read, so a throw there leaves the new layer reachable from the
      // chain.
      added->previousLayer = layer;
      layer->nextLayer = added;
      layer = added;
    }
  }
}

void CMeshObject::ReadLayerBlock(Archive& ar, MaterialProperties* layer, int format) {
  // Declarators are evaluated left to right, which fixes the order of these four reads; function
  // arguments would not.
  const DWORD type = ReadWord(ar), width = ReadWord(ar), height = ReadWord(ar), bpp = ReadWord(ar);
  layer->textureType = int(type);
  if (type == 5) {
    delete layer->videoTexture;
    layer->videoTexture = new CVideoTexture;
    // These settings belong to the class, not to this layer's object, so the last video layer read
    // decides them.
    CVideoTexture::PolygonSmooth(false);
    ar >> layer->textureFileName;
    ReadWord(ar);
    CVideoTexture::LinearFilter(false);
    CVideoTexture::Width(int(width));
    CVideoTexture::Height(int(height));
    if (format >= 3) {
      CVideoTexture::Source(int(ReadWord(ar)));
      BYTE key = 0, shape = 0, obel = 0;
      ar >> key >> shape >> obel;
      CVideoTexture::KeyEnable(key != 0);
      CVideoTexture::ShapeEnable(shape != 0);
      CVideoTexture::ObelShapeEnable(obel != 0);
    }
  } else if (width && height && bpp) {
    if (int32_t(width) < 0 || int32_t(height) < 0 || int32_t(bpp) < 0)
      throw ArchiveException(ArchiveException::badSchema, "a texture layer has a negative image size");
    FreeImageOf(*layer);
    const uint64_t bytes = uint64_t(width) * height * bpp;  // each factor below 2^31: no overflow
    if (bytes > ar.Remaining())
      throw ArchiveException(ArchiveException::badSchema, "a texture layer's image is cut short");
    // Both allocations stay owned here until the read succeeds; if it throws, they are freed and
    // the layer is left without an image.
    auto image = std::make_unique<_AUX_RGBImageRec>();
    auto pixels = std::make_unique<unsigned char[]>(size_t(bytes));
    ar.Read(pixels.get(), size_t(bytes));
    image->sizeX = int32_t(width);
    image->sizeY = int32_t(height);
    image->data = pixels.release();
    layer->image = image.release();
    layer->bytesPerPixel = int(bpp);
    ar >> layer->textureFileName;
    layer->rgbOrder = ReadWord(ar) == 1;
  }
  layer->resizeX = ReadFloat(ar);
  layer->resizeY = format >= 5 ? ReadFloat(ar) : 1.0f;
  layer->extentWidth = ReadFloat(ar);
  layer->extentHeight = ReadFloat(ar);
  layer->xOffset = ReadFloat(ar);
  layer->yOffset = ReadFloat(ar);
  layer->rotation = ReadFloat(ar);
  if (format >= 4) {
    layer->opacity = ReadFloat(ar);
    // The later test wins: a layer both reflected and projected ends with GL_EYE_LINEAR.
    layer->generationMode = 0;
    layer->reflection = ReadWord(ar) != 0;
    if (layer->reflection) layer->generationMode = GL_REFLECTION_MAP;
    layer->projected = ReadWord(ar) != 0;
    if (layer->projected) layer->generationMode = GL_EYE_LINEAR;
    layer->reserved2 = 0;
    layer->extendFaceTextureToAll = ReadWord(ar) != 0;
    layer->horizontalFlip = ReadWord(ar) != 0;
    layer->verticalFlip = ReadWord(ar) != 0;
    layer->method = int(ReadWord(ar));
    // The caller links a following layer only after this returns, so clearing the pointer here
    // loses nothing.
    layer->nextLayer = nullptr;
  }
  std::fill(std::begin(layer->reservedBlock), std::end(layer->reservedBlock), uint8_t(0));
}
