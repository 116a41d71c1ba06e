/*
 * Keeps the installed node object hooks under one lock, calls through them to make or identify
 * node objects, and packs values into script arrays.
 */
#include "automation/ObjectMakers.h"

#include <mutex>

namespace kesto {
namespace {

std::mutex g_hooksLock;
NodeObjectHooks g_nodeHooks;

// Returns a copy, so the lock is released before a hook runs and a hook may itself come back here
// without deadlock.
NodeObjectHooks NodeHooks() {
  std::lock_guard lock(g_hooksLock);
  return g_nodeHooks;
}

}  // namespace

void SetNodeObjectHooks(const NodeObjectHooks& hooks) {
  std::lock_guard lock(g_hooksLock);
  g_nodeHooks = hooks;
}

IDispatch* MakeNodeObject(CNode* node, CSceneProxy* scene) {
  NodeObjectHooks hooks = NodeHooks();
  return hooks.make && node ? hooks.make(node, scene) : nullptr;
}

CNode* NodeOfNodeObject(IDispatch* object, CSceneGraph* scene) {
  NodeObjectHooks hooks = NodeHooks();
  return hooks.nodeOf && object ? hooks.nodeOf(object, scene) : nullptr;
}

Variant VariantArray(const std::vector<Variant>& values) {
  SafeArray array = SafeArray::Vector(VT_VARIANT, uint32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array.PutAt(i, values[i]);
  return Variant::Array(std::move(array));
}

}  // namespace kesto
