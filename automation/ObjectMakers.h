#pragma once
// What the automation objects share about making one another: the caller context a scene object is
// made for, the node objects (their maker is installed by the node object's own code; without it a
// node has no node object), and arrays of objects as scripts receive them.

#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace kesto {

class CNode;
class CSceneGraph;
class CSceneProxy;

// The caller a scene object is made for (CSceneGraph::GetProxy with a context): the name prefix of
// the caller's application object, empty when the caller has none.
struct SceneObjectCaller {
  std::string applicationPrefix;
};

// The node objects: a maker (a new object with the caller's reference, the scene object as its
// context) and the node a node object stands for (null for another object or a node of another
// scene).
struct NodeObjectHooks {
  IDispatch* (*make)(CNode* node, CSceneProxy* scene) = nullptr;
  CNode* (*nodeOf)(IDispatch* object, CSceneGraph* scene) = nullptr;
};
void SetNodeObjectHooks(const NodeObjectHooks& hooks);
IDispatch* MakeNodeObject(CNode* node, CSceneProxy* scene);
CNode* NodeOfNodeObject(IDispatch* object, CSceneGraph* scene);

// A one-dimensional array of VARIANTs from index 0 holding the values.
Variant VariantArray(const std::vector<Variant>& values);

}  // namespace kesto
