/*
 * Keeps an MDI child frame for each channel view it makes, and draws a channel's current frame in
 * it by rendering off screen and copying the pixels to the window. Create builds a record of
 * frame, sub-window and view; later calls look that record up through Find, which passes over
 * closed views, so a view that has gone gives an empty result. Records stay in the list until the
 * destructor, even after their view has closed. The channel manager's view methods at the end
 * forward to this window set and do nothing, or answer empty, while there is none.
 */
#include "app/ui/ProgramChannelViews.h"

#include <GL/gl.h>

#include <QMdiArea>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/PanePlacement.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/FBFrame.h"
#include "canvas/FBView.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {

// RECT's right and bottom lie one past the last pixel, so they come from left + width;
// QRect::right() would be one less. Left 10 and width 100 give right 110, and ToQRect turns that
// back into width 100.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// An output view follows the channel it is handed (a channel switch hands it round) and closes its
// frame when the channel lets it go. It shows the channel's frame buffer: the channel's current frame
// rendered off screen at its output size, as the channel hands it to a board, drawn to fit the window.
class ChannelViewWindows::OutputView : public CFBView {
public:
  explicit OutputView(CanvasWidget* widget) : m_widget(widget) {}
  void OnDraw(void* dc) override {
    (void)dc;
    if (m_pFrameBuffer == nullptr || m_closed) return;
    CFrameBuffer& channel = *m_pFrameBuffer;
    const int32_t width = channel.GetOutputWidth(), height = channel.GetOutputHeight();
    if (width <= 0 || height <= 0) return;
    // Four bytes per BGRA pixel: 1920 x 1080 takes 8,294,400 bytes. The casts come before the
    // product so that it is not computed in 32 bits.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    CPBufferContext* offscreen = channel.GetNonDisplayContext(true);
    if (offscreen == nullptr || !offscreen->MakeCurrent(true)) return;
    RenderBufferRequest request;
    request.width = width;
    request.height = height;
    request.pixels = pixels.data();
    request.pixelFormat = kPixelFormatBGRA;
    // The play frame is only borrowed for this render. It is put back before the result is looked
    // at, so a failed render leaves the channel's play position unchanged too.
    const int32_t playFrame = channel.GetPlayFrame();
    channel.SetPlayFrame(channel.GetCurrentFrame());
    const bool rendered = channel.RenderToBuffer(request);
    channel.SetPlayFrame(playFrame);
    offscreen->MakeCurrent(false);
    if (!rendered || !MakeCurrent()) return;
    const RECT client = ClientRect();
    // At least one pixel each way: a window shrunk to nothing would otherwise give glOrtho equal
    // bounds, which it rejects.
    const int32_t cw = std::max<int32_t>(1, client.right - client.left), ch = std::max<int32_t>(1, client.bottom - client.top);
    glViewport(0, 0, cw, ch);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Saves the state changed below, the matrix mode included; the pops at the end must mirror
    // these pushes in reverse order.
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT | GL_TRANSFORM_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Pixels drawn by glDrawPixels still pass through texturing, blending and the depth and
    // stencil tests, so these are off to copy the picture unaltered.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, cw, 0, ch, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(0, 0);
    // Each axis is scaled by itself, so the picture fills the window without keeping its aspect:
    // 1920 x 1080 in a 480 x 540 client gives zooms of 0.25 and 0.5.
    glPixelZoom(float(cw) / float(width), float(ch) / float(height));
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelZoom(1.f, 1.f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    CFBView::SwapBuffers();
    MakeContextCurrent(false);
  }
  // A null channel leaves the old title in place and makes OnDraw return early.
  void SetChannel(CFrameBuffer* channel) override {
    m_pFrameBuffer = channel;
    if (channel != nullptr && m_pParentFrame != nullptr) m_pParentFrame->SetWindowText(channel->GetCaption());
  }
  // The flag is set before anything is torn down, so a second call, even one made during the
  // closing, returns at once.
  void Destroy() override {
    if (m_closed) return;
    m_closed = true;
    // The context goes while its window still exists.
    if (m_widget) m_widget->DetachView();
    CloseView();
  }
  bool Closed() const { return m_closed; }
  CanvasWidget* Widget() const { return m_widget.data(); }

private:
  // Turns null by itself when Qt deletes the widget, hence the checks before each use.
  QPointer<CanvasWidget> m_widget;
  bool m_closed = false;
};

// The sub-window is watched, not owned, by this record. Members are destroyed in reverse order, so
// the view goes before the frame it was given as parent.
struct ChannelViewWindows::Window {
  std::unique_ptr<CFBFrame> frame;
  QPointer<ChildFrameWidget> sub;
  std::unique_ptr<OutputView> view;
};

ChannelViewWindows::ChannelViewWindows(QMdiArea* area, CTimelineDoc* document) : m_area(area), m_document(document) {}

// The view's widget and the frame are detached before the sub-window is deleted, as the sub-window
// was built on the frame. A sub-window Qt has already deleted reads as null, and deleting null
// does nothing.
ChannelViewWindows::~ChannelViewWindows() {
  for (const std::unique_ptr<Window>& window : m_windows) {
    if (!window->view->Closed() && window->view->Widget()) window->view->Widget()->DetachView();
    if (window->frame) window->frame->DetachWindow();
    delete window->sub.data();
  }
}

IChannelView* ChannelViewWindows::Create(CFrameBuffer& channel) {
  if (m_area == nullptr) return nullptr;
  auto window = std::make_unique<Window>();
  window->frame = std::make_unique<CFBFrame>();
  FrameCreateParams params;
  const SceneRaster raster = channel.GetRaster();
  // Opens at half the raster, so 1920 x 1080 gives 960 x 540; a channel without a raster gets 360
  // x 243.
  params.cx = raster.width > 0 ? raster.width / 2 : 360;
  params.cy = raster.height > 0 ? raster.height / 2 : 243;
  window->frame->PreCreateWindow(params);
  window->sub = new ChildFrameWidget(window->frame.get());
  window->sub->setObjectName(QString("FBView%1").arg(channel.GetNumber()));
  m_area->addSubWindow(window->sub);
  auto* widget = new CanvasWidget;
  widget->resize(params.cx, params.cy);
  window->sub->SetViewWidget(widget);
  window->sub->resize(params.cx, params.cy);
  window->frame->Create(window->sub);
  window->view = std::make_unique<OutputView>(widget);
  OutputView* view = window->view.get();
  view->SetDocument(m_document);
  view->SetParentFrame(window->frame.get());
  window->frame->SetActiveView(view);
  // Any result but 0 is a failure. The sub-window is deleted by hand, while the view and frame go
  // with the local record, which has not joined the list yet.
  if (widget->CreateView(view) != 0) {
    window->frame->DetachWindow();
    delete window->sub.data();
    return nullptr;
  }
  window->sub->show();
  // The view is laid out alone first: its channel keeps its own raster, which the view then takes.
  view->OnInitialUpdate();
  view->SetChannel(&channel);
  view->ApplyRaster(channel.GetRaster(), false, true);
  m_windows.push_back(std::move(window));
  widget->update();
  return view;
}

// Compares addresses only and never reads through the pointer passed in. A view whose sub-window
// Qt has deleted counts as closed.
ChannelViewWindows::Window* ChannelViewWindows::Find(IChannelView* view) const {
  for (const std::unique_ptr<Window>& window : m_windows)
    if (window->view.get() == view && !window->view->Closed() && window->sub) return window.get();
  return nullptr;
}

RECT ChannelViewWindows::FrameRect(IChannelView* view) const {
  Window* window = Find(view);
  if (window == nullptr || m_area == nullptr) return RECT{};
  // The sub-window's geometry is relative to the area's viewport, so the corner is mapped to the
  // screen while the size stays as it is.
  const QRect frame = window->sub->frameGeometry();
  return ToRect(QRect(m_area->viewport()->mapToGlobal(frame.topLeft()), frame.size()));
}

void ChannelViewWindows::Move(IChannelView* view, const RECT& screen) {
  Window* window = Find(view);
  if (window == nullptr || m_area == nullptr) return;
  const QRect target = ToQRect(screen);
  window->sub->setGeometry(QRect(m_area->viewport()->mapFromGlobal(target.topLeft()), target.size()));
  window->sub->update();
}

RECT ChannelViewWindows::FitToClient(const RECT& screen) const {
  if (m_area == nullptr) return RECT{};
  const QRect client(m_area->viewport()->mapToGlobal(QPoint(0, 0)), m_area->viewport()->size());
  // With the client at 100,100 and 800 x 600 in size, a rectangle from 50,50 to 250,250 is cut to
  // 100,100 to 250,250.
  const QRect fitted = ToQRect(screen).intersected(client);
  return fitted.isEmpty() ? RECT{} : ToRect(fitted);
}

void ChannelViewWindows::Redraw(IChannelView* view) {
  Window* window = Find(view);
  // repaint() draws before it returns, where update() would only queue the drawing.
  if (window != nullptr && window->view->Widget()) window->view->Widget()->repaint();
}

QWidget* ChannelViewWindows::FrameWindow(IChannelView* view) const {
  Window* window = Find(view);
  return window != nullptr ? window->sub.data() : nullptr;
}

std::vector<IChannelView*> ChannelViewWindows::OpenViews() const {
  std::vector<IChannelView*> views;
  for (const std::unique_ptr<Window>& window : m_windows)
    if (!window->view->Closed() && window->sub) views.push_back(window->view.get());
  return views;
}

// ---- the channel manager's side ----

IChannelView* ProgramChannelManagerHost::CreateChannelView(CFrameBuffer& channel) {
  return m_views != nullptr ? m_views->Create(channel) : nullptr;
}

RECT ProgramChannelManagerHost::GetViewFrameRect(IChannelView* view) {
  return m_views != nullptr ? m_views->FrameRect(view) : RECT{};
}

// Only the rectangle is filled in; the other fields of the placement are stored with their
// defaults.
void ProgramChannelManagerHost::PersistPanePlacement(const std::string& name, const RECT& rect) {
  PanePlacement placement;
  placement.rect = rect;
  SavePanePlacement(name, placement);
}

// True means that the section exists, not that a placement was read: if restoring fails, the
// rectangle comes back empty. On false the caller's rectangle is untouched.
bool ProgramChannelManagerHost::ReadPanePlacement(const std::string& name, RECT* rect) {
  if (rect == nullptr || !RegistrySectionExists(name)) return false;
  PanePlacement placement;
  *rect = RestorePanePlacement(name, placement) ? placement.rect : RECT{};
  return true;
}

RECT ProgramChannelManagerHost::FitToMainClient(const RECT& rect) {
  return m_views != nullptr ? m_views->FitToClient(rect) : RECT{};
}

void ProgramChannelManagerHost::MoveViewFrame(IChannelView* view, const RECT& rect) {
  if (m_views != nullptr) m_views->Move(view, rect);
}

void ProgramChannelManagerHost::RedrawView(IChannelView* view) {
  if (m_views != nullptr) m_views->Redraw(view);
}

}  // namespace kesto
