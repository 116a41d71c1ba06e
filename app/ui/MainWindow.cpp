#include "app/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

namespace kesto {

MainWindow::MainWindow() {
  setObjectName("KestoMainFrame");
  setWindowTitle("Kesto");
  m_mdi = new QMdiArea(this);
  m_mdi->setObjectName("MdiClient");
  setCentralWidget(m_mdi);
  BuildMenus();
  statusBar()->showMessage("Ready");
  resize(1280, 800);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* newCanvas = file->addAction("&New Canvas", QKeySequence::New, this, [this] { AddDocumentWindow({}); });
  newCanvas->setData(kNewCanvasCommand);
  file->addAction("&Open...", QKeySequence::Open, this, [this] { OpenFile(); });
  file->addSeparator();
  file->addAction("E&xit", this, [this] { close(); });

  QMenu* window = menuBar()->addMenu("&Window");
  window->addAction("&Cascade", m_mdi, &QMdiArea::cascadeSubWindows);
  window->addAction("&Tile", m_mdi, &QMdiArea::tileSubWindows);
}

void MainWindow::OpenFile() {
  QString path = QFileDialog::getOpenFileName(this, "Open", QString(), "Messages (*.kst);;All files (*)");
  if (!path.isEmpty()) AddDocumentWindow(path);
}

QMdiSubWindow* MainWindow::AddDocumentWindow(const QString& path) {
  QString title = path.isEmpty() ? QString("Untitled%1").arg(++m_untitled) : QFileInfo(path).fileName();
  auto* view = new QLabel(path.isEmpty() ? "New scene" : QFileInfo(path).absoluteFilePath());
  view->setAlignment(Qt::AlignCenter);
  view->setObjectName("CanvasPlaceholder");
  QMdiSubWindow* window = m_mdi->addSubWindow(view);
  window->setWindowTitle(title);
  window->setProperty("documentPath", path);
  window->resize(720, 486);
  window->show();
  m_mdi->setActiveSubWindow(window);
  return window;
}

int MainWindow::DocumentCount() const { return int(m_mdi->subWindowList().size()); }

QMdiSubWindow* MainWindow::ActiveDocument() const {
  QMdiSubWindow* active = m_mdi->activeSubWindow();
  if (active != nullptr) return active;
  QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
  return windows.isEmpty() ? nullptr : windows.back();
}

void MainWindow::SetStatusText(const QString& text) { statusBar()->showMessage(text); }

void MainWindow::closeEvent(QCloseEvent* event) {
  emit closing();
  event->accept();
  // A hidden main window (server mode) is no "last window", so end the loop here.
  QCoreApplication::quit();
}

}  // namespace kesto
