#pragma once
// Small key helpers the key-frame undo events share.

#include <cstdint>
#include <optional>
#include <vector>

#include "scene/KeyFrame.h"

namespace kesto {

class CNode;

namespace undo {

// A copy of the node's values at the frame; none when it has none there.
std::optional<FrameValues> CopyFrameValues(CNode* node, int32_t frame);
// The parameter ids (ascending) whose track has a key exactly at the frame.
std::vector<int32_t> KeyedParams(const CNode* node, int32_t frame);
inline bool IsPositionParam(int32_t id) { return id >= 0 && id <= 2; }
// Tells the views that one parameter of the node changed.
void NotifyParam(CNode* node, int32_t id);
void NotifyNode(CNode* node, uint32_t hint);

}  // namespace undo
}  // namespace kesto
