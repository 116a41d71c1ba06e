// The scene tree: the roots, the items of the scene records, the pick of the active scene, stepping
// and deletion.

#include "document/AllScenesView.h"

#include <mutex>
#include <vector>

#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Image 0 marks a scene whose graph is persistent; 1 covers the others, including a missing record
// or graph.
int32_t SceneItemImage(const CSceneElements* record) {
  const CSceneGraph* graph = record ? record->GetSceneGraph() : nullptr;
  return graph && graph->IsPersistent() ? 0 : 1;
}

CSceneElements* SceneItemRecord(const SceneTreeItem* item) {
  return item ? static_cast<CSceneElements*>(item->data) : nullptr;
}

}  // namespace

// A null host is replaced by the m_noHost member, so m_host can be called without a test.
CAllScenesView::CAllScenesView(CTimelineDoc* doc, IAllScenesHost* host)
    : m_doc(doc), m_host(host ? host : &m_noHost) {}

CAllScenesView::~CAllScenesView() = default;

// Without a document of its own the view follows whichever scene document is active, so the answer
// can change between calls.
CTimelineDoc* CAllScenesView::Document() const { return m_doc ? m_doc : CTimelineDoc::GetActiveSceneDoc(); }

CFrameBuffer* CAllScenesView::Channel() const {
  CTimelineDoc* doc = Document();
  return doc ? doc->GetCurrentChannel() : nullptr;
}

void CAllScenesView::Changed() { m_host->TreeChanged(); }

// Writes to the previously selected item, so that item must still exist: clear the selection
// before destroying the row it points to.
void CAllScenesView::SetSelected(SceneTreeItem* item) {
  if (m_selected) m_selected->selected = false;
  m_selected = item;
  if (m_selected) m_selected->selected = true;
}

void CAllScenesView::OnInitialUpdate() {
  RebuildTree();
  if (m_canvas && !m_canvas->children.empty()) {
    // The first canvas scene is selected as the user would pick it.
    OnSelect(m_canvas->children.front().get());
  }
  Changed();
}

// The roots are made once and kept; RebuildTree only replaces their children, so m_canvas and
// m_output stay valid.
void CAllScenesView::EnsureRoots() {
  if (!m_canvas) {
    auto root = std::make_unique<SceneTreeItem>();
    root->text = kCanvasRoot;
    root->image = 1;
    m_canvas = m_root.Append(std::move(root), 0);
  }
  if (!m_output) {
    auto root = std::make_unique<SceneTreeItem>();
    root->text = kOutputRoot;
    root->image = 1;
    m_output = m_root.Append(std::move(root));
  }
}

void CAllScenesView::InsertScenes(CFrameBuffer& channel, bool outputSide, CSceneElements* active) {
  std::vector<CSceneElements*> scenes;
  channel.ListScenes(&scenes, outputSide);
  SceneTreeItem* root = outputSide ? m_output : m_canvas;
  for (CSceneElements* record : scenes) {
    auto item = std::make_unique<SceneTreeItem>();
    item->text = record->GetTitle();
    item->data = record;
    item->image = SceneItemImage(record);
    item->bold = !outputSide && record == active;
    root->Append(std::move(item));
  }
}

// Refills both sides from the channel, then selects the active scene of the side now in use. While
// m_updating is set the rows stay and only the root bolding is refreshed, so a nested notification
// cannot destroy items a caller still holds. Without a channel nothing changes.
void CAllScenesView::RebuildTree() {
  CTimelineDoc* doc = Document();
  CFrameBuffer* channel = doc ? doc->GetCurrentChannel() : nullptr;
  if (!channel) return;
  EnsureRoots();
  const bool outputActive = channel->IsOutputSwapped();
  if (!m_updating) {
    // The selected scene row is about to be destroyed, so the pointer is dropped first; a selected
    // root survives.
    if (m_selected && m_selected != m_canvas && m_selected != m_output) SetSelected(nullptr);
    m_canvas->children.clear();
    m_output->children.clear();
    CSceneManager* canvasSide = channel->GetCanvasSceneManager();
    CSceneManager* outputSide = channel->GetOutputSceneManager();
    CSceneElements* canvasActive = canvasSide ? canvasSide->GetActiveScene() : nullptr;
    InsertScenes(*channel, false, canvasActive);
    InsertScenes(*channel, true, nullptr);
    CSceneManager* side = outputActive ? outputSide : canvasSide;
    CSceneElements* active = side ? side->GetActiveScene() : nullptr;
    m_updating = true;
    if (active) {
      if (SceneTreeItem* item = FindItemBySerial(active->GetSerial())) {
        SetSelected(item);
        if (item->parent) item->parent->expanded = true;
      }
    }
    m_updating = false;
  }
  m_output->bold = outputActive;
  m_canvas->bold = !outputActive;
  Changed();
}

// Searches in the order canvas root, canvas scenes, output root, output scenes. With duplicate
// titles the first match wins, so a canvas scene hides an output scene of the same title.
SceneTreeItem* CAllScenesView::FindRootOrSceneItem(const std::string& text) {
  if (text == kCanvasRoot) return m_canvas;
  if (m_canvas)
    for (auto& child : m_canvas->children)
      if (child->text == text) return child.get();
  if (text == kOutputRoot) return m_output;
  if (m_output)
    for (auto& child : m_output->children)
      if (child->text == text) return child.get();
  return nullptr;
}

void CAllScenesView::DeleteSceneItems(const std::string& rootText) {
  if (m_updating) return;
  SceneTreeItem* root = rootText == kCanvasRoot ? m_canvas : rootText == kOutputRoot ? m_output : nullptr;
  if (!root) return;
  m_updating = true;
  if (m_selected && m_selected->parent == root) SetSelected(nullptr);
  root->children.clear();
  m_updating = false;
  Changed();
}

SceneTreeItem* CAllScenesView::FindItemForScene(const CSceneElements* record) {
  if (!record) return nullptr;
  for (SceneTreeItem* root : {m_canvas, m_output}) {
    if (!root) continue;
    for (auto& child : root->children)
      if (child->data == record) return child.get();
  }
  return nullptr;
}

SceneTreeItem* CAllScenesView::FindItemBySerial(int32_t serial) {
  if (serial < 0) return nullptr;
  for (SceneTreeItem* root : {m_canvas, m_output}) {
    if (!root) continue;
    for (auto& child : root->children)
      if (SceneItemRecord(child.get()) && SceneItemRecord(child.get())->GetSerial() == serial) return child.get();
  }
  return nullptr;
}

// Moves the highlight only; unlike OnSelect it neither activates the scene nor switches the
// channel's side.
void CAllScenesView::SelectScene(CSceneElements* record) {
  SceneTreeItem* item = FindItemForScene(record);
  if (!item) return;
  m_updating = true;
  SetSelected(item);
  m_updating = false;
  Changed();
}

CSceneElements* CAllScenesView::GetSelectedScene() const { return SceneItemRecord(m_selected); }

bool CAllScenesView::IsOutputRootSelected() const { return m_selected && m_selected == m_output; }

void CAllScenesView::RefreshSceneImage(CSceneElements* record) {
  if (SceneTreeItem* item = FindItemForScene(record)) {
    item->image = SceneItemImage(record);
    Changed();
  }
}

void CAllScenesView::SetSceneName(CSceneElements* record) {
  if (SceneTreeItem* item = FindItemForScene(record)) {
    item->text = record->GetSceneName();
    Changed();
  }
}

// Returns 0 for either root, the index among its siblings for a scene, and -1 for null or an item
// under neither root; isOutput tells the two sides apart.
int32_t CAllScenesView::GetItemSide(const SceneTreeItem* item, bool* isOutput) const {
  if (isOutput) *isOutput = false;
  if (!item) return -1;
  if (item == m_canvas) return 0;
  if (item == m_output) {
    if (isOutput) *isOutput = true;
    return 0;
  }
  if (!item->parent || (item->parent != m_canvas && item->parent != m_output)) return -1;
  if (isOutput) *isOutput = item->parent == m_output;
  return item->parent->IndexOf(item);
}

// Picking a root only switches the channel's side; picking a scene also activates its record
// through the document. m_updating is raised around that activation, because notifications
// arriving during it could otherwise re-enter here or rebuild the tree and destroy the item.
void CAllScenesView::OnSelect(SceneTreeItem* item) {
  if (m_updating) return;
  CTimelineDoc* doc = Document();
  CFrameBuffer* channel = doc ? doc->GetCurrentChannel() : nullptr;
  if (!item || !channel) return;
  SetSelected(item);
  const bool underOutput = item == m_output || item->parent == m_output;
  channel->SetOutputSwapped(underOutput);
  CSceneElements* record = SceneItemRecord(item);
  if (!record) {
    Changed();
    return;
  }
  m_updating = true;
  CSceneManager* owner = CSceneManager::FromOwner(record->GetOwner());
  if (owner && !owner->IsOutputSide()) {
    item->bold = true;
    // The manager's active scene is found again by its title (the active scene has not changed yet).
    if (CSceneElements* active = owner->GetActiveScene())
      if (SceneTreeItem* old = FindRootOrSceneItem(active->GetTitle())) old->bold = false;
  }
  // The true and false calls form a pair around the activation; an early return between them would
  // leave the scene windows hidden.
  m_host->HideSceneWindows(true);
  doc->ActivateSceneRecord(record, true);
  m_host->HideSceneWindows(false);
  m_host->ActivateCanvas();
  m_updating = false;
  Changed();
}

// The keyboard path: activates the record directly in the side's manager and then the tree, where
// OnSelect goes through the document and activates the canvas. A null or root item is ignored.
void CAllScenesView::StepTo(SceneTreeItem* item) {
  CSceneElements* record = SceneItemRecord(item);
  CFrameBuffer* channel = Channel();
  if (!record || !channel) return;
  CSceneManager* side =
      channel->IsOutputSwapped() ? channel->GetOutputSceneManager() : channel->GetCanvasSceneManager();
  SetSelected(item);
  if (side) side->ActivateScene(record);
  m_host->ActivateTree();
  Changed();
}

bool CAllScenesView::OnKeyDown(int32_t key) {
  switch (key) {
    case KeyUp: {
      if (!SceneItemRecord(m_selected)) return true;
      SceneTreeItem* prev = m_selected->PrevSibling();
      // Up on the first scene wraps to the last one under the same root.
      if (!prev) prev = m_selected->parent->children.back().get();
      StepTo(prev);
      return true;
    }
    case KeyDown: {
      if (!SceneItemRecord(m_selected)) return true;
      SceneTreeItem* next = m_selected->NextSibling();
      if (!next) {
        CFrameBuffer* channel = Channel();
        // Down on the last scene wraps to the first one of the side the channel is switched to.
        SceneTreeItem* root = channel && channel->IsOutputSwapped() ? m_output : m_canvas;
        next = root && !root->children.empty() ? root->children.front().get() : nullptr;
      }
      StepTo(next);
      return true;
    }
    case KeyDelete: DeleteSelectedScene(); return true;
    default: return false;
  }
}

// A canvas scene is removed and deleted here; an output scene is only asked to leave, and the play
// thread does the rest. The selection moves first, to the next sibling, else the previous one,
// else the output root, so that m_selected does not point to a destroyed item.
void CAllScenesView::DeleteSelectedScene() {
  CSceneElements* record = SceneItemRecord(m_selected);
  CFrameBuffer* channel = Channel();
  if (!record || !channel) return;
  SceneTreeItem* item = m_selected;
  const bool output = item->parent == m_output;
  // The canvas keeps at least one scene.
  if (!output && m_canvas->children.size() <= 1) return;
  SceneTreeItem* next = item->NextSibling();
  if (!next) next = item->PrevSibling();
  if (!next) next = m_output;
  SetSelected(next);
  if (output) {
    // The play thread takes the scene off; the item stays until the next rebuild.
    record->SetState(0, true);  // request 0: off the output
    if (CSceneManager* side = channel->GetOutputSceneManager()) {
      side->SetNoPromptStart(true);
      side->StartPlayThread();
    }
    Changed();
    return;
  }
  CSceneManager* side = channel->GetCanvasSceneManager();
  if (!side) return;
  CTimelineDoc* doc = Document();
  // Remembered before the notification and the removal, which may change the document's active
  // scene.
  const bool wasShown = doc && doc->GetActiveScene() == record;
  if (wasShown) {
    // The views let go of the scene's nodes before the scene goes.
    m_updating = true;
    doc->NotifyViews(this, 0x10011, record);
    m_updating = false;
  }
  side->RemoveScene(record);
  // The row goes before the record, as its data still points there; item is dangling from here on.
  item->parent->Take(item).reset();
  delete record;
  // The document shows the scene that took the deleted one's place, never the deleted one.
  if (wasShown && doc) {
    m_updating = true;
    doc->ActivateSceneRecord(side->GetActiveScene(), false);
    m_updating = false;
  }
  Changed();
}

void CAllScenesView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  (void)object;
  // Only the low 16 bits name the hint: 0x10011 is handled as 0x0011.
  switch (hint & 0xFFFF) {
    case kHintBatchBegin: DeleteSceneItems(kCanvasRoot); break;
    case kHintBatchEnd:
    case kHintSceneTreeChanged: RebuildTree(); break;
    default: break;
  }
}

// Each open scene tree that has a row for the scene handles it like a user's pick; when no tree
// has one, the document activates the record directly.
void CTimelineDoc::SelectSceneInTree(CSceneElements* scene) {
  if (!scene) return;
  bool selected = false;
  // A copy: the selection handling may open or close views.
  std::vector<ITimelineView*> views;
  {
    std::lock_guard lock(m_viewLock);
    views = m_views;
  }
  for (ITimelineView* view : views) {
    // An earlier OnSelect may have closed this view, so HasView is asked before the pointer is
    // used.
    if (!HasView(view) || view->GetViewKind() != TimelineViewKind::AllScenes) continue;
    auto* tree = static_cast<CAllScenesView*>(view);
    if (SceneTreeItem* item = tree->FindItemForScene(scene)) {
      tree->OnSelect(item);
      selected = true;
    }
  }
  if (!selected) ActivateSceneRecord(scene, true);
}

}  // namespace kesto
