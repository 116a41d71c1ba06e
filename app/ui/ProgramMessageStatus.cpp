// The program's message status bar.

#include "app/ui/ProgramMessageStatus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "app/ui/ProgramMenus.h"
#include "document/TimelineDoc.h"
#include "document/ui/MessageInfoDialog.h"
#include "document/ui/MsgStatusBarWidget.h"

namespace kesto {

namespace {

// The main window owns the bar; once it deletes the bar this turns null, so the getter gives null
// and a new install builds another.
QPointer<MsgStatusBarWidget> g_statusBar;

}  // namespace

MsgStatusBarWidget* GetMessageStatusBar() { return g_statusBar.data(); }

MsgStatusBarWidget* InstallMessageStatusBar(MainWindow& window) {
  if (g_statusBar) return g_statusBar;
  QPointer<MainWindow> main(&window);
  // The manager is looked up at each call through the window's present session, so the bar holds
  // no pointer to a document; without a window or session the answer is null.
  auto* bar = new MsgStatusBarWidget([main]() -> CFrameBufferMgr* {
    SceneSession* session = main ? main->Session() : nullptr;
    return session ? session->Document().GetChannelManager() : nullptr;
  }, &window);
  window.addDockWidget(Qt::BottomDockWidgetArea, bar);
  bar->setFloating(true);
  bar->hide();
  // Qt's own checkable action follows the dock's visibility, so no handler is connected for it
  // here.
  QAction* toggle = bar->toggleViewAction();
  toggle->setText(CMsgStatusDlgBar::kTitle);
  toggle->setData(uint(CMsgStatusDlgBar::kCommandId));
  if (QMenu* menu = MenuTitled(window, "&Toolbars")) menu->addAction(toggle);
  window.addAction(toggle);
  bar->RefreshFromProgram();
  g_statusBar = bar;
  return bar;
}

void InstallMessageInfoCommand(MainWindow& window) {
  auto* action = new QAction("Message Info...", &window);
  action->setData(uint(MessageInfo::kCommandId));
  QPointer<MainWindow> main(&window);
  QObject::connect(action, &QAction::triggered, &window, [main] {
    if (!main) return;
    MessageInfo info;
    SceneSession* session = main->Session();
    // Filled at each trigger, so the dialog shows the document of that moment; Fill gets null when
    // there is no session.
    info.Fill(session ? &session->Document() : nullptr);
    MessageInfoDialog dialog(info, main);
    dialog.exec();
  });
  QMenu* file = MenuTitled(window, "&File");
  // The first menu stands in for a missing "&File".
  if (!file && !window.menuBar()->actions().isEmpty()) file = window.menuBar()->actions().first()->menu();
  if (file) file->addAction(action);
  window.addAction(action);
}

}  // namespace kesto
