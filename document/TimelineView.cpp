// The timeline rows: building them from the scene, hints, selection, span drags and key commands.

#include "document/TimelineView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/ModKeyframeAttr.h"
#include "document/TimeSlider.h"
#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddKF.h"
#include "document/undo/UndoAdjustTL.h"
#include "document/undo/UndoDelKF.h"
#include "platform/Variant.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Keeps the timeline's rows in step with the scene and carries out the key and span commands on
// them. Hints arrive in OnUpdate, which adds, drops or renames rows and lays them out again; edits
// made here go to the node first and then out through Notify. Commands act on m_current and
// m_selectedKey, which SelectKeyNearClick sets together. Rows own their boxes, so m_current has to
// be cleared before the box it points at is erased.
constexpr int32_t kLastParam = 47;

// The scene's clipboard record has no room for key values: copied values are kept here, beside it,
// for the scene graph and record they were copied with.
struct CopiedValues {
  // Both pointers serve only as an identity to compare with; they are not followed through this
  // record.
  const CSceneGraph* graph = nullptr;
  const SceneClipboardEntry* entry = nullptr;
  std::vector<std::pair<int32_t, double>> values;
};
CopiedValues g_copied;

// Null means that the stored values do not belong to this graph's present clipboard entry, and the
// paste of values must then not go ahead.
const std::vector<std::pair<int32_t, double>>* CopiedFor(const CSceneGraph* graph, const SceneClipboardEntry* entry) {
  return g_copied.graph == graph && g_copied.entry == entry ? &g_copied.values : nullptr;
}

// The range is tested before the primitive is asked, so -1 from a node row is turned down here.
bool Accepts(CNode* node, int32_t param) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && param >= 0 && param <= kLastParam && element->AcceptsParameter(param);
}

// A missing property counts as not animating, the same as a value of zero.
bool TemplateAnimates(CPrimitive* element) {
  Variant value;
  return element && element->GetProperty("_3D Template Animate Mode", &value, 0) && value.I4() != 0;
}

// A node without a primitive counts as not deletable, like cameras and lights.
bool UserDeletable(CPrimitive* element) {
  return element && element->GetKind() != KindCamera && element->GetKind() != KindLight;
}

std::string ParamText(int32_t param) {
  // The bound is tested before the name lookup; a parameter within range but without a name gets
  // the same numbered text.
  if (param > kLastParam) return "Attribute " + std::to_string(param);
  const char* name = AnimParamName(param);
  return name ? name : "Attribute " + std::to_string(param);
}

}  // namespace

// The copy has to come first, because GetClipboard must return the new entry for the value to be
// paired with it.
void CopyKeyValueToClipboard(CSceneGraph* graph, int32_t param, double value) {
  if (!graph) return;
  graph->CopyKeyToClipboard(nullptr, 0);
  SceneClipboardEntry* entry = nullptr;
  graph->GetClipboard(&entry);
  g_copied = {graph, entry, {{param, value}}};
}

// Decides whether a track deserves a row when a node is added. A lone key at 0 is a constant,
// while a lone key at 12 counts. Keys at 0 and 30 with equal values do not count, but keys at 5
// and 30 do. From three keys on, values are not compared.
bool TrackAnimates(const CKeyTrack& track) {
  if (track.param == AoE) return true;
  if (track.keys.empty()) return false;
  if (track.keys.size() == 1) return track.keys.begin()->first != 0;
  if (track.keys.size() == 2) {
    auto first = track.keys.begin(), second = std::next(first);
    return !(first->first == 0 && first->second.value == second->second.value);
  }
  return true;
}

CTimelineView::CTimelineView(CTimelineDoc* doc, CTimelineFrame* frame) : m_doc(doc), m_frame(frame) {
  if (m_frame) m_frame->SetView(this);
}

CTimelineView::~CTimelineView() {
  // The frame is only cleared while it still points here, so a view registered later is left in
  // place.
  if (m_frame && m_frame->GetView() == this) m_frame->SetView(nullptr);
}

CSceneGraph* CTimelineView::Graph() const { return m_doc ? m_doc->GetSceneGraph() : nullptr; }

// Having no scene graph counts as live, which makes AddNodeRow refuse to add rows.
bool CTimelineView::IsLive() const {
  CSceneGraph* graph = Graph();
  return !graph || graph->IsOutputLive();
}

std::string CTimelineView::ActiveName() const {
  CSceneGraph* graph = Graph();
  return graph ? graph->CopyActiveTransitionName() : std::string();
}

// The low 16 bits of a hint hold its code and the high 16 an argument: parameter 7 is sent as 7 *
// 65536 plus the code and read back with hint >> 16.
void CTimelineView::Notify(uint32_t hint, void* object) {
  if (m_doc) m_doc->NotifyViews(this, hint, object);
  // The document does not send a view its own hints: a key change finds (or makes) its row here.
  if ((hint & 0xFFFF) == kHintNodeParam && object && (hint >> 16) != 48)
    FindRow(static_cast<CNode*>(object), int32_t(hint >> 16), true);
}

// The pointer goes into m_rows itself, so do not hold it across a call that may add or remove
// rows.
CTimelineView::Row* CTimelineView::FindNodeRow(const CNode* node) {
  for (Row& row : m_rows)
    if (row.box->GetNode() == node) return &row;
  return nullptr;
}

// The node must not be null when param is -1, since its name becomes the text.
std::unique_ptr<CTimelineItem> CTimelineView::MakeBox(CNode* node, int32_t param) {
  auto box = std::make_unique<CTimelineItem>(node, param, m_frame);
  box->SetText(param < 0 ? node->GetName() : ParamText(param));
  return box;
}

void CTimelineView::OnInitialUpdate() {
  CSceneGraph* graph = Graph();
  if (!graph) return;
  // Only top-level nodes are passed on, because AddNodeRow walks down to the children itself.
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
    if (!node->GetParent()) AddNodeRow(node);
  LayoutRows();
}

// Adds rows for a node and its descendants. A null result does not mean that nothing was added:
// children are handled first and may have rows although this node has no part in the active
// transition.
CTimelineItem* CTimelineView::AddNodeRow(CNode* node) {
  CSceneGraph* graph = Graph();
  if (!node || !graph || node->GetScene() != graph || IsLive()) return nullptr;
  CNode* parent = node->GetParent();
  // A child of a type 24 element gets a row only while that element's template animate mode is on.
  if (parent && parent->GetPrimitive() && parent->GetPrimitive()->GetType() == 24 &&
      !TemplateAnimates(parent->GetPrimitive()))
    return nullptr;
  CPrimitive* element = node->GetPrimitive();
  const bool animatedTemplate = element && element->GetType() == 24 && TemplateAnimates(element);
  // An animating template stands for its contents with one row, so the walk stops there.
  if (!animatedTemplate)
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) AddNodeRow(child);
  if (!node->HasTransition(ActiveName())) return nullptr;
  // Once this node qualifies for a row, children that are cameras, lights or lack a primitive give
  // up the rows the walk above may have given them.
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
    if (!UserDeletable(child->GetPrimitive())) RemoveNodeRows(child);
  // Tested after the children, so a repeated call still fills in missing child rows without
  // doubling this one.
  if (Row* existing = FindNodeRow(node)) return existing->box.get();
  // The row goes after the row of the next top-level node in priority order that has one, so rows run
  // in reverse priority order also when nodes arrive out of order; first when there is none.
  size_t at = 0;
  // With nodes A, B, C in priority order and rows C, A present, adding B finds C at index 0 and
  // inserts at 1, giving C, B, A.
  for (CNode* next = graph->GetNextNode(node); next; next = graph->GetNextNode(next)) {
    if (next->GetParent()) continue;
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.box->GetNode() == next; });
    if (it != m_rows.end()) {
      at = size_t(it - m_rows.begin()) + 1;
      break;
    }
  }
  Row row;
  row.box = MakeBox(node, -1);
  // Taken before the row is moved into the list. The box lives on the heap, so its address
  // survives the move and later shifts of the rows.
  CTimelineItem* box = row.box.get();
  m_rows.insert(m_rows.begin() + ptrdiff_t(at), std::move(row));
  // The node row must already be in the list here, because AddParameterRow looks it up there.
  if (CNodeAnimation* anim = node->GetActiveAnimation())
    for (const auto& [param, track] : anim->Tracks())
      if (TrackAnimates(*track)) AddParameterRow(node, param);
  box->SetSelected(m_doc && m_doc->IsNodeSelected(node, nullptr));
  return box;
}

// Parameter rows stay sorted by id without duplicates: adding 5 to rows 2 and 7 lands before 7,
// and adding 7 again returns the existing box.
CTimelineItem* CTimelineView::AddParameterRow(CNode* node, int32_t param) {
  Row* row = FindNodeRow(node);
  if (!row || !Accepts(node, param)) return nullptr;
  auto it = std::find_if(row->params.begin(), row->params.end(),
                         [&](const auto& b) { return b->GetParam() >= param; });
  if (it != row->params.end() && (*it)->GetParam() == param) return it->get();
  return row->params.insert(it, MakeBox(node, param))->get();
}

// Looks up a box and can make one on demand. With create set, a parameter the node accepts also
// gets a track if it has none, so this can change the animation and not just the rows.
CTimelineItem* CTimelineView::FindRow(CNode* node, int32_t param, bool create) {
  Row* row = FindNodeRow(node);
  if (!row) return nullptr;
  if (param == -1) return row->box.get();
  CTimelineItem* found = nullptr;
  // Rows of parameters whose track has gone since are cleared on the way; a match is kept.
  for (auto it = row->params.begin(); it != row->params.end();) {
    if ((*it)->GetParam() == param) {
      found = it->get();
      ++it;
    } else if (!(*it)->GetTrack()) {
      // The box is about to be destroyed, and later commands would follow m_current into freed
      // memory.
      if (m_current == it->get()) m_current = nullptr;
      it = row->params.erase(it);
    } else {
      ++it;
    }
  }
  if (found || !create || !Accepts(node, param)) return found;
  CNodeAnimation* anim = node->GetActiveAnimation();
  if (!anim) return nullptr;
  anim->FindOrCreateTrack(param);
  found = AddParameterRow(node, param);
  LayoutRows();
  return found;
}

// Removes the rows of the whole branch. The node's own row is looked up only after the children
// are done, since each erase would make an earlier iterator invalid.
void CTimelineView::RemoveNodeRows(CNode* node) {
  if (!node) return;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) RemoveNodeRows(child);
  auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.box->GetNode() == node; });
  if (it == m_rows.end()) return;
  if (m_current == it->box.get()) m_current = nullptr;
  for (auto& p : it->params)
    if (m_current == p.get()) m_current = nullptr;
  m_rows.erase(it);
}

void CTimelineView::RemoveAllRows() {
  // While this flag is set LayoutRows returns at once, so nothing lays out rows that are being
  // destroyed.
  m_rebuilding = true;
  m_current = nullptr;
  m_rows.clear();
  m_rebuilding = false;
}

void CTimelineView::Rebuild() {
  CSceneGraph* graph = Graph();
  if (!graph) return;
  // Every node in priority order; AddNodeRow keeps those animated in the active transition.
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    CNode* top = node;
    while (top->GetParent()) top = top->GetParent();
    // A top node without a row of its own is tried again for each descendant. That adds no
    // duplicates, because AddNodeRow returns rows that exist.
    if (!FindNodeRow(top)) AddNodeRow(top);
  }
  LayoutRows();
  if (m_frame && m_frame->Ruler().IsZoomToLength()) m_frame->Ruler().ZoomToLength();
}

// An unknown node changes no state, but the rows are laid out either way.
void CTimelineView::SetExpanded(CNode* node, bool expanded) {
  if (Row* row = FindNodeRow(node)) row->expanded = expanded;
  LayoutRows();
}

void CTimelineView::SetViewport(int32_t height, int32_t scrollY) {
  m_viewHeight = height;
  m_scrollY = std::max(scrollY, 0);
  LayoutRows();
}

// Places one box, or just hides it. A hidden box keeps its old rectangle, so visibility has to be
// tested before Rect() is used.
void CTimelineView::LayoutRow(CTimelineItem* box, int32_t y, bool shown) {
  if (!shown || !m_frame || !box->GetNode()) {
    box->SetVisible(false);
    return;
  }
  CNode* node = box->GetNode();
  int32_t left = m_frame->FrameToX(node->GetInFrame());
  int32_t right = m_frame->FrameToX(node->GetOutFrame());
  const int32_t min = m_frame->Ruler().GetRangeMin();
  // A span that starts before the ruler's range shows from the ruler's left end.
  if (left < 0 && right > 0) left = std::max(m_frame->FrameToX(min), 0);
  const bool parameter = !box->IsNodeRow();
  // Parameter rows are inset within the row: at y = 40 the box starts at 43 and is 4 lower in
  // height than a node row. The width is kept from going negative.
  box->SetRect({left, y + (parameter ? 3 : 0), std::max(right - left, 0), kRowHeight - (parameter ? 4 : 0)});
  // After the adjustment above, left stays negative only when the span's end is not to the right
  // of 0 either, so nothing of it would show.
  box->SetVisible(left >= 0);
}

// Walks down from the scroll offset, giving each row its y. Rows that are partly in view count as
// shown.
void CTimelineView::LayoutRows() {
  if (m_rebuilding) return;
  int32_t y = -m_scrollY;
  for (Row& row : m_rows) {
    const bool inView = y + kRowHeight > 0 && y < m_viewHeight;
    LayoutRow(row.box.get(), y, inView);
    y += kRowHeight;
    for (auto& p : row.params) {
      const bool shown = row.expanded && y + kRowHeight > 0 && y < m_viewHeight;
      // Collapsed rows are still passed on, so that they are marked hidden, but they take up no
      // height.
      LayoutRow(p.get(), y, shown);
      if (row.expanded) y += kRowHeight;
    }
  }
}

// Lists the boxes from top to bottom, each node row followed by its parameters. The pointers hold
// only until rows are removed.
std::vector<CTimelineItem*> CTimelineView::AllBoxes() const {
  std::vector<CTimelineItem*> out;
  for (const Row& row : m_rows) {
    out.push_back(row.box.get());
    for (const auto& p : row.params) out.push_back(p.get());
  }
  return out;
}

CTimelineItem* CTimelineView::BoxAt(int32_t x, int32_t y) const {
  for (CTimelineItem* box : AllBoxes()) {
    const TimelineRect& r = box->Rect();
    // Right and bottom edges are exclusive, so two boxes that touch do not both claim the shared
    // edge.
    if (box->IsVisible() && x >= r.x && x < r.Right() && y >= r.y && y < r.y + r.height) return box;
  }
  return nullptr;
}

void CTimelineView::RefreshMarks() {
  // The conditional yields a temporary vector, which the reference keeps alive until the method
  // returns.
  const auto& params = m_doc ? m_doc->GetGraphParams() : std::vector<uint32_t>();
  for (CTimelineItem* box : AllBoxes()) {
    CNode* node = box->GetNode();
    bool marked = node && m_doc && m_doc->IsNodeSelected(node, nullptr);
    // A parameter row needs both: its node selected and its own id among the graphed parameters.
    if (marked && !box->IsNodeRow())
      marked = std::find(params.begin(), params.end(), uint32_t(box->GetParam())) != params.end();
    box->SetSelected(marked);
  }
  if (m_frame && m_frame->Host()) m_frame->Host()->Repaint();
}

// Applies a change made elsewhere. The hint splits as in Notify, and the object is read as a node
// only by the codes that use it.
void CTimelineView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  const uint32_t code = hint & 0xFFFF, arg = hint >> 16;
  CNode* node = static_cast<CNode*>(object);
  const bool wasNotify = m_notify;
  // Code 0 leaves the flag as it was; other codes drop it during the work and set it to true at
  // the end, whatever it was before.
  if (code != 0) m_notify = false;
  try {
    switch (code) {
    case 1: RefreshMarks(); break;
    case 2:
      RefreshMarks();
      if (node) FindRow(node, int32_t(arg), true);
      break;
    case 3: LayoutRows(); break;
    case 4:
      AddNodeRow(node);
      LayoutRows();
      // A new node can lengthen the timeline, so a ruler set to show the full length must be
      // fitted again.
      if (m_frame && m_frame->Ruler().IsZoomToLength()) m_frame->Ruler().ZoomToLength();
      RefreshMarks();
      break;
    case 5:
      RemoveNodeRows(node);
      LayoutRows();
      RefreshMarks();
      break;
    case 6:
      if (m_frame) m_frame->OnFrameChange(true, int32_t(arg));
      break;
    case 11:
      if (node && arg != 48) FindRow(node, int32_t(arg), true);
      break;
    case 13:
      if (Row* row = node ? FindNodeRow(node) : nullptr) row->box->SetText(node->GetName());
      break;
    case 17: RemoveAllRows(); break;
    case 18:
      // Only argument 1 fills in rows; for other values just the tab list is made again.
      if (arg == 1) Rebuild();
      if (m_frame) m_frame->Bar().RecreateTabList(nullptr);
      break;
    case 19:
      if (node) {
        // Climbs to the nearest ancestor that has a row, or to the root, so that the whole branch
        // is rebuilt and not just the changed node. The new rows do not inherit the expanded
        // state.
        CNode* top = node;
        while (top->GetParent() && !FindNodeRow(top)) top = top->GetParent();
        RemoveNodeRows(top);
        AddNodeRow(top);
        LayoutRows();
        RefreshMarks();
      }
      break;
    case 20:
      // Drops a single parameter row; the node row and its other parameters stay.
      if (Row* row = node && arg != 48 ? FindNodeRow(node) : nullptr) {
        auto it = std::find_if(row->params.begin(), row->params.end(),
                               [&](const auto& b) { return b->GetParam() == int32_t(arg); });
        if (it != row->params.end()) {
          if (m_current == it->get()) m_current = nullptr;
          row->params.erase(it);
        }
        LayoutRows();
      }
      break;
    case 22:
      // Clearing comes first because Rebuild skips top nodes that already have a row and would
      // leave stale ones.
      RemoveAllRows();
      Rebuild();
      if (m_frame) m_frame->Bar().RecreateTabList(nullptr);
      break;
    case 23:
      if (m_frame) m_frame->Bar().RecreateTabList(nullptr);
      break;
    default: break;
    }
  } catch (...) {
    // If an exception left the flag set, LayoutRows would do nothing from then on. The repaint
    // below still runs.
    m_rebuilding = false;
  }
  m_notify = code != 0 ? true : wasNotify;
  if (m_frame && m_frame->Host()) m_frame->Host()->Repaint();
}

// Tells the other views what was picked: the node for a node row, or the parameter packed into the
// hint's high half. A parameter without a track sends nothing. The marks are refreshed here
// because the document does not return a view's own hints.
void CTimelineView::OnSelectTimebox(CTimelineItem* item) {
  if (!item || !item->GetNode()) return;
  m_current = item;
  if (item->IsNodeRow())
    Notify(kHintSelectNode, item->GetNode());
  else if (item->GetTrack())
    Notify(uint32_t(item->GetParam()) * 65536u + kHintGraphParam, item->GetNode());
  RefreshMarks();
}

// Finishes a span drag. The dragged node has already been changed by EndSpanDrag, so only the
// other selected, visible node rows get the same shifts; zero shifts mean a plain click, which
// just makes the box current.
void CTimelineView::OnTimeboxClick(CTimelineItem* item) {
  if (!item || !item->GetNode()) return;
  m_current = item;
  const int32_t start = item->GetStartShift(), end = item->GetEndShift();
  if (start == 0 && end == 0) return;
  CNode* dragged = item->GetNode();
  auto* event = new CUndoAdjustTL(dragged);
  event->SetShifts(start, end);
  event->AddNode(dragged);
  for (const Row& row : m_rows) {
    CTimelineItem* box = row.box.get();
    CNode* node = box->GetNode();
    if (box == item || !node || node == dragged || !box->IsSelected() || !box->IsVisible()) continue;
    if (box->Rect().x > kFarRight || box->Rect().Right() > kFarRight) continue;
    // Read before SetInFrame, which carries the end along. With shifts 5 and -5, a node at 20..60
    // gets start 25 and end 60 - 5 + 5 = 60, so only its start moves.
    const int32_t out = node->GetOutFrame();
    node->SetInFrame(node->GetInFrame() + start, true);
    node->SetOutFrame(out + end + start, false, true);
    event->AddNode(node);
  }
  // The undo list takes the record over; without a list it has to be freed here.
  if (m_doc && m_doc->GetUndoList())
    m_doc->GetUndoList()->Push(event);
  else
    delete event;
  LayoutRows();
  Notify(kHintTiming, dragged);
}

void CTimelineView::OnKeyChange(CTimelineItem* item) {
  if (!item || !item->GetNode()) return;
  m_current = item;
  LayoutRows();
  // A node row has param -1, which would spoil the packed hint, so it is sent as 0.
  Notify(uint32_t(std::max(item->GetParam(), 0)) * 65536u + kHintNodeParam, item->GetNode());
  RefreshMarks();
}

// Picks the key that the later commands act on and reports it in the status line.
void CTimelineView::SelectKeyNearClick(CTimelineItem* item, int32_t x) {
  m_current = item;
  if (!item || !item->GetNode() || !m_frame) return;
  CNode* node = item->GetNode();
  m_selectedKey = -1;
  const int32_t f = m_frame->XToFrame(x);
  const float rate = m_frame->GetFrameRate();
  // Nearest first, the later frame before the earlier: a click at frame 40 tries 40, 41, 39, 42,
  // 38, 43, 37.
  for (int32_t step : {0, 1, -1, 2, -2, 3, -3}) {
    const int32_t c = f + step;
    if (f < 0 || c < 0) continue;
    char text[256];
    double value = 0;
    if (!item->IsNodeRow() && node->GetKeyAt(item->GetParam(), c, &value, nullptr)) {
      std::snprintf(text, sizeof text, "Keyframe selected at %s for %s of %s (set to %-7.3f)",
                    ShortTimecode(c, rate).c_str(), item->GetText().c_str(), node->GetName().c_str(), value);
    } else if (item->IsNodeRow() && node->CountKeysAt(c) > 0) {
      std::snprintf(text, sizeof text, "Keyframe selected at %s for %s", ShortTimecode(c, rate).c_str(),
                    node->GetName().c_str());
    } else {
      // Each miss clears the status, so an old message does not remain when no key is found.
      m_frame->ShowStatus("");
      continue;
    }
    m_frame->ShowStatus(text);
    m_selectedKey = c;
    break;
  }
  // Passes on the result, or -1 for none; the box's MenuTexts reads it to decide which items are
  // enabled.
  item->SetGrabbedKeyFrame(m_selectedKey);
}

// Gathers the nodes in a list first, so that callers do not edit nodes in the middle of the
// document's own walk.
std::vector<CNode*> CTimelineView::SelectedNodes() const {
  std::vector<CNode*> out;
  if (!m_doc) return out;
  for (CNode* node = m_doc->NextSceneNode(nullptr, nullptr); node; node = m_doc->NextSceneNode(node, nullptr))
    out.push_back(node);
  return out;
}

// True means that the id is known, not that something changed; the handlers return quietly when
// there is no current box or key.
bool CTimelineView::OnCommand(uint32_t id) {
  switch (id) {
  case kDelete:
  case kDeleteKeys: OnDeleteKeys(); return true;
  case kCopy:
  case kCopyKeys: OnCopyKeys(); return true;
  case kCopyTimeline: OnCopyTimeline(); return true;
  case kAddKey: OnAddKeys(); return true;
  case kCopyNode: return true;
  case kModifyKeyframe: OnModifyKeyframe(); return true;
  case kPaste:
  case kEditPaste: OnPaste(); return true;
  case kAlignLeft:
  case kAlignRight:
  case kSameWidth: Align(id); return true;
  case kLinear:
  case kSpline:
  case kJump:
  case kEase:
    if (m_frame && m_frame->Host()) m_frame->Host()->ShowMessage("OnChangeInterpolation has been deprecated");
    return true;
  default: return false;
  }
}

// Opens the key dialog for the selected key and applies its result. A dialog that is not accepted
// leaves the node untouched.
void CTimelineView::OnModifyKeyframe() {
  CTimelineItem* box = m_current;
  if (!box || !box->GetNode() || m_selectedKey < 0) return;
  CNode* node = box->GetNode();
  const int32_t f = m_selectedKey;
  const float rate = m_frame ? m_frame->GetFrameRate() : 30.0f;
  if (!box->IsNodeRow()) {
    const int32_t param = box->GetParam();
    double value = 0;
    int32_t mode = -1, ease = 0;
    if (!node->GetKeyAt(param, f, &value, &mode)) return;
    node->GetKeyFrame(f, param, &ease, nullptr, nullptr);
    CModKeyframeAttr dialog(f, mode, true, param, value, ease);
    dialog.OnInitDialog(rate);
    if (!RunModKeyframeDialog(dialog)) return;
    ApplyKeyframeAttributes(m_doc, node, param, f, dialog);
  } else {
    int32_t mode = -1, ease = 0;
    // A node row may have many keys at this frame; the lowest parameter with a key supplies the
    // mode and ease the dialog starts with.
    for (int32_t param = 0; param <= kLastParam; ++param)
      if (node->GetKeyFrame(f, param, &ease, &mode, nullptr)) break;
    CModKeyframeAttr dialog(f, mode, false, 0, 0.0, ease);
    dialog.OnInitDialog(rate);
    if (!RunModKeyframeDialog(dialog)) return;
    ApplyKeyframeAttributes(m_doc, node, -1, f, dialog);
  }
  node->RebuildMotionPath();
  if (m_frame && m_frame->Host()) m_frame->Host()->Repaint();
}

// Deletes the selected keys, or, if there were none at that frame, offers to delete the node of a
// node row.
void CTimelineView::OnDeleteKeys() {
  CTimelineItem* box = m_current;
  if (!box || !box->GetNode() || m_selectedKey < 0) return;
  CNode* node = box->GetNode();
  std::vector<std::pair<int32_t, double>> deleted;
  if (box->DeleteKeysAt(m_selectedKey, deleted)) {
    auto* event = new CUndoDelKF(node, m_selectedKey);
    // The record is filled from what was really deleted, so undo does not bring back keys that
    // were never there.
    for (const auto& [param, value] : deleted) event->AddKey(param, value);
    node->RebuildMotionPath();
    if (m_doc && m_doc->GetUndoList()) m_doc->GetUndoList()->Push(event);
    else delete event;
    return;
  }
  // No key at the frame: the node itself, when it may be deleted.
  if (!box->IsNodeRow() || !UserDeletable(node->GetPrimitive()) || !m_frame || !m_frame->Host()) return;
  if (!m_frame->Host()->AskYesNo("Delete " + node->GetName() + "?", "Confirm delete?")) return;
  // The extra reference keeps the node valid through the row and scene removal below, which give
  // up theirs.
  node->AddRef();
  // Sent while the node is still in the scene, so that other views can let go of it first. The
  // document does not send the hint back here, hence the row removal that follows.
  Notify(kHintNodeDeleted, node);
  RemoveNodeRows(node);
  if (CSceneGraph* graph = Graph()) graph->RemoveNode(node, true, false);
  CNode::Release(node);
  LayoutRows();
}

void CTimelineView::OnCopyKeys() {
  CTimelineItem* box = m_current;
  CSceneGraph* graph = Graph();
  if (!box || !box->GetNode() || m_selectedKey < 0 || !graph || !m_frame) return;
  CNode* node = box->GetNode();
  const int32_t f = m_selectedKey;
  char text[256];
  // Only a single ordinary parameter takes this path; other rows go on to gather the keys of all
  // parameters at the frame.
  if (!box->IsNodeRow() && box->GetParam() != PlaybackEvent) {
    double value = 0;
    if (!node->GetKeyAt(box->GetParam(), f, &value, nullptr)) return;
    graph->CopyKeyToClipboard(nullptr, 0);
    SceneClipboardEntry* entry = nullptr;
    graph->GetClipboard(&entry);
    g_copied = {graph, entry, {{box->GetParam(), value}}};
    std::snprintf(text, sizeof text, "Copied keyframe value %-7.3f of %s", value, node->GetName().c_str());
    m_frame->ShowStatus(text);
    return;
  }
  std::vector<std::pair<int32_t, double>> pairs;
  std::vector<SceneClipboardEntry::KeyRef> refs;
  for (int32_t param = 0; param <= kLastParam; ++param) {
    double value = 0;
    if (param == PlaybackEvent || !node->GetKeyAt(param, f, &value, nullptr)) continue;
    pairs.emplace_back(param, value);
    // The scene's record gets only the parameter ids; the values go to g_copied below.
    refs.push_back({param, nullptr, 0});
  }
  // Leaves the clipboard as it was when there is nothing to copy.
  if (pairs.empty()) return;
  graph->CopyKeysToClipboard(refs);
  SceneClipboardEntry* entry = nullptr;
  graph->GetClipboard(&entry);
  g_copied = {graph, entry, pairs};
  std::snprintf(text, sizeof text, "%d keyframe attributes copied at %s", int(pairs.size()),
                ShortTimecode(f, m_frame->GetFrameRate()).c_str());
  m_frame->ShowStatus(text);
}

// Copies one track from a parameter row, or the whole active animation from a node row. Controls
// are refused in the second case.
void CTimelineView::OnCopyTimeline() {
  CTimelineItem* box = m_current;
  CSceneGraph* graph = Graph();
  if (!box || !box->GetNode() || !graph || !m_frame) return;
  CNode* node = box->GetNode();
  if (!box->IsNodeRow()) {
    const int32_t param = box->GetParam();
    if (param == PlaybackEvent || !Accepts(node, param) || !box->GetTrack()) return;
    if (graph->CopyTrackToClipboard(box->GetTrack()))
      m_frame->ShowStatus("Copied " + box->GetText() + " timeline of " + node->GetName());
    return;
  }
  CPrimitive* element = node->GetPrimitive();
  if (!element || element->GetKind() == KindControl || !node->GetActiveAnimation()) return;
  if (graph->CopyAnimationToClipboard(node->GetActiveAnimation()))
    m_frame->ShowStatus("Copied timeline of " + node->GetName());
}

void CTimelineView::OnAddKeys() {
  CTimelineItem* box = m_current;
  if (!box || !box->GetNode() || !m_frame) return;
  CNode* node = box->GetNode();
  const int32_t q = m_frame->GetCurrentFrame();
  // One loop serves both kinds of row: a parameter row narrows the range to its own id.
  const int32_t first = box->IsNodeRow() ? 0 : box->GetParam();
  const int32_t last = box->IsNodeRow() ? kLastParam : box->GetParam();
  // An existing key is left alone, and returning here avoids an undo record that holds no change.
  if (!box->IsNodeRow() && node->GetKeyAt(first, q, nullptr, nullptr)) return;
  auto* event = new CUndoAddKF(node, q);
  event->Do();
  CNodeAnimation* anim = node->GetActiveAnimation();
  for (int32_t param = first; param <= last; ++param) {
    if (!Accepts(node, param) || node->GetKeyAt(param, q, nullptr, nullptr)) continue;
    double value = 0;
    if (anim) {
      // A new key takes the value of the key before it, or 0 if there is none. Tracks use relative
      // frames: with a start of 30 and the current frame 50 the search runs from 20, and a key
      // found at 12 is read back at 42.
      const int32_t prev = anim->PrevKeyFrame(param, q - node->GetInFrame());
      if (prev >= 0) node->GetKeyAt(param, prev + node->GetInFrame(), &value, nullptr);
    }
    if (node->SetKey(param, q, value, -1, true)) {
      node->RebuildMotionPath();
      Notify(uint32_t(param) * 65536u + kHintNodeParam, node);
    }
  }
  event->SetParamRange(first, last);
  if (m_doc && m_doc->GetUndoList()) m_doc->GetUndoList()->Push(event);
  else delete event;
}

// Gives the menu text for what the clipboard holds and returns whether it can be pasted. A track
// with a parameter above kLastParam is named but stays disabled.
bool CTimelineView::OnUpdatePaste(std::string& text) const {
  text = "Paste";
  CSceneGraph* graph = Graph();
  SceneClipboardEntry* entry = nullptr;
  if (!graph || !graph->GetClipboard(&entry) || !entry) return false;
  switch (entry->kind) {
  case 0: text = "Paste Keyframe"; return true;
  case 1:
    text = "Paste " + std::to_string(entry->keys.size()) + " Attributes";
    return !entry->keys.empty();
  case 2:
    text = "Paste Timeline (" + (entry->track ? ParamText(entry->track->param) : std::string()) + ")";
    return entry->track && entry->track->param <= kLastParam;
  case 3: text = "Paste Timeline"; return true;
  default: return true;
  }
}

void CTimelineView::OnPaste() {
  CTimelineItem* box = m_current;
  CSceneGraph* graph = Graph();
  SceneClipboardEntry* entry = nullptr;
  if (!box || !box->GetNode() || !graph || !graph->GetClipboard(&entry) || !entry || !m_frame) return;
  CNode* node = box->GetNode();
  const int32_t q = m_frame->GetCurrentFrame();
  const float rate = m_frame->GetFrameRate();
  const auto* values = CopiedFor(graph, entry);
  char text[256];
  switch (entry->kind) {
  case 0:
    // A single value needs a parameter row as its target. It goes to that row's parameter, which
    // need not be the one it was copied from.
    if (box->IsNodeRow() || !values || values->empty()) return;
    if (box->SetKeyValueAtCurrentFrame(values->front().second)) {
      std::snprintf(text, sizeof text, "Pasted value %-7.3f to %s", values->front().second, node->GetName().c_str());
      m_frame->ShowStatus(text);
      Notify(uint32_t(box->GetParam()) * 65536u + kHintNodeParam, node);
    }
    break;
  case 1: {
    if (!values) return;
    for (const auto& [param, value] : *values) {
      if (!Accepts(node, param)) break;
      node->SetKey(param, q, value, -1, true);
      Notify(uint32_t(param) * 65536u + kHintNodeParam, node);
    }
    std::snprintf(text, sizeof text, "Pasted %d keyframe attributes at %s of %s", int(values->size()),
                  ShortTimecode(q, rate).c_str(), node->GetName().c_str());
    m_frame->ShowStatus(text);
    break;
  }
  case 2: {
    if (!entry->track || !Accepts(node, entry->track->param)) return;
    const int32_t param = entry->track->param;
    // Removing the old track first keeps its keys from mixing with the pasted ones.
    node->DeleteTrack(param);
    node->ImportTrack(*entry->track);
    // The track exists by now, so the lookup need not create one; it is only the row that may be
    // lacking.
    if (!FindRow(node, param, false)) AddParameterRow(node, param);
    LayoutRows();
    Notify(uint32_t(param) * 65536u + kHintNodeParam, node);
    m_frame->ShowStatus("Pasted " + ParamText(param) + " timeline to " + node->GetName());
    break;
  }
  case 3: PasteAnimation(entry->animation.get()); break;
  default: break;
  }
}

// The paste of a whole animation: the "Paste Attributes" dialog says where it starts on each selected
// node, whether each node keeps its own position and whether the ends are extended.
void CTimelineView::PasteAnimation(CNodeAnimation* animation) {
  if (!animation) return;
  AddTimelineOffset options;
  // Returns before any state is changed. Without a host the default options are used.
  if (m_frame && m_frame->Host() && !m_frame->Host()->AskPasteAttributes(&options)) return;
  m_notify = false;
  int32_t lastOut = 0;
  const std::vector<CNode*> selected = SelectedNodes();
  double source[3] = {};
  if (options.keepRelativePosition)
    for (int32_t p = 0; p < 3; ++p) {
      double v = 0;
      // Holds the pasted animation's first values of parameters 0 to 2, against which each node's
      // own position is measured.
      if (animation->GetKeyValue(p, 0, &v, nullptr)) source[p] = v;
    }
  int32_t running = 0;
  for (CNode* node : selected) {
    if (!FindNodeRow(node)) break;
    const int32_t start = options.maintainCurrentStart ? node->GetInFrame() : 0;
    double difference[3] = {};
    if (options.keepRelativePosition)
      for (int32_t p = 0; p < 3; ++p) {
        double own = 0;
        node->GetKeyAt(p, node->GetInFrame(), &own, nullptr);
        // Taken before SetAnimation replaces the node's keys. Own value 120 and source 100 give
        // 20, and adding that to the pasted 100 below leads back to 120.
        difference[p] = own - source[p];
      }
    std::unique_ptr<CNodeAnimation> previous = node->SetAnimation(animation, true);
    // The pasted animation can have other tracks, so the rows are made afresh instead of patched.
    RemoveNodeRows(node);
    AddNodeRow(node);
    // Without maintainCurrentStart the nodes are staggered: an offset of 10 starts them at 0, 10,
    // 20. Otherwise running stays 0 and each keeps its own start.
    node->SetInFrame(running + start, true);
    if (!options.maintainCurrentStart) running += int32_t(options.offset);
    // Ends up as the out frame of the last node pasted, which need not be the latest of them.
    lastOut = node->GetOutFrame();
    if (options.keepRelativePosition)
      for (int32_t p = 0; p < 3; ++p) {
        double pasted = 0;
        node->GetKeyAt(p, node->GetInFrame(), &pasted, nullptr);
        node->OffsetParameter(p, node->GetInFrame(), pasted + difference[p], true);
      }
  }
  if (options.extendEndTime)
    for (CNode* node : selected) node->SetOutFrame(lastOut, false, true);
  LayoutRows();
  if (CSceneGraph* graph = Graph()) {
    bool asked = false, extend = false;
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
      CPrimitive* element = node->GetPrimitive();
      if (!element || (element->GetKind() != KindCamera && element->GetKind() != KindLight)) continue;
      if (node->GetOutFrame() >= lastOut) continue;
      // The question comes up only when a camera or light ends too early, and one answer then
      // covers the rest.
      if (!asked) {
        asked = true;
        extend = m_frame && m_frame->Host() && m_frame->Host()->AskYesNo("Extend Camera and Lights?", "Paste Attributes");
      }
      if (extend) node->SetOutFrame(lastOut, true, true);
    }
  }
  m_notify = true;
  Notify(kHintTiming, nullptr);
}

// Lines the selected nodes up with the document's current node by start, by end, or by both.
void CTimelineView::Align(uint32_t id) {
  CNode* current = m_doc ? m_doc->GetCurrentNode() : nullptr;
  if (!current) return;
  for (CNode* node : SelectedNodes()) {
    if (id == kAlignLeft) {
      node->SetInFrame(current->GetInFrame(), true);
    } else if (id == kAlignRight) {
      if (node == current || !node->GetActiveAnimation()) continue;
      // Moves by the difference of the ends, so the length is kept: with the current node ending
      // at 90, a node at 20..70 starts at 40.
      node->SetInFrame(node->GetInFrame() + (current->GetOutFrame() - node->GetOutFrame()), true);
    } else {
      node->SetInFrame(current->GetInFrame(), true);
      // Set after the start, because SetInFrame carries the end along and would undo it in the
      // other order.
      node->SetOutFrame(current->GetOutFrame(), true, true);
    }
    node->RebuildMotionPath();
  }
  LayoutRows();
  Notify(kHintRefreshAll, nullptr);
}

void CTimelineView::OnKey(Key key, bool shift, bool ctrl) {
  if (key == Key::Tab) {
    if (m_frame) m_frame->Bar().SelectNextTab(shift);
    return;
  }
  // Left steps back and other keys step forward, by 10 frames with shift and 1 without.
  const int32_t d = (key == Key::Left ? -1 : 1) * (shift ? 10 : 1);
  if (ctrl)
    MoveSelectedTimelines(d);
  else
    MoveKeysAtCurrentFrame(d);
}

void CTimelineView::MoveSelectedTimelines(int32_t d) {
  // Tracks the earliest new start for the status text; -1 means that no node was selected, which
  // works because starts are held at 0 or above.
  int32_t smallest = -1;
  for (CNode* node : SelectedNodes()) {
    const int32_t in = std::max(0, node->GetInFrame() + d);
    node->SetInFrame(in, true);
    smallest = smallest < 0 ? in : std::min(smallest, in);
    Notify(kHintTiming, node);
  }
  if (smallest < 0 || !m_frame) return;
  char text[256];
  std::snprintf(text, sizeof text, "Selected timeline(s) moved %s %d frames to %s", d < 0 ? "left" : "right",
                std::abs(d), ShortTimecode(smallest, m_frame->GetFrameRate()).c_str());
  m_frame->ShowStatus(text);
}

// Moves the keys under the current frame by d frames on the selected nodes, and takes the current
// frame along.
void CTimelineView::MoveKeysAtCurrentFrame(int32_t d) {
  if (!m_frame) return;
  const int32_t b = m_frame->GetCurrentFrame(), c = b + d;
  if (c < 0) return;
  for (CNode* node : SelectedNodes()) {
    // Nodes that start or end at this frame are passed over, so the keys at the ends of a span
    // stay put.
    if (node->GetInFrame() == b || node->GetOutFrame() == b || node->CountKeysAt(b) == 0) continue;
    for (int32_t param = 0; param <= kLastParam; ++param) {
      double value = 0;
      if (!node->GetKeyAt(param, b, &value, nullptr)) continue;
      // The old key is deleted only once the new one is set, so a refused frame does not lose the
      // key.
      if (node->SetKey(param, c, value, -1, true)) node->DeleteKey(param, b);
      Notify(uint32_t(param) * 65536u + kHintNodeParam, node);
    }
    node->RebuildMotionPath();
  }
  // Following the keys lets the next key press pick up the same ones and move them on.
  m_frame->SetCurrentFrame(c, false);
  const float rate = m_frame->GetFrameRate();
  m_frame->ShowStatus("Keyframes of selected objects moved from " + ShortTimecode(b, rate) + " to " +
                      ShortTimecode(c, rate));
}

}  // namespace kesto
