// The 3D Studio reader of the model element: every mesh object of a ".3ds" or ".prj" file becomes
// groups and surface units of the element's one model.

#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include "elements/3DObjectPrimitive.h"
#include "elements/StudioFile.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {

void ShowLoadFailure(const std::string& text) { AskUser(text, "", MB_OK | MB_ICONERROR); }

// The format must hold exactly one %s. The result is cut at 399 characters plus the terminator, so
// a very long path shortens the message instead of overrunning the buffer.
std::string FormatLine(const char* format, const std::string& value) {
  char line[400];
  std::snprintf(line, sizeof line, format, value.c_str());
  return line;
}

// Colours are copied first. A material without a texture map returns early, so its texture fields
// keep whatever SurfaceLayer starts with.
void FillUnitFromMaterial(SurfaceLayer& unit, const StudioMaterial& material, const std::string& modelPath) {
  unit.name = material.name;
  unit.shininess = 65.0f;
  for (int c = 0; c < 3; ++c) {
    unit.diffuse[c] = material.diffuse[c];
    unit.ambient[c] = material.ambient[c];
    unit.specular[c] = material.specular[c];
  }
  // Alpha is the complement of transparency, and fabs makes the sign irrelevant: 0.25 and -0.25
  // both give 0.75.
  unit.diffuse[3] = 1.0f - std::fabs(material.transparency);
  unit.ambient[3] = 1.0f;
  unit.specular[3] = 1.0f;
  unit.textureTransparency = 0.0f;
  if (material.map.name.empty()) return;
  const StudioTextureMap& map = material.map;
  // Only a map strength of exactly 1.0 leaves modulate at 0; 0.8, for instance, sets it to 1.
  unit.modulate = map.percent != 1.0f ? 1 : 0;
  unit.textureKind = 1;
  unit.rgbOrder = false;
  unit.textureEnabled = true;
  unit.textureFile = ResolveModelFileName(modelPath, map.name);
  unit.scaleS = map.scale[0];
  unit.scaleT = map.scale[1];
  unit.offsetS = map.offset[0];
  unit.offsetT = map.offset[1];
  unit.rotation = map.rotation;
  unit.wrapMode = GL_REPEAT;
  unit.texGenMode = 0;
  unit.flipH = unit.flipV = false;
  unit.method = 1;
  unit.next.reset();
  for (auto& text : unit.auxTexts) text.clear();
}

std::unique_ptr<SurfaceLayer> DefaultUnit() {
  auto unit = std::make_unique<SurfaceLayer>();
  unit->name = "default";
  unit->textureTransparency = 0.0f;
  return unit;
}

// Faces are appended, so when FindOrAddGroup hands back a group that already has faces, they stay
// and the count is taken again from the whole list. The unit index is overwritten by the latest
// call.
ModelGroup* AddGroup(WavefrontModel& model, const std::string& name, std::vector<int32_t> faces, int32_t unit) {
  ModelGroup* group = FindOrAddGroup(model, name);
  group->triangles.insert(group->triangles.end(), faces.begin(), faces.end());
  group->numtriangles = int32_t(group->triangles.size());
  group->material = unit;
  return group;
}

// The mesh's geometry as a model of its own (1-based arrays; y up).
ModelPtr MeshModel(const StudioMesh& mesh) {
  ModelPtr m = NewModel(mesh.name);
  m->numvertices = mesh.NumVertices();
  // One extra slot is allocated because slot 0 stays unused: file vertex 0 lands in floats 3 to 5.
  m->vertices.assign(3 * size_t(m->numvertices + 1), 0.0f);
  for (int32_t i = 0; i < m->numvertices; ++i) {
    const float* v = &mesh.vertices[3 * size_t(i)];
    float* out = &m->vertices[3 * size_t(i + 1)];
    // A quarter turn about x, not a mirror: (1, 2, 3) becomes (1, 3, -2). The negated term keeps
    // the handedness, so the winding of the faces survives.
    out[0] = v[0];
    out[1] = v[2];
    out[2] = -v[1];
  }
  m->numtexcoords = mesh.NumTexcoords();
  if (m->numtexcoords > 0) {
    m->texcoords.assign(2, 0.0f);
    m->texcoords.insert(m->texcoords.end(), mesh.texcoords.begin(), mesh.texcoords.end());
  }
  m->numtriangles = mesh.NumFaces();
  m->triangles.resize(size_t(m->numtriangles));
  for (int32_t k = 0; k < m->numtriangles; ++k) {
    ModelTriangle& tri = m->triangles[size_t(k)];
    for (int c = 0; c < 3; ++c) {
      // File indices count from 0 and model indices from 1. The file has one texture coordinate
      // per vertex, so the same index serves both arrays.
      tri.vindices[c] = mesh.faces[size_t(k)].points[c] + 1;
      if (m->numtexcoords > 0) tri.tindices[c] = tri.vindices[c];
    }
  }
  return m;
}

}  // namespace

// Each mesh is turned into a small model by MeshModel, split into groups by material, and merged
// into the element's model by AppendMesh. Each failure tells the user and returns false. The
// element's model is replaced only after the file has proved to contain at least one mesh name.
bool C3DObjectPrimitive::Load3DStudio(const std::string& path, bool sort, bool prepare) {
  std::string text = FormatLine("3D Studio Object %s could not be loaded!", path);
  StudioFile file;
  if (!file.Open(path)) {
    ShowLoadFailure(text);
    return false;
  }
  if (!file.CreateDatabase()) {
    ShowLoadFailure(text + "\nError generating database");
    return false;
  }
  const std::vector<std::string> names = file.MeshNames();
  if (names.empty()) {
    ShowLoadFailure(text + "\nThere are no mesh objects defined");
    return false;
  }
  model = NewModel(path);
  model->owner = this;
  depthSort = sort;
  for (const std::string& name : names) {
    const std::optional<StudioMesh> mesh = file.GetMesh(name);
    if (!mesh) {
      ShowLoadFailure(text + FormatLine("\nMesh object %s is not loaded!", name));
      return false;
    }
    ModelPtr m = MeshModel(*mesh);
    int32_t covering = 0, covered = 0;
    for (const auto& entry : mesh->materials) {
      if (entry.faces.empty()) continue;
      ++covering;
      covered += int32_t(entry.faces.size());
    }
    if (covering > 0) {
      // Marks the faces claimed by a material; those still false are the candidates for the
      // default group below.
      std::vector<bool> used(size_t(m->numtriangles), false);
      for (const auto& entry : mesh->materials) {
        if (entry.faces.empty()) continue;
        const std::optional<StudioMaterial> material = file.GetMaterial(entry.name);
        if (!material) {
          ShowLoadFailure(text + FormatLine("\nMaterial %s is not loaded!", entry.name));
          loaded = false;
          return false;
        }
        std::vector<int32_t> faces;
        for (uint16_t f : entry.faces) {
          // A face number past the mesh's face count is dropped, as it would index outside the
          // used flags.
          if (f >= used.size()) continue;
          faces.push_back(f);
          used[f] = true;
        }
        auto unit = std::make_unique<SurfaceLayer>();
        FillUnitFromMaterial(*unit, *material, path);
        // NumMaterials() is read before the push below, so it is the index the new unit is about
        // to get. Swapping the two statements would point the group one unit too far.
        AddGroup(*m, entry.name, std::move(faces), m->NumMaterials());
        m->materials.push_back(std::move(unit));
      }
      std::vector<int32_t> rest;
      for (size_t k = 0; k < used.size(); ++k)
        if (!used[k]) rest.push_back(int32_t(k));
      if (covered < m->numtriangles && !rest.empty()) {
        AddGroup(*m, "default", std::move(rest), m->NumMaterials());
        m->materials.push_back(DefaultUnit());
      }
    } else {
      // No material claims a face here, so the whole mesh becomes one group on unit 0.
      std::vector<int32_t> all(size_t(m->numtriangles));
      for (int32_t k = 0; k < m->numtriangles; ++k) all[size_t(k)] = k;
      m->materials.push_back(DefaultUnit());
      AddGroup(*m, "default", std::move(all), 0);
    }
    AppendMesh(*this, *m);
  }
  // Sized only after the last mesh, because AppendMesh may add units on each pass.
  model->layerCounts.assign(model->materials.size(), 0);
  if (!prepare || PrepareModel(sort)) typeId = Type3DStudio;
  return true;
}

// Merges m behind the geometry already present by shifting its indices by the old counts. A mesh
// without vertices or triangles is skipped whole, its materials included.
void AppendMesh(C3DObjectPrimitive& element, WavefrontModel& m) {
  if (!element.model || m.numvertices == 0 || m.numtriangles == 0) return;
  WavefrontModel& M = *element.model;
  const int32_t oldVertices = M.numvertices, oldTexcoords = M.numtexcoords, oldTriangles = M.numtriangles;

  if (M.vertices.size() < 3) M.vertices.assign(3, 0.0f);
  // Trims the array to slot 0 plus the old vertices, so the insert starts at the next 1-based
  // index. The source's own slot 0 is left out.
  M.vertices.resize(3 * size_t(oldVertices + 1));
  M.vertices.insert(M.vertices.end(), m.vertices.begin() + 3, m.vertices.begin() + 3 * size_t(m.numvertices + 1));
  M.numvertices = oldVertices + m.numvertices;
  if (m.numtexcoords > 0) {
    if (M.texcoords.size() < 2) M.texcoords.assign(2, 0.0f);
    M.texcoords.resize(2 * size_t(oldTexcoords + 1));
    M.texcoords.insert(M.texcoords.end(), m.texcoords.begin() + 2,
                       m.texcoords.begin() + 2 * size_t(m.numtexcoords + 1));
    M.numtexcoords = oldTexcoords + m.numtexcoords;
  }

  M.triangles.resize(size_t(oldTriangles));
  for (const ModelTriangle& source : m.triangles) {
    ModelTriangle tri;
    for (int c = 0; c < 3; ++c) {
      // With 100 vertices already present, corner 1 becomes 101. A texture index of 0 means none
      // and must stay 0 rather than be shifted.
      tri.vindices[c] = source.vindices[c] + oldVertices;
      tri.tindices[c] = source.tindices[c] > 0 ? source.tindices[c] + oldTexcoords : 0;
    }
    M.triangles.push_back(tri);
  }
  M.numtriangles = oldTriangles + m.numtriangles;

  // Units of the same material name are shared across the meshes of one file.
  std::map<int32_t, int32_t> unitOf;
  // unitOf remembers where each unit of m went, so groups sharing a unit search by name only once.
  // The groups take m.pathname, not their own names.
  for (const auto& group : m.groups) {
    auto fresh = std::make_unique<ModelGroup>();
    fresh->name = m.pathname;
    fresh->mode = group->mode;
    for (int32_t t : group->triangles) fresh->triangles.push_back(t + oldTriangles);
    fresh->numtriangles = int32_t(fresh->triangles.size());
    const int32_t source = group->material;
    auto known = unitOf.find(source);
    if (known != unitOf.end()) {
      fresh->material = known->second;
    } else if (source >= 0 && source < m.NumMaterials() && m.materials[size_t(source)]) {
      const std::string& name = m.materials[size_t(source)]->name;
      int32_t found = -1;
      // An unnamed unit matches nothing and is copied. On a match the settings already in the
      // model win, since only names are compared.
      for (int32_t u = 0; u < M.NumMaterials() && found < 0 && !name.empty(); ++u)
        if (M.materials[size_t(u)] && M.materials[size_t(u)]->name == name) found = u;
      if (found < 0) {
        found = M.NumMaterials();
        auto copy = std::make_unique<SurfaceLayer>();
        copy->CopySettings(*m.materials[size_t(source)]);
        M.materials.push_back(std::move(copy));
      }
      unitOf[source] = found;
      fresh->material = found;
    }
    // Inserting at the front reverses the order: groups A, B end up as B, A.
    M.groups.insert(M.groups.begin(), std::move(fresh));
  }
}

C3DStudioPrimitive::C3DStudioPrimitive(const std::string& path, bool sort, ModelPtr given, uint8_t stripFlag)
    : C3DObjectPrimitive(path) {
  if (given) {
    TakeModel(std::move(given));
    typeId = Type3DStudio;
  } else {
    try {
      if (!Load3DStudio(path, sort, true)) {
        loaded = false;
        return;
      }
    } catch (const std::exception&) {
      AskUser("3D Object Load Failed", "", MB_OK | MB_ICONERROR);
      vbo.reset();
      loaded = false;
      return;
    }
    if (!model) return;
  }
  // Set before CreateVBO, so the flag is in place when the buffer is made.
  strips = stripFlag;
  CreateVBO(true);
  model->owner = this;
}

}  // namespace kesto
