#include "document/undo/UndoKeyOps.h"

#include "document/TimelineDoc.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto::undo {

std::optional<FrameValues> CopyFrameValues(CNode* node, int32_t frame) {
  if (!node) return std::nullopt;
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return std::nullopt;
  return *values;
}

std::vector<int32_t> KeyedParams(const CNode* node, int32_t frame) {
  std::vector<int32_t> ids;
  if (!node) return ids;
  for (int32_t id = 0; id < kAnimParamCount; ++id)
    if (node->GetKeyAt(id, frame, nullptr, nullptr)) ids.push_back(id);
  return ids;
}

void NotifyParam(CNode* node, int32_t id) { NotifyNode(node, (uint32_t(id) << 16) + kHintNodeParam); }

void NotifyNode(CNode* node, uint32_t hint) {
  if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->NotifyViews(nullptr, hint, node);
}

}  // namespace kesto::undo
