/*
 * Shows a modeless box during a table rebuild by handing Show to CWaitWhileRebuild as its view;
 * g_wait holds the one box that can be up.
 */
#include "assets_db/ui/RebuildWaitView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "assets_db/BrowserDatabase.h"

namespace kesto {
namespace {

QPointer<QDialog> g_wait;

void Show(bool show) {
  if (!show) {
    // Deletion waits for the event loop, so g_wait is cleared at once to let the next Show(true)
    // make a new box.
    if (g_wait) g_wait->deleteLater();
    g_wait = nullptr;
    return;
  }
  // Repeated shows keep the first box, and without a QApplication no widget can be made.
  if (g_wait || !QApplication::instance()) return;
  g_wait = new QDialog(QApplication::activeWindow());
  g_wait->setObjectName("rebuildWait");
  g_wait->setWindowTitle(CWaitWhileRebuild::kCaption);
  auto* layout = new QVBoxLayout(g_wait);
  layout->addWidget(new QLabel(CWaitWhileRebuild::kText, g_wait));
  g_wait->setModal(false);
  g_wait->show();
  QApplication::processEvents();  // drawn before the rebuild holds the thread
}

}  // namespace

void InstallRebuildWaitView(bool on) {
  if (on) {
    CWaitWhileRebuild::SetView(&Show);
    return;
  }
  CWaitWhileRebuild::SetView(nullptr);
  // Closes a box still up, since Show is no longer the view.
  Show(false);
}

}  // namespace kesto
