// Selection, grouping, deletion and the node clipboard of the scene document.

#include <algorithm>
#include <set>

#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoAddNode.h"
#include "document/undo/UndoDelNode.h"
#include "document/undo/UndoEraseAllText.h"
#include "document/undo/UndoEraseTextInWindow.h"
#include "document/undo/UndoGroup.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/CustomPrimitive.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/TextCodec.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/ElementSelection.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SelectedNodesRecord.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr int kSelectLeftButton = 0x01;
constexpr int kSelectArrowKeys[] = {0x25, 0x26, 0x27, 0x28};
constexpr size_t kGroupNameLimit = 20;
constexpr int32_t kLastElementFlagCode = 36;
// PasteSelection casts a picture's id to uint16_t for the object table, so it refuses a new
// picture once the engine's next element id reaches this value.
constexpr uint32_t kLargestPictureKey = 0xFFFE;

// Tests the kind bit before the cast, so null comes back for a null node, a node without an
// element and an element of another kind. Callers use that null as "not a text window".
CWindow2D* TextWindowOf(const CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && (element->GetKind() & KindTextWindow) ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// Accepts null, so the result of TextWindowOf can be passed straight in.
bool HasSelectedText(CWindow2D* window) { return window && window->Engine().DLObject().HasSelection(); }

// The engine ends rows with 13; the system clipboard's text ends lines with a line feed.
std::string ClipboardTextOf(const std::u16string& engine) {
  std::u16string lines;
  lines.reserve(engine.size());
  for (char16_t c : engine) lines += c == u'\r' ? u'\n' : c;
  return Utf16ToUtf8(lines);
}

// Turns clipboard text into engine rows: CR LF and a lone LF both become one 13, a lone CR stays,
// and the text ends at the first NUL. For example "a", CR, LF, "b", LF gives "a", 13, "b", 13: the
// CR is skipped because an LF follows, and that LF is then written as 13.
std::u16string EngineTextOf(const std::string& clipboard) {
  const std::u16string wide = Utf8ToUtf16(clipboard);
  std::u16string rows;
  rows.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') continue;  // CR LF is one row end
    if (c == 0) break;
    rows += c == u'\n' ? u'\r' : c;
  }
  return rows;
}

// A mixer is recognised in two ways: by its own type id, or as a custom primitive whose object
// type name is "CMix". Null counts as no mixer, so callers can pass a node's element unchecked.
bool IsMixer(const CPrimitive* element) {
  if (!element) return false;
  if (element->GetTypeId() == TypeSDMixer) return true;
  const auto* custom = dynamic_cast<const CCustomPrimitive*>(element);
  return custom && custom->GetObjectTypeName() == "CMix";
}

// Ctrl and Shift count for a click or an arrow key only.
bool PointerOrArrowDown() {
  if (IsKeyDown(kSelectLeftButton)) return true;
  return std::any_of(std::begin(kSelectArrowKeys), std::end(kSelectArrowKeys), [](int key) { return IsKeyDown(key); });
}

// Walks the whole selection, as GetNextSelected goes forward only. Returns null when nothing is
// selected.
CNode* LastSelected(const CSceneGraph& graph) {
  CNode* last = nullptr;
  for (CNode* n = graph.GetNextSelected(nullptr); n; n = graph.GetNextSelected(n)) last = n;
  return last;
}

// Checks the kind bit alone, without the cast TextWindowOf makes, for callers that need no window
// pointer.
bool IsTextWindow(const CNode* node) {
  const CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && (element->GetKind() & KindTextWindow) != 0;
}

// A recorded macro line must stay one string argument, whatever the name holds.
std::string QuoteForMacro(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\r' || c == '\n') continue;
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

// Forwards the document side of the node record to the document.
class NodeRecordDocument : public IClipboardDocument {
public:
  explicit NodeRecordDocument(CTimelineDoc& doc) : m_doc(doc) {}
  void SetModified() override { m_doc.SetModifiedFlag(true); }
  void NotifyViews(int32_t hint, CNode* node) override { m_doc.NotifyViews(nullptr, uint32_t(hint), node); }
  bool IsLoading() const override { return m_loading; }
  INodeScene* GetCurrentScene() const override { return m_doc.GetCurrentScene(); }
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return m_doc.GetSqueezeBackMgr(); }
  void SetLoadingFlag(bool on) override { m_loading = on; }
  bool IsNodeSelected(const CNode* node) const override {
    // The document's IsNodeSelected takes a non-const node but only looks it up, hence the cast.
    return m_doc.IsNodeSelected(const_cast<CNode*>(node), nullptr);
  }
  IClipboardView* GetClipboardView() override { return nullptr; }
  // A pasted text window that animates its characters one by one brings their nodes into the scene.
  void AddTextWindowCharacters(CNode* node) override {
    CWindow2D* window = TextWindowOf(node);
    CSceneGraph* graph = m_doc.GetSceneGraph();
    // Only a removable window with animated elements has characters to bring in; in other cases
    // neither the undo list nor the scene is touched.
    if (!window || !window->removable || !window->m_bAnimatedElements || !graph) return;
    if (CUndoList* undo = m_doc.GetUndoList()) undo->Push(new CUndoAddNode(node));
    std::vector<CNode*> characters;
    window->BuildElementNodes(1, characters);
    // Only characters the scene does not hold yet go through ApplyNodeList, while AddCharacterNode
    // is called for the full list, including those already present.
    std::vector<CNode*> missing;
    for (CNode* character : characters)
      if (!graph->ContainsNode(character)) missing.push_back(character);
    graph->ApplyNodeList(missing, false);
    for (CNode* character : characters) graph->AddCharacterNode(character);
  }
  // Pasted texture layers that show other objects get their pictures.
  void GenerateObjectTextures(CSceneGraph& scene) override { scene.GenerateObjectTextures(0); }

private:
  CTimelineDoc& m_doc;
  // Belongs to this record alone: SetLoadingFlag does not reach the document, and the flag ends
  // with the read or write the record was made for.
  bool m_loading = false;
};

// A snapshot of node pointers, taken by ReadNodes before a paste so that RemoveNodesAddedSince can
// tell new nodes from old ones. The pointers are only compared, never followed.
std::set<const CNode*> NodesOf(const CSceneGraph& graph) {
  std::set<const CNode*> nodes;
  for (CNode* n = graph.GetNextNode(nullptr); n; n = graph.GetNextNode(n)) nodes.insert(n);
  return nodes;
}

// Takes out every node a failed paste added, so a refused paste leaves the scene as it was.
void RemoveNodesAddedSince(CSceneGraph& graph, const std::set<const CNode*>& before) {
  // Collects first and removes afterwards, since removing during the walk would pull nodes out
  // from under GetNextNode. A new node whose parent is also new is left out: if a paste added
  // group G with child C, only G is listed and C goes with it, but a new child of an old group is
  // listed itself.
  std::vector<CNode*> added;
  for (CNode* n = graph.GetNextNode(nullptr); n; n = graph.GetNextNode(n))
    if (!before.count(n) && !(n->GetParent() && !before.count(n->GetParent()))) added.push_back(n);
  for (CNode* n : added) graph.RemoveNode(n, true, false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Selection

bool CTimelineDoc::SelectNode(CNode* node, bool exclusive, bool ctrl, bool shift, CSceneElements* record) {
  // The caller's own flags are kept apart, because the keyboard state is merged into ctrl and
  // shift next and may have to be taken back out.
  const bool givenCtrl = ctrl, givenShift = shift;
  ctrl = ctrl || IsKeyDown(VK_CONTROL);
  shift = shift || IsKeyDown(VK_SHIFT);
  CSceneGraph* graph = GraphOf(record);
  if (!graph) return false;
  // A node of another scene changes neither the selection nor the current node.
  if (node && !graph->ContainsNode(node)) return m_host->UpdateSelectionStatus(nullptr);
  CSceneElements* scene = record ? record : graph->GetRecord();
  // Without a pressed button or arrow key the selection comes from code, and a Ctrl held for
  // something else, such as a shortcut, must not turn it into a toggle. Flags the caller passed
  // explicitly still count.
  if ((ctrl || shift) && !PointerOrArrowDown()) {
    ctrl = givenCtrl;
    shift = givenShift;
  }
  CNode* current = GetCurrentNode(nullptr);
  // Shift on the current node itself has no range to span, and without a current node there is
  // nothing to extend from, so both act like a click without modifiers.
  const bool plain = (!ctrl && !shift) || (shift && !ctrl && node == current) || !current;
  if (plain || !node) {
    // With exclusive false the node joins the existing selection. A null node with exclusive true
    // simply clears it.
    if (exclusive) graph->ClearSelection();
    if (node) AddToSelection(node, scene);
  } else if (ctrl) {
    // Ctrl toggles the node, but the last selected one cannot be toggled off, so Ctrl never
    // empties the selection. After a removal the first node still selected becomes the current one
    // instead of the node clicked.
    if (!graph->IsSelected(node)) {
      graph->Select(node);
    } else if (graph->GetSelectedCount() > 1) {
      graph->Deselect(node);
      node = graph->GetNextSelected(nullptr);
    }
  } else {
    // The range is ordered by node id and then walked with GetNextNode, so it relies on ids rising
    // in walk order; otherwise the walk would miss its end and run to the last node.
    CNode* from = current->GetId() < node->GetId() ? current : node;
    CNode* to = current->GetId() < node->GetId() ? node : current;
    // With several nodes selected, the end of the selection opposite the current node serves as
    // the anchor. Take ids 3 to 6 selected: with 6 current, node 2 gives 2 to 3 and node 8 gives 3
    // to 8; with 3 current, node 2 gives 2 to 6 and node 8 gives 6 to 8. Inside the selection the
    // range starts at the first node, so 4 gives 3 to 4, while 3 itself keeps 3 to 6.
    if (graph->GetSelectedCount() > 1) {
      CNode* first = graph->GetNextSelected(nullptr);
      CNode* last = LastSelected(*graph);
      if (node->GetId() < first->GetId()) {
        from = node;
        to = current == first ? last : first;
      } else if (node->GetId() > last->GetId()) {
        from = current == last ? first : last;
        to = node;
      } else {
        from = first;
        to = node == first ? last : node;
      }
    }
    // Must come after both ends are worked out, as first and last are read from the selection
    // being cleared.
    graph->ClearSelection();
    for (CNode* n = from; n; n = graph->GetNextNode(n)) {
      AddToSelection(n, scene);
      if (n == to) break;
    }
  }
  if (!node) return m_host->UpdateSelectionStatus(nullptr);
  return SetCurrentNode(node, nullptr);
}

// Replaces the selection. Nodes that are not in the scene are skipped by AddToSelection, and
// SetCurrentNode is not called, so a caller that wants another current node has to set it.
void CTimelineDoc::SelectNodes(const std::vector<CNode*>& nodes, CSceneElements* record) {
  CSceneGraph* graph = GraphOf(record);
  if (!graph) return;
  graph->ClearSelection();
  for (CNode* node : nodes) AddToSelection(node, record);
}

// Membership is checked first, so a node of another scene, or one already taken out, counts as not
// selected.
bool CTimelineDoc::IsNodeSelected(CNode* node, CSceneElements* record) const {
  CSceneGraph* graph = GraphOf(record);
  return graph && graph->ContainsNode(node) && graph->IsSelected(node);
}

bool CTimelineDoc::AddToSelection(CNode* node, CSceneElements* record) {
  CSceneGraph* graph = GraphOf(record);
  if (!graph || !graph->ContainsNode(node)) return false;
  // A click on a mixer moves the canvas to where the mix starts.
  if (IsKeyDown(kSelectLeftButton) && IsMixer(node->GetPrimitive())) {
    if (ITimelineCanvas* canvas = GetCanvas()) canvas->GoToFrame(node->GetInFrame());
  }
  if (CPrimitive* element = node->GetPrimitive()) {
    // The current node's element hears of the loss before the new one hears of the gain. When both
    // are the same element it gets both calls, in that order.
    CNode* current = GetCurrentNode(graph->GetRecord());
    CPrimitive* losing = current ? current->GetPrimitive() : nullptr;
    if (auto* aware = dynamic_cast<IElementSelection*>(losing)) aware->OnSelectionLost();
    if (auto* aware = dynamic_cast<IElementSelection*>(element)) aware->OnSelectionGained();
  }
  graph->Select(node);
  // An open mixer panel follows the SD mixer element selected.
  CPrimitive* element = node->GetPrimitive();
  // A receiver id of 0 means that no mixer panel is open.
  if (const ReceiverId panel = GetMixerPanelReceiver(); panel != 0 && element && element->GetTypeId() == TypeSDMixer)
    SendMessage(panel, kMsgShowMixerElement, 0, reinterpret_cast<LPARAM>(element));
  return true;
}

void CTimelineDoc::RemoveFromSelection(CNode* node, CSceneElements* record) {
  if (CSceneGraph* graph = GraphOf(record); graph && graph->ContainsNode(node)) graph->Deselect(node);
}

bool CTimelineDoc::ClearSelection(CSceneElements* record) {
  CSceneGraph* graph = GraphOf(record);
  if (!graph) return false;
  graph->ClearSelection();
  return true;
}

// Steps through the selected nodes, not through all nodes of the scene. Null starts at the first
// one.
CNode* CTimelineDoc::NextSceneNode(CNode* after, CSceneElements* record) const {
  CSceneGraph* graph = GraphOf(record);
  return graph ? graph->GetNextSelected(after) : nullptr;
}

// Finds the predecessor within the selection by walking forward and remembering the node before.
// With A, B and C selected, C gives B, A gives null and a null argument gives the last node, C. A
// node that is not selected also gives null.
CNode* CTimelineDoc::PrevSceneNode(CNode* before) const {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return nullptr;
  CNode* previous = nullptr;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    if (before && n == before) return previous;
    previous = n;
  }
  return before ? nullptr : previous;
}

bool CTimelineDoc::SetNodeParameter(CNode* node, int32_t parameter, int32_t frame, double value,
                                    ITimelineView* view) {
  // The range check also protects the hint below, which packs the parameter into its upper 16
  // bits.
  if (!node || parameter < 0 || parameter >= kAnimParamCount) return false;
  bool keyed = true;
  // With global keyframes on, the value goes to OffsetParameter instead of becoming a key at this
  // frame, and the method then returns true. Otherwise the result is that of SetKey.
  if (m_globalKeyframes) node->OffsetParameter(parameter, frame, value, true);
  else keyed = node->SetKey(parameter, frame, value, -1, true);
  node->RebuildMotionPath();
  // One number carries both the kind of hint and the parameter: parameter 3 gives 0x30000 plus
  // kHintNodeParam, so a view can take the two apart again.
  NotifyViews(view, (uint32_t(parameter) << 16) + kHintNodeParam, node);
  return keyed;
}

void CTimelineDoc::SetSelectionParameter(int32_t parameter, int32_t frame, double value, ITimelineView* view) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  // Without a view of its own the change is announced in the name of the style view, if there is
  // one.
  if (!view) view = m_styleView ? m_styleView->AsView() : nullptr;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    SetNodeParameter(n, parameter, frame, value, view);
}

void CTimelineDoc::ApplyToSelectedElements(int32_t code, bool on) {
  CSceneGraph* graph = GetSceneGraph();
  // Codes 0 to 36 are accepted; anything else leaves all elements untouched.
  if (!graph || code < 0 || code > kLastElementFlagCode) return;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n))
    if (CPrimitive* element = n->GetPrimitive()) element->SetFlagValue(code, 0, on ? 1 : 0);
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->InvalidateView();
}

void CTimelineDoc::RecordMacro(const std::string& line) { m_host->RecordMacroLine(line); }

// ---------------------------------------------------------------------------------------------------
// Grouping

bool CTimelineDoc::UngroupNode(CNode* node, bool removeEmpty) {
  // An installed grouping object takes over completely, and the document's own version runs only
  // without one. The null check is made here because OwnUngroupNode does its own. There,
  // removeEmpty arrives as whole and decides whether a node with children is dissolved.
  if (m_grouping) return node && m_grouping->UngroupNode(node, removeEmpty);
  return OwnUngroupNode(node, removeEmpty);
}

bool CTimelineDoc::AddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* scene) {
  if (m_grouping) return group && m_grouping->AddNodesToGroup(group, members, scene);
  return OwnAddNodesToGroup(group, members, scene);
}

bool CTimelineDoc::MoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* scene) {
  if (m_grouping) return group && node && m_grouping->MoveNodeToGroup(group, node, scene);
  return OwnMoveNodeToGroup(group, node, scene);
}

// Nodes can be grouped only when they share the same direct parent, because the new group takes
// their place under it. An empty list passes, so callers have to rule that out themselves.
static bool IsGroupableNodeList(const CNodeList& list) {
  if (list.empty()) return true;
  const CNode* parent = list.front()->GetParent();
  return std::all_of(list.begin(), list.end(), [parent](const CNode* n) { return n->GetParent() == parent; });
}

void CTimelineDoc::OnGroup() { GroupSelected(GetSceneGraph()); }

bool CTimelineDoc::CanGroup() const {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph || graph->GetSelectedCount() == 0) return false;
  CNodeList list;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) list.push_back(n);
  return IsGroupableNodeList(list);
}

bool CTimelineDoc::CanUngroup() const {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph || graph->GetSelectedCount() != 1) return false;
  CNode* node = graph->GetNextSelected(nullptr);
  auto isTemplate = [](const CNode* n) {
    const CPrimitive* element = n ? n->GetPrimitive() : nullptr;
    return element && element->GetTypeId() == Type3DTemplate;
  };
  // A template can be neither dissolved nor have its direct children taken out.
  if (isTemplate(node) || isTemplate(node->GetParent())) return false;
  // Matches the two cases of OwnUngroupNode: a node with a parent can leave it, and a node with
  // children can be dissolved.
  return node->GetParent() || node->GetChildCount() > 0;
}

CNode* CTimelineDoc::GroupSelected(CSceneGraph* graph) {
  if (!graph || graph->GetSelectedCount() == 0) return nullptr;
  std::string name = "Group ";
  // Starting values for the minimum and maximum below: the scene's last out frame and 0. Members
  // running 10 to 50 and 30 to 90 give a group running 10 to 90.
  int32_t inFrame = graph->GetLastOutFrameFiltered(false), outFrame = 0;
  CNodeList list;
  CSceneGraph* active = GetSceneGraph();
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    const CPrimitive* element = n->GetPrimitive();
    // Global lights and cameras stay outside the group even when they are selected.
    if (element && (element->GetTypeId() == TypeGlobalLight || (element->GetKind() & KindCamera))) continue;
    // A child whose parent is selected too moves along with that parent; listing it separately
    // would tear it out and break the common-parent rule. If it was the current node, the parent
    // takes over that role.
    if (CNode* parent = n->GetParent(); parent && active && active->IsSelected(parent)) {
      if (n == GetCurrentNode(nullptr)) SetCurrentNode(parent, nullptr);
      continue;
    }
    list.push_back(n);
    name += n->GetName();
    inFrame = std::min(inFrame, n->GetInFrame());
    outFrame = std::max(outFrame, n->GetOutFrame());
  }
  // "Group " uses 6 of the 20 bytes, which leaves 14 for the joined member names: Rectangle1 and
  // Rectangle2 give "Group Rectangle1Rect".
  if (name.size() > kGroupNameLimit) name.resize(kGroupNameLimit);
  CNode* group = GroupNodes(name, list, inFrame, outFrame, graph);
  if (group) RecordMacro("Kesto.ActiveCanvas.Scene.Group \"" + QuoteForMacro(name) + "\"\r\n");
  return group;
}

CNode* CTimelineDoc::GroupNodes(const std::string& name, const CNodeList& nodes, int32_t inFrame, int32_t outFrame,
                                CSceneGraph* graph) {
  // Also catches a selection of nothing but lights and cameras, for which GroupSelected hands over
  // an empty list.
  if (nodes.empty() || !IsGroupableNodeList(nodes)) return nullptr;
  CSceneGraph* target = graph ? graph : GetSceneGraph();
  if (!target) return nullptr;
  auto* element = new CPrimitive();
  element->SetFlagA(false);
  element->SetFlagB(false);
  auto* group = new CNode(element, target, true);
  group->SetName(name);
  group->SetInFrame(inFrame, true);
  group->SetOutFrame(outFrame, false, false);
  // The group starts with a transform that leaves its members where they are: no offset, no
  // rotation, scale 1. The centre keys are provisional, as OwnAddNodesToGroup writes them again at
  // the same frame from the members' bounds.
  const std::pair<AnimParam, double> keys[] = {
      {XPosition, 0}, {YPosition, 0}, {ZPosition, 0}, {XScale, 1.0}, {YScale, 1.0}, {ZScale, 1.0},
      {XRotation, 0}, {YRotation, 0}, {ZRotation, 0}, {XCenter, 0}, {YCenter, 0}, {ZCenter, -2.0},
      {Transparency, 0}};
  for (const auto& [parameter, value] : keys) group->SetKey(parameter, inFrame, value, -1, true);
  // Only grouping in the active scene becomes an undo step. For another scene's graph the members
  // are added directly and nothing goes onto the undo list.
  if (!graph || graph == GetSceneGraph()) {
    auto* event = new CUndoGroup(group, &nodes);
    event->Do();
    m_undo->Push(event);
  } else {
    AddNodesToGroup(group, nodes, graph);
  }
  return group;
}

bool CTimelineDoc::OwnAddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* graph) {
  if (!group || members.empty()) return false;
  CSceneGraph* active = GetSceneGraph();
  if (!graph) graph = active;
  if (!graph) return false;
  const bool inActive = graph == active;
  // Marks the document as being restructured until the tree is consistent again. The checks that
  // return early stand before it, so the flag cannot stay set.
  m_structuralEdit = true;
  // Has to be read before the loop, which gives each member the group as its parent. A new group
  // is then inserted under this node, where its members used to be.
  CNode* formerParent = members.front()->GetParent();
  for (CNode* node : members) {
    // A group that is in its own member list must not become its own child.
    if (node == group) continue;
    if (CNode* parent = node->GetParent()) {
      if (inActive && parent->GetChildCount() == 0) NotifyViews(nullptr, kHintNodeDeleted, parent);
      parent->RemoveChild(node);
    }
    if (inActive) NotifyViews(nullptr, kHintNodeDeleted, node);
    group->AddChild(node);
    node->SetParent(group);
  }
  // A group already in the scene keeps its place, so the method serves both for making a group and
  // for adding to one.
  if (!graph->ContainsNode(group)) graph->AddNode(group, formerParent, -1, true);
  if (CPrimitive* element = group->GetPrimitive()) {
    const int32_t frame = group->GetInFrame();
    // The bounds are computed only now that the members are attached. The centre is the middle of
    // each axis: X from -1 to 3 gives an XCenter of 1.
    element->ComputeGroupBounds(frame, true, true);
    float b[6] = {};
    element->GetTransformedBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    group->SetKey(XCenter, frame, (b[0] + b[1]) / 2, -1, true);
    group->SetKey(YCenter, frame, (b[2] + b[3]) / 2, -1, true);
    group->SetKey(ZCenter, frame, (b[4] + b[5]) / 2, -1, true);
  }
  m_structuralEdit = false;
  if (inActive) NotifyViews(nullptr, kHintNodeAdded, group);
  return true;
}

bool CTimelineDoc::OwnMoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* graph) {
  if (!group || !node) return false;
  // Refuses to put a node into itself or into one of its descendants, which would close the parent
  // chain into a ring and leave walks such as this one without an end.
  for (CNode* up = group; up; up = up->GetParent())
    if (up == node) return false;
  const bool inActive = !graph || graph == GetSceneGraph();
  m_structuralEdit = true;
  if (inActive && group->GetChildCount() == 0) NotifyViews(nullptr, kHintNodeAdded, group);
  if (inActive) NotifyViews(nullptr, kHintNodeDeleted, node);
  if (CNode* parent = node->GetParent()) parent->RemoveChild(node);
  group->AddChild(node);
  if (inActive) NotifyViews(nullptr, kHintNodeAdded, node);
  node->SetParent(group);
  m_structuralEdit = false;
  return true;
}

// Works in two ways. With whole set and children present, the node is dissolved and its children
// move up to its parent, or to the top level if it has none. Otherwise the node itself leaves its
// parent and moves up one level. A node with neither children nor a parent stays as it is, yet the
// result is still true.
bool CTimelineDoc::OwnUngroupNode(CNode* node, bool whole) {
  CSceneGraph* graph = GetSceneGraph();
  if (!node || !graph) return false;
  if (whole && node->GetChildCount() > 0) {
    // The children are copied first because RemoveChild changes the list that GetNextChild walks.
    std::vector<CNode*> children;
    for (CNode* c = node->GetNextChild(nullptr); c; c = node->GetNextChild(c)) children.push_back(c);
    CNode* parent = node->GetParent();
    for (CNode* child : children) {
      node->RemoveChild(child);
      child->SetParent(parent);
      if (parent) parent->AddChild(child);
    }
    graph->RemoveNode(node, false, false);
    NotifyViews(nullptr, kHintSelectNode, graph->GetLastNode());
  } else if (CNode* parent = node->GetParent()) {
    NotifyViews(nullptr, kHintNodeDeleted, node);
    parent->RemoveChild(node);
    CNode* grand = parent->GetParent();
    node->SetParent(grand);
    if (grand) grand->AddChild(node);
    NotifyViews(nullptr, kHintNodeAdded, node);
    // A group that lost its last child is removed as well: taking A out of a group that holds only
    // A leaves A one level higher and no group.
    if (parent->GetChildCount() == 0) {
      NotifyViews(nullptr, kHintNodeDeleted, parent);
      graph->RemoveNode(parent, true, false);
      NotifyViews(nullptr, kHintSelectNode, node);
    }
  }
  NotifyViews(nullptr, 0x10011, nullptr);
  NotifyViews(nullptr, 0x10012, nullptr);
  NotifyViews(nullptr, kHintSelectNode, graph->GetLastNode());
  return true;
}

void CTimelineDoc::OnUngroup() {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return;
  // Ungrouping removes nodes and changes the selection, so the loop works on a copy.
  std::vector<CNode*> selected;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) selected.push_back(n);
  for (CNode* node : selected) {
    // Each node gets an undo step of its own, so undoing an ungroup of three nodes takes three
    // steps. The node has to outlive Do, as its name is read for the macro afterwards.
    auto* event = new CUndoUngroup(node);
    event->Do();
    m_undo->Push(event);
    RecordMacro("Kesto.ActiveCanvas.Scene.Ungroup \"" + QuoteForMacro(node->GetName()) + "\", 1\r\n");
  }
  NotifyViews(nullptr, 0x10011, nullptr);
  NotifyViews(nullptr, 0x10012, nullptr);
  NotifyViews(nullptr, kHintSelectNode, graph->GetLastNode());
}

// ---------------------------------------------------------------------------------------------------
// Deletion

int32_t CTimelineDoc::DeleteSelectedNodes(bool selectedText) {
  CFrameBuffer* channel = GetCurrentChannel();
  CSceneGraph* graph = GetSceneGraph();
  if (!channel || !graph) return 0;
  m_structuralEdit = true;
  // Remembers whether the canvas was made current here, so that ReleaseCanvasIf gives it back only
  // in that case.
  const bool made = MakeCanvasCurrentIfNeeded();
  const std::string defaultName = graph->GetDefaultTransitionName();
  const std::string activeName = graph->GetActiveTransitionName();
  graph->GetTransformEvent(activeName, true, false);
  // Decides what deleting means. In the default transition the node itself goes; in another one, a
  // node that belongs to two or more transitions loses only the active one and stays in the scene.
  const bool defaultActive = activeName == defaultName;
  bool changed = false, textDeleted = false;
  int32_t count = 0;
  CSceneElements* scene = GetActiveScene();
  const std::string sceneName = scene ? scene->GetName() : std::string();
  // Windows that lost their selected text stay; the walk starts again from the first selected node
  // after every deletion and must not reach them a second time.
  std::set<const CNode*> textDone;
  for (CNode* n = graph->GetNextSelected(nullptr); n;) {
    // A selected node the scene no longer holds is only deselected and reported to the views. It
    // does not add to the count.
    if (!graph->ContainsNode(n)) {
      m_host->Log("Main", 7, "Deleting \"" + n->GetName() + "\" NOT in " + sceneName);
      NotifyViews(m_styleView ? m_styleView->AsView() : nullptr, kHintNodeDeleted, n);
      graph->Deselect(n);
      changed = true;
      n = graph->GetNextSelected(nullptr);
      continue;
    }
    // Nodes outside the active transition are passed over and stay selected. The walk moves on
    // from n here, since a restart from the first node would meet the same one forever.
    if (!n->IsInTransition(&activeName) || textDone.count(n)) {
      n = graph->GetNextSelected(n);
      continue;
    }
    changed = true;
    const CPrimitive* element = n->GetPrimitive();
    if (defaultActive || n->GetTransitionCount() < 2) {
      // A protected element stays selected as well, so this too has to step past n instead of
      // restarting.
      if (element && !element->removable) {
        n = graph->GetNextSelected(n);
        continue;
      }
      // With selectedText set, a window with marked characters loses those characters and not its
      // node.
      CWindow2D* window = selectedText ? TextWindowOf(n) : nullptr;
      if (window && HasSelectedText(window)) {
        const int before = window->Engine().DLObject().UndoEventIndex();
        window->Engine().DLObject().DeleteSelection();
        TextEdited(*window, before);
        textDone.insert(n);
        textDeleted = true;
        n = graph->GetNextSelected(n);
        continue;
      }
      m_host->Log("Main", 3, "Deleting \"" + n->GetName() + "\" from " + sceneName);
      // Deselected before it is deleted, so the restart below cannot come back to it.
      graph->Deselect(n);
      auto* event = new CUndoDelNode(n);
      event->Do();
      m_undo->Push(event);
      // Counts deleted nodes only; removed text and removed transitions leave the result at 0.
      ++count;
    } else {
      // No undo event is pushed here, unlike in the branch that deletes the node.
      n->DeleteTransition(this, activeName);
      graph->Deselect(n);
    }
    // Starts over from the first selected node, because n has left the selection and can no longer
    // serve as a position to continue from.
    n = graph->GetNextSelected(nullptr);
  }
  ReleaseCanvasIf(made);
  m_structuralEdit = false;
  if (!changed) return 0;
  NotifyViews(nullptr, kHintSceneRecord, scene);
  m_host->ReleaseHostContext();
  // Climbs from the last node to its topmost ancestor, so the views are pointed at a top-level
  // node and not at a member of a group.
  CNode* top = graph->GetLastNode();
  while (top && top->GetParent()) top = top->GetParent();
  NotifyViews(nullptr, kHintSelectNode, top);
  if (textDeleted) NotifyViews(nullptr, kHintRefreshAll, nullptr);
  return count;
}

void CTimelineDoc::OnEditDelete() {
  ITimelineCanvas* canvas = GetCanvas();
  // While the canvas has the keyboard, Delete belongs to it, for instance for editing inside an
  // element, and no nodes are deleted here.
  if (canvas && canvas->HasKeyboardFocus()) return canvas->OnDeleteKey();
  DeleteSelectedNodes(false);
}

void CTimelineDoc::OnDeleteObjects() {
  if (m_host->IsPlayoutMode()) return;
  DeleteSelectedNodes(false);
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(616);
}

// ---------------------------------------------------------------------------------------------------
// The clipboard

UINT CTimelineDoc::NodeClipboardFormat() {
  // Registered on the first call; later calls return the same id, so copying, pasting and the menu
  // updates all ask for the same format.
  static const UINT format = RegisterClipboardFormat("KestoNodes");
  return format;
}

bool CTimelineDoc::WriteSelectedNodes(Archive& ar, bool toClipboard, bool allTransitions) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph) return false;
  m_saveTarget.clear();
  // Only writing to a file puts the document into the writing state; a clipboard copy leaves the
  // state alone until the reset at the end.
  if (!toClipboard) m_state = kDocWriting;
  NodeRecordDocument record(*this);
  bool ok = true;
  try {
    graph->SerializeSelectedNodes(ar, &record, true, !toClipboard, allTransitions, PasteKeepNames);
    // Flushed inside the try block, so that an error in writing out the last buffered bytes is
    // reported like any other.
    ar.Flush();
  } catch (const std::exception& failure) {
    m_host->ShowMessage(failure.what());
    ok = false;
  }
  if (ok && !toClipboard) {
    CFrameBuffer* channel = GetCurrentChannel();
    m_host->FireKestoEvent(2, channel ? channel->GetNumber() : 0, GetActiveScene());
  }
  // Reached after a failure too, because the exception is turned into a message and a false result
  // above.
  m_state = kDocIdle;
  m_saveTarget.clear();
  return ok;
}

bool CTimelineDoc::CopySelectionToClipboard() {
  MemoryStream stream;
  {
    // The archive lives in a block of its own so that it is finished with the stream before Detach
    // takes the bytes. If writing fails, the method returns before the clipboard is emptied and
    // its old content survives.
    Archive ar(stream, Archive::store);
    if (!WriteSelectedNodes(ar, true)) return false;
  }
  Clipboard& clipboard = GetClipboard();
  clipboard.Empty();
  if (!clipboard.SetData(NodeClipboardFormat(), stream.Detach())) return false;
  CFrameBuffer* channel = GetCurrentChannel();
  m_host->FireKestoEvent(19, channel ? channel->GetNumber() : 0, nullptr);
  return true;
}

CWindow2D* CTimelineDoc::CurrentTextWindow() const { return TextWindowOf(GetCurrentNode(nullptr)); }

bool CTimelineDoc::CopyWindowText(CWindow2D& window) {
  const std::u16string text = window.Engine().DLObject().GetSelectedText();
  // Without selected text the clipboard keeps what it holds.
  if (text.empty()) return false;
  Clipboard& clipboard = GetClipboard();
  clipboard.Empty();
  window.Engine().OnEditCopy();
  // Set after the engine's own copy, so the plain text other programs read is the version with
  // line feeds.
  clipboard.SetText(ClipboardTextOf(text));
  return true;
}

void CTimelineDoc::CopySelection() {
  CNode* current = GetCurrentNode(nullptr);
  if (!current) return;
  if (CWindow2D* window = TextWindowOf(current); HasSelectedText(window)) {
    CopyWindowText(*window);
    return;
  }
  if (!CopySelectionToClipboard()) return;
  // The last selected picture goes with the nodes, for programs that take pictures only.
  CSceneGraph* graph = GetSceneGraph();
  auto* image = graph ? dynamic_cast<C2DObjectPrimitive*>(graph->FindSelectedElementOfType(Type2DObject)) : nullptr;
  if (!image) return;
  Clipboard& clipboard = GetClipboard();
  // Read back before the picture is copied, since that step empties the clipboard, and put back
  // afterwards so that both formats lie side by side. A paste here then still finds the nodes.
  std::optional<std::vector<uint8_t>> nodes = clipboard.GetData(NodeClipboardFormat());
  image->CopyImageToClipboard();  // a copy of its own: it empties the clipboard first
  if (nodes) clipboard.SetData(NodeClipboardFormat(), std::move(*nodes));
}

void CTimelineDoc::OnEditCopy() {
  CopySelection();
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(57634);
}

void CTimelineDoc::OnEditCut() {
  if (m_host->IsPlayoutMode() || !GetCurrentNode(nullptr)) return;
  // Marked text in the current window is cut on its own; the node and the rest of the selection
  // stay.
  if (CWindow2D* window = CurrentTextWindow(); HasSelectedText(window)) {
    CopyWindowText(*window);
    // The undo position has to be taken before the deletion, as TextEdited compares it with the
    // position afterwards to see whether a step was made.
    const int before = window->Engine().DLObject().UndoEventIndex();
    window->Engine().DLObject().DeleteSelection();
    TextEdited(*window, before);
    NotifyViews(nullptr, kHintRefreshAll, nullptr);
    return;
  }
  CopySelection();
  DeleteSelectedNodes(true);
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(57635);
}

bool CTimelineDoc::ReadNodes(Archive& ar, bool fromClipboard, bool asFile) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph || !ar.IsLoading()) return false;
  // Saved because reading nodes may change the message path; it is restored below whether the read
  // succeeds or fails.
  const std::string messagePath = m_messagePath;
  m_saveTarget.clear();
  if (!fromClipboard) m_state = kDocWriting;
  m_host->ReleaseHostContext();
  NodeRecordDocument record(*this);
  // Taken before the first node is read, as this is what a failed read is rolled back to.
  const std::set<const CNode*> before = NodesOf(*graph);
  bool ok = true;
  try {
    // Nodes from the clipboard are renamed unless asFile is set; nodes read from a file keep their
    // names.
    const PasteReport report = graph->SerializeSelectedNodes(ar, &record, true, !fromClipboard, false,
                                                             (!fromClipboard || asFile) ? PasteKeepNames : PasteRename);
    if (report.refused) m_host->ShowMessage(report.reason);
  } catch (const std::exception& failure) {
    // An exception can strike with part of the nodes already in the scene, so these are removed
    // before the message is shown.
    RemoveNodesAddedSince(*graph, before);
    m_host->ShowMessage(failure.what());
    ok = false;
  }
  if (ok) {
    CFrameBuffer* channel = GetCurrentChannel();
    m_host->FireKestoEvent(fromClipboard ? 20 : 11, channel ? channel->GetNumber() : 0, GetActiveScene());
    NotifyViews(nullptr, kHintRefreshAll, nullptr);
  }
  m_state = kDocIdle;
  m_messagePath = messagePath;
  m_saveTarget.clear();
  return ok;
}

bool CTimelineDoc::PasteFromClipboard() {
  std::optional<std::vector<uint8_t>> bytes = GetClipboard().GetData(NodeClipboardFormat());
  if (!bytes) return false;
  MemoryStream stream(std::move(*bytes));
  Archive ar(stream, Archive::load);
  return ReadNodes(ar, true, false);
}

// Nodes come first; without them the canvas tries to paste whatever else the clipboard holds.
bool CTimelineDoc::PasteFromClipboardOrCanvas() {
  if (GetClipboard().IsFormatAvailable(NodeClipboardFormat())) return PasteFromClipboard();
  ITimelineCanvas* canvas = GetCanvas();
  return canvas && canvas->PasteClipboard();
}

void CTimelineDoc::PasteSelection(bool inPlace, bool text) {
  (void)inPlace;  // nodes keep the places they were copied from either way
  if (m_host->IsPlayoutMode()) return;
  Clipboard& clipboard = GetClipboard();
  CWindow2D* window = CurrentTextWindow();
  // Node data wins over everything else the clipboard holds.
  if (clipboard.IsFormatAvailable(NodeClipboardFormat()) || !window) {
    PasteFromClipboardOrCanvas();
    return;
  }
  ITimelineCanvas* canvas = GetCanvas();
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  const int before = engine.UndoEventIndex();
  const bool picture = clipboard.IsFormatAvailable(CF_DIB);
  std::optional<std::string> clipText = clipboard.GetText();
  // With both a picture and text on the clipboard, the text flag decides: true inserts the text,
  // false the picture. Without a picture only text can be inserted.
  if (!picture || (text && clipText)) {
    if (!clipText) return;
    const std::u16string rows = EngineTextOf(*clipText);
    // Text that converts to nothing, such as one starting with a NUL, makes no edit and no undo
    // step.
    if (rows.empty()) return;
    engine.AddWideText(rows.c_str());
  } else {
    auto image = std::make_shared<C2DObjectPrimitive>();
    if (!image->PasteFromClipboard() || engine.Elements().NewElementId() >= kLargestPictureKey) return;
    const uint32_t id = engine.AddBmp(CEmbeddedObjectWords::kImage, image.get(), image->imageWidth, image->imageHeight);
    image->SetDrawMode(3);
    auto words = std::make_unique<CEmbeddedObjectWords>();
    // The engine was given only a raw pointer, so the shared pointer moves into the object table,
    // which keeps the picture alive under the id the engine returned. The move comes last because
    // image is empty afterwards.
    words->object = std::move(image);
    words->kind = CEmbeddedObjectWords::kImage;
    window->m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
    if (canvas) canvas->InvalidateView();
  }
  TextEdited(*window, before);
  NotifyViews(nullptr, kHintRefreshAll, nullptr);
}

// The closing step of cut, paste and delete within a text window. The caller reads UndoEventIndex
// before its edit and passes it in, so an edit that changed nothing adds no entry to the undo
// list.
void CTimelineDoc::TextEdited(CWindow2D& window, int32_t undoIndexBefore) {
  ITimelineCanvas* canvas = GetCanvas();
  // The engine keeps the step; the canvas names it on the undo list, when the edit made one.
  if (canvas && window.Engine().DLObject().UndoEventIndex() != undoIndexBefore) canvas->BeginTextEditUndo(&window);
  // Normally the canvas lays the window out again. Without a canvas, or when it declines, the
  // engine is asked to redraw directly so that the edit still shows.
  if (!canvas || !canvas->RelayoutWindow(&window)) {
    window.Engine().m_bRedrawRequest = true;
    window.Engine().PostDrawData();
  }
}

bool CTimelineDoc::CanPasteUnicodeText() const {
  return CurrentTextWindow() && GetClipboard().IsFormatAvailable(CF_TEXT);
}

void CTimelineDoc::OnUpdateDeletable(CCmdUI* cmd) {
  CNode* node = GetCurrentNode(nullptr);
  const CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  // Looks at the current node only, while DeleteSelectedNodes checks each selected node for
  // itself.
  cmd->Enable(element && element->removable);
}

void CTimelineDoc::OnUpdatePaste(CCmdUI* cmd) {
  const Clipboard& clipboard = GetClipboard();
  const bool nodes = clipboard.IsFormatAvailable(NodeClipboardFormat());
  const bool text = IsTextWindow(GetCurrentNode(nullptr)) && clipboard.IsFormatAvailable(CF_TEXT);
  // A picture enables the command even without a text window, because PasteSelection then leaves
  // it to the canvas. Plain text needs a current text window to go into.
  cmd->Enable(nodes || text || clipboard.IsFormatAvailable(CF_DIB));
}

}  // namespace kesto
