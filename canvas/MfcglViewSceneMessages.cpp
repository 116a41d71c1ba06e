// The scene-level tools and messages of the canvas that are not element edits: the Tools-menu
// background colour and graphic file, the main frame's and browser's private messages (edit on output,
// a file record to import, a cue position), the transfer and live commands the frame forwards, the
// message preload time, the squeezeback panel and the transport commands handed to the frame.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/CanvasSceneHost.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/UndoSetBkg.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "platform/Paths.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The function-local static gives one shared slot that is null before its first use. It comes back
// by reference so that SetSceneHost can write the same pointer SceneHost reads.
ICanvasSceneHost*& SceneHostSlot() {
  static ICanvasSceneHost* host = nullptr;
  return host;
}

constexpr COLORREF kDefaultBackgroundGrey = 0xC0C0C0;

// A file of a folder, with the folder's own separator.
std::string FileInFolder(const std::string& folder, const std::string& name) {
  // An empty folder yields the bare name, because a leading separator would turn a relative name
  // into a path from the root.
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  // A forward slash is added only when the folder already has one and has no backslash: "/srv/art"
  // and "a.png" give "/srv/art/a.png". "C:\Art", a mixed path and a plain "Art" all get a
  // backslash.
  const bool native = folder.find('\\') == std::string::npos && folder.find('/') != std::string::npos;
  return folder + (native ? "/" : "\\") + name;
}

// The solid colour or ramp a background offers the colour dialog; false when it offers nothing.
bool PrimeFrom(ICanvasSceneHost& host, const CBackground* background) {
  if (!background) return false;
  if (background->mode == 0) {
    // The float alpha becomes a 0 to 255 value by truncation, so 0.5 gives 127.
    host.PrimeColourDialog(background->colour, int32_t(background->alpha * 255.0f), nullptr);
    return true;
  }
  if (background->mode == 1) {
    // For a ramp the background itself is passed along, since one colour cannot describe it; the
    // alpha is fixed at opaque.
    host.PrimeColourDialog(background->colour, 255, background);
    return true;
  }
  return false;
}

// The window gives up its ownership of a background read from its record: the undo event takes it.
CPrimitive* TakeFromWindow(CWindow2D& window, CPrimitive* object) {
  // Looks the object up by address among the window's owned backgrounds. An object that is not in
  // the list comes back unchanged, so the caller gets a usable pointer either way.
  auto& owned = window.m_OwnedBackgrounds;
  auto it = std::find_if(owned.begin(), owned.end(), [object](const auto& held) { return held.get() == object; });
  if (it == owned.end()) return object;
  // The release must come before the erase: erasing an entry that still owns the object would
  // delete it while the undo event is about to hold it.
  CPrimitive* released = it->release();
  owned.erase(it);
  return released;
}

// The picture a window or its active template shows as its background (none when it shows none).
C2DObjectPrimitive* WindowBackgroundImage(CWindow2D& window) {
  // The cast gives null when the background is a colour or ramp rather than a picture, so callers
  // have to test the result.
  if (window.Engine().m_bTemplateBkg) return dynamic_cast<C2DObjectPrimitive*>(window.GetActiveTemplateBackground());
  return dynamic_cast<C2DObjectPrimitive*>(window.GetBackgroundObject());
}

}  // namespace

namespace canvas {
// The host is kept as a plain pointer and is not owned here, so it must outlive its use or be
// replaced first. Passing null brings back the neutral host.
void SetSceneHost(ICanvasSceneHost* host) { SceneHostSlot() = host; }
ICanvasSceneHost& SceneHost() {
  // With no host set, callers get this default object, which is why the methods below use
  // SceneHost() without a null test.
  static ICanvasSceneHost neutral;
  ICanvasSceneHost* host = SceneHostSlot();
  return host ? *host : neutral;
}
}  // namespace canvas

void CMfcglView::InstallSceneMessageCommands() {
  CCmdTarget::OnCommand(kCmdSolidBackground, [this](UINT) { OnSolidBackground(); });
  CCmdTarget::OnCommand(kCmdGraphicBackground, [this](UINT) { OnGraphicBackground(); });
  CCmdTarget::OnCommand(kCmdTransfer, [this](UINT) { OnTransferCommand(); });
  CCmdTarget::OnCommand(kCmdLiveRendering, [this](UINT) {
    if (GetFrameBufferMgr()) ToggleLiveRendering();
  });
  CCmdTarget::OnCommand(kCmdMessagePreloadTime, [this](UINT) { OnMessagePreloadTime(); });
  CCmdTarget::OnCommand(kCmdSqueezeBackPanel, [this](UINT) { OnSqueezeBackPanel(); });
  CCmdTarget::OnUpdate(kCmdSqueezeBackPanel, [this](CCmdUI* cmd) { OnUpdateSqueezeBackPanel(cmd); });
  // The five transport commands share one handler, which tells them apart by the command id it
  // receives.
  for (UINT id : {CChildFrame::kCmdNextFrame, CChildFrame::kCmdPreviousFrame, CChildFrame::kCmdFastForward,
                  CChildFrame::kCmdFastReverse, CChildFrame::kCmdGoToBeginning})
    CCmdTarget::OnCommand(id, [this](UINT command) { PassTransportToFrame(command); });
}

void CMfcglView::InstallSceneMessages() {
  MessageHub* hub = GetMessageHub();
  // Without a hub or a receiver nothing is registered and nothing is retried, so the receiver has
  // to exist before this is called.
  if (!hub || !m_receiver) return;
  hub->SetHandler(m_receiver, kMsgEditOnOutput,
                  [this](Message& m) { return OnEditOnOutputMessage(m.wParam, m.lParam); });
  hub->SetHandler(m_receiver, kMsgImportFileRecord,
                  [this](Message& m) { return OnImportFileRecord(m.wParam, m.block.Get<FileRecord>()); });
  // The narrowing to int32_t keeps the sign of the cue code, which matters because CueFrameOf
  // tells negative codes apart.
  hub->SetHandler(m_receiver, kMsgCuePosition,
                  [this](Message& m) { return OnCuePosition(m.wParam, int32_t(m.lParam)); });
  hub->SetHandler(m_receiver, kMsgResetMouseScenePoint,
                  [this](Message&) { return LRESULT(ResetMouseScenePoint() ? 1 : 0); });
}

// ---- background colour ----

bool CMfcglView::ShowBackgroundDialog(int mode) {
  ICanvasSceneHost& host = canvas::SceneHost();
  // Mode 0 turns the dialog's background mode on and mode 1 turns it off; any other value shows
  // the dialog in the mode it already has. The result says whether there was a dialog to show.
  if (!host.HasColourDialog()) return false;
  if (mode == 0) host.SetColourDialogBackgroundMode(true);
  if (mode == 1) host.SetColourDialogBackgroundMode(false);
  host.ShowColourDialog();
  return true;
}

void CMfcglView::OnSolidBackground() {
  ICanvasSceneHost& host = canvas::SceneHost();
  if (!host.HasColourDialog()) return;
  // The current text window takes precedence over the document as the source of the starting
  // colour. If neither offers a colour or ramp, the dialog still opens, just without being primed.
  host.SetColourDialogBackgroundMode(true);
  if (CWindow2D* window = GetCurrentTextWindow()) {
    // The active template's own background, else the window's.
    CPrimitive* shown = window->Engine().m_bTemplateBkg ? window->GetActiveTemplateBackground()
                                                         : window->GetBackgroundObject();
    PrimeFrom(host, dynamic_cast<CBackground*>(shown));
  } else if (CTimelineDoc* document = GetDocument()) {
    CSceneGraph* graph = document->GetSceneGraph();
    const int32_t kind = document->GetBackgroundKind();
    if (kind == CVelmar2dCGWnd::bkgColour || kind == CVelmar2dCGWnd::bkgRamp)
      PrimeFrom(host, graph ? dynamic_cast<CBackground*>(graph->GetBackground()) : nullptr);
    else if (kind == CVelmar2dCGWnd::bkgNone)
      host.PrimeColourDialog(m_bDefaultBackground ? kDefaultBackgroundGrey : 0, 255, nullptr);
  }
  ShowBackgroundDialog(0);
}

// Builds a background from the dialog's choice and gives it to the current text window, or to the
// document when there is no window. The unique_ptr owns it until one of them takes it, so a
// refusal frees it on return.
void CMfcglView::ApplyBackgroundDialog() {
  CanvasColourChoice choice;
  if (!canvas::SceneHost().GetColourDialogChoice(&choice)) return;
  CTimelineDoc* document = GetDocument();
  if (!document) return;
  // Remembers whether the context was already current, so that ReleaseCurrent at the end can be
  // told. Past this point there is no early return that would skip that call.
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return;
  std::unique_ptr<CBackground> background;
  if (choice.solid) {
    // Turns a transparency percentage into alpha with integer division: 30 gives 255 - 76 = 179,
    // stored as about 0.70. 0 gives 255 and 100 gives 0.
    const int32_t alpha = 255 - choice.transparency * 255 / 100;
    background = std::make_unique<CBackground>(0, choice.colour, float(alpha) / 255.0f);
  } else {
    background = std::make_unique<CBackground>(1, choice.colour, 1.0f);
    background->SetGradient(choice.anchors, choice.drawingCase);
  }
  const int32_t kind = choice.solid ? CVelmar2dCGWnd::bkgColour : CVelmar2dCGWnd::bkgRamp;
  if (CWindow2D* window = GetCurrentTextWindow()) {
    CVelmar2dCGWnd& engine = window->Engine();
    const bool templateEditing = engine.m_bTemplateBkg;
    // The old kind and the old background are read before SetBKG, since afterwards the engine
    // shows the new ones and the undo event would have nothing to go back to.
    const int32_t oldKind = engine.m_nBkgMode;
    CPrimitive* old = templateEditing ? nullptr : window->GetBackgroundObject();
    CPrimitive* fieldShown = templateEditing ? window->GetActiveTemplateBackground() : nullptr;
    CLegacyRowBased* field = engine.DLObject().ActiveTemplate();
    const int32_t fieldKind = field ? field->m_nBkgMode : CVelmar2dCGWnd::bkgNone;
    // A plain pointer is kept because the unique_ptr is emptied when the window takes ownership,
    // while the undo records below still need the address.
    CBackground* placed = background.get();
    // A window that refuses the background leaves it to be deleted here.
    if (engine.SetBKG(placed, kind)) {
      // The window owns what it shows, so the background goes with the window; the undo event holds
      // whichever side is out.
      window->m_OwnedBackgrounds.push_back(std::move(background));
      // During template editing old is null, so nothing is taken from the window here and the
      // previous template background is passed to RecordTemplateBackground instead.
      if (old) old = TakeFromWindow(*window, old);
      if (templateEditing) {
        RecordTemplateBackground(*window, fieldShown, fieldKind, placed, kind, std::string());
      } else if (CUndoList* undo = document->GetUndoList()) {
        // The old background is passed through two casts, one for a colour or ramp and one for a
        // picture. A cast that does not match gives null, and both are null when the window had no
        // background.
        undo->Push(new CUndoSetBkg(dynamic_cast<CBackground*>(old), placed,
                                   dynamic_cast<C2DObjectPrimitive*>(old), nullptr, CUndoSetBkg::kTargetTextWindow,
                                   oldKind, kind, std::string(), window->GetNode()));
      }
    }
  } else {
    // A ramp is drawn over a clear of black with the smallest alpha.
    if (!choice.solid) GL(kWindowDevice)->ClearColor(0.0f, 0.0f, 0.0f, 1.0f / 255.0f);
    // Ownership leaves the unique_ptr here, so nothing in this function may delete the background
    // afterwards.
    document->SetBackground(background.release(), false);
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
}

// ---- background graphic file ----

void CMfcglView::OnGraphicBackground() {
  ICanvasSceneHost& scene = canvas::SceneHost();
  if (scene.IsBasicLayout()) {
    std::string path, name;
    if (!scene.RunOutsideFileDialog(&path, &name) || path.empty()) return;
    ImportBackgroundImage(path, 0, false);
    // The outside dialog hands over a copy made for this import.
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing; the copy is removed after the
    // import call has returned.
    std::filesystem::remove(path, ignored);
    return;
  }
  ICanvasInsertHost& host = canvas::InsertHost();
  if (host.IsFileDialogOpen()) return;
  CanvasFileChoice choice;
  choice.placement = true;
  // Without the path load option, the dialog starts from the file of the picture now shown, taken
  // from the text window if there is one and otherwise from the document's active object.
  if (!host.GetPathLoadOption()) {
    C2DObjectPrimitive* image = nullptr;
    if (CWindow2D* window = GetCurrentTextWindow())
      image = WindowBackgroundImage(*window);
    else if (CTimelineDoc* document = GetDocument())
      image = document->GetActive2DObject();
    if (image) choice.startName = image->imagePath;
  }
  if (!host.RunGraphicFileDialog(CanvasFileType::Graphics, "Background Graphic", std::string(), &choice) ||
      choice.path.empty())
    return;
  // Only the centred option is passed on; any other placement choice is imported as 0.
  ImportBackgroundImage(choice.path, choice.option == kBackgroundCentred ? kBackgroundCentred : 0, false);
}

// ---- transfer, preload time, squeezeback, transport ----

void CMfcglView::OnTransferCommand() {
  // The flag is raised around the whole transfer and is lowered again even when there is no frame
  // buffer manager.
  m_bTransferring.store(true);
  if (GetFrameBufferMgr()) {
    TransferSceneToOutput();
    if (CFrameBuffer* channel = GetCurrentFrameBuffer()) OutputHost().PostChannelStatus(channel, true);
  }
  m_bTransferring.store(false);
}

void CMfcglView::OnMessagePreloadTime() {
  CSceneGraph* graph = GetActiveSceneGraph();
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  if (!graph || !channel) return;
  CMessagePreloadTime values;
  values.frameRate = channel->GetFrameRate();
  values.frame = graph->GetPreloadFrame();
  // The frame is stored only if the dialog is accepted with a value above zero; cancelling, zero
  // or a negative value leaves the graph's preload frame as it was.
  if (canvas::SceneHost().RunPreloadTimeDialog(values) && values.frame > 0) graph->SetPreloadFrame(values.frame);
}

void CMfcglView::OnSqueezeBackPanel() {
  ICanvasSceneHost& host = canvas::SceneHost();
  if (host.HasSqueezeBackObject()) host.RunSqueezeBackDialog();
}

void CMfcglView::OnUpdateSqueezeBackPanel(CCmdUI* cmd) {
  if (!cmd) return;
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  // Channel number 0 counts as available; only a negative answer, or no manager at all, disables
  // the command.
  cmd->Enable(manager && manager->NextChannelNumberForBoard(-1) >= 0);
}

void CMfcglView::PassTransportToFrame(UINT id) {
  if (auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame())) frame->OnCommand(id);
  // Of the transport commands passed through here, only go-to-beginning is recorded in the macro,
  // and that happens even if the parent is not a CChildFrame.
  if (id == CChildFrame::kCmdGoToBeginning) RecordMacroCommand(int32_t(id), 0, 0);
}

// ---- messages ----

LRESULT CMfcglView::OnEditOnOutputMessage(WPARAM which, LPARAM value) {
  // The value carries an address: with 1 the flag is written to it, with 2 the flag is read from
  // it. The sender must keep that memory valid during the call. The answer is 0 in every case, so
  // it tells the sender nothing.
  if (value == 0) return 0;
  if (which == 1) *reinterpret_cast<uint8_t*>(value) = m_bEditOnOutput ? 1 : 0;
  if (which == 2) m_bEditOnOutput = *reinterpret_cast<const bool*>(value);
  return 0;
}

LRESULT CMfcglView::OnImportFileRecord(WPARAM asImage, const FileRecord* record) {
  if (!record) return 0;
  const std::string path = FileInFolder(record->folder, record->name);
  if (asImage != 0)
    ImportImageFile(path, Paths::FileTitle(path), kSourceFile, false);
  else
    ImportBackgroundImage(path, 0, false);
  // The 1 means that a record was present and handed to an import, not that the import succeeded.
  return 1;
}

bool CMfcglView::CueFrameOf(CSceneGraph& scene, int32_t code, int32_t* frame) {
  // Accepts zero and above, plus -1, -3, -4 and -6. For a refused code the frame is left
  // untouched, so callers must test the result before using it.
  if (code == -5 || code == -2 || code < -6) return false;
  *frame = scene.GetCueFrame(code);
  return true;
}

LRESULT CMfcglView::OnCuePosition(WPARAM which, int32_t code) {
  CSceneGraph* graph = GetActiveSceneGraph();
  int32_t frame = 0;
  // All checks come before any change, so a refused cue answers -1 and leaves channel, display and
  // document as they were.
  if (which != 2 || !graph || !CueFrameOf(*graph, code, &frame)) return -1;
  // A missing channel is not a failure: the time display and the document's current frame still
  // move to the cue, and the answer is 0.
  if (CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr)
    channel->SetFrameOrPlayFrame(frame, false);
  canvas::ViewHost().UpdateTimeDisplay(this, frame, false);
  if (CTimelineDoc* document = GetDocument()) document->SetCurrentFrame(frame);
  Invalidate();
  return 0;
}

}  // namespace kesto
