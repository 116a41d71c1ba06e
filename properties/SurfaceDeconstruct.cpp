/*
 * Splits a loaded 3D model into one model element per group and supplies the undo event for the
 * swap. DeconstructModel builds a group node beside the model's node and, for each group, calls
 * BuildGroupMesh, which takes over the shared arrays, picks out that group's triangles and copies
 * its layers through CopyChain. The model's node stays in the scene until the first Redo of
 * CUndoDeconstruct takes it out, so the event has to be made after DeconstructModel and before
 * either node is moved. From then on Undo and Redo exchange the two nodes.
 */
#include "properties/SurfaceDeconstruct.h"

#include <utility>

#include "document/undo/UndoNodeOps.h"
#include "elements/3DObjectPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

CNode* Hold(CNode* node) {
  if (node != nullptr) node->AddRef();
  return node;
}

// Copies the layers in order, each new one owned by the `next` of the layer before it. A null
// `from` still gives one default layer, so a group without a valid material gets a chain for its
// material 0.
std::unique_ptr<SurfaceLayer> CopyChain(const SurfaceLayer* from) {
  std::unique_ptr<SurfaceLayer> first;
  SurfaceLayer* last = nullptr;
  for (const SurfaceLayer* l = from; l != nullptr; l = l->next.get()) {
    auto copy = std::make_unique<SurfaceLayer>();
    copy->CopySettings(*l);
    copy->name = l->name;
    // Pictures held in memory stay with the model; files are read again by the new element.
    if (l->textureKind == 0 || l->textureKind == 1) {
      copy->textureKind = l->textureKind;
      copy->textureFile = l->textureFile;
    }
    // Taken before the move, because `copy` is null once the chain owns the layer.
    SurfaceLayer* raw = copy.get();
    if (last == nullptr) {
      first = std::move(copy);
    } else {
      raw->prev = last;
      last->next = std::move(copy);
    }
    last = raw;
  }
  if (!first) first = std::make_unique<SurfaceLayer>();
  return first;
}

}  // namespace

ModelPtr BuildGroupMesh(const WavefrontModel& from, int32_t group) {
  if (group < 0 || group >= from.NumGroups()) return nullptr;
  const ModelGroup& g = *from.groups[size_t(group)];
  ModelPtr m = NewModel(from.pathname);
  m->mtllibname = from.mtllibname;
  m->numvertices = from.numvertices;
  // The arrays are taken whole, not trimmed to the group, so the indices inside the copied
  // triangles stay valid without renumbering.
  m->vertices = from.vertices;
  m->numnormals = from.numnormals;
  m->normals = from.normals;
  m->numtexcoords = from.numtexcoords;
  m->texcoords = from.texcoords;
  m->numfacetnorms = from.numfacetnorms;
  m->facetnorms = from.facetnorms;
  m->shininess = from.shininess;
  for (int k = 0; k < 3; ++k) m->position[k] = from.position[k];
  auto own = std::make_unique<ModelGroup>();
  own->name = g.name;
  own->material = 0;
  // Triangles are renumbered from 0: a group listing triangles 7 and 12 of the source gets 0 and
  // 1, which are copies of those two. Indices outside the source's list are skipped, so the counts
  // below come from the filled vectors.
  for (int32_t t : g.triangles) {
    if (t < 0 || size_t(t) >= from.triangles.size()) continue;
    own->triangles.push_back(int32_t(m->triangles.size()));
    m->triangles.push_back(from.triangles[size_t(t)]);
  }
  own->numtriangles = int32_t(own->triangles.size());
  m->numtriangles = int32_t(m->triangles.size());
  const SurfaceLayer* material =
      g.material >= 0 && g.material < from.NumMaterials() ? from.materials[size_t(g.material)].get() : nullptr;
  m->materials.push_back(CopyChain(material));
  const uint8_t layers =
      g.material >= 0 && size_t(g.material) < from.layerCounts.size() ? from.layerCounts[size_t(g.material)] : 0;
  m->layerCounts.assign(1, layers);
  m->groups.push_back(std::move(own));
  return m;
}

CNode* DeconstructModel(CSceneGraph& scene, CNode& modelNode, C3DObjectPrimitive& model, int32_t frame) {
  // Leaves before anything is added to the scene, so a null result needs no clean-up by the
  // caller.
  if (!model.model || model.model->NumGroups() == 0) return nullptr;
  const int32_t in = modelNode.GetInFrame(), out = modelNode.GetOutFrame();
  auto* groupNode = new CNode(new CPrimitive(), &scene, true);
  groupNode->GetPrimitive()->SetFlagA(false);
  groupNode->GetPrimitive()->SetFlagB(false);
  groupNode->SetName(modelNode.GetName());
  groupNode->SetInFrame(in, true);
  groupNode->SetOutFrame(out, false, false);
  scene.AddNode(groupNode, modelNode.GetParent(), -1, false);
  if (CNode* parent = modelNode.GetParent()) parent->AddChild(groupNode);
  for (int32_t g = 0; g < model.model->NumGroups(); ++g) {
    C3DObjectPrimitive* part = model.GetType() == Type3DStudio ? static_cast<C3DObjectPrimitive*>(new C3DStudioPrimitive())
                                                               : new CWavefrontPrimitive();
    part->TakeModel(BuildGroupMesh(*model.model, g));
    part->smoothingAngle = model.smoothingAngle;
    part->embedTextures = model.embedTextures;
    part->embedGeometry = 1;  // the geometry no longer comes from the model file
    part->SetTextureFilter(model.GetTextureFilter());
    if (model.GetVBO() != nullptr) part->CreateVBO(false);
    auto* child = new CNode(part, &scene, true);
    child->SetName(model.model->groups[size_t(g)]->name);
    child->SetInFrame(in, true);
    child->SetOutFrame(out, false, false);
    scene.AddNode(child, groupNode, -1, false);
    groupNode->AddChild(child);
    // Gives the part neutral keys at its in frame: 1.0 for the scale parameters, 0.0 for the
    // others up to ZCenter.
    for (int32_t p = 0; p <= ZCenter; ++p) child->SetKey(p, in, p >= XScale && p <= ZScale ? 1.0 : 0.0, -1, true);
    // Replaces the 0.0 that the loop has just set for ZCenter.
    child->SetKey(ZCenter, in, -2.0, -1, true);
    child->SetKey(Transparency, in, 0.0, -1, true);
  }
  // The group takes the model node's place at the frame.
  const std::pair<AnimParam, double> offsets[] = {
      {XPosition, 0.0}, {YPosition, 0.0}, {ZPosition, 2.0}, {XScale, 0.0}, {YScale, 0.0},
      {ZScale, 0.0},    {XRotation, 0.0}, {YRotation, 0.0}, {ZRotation, 0.0}, {XCenter, 0.0},
      {YCenter, 0.0},   {ZCenter, -2.0},  {Transparency, 0.0}};
  // Each offset is added to the model node's value at `frame`: a ZPosition of 5.0 and a ZCenter of
  // 0.0 become 7.0 and -2.0 on the group.
  for (const auto& [parameter, offset] : offsets) {
    double value = 0.0;
    modelNode.GetParamValue(parameter, &value, frame, 0);
    groupNode->SetKey(parameter, frame, value + offset, -1, true);
  }
  return groupNode;
}

// The parents are recorded while both nodes are in place, since Undo and Redo need them to put a
// node back after it was taken out.
CUndoDeconstruct::CUndoDeconstruct(CNode* modelNode, CNode* group)
    : m_model(Hold(modelNode)),
      m_modelParent(Hold(modelNode != nullptr ? modelNode->GetParent() : nullptr)),
      m_groupParent(Hold(group != nullptr ? group->GetParent() : nullptr)) {
  SetKind(kKindGroup);
  SetNode(group);
  Describe();
}

CUndoDeconstruct::~CUndoDeconstruct() {
  CNode::Release(m_groupParent);
  CNode::Release(m_modelParent);
  CNode::Release(m_model);
}

void CUndoDeconstruct::Describe() { SetText(std::string("Deconstructed ") + undo::NameOf(m_model)); }

bool CUndoDeconstruct::Undo() {
  if (!undo::TakeNodeOut(GetNode())) return false;
  // Makes the next Redo put the group back instead of stopping once the model node is out.
  m_groupInScene = false;
  return undo::PutNodeBack(m_model, m_modelParent);
}

bool CUndoDeconstruct::Redo() {
  if (!undo::TakeNodeOut(m_model)) return false;
  // The first run finds the group in the scene already.
  if (m_groupInScene) return true;
  m_groupInScene = true;
  return undo::PutNodeBack(GetNode(), m_groupParent);
}

}  // namespace kesto
