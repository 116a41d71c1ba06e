/*
 * Ties the open scene's channels, views, selection, current style and undo list together. A change
 * enters as a hint through NotifyViews, which first updates the document's own state, then tells
 * the views, then refreshes the style and the font bar. Work on a scene goes from its record to
 * the channel that owns it and to the graph inside it; a null record stands for the current
 * channel's scene. Views are guarded by a lock, and hints count only on the UI thread. Closing
 * stops the threads that draw or play before it clears scenes.
 */
#include "document/TimelineDoc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "document/DocChannelHost.h"
#include "document/UndoSetBkg.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "elements/CustomPrimitive.h"
#include "elements/ITVElement.h"
#include "platform/InputState.h"
#include "platform/Logger.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/DefaultStyle.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Shared by all documents and atomic, so they can be read from any thread.
std::atomic<int32_t> g_liveDocuments{0};
// A default id means that no UI thread has been set yet.
std::atomic<std::thread::id> g_uiThread{};
std::atomic<CTimelineDoc*> g_activeDocument{nullptr};

// A hint carries two numbers: 0x10011 is code 0x11 with argument 1.
uint32_t Code(uint32_t hint) { return hint & 0xFFFF; }
uint32_t Argument(uint32_t hint) { return hint >> 16; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Life cycle

CTimelineDoc::CTimelineDoc(ITimelineDocHost* host) : m_host(host ? host : &m_noHost) {
  std::thread::id unset{};
  // Only the first document sets the UI thread, and only if SetUIThreadId hasn't done so; later
  // documents leave it alone.
  g_uiThread.compare_exchange_strong(unset, std::this_thread::get_id());
  m_undo = std::make_unique<CUndoList>(this);
  m_customObjects = std::make_unique<CCustomPrimitiveArray>();
  m_itvElements = std::make_unique<CITVElementList>();
  m_squeezeBack = m_host->MakeSqueezeBackMgr();
  // Must exist before the channel manager, which is handed its pointer.
  m_channelHost = std::make_unique<ChannelHost>(*this);
  m_channels = std::make_unique<CFrameBufferMgr>(m_channelHost.get(), m_host->GetBoardDiscoveryHost());
  m_channels->CreateObelChannel(0, nullptr, false);
  InitDefaultStyle(m_styleFont, m_styleEffects, m_host->GetCanvasHeight());
  m_versionText = m_host->GetVersion() + " (" + m_host->GetBuild() + ")";
  g_liveDocuments.fetch_add(1);
  CTimelineDoc* none = nullptr;
  // The document becomes the active one only while there is none, so a second document doesn't
  // displace the first.
  g_activeDocument.compare_exchange_strong(none, this);
}

CTimelineDoc::~CTimelineDoc() {
  g_liveDocuments.fetch_sub(1);
  // The channels call back while they go; no view may hear of it any more.
  {
    // With the list empty GetCanvas returns null and UpdateAllViews has nobody to call.
    std::lock_guard lock(m_viewLock);
    m_views.clear();
  }
  // A properties document still bound lets go here, so it never reaches a scene that is gone.
  if (ITimelineStyleView* style = std::exchange(m_styleView, nullptr)) style->DetachStyleSource();
  ReleaseBitmapFont();
  m_undo.reset();
  // Undo events going with the list still reach their document.
  CTimelineDoc* self = this;
  // Clears the global only if it names this document; another active document stays.
  g_activeDocument.compare_exchange_strong(self, nullptr);
  // The channel host is not reset here and goes with the members after this body, so the channels
  // can still call it while they are destroyed.
  m_channels.reset();
  m_squeezeBack.reset();
  m_toggleFile.reset();
  m_customObjects.reset();
  delete m_held2D;
  m_held2D = nullptr;
}

int32_t CTimelineDoc::GetLiveCount() { return g_liveDocuments.load(); }

CTimelineDoc* CTimelineDoc::GetActiveSceneDoc() { return g_activeDocument.load(); }

namespace {
std::atomic<int32_t> g_scenesBeingSaved{0};
}  // namespace

bool CTimelineDoc::IsAnySceneDocBeingSaved() { return g_scenesBeingSaved.load() > 0; }

// Lives as long as one save. It counts in this document and across all documents, and the
// destructor takes both back, also when the save leaves by an exception.
CTimelineDoc::SavingMark::SavingMark(CTimelineDoc& document) : m_document(document) {
  ++m_document.m_savesUnderWay;
  ++g_scenesBeingSaved;
}

CTimelineDoc::SavingMark::~SavingMark() {
  --g_scenesBeingSaved;
  --m_document.m_savesUnderWay;
}


void CTimelineDoc::SetUIThreadId(std::thread::id id) { g_uiThread.store(id); }

std::thread::id CTimelineDoc::GetUIThreadId() { return g_uiThread.load(); }

bool CTimelineDoc::IsUIThread() { return std::this_thread::get_id() == g_uiThread.load(); }

bool CTimelineDoc::OnNewDocument() {
  m_state = kDocIdle;
  // The count already includes this document, so more than one means another is open. The refusal
  // leaves the state at idle.
  if (GetLiveCount() > 1) {
    m_host->ShowMessage(kSceneAlreadyOpenText);
    return false;
  }
  m_pathName.clear();
  m_title = "Untitled";
  SetModifiedFlag(false);
  m_state = kDocNew;
  return true;
}

bool CTimelineDoc::OnOpenDocument(const std::string& path) { return OpenIntoScene(path, nullptr); }

void CTimelineDoc::ChannelClosing(CFrameBuffer* channel) {
  if (channel != nullptr) m_host->ChannelClosing(channel->GetNumber());
}

void CTimelineDoc::OnCloseDocument() {
  // Detached first, while the scenes it may refer to still exist.
  if (m_styleView) m_styleView->DetachStyleSource();
  const int32_t highest = m_channels->GetHighestChannelNumber();
  // A canvas preview or cue still running draws the canvas scene on its own thread, holding the view's
  // context: both end before the scenes go (a playlist's play of the canvas may still run at close).
  for (int32_t number = 0; number <= highest; ++number)
    if (CFrameBufferMgr::ChannelPtr channel = m_channels->GetChannel(number)) channel->StopWorkers();
  ITimelineCanvas* canvas = GetCanvas();
  // Comes after the workers have ended, because a running preview or cue holds this context.
  if (canvas) canvas->MakeContextCurrent(true);
  for (int32_t number = 0; number <= highest; ++number) {
    CFrameBufferMgr::ChannelPtr channel = m_channels->GetChannel(number);
    if (!channel) continue;
    if (CSceneManager* output = channel->GetOutputSceneManager()) {
      // The play thread stops before its scene is cleared, here and on the canvas side, so it
      // never plays a scene that is being taken down.
      output->StopPlayThread();
      output->ClearScene();
    }
    CSceneManager* canvasSide = channel->GetCanvasSceneManager();
    if (!canvasSide) continue;
    canvasSide->StopPlayThread();
    // Sent only for the channel on display. The canvas view is passed as the sender, so it is the
    // one view that doesn't get the hint.
    if (number == m_channels->GetCurrentChannelNumber()) NotifyViews(GetCanvasView(), kHintBatchBegin, nullptr);
    canvasSide->ClearScene();
  }
  m_channels->CloseAllChannels();
  // The keys are graphs that have just gone; a new graph at the same address would otherwise
  // inherit an old current node.
  m_currentNodes.clear();
  if (m_held2D) {
    // The context is given back below only if this call took it.
    const bool made = MakeCanvasCurrentIfNeeded();
    delete m_held2D;
    m_held2D = nullptr;
    ReleaseCanvasIf(made);
  }
  m_host->ReleaseHostContext();
  // From here on there is no undo list, which is why SetBackgroundOn tests for one.
  m_undo.reset();
  m_modified = false;
}

bool CTimelineDoc::CanCloseFrame(ITimelineFrame* frame) {
  // A scene frame stays open during playout; other frames decide for themselves.
  if (frame && frame->IsSceneFrame() && m_host->IsPlayoutMode()) return false;
  return frame ? frame->CanCloseByDefault() : true;
}

bool CTimelineDoc::OnCmdMsg(uint32_t id, int32_t code) {
  if (code != 0) return false;
  // Plug-ins get the command first and can replace even the built-in ones, since a true result
  // ends the handling here.
  if (ITimelineCanvas* canvas = GetCanvas(); canvas && canvas->OfferCommandToPlugins(id)) return true;
  switch (id) {
    case kCmdGlobalKeyframeToggle: ToggleGlobalKeyframes(); return true;
    case kCmdNextScene: OnNextScene(); return true;
    case kCmdPreviousScene: OnPreviousScene(); return true;
    case kCmdToggleSceneSide: OnToggleSceneSide(); return true;
    case kCmdSaveKeyframeFile: OnSaveKeyframeFile(); return true;
    case kCmdLoadKeyframeFile: OnLoadKeyframeFile(); return true;
    case kCmdFileSaveAs: OnFileSaveAs(); return true;
    case kCmdFileSave: OnFileSave(); return true;
    case kCmdFileClose: OnFileClose(); return true;
    case kCmdNextMessageNumber: OnNextMessageNumber(); return true;
    default: return OnRecordCommand(id);
  }
}

// ---------------------------------------------------------------------------------------------------
// Views

void CTimelineDoc::AddView(ITimelineView* view) {
  std::lock_guard lock(m_viewLock);
  // Null and repeated views are ignored, so a view gets each hint once.
  if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CTimelineDoc::RemoveView(ITimelineView* view) {
  std::lock_guard lock(m_viewLock);
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

bool CTimelineDoc::HasView(ITimelineView* view) const {
  std::lock_guard lock(m_viewLock);
  return std::find(m_views.begin(), m_views.end(), view) != m_views.end();
}

bool CTimelineDoc::InspectCanvasView(const std::function<void(ITimelineView& view)>& inspect) const {
  // Held while the view is looked at: a view that goes meanwhile waits in RemoveView.
  std::lock_guard lock(m_viewLock);
  for (ITimelineView* view : m_views)
    if (view->GetViewKind() == TimelineViewKind::Canvas) {
      inspect(*view);
      return true;
    }
  return false;
}

void CTimelineDoc::UpdateAllViews(ITimelineView* sender, uint32_t hint, void* object) {
  // A view may attach or detach views while it handles the hint: walk a copy, skip the ones gone.
  std::vector<ITimelineView*> views;
  {
    std::lock_guard lock(m_viewLock);
    // The lock ends with this block, so no view is called while it is held.
    views = m_views;
  }
  for (ITimelineView* view : views) {
    if (view == sender) continue;
    // Checked again just before the call, because an earlier view's handler may have removed this
    // one.
    if (!HasView(view)) continue;
    try {
      view->OnUpdate(sender, hint, object);
    } catch (...) {
      // A view's failure must not keep the hint from the others.
    }
  }
}

// Needs a view of canvas kind that also implements the canvas interface; one that doesn't is
// passed over. GetCanvasView checks the kind alone.
ITimelineCanvas* CTimelineDoc::GetCanvas() const {
  std::lock_guard lock(m_viewLock);
  for (ITimelineView* view : m_views)
    if (view->GetViewKind() == TimelineViewKind::Canvas)
      if (auto* canvas = dynamic_cast<ITimelineCanvas*>(view)) return canvas;
  return nullptr;
}

ITimelineView* CTimelineDoc::GetCanvasView() const {
  std::lock_guard lock(m_viewLock);
  for (ITimelineView* view : m_views)
    if (view->GetViewKind() == TimelineViewKind::Canvas) return view;
  return nullptr;
}

ITimelineView* CTimelineDoc::FindViewOfClass(TimelineViewKind kind) const {
  std::lock_guard lock(m_viewLock);
  for (ITimelineView* view : m_views)
    if (view->GetViewKind() == kind) return view;
  return nullptr;
}

ITimelineView* CTimelineDoc::FindSceneTreeView() const { return FindViewOfClass(TimelineViewKind::AllScenes); }

ITimelineView* CTimelineDoc::FindTimelineView() const { return FindViewOfClass(TimelineViewKind::Timeline); }

void CTimelineDoc::RefreshSceneTreeItem(CSceneElements* record) {
  if (ITimelineView* tree = FindSceneTreeView()) tree->RefreshSceneItem(record);
}

// ---------------------------------------------------------------------------------------------------
// Notification

void CTimelineDoc::NotifyViews(ITimelineView* sender, uint32_t hint, void* object) {
  // Hints during a batch are dropped, not queued; SetUpdatesBatched sends one hint at the end to
  // catch up.
  if (m_batch.load() == 1) return;
  // Calls from other threads end here without effect, so selection and views change on one thread
  // only.
  if (!IsUIThread()) return;
  CSceneElements* scene = nullptr;
  // Runs before the views are told, because it may replace the object they receive and finds the
  // scene for the style below.
  RunHintHandling(hint, object, scene);
  UpdateAllViews(sender, hint, object);
  const uint32_t code = Code(hint);
  // Parameter and batch hints don't change which node is current, so the style stays. A null scene
  // means the current one.
  if (code != kHintGraphParam && code != kHintNodeParam && code != kHintBatchBegin && code != kHintBatchEnd)
    SyncStyleFromCurrentNode(scene);
  // The style view is told apart from the list, and like the others not when it sent the hint
  // itself.
  if (m_styleView && (!sender || m_styleView->AsView() != sender)) {
    try {
      m_styleView->UpdateStyleDocument(sender, hint, object);
    } catch (...) {
    }
  }
  // False because the style has been synchronised above where the hint called for it.
  UpdateFontBar(false);
}

void CTimelineDoc::NotifyViews(int32_t hint, void* object) { NotifyViews(nullptr, uint32_t(hint), object); }

void CTimelineDoc::NotifyViews(int32_t hint, CNode* node) { NotifyViews(nullptr, uint32_t(hint), node); }

void CTimelineDoc::NotifyViewsPacked(ITimelineView* sender, void* object, uint32_t code, uint32_t argument) {
  // Both parts are cut to 16 bits, so an argument of 0x10001 arrives as 1.
  NotifyViews(sender, ((argument & 0xFFFF) << 16) | (code & 0xFFFF), object);
}

void CTimelineDoc::RunHintHandling(uint32_t& hint, void*& object, CSceneElements*& scene) {
  // The object is a node only for some codes; the cases for scene records cast it anew and don't
  // touch this pointer.
  auto* node = static_cast<CNode*>(object);
  switch (Code(hint)) {
    case kHintSelectNode: {
      // With a non-zero argument the hint only travels to the views and the selection stays as it
      // is.
      if (Argument(hint) != 0) return;
      CSceneGraph* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
      scene = graph ? graph->GetRecord() : nullptr;
      SelectNode(node, true, false, false, scene);
      CSceneGraph* check = scene ? scene->GetSceneGraph() : GetSceneGraph();
      // If the node didn't end up selected in its graph, the views get the node that is really
      // current.
      if (!node || !check || !check->ContainsNode(node) || !check->IsSelected(node)) object = GetCurrentNode(nullptr);
      return;
    }
    case kHintGraphParam:
      if (!node) return;
      SelectGraphParam(int32_t(Argument(hint)));
      SetSceneModified(true, nullptr);
      return;
    case kHintNodeAdded: {
      scene = GetActiveScene();
      if (CSceneGraph* graph = GetSceneGraph()) {
        // Selection and current node are emptied first, so the new node ends up as the only one
        // selected.
        graph->ClearSelection();
        m_currentNodes.erase(graph);
      }
      SelectNode(node, true, false, false, scene);
      SetSceneModified(true, scene);
      return;
    }
    case kHintNodeDeleted: HandleNodeDeleted(node); return;
    case kHintBatchBegin:
    case kHintBatchEnd:
    case kHintSceneRecord:
      // The channels send this code with their view too: only a record one of them holds is a scene.
      scene = ChannelOf(static_cast<CSceneElements*>(object)) ? static_cast<CSceneElements*>(object) : nullptr;
      return;
    default: return;
  }
}

void CTimelineDoc::HandleNodeDeleted(CNode* node) {
  CSceneGraph* graph = GetSceneGraph();
  if (!graph || !node) return;
  graph->Deselect(node);
  // GetCurrentNode hides a node the graph no longer holds, so the stored entry is compared too. If
  // neither names the deleted node, the selection needs no replacement.
  if (GetCurrentNode(nullptr) != node && m_currentNodes[graph] != node) return;
  // While the structure is being edited no neighbour is picked; the current node is just cleared.
  if (m_structuralEdit) {
    SetCurrentNode(nullptr, nullptr);
    SetSceneModified(true, nullptr);
    return;
  }
  CNode* last = graph->GetLastNode();
  // The last node takes over, or the one before it if the last is being deleted. Of A, B and C,
  // deleting A selects C and deleting C selects B; deleting the only node leaves none.
  CNode* pick = last == node ? graph->GetPrevNode(node) : last;
  if (pick) SelectNode(pick, true, false, false, nullptr);
  else SetCurrentNode(nullptr, nullptr);
  SetSceneModified(true, nullptr);
}

int32_t CTimelineDoc::SetUpdatesBatched(bool batched, bool notify) {
  const int32_t old = m_batch.load();
  // Sent before the flag is set, since NotifyViews drops everything afterwards. For the same
  // reason the end hint follows the clearing of the flag.
  if (batched && old != 1 && notify) NotifyViews(nullptr, kHintBatchBegin, nullptr);
  m_batch.exchange(batched ? 1 : 0);
  // The old value tells a nested caller that a batch was already open.
  if (batched) return old;
  // Ending a batch that was never begun sends nothing.
  if (old != 1) return 0;
  if (notify) NotifyViews(nullptr, kHintBatchEnd, nullptr);
  else NotifyViews(nullptr, kHintSelectNode, GetCurrentNode(nullptr));
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// Modified state

void CTimelineDoc::SetModifiedFlag(bool modified) { SetSceneModified(modified, nullptr); }

void CTimelineDoc::SetSceneModified(bool modified, CSceneElements* record) {
  CSceneElements* scene = record ? record : GetActiveScene();
  // The document's own flag changes even when there is no scene to mark.
  m_modified = modified;
  if (!scene) return;
  CFrameBuffer* channel = ChannelOf(scene);
  // A changed scene no longer matches what was preloaded, so the channel must not go on treating
  // it as ready.
  if (modified && channel) channel->SetPreloadedFlag(false);
  const bool changed = scene->IsModified() != modified;
  scene->SetModified(modified);
  // The title is refreshed only on a real change and never from another thread.
  if (changed && IsUIThread()) m_host->UpdateFrameTitle();
}

// ---------------------------------------------------------------------------------------------------
// Accessors

CFrameBuffer* CTimelineDoc::GetCurrentChannel() const {
  return m_channels ? m_channels->GetCurrentChannel().get() : nullptr;
}

CSceneGraph* CTimelineDoc::GetSceneGraph() const {
  CFrameBuffer* channel = GetCurrentChannel();
  return channel ? channel->GetSceneGraph() : nullptr;
}

CSceneElements* CTimelineDoc::GetActiveScene() const {
  return m_channels ? m_channels->GetCurrentScene() : nullptr;
}

INodeScene* CTimelineDoc::GetCurrentScene() const { return GetSceneGraph(); }

CSceneGraph* CTimelineDoc::GraphOf(CSceneElements* record) const {
  // Here the rule is applied that a null record means the current channel's graph; GetCurrentNode
  // and SetCurrentNode rely on it.
  return record ? record->GetSceneGraph() : GetSceneGraph();
}

CNode* CTimelineDoc::GetCurrentNode(CSceneElements* record) const {
  CSceneGraph* graph = GraphOf(record);
  if (!graph) return nullptr;
  auto it = m_currentNodes.find(graph);
  if (it == m_currentNodes.end() || !it->second) return nullptr;
  // A node removed without a hint must not come back as current.
  return graph->HoldsNodeAddress(it->second) ? it->second : nullptr;
}

// The active object is the background of the current scene, not the selected node.
CPrimitive* CTimelineDoc::GetActiveObject() const {
  CSceneGraph* graph = GetSceneGraph();
  return graph ? graph->GetBackground() : nullptr;
}

C2DObjectPrimitive* CTimelineDoc::GetActive2DObject() const {
  return dynamic_cast<C2DObjectPrimitive*>(GetActiveObject());
}

COLORREF CTimelineDoc::GetCurveColor(CNode* node, int32_t parameter) {
  (void)node;
  return parameter == -1 ? 0x808080 : 0xC0C0C0;
}

// Returns null for a record that no channel owns. RunHintHandling uses this to tell a scene record
// from another object sent with the same code.
CFrameBuffer* CTimelineDoc::ChannelOf(const CSceneElements* record) const {
  if (!record || !m_channels) return nullptr;
  for (const auto& channel : m_channels->GetChannels(false))
    if (channel->OwnsScene(record)) return channel.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Selection

bool CTimelineDoc::SetCurrentNode(CNode* node, CSceneElements* record) {
  if (CSceneGraph* graph = GraphOf(record)) {
    // Stored per graph, so each scene gets its own current node back when it is shown again.
    m_currentNodes[graph] = node;
    CSceneElements* scene = record ? record : graph->GetRecord();
    CFrameBuffer* channel = ChannelOf(scene);
    // A scene that no channel owns is reported under the current channel's number.
    m_host->FireKestoEvent(14, channel ? channel->GetNumber() : m_channels->GetCurrentChannelNumber(), scene);
  }
  return m_host->UpdateSelectionStatus(node);
}

void CTimelineDoc::SelectGraphParam(int32_t parameter) {
  if (parameter < 0) return;
  const auto id = uint32_t(parameter);
  if (!IsKeyDown(VK_SHIFT) && !IsKeyDown(VK_CONTROL)) {
    // Without Shift or Ctrl the parameter replaces the whole list.
    m_graphParams.assign(1, id);
    return;
  }
  if (m_graphParams.empty()) {
    m_graphParams.push_back(id);
    return;
  }
  // With Shift or Ctrl the positions, rotations and scales (0-2, 3-5, 6-8) add to their own family;
  // an id already listed, or one above 8, changes nothing.
  for (uint32_t listed : m_graphParams)
    if (listed == id || id > 8) return;
  const uint32_t family = id / 3;
  // Only one family stays listed: with 0 and 1 listed, adding 4 leaves just 4, and adding 5 then
  // gives 4 and 5.
  std::erase_if(m_graphParams, [family](uint32_t listed) { return listed / 3 != family; });
  m_graphParams.push_back(id);
}

// ---------------------------------------------------------------------------------------------------
// Current style



void CTimelineDoc::SyncStyleFromCurrentNode(CSceneElements* record) {
  CNode* node = GetCurrentNode(record);
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return;
  const int32_t type = element->GetTypeId();
  if (type == 1 || type == 24) {
    auto* source = dynamic_cast<IStyleSourceElement*>(element);
    if (!source) return;
    LOGFONTA font{};
    if (source->GetStyleFont(font)) {
      // Face and weight come from the element but the height stays that of the current style. A
      // width of 0 lets the font mapper choose one that suits the height.
      font.lfHeight = m_styleFont.lfHeight;
      font.lfWidth = 0;
      m_styleFont = font;
    }
    COLORREF colour = 0;
    if (source->GetItemColour(1, colour)) {
      // A plain colour switches the face's ramp and texture off, or UpdateFontBar would show the
      // old gradient instead of the colour.
      m_styleEffects.m_FaceColor = colour;
      m_styleEffects.m_HasRamp[0] = 0;
      m_styleEffects.m_HasTexture[0] = 0;
    }
    if (source->GetItemColour(3, colour)) {
      m_styleEffects.m_EdgeColor[0] = colour;
      m_styleEffects.m_HasRamp[1] = 0;
      m_styleEffects.m_HasTexture[1] = 0;
    }
    m_styleWindowWord = 0;
  } else if (element->GetKind() & KindTextWindow) {
    auto* window = dynamic_cast<CWindow2D*>(element);
    if (!window) return;
    // A text window hands over its font whole, height included, unlike the elements above.
    m_styleFont = window->m_Font;
    m_styleEffects = window->m_Eff;
    m_styleWindowWord = window->m_nKind;
  } else {
    // Other elements leave the style and the bitmap font untouched.
    return;
  }
  // Reached only after a style was taken over, so the bitmap font of the previous one isn't used
  // on.
  ReleaseBitmapFont();
}

void CTimelineDoc::UpdateFontBar(bool sync) {
  if (sync) SyncStyleFromCurrentNode(nullptr);
  IFontBar* bar = m_host->GetFontBar();
  if (!bar || !bar->WindowExists()) return;
  bar->SetStyleWindowWord(m_styleWindowWord);
  const EFFPAR& e = m_styleEffects;
  struct Part {
    bool ramp;
    const AnchorInformation& anchors;
    int32_t drawingCase;
    bool texture;
    COLORREF colour;
  };
  // Component 0 is the face and component 1 the first edge, the numbering the font bar is called
  // with.
  const Part parts[2] = {
      {e.m_HasRamp[0] != 0, e.m_FaceRamp, e.m_FaceDrawingCase, e.m_HasTexture[0] != 0, e.m_FaceColor},
      {e.m_HasRamp[1] != 0, e.m_EdgeRamp[0], e.m_EdgeDrawingCase[0], e.m_HasTexture[1] != 0, e.m_EdgeColor[0]}};
  for (int32_t component = 0; component < 2; ++component) {
    const Part& part = parts[component];
    // A ramp goes before the colour. A texture without a ramp changes nothing on the bar.
    if (part.ramp) {
      int32_t entry = bar->FindGradient(part.anchors, part.drawingCase);
      if (entry < 1 || entry > 17) {
        // An unknown gradient takes the last entry.
        entry = 17;
        bar->StoreGradient(entry, part.anchors, part.drawingCase);
      }
      bar->SelectGradient(component, entry);
    } else if (!part.texture) {
      bar->SetColour(component, part.colour);
    }
  }
  const LOGFONTA& f = m_styleFont;
  // A face name can fill the array without a terminator, so the length is bounded by the array
  // size.
  const std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
  // Weights from 700, the usual bold, count as bold.
  bar->SetFont(face, f.lfHeight, f.lfWeight > 699, f.lfItalic != 0, f.lfUnderline == 1);
  bar->Refresh();
}

// ---------------------------------------------------------------------------------------------------
// Background of the active scene

void CTimelineDoc::SetBackgroundKinds(int32_t previous, int32_t kind) {
  m_previousBackgroundKind = previous;
  m_backgroundKind = kind;
}

void CTimelineDoc::SetBackgroundOn(CSceneGraph* graph, CPrimitive* object, int32_t kind, bool noUndo,
                                   const std::string& name) {
  // The outgoing kind is kept so that the undo event can restore it with the old background.
  m_previousBackgroundKind = m_backgroundKind;
  m_backgroundKind = kind;
  if (!graph) {
    delete object;  // nowhere to keep it
  } else if (graph->GetBackground() != object) {
    // The event finds its scene again through the channels; a scene on none is changed without undo.
    if (noUndo || !m_undo || !ChannelOf(graph->GetRecord())) {
      // Replaces the background directly and leaves no step to undo.
      graph->SetBackground(object);
    } else {
      // Created while the old background is still in place, so it knows both objects. Do then
      // makes the change, and the event goes on the list afterwards.
      auto* event = new CUndoSetBkg(*this, *graph, graph->GetBackground(), object, m_previousBackgroundKind,
                                    m_backgroundKind, name);
      event->Do();
      m_undo->Push(event);
    }
  }
  SetModifiedFlag(true);
}

void CTimelineDoc::SetBackground(CBackground* background, bool noUndo) {
  SetBackgroundOn(GetSceneGraph(), background, background ? background->GetBackgroundKind() : 0, noUndo, {});
}

void CTimelineDoc::SetBackground2DObject(C2DObjectPrimitive* element, bool noUndo) {
  // Read before the element is handed over, since SetBackgroundOn may delete it when there is no
  // graph.
  const std::string name = element ? element->GetName(false) : std::string();
  SetBackgroundOn(GetSceneGraph(), element, element ? 4 : 0, noUndo, name);
}

void CTimelineDoc::SetHeld2DObject(C2DObjectPrimitive* element) {
  const bool made = MakeCanvasCurrentIfNeeded();
  // Passing the object already held keeps it; deleting it would leave the member pointing at freed
  // memory. The context is current meanwhile for the old object's release.
  if (m_held2D != element) delete m_held2D;
  m_held2D = element;
  ReleaseCanvasIf(made);
}

// True only if this call made the context current. Callers pass the result to ReleaseCanvasIf, so
// a context that was current before stays so.
bool CTimelineDoc::MakeCanvasCurrentIfNeeded() {
  ITimelineCanvas* canvas = GetCanvas();
  if (!canvas || canvas->IsContextCurrent()) return false;
  return canvas->MakeContextCurrent(true);
}

void CTimelineDoc::ReleaseCanvasIf(bool made) {
  if (!made) return;
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->MakeContextCurrent(false);
}

// ---------------------------------------------------------------------------------------------------
// Embedded macro

bool CTimelineDoc::RunEmbeddedMacro(int32_t eventCode, CSceneElements* record) {
  if (eventCode != 0) return false;
  CSceneGraph* graph = GraphOf(record);
  if (!graph) return false;
  const std::string text = graph->GetOnReadMacro();
  if (text.empty()) return false;
  CSceneElements* scene = record ? record : graph->GetRecord();
  std::string path = scene ? scene->GetFilePath(true) : std::string();
  // The path serves only the log lines; the script itself comes from the graph.
  if (path.empty()) path = m_messagePath;
  // A message file is outside input: its script runs only where the site has allowed it.
  if (m_host->GetPreference(kRunEmbeddedMacrosPreference, 0) != 1) {
    m_host->Log("Macro", LOG_LEVEL_NOTE, "Embedded macro of " + path + " not run: embedded macros are off");
    return false;
  }
  IMacroEngine* engine = m_host->GetMacroEngine();
  if (!engine) return false;
  m_host->Log("Macro", LOG_LEVEL_NOTE, "Running embedded macro of " + path);
  const uint32_t result = engine->RunMacroScript(text);
  // Runs to its result here: busy gets a message of its own, any other non-zero result shows the
  // engine's error text.
  if (result == IMacroEngine::kBusy) {
    m_host->ShowMessage("Embedded macro failed!\n\nAnother macro is currently executing.");
    return false;
  }
  if (result != 0) {
    m_host->ShowMessage("Embedded macro failed!\n\n" + engine->GetMacroEngineErrorText());
    return false;
  }
  // The canvas is brought up to date with the nodes only after a successful run, as the script may
  // have changed them.
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->ApplyToSceneNodes(scene);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Scene list of a channel

CSceneManager* CTimelineDoc::ShownSide(CFrameBuffer& channel) const {
  return channel.IsOutputSwapped() ? channel.GetOutputSceneManager() : channel.GetCanvasSceneManager();
}

void CTimelineDoc::StepScene(bool next, uint32_t command) {
  CFrameBuffer* channel = GetCurrentChannel();
  if (!channel) return;
  CSceneManager* side = ShownSide(*channel);
  if (!side) return;
  // When there is no neighbouring scene the null record merely selects the current node again. The
  // command is recorded either way.
  ActivateSceneRecord(next ? side->GetNextScene() : side->GetPreviousScene(), true);
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(command);
}

void CTimelineDoc::OnNextScene() { StepScene(true, kCmdNextScene); }

void CTimelineDoc::OnPreviousScene() { StepScene(false, kCmdPreviousScene); }

void CTimelineDoc::OnToggleSceneSide() {
  CFrameBuffer* channel = GetCurrentChannel();
  if (!channel) return;
  // Looks up the shown side at each call, so the same function serves before and after the flag is
  // turned back.
  auto firstOf = [&]() -> CSceneElements* {
    CSceneManager* side = ShownSide(*channel);
    if (!side) return nullptr;
    std::vector<CSceneElements*> scenes;
    side->GetScenes(scenes);
    return scenes.empty() ? nullptr : scenes.front();
  };
  channel->SetOutputSwapped(!channel->IsOutputSwapped());
  CSceneElements* first = firstOf();
  if (!first) {
    // The other side has no scene, so the display returns to where it was and activates the first
    // scene there.
    channel->SetOutputSwapped(!channel->IsOutputSwapped());
    first = firstOf();
  }
  ActivateSceneRecord(first, true);
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(kCmdToggleSceneSide);
}

void CTimelineDoc::ActivateSceneRecord(CSceneElements* record, bool setSide) {
  if (!record) {
    // Nothing to activate: the current node is put back into the selection and the channels stay
    // as they are.
    AddToSelection(GetCurrentNode(nullptr), nullptr);
    return;
  }
  CFrameBuffer* channel = ChannelOf(record);
  if (!channel) return;
  if (setSide) {
    CSceneGraph* graph = record->GetSceneGraph();
    // A scene live on output is shown from the output side, any other from the canvas side. This
    // must come before ShownSide is asked below.
    channel->SetOutputSwapped(graph && graph->IsOutputLive());
  }
  CSceneManager* side = ShownSide(*channel);
  CSceneManager* owner = CSceneManager::FromOwner(record->GetOwner());
  bool stopped = false;
  if (owner && !owner->IsOutputSide()) {
    // Only a canvas-side scene stops the play thread; activating an output scene doesn't interrupt
    // what is playing.
    channel->StopPlayThread();
    stopped = true;
  }
  if (setSide && side) side->ActivateScene(record);
  // True only if the canvas-side activation took hold. Path, modified flag, time display and
  // selection follow the scene only then, so they keep describing the scene really shown.
  const bool shown = stopped && owner && owner->PeekCurrentScene() == record;
  if (shown) {
    SetPathNameForScene(record->GetName(), false, record);
    m_modified = record->IsModified();
  }
  // The views are told in every case, so they can follow the record even if it isn't on the
  // canvas.
  NotifyViews(nullptr, 0x10011, record);
  NotifyViews(nullptr, 0x10012, record);
  NotifyViews(nullptr, kHintSceneRecord, record);
  if (!shown) return;
  m_host->UpdateTimeDisplay(channel->GetCurrentFrame());
  AddToSelection(GetCurrentNode(record), record);
}

// ---------------------------------------------------------------------------------------------------
// Channel document and undo host

CSceneGraph* CTimelineDoc::CreateSceneGraph() { return new CSceneGraph(true, this); }

void CTimelineDoc::MarkModified(const CUndoEvent& event) {
  CNode* node = event.GetNode();
  CSceneGraph* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  // An event without a node, or whose node is in no scene graph, marks the active scene.
  SetSceneModified(true, graph ? graph->GetRecord() : nullptr);
}

bool CTimelineDoc::PrepareContext() { return MakeCanvasCurrentIfNeeded(); }

// Releases without asking, so it belongs only after a PrepareContext that returned true.
void CTimelineDoc::RestoreContext() { ReleaseCanvasIf(true); }

void CTimelineDoc::SetActiveSceneMessageNumber(int32_t number) {
  m_messageNumber = number;
  // The number becomes the scene's message name as plain digits: 42 gives "42".
  if (CSceneElements* scene = GetActiveScene()) scene->SetMessageName(std::to_string(number));
}

namespace {
// Static, so all documents share the same two receivers.
std::atomic<ReceiverId> g_propertyPageReceiver{0};
std::atomic<ReceiverId> g_mixerPanelReceiver{0};
}  // namespace

// The scenes post from their play threads: the receiver is read atomically.
ReceiverId CTimelineDoc::GetPropertyPage() const { return g_propertyPageReceiver.load(); }
void CTimelineDoc::SetPropertyPageReceiver(ReceiverId receiver) { g_propertyPageReceiver.store(receiver); }
ReceiverId CTimelineDoc::GetPropertyPageReceiver() { return g_propertyPageReceiver.load(); }
void CTimelineDoc::SetMixerPanelReceiver(ReceiverId receiver) { g_mixerPanelReceiver.store(receiver); }
ReceiverId CTimelineDoc::GetMixerPanelReceiver() { return g_mixerPanelReceiver.load(); }

}  // namespace kesto
