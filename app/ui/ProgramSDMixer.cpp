/*
 * Connects the SD mixer element and two control windows to the running program. The two host
 * objects hold no state: each call looks up the active view, document or channel manager afresh,
 * and a missing one gives a plain result such as false, 0 or an empty list. The mixer host and its
 * hooks are installed and withdrawn together, while each window is made on first show and tracked
 * by a QPointer that clears itself when the window is destroyed. Messages and repaints from the
 * mixer host are queued to the interface thread.
 */
#include "app/ui/ProgramSDMixer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/MultiFxControl.h"
#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "devices/mixers/ui/MultiFxWidget.h"
#include "devices/mixers/ui/SDMixerWidget.h"
#include "effects/ImageEffect.h"
#include "effects/ui/ImageEffectDlgView.h"
#include "elements/2DObjectPrimitive.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/ChannelHooks.h"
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
  // Queued even when the caller is already on the interface thread, so fn runs after the current
  // call has returned. It must therefore own what it captures: the callers copy their text instead
  // of holding a reference. Without an application object the work is dropped.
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
    // Null entries are skipped, so an index in this list is not a channel number: with channels 1
    // and 3 the captions are FB1 and FB3, and FB3 sits at index 1.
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
    // Checked before the node is made, so a refusal leaves the scene and the element untouched. A
    // graph that is not null also proves that view is not null for the next line.
    if (graph == nullptr || document == nullptr) return false;
    const int32_t frame = view->GetCurrentFrame();
    auto* node = new CNode(element, graph, true);
    node->SetName(ElementTypeName(TypeSDMixer));
    graph->AddNode(node, nullptr, -1, true);
    node->SetInFrame(std::max(0, frame), false);
    // The out frame is inclusive, hence the - 1: 50 frames inserted at frame 100 run from 100 to
    // 149. A negative current frame counts as 0.
    node->SetOutFrame(std::max(0, frame) + frames - 1, false, false);
    // The undo step is pushed once the node is in the graph with its range set, and the views are
    // told last, so they find a finished node.
    if (CUndoList* undo = document->GetUndoList()) undo->Push(new CUndoAddNode(node));
    document->NotifyViews(nullptr, kHintNodeAdded, node);
    return true;
  }
  void ElementChanged(CPrimitive* element) override {
    if (CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc())
      document->NotifyViews(nullptr, kHintContent, element != nullptr ? element->GetNode() : nullptr);
  }
  void RefreshCanvas() override {
    OnInterfaceThread([] {
      if (CMfcglView* view = GetActiveCanvasView()) view->Invalidate();
    });
  }
};

class ProgramMultiFxHost : public IMultiFxHost {
public:
  bool HasChannels() const override {
    CFrameBufferMgr* channels = Channels();
    return channels != nullptr && channels->GetHighestChannelNumber() > 0;
  }
  CFrameBuffer* Channel(int32_t number) const override {
    CFrameBufferMgr* channels = Channels();
    // The caller gets a borrowed pointer without a share in the channel's ownership, so it must
    // not be kept beyond the channel's life.
    return channels != nullptr ? channels->GetChannel(number).get() : nullptr;
  }
  std::vector<CFrameBuffer*> AllChannels() const override {
    std::vector<CFrameBuffer*> all;
    if (CFrameBufferMgr* channels = Channels())
      for (const CFrameBufferMgr::ChannelPtr& channel : channels->GetChannels(true))
        if (channel) all.push_back(channel.get());
    return all;
  }
  // The lane's channel becomes the current one for the read.
  bool LoadMessageAsImage(CFrameBuffer& channel, const std::string& text, uint8_t option) override {
    return !text.empty() && channel.LoadMessageAsImage(text, option, true);
  }
  uint32_t SceneSignature(CFrameBuffer& channel) override {
    CSceneGraph* graph = channel.GetSceneGraph();
    // The low 32 bits of the graph's address are mixed with its node count, so adding a node to
    // the same graph changes the value: low bits 0x1000 give 0x1003 with three nodes and 0x1004
    // with four. No graph gives 0.
    return uint32_t(reinterpret_cast<uintptr_t>(graph)) ^ uint32_t(graph != nullptr ? graph->GetNodeCount() : 0);
  }
  void ShowStatus(const std::string& text) override {
    if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
  }
  int AskOkCancel(const std::string& text) override {
    return AskUser(text, "Kesto", MB_OKCANCEL | MB_ICONINFORMATION);
  }
  void ShowError(const std::string& text) override { AskUser(text, "Kesto", MB_OK | MB_ICONERROR); }
  // Pending events run inside this call, including work queued by OnInterfaceThread, so the
  // caller's state can change before it returns.
  void PumpEvents() override { QCoreApplication::processEvents(); }
  bool EditEffect(C2DObjectEffect& effect) override {
    // Only image effects have a dialog here; another kind of effect fails the cast and returns
    // false with no window shown.
    auto* image = dynamic_cast<CImageEffect*>(&effect);
    return image != nullptr && RunImageEffectParameterDialog(*image, QApplication::activeWindow());
  }
};

ProgramSDMixerHost g_host;
ProgramMultiFxHost g_multiFxHost;
QPointer<SDMixerWidget> g_mixerWindow;
QPointer<QWidget> g_mixerFrame;  // its workspace window, or the panel itself
QPointer<MultiFxWidget> g_multiFxWindow;

int32_t ReadPosition(HKEY key, const char* name, int32_t fallback) {
  DWORD value = 0;
  if (key == nullptr || RegGetDword(key, name, &value) != 0) return fallback;
  // The cast restores negative coordinates, which are stored as unsigned values: x = -200 is saved
  // as 4294967096 and read back as -200.
  return int32_t(value);
}

// Message 1198's placement: the position saved under "MultiFX Control".
void RestoreMultiFxPosition(QWidget& window) {
  HKEY key = nullptr;
  // A failed open leaves a null key, which makes ReadPosition return the defaults. X and Y also
  // fall back separately if just one value is missing.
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
    // The cast relies on this filter being installed on widgets only. Returning false afterwards
    // lets the window handle the event itself.
    if (event->type() == QEvent::Hide) SaveMultiFxPosition(*static_cast<QWidget*>(watched));
    return false;
  }
};

// Message 1191 from the scene document reaches the panel while it is open.
void ListenForMixerElements(SDMixerWidget& window) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return;
  const ReceiverId receiver = hub->AddReceiver(CSDMixerDoc::kTitle);
  // The handler outlives no panel by accident: it holds a guarded pointer, and answers 0 once the
  // panel is gone.
  QPointer<SDMixerWidget> panel(&window);
  hub->SetHandler(receiver, CSDMixerView::kMsgShowElement, [panel](Message& m) {
    if (panel) panel->OnShowElementMessage(m.lParam);
    return LRESULT(panel ? 1 : 0);
  });
  CTimelineDoc::SetMixerPanelReceiver(receiver);
  QObject::connect(&window, &QObject::destroyed, [receiver] {
    // A newer panel may have registered its own receiver by now; the comparison keeps the old
    // panel's end from cutting it off. The lambda captures just the id, since the widget is
    // already being torn down when destroyed is emitted.
    if (CTimelineDoc::GetMixerPanelReceiver() == receiver) CTimelineDoc::SetMixerPanelReceiver(0);
    if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(receiver);
  });
}

}  // namespace

void InstallSDMixerElement(bool on) {
  if (!on) {
    // Taken away in the reverse order of installing, so the restart hook is never set without a
    // host behind it.
    SetMixerRestartHook(nullptr);
    SetSDMixerHost(nullptr);
    ChannelServices::SetSceneImageMaker(nullptr);
    return;
  }
  RegisterSDMixerElement();
  SetSDMixerHost(&g_host);
  SetMixerRestartHook(&RestartSDMixerElement);
  ChannelServices::SetSceneImageMaker(&MakePictureElement);
}

void ShowVideoMixerControl(QWidget* parent) {
  // Both pointers are needed below, so the loss of either one leads to a new panel and frame.
  if (!g_mixerWindow || !g_mixerFrame) {
    auto* window = new SDMixerWidget();
    g_mixerWindow = window;
    // A document window of the workspace: the main frame's Save reaches it while it is active.
    auto* main = qobject_cast<MainWindow*>(parent);
    if (QMdiArea* area = main != nullptr ? main->DocumentArea() : nullptr) {
      QMdiSubWindow* sub = area->addSubWindow(window);
      sub->setWindowTitle(CSDMixerDoc::kTitle);
      g_mixerFrame = sub;
    } else {
      // Without a workspace the panel is its own frame. The Qt::Window flag keeps it a separate
      // window instead of embedding it in the parent.
      window->setParent(parent, Qt::Window);
      g_mixerFrame = window;
    }
    // Closing the frame destroys the panel with it, which clears both pointers and removes the
    // message receiver; the next call builds everything anew.
    g_mixerFrame->setAttribute(Qt::WA_DeleteOnClose);
    ListenForMixerElements(*window);
    CMfcglView* view = GetActiveCanvasView();
    window->Initialise(view != nullptr ? view->GetCurrentFrame() : 0);
  }
  g_mixerFrame->show();
  g_mixerWindow->show();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(g_mixerFrame.data()); sub != nullptr && sub->mdiArea() != nullptr)
    sub->mdiArea()->setActiveSubWindow(sub);
  g_mixerFrame->raise();
  g_mixerFrame->activateWindow();
}

void ShowMultiFxControl(QWidget* parent) {
  if (!g_multiFxWindow) {
    g_multiFxWindow = new MultiFxWidget(g_multiFxHost, parent);
    // The keeper is a child of the window it watches, so it is deleted along with it.
    g_multiFxWindow->installEventFilter(new PositionKeeper(g_multiFxWindow));
  }
  RestoreMultiFxPosition(*g_multiFxWindow);
  g_multiFxWindow->Refresh();
  g_multiFxWindow->show();
  g_multiFxWindow->raise();
}

}  // namespace kesto
