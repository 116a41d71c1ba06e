/*
 * Creates an OpenGL context on a view window's DC or on one supplied by the caller, and maps
 * raster coordinates to the area being drawn in. The constructor sets a pixel format, creates the
 * context and joins it to a process-wide sharing root, which is forgotten when the context count
 * returns to zero. Drawing calls ask Alive first, because the window can vanish before its context
 * does. The viewport methods take their factors from Scale, which compares GetDrawRect with the
 * raster, and differ in how they round.
 */
#include "gl_resources/contexts/WinGLContext.h"

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/GL.h"

namespace {

constexpr GLenum kMultisampleFilterHint = 0x8534;  // GL_MULTISAMPLE_FILTER_HINT_NV
constexpr GLenum kMultisample = 0x809D;            // GL_MULTISAMPLE_ARB
constexpr GLenum kMaxTextureUnits = 0x84E2;        // GL_MAX_TEXTURE_UNITS_ARB

std::atomic<int> g_windowContexts{0};
std::mutex g_rootMutex;
void* g_sharingRoot = nullptr;

long RoundToLong(double value) { return std::lround(value); }
// Scales up, rounds and scales back: 50.12346 to 4 decimals goes through 501235 to 50.1235.
double RoundToDecimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

CGL* Device() { return GL(kWindowDevice); }

}  // namespace

int CWinGLContext::WindowContextCount() { return g_windowContexts.load(); }

void* CWinGLContext::SharingRoot() {
  std::lock_guard lock(g_rootMutex);
  return g_sharingRoot;
}

CWinGLContext::CWinGLContext(const VideoResolution& raster, IContextView* view, void* dc, int)
    : CGLContext(raster), m_view(view) {
  if (dc) {
    m_dc = dc;
  } else if (m_view && m_view->WindowExists()) {
    m_dc = m_view->AcquireDC();
    m_ownsDc = m_dc != nullptr;
  }
  if (!m_dc) return;
  // The format must be set before CreateContext, since WGL creates a context for the DC's pixel
  // format. A window DC tries multisampling first and falls back to a plain format. The virtual
  // setters called here run as this class defines them, whatever a derived class overrides.
  const bool formatSet = m_ownsDc ? (ChooseMultisamplePixelFormat() || SetDefaultPixelFormat())
                                  : SetBitmapPixelFormat();
  if (!formatSet) return;

  m_handle = Device()->CreateContext(1, &m_dc);
  if (!m_handle) return;
  // Records that this object raised the count, so the destructor of a context that was never
  // created does not lower it.
  m_counted = true;
  ++g_windowContexts;
  {
    std::lock_guard lock(g_rootMutex);
    // The first context becomes the root. Later ones are shared with it straight after creation,
    // while they hold no display lists of their own, as wglShareLists demands of the context that
    // joins.
    if (!g_sharingRoot)
      g_sharingRoot = m_handle;
    else
      Device()->ShareLists(g_sharingRoot, m_handle);
  }
  if (GLExtensions().multisampleFilterHint) glHint(kMultisampleFilterHint, GL_FASTEST);
  glEnable(kMultisample);
}

// The context is deselected and deleted before its DC goes back. The DC is released only if it was
// acquired here and the window still exists.
CWinGLContext::~CWinGLContext() {
  if (m_handle) {
    Device()->MakeCurrent(nullptr, nullptr);
    Device()->DeleteContext(m_handle);
  }
  if (m_ownsDc && Alive()) m_view->ReleaseDC(m_dc);
  if (!m_counted) return;
  std::lock_guard lock(g_rootMutex);
  if (--g_windowContexts == 0) g_sharingRoot = nullptr;
}

// Clearing m_view makes the loss permanent: an owned DC counts as dead from then on, along with
// its window.
bool CWinGLContext::Alive() {
  if (m_view && !m_view->WindowExists()) m_view = nullptr;
  return m_view != nullptr || (!m_ownsDc && m_dc != nullptr);
}

// Gives false before touching the DC when the extension is absent or no format matches, which
// leaves SetDefaultPixelFormat free to try. Windows lets a window's pixel format be set just once.
bool CWinGLContext::ChooseMultisamplePixelFormat() {
  auto choose = GLExtensions().Get<kesto::PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
  if (!choose || !m_dc) return false;
  // Name and value pairs ended by a 0. The bit and sample counts are minimums, so m_pfd is filled
  // from the format actually chosen.
  const int attributes[] = {kesto::WGL_DRAW_TO_WINDOW_ARB, 1, kesto::WGL_SUPPORT_OPENGL_ARB, 1,
                            kesto::WGL_DOUBLE_BUFFER_ARB, 1, kesto::WGL_PIXEL_TYPE_ARB, kesto::WGL_TYPE_RGBA_ARB,
                            kesto::WGL_COLOR_BITS_ARB, 24, kesto::WGL_ALPHA_BITS_ARB, 8,
                            kesto::WGL_DEPTH_BITS_ARB, 16, kesto::WGL_STENCIL_BITS_ARB, 8,
                            kesto::WGL_SAMPLE_BUFFERS_ARB, 1, kesto::WGL_SAMPLES_ARB, 4,
                            kesto::WGL_ACCELERATION_ARB, kesto::WGL_FULL_ACCELERATION_ARB, 0};
  int format = 0;
  UINT count = 0;
  if (!choose(m_dc, attributes, nullptr, 1, &format, &count) || count == 0) return false;
  if (!kesto::SetPixelFormat(m_dc, format, nullptr)) return false;
  if (!kesto::DescribePixelFormat(m_dc, format, sizeof m_pfd, &m_pfd)) return false;
  m_pixelFormat = format;
  m_multisample = true;
  return true;
}

bool CWinGLContext::SetDefaultPixelFormat() {
  kesto::PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = kesto::PFD_DRAW_TO_WINDOW | kesto::PFD_SUPPORT_OPENGL | kesto::PFD_DOUBLEBUFFER;
  pfd.iPixelType = kesto::PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 32;
  pfd.cStencilBits = 8;
  m_multisample = false;
  const int format = kesto::ChoosePixelFormat(m_dc, &pfd);
  if (format <= 0 || !kesto::SetPixelFormat(m_dc, format, &pfd)) return false;
  if (!kesto::DescribePixelFormat(m_dc, format, sizeof m_pfd, &m_pfd)) return false;
  m_pixelFormat = format;
  return true;
}

// Asks for no double buffering, so drawing goes to the bitmap without a swap. The description read
// after the format is set is the one HasAlpha relies on.
bool CWinGLContext::SetBitmapPixelFormat() {
  kesto::PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = kesto::PFD_SUPPORT_OPENGL | kesto::PFD_DRAW_TO_BITMAP;
  pfd.iPixelType = kesto::PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cRedBits = pfd.cGreenBits = pfd.cBlueBits = pfd.cAlphaBits = 8;
  const int format = kesto::ChoosePixelFormat(m_dc, &pfd);
  if (format <= 0 || !kesto::DescribePixelFormat(m_dc, format, sizeof m_pfd, &m_pfd)) return false;
  if (!kesto::SetPixelFormat(m_dc, format, &m_pfd)) return false;
  if (!kesto::DescribePixelFormat(m_dc, format, sizeof m_pfd, &m_pfd)) return false;
  m_pixelFormat = format;
  return true;
}

bool CWinGLContext::MakeCurrent(bool make) {
  if (!Alive()) return false;
  if (!Device()->MakeCurrent(make ? m_handle : nullptr, make ? m_dc : nullptr)) return false;
  // The limit can be queried only while a context is current, so the first successful switch
  // caches it; -1 means not asked yet.
  if (make && m_maxTextureUnits == -1) {
    GLint units = 0;
    Device()->GetIntegerv(kMaxTextureUnits, &units);
    m_maxTextureUnits = units;
  }
  return true;
}

// When the limit is not cached, this context is made current briefly to fetch it. No context is
// current afterwards, so a caller using another one must select it again. A limit that stays
// unknown is returned as 0.
int CWinGLContext::GetMaxTextureUnits() {
  if (m_maxTextureUnits == -1) {
    const bool wasCurrent = IsCurrent();
    if (!wasCurrent && MakeCurrent(true)) MakeCurrent(false);
  }
  return m_maxTextureUnits < 1 ? 0 : m_maxTextureUnits;
}

// Needs this context current. glClear is not confined by the viewport; the Viewport call sets up
// later drawing so that the whole raster covers the draw rectangle.
bool CWinGLContext::Clear() {
  if (!Alive()) return false;
  CGL* gl = GL(-1);
  Viewport(0, 0, int(std::ceil(double(m_raster.width))), int(std::ceil(double(m_raster.height))));
  gl->ClearColor(m_firstColor.r, m_firstColor.g, m_firstColor.b, m_firstColor.a);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  return true;
}

bool CWinGLContext::SwapBuffers() { return Alive() && Device()->SwapBuffers(m_dc); }

void* CWinGLContext::GetDeviceHandle() { return Alive() ? m_dc : nullptr; }

bool CWinGLContext::LockContext() { return Device()->LockContext(m_handle); }

bool CWinGLContext::UnlockContext() { return Device()->UnlockContext(m_handle); }

bool CWinGLContext::ShareLists(void* other) { return Device()->ShareLists(m_handle, other); }

// The m_handle test keeps a context that failed to be created from matching a null current
// context.
bool CWinGLContext::IsCurrent() { return m_handle && Device()->GetCurrentContext() == m_handle; }

// Takes the channel's viewport rectangle, then the client area, then the raster itself, for which
// Scale yields 1 on both axes.
RECT CWinGLContext::GetDrawRect() {
  RECT rect;
  if (m_view && m_view->ChannelViewportRect(&rect)) return rect;
  if (m_view) return m_view->ClientRect();
  return {0, 0, m_raster.width, m_raster.height};
}

// A 960 by 540 rectangle for a 1920 by 1080 raster gives 0.5 and 0.5. The raster size is the
// divisor, so it must not be zero.
void CWinGLContext::Scale(double* sx, double* sy) {
  const RECT rect = GetDrawRect();
  *sx = double(rect.right - rect.left) / std::ceil(double(m_raster.width));
  *sy = double(rect.bottom - rect.top) / std::ceil(double(m_raster.height));
}

// Truncates the origin and rounds the size up: at scale 0.5, x 101 becomes 50 and width 333
// becomes 167, while the result carries the unrounded 166.5. A size of zero skips the GL call.
ViewportSize CWinGLContext::Viewport(int x, int y, int width, int height) {
  if (!Alive()) return {};
  double sx, sy;
  Scale(&sx, &sy);
  const float scaledWidth = float(width * sx);
  const float scaledHeight = float(height * sy);
  if (std::ceil(scaledWidth) != 0 && std::ceil(scaledHeight) != 0)
    Device()->Viewport(GLint(x * sx), GLint(y * sy), GLsizei(std::ceil(scaledWidth)),
                       GLsizei(std::ceil(scaledHeight)));
  return {scaledWidth, scaledHeight, 0};
}

// Rounds to the nearest pixel instead: at scale 0.5 an origin of 101 lands on 51, where Viewport
// would use 50.
ViewportSize CWinGLContext::MapViewport(const float* origin, const float* size) {
  if (!Alive() || !origin || !size) return {};
  double sx, sy;
  Scale(&sx, &sy);
  const float scaledWidth = float(size[0] * sx);
  const float scaledHeight = float(size[1] * sy);
  const long width = RoundToLong(scaledWidth), height = RoundToLong(scaledHeight);
  if (width != 0 && height != 0)
    Device()->Viewport(GLint(RoundToLong(origin[0] * sx)), GLint(RoundToLong(origin[1] * sy)), GLsizei(width),
                       GLsizei(height));
  return {scaledWidth, scaledHeight, 0};
}

// Scales the four values in place, then widens to whole pixels. At scale 0.5, x 101 and width 100
// become 50.5 and 50, so the viewport runs from 50 to 101 and is 51 wide. Rounding to four
// decimals first stops noise such as 100.0000001 from being lifted to 101.
RECT CWinGLContext::MapRectToViewport(double* x, double* y, double* width, double* height) {
  if (!Alive() || !x || !y || !width || !height) return {};
  double sx, sy;
  Scale(&sx, &sy);
  *x = RoundToDecimals(*x * sx, 4);
  *width = RoundToDecimals(*width * sx, 4);
  *y = RoundToDecimals(*y * sy, 4);
  *height = RoundToDecimals(*height * sy, 4);
  const LONG left = LONG(std::floor(*x));
  const LONG bottom = LONG(std::floor(*y));
  const LONG scaledWidth = LONG(std::ceil(*x + *width)) - left;
  const LONG scaledHeight = LONG(std::ceil(*y + *height)) - bottom;
  if (scaledWidth != 0 && scaledHeight != 0) Device()->Viewport(left, bottom, scaledWidth, scaledHeight);
  const RECT client = m_view ? m_view->ClientRect() : RECT{0, 0, m_raster.width, m_raster.height};
  const LONG clientHeight = client.bottom - client.top;
  // OpenGL counts rows from the bottom and window rectangles from the top, hence the flip: bottom
  // 10 and height 20 in a client 540 high give top 510 and bottom 530.
  return {left, clientHeight - scaledHeight - bottom, left + scaledWidth, clientHeight - bottom};
}
