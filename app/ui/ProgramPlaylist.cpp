#include "app/ui/ProgramPlaylist.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "boards/zirn/ZirnLibrary.h"
#include "boards/zirn/ZirnPanel.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <cctype>
#include <map>
#include <mutex>

#include "animation/GpiPin.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/MessageBoxes.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/GpiMessages.h"
#include "control/ZltRequests.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/QuonHardware.h"
#include "document/TimelineDoc.h"
#include "effects/CutEffect.h"
#include "automation/KestoObject.h"
#include "platform/MainFrameMessages.h"
#include "media/ClipData.h"
#include "media/clip/ClipPrimitive.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListRun.h"
#include "playlist/PlayListTimeCode.h"
#include "playlist/PlayListWaits.h"
#include "playlist/ui/PlayListTimeCodeOffsetView.h"
#include "playlist/ui/PlayListWaitView.h"
#include "playout/ChannelContextHook.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

constexpr UINT kLineCutEffects = 1632;
// This receiver's own requests, run on the user-interface thread.
constexpr UINT kGpiDirection = 0x8101;   // lParam the number; the direction + 1 (0: none)
constexpr UINT kGpiPulseRequest = 0x8102;      // lParam the number
constexpr UINT kGpiListener = 0x8103;    // the listener slot follows the current GPI wait
constexpr UINT kPlaylistPlay = 0x8104;   // the executor's play, held by the line's wait (a PlayRequest)
constexpr UINT kClipRequest = 0x8105;    // wParam: what the clip take asks of the current channel (below)
constexpr WPARAM kFindClip = 0, kPrepareScene = 1, kStopClips = 2;
constexpr UINT kChannelContextMade = 0x8106;  // wParam the channel whose off-screen context is new

// Where a channel's new off-screen context is told: the playlists' receiver, while there is one.
std::atomic<ReceiverId> g_contextReceiver{0};

// The clip-take answer: the current scene's first clip element's file and loop flag.
struct CurrentClip {
  bool found = false;
  std::string name;
  bool loops = false;
};

CDialogSabrGpioMgr* GpiManager() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
}

// The waits whose open dialog's text the status bar shows: the running playlist's, else the first's.
CPlayListWaits* StatusWaits() {
  if (CPlayListRun* run = RunningPlayList()) return run->GetWaits();
  IPlayListWindow* window = FirstPlayListWindow();
  return window != nullptr ? window->GetWaits() : nullptr;
}

uint32_t BcdPair(int value) {
  const int v = ((value % 100) + 100) % 100;
  return uint32_t((v / 10) << 4 | (v % 10));
}

// The canvas waits on the first open playlist's current wait, looked up afresh at every question.
class FirstPlaylistWait : public IPlaylistWait {
public:
  static CPlayListWaits* Waits() {
    IPlayListWindow* window = FirstPlayListWindow();
    return window != nullptr ? window->GetWaits() : nullptr;
  }
  HANDLE WaitEvent() const override {
    CPlayListWaits* waits = Waits();
    HANDLE event = waits != nullptr ? waits->WaitEvent() : nullptr;
    return event == INVALID_HANDLE_VALUE ? nullptr : event;
  }
  HANDLE StopHandle() const override {
    CPlayListWaits* waits = Waits();
    return waits != nullptr ? waits->StopHandle() : nullptr;
  }
  void PostNotice() override {
    if (CPlayListWaits* waits = Waits()) waits->PostShowWait();
  }
};
FirstPlaylistWait g_firstPlaylistWait;

}  // namespace

IPlaylistWait* ProgramCanvasViewHost::GetPlaylistWait() {
  return g_firstPlaylistWait.WaitEvent() != nullptr ? &g_firstPlaylistWait : nullptr;
}

ProgramPlaylist::ProgramPlaylist(ProgramCanvasViewHost& documents)
    : m_documents(documents), m_holdContext(std::make_unique<QObject>()) {
  SetPlayListHost(this);
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("ProgramPlaylist");
    // Message 1632 (wParam 3): the line's cut transitions from its cut-effect text, on this thread.
    hub->SetHandler(m_receiver, kLineCutEffects, [this](Message& m) -> LRESULT {
      auto* line = reinterpret_cast<CPlayListLine*>(m.lParam);
      if (m.wParam != 3 || line == nullptr || !HasCanvasView() || line->GetCutEffectText().empty()) return 0;
      line->ApplyEffectText(line->GetCutEffectText());
      return 1;
    });
    hub->SetHandler(m_receiver, kGpiDirection, [](Message& m) -> LRESULT {
      CDialogSabrGpioMgr* manager = GpiManager();
      CGpiPin* pin = manager != nullptr ? manager->FindGPI(int32_t(m.lParam)) : nullptr;
      if (pin == nullptr) return 0;
      return pin->direction == kGpiInput ? 1 : 2;  // 2 and above drive outputs
    });
    hub->SetHandler(m_receiver, kGpiPulseRequest, [](Message& m) -> LRESULT {
      CDialogSabrGpioMgr* manager = GpiManager();
      return manager != nullptr ? manager->FireGPIOutput(int32_t(m.lParam), kGpiPulse) : 0;
    });
    hub->SetHandler(m_receiver, kPlaylistPlay, [this](Message& m) -> LRESULT {
      std::unique_ptr<PlayRequest> request = m.block.Take<PlayRequest>();
      if (request) HoldPlay(m.wParam, std::shared_ptr<PlayRequest>(std::move(request)));
      return 0;
    });
    // A channel made its off-screen context anew (on whatever thread): the lines' transitions on that
    // channel were made in the old one and are set up again here.
    hub->SetHandler(m_receiver, kChannelContextMade, [](Message& m) -> LRESULT {
      for (CPlayListDialog* dialog : OpenPlayListDialogs()) dialog->RefreshCutEffects(int32_t(m.wParam), false);
      return 0;
    });
    g_contextReceiver.store(m_receiver);
    SetChannelContextHook([](int32_t channel) {
      if (const ReceiverId receiver = g_contextReceiver.load(); receiver != 0)
        PostMessage(receiver, kChannelContextMade, WPARAM(channel), 0);
    });
    // The clip take's questions about the current channel, on this thread.
    hub->SetHandler(m_receiver, kClipRequest, [this](Message& m) -> LRESULT {
      CTimelineDoc* document = m_documents.GetActiveSceneDoc();
      CFrameBuffer* channel = document != nullptr ? document->GetCurrentChannel() : nullptr;
      if (channel == nullptr) return 0;
      if (m.wParam == kPrepareScene) return channel->PrepareSceneGraph(nullptr) ? 1 : 0;
      if (m.wParam == kStopClips) {
        document->StopClips(channel);
        return 1;
      }
      auto* answer = reinterpret_cast<CurrentClip*>(m.lParam);
      CSceneGraph* graph = channel->GetSceneGraph();
      if (answer == nullptr || graph == nullptr) return 0;
      for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node)) {
        auto* clip = dynamic_cast<CClipPrimitive*>(node->GetPrimitive());
        if (clip == nullptr) continue;
        answer->found = true;
        answer->name = clip->GetClipRecord()->GetAviFile();
        answer->loops = clip->GetClipRecord()->GetLoop();
        return 1;
      }
      return 0;
    });
    hub->SetHandler(m_receiver, kGpiListener, [this](Message&) -> LRESULT {
      RefreshGpiListener();
      return 0;
    });
    // The GPI manager offers its inputs here first while a GPI wait is current.
    hub->SetHandler(m_receiver, gpimsg::kListenerInput, [this](Message& m) -> LRESULT {
      CPlayListWaits* waits = m_gpiWaits.load();
      return waits != nullptr && waits->OnGpiInput(int32_t(m.lParam)) ? 1 : 0;
    });
    hub->SetHandler(m_receiver, msg::kStatusString, [](Message& m) -> LRESULT {
      CMainFrame* frame = Frame();
      if (const std::string* text = m.block.Get<std::string>(); text != nullptr && frame != nullptr) frame->SetStatusText(*text);
      return 0;
    });
  }
  // The main frame's read and play set and clear the first playlist's cue state.
  if (CMainFrame* frame = Frame()) {
    MessageServices& messages = frame->Messages();
    messages.setPlaylistReadDone = [](bool done) {
      if (IPlayListWindow* window = FirstPlayListWindow()) window->cueState.store(done ? 1 : 0);
    };
    messages.playlistReadInProgress = [this] { return m_readInProgress.load(); };
    messages.playlistWaitText = [] {
      CPlayListWaits* waits = StatusWaits();
      return waits != nullptr ? waits->WaitText() : std::string();
    };
    frame->AddPlaylistView(&m_timecodes);
    // A read into the take line's channel resets the first playlist window's Take colour.
    messages.playlistClearCue = [](int32_t channel) {
      if (CPlayListDialog* dialog = FirstPlayListDialog()) dialog->IsTakeLineForChannel(channel);
    };
  }
  if (CKestoApp* app = GetKestoApp()) app->playListDialog = [] { return FirstPlayListDialog(); };
  SetAutomationServices(&m_automation);
}

void ProgramPlaylist::PlaylistTimecodes::OnTimecode(const Timecode& timecode) {
  for (CPlayListDialog* dialog : OpenPlayListDialogs()) {
    PlayListTimeCode value;
    value.rate = dialog->Timecodes().GetFrameRate();
    value.hours = timecode.hours;
    value.minutes = timecode.minutes;
    value.seconds = timecode.seconds;
    value.frames = timecode.frames;
    value.Format();
    value.RecomputeTotal();
    dialog->Timecodes().SetCurrentTimecode(value);
  }
}

bool ProgramPlaylist::PlaylistAutomation::IsPlaylistRunning() {
  CPlayListRun* run = RunningPlayList();
  return run != nullptr && run->IsExecutorRunning();
}

bool ProgramPlaylist::PlaylistAutomation::HasPlaylistDialog() { return FirstPlayListDialog() != nullptr; }

void ProgramPlaylist::PlaylistAutomation::ConfigureHardware() {
  CKestoApp* app = GetKestoApp();
  if (CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr) frame->OnConfigureHardware(0);
}

bool ProgramPlaylist::HasBoardControlPanel() const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr && frame->GetZirnPanel() != nullptr;
}

bool ProgramPlaylist::HasBoardPanelSqueezeBack() const { return HasProgramSqueezeBackPlayer(); }

bool ProgramPlaylist::IsBoardPanelMode() const { return HasBoardControlPanel() && ZirnInstanceCount() > 0; }

// A new cue drops the transfer the panel held for the old one.
void ProgramPlaylist::DropBoardPanelTransfer() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr) panel->DeleteMemoryManager();
}

// Either ready flag of the panel's transfer colours the Take button green.
bool ProgramPlaylist::IsBoardPanelTransferReady() const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr;
  return panel != nullptr && (panel->IsTransferArmed(0) || panel->IsTransferArmed(1));
}

std::string ProgramPlaylist::GetAssetDirectory(const std::string& kind) const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr || kind.empty()) return {};
  std::string type = kind;
  for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
  return frame->GetAssetDirectory(type);
}

bool ProgramPlaylist::IsShowingMessageBox() const { return MessageBoxPath::InMessageBox(); }

void ProgramPlaylist::DismissMessageBoxes() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) box->reject();
}

void ProgramPlaylist::PlaylistAutomation::ResolvePlaylistGpis() {
  if (CPlayListDialog* dialog = FirstPlayListDialog()) SendMessage(dialog->GetReceiver(), plmsg::kResolveCached, 0, 0);
}

ProgramPlaylist::~ProgramPlaylist() {
  SetChannelContextHook(nullptr);
  g_contextReceiver.store(0);
  if (CKestoApp* app = GetKestoApp()) app->playListDialog = nullptr;
  SetAutomationServices(nullptr);
  if (CMainFrame* frame = Frame()) {
    frame->Messages().playlistClearCue = nullptr;
    frame->RemovePlaylistView(&m_timecodes);
    frame->Messages().setPlaylistReadDone = nullptr;
    frame->Messages().playlistReadInProgress = nullptr;
    frame->Messages().playlistWaitText = nullptr;
  }
  m_gpiWaits.store(nullptr);
  if (GetMessageHub() != nullptr && GetMessageHub()->IsHubThread()) RefreshGpiListener();
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_receiver != 0) hub->RemoveReceiver(m_receiver);
  SetPlayListHost(nullptr);
}

// The main frame's own wait: a line's play waits for the running playlist's current wait (a key, a
// delay, a GPI) and goes to the main frame once the wait's event ends it; when Stop ends it instead,
// nothing goes to air. The wait is looked at every 16 ms from this thread's loop rather than waited
// on in a nested one: the wait dialog runs its own loop on this thread, and the play returns to it.
void ProgramPlaylist::HoldPlay(WPARAM target, std::shared_ptr<PlayRequest> request) {
  CMainFrame* frame = Frame();
  CPlayListWaits* waits = StatusWaits();
  const HANDLE event = waits != nullptr ? waits->WaitEvent() : INVALID_HANDLE_VALUE;
  bool play = frame != nullptr;
  if (play && event != nullptr && event != INVALID_HANDLE_VALUE) {
    const HANDLE stop = waits->StopHandle();
    const bool ended = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    const bool stopped = stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
    if (!ended && !stopped) {
      QTimer::singleShot(16, m_holdContext.get(), [this, target, request] { HoldPlay(target, request); });
      return;
    }
    // One of the two is signalled: the wait answers at once which one ended it.
    play = waits->WaitForCurrentWait(0);
  }
  if (!play) {
    if (IsDoneEvent(request->doneEvent)) SetEvent(request->doneEvent);
    return;
  }
  frame->OnChannelPlay(target, request.get());
}

bool ProgramPlaylist::PostChannelRead(std::unique_ptr<std::string> file, int32_t channel, HANDLE done) {
  CMainFrame* frame = Frame();
  if (frame == nullptr || frame->GetReceiver() == 0) return false;
  auto request = std::make_unique<ReadRequest>();
  request->text = std::move(file);
  request->channel = channel;
  request->doneEvent = done;
  return PostMessage(frame->GetReceiver(), msg::kChannelRead, 0, 0, ParamBlock(std::move(request))) != FALSE;
}

// The play goes to the main frame through this receiver, where the line's wait holds it first.
bool ProgramPlaylist::PostChannelPlay(uint32_t targetTimecode, int32_t channel, HANDLE done, int32_t playMarker) {
  (void)playMarker;
  CMainFrame* frame = Frame();
  if (frame == nullptr || frame->GetReceiver() == 0 || m_receiver == 0) return false;
  auto request = std::make_unique<PlayRequest>();
  request->channel = channel;
  request->doneEvent = done;
  const WPARAM target = targetTimecode == 0xFFFFFFFFu ? WPARAM(-1) : WPARAM(targetTimecode);
  return PostMessage(m_receiver, kPlaylistPlay, target, 0, ParamBlock(std::move(request))) != FALSE;
}

// Panel mode: the play is sent, so the executor goes on only once the main frame has taken it.
bool ProgramPlaylist::SendChannelPlay(uint32_t targetTimecode, int32_t channel) {
  CMainFrame* frame = Frame();
  if (frame == nullptr || frame->GetReceiver() == 0) return false;
  auto request = std::make_unique<PlayRequest>();
  request->channel = channel;
  const WPARAM target = targetTimecode == 0xFFFFFFFFu ? WPARAM(-1) : WPARAM(targetTimecode);
  SendMessage(frame->GetReceiver(), msg::kChannelPlay, target, 0, ParamBlock(std::move(request)));
  return true;
}

// Panel mode: the main frame waits for the manager's pin of the number, or for a key without one.
int ProgramPlaylist::WaitForPanelGpi(int32_t number) {
  CMainFrame* frame = Frame();
  if (frame == nullptr || frame->GetReceiver() == 0) return 0;
  CDialogSabrGpioMgr* manager = GpiManager();
  CGpiPin* pin = manager != nullptr ? manager->FindGPI(number) : nullptr;
  return int(SendMessage(frame->GetReceiver(), msg::kGpiPauseFirst, 0, reinterpret_cast<LPARAM>(pin)));
}

// The clip take runs on the executor's thread; the channel and its scene are asked on this one.
bool ProgramPlaylist::GetCurrentClip(std::string* name, bool* loop) {
  CurrentClip answer;  // the send waits for the answer
  if (m_receiver == 0 || SendMessage(m_receiver, kClipRequest, kFindClip, reinterpret_cast<LPARAM>(&answer)) == 0)
    return false;
  if (name != nullptr) *name = answer.name;
  if (loop != nullptr) *loop = answer.loops;
  return answer.found;
}

void ProgramPlaylist::PrepareCurrentSceneGraph() {
  if (m_receiver != 0) SendMessage(m_receiver, kClipRequest, kPrepareScene, 0);
}

void ProgramPlaylist::StopCurrentClips() {
  if (m_receiver != 0) SendMessage(m_receiver, kClipRequest, kStopClips, 0);
}

// The main frame's status bar, on the user-interface thread.
void ProgramPlaylist::ShowStatusText(const std::string& text) {
  if (m_receiver != 0) SendMessage(m_receiver, msg::kStatusString, 0, 0, ParamBlock::Make<std::string>(text));
}

void ProgramPlaylist::SetupLineCutEffects(CPlayListLine& line) {
  if (m_receiver != 0) SendMessage(m_receiver, kLineCutEffects, 3, reinterpret_cast<LPARAM>(&line));
}

// The executor watches the played channel from its own thread: the channel's playing flag is atomic.
bool ProgramPlaylist::IsChannelSceneFinished(int32_t channel) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  if (channels == nullptr) return true;
  CFrameBufferMgr::ChannelPtr output = channel != 0 ? channels->GetChannel(channel) : channels->GetCurrentChannel();
  return !output || !output->IsPlaying();
}

bool ProgramPlaylist::HasCanvasView() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->GetCanvasView() != nullptr;
}

bool ProgramPlaylist::HasSecondContext() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  return canvas != nullptr && canvas->GetBoardContext() != nullptr;
}

bool ProgramPlaylist::IsStandardDefinition() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr && document->IsStandardDefinition();
}

float ProgramPlaylist::GetFramesPerSecond() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetFramesPerSecond() : kDefaultFramesPerSecond;
}

int ProgramPlaylist::GetTimecodePreference() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetTimecodeMode() : 0;
}

std::optional<uint32_t> ProgramPlaylist::ReadTimecodeBoard() {
  CMainFrame* frame = Frame();
  if (frame == nullptr || !frame->IsTimecodeBoardPresent() || !frame->Services().readTimecodeBoard) return std::nullopt;
  std::optional<Timecode> reading = frame->Services().readTimecodeBoard();
  if (!reading) return std::nullopt;
  return BcdPair(reading->hours) << 24 | BcdPair(reading->minutes) << 16 | BcdPair(reading->seconds) << 8 |
         BcdPair(reading->frames);
}

namespace {
CQuonHardware* QuonBoards() { return dynamic_cast<CQuonHardware*>(GetQuonDevice()); }
std::mutex g_gpiEventLock;
std::map<int32_t, HANDLE> g_gpiEvents;  // the playlist's board GPI input events, by number
}  // namespace

int32_t ProgramPlaylist::GetBoardGpiDirection(int32_t number) {
  int board = 0, gpi = 0;
  CQuonHardware* quon = QuonBoards();
  if (quon == nullptr || !CQuonHardware::SplitGlobalGPI(number, board, gpi)) return -1;
  return quon->GetGPIDirection(board, gpi);
}

HANDLE ProgramPlaylist::GetBoardGpiInputEvent(int32_t number) {
  int board = 0, gpi = 0;
  CQuonHardware* quon = QuonBoards();
  if (quon == nullptr || !CQuonHardware::SplitGlobalGPI(number, board, gpi)) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> lock(g_gpiEventLock);
  auto found = g_gpiEvents.find(number);
  if (found != g_gpiEvents.end()) return found->second;
  HANDLE event = quon->GetGPIInputEvent(board, gpi);
  if (event == nullptr) return INVALID_HANDLE_VALUE;
  g_gpiEvents[number] = event;
  return event;
}

int32_t ProgramPlaylist::GetGlobalGpi(int32_t number) const {
  CQuonHardware* quon = QuonBoards();
  return quon != nullptr ? quon->GetGlobalGPI(number) : 0;
}

void ProgramPlaylist::PulseBoardGpiOutput(int32_t number) {
  int board = 0, gpi = 0;
  CQuonHardware* quon = QuonBoards();
  if (quon != nullptr && CQuonHardware::SplitGlobalGPI(number, board, gpi)) quon->SendGPIOutput(board, gpi, 2, -1, -1);
}

// No playlist window keeps an offset setting yet: the main frame keeps half the rows.
std::optional<int> ProgramPlaylist::GetPlaylistScrollOffset(int visibleRows) const {
  if (Frame() == nullptr) return std::nullopt;
  return visibleRows / 2;
}

bool ProgramPlaylist::HasChannelManager() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr && document->GetChannelManager() != nullptr;
}

int32_t ProgramPlaylist::GetHighestChannelNumber() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr ? channels->GetHighestChannelNumber() : 0;
}

bool ProgramPlaylist::HasChannel(int32_t number) const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr && channels->GetChannel(number) != nullptr;
}

void ProgramPlaylist::SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(channel) : nullptr;
  if (!output) return;
  const CFrameBuffer::CutTakeLine line{cutOut, cutIn};
  output->SetupCutEffect(&line);
}

bool ProgramPlaylist::RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) {
  return RunPlayListTimeCodeOffset(dialog, GetFramesPerSecond(), QApplication::activeWindow());
}

int ProgramPlaylist::RunWaitDialog(CPlayListWaitDialog& dialog) {
  return RunPlayListWaitDialog(dialog, QApplication::activeWindow());
}

int32_t ProgramPlaylist::GetManagerGpiDirection(int32_t number) {
  if (m_receiver == 0) return -1;
  return int32_t(SendMessage(m_receiver, kGpiDirection, 0, LPARAM(number))) - 1;
}

void ProgramPlaylist::PulseManagerGpiOutput(int32_t number) {
  if (m_receiver != 0) SendMessage(m_receiver, kGpiPulseRequest, 0, LPARAM(number));
}

void ProgramPlaylist::ListenForGpi(CPlayListWaits* waits) {
  m_gpiWaits.store(waits);
  MessageHub* hub = GetMessageHub();
  if (hub != nullptr && hub->IsHubThread()) RefreshGpiListener();
  else if (m_receiver != 0) PostMessage(m_receiver, kGpiListener, 0, 0);
}

void ProgramPlaylist::StopListeningForGpi(CPlayListWaits* waits) {
  CPlayListWaits* expected = waits;
  if (!m_gpiWaits.compare_exchange_strong(expected, nullptr)) return;
  MessageHub* hub = GetMessageHub();
  if (hub != nullptr && hub->IsHubThread()) RefreshGpiListener();
  else if (m_receiver != 0) PostMessage(m_receiver, kGpiListener, 0, 0);
}

// The slot is taken only when free (the GPI page's own wait dialog may hold it) and given back only
// when this receiver holds it.
void ProgramPlaylist::RefreshGpiListener() {
  CDialogSabrGpioMgr* manager = GpiManager();
  if (manager == nullptr || m_receiver == 0) return;
  if (m_gpiWaits.load() != nullptr) {
    if (manager->GetListener() == 0) manager->SetListener(m_receiver);
  } else if (manager->GetListener() == m_receiver) {
    manager->SetListener(0);
  }
}

ReceiverId ProgramPlaylist::GetMainFrame() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetReceiver() : 0;
}

// Stop: the current channel's playback on the canvas is aborted when it plays.
void ProgramPlaylist::AbortCanvasPlayback() {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  CFrameBuffer* channel = canvas != nullptr ? canvas->GetCurrentFrameBuffer() : nullptr;
  if (channel == nullptr || !(channel->IsBusy() || channel->IsPlaying())) return;
  channel->SetAbort(true);
  canvas->StopPlayback(false);
}

bool ProgramPlaylist::HasLiveOutputChannel() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr && channels->NextChannelNumberForBoard(-1) >= 0;
}

bool ProgramPlaylist::IsExternalOutputChannel(int32_t number) const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(number) : nullptr;
  return output && output->IsExternalBoard();
}

bool ProgramPlaylist::IsCurrentChannelPlaying() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr current = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
  return current && current->GetFieldMode() == 0 && (current->IsBusy() || current->IsPlaying());
}

void ProgramPlaylist::SetCurrentChannelTakePending() {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr current = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
  if (current && !current->IsTakePending()) current->SetTakePending(true);
}

bool ProgramPlaylist::HasGpiManager() const { return GpiManager() != nullptr; }

void ProgramPlaylist::AssignPlaylistGpi(int operation, int32_t number) {
  if (CDialogSabrGpioMgr* manager = GpiManager()) manager->AssignGPI(operation, number, nullptr, true);
}

std::vector<PlayListGpiPin> ProgramPlaylist::ListGpiPins() {
  std::vector<PlayListGpiPin> pins;
  CDialogSabrGpioMgr* manager = GpiManager();
  if (manager == nullptr) return pins;
  for (int d = 0; d < manager->GetDeviceCount(); ++d) {
    CGPI* device = manager->GetDevice(d);
    if (device == nullptr) continue;
    for (int p = 0; p < device->GetPinCount(); ++p) {
      const CGpiPin* pin = device->GetPinPtr(p);
      if (pin == nullptr) continue;
      pins.push_back({int32_t(pin->number), pin->description, pin->operations.IsOperation(kGpiGlobalFile)});
    }
  }
  return pins;
}

void ProgramPlaylist::MarkGpiPin(int32_t number, int operation) {
  CDialogSabrGpioMgr* manager = GpiManager();
  if (CGpiPin* pin = manager != nullptr ? manager->FindGPI(number) : nullptr)
    pin->operations.SetOperation(eGPIOperationType(operation));
}

bool ProgramPlaylist::FindGpiPin(int32_t number, std::string* description) {
  CDialogSabrGpioMgr* manager = GpiManager();
  const CGpiPin* pin = manager != nullptr ? manager->FindGPI(number) : nullptr;
  if (pin == nullptr) return false;
  if (description != nullptr) *description = pin->description;
  return true;
}

int32_t ProgramPlaylist::PlaylistLockHead() const { return GetPlaylistLockQueue().Head(); }

void ProgramPlaylist::AcquirePlaylistLock(int32_t id) { GetPlaylistLockQueue().Acquire(id); }

void ProgramPlaylist::ReleasePlaylistLockHead() {
  int32_t head = 0;
  GetPlaylistLockQueue().Release(&head);
}

bool ProgramPlaylist::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramPlaylist::WriteLog(const std::string& text, const std::string& category, int level) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

}  // namespace kesto
