/*
 * Serves the clip code by looking up the main frame, the active scene document, the clip panel or
 * a plug-in afresh at each call, so no pointer to them is kept between calls. Where one is absent,
 * queries answer false, zero, empty, null or -1 and commands do nothing. Editing and adding a clip
 * work on the active scene document and then notify its views. Placing and saving the panel share
 * one layout name, so what one stores the other restores.
 */
#include "app/ui/ProgramClipHost.h"

#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

#include <algorithm>
#include <cctype>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/PanePlacement.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/zirn/ZirnPanel.h"
#include "canvas/MfcglView.h"
#include "devices/clip/PluginHardware.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "media/clip/ClipPrimitive.h"
#include "media/clip/CuedClips.h"
#include "media/ClipData.h"
#include "media/ClipFileView.h"
#include "playlist/PlayListExecutor.h"
#include "media/ui/ClipFileForm.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"

namespace kesto {
namespace {

CMainFrame* MainFrame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The clip record of a clip element, when the element holds one.
CClipData* ClipRecordOf(CPrimitive* element) {
  // A null element passes through the cast as null, so callers need not check first. A holder that
  // says it is no clip counts as having no record.
  auto* holder = dynamic_cast<IClipRecordHolder*>(element);
  return holder != nullptr && holder->IsClip() ? holder->GetClipRecord() : nullptr;
}

// The window of the open clip control panel: its MDI child frame, or the tool window itself.
QWidget* PanelFrame() {
  ClipFileForm* form = OpenClipControlForm();
  if (form == nullptr) return nullptr;
  // A docked form sits inside an MDI child, and it is that child which must be moved and measured,
  // not the form within it.
  if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return child;
  return form;
}

}  // namespace

bool ProgramClipHost::HasMainFrame() const { return MainFrame() != nullptr; }

// The board panel is busy, or the first playlist cues a line for its clip take (it prepares the
// scene's clip itself once the line is read).
bool ProgramClipHost::IsPanelOrPlaylistBusy() const {
  // Without a main frame the answer is "not busy", and the playlist is not asked at all.
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return false;
  if (CZirnPanel* panel = frame->GetZirnPanel(); panel != nullptr && panel->IsBusy()) return true;
  IPlayListWindow* playlist = FirstPlayListWindow();
  return playlist != nullptr && playlist->cueing.load() != 0;
}

// Gives 0.0 without a main frame, so a caller that divides by the rate must check it first.
double ProgramClipHost::GetFramesPerSecond() const {
  CMainFrame* frame = MainFrame();
  return frame != nullptr ? frame->GetFramesPerSecond() : 0.0;
}

std::string ProgramClipHost::GetAssetDirectory(const std::string& kind) const {
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return {};
  // The preferences name the asset kinds in capitals ("CLIP FILES").
  std::string type = kind;
  // The character is taken as unsigned because toupper is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return frame->GetAssetDirectory(type);
}

void ProgramClipHost::ShowStatusMessage(int pane, const std::string& text, COLORREF colour) {
  if (CMainFrame* frame = MainFrame()) frame->SetStatusPaneText(pane, text, int(colour));
}

int ProgramClipHost::SceneIndex(const CPrimitive* element) const {
  if (element == nullptr) return -1;
  auto* graph = dynamic_cast<CSceneGraph*>(element->GetSceneGraph());
  CSceneElements* record = graph != nullptr ? graph->GetRecord() : nullptr;
  return record != nullptr ? record->GetSerial() : -1;
}

// Walks the selection and hands only the first clip element with a record to the callback; further
// selected clips stay as they are. False means no such clip was found and the callback did not
// run.
bool ProgramClipHost::EditSelectedClipElement(const ClipElementEdit& edit) {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  CSceneGraph* graph = document != nullptr ? document->GetSceneGraph() : nullptr;
  if (graph == nullptr) return false;
  for (CNode* node = graph->GetNextSelected(nullptr); node != nullptr; node = graph->GetNextSelected(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (element == nullptr || element->typeId != TypeClip) continue;
    CClipData* record = ClipRecordOf(element);
    if (record == nullptr) continue;
    const int inFrame = node->GetInFrame();
    int outFrame = node->GetOutFrame();
    const int before = outFrame;
    edit(*record, inFrame, outFrame);
    // The node is told only of an out frame that really changed. The views are notified either
    // way, since the callback may have altered the record alone.
    if (outFrame != before) node->SetOutFrame(outFrame, false, false);
    document->NotifyViews(nullptr, 3, node);
    return true;
  }
  return false;
}

// "TLine &Add": a clip element built from the record joins the active scene, with undo ("Video Clip n"
// through the canvas).
bool ProgramClipHost::AddClipElement(const CClipData& clip) {
  // A clip of zero length is refused before anything is looked up or built.
  if (clip.Length == 0) return false;
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  CSceneGraph* graph = document != nullptr ? document->GetSceneGraph() : nullptr;
  if (graph == nullptr) return false;
  // The canvas names and places the clip at its channel's frame.
  if (CMfcglView* view = GetActiveCanvasView(); view != nullptr && view->GetDocument() == document) {
    CMfcglView::ClipInsert info;
    info.file = clip.GetAviFile();
    // Counts as audio only when the record has sound and no picture; a clip with both is inserted
    // as video.
    info.audio = !clip.GetVideo() && clip.GetAudio();
    info.hasDevice = clip.Device != nullptr;
    info.length = clip.Length;
    // The new element is handed over to the canvas by unique_ptr, so nothing is left to free here
    // if the insert fails.
    CNode* node = view->InsertClipFromClipData(std::make_unique<CClipPrimitive>(clip), info);
    if (node == nullptr) return false;
    document->SetModifiedFlag(true);
    document->NotifyViews(nullptr, kHintNodeAdded, node);
    return true;
  }
  // Reached when no canvas shows this document: the node is built and added here, under a plain
  // name without a number.
  auto* node = new CNode(new CClipPrimitive(clip), graph, true);
  node->SetName("Video Clip");
  // A negative result means the graph did not take the node, so it is released here, and neither
  // an undo step nor a modified mark is left behind.
  if (graph->AddNode(node, nullptr, -1, false) < 0) {
    CNode::Release(node);
    return false;
  }
  // Recorded only once the node is in the graph; a document without an undo list still gets the
  // clip.
  if (CUndoList* undo = document->GetUndoList()) {
    auto* event = new CUndoAddNode(node);
    event->Describe();
    undo->Push(event);
  }
  document->SetModifiedFlag(true);
  document->NotifyViews(nullptr, kHintNodeAdded, node);
  return true;
}

// Returns the current node's element only if it holds a clip record, so the caller need not test
// its kind again.
CPrimitive* ProgramClipHost::CurrentClipElement() const {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  CNode* node = document != nullptr ? document->GetCurrentNode() : nullptr;
  CPrimitive* element = node != nullptr ? node->GetPrimitive() : nullptr;
  return ClipRecordOf(element) != nullptr ? element : nullptr;
}

void ProgramClipHost::Pause(int milliseconds) {
  // The check also guards the cast: -1 would become 4,294,967,295 milliseconds, about 49 days. The
  // calling thread sleeps and handles no events meanwhile.
  if (milliseconds > 0) QThread::msleep(unsigned(milliseconds));
}

void ProgramClipHost::BeginWaitCursor() {
  // Qt stacks override cursors, so each call needs its own EndWaitCursor before the former cursor
  // returns.
  if (qApp != nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void ProgramClipHost::EndWaitCursor() {
  // Restores only if an override is set, so an unmatched call is harmless.
  if (qApp != nullptr && QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

std::vector<std::string> ProgramClipHost::PluginClipDeviceNames() const {
  std::vector<std::string> names;
  for (CKestoPlugin* plugin = NextPlugin(nullptr); plugin != nullptr; plugin = NextPlugin(plugin))
    if (plugin->GetHardware() != nullptr) names.push_back(plugin->GetName());
  return names;
}

bool ProgramClipHost::HasPluginNamed(const std::string& name) const { return FindPluginByName(name) != nullptr; }

std::string ProgramClipHost::SorrelMakoBoardName() const { return GetSorrelMakoBoardName(); }

bool ProgramMakoClipPlugin::IsLoaded() const { return FindPluginByName(GetSorrelMakoBoardName()) != nullptr; }

bool ProgramMakoClipPlugin::HasClipDevice() const {
  CKestoPlugin* plugin = FindPluginByName(GetSorrelMakoBoardName());
  return plugin != nullptr && plugin->GetHardware() != nullptr;
}

bool ProgramMakoClipPlugin::HasKestoFrame() const {
  CKestoPlugin* plugin = FindPluginByName(GetSorrelMakoBoardName());
  return plugin != nullptr && plugin->HasKestoFrame();
}

// Clearing needs hardware of the CPluginHardware kind; a missing plug-in or another kind of device
// gives false, just as a failed clear does.
bool ProgramMakoClipPlugin::Clear(int32_t board) {
  CKestoPlugin* plugin = FindPluginByName(GetSorrelMakoBoardName());
  auto* device = plugin != nullptr ? dynamic_cast<CPluginHardware*>(plugin->GetHardware()) : nullptr;
  return device != nullptr && device->Clear(board);
}

void ProgramClipHost::PlaceClipPanel() {
  QWidget* frame = PanelFrame();
  if (frame == nullptr) return;
  PanePlacement placement;
  if (RestorePanePlacement(CClipFileView::kLayoutName, placement)) {
    // RECT's right and bottom are exclusive, so the plain differences are the width and height.
    frame->setGeometry(placement.rect.left, placement.rect.top, placement.rect.right - placement.rect.left,
                       placement.rect.bottom - placement.rect.top);
    return;
  }
  // By default 202 pixels left of the right edge, at top 106, 196 x 570.
  QWidget* area = frame->parentWidget();
  const int right = area != nullptr ? area->width() : 1024;
  // In an area 1280 wide the panel starts at 1078 and ends at 1274, six pixels short of the edge.
  // Areas narrower than 202 put it at 0, and without a parent a width of 1024 is assumed.
  frame->setGeometry(std::max(0, right - 202), 106, 196, 570);
}

void ProgramClipHost::SaveClipPanelLayout() {
  QWidget* frame = PanelFrame();
  if (frame == nullptr) return;
  const QRect r = frame->geometry();
  PanePlacement placement;
  // Right and bottom are stored exclusive, as PlaceClipPanel expects; QRect::right() would shrink
  // the panel by a pixel at each save and restore.
  placement.rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  placement.shown = frame->isVisible();
  SavePanePlacement(CClipFileView::kLayoutName, placement);
}

void ProgramClipHost::ClearCuedClip() { CCuedClips::Instance().Forget(); }

}  // namespace kesto
