#pragma once
// The key-frame graph window: the value axis with its ruler and scroll bar at the left, the transition
// tabs with the time slider at the bottom, and the graph between them, drawn with OpenGL into a native
// X window (xcb) or into a pbuffer shown as an image (the off-screen platform). The program gives it
// the time display, the status line and the frame commands through GraphWindow::Services.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "document/GraphFrame.h"
#include "document/GraphView.h"

class QCursor;
class QScrollBar;
class QTabBar;
class QToolButton;

namespace kesto {

class CPbufferSurface;
class CTimelineDoc;
class GraphCanvas;
class GraphRuler;
class AxisRuler;
class ICanvasSurface;

// The picture of one of the graph's cursors (Key, Curve, Handle), of the program's own drawing.
QCursor GraphCursorPicture(GraphCursor cursor);

class GraphWindow : public QWidget, public IGraphViewHost, public IGraphFrameHost {
  Q_OBJECT
public:
  struct Services {
    std::function<void(int32_t frame, bool drag)> setCurrentFrame;
    std::function<int32_t()> currentFrame;
    std::function<void(const std::string&)> showStatus;
    // Commands 32912, 32906, 32908 for the canvas's frame window.
    std::function<void(uint32_t)> frameCommand;
    std::function<void()> repaintCanvas;
  };
  // Pbuffer: always the off-screen surface (tests); Automatic: the native window where there is one.
  enum class Surface { Automatic, Pbuffer };

  GraphWindow(CTimelineDoc* doc, Services services, float rate, QWidget* parent = nullptr,
              Surface surface = Surface::Automatic);
  ~GraphWindow() override;

  CGraphFrame& Frame() { return *m_frame; }
  CGraphView& View() { return *m_view; }
  // The frame-change message (0x806B) from the time display.
  void OnFrameChange(int32_t frame);
  // Re-reads the tabs and the curves (a new scene on the canvas).
  void Refresh();
  // The graph's last presented frame (the pbuffer surface; a null image for the window surface).
  QImage GraphImage() const;
  bool UsesWindowSurface() const;
  // Where the graph sits in the window.
  QRect GraphRect() const;
  // Whether the platform has native windows for the window surface.
  static bool PlatformHasNativeWindows();

  // IGraphViewHost.
  void ShowStatus(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void Repaint() override;
  void RepaintBars() override;
  void SetCursor(GraphCursor cursor) override;
  bool ChooseColour(COLORREF& colour) override;
  void SendFrameCommand(uint32_t id) override;
  void SendFrameChangeToFrame(int32_t frame) override;
  void TransitionsChanged() override;
  // IGraphFrameHost.
  void SetCurrentFrame(int32_t frame, bool drag) override;
  int32_t GetCurrentFrame() const override;
  void ShowMessage(const std::string& text) override;
  bool AskTransitionName(const std::string& oldName, std::string& newName) override;
  void RepaintCanvas() override;
  void TabsChanged() override { SyncTabs(); }
  int32_t MeasureText(const std::string& text) const override;
  void LayoutChanged() override;
  void RepaintRuler() override;

signals:
  // A frame was drawn into the graph's surface.
  void presented();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  friend class GraphCanvas;
  void Relayout();
  void SyncTabs();
  void CreateSurface();

  CTimelineDoc* m_doc;
  Services m_services;
  std::unique_ptr<CGraphFrame> m_frame;
  std::unique_ptr<CGraphView> m_view;
  std::unique_ptr<ICanvasSurface> m_surface;
  CPbufferSurface* m_pbuffer = nullptr;
  bool m_wantsWindow = false;
  GraphCanvas* m_canvas = nullptr;
  AxisRuler* m_axis = nullptr;
  QScrollBar* m_scroll = nullptr;
  QTabBar* m_tabs = nullptr;
  GraphRuler* m_ruler = nullptr;
  // The arrows left and right of the ruler step the current frame (Ctrl: a second).
  QToolButton* m_left = nullptr;
  QToolButton* m_right = nullptr;
  bool m_syncing = false;
  bool m_layingOut = false;
};

}  // namespace kesto
