/*
 * Loads a 3D Studio file through lib3ds and hands out its meshes and materials as plain records.
 * Open only tests that the path can be read and remembers it; CreateDatabase then reads the whole
 * file, has it checked and copied, and lets lib3ds parse the copy through memory callbacks. The
 * queries search the parsed database and return empty results until CreateDatabase has succeeded.
 * Close drops both the database and the path, and Open and the destructor go through it.
 */
#include "elements/StudioFile.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "elements/StudioChunks.h"

namespace kesto {

// Owns the lib3ds file, so a failed read in CreateDatabase frees a partly filled one on its early
// return.
struct StudioFile::Database {
  Lib3dsFile* file = nullptr;
  ~Database() {
    if (file) lib3ds_file_free(file);
  }
};

namespace {

// The toolkit reads the checked copy from memory.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  long position = 0;
};

Lib3dsBool MemoryError(void*) { return LIB3DS_FALSE; }
long MemorySeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* r = static_cast<MemoryReader*>(self);
  const long size = long(r->bytes->size());
  const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? r->position : size;
  // Keeps the position within 0 and the size, which MemoryRead relies on. At position 40 of 100
  // bytes, a move from the current place may run from -40 to 60. A refused seek leaves the
  // position as it was.
  if (offset < -base || offset > size - base) return -1;
  r->position = base + offset;
  return 0;
}
long MemoryTell(void* self) { return static_cast<MemoryReader*>(self)->position; }
size_t MemoryRead(void* self, void* buffer, size_t size) {
  auto* r = static_cast<MemoryReader*>(self);
  // The position never passes the size, so this cannot wrap; at the end of the data the count is 0
  // and the whole buffer is zeroed.
  const size_t count = std::min(size, r->bytes->size() - size_t(r->position));
  std::memcpy(buffer, r->bytes->data() + r->position, count);
  r->position += long(count);
  // A short read leaves no byte unset: the toolkit takes what it asked for.
  std::memset(static_cast<uint8_t*>(buffer) + count, 0, size - count);
  return count;
}
size_t MemoryWrite(void*, const void*, size_t) { return 0; }

}  // namespace

StudioFile::StudioFile() = default;
StudioFile::~StudioFile() { Close(); }

bool StudioFile::Open(const std::string& path) {
  Close();
  // The handle is not kept. CreateDatabase opens the path again and so has to check for failure
  // itself.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  m_path = path;
  m_open = true;
  return true;
}

bool StudioFile::CreateDatabase() {
  if (!m_open) return false;
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::optional<std::vector<uint8_t>> checked = CheckedStudioChunks(bytes);
  if (!checked) return false;
  // The reader points into the checked copy and the io object points at the reader. Both are
  // locals, so the io object is freed before this method returns.
  MemoryReader reader{&*checked};
  Lib3dsIo* io = lib3ds_io_new(&reader, MemoryError, MemorySeek, MemoryTell, MemoryRead, MemoryWrite);
  if (!io) return false;
  // Filled on the side and moved into the member only after a good read, so a failed call leaves
  // an earlier database in place.
  auto database = std::make_unique<Database>();
  database->file = lib3ds_file_new();
  const bool read = database->file && lib3ds_file_read(database->file, io);
  lib3ds_io_free(io);
  if (!read) return false;
  m_database = std::move(database);
  return true;
}

std::vector<std::string> StudioFile::MeshNames() const {
  std::vector<std::string> names;
  if (!m_database) return names;
  for (Lib3dsMesh* mesh = m_database->file->meshes; mesh; mesh = mesh->next) names.emplace_back(mesh->name);
  return names;
}

std::optional<StudioMesh> StudioFile::GetMesh(const std::string& name) const {
  if (!m_database) return std::nullopt;
  Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(m_database->file, name.c_str());
  if (!mesh) return std::nullopt;
  // The format counts everything in 16 bits.
  if (mesh->points > 0xffff || mesh->texels > 0xffff || mesh->faces > 0xffff) return std::nullopt;
  StudioMesh out;
  out.name = mesh->name;
  for (Lib3dsDword i = 0; i < mesh->points; ++i)
    out.vertices.insert(out.vertices.end(), mesh->pointL[i].pos, mesh->pointL[i].pos + 3);
  for (Lib3dsDword i = 0; i < mesh->texels; ++i)
    out.texcoords.insert(out.texcoords.end(), mesh->texelL[i], mesh->texelL[i] + 2);
  for (Lib3dsDword k = 0; k < mesh->faces; ++k) {
    const Lib3dsFace& face = mesh->faceL[k];
    StudioFace f;
    for (int c = 0; c < 3; ++c) f.points[c] = face.points[c];
    f.flags = face.flags;
    out.faces.push_back(f);
    // The name sits in a fixed array, so the length is bounded by the array's size in case no zero
    // ends it.
    const std::string material(face.material, strnlen(face.material, sizeof face.material));
    if (material.empty()) continue;
    StudioMaterialEntry* entry = nullptr;
    // Faces are grouped by material name in order of first use: faces with A, B, A give A with
    // faces 0 and 2, then B with face 1. The entry is looked up anew for each face, because
    // emplace_back may move the entries.
    for (auto& e : out.materials)
      if (e.name == material) entry = &e;
    if (!entry) entry = &out.materials.emplace_back(StudioMaterialEntry{material, {}});
    // The cast loses nothing, since the face count was limited to 0xffff above.
    entry->faces.push_back(uint16_t(k));
  }
  return out;
}

std::optional<StudioMaterial> StudioFile::GetMaterial(const std::string& name) const {
  if (!m_database) return std::nullopt;
  Lib3dsMaterial* material = lib3ds_file_material_by_name(m_database->file, name.c_str());
  if (!material) return std::nullopt;
  StudioMaterial out;
  out.name = material->name;
  for (int c = 0; c < 3; ++c) {
    out.ambient[c] = material->ambient[c];
    out.diffuse[c] = material->diffuse[c];
    out.specular[c] = material->specular[c];
  }
  out.transparency = material->transparency;
  const Lib3dsTextureMap& map = material->texture1_map;
  out.map.name.assign(map.name, strnlen(map.name, sizeof map.name));
  out.map.percent = map.percent;
  for (int c = 0; c < 2; ++c) {
    out.map.scale[c] = map.scale[c];
    out.map.offset[c] = map.offset[c];
  }
  out.map.rotation = map.rotation;
  return out;
}

void StudioFile::Close() {
  // Repeated calls do no harm: resetting an empty pointer and clearing an empty path change
  // nothing.
  m_database.reset();
  m_open = false;
  m_path.clear();
}

}  // namespace kesto
