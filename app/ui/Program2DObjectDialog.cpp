// The program's 2D object window.

#include "app/ui/Program2DObjectDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>

#include <memory>

#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramCanvasMenus.h"
#include "assets_db/ui/DBLinkWindow.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "properties/ui/2DObjectDialogWidget.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// What one installed window needs. The widget and the main window are held by QPointer because Qt
// may delete them first; the view is owned here, and the canvas is a bare pointer, so
// Close2DObjectDialog has to run before the canvas goes.
struct ObjectWindow {
  QPointer<C2DObjectDialogWidget> widget;
  std::unique_ptr<C2DObjectDialogView> view;
  QPointer<MainWindow> window;
  CMfcglView* canvas = nullptr;
};

// Null while no window is installed; callbacks and canvas commands test it before use.
ObjectWindow* g_window = nullptr;

// The window moves up when its bottom edge is below the top edge of the main window's status bar.
void KeepAboveStatusBar() {
  if (!g_window || !g_window->widget || !g_window->window || !g_window->window->statusBar()) return;
  C2DObjectDialogWidget* widget = g_window->widget;
  const int statusTop = g_window->window->statusBar()->mapToGlobal(QPoint(0, 0)).y();
  const QRect frame = widget->frameGeometry();
  const int up = C2DObjectDialog::RaiseAboveStatusBar(frame.bottom(), statusTop);
  if (up > 0) widget->move(frame.left(), frame.top() - up);
}

}  // namespace

C2DObjectDialogWidget* Get2DObjectDialog() { return g_window ? g_window->widget.data() : nullptr; }

void Install2DObjectDialog(CMfcglView& view, MainWindow& window) {
  // One window at a time: an earlier one is torn down before its global is replaced.
  Close2DObjectDialog();
  g_window = new ObjectWindow;
  g_window->window = &window;
  g_window->canvas = &view;
  CMfcglView* canvas = &view;
  // The services may be called after the main window has gone, so they hold it through a QPointer;
  // the canvas is captured bare and must outlive the widget.
  QPointer<MainWindow> main(&window);

  C2DObjectDialog::Services s;
  s.runDBLink = [main](C2DObjectDialog::Link& link) {
    return RunDBLinkWindow(link.dataSource, link.table, link.field, link.recordNumber, link.settings, true, main);
  };
  s.browseGraphics = [main](const std::string& current, std::string* chosen) {
    const QString path = QFileDialog::getOpenFileName(
        main, "Open", QString::fromStdString(current),
        "Graphics Files (*.png *.jpg *.jpeg *.bmp *.tga *.tif *.tiff *.gif *.dds);;All Files (*)");
    // A cancelled file dialog returns an empty path; the caller's string is then left as it was.
    if (path.isEmpty()) return false;
    *chosen = path.toStdString();
    return true;
  };
  s.fileExists = [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); };
  s.dropImage = [canvas](CNode* node, const std::string& path) {
    CMfcglView::DroppedItem item;
    item.path = path;
    canvas->OnBrowserItemDropped(node, &item, false, false);
  };
  s.notify = [canvas](uint32_t hint, CNode* node) {
    if (CTimelineDoc* doc = canvas->GetDocument()) doc->NotifyViews(canvas, hint, node);
  };
  // Reads as off once the main window or its model is gone.
  s.showPreference = [main] { return main && main->Model() && main->Model()->GetShow2DObjectDlg() != 0; };
  s.setShowPreference = [main](bool on) {
    if (main && main->Model()) main->Model()->SetShow2DObjectDlg(on ? 1 : 0);
  };
  // Hidden means both server mode and an invisible main window; either one alone does not count.
  s.interfaceHidden = [main] { return main && main->Model() && main->Model()->IsServerMode() && !main->isVisible(); };
  s.refreshTexture = [canvas](C2DObjectPrimitive* element) {
    // The texture is refreshed between taking the canvas's context and giving it back, and it is
    // given back only when taking it succeeded. The canvas is invalidated afterwards so that the
    // new texture gets painted.
    const bool current = canvas->MakeContextCurrent(true);
    element->RefreshTexture();
    if (current) canvas->MakeContextCurrent(false);
    canvas->Invalidate();
  };
  // The services are moved into the widget here, so each of them has to be set above this line.
  g_window->widget = new C2DObjectDialogWidget(std::move(s), &window);
  g_window->widget->hide();

  // Reads the node's scale at the canvas's current frame; without frame values it returns false
  // and leaves x and y untouched.
  auto scale = [canvas](CNode* node, double* x, double* y) {
    FrameValuesRef values = node->GetFrameValues(canvas->GetCurrentFrame(), 0, false);
    if (!values) return false;
    *x = values[int32_t(AnimParam::XScale)];
    *y = values[int32_t(AnimParam::YScale)];
    return true;
  };
  // Made after the widget, because it works on the widget's model. Its callback goes through
  // g_window instead of capturing the widget, so a call during teardown finds null and does
  // nothing.
  g_window->view = std::make_unique<C2DObjectDialogView>(view.GetDocument(), g_window->widget->Model(), scale, [] {
    if (g_window && g_window->widget) g_window->widget->ShowData();
  });
}

void Close2DObjectDialog() {
  if (!g_window) return;
  ObjectWindow* window = g_window;
  // Cleared before anything is destroyed, so that code run by the destructors finds no window. The
  // view goes next, since it was built on the model inside the widget; the widget pointer is
  // already null if Qt deleted it with its parent, and deleting null does nothing.
  g_window = nullptr;
  window->view.reset();
  delete window->widget.data();
  delete window;
}

// ---- the canvas's element host ----

bool ProgramCanvasMenus::Is2DObjectDialogVisible() const {
  return g_window && g_window->widget && g_window->widget->Model().IsVisible();
}

void ProgramCanvasMenus::Hide2DObjectDialog() {
  if (g_window && g_window->widget) g_window->widget->Model().Hide();
}

void ProgramCanvasMenus::Show2DObjectDialog() {
  if (!g_window || !g_window->widget || !g_window->view) return;
  CTimelineDoc* doc = g_window->canvas ? g_window->canvas->GetDocument() : nullptr;
  // The selection is followed first so that the model holds the current node's element; when it
  // ends up with none, the window stays as it was. The move above the status bar comes last, after
  // the window is shown and filled.
  g_window->view->FollowSelection(doc ? doc->GetCurrentNode() : nullptr);
  C2DObjectDialog& model = g_window->widget->Model();
  if (!model.GetElement()) return;
  model.Show();
  g_window->widget->ShowData();
  KeepAboveStatusBar();
}

}  // namespace kesto
