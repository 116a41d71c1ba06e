#pragma once
// The Qt window of a view frame: an MDI sub-window holding the view's widget, with the bars of a canvas
// frame docked at its bottom. The frame model decides; this window shows it and hands it the window's
// system commands (a close is refused, a locked canvas refuses moving and sizing).

#include <QMdiSubWindow>

#include <map>
#include <string>

#include "canvas/ChildFrame.h"
#include "canvas/FBFrame.h"

class QMainWindow;
class QToolBar;
class QComboBox;

namespace kesto {

class ChildFrameWidget : public QMdiSubWindow, public IChildFrameWindow {
  Q_OBJECT
public:
  // `frame` is not owned; it must outlive the window or be detached by the window's destruction.
  explicit ChildFrameWidget(CFBFrame* frame, QWidget* parent = nullptr);
  ~ChildFrameWidget() override;

  // The view's widget becomes the frame's client (the frame window owns it), shown in `shown` (a widget
  // around it, such as its scroll bars) when one is given; sizing the client sizes the view's widget.
  void SetViewWidget(QWidget* view, QWidget* shown = nullptr);
  QWidget* ViewWidget() const { return m_view; }
  CFBFrame* Frame() const { return m_frame; }
  // The toolbar showing a bar of the frame, or null.
  QToolBar* BarWidget(UINT barId) const;

  // ---- IChildFrameWindow ----
  void SetTitle(const std::string& title) override;
  void ResizeClient(int32_t width, int32_t height) override;
  void UpdateNow() override;
  void DestroyWindow() override;
  void DisableCloseItem() override;
  int32_t Width() const override { return width(); }
  void DefaultSysCommand(UINT command) override;
  void RecalcLayout() override;
  void BarsChanged() override;
  // The bars' layout saved under the name: which bars show (the bars keep their docked rows).
  void LoadBarState(const std::string& name) override;
  void SaveBarState(const std::string& name) const;

signals:
  // A bar command the frame does not handle itself (the view-angle buttons): for the command routing.
  void commandTriggered(unsigned id);

protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  CChildFrame* ChildFrame() const { return dynamic_cast<CChildFrame*>(m_frame); }
  // The system command a press outside the client starts: moving on the caption, else sizing.
  UINT NonClientCommand(QPoint at) const;
  void OnCommand(UINT id);
  QToolBar* MakeBar(const CControlBar& bar);
  void SyncBar(QToolBar* toolbar, const CControlBar& bar);
  void BuildSystemMenu();

  CFBFrame* m_frame;
  QMainWindow* m_inner = nullptr;
  QWidget* m_view = nullptr;
  std::map<UINT, QToolBar*> m_bars;
  QComboBox* m_effects = nullptr;
  bool m_destroying = false;
  bool m_refusedDrag = false;  // a refused press: its drag must not move or size the frame
};

}  // namespace kesto
