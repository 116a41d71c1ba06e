// The scenes of a channel: which side answers, creating, activating and closing scenes, messages read
// through the main frame, swaps between channels, views and the document.
#include <cctype>

#include "gl_resources/contexts/GLContext.h"
#include "platform/MainFrameMessages.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// An empty text is not a number here, so an empty name stays a name instead of reaching the number
// parsing in SendReadMessage.
bool IsAllDigits(const std::string& text) {
  if (text.empty()) return false;
  // Taken as unsigned char because isdigit is undefined for negative values, which a plain char
  // above 127 can be.
  for (unsigned char c : text) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

}  // namespace

bool CFrameBuffer::OnPlayThread() const { return m_outputManager->IsPlayThread(); }

// The answer depends on the calling thread: the play thread gets the output side's current scene,
// other threads the canvas side's. Methods below that take a null scene to mean the current one
// inherit this.
CSceneElements* CFrameBuffer::GetCurrentScene() const {
  return OnPlayThread() ? m_outputManager->GetCurrentScene() : m_canvasManager->GetCurrentScene();
}

// Reads the canvas side on whichever thread it is called, unlike GetCurrentScene.
CSceneGraph* CFrameBuffer::GetSceneGraph() const { return m_canvasManager->GetCurrentSceneGraph(); }

CSceneGraph* CFrameBuffer::CanvasGraph() const { return GetSceneGraph(); }

// Follows the m_outputSwapped flag and not the thread, so two threads get the same side as long as
// the flag does not change.
CSceneManager* CFrameBuffer::SideForSwap() const {
  return m_outputSwapped.load() ? m_outputManager.get() : m_canvasManager.get();
}

CSceneElements* CFrameBuffer::GetActiveScene() const { return SideForSwap()->GetActiveScene(); }

// With the flag clear this is the canvas side's current scene. It differs from GetActiveScene in
// asking for the current scene of the side, not its active one.
CSceneElements* CFrameBuffer::GetOutputActiveScene() const { return SideForSwap()->GetCurrentScene(); }

// The output side is searched first, so a serial present on both sides resolves to the output
// scene. The three searches below keep the same order.
CSceneElements* CFrameBuffer::FindSceneByIndex(int32_t serial) const {
  CSceneElements* found = m_outputManager->FindSceneBySerial(serial);
  return found ? found : m_canvasManager->FindSceneBySerial(serial);
}

CSceneElements* CFrameBuffer::FindSceneByName(const std::string& name) const {
  CSceneElements* found = m_outputManager->FindSceneByName(name);
  return found ? found : m_canvasManager->FindSceneByName(name);
}

CSceneElements* CFrameBuffer::FindSceneByMessage(const std::string& message) const {
  CSceneElements* found = m_outputManager->FindSceneByMessage(message);
  return found ? found : m_canvasManager->FindSceneByMessage(message);
}

CSceneElements* CFrameBuffer::FindSceneByDescription(const std::string& text) const {
  CSceneElements* found = m_outputManager->FindSceneByDescription(text);
  return found ? found : m_canvasManager->FindSceneByDescription(text);
}

bool CFrameBuffer::OwnsScene(const CSceneElements* scene) const {
  return scene && (m_canvasManager->IsInPlayMap(scene) || m_outputManager->IsInPlayMap(scene));
}

// Appends to the list: entries already in it stay, and a null list is ignored.
void CFrameBuffer::ListScenes(std::vector<CSceneElements*>* list, bool outputSide) const {
  if (!list) return;
  std::vector<CSceneElements*> scenes;
  (outputSide ? m_outputManager : m_canvasManager)->GetScenes(scenes);
  list->insert(list->end(), scenes.begin(), scenes.end());
}

bool CFrameBuffer::SetCurrentSceneOn(CSceneElements* scene, bool outputSide) {
  return (outputSide ? m_outputManager : m_canvasManager)->SetCurrentScene(scene);
}

void CFrameBuffer::PutSceneOnCanvas(CSceneElements* scene, const std::string& path, bool replace) {
  if (!scene) return;
  if (replace) {
    // The scene is taken off the canvas side before ClearScene runs, so the clearing does not meet
    // the scene that is about to be added.
    m_canvasManager->RemoveScene(scene);
    m_canvasManager->ClearScene();
  }
  scene->SetFilePath(path);
  // A negative result means the scene was not added; the current scene is then left as it is.
  if (m_canvasManager->AddScene(scene, kAddIdle) >= 0) m_canvasManager->SetCurrentScene(scene);
}

void CFrameBuffer::ReaddSceneToCanvas(CSceneElements* scene) {
  // Null means the canvas side's current scene on any thread. It is fetched before the removal,
  // while it is still the current one.
  CSceneElements* record = scene ? scene : m_canvasManager->GetCurrentScene();
  if (!record) return;
  m_canvasManager->RemoveScene(record);
  m_canvasManager->AddScene(record, kAddIdle);
}

SceneRaster CFrameBuffer::CurrentOrChannelRaster() const { return GetRaster(); }

// Builds graph and record, hands the record to the canvas side, then activates it or leaves that
// for later. The results stay in m_createdGraph and m_createdRecord, from which the two wrappers
// below take their return values.
bool CFrameBuffer::CreateNewScene(bool applyToDocument, const std::string* name, bool nameDocument) {
  IChannelDocument* document = GetChannelDocument();
  CSceneGraph* graph = document ? document->CreateSceneGraph() : nullptr;
  if (!graph) graph = new CSceneGraph(true, nullptr);
  if (name) graph->SetName(*name);
  m_createdGraph = graph;

  IChannelMainFrame* frame = GetChannelMainFrame();
  bool fromStoredResolution = false;
  SceneRaster raster = DefaultSceneRaster();
  if (frame && m_manager) {
    // The stored resolution is loaded before the raster is read, so that the new record is built
    // from the raster as it stands after loading.
    fromStoredResolution = frame->LoadChannelResolution(m_number.load());
    raster = CurrentOrChannelRaster();
  } else if (frame) {
    frame->GetCanvasResolution(&raster);
  }
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetRaster(raster);
  record->SetFrameBuffer(GetNodeChannel());
  graph->SetRecord(record);
  graph->SetChannel(GetNodeChannel());
  // The canvas side owns the record from here on, so a scene made for a channel that is not current
  // is not lost.
  if (m_canvasManager->AddScene(record, kAddIdle) < 0) {
    delete record;
    // Cleared with the record, so that no pointer to the graph of a failed creation is kept.
    m_createdGraph = nullptr;
    return false;
  }
  m_canvasManager->SetCurrentScene(record);
  m_createdRecord = record;
  // A channel that is not current gets its scene but no activation: the flag marks it as pending
  // until ActivateScene succeeds, and the document's path name and the frame rate are left
  // untouched.
  if (!IsCurrentChannel()) {
    m_scenePendingActivation.store(true);
    return true;
  }
  // On failure the scene stays on the canvas side and both m_created pointers stay set, although
  // the result is false.
  if (!ActivateScene(applyToDocument)) return false;
  if (nameDocument && document) document->SetPathName(record->GetSceneName());
  if (fromStoredResolution && m_manager) {
    m_manager->SetFrameRate(applyToDocument ? m_manager->GetFrameRate() : m_manager->GetFrameRateFor(record));
  }
  return true;
}

CSceneElements* CFrameBuffer::CreateNewScene() {
  // Reset first so that a failed creation gives null and not the record of an earlier call. The
  // bool result is not needed: the record is set as soon as the canvas side has taken it, so a
  // scene whose activation failed is still returned.
  m_createdRecord = nullptr;
  CreateNewScene(true, nullptr, true);
  return m_createdRecord;
}

CSceneGraph* CFrameBuffer::CreateSceneForNewDocument() {
  m_createdGraph = nullptr;
  // Stricter than CreateNewScene() above: a graph whose activation failed is not returned.
  return CreateNewScene(true, nullptr, true) ? m_createdGraph : nullptr;
}

// With load false this only ends the pending state and clears the document's modified mark. With
// no scene or no graph it returns false and a pending activation stays pending.
bool CFrameBuffer::ActivateScene(bool load) {
  CSceneElements* scene = GetCurrentScene();
  CSceneGraph* graph = CanvasGraph();
  IChannelDocument* document = GetChannelDocument();
  if (!scene || !graph) return false;
  m_scenePendingActivation.store(false);
  if (load) {
    scene->SetRaster(GetRaster());
    scene->SetName(scene->GetSceneName());
    if (m_manager) m_manager->GetFrameRateFor(scene);
    if (document) {
      // The document is bound to the graph before the views are notified, so views that turn to
      // the document in answer find the new graph there.
      document->BindSceneGraph(graph);
      document->NotifyViews(kHintSceneChanged, nullptr);
      document->NotifyViews(kHintFirstNode, graph->GetNextNode(nullptr));
    }
  }
  // Comes after the loading steps, so a modified mark they may have set does not remain on a
  // freshly activated scene.
  if (document) document->SetModified(false);
  return true;
}

// Closes the current scene and, with bit 4, puts something in its place. For example, 0xC deletes
// the record: if it was the last on the canvas side, a new scene is created, otherwise
// ActivateScene(true) loads the one now current. With 4 alone the record survives without bit 8,
// so it is activated again.
bool CFrameBuffer::PrepareNewScene(int32_t flags) {
  CSceneGraph* graph = CanvasGraph();
  if (!graph) return false;
  CloseScene(flags);
  if (flags & 4) {
    if ((flags & 8) && m_canvasManager->GetSceneCount() == 0) {
      CreateNewScene(true, nullptr, true);
    } else {
      ActivateScene(true);
    }
  }
  if (IsCurrentChannel()) {
    if (IChannelDocument* document = GetChannelDocument()) {
      // The graph is fetched again because CloseScene may have deleted the one read at the top.
      CSceneGraph* now = CanvasGraph();
      void* record = now ? static_cast<void*>(now->GetRecord()) : nullptr;
      document->NotifyViews(kHintSceneTree, record);
      document->NotifyViews(kHintSceneClosed, record);
      document->NotifyViews(kHintSceneChanged, record);
      document->NotifyViews(kHintSelection, record);
    }
  }
  return true;
}

// The flags combine. Bits 4 and 8 together remove and delete the record; otherwise only nodes are
// deleted, as the graph decides from the flags. Bits 0x10 and 4 together clear the base name and
// renew the title. So 0x14 empties a scene but keeps its record, while 0x1C does all of it. After
// a call with 0xC the caller's scene pointer is dangling.
bool CFrameBuffer::CloseScene(int32_t flags, CSceneElements* scene) {
  CSceneElements* record = scene ? scene : GetCurrentScene();
  if (!record || !record->GetSceneGraph()) return false;
  // The canvas preview draws the scene's nodes through the view regions on its worker: it ends first.
  // A worker that does not end keeps the scene open.
  if (IsPreviewPlaying() || IsPreviewWorkerRunning()) StopPlayThread();
  if (IsPreviewWorkerRunning()) return false;
  CSceneGraph* graph = record->GetSceneGraph();
  IChannelDocument* document = GetChannelDocument();
  const bool current = IsCurrentChannel();
  if (current) {
    ResetViewRegions();
    if (document) document->SceneClosing(record);
  }
  // Opens a bracket that the matching call before the last return closes. A return added in
  // between would leave it open.
  SetGLContextActive(true, false);
  if ((flags & 0x10) && !IsCueing() && !IsHeld() && current && document) document->DetachEditObject(record);
  const bool clearBase = (flags & 0x14) == 0x14;
  // Must come before ForgetSceneTexts: clearing goes through SetSceneBaseName, which would create
  // a new entry for a record already forgotten.
  if (clearBase) ClearSceneBaseName(record);
  if ((flags & 0xC) == 0xC) {
    m_canvasManager->RemoveScene(record);
    ForgetSceneTexts(record);
    // The remembered results of the last creation must not outlive the objects they point to.
    if (m_createdRecord == record) m_createdRecord = nullptr;
    if (m_createdGraph == graph) m_createdGraph = nullptr;
    delete record;
    // SceneClosed below receives this pointer; null tells it that no graph is left, where the old
    // value would point to deleted memory.
    graph = nullptr;
  } else {
    graph->DeleteAllNodes(flags);
  }
  if (clearBase && document) {
    // Asked again after the removal, since the closed record may be gone and another scene may be
    // current.
    CSceneElements* now = GetCurrentScene();
    document->SetTitle(now ? GetSceneName(now) : std::string("Untitled"));
  }
  if (current && document) document->SceneClosed(flags, graph);
  SetGLContextActive(false, false);
  return true;
}

// On the current channel the document does the selecting. On others the channel does it itself:
// the swap flag takes the side the scene is on, and the scene becomes current there. Null is
// passed on to the document but ignored otherwise.
void CFrameBuffer::SelectSceneInTree(CSceneElements* scene) {
  if (IsCurrentChannel()) {
    if (IChannelDocument* document = GetChannelDocument()) document->SelectSceneInTree(scene);
    return;
  }
  if (!scene) return;
  const bool swapped = scene->IsOnOutputSide();
  m_outputSwapped.store(swapped);
  (swapped ? m_outputManager : m_canvasManager)->SetCurrentScene(scene);
}

void CFrameBuffer::NotifySceneChanged(CSceneElements* scene) {
  if (scene) {
    // On a channel that is not current, SelectSceneInTree sets the flag anew from the scene's own
    // side, so this reset matters for the current channel, where the selection goes to the
    // document.
    m_outputSwapped.store(false);
    SelectSceneInTree(scene);
  }
  NotifyViews(kHintSceneTree);
}

// Reduces a path to the message name: folder and extension go, and a name of digits loses its
// leading zeros. So "msgs/007.kst" gives "7", "007a.kst" gives "007a" and "000" gives "0".
// Different spellings of one number thus compare equal.
std::string CFrameBuffer::MessageNameOf(const std::string& sceneName) {
  std::string name = sceneName;
  // Stored names use backslashes, native message folders slashes.
  if (const size_t slash = name.find_last_of("\\/"); slash != std::string::npos) name = name.substr(slash + 1);
  if (const size_t ext = name.find(".kst"); ext != std::string::npos) name = name.substr(0, ext);
  if (!IsAllDigits(name)) return name;
  const size_t first = name.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : name.substr(first);
}

std::string CFrameBuffer::GetCurrentMessageName() const {
  CSceneElements* scene = GetCurrentScene();
  return scene ? MessageNameOf(GetSceneName(scene)) : std::string();
}

std::string CFrameBuffer::GetOutputMessageName() const {
  // Tries the output side's current scene, then its output scene, and at last the calling thread's
  // current scene.
  CSceneElements* scene = m_outputManager ? m_outputManager->GetCurrentScene() : nullptr;
  if (!scene && m_outputManager) scene = m_outputManager->GetOutputScene();
  return scene ? MessageNameOf(GetSceneName(scene)) : GetCurrentMessageName();
}

std::string CFrameBuffer::GetSceneName(const CSceneElements* scene) const {
  const CSceneElements* record = scene ? scene : GetCurrentScene();
  if (!record) return "Untitled";
  // A name set on the record wins over the one GetSceneName derives.
  return record->GetName().empty() ? record->GetSceneName() : record->GetName();
}

std::string CFrameBuffer::GetSceneBaseName(const CSceneElements* scene) const {
  // The scene is resolved before the lock is taken, so m_statusLock covers nothing but the map.
  // With no scene at all the lookup uses a null key, under which the setters store nothing, and
  // the text comes back empty.
  const CSceneElements* record = scene ? scene : GetCurrentScene();
  std::lock_guard<std::mutex> lock(m_statusLock);
  auto it = m_sceneTexts.find(record);
  return it == m_sceneTexts.end() ? std::string() : it->second.baseName;
}

void CFrameBuffer::SetSceneBaseName(const std::string& text, CSceneElements* scene) {
  CSceneElements* record = scene ? scene : GetCurrentScene();
  if (!record) return;
  std::lock_guard<std::mutex> lock(m_statusLock);
  // The entry is created on first use, with the label still empty.
  m_sceneTexts[record].baseName = text;
}

// Empties the base name but keeps the entry and its label; ForgetSceneTexts drops both.
void CFrameBuffer::ClearSceneBaseName(CSceneElements* scene) { SetSceneBaseName({}, scene); }

void CFrameBuffer::SetSceneLabel(const std::string& text, CSceneElements* scene) {
  CSceneElements* record = scene ? scene : GetCurrentScene();
  if (!record) return;
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_sceneTexts[record].label = text;
}

std::string CFrameBuffer::GetSceneLabel(const CSceneElements* scene) const {
  const CSceneElements* record = scene ? scene : GetCurrentScene();
  std::lock_guard<std::mutex> lock(m_statusLock);
  auto it = m_sceneTexts.find(record);
  return it == m_sceneTexts.end() ? std::string() : it->second.label;
}

// The map is keyed by the record's address. An entry left behind after a delete would pass its
// texts to a later scene allocated at the same address.
void CFrameBuffer::ForgetSceneTexts(const CSceneElements* scene) {
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_sceneTexts.erase(scene);
}

IChannelDocument* CFrameBuffer::GetChannelDocument() const { return m_manager ? m_manager->GetDocument() : nullptr; }

IChannelMainFrame* CFrameBuffer::GetChannelMainFrame() const {
  IChannelMainFrame* frame = m_manager ? m_manager->GetMainFrame() : nullptr;
  // A channel without a manager, or whose manager has no main frame, falls back to the
  // application's main frame.
  return frame ? frame : ChannelServices::ApplicationMainFrame();
}

ReceiverId CFrameBuffer::GetMainFrame() const {
  IChannelMainFrame* frame = GetChannelMainFrame();
  // Zero stands for no receiver; SendReadMessage tests for it before sending.
  return frame ? frame->Receiver() : 0;
}

bool CFrameBuffer::GetOsgSendCanvas() const {
  IChannelMainFrame* frame = GetChannelMainFrame();
  return frame && frame->GetOsgSendCanvas();
}

bool CFrameBuffer::IsReadWithTake() const {
  IChannelMainFrame* frame = GetChannelMainFrame();
  return frame && frame->IsReadWithTake();
}

IChannelView* CFrameBuffer::GetCanvasViewWindow() const { return m_manager ? m_manager->GetCanvasView() : nullptr; }

LRESULT CFrameBuffer::SendReadMessage(const std::string& name) const {
  const ReceiverId frame = GetMainFrame();
  if (!frame) return 0;
  // A number too long for a message number goes as a name rather than wrapping to another number.
  const std::string digits = IsAllDigits(name) ? MessageNameOf(name) : std::string();
  // The length is checked after the leading zeros are gone, so "0000000000042" still goes as 42.
  // Nine digits give at most 999999999, which fits a 32-bit unsigned long, so stoul cannot throw
  // for range.
  if (!digits.empty() && digits.size() <= 9) return SendMessage(frame, kMsgReadMessage, WPARAM(std::stoul(digits)), 0);
  // The name goes as it was given, with its zeros. The parameter block tells this case apart from
  // message number 0, which also sends a zero WPARAM.
  return SendMessage(frame, kMsgReadMessage, 0, 0, ParamBlock::Make<ReadMessagePath>(ReadMessagePath{name}));
}

// True only if the main frame answered 1 and this channel's view is the canvas view. The notify
// branch belongs to the other outcomes: a successful read draws the window directly and sends no
// hints from here.
bool CFrameBuffer::ReadMessageIntoChannel(const std::string& name, bool keepFrame, bool notify) {
  const LRESULT answer = SendReadMessage(name);
  if (IChannelView* view = GetView(); answer == 1 && view && view->IsCanvasView()) {
    // The frame is moved before drawing, so the window shows the message at its end frame unless
    // the caller keeps the frame.
    if (!keepFrame) SetCurrentFrame(GetEndFrame(), false);
    DrawToWindow(0, nullptr);
    return true;
  }
  if (notify) {
    if (IChannelDocument* document = GetChannelDocument()) {
      CSceneGraph* graph = CanvasGraph();
      document->NotifyViews(kHintSceneChanged, nullptr);
      document->NotifyViews(kHintFirstNode, graph ? graph->GetNextNode(nullptr) : nullptr);
    }
  }
  return false;
}

bool CFrameBuffer::ReadMessageAsFullPage(const std::string& name, bool keepFrame, bool notify) {
  // The grab needs a message that was read and drawn; on failure the views may still have been
  // notified.
  if (!ReadMessageIntoChannel(name, keepFrame, notify)) return false;
  return FullPageGrab();
}

// Exchanges output scenes first, then canvas scenes. The order matters: the output half may clear
// a channel's m_outputSwapped, and the canvas half tests that flag to decide whether to activate a
// canvas scene.
bool CFrameBuffer::SwapScenesWith(CFrameBuffer* other) {
  if (!other || other == this) return false;
  // The active scenes are noted before the detaching, while each side still has them.
  CSceneElements* outActive = m_outputManager->GetActiveScene();
  CSceneElements* otherOutActive = other->m_outputManager->GetActiveScene();
  std::vector<CSceneElements*> mine, theirs;
  // Both sides are emptied before either is filled, so scenes of the two channels are never mixed
  // on one side.
  m_outputManager->DetachAllScenes(mine);
  other->m_outputManager->DetachAllScenes(theirs);
  m_outputManager->AttachScenes(theirs);
  other->m_outputManager->AttachScenes(mine);
  // Example: this channel is swapped to its output scene and the other has no active output scene.
  // Nothing active comes over, so the flag is cleared here and this channel goes on with the
  // canvas scene activated at the end.
  auto reactivateOutput = [](CFrameBuffer& channel, CSceneElements* cameOver) {
    if (!channel.m_outputSwapped.load()) return;
    if (cameOver) {
      channel.m_outputManager->ActivateScene(cameOver);
    } else {
      channel.m_outputSwapped.store(false);
    }
  };
  reactivateOutput(*this, otherOutActive);
  reactivateOutput(*other, outActive);

  CSceneElements* canvasActive = m_canvasManager->GetActiveScene();
  CSceneElements* otherCanvasActive = other->m_canvasManager->GetActiveScene();
  // The lists still hold output scenes, which must not be attached to a canvas side.
  mine.clear();
  theirs.clear();
  m_canvasManager->DetachAllScenes(mine);
  other->m_canvasManager->DetachAllScenes(theirs);
  m_canvasManager->AttachScenes(theirs);
  other->m_canvasManager->AttachScenes(mine);
  if (!m_outputSwapped.load() && otherCanvasActive) m_canvasManager->ActivateScene(otherCanvasActive);
  if (!other->m_outputSwapped.load() && canvasActive) other->m_canvasManager->ActivateScene(canvasActive);
  return true;
}

bool CFrameBuffer::Close() {
  IChannelView* canvas = GetCanvasViewWindow();
  CGLContext* context = canvas ? canvas->GetContext() : nullptr;
  // The context is made current only if it was not already, and released below only in that case,
  // so a caller that had it current keeps it while the document handles the closing.
  const bool madeCurrent = context && !context->IsCurrent() && canvas->MakeContextCurrent(true);
  if (IChannelDocument* document = GetChannelDocument()) document->ChannelClosing(this);
  if (madeCurrent) canvas->MakeContextCurrent(false);
  return true;
}

// ---- views ----

void CFrameBuffer::AttachView(IChannelView* view) {
  // Null just detaches: the pointer is stored and nothing is set up.
  m_view.store(view);
  if (!view) return;
  view->SetChannel(this);
  if (m_boardContext && view->IsCanvasView()) view->SetBoardContext(m_boardContext.get());
}

bool CFrameBuffer::CreateView(IChannelView* created) {
  if (!created) {
    char text[64];
    std::snprintf(text, sizeof text, "Failed to create canvas for FB%d", m_number.load());
    ShowError(text);
    return false;
  }
  AttachView(created);
  return true;
}

bool CFrameBuffer::DetachView() {
  IChannelView* view = GetView();
  // The shared canvas view belongs to the manager's side and is not destroyed from here.
  if (!view || view == GetCanvasViewWindow()) return false;
  // Cleared before Destroy, so that GetView does not hand out a view that is being destroyed.
  m_view.store(nullptr);
  view->Destroy();
  return true;
}

CNode* CFrameBuffer::GetFullPageNode() const {
  CSceneGraph* graph = CanvasGraph();
  return graph ? graph->GetFirstNodeOfType21() : nullptr;
}

// ---- ISceneChannel ----

bool CFrameBuffer::HasCanvasContext() const {
  IChannelView* canvas = GetCanvasViewWindow();
  return canvas && canvas->GetContext();
}

// WGL keeps the current context per thread, so this speaks for the calling thread, whichever
// context it is.
bool CFrameBuffer::IsAnyContextCurrent() const { return wglGetCurrentContext() != nullptr; }

bool CFrameBuffer::MakeCanvasContextCurrent(bool current) {
  IChannelView* canvas = GetCanvasViewWindow();
  // False means either no canvas view or a failed switch; the caller cannot tell which.
  return canvas && canvas->MakeContextCurrent(current);
}

void CFrameBuffer::NotifyViews(int32_t hint) {
  if (IChannelDocument* document = GetChannelDocument()) document->NotifyViews(hint, nullptr);
}

// While the channel goes its managers go first (each reset before it is deleted): their last scenes are
// the channel's own business, not the document's nor the main frame's.
bool CFrameBuffer::HasBothSides() const { return m_canvasManager && m_outputManager; }

void CFrameBuffer::ClearUndo(bool withContext) {
  if (!HasBothSides()) return;
  if (IChannelDocument* document = GetChannelDocument()) document->ClearUndo(withContext);
}

void CFrameBuffer::ClearStreamError() {
  // Reports code 0, but not once one of the two managers is gone.
  if (HasBothSides()) ReportStreamError(0);
}

void CFrameBuffer::SetDocumentPathName(const std::string& name) {
  if (IChannelDocument* document = GetChannelDocument()) document->SetPathName(name);
}

}  // namespace kesto
