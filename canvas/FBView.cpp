/*
 * Gives a view its window rendering context and keeps the channel raster, the size of the view and
 * its frame, and the raster of the context in step. OnCreate comes first and builds the context;
 * afterwards a raster flows from Relayout through ResetRaster to ApplyRaster, which fits it,
 * resizes the frame, feeds the context and asks for a repaint. Painting goes the other way: OnDraw
 * hands the work to the bound channel. Steps that borrow the context briefly note whether it was
 * already current and give that note to ReleaseCurrent, so an outer user keeps it.
 */
#include "canvas/FBView.h"

#include <atomic>
#include <cmath>

#include "canvas/CanvasLayout.h"
#include "canvas/FBFrame.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "playout/FrameBuffer.h"
#include "playout/ViewRegion.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {

namespace {

// The application sets this pointer; the canvas code reads g_mainFrame. Each CFBView constructor
// copies the first into the second, so a later change here reaches MainFrame() only with the next
// view or an explicit SetMainFrame.
std::atomic<ICanvasMainFrame*> g_mainWindow{nullptr};
std::atomic<ICanvasMainFrame*> g_mainFrame{nullptr};

// The work area assumed for a view without a window.
constexpr RECT kDefaultWorkArea{0, 0, 1920, 1040};

CGL* WindowDevice() { return GL(kWindowDevice); }

double RoundToDecimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;  // std::round rounds half away from zero
}

VideoResolution ToResolution(const SceneRaster& raster) {
  VideoResolution resolution;
  resolution.width = raster.width;
  resolution.height = raster.height;
  resolution.parNumerator = raster.aspectNum;
  resolution.parDenominator = raster.aspectDen;
  resolution.originX = raster.word1;
  resolution.originY = raster.word2;
  resolution.frameRate = raster.frameRate;
  return resolution;
}

}  // namespace

namespace canvas {
void SetApplicationMainWindow(ICanvasMainFrame* frame) { g_mainWindow.store(frame); }
ICanvasMainFrame* ApplicationMainWindow() { return g_mainWindow.load(); }
ICanvasMainFrame* MainFrame() { return g_mainFrame.load(); }
void SetMainFrame(ICanvasMainFrame* frame) { g_mainFrame.store(frame); }
}  // namespace canvas

void CViewGLContext::SetDrawingSize(int32_t width, int32_t height, float frameRate) {
  m_drawingSize = SIZE{width, height};
  m_drawingRate = frameRate;
}

// A palette index is itself a packed colour: the format's shifts and bit counts cut it into red,
// green and blue fields, and each field is stretched to 0 to 255.
CPalette BuildLogicalPalette(const PIXELFORMATDESCRIPTOR& pfd) {
  CPalette palette;
  if (!(pfd.dwFlags & PFD_NEED_PALETTE)) return palette;
  // Palette formats have at most 8 colour bits; anything wider is not a palette format.
  if (pfd.cColorBits == 0 || pfd.cColorBits > 8) return palette;
  palette.version = 0x300;
  const int count = 1 << pfd.cColorBits;
  auto component = [](int index, int shift, int bits) -> uint8_t {
    // A channel without bits would have a zero mask and divide by zero below.
    if (bits <= 0) return 0;
    const int mask = (1 << bits) - 1;
    // Multiplying before dividing keeps the ends exact: 0 stays 0 and the largest field value
    // gives 255. With 3 bits, a field of 5 gives 5 * 255 / 7 = 182.
    return uint8_t(((index >> shift) & mask) * 255 / mask);
  };
  palette.entries.resize(size_t(count));
  for (int i = 0; i < count; ++i) {
    PaletteEntry& entry = palette.entries[size_t(i)];
    entry.red = component(i, pfd.cRedShift, pfd.cRedBits);
    entry.green = component(i, pfd.cGreenShift, pfd.cGreenBits);
    entry.blue = component(i, pfd.cBlueShift, pfd.cBlueBits);
    entry.flags = 0;
  }
  return palette;
}

// The fraction is not reduced: 1.0 gives 1/1, 0.9 gives 9/10 and 1.5 gives 15/10. The denominator
// is at least 1, so callers can divide by it.
void AspectToDecimalFraction(double aspect, int32_t* numerator, int32_t* denominator) {
  // Five decimals at most: the rounding leaves nothing further, and the cap keeps n in 32 bits when a
  // product lands just below an integer.
  constexpr int kMaxDecimals = 5;
  double value = RoundToDecimals(aspect, kMaxDecimals);
  int32_t power = 1;
  for (int k = 0; k < kMaxDecimals; ++k) {
    // A product just under an integer has a fractional part near 1 and does not stop the loop;
    // llround below then settles it on the nearest integer.
    if (value - std::floor(value) < 0.00001) break;
    value *= 10.0;
    power *= 10;
  }
  *numerator = int32_t(std::llround(value));
  *denominator = power;
}

CFBView::CFBView() { canvas::SetMainFrame(canvas::ApplicationMainWindow()); }

CFBView::~CFBView() {
  // Detaches only when the channel still shows this view, since another view may have been
  // attached to it in the meantime.
  if (m_pFrameBuffer && m_pFrameBuffer->GetView() == this) m_pFrameBuffer->AttachView(nullptr);
  m_pFrameBuffer = nullptr;
  m_pContext.reset();
  m_pContext2.reset();
  m_Palette = CPalette{};
  // OnDestroy clears m_pWindow, so a window that went away first is not called back here.
  if (m_pWindow) m_pWindow->ViewGone();
}

// ---- window life ----

DWORD CFBView::PreCreateWindow(DWORD style) { return style | kClipSiblings | kClipChildren | kExtraStyleBits; }

std::unique_ptr<CViewGLContext> CFBView::CreateWindowContext(bool antialias) {
  VideoResolution raster;
  const RECT client = ClientRect();
  // An empty client area, or no window at all, still yields a raster of 1 x 1.
  raster.width = std::max<int32_t>(1, client.right - client.left);
  raster.height = std::max<int32_t>(1, client.bottom - client.top);
  // The context picks a multisample format itself whenever the discovery found one.
  return std::make_unique<CViewGLContext>(raster, this, nullptr, antialias ? 1 : 0);
}

int CFBView::OnCreate(IViewWindow* window) {
  // Stored before anything else, because WindowExists and the ClientRect call in
  // CreateWindowContext read it.
  m_pWindow = window;
  if (!WindowExists()) return -1;
  // Has to come before the antialias choice, which reads the extension record the discovery fills.
  if (!GLDiscoveryHasRun()) RunGLDiscovery();
  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  const bool antialias = GLExtensions().multisample && mainFrame && mainFrame->GetFullSceneAntialias();
  try {
    m_pContext = CreateWindowContext(antialias);
  } catch (...) {
    // An exception counts as a view that cannot draw: the empty pointer leads to the -1 below, and
    // nothing is thrown out of window creation.
    m_pContext.reset();
  }
  if (!m_pContext || !m_pContext->IsValid(0)) {
    m_pContext.reset();
    return -1;
  }
  kesto::gl::WriteLog(GLStartupLogLine(), "SplashScreen", 1);
  const bool wasCurrent = m_pContext->IsCurrent();
  if (!m_pContext->MakeCurrent(true)) {
    m_pContext.reset();
    return -1;
  }
  m_hDC = m_pContext->GetDeviceHandle();
  m_Palette = BuildLogicalPalette(m_pContext->Descriptor());
  RealizePalette();
  ReleaseCurrent(wasCurrent);
  return 0;
}

void CFBView::OnInitialUpdate() {
  // Layout goes first because it may resize the parent frame; the client rectangle for the
  // viewport is read afterwards.
  Relayout(0, 0);
  const bool wasCurrent = m_pContext && m_pContext->IsCurrent();
  if (!MakeCurrent()) return;
  const RECT client = ClientRect();
  WindowDevice()->Viewport(0, 0, client.right - client.left, client.bottom - client.top);
  ReleaseCurrent(wasCurrent);
}

void CFBView::OnDraw(void* dc) {
  if (m_pFrameBuffer) DrawChannel(dc, kFullRedraw);
}

void CFBView::OnSize(UINT, int cx, int cy) {
  // A minimised window reports a zero size; the viewport then keeps its last value. Without a
  // context there is nothing to adjust.
  if (cx == 0 || cy == 0 || !m_pContext) return;
  const bool wasCurrent = m_pContext->IsCurrent();
  if (!MakeCurrent()) return;
  WindowDevice()->Viewport(0, 0, cx, cy);
  ReleaseCurrent(wasCurrent);
  if (!m_pFrameBuffer) return;
  // Runs after the context was given back, so an override of the hook cannot count on it being
  // current.
  if (CSceneGraph* graph = m_pFrameBuffer->GetSceneGraph()) SceneViewportChanged(graph);
}

void CFBView::OnWindowPosChanging(int cx, int cy) {
  if (cx == 0 || cy == 0 || !m_pContext) return;
  // The context stays current after this call, unlike in OnSize, which restores the earlier state.
  MakeCurrent();
}

void CFBView::RealizePalette() {
  if (m_Palette.IsEmpty()) return;
  // The GL surfaces are true colour: selecting and realizing the palette only records it.
  m_Palette.selected = true;
  m_Palette.realized = int(m_Palette.entries.size());
}

int CFBView::OnQueryNewPalette() {
  if (m_Palette.IsEmpty()) return -1;
  RealizePalette();
  Invalidate();
  return m_Palette.realized;
}

bool CFBView::OnPaletteChanged(const void* changedBy) {
  // Windows also sends the palette-changed message to the window that caused it; answering one's
  // own change would realize the palette again and start a loop.
  if (m_Palette.IsEmpty() || changedBy == this) return false;
  RealizePalette();
  return true;
}

void CFBView::OnDestroy() {
  // The context was built with this view as its IContextView, so it goes while m_pWindow can still
  // answer its calls. From here on ClientRect is empty and WindowExists is false.
  m_pContext.reset();
  m_hDC = nullptr;
  m_pWindow = nullptr;
}

// ---- channel ----

void CFBView::AttachChannel(CFrameBuffer* channel) {
  if (channel == m_pFrameBuffer) return;
  // The channel left behind must not keep a view that may go away without it.
  if (m_pFrameBuffer && m_pFrameBuffer->GetView() == this) m_pFrameBuffer->AttachView(nullptr);
  // A null channel only unbinds the view; the frame and the preview clone keep their last title.
  if (channel) {
    channel->AttachView(this);
    const std::string caption = channel->GetCaption();
    if (m_pParentFrame) m_pParentFrame->SetWindowText(caption);
    if (m_pPreviewClone) m_pPreviewClone->SetTitle(caption);
  }
  m_pFrameBuffer = channel;
}

bool CFBView::DrawChannel(void* dc, int flags) {
  if (!m_pFrameBuffer) return false;
  return m_pFrameBuffer->DrawToWindow(flags, dc);
}

void CFBView::CloseView() {
  if (m_pFrameBuffer && m_pFrameBuffer->GetView() == this) m_pFrameBuffer->AttachView(nullptr);
  m_pFrameBuffer = nullptr;
  // The last statement on purpose: nothing here touches the view afterwards, should the frame take
  // the view down with it.
  if (m_pParentFrame) m_pParentFrame->DestroyWindow();
}

// ---- rasters ----

SceneRaster CFBView::EmptyDefaultRaster() {
  SceneRaster raster;
  raster.width = 0;
  raster.height = 0;
  raster.aspectNum = 1;
  raster.aspectDen = 1;
  raster.frameRate = 29.97f;
  return raster;
}

SceneRaster CFBView::GetDefaultRaster() {
  SceneRaster raster = EmptyDefaultRaster();
  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  if (!mainFrame) return raster;
  const VideoFormat format = mainFrame->GetVideoFormat();
  // The default view is a third of the video format in each direction, in whole pixels: 1920 x
  // 1080 gives 640 x 360.
  raster.width = format.width / 3;
  raster.height = format.height / 3;
  raster.frameRate = format.frameRate;
  AspectToDecimalFraction(format.pixelAspect, &raster.aspectNum, &raster.aspectDen);
  return raster;
}

// Scale, view size, aspect and context are updated in every case. With `fit` the parent frame is
// resized too, and only `fit` together with `redraw` passes the raster on to the channel and its
// scene.
bool CFBView::ApplyRaster(const SceneRaster& raster, bool redraw, bool fit) {
  const RECT work = m_pWindow ? m_pWindow->DesktopWorkArea() : kDefaultWorkArea;
  const canvas::FittedView fitted =
      canvas::FitRaster(raster, work.right - work.left, work.bottom - work.top, fit);
  m_Scale = fitted.scale;
  // ceil(size / scale), computed exactly in integers by the fit.
  m_viewSize = SIZE{fitted.viewWidth, fitted.viewHeight};
  m_Aspect = raster.aspectDen != 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;

  if (fit && m_pParentFrame) m_pParentFrame->ResizeClient(m_viewSize.cx, m_viewSize.cy, redraw);

  if (m_pContext) {
    // The context draws square pixels: the width is replaced by the fit's square-pixel width, the
    // height stays, and the aspect becomes 1/1 to match.
    SceneRaster square = raster;
    square.width = fitted.squareWidth;
    square.aspectNum = 1;
    square.aspectDen = 1;
    // This only stores the raster and needs no current context. The drawing size below changes
    // only when the context can be made current.
    m_pContext->SetRaster(ToResolution(square));
    const bool wasCurrent = m_pContext->IsCurrent();
    if (MakeCurrent()) {
      m_pContext->SetDrawingSize(m_viewSize.cx, m_viewSize.cy, raster.frameRate);
      ReleaseCurrent(wasCurrent);
    }
  }

  if (redraw && fit && m_pFrameBuffer) {
    CSceneGraph* graph = m_pFrameBuffer->GetSceneGraph();
    // The graph may be null here; the base hook answers false for null, and an override must cope
    // with it as well.
    if (SceneDependsOnRaster(graph)) {
      // The channel takes the raster before the scene adapts, so the hook already finds the new
      // one there.
      m_pFrameBuffer->SetRaster(raster);
      SceneAdaptToRaster(graph, raster);
    }
  }
  Invalidate();
  return true;
}

bool CFBView::ResetRaster(bool useDefault) {
  SceneRaster raster;
  raster.width = 1;
  raster.height = 1;
  raster.aspectNum = 1;
  raster.aspectDen = 1;
  raster.frameRate = 29.97f;
  // Without the default, the view is laid out for a raster of 1 x 1 at 29.97 frames a second.
  if (useDefault) raster = GetDefaultRaster();
  const bool applied = ApplyRaster(raster, true, true);
  if (!m_pFrameBuffer) return applied;
  // Set here as well because ApplyRaster reaches the channel only when its scene depends on the
  // raster.
  m_pFrameBuffer->SetRaster(raster);
  return true;  // the channel always takes a raster
}

int CFBView::Relayout(int, int) {
  // Both arguments are ignored, and before OnCreate has made a context nothing is laid out.
  if (m_pContext) ResetRaster(true);
  return 1;
}

// ---- context ----

bool CFBView::MakeCurrent() {
  if (!m_pContext) return false;
  if (m_pContext->IsCurrent()) return true;
  const bool made = m_pContext->MakeCurrent(true);
  // Done after a failed switch too, so the thread does not go on with a remembered context that
  // may no longer hold.
  kesto::render::ForgetThreadContext();
  return made;
}

void CFBView::ReleaseCurrent(bool wasCurrent) {
  // Passing false releases the context even when an outer caller had made it current, so the flag
  // must be read before MakeCurrent.
  if (wasCurrent || !m_pContext) return;
  m_pContext->MakeCurrent(false);
  kesto::render::ForgetThreadContext();
}

CGLContext* CFBView::GetContext() { return m_pContext.get(); }

bool CFBView::MakeContextCurrent(bool current) {
  if (!m_pContext) return false;
  // Unlike MakeCurrent there is no shortcut for a context that is already current; the call goes
  // to the context each time.
  const bool done = m_pContext->MakeCurrent(current);
  kesto::render::ForgetThreadContext();
  return done;
}

RECT CFBView::ClientRect() const { return m_pWindow ? m_pWindow->ClientRect() : RECT{0, 0, 0, 0}; }

void CFBView::Invalidate() {
  if (m_pWindow) m_pWindow->Invalidate();
}

void CFBView::SetFrameWindowText(const std::string& text) {
  if (m_pParentFrame) m_pParentFrame->SetWindowText(text);
}

bool CFBView::SwapBuffers() {
  // The window presents only after a successful swap, while the context is still current.
  if (!m_pContext || !m_pContext->SwapBuffers()) return false;
  if (m_pWindow) m_pWindow->Present();
  return true;
}

bool CFBView::WindowExists() const { return m_pWindow && m_pWindow->Exists(); }

bool CFBView::ChannelViewportRect(RECT* out) const {
  // A plain CFBView answers false here because IsCanvasView does; `out` is written only on
  // success.
  if (!out || !m_pFrameBuffer || !IsCanvasView()) return false;
  const RECT client = ClientRect();
  const RECT rect = m_pFrameBuffer->GetCurrentViewport().ToWindowRect(client.bottom - client.top);
  if (rect.right <= rect.left || rect.bottom == rect.top) return false;  // a region not laid out yet
  *out = rect;
  return true;
}

void* CFBView::AcquireDC() { return WindowExists() ? m_pWindow->AcquireDC() : nullptr; }

void CFBView::ReleaseDC(void* dc) {
  // Asks only for a recorded window, not a living one, so a device context can still be handed
  // back after Exists has turned false.
  if (m_pWindow) m_pWindow->ReleaseDC(dc);
}

}  // namespace kesto
