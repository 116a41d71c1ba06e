/*
 * Renders into an off-screen pbuffer that shares its objects with the context current when it was
 * made. The constructor allocates at once: a pixel format is chosen, then the pbuffer, its device
 * context and its rendering context are created, and a failure at any step tears everything down
 * again. The constructor reports nothing, so callers learn the outcome from IsValid. MakeCurrent
 * and binding as a texture first check whether the pbuffer was lost and rebuild it, for which the
 * owner view's window context is needed. The WGL functions come from the extension table, so
 * discovery has to run first.
 */
#include "gl_resources/contexts/PBufferContext.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "gl_resources/contexts/GLExtensions.h"
#include "platform/LastError.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace {

constexpr GLenum kMultisampleFilterHint = 0x8534;  // GL_MULTISAMPLE_FILTER_HINT_NV
constexpr GLenum kTextureRectangle = 0x84F5;       // GL_TEXTURE_RECTANGLE_NV

std::atomic<int> g_pbufferCount{0};

template <class Fn>
Fn Wgl(const char* name) {
  return GLExtensions().Get<Fn>(name);
}

// The multisample hint is an NV extension: setting it elsewhere would only leave a GL error behind.
void FilterHint(CGL* gl, GLenum mode) {
  if (GLExtensions().multisampleFilterHint) gl->Hint(kMultisampleFilterHint, mode);
}

const char* CreationErrorText(DWORD error) {
  switch (error) {
  case kesto::ERROR_INVALID_PIXEL_FORMAT: return "PBUFFER ERROR:  ERROR_INVALID_PIXEL_FORMAT\n";
  case kesto::ERROR_NO_SYSTEM_RESOURCES: return "PBUFFER ERROR:  ERROR_NO_SYSTEM_RESOURCES\n";
  case kesto::ERROR_INVALID_DATA: return "PBUFFER ERROR:  ERROR_INVALID_DATA\n";
  default: return "PBUFFER ERROR:  CANNOT CREATE PBUFFER\n";
  }
}

// Samples granted mapped back onto the antialias modes.
int ModeFromSamples(int samples, bool nicest) {
  // Even modes are the nicest variants: 2 samples give mode 2 or 1, while 4, 8 or 16 give 4 or 3.
  // Any other count means no antialiasing.
  if (samples == 2) return nicest ? 2 : 1;
  if (samples == 4 || samples == 8 || samples == 16) return nicest ? 4 : 3;
  return 0;
}

}  // namespace

CPBufferContext::CPBufferContext(const VideoResolution& raster, IContextView* ownerView, bool multisample,
                                 int antialiasMode)
    : CGLContext(raster), m_ownerView(ownerView), m_multisample(multisample), m_antialiasMode(antialiasMode) {
  AllocatePBuffer();
}

CPBufferContext::~CPBufferContext() { FreePBuffer(); }

int CPBufferContext::PBufferCount() { return g_pbufferCount.load(); }

// Needs a current context, since the WGL choice is made against its device context. On success
// m_pixelFormat, m_multisample and m_antialiasMode describe what was granted, which can be less
// than was asked for.
bool CPBufferContext::ChoosePixelFormat() {
  kesto::HDC dc = kesto::wglGetCurrentDC();
  auto choose = Wgl<kesto::PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
  auto attrib = Wgl<kesto::PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
  if (!dc || !kesto::wglGetCurrentContext() || !choose) return false;

  std::vector<int> attributes = {kesto::WGL_DRAW_TO_PBUFFER_ARB, 1, kesto::WGL_SUPPORT_OPENGL_ARB, 1,
                                 kesto::WGL_ACCELERATION_ARB, kesto::WGL_FULL_ACCELERATION_ARB,
                                 kesto::WGL_PIXEL_TYPE_ARB, kesto::WGL_TYPE_RGBA_ARB, kesto::WGL_COLOR_BITS_ARB, 24,
                                 kesto::WGL_ALPHA_BITS_ARB, 8, kesto::WGL_DOUBLE_BUFFER_ARB, 0,
                                 kesto::WGL_DEPTH_BITS_ARB, 24, kesto::WGL_STENCIL_BITS_ARB, 8};
  const bool nicest = m_antialiasMode == 2 || m_antialiasMode == 4;
  if (m_antialiasMode == 0) {
    m_multisample = false;
  } else {
    // Modes 1 and 2 ask for 2 samples, modes 3 and 4 for 4.
    const int samples = (m_antialiasMode == 1 || m_antialiasMode == 2) ? 2 : 4;
    attributes.insert(attributes.end(), {kesto::WGL_SAMPLE_BUFFERS_ARB, 1, kesto::WGL_SAMPLES_ARB, samples});
  }
  // WGL reads the attribute pairs up to this zero.
  attributes.push_back(0);

  std::vector<int> formats(256);
  UINT count = 0;
  if (!choose(dc, attributes.data(), nullptr, UINT(formats.size()), formats.data(), &count)) {
    GL(-1)->GetError();
    return false;
  }
  if (count == 0) return false;

  // Stays -1 until a format passes the checks, so that a granted format with 0 samples is not
  // mistaken for finding none.
  int samples = -1;
  for (UINT i = 0; i < count && attrib; ++i) {
    const int query[] = {kesto::WGL_DRAW_TO_PBUFFER_ARB, kesto::WGL_ACCELERATION_ARB,
                         kesto::WGL_SAMPLE_BUFFERS_ARB, kesto::WGL_SAMPLES_ARB};
    int values[4] = {};
    // A format whose attributes cannot be read is skipped. The first one that can draw to a
    // pbuffer with full acceleration wins, in the order WGL returned them.
    if (!attrib(dc, formats[i], 0, 4, query, values)) continue;
    if (values[0] != 1 || values[1] != kesto::WGL_FULL_ACCELERATION_ARB) continue;
    m_pixelFormat = formats[i];
    m_multisample = values[2] == 1;
    samples = values[3];
    break;
  }
  // Also reached when the attribute query is missing, because the loop then never runs; the first
  // format is taken without multisampling.
  if (samples < 0) {
    m_pixelFormat = formats[0];
    samples = 0;
    m_multisample = false;
    kesto::AskUser("NonDisplay Buffer could not find a HW Accelerated PFD. Software emulation will be used. \n"
                   "This may adversly effect performace",
                   "", kesto::MB_OK | kesto::MB_ICONWARNING);
  }
  FilterHint(GL(-1), nicest ? GL_NICEST : GL_FASTEST);
  // The granted mode replaces the requested one, so a later rebuild asks for that. A request for
  // mode 4 that gets 8 samples stays 4; one that gets 0 samples becomes 0.
  m_antialiasMode = ModeFromSamples(samples, nicest);
  return true;
}

bool CPBufferContext::AllocatePBuffer() {
  // Counted before the attempt and kept on failure, because the FreePBuffer call in the destructor
  // takes one off whether or not a pbuffer exists.
  ++g_pbufferCount;
  if (TryAllocate()) return true;
  // A half-made pbuffer must not pass for a valid one.
  DestroyPBuffer();
  return false;
}

bool CPBufferContext::TryAllocate() {
  kesto::HDC dc = kesto::wglGetCurrentDC();
  kesto::HGLRC previous = kesto::wglGetCurrentContext();
  // With nothing current, the owner view's window context is borrowed, giving both a device
  // context to create on and a context to share with.
  if (!dc || !previous) {
    CGLContext* window = m_ownerView ? m_ownerView->WindowContext() : nullptr;
    if (!window || !window->MakeCurrent(true)) return false;
    dc = kesto::wglGetCurrentDC();
    previous = kesto::wglGetCurrentContext();
  }
  if (!ChoosePixelFormat()) return false;
  auto create = Wgl<kesto::PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
  auto getDc = Wgl<kesto::PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
  if (!create || !getDc) return false;

  m_pbuffer = create(dc, m_pixelFormat, m_raster.width, m_raster.height, nullptr);
  if (!m_pbuffer) {
    // Fetched first, before the output and the prompt below can change the thread's last error.
    const DWORD error = kesto::GetLastError();
    std::fputs("pbuffer creation error:  wglCreatePbufferARB() failed\n", stderr);
    kesto::AskUser(CreationErrorText(error), "", kesto::MB_OK | kesto::MB_ICONERROR);
    return false;
  }
  m_dc = getDc(m_pbuffer);
  if (!m_dc) return false;
  CGL* device = GL(kPBufferDevice);
  m_handle = device->CreateContext(1, &m_dc);
  if (!m_handle) return false;
  // Sharing is set up while the new context is still unused, as wglShareLists expects it to hold
  // no objects of its own.
  if (!kesto::wglShareLists(previous, static_cast<kesto::HGLRC>(m_handle))) return false;
  // A pbuffer whose reported size differs from the raster counts as a failure.
  if (!HasSize(m_raster.width, m_raster.height)) return false;

  if (!device->MakeCurrent(m_handle, m_dc)) return false;
  device->Viewport(0, 0, m_raster.width, m_raster.height);
  FilterHint(device, GL_FASTEST);
  device->MakeCurrent(nullptr, nullptr);
  return true;
}

void CPBufferContext::FreePBuffer() {
  --g_pbufferCount;
  DestroyPBuffer();
}

// Leaves the count alone, so a failed allocation can clean up without being taken off. A repeated
// call finds no pbuffer and only clears the fields.
void CPBufferContext::DestroyPBuffer() {
  if (!m_pbuffer) {
    m_handle = nullptr;
    m_dc = nullptr;
    return;
  }
  CGL* device = GL(kPBufferDevice);
  // The order matters: the context is unbound and deleted first, then the device context is
  // returned, and the pbuffer they depend on goes last.
  device->MakeCurrent(nullptr, nullptr);
  if (m_handle) device->DeleteContext(m_handle);
  if (auto release = Wgl<kesto::PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB"); release && m_dc)
    release(m_pbuffer, m_dc);
  if (auto destroy = Wgl<kesto::PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB")) destroy(m_pbuffer);
  m_handle = nullptr;
  m_dc = nullptr;
  m_pbuffer = nullptr;
}

SIZE CPBufferContext::QuerySize() const {
  SIZE size;
  auto query = Wgl<kesto::PFNWGLQUERYPBUFFERARBPROC>("wglQueryPbufferARB");
  if (!query || !m_pbuffer) return size;
  int width = 0, height = 0;
  query(m_pbuffer, kesto::WGL_PBUFFER_WIDTH_ARB, &width);
  query(m_pbuffer, kesto::WGL_PBUFFER_HEIGHT_ARB, &height);
  return {width, height};
}

bool CPBufferContext::HasSize(int width, int height) const {
  const SIZE size = QuerySize();
  return size.cx == width && size.cy == height;
}

bool CPBufferContext::EnsureNotLost() {
  // Starts as lost, so a missing query function or pbuffer leads to a rebuild just as a real loss
  // does.
  int lost = 1;
  auto query = Wgl<kesto::PFNWGLQUERYPBUFFERARBPROC>("wglQueryPbufferARB");
  if (query && m_pbuffer) query(m_pbuffer, kesto::WGL_PBUFFER_LOST_ARB, &lost);
  if (lost == 0) return true;
  // A rebuild replaces the handle and the device context and loses the drawn contents, so copies
  // of the old handles must not be kept.
  FreePBuffer();
  CGLContext* window = m_ownerView ? m_ownerView->WindowContext() : nullptr;
  if (!window || !window->MakeCurrent(true)) return false;
  return AllocatePBuffer();
}

bool CPBufferContext::MakeCurrent(bool make) {
  // Runs for make == false too, so even releasing the context can trigger a rebuild.
  if (!EnsureNotLost()) return false;
  return GL(kPBufferDevice)->MakeCurrent(make ? m_handle : nullptr, make ? m_dc : nullptr);
}

bool CPBufferContext::IsCurrent() {
  return m_handle && GL(kPBufferDevice)->GetCurrentContext() == m_handle;
}

// A plain flag, not a mutex: a second lock returns false at once and does not wait.
bool CPBufferContext::LockContext() {
  if (m_locked) return false;
  m_locked = true;
  return true;
}

bool CPBufferContext::UnlockContext() {
  if (!m_locked) return false;
  m_locked = false;
  return true;
}

// Returns 1 on success and 0 on failure, and keeps the stored colours that the base version
// resets.
int CPBufferContext::Reinitialize() {
  // Allocating over a live pbuffer would leak it and its context.
  FreePBuffer();
  return AllocatePBuffer() ? 1 : 0;
}

// A failed allocation clears m_dc, so this also tells whether the last one worked.
bool CPBufferContext::IsValid(int) { return m_dc != nullptr; }

bool CPBufferContext::BindTexImage(bool bind) {
  if (!bind) {
    auto release = Wgl<kesto::PFNWGLRELEASETEXIMAGEARBPROC>("wglReleaseTexImageARB");
    return release && m_pbuffer && release(m_pbuffer, kesto::WGL_FRONT_LEFT_ARB);
  }
  // The result can be ignored because a failed rebuild leaves m_pbuffer null, which the return
  // below tests.
  EnsureNotLost();
  auto bindImage = Wgl<kesto::PFNWGLBINDTEXIMAGEARBPROC>("wglBindTexImageARB");
  return bindImage && m_pbuffer && bindImage(m_pbuffer, kesto::WGL_FRONT_LEFT_ARB);
}

void CPBufferContext::BindRectangleTexture(bool enable) {
  CGL* gl = GL(-1);
  if (enable) {
    gl->Enable(kTextureRectangle, nullptr);
    // Texture 0 drops any earlier rectangle binding, so callers bind their own texture after this
    // call.
    gl->BindTexture(kTextureRectangle, 0);
  } else {
    gl->Disable(kTextureRectangle, nullptr);
  }
}
