/*
 * Gives a board transfer its access to the running program through one static host object, which
 * InstallZirnTransferHost registers or withdraws. The transfer can hold scene rendering, project
 * points, show status text, pump events and watch the keyboard. Calls that find no canvas, frame
 * or panel do nothing or return an empty or false result. Projection, event pumping and the key
 * watch also need the user-interface thread.
 */
#include "app/ui/ProgramZirnTransferHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "boards/zirn/TransferPause.h"
#include "boards/zirn/ZirnPanel.h"
#include "boards/zirn/ZirnTransferHost.h"
#include "canvas/MfcglView.h"
#include "platform/InputState.h"
#include "document/TimelineDoc.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

CMfcglView* ActiveCanvasView() {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  return document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
}

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The canvas context is the user-interface thread's: elsewhere the view is not asked to project.
bool OnUserInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// The transfer's key watch: installed last, it sees each key press before every other filter (the
// macro engine's Escape hot key and the Stop shortcut among them).
class TransferKeyFilter : public QObject {
public:
  // Qt offers a key as ShortcutOverride before it sends KeyPress. The first is only accepted here,
  // so the key is not used up as a shortcut; the transfer acts on the KeyPress that follows.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Holding a key down counts as one press, and Shift alone is no key: its state travels with
    // the next real key.
    if (key->isAutoRepeat() || IsModifier(key->key())) return QObject::eventFilter(watched, event);
    const int virtualKey = key->key() == Qt::Key_Escape ? VK_ESCAPE : key->key();
    // A key the transfer takes runs no shortcut (Escape is also Stop's): it comes as a key press.
    if (type == QEvent::ShortcutOverride) {
      if (!WouldTransferTakeKey(virtualKey)) return QObject::eventFilter(watched, event);
      event->accept();
      return true;
    }
    return OnTransferKey(virtualKey, (key->modifiers() & Qt::ShiftModifier) != 0) || QObject::eventFilter(watched, event);
  }

private:
  static bool IsModifier(int key) {
    switch (key) {
      case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
      case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
      default:
        return false;
    }
  }
};

class ProgramZirnTransferHost : public IZirnTransferHost {
public:
  std::unique_lock<std::recursive_mutex> LockCanvasRendering() override {
    CMfcglView* view = ActiveCanvasView();
    CSceneGraph* graph = view != nullptr ? view->GetActiveSceneGraph() : nullptr;
    // An empty lock owns no mutex, so the caller may keep it and drop it like a real one.
    if (graph == nullptr) return {};
    return std::unique_lock<std::recursive_mutex>(graph->RenderLock());
  }

  bool ProjectToCanvasView(const double point[3], double& x, double& y, int& width, int& height) override {
    CMfcglView* view = OnUserInterfaceThread() ? ActiveCanvasView() : nullptr;
    if (view == nullptr) return false;
    const RECT client = view->ClientRect();
    width = client.right - client.left;
    height = client.bottom - client.top;
    double out[3] = {0, 0, 0};
    // Width and height are already written when this fails, but x and y are not: use none of them
    // after false.
    if (width <= 0 || height <= 0 || !view->ProjectToCanvas(point, out)) return false;
    x = out[0];
    y = out[1];
    return true;
  }

  void SetStatusText(const std::string& text) override {
    if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
  }

  void DispatchPendingEvents() override {
    // The limit is 5 ms a call. User input is handled too, so other handlers can run inside the
    // transfer's loop.
    if (OnUserInterfaceThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  void WatchTransferKeys(bool on) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !OnUserInterfaceThread()) return;
    if (!on) {
      m_keys.reset();  // a destroyed filter leaves the application's list
      return;
    }
    // Turning the watch on twice leaves one filter, as the assignment destroys the earlier one.
    // Installing it again also puts it back in front, since Qt calls the last installed filter
    // first.
    m_keys = std::make_unique<TransferKeyFilter>();
    app->installEventFilter(m_keys.get());
  }

  void MarkGPIPause(bool on) override {
    CMainFrame* frame = Frame();
    CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr;
    if (panel == nullptr) return;
    if (on) panel->SetGPIPausePending(true);
    else panel->TakeGPIPausePending();
  }

  bool IsPlaylistRunning() override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->IsPlaylistRunning();
  }

private:
  std::unique_ptr<TransferKeyFilter> m_keys;
};

ProgramZirnTransferHost g_host;

}  // namespace

// Withdrawing the host leaves the object and its key filter alive; WatchTransferKeys(false) ends
// the key watch.
void InstallZirnTransferHost(bool on) { SetZirnTransferHost(on ? &g_host : nullptr); }

}  // namespace kesto
