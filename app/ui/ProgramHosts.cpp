/*
 * Answers the questions and requests that channels, canvas views, scene documents and elements put
 * to the application, mostly by forwarding them to the app object, the main frame, its preferences
 * or the active canvas view. Little is kept between calls: the app and the frame are looked up
 * again when a call needs them, and where one is missing the caller gets a neutral or default
 * answer. The ProgramHosts constructor registers the hosts with the modules that call them, and
 * its destructor takes them out in reverse order. Some calls come from play threads, so the image
 * host locks its status text and asks before it borrows the canvas's context.
 */
#include "app/ui/ProgramSqueezeBack.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramObelLocks.h"
#include "boards/zirn/ZirnPanel.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramPreferences.h"
#include "platform/WindowLayout.h"
#include "app/ui/ProgramVideoSettings.h"
#include "properties/FontDlgBar.h"
#include "properties/SurfacePropPage.h"
#include "properties/ui/SurfacePageHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>


#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ShellDialogs.h"
#include "app/VideoResolution.h"
#include "app/ui/ShellDialogViews.h"
#include "app/ui/CanvasResolutionDlg.h"
#include "automation/VersionStrings.h"
#include "widgets/EntryDialogs.h"
#include "boards/leitch/LeitchBoards.h"
#include "animation/RowTabDialogs.h"
#include "animation/ui/RowTabDialogViews.h"
#include "canvas/ui/RowTabDialogViews.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "devices/mixers/SyncPlay.h"
#include "document/MessageArchive.h"
#include "effects/CutEffectDlg.h"
#include "effects/ui/CutEffectView.h"
#include "media/ClipFileView.h"
#include "media/MovieMgr.h"
#include "document/TimelineDoc.h"
#include "platform/Prompt.h"
#include "scripting/PluginEvents.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneGraph.h"
#include "scene/EditableMotionPath.h"
#include "scene/Node.h"
#include "elements/2DObjectPrimitive.h"
#include "media/clip/ClipPrimitive.h"
#include "media/clip/CuedClips.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptSite.h"
#include "app/ui/ProgramCanvasOverlay.h"
#include "app/ui/ProgramCanvasScene.h"
#include "canvas/CanvasSceneHost.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/textures/PoolServices.h"
#include "canvas/CanvasOverlayHost.h"
#include "playlist/PlayListDialog.h"

namespace kesto {
namespace {

// Looked up on each call instead of being cached, so the hosts can be registered before the frame
// exists and can outlive it. Null means no app object or no frame yet, and callers have to test
// for it.
CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The fallback stands in for three cases: no frame, no preferences, or no integer stored under the
// name. A stored 0 is a real value and wins, so a fallback of 1 with 0 on record gives 0.
int Preference(const char* name, int fallback) {
  CMainFrame* frame = Frame();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  return preferences != nullptr && preferences->HasInt(name) ? preferences->GetInt(name) : fallback;
}

void SplashStatus(const std::string& text) {
  if (CKestoApp* app = GetKestoApp()) app->ShowStatus(text);
}

// Without an app object the answer is true, so code running on its own is treated as offline. Most
// other yes/no questions here answer false in that case.
bool Offline() {
  CKestoApp* app = GetKestoApp();
  return app == nullptr || app->IsOfflineModel();
}

}  // namespace

// Check the result before using the raster. A null argument or missing preferences leave it
// untouched, but a stored width or height of 0 gives false after the fields have been written.
bool GetPreferredCanvasResolution(const CMainFrame* frame, SceneRaster* raster) {
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  if (preferences == nullptr || raster == nullptr) return false;
  raster->width = preferences->GetInt("VIDEORES CX");
  raster->height = preferences->GetInt("VIDEORES CY");
  // The preferences hold the pixel aspect as one number while the raster wants a fraction, so it
  // is split into numerator and denominator here.
  auto [numerator, denominator] = AspectToFraction(preferences->GetPixelAspect());
  raster->aspectNum = numerator;
  raster->aspectDen = denominator;
  raster->frameRate = preferences->GetFramesPerSecond();
  return raster->width > 0 && raster->height > 0;
}

// ---- the channels' main frame ----

void ProgramChannelMainFrame::ShowSplashStatus(const std::string& text) { SplashStatus(text); }

// 0 stands for "no receiver"; code that sends to the result has to test for it, as SendStatusLine
// does.
ReceiverId ProgramChannelMainFrame::Receiver() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetReceiver() : 0;
}

bool ProgramChannelMainFrame::GetCanvasResolution(SceneRaster* raster) const {
  return GetPreferredCanvasResolution(Frame(), raster);
}

std::string ProgramChannelMainFrame::GetAssetDirectory(const std::string& type) const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetAssetDirectory(type) : std::string();
}

IGpiManager* ProgramChannelMainFrame::GetGpiManager() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetGpiManager() : nullptr;
}

void ProgramChannelMainFrame::ForgetCuedClip() { CCuedClips::Instance().Forget(); }

bool ProgramChannelMainFrame::GetOsgSendCanvas() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->GetOsgSendCanvas() != 0;
}

bool ProgramChannelMainFrame::IsReadWithTake() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->IsReadWithTake();
}

// Posted under the preview code whatever the channel is doing;
// ProgramCanvasOutputHost::PostChannelStatus is the call that picks its code from a flag.
void ProgramChannelMainFrame::RefreshChannelStatus(const CFrameBuffer& channel) {
  if (CMainFrame* frame = Frame()) frame->PostChannelStatus(&channel, CMsgStatusDlgBar::CodePreview);
}

bool ProgramChannelMainFrame::ShowsStreamError(int32_t channel) const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->ShowsStreamError(channel);
}

// False without a frame also tells the channel that nobody took the error.
bool ProgramChannelMainFrame::ReportStreamError(int32_t code, int32_t channel) {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->ReportStreamError(code, true, channel);
}

// ---- the canvas views' mouse modes, status texts and time display ----

bool ProgramCanvasViewHost::IsHandledByPlugins(UINT message, UINT flags, POINT point) {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsHandledByPlugins(message, flags, point);
}

int32_t ProgramCanvasViewHost::GetToolMode() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetLastEditMode() : 0;
}

int32_t ProgramCanvasViewHost::GetCurrentMode() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetEditMode() : 0;
}

void ProgramCanvasViewHost::SetCurrentMode(int32_t mode) {
  if (CMainFrame* frame = Frame()) frame->SetCurrentEditMode(mode);
}

// The qualification matters: a plain StopAudioDevice() here would find this member and call itself
// without end.
void ProgramCanvasViewHost::StopAudioDevice() { ::kesto::StopAudioDevice(); }

bool ProgramCanvasViewHost::IsColourPickMode() const {
  // The main window's colour dialog takes the presses of its pick-up mode before the canvas sees them.
  return false;
}

void ProgramCanvasViewHost::SetStatusText(const std::string& text) {
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
}

// The pane takes a signed int. A colour of three bytes stays positive in it: 0x00FFFFFF becomes
// 16777215.
void ProgramCanvasViewHost::ShowColouredStatus(const std::string& text, COLORREF colour) {
  if (CMainFrame* frame = Frame()) frame->SetStatusPaneText(0, text, int(colour));
}

// Goes through the message hub to the frame's receiver, where SetStatusText calls the frame
// directly. The text travels inside the message's parameter block.
void ProgramCanvasViewHost::SendStatusLine(const std::string& text) {
  CMainFrame* frame = Frame();
  MessageHub* hub = frame != nullptr ? frame->GetHub() : nullptr;
  // The hub comes from the frame, so a hub that is not null also proves the frame is there, and
  // GetReceiver can be called without another test.
  if (hub == nullptr || frame->GetReceiver() == 0) return;
  hub->Send(frame->GetReceiver(), msg::kStatusPaneText, 0, 0, ParamBlock::Make<StatusPaneText>(StatusPaneText{text}));
}

void ProgramCanvasViewHost::ShowRowShiftLock(bool locked) {
  // The "LOCK" pane reads normal while the lock is on and stays empty (disabled) while it is off.
  constexpr UINT kLockPane = 33211;
  CMainFrame* frame = Frame();
  // The pane hook is optional, so it is tested before the call. The empty text for the unlocked
  // state is what blanks the pane; skipping the call would leave "LOCK" standing.
  if (frame != nullptr && frame->Messages().setPaneText) frame->Messages().setPaneText(kLockPane, locked ? "LOCK" : "", -1);
}

// The frame stores insert mode, the opposite of what the canvas asks, so this getter and
// SetOverstrike both negate. Change one and the other has to follow. Without a frame the canvas
// types in insert mode.
bool ProgramCanvasViewHost::IsOverstrike() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && !frame->IsInsertMode();
}

void ProgramCanvasViewHost::SetOverstrike(bool on) {
  if (CMainFrame* frame = Frame()) frame->SetInsertMode(!on);
}

bool ProgramCanvasViewHost::IsPlayoutMode() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->IsPlayoutMode();
}

int32_t ProgramCanvasViewHost::GetPlayoutLevel(const CNode* node) const { return node ? node->GetEditLevel() : 0; }

bool ProgramCanvasViewHost::RunRowDialog(C2DRowDialog& dialog) {
  return RunRowDialogView(QApplication::activeWindow(), dialog);
}

bool ProgramCanvasViewHost::RunTabDialog(C2DTabDialog& dialog) {
  return RunTabDialogView(QApplication::activeWindow(), dialog);
}

// The window handed in is not used: the style goes to the program's clock whichever window asks.
void ProgramCanvasViewHost::ApplyStyleToClock(CWindow2D&) { ApplyStyleToProgramClock(); }

// The callback captures nothing and looks up the active view and the hub for each message, so a
// view that was closed or replaced after the dialog opened is not reached through an old pointer.
// Messages are posted, not sent, and are dropped when the view has no receiver.
void ProgramCanvasViewHost::ShowSqueezeDialog() {
  ShowSqueezeDialogView(QApplication::activeWindow(), [](unsigned message) {
    CMfcglView* view = GetActiveCanvasView();
    MessageHub* hub = GetMessageHub();
    if (view != nullptr && hub != nullptr && view->Receiver() != 0) hub->Post(view->Receiver(), message, 0, 0);
  });
}

// The value is both input and output: it fills the dialog at the start and takes the new number on
// OK. A null pointer is refused before the dialog is built, because the constructor reads through
// it.
bool ProgramCanvasViewHost::RunNumericEntry(const std::string& title, int32_t minimum, int32_t maximum,
                                            int32_t* value) {
  if (value == nullptr) return false;
  CNumericEntryDlg dialog(*value, minimum, maximum, title, QApplication::activeWindow());
  // 1 is the OK result. After any other result the caller's number stays as it was.
  if (dialog.DoModal() != 1) return false;
  *value = dialog.Value();
  return true;
}

// The view's receiver tells the app whose time this is. The document and channel manager hosts
// have no view to name and pass 0 in that place.
void ProgramCanvasViewHost::UpdateTimeDisplay(CMfcglView* view, int32_t frame, bool playing) {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr || view == nullptr) return;
  app->UpdateTimeDisplay(view->Receiver(), frame, playing, false);
}

// A view without a receiver is not registered, since the app would have nothing to address its
// time updates to.
void ProgramCanvasViewHost::RegisterTimeWindow(CMfcglView* view) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && view != nullptr && view->Receiver() != 0) app->RegisterTimeWindow(view->Receiver());
}

// Call this while the view still has its receiver. Once that is 0 the request is not passed on,
// and the earlier registration is not withdrawn.
void ProgramCanvasViewHost::UnregisterTimeWindow(CMfcglView* view) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && view != nullptr && view->Receiver() != 0) app->UnregisterTimeWindow(view->Receiver());
}

// ---- the canvas's main window ----

bool ProgramCanvasMainFrame::GetFullSceneAntialias() const { return Preference("FULL SCENE ANTIALIAS", 0) != 0; }

bool ProgramCanvasMainFrame::LoadBarDockState(const std::string& name) { return DockState().Load(name); }

bool ProgramCanvasMainFrame::GetLockCanvas() const { return Preference("LOCK CANVAS", 0) != 0; }

// The 720 by 486 format at 29.97 frames applies when there are no preferences at all. When there
// are, all four fields are overwritten with what is stored, without the size test that
// GetPreferredCanvasResolution makes.
VideoFormat ProgramCanvasMainFrame::GetVideoFormat() const {
  VideoFormat format{720, 486, 0.9, 29.97f};
  CMainFrame* frame = Frame();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  if (preferences == nullptr) return format;
  format.width = preferences->GetInt("VIDEORES CX");
  format.height = preferences->GetInt("VIDEORES CY");
  format.pixelAspect = preferences->GetPixelAspect();
  format.frameRate = preferences->GetFramesPerSecond();
  return format;
}

void ProgramCanvasMainFrame::SetStatusText(const std::string& text) {
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
}

// ---- the canvas views' application ----

bool ProgramCanvasViewHost::IsSplashUp() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsSplashUp();
}

void ProgramCanvasViewHost::ShowSplashStatus(const std::string& text) { SplashStatus(text); }

void ProgramCanvasViewHost::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

// The first open clip panel gets the clip; with no panel open nothing happens, so callers need no
// test of their own.
void ProgramCanvasViewHost::ShowClipInPanel(CPrimitive* clip) {
  if (CClipFileView* panel = CClipFileView::FirstOpen()) panel->OnUpdate(1, clip);
}

// A clip whose out point is set plays as long as its node lasts.
void ProgramCanvasViewHost::ClipTimingChanged(CNode& node) {
  // The cast gives null for a node without a primitive as well as for one that shows something
  // else, so this can be called for any node.
  auto* clip = dynamic_cast<CClipPrimitive*>(node.GetPrimitive());
  if (clip == nullptr) return;
  // A reference, so the new out point is written into the clip's own record and not into a copy.
  CClipData& record = *clip->GetClipRecord();
  // -1 marks an out point that is not set and is left alone. Otherwise the out point follows the
  // node's length: a clip with in point 100 on a node from frame 10 to frame 60 gets 100 + 60 - 10
  // = 150.
  if (record.OutPoint != -1) record.OutPoint = record.InPoint + node.GetOutFrame() - node.GetInFrame();
  ShowClipInPanel(clip);
}

// Tries to get the clip playable in a fixed order: the record as it is, a load, then the Mako
// timeline for a substitute. The operator hears of it when all of these are exhausted.
void ProgramCanvasViewHost::PrepareClipNode(CNode& node) {
  auto* clip = dynamic_cast<CClipPrimitive*>(node.GetPrimitive());
  if (clip == nullptr) return;
  // Done before the record is checked, so a clip on a node that starts at frame 0 appears in the
  // panel even if its load fails below.
  if (node.GetInFrame() == 0) ShowClipInPanel(clip);
  CClipData& record = *clip->GetClipRecord();
  // The load is attempted when the clip does not exist yet; a clip that is already there is not
  // loaded a second time.
  if (record.ClipExists() || record.LoadFrom(0)) return;
  // An internal clip whose player is not there plays on the Sorrel Mako board's timeline instead.
  if (clip->IsMakoSubstitute()) {
    clip->AddToMakoTimeline();
    return;
  }
  // The general reason stands unless the device is found, reports an error and supplies a text
  // that is not empty. All three are needed, so the message does not end up with a blank reason.
  std::string reason = "Clip was not found or not valid";
  if (CAllHardware* device = FindClipDevice(record.GetHardwareName())) {
    // Zeroed at the start, so a device that reports an error but writes no text leaves an empty
    // string, which the next test turns away.
    char buffer[CClipPrimitive::kMaxErrorText + 1] = {};
    if (device->GetLastError(buffer, int(sizeof buffer)) != 0 && buffer[0] != '\0') reason.assign(buffer);
  }
  const std::string text = "Error: " + reason + ".\n\nObject: " + node.GetName() + "\nClip: " + record.FileName;
  // The main frame's warning box when it has one (the operator may have chosen to skip warnings).
  if (CMainFrame* frame = Frame(); frame != nullptr && frame->runWarningBox) {
    // The text is passed by address and lives to the end of this function. The return after it
    // keeps the operator from getting a second prompt, whatever the warning box decided.
    frame->OnWarningMessage(MB_OK, &text);
    return;
  }
  AskUser(text, "Kesto", MB_OK | MB_ICONWARNING);
}

bool ProgramCanvasViewHost::RunCutEffectDialog(CFrameBuffer& channel, std::function<void()> store) {
  CCutEffectDlg dialog(channel, std::move(store));
  // The qualified name picks the free function; unqualified, the name would find this member,
  // which takes other arguments.
  return kesto::RunCutEffectDialog(dialog, QApplication::activeWindow());
}

bool ProgramCanvasViewHost::HasMainFrame() const { return Frame() != nullptr; }

int32_t ProgramCanvasViewHost::GetPreviewCloneChoice() const { return Preference("CLONE PREVIEW", 0); }

bool ProgramCanvasViewHost::GetFullScreen2Mode() const { return Preference("FULLSCREEN2MODE", 1) != 0; }

int32_t ProgramCanvasViewHost::GetCursorShape() const { return Preference("CURSORSHAPE", 1); }
// The new cursor type goes to the engine switches, while GetCursorShape reads the name from the
// preferences.
void ProgramCanvasViewHost::SetTextCursorType(int32_t type) { GetVelmarEngineSwitches().SetSwitch("CURSORSHAPE", type); }

// ---- the canvas's drawing and transfer side ----

bool ProgramCanvasOutputHost::HasMainFrame() const { return Frame() != nullptr; }

int32_t ProgramCanvasOutputHost::GetMessageReadState() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetMessageLoading() : 0;
}

// The flag becomes the status code, 1 for output and 0 otherwise.
void ProgramCanvasOutputHost::PostChannelStatus(CFrameBuffer* channel, bool output) {
  if (CMainFrame* frame = Frame()) frame->PostChannelStatus(channel, output ? 1 : 0);
}

bool ProgramCanvasOutputHost::IsServerMode() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsServerMode();
}

int32_t ProgramCanvasOutputHost::GetPreference(const std::string& name, int32_t fallback) const {
  return Preference(name.c_str(), fallback);
}

void ProgramCanvasOutputHost::HideSceneWindows(bool hide) {
  if (CKestoApp* app = GetKestoApp()) app->HideSceneWindows(hide);
}

bool ProgramCanvasOutputHost::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

// The logger takes the text first and the category second, the reverse of this call. Both are
// strings, so a mix-up would compile and only show in the log. GetLogger is reached just when
// logging is on.
void ProgramCanvasOutputHost::WriteLog(const std::string& category, int32_t level, const std::string& text) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

// ---- the channel manager's program ----

IChannelMainFrame* ProgramChannelManagerHost::GetMainFrame() { return Frame() != nullptr ? &m_frame : nullptr; }

void* ProgramCanvasViewHost::GetClockTimerDialog() { return ProgramClockPage(false); }

// 0 takes the place of a view's receiver, and the playing flag is fixed to true.
void ProgramDocumentHost::UpdateTimeDisplay(int32_t frame) {
  if (CKestoApp* app = GetKestoApp()) app->UpdateTimeDisplay(0, frame, true, false);
}

void ProgramChannelManagerHost::StopPlaylist() {
  if (CKestoApp* app = GetKestoApp()) app->StopPlaylist(false);
}

// The notify flag lands in the argument where the canvas view host passes its playing flag.
void ProgramChannelManagerHost::UpdateTimeDisplay(int32_t frame, bool notify) {
  if (CKestoApp* app = GetKestoApp()) app->UpdateTimeDisplay(0, frame, notify, false);
}

void ProgramChannelManagerHost::BroadcastFrameRate(float rate) {
  if (CKestoApp* app = GetKestoApp()) app->BroadcastFrameRate(rate);
}

// From here to ReleaseClockDialog, the calls that need a canvas go to whichever view is active at
// that moment, and without one the setters do nothing and the getters answer false. A pair such as
// SetChannelSwitchMarker(true) and then (false) reaches the same view only if the active view has
// not changed in between.
bool ProgramChannelManagerHost::IsCanvasPlaying() const {
  CMfcglView* view = GetActiveCanvasView();
  return view != nullptr && view->IsChannelPlaying();
}

void ProgramChannelManagerHost::AbortCanvasPlayback() {
  if (CMfcglView* view = GetActiveCanvasView()) view->AbortPlayback(false);
}

void ProgramChannelManagerHost::SetChannelSwitchMarker(bool on) {
  if (CMfcglView* view = GetActiveCanvasView()) view->SetChannelSwitching(on);
}

bool ProgramChannelManagerHost::GetEditOnOutput() const {
  CMfcglView* view = GetActiveCanvasView();
  return view != nullptr && view->IsEditingOnOutput();
}

void ProgramChannelManagerHost::SetEditOnOutput(bool on) {
  if (CMfcglView* view = GetActiveCanvasView()) view->SetEditingOnOutput(on);
}

void ProgramChannelManagerHost::ReleaseClockDialog() {
  if (CMfcglView* view = GetActiveCanvasView()) view->ReleaseClockTimerDialog();
}

// A lock's value comes before the stored preference and the fallback. The test is for the presence
// of a value, so a lock that says 0 still wins. The GetPreference calls of the other hosts here do
// not ask the locks.
int32_t ProgramChannelManagerHost::GetPreference(const std::string& name, int32_t fallback) {
  if (std::optional<int32_t> lock = ObelLockPreference(name)) return *lock;
  return Preference(name.c_str(), fallback);
}

void ProgramChannelManagerHost::ShowSplashStatus(const std::string& text) { SplashStatus(text); }

bool ProgramChannelManagerHost::IsOffline() const { return Offline(); }

void ProgramChannelManagerHost::SelectClipPort(int32_t channel) {
  if (CClipFileView* panel = CClipFileView::FirstOpen()) panel->SelectBoard(channel);
}

// The result is true however the dialog ends, so it does not tell whether the operator accepted
// anything.
bool ProgramChannelManagerHost::ShowVideoCaptureDialog() {
  ShowProgramVideoCaptureDialog();
  return true;
}

std::shared_ptr<ISyncPlay> ProgramChannelManagerHost::CreateSyncPlay(const std::vector<CFrameBuffer*>& channels,
                                                                     int32_t mode, bool flag) {
  // The free function has the same name and parameters as this member, so without the
  // qualification the call would recurse without end.
  return kesto::CreateSyncPlay(channels, mode, flag);
}

void ProgramZirnHost::ShowSplashStatus(const std::string& text) { SplashStatus(text); }

// The text is output only: what it holds on entry is not shown in the dialog, and cancelling
// leaves it unchanged. It may be null when the caller just wants to know whether the entry was
// confirmed.
bool ProgramZirnHost::AskString(const std::string& caption, std::string* text) {
  CStringEntryDlg dialog;
  dialog.caption = caption;
  if (!RunStringEntry(QApplication::activeWindow(), dialog)) return false;
  if (text) *text = dialog.text;
  return true;
}

std::string ProgramZirnHost::GetVersionComments() const { return ProgramVersionComments(); }

// ---- the scene document's program ----

IFontBar* ProgramDocumentHost::GetFontBar() { return GetFontDlgBar(); }

bool ProgramDocumentHost::HasMainFrame() const { return Frame() != nullptr; }

void ProgramDocumentHost::UpdateClockTimerList() { UpdateProgramClockList(true); }

void ProgramDocumentHost::TellClockTimerDialog(CSceneGraph& scene, bool saving) { TellProgramClockPage(scene, saving); }

// The pointer is borrowed from the main frame, so use it at once instead of storing it. The
// GetPaths calls of the image and model hosts lend theirs on the same terms.
const Paths* ProgramDocumentHost::GetPaths() const {
  const CMainFrame* frame = Frame();
  return frame != nullptr ? &frame->GetPaths() : nullptr;
}

// 0 means the height is not known, either because there is no frame or because the preference is
// not stored.
int32_t ProgramDocumentHost::GetCanvasHeight() const { return Frame() != nullptr ? Preference("VIDEORES CY", 0) : 0; }

// Asks the app object, whereas ProgramCanvasViewHost::IsPlayoutMode asks the frame.
bool ProgramDocumentHost::IsPlayoutMode() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsPlayoutMode();
}

bool ProgramDocumentHost::GetCanvasResolution(SceneRaster* raster) const {
  return GetPreferredCanvasResolution(Frame(), raster);
}

// The first preset of this exact size wins, so the order of the table matters when two share a
// size. If none matches, aspect and rate keep the values the caller put in them.
void ProgramDocumentHost::PresetResolution(int32_t width, int32_t height, double& aspect, float& rate) const {
  const VideoResolution* presets = GetResolutionPresets();
  for (int i = 0; i < kPresetCount; ++i) {
    const VideoResolution& preset = presets[i];
    // A preset with a zero denominator is passed over even when its size fits, because the next
    // step divides by it.
    if (preset.width != width || preset.height != height || preset.aspectDenominator == 0) continue;
    // The cast makes this a floating-point division: 9 over 10 gives 0.9, where integers would
    // give 0.
    aspect = double(preset.aspectNumerator) / preset.aspectDenominator;
    rate = preset.frameRate;
    return;
  }
}

void ProgramDocumentHost::ChannelClosing(int32_t channel) {
  for (CPlayListDialog* playlist : OpenPlayListDialogs()) playlist->RefreshCutEffects(channel, true);
}

void ProgramDocumentHost::ShowStatusText(const std::string& text) {
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
}

// Copies what the status display needs out of the node, so the frame works from plain values and
// not from the scene. A node without an element gets an empty kind name and no point.
static CMainFrame::SelectionNode DescribeSelectedNode(CNode& node) {
  CMainFrame::SelectionNode described;
  CPrimitive* element = node.GetPrimitive();
  described.kindName = element != nullptr ? element->GetTypeName() : std::string();
  described.name = node.GetName();
  described.hasParent = node.GetParent() != nullptr;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) described.imageFileExists = image->ImageFileExists() != 0;
  // Without an editable path, or with no point selected on it, described.point stays unset.
  auto* path = element != nullptr ? dynamic_cast<CEditableMotionPath*>(element->GetMotionPath(true)) : nullptr;
  const PathPoint* point = path != nullptr ? path->GetSelectedPoint() : nullptr;
  if (point != nullptr) {
    SelectedMotionPoint selected;
    // The tests run in order and the first that holds decides, so a selected key point counts as a
    // key even if a handle is selected too. The path cannot be null here, since the point came
    // from it.
    selected.kind = path->IsKeyPointSelected()     ? MotionPointKind::Key
                    : path->IsHandleSelected()     ? MotionPointKind::Tangent
                    : path->IsBiasHandleSelected() ? MotionPointKind::Acceleration
                                                   : MotionPointKind::Other;
    selected.x = (*point)[0];
    selected.y = (*point)[1];
    selected.z = (*point)[2];
    selected.keyIndex = path->GetSelectedKeyFrame();
    // The acceleration shown is the bias of the selected segment; with no segment selected the
    // field keeps its default.
    if (const CEditableMotionPath::Segment* segment = path->GetSelectedSegment()) selected.acceleration = segment->bias;
    described.point = selected;
  }
  return described;
}

// True in each case, even without a frame, so the result does not say whether a display was
// updated. A null node clears the selection shown.
bool ProgramDocumentHost::UpdateSelectionStatus(CNode* node) {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return true;
  if (node == nullptr) {
    frame->UpdateSelectionStatus(nullptr);
    return true;
  }
  // A local whose address goes to the frame, so it is valid for that call and no longer.
  const CMainFrame::SelectionNode described = DescribeSelectedNode(*node);
  frame->UpdateSelectionStatus(&described);
  return true;
}

std::string ProgramDocumentHost::GetVersion() const {
  CKestoApp* app = GetKestoApp();
  // Without an app object the base class supplies the version, and GetBuild does the same for the
  // build.
  if (app == nullptr) return ITimelineDocHost::GetVersion();
  std::string version, build;
  // The app fills both strings in one call, so GetVersion and GetBuild each throw one of them
  // away.
  app->GetVersionStrings(version, build);
  return version;
}

std::string ProgramDocumentHost::GetBuild() const {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr) return ITimelineDocHost::GetBuild();
  std::string version, build;
  app->GetVersionStrings(version, build);
  return build;
}

void ProgramDocumentHost::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK); }

// The program's prompts are modal above all of its windows.
void ProgramDocumentHost::ShowTopMostWarning(const std::string& text, const std::string& caption) {
  AskUser(text, caption, MB_OK | MB_ICONWARNING);
}

int32_t ProgramDocumentHost::GetPreference(const std::string& name, int32_t fallback) const {
  return Preference(name.c_str(), fallback);
}

// Looping is kept as the frame's preview mode, 1 for on and 0 for off.
void ProgramDocumentHost::SetLoopPreference(bool on) {
  if (CMainFrame* frame = Frame()) frame->SetPreviewMode(on ? 1 : 0);
}

bool ProgramDocumentHost::IsOffline() const { return Offline(); }

void ProgramDocumentHost::Log(const std::string& category, int32_t level, const std::string& text) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

// ---- installation ----

bool ProgramImageElementHost::GetImportAspect(int32_t& mode, double& preferenceAspect) const {
  CMainFrame* frame = Frame();
  // Neither output is written without a frame, so the caller's own values stay in force.
  if (frame == nullptr) return false;
  mode = frame->GetGraphicsImportAspectMode();
  preferenceAspect = frame->GetPixelAspect();
  return true;
}

bool ProgramImageElementHost::TextureLogging() const { return gl::TextureLogging(); }

SceneRaster ProgramImageElementHost::GetCanvasResolution() const {
  SceneRaster preferred;
  // A raster that failed the check may be partly filled, which is why the base class's answer is
  // returned below instead of it.
  if (GetPreferredCanvasResolution(Frame(), &preferred)) return preferred;
  return IImageElementHost::GetCanvasResolution();
}

SceneRaster ProgramImageElementHost::BuildResolution(int32_t width, int32_t height) const {
  // The qualified call reaches the free function that this member shares its name with. Its result
  // is another type, so the fields are copied one by one below; a field added to either type has
  // to be added there too.
  const VideoResolution preset = kesto::BuildResolution(width, height);
  SceneRaster raster;
  raster.width = preset.width;
  raster.height = preset.height;
  raster.aspectNum = preset.aspectNumerator;
  raster.aspectDen = preset.aspectDenominator;
  raster.word1 = preset.reserved1;
  raster.word2 = preset.reserved2;
  raster.frameRate = preset.frameRate;
  return raster;
}

// The channel the element's scene is linked to: the link's own channel, else the active document's
// channel of the link's number.
CFrameBuffer* ProgramImageElementHost::ChannelOf(const CPrimitive* element) const {
  INodeScene* scene = element != nullptr ? element->GetSceneGraph() : nullptr;
  INodeChannel* link = scene != nullptr ? scene->GetChannel() : nullptr;
  if (link == nullptr) return nullptr;
  // The link may be an interface to something other than a frame buffer, in which case this gives
  // null and the channel is looked up by number.
  if (CFrameBuffer* own = CFrameBuffer::FromNodeChannel(link)) return own;
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  // The raw pointer taken from the manager's smart pointer does not keep the channel alive, so
  // callers use it within the call and do not store it. Null covers a missing document, manager or
  // channel.
  return channels != nullptr ? channels->GetChannel(link->GetChannelNumber()).get() : nullptr;
}

bool ProgramImageElementHost::MakeViewContextCurrent(const CPrimitive* element, bool current) {
  // A play thread keeps its channel's context; only the interface thread borrows the canvas's.
  if (!gl::MayBorrowCanvasContext()) return false;
  CFrameBuffer* channel = ChannelOf(element);
  // If the channel has a canvas window, that window's answer is final, even when it is false. The
  // active document's canvas below is tried when there is no channel or no such window.
  if (IChannelView* view = channel != nullptr ? channel->GetCanvasViewWindow() : nullptr)
    return view->MakeContextCurrent(current);
  IApplicationHooks* hooks = GetApplicationHooks();
  ICanvasView* canvas = hooks != nullptr ? hooks->ActiveDocumentCanvasView() : nullptr;
  // The context's existence is tested before the switch. The flag is passed on as given, so the
  // same route that makes the context current also lets it go; both calls need the same element to
  // find the same view.
  return canvas != nullptr && canvas->HasContext() && canvas->MakeContextCurrent(current);
}

bool ProgramImageElementHost::GetChannelRaster(const CPrimitive* element, SceneRaster& out) const {
  CFrameBuffer* channel = ChannelOf(element);
  if (channel == nullptr) return false;
  out = channel->GetRaster();
  return true;
}

bool ProgramImageElementHost::GetChannelViewport(const CPrimitive* element, int32_t viewport[4]) const {
  CFrameBuffer* channel = ChannelOf(element);
  if (channel == nullptr || channel->GetView() == nullptr) return false;
  // The region the channel is drawing at the moment, not the whole canvas. The four numbers are
  // written after all the tests, as x, y, width and height, so a false answer leaves the caller's
  // array alone.
  const ViewRegion& region = channel->GetViewport(channel->GetCurrentViewRegion());
  // A region not laid out yet has no size to stand for the device's viewport.
  if (region.Width() <= 0 || region.Height() <= 0) return false;
  viewport[0] = region.X();
  viewport[1] = region.Y();
  viewport[2] = region.Width();
  viewport[3] = region.Height();
  return true;
}

// The text is remembered because ShowStatusProgress gets only a number and puts this text in front
// of it. The usual order is ShowStatus, then the progress calls, then EndStatusProgress. The
// second argument is ignored.
void ProgramImageElementHost::ShowStatus(const std::string& text, bool) {
  {
    // The inner block ends the lock before the frame is called, so the frame's status update does
    // not run while the lock is held.
    std::lock_guard lock(m_statusLock);
    m_status = text;
  }
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
}

// Progress comes in tenths of the whole: with "Loading" remembered, 3 shows "Loading 30%". With no
// remembered text it shows "30%", without a leading space.
void ProgramImageElementHost::ShowStatusProgress(int32_t tenths) {
  std::string text;
  {
    std::lock_guard lock(m_statusLock);
    text = m_status.empty() ? std::string() : m_status + " ";
  }
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text + std::to_string(tenths * 10) + "%");
}

// Clearing the remembered text matters as much as blanking the pane: otherwise the next progress
// without a ShowStatus before it would carry the old text.
void ProgramImageElementHost::EndStatusProgress() {
  {
    std::lock_guard lock(m_statusLock);
    m_status.clear();
  }
  if (CMainFrame* frame = Frame()) frame->SetStatusText("");
}

const Paths* ProgramImageElementHost::GetPaths() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? &frame->GetPaths() : nullptr;
}

bool ProgramImageElementHost::GetViewState(const CPrimitive* element, int32_t& index, int32_t& mode,
                                           double eye[3]) const {
  CFrameBuffer* channel = ChannelOf(element);
  if (channel == nullptr) return false;
  // The index is read first and passed to ReadViewState, so the mode and eye belong to the region
  // reported to the caller even if the current region changes in between.
  index = channel->GetCurrentViewRegion();
  // Asked from the play thread: the regions are read under their lock.
  const CFrameBuffer::ViewState state = channel->ReadViewState(index);
  mode = state.kind;
  // The loop runs over the state's own length while the caller's array holds three numbers, so
  // ViewState::eye must not grow beyond three.
  for (size_t i = 0; i < state.eye.size(); ++i) eye[i] = state.eye[i];
  return true;
}

// Here the number is whole percent and the text comes with each call, unlike the image host's
// tenths and remembered text: "Loading" with 40 shows "Loading 40%".
void ProgramModelElementHost::ShowProgress(const std::string& text, int32_t percent) {
  if (CMainFrame* frame = Frame()) frame->SetStatusText(text + " " + std::to_string(percent) + "%");
}

void ProgramModelElementHost::CloseProgress() {
  if (CMainFrame* frame = Frame()) frame->SetStatusText("");
}

// The document, its channel manager, the current channel and its scene may each be missing; a gap
// at any step gives false.
bool ProgramModelElementHost::CanvasHasCurrentScene() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
  return channel && channel->GetCurrentScene() != nullptr;
}

int32_t ProgramModelElementHost::GetPreference(const std::string& name, int32_t fallback) const {
  return Preference(name.c_str(), fallback);
}

bool ProgramModelElementHost::IsNodeSelected(const CNode* node) const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CSceneGraph* graph = document != nullptr ? document->GetSceneGraph() : nullptr;
  return graph != nullptr && node != nullptr && graph->IsSelected(node);
}

const Paths* ProgramModelElementHost::GetPaths() const {
  const CMainFrame* frame = Frame();
  return frame != nullptr ? &frame->GetPaths() : nullptr;
}

namespace {

// A 3D model element's movie: a movie manager owned by the element.
class ModelElementMovie : public IModelMovie {
public:
  explicit ModelElementMovie(CPrimitive* owner) : m_movie(true) {
    m_movie.AllowModelOwner = true;
    m_movie.SetOwner(owner);
  }
  void Serialize(Archive& ar) override { m_movie.Serialize(ar); }
  bool Open() override { return m_movie.Open(false, false, true); }
  void AdvanceFrame() override { m_movie.AdvanceFrame(); }
  bool OpenFile(const std::string& path) override {
    // The name has to be set first, since Open takes no path and works from the manager's file
    // name. The arguments match those in Open above, so both ways in open the movie alike.
    m_movie.SetFileName(path);
    return m_movie.Open(false, false, true);
  }
  // Judged by the frame grabber and not by the file name, because OpenFile sets the name before it
  // knows whether the open succeeds.
  bool IsOpen() const override { return m_movie.Grabber != nullptr; }
  // The same field that ApplySettings fills from ignorePauses, so this answer changes when new
  // settings are applied.
  bool IsFreeRunning() const override { return m_movie.IgnorePauses; }
  void SetFrame(int32_t frame) override { m_movie.SetFrame(frame); }
  void SetPlaying(bool playing) override { m_movie.AdvanceEnabled = playing; }
  // The caller provides room for two floats, which receive the movie's S and T extents. The
  // frameBufferPath pointer may be null; otherwise it is set to false for each frame.
  uint32_t FrameTexture(int32_t frame, int32_t field, float fraction[2], bool* frameBufferPath) override {
    fraction[0] = m_movie.SExtent;
    fraction[1] = m_movie.TExtent;
    if (frameBufferPath) *frameBufferPath = false;
    return m_movie.UploadFrame(frame, field, 0, false);
  }
  bool GetSettings(ModelMovieSettings* out) const override { return ReadMovieSettings(m_movie, out); }
  void ApplySettings(const ModelMovieSettings& s) override {
    m_movie.Loop = s.loop;
    m_movie.IgnorePauses = s.ignorePauses;
    m_movie.PlayToEnd = s.playToEnd;
    m_movie.FirstFrame = s.firstFrame;
    m_movie.LastFrame = s.lastFrame;
    m_movie.LoopToFrame = s.loopToFrame;
    m_movie.InvertAlpha = s.invertAlpha;
    // The rate is not taken from the settings: applying them puts it back to 1, and a different
    // rate set earlier is lost.
    m_movie.Rate = 1.0f;
  }

private:
  CMovieMgr m_movie;
};

}  // namespace

// The caller owns the movie through the returned pointer; the element itself is passed on as a
// plain pointer.
std::unique_ptr<IModelMovie> ProgramModelElementHost::CreateMovie(CPrimitive* owner) const {
  return std::make_unique<ModelElementMovie>(owner);
}

bool ProgramModelElementHost::SurfaceHighlightSelection(const CPrimitive* element, int32_t* group) const {
  return CSurfacePropPage::HighlightedSurface(element, group);
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
// cursor stays.
void ProgramModelElementHost::SetWaitCursor(bool on) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Cursors belong to the interface thread, so calls from other threads are ignored. Both halves
  // of a pair have to come from the same thread, or the stack gets out of step. The cast also
  // gives null for an application object without a GUI.
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  if (on)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

// With an application object this returns before the box is shown, and the operator's answer is
// not reported back. Without one there is no event loop to queue on, so the box is run directly on
// the caller's thread.
void ProgramModelElementHost::PostMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    AskUser(text, caption, type);
    return;
  }
  // Queued to the application object's thread, so a play or loading thread can ask for a box. The
  // strings are captured by value because the caller's may be gone when the box finally opens.
  QMetaObject::invokeMethod(app, [text, caption, type] { AskUser(text, caption, type); }, Qt::QueuedConnection);
}

// Most of the pointers registered here are to members of this object, so it has to stay alive and
// in place for as long as other modules may call their hosts. A host added here needs its matching
// reset in the destructor.
ProgramHosts::ProgramHosts() {
  ChannelServices::SetApplicationMainFrame(&m_channelFrame);
  // The same object serves two registrations, and the destructor has to clear both.
  canvas::SetApplicationMainWindow(&m_canvasFrame);
  canvas::SetMainFrame(&m_canvasFrame);
  canvas::SetViewHost(&m_viewHost);
  CMfcglView::SetOutputHost(&m_outputHost);
  SetZirnHost(&m_zirnHost);
  SetImageElementHost(&m_imageHost);
  SetModelElementHost(&m_modelHost);
  SetVideoRegionHost(&m_videoRegionHost);
  SetPlaybackEventHost(&m_playbackEvents);
  canvas::SetInsertHost(&m_insertHost);
  SetProgramVideoCaptureHost(&m_videoCaptureHost);
  // The overlay and scene hosts come from functions and are not members here, but they are
  // registered and withdrawn together with the rest.
  canvas::SetOverlayHost(&ProgramCanvasOverlayHost());
  canvas::SetSceneHost(&ProgramCanvasSceneHost());
  InstallVideoSettingsHooks();
  // A board reset deletes every board animation: the canvas's clocks and channels let go of theirs.
  gl::SetBoardResetHandler([] {
    // The view is looked up when the reset happens, so the handler holds no pointer that could go
    // stale; with no active view there is nothing to let go of.
    if (CMfcglView* view = GetActiveCanvasView()) view->ReleaseClockTimerDialog();
  });
}

// Undoes the constructor step by step in reverse. The members are destroyed after this body has
// run, so no registration is left pointing at a destroyed host. The board reset handler goes
// first, before the canvas hosts its view relies on.
ProgramHosts::~ProgramHosts() {
  gl::SetBoardResetHandler({});
  RemoveVideoSettingsHooks();
  canvas::SetSceneHost(nullptr);
  canvas::SetOverlayHost(nullptr);
  SetProgramVideoCaptureHost(nullptr);
  canvas::SetInsertHost(nullptr);
  SetPlaybackEventHost(nullptr);
  SetVideoRegionHost(nullptr);
  SetModelElementHost(nullptr);
  SetImageElementHost(nullptr);
  SetZirnHost(nullptr);
  CMfcglView::SetOutputHost(nullptr);
  canvas::SetViewHost(nullptr);
  canvas::SetMainFrame(nullptr);
  canvas::SetApplicationMainWindow(nullptr);
  ChannelServices::SetApplicationMainFrame(nullptr);
}

namespace {

// The scene document runs a scene's embedded macro through the one entry that runs macros.
class DocumentMacroEngine : public IMacroEngine {
public:
  // Both members share their names with free functions, and the leading ::kesto:: is what keeps
  // them from finding themselves.
  uint32_t RunMacroScript(const std::string& text) override { return uint32_t(::kesto::RunMacroScript(text)); }
  std::string GetMacroEngineErrorText() const override { return ::kesto::GetMacroEngineErrorText(); }
};

}  // namespace

IMacroEngine* ProgramDocumentHost::GetMacroEngine() {
  static DocumentMacroEngine engine;
  // One engine without state serves all documents, so the caller must not delete it. Null means
  // that there is no script site to run macros, and callers have to allow for it.
  return GetScriptSite() != nullptr ? &engine : nullptr;
}

void ProgramDocumentHost::FireKestoEvent(int32_t event, int32_t channel, CSceneElements* record) {
  // The event's one argument is the channel number. It is passed by address from this local, so it
  // is valid during the call only.
  const Variant value(channel);
  ::kesto::FireKestoEventEx(event, &value, record);
}

void ProgramDocumentHost::StopPluginClips() { ClearLeitchClipDevices(); }

std::unique_ptr<ISqueezeBackMgr> ProgramDocumentHost::MakeSqueezeBackMgr() { return MakeProgramSqueezeBackMgr(); }

}  // namespace kesto

namespace kesto {

bool ProgramChannelMainFrame::LoadChannelResolution(int32_t channel) {
  CMainFrame* frame = Frame();
  // False selects loading, here for the one channel named.
  return frame != nullptr && SerializeProgramChannelResolutions(*frame, false, channel);
}

void ProgramCanvasOutputHost::SerializeChannelResolutions(int32_t mode) {
  // Mode 0 becomes the false that LoadChannelResolution loads with, and other modes become true.
  // No channel is named, so that parameter's default applies.
  if (CMainFrame* frame = Frame()) SerializeProgramChannelResolutions(*frame, mode != 0);
}

bool ProgramCanvasOutputHost::GetMdiClientRect(RECT* rect) const {
  // The frame hooks may be empty, so here and in the calls below each is tested before use. A null
  // rectangle is refused before the hook sees it.
  return m_frameHooks.mdiClient && rect != nullptr && m_frameHooks.mdiClient(rect);
}

int32_t ProgramCanvasOutputHost::GetScreenHeight() const {
  // Qt gives this height in device-independent pixels, so a screen 2160 pixels high scaled to 200%
  // counts as 1080. With no GUI application or no screen the base class's height is used.
  const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? screen->geometry().height() : CMfcglView::IOutputHost::GetScreenHeight();
}

bool ProgramCanvasOutputHost::GetCanvasFrameRect(RECT* rect) const {
  return m_frameHooks.frame && rect != nullptr && m_frameHooks.frame(rect);
}

void ProgramCanvasOutputHost::RestorePanePlacement(const std::string& pane, const RECT& fallback) {
  // Choosing between a saved placement and the fallback is left to the hook. Without a hook the
  // fallback is not applied either.
  if (m_frameHooks.restorePlacement) m_frameHooks.restorePlacement(pane, fallback);
}

// The saved layouts are the main frame's: the canvas frame asks the same when it makes its bars.
bool ProgramCanvasOutputHost::HasBarDockState(const std::string& name) const {
  ICanvasMainFrame* frame = canvas::MainFrame();
  // The answer comes from LoadBarDockState itself, so asking performs the load and is not a mere
  // lookup.
  return frame != nullptr && frame->LoadBarDockState(name);
}

void ProgramCanvasOutputHost::LoadFrameBarState(const std::string& name) {
  if (m_frameHooks.loadBarState) m_frameHooks.loadBarState(name);
}

}  // namespace kesto

namespace kesto {

void ProgramCanvasViewHost::ReleaseZirnPanelMemory() {
  CMainFrame* frame = Frame();
  CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr;
  if (panel == nullptr) return;
  // The locked memory is released while the memory manager still exists; the order must stay, as
  // the next call deletes the manager.
  panel->ReleaseLockedMemory();
  panel->DeleteMemoryManager();
}

}  // namespace kesto
