// The scene graph: the node items, selection, visibility, renaming, drag and drop and the printed
// pages.

#include "document/SceneView.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "document/TimelineBar.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAttributeChange.h"
#include "document/undo/UndoGroup.h"
#include "elements/3DTemplate.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "platform/Variant.h"

namespace kesto {

namespace {

// The hidden root carries no node, so it gives null just as a null item does.
CNode* GraphItemNode(const SceneTreeItem* item) { return item ? static_cast<CNode*>(item->data) : nullptr; }

// Siblings are shown by falling id, whatever order the parent keeps them in: ids 3, 7, 5 come out
// as 7, 5, 3.
std::vector<CNode*> GraphChildrenHighestFirst(const CNode* node) {
  std::vector<CNode*> out;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) out.push_back(child);
  std::sort(out.begin(), out.end(), [](const CNode* a, const CNode* b) { return a->GetId() > b->GetId(); });
  return out;
}

// Runs the event and hands it to the undo list, or deletes it when there is no list or Do fails.
// Callers must not touch the event afterwards. Without a list Do is not run at all.
void PushGraphUndo(CTimelineDoc* doc, CUndoEvent* event) {
  CUndoList* list = doc ? doc->GetUndoList() : nullptr;
  if (list && event->Do()) list->Push(event);
  else delete event;
}

}  // namespace

// A null host is replaced by the view's own m_noHost, so m_host can be called without a test.
CSceneView::CSceneView(CTimelineDoc* doc, ISceneViewHost* host) : m_doc(doc), m_host(host ? host : &m_noHost) {}

CSceneView::~CSceneView() {
  m_deleting = true;
  ReleaseItems(m_root);
}

void CSceneView::Changed() { m_host->TreeChanged(); }

// Fixed nodes are kept visible and cannot be toggled, renamed or dragged. A node without an
// element is not fixed, so callers that need the element test for it themselves.
bool CSceneView::IsFixed(const CNode* node) {
  const CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && ((element->GetKind() & KindCamera) || element->GetTypeId() == 7);
}

int32_t CSceneView::PlayoutBitsOf(const CNode* node) {
  if (!node) return 0;
  const CPrimitive* element = node->GetPrimitive();
  // The edit level takes the two lowest bits, so it is clamped before the flags are added; a level
  // of 5 counts as 3.
  int32_t bits = std::clamp(node->GetEditLevel(), 0, 3);
  if (node->GetPlayoutVisible()) bits |= kBitVisible;
  if (element && element->GetPositionLock()) bits |= kBitPositionLock;
  return bits;
}

bool CSceneView::IsListed(const CNode* node) const {
  if (!node) return false;
  if (m_host->IsPlayoutMode() && !node->GetPlayoutVisible()) return false;
  const CNode* parent = node->GetParent();
  const auto* templ = parent ? dynamic_cast<const C3DTemplate*>(parent->GetPrimitive()) : nullptr;
  // Only a parent whose type id is exactly Type3DTemplate can hide its children; another class
  // derived from C3DTemplate does not.
  return !(templ && templ->GetTypeId() == Type3DTemplate && !templ->ListsChildNodes());
}

// Gives back the node reference of each item below this one, deepest first, then destroys those
// items. The reference of the passed item itself stays, so a caller that removes that item must
// release it too.
void CSceneView::ReleaseItems(SceneTreeItem& item) {
  for (auto& child : item.children) {
    ReleaseItems(*child);
    if (CNode* node = GraphItemNode(child.get())) CNode::Release(node);
    child->data = nullptr;
  }
  item.children.clear();
}

// The item holds a reference to its node until ReleaseItems or the delete hint gives it back.
// Destroying an item in another way would leak that reference.
std::unique_ptr<SceneTreeItem> CSceneView::MakeItem(CNode* node) {
  auto item = std::make_unique<SceneTreeItem>();
  item->text = node->GetName().substr(0, kNameLimit);
  node->AddRef();
  item->data = node;
  item->image = ImageForBits(PlayoutBitsOf(node));
  CPrimitive* element = node->GetPrimitive();
  // This changes the scene, not just the item: a fixed element that is off is switched on. It has
  // to come before the state is read for the check box.
  if (IsFixed(node) && element && !element->IsActive()) element->SetActive(true, false);
  const bool active = element && element->IsActive();
  item->bold = active;
  item->check = active ? 2 : 1;
  item->expanded = true;
  return item;
}

void CSceneView::FillChildren(SceneTreeItem& item, CNode* node) {
  for (CNode* child : GraphChildrenHighestFirst(node)) {
    // Skipping a node also skips everything below it, since the recursion only follows items that
    // were added.
    if (!IsListed(child)) continue;
    SceneTreeItem* added = item.Append(MakeItem(child));
    FillChildren(*added, child);
  }
}

// While m_deleting is set, RefreshSelectionStates returns at once, so it cannot walk half-released
// items. The caret points into the tree and must be cleared with it.
void CSceneView::DeleteAllItems() {
  m_deleting = true;
  ReleaseItems(m_root);
  m_caret = nullptr;
  m_deleting = false;
}

void CSceneView::RebuildTree() {
  DeleteAllItems();
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  if (graph) {
    std::vector<CNode*> top;
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n))
      if (!n->GetParent() && IsListed(n)) top.push_back(n);
    std::sort(top.begin(), top.end(), [](const CNode* a, const CNode* b) { return a->GetId() > b->GetId(); });
    for (CNode* node : top) FillChildren(*m_root.Append(MakeItem(node)), node);
  }
  // New items start unselected and without a caret, so both are restored from the document here;
  // this also tells the host that the tree changed.
  RefreshSelectionStates();
}

void CSceneView::InsertNodeItem(CNode* node) {
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  if (!node || !graph || !graph->ContainsNode(node)) return;
  // Placement follows the groups and the id order; a rebuild places the node and its children.
  RebuildTree();
}

// Only the images are refreshed; check boxes and bold text are left to SetItemVisibleState.
// Without `all`, items of unselected nodes keep their image.
void CSceneView::UpdateItemStates(bool all) {
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  m_root.Walk([&](SceneTreeItem& item) {
    CNode* node = GraphItemNode(&item);
    if (all || (graph && graph->IsSelected(node))) item.image = ImageForBits(PlayoutBitsOf(node));
  });
  Changed();
}

void CSceneView::RefreshSelectionStates() {
  if (m_deleting) return;
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  CNode* current = m_doc ? m_doc->GetCurrentNode() : nullptr;
  // The caret is found again by node, because a rebuild replaces the items. It stays null when the
  // current node has no item.
  m_caret = nullptr;
  m_root.Walk([&](SceneTreeItem& item) {
    CNode* node = GraphItemNode(&item);
    item.selected = graph && graph->IsSelected(node);
    if (node && node == current) m_caret = &item;
  });
  Changed();
}

SceneTreeItem* CSceneView::FindNodeItem(const CNode* node) {
  SceneTreeItem* found = nullptr;
  if (!node) return nullptr;
  m_root.Walk([&](SceneTreeItem& item) {
    // Walk cannot be stopped early, so the test keeps the first match.
    if (!found && item.data == node) found = &item;
  });
  return found;
}

void CSceneView::Record(const std::string& line) {
  // The line is passed as an argument and not as the format, so a percent sign in a node's name is
  // recorded as it stands.
  if (IsMacroRecording()) RecordMacroLine("%s", line.c_str());
}

void CSceneView::Notify(uint32_t hint, CNode* node) {
  if (m_doc) m_doc->NotifyViews(this, hint, node);
}

// A plain click selects one node and sets the anchor, Shift selects a range from the anchor, and
// Ctrl adds a node. With both keys held the range is taken, though the macro line names both. The
// line is recorded before the selection changes.
int32_t CSceneView::SelectNode(CNode* node, bool shift, bool ctrl) {
  if (!node || !m_doc) return 0;
  const char* modifier = ctrl && shift ? "scCtrlShift" : ctrl ? "scCtrl" : shift ? "scShift" : "";
  const std::string name = ScriptLiteralText(node->GetName());
  if (*modifier)
    Record("ActiveCanvas.Scene.Select \"" + name + "\", " + modifier + "\r\n");
  else
    Record("ActiveCanvas.Scene.Select \"" + name + "\"\r\n");
  CNode* current = m_doc->GetCurrentNode();
  // With no current node, or on a click on the current one, the modifiers have no effect on the
  // selection: it shrinks to this node.
  if ((!shift && !ctrl) || !current || current == node) {
    m_anchor = node;
    m_selectedNodes = {node};
    m_doc->SelectNodes(m_selectedNodes, nullptr);
    m_doc->SetCurrentNode(node, nullptr);
  } else if (shift) {
    // The range between the anchor and the clicked item in display order, children included.
    std::vector<CNode*> range;
    bool inside = false;
    // An anchor that no item shows any more is replaced by the current node.
    CNode* anchor = m_anchor && FindNodeItem(m_anchor) ? m_anchor : current;
    m_root.Walk([&](SceneTreeItem& item) {
      CNode* n = GraphItemNode(&item);
      const bool edge = n == anchor || n == node;
      // Whichever end comes first in display order opens the range, so the direction does not
      // matter. With items A, B, C, D, anchor D and a click on B, B opens it, C is added, and D is
      // added and closes it. If both ends are the same node, it closes at once with one entry.
      if (edge && !inside) {
        inside = true;
        range.push_back(n);
        if (anchor == node) inside = false;
        return;
      }
      if (inside) range.push_back(n);
      if (edge && inside) inside = false;
    });
    m_selectedNodes = range;
    // The anchor and the current node stay as they are, so the next Shift click measures from the
    // same place.
    m_doc->SelectNodes(m_selectedNodes, nullptr);
  } else {
    if (std::find(m_selectedNodes.begin(), m_selectedNodes.end(), node) == m_selectedNodes.end())
      m_selectedNodes.push_back(node);
    m_doc->SelectNodes(m_selectedNodes, nullptr);
    m_doc->SetCurrentNode(node, nullptr);
  }
  return 1;
}

void CSceneView::OnItemClicked(SceneTreeItem* item, bool shift, bool ctrl) {
  CNode* node = GraphItemNode(item);
  if (!node) return;
  SelectNode(node, shift, ctrl);
  // In OnUpdate's split this hint is code 1 with argument 1.
  Notify(0x10001, node);
  // The interactive-TV link of the element, when it has one.
  std::string status = "itv: ";
  if (CPrimitive* element = node->GetPrimitive()) {
    Variant link;
    if (element->GetNamespaceProperty("Velmar.Kesto.ITV.Engine.1::ITV Properties", "Link.Yes.HRef", &link, -1) &&
        link.Type() == VT_BSTR)
      status += link.Str();
  }
  m_host->ShowStatusPane(status);
  RefreshSelectionStates();
}

// A node that is already selected is only announced again, not removed. A new one is also put into
// m_selectedNodes, which SelectNode passes on at the next Ctrl click; without it that click would
// drop this node.
void CSceneView::OnCtrlClickCaret(SceneTreeItem* item) {
  CNode* node = GraphItemNode(item);
  if (!node || !m_doc) return;
  if (m_doc->IsNodeSelected(node, nullptr)) {
    Notify(kHintSelectNode, node);  // announced again, argument 0
    return;
  }
  m_doc->AddToSelection(node, nullptr);
  if (std::find(m_selectedNodes.begin(), m_selectedNodes.end(), node) == m_selectedNodes.end())
    m_selectedNodes.push_back(node);
  RefreshSelectionStates();
}

// Copies the element's state into the item and does not tell the host; callers do that once they
// have updated all items.
void CSceneView::SetItemVisibleState(CNode* node) {
  SceneTreeItem* item = FindNodeItem(node);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!item || !element) return;
  const bool active = element->IsActive();
  item->check = active ? 2 : 1;
  item->bold = active;
}

// Spreads a visibility change from this node: its item and those below it are read again, the
// other selected nodes take over its state, and the parent's box is worked out anew. The elements
// of its children are not changed here.
void CSceneView::UpdateVisibilityStates(CNode* node) {
  if (!node) return;
  SetItemVisibleState(node);
  if (SceneTreeItem* item = FindNodeItem(node))
    item->Walk([&](SceneTreeItem& child) { SetItemVisibleState(GraphItemNode(&child)); });
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  CPrimitive* element = node->GetPrimitive();
  if (graph && element && graph->IsSelected(node)) {
    const bool active = element->IsActive();
    for (CNode* other = graph->GetNextSelected(nullptr); other; other = graph->GetNextSelected(other)) {
      // Fixed nodes keep their state even when they are part of the selection.
      if (other == node || IsFixed(other) || !other->GetPrimitive()) continue;
      other->GetPrimitive()->SetActive(active, false);
      SetItemVisibleState(other);
    }
  }
  if (CNode* parent = node->GetParent(); parent && parent->GetChildCount() > 0) {
    // One active child is enough to check the parent's box: with three children, it clears only
    // when all three are off. The parent's element and bold text are not touched.
    bool any = false;
    for (CNode* child = parent->GetNextChild(nullptr); child; child = parent->GetNextChild(child))
      if (child->GetPrimitive() && child->GetPrimitive()->IsActive()) any = true;
    if (SceneTreeItem* item = FindNodeItem(parent)) item->check = any ? 2 : 1;
  }
  Changed();
}

void CSceneView::ToggleVisibility(SceneTreeItem* item, bool checked) {
  CNode* node = GraphItemNode(item);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return;
  if (IsFixed(node)) {
    SetItemVisibleState(node);  // a camera's box does not change
    Changed();
    return;
  }
  // The event is created while the element still has its old state and is run only after the
  // change.
  auto* event = new CUndoAttributeChange(CUndoAttributeChange::kVisibility, 0, node);
  const std::string name = ScriptLiteralText(node->GetName());
  element->SetActive(checked, false);
  Record("ActiveCanvas.Scene(\"" + name + "\").Visible = " + (checked ? "True" : "False") + "\r\n");
  PushGraphUndo(m_doc, event);
  UpdateVisibilityStates(node);
  Notify(0x10001, node);
}

void CSceneView::OnSpace(SceneTreeItem* item) {
  CNode* node = GraphItemNode(item);
  if (!node || IsFixed(node) || !node->GetPrimitive()) return;
  ToggleVisibility(item, !node->GetPrimitive()->IsActive());
}

bool CSceneView::CanRename(const SceneTreeItem* item) const {
  const CNode* node = GraphItemNode(item);
  return node && node->GetPrimitive() && !IsFixed(node);
}

bool CSceneView::Rename(SceneTreeItem* item, const std::string& text) {
  CNode* node = GraphItemNode(item);
  if (!node || text.empty() || !CanRename(item)) return false;
  // The node keeps up to kLabelLimit characters while the item shows up to kNameLimit of what the
  // node then returns, so the shown text can be shorter than the name.
  node->SetName(text.substr(0, kLabelLimit));
  item->text = node->GetName().substr(0, kNameLimit);
  Notify(kHintContent, node);
  Changed();
  return true;
}

bool CSceneView::Drop(SceneTreeItem* source, SceneTreeItem* target) {
  if (!source || !target || source == target) return false;
  // Moving an item below itself would make a loop of parents.
  if (target->IsDescendantOf(source)) return false;
  CNode* from = GraphItemNode(source);
  if (!from || IsFixed(from)) return false;
  CNode* to = GraphItemNode(target);
  // A drop on a camera goes to the item just above it. With Text, Logo, Camera in order, Text
  // dropped on Camera moves to Logo, while Logo dropped there is refused, as it would be its own
  // target. A camera that comes first takes no drop.
  if (to && to->GetPrimitive() && (to->GetPrimitive()->GetKind() & KindCamera)) {
    SceneTreeItem* before = target->PrevSibling();
    if (!before) return false;
    to = GraphItemNode(before);
    if (before == source) return false;
  }
  if (!to) return false;
  DropNode(from, to);
  return true;
}

// Leaves the old group first if the parent differs, then either joins the target's group or
// changes the order. Both parents are read beforehand because ungrouping can change them. Only the
// change of order is recorded as a macro line.
void CSceneView::DropNode(CNode* source, CNode* target) {
  if (!source || !target || !m_doc) return;
  CNode* oldParent = source->GetParent();
  CNode* newParent = target->GetParent();
  if (oldParent && oldParent != newParent) {
    // When the source is its group's only child, the ungroup event is given the group instead of
    // the child.
    CNode* leaving = oldParent->GetChildCount() == 1 ? oldParent : source;
    PushGraphUndo(m_doc, new CUndoUngroup(leaving));
  }
  // The deleted and added hints enclose the move, so other views let the node go before it appears
  // in its new place.
  Notify(kHintNodeDeleted, source);
  if (newParent && newParent != oldParent) {
    PushGraphUndo(m_doc, new CUndoAddToGroup(newParent, source));
    Notify(kHintNodeAdded, source);
  } else {
    if (CSceneGraph* graph = m_doc->GetSceneGraph()) graph->ReorderNode(source, target);
    Notify(kHintNodeAdded, source);
    Record("ActiveCanvas.Scene.SwapPriority \"" + ScriptLiteralText(source->GetName()) + "\",\"" +
           ScriptLiteralText(target->GetName()) + "\"\r\n");
  }
  RebuildTree();
}

std::string CSceneView::PrintHeader() const { return (m_doc ? m_doc->GetTitle() : std::string()) + " Scene Graph"; }

std::vector<std::vector<std::string>> CSceneView::PrintPages(int32_t linesPerPage) const {
  std::vector<std::string> lines;
  std::function<void(const SceneTreeItem&, int32_t)> add = [&](const SceneTreeItem& item, int32_t depth) {
    for (const auto& child : item.children) {
      // Each level indents by four spaces; the children of a collapsed item are not printed.
      lines.push_back(std::string(size_t(depth) * 4, ' ') + child->text);
      if (child->expanded) add(*child, depth + 1);
    }
  };
  add(m_root, 0);
  std::vector<std::vector<std::string>> pages;
  // A page size of 0 would keep the loop below from advancing. With 50 lines per page, 120 lines
  // give pages of 50, 50 and 20.
  if (linesPerPage < 1) linesPerPage = 1;
  for (size_t i = 0; i < lines.size(); i += size_t(linesPerPage))
    pages.emplace_back(lines.begin() + long(i), lines.begin() + long(std::min(lines.size(), i + size_t(linesPerPage))));
  // An empty tree still gives one page, without lines.
  if (pages.empty()) pages.emplace_back();
  return pages;
}

void CSceneView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  CNode* node = static_cast<CNode*>(object);
  // The low 16 bits are the hint and the high 16 bits its argument. The object is cast without a
  // check, so hints that use it here must come with a CNode or null.
  const uint32_t code = hint & 0xFFFF, argument = hint >> 16;
  switch (code) {
    case kHintSelectNode:
    case kHintGraphParam:
      if (argument == 2 && node) SetItemVisibleState(node);
      RefreshSelectionStates();
      break;
    case kHintNodeAdded: InsertNodeItem(node); break;
    case kHintNodeDeleted:
      if (SceneTreeItem* item = node ? FindNodeItem(node) : nullptr) {
        // The caret is tested while the parent links still exist; afterwards it would point to a
        // destroyed item.
        if (m_caret == item || (m_caret && m_caret->IsDescendantOf(item))) m_caret = nullptr;
        ReleaseItems(*item);
        // ReleaseItems covered only the items below, so the item's own reference is given back
        // here, and the node is not used after that.
        CNode::Release(node);
        item->data = nullptr;
        // FindNodeItem visits only items below the root, so the parent is set.
        item->parent->Take(item).reset();
      }
      RefreshSelectionStates();
      break;
    case kHintNodeParam:
      if (argument == 12 && node) SetItemVisibleState(node);
      // A lock or play-out change shows in the node's image.
      if (SceneTreeItem* item = node ? FindNodeItem(node) : nullptr) item->image = ImageForBits(PlayoutBitsOf(node));
      Changed();
      break;
    case kHintContent:
      if (SceneTreeItem* item = node ? FindNodeItem(node) : nullptr) {
        item->text = node->GetName().substr(0, kNameLimit);
        RefreshSelectionStates();
      }
      break;
    // The tree stays empty during a batch and holds no node references. It is filled again at the
    // end only when that hint's argument is 1.
    case kHintBatchBegin: DeleteAllItems(); Changed(); break;
    case kHintBatchEnd:
      if (argument == 1) RebuildTree();
      break;
    case kHintTracksReplaced:
      if (node) UpdateVisibilityStates(node);
      break;
    case kHintTransitions: RefreshSelectionStates(); break;
    case kHintSceneRecord:
    case kHintSceneTreeChanged: break;
    default: Changed(); break;
  }
}

}  // namespace kesto
