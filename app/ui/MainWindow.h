#pragma once
// The main frame window: an MDI area for the documents, the menus of the shell and the status bar.

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <string>

#include "app/MainFrame.h"

class QMdiArea;
class QMdiSubWindow;

namespace kesto {

class MainWindow : public QMainWindow, public MainFrameHost {
  Q_OBJECT
public:
  static constexpr int kNewCanvasCommand = 57600;

  MainWindow();
  ~MainWindow() override;

  // A document window for a message file, or for a new untitled scene when the path is empty.
  QMdiSubWindow* AddDocumentWindow(const QString& path);
  int DocumentCount() const;
  QMdiSubWindow* ActiveDocument() const;
  void SetStatusText(const QString& text);

  // The frame model's side.
  void Attach(CMainFrame* frame) override { m_model = frame; }
  void SetStatusText(const std::string& text) override;
  void ShowSplashStatus(const std::string& text) override {
    if (m_splashStatus) m_splashStatus(text);
  }
  bool StartTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  void SetTitle(const std::string& title) override { setWindowTitle(QString::fromStdString(title)); }
  void SetSplashStatus(std::function<void(const std::string&)> status) { m_splashStatus = std::move(status); }
  CMainFrame* Model() const { return m_model; }
  const QTimer& TimecodeTimer() const { return m_timecodeTimer; }

signals:
  void closing();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildMenus();
  void OpenFile();

  QMdiArea* m_mdi = nullptr;
  int m_untitled = 0;
  CMainFrame* m_model = nullptr;
  QTimer m_timecodeTimer;
  std::function<void(const std::string&)> m_splashStatus;
};

}  // namespace kesto
