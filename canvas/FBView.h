#pragma once
// The OpenGL base view: the window rendering context and palette of a view, its binding to one output
// channel, the fitting of the view (and its frame) to a channel raster, and the drawing of the channel
// into the window. The output views are plain CFBViews; the canvas view derives from it.
//
// The view is an engine object: the window it lives in (a Qt widget in the program, a fake in tests) is
// an IViewWindow, which also hands out the device context of the window's drawing surface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/WinGLContext.h"
#include "platform/Wgl.h"
#include "platform/WinTypes.h"
#include "playout/ChannelHooks.h"
#include "scene/Primitive.h"

namespace kesto {

class CFrameBuffer;
class CSceneGraph;
class CTimelineDoc;
class CFBFrame;
class ITextFramePainter;

// The video format of the main frame's preferences.
struct VideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  double pixelAspect = 1.0;
  float frameRate = 29.97f;
};

// What the canvas classes need of the application shell: the main frame's preferences, status bar,
// saved bar layouts and menu texts, and the application's time display. The application implements it.
class ICanvasMainFrame {
public:
  virtual ~ICanvasMainFrame() = default;
  virtual bool GetFullSceneAntialias() const { return false; }  // "FULL SCENE ANTIALIAS"
  virtual bool GetLockCanvas() const { return false; }          // "LOCK CANVAS"
  virtual VideoFormat GetVideoFormat() const = 0;
  virtual void SetStatusText(const std::string& text) { (void)text; }
  // Whether toolbars may dock (the toolbar settings of the main frame).
  virtual bool EnableBarDocking() const { return true; }
  // Whether a saved bar layout of that name exists.
  virtual bool LoadBarDockState(const std::string& name) {
    (void)name;
    return false;
  }
  // The status text of a plug-in or macro menu command (empty: not one of the frame's).
  virtual std::string GetMessageString(UINT id) const {
    (void)id;
    return {};
  }
  // The application's time display forgets a frame.
  virtual void UnregisterTimeWindow(const void* frame) { (void)frame; }
};

namespace canvas {
// The application's main window when it is the main frame (not owned; none in most tests). Views copy
// it into the process-wide main-frame pointer when they are created.
void SetApplicationMainWindow(ICanvasMainFrame* frame);
ICanvasMainFrame* ApplicationMainWindow();
// The process-wide main-frame pointer the canvas code reads.
ICanvasMainFrame* MainFrame();
void SetMainFrame(ICanvasMainFrame* frame);
}  // namespace canvas

// The window a view is shown in.
class IViewWindow {
public:
  virtual ~IViewWindow() = default;
  // False once the window has been destroyed.
  virtual bool Exists() const = 0;
  virtual RECT ClientRect() const = 0;
  // The device context of the window's drawing surface, and its release.
  virtual void* AcquireDC() = 0;
  virtual void ReleaseDC(void* dc) = 0;
  // Presents what was drawn (after the context swapped its buffers; the context is current).
  virtual void Present() {}
  virtual void Invalidate() {}
  // The work area of the desktop the window is on, in screen pixels.
  virtual RECT DesktopWorkArea() const { return {0, 0, 1920, 1040}; }
  // A client point in screen pixels (a window that is not on a screen leaves it as it is).
  virtual POINT ClientToScreen(POINT point) const { return point; }
  // The view is being destroyed: the window forgets it.
  virtual void ViewGone() {}
  // The view's own scroll bar (horizontal or vertical) has this range and position: the window shows it.
  virtual void ShowScrollPosition(bool vertical, int32_t min, int32_t max, int32_t pos) {
    (void)vertical, (void)min, (void)max, (void)pos;
  }
  // What writes the text-window labels into the picture while it is drawn (the view's context current),
  // for a surface that nothing paints over once it is shown; none where the labels are painted over the
  // shown picture.
  virtual ITextFramePainter* PictureLabelPainter() { return nullptr; }
};

// A window that shows a copy of the view under its own title (the canvas's preview clone).
class ITitledWindow {
public:
  virtual ~ITitledWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
};

// One entry of a logical palette.
struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// The logical palette of a palette-based pixel format (empty for true-colour formats).
struct CPalette {
  uint16_t version = 0;
  std::vector<PaletteEntry> entries;
  bool selected = false;
  int realized = 0;  // entries realized into the device context
  bool IsEmpty() const { return entries.empty(); }
};

// The palette a pixel format needs: 2^(colour bits) entries, each channel spread over 0 to 255; empty
// when the format needs none.
CPalette BuildLogicalPalette(const PIXELFORMATDESCRIPTOR& pfd);

// The default raster's pixel aspect as a fraction: rounded to 5 decimals, then n / 10^k with the
// smallest k for which aspect x 10^k has a fractional part below 0.00001.
void AspectToDecimalFraction(double aspect, int32_t* numerator, int32_t* denominator);

// The window context of a view, which also keeps the size it draws at (the view size) and the rate of
// the raster applied.
class CViewGLContext : public CWinGLContext {
public:
  using CWinGLContext::CWinGLContext;
  // The raster the context draws (square pixels).
  void SetRaster(const ::VideoResolution& raster) { m_raster = raster; }
  void SetDrawingSize(int32_t width, int32_t height, float frameRate);
  SIZE DrawingSize() const { return m_drawingSize; }
  float DrawingRate() const { return m_drawingRate; }

private:
  SIZE m_drawingSize{0, 0};
  float m_drawingRate = 29.97f;
};

class CFBView : public IChannelView, public IContextView {
public:
  // The full-redraw flag of DrawChannel.
  static constexpr int kFullRedraw = 8;
  // Window styles PreCreateWindow adds.
  static constexpr DWORD kClipSiblings = 0x04000000;
  static constexpr DWORD kClipChildren = 0x02000000;
  static constexpr DWORD kExtraStyleBits = 0x1020;

  CFBView();
  ~CFBView() override;
  CFBView(const CFBView&) = delete;
  CFBView& operator=(const CFBView&) = delete;

  // ---- the virtual operations of the view ----
  virtual CTimelineDoc* GetDocument() const { return m_pDocument; }
  virtual SceneRaster GetDefaultRaster();
  // The default raster without a main frame: empty, square pixels, 29.97 frames a second.
  static SceneRaster EmptyDefaultRaster();
  virtual bool ApplyRaster(const SceneRaster& raster, bool redraw, bool fit);
  virtual bool ResetRaster(bool useDefault);
  virtual float GetViewPositionX() const { return 0.0f; }
  virtual float GetViewPositionY() const { return 0.0f; }
  virtual float GetViewPositionZ() const { return 0.0f; }
  // Drawn by the channel over its scene, on the thread that draws the channel.
  void DrawOverlay(const RECT& area) override { (void)area; }
  // Painted by the view's window over the picture it shows, on the user-interface thread.
  virtual void PaintOverlay(ITextFramePainter& painter) { (void)painter; }
  virtual void CloseView();
  virtual int Relayout(int a, int b);

  // ---- window life ----
  // The window creation style with the view's bits added.
  static DWORD PreCreateWindow(DWORD style);
  // WM_CREATE: makes the window context in `window` (not owned, outlives the view or is detached by
  // OnDestroy); 0 on success, -1 when the view cannot draw.
  virtual int OnCreate(IViewWindow* window);
  virtual void OnInitialUpdate();
  virtual void OnDraw(void* dc);
  virtual void OnSize(UINT type, int cx, int cy);
  // WM_WINDOWPOSCHANGING with the new size.
  virtual void OnWindowPosChanging(int cx, int cy);
  // WM_QUERYNEWPALETTE: the number of realized entries, or -1 for the default handling.
  virtual int OnQueryNewPalette();
  // WM_PALETTECHANGED: true when handled, false for the default handling.
  virtual bool OnPaletteChanged(const void* changedBy);
  // The window goes away: the context is deleted while the window still exists.
  virtual void OnDestroy();

  // ---- channel ----
  void AttachChannel(CFrameBuffer* channel);
  bool DrawChannel(void* dc, int flags);
  CFrameBuffer* GetFrameBuffer() const { return m_pFrameBuffer; }

  // ---- what the view is set up with ----
  void SetDocument(CTimelineDoc* document) { m_pDocument = document; }
  void SetParentFrame(CFBFrame* frame) { m_pParentFrame = frame; }
  CFBFrame* GetParentFrame() const { return m_pParentFrame; }
  void SetPreviewClone(ITitledWindow* clone) { m_pPreviewClone = clone; }
  ITitledWindow* GetPreviewClone() const { return m_pPreviewClone; }
  IViewWindow* GetWindow() const { return m_pWindow; }

  // The window context; the base view owns it for the view's whole life.
  CViewGLContext* GetWindowContext() const { return m_pContext.get(); }
  void* GetDC() const { return m_hDC; }
  const CPalette& GetPalette() const { return m_Palette; }
  float GetScale() const { return m_Scale; }
  double GetAspect() const { return m_Aspect; }
  // The view size of the last raster applied.
  SIZE GetViewSize() const { return m_viewSize; }
  // The window's text caret (the input method puts its candidate window there): made with a size, then
  // moved; none until made.
  void CreateCaret(int32_t width, int32_t height) {
    m_caret = RECT{0, 0, width, height};
    m_hasCaret = true;
  }
  void SetCaretPos(int32_t x, int32_t y) {
    m_caret = RECT{x, y, x + (m_caret.right - m_caret.left), y + (m_caret.bottom - m_caret.top)};
  }
  bool HasCaret() const { return m_hasCaret; }
  RECT CaretRect() const { return m_caret; }

  // Makes the view's context current when it is not; false when it cannot (nothing more is done then).
  bool MakeCurrent();
  // Releases the context when MakeCurrent made it current.
  void ReleaseCurrent(bool wasCurrent);

  // ---- IChannelView ----
  bool IsCanvasView() const override { return false; }
  CGLContext* GetContext() override;
  bool MakeContextCurrent(bool current) override;
  RECT ClientRect() const override;
  IContextView* ContextView() override { return this; }
  void SetChannel(CFrameBuffer* channel) override { (void)channel; }
  void Invalidate() override;
  bool HasFrameWindow() const override { return m_pParentFrame != nullptr; }
  void SetFrameWindowText(const std::string& text) override;
  bool SwapBuffers() override;
  void Destroy() override { CloseView(); }

  // ---- IContextView ----
  bool WindowExists() const override;
  void* AcquireDC() override;
  void ReleaseDC(void* dc) override;
  CGLContext* WindowContext() override { return GetContext(); }
  // The canvas draws into the window rectangle of its channel's current viewport.
  bool ChannelViewportRect(RECT* out) const override;

protected:
  // The scene graph hooks of the channel's scene (the scene core has none of its own yet).
  // The viewport of the window changed.
  virtual void SceneViewportChanged(CSceneGraph* graph) { (void)graph; }
  // Whether the scene graph's layout depends on the channel raster.
  virtual bool SceneDependsOnRaster(CSceneGraph* graph) { return graph != nullptr; }
  // The scene graph adapts to a new raster.
  virtual void SceneAdaptToRaster(CSceneGraph* graph, const SceneRaster& raster) {
    (void)graph;
    (void)raster;
  }
  // Makes the window context (a fake may fail on purpose).
  virtual std::unique_ptr<CViewGLContext> CreateWindowContext(bool antialias);

  CFrameBuffer* m_pFrameBuffer = nullptr;
  std::unique_ptr<CViewGLContext> m_pContext;
  std::unique_ptr<CViewGLContext> m_pContext2;  // never made here
  void* m_hDC = nullptr;
  CPalette m_Palette;
  ITitledWindow* m_pPreviewClone = nullptr;
  float m_Scale = 1.0f;
  double m_Aspect = 1.0;

  CTimelineDoc* m_pDocument = nullptr;
  CFBFrame* m_pParentFrame = nullptr;
  IViewWindow* m_pWindow = nullptr;
  SIZE m_viewSize{0, 0};
  RECT m_caret{0, 0, 0, 0};
  bool m_hasCaret = false;

private:
  void RealizePalette();
};

}  // namespace kesto
