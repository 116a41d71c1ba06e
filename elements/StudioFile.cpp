#include "elements/StudioFile.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cstdio>
#include <cstring>

namespace kesto {

struct StudioFile::Database {
  Lib3dsFile* file = nullptr;
  ~Database() {
    if (file) lib3ds_file_free(file);
  }
};

StudioFile::StudioFile() = default;
StudioFile::~StudioFile() { Close(); }

bool StudioFile::Open(const std::string& path) {
  Close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  m_path = path;
  m_open = true;
  return true;
}

bool StudioFile::CreateDatabase() {
  if (!m_open) return false;
  auto database = std::make_unique<Database>();
  database->file = lib3ds_file_load(m_path.c_str());
  if (!database->file) return false;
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
    const std::string material(face.material, strnlen(face.material, sizeof face.material));
    if (material.empty()) continue;
    StudioMaterialEntry* entry = nullptr;
    for (auto& e : out.materials)
      if (e.name == material) entry = &e;
    if (!entry) entry = &out.materials.emplace_back(StudioMaterialEntry{material, {}});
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
  m_database.reset();
  m_open = false;
  m_path.clear();
}

}  // namespace kesto
