// The program's 3D object strip and 3D template bar.

#include "app/ui/ProgramObjectStrips.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <memory>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramMenus.h"
#include "app/ui/ProgramMovieDialog.h"
#include "assets_db/ui/DBLinkWindow.h"
#include "canvas/MfcglView.h"
#include "document/ObjectStripsView.h"
#include "document/TimelineDoc.h"
#include "document/ui/ObjectStrips.h"
#include "elements/3DObjectPrimitive.h"
#include "properties/ui/SurfacePageHost.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// One installation of the strips on one window. The window is the Qt parent of the strips and
// actions and may delete them first, so they are held in pointers that turn null; only the view is
// owned outright. It is a QObject so that it can serve as the event filter.
struct Strips : QObject {
  QPointer<ObjectPropertiesStrip> object;
  QPointer<TemplateBarStrip> bar;
  std::unique_ptr<CObjectStripsView> view;
  QPointer<QAction> objectAction;
  QPointer<QAction> templateAction;
  QPointer<MainWindow> window;

  // The main frame laid out its windows (its status bar moved or changed size): the object strip sits
  // on the status bar.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) PlaceObjectStrip();
    // The base class's answer lets the watched window still handle the event itself.
    return QObject::eventFilter(watched, event);
  }
  void PlaceObjectStrip() {
    if (!object || !window || !window->statusBar()) return;
    object->Model().PlaceOnStatusBar(window->statusBar()->mapToGlobal(QPoint(0, 0)).y());
  }
};

// At most one set exists. It is null before an install and from the start of a close, so the
// functions here test it first.
Strips* g_strips = nullptr;

// Brings both menu ticks in line with the main frame's flags. setChecked does not emit triggered,
// so this cannot start another toggle.
void SyncActions() {
  if (!g_strips || !g_strips->window) return;
  CMainFrame* frame = g_strips->window->Model();
  if (g_strips->objectAction) g_strips->objectAction->setChecked(frame && frame->GetShow3DObjectDlg() != 0);
  if (g_strips->templateAction) g_strips->templateAction->setChecked(frame && frame->GetShow3DTemplateDlg() != 0);
}

void ToggleObjectStrip() {
  if (!g_strips || !g_strips->window || !g_strips->view) return;
  CMainFrame* frame = g_strips->window->Model();
  // The new state comes from the frame's flag, not from the action's tick: flag 1 gives off and
  // stores 0. Without a frame the strip counts as hidden, so the result is on.
  const bool on = !(frame && frame->GetShow3DObjectDlg() != 0);
  // Stored before the view and the strip are told, because the view's showObject question reads
  // this same flag.
  if (frame) frame->SetShow3DObjectDlg(on ? 1 : 0);
  g_strips->view->OnShowObjectCommand(on);
  if (g_strips->object) g_strips->object->ShowData();
  SyncActions();
}

// Works in the same order as ToggleObjectStrip, on the template bar's own flag: store, tell the
// view, refresh the bar, then correct the ticks.
void ToggleTemplateBar() {
  if (!g_strips || !g_strips->window || !g_strips->view) return;
  CMainFrame* frame = g_strips->window->Model();
  const bool on = !(frame && frame->GetShow3DTemplateDlg() != 0);
  if (frame) frame->SetShow3DTemplateDlg(on ? 1 : 0);
  g_strips->view->OnShowTemplateCommand(on);
  if (g_strips->bar) g_strips->bar->ShowData();
  SyncActions();
}

QAction* AddToggle(MainWindow& window, QMenu* menu, const QString& text, unsigned id, void (*toggle)()) {
  auto* action = new QAction(text, &window);
  action->setData(id);
  action->setCheckable(true);
  // Qt has already flipped the tick when this runs. The handler ignores that value, and the toggle
  // sets the tick again from the flag.
  QObject::connect(action, &QAction::triggered, &window, [toggle] { toggle(); });
  if (menu) menu->addAction(action);
  return action;
}

}  // namespace

// Callers must expect null, both outside an installation and after Qt has deleted the strip.
ObjectPropertiesStrip* GetObjectStrip() { return g_strips ? g_strips->object.data() : nullptr; }
TemplateBarStrip* GetTemplateBarStrip() { return g_strips ? g_strips->bar.data() : nullptr; }
CObjectStripsView* GetObjectStripsView() { return g_strips ? g_strips->view.get() : nullptr; }

void InstallObjectStrips(CMfcglView& view, MainWindow& window) {
  // A repeated install replaces the earlier set, which would otherwise leave its strips and menu
  // entries behind.
  CloseObjectStrips();
  g_strips = new Strips;
  g_strips->window = &window;
  // The services below capture this plain pointer, which does not turn null by itself, so the
  // strips have to be closed before the canvas view goes away.
  CMfcglView* canvas = &view;
  QPointer<MainWindow> main(&window);

  // Both strips follow the embedded mode's display flags.
  auto displayFlags = [] {
    // Without an application object the flags keep their default values.
    ShellDisplayFlags flags;
    if (CKestoApp* app = GetKestoApp()) {
      const CKestoApp::EmbeddedDisplay shown = app->GetEmbeddedDisplay();
      flags.embedded = shown.embedded;
      flags.interfaceHidden = shown.interfaceHidden;
      flags.interfacePlaced = shown.interfacePlaced;
    }
    return flags;
  };
  C3DObjectDialog::Services object;
  object.displayFlags = displayFlags;
  object.replaceModel = [canvas, main](CNode* node, const std::string& path, bool option, bool maintain) {
    // No node, or a node with another kind of element, is refused before the context is touched.
    auto* element = node ? dynamic_cast<C3DObjectPrimitive*>(node->GetPrimitive()) : nullptr;
    if (!element) return false;
    const bool current = canvas->MakeContextCurrent(true);
    const bool replaced = ReplaceModelFromFile(*element, path, option, maintain, [main](const std::string& text) {
      QMessageBox::warning(main, "Kesto", QString::fromStdString(text));
    });
    // The context is released only if the call above made it current. The repaint is asked for
    // even when the replacement failed.
    if (current) canvas->MakeContextCurrent(false);
    canvas->Invalidate();
    return replaced;
  };
  object.browse = [main](const std::string& current, std::string* chosen, bool* option) {
    (void)option;  // the element's own import option
    ModelFileDialog dialog(QString::fromStdString(current), main);
    // Cancelling leaves the caller's path as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *chosen = dialog.selectedFiles().first().toStdString();
    return true;
  };
  object.fileExists = [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); };
  object.showMessage = [main](const std::string& text) {
    QMessageBox::information(main, "Kesto", QString::fromStdString(text));
  };
  object.notifyNode = [canvas](CNode* node) {
    if (CTimelineDoc* doc = canvas->GetDocument()) doc->NotifyViews(canvas, kHintSelectNode, node);
  };
  object.setShowFlag = [main](bool on) {
    // When a strip changes its own visibility, the frame's flag is updated first, since
    // SyncActions reads the ticks from it.
    if (main && main->Model()) main->Model()->SetShow3DObjectDlg(on ? 1 : 0);
    SyncActions();
  };
  g_strips->object = new ObjectPropertiesStrip(std::move(object), &window);
  g_strips->object->hide();

  C3DTemplateBarDialog::Services bar;
  bar.displayFlags = displayFlags;
  bar.activeGraph = [canvas] { return canvas->GetActiveSceneGraph(); };
  bar.setShowFlag = [main](bool on) {
    if (main && main->Model()) main->Model()->SetShow3DTemplateDlg(on ? 1 : 0);
    SyncActions();
  };
  bar.runDBLink = [main](C3DTemplateBarDialog&, C3DTemplateBarDialog::LinkData* data) {
    return RunDBLinkWindow(data->dataSource, data->tableName, data->columnName, data->linkInteger, data->packed,
                           false, main);
  };
  // This hook and the next are set on the page host, not on the strips, and CloseObjectStrips does
  // not clear them. They capture no strip, and the window pointer turns null with the window.
  ProgramSurfacePageHost().runDBLink = [main](SurfaceDBLink& link) {
    return RunDBLinkWindow(link.dataSource, link.table, link.field, link.record, link.settings, true, main);
  };
  ProgramSurfacePageHost().invertAlphaChanged = [](bool on) { NewMovieInvertAlpha() = on; };
  g_strips->bar = new TemplateBarStrip(std::move(bar), &window);
  g_strips->bar->hide();

  CObjectStripsView::Flags flags;
  flags.showObject = [main] { return main && main->Model() && main->Model()->GetShow3DObjectDlg() != 0; };
  flags.showTemplate = [main] { return main && main->Model() && main->Model()->GetShow3DTemplateDlg() != 0; };
  flags.changed = [] {
    // The view may report a change while CloseObjectStrips is destroying it; the global is already
    // null by then.
    if (!g_strips) return;
    if (g_strips->object) g_strips->object->ShowData();
    if (g_strips->bar) g_strips->bar->ShowData();
  };
  // Both strips must exist by now, because the view is built on their models.
  g_strips->view = std::make_unique<CObjectStripsView>(view.GetDocument(), g_strips->object->Model(),
                                                        g_strips->bar->Model(), std::move(flags));
  // The canvas commands and the menu actions run the same two functions, so either route leaves
  // flags, strips and ticks in step.
  view.OnCommand(C3DObjectDialog::kShowCommand, [](UINT) { ToggleObjectStrip(); });
  view.OnCommand(C3DTemplateBarDialog::kShowCommand, [](UINT) { ToggleTemplateBar(); });
  QMenu* menu = MenuTitled(window, "&View");
  g_strips->objectAction = AddToggle(window, menu, "Show &3D Object Properties", C3DObjectDialog::kShowCommand,
                                     &ToggleObjectStrip);
  g_strips->templateAction = AddToggle(window, menu, "3D Template Properties", C3DTemplateBarDialog::kShowCommand,
                                       &ToggleTemplateBar);
  SyncActions();
  if (window.statusBar()) window.statusBar()->installEventFilter(g_strips);
  // The window is watched too: moving it shifts the status bar on the screen without changing the
  // bar's position in its parent, so the bar itself gets no move event.
  window.installEventFilter(g_strips);
  // Places the strip once now, without waiting for the first move or resize.
  g_strips->PlaceObjectStrip();
}

void CloseObjectStrips() {
  if (!g_strips) return;
  Strips* strips = g_strips;
  // Cleared before anything is destroyed, so callbacks that arrive during the teardown find no
  // installation.
  g_strips = nullptr;
  // The view goes first because it was built on the models of the strips deleted below.
  strips->view.reset();
  // A pointer whose object Qt has already deleted gives null here, and deleting null does nothing.
  delete strips->objectAction.data();
  delete strips->templateAction.data();
  delete strips->object.data();
  delete strips->bar.data();
  // Qt drops a destroyed object from the event filters it was installed in, so the window and
  // status bar need no separate removal.
  delete strips;
}

}  // namespace kesto
