#pragma once
// "Deconstruct" of the surface page: a 3D model split into one model element per group, each in a
// node named after its group, gathered under a group node named after the model's node, which stands
// where the model stood. The whole change is one undo step.

#include <cstdint>

#include "document/UndoList.h"
#include "elements/WavefrontModel.h"

namespace kesto {

class C3DObjectPrimitive;
class CNode;
class CSceneGraph;

// A model of one group of `from`: the shared vertex arrays, that group's triangles and its surface
// unit's layers (settings and texture files).
ModelPtr BuildGroupMesh(const WavefrontModel& from, int32_t group);

// Builds the group node with one child per group of the model and adds it to the scene beside the
// model's node (the model's node stays); keys the group at `frame` from the model node's values
// there. Null when the model has no groups.
CNode* DeconstructModel(CSceneGraph& scene, CNode& modelNode, C3DObjectPrimitive& model, int32_t frame);

class CUndoDeconstruct : public CUndoEvent {
public:
  // The group is in the scene already; Do takes the model out.
  CUndoDeconstruct(CNode* modelNode, CNode* group);
  ~CUndoDeconstruct() override;
  bool Undo() override;
  bool Redo() override;
  void Describe() override;
  bool NeedsGLContext() const override { return true; }

private:
  CNode* m_model = nullptr;        // one reference held
  CNode* m_modelParent = nullptr;  // one reference held
  CNode* m_groupParent = nullptr;  // one reference held
  bool m_groupInScene = true;
};

}  // namespace kesto
