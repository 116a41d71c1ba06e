#include "app/ui/ProgramSDMixer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <cctype>
#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/MultiFxControl.h"
#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "devices/mixers/ui/MultiFxWidget.h"
#include "devices/mixers/ui/SDMixerWidget.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoAddNode.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/TimedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr const char* kMultiFxKey = "Software\\Velmar\\Kesto\\MultiFX Control";
constexpr int kMultiFxDefaultX = 800, kMultiFxDefaultY = 150;

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

CFrameBufferMgr* Channels() {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  return document != nullptr ? document->GetChannelManager() : nullptr;
}

// Runs on the user-interface thread, queued when called from a drawing thread.
template <class Fn>
void OnInterfaceThread(Fn fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

class ProgramSDMixerHost : public ISDMixerHost {
public:
  CSceneGraph* ActiveSceneGraph() override {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr ? view->GetActiveSceneGraph() : nullptr;
  }
  void SetBoardVideo(bool keyCapture, bool shaping) override {
    CMfcglView* view = GetActiveCanvasView();
    if (view == nullptr) return;
    view->SetVideoShaper(shaping);
    view->SetVideoIOFlag(keyCapture);
  }
  void ShowError(const std::string& text) override {
    OnInterfaceThread([text] { AskUser(text, "Kesto", MB_OK | MB_ICONERROR); });
  }
  void ShowWarning(const std::string& text) override {
    OnInterfaceThread([text] {
      if (CMainFrame* frame = Frame()) frame->ShowMessageWarning(text);
    });
  }
  bool IsPlaylistRunning() override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->IsPlaylistRunning();
  }
  int BoardProgramme() override {
    CMfcglView* view = GetActiveCanvasView();
    CQuonGLContext* board = view != nullptr ? view->GetBoardContext() : nullptr;
    IBoardMixer* mixer = board != nullptr ? board->Mixer() : nullptr;
    return mixer != nullptr ? mixer->ProgramSource() : 0;
  }
  std::vector<std::string> ChannelCaptions() override {
    std::vector<std::string> captions;
    CFrameBufferMgr* channels = Channels();
    if (channels == nullptr) return captions;
    // The channel windows' captions carry the message and folder: the lists name the channels.
    for (const CFrameBufferMgr::ChannelPtr& channel : channels->GetChannels(true))
      if (channel) captions.push_back("FB" + std::to_string(channel->GetNumber()));
    return captions;
  }
  bool AddSceneElement(CPrimitive* element, int32_t frames) override {
    CMfcglView* view = GetActiveCanvasView();
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    CSceneGraph* graph = view != nullptr ? view->GetActiveSceneGraph() : nullptr;
    if (graph == nullptr || document == nullptr) return false;
    const int32_t frame = view->GetCurrentFrame();
    auto* node = new CNode(element, graph, true);
    node->SetName(ElementTypeName(TypeSDMixer));
    graph->AddNode(node, nullptr, -1, true);
    node->SetInFrame(std::max(0, frame), false);
    node->SetOutFrame(std::max(0, frame) + frames - 1, false, false);
    if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoAddNode(node));
    document->NotifyViews(nullptr, kHintNodeAdded, node);
    return true;
  }
  void ElementChanged(CPrimitive* element) override {
    if (CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc())
      document->NotifyViews(nullptr, kHintContent, element != nullptr ? element->GetNode() : nullptr);
  }
};

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

class ProgramMultiFxHost : public IMultiFxHost {
public:
  bool HasChannels() const override {
    CFrameBufferMgr* channels = Channels();
    return channels != nullptr && channels->GetHighestChannelNumber() > 0;
  }
  CFrameBuffer* Channel(int32_t number) const override {
    CFrameBufferMgr* channels = Channels();
    return channels != nullptr ? channels->GetChannel(number).get() : nullptr;
  }
  // The message is read on the lane's channel as the current one.
  bool LoadMessage(CFrameBuffer& channel, const std::string& text, uint8_t /*option*/) override {
    CMainFrame* frame = Frame();
    CFrameBufferMgr* channels = Channels();
    if (frame == nullptr || channels == nullptr || text.empty()) return false;
    channels->SetCurrentChannel(channel.GetNumber(), true, true);
    const bool number = IsNumber(text);
    return frame->OnReadMessage(number ? std::stoi(text) : -1,
                                number ? nullptr : std::make_unique<std::string>(text)) != 0;
  }
  uint32_t SceneSignature(CFrameBuffer& channel) override {
    CSceneGraph* graph = channel.GetSceneGraph();
    return uint32_t(reinterpret_cast<uintptr_t>(graph)) ^ uint32_t(graph != nullptr ? graph->GetNodeCount() : 0);
  }
  void ShowStatus(const std::string& text) override {
    if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
  }
  int AskOkCancel(const std::string& text) override {
    return AskUser(text, "Kesto", MB_OKCANCEL | MB_ICONINFORMATION);
  }
  void ShowError(const std::string& text) override { AskUser(text, "Kesto", MB_OK | MB_ICONERROR); }
  void PumpEvents() override { QCoreApplication::processEvents(); }
};

ProgramSDMixerHost g_host;
ProgramMultiFxHost g_multiFxHost;
QPointer<SDMixerWidget> g_mixerWindow;
QPointer<MultiFxWidget> g_multiFxWindow;

int32_t ReadPosition(HKEY key, const char* name, int32_t fallback) {
  DWORD value = 0;
  if (key == nullptr || RegGetDword(key, name, &value) != 0) return fallback;
  return int32_t(value);
}

// Message 1198's placement: the position saved under "MultiFX Control".
void RestoreMultiFxPosition(QWidget& window) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kMultiFxKey, &key) != 0) key = nullptr;
  window.move(ReadPosition(key, "X", kMultiFxDefaultX), ReadPosition(key, "Y", kMultiFxDefaultY));
  if (key != nullptr) RegCloseKey(key);
}

void SaveMultiFxPosition(const QWidget& window) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kMultiFxKey, &key) != 0) return;
  RegSetDword(key, "X", DWORD(window.x()));
  RegSetDword(key, "Y", DWORD(window.y()));
  RegCloseKey(key);
}

// Hiding the window keeps its position for the next time it is shown.
class PositionKeeper : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) SaveMultiFxPosition(*static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

void InstallSDMixerElement(bool on) {
  if (!on) {
    SetMixerRestartHook(nullptr);
    SetSDMixerHost(nullptr);
    return;
  }
  RegisterSDMixerElement();
  SetSDMixerHost(&g_host);
  SetMixerRestartHook(&RestartSDMixerElement);
}

void ShowVideoMixerControl(QWidget* parent) {
  if (!g_mixerWindow) {
    g_mixerWindow = new SDMixerWidget(parent);
    g_mixerWindow->setAttribute(Qt::WA_DeleteOnClose);
    CMfcglView* view = GetActiveCanvasView();
    g_mixerWindow->Initialise(view != nullptr ? view->GetCurrentFrame() : 0);
  }
  g_mixerWindow->show();
  g_mixerWindow->raise();
  g_mixerWindow->activateWindow();
}

void ShowMultiFxControl(QWidget* parent) {
  if (!g_multiFxWindow) {
    g_multiFxWindow = new MultiFxWidget(g_multiFxHost, parent);
    g_multiFxWindow->installEventFilter(new PositionKeeper(g_multiFxWindow));
  }
  RestoreMultiFxPosition(*g_multiFxWindow);
  g_multiFxWindow->Refresh();
  g_multiFxWindow->show();
  g_multiFxWindow->raise();
}

}  // namespace kesto
