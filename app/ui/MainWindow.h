#pragma once
// The main frame window: an MDI area for the documents, the menus of the shell and the status bar.

#include <QMainWindow>

class QMdiArea;
class QMdiSubWindow;

namespace kesto {

class MainWindow : public QMainWindow {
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

signals:
  void closing();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildMenus();
  void OpenFile();

  QMdiArea* m_mdi = nullptr;
  int m_untitled = 0;
};

}  // namespace kesto
