// The main frame's private message table: one handler per message number, installed on the hub for
// the frame's window. Handlers that only forward or act in a line live here; the read is in
// ReadMessage.cpp and the channel requests in ChannelRequests.cpp.

#include <initializer_list>
#include <memory>
#include <string>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "control/RecallKeyPanel.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/SceneMarks.h"
#include "scene/SceneElements.h"
#include "scene/GpiManager.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

// The channel a scene sent back by the play engine belongs to.
CFrameBufferMgr::ChannelPtr ChannelOfReturnedScene(const MessageServices& services, const CSceneElements* scene) {
  CFrameBufferMgr* channels = services.channelManager ? services.channelManager() : nullptr;
  if (!channels || !scene || !scene->GetFrameBuffer()) return nullptr;
  return channels->GetChannel(scene->GetFrameBuffer()->GetChannelNumber());
}

// Scenes hold GL objects of the canvas context's share group: they go with it current.
void DeleteReturnedScene(CFrameBuffer& channel, std::unique_ptr<CSceneElements> scene) {
  if (!scene) return;
  SceneMarks::Forget(*scene);
  const bool made = !channel.IsAnyContextCurrent() && channel.MakeCanvasContextCurrent(true);
  scene.reset();
  if (made) channel.MakeCanvasContextCurrent(false);
}

// A block the sender keeps travels as a pointer in lParam; one the receiver owns as the ParamBlock.
template <class T>
T* BlockOf(Message& m) {
  if (T* owned = m.block.Get<T>()) return owned;
  return reinterpret_cast<T*>(m.lParam);
}

constexpr WPARAM kMinusOne = WPARAM(-1);

int NumberOf(WPARAM wParam) { return wParam == kMinusOne ? -1 : int(intptr_t(wParam)); }

}  // namespace

bool CMainFrame::Logging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void CMainFrame::Log(const std::string& text, const char* category, int level) {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr || !app->IsLogging()) return;
  app->GetLogger().WriteLog(text, category, level);
}

ICanvasLink* CMainFrame::GetCanvasView() const { return m_messages.canvas ? m_messages.canvas() : nullptr; }

IReadDocument* CMainFrame::GetActiveDocument() const {
  ICanvasLink* canvas = GetCanvasView();
  return canvas != nullptr ? canvas->GetDocument() : nullptr;
}

LRESULT CMainFrame::ForwardToCanvas(UINT message, WPARAM wParam, LPARAM lParam) {
  ICanvasLink* canvas = GetCanvasView();
  if (canvas == nullptr) return 0;
  canvas->ActivateFrame();
  return canvas->SendCanvasMessage(message, wParam, lParam);
}

LRESULT CMainFrame::OnPostedReadAndTransfer(WPARAM wParam, std::unique_ptr<ReadRequest> request) {
  if (!request || !request->text) return 0;
  // Every 1185 comes from the remote-control endpoint.
  request->origin = RequestOrigin::Remote;
  if (m_messages.resolveRemotePath) request->text = std::make_unique<std::string>(m_messages.resolveRemotePath(*request->text));
  if (request->channel == -1) {
    IReadDocument* document = GetActiveDocument();
    request->channel = document != nullptr && document->HasChannelManager() ? document->GetCurrentChannelNumber() : 1;
  }
  SetRemoteBusy(false);
  int read = 0;
  {
    // A read that had to answer a prompt for the controller did not read as asked.
    RemoteRequestScope remote;
    read = OnChannelRead(wParam, request.get());
    if (remote.Prompted()) read = 0;
  }
  if (read != 0) TakeReadToAir(WPARAM(request->channel), GetAutoplayOnRead() != 0 ? 0 : 1);
  SetRemoteBusy(false);
  if (IsDoneEvent(request->doneEvent)) SetEvent(request->doneEvent);
  return read;
}

LRESULT CMainFrame::OnPostedPlay(WPARAM wParam, PlayRequest* request) {
  if (request == nullptr || request->heapMark != -1) return OnChannelPlay(wParam, request);
  request->heapMark = 0;
  return OnChannelPlay(wParam, request);  // the caller's ParamBlock frees the block afterwards
}

LRESULT CMainFrame::OnSelectChannel(int32_t channel) {
  IReadDocument* document = GetActiveDocument();
  if (document == nullptr || !document->HasChannelManager()) return 0;
  if (document->GetChannel(channel) == nullptr || channel == 0) return 0;
  if (channel == document->GetCurrentChannelNumber()) return 0;
  return document->SelectChannel(channel) ? 1 : 0;
}

LRESULT CMainFrame::OnChannelKey(WPARAM key, LPARAM channel) {
  IReadDocument* document = GetActiveDocument();
  if (document == nullptr || !document->HasChannelManager()) return 0;
  if (key != 27) return 1;
  // Escape is the frame's Stop for that channel (the current one when it names none that exists).
  const bool named = channel > 0 && document->GetChannel(int32_t(channel)) != nullptr;
  StopChannel(named ? int32_t(channel) : 0);
  return 1;
}

LRESULT CMainFrame::OnRedrawAtFrame(WPARAM channel, LPARAM frame) {
  IReadDocument* document = GetActiveDocument();
  IReadChannel* target = document != nullptr ? document->GetChannel(int32_t(intptr_t(channel))) : nullptr;
  if (target == nullptr) return 1;
  if (frame < 0) {
    target->DownloadAnimation();
    return 0;
  }
  int32_t remembered = target->GetCurrentFrame();
  target->SetFrame(int32_t(frame));
  target->DownloadAnimation();
  target->SetFrame(remembered);
  return 0;
}

LRESULT CMainFrame::OnStatusPaneText(WPARAM colour, const std::string& text) {
  if (!m_messages.setPaneText) return 0;  // no status bar with that pane
  bool changed = text != m_statusPaneCopy;
  m_statusPaneCopy = text;
  if (colour != 0 || changed) m_messages.setPaneText(msg::kStatusPane, text, colour != 0 ? int(colour) : -1);
  return 0;
}

int CMainFrame::TakeReadToAir(WPARAM channel, LPARAM transfer) {
  struct ReadWithTake {
    std::atomic<bool>& flag;
    ~ReadWithTake() { flag.store(false); }
  } scope{m_readWithTake};
  m_readWithTake.store(transfer != 0);
  return OnTransferToAir(channel, transfer);
}

LRESULT CMainFrame::OnRemoteRead(std::unique_ptr<RemoteReadRequest> request) {
  if (!request || request->path.empty()) return 0;
  // The template code asks for external texts on the line the request came from.
  struct RemoteReadScope {
    const RemoteReadRequest*& slot;
    ~RemoteReadScope() { slot = nullptr; }
  } scope{m_remoteRead};
  m_remoteRead = request.get();
  int read = 0;
  // A read that had to answer a prompt for the controller did not read as asked: it reports the
  // read's failure and goes to no channel.
  RemoteRequestScope remote;
  if (request->channel != 0) {
    ReadRequest channelRead;
    channelRead.text = std::make_unique<std::string>(request->path);
    channelRead.channel = request->channel;
    channelRead.doneEvent = INVALID_HANDLE_VALUE;
    channelRead.origin = RequestOrigin::Remote;
    read = OnChannelRead(0, &channelRead);
  } else {
    read = OnReadMessage(-1, std::make_unique<std::string>(request->path), false, RequestOrigin::Remote);
  }
  if (remote.Prompted()) read = 0;
  std::string fieldData = request->fieldData.empty() ? Utf16ToUtf8(request->wideFieldData) : request->fieldData;
  if (read != 0 && !fieldData.empty() && fieldData != "\\") {
    if (m_messages.applyFieldData) m_messages.applyFieldData(fieldData);
    if (ICanvasLink* canvas = GetCanvasView()) canvas->Invalidate();
  }
  bool playlistHolds = m_messages.playlistReadInProgress && m_messages.playlistReadInProgress();
  if (read != 0 && request->display && request->channel >= 1 && !playlistHolds) {
    TakeReadToAir(WPARAM(request->channel), 1);
  }
  if (m_messages.reportRemoteRead) m_messages.reportRemoteRead(*request, read != 0);
  return read;
}

void CMainFrame::UnregisterMessageHandlers() {
  if (m_hub != nullptr && m_receiver != 0) m_hub->RemoveReceiver(m_receiver);
  m_hub = nullptr;
  m_receiver = 0;
}

void CMainFrame::SetRegisteredMessageHandler(UINT message, MessageHandler handler) {
  if (m_hub == nullptr) return;
  if (!handler) handler = [](Message&) { return LRESULT(0); };
  m_hub->SetHandler(m_receiver, message, std::move(handler));
}

void CMainFrame::RegisterMessageHandlers(MessageHub& hub, ReceiverId receiver) {
  m_hub = &hub;
  m_receiver = receiver;
  auto on = [&](UINT number, MessageHandler handler) { hub.SetHandler(receiver, number, std::move(handler)); };
  auto answer = [&](std::initializer_list<UINT> numbers, LRESULT result) {
    for (UINT number : numbers) on(number, [result](Message&) { return result; });
  };

  on(msg::kStatusString, [this](Message& m) {
    if (m_messages.setPaneText) m_messages.setPaneText(0, {}, -1);
    if (m.wParam == WPARAM(msg::kReadMacrosString)) SetStatusText("Read and loaded macros from  file");
    return LRESULT(0);
  });
  on(msg::kIdleUpdate, [this](Message& m) {
    UpdateChannelStatusPane(m.lParam != 0);
    // The status bar shows the open playlist wait's text while its dialog is up.
    if (m_messages.playlistWaitText) {
      const std::string text = m_messages.playlistWaitText();
      if (!text.empty()) SetStatusText(text);
    }
    return LRESULT(0);
  });
  on(msg::kForwardUser, [this](Message& m) {
    if (m_messages.sendToActiveView) m_messages.sendToActiveView(m.wParam);
    return LRESULT(0);
  });
  for (UINT number : {msg::kTextWindowUpdate, msg::kTextRow1, msg::kTextRow2, msg::kTextTab1, msg::kTextTab2,
                      msg::kSplashForward, msg::kZeltrinCanvas, msg::kElementUpdate}) {
    on(number, [this](Message& m) { return ForwardToCanvas(m.message, m.wParam, m.lParam); });
  }
  for (UINT number = msg::kElementImageFirst; number <= msg::kElementImageLast; ++number) {
    on(number, [this](Message& m) { return ForwardToCanvas(m.message, m.wParam, m.lParam); });
  }

  on(msg::kReadMessage, [this](Message& m) {
    std::unique_ptr<ReadMessagePath> block = m.block.Take<ReadMessagePath>();
    std::unique_ptr<std::string> path;
    RequestOrigin origin = RequestOrigin::Local;
    if (block) {
      path = std::make_unique<std::string>(std::move(block->path));
      origin = block->origin;
    }
    return LRESULT(OnReadMessage(NumberOf(m.wParam), std::move(path), false, origin));
  });
  on(msg::kApplyClockStyle, [this](Message&) {
    ICanvasLink* canvas = GetCanvasView();
    if (canvas == nullptr) return LRESULT(0);
    canvas->ActivateFrame();
    canvas->SetFocus();
    canvas->ApplyClockStyle();
    return LRESULT(1);
  });
  on(msg::kReadNextMessage, [this](Message& m) { return LRESULT(OnStepMessage(m.wParam)); });
  // The recall keypad's reads by number: the document's number afterwards is the keypad's previous one.
  for (UINT number : {msg::kReadNext, msg::kReadPrevious}) {
    on(number, [this](Message& m) { return LRESULT(OnRecallRead(NumberOf(m.wParam))); });
  }
  on(msg::kReadAndPlay, [this](Message& m) { return LRESULT(OnReadAndPlay(BlockOf<ReadRequest>(m))); });
  on(msg::kChannelRead, [this](Message& m) {
    std::unique_ptr<ReadRequest> owned = m.block.Take<ReadRequest>();
    ReadRequest* request = owned ? owned.get() : reinterpret_cast<ReadRequest*>(m.lParam);
    // A block the hub carries is always the receiver's, whatever wParam says.
    WPARAM line = owned ? kMinusOne : m.wParam;
    return LRESULT(OnChannelRead(line, request, std::move(owned)));
  });
  on(msg::kChannelPlay, [this](Message& m) { return LRESULT(OnChannelPlay(m.wParam, BlockOf<PlayRequest>(m))); });
  // Without the remote-control endpoint no external update is waited for.
  on(msg::kZeltrinExternalUpdate, [this](Message& m) {
    ExternalUpdateText* update = m.block.Get<ExternalUpdateText>();
    if (update == nullptr || !m_messages.externalUpdate) return LRESULT(0x4192);
    return m_messages.externalUpdate(*update);
  });
  on(msg::kRemoteRead, [this](Message& m) { return OnRemoteRead(m.block.Take<RemoteReadRequest>()); });
  on(msg::kReadWithEffects, [this](Message& m) {
    auto* text = reinterpret_cast<ReadWithEffectsText*>(m.wParam);
    return LRESULT(OnReadWithEffects(text, BlockOf<PlayRequest>(m)));
  });
  answer({msg::kNothing1175, msg::kNothing1184, msg::kNothing1604}, 0);
  on(msg::kWarning, [this](Message& m) {
    WarningText* warning = m.block.Get<WarningText>();
    if (warning != nullptr && m_messages.showWarningBox) m_messages.showWarningBox(warning->text);
    return OnWarningMessage(m.wParam, warning != nullptr ? &warning->text : nullptr);
  });
  on(msg::kValidatePair, [](Message& m) {
    if (m.wParam == 0) return LRESULT(m.lParam >= 0 && m.lParam <= 3 ? 0 : 0x41C5);
    if (m.wParam == 1) return LRESULT(m.lParam == 0 || m.lParam == 1 ? 0 : 0x4191);
    return LRESULT(0x4191);
  });
  on(msg::kPostedReadAndTransfer, [this](Message& m) {
    // The request is always the handler's; one given by pointer cannot be freed here and is refused.
    return OnPostedReadAndTransfer(m.wParam, m.block.Take<ReadRequest>());
  });
  on(msg::kPostedPlay, [this](Message& m) { return OnPostedPlay(m.wParam, BlockOf<PlayRequest>(m)); });
  on(msg::kSelectChannel, [this](Message& m) { return OnSelectChannel(int32_t(intptr_t(m.wParam))); });
  on(msg::kChannelKey, [this](Message& m) { return OnChannelKey(m.wParam, m.lParam); });
  on(msg::kReadNumber, [this](Message& m) { return LRESULT(OnRecallRead(NumberOf(m.wParam))); });
  on(msg::kRecallTransfer, [this](Message&) {
    ICanvasLink* canvas = GetCanvasView();
    if (canvas == nullptr) return LRESULT(0);
    canvas->PostCommand(msg::kRecallTransferCommand);
    return LRESULT(canvas->IsEditingOnOutput() ? 1 : 0);
  });
  // The Morvent imports are answered by the translator's program side.
  answer({msg::kMorventImport486, msg::kMorventImport576}, 0);
  on(msg::kMorventTransfer, [this](Message& m) {
    return m_messages.morventFtpRequest ? m_messages.morventFtpRequest(m.lParam) : LRESULT(0);
  });
  on(msg::kGetCanvasView, [this](Message& m) {
    if (m.wParam != 0) *reinterpret_cast<ICanvasLink**>(m.wParam) = GetCanvasView();
    return LRESULT(0);
  });
  on(msg::kRunMacroText, [this](Message& m) {
    auto* macro = m.block.Get<MacroText>();
    if (macro == nullptr) return LRESULT(0);
    if (!m_messages.runMacroText) {
      // Not run is no success: the caller hears of a script error.
      SetStatusText("Macros are not available");
      return LRESULT(kMacroUnavailableError);
    }
    int32_t result = m_messages.runMacroText(macro->text);
    if (result < 0) SetStatusText("Macro failed");
    return LRESULT(result);
  });
  on(msg::kClientGone, [this](Message&) {
    SetServerMode(false);
    if (m_messages.clientGone) m_messages.clientGone();
    return LRESULT(0);
  });
  on(0x0010 /* WM_CLOSE */, [this](Message&) {
    if (m_messages.closeWindow) m_messages.closeWindow();
    return LRESULT(0);
  });
  on(msg::kIsEditingOnOutput, [this](Message&) {
    ICanvasLink* canvas = GetCanvasView();
    return LRESULT(canvas != nullptr && canvas->IsEditingOnOutput() ? 1 : 0);
  });
  on(msg::kHideToolDialog, [this](Message&) {
    if (m_messages.hidePaletteDialog) m_messages.hidePaletteDialog();
    return LRESULT(0);
  });
  on(msg::kCanvasBackground, [this](Message& m) {
    if (m_messages.canvasBackground) m_messages.canvasBackground(uint32_t(m.wParam));
    return LRESULT(0);
  });
  // The keypad's key E: whether there are output channels, then the frame's command 40034.
  on(msg::kChannelQuery, [this](Message&) {
    return LRESULT(m_messages.channelManager && m_messages.channelManager() != nullptr ? 1 : 0);
  });
  on(msg::kFrameCommand40034, [this](Message&) { return SendMessage(GetReceiver(), WM_COMMAND, 40034, 0); });
  answer({msg::kFrameToChannel2}, 0);
  on(msg::kFrameToChannel, [this](Message& m) {
    CFrameBufferMgr* channels = m_messages.channelManager ? m_messages.channelManager() : nullptr;
    const auto frame = int32_t(m.wParam);
    if (!channels || frame < 0) return LRESULT(0);
    if (CFrameBufferMgr::ChannelPtr channel = channels->GetChannel(int32_t(m.lParam))) channel->GoToFrame(frame);
    return LRESULT(0);
  });
  // 1620 and 1621 carry the scene in their block: it is handed back to the channel's canvas side or
  // deleted, never left to leak.
  on(msg::kReturnSceneToCanvas, [this](Message& m) {
    std::unique_ptr<CSceneElements> scene = m.block.Take<CSceneElements>();
    CFrameBufferMgr::ChannelPtr channel = ChannelOfReturnedScene(m_messages, scene.get());
    CSceneManager* canvas = channel ? channel->GetCanvasSceneManager() : nullptr;
    if (!scene || !canvas) return LRESULT(0);
    const bool current = SceneMarks::IsReturnAsCurrent(*scene);
    CSceneElements* back = scene.get();
    if (canvas->AddScene(back, current ? uint32_t(kAddIdle) : uint32_t(kAddIdle | kAddKeepCurrent)) < 0) {
      DeleteReturnedScene(*channel, std::move(scene));
      return LRESULT(0);
    }
    scene.release();  // the canvas side has it
    if (current) {
      canvas->ActivateScene(back);
      SceneMarks::SetReturnAsCurrent(*back, false);
    }
    return LRESULT(0);
  });
  on(msg::kDeleteOutputScene, [this](Message& m) {
    std::unique_ptr<CSceneElements> scene = m.block.Take<CSceneElements>();
    CFrameBufferMgr::ChannelPtr channel = ChannelOfReturnedScene(m_messages, scene.get());
    if (!scene) return LRESULT(0);
    if (!channel) return LRESULT(0);  // the scene goes with the block's owner, here
    DeleteReturnedScene(*channel, std::move(scene));
    if (channel->GetOutputSceneManager()->GetSceneCount() == 0) channel->SetOutputSwapped(false);
    if (IChannelDocument* document = channel->GetChannelDocument()) document->NotifyViews(1615, nullptr);
    return LRESULT(0);
  });
  on(msg::kClearChannelOutput, [this](Message& m) {
    CFrameBufferMgr* channels = m_messages.channelManager ? m_messages.channelManager() : nullptr;
    if (!channels) return LRESULT(0);
    auto number = int32_t(m.wParam);
    if (number < 0 || (number == 0 && channels->GetHighestChannelNumber() > 0)) number = channels->GetCurrentChannelNumber();
    CFrameBufferMgr::ChannelPtr channel = channels->GetChannel(number);
    if (channel && m.lParam != 0) {
      channel->ClearOutput(0x40000000u);
      PostChannelStatus(channel.get(), 2);
    }
    return LRESULT(0);
  });
  // 1524-1527: with a pin the GPI manager's modal wait for that pin (asked from another thread); without
  // one the operator's key pause, answered with its modal result.
  for (UINT number = msg::kGpiPauseFirst; number < msg::kBoardPanelPauseFirst; ++number)
    on(number, [this](Message& m) {
      if (auto* pin = reinterpret_cast<CGpiPin*>(m.lParam); pin != nullptr)
        return LRESULT(m_gpiManager ? m_gpiManager->WaitForGPIDialog(pin) : 0);
      return LRESULT(m_messages.waitForKeyPause ? m_messages.waitForKeyPause() : 0);
    });
  // 1528-1531: a pause held on a board panel is cleared through the panel.
  for (UINT number = msg::kBoardPanelPauseFirst; number <= msg::kGpiPauseLast; ++number)
    on(number, [this, number](Message&) {
      if (m_messages.clearBoardPanelPause) m_messages.clearBoardPanelPause(int(number - msg::kBoardPanelPauseFirst));
      return LRESULT(0);
    });
  for (UINT number : msg::kShellOthers) answer({number}, 0);
  on(msg::kChannelManagerOp, [this](Message& m) {
    IReadDocument* document = GetActiveDocument();
    if (document != nullptr && document->HasChannelManager()) document->ChannelManagerOperation(m.wParam, m.lParam);
    return LRESULT(0);
  });
  on(msg::kRemoteBusy, [this](Message& m) {
    SetRemoteBusy(m.lParam != 0);
    return LRESULT(0);
  });
  on(msg::kTransferToAir, [this](Message& m) { return LRESULT(OnTransferToAir(m.wParam, m.lParam)); });
  on(msg::kRedrawAtFrame, [this](Message& m) { return OnRedrawAtFrame(m.wParam, m.lParam); });
  on(msg::kStatusPaneText, [this](Message& m) {
    auto* text = m.block.Get<StatusPaneText>();
    return OnStatusPaneText(m.wParam, text != nullptr ? text->text : std::string());
  });
  on(msg::kFontChange, [this](Message& m) {
    if (m_messages.sendToDescendants) m_messages.sendToDescendants(m.wParam, m.lParam);
    return LRESULT(0);
  });
  on(msg::kDatabaseLinkUpdate, [this](Message& m) {
    // A playback event names its scene; a message without one means the canvas scene.
    if (m_messages.databaseLinkUpdate) m_messages.databaseLinkUpdate(reinterpret_cast<CSceneGraph*>(m.wParam));
    return LRESULT(0);
  });
}

// ---- the channels' message status ----

bool CMainFrame::PostChannelStatus(const CFrameBuffer* channel, int32_t code) {
  if (channel == nullptr) return false;
  if (m_messages.channelStatus) m_messages.channelStatus(channel->GetNumber(), code);
  std::string text = "<Cleared>";
  if (code != 2) {
    const CSceneElements* scene = channel->GetCurrentScene();
    text = scene != nullptr ? scene->GetName() : std::string();
  }
  std::lock_guard lock(m_channelStatusLock);
  m_channelStatus[channel->GetNumber()][code == 0 ? 0 : 1] = std::move(text);
  return true;
}

std::string CMainFrame::GetChannelStatus(int32_t channel, bool output) const {
  std::lock_guard lock(m_channelStatusLock);
  auto it = m_channelStatus.find(channel);
  return it != m_channelStatus.end() ? it->second[output ? 1 : 0] : std::string();
}

int CMainFrame::OnRecallRead(int number) {
  const int result = OnReadMessage(number, nullptr);
  RecallKeyPanel::Instance().SetPreviousNumber(GetCanvasMessageNumber());
  return result;
}

}  // namespace kesto
