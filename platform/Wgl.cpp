/*
 * Implements the WGL and GDI pixel-format calls on top of EGL, for X11 windows and for off-screen
 * surfaces. Handles are the addresses of objects that a process-wide registry owns through
 * shared_ptr; a handle is looked up in its table before it is dereferenced, and the reference
 * found keeps the object alive for the rest of the call. A DC gets its EGL surface when its pixel
 * format is set, a context can be made only from a DC with a format, and wglMakeCurrent then ties
 * the two to the calling thread. Swapping, GL entry point lookup and pbuffer texture copies work
 * from that per-thread pair. One non-recursive mutex guards the registry's tables and the record
 * of which thread owns a context, so helpers that lock it must not be called with it held.
 */
#include "platform/Wgl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/WglPixelFormat.h"

namespace kesto {

namespace {

// One EGL display: the surfaceless one, or one per X connection. Its contexts form one share group
// rooted in a hidden context that is never made current.
struct DisplayState {
  EGLDisplay egl = EGL_NO_DISPLAY;
  void* native = nullptr;  // the X connection, null for surfaceless
  // Filled before the display is registered and not changed afterwards, which is why formats are
  // read without the registry lock. WGL format numbers start at 1: number n is element n - 1.
  WglPixelFormats formats;
  bool noConfigContexts = false;
  // Created by the first wglCreateContext on this display, under the registry lock, and destroyed
  // by CloseDisplay.
  EGLContext root = EGL_NO_CONTEXT;
};

}  // namespace

struct DeviceContext {
  // Window draws to an X window, Memory owns an off-screen EGL pbuffer surface of its own, and
  // Pbuffer borrows the surface of an HPBUFFERARB__.
  enum class Kind { Window, Memory, Pbuffer };
  std::shared_ptr<DisplayState> display;
  Kind kind = Kind::Memory;
  unsigned long window = 0;
  // Read from the X server when a window DC is made and used to pick matching formats; stays 0 for
  // the other kinds.
  int visualId = 0;
  // Size of the off-screen surface. It stays 0 for a window DC, whose surface takes its size from
  // the window.
  int width = 0, height = 0;
  int references = 1;  // a window has one DC, handed out again to every CreateWindowDC (registry lock)
  // Set once by SetPixelFormat, the surface before the format; read from any thread.
  std::atomic<int> format = 0;
  std::atomic<EGLSurface> surface = EGL_NO_SURFACE;  // owned, except a pbuffer's
  // Starts at 1, which is also EGL's own initial swap interval.
  int swapInterval = 1;
};

struct HGLRC__ {
  std::shared_ptr<DisplayState> display;
  EGLContext egl = EGL_NO_CONTEXT;
  // Guarded by the registry lock: which thread has the context current, and whether it was deleted.
  bool current = false;
  // Has a meaning only while current is true; giving up the context resets it to the empty id.
  std::thread::id owner;
  // Lets wglMakeCurrent notice a context that it found in the table just before wglDeleteContext
  // took it out.
  bool deleted = false;
  // What wglGetProcAddress gates on; read once, by the thread the context is current on.
  bool probed = false;
  int version = 0;  // major * 10 + minor
  std::string extensions;
};

struct HPBUFFERARB__ {
  std::shared_ptr<DisplayState> display;
  int format = 0;
  // The size EGL really gave, read back after creation; it can be smaller than the size asked for
  // when the largest available pbuffer was requested.
  int width = 0, height = 0;
  EGLSurface surface = EGL_NO_SURFACE;
  int textureFormat = WGL_NO_TEXTURE_ARB;
  int textureTarget = WGL_NO_TEXTURE_ARB;
  int mipmapTexture = 0;
  // This and cubeMapFace are atomic because wglSetPbufferAttribARB writes them without the
  // registry lock while another thread may be copying or querying.
  std::atomic<int> mipmapLevel = 0;
  std::atomic<int> cubeMapFace = WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB;
  // Made by the first wglGetPbufferDCARB and handed out again until it is released or the pbuffer
  // is destroyed; guarded by the registry lock.
  std::shared_ptr<DeviceContext> dc;
};

namespace {

// The DC, context and pbuffer tables are keyed by the address of the object they own, so a handle
// can be checked by lookup alone, without reading the memory it points to.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<DisplayState> surfaceless;
  std::map<void*, std::shared_ptr<DisplayState>> x11;
  std::unordered_map<const void*, std::shared_ptr<DeviceContext>> dcs;
  std::unordered_map<const void*, std::shared_ptr<HGLRC__>> contexts;
  std::unordered_map<const void*, std::shared_ptr<HPBUFFERARB__>> pbuffers;
};

// Never destroyed: threads may still release their contexts while the process exits.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// Takes the registry lock itself, so a caller already holding it would deadlock. The result is a
// strong reference: the object outlives a concurrent erase from the table. A null or unknown
// handle gives null.
template <class T>
std::shared_ptr<T> Find(const std::unordered_map<const void*, std::shared_ptr<T>>& table, const void* handle) {
  if (!handle) return nullptr;
  std::lock_guard lock(Reg().mutex);
  auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second;
}

// Sets the thread's last error and passes the result through, so a failing call can report and
// return in one statement.
template <class R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

void ReleaseContextOwnership(HGLRC__& context) {
  std::lock_guard lock(Reg().mutex);
  context.current = false;
  context.owner = {};
}

// The calling thread's current context and DC. A thread that ends with a context current gives it up,
// so another thread can take it.
struct ThreadCurrent {
  std::shared_ptr<HGLRC__> context;
  std::shared_ptr<DeviceContext> dc;

  // EGL lets go of the context before the ownership record is cleared; in the other order, another
  // thread could claim a context that EGL still holds here. The references go last because the
  // display is reached through the context. Takes the registry lock, and does nothing when no
  // context is current.
  void Release() {
    if (!context) return;
    eglMakeCurrent(context->display->egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ReleaseContextOwnership(*context);
    context.reset();
    dc.reset();
  }
  // Runs at thread exit. The early return keeps threads without a current context from calling
  // into EGL at all.
  ~ThreadCurrent() {
    if (!context) return;
    Release();
    eglReleaseThread();
  }
};

thread_local ThreadCurrent t_current;

// Finds a whole word in a space-separated list. Looking for "GL_EXT_texture" in "GL_EXT_texture3D
// GL_EXT_texture", the hit at 0 ends at 14, where a '3' follows, so the search goes on and accepts
// the hit at 17. A null list, an empty word or a word containing a space is never found.
bool HasWord(const char* list, std::string_view word) {
  if (!list || word.empty() || word.find(' ') != std::string_view::npos) return false;
  const std::string_view text(list);
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == ' ';
    const size_t end = at + word.size();
    if (starts && (end == text.size() || text[end] == ' ')) return true;
  }
  return false;
}

// A failed query reads as 0, because the result of the EGL call is not passed on.
int ConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// The display's OpenGL-capable, fixed-point RGB configs, each as a window format (X11 only) and an
// off-screen format, in config-id order so indices are stable from run to run.
WglPixelFormats LoadFormats(EGLDisplay display, bool x11) {
  // The first call asks only for the number of configs, the second fetches them. The vector is
  // then cut to the number really written, and a negative count is raised to 0 before it becomes a
  // size.
  EGLint count = 0;
  eglGetConfigs(display, nullptr, 0, &count);
  std::vector<EGLConfig> configs(size_t(std::max(count, 0)));
  eglGetConfigs(display, configs.data(), count, &count);
  configs.resize(size_t(std::max(count, 0)));
  // The component type attribute exists only with this extension, so it is queried only when the
  // extension is listed.
  const bool floatConfigs = HasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_EXT_pixel_format_float");
  std::sort(configs.begin(), configs.end(), [display](EGLConfig a, EGLConfig b) {
    return ConfigAttrib(display, a, EGL_CONFIG_ID) < ConfigAttrib(display, b, EGL_CONFIG_ID);
  });

  WglPixelFormats formats;
  for (EGLConfig config : configs) {
    if (!(ConfigAttrib(display, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
    if (ConfigAttrib(display, config, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER) continue;
    if (floatConfigs &&
        ConfigAttrib(display, config, EGL_COLOR_COMPONENT_TYPE_EXT) != EGL_COLOR_COMPONENT_TYPE_FIXED_EXT)
      continue;
    WglPixelFormat f;
    f.config = config;
    f.configId = ConfigAttrib(display, config, EGL_CONFIG_ID);
    f.red = ConfigAttrib(display, config, EGL_RED_SIZE);
    f.green = ConfigAttrib(display, config, EGL_GREEN_SIZE);
    f.blue = ConfigAttrib(display, config, EGL_BLUE_SIZE);
    f.alpha = ConfigAttrib(display, config, EGL_ALPHA_SIZE);
    f.depth = ConfigAttrib(display, config, EGL_DEPTH_SIZE);
    f.stencil = ConfigAttrib(display, config, EGL_STENCIL_SIZE);
    f.sampleBuffers = ConfigAttrib(display, config, EGL_SAMPLE_BUFFERS);
    f.samples = ConfigAttrib(display, config, EGL_SAMPLES);
    // Anything without the slow caveat counts as accelerated, including configs marked
    // non-conformant.
    f.accelerated = ConfigAttrib(display, config, EGL_CONFIG_CAVEAT) != EGL_SLOW_CONFIG;
    f.maxPbufferWidth = ConfigAttrib(display, config, EGL_MAX_PBUFFER_WIDTH);
    f.maxPbufferHeight = ConfigAttrib(display, config, EGL_MAX_PBUFFER_HEIGHT);
    f.maxPbufferPixels = ConfigAttrib(display, config, EGL_MAX_PBUFFER_PIXELS);
    if (f.red == 0) continue;
    const int surfaces = ConfigAttrib(display, config, EGL_SURFACE_TYPE);
    // A config that can do both yields two neighbouring entries, the window one first. If config A
    // supports both kinds and B only pbuffers, an X11 display numbers them 1 (A, window), 2 (A,
    // off-screen) and 3 (B); the surfaceless display would have just 1 (A) and 2 (B).
    if (x11 && (surfaces & EGL_WINDOW_BIT)) {
      WglPixelFormat w = f;
      w.window = true;
      w.visualId = ConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID);
      formats.push_back(w);
    }
    if (surfaces & EGL_PBUFFER_BIT) formats.push_back(f);
  }
  return formats;
}

// Opens (once) the EGL display of an X connection, or the surfaceless one for null. Registry locked.
std::shared_ptr<DisplayState> OpenDisplayLocked(void* native) {
  // Lookup and insertion happen under one lock, so two threads cannot set up the same connection
  // twice. Only a fully loaded display is stored; after a failure nothing is remembered and the
  // next call tries again.
  Registry& reg = Reg();
  if (!native && reg.surfaceless) return reg.surfaceless;
  if (native) {
    auto it = reg.x11.find(native);
    if (it != reg.x11.end()) return it->second;
  }
  // This is an extension function, so it is looked up at run time and may be absent.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return nullptr;
  EGLDisplay egl = getPlatformDisplay(native ? EGL_PLATFORM_X11_KHR : EGL_PLATFORM_SURFACELESS_MESA,
                                      native ? native : EGL_DEFAULT_DISPLAY, nullptr);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return nullptr;
  auto display = std::make_shared<DisplayState>();
  display->egl = egl;
  display->native = native;
  display->noConfigContexts = HasWord(eglQueryString(egl, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
  display->formats = LoadFormats(egl, native != nullptr);
  if (native)
    reg.x11[native] = display;
  else
    reg.surfaceless = display;
  return display;
}

// For callers that do not hold the registry lock.
std::shared_ptr<DisplayState> OpenDisplay(void* native) {
  std::lock_guard lock(Reg().mutex);
  return OpenDisplayLocked(native);
}

// A compatibility profile keeps the fixed-function calls, and it also lets ProbeContext read the
// extension list as a single string, which a core profile does not offer.
const EGLint kContextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                  EGL_NONE};

// The config a context is made with: none at all where EGL allows, so one context serves DCs of any
// format of its display, as WGL contexts serve DCs of a compatible format.
EGLConfig ContextConfig(const DisplayState& display, int format) {
  // Without this extension a context is tied to the config of the format it was made for. The
  // format must already be a valid number starting at 1, since it is used as an index unchecked.
  if (display.noConfigContexts) return EGL_NO_CONFIG_KHR;
  return static_cast<EGLConfig>(display.formats[size_t(format - 1)].config);
}

// The X visual of a window, or -1 for a window that does not exist. X errors are caught here rather
// than ending the process through Xlib's default handler.
std::mutex g_xErrorMutex;
// Xlib has one error handler per process and passes it no user data, so the outcome travels
// through this global. The mutex keeps two window checks from mixing up their results or their
// saved handlers.
bool g_xErrorSeen = false;

int CatchXError(Display*, XErrorEvent*) {
  g_xErrorSeen = true;
  return 0;
}

int WindowVisual(void* native, unsigned long window) {
  auto* x = static_cast<Display*>(native);
  std::lock_guard lock(g_xErrorMutex);
  // Lets errors from earlier requests reach the handler that was installed when they were made,
  // instead of being taken for a failure of this window.
  XSync(x, 0);
  g_xErrorSeen = false;
  auto previous = XSetErrorHandler(CatchXError);
  XWindowAttributes attributes{};
  const int ok = XGetWindowAttributes(x, window, &attributes);
  // Errors arrive asynchronously, so the queue is drained once more before the previous handler
  // comes back; otherwise a late one could still reach it.
  XSync(x, 0);
  XSetErrorHandler(previous);
  if (!ok || g_xErrorSeen || !attributes.visual) return -1;
  return int(XVisualIDFromVisual(attributes.visual));
}

// The table entry is what keeps the DC alive once callers have reduced it to a raw handle. Locks
// the registry, so code that already holds the lock has to insert into the table directly.
std::shared_ptr<DeviceContext> RegisterDc(std::shared_ptr<DeviceContext> dc) {
  std::lock_guard lock(Reg().mutex);
  Reg().dcs[dc.get()] = dc;
  return dc;
}

// GL entry points by the version or extension that brings them, sorted by name.
struct GlEntryPoint {
  const char* name;
  // Either an extension name or a version in the form GL_VERSION_major_minor. The same function
  // name may appear in several rows with different groups.
  const char* group;
};
const GlEntryPoint kGlEntryPoints[] = {
#include "GlEntryPoints.inc"
};

bool EntryPointLess(const GlEntryPoint& a, const GlEntryPoint& b) { return std::strcmp(a.name, b.name) < 0; }

// Sorts a copy on first use, so the lookup does not depend on the included table already being in
// strcmp order. The static is initialised once even if several threads arrive together.
const std::vector<GlEntryPoint>& GlEntryPoints() {
  static const std::vector<GlEntryPoint> sorted = [] {
    std::vector<GlEntryPoint> table(std::begin(kGlEntryPoints), std::end(kGlEntryPoints));
    std::stable_sort(table.begin(), table.end(), EntryPointLess);
    return table;
  }();
  return sorted;
}

// Must run on the thread where the context is current, since glGetString answers for the current
// context. A version string starting with "4.6" is stored as 46; a missing or unreadable one
// leaves 0, which makes every version group unavailable while extension groups still work.
void ProbeContext(HGLRC__& context) {
  if (context.probed) return;
  context.probed = true;
  int major = 0, minor = 0;
  if (auto version = reinterpret_cast<const char*>(glGetString(GL_VERSION)))
    std::sscanf(version, "%d.%d", &major, &minor);
  context.version = major * 10 + minor;
  if (auto extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) context.extensions = extensions;
}

// For a context of version 46, "GL_VERSION_3_2" becomes 32 and is available. A version group that
// does not parse as two numbers is refused, and other names are looked up as whole words in the
// extension list.
bool GroupAvailable(const HGLRC__& context, std::string_view group) {
  constexpr std::string_view kVersion = "GL_VERSION_";
  if (group.substr(0, kVersion.size()) != kVersion) return HasWord(context.extensions.c_str(), group);
  int major = 0, minor = 0;
  // The copy into a string supplies the terminating null that sscanf needs and a string_view does
  // not promise.
  if (std::sscanf(std::string(group.substr(kVersion.size())).c_str(), "%d_%d", &major, &minor) != 2) return false;
  return major * 10 + minor <= context.version;
}

// Finds the rows with this name and asks EGL once one of their groups is available, so a function
// listed under both a version and an extension needs just one of them. The table decides first
// because eglGetProcAddress may return a non-null pointer for functions the context does not
// support.
PROC GlProcAddress(const char* name) {
  HGLRC__* context = t_current.context.get();
  if (!context) return nullptr;
  ProbeContext(*context);
  const auto& table = GlEntryPoints();
  // The search key can carry a null group because the comparison looks at names only.
  auto [first, last] = std::equal_range(table.begin(), table.end(), GlEntryPoint{name, nullptr}, EntryPointLess);
  for (auto it = first; it != last; ++it)
    if (GroupAvailable(*context, it->group)) return reinterpret_cast<PROC>(eglGetProcAddress(name));
  return nullptr;
}

struct WglEntryPoint {
  const char* name;
  // The entry is handed out only while this name is also listed in kWglExtensions.
  const char* extension;
  PROC entry;
};

template <class F>
PROC AsProc(F f) {
  return reinterpret_cast<PROC>(f);
}

const WglEntryPoint kWglEntryPoints[] = {
    {"wglGetExtensionsStringARB", "WGL_ARB_extensions_string", AsProc(&wglGetExtensionsStringARB)},
    {"wglGetPixelFormatAttribivARB", "WGL_ARB_pixel_format", AsProc(&wglGetPixelFormatAttribivARB)},
    {"wglGetPixelFormatAttribfvARB", "WGL_ARB_pixel_format", AsProc(&wglGetPixelFormatAttribfvARB)},
    {"wglChoosePixelFormatARB", "WGL_ARB_pixel_format", AsProc(&wglChoosePixelFormatARB)},
    {"wglCreatePbufferARB", "WGL_ARB_pbuffer", AsProc(&wglCreatePbufferARB)},
    {"wglGetPbufferDCARB", "WGL_ARB_pbuffer", AsProc(&wglGetPbufferDCARB)},
    {"wglReleasePbufferDCARB", "WGL_ARB_pbuffer", AsProc(&wglReleasePbufferDCARB)},
    {"wglDestroyPbufferARB", "WGL_ARB_pbuffer", AsProc(&wglDestroyPbufferARB)},
    {"wglQueryPbufferARB", "WGL_ARB_pbuffer", AsProc(&wglQueryPbufferARB)},
    {"wglBindTexImageARB", "WGL_ARB_render_texture", AsProc(&wglBindTexImageARB)},
    {"wglReleaseTexImageARB", "WGL_ARB_render_texture", AsProc(&wglReleaseTexImageARB)},
    {"wglSetPbufferAttribARB", "WGL_ARB_render_texture", AsProc(&wglSetPbufferAttribARB)},
    {"wglSwapIntervalEXT", "WGL_EXT_swap_control", AsProc(&wglSwapIntervalEXT)},
    {"wglGetSwapIntervalEXT", "WGL_EXT_swap_control", AsProc(&wglGetSwapIntervalEXT)},
};

// The texture target and image a pbuffer's colour is copied to.
GLenum CopyTarget(const HPBUFFERARB__& pbuffer) {
  switch (pbuffer.textureTarget) {
    case WGL_TEXTURE_1D_ARB: return GL_TEXTURE_1D;
    case WGL_TEXTURE_2D_ARB: return GL_TEXTURE_2D;
    case WGL_TEXTURE_CUBE_MAP_ARB:
      // The WGL and GL face constants run in the same order, so the offset carries over: negative
      // Y is the fourth face, offset 3 in both. wglSetPbufferAttribARB keeps cubeMapFace within
      // the six faces.
      return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (pbuffer.cubeMapFace - WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB));
    // Reached for WGL_NO_TEXTURE_ARB, the one remaining target that wglCreatePbufferARB accepts.
    default: return GL_TEXTURE_RECTANGLE;
  }
}

// Copies into whatever texture the caller has bound to the target. The pbuffer must already be the
// thread's read surface.
bool CopyPbufferToTexture(const HPBUFFERARB__& pbuffer) {
  const GLenum target = CopyTarget(pbuffer);
  const GLint internalFormat = pbuffer.textureFormat == WGL_TEXTURE_RGB_ARB ? GL_RGB8 : GL_RGBA8;
  // Rectangle textures have no mipmaps, so level 0 is the only one they can take.
  const GLint level = target == GL_TEXTURE_RECTANGLE ? 0 : pbuffer.mipmapLevel.load();
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  // Framebuffer 0 stands for the EGL read surface; with a framebuffer object of the caller's still
  // bound, the copy would read from that instead. The old binding is restored before returning.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Empties the GL error flags so that the check after the copy reports on the copy alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (target == GL_TEXTURE_1D)
    glCopyTexImage1D(target, level, GLenum(internalFormat), 0, 0, pbuffer.width, 0);
  else
    glCopyTexImage2D(target, level, GLenum(internalFormat), 0, 0, pbuffer.width, pbuffer.height, 0);
  bool ok = glGetError() == GL_NO_ERROR;
  // The smaller levels are built from level 0, so only a copy to that level triggers this. The
  // copy names a single cube face, but mipmap generation wants the cube map as a whole, hence the
  // mapping.
  if (ok && pbuffer.mipmapTexture && level == 0 && target != GL_TEXTURE_RECTANGLE)
    glGenerateMipmap(target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
                         ? GL_TEXTURE_CUBE_MAP
                         : target);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  return ok;
}

}  // namespace

// --- Device contexts ---

HDC CreateWindowDC(void* nativeDisplay, unsigned long nativeWindow) {
  if (!nativeDisplay || !nativeWindow) return Fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  // The window is checked with the X server first, so a bad window id does not open an EGL
  // display.
  const int visual = WindowVisual(nativeDisplay, nativeWindow);
  if (visual < 0) return Fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  auto display = OpenDisplay(nativeDisplay);
  if (!display) return Fail(ERROR_NOT_SUPPORTED, HDC(nullptr));
  {
    // EGL allows one surface per window, and the window keeps its pixel format: share the DC.
    std::lock_guard lock(Reg().mutex);
    // The table is keyed by DC address, so finding a DC by its window takes a scan. Sharing the DC
    // adds a reference, and each CreateWindowDC needs its own ReleaseDC.
    for (auto& [handle, existing] : Reg().dcs) {
      if (existing->kind == DeviceContext::Kind::Window && existing->display == display && existing->window == nativeWindow) {
        ++existing->references;
        return existing.get();
      }
    }
  }
  auto dc = std::make_shared<DeviceContext>();
  dc->display = display;
  dc->kind = DeviceContext::Kind::Window;
  dc->window = nativeWindow;
  dc->visualId = visual;
  return RegisterDc(dc).get();
}

HDC CreateMemoryDC(int width, int height, HDC compatible) {
  if (width <= 0 || height <= 0) return Fail(ERROR_INVALID_DATA, HDC(nullptr));
  std::shared_ptr<DisplayState> display;
  // Taking over the other DC's display lets one context serve both, because wglMakeCurrent demands
  // that DC and context have the same display. With no DC given, the surfaceless display is used.
  // The surface itself waits for SetPixelFormat.
  if (compatible) {
    auto other = Find(Reg().dcs, compatible);
    if (!other) return Fail(ERROR_INVALID_HANDLE, HDC(nullptr));
    display = other->display;
  } else {
    display = OpenDisplay(nullptr);
  }
  if (!display) return Fail(ERROR_NOT_SUPPORTED, HDC(nullptr));
  auto dc = std::make_shared<DeviceContext>();
  dc->display = display;
  dc->kind = DeviceContext::Kind::Memory;
  dc->width = width;
  dc->height = height;
  return RegisterDc(dc).get();
}

// Gives back one reference. A window DC handed out twice stays valid after the first release and
// is removed by the second. Pbuffer DCs are refused, as they go back through
// wglReleasePbufferDCARB.
BOOL ReleaseDC(HDC handle) {
  std::shared_ptr<DeviceContext> dc;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().dcs.find(handle);
    if (it == Reg().dcs.end() || it->second->kind == DeviceContext::Kind::Pbuffer)
      return Fail(ERROR_INVALID_HANDLE, FALSE);
    dc = it->second;
    if (--dc->references > 0) return TRUE;
    Reg().dcs.erase(it);
  }
  // EGL keeps a surface that is still current until it is released.
  if (dc->surface != EGL_NO_SURFACE) eglDestroySurface(dc->display->egl, dc->surface);
  return TRUE;
}

// Callers must first release the DCs, contexts and pbuffers of the connection, or the call fails
// with ERROR_BUSY. The surfaceless display is not in this table and cannot be closed here.
BOOL CloseDisplay(void* nativeDisplay) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  auto it = reg.x11.find(nativeDisplay);
  if (!nativeDisplay || it == reg.x11.end()) return Fail(ERROR_INVALID_HANDLE, FALSE);
  const DisplayState* display = it->second.get();
  auto uses = [display](const auto& table) {
    return std::any_of(table.begin(), table.end(), [display](const auto& e) { return e.second->display.get() == display; });
  };
  if (uses(reg.dcs) || uses(reg.contexts) || uses(reg.pbuffers)) return Fail(ERROR_BUSY, FALSE);
  if (display->root != EGL_NO_CONTEXT) eglDestroyContext(display->egl, display->root);
  eglTerminate(display->egl);
  // The entry goes last because display is a plain pointer to the object it owns.
  reg.x11.erase(it);
  return TRUE;
}

// --- GDI pixel formats ---

int ChoosePixelFormat(HDC handle, const PIXELFORMATDESCRIPTOR* pfd) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, 0);
  if (!pfd) return Fail(ERROR_INVALID_PARAMETER, 0);
  // A result of 0 means that nothing matched; valid format numbers start at 1.
  const int format =
      ChooseWglFormat(dc->display->formats, dc->kind == DeviceContext::Kind::Window, dc->visualId, *pfd);
  return format ? format : Fail(ERROR_INVALID_PIXEL_FORMAT, 0);
}

int DescribePixelFormat(HDC handle, int format, UINT nBytes, PIXELFORMATDESCRIPTOR* pfd) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, 0);
  const auto& formats = dc->display->formats;
  // A null descriptor asks just for the number of formats, so the format number is not checked in
  // that case.
  if (!pfd) return int(formats.size());
  if (format < 1 || size_t(format) > formats.size()) return Fail(ERROR_INVALID_PIXEL_FORMAT, 0);
  const PIXELFORMATDESCRIPTOR described = DescribeWglFormat(formats[size_t(format - 1)]);
  // Copies no more than the caller's buffer holds, so a shorter structure receives only the
  // leading fields.
  std::memcpy(pfd, &described, std::min<size_t>(nBytes, sizeof described));
  return int(formats.size());
}

BOOL SetPixelFormat(HDC handle, int format, const PIXELFORMATDESCRIPTOR*) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
  const auto& formats = dc->display->formats;
  if (format < 1 || size_t(format) > formats.size()) return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  // Taken after Find, which locks for itself. Holding it from the check to the store stops two
  // threads from each creating a surface for the same DC.
  std::lock_guard lock(Reg().mutex);
  // As with a window, a DC's format is set once.
  if (const int set = dc->format) return set == format ? TRUE : Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  const WglPixelFormat& f = formats[size_t(format - 1)];
  if (!UsableOn(f, dc->kind == DeviceContext::Kind::Window)) return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  const auto config = static_cast<EGLConfig>(f.config);
  EGLSurface surface = EGL_NO_SURFACE;
  if (dc->kind == DeviceContext::Kind::Window) {
    surface = eglCreateWindowSurface(dc->display->egl, config, EGLNativeWindowType(dc->window), nullptr);
  } else {
    const EGLint attribs[] = {EGL_WIDTH, dc->width, EGL_HEIGHT, dc->height, EGL_NONE};
    surface = eglCreatePbufferSurface(dc->display->egl, config, attribs);
  }
  if (surface == EGL_NO_SURFACE) return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  // A non-zero format tells unlocked readers such as wglMakeCurrent that the surface exists.
  // Storing the surface first means that whoever sees the format also sees the surface.
  dc->surface = surface;
  dc->format = format;
  return TRUE;
}

int GetPixelFormat(HDC handle) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, 0);
  const int format = dc->format;
  return format ? format : Fail(ERROR_INVALID_PIXEL_FORMAT, 0);
}

BOOL SwapBuffers(HDC handle) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (t_current.dc != dc) return Fail(ERROR_INVALID_OPERATION, FALSE);  // EGL presents current surfaces only
  // An off-screen DC has nothing to present, so the pending GL commands are just sent on their
  // way.
  if (dc->kind != DeviceContext::Kind::Window) {
    glFlush();
    return TRUE;
  }
  return eglSwapBuffers(dc->display->egl, dc->surface) ? TRUE : Fail(ERROR_INVALID_OPERATION, FALSE);
}

// --- WGL ---

HGLRC wglCreateContext(HDC handle) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, HGLRC(nullptr));
  if (!dc->format) return Fail(ERROR_INVALID_PIXEL_FORMAT, HGLRC(nullptr));
  DisplayState& display = *dc->display;
  const EGLConfig config = ContextConfig(display, dc->format);
  // The bound API is per-thread state and starts out as OpenGL ES, so without this call
  // eglCreateContext would make the wrong kind of context.
  eglBindAPI(EGL_OPENGL_API);
  std::lock_guard lock(Reg().mutex);
  // The root is made on demand with the first context's config. Since new contexts share with it
  // and not with one another, sharing goes on working whichever of them has been deleted.
  if (display.root == EGL_NO_CONTEXT)
    display.root = eglCreateContext(display.egl, config, EGL_NO_CONTEXT, kContextAttribs);
  if (display.root == EGL_NO_CONTEXT) return Fail(ERROR_INVALID_PIXEL_FORMAT, HGLRC(nullptr));
  EGLContext egl = eglCreateContext(display.egl, config, display.root, kContextAttribs);
  if (egl == EGL_NO_CONTEXT) return Fail(ERROR_INVALID_PIXEL_FORMAT, HGLRC(nullptr));
  auto context = std::make_shared<HGLRC__>();
  context->display = dc->display;
  context->egl = egl;
  Reg().contexts[context.get()] = context;
  return context.get();
}

BOOL wglDeleteContext(HGLRC handle) {
  std::shared_ptr<HGLRC__> context;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().contexts.find(handle);
    if (it == Reg().contexts.end()) return Fail(ERROR_INVALID_HANDLE, FALSE);
    context = it->second;
    // A context current on another thread cannot be released from here, so the deletion is
    // refused; one current on this thread is released below.
    if (context->current && context->owner != std::this_thread::get_id()) return Fail(ERROR_BUSY, FALSE);
    context->deleted = true;
    Reg().contexts.erase(it);
  }
  // Done after the lock scope has ended, because Release takes the registry lock itself.
  if (t_current.context == context) t_current.Release();
  eglDestroyContext(context->display->egl, context->egl);
  return TRUE;
}

// Checks both handles, claims the context for this thread under the lock, gives up the previous
// one and only then binds through EGL. A null context just releases the current one and succeeds,
// whatever the DC.
BOOL wglMakeCurrent(HDC dcHandle, HGLRC contextHandle) {
  ThreadCurrent& current = t_current;
  if (!contextHandle) {
    current.Release();
    return TRUE;
  }
  // Like WGL, a failed call leaves the thread without a current context.
  auto context = Find(Reg().contexts, contextHandle);
  auto dc = Find(Reg().dcs, dcHandle);
  if (!context || !dc) {
    current.Release();
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // A DC without a format has no surface yet, and an EGL context cannot be used with a surface of
  // another display.
  if (!dc->format || dc->display != context->display) {
    current.Release();
    return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  }
  if (current.context == context && current.dc == dc) return TRUE;
  DWORD refused = ERROR_SUCCESS;
  {
    std::lock_guard lock(Reg().mutex);
    // Checked again under the lock, since the context may have been deleted after Find returned
    // it.
    if (context->deleted)
      refused = ERROR_INVALID_HANDLE;
    else if (context->current && context->owner != std::this_thread::get_id())
      refused = ERROR_BUSY;  // current on another thread
    else {
      // Claiming before the EGL call lets only one thread proceed with a context. A thread that
      // already owns it also gets here when it merely moves to another DC.
      context->current = true;
      context->owner = std::this_thread::get_id();
    }
  }
  if (refused != ERROR_SUCCESS) {
    current.Release();
    return Fail(refused, FALSE);
  }
  // On the same display, the eglMakeCurrent below detaches the old context by itself, so only its
  // ownership record needs clearing. When just the DC changes, the context stays owned.
  if (current.context && current.context != context) {
    // Another display's context has to be released on its own display.
    if (current.context->display != context->display)
      eglMakeCurrent(current.context->display->egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ReleaseContextOwnership(*current.context);
  }
  // Recorded before the EGL call so that, if it fails, Release finds the context and undoes the
  // claim.
  current.context = context;
  current.dc = dc;
  eglBindAPI(EGL_OPENGL_API);
  const EGLSurface surface = dc->surface;
  if (eglMakeCurrent(context->display->egl, surface, surface, context->egl)) return TRUE;
  // Read before Release, whose own EGL calls would replace the error code.
  const EGLint error = eglGetError();
  current.Release();
  return Fail(error == EGL_BAD_ACCESS ? ERROR_BUSY : ERROR_INVALID_OPERATION, FALSE);
}

HGLRC wglGetCurrentContext() { return t_current.context.get(); }

HDC wglGetCurrentDC() { return t_current.dc.get(); }

BOOL wglShareLists(HGLRC first, HGLRC second) {
  auto a = Find(Reg().contexts, first);
  auto b = Find(Reg().contexts, second);
  if (!a || !b) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Every context joined its display's group when it was made; groups never merge afterwards.
  return a->display == b->display ? TRUE : Fail(ERROR_INVALID_OPERATION, FALSE);
}

PROC wglGetProcAddress(const char* name) {
  if (!name || !*name) return nullptr;
  // Names beginning with "wgl" are answered from the table here and need no current context; all
  // others go to the GL lookup, which does.
  if (std::strncmp(name, "wgl", 3) == 0) {
    for (const WglEntryPoint& entry : kWglEntryPoints)
      if (std::strcmp(entry.name, name) == 0 && HasWord(kWglExtensions, entry.extension)) return entry.entry;
    return nullptr;
  }
  return GlProcAddress(name);
}

// --- WGL extensions ---

const char* wglGetExtensionsStringARB(HDC) { return kWglExtensions; }

BOOL wglGetPixelFormatAttribivARB(HDC handle, int format, int layer, UINT count, const int* attributes,
                                  int* values) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (layer != 0 || (count && (!attributes || !values))) return Fail(ERROR_INVALID_DATA, FALSE);
  const auto& formats = dc->display->formats;
  for (UINT i = 0; i < count; ++i) {
    // The number of formats concerns the whole list, so it may be asked for with any format
    // number. The index passed on may then lie outside the list: format 0 wraps to the largest
    // size_t.
    if (attributes[i] != WGL_NUMBER_PIXEL_FORMATS_ARB && (format < 1 || size_t(format) > formats.size()))
      return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
    if (!WglFormatAttribute(formats, size_t(format - 1), attributes[i], &values[i]))
      return Fail(ERROR_INVALID_DATA, FALSE);
  }
  return TRUE;
}

BOOL wglGetPixelFormatAttribfvARB(HDC dc, int format, int layer, UINT count, const int* attributes,
                                  FLOAT* values) {
  // Goes through the integer query into a temporary array, so the caller's values are written only
  // after the whole query has succeeded. The integer version writes as it goes and may leave
  // earlier values behind when it fails.
  std::vector<int> ints(count);
  if (!wglGetPixelFormatAttribivARB(dc, format, layer, count, attributes, ints.data())) return FALSE;
  for (UINT i = 0; i < count; ++i) values[i] = FLOAT(ints[i]);
  return TRUE;
}

BOOL wglChoosePixelFormatARB(HDC handle, const int* intAttributes, const FLOAT* floatAttributes, UINT maxFormats,
                             int* formats, UINT* formatCount) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!formatCount || (maxFormats && !formats)) return Fail(ERROR_INVALID_DATA, FALSE);
  std::vector<int> matches;
  const int visual = dc->kind == DeviceContext::Kind::Window ? dc->visualId : 0;
  if (!MatchWglFormats(dc->display->formats, visual, intAttributes, floatAttributes, &matches))
    return Fail(ERROR_INVALID_DATA, FALSE);
  // The count reported is the number written, not the number found: 12 matches with room for 5
  // give 5. With maxFormats 0, formats may be null and the count is 0.
  const UINT n = std::min<UINT>(maxFormats, UINT(matches.size()));
  std::copy_n(matches.begin(), n, formats);
  *formatCount = n;
  return TRUE;
}

HPBUFFERARB wglCreatePbufferARB(HDC handle, int format, int width, int height, const int* attributes) {
  auto dc = Find(Reg().dcs, handle);
  if (!dc) return Fail(ERROR_INVALID_HANDLE, HPBUFFERARB(nullptr));
  const auto& formats = dc->display->formats;
  // Window formats are refused even when their config could make a pbuffer; the off-screen entry
  // of that config has to be used.
  if (format < 1 || size_t(format) > formats.size() || formats[size_t(format - 1)].window)
    return Fail(ERROR_INVALID_PIXEL_FORMAT, HPBUFFERARB(nullptr));
  if (width <= 0 || height <= 0) return Fail(ERROR_INVALID_DATA, HPBUFFERARB(nullptr));

  auto pbuffer = std::make_shared<HPBUFFERARB__>();
  int largest = 0;
  // The list holds name and value pairs and ends at a name of 0; a null list means no attributes.
  // An unknown name can simply return, as no EGL surface exists yet.
  for (const int* a = attributes; a && a[0]; a += 2) {
    switch (a[0]) {
      case WGL_PBUFFER_LARGEST_ARB: largest = a[1] != 0; break;
      case WGL_TEXTURE_FORMAT_ARB: pbuffer->textureFormat = a[1]; break;
      case WGL_TEXTURE_TARGET_ARB: pbuffer->textureTarget = a[1]; break;
      case WGL_MIPMAP_TEXTURE_ARB: pbuffer->mipmapTexture = a[1] != 0; break;
      default: return Fail(ERROR_INVALID_DATA, HPBUFFERARB(nullptr));
    }
  }
  const bool knownFormat = pbuffer->textureFormat == WGL_NO_TEXTURE_ARB ||
                           pbuffer->textureFormat == WGL_TEXTURE_RGB_ARB ||
                           pbuffer->textureFormat == WGL_TEXTURE_RGBA_ARB;
  const bool knownTarget = pbuffer->textureTarget == WGL_NO_TEXTURE_ARB || pbuffer->textureTarget == WGL_TEXTURE_1D_ARB ||
                           pbuffer->textureTarget == WGL_TEXTURE_2D_ARB ||
                           pbuffer->textureTarget == WGL_TEXTURE_CUBE_MAP_ARB;
  // A texture format needs a target and the reverse.
  const bool paired = (pbuffer->textureFormat == WGL_NO_TEXTURE_ARB) == (pbuffer->textureTarget == WGL_NO_TEXTURE_ARB);
  if (!knownFormat || !knownTarget || !paired) return Fail(ERROR_INVALID_DATA, HPBUFFERARB(nullptr));

  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_LARGEST_PBUFFER, largest, EGL_NONE};
  EGLDisplay egl = dc->display->egl;
  EGLSurface surface =
      eglCreatePbufferSurface(egl, static_cast<EGLConfig>(formats[size_t(format - 1)].config), surfaceAttribs);
  if (surface == EGL_NO_SURFACE)
    return Fail(eglGetError() == EGL_BAD_MATCH ? ERROR_INVALID_DATA : ERROR_NO_SYSTEM_RESOURCES, HPBUFFERARB(nullptr));
  // EGL may choose a smaller size when the largest pbuffer was asked for, so the real one is read
  // back. Starting from the requested size keeps that value if a query fails.
  EGLint w = width, h = height;
  eglQuerySurface(egl, surface, EGL_WIDTH, &w);
  eglQuerySurface(egl, surface, EGL_HEIGHT, &h);
  pbuffer->display = dc->display;
  pbuffer->format = format;
  pbuffer->width = w;
  pbuffer->height = h;
  pbuffer->surface = surface;
  std::lock_guard lock(Reg().mutex);
  Reg().pbuffers[pbuffer.get()] = pbuffer;
  return pbuffer.get();
}

HDC wglGetPbufferDCARB(HPBUFFERARB handle) {
  auto pbuffer = Find(Reg().pbuffers, handle);
  if (!pbuffer) return Fail(ERROR_INVALID_HANDLE, HDC(nullptr));
  std::lock_guard lock(Reg().mutex);
  // Repeated calls return the same DC without counting, so a single wglReleasePbufferDCARB takes
  // it back for all of them.
  if (!pbuffer->dc) {
    auto dc = std::make_shared<DeviceContext>();
    dc->display = pbuffer->display;
    dc->kind = DeviceContext::Kind::Pbuffer;
    dc->width = pbuffer->width;
    dc->height = pbuffer->height;
    // Copying the format and surface makes the DC ready for wglMakeCurrent without SetPixelFormat.
    // Other threads cannot reach it before it is stored under the lock, so the order of the two
    // does not matter here.
    dc->format = pbuffer->format;
    dc->surface = pbuffer->surface;
    pbuffer->dc = dc;
    Reg().dcs[dc.get()] = dc;
  }
  return pbuffer->dc.get();
}

// Only the DC goes away. The pbuffer keeps its surface, and a later wglGetPbufferDCARB makes a new
// DC for it. A thread that still has the old DC current keeps it alive through its own reference.
int wglReleasePbufferDCARB(HPBUFFERARB handle, HDC dc) {
  auto pbuffer = Find(Reg().pbuffers, handle);
  if (!pbuffer) return Fail(ERROR_INVALID_HANDLE, 0);
  std::lock_guard lock(Reg().mutex);
  if (!dc || pbuffer->dc.get() != dc) return Fail(ERROR_INVALID_HANDLE, 0);
  Reg().dcs.erase(dc);
  pbuffer->dc.reset();
  return 1;
}

BOOL wglDestroyPbufferARB(HPBUFFERARB handle) {
  std::shared_ptr<HPBUFFERARB__> pbuffer;
  {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().pbuffers.find(handle);
    if (it == Reg().pbuffers.end()) return Fail(ERROR_INVALID_HANDLE, FALSE);
    pbuffer = it->second;
    Reg().pbuffers.erase(it);
    // The DC's handle becomes invalid together with the pbuffer. Its address is the table key, so
    // it is erased before the reference is dropped.
    if (pbuffer->dc) Reg().dcs.erase(pbuffer->dc.get());
    pbuffer->dc.reset();
  }
  // EGL puts off the destruction of a surface that is still current on some thread until it is
  // released.
  eglDestroySurface(pbuffer->display->egl, pbuffer->surface);
  return TRUE;
}

BOOL wglQueryPbufferARB(HPBUFFERARB handle, int attribute, int* value) {
  auto pbuffer = Find(Reg().pbuffers, handle);
  if (!pbuffer) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!value) return Fail(ERROR_INVALID_DATA, FALSE);
  switch (attribute) {
    case WGL_PBUFFER_WIDTH_ARB: *value = pbuffer->width; break;
    case WGL_PBUFFER_HEIGHT_ARB: *value = pbuffer->height; break;
    case WGL_PBUFFER_LOST_ARB: *value = 0; break;  // EGL pbuffers keep their contents
    case WGL_TEXTURE_FORMAT_ARB: *value = pbuffer->textureFormat; break;
    case WGL_TEXTURE_TARGET_ARB: *value = pbuffer->textureTarget; break;
    case WGL_MIPMAP_TEXTURE_ARB: *value = pbuffer->mipmapTexture; break;
    case WGL_MIPMAP_LEVEL_ARB: *value = pbuffer->mipmapLevel; break;
    case WGL_CUBE_MAP_FACE_ARB: *value = pbuffer->cubeMapFace; break;
    default: return Fail(ERROR_INVALID_DATA, FALSE);
  }
  return TRUE;
}

// Fills the texture with a copy of the pbuffer's present content, so later drawing to the pbuffer
// shows up only after another call.
BOOL wglBindTexImageARB(HPBUFFERARB handle, int buffer) {
  auto pbuffer = Find(Reg().pbuffers, handle);
  if (!pbuffer) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (buffer != WGL_FRONT_LEFT_ARB) return Fail(ERROR_INVALID_DATA, FALSE);  // single-buffered, mono
  const std::shared_ptr<HGLRC__> context = t_current.context;
  if (!context || !t_current.dc || context->display != pbuffer->display) return Fail(ERROR_INVALID_OPERATION, FALSE);

  // Read from the pbuffer while still drawing where the caller draws.
  EGLDisplay egl = context->display->egl;
  const EGLSurface draw = t_current.dc->surface;
  // If the caller is drawing to the pbuffer itself, it is already the read surface and no switch
  // is needed.
  const bool switchRead = draw != pbuffer->surface;
  if (switchRead && !eglMakeCurrent(egl, draw, pbuffer->surface, context->egl))
    return Fail(eglGetError() == EGL_BAD_ACCESS ? ERROR_BUSY : ERROR_INVALID_OPERATION, FALSE);
  const bool copied = CopyPbufferToTexture(*pbuffer);
  // Returns to one surface for both drawing and reading, as wglMakeCurrent set it up, whether or
  // not the copy succeeded.
  if (switchRead) eglMakeCurrent(egl, draw, draw, context->egl);
  return copied ? TRUE : Fail(ERROR_INVALID_OPERATION, FALSE);
}

BOOL wglReleaseTexImageARB(HPBUFFERARB handle, int buffer) {
  if (!Find(Reg().pbuffers, handle)) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // The texture holds a copy: there is nothing to give back.
  return buffer == WGL_FRONT_LEFT_ARB ? TRUE : Fail(ERROR_INVALID_DATA, FALSE);
}

BOOL wglSetPbufferAttribARB(HPBUFFERARB handle, const int* attributes) {
  auto pbuffer = Find(Reg().pbuffers, handle);
  if (!pbuffer) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Pairs take effect one by one, so those ahead of a rejected pair stay applied. The bounds on
  // the face protect the offset arithmetic in CopyTarget.
  for (const int* a = attributes; a && a[0]; a += 2) {
    if (a[0] == WGL_MIPMAP_LEVEL_ARB && a[1] >= 0)
      pbuffer->mipmapLevel = a[1];
    else if (a[0] == WGL_CUBE_MAP_FACE_ARB && a[1] >= WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB &&
             a[1] <= WGL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB)
      pbuffer->cubeMapFace = a[1];
    else
      return Fail(ERROR_INVALID_DATA, FALSE);
  }
  return TRUE;
}

BOOL wglSwapIntervalEXT(int interval) {
  if (interval < 0) return Fail(ERROR_INVALID_DATA, FALSE);
  const auto& dc = t_current.dc;
  if (!dc) return Fail(ERROR_INVALID_OPERATION, FALSE);
  // eglSwapInterval acts on the calling thread's current surface, which is why a current DC is
  // required. For off-screen DCs the value is only remembered, as they never present.
  if (dc->kind == DeviceContext::Kind::Window && !eglSwapInterval(dc->display->egl, interval))
    return Fail(ERROR_INVALID_OPERATION, FALSE);
  dc->swapInterval = interval;
  return TRUE;
}

// Without a current DC the answer is 0, the same as for an interval that was set to 0.
int wglGetSwapIntervalEXT() { return t_current.dc ? t_current.dc->swapInterval : 0; }

}  // namespace kesto
