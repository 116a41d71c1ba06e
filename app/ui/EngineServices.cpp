#include "app/ui/ProgramRenderHooks.h"
#include "app/ui/SceneCoreHooks.h"
#include "app/ui/EngineServices.h"
#include "app/ui/HotKeyFilter.h"

#include <atomic>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "animation/ClockGpi.h"
#include "animation/ClockTimer.h"
#include "animation/SplineWindow.h"
#include "animation/ui/TypeOnCurveView.h"
#include "animation/ui/SplineWindowHost.h"
#include "animation/ClockTimerMgr.h"
#include "animation/ClockTimerDlg.h"
#include "app/ui/ProgramEventsPage.h"
#include "animation/BoardAnimation.h"
#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "animation/StreamAnimation.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/TimeUpdateList.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "app/Preferences.h"
#include "app/ui/SceneLinks.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "app/ui/ProgramClipHost.h"
#include "app/ui/ProgramSDMixer.h"
#include "app/ui/ProgramMatroxHost.h"
#include "app/ui/ProgramMovieHost.h"
#include "app/ui/ProgramTextContentHost.h"
#include "app/ui/ProgramTextMediaHost.h"
#include "app/ui/ProgramTextDrawHost.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "app/ui/ProgramTexturePoolHost.h"
#include "app/ui/ProgramZirnTransferHost.h"
#include "app/ui/SceneObjectServices.h"
#include "app/ui/ShellServices.h"
#include "app/ui/ProgramPlaylistPlacement.h"
#include "app/ui/ProgramStyleDrop.h"
#include "app/ui/TextWindowGraphOps.h"
#include "automation/VideoCaptureProxy.h"
#include "boards/BoardChannels.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/ZltCmdProcess.h"
#include "control/ZltWaitMsgDialog.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/PluginHardware.h"
#include "devices/clip/QuonHardware.h"
#include "devices/mixers/MixerServices.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "devices/mixers/ObelBoardTake.h"
#include "devices/squeezeback/SqueezerLib.h"
#include "document/EaseDlg.h"
#include "document/TimelineDoc.h"
#include "elements/2DCharPrimitive.h"
#include "effects/ImageEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/LoopPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "elements/SqueezeBackPrimitive.h"
#include "elements/VideoRegionPrimitive.h"
#include "elements/SceneObjects.h"
#include "media/clip/ClipElements.h"
#include "media/clip/ClipPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/textures/SceneImagePool.h"
#include "gl_resources/textures/TextureManager.h"
#include "interchange/MorventWindowFonts.h"
#include "app/ui/ProgramTextRecordHost.h"
#include "interchange/TaviskInterface.h"
#include "media/ClipDevices.h"
#include "media/MoviePrimitive.h"
#include "playout/BoardDiscovery.h"
#include "platform/Prompt.h"
#include "playout/ChannelHooks.h"
#include "playout/TransportCtrl.h"
#include "playout/TransportMgr.h"
#include "effects/ChannelCuts.h"
#include "scene/EditableMotionPath.h"
#include "scene/ElementRecord.h"
#include "scene/ObjectEffect.h"
#include "scene/PropertyBags.h"
#include "scene/SceneGraph.h"
#include "scripting/AutomationScripting.h"
#include "scripting/ElementProperties.h"
#include "scripting/ElementRecordProperties.h"
#include "scripting/PluginDevices.h"
#include "scripting/PropertyBagSystem.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"
#include "text2d/Window2DEdgeBorder.h"
#include "app/ui/ProgramRichEdit.h"
#include "assets_db/ui/RebuildWaitView.h"
#include "interchange/MorventFontSet.h"

namespace kesto {
namespace {
std::atomic<bool> g_installed{false};

// A text window's frame event reaches the remote-control peers as an unsolicited line.
void SendFrameEventLine(const std::string& messageNumber, const std::string& nodeName, int event) {
  SendUpdateNotice(GetZltCmdProcess(), messageNumber, nodeName, event);
}

// Clocks reach the main frame's GPI manager whenever they need it: it is made with the boards.
IClockGpiManager* MainFrameGpiManager() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
}

int ProgramPreference(const char* name, int fallback) {
  CKestoApp* app = GetKestoApp();
  CPreferences* preferences = app != nullptr ? app->GetPreferences() : nullptr;
  return preferences != nullptr && preferences->HasInt(name) ? preferences->GetInt(name) : fallback;
}

// A board animation error ends "Edit scene on output": the canvas stops sending its scene to the board.
void StopCanvasDownload() {
  if (CMfcglView* canvas = GetActiveCanvasView()) canvas->SetEditingOnOutput(false);
}

// Board animation errors come from the board's threads; the operator sees them on the interface
// thread and the board's thread goes on at once.
void PostBoardError(const std::string& text, const std::string& caption) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    AskUser(text, caption, MB_OK | MB_ICONERROR);
    return;
  }
  QMetaObject::invokeMethod(app, [text, caption] { AskUser(text, caption, MB_OK | MB_ICONERROR); }, Qt::QueuedConnection);
}

// The transport bar takes part in the application's time updates.
class ProgramTransportTime : public ITransportTimeHost {
public:
  float RegisterTimeWindow(ReceiverId window) override {
    float rate = 30.0f;
    if (CKestoApp* app = GetKestoApp()) app->RegisterTimeWindow(window, nullptr, &rate);
    return rate;
  }
  void UnregisterTimeWindow(ReceiverId window) override {
    if (CKestoApp* app = GetKestoApp()) app->UnregisterTimeWindow(window);
  }
  LRESULT UpdateTimeDisplay(ReceiverId window, int32_t frame) override {
    CKestoApp* app = GetKestoApp();
    return app ? app->UpdateTimeDisplay(window, frame, false, false) : 0;
  }
  // The scene of the main window's canvas view ends at its last out-frame.
  int32_t GetLastOutFrame() override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    ICanvasLink* canvas = frame ? frame->GetCanvasView() : nullptr;
    auto* document = canvas ? dynamic_cast<DocumentLink*>(canvas->GetDocument()) : nullptr;
    CSceneGraph* graph = document ? document->Document().GetSceneGraph() : nullptr;
    return graph ? graph->GetLastOutFrame() : -1;
  }
};
ProgramTransportTime g_transportTime;

// The channels' clock host, with the open document's object counters: new clocks and timers number
// themselves through the current scene record.
class ProgramClockHost : public ChannelClockHost {
public:
  int GetObjectCounter(int kind) const override {
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    return doc ? doc->GetObjectCounter(kind) : 0;
  }
  void SetObjectCounter(int kind, int value) override {
    if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->SetObjectCounter(kind, value);
  }
  // The Quon device's global GPI assignments.
  bool IsGlobalGpi(int number) const override {
    auto* quon = dynamic_cast<CQuonHardware*>(GetQuonDevice());
    return quon != nullptr && quon->GetGlobalGPI(number) != 0;
  }
  // The AJA, Tarq, DVI and Leitch outputs play their scenes on a path of their own.
  bool HasOwnPlayPath(const CClockTimer& clock) const override {
    INodeChannel* channel = clock.GetFrameBuffer();
    const int32_t kind = channel != nullptr ? channel->GetBoardKind() : 0;
    return kind == 4 || kind == 8 || kind == 16 || kind == 32;
  }
  // The canvas's "Edit scene on output": a new or read clock shows at once.
  bool IsEditingOnOutput() const override {
    CMfcglView* canvas = GetActiveCanvasView();
    return canvas != nullptr && canvas->IsEditingOnOutput();
  }
  // A reset clock shows its new text on the canvas; the GPI and render threads ask it too.
  void RepaintCanvas(CClockTimer&) override {
    auto repaint = [] {
      if (CMfcglView* canvas = GetActiveCanvasView()) canvas->Invalidate();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) repaint();
    else QMetaObject::invokeMethod(app, repaint, Qt::QueuedConnection);
  }
};
ProgramClockHost g_clockHost;
// The board's global GPI table for the scenes' pause check: the Quon device's, while it is open.
class ProgramGlobalGpis : public IGlobalGpiTable {
public:
  bool HasGlobalGpiTable() const override {
    auto* quon = dynamic_cast<CQuonHardware*>(GetQuonDevice());
    return quon != nullptr && !quon->IsClosed();
  }
  int32_t GetGlobalGPI(int32_t gpi) const override {
    auto* quon = dynamic_cast<CQuonHardware*>(GetQuonDevice());
    return quon != nullptr ? quon->GetGlobalGPI(gpi) : 0;
  }
  void CheckClockGlobalGpiUse(CPrimitive& clock) override {
    if (auto* timer = dynamic_cast<CClockTimer*>(&clock)) timer->CheckGlobalGpiConflicts();
  }
};
ProgramGlobalGpis g_globalGpis;
// The main frame's board table: the Zirn boards of the active scene document's Tarq channels, as the
// video-capture object reaches them.
CZirnBoardTable g_zirnBoards(CZirnBoardTable::TarqChannelsOf([]() -> CFrameBufferMgr* {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc ? doc->GetChannelManager() : nullptr;
}));
// The Quon device's reach into the program: its rsgpio failures reach the operator on the interface
// thread (GPI, playlist and play threads never wait on a box), its configure opens the main frame's
// board sheet when the program has one, and its global GPI reads go to the main frame as message 1125, read as a remote request.
class ProgramQuonHost : public IQuonDeviceHost {
public:
  void ReportError(const std::string& text) override { PostBoardError(text, "GPI Error!"); }
  bool HasMainWindow() const override { return Frame() != nullptr; }
  // The device's Configure: the hardware sheet at its device page.
  bool OpenBoardConfiguration() override {
    CMainFrame* frame = Frame();
    if (frame == nullptr) return false;
    frame->OnConfigureHardware(2);
    return true;
  }
  intptr_t ReadMessage(int number, const std::string& file) override {
    CMainFrame* frame = Frame();
    if (frame == nullptr || frame->GetReceiver() == 0) return 0;
    if (file.empty()) return intptr_t(SendMessage(frame->GetReceiver(), msg::kReadMessage, WPARAM(intptr_t(number)), 0));
    return intptr_t(SendMessage(frame->GetReceiver(), msg::kReadMessage, 0, 0,
                                ParamBlock::Make<ReadMessagePath>(ReadMessagePath{file, RequestOrigin::Remote})));
  }
  // Read on the interface thread and kept for the GPI thread.
  std::string MessagesFolder() const override {
    if (OnInterfaceThread()) {
      if (CMainFrame* frame = Frame()) {
        std::string folder = frame->GetMessagesDirectory();
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages = folder;
      }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
  }

private:
  static bool OnInterfaceThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
  }
  static CMainFrame* Frame() {
    CKestoApp* app = GetKestoApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
  }
  mutable std::mutex m_lock;
  mutable std::string m_messages;
};
ProgramQuonHost g_quonHost;

// The main frame's frames per second, for the clip devices called on the interface thread.
std::optional<float> MainFrameRate() {
  QCoreApplication* qt = QCoreApplication::instance();
  if (qt == nullptr || QThread::currentThread() != qt->thread()) return std::nullopt;
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr) return std::nullopt;
  return frame->GetFramesPerSecond();
}

ProgramMovieHost g_movieHost;
ProgramClipHost g_clipHost;
ProgramMakoClipPlugin g_makoPlugin;
ProgramTextMediaHost g_textMediaHost;
ProgramTextContentHost g_textContentHost;
}  // namespace

EngineServices::EngineServices()
    : m_pool(std::make_unique<CTextureManager>()),
      m_bags(std::make_unique<CPropertyBagSystem>()),
      m_boardContexts(std::make_unique<CQuonBoardContextMaker>()),
      m_boardChannels(std::make_unique<BoardChannels>()),
      m_graphOps(std::make_unique<TextWindowGraphOps>()),
      m_sceneObjects(std::make_unique<CSceneObjectFactory>()),
      m_elementProperties(std::make_unique<CElementProperties>()),
      m_appHooks(std::make_unique<ProgramApplicationHooks>()),
      m_recordProperties(std::make_unique<CElementRecordProperties>()),
      m_loopBreak(std::make_unique<LoopBreakFilter>()),
      m_hotKeys(std::make_unique<HotKeyFilter>()) {
  RegisterImageElements();
  Register3DObjectElements();
  RegisterCharacterElement();
  Register3DTemplateElement();
  Register2DCharElement();
  RegisterTextWindowElement();
  RegisterSceneObjectElements();
  RegisterClockElements();
  RegisterSplineWindowElement();
  InstallSplineEditorView(true);
  InstallSplineWindowHost(true);
  RegisterEventElement();
  RegisterMovieElement();
  RegisterClipElements();
  CClipPrimitive::SetMakoCanvas({[]() -> CNode* {
                                   CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
                                   return document != nullptr ? document->GetCurrentNode() : nullptr;
                                 },
                                 [](CNode* node) {
                                   if (CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc())
                                     document->NotifyViews(nullptr, kHintContent, node);
                                 }});
  RegisterFlipbookElement();
  RegisterVideoRegionElement();
  RegisterSqueezeBackElement();
  SetMovieHost(&g_movieHost);
  SetClipHost(&g_clipHost);
  SetMakoClipPlugin(&g_makoPlugin);
  SetTextMediaHost(&g_textMediaHost);
  CWindow2D::SetContentHost(&g_textContentHost);
  InstallTextDrawHost(true);
  InstallTextWindowHosts(true);
  SetClockGpiManagerSource(&MainFrameGpiManager);
  // The pause and image-effect dialogs open the document's ease dialog.
  InstallEaseDialogAsker(true);
  SetAnimationPreferenceReader(&ProgramPreference);
  SetBoardErrorPoster(&PostBoardError);
  SetBoardDownloadStopper(&StopCanvasDownload);
  InstallClockRenderThread(true);
  CClockTimer::SetHost(&g_clockHost);
  SetGlobalGpiTable(&g_globalGpis);
  InstallPlaybackEvents(true);
  InstallEditableMotionPaths(true);
  InstallBoardFillAnimation(true);
  InstallMixerServices(true, &PostBoardError);
  InstallSDMixerElement(true);
  InstallObelBoardTake(true);
  InstallSqueezerLib(true);
  InstallTexturePool(m_pool.get());
  InstallTexturePoolHost(true);
  // Element records make their object effects through the kinds registered with the GL resources.
  gl::InstallObjectEffectCreator();
  gl::RegisterObjectShaderKinds();
  // Edge rays reach the vertex buffers that the 3D elements hold.
  gl::SetElementVertexBufferLookup([](CPrimitive* element) -> CVBO* {
    auto* object = dynamic_cast<C3DObjectPrimitive*>(element);
    return object ? object->GetVBO() : nullptr;
  });
  // The edge border reaches the text windows it is on.
  InstallWindow2DEdgeBorder(true);
  // Colour shift reads the colour of a 2D image, or of a movie element's embedded image.
  gl::SetImageColourLookup([](CPrimitive* element, float rgb[3]) -> bool {
    C2DObjectPrimitive* image = dynamic_cast<C2DObjectPrimitive*>(element);
    if (auto* movie = dynamic_cast<CMoviePrimitive*>(element)) image = movie->GetImageElement();
    if (!image) return false;
    rgb[0] = image->red;
    rgb[1] = image->green;
    rgb[2] = image->blue;
    return true;
  });
  // 2D image records make their image effects by type id.
  InstallImageEffectCreator();
  // Only this thread may borrow the canvas context for frame buffers and vertex buffers.
  gl::MarkUserInterfaceThread();
  SetPropertyBagSystem(m_bags.get());
  SetApplicationHooks(m_appHooks.get());
  InstallProgramRenderHooks(true);
  InstallSceneCoreHooks(true);
  SetElementProperties(m_elementProperties.get());
  SetElementRecordProperties(m_recordProperties.get());
  SetSceneObjectFactory(m_sceneObjects.get());
  SetLoopStatusPoster(&PostLoopStatusToMainFrame);
  SetFrameEventLineSender(&SendFrameEventLine);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(m_loopBreak.get());
  ChannelServices::SetBoardContextMaker(m_boardContexts.get());
  ChannelServices::SetTransportMaker(&MakeChannelTransport);
  ChannelServices::SetCutTransitionsMaker(&MakeChannelCutTransitions);
  SetTransportTimeHost(&g_transportTime);
  SetSceneGraphOps(m_graphOps.get());
  SetZirnBoardTable(&g_zirnBoards);
  InstallZirnTransferHost(true);
  SetClipFrameRateSource(&MainFrameRate);
  SetQuonDeviceHost(&g_quonHost);
  InstallMatroxDevice(true);
  InstallPluginClipDevices(true);
  InstallAutomationScripting(true);
  clipdev::InstallClipDataAccess(true);
  InstallRichEditInput(true);
  InstallRebuildWaitView(true);
  InstallProgramEventDialogs(true);
  InstallTaviskInterface(true);
  InstallShellServices(true);
  InstallStyleAssetDrop(true);  // font styles dropped on the font page
  InstallPlaylistPlacement(true);  // the playlist pane's placement "Playlist  1"
  g_installed.store(true);
}

EngineServices::~EngineServices() {
  g_installed.store(false);
  InstallProgramRenderHooks(false);
  InstallSceneCoreHooks(false);
  SetGlobalGpiTable(nullptr);
  InstallStyleAssetDrop(false);
  InstallPlaylistPlacement(false);
  InstallShellServices(false);
  InstallProgramEventDialogs(false);
  clipdev::InstallClipDataAccess(false);
  InstallRichEditInput(false);
  InstallRebuildWaitView(false);
  InstallTaviskInterface(false);
  InstallAutomationScripting(false);
  InstallPluginClipDevices(false);
  SetQuonDeviceHost(nullptr);
  InstallMatroxDevice(false);
  SetClipFrameRateSource(nullptr);
  SetZirnBoardTable(nullptr);
  InstallZirnTransferHost(false);
  SetMovieHost(nullptr);
  SetClipHost(nullptr);
  SetMakoClipPlugin(nullptr);
  ChannelServices::SetClipElements(nullptr);
  SetTextMediaHost(nullptr);
  CWindow2D::SetContentHost(nullptr);
  InstallTextDrawHost(false);
  InstallTextWindowHosts(false);
  SetClockGpiManagerSource(nullptr);
  InstallEaseDialogAsker(false);
  InstallWindow2DEdgeBorder(false);
  gl::SetImageColourLookup(nullptr);
  InstallPlaybackEvents(false);
  InstallSplineEditorView(false);
  InstallSplineWindowHost(false);
  InstallEditableMotionPaths(false);
  InstallBoardFillAnimation(false);
  InstallSDMixerElement(false);
  InstallMixerServices(false);
  InstallObelBoardTake(false);
  InstallSqueezerLib(false);
  InstallClockRenderThread(false);
  SetBoardErrorPoster(nullptr);
  SetBoardDownloadStopper(nullptr);
  SetAnimationPreferenceReader(nullptr);
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(m_loopBreak.get());
  SetLoopStatusPoster(nullptr);
  SetFrameEventLineSender(nullptr);
  SetSceneObjectFactory(nullptr);
  SetObjectEffectCreator(nullptr);
  SetImageEffectCreator(nullptr);
  SetElementRecordProperties(nullptr);
  SetElementProperties(nullptr);
  SetApplicationHooks(nullptr);
  SetSceneGraphOps(nullptr);
  m_boardChannels.reset();
  SetTransportTimeHost(nullptr);
  ChannelServices::SetCutTransitionsMaker(nullptr);
  ChannelServices::SetTransportMaker(nullptr);
  ChannelServices::SetBoardContextMaker(nullptr);
  SetPropertyBagSystem(nullptr);
  // Nothing may reach the pool through the installed pointers once it is deleted.
  InstallTexturePoolHost(false);
  InstallTexturePool(nullptr);
}

bool EngineServices::IsInstalled() { return g_installed.load(); }

namespace {
CFrameBufferMgr* ChannelManager() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr && frame->Messages().channelManager ? frame->Messages().channelManager() : nullptr;
}
}  // namespace

void EngineServices::InstallStartupServices(StartupServices& services) {
  services.searchClipDevices = [] {
    // The message folder the global GPIs read from, taken here on the interface thread.
    g_quonHost.MessagesFolder();
    StartClipDevices();
  };
  services.shutdownClipDevices = [] { ShutdownClipDevices(); };
  // A crash stops the output channels of the open scene document before the process dies.
  services.stopChannels = [] {
    if (CFrameBufferMgr* channels = ChannelManager()) channels->StopAllChannels();
  };
  services.channelFrameRate = []() -> std::optional<float> {
    CFrameBufferMgr* channels = ChannelManager();
    if (channels == nullptr) return std::nullopt;
    return channels->GetFrameRate();
  };
  // A frame dragged or typed in a time window moves the canvas, and the canvas's channel with its
  // transport.
  services.frameToCanvas = [](bool playing, int frame) -> std::optional<LRESULT> {
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
    MessageHub* hub = GetMessageHub();
    if (canvas == nullptr || hub == nullptr || canvas->Receiver() == 0) return std::nullopt;
    LRESULT result = hub->Send(canvas->Receiver(), kFrameChangeMessage, WPARAM(playing ? 1 : 0), LPARAM(frame));
    if (CFrameBuffer* channel = canvas->GetCurrentFrameBuffer()) {
      channel->SetCurrentFrame(frame, true);
      result = 1;
    }
    return result;
  };
  services.startSqueezeQuickKeys = [] { StartProgramBoards(); };
  // The Morvent font set lives from here to exit.
  CreateMorventFontSet();
  // Stored text windows with Morvent fonts load their slot names into the set; windows name their fonts
  // by the font-name map.
  CWindow2D::SetRecordHost(&ProgramTextRecordHost());
  services.releaseMorventFonts = [] {
    CWindow2D::SetRecordHost(nullptr);
    DestroyMorventFontSet();
  };
}

int32_t EngineServices::RegisterProperties() {
  const int32_t registered = RegisterElementProperties() + CSceneGraph::RegisterSceneProperties();
  CClockTimerDlg::RegisterBindingProperties();  // the clock page's "_Timer %s" bindings
  return registered;
}

}  // namespace kesto
