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
#include <QMetaObject>
#include <QShowEvent>
#include <QStatusBar>
#include <QThread>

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
  m_timecodeTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_timecodeTimer, &QTimer::timeout, this, [this] {
    if (m_model != nullptr) m_model->OnTimer(kTimecodeTimerId);
  });
}

MainWindow::~MainWindow() {
  m_timecodeTimer.stop();
  if (m_model != nullptr) m_model->DetachHost();
}

void MainWindow::SetStatusText(const std::string& text) {
  QString line = QString::fromStdString(text);
  // Status texts come from any thread; the bar is drawn on the window's.
  if (QThread::currentThread() == thread()) {
    SetStatusText(line);
    return;
  }
  QMetaObject::invokeMethod(this, [this, line] { SetStatusText(line); }, Qt::QueuedConnection);
}

bool MainWindow::StartTimer(int id, int periodMs) {
  if (id != kTimecodeTimerId || periodMs <= 0) return false;
  m_timecodeTimer.start(periodMs);
  return true;
}

void MainWindow::KillTimer(int id) {
  if (id == kTimecodeTimerId) m_timecodeTimer.stop();
}

void MainWindow::showEvent(QShowEvent* event) {
  if (m_model != nullptr) m_model->OnShowWindow();
  QMainWindow::showEvent(event);
}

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
  m_timecodeTimer.stop();
  emit closing();
  event->accept();
  // A hidden main window (server mode) is no "last window", so end the loop here.
  QCoreApplication::quit();
}

}  // namespace kesto
