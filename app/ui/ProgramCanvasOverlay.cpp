/*
 * Connects the canvas's overlays, its background menu and its drop target to the main frame and
 * the asset browser. One OverlayHost serves the whole process; it reads raster and safe-title
 * values from the main frame when asked and sends changes back to it, moving to the application's
 * thread first. Drops take a separate path: InstallProgramCanvasDropTarget gives the canvas window
 * two hooks, one that judges a drag and one that turns the dropped browser record into an item the
 * canvas understands.
 */
#include "app/ui/ProgramCanvasOverlay.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMetaObject>
#include <QThread>

#include <array>
#include <map>
#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/PreferencePages.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ShellDialogViews.h"
#include "assets_db/AssetLists.h"
#include "assets_db/AssetRecords.h"
#include "browser/BrowserDragDrop.h"
#include "browser/ui/BrowserDragQt.h"
#include "canvas/CanvasOverlayHost.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasDropTarget.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

class OverlayHost : public ICanvasOverlayHost {
public:
  SIZE GetRasterSize() const override {
    CMainFrame* frame = Frame();
    return frame ? frame->GetCanvasSize() : SIZE{0, 0};
  }
  // The percentages are kept in this object, while the four edge values come from the frame. Their
  // order of left, top, width, height must match the list SetSafeTitle passes. Without a frame the
  // edges keep their defaults, as SetSafeTitle stores only the percentages here.
  CanvasSafeTitleValues GetSafeTitle() const override {
    CanvasSafeTitleValues values = m_percentages;
    if (CMainFrame* frame = Frame()) {
      const std::array<double, 4> safe = frame->GetSafeTitle();
      values.left = safe[0];
      values.top = safe[1];
      values.width = safe[2];
      values.height = safe[3];
    }
    return values;
  }
  // The overlay stores from the channel's drawing thread; the main frame takes the values on its own.
  void SetSafeTitle(const CanvasSafeTitleValues& values) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() != app->thread()) {
      // The values are copied into the queued call, so the drawing thread's own may go away. That
      // thread does not wait: it returns before the new values are stored. Capturing this is sound
      // because the host is a static object.
      QMetaObject::invokeMethod(app, [this, values] { SetSafeTitle(values); }, Qt::QueuedConnection);
      return;
    }
    m_percentages.widthPercent = values.widthPercent;
    m_percentages.heightPercent = values.heightPercent;
    if (CMainFrame* frame = Frame()) frame->SetSafeTitle({values.left, values.top, values.width, values.height});
  }
  // Needs a frame, an active view with a channel and the frame's 4x3 safe title switched on; if
  // one is missing the answer is false, whatever the raster.
  bool ShowTitleFrameIn16x9() const override {
    CMainFrame* frame = Frame();
    CMfcglView* view = GetActiveCanvasView();
    CFrameBuffer* channel = view ? view->GetCurrentFrameBuffer() : nullptr;
    if (!frame || !channel || !frame->GetShow4x3SafeTitle()) return false;
    const SceneRaster r = channel->GetRaster();
    return IsWidescreenRaster(r.width, r.height, r.aspectNum, r.aspectDen, r.word1, r.word2, r.frameRate);
  }
  void SetAnimationFrameRate(float rate) override { SetAnimationPageFrameRate(rate); }
  // Returns the id of the chosen command, or 0 when the menu is dismissed. The command itself is
  // not run here.
  UINT RunBackgroundMenu(CMfcglView& view) override {
    QMenu menu(QApplication::activeWindow());
    menu.setObjectName("BackgroundMenu");
    const std::pair<UINT, const char*> items[] = {{CMfcglView::kCmdDeleteBackground, "&Delete"},
                                                  {CMfcglView::kCmdSolidBackground, "&Solid/Ramp Color"},
                                                  {CMfcglView::kCmdGraphicBackground, "&Graphic File"}};
    // The delete item is updated first, then the others; the menu shows them in its own order.
    std::map<UINT, bool> enabled;
    for (const auto& [id, text] : items) {
      CCmdUI cmd(id);
      (void)view.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd);
      // States are kept by id because the update order differs from the display order. The routing
      // result is ignored, so a command that no handler updates keeps the state its CCmdUI started
      // with.
      enabled[id] = cmd.enabled;
    }
    for (UINT id : {CMfcglView::kCmdSolidBackground, CMfcglView::kCmdGraphicBackground, CMfcglView::kCmdDeleteBackground}) {
      const char* text = "";
      for (const auto& item : items)
        if (item.first == id) text = item.second;
      QAction* action = menu.addAction(QString::fromLatin1(text));
      action->setData(id);
      action->setEnabled(enabled[id]);
    }
    // Under the main frame's Background button: its left edge at the bottom of its toolbar.
    QPoint at = QCursor::pos();
    POINT button{0, 0};
    // With no frame, or no known button position, the menu opens at the mouse pointer.
    if (CMainFrame* frame = Frame(); frame != nullptr && frame->GetBackgroundButtonPosition(button))
      at = QPoint(button.x, button.y);
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toUInt() : 0;
  }
  void ShowStretchCenterChoice(CMfcglView& view, bool fromTavisk) override {
    ShowStretchCenterPopup(QApplication::activeWindow(), view.Receiver(), fromTavisk ? 1 : 0);
  }

private:
  CanvasSafeTitleValues m_percentages;
};

}  // namespace

// The host is created on the first call and lives until the process ends, so the reference may be
// kept.
ICanvasOverlayHost& ProgramCanvasOverlayHost() {
  static OverlayHost host;
  return host;
}

void InstallProgramCanvasDropTarget(QWidget* canvas, std::function<CMfcglView*()> view,
                                    std::function<void(const MessageRecord&)> openMessage) {
  // The browser's own records: read only from this process's running drag.
  auto records = std::make_shared<CCanvasAssetDropTarget>();
  // Both hooks share this record target through the shared pointer, so it lives as long as either
  // of them.
  records->openMessage = std::move(openMessage);
  CanvasDropTarget::Hooks hooks;
  hooks.offers = [records](const QMimeData* data, bool fromThisProcess) {
    DropData drop = DropDataOf(data, fromThisProcess);
    // File paths are removed so that the record target judges the browser's records alone.
    drop.files.clear();
    return records->OnDragOver(drop) != kDropNone;
  };
  hooks.take = [records](const QMimeData* data, bool fromThisProcess, std::optional<CMfcglView::DroppedItem>* item) {
    DropData drop = DropDataOf(data, fromThisProcess);
    drop.files.clear();
    // The callback writes through item, which belongs to this one call. It is therefore installed
    // just before OnDrop and removed right after, so that no later message can write to a stale
    // pointer. It returns 1 for a record it took and 0 for other messages or a missing record.
    records->owner = [item](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
      const auto* dropped = reinterpret_cast<const BrowserDropRecord*>(lParam);
      if (message != kMsgAssetDropped || dropped == nullptr || dropped->record == nullptr) return 0;
      CMfcglView::DroppedItem taken;
      // The kind decides which type the untyped record pointer is cast to, so a new kind with
      // another record type needs its own branch here. A still has one text for both name and
      // path; a picture has separate ones.
      if (dropped->kind == kDragTavisk) {
        const auto& still = *static_cast<const TaviskRecord*>(dropped->record);
        taken.name = taken.path = still.texts[1];
        taken.tavisk = true;
      } else {
        const auto& picture = *static_cast<const BitmapRecord*>(dropped->record);
        taken.name = picture.title;
        taken.path = picture.pathAndFile;
      }
      *item = taken;
      return 1;
    };
    const bool taken = records->OnDrop(drop);
    records->owner = nullptr;
    return taken;
  };
  new CanvasDropTarget(canvas, std::move(view), std::move(hooks));
}

}  // namespace kesto
