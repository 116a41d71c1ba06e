/*
 * Answers text windows' content requests by walking from the window to its scene graph, on to the
 * scene's document and, for a transition, to the canvas view. A link of the wrong type or missing
 * ends the walk with a fallback: false, -1 or no action. Requests without a window go through the
 * application and its main frame instead. The only state kept here is the shared colour table
 * pointer, and ApplicationColour answers false until SetColourTable has supplied one.
 */
#include "app/ui/ProgramTextContentHost.h"

#include <atomic>
#include <memory>

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "properties/PaletteStore.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {
std::atomic<const PaletteStore*> g_colourTable{nullptr};
}  // namespace

// Stores the bare pointer and takes no ownership, so the palettes must outlive its use; store null
// before destroying them. The atomic protects the pointer, not the entries behind it.
void ProgramTextContentHost::SetColourTable(const PaletteStore* palettes) { g_colourTable.store(palettes); }

std::vector<std::string> ProgramTextContentHost::RtfFileFolders() const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return {};
  std::vector<std::string> folders;
  // Empty folder names are dropped, so the result holds none to three entries, in the order
  // messages, images, movies.
  for (const std::string& folder : {frame->GetMessagesDirectory(), frame->GetImagesDirectory(), frame->GetMoviesDirectory()})
    if (!folder.empty()) folders.push_back(folder);
  return folders;
}

void ProgramTextContentHost::Report(const std::string& text) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, "Text", 1);
}

bool ProgramTextContentHost::ApplicationColour(int page, int index, COLORREF& out) const {
  CKestoApp* app = GetKestoApp();
  const PaletteStore* table = g_colourTable.load();
  if (!app || !app->GetMainFrame() || !table) return false;
  if (page < 0 || page >= PaletteStore::kPages || index < 0 || index >= PaletteStore::kEntries) return false;
  ColorPaletteEntry entry;
  if (!table->GetEntry(page, index, entry)) return false;
  // Only the low 24 bits, the three colour bytes, are kept: 0xFF102030 becomes 0x102030. On every
  // false return above, out stays untouched.
  out = entry.RGBcolor & 0xFFFFFF;
  return true;
}
void ProgramTextContentHost::SetWaitingNode(CWindow2D& window, CNode* node) {
  if (auto* graph = dynamic_cast<CSceneGraph*>(window.GetSceneGraph())) graph->SetPausedWindowNode(node);
}

bool ProgramTextContentHost::ChannelOutputSide(INodeChannel* channel) const {
  CFrameBuffer* buffer = CFrameBuffer::FromNodeChannel(channel);
  return buffer != nullptr && buffer->IsOutputSwapped();
}

int ProgramTextContentHost::LastOutFrame(const CWindow2D& window) const {
  auto* graph = dynamic_cast<const CSceneGraph*>(window.GetSceneGraph());
  return graph != nullptr ? graph->GetLastOutFrameFiltered(false) : -1;
}

void ProgramTextContentHost::NotifyViews(CWindow2D& window, int hint) {
  auto* graph = dynamic_cast<CSceneGraph*>(window.GetSceneGraph());
  auto* document = graph ? dynamic_cast<CTimelineDoc*>(graph->GetDocument()) : nullptr;
  if (document) document->NotifyViews(nullptr, uint32_t(hint), window.GetNode());
}

bool ProgramTextContentHost::ScaleTimeline(CWindow2D& window, int endFrame, int optionMask) {
  auto* graph = dynamic_cast<CSceneGraph*>(window.GetSceneGraph());
  // False means either that there is no scene graph or that the graph's own call returned false.
  return graph != nullptr && graph->ScaleTimeline(endFrame, 0, optionMask, false);
}

bool ProgramTextContentHost::ActivateCanvasTransition(CWindow2D& window, const std::string& name) {
  auto* graph = dynamic_cast<CSceneGraph*>(window.GetSceneGraph());
  auto* document = graph ? dynamic_cast<CTimelineDoc*>(graph->GetDocument()) : nullptr;
  auto* view = document ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  MessageHub* hub = GetMessageHub();
  // Leaving here, before any copy of the name exists, means there is nothing to free.
  if (!view || !hub || !view->Receiver()) return false;
  // The canvas frees the name. A reader on another thread never waits on the canvas: it posts its own
  // copy, which the hub frees should the message not be handled.
  if (gl::MayBorrowCanvasContext()) {
    // True says only that the message was sent; the handler's result is not passed on.
    hub->Send(view->Receiver(), CMfcglView::kMsgActivateTransition, WPARAM(graph), LPARAM(new std::string(name)));
    return true;
  }
  auto copy = std::make_unique<std::string>(name);
  // The address is taken before the move below, since a moved-from unique_ptr holds null and the
  // order in which arguments are evaluated is not fixed.
  const LPARAM text = LPARAM(copy.get());
  return hub->Post(view->Receiver(), CMfcglView::kMsgActivateTransition, WPARAM(graph), text,
                   ParamBlock(std::move(copy))) != FALSE;
}

namespace {
CMainFrame* MainFrame() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}
}  // namespace

bool ProgramTextContentHost::ChannelPixelAspect(INodeChannel* link, PixelAspectSource& out) const {
  CFrameBuffer* channel = CFrameBuffer::FromNodeChannel(link);
  if (!channel) return false;
  const int own = channel->GetImportAspectSetting();
  CMainFrame* frame = MainFrame();
  // A channel setting of 0 still counts as its own; only a negative one falls back to the main
  // frame's mode, or to 0 without a frame.
  out.importAspectMode = own >= 0 ? own : (frame ? frame->GetGraphicsImportAspectMode() : 0);
  const SceneRaster raster = channel->GetRaster();
  // The cast comes before the division, so 59/54 gives about 1.093 where integer division would
  // give 1. A zero or negative part yields square pixels, 1.0, and avoids dividing by zero.
  out.pixelAspect = raster.aspectNum > 0 && raster.aspectDen > 0 ? double(raster.aspectNum) / raster.aspectDen : 1.0;
  return true;
}

bool ProgramTextContentHost::MainFramePixelAspect(PixelAspectSource& out) const {
  CMainFrame* frame = MainFrame();
  if (!frame) return false;
  out.importAspectMode = frame->GetGraphicsImportAspectMode();
  out.pixelAspect = frame->GetPixelAspect();
  return true;
}

}  // namespace kesto
