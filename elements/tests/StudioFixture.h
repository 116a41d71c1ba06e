/*
 * Turns plain lists of materials and meshes into a 3D Studio file on disk, so that a test can
 * state its geometry as literals. Materials enter the lib3ds file object first, then each mesh
 * with its points and faces, and the finished object is saved and freed. Faces name points by
 * zero-based index and materials by name; neither is checked here, so a test can also write
 * references that lead nowhere.
 */
#pragma once
// 3D Studio files for the tests, written with lib3ds.

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kesto::testing {

struct FixtureFace {
  uint16_t a, b, c;
  std::string material;  // empty: no material
};
struct FixtureMesh {
  std::string name;
  std::vector<float> vertices;  // x, y, z each
  std::vector<FixtureFace> faces;
};
struct FixtureMaterial {
  std::string name;
  float diffuse[3];
  float transparency;
  std::string map;
};

inline void SaveStudioFile(const std::string& path, const std::vector<FixtureMaterial>& materials,
                    const std::vector<FixtureMesh>& meshes) {
  Lib3dsFile* file = lib3ds_file_new();
  for (const auto& m : materials) {
    Lib3dsMaterial* material = lib3ds_material_new();
    // A name longer than the fixed field is cut to fit and still ends in a zero.
    std::snprintf(material->name, sizeof material->name, "%s", m.name.c_str());
    for (int c = 0; c < 3; ++c) material->diffuse[c] = m.diffuse[c];
    material->transparency = m.transparency;
    std::snprintf(material->texture1_map.name, sizeof material->texture1_map.name, "%s", m.map.c_str());
    material->texture1_map.percent = 0.5f;
    lib3ds_file_insert_material(file, material);
  }
  for (const auto& m : meshes) {
    Lib3dsMesh* mesh = lib3ds_mesh_new(m.name.c_str());
    // Integer division drops an incomplete last point: 15 floats give 5 points, and so would 17.
    const Lib3dsDword points = Lib3dsDword(m.vertices.size() / 3);
    lib3ds_mesh_new_point_list(mesh, points);
    for (Lib3dsDword i = 0; i < points; ++i)
      for (int c = 0; c < 3; ++c) mesh->pointL[i].pos[c] = m.vertices[3 * i + c];
    lib3ds_mesh_new_face_list(mesh, Lib3dsDword(m.faces.size()));
    for (size_t k = 0; k < m.faces.size(); ++k) {
      Lib3dsFace& face = mesh->faceL[k];
      face.points[0] = m.faces[k].a;
      face.points[1] = m.faces[k].b;
      face.points[2] = m.faces[k].c;
      std::snprintf(face.material, sizeof face.material, "%s", m.faces[k].material.c_str());
    }
    lib3ds_file_insert_mesh(file, mesh);
  }
  ASSERT_TRUE(lib3ds_file_save(file, path.c_str()));
  lib3ds_file_free(file);
}

}  // namespace kesto::testing
