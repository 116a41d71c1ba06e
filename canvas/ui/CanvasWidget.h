#pragma once
// The Qt window of an OpenGL view. Under the xcb platform the widget has a native X window and the
// view's context draws straight into it; elsewhere (the off-screen platform) the view draws into a
// pbuffer and the widget paints the presented pixels as an image.

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <atomic>
#include <memory>

#include "canvas/FBView.h"
#include "gl_resources/contexts/GLSurface.h"
#include "scene/TextFrameOverlay.h"

namespace kesto {

// Mouse, wheel and key input of the view's window, in client pixels (the canvas view takes it).
class ICanvasInput {
public:
  virtual ~ICanvasInput() = default;
  virtual bool MouseEvent(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers, QPoint at) = 0;
  virtual bool WheelEvent(int delta, Qt::KeyboardModifiers modifiers, QPoint at) = 0;
  virtual bool KeyEvent(QEvent::Type type, int key, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers,
                        const QString& text) = 0;
  // The input method's pre-edit (composition) and commit (result) strings; true when taken.
  virtual bool InputMethodEvent(const QString& preedit, const QString& commit) {
    (void)preedit, (void)commit;
    return false;
  }
  // A key repeats one held down (set before the KeyEvent of the repeat).
  virtual void SetAutoRepeat(bool repeat) { (void)repeat; }
  // The pointer entered or moves over the window (inClient) and the window chooses its cursor.
  virtual void CursorEvent(bool inClient) { (void)inClient; }
  // The window lost the keyboard focus: 1 to the 2D object dialog (or a child of it), 2 to the template
  // bar (or a child of it), 0 anywhere else.
  virtual void FocusOutEvent(int newFocus) { (void)newFocus; }
  // The window took the keyboard focus.
  virtual void FocusInEvent() {}
};

class CanvasWidget : public QWidget, public IViewWindow {
  Q_OBJECT
public:
  // Automatic: the native window where the platform has one, else the pbuffer.
  enum class Surface { Automatic, Pbuffer };

  explicit CanvasWidget(QWidget* parent = nullptr, Surface surface = Surface::Automatic);
  ~CanvasWidget() override;

  // Creates the view in this window (the view's WM_CREATE); the view is not owned and must be
  // detached (DetachView) or outlive the widget. 0 on success, -1 when the view cannot draw.
  int CreateView(CFBView* view);
  // The view's window goes away: its context is deleted first.
  void DetachView();
  CFBView* View() const { return m_view; }
  void SetInput(ICanvasInput* input) { m_input = input; }

  bool UsesWindowSurface() const;
  // The surface the view draws into (none before the first CreateView).
  ICanvasSurface* DrawingSurface() const { return m_surface.get(); }
  // The last frame the pbuffer surface presented (null image for the window surface).
  QImage PresentedImage() const;

  // ---- IViewWindow ----
  bool Exists() const override { return true; }
  RECT ClientRect() const override;
  void* AcquireDC() override;
  void ReleaseDC(void* dc) override;
  void Present() override;
  void Invalidate() override;
  RECT DesktopWorkArea() const override;
  // On the window surface the labels are drawn into the picture through GL; on the pbuffer the widget
  // paints them over the shown picture.
  ITextFramePainter* PictureLabelPainter() override;
  POINT ClientToScreen(POINT point) const override;
  void ViewGone() override { m_view = nullptr; }
  // The view's scroll bars, shown by the frame around this window (CanvasScrollFrame); none: not shown.
  void ShowScrollPosition(bool vertical, int32_t min, int32_t max, int32_t pos) override;
  void SetScrollBars(QScrollBar* horizontal, QScrollBar* vertical);

  // The window surface paints with GL only: Qt paints nothing of its own there.
  QPaintEngine* paintEngine() const override;

  // Whether the window surface is available here: the xcb platform with a native window.
  static bool PlatformHasNativeWindows();
  // The object names the property frames' windows carry; focus going to one of them (or into one)
  // is told apart when the canvas loses it.
  static constexpr const char* kObjectDialogName = "2D Object Properties";
  static constexpr const char* kTemplateBarName = "Template Properties";
  // Where a focus change went, for FocusOutEvent (the widget and its parents are looked at).
  static int FocusTargetKind(const QWidget* target);

signals:
  // A frame was presented (emitted on the thread that drew it).
  void presented();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Tab and Backtab are the canvas's keys (template fields), not the focus chain's.
  bool focusNextPrevChild(bool next) override;

private:
  void MakeSurface();
  bool ForwardMouse(QMouseEvent* event);
  bool ForwardKey(QKeyEvent* event);

  bool m_wantsWindow = false;
  std::unique_ptr<ICanvasSurface> m_surface;  // made with the view
  CPbufferSurface* m_pbuffer = nullptr;  // m_surface when it is the pbuffer
  CFBView* m_view = nullptr;
  ICanvasInput* m_input = nullptr;
  // Set while the widget paints on its thread (its own draw presents then and needs no further paint).
  bool m_painting = false;
  // A frame presented by another thread waits to be painted without drawing the channel again.
  std::atomic<bool> m_framePending{false};
  std::unique_ptr<ITextFramePainter> m_glLabels;  // made on the window surface's first use
  QPointer<QScrollBar> m_scrollBars[2];  // horizontal, vertical
};

}  // namespace kesto
