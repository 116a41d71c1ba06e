// Replacing a model element's model by a newly read one, keeping its surface units group by group, and
// the surface-unit copies the replacement, the OBJ reader and the surface page share.

#include <algorithm>
#include <cstdio>
#include <map>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "elements/WavefrontModel.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// One layer's settings and, for pictures, the picture itself (movies open their own file).
void CopyLayer(SurfaceLayer& to, const SurfaceLayer& from) {
  to.CopySettings(from);
  if (from.textureKind == 2) return;
  to.image = from.image;
  to.texture = from.texture;
  to.sizeRecord = from.sizeRecord;
}

void Warn(const char* text) { ModelElementHost().PostMessageBox(text, "", MB_OK | MB_ICONWARNING); }

}  // namespace

// Walks both layer chains in step, reusing the layers the target already has and appending new
// ones where it runs short. Target layers beyond the source's length stay: copying two layers onto
// three leaves the third untouched.
void CopySurfaceUnitInto(SurfaceLayer& target, const SurfaceLayer& source) {
  SurfaceLayer* to = &target;
  for (const SurfaceLayer* from = &source; from; from = from->next.get()) {
    CopyLayer(*to, *from);
    if (!from->next) break;
    if (!to->next) {
      to->next = std::make_unique<SurfaceLayer>();
      // next owns the following layer while prev is a plain pointer back, so it must be set by
      // hand for each appended layer.
      to->next->prev = to;
    }
    to = to->next.get();
  }
}

// The copy gets layers of its own, and each one's anchors, drawing case and marker are put back to
// their defaults, whatever the settings copy carried over.
std::unique_ptr<SurfaceLayer> DuplicateSurfaceUnit(const SurfaceLayer& source) {
  auto unit = std::make_unique<SurfaceLayer>();
  CopySurfaceUnitInto(*unit, source);
  for (SurfaceLayer* layer = unit.get(); layer; layer = layer->next.get()) {
    layer->anchors = AnchorInformation{};
    layer->drawingCase = DrawingCasesDef{};
    layer->marker = 0;
  }
  return unit;
}

// Builds a standalone model with one group and one surface unit, which is why the group's material
// is 0. A group whose unit index is out of range or empty gets a blank unit and a layer count of
// 0.
ModelPtr ModelFromGroup(const WavefrontModel& model, const ModelGroup& group) {
  ModelPtr single = NewModel({});
  single->pathname = model.pathname;
  single->mtllibname = model.mtllibname;
  auto part = std::make_unique<ModelGroup>();
  part->name = group.name;
  part->material = 0;
  const bool hasUnit = group.material >= 0 && group.material < model.NumMaterials() && model.materials[size_t(group.material)];
  single->materials.push_back(hasUnit ? DuplicateSurfaceUnit(*model.materials[size_t(group.material)])
                                      : std::make_unique<SurfaceLayer>());
  single->layerCounts.assign(1, hasUnit && size_t(group.material) < model.layerCounts.size()
                                    ? model.layerCounts[size_t(group.material)]
                                    : uint8_t(0));
  // Every corner gets entries of its own, numbered from 0 in corner order.
  auto copy = [](const std::vector<float>& from, int32_t index, int width, std::vector<float>& to) {
    const size_t at = size_t(index) * size_t(width);
    // Index 0 or below counts as absent and yields zeros, as does anything past the end of the
    // array. Index 4 at width 3 reads floats 12 to 14.
    for (int k = 0; k < width; ++k) to.push_back(index > 0 && at + size_t(k) < from.size() ? from[at + size_t(k)] : 0.0f);
  };
  const int32_t count = std::min<int32_t>(group.numtriangles, int32_t(group.triangles.size()));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = group.triangles[size_t(i)];
    // A triangle index outside the model is skipped, so the group's count is taken later from the
    // triangles really added, not from the source group.
    if (t < 0 || t >= int32_t(model.triangles.size())) continue;
    const ModelTriangle& source = model.triangles[size_t(t)];
    ModelTriangle triangle;
    for (int c = 0; c < 3; ++c) {
      const int32_t corner = single->numvertices;
      copy(model.vertices, source.vindices[c], 3, single->vertices);
      copy(model.normals, source.nindices[c], 3, single->normals);
      copy(model.texcoords, source.tindices[c], 2, single->texcoords);
      triangle.vindices[c] = triangle.nindices[c] = triangle.tindices[c] = corner;
      ++single->numvertices;
    }
    part->triangles.push_back(single->numtriangles);
    single->triangles.push_back(triangle);
    ++single->numtriangles;
  }
  // Each corner adds one vertex, one normal and one texture coordinate, so the three counts agree:
  // two triangles give 6 of each.
  single->numnormals = single->numtexcoords = single->numvertices;
  part->numtriangles = int32_t(part->triangles.size());
  single->groups.push_back(std::move(part));
  return single;
}

// Groups are matched by position, not by name. If the old groups use units 0, 0, 1 and the new
// model has four groups, the new materials become 0, 0, 1, 2, the last being "Default 1". When
// either model is absent nothing changes and the result is still true.
bool C3DObjectPrimitive::CopySurfaceUnitsFrom(const C3DObjectPrimitive& old) {
  const WavefrontModel* before = old.model.get();
  WavefrontModel* mine = model.get();
  if (!before || !mine) return true;
  ReleaseTextures();
  const int32_t n = mine->NumGroups(), o = before->NumGroups();
  if (n > o) Warn("There are more groups in the new model. These will get a default material.");
  if (n < o) Warn("There are fewer groups in the new model. Material information may be lost.");
  std::vector<std::unique_ptr<SurfaceLayer>> units;
  std::vector<uint8_t> counts;
  // Units are renumbered in order of first use, so an old index must be looked up here and cannot
  // be reused directly.
  std::map<int32_t, int32_t> copies;  // old unit -> its copy: a unit several groups use stays shared
  const int32_t common = std::min(n, o);
  int32_t defaults = 0;
  auto addDefault = [&](ModelGroup& group) {
    auto unit = std::make_unique<SurfaceLayer>();
    char name[32];
    std::snprintf(name, sizeof name, "Default %d", int(++defaults));
    unit->name = name;
    units.push_back(std::move(unit));
    counts.push_back(0);
    group.material = int32_t(units.size()) - 1;
  };
  for (int32_t i = 0; i < common; ++i) {
    ModelGroup& group = *mine->groups[size_t(i)];
    const int32_t u = before->groups[size_t(i)]->material;
    // A unit index the old model does not hold gives the group a default unit.
    if (u < 0 || u >= before->NumMaterials() || !before->materials[size_t(u)]) {
      addDefault(group);
      continue;
    }
    auto found = copies.find(u);
    if (found == copies.end()) {
      auto unit = std::make_unique<SurfaceLayer>();
      CopySurfaceUnitInto(*unit, *before->materials[size_t(u)]);
      units.push_back(std::move(unit));
      // Without a stored count for the old unit, the layers of the fresh copy are counted instead.
      counts.push_back(size_t(u) < before->layerCounts.size() ? before->layerCounts[size_t(u)]
                                                               : uint8_t(CountLayers(units.back().get())));
      found = copies.emplace(u, int32_t(units.size()) - 1).first;
    }
    group.material = found->second;
  }
  for (int32_t i = common; i < n; ++i) addDefault(*mine->groups[size_t(i)]);
  // The new model's own units are replaced only now, after every group's material has been pointed
  // into the new list; units and counts are moved together because they share an index.
  mine->materials = std::move(units);
  mine->layerCounts = std::move(counts);
  return true;
}

// Moves the model out of the other element, which is left without one. Returns false, with nothing
// changed, when there is no element or it holds no model.
bool C3DObjectPrimitive::TakeModelFrom(C3DObjectPrimitive* fresh) {
  if (!fresh || !fresh->model) return false;
  ReleaseTextures();
  // Both elements drop their vertex buffers before the model moves, since neither buffer would
  // match its element's model afterwards.
  vbo.reset();
  fresh->vbo.reset();
  model = std::move(fresh->model);
  // The model keeps a pointer to its element, which would otherwise still name the one it was
  // taken from.
  model->owner = this;
  typeId = fresh->typeId;
  modelPath = fresh->modelPath;
  strips = fresh->strips;
  triangleCountAtLoad = fresh->triangleCountAtLoad;
  loaded = true;
  // One layer count per unit is required; missing entries are filled with 0 and surplus ones cut
  // off.
  if (model->layerCounts.size() != model->materials.size()) model->layerCounts.resize(model->materials.size(), 0);
  if (ModelElementHost().GetPreference("BSPTREEFOR3DOBJLINE", 0) != 0) {
    BuildDepthSortTree();
  } else {
    // With the preference off, the tree goes together with its polygon count and the sort flag,
    // because it was built for the previous model.
    BspFreeTree(tree);
    treePolygons = 0;
    depthSort = false;
  }
  if (model->numtriangles > 0) {
    // Vertex normals are computed before the buffer is created, using this element's own smoothing
    // angle rather than the other's.
    BuildVertexNormals(*model, smoothingAngle);
    CreateVBO(false);
  }
  return true;
}

}  // namespace kesto
