// The 3D character element's record in message files: after the base element record, the embedded
// character object, the face, bevel and side materials with their texture layers, the depth-sort tree,
// the movie texture, the vertex buffer's record and the scale. Written at version 8, read at 0 to 8.
//
// Every count and picture size read is bounded by the bytes left: a bad one is the archive's bad-format
// error.

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "scene/Node.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

// The fonts 3D character records carried. A record's font is the reader's to keep, and characters of
// one font share it (3D templates point their characters at the prototype's), so each distinct font is
// kept once, for the life of the program.
CFontData* KeepReadFont(std::unique_ptr<CFontData> font) {
  static std::mutex lock;
  static auto* kept = new std::vector<std::unique_ptr<CFontData>>();
  std::lock_guard guard(lock);
  for (const auto& k : *kept)
    if (*k == *font) return k.get();
  return kept->emplace_back(std::move(font)).get();
}

[[noreturn]] void BadFormat(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }
[[noreturn]] void BadSchema(const char* what) { throw ArchiveException(ArchiveException::badSchema, what); }

LONG ReadLong(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

float ReadFloat(Archive& ar) {
  float v = 0;
  ar >> v;
  return v;
}

std::string ReadText(Archive& ar, size_t limit = std::string::npos) {
  std::string s;
  ar >> s;
  if (s.size() > limit) s.resize(limit);
  return s;
}

bool IsMovieName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mov" || ext == ".avi";
}

constexpr uint32_t kPictureFlag = 2;  // the layer's pixels came from a picture

}  // namespace

void CCharacterPrimitive::Serialize(Archive& ar) {
  if (ar.IsStoring())
    WriteRecord(ar);
  else
    ReadRecord(ar);
}

// ---- writing ----

void CCharacterPrimitive::WriteLayer(Archive& ar, const MaterialProperties& l) {
  const LayerLink link = links.count(&l) ? links[&l] : LayerLink{};
  ar << LONG(l.textureType) << l.textureFileName << LONG(l.rgbOrder ? 1 : 0);
  if (l.textureType == 3 && embedTextures && !l.textureFileName.empty()) {
    // The picture goes exactly where a reader looks for one; a layer without pixels writes 0 x 0.
    const bool pixels = l.image && l.image->data && l.image->sizeX > 0 && l.image->sizeY > 0;
    const LONG w = pixels ? l.image->sizeX : 0, h = pixels ? l.image->sizeY : 0;
    ar << w << h;
    if (pixels) ar.Write(l.image->data, size_t(w) * size_t(h) * 4);
  }
  ar << l.resizeX << l.resizeY << LONG(l.bytesPerPixel) << l.extentWidth << l.extentHeight << l.xOffset
     << l.yOffset << l.rotation << l.opacity << LONG(l.reflection ? 1 : 0) << LONG(l.projected ? 1 : 0)
     << LONG(l.extendFaceTextureToAll ? 1 : 0) << LONG(l.horizontalFlip ? 1 : 0) << LONG(l.verticalFlip ? 1 : 0)
     << LONG(l.method) << link.source << link.column << LONG(link.record) << link.table << LONG(link.settings)
     << LONG(l.mapping) << LONG(l.generationMode);
}

void CCharacterPrimitive::WriteRecord(Archive& ar) {
  CPrimitive::Serialize(ar);
  ar << LONG(kRecordVersion) << LONG(embedGeometry) << LONG(embedTextures) << LONG(code);
  object.SetSaveMesh();
  object.Serialize(ar);
  for (int t = 0; t < kMaterials; ++t) {
    const MaterialProperties* first = object.GetMaterial(t);
    for (const float* c : {first->ambient, first->diffuse, first->specular, first->emission})
      for (int k = 0; k < 4; ++k) ar << c[k];
    ar << first->shininess << LONG(first->colorEnabled ? 1 : 0);
    // Every layer of the chain: a textured layer behind an untextured one is kept too.
    int layers = 0;
    for (const MaterialProperties* l = first; l; l = l->nextLayer) ++layers;
    ar << LONG(std::max(layers - 1, 0));
    for (const MaterialProperties* l = first; l; l = l->nextLayer) WriteLayer(ar, *l);
  }
  BspWriteTree(tree, ar);
  ar << LONG(object.GetTriangles()->GetSize()) << LONG(bspPolygons);
  ar << LONG(movie ? 1 : 0);
  if (movie) {
    movie->Serialize(ar);
    ar << LONG(movieStart);
  }
  ar << LONG(vbo ? 1 : 0);
  if (vbo) vbo->Serialize(ar);
  const CVector scale = object.GetScale();
  ar << scale.x << scale.y << scale.z;
}

// ---- reading ----

void CCharacterPrimitive::ReadLayer(Archive& ar, MaterialProperties& l, int32_t version) {
  l.textureType = ReadLong(ar);
  l.textureFileName = ReadText(ar);
  l.rgbOrder = ReadLong(ar) == 1;
  const std::string& name = l.textureFileName;
  if (!name.empty() && l.textureType != 3 && !IsMovieName(name) && name != kVideoInputName) {
    // A file the pool cannot give leaves the layer without texture data; reading goes on.
    if (CTextureManager* pool = GetTextureManager()) {
      const int32_t flags = l.rgbOrder ? (TEX_RGBA | TEX_FLIPPED) : TEX_FLIPPED;
      TexData data = pool->RetrieveTexture(name, flags);
      if (!data.IsEmpty()) {
        pooled[&l] = PooledLayer{data, flags, name};
        if (!l.textureName) l.textureName = new uint32_t(0);
        *l.textureName = data.GetTextureId();
        l.reserved2 = uint32_t(flags);
      }
    }
  }
  if (!name.empty() && l.textureType == 3 && version >= 7 && embedTextures) {
    const LONG w = ReadLong(ar), h = ReadLong(ar);
    if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) * 4 > ar.Remaining()) BadFormat("3D character picture size");
    if (w > 0 && h > 0) {
      auto* image = new _AUX_RGBImageRec;
      image->sizeX = w;
      image->sizeY = h;
      image->data = new unsigned char[size_t(w) * size_t(h) * 4];
      ar.Read(image->data, size_t(w) * size_t(h) * 4);
      l.image = image;
      l.reserved2 |= kPictureFlag;
    }
  }
  l.resizeX = ReadFloat(ar);
  l.resizeY = ReadFloat(ar);
  if (version >= 7) l.bytesPerPixel = ReadLong(ar);
  l.extentWidth = ReadFloat(ar);
  l.extentHeight = ReadFloat(ar);
  l.xOffset = ReadFloat(ar);
  l.yOffset = ReadFloat(ar);
  l.rotation = ReadFloat(ar);
  l.opacity = ReadFloat(ar);
  l.reflection = ReadLong(ar) != 0;
  l.projected = ReadLong(ar) != 0;
  l.extendFaceTextureToAll = ReadLong(ar) != 0;
  l.horizontalFlip = ReadLong(ar) != 0;
  l.verticalFlip = ReadLong(ar) != 0;
  l.method = ReadLong(ar);
  LayerLink link;
  link.source = ReadText(ar, 79);
  link.column = ReadText(ar, 79);
  link.record = ReadLong(ar);
  link.table = ReadText(ar, 79);
  link.settings = ReadLong(ar);
  if (link.settings != 0 || !link.source.empty() || !link.table.empty() || !link.column.empty()) links[&l] = link;
  if (l.reflection) l.generationMode = recordVersion < 14 ? GL_REFLECTION_MAP : GL_SPHERE_MAP;
  if (l.projected) l.generationMode = GL_EYE_LINEAR;
  if (version >= 6) {
    l.mapping = unsigned(ReadLong(ar));
    l.generationMode = unsigned(ReadLong(ar));
  }
}

void CCharacterPrimitive::ReadRecord(Archive& ar) {
  CPrimitive::Serialize(ar);
  const LONG version = ReadLong(ar);
  if (version > kRecordVersion || version < 0) BadSchema("3D character record version");
  building = 1;
  embedGeometry = 0;
  embedTextures = 1;
  if (version >= 7) {
    embedGeometry = ReadLong(ar) != 0 ? 1 : 0;
    embedTextures = ReadLong(ar) != 0 ? 1 : 0;
  }
  if (version <= 1) {
    int8_t small = 0;
    ar >> small;
    code = uint32_t(int32_t(small));
  } else {
    code = uint32_t(ReadLong(ar));
  }
  ReleaseTextures();
  links.clear();
  // A font the object read is kept even when the rest of its record is refused.
  CFontData* const before = object.GetFontData();
  const auto keepReadFont = [&] {
    if (object.GetFontData() != before) object.SetFontDataPtr(KeepReadFont(std::unique_ptr<CFontData>(object.GetFontData())));
  };
  try {
    object.Serialize(ar);
  } catch (...) {
    keepReadFont();
    throw;
  }
  keepReadFont();
  // Without its mesh in the record the object built it as it was read, before the record's scale is
  // known: it is built again at that scale once it is read.
  const bool meshRead = object.ShouldSaveMesh() != 0;
  if (version == 2) {
    Variant depth{0.0};
    if (GetProperty(kCharacterDepthProperty, &depth, -1)) {
      CVector scale = object.GetScale();
      scale.z = depth.R8();
      object.SetScale(scale);
      RemoveProperty(kCharacterDepthProperty, -1);
    }
  }
  if (version >= 2 && version <= 5) {
    // Pixels a kind 1 layer carried in the object's archive go to the pool under its file name.
    for (int t = 0; t < kMaterials; ++t)
      for (MaterialProperties* l = object.GetMaterialLayer(t, 0); l; l = l->nextLayer) {
        if (l->textureType != 1 || l->textureFileName.empty()) continue;
        CTextureManager* pool = GetTextureManager();
        if (!pool) continue;
        const int32_t flags = l->rgbOrder ? (TEX_RGBA | TEX_FLIPPED) : TEX_FLIPPED;
        if (l->image && l->image->data && l->image->sizeX > 0 && l->image->sizeY > 0) {
          auto pixels = std::make_unique<TexPixels>();
          pixels->width = l->image->sizeX;
          pixels->height = l->image->sizeY;
          pixels->channels = 4;
          const size_t bytes = size_t(pixels->width) * size_t(pixels->height) * 4;
          pixels->data.assign(l->image->data, l->image->data + bytes);
          if (pool->InheritImage(l->textureFileName, pixels, flags, 0, pixels->width, pixels->height, false)) {
            delete[] l->image->data;
            delete l->image;
            l->image = nullptr;
          }
        }
        TexData data = pool->RetrieveTexture(l->textureFileName, flags);
        if (data.IsEmpty()) continue;
        pooled[l] = PooledLayer{data, flags, l->textureFileName};
        if (!l->textureName) l->textureName = new uint32_t(0);
        *l->textureName = data.GetTextureId();
      }
  }
  if (version >= 5) {
    for (int t = 0; t < kMaterials; ++t) {
      MaterialProperties* first = object.GetMaterial(t);
      for (float* c : {first->ambient, first->diffuse, first->specular, first->emission})
        for (int k = 0; k < 4; ++k) c[k] = ReadFloat(ar);
      first->shininess = ReadFloat(ar);
      first->colorEnabled = ReadLong(ar) == 1;
      const LONG last = ReadLong(ar);
      // Each layer block holds at least its fixed fields.
      if (last < 0 || uint64_t(last) * 64 > ar.Remaining()) BadFormat("3D character layer count");
      MaterialProperties* layer = first;
      for (LONG n = 0; n <= last; ++n) {
        if (n > 0) {
          if (!layer->nextLayer) {
            MaterialProperties* added = CMeshObject::NewMaterial();
            added->previousLayer = layer;
            layer->nextLayer = added;
          }
          layer = layer->nextLayer;
        }
        ReadLayer(ar, *layer, version);
      }
    }
  }
  BspFreeTree(tree);
  BspInitTree(tree);
  BspReadTree(tree, ar);
  const LONG triangles = ReadLong(ar);
  bspPolygons = ReadLong(ar);
  const auto checkTriangles = [&] {
    if (triangles == object.GetTriangles()->GetSize()) return;
    ModelElementHost().PostMessageBox("Error loading 3D character!", "Error loading .KST file", MB_OK | MB_ICONERROR);
    throw ArchiveException(ArchiveException::badIndex, "3D character triangle count");
  };
  const bool scaleFollows = version >= 8;
  if (meshRead || !scaleFollows) checkTriangles();
  triangleCount = triangles;
  parameters.SetFlags(9);
  object.SetSaveMesh();
  SetupLiveVideo();
  if (version >= 3 && ReadLong(ar) == 1) {
    movie = ModelElementHost().CreateMovie(this);
    if (!movie) BadSchema("3D character movie without a movie reader");
    movie->Serialize(ar);
    movie->Open();
    if (node) node->ClearStatic();
    movieStart = ReadLong(ar);
  }
  const LONG bufferSwitch = version >= 4 ? ReadLong(ar) : 0;
  if (!vbo) vbo = std::make_unique<C3DTextVBO>(this, this, &object);
  if (vbo->GetMesh()) vbo->Build(bufferSwitch == 1 ? 1 : 0);
  if (bufferSwitch == 1) vbo->Serialize(ar);
  if (!vbo->GetMesh() || vbo->GetBufferName() == 0) vbo.reset();
  if (!vbo) TakeMeshBounds();
  if (scaleFollows) {
    CVector scale;
    ar >> scale.x >> scale.y >> scale.z;
    object.SetScale(scale);
    if (!meshRead && object.IsGeometryInvalid()) {
      object.ConstructObjectGeometry();
      object.SetSaveMesh();
      DeleteDisplayLists();
      if (vbo) {
        vbo->SetMesh(&object);
        if (vbo->Build(0) != S_OK || vbo->GetBufferName() == 0) vbo.reset();
      }
      if (!vbo) TakeMeshBounds();
    }
    checkTriangles();
  }
  building = 0;
}

}  // namespace kesto
