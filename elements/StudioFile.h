#pragma once
// A 3D Studio file (".3ds", ".prj") read through the platform's lib3ds: the mesh objects by name and
// the materials they use, as plain records. The rest of the program never sees the toolkit's types.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

struct StudioFace {
  uint16_t points[3] = {0, 0, 0};  // 0-based vertex indices
  uint16_t flags = 0;
};

// The faces one material covers.
struct StudioMaterialEntry {
  std::string name;
  std::vector<uint16_t> faces;
};

struct StudioMesh {
  std::string name;
  std::vector<float> vertices;   // x, y, z each
  std::vector<float> texcoords;  // u, v each
  std::vector<StudioFace> faces;
  // In order of first use by the faces; faces without a material are in no entry.
  std::vector<StudioMaterialEntry> materials;
  uint16_t NumVertices() const { return uint16_t(vertices.size() / 3); }
  uint16_t NumTexcoords() const { return uint16_t(texcoords.size() / 2); }
  uint16_t NumFaces() const { return uint16_t(faces.size()); }
};

struct StudioTextureMap {
  std::string name;
  float percent = 1.0f;
  float scale[2] = {1.0f, 1.0f};
  float offset[2] = {0.0f, 0.0f};
  float rotation = 0.0f;
};

struct StudioMaterial {
  std::string name;
  float ambient[3] = {0, 0, 0};
  float diffuse[3] = {0, 0, 0};
  float specular[3] = {0, 0, 0};
  float transparency = 0.0f;
  StudioTextureMap map;
};

class StudioFile {
public:
  StudioFile();
  ~StudioFile();
  StudioFile(const StudioFile&) = delete;
  StudioFile& operator=(const StudioFile&) = delete;

  // The file opens for binary reading.
  bool Open(const std::string& path);
  // Reads the opened file's database; false when it is no 3D Studio file.
  bool CreateDatabase();
  std::vector<std::string> MeshNames() const;
  std::optional<StudioMesh> GetMesh(const std::string& name) const;
  std::optional<StudioMaterial> GetMaterial(const std::string& name) const;
  void Close();

private:
  struct Database;
  std::string m_path;
  bool m_open = false;
  std::unique_ptr<Database> m_database;
};

}  // namespace kesto
