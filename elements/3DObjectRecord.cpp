// The 3D model element's record in message files and the body of ".3do" object files: embedded
// geometry or a named model file, the surface units (always stored; for a named file they replace the
// file's), the groups, the depth-sort tree, the movie, the strips flag, the smoothing angle, the vertex
// buffer's record and the texture-transform order. Written at version 22 (each group's primitive mode
// from version 20, each layer's marker word from 22), read at 1 to 22. The marker word carries the
// surface page's update bits (bit 7 external update, bit 8 Zlt update); the element's two update flags
// are not a field of their own: the reader sums them up from the layers.
//
// Every count read is bounded by the bytes left (64-bit arithmetic) and every index read is checked
// against the array it indexes: a bad count or index is the archive's bad-format error.

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "platform/Archive.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "scene/Node.h"

namespace kesto {

namespace {

[[noreturn]]
void BadFormat(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }
[[noreturn]]
void BadSchema(const char* what) { throw ArchiveException(ArchiveException::badSchema, what); }

// Every read names its type, so the bytes taken from the archive follow from LONG and not from the
// type of the field that receives the value.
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

// A count of entries of `bytes` each that must fit in what is left of the archive.
int32_t ReadCount(Archive& ar, uint64_t bytes, uint64_t extra, const char* what) {
  const LONG n = ReadLong(ar);
  // The check runs before anything is allocated. For 3 vertices at 12 bytes with one extra slot it
  // needs (3 + 1) * 12 = 48 bytes left. The sum and product are taken in 64 bits so that a huge
  // count cannot wrap to a small one.
  if (n < 0 || (uint64_t(n) + extra) * bytes > ar.Remaining()) BadFormat(what);
  return n;
}

std::string ReadText(Archive& ar, size_t limit = std::string::npos) {
  std::string s;
  ar >> s;
  // The text is read whole and only then cut, so the archive stands behind the full string
  // whatever the limit.
  if (s.size() > limit) s.resize(limit);
  return s;
}

bool EndsWith3do(const std::string& path) {
  // Only the last three characters are compared, without regard to case and without asking for a
  // dot.
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == "3do";
}

// The model file as this machine names it.
std::string ResolveModelPath(const std::string& path) {
  // Relative names and names absolute on this platform pass unchanged. Only absolute names of
  // another platform go to the host's Paths, and without a host answer the name comes back as it
  // was, so the caller's own open or read test decides.
  if (Paths::IsNativeAbsolute(path) || !Paths::IsAbsolute(path)) return path;
  if (const Paths* paths = ModelElementHost().GetPaths())
    if (auto resolved = paths->Resolve(path)) return resolved->string();
  return path;
}

bool Readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void WriteFloats(Archive& ar, const std::vector<float>& array, size_t count) {
  // Exactly `count` values are written even when the array is shorter, with zeros for the rest.
  // ReadFloats takes the same number, so a short array cannot shift the fields behind it.
  for (size_t n = 0; n < count; ++n) ar << (n < array.size() ? array[n] : 0.0f);
}

void ReadFloats(Archive& ar, std::vector<float>& array, size_t count) {
  array.assign(count, 0.0f);
  for (float& v : array) ar >> v;
}

// The layer defaults of a further layer (and of the units a record lacks).
void LayerDefaults(SurfaceLayer& layer, float transparency) {
  layer.CopySettings(SurfaceLayer{});
  layer.textureTransparency = transparency;
}

// Guards a ".3do" read: the element record inside an object file cannot name another object file.
thread_local int g_objectFileDepth = 0;

}  // namespace

// Record and trailer must stay in step in both directions. The trailer depends on a model being
// present, and on loading that test sees the model ReadRecord has just put in place, not the one
// held before.
void C3DObjectPrimitive::Serialize(Archive& ar) {
  if (ar.IsStoring())
    WriteRecord(ar);
  else
    ReadRecord(ar);
  // The trailer of the concrete classes, once the element has a model.
  if (ar.IsStoring()) {
    if (model) ar << LONG(1);
  } else if (model) {
    ReadLong(ar);
  }
}

// ---- writing ----

void C3DObjectPrimitive::WriteGeometry(Archive& ar) const {
  const WavefrontModel& m = *model;
  ar << LONG(m.numvertices);
  // Each array is stored with one entry more than its count, since triangle indices run from 0 to
  // the count inclusive. Vertices alone are left out altogether when there are none; the other
  // arrays still store their single entry.
  if (m.numvertices > 0) WriteFloats(ar, m.vertices, size_t(m.numvertices + 1) * 3);
  ar << LONG(m.numnormals);
  WriteFloats(ar, m.normals, size_t(std::max(m.numnormals, 0) + 1) * 3);
  ar << LONG(m.numtexcoords);
  WriteFloats(ar, m.texcoords, size_t(std::max(m.numtexcoords, 0) + 1) * 2);
  ar << LONG(m.numfacetnorms);
  WriteFloats(ar, m.facetnorms, size_t(std::max(m.numfacetnorms, 0) + 1) * 3);
  // The smaller of the stated count and the array size is both the count written and the loop
  // bound, so the loop stays inside the array.
  const int32_t triangles = std::min<int32_t>(m.numtriangles, int32_t(m.triangles.size()));
  ar << LONG(triangles);
  for (int32_t t = 0; t < triangles; ++t) {
    const ModelTriangle& tri = m.triangles[size_t(t)];
    for (int32_t v : tri.vindices) ar << LONG(v);
    for (int32_t v : tri.nindices) ar << LONG(v);
    for (int32_t v : tri.tindices) ar << LONG(v);
    ar << LONG(tri.findex);
  }
}

void C3DObjectPrimitive::WriteSurfaceUnits(Archive& ar) {
  WavefrontModel& m = *model;
  // The counts are taken anew from the chains before writing, as the byte stored for each unit
  // tells the reader how many layers follow. The layer loop below stops at 255 as well, which
  // keeps it in step with the capped byte.
  m.layerCounts.resize(m.materials.size(), 0);
  for (size_t u = 0; u < m.materials.size(); ++u)
    m.layerCounts[u] = uint8_t(std::min(CountLayers(m.materials[u].get()), 255));
  std::vector<std::string> written;  // held pictures already in the record, by file name
  for (size_t u = 0; u < m.materials.size(); ++u) {
    ar << LONG(1);
    ar << BYTE(m.layerCounts[u]);
    int32_t n = 0;
    for (const SurfaceLayer* l = m.materials[u].get(); l && n < 255; l = l->next.get(), ++n) {
      ar << l->name;
      for (const float* c : {l->diffuse, l->ambient, l->specular, l->emissive})
        for (int k = 0; k < 4; ++k) ar << c[k];
      ar << l->shininess << LONG(l->textureKind);
      // A layer without a texture ends here with its marker word. The reader has the same fork on
      // the texture kind, so a new texture field belongs behind it and a field for every layer
      // before it or in both branches.
      if (l->textureKind <= 0) {
        ar << LONG(l->marker);
        continue;
      }
      ar << l->textureFile << LONG(l->components) << LONG(l->rgbOrder ? 1 : 0);
      ar << l->scaleS << l->scaleT << l->factors[0] << l->factors[1] << l->offsetS << l->offsetT << l->rotation;
      ar << LONG(l->modulate == 1 ? 1 : 0);
      ar << l->textureTransparency << LONG(0) << LONG(0) << LONG(l->extraFlag ? 1 : 0) << LONG(0);
      ar << LONG(l->flipH ? 1 : 0) << LONG(l->flipV ? 1 : 0) << LONG(l->method);
      // A held picture is stored once, at the first layer with its file name; later layers store
      // only the name. A first layer without pixels counts as written too. The reader decides by
      // the same rule whether a picture follows, so both tests must change together.
      if (embedTextures && l->textureKind == 3 &&
          std::find(written.begin(), written.end(), l->textureFile) == written.end()) {
        written.push_back(l->textureFile);
        // A layer without pixels stores a 0x0 picture, which is what the reader expects here.
        const PixelRecord* p = l->image.get();
        // The size is stored only if the buffer really holds width * height * 4 bytes. A 2 x 2
        // picture needs 16; with fewer, 0 x 0 is written and no pixel bytes follow.
        const bool whole = p && p->width > 0 && p->height > 0 &&
                           p->pixels.size() >= size_t(p->width) * size_t(p->height) * 4;
        ar << LONG(whole ? p->width : 0) << LONG(whole ? p->height : 0);
        if (whole) ar.Write(p->pixels.data(), size_t(p->width) * size_t(p->height) * 4);
      }
      // The order is text 0, text 2, number 0, text 1, number 1, not that of the arrays. The texts
      // are cut to 79 characters, the limit the reader applies.
      ar << l->auxTexts[0].substr(0, 79) << l->auxTexts[2].substr(0, 79) << LONG(l->auxInts[0])
         << l->auxTexts[1].substr(0, 79) << LONG(l->auxInts[1]);
      ar << LONG(l->wrapMode) << LONG(l->texGenMode);
      ar << LONG(l->marker);
    }
  }
}

void C3DObjectPrimitive::WriteGroups(Archive& ar) const {
  const WavefrontModel& m = *model;
  ar << LONG(m.groups.size());
  // The list's last group is the one created first; it is written first.
  for (auto it = m.groups.rbegin(); it != m.groups.rend(); ++it) {
    const ModelGroup& g = **it;
    ar << g.name;
    const int32_t triangles = std::min<int32_t>(g.numtriangles, int32_t(g.triangles.size()));
    ar << LONG(triangles);
    for (int32_t i = 0; i < triangles; ++i) ar << LONG(g.triangles[size_t(i)]);
    ar << LONG(g.material) << LONG(g.indices.size());
    for (int32_t v : g.indices) ar << LONG(v);
    // Any mode other than strips is stored as plain triangles, because ReadGroups rejects every
    // value but these two.
    ar << LONG(g.mode == GL_TRIANGLE_STRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
  }
}

void C3DObjectPrimitive::WriteRecord(Archive& ar) {
  CPrimitive::Serialize(ar);
  ar << LONG(kRecordVersion);
  // Without a model file to read again, the geometry travels in the record.
  const bool embedded = model && (embedGeometry || modelPath.empty());
  ar << LONG(embedded ? 1 : 0) << LONG(embedTextures ? 1 : 0) << modelPath;
  if (embedded) WriteGeometry(ar);
  ar << LONG(model ? model->NumMaterials() : 0);
  if (model && model->NumMaterials() > 0) WriteSurfaceUnits(ar);
  if (embedded) WriteGroups(ar);
  const float* position = model ? model->position : nullptr;
  // Without a model the fixed fields are still written, as zeros and 64, since the reader takes
  // them unconditionally.
  for (int k = 0; k < 3; ++k) ar << (position ? position[k] : 0.0f);
  ar << (model ? model->shininess : 64.0f);
  // The tree and the triangle counts accompany embedded geometry only. With a named file the tree
  // belongs to geometry that is not in the record, so the reader drops any tree it has.
  if (embedded) {
    BspWriteTree(tree, ar);
    ar << LONG(model->numtriangles) << LONG(treePolygons);
  }
  ar << LONG(movie ? 1 : 0);
  if (movie) movie->Serialize(ar);
  ar << LONG(strips ? 1 : 0);
  ar << smoothingAngle;
  // The reader always reads a buffer record; an element without a buffer stores an empty one.
  if (vbo) {
    vbo->Serialize(ar);
  } else {
    C3DObjectVBO empty(this, nullptr);
    empty.Serialize(ar);
  }
  ar << LONG(textureOrder ? 1 : 0);
}

// Written to a sibling first and renamed over the target, so a failed write leaves an existing file whole.
bool C3DObjectPrimitive::Save3DObjectFile(const std::string& path) {
  const std::string temporary = path + ".part";
  try {
    {
      // The inner block closes archive and file before the rename, since Windows does not rename a
      // file that is held open in the usual way. For "cube.3do" the data goes to "cube.3do.part"
      // first.
      FileStream file(temporary, FileStream::write);
      Archive ar(file, Archive::store);
      // The type id stands before the element record: Load3DObjectFile picks the class by it, and
      // ReadObjectFile compares it with its own element's type.
      ar << LONG(typeId);
      Serialize(ar);
      ar.Flush();
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (!error) return true;
  } catch (const std::exception&) {
  }
  // Both a failed write and a failed rename arrive here. The removal's own error is dropped, as
  // the result is already false.
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

// ---- reading ----

void C3DObjectPrimitive::ReadGeometry(Archive& ar, WavefrontModel& m) {
  // The extra entry counts towards the size check here just as it does in the read below: n
  // vertices take (n + 1) * 12 bytes.
  m.numvertices = ReadCount(ar, 12, 1, "model vertex count");
  if (m.numvertices > 0) ReadFloats(ar, m.vertices, size_t(m.numvertices + 1) * 3);
  m.numnormals = ReadCount(ar, 12, 1, "model normal count");
  ReadFloats(ar, m.normals, size_t(m.numnormals + 1) * 3);
  m.numtexcoords = ReadCount(ar, 8, 1, "model texture coordinate count");
  ReadFloats(ar, m.texcoords, size_t(m.numtexcoords + 1) * 2);
  m.numfacetnorms = ReadCount(ar, 12, 1, "model facet normal count");
  ReadFloats(ar, m.facetnorms, size_t(m.numfacetnorms + 1) * 3);
  m.numtriangles = ReadCount(ar, sizeof(ModelTriangle), 0, "model triangle count");
  m.triangles.assign(size_t(m.numtriangles), ModelTriangle{});
  for (ModelTriangle& tri : m.triangles) {
    for (int32_t& v : tri.vindices) v = ReadLong(ar);
    for (int32_t& v : tri.nindices) v = ReadLong(ar);
    for (int32_t& v : tri.tindices) v = ReadLong(ar);
    tri.findex = ReadLong(ar);
    // The upper bounds are inclusive because each array holds count + 1 entries. With 8 vertices
    // the indices 0 to 8 pass and 9 is a bad format. All four arrays must therefore be read before
    // the triangles.
    for (int c = 0; c < 3; ++c) {
      if (tri.vindices[c] < 0 || tri.vindices[c] > m.numvertices || tri.nindices[c] < 0 ||
          tri.nindices[c] > m.numnormals || tri.tindices[c] < 0 || tri.tindices[c] > m.numtexcoords)
        BadFormat("model triangle index");
    }
    if (tri.findex < 0 || tri.findex > m.numfacetnorms) BadFormat("model facet normal index");
  }
}

void C3DObjectPrimitive::ReadSurfaceUnits(Archive& ar, int32_t version, int32_t recorded, int32_t difference) {
  WavefrontModel& m = *model;
  (void)recorded;
  const int32_t count = m.NumMaterials();
  if (count == 0 && difference <= 0) return;
  m.layerCounts.assign(size_t(count), 0);
  // `difference` is recorded units minus the model's own. With 5 recorded and 3 in the model it is
  // 2, so 3 are read into the model and 2 are read past. With 2 recorded and 3 in the model it is
  // -1, so 2 are read and the third becomes a "default" unit.
  const int32_t toRead = std::min(count, count + difference);
  const int32_t baseVersion = recordVersion;
  CTextureManager* pool = GetTextureManager();
  std::vector<const SurfaceLayer*> withPixels;  // layers whose pixels this block carried
  int32_t completed = 0;
  // One unit into `first` (and its chain); `keep` false reads a surplus unit in full and drops it.
  auto readUnit = [&](SurfaceLayer& first, uint8_t* layerCount) {
    if (version >= 10) ReadLong(ar);
    BYTE c = 1;
    if (version >= 5) ar >> c;
    // The first layer is always read, even for a stored count of 0 or 1; a count of 3 gives two
    // further layers. Records before version 5 have no count byte and hold one layer a unit.
    const int32_t further = std::max(int32_t(c) - 1, 0);
    SurfaceLayer* l = &first;
    for (int32_t n = 0; n <= further; ++n) {
      if (n > 0) {
        l->next = std::make_unique<SurfaceLayer>();
        l->next->prev = l;
        l = l->next.get();
        LayerDefaults(*l, 0.5f);
      }
      l->name = ReadText(ar);
      for (float* colour : {l->diffuse, l->ambient, l->specular, l->emissive})
        for (int k = 0; k < 4; ++k) colour[k] = ReadFloat(ar);
      l->shininess = ReadFloat(ar);
      l->textureKind = version >= 2 ? ReadLong(ar) : 0;
      if (l->textureKind > 0) {
        l->textureFile = ReadText(ar);
        l->components = ReadLong(ar);
        l->rgbOrder = ReadLong(ar) > 0;
        l->scaleS = ReadFloat(ar);
        l->scaleT = ReadFloat(ar);
        l->factors[0] = ReadFloat(ar);
        l->factors[1] = ReadFloat(ar);
        l->offsetS = ReadFloat(ar);
        l->offsetT = ReadFloat(ar);
        l->rotation = ReadFloat(ar);
        if (version >= 3) {
          const LONG modulate = ReadLong(ar);
          l->modulate = modulate == 1 ? 1 : 0;
          // For versions 3 and 4 this is the only source of the method; from version 5 the stored
          // method overwrites it further down.
          if (modulate != 1) l->method = 0;
        }
        if (version >= 4) {
          l->textureTransparency = version >= 5 ? ReadFloat(ar) : 0.5f;
          const LONG texGen = ReadLong(ar);
          ReadLong(ar);
          l->extraFlag = ReadLong(ar) == 1;
          LONG wrap = 1;
          if (version >= 13) wrap = ReadLong(ar);
          // Up to version 13 the wrap and generation modes are derived from flags: a wrap flag of
          // 1, also assumed before version 13, means repeat, anything else clamp. From version 14
          // the flags are read only to move on, and the modes themselves follow later in the
          // layer.
          if (version <= 13) {
            if (texGen == 1) l->texGenMode = baseVersion < 14 ? GL_REFLECTION_MAP : GL_SPHERE_MAP;
            l->wrapMode = wrap == 1 ? GL_REPEAT : GL_CLAMP;
          }
        }
        if (version >= 5) {
          l->flipH = ReadLong(ar) == 1;
          l->flipV = ReadLong(ar) == 1;
          l->method = ReadLong(ar);
        }
        auto sameName = [&]() -> const SurfaceLayer* {
          for (const SurfaceLayer* p : withPixels)
            if (p->textureFile == l->textureFile && p->textureKind == l->textureKind) return p;
          return nullptr;
        };
        auto readPixels = [&](uint64_t bytesPerPixel) {
          const LONG w = ReadLong(ar), h = ReadLong(ar);
          // Width and height are checked for sign first, so each is below 2^31 and their product
          // times four bytes still fits in 64 unsigned bits. The comparison with the bytes left
          // thus holds for every size, and it comes before the buffer is allocated.
          if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) * bytesPerPixel > ar.Remaining())
            BadFormat("layer picture size");
          auto pixels = std::make_shared<PixelRecord>();
          pixels->width = w;
          pixels->height = h;
          pixels->pixels.resize(size_t(uint64_t(w) * uint64_t(h) * bytesPerPixel));
          if (!pixels->pixels.empty()) ar.Read(pixels->pixels.data(), pixels->pixels.size());
          return pixels;
        };
        if (version >= 15) {
          if (embedTextures && l->textureKind == 3) {
            // A repeated name has no picture in the record at these versions. The layer shares the
            // earlier layer's pixels instead, and reading a size here would consume the fields
            // that follow.
            if (const SurfaceLayer* earlier = sameName()) {
              l->image = earlier->image;
            } else {
              auto pixels = readPixels(4);
              if (pixels->width > 0 && pixels->height > 0) l->image = std::move(pixels);
              l->components = 4;
              withPixels.push_back(l);
            }
          }
        } else if (version >= 6 && version <= 11 && (l->textureKind == 3 || embedTextures)) {
          // The count comes straight from the record and sets the bytes per pixel, so it is held
          // to 1 to 4; a stored 0 reads as one byte a pixel.
          const int32_t components = std::clamp(l->components, 1, 4);
          // In versions 6 to 11 every such layer carries its own pixels, repeated names included.
          // They have to be read before the lookup, even if the earlier layer's picture is then
          // used.
          auto pixels = readPixels(uint64_t(components));
          if (const SurfaceLayer* earlier = sameName()) {
            l->image = earlier->image;
          } else {
            if (components != 4 && pixels->width > 0) {
              // Held pictures keep four bytes a pixel; opaque where the record had no alpha.
              std::vector<uint8_t> wide(size_t(pixels->width) * size_t(pixels->height) * 4, 255);
              for (size_t i = 0; i < size_t(pixels->width) * size_t(pixels->height); ++i)
                for (int k = 0; k < components && k < 3; ++k) wide[i * 4 + size_t(k)] = pixels->pixels[i * size_t(components) + size_t(k)];
              pixels->pixels = std::move(wide);
            }
            if (l->textureKind == 3 && pixels->width > 0 && pixels->height > 0) {
              l->image = std::move(pixels);
              l->components = 4;
            }
            withPixels.push_back(l);
          }
        }
        if (version >= 11) {
          l->auxTexts[0] = ReadText(ar, 79);
          l->auxTexts[2] = ReadText(ar, 79);
          l->auxInts[0] = ReadLong(ar);
          l->auxTexts[1] = ReadText(ar, 79);
          l->auxInts[1] = ReadLong(ar);
        }
        if (version >= 14) {
          l->wrapMode = ReadLong(ar);
          l->texGenMode = ReadLong(ar);
        }
        // Records that named the live video input as an image file show it as live video.
        if (l->textureFile == kVideoInputName) l->textureKind = kLiveVideoLayer;
        // From version 12 the pictures of other layers travel in the message's image section, which
        // has put them into the pool under the layer's name.
        if (version >= 12 && embedTextures && pool && !l->textureFile.empty() && l->textureKind != 3 &&
            l->textureKind != 2 && l->textureKind != kLiveVideoLayer) {
          const int32_t flags = l->rgbOrder ? TEX_RGBA : 0;
          if (TexData data = pool->RetrieveTexture(l->textureFile, flags); !data.IsEmpty()) {
            l->poolTexture = data;
            l->sizeRecord = pool->GetTextureInfo(l->textureFile, flags);
          }
        }
        // Existence is tested under the resolved name but noted under the name in the record,
        // which is the one the layer keeps.
        if (l->textureKind == 1 && !embedTextures && pool && !l->textureFile.empty())
          pool->NoteImageFound(l->textureFile, std::filesystem::exists(ResolveModelPath(l->textureFile)));
      }
      // This stands outside the texture branch because the writer stores a marker for layers
      // without a texture as well.
      if (version >= 22) l->marker = uint32_t(ReadLong(ar));
    }
    // The count follows the pruning: three stored layers of which the second has no texture leave
    // 2. The first layer stays whatever its kind, since it is the unit itself.
    int32_t layers = 1 + further;
    // Further layers without a texture leave the chain.
    for (SurfaceLayer* p = first.next.get(); p;) {
      SurfaceLayer* following = p->next.get();
      if (p->textureKind == 0) {
        SurfaceLayer* before = p->prev;
        // The layer is taken out of its owner before its successor is handed on. Without that
        // hand-over, destroying the layer would destroy the rest of the chain with it.
        std::unique_ptr<SurfaceLayer> removed = std::move(before->next);
        before->next = std::move(removed->next);
        if (before->next) before->next->prev = before;
        --layers;
      }
      p = following;
    }
    if (layerCount) *layerCount = uint8_t(std::clamp(version >= 5 ? layers : 1, 0, 255));
  };
  m.materials.clear();
  m.materials.resize(size_t(count));
  try {
    for (int32_t u = 0; u < toRead; ++u) {
      m.materials[size_t(u)] = std::make_unique<SurfaceLayer>();
      readUnit(*m.materials[size_t(u)], &m.layerCounts[size_t(u)]);
      ++completed;
    }
    for (int32_t u = toRead; u < count; ++u) {
      m.materials[size_t(u)] = std::make_unique<SurfaceLayer>();
      m.materials[size_t(u)]->name = "default";
      m.layerCounts[size_t(u)] = 1;
    }
    for (int32_t u = 0; u < difference; ++u) {
      SurfaceLayer dropped;
      readUnit(dropped, nullptr);
    }
  } catch (const ArchiveException&) {
    // Only units read to the end are kept. If the third unit fails, two remain, and the counts are
    // cut to the same length so that both arrays still match.
    m.materials.resize(size_t(completed));
    m.layerCounts.resize(size_t(completed));
    throw;
  } catch (...) {
    const size_t kept = size_t(std::max(completed - 1, 0));
    m.materials.resize(kept);
    m.layerCounts.resize(kept);
    throw;
  }
}

// Both flags are computed afresh from all layers, so a bit cleared in the last layer that had it
// clears the flag too. A single layer with marker 0x180 sets both, and an element without a model
// gets neither.
void C3DObjectPrimitive::SumUpdateFlags() {
  bool anyExternal = false, anyZlt = false;
  if (model)
    for (const auto& first : model->materials)
      for (const SurfaceLayer* l = first.get(); l; l = l->next.get()) {
        anyExternal = anyExternal || (l->marker & kExternalUpdateMarker) != 0;
        anyZlt = anyZlt || (l->marker & kZltUpdateMarker) != 0;
      }
  externalUpdate = anyExternal ? 1 : 0;
  remoteUpdate = anyZlt ? 1 : 0;
}

void C3DObjectPrimitive::ReadGroups(Archive& ar, int32_t version) {
  WavefrontModel& m = *model;
  // Twelve bytes is a lower bound for one group here, enough to refuse an absurd count before the
  // loop starts.
  const int32_t count = ReadCount(ar, 12, 0, "model group count");
  m.groups.clear();
  for (int32_t n = 0; n < count; ++n) {
    auto g = std::make_unique<ModelGroup>();
    g->name = ReadText(ar);
    g->numtriangles = ReadCount(ar, 4, 0, "group triangle count");
    g->triangles.resize(size_t(g->numtriangles));
    for (int32_t& t : g->triangles) {
      t = ReadLong(ar);
      if (t < 0 || t >= m.numtriangles) BadFormat("group triangle index");
    }
    g->material = ReadLong(ar);
    // Units are read before groups, so the index can be checked here. A model without units still
    // accepts index 0, as the bound is never below 1.
    if (g->material < 0 || g->material >= std::max(m.NumMaterials(), 1)) BadFormat("group surface unit index");
    if (version >= 18) {
      // Version 18 stored the list entries as 16-bit words and later versions store LONGs, so the
      // size check uses 2 or 4 bytes an entry to match.
      const int32_t length = ReadCount(ar, version == 18 ? 2 : 4, 0, "group index list length");
      g->indices.resize(size_t(length));
      for (int32_t& v : g->indices) {
        if (version == 18) {
          WORD w = 0;
          ar >> w;
          v = w;
        } else {
          v = ReadLong(ar);
          if (v < 0) BadFormat("group index list entry");
        }
      }
    }
    g->mode = GL_TRIANGLES;
    if (version >= 20) {
      const LONG mode = ReadLong(ar);
      if (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP) BadFormat("group primitive mode");
      g->mode = mode;
    }
    // The list is rebuilt head first: the group stored first ends last, as it was created first.
    m.groups.insert(m.groups.begin(), std::move(g));
  }
}

// Runs the whole element record of the named file through Serialize on this same element. The
// nested record overwrites the fields the outer one has already set, so those are saved before and
// put back after; what the outer record stores further on then replaces the nested values.
void C3DObjectPrimitive::ReadObjectFile(Archive& /*outer*/) {
  const std::string path = ResolveModelPath(modelPath);
  FileStream file(path, FileStream::read);
  Archive ar(file, Archive::load);
  const LONG type = ReadLong(ar);
  if (type != typeId) BadSchema("3D object file of another type");
  const uint8_t keptOrder = textureOrder;
  const uint8_t keptEmbedTextures = embedTextures;
  const std::string keptPath = modelPath;
  const int32_t keptBaseVersion = recordVersion;
  // The depth is lowered on the error path too. Left raised, it would make this thread refuse
  // every later record that names an object file.
  ++g_objectFileDepth;
  try {
    Serialize(ar);
  } catch (...) {
    --g_objectFileDepth;
    throw;
  }
  --g_objectFileDepth;
  textureOrder = keptOrder;
  recordVersion = keptBaseVersion;
  modelPath = keptPath;
  // The nested record normally carries its geometry, but this element refers to the file. Clearing
  // the flag and restoring the path makes the next save name the file again instead of embedding
  // it.
  embedGeometry = 0;
  embedTextures = keptEmbedTextures;
}

void C3DObjectPrimitive::ReadRecord(Archive& ar) {
  CPrimitive::Serialize(ar);
  const int32_t v = ReadLong(ar);
  if (v > kNewestReadVersion || v < 1) BadSchema("3D model element record version");
  // This is the value for records that do not store the order: 1 up to version 14, 0 for 15 and
  // 16. From version 17 the last field of the record replaces it. Records before version 7 have no
  // embed flags or path either and hold their geometry.
  textureOrder = v <= 14 ? 1 : 0;
  bool embedded = true;
  embedTextures = 0;
  modelPath.clear();
  if (v >= 7) {
    embedded = ReadLong(ar) == 1;
    embedTextures = ReadLong(ar) != 0 ? 1 : 0;
    modelPath = ReadText(ar);
  }
  embedGeometry = embedded ? 1 : 0;
  // The buffer is built for the present model, which is about to be replaced, so it goes first.
  vbo.reset();
  if (embedded) {
    // The geometry is read into a separate model and moved in only when complete; a bad count or
    // index leaves the element's previous model in place.
    ModelPtr fresh = NewModel(modelPath);
    try {
      ReadGeometry(ar, *fresh);
    } catch (const std::bad_alloc&) {
      throw;
    }
    model = std::move(fresh);
    model->owner = this;
  }
  const LONG recorded = ReadLong(ar);
  // A unit takes more than one byte, so a count above the bytes left cannot be true. This also
  // bounds the resize below.
  if (recorded < 0 || uint64_t(recorded) > ar.Remaining()) BadFormat("surface unit count");
  int32_t difference = 0;
  if (embedded) {
    model->materials.clear();
    model->materials.resize(size_t(recorded));
  } else {
    const std::string path = ResolveModelPath(modelPath);
    if (!Readable(path)) {
      char text[900];
      const std::string nodeName = node ? node->GetName() : std::string();
      // With both names cut to 400 characters the text is at most 854 long and fits the buffer.
      // The message shows the recorded name, not the resolved one.
      std::snprintf(text, sizeof text, "3D File \"%.400s\" for object %.400s not found. Message Load Failed.",
                    modelPath.c_str(), nodeName.c_str());
      ModelElementHost().PostMessageBox(text, "", MB_OK | MB_ICONERROR);
      throw ArchiveException(ArchiveException::badIndex, "3D model file not found");
    }
    if (EndsWith3do(modelPath)) {
      // An object file holds a whole element record, which cannot name another object file.
      if (g_objectFileDepth > 0) BadSchema("3D object file naming another 3D object file");
      ReadObjectFile(ar);
    } else {
      bool loaded3d = false;
      if (typeId == TypeWavefront) loaded3d = LoadWavefront(path, false, true);
      if (typeId == Type3DStudio) loaded3d = Load3DStudio(path, false, true);
      if (!loaded3d || !model) throw ArchiveException(ArchiveException::badIndex, "3D model file not read");
      // The model keeps the name from the record, so the path resolved for this machine does not
      // replace it.
      model->pathname = modelPath;
    }
    if (!model) throw ArchiveException(ArchiveException::badIndex, "3D model file not read");
    difference = recorded - model->NumMaterials();
    // The units that came with the file are about to be discarded for the recorded ones, so their
    // textures are released while the layers still exist.
    ReleaseModelTextures(*model);
    model->layerCounts.clear();
  }
  if (model->NumMaterials() > 0 || difference > 0) ReadSurfaceUnits(ar, v, recorded, difference);
  if (v >= 22) SumUpdateFlags();
  // Groups follow the units in the record and are checked against the unit and triangle counts, so
  // this order is needed twice over. With a named file the groups are the file's own.
  if (embedded) ReadGroups(ar, v);
  for (float& p : model->position) p = ReadFloat(ar);
  model->shininess = ReadFloat(ar);
  BspFreeTree(tree);
  treePolygons = 0;
  if (embedded) {
    BspReadTree(tree, ar);
    const LONG triangles = ReadLong(ar);
    treePolygons = ReadLong(ar);
    // The triangle count is stored a second time behind the tree. A mismatch with the geometry
    // shows that the reading has lost its place, and the load ends there.
    if (triangles != model->numtriangles) {
      ModelElementHost().PostMessageBox("Error loading 3D object!", "Error loading .KST file", MB_OK | MB_ICONERROR);
      throw ArchiveException(ArchiveException::badIndex, "3D model triangle count");
    }
    triangleCountAtLoad = triangles;
  } else {
    triangleCountAtLoad = model->numtriangles;
  }
  if (v >= 8 && ReadLong(ar) == 1) {
    movie = ModelElementHost().CreateMovie(this);
    // The movie's record comes next and only a movie object can read it, so without one the rest
    // of the record is out of reach.
    if (!movie) BadSchema("3D model element movie without a movie reader");
    movie->Serialize(ar);
    movie->Open();
    if (node) node->ClearStatic();
  }
  loaded = true;
  depthSort = false;
  bool stripFlag = false;
  if (v >= 18) {
    stripFlag = ReadLong(ar) == 1;
    strips = stripFlag ? 1 : 0;
    // Before version 20 the groups carry no mode, and the element's strips flag stands for all of
    // them.
    if (v < 20 && stripFlag)
      for (auto& g : model->groups) g->mode = GL_TRIANGLE_STRIP;
  }
  // A model read from a file had its normals made with the angle held at this point. It is kept so
  // that a different recorded angle can be noticed below.
  const float previousAngle = smoothingAngle;
  if (v >= 16) smoothingAngle = ReadFloat(ar);
  vbo = std::make_unique<C3DObjectVBO>(this, model.get());
  if (v >= 9) {
    // Version 18 alone has the short vertex count in the buffer record, so the switch is on just
    // for this read.
    vbo->SetShortVertexCount(v == 18);
    vbo->Serialize(ar);
    vbo->SetShortVertexCount(false);
  } else if (vbo->Build() < 0) {
    vbo.reset();
  }
  // A buffer without a name or a model is no use for drawing; from here on a null `vbo` means the
  // model is drawn without one.
  if (vbo && (vbo->GetBufferName() == 0 || !vbo->GetModel())) vbo.reset();
  if (vbo) {
    // Embedded geometry brings its normals along. For a named file the normals must be rebuilt
    // before the buffer, which would otherwise hold those of the old angle.
    if (!embedded && smoothingAngle != previousAngle) {
      if (model->numtriangles > 0) BuildVertexNormals(*model, smoothingAngle);
      if (vbo->Build() < 0) vbo.reset();
    } else if (!vbo->IsBuilt() && vbo->Build() < 0) {
      vbo.reset();
    }
  }
  if (!vbo) TakeModelBounds();
  if (v >= 17) textureOrder = ReadLong(ar) == 1 ? 1 : 0;
}

}  // namespace kesto

namespace kesto {

// The type id decides the class before the record is read. The element stays in a unique_ptr until
// the end, so an archive error frees it, and on success the caller becomes its owner.
CPrimitive* Load3DObjectFile(const std::string& path, bool strips, bool keep) {
  FileStream file(path, FileStream::read);
  Archive ar(file, Archive::load);
  const LONG type = ReadLong(ar);
  std::unique_ptr<C3DObjectPrimitive> element;
  if (type == TypeWavefront) element = std::make_unique<CWavefrontPrimitive>();
  if (type == Type3DStudio) element = std::make_unique<C3DStudioPrimitive>();
  if (!element) return nullptr;
  // The record read here stands for the file itself, so it may not name another object file.
  ++g_objectFileDepth;
  try {
    element->Serialize(ar);
  } catch (...) {
    --g_objectFileDepth;
    throw;
  }
  --g_objectFileDepth;
  if (!keep) {
    if (element->modelPath.empty()) element->modelPath = path;
    // Strips are built only if the file did not already have them and a buffer exists to hold
    // them; otherwise the flag stays as read.
    if (strips && !element->strips && element->vbo) {
      element->strips = 1;
      element->vbo->BuildStrips();
    }
  }
  return element.release();
}

}  // namespace kesto
