/*
 * Hosts an OpenGL view in a Qt widget, carrying its frames to the screen and the operator's input
 * back. CreateView makes the drawing surface on first use and then starts the view; paint events
 * ask the view to draw, and Present reports the finished frame. On the window surface the pixels
 * are then already in place, while on the pbuffer paintEvent copies them out as an image and
 * paints the labels over it. Present may run on another thread, so m_framePending and m_painting
 * decide whether a paint draws a new frame or only shows the last one. Mouse, wheel, key and input
 * method events fall back to QWidget when no input object takes them.
 */
#include "canvas/ui/CanvasWidget.h"

#include <GL/gl.h>

#include <QGuiApplication>
#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

#include "scene/TextFrameOverlay.h"

namespace kesto {

namespace {

// The pbuffer is made once, as large as the screen (at least full HD): views never exceed it.
QSize PbufferCapacity(const QWidget* widget) {
  // Each side is taken on its own: a 2560x1024 screen gives 2560x1080, and no side passes 8192.
  QSize capacity(1920, 1080);
  if (const QScreen* screen = widget->screen()) capacity = capacity.expandedTo(screen->size());
  return capacity.boundedTo(QSize(8192, 8192));
}

// Null without a GUI application or on a platform other than X11; PlatformHasNativeWindows relies
// on that to rule the window surface out.
void* X11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? static_cast<void*>(x11->display()) : nullptr;
}

// The view's overlay labels, painted with the widget's painter.
class PainterLabels final : public ITextFramePainter {
public:
  explicit PainterLabels(QPainter& painter) : m_painter(painter), m_font(painter.font()) {}
  bool UseCaptionFont() override {
    m_painter.setFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return true;
  }
  void RestoreFont() override { m_painter.setFont(m_font); }
  void DrawText(const RECT& box, const std::string& text, uint32_t rgb) override {
    const QRect area(box.left, box.top, box.right - box.left, box.bottom - box.top);
    // Keeps the clip and pen of one label from reaching the next. The font is set outside this
    // pair, so a caption font lasts until RestoreFont.
    m_painter.save();
    m_painter.setClipRect(area);
    // The colour is packed with red highest: 0xFF8000 gives 255, 128, 0.
    m_painter.setPen(QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
    m_painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(text));
    m_painter.restore();
  }

private:
  QPainter& m_painter;
  const QFont m_font;
};

// The labels written into the picture the view's context draws: each text is laid out by a painter in
// an image of its box and the image is put into the frame buffer, blended over what is there.
class PictureLabels final : public ITextFramePainter {
public:
  explicit PictureLabels(const QWidget& widget) : m_widget(widget) {}
  bool UseCaptionFont() override {
    // No painter exists between calls here, so the font is only remembered and given to the
    // painter of each text's image.
    m_font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    return true;
  }
  void RestoreFont() override { m_font = m_widget.font(); }
  void DrawText(const RECT& box, const std::string& text, uint32_t rgb) override {
    // Cut to the client area: a raster position off the viewport draws nothing.
    const QRect area = QRect(box.left, box.top, box.right - box.left, box.bottom - box.top) & m_widget.rect();
    if (area.isEmpty() || text.empty()) return;
    QImage image(area.size(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The block ends the painter before the image it paints on is replaced by its mirrored copy.
      QPainter painter(&image);
      painter.setFont(m_font);
      painter.setPen(QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
      // The text is laid out in the uncut box, shifted to the image's origin. A box starting at x
      // = -20 has its area cut to start at 0, so full starts at -20 and the text loses its first
      // 20 pixels instead of moving right.
      const QRect full(box.left - area.left(), box.top - area.top(), box.right - box.left, box.bottom - box.top);
      painter.drawText(full, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(text));
    }
    image = image.mirrored();  // GL's rows run up
    // These groups cover the enables, blend function, matrix mode and pixel zoom changed below.
    // The unpack settings are client state and need the separate client stack.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // The image is premultiplied, so its colour is added as it stands: half-transparent white is
    // stored as 128 in all four channels and only the background is scaled down.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glPixelZoom(1.f, 1.f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Puts the origin at the top left with y running down, so that client pixels can be used as
    // coordinates directly.
    glOrtho(0, m_widget.width(), m_widget.height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // glDrawPixels fills upwards from the raster position, so it starts at the lower edge: an area
    // with top 10 and height 20 starts at y = 30.
    glRasterPos2i(area.left(), area.top() + area.height());
    glDrawPixels(image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    // The model-view matrix is popped while its mode is still current; the projection needs a
    // switch first, and glPopAttrib then brings back the caller's matrix mode.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
  }

private:
  const QWidget& m_widget;
  // Initialized from m_widget, which must therefore stay declared above it.
  QFont m_font{m_widget.font()};
};

}  // namespace

void CanvasWidget::SetScrollBars(QScrollBar* horizontal, QScrollBar* vertical) {
  m_scrollBars[0] = horizontal;
  m_scrollBars[1] = vertical;
}

void CanvasWidget::ShowScrollPosition(bool vertical, int32_t min, int32_t max, int32_t pos) {
  QScrollBar* bar = m_scrollBars[vertical ? 1 : 0];
  // The pointers are QPointers, so a bar that was deleted reads as null here, just like one never
  // set.
  if (!bar) return;
  const QSignalBlocker quiet(bar);  // the view set it: nothing to tell the view
  // The range goes first because setValue clamps to the current one: with 0 to 100 still set, a
  // position of 300 would end up at 100.
  bar->setRange(min, max);
  bar->setValue(pos);
}

bool CanvasWidget::PlatformHasNativeWindows() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && X11Display() != nullptr;
}

// Only the wish for a window surface is settled here; MakeSurface may still fall back to the
// pbuffer when no window id can be had.
CanvasWidget::CanvasWidget(QWidget* parent, Surface surface) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled);
  m_wantsWindow = PlatformHasNativeWindows() && surface != Surface::Pbuffer;
  if (m_wantsWindow) {
    // GL owns the window's pixels: Qt must neither paint nor clear them.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
}

// The view is told while m_surface still exists, since members are destroyed only after this body.
CanvasWidget::~CanvasWidget() { DetachView(); }

void CanvasWidget::MakeSurface() {
  // Made when the view is created, so that the native window is the one of the widget's final place
  // (reparenting a native widget gives it a new window).
  if (m_wantsWindow) {
    const WId id = winId();
    if (id != 0) {
      m_surface = std::make_unique<CXWindowSurface>(X11Display(), static_cast<unsigned long>(id));
      m_surface->Resize(width(), height());
      return;
    }
    // From here on the widget is an ordinary one: paintEngine gives Qt's engine again and
    // paintEvent paints the image.
    m_wantsWindow = false;
    setAttribute(Qt::WA_PaintOnScreen, false);
  }
  const QSize capacity = PbufferCapacity(this);
  auto pbuffer = std::make_unique<CPbufferSurface>(capacity.width(), capacity.height());
  // A plain pointer beside the owner, taken before the move empties the local one. It stays null
  // for a window surface, which is how Present and PresentedImage tell the two apart.
  m_pbuffer = pbuffer.get();
  m_surface = std::move(pbuffer);
  m_surface->Resize(width(), height());
}

// Before a surface exists the answer is the wish from the constructor, so it can change once when
// MakeSurface falls back.
bool CanvasWidget::UsesWindowSurface() const { return m_surface ? m_surface->IsWindowSurface() : m_wantsWindow; }

// Any earlier view is detached first, so a null view just detaches and returns -1. The surface is
// kept and used again by later views.
int CanvasWidget::CreateView(CFBView* view) {
  DetachView();
  if (!view) return -1;
  if (!m_surface) MakeSurface();
  // Set before OnCreate so that calls the view makes back into this window find it attached; a
  // failed creation clears it again.
  m_view = view;
  const int result = view->OnCreate(this);
  if (result != 0) {
    m_view = nullptr;
    return result;
  }
  // The widget may have got its size before the view was there, so the view is told now instead of
  // at the next resize.
  view->OnSize(0, width(), height());
  return 0;
}

void CanvasWidget::DetachView() {
  if (!m_view) return;
  CFBView* view = m_view;
  // Cleared before OnDestroy, so a nested call returns at once and a paint in the meantime finds
  // no view.
  m_view = nullptr;
  view->OnDestroy();
}

QImage CanvasWidget::PresentedImage() const {
  if (!m_pbuffer) return {};
  const SurfaceImage image = m_pbuffer->LatestImage();
  if (image.IsEmpty()) return {};
  QImage copy(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  return copy.copy();  // detach from the vector, which goes away here
}

RECT CanvasWidget::ClientRect() const { return RECT{0, 0, width(), height()}; }

void* CanvasWidget::AcquireDC() { return m_surface ? m_surface->AcquireDC() : nullptr; }

void CanvasWidget::ReleaseDC(void* dc) {
  if (m_surface) m_surface->ReleaseDC(dc);
}

void CanvasWidget::Present() {
  if (!m_surface) return;
  m_surface->Present();
  emit presented();
  // A window surface needs no Qt paint, and a frame drawn inside paintEvent is painted there right
  // after. The thread is compared first, so another thread does not read the plain bool
  // m_painting.
  if (!m_pbuffer || (QThread::currentThread() == thread() && m_painting)) return;
  // A frame drawn outside the widget's paint is painted on the widget's own thread.
  m_framePending.store(true);
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CanvasWidget::Invalidate() {
  // Runs directly on the widget's thread and is queued from any other, since update may only be
  // called on the widget's own thread.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::AutoConnection);
}

RECT CanvasWidget::DesktopWorkArea() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return IViewWindow::DesktopWorkArea();
  const QRect area = screen->availableGeometry();
  // RECT's right and bottom lie one past the area while QRect::right() does not: 1920 pixels from
  // 0 must give 1920, not 1919.
  return RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

POINT CanvasWidget::ClientToScreen(POINT point) const {
  const QPoint global = mapToGlobal(QPoint(int(point.x), int(point.y)));
  return POINT{global.x(), global.y()};
}

ITextFramePainter* CanvasWidget::PictureLabelPainter() {
  if (!UsesWindowSurface()) return nullptr;
  if (!m_glLabels) m_glLabels = std::make_unique<PictureLabels>(*this);
  return m_glLabels.get();
}

QPaintEngine* CanvasWidget::paintEngine() const {
  return UsesWindowSurface() ? nullptr : QWidget::paintEngine();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  // Drawing the channel presents a new frame; without one the last frame (or black) is shown. A frame
  // another thread presented is only painted.
  const bool onlyPaint = m_framePending.exchange(false) && !UsesWindowSurface();
  // The exchange above has taken the flag, so only one paint skips the drawing and the next draws
  // a fresh frame. Several frames presented before that paint share it, and only the latest is
  // shown.
  if (m_view && !onlyPaint) {
    m_painting = true;
    m_view->OnDraw(nullptr);
    m_painting = false;
  }
  if (UsesWindowSurface()) return;
  QPainter painter(this);
  const QImage image = PresentedImage();
  if (image.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // The image may be smaller than the widget, so what it leaves uncovered must be filled too.
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(QPoint(0, 0), image);
  if (!m_view) return;
  PainterLabels labels(painter);
  m_view->PaintOverlay(labels);
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The surface goes first, so that the view's OnSize meets a surface already told the new size.
  if (m_surface) m_surface->Resize(width(), height());
  if (m_view) m_view->OnSize(0, width(), height());
}

bool CanvasWidget::ForwardMouse(QMouseEvent* event) {
  if (!m_input) return false;
  // The result tells the caller whether the input object took the event; on false the QWidget
  // handler runs, which by default lets the event go on to the parent.
  return m_input->MouseEvent(event->type(), event->button(), event->buttons(), event->modifiers(),
                             event->position().toPoint());
}

bool CanvasWidget::ForwardKey(QKeyEvent* event) {
  if (!m_input) return false;
  m_input->SetAutoRepeat(event->isAutoRepeat());
  return m_input->KeyEvent(event->type(), event->key(), event->nativeScanCode(), event->modifiers(), event->text());
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
  if (!ForwardMouse(event)) QWidget::mousePressEvent(event);
}
void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!ForwardMouse(event)) QWidget::mouseReleaseEvent(event);
}
void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!ForwardMouse(event)) QWidget::mouseDoubleClickEvent(event);
}
void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!ForwardMouse(event)) QWidget::mouseMoveEvent(event);
}
void CanvasWidget::wheelEvent(QWheelEvent* event) {
  if (!m_input || !m_input->WheelEvent(event->angleDelta().y(), event->modifiers(), event->position().toPoint()))
    QWidget::wheelEvent(event);
}
void CanvasWidget::keyPressEvent(QKeyEvent* event) {
  if (!ForwardKey(event)) QWidget::keyPressEvent(event);
}
void CanvasWidget::keyReleaseEvent(QKeyEvent* event) {
  if (!ForwardKey(event)) QWidget::keyReleaseEvent(event);
}
void CanvasWidget::inputMethodEvent(QInputMethodEvent* event) {
  if (m_input && m_input->InputMethodEvent(event->preeditString(), event->commitString())) {
    event->accept();
    return;
  }
  QWidget::inputMethodEvent(event);
}
QVariant CanvasWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  // Tells the input method where the caret is, so that it can place its candidate window there.
  // Without a caret Qt's own answer is used.
  if (query == Qt::ImCursorRectangle && m_view && m_view->HasCaret()) {
    const RECT caret = m_view->CaretRect();
    return QRect(caret.left, caret.top, caret.right - caret.left, caret.bottom - caret.top);
  }
  return QWidget::inputMethodQuery(query);
}
// False means no focus move took place, so Qt goes on to deliver Tab as an ordinary key press.
bool CanvasWidget::focusNextPrevChild(bool) { return false; }

void CanvasWidget::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (m_input) m_input->CursorEvent(true);
}

// Walks up from the target, and the nearest widget with a known name decides: an edit field inside
// the object dialog gives 1. A null target, as when focus leaves the application, gives 0.
int CanvasWidget::FocusTargetKind(const QWidget* target) {
  for (const QWidget* w = target; w != nullptr; w = w->parentWidget()) {
    if (w->objectName() == QLatin1String(kObjectDialogName)) return 1;
    if (w->objectName() == QLatin1String(kTemplateBarName)) return 2;
  }
  return 0;
}

void CanvasWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Qt has made the new focus widget current when the old one hears of the change.
  if (m_input) m_input->FocusOutEvent(FocusTargetKind(QApplication::focusWidget()));
}

void CanvasWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (m_input) m_input->FocusInEvent();
}

}  // namespace kesto
