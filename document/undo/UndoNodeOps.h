#pragma once
// The two scene operations that node creation and deletion undo share, used crosswise: AddNode's
// Undo and DelNode's Redo take the node out, AddNode's Redo and DelNode's Undo put it back.

namespace kesto {

class CNode;

namespace undo {

// Takes the node and its children out of the active document's current scene (hint 5 first).
bool TakeNodeOut(CNode* node);
// Puts the node back into the current scene under its parent (none: the top level), then its regular
// children under it, recursively (hint 4).
bool PutNodeBack(CNode* node, CNode* parent);
// The node's name, empty without node.
const char* NameOf(const CNode* node);

}  // namespace undo
}  // namespace kesto
