#pragma once
// The WGL and GDI pixel-format calls the render devices make, over EGL on Mesa.
//
// A device context (HDC) is an EGL display with one drawing surface: an X11 window surface when made
// from a native X window (CreateWindowDC), else a pbuffer (CreateMemoryDC, wglGetPbufferDCARB). With no
// X display given, the surfaceless platform is used. Pixel formats are the display's EGL configs, each
// config giving a double-buffered window format and a single-buffered off-screen format.
//
// Sharing is fixed at creation: every rendering context of a display joins the share group of one hidden
// root context of that display, so wglShareLists has nothing left to do. It answers TRUE when both
// contexts are already in one group and FALSE otherwise (contexts of different displays never share).
//
// A context is current on at most one thread; making it current on a second thread fails with
// ERROR_BUSY, as WGL does. Failures leave the calling thread's GetLastError code.

#include "platform/LastError.h"
#include "platform/WinTypes.h"

namespace kesto {

// Opaque handles, never dereferenced by callers. HDC is the GDI layer's handle type (GlyphOutline.h);
// the DCs made here are drawing surfaces and carry no fonts.
using HDC = void*;
struct HGLRC__;
struct HPBUFFERARB__;
using HGLRC = HGLRC__*;
using HPBUFFERARB = HPBUFFERARB__*;
using PROC = void (*)();

// The pixel format record of GDI, in its Windows layout.
struct PIXELFORMATDESCRIPTOR {
  WORD nSize = 0;
  WORD nVersion = 0;
  DWORD dwFlags = 0;
  BYTE iPixelType = 0;
  BYTE cColorBits = 0;
  BYTE cRedBits = 0;
  BYTE cRedShift = 0;
  BYTE cGreenBits = 0;
  BYTE cGreenShift = 0;
  BYTE cBlueBits = 0;
  BYTE cBlueShift = 0;
  BYTE cAlphaBits = 0;
  BYTE cAlphaShift = 0;
  BYTE cAccumBits = 0;
  BYTE cAccumRedBits = 0;
  BYTE cAccumGreenBits = 0;
  BYTE cAccumBlueBits = 0;
  BYTE cAccumAlphaBits = 0;
  BYTE cDepthBits = 0;
  BYTE cStencilBits = 0;
  BYTE cAuxBuffers = 0;
  BYTE iLayerType = 0;
  BYTE bReserved = 0;
  DWORD dwLayerMask = 0;
  DWORD dwVisibleMask = 0;
  DWORD dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr DWORD PFD_SWAP_EXCHANGE = 0x00000200;
constexpr DWORD PFD_SWAP_COPY = 0x00000400;
constexpr DWORD PFD_SWAP_LAYER_BUFFERS = 0x00000800;
constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
constexpr DWORD PFD_DEPTH_DONTCARE = 0x20000000;
constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// WGL_ARB_pixel_format, WGL_ARB_pbuffer, WGL_ARB_multisample, WGL_ARB_render_texture.
constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_DRAW_TO_BITMAP_ARB = 0x2002;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_NEED_PALETTE_ARB = 0x2004;
constexpr int WGL_NEED_SYSTEM_PALETTE_ARB = 0x2005;
constexpr int WGL_SWAP_LAYER_BUFFERS_ARB = 0x2006;
constexpr int WGL_SWAP_METHOD_ARB = 0x2007;
constexpr int WGL_NUMBER_OVERLAYS_ARB = 0x2008;
constexpr int WGL_NUMBER_UNDERLAYS_ARB = 0x2009;
constexpr int WGL_TRANSPARENT_ARB = 0x200A;
constexpr int WGL_SHARE_DEPTH_ARB = 0x200C;
constexpr int WGL_SHARE_STENCIL_ARB = 0x200D;
constexpr int WGL_SHARE_ACCUM_ARB = 0x200E;
constexpr int WGL_SUPPORT_GDI_ARB = 0x200F;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_STEREO_ARB = 0x2012;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_RED_SHIFT_ARB = 0x2016;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_GREEN_SHIFT_ARB = 0x2018;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_BLUE_SHIFT_ARB = 0x201A;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_ALPHA_SHIFT_ARB = 0x201C;
constexpr int WGL_ACCUM_BITS_ARB = 0x201D;
constexpr int WGL_ACCUM_RED_BITS_ARB = 0x201E;
constexpr int WGL_ACCUM_GREEN_BITS_ARB = 0x201F;
constexpr int WGL_ACCUM_BLUE_BITS_ARB = 0x2020;
constexpr int WGL_ACCUM_ALPHA_BITS_ARB = 0x2021;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_AUX_BUFFERS_ARB = 0x2024;
constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
constexpr int WGL_GENERIC_ACCELERATION_ARB = 0x2026;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_SWAP_EXCHANGE_ARB = 0x2028;
constexpr int WGL_SWAP_COPY_ARB = 0x2029;
constexpr int WGL_SWAP_UNDEFINED_ARB = 0x202A;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_TYPE_COLORINDEX_ARB = 0x202C;
constexpr int WGL_DRAW_TO_PBUFFER_ARB = 0x202D;
constexpr int WGL_MAX_PBUFFER_PIXELS_ARB = 0x202E;
constexpr int WGL_MAX_PBUFFER_WIDTH_ARB = 0x202F;
constexpr int WGL_MAX_PBUFFER_HEIGHT_ARB = 0x2030;
constexpr int WGL_PBUFFER_LARGEST_ARB = 0x2033;
constexpr int WGL_PBUFFER_WIDTH_ARB = 0x2034;
constexpr int WGL_PBUFFER_HEIGHT_ARB = 0x2035;
constexpr int WGL_PBUFFER_LOST_ARB = 0x2036;
constexpr int WGL_TRANSPARENT_RED_VALUE_ARB = 0x2037;
constexpr int WGL_TRANSPARENT_GREEN_VALUE_ARB = 0x2038;
constexpr int WGL_TRANSPARENT_BLUE_VALUE_ARB = 0x2039;
constexpr int WGL_TRANSPARENT_ALPHA_VALUE_ARB = 0x203A;
constexpr int WGL_TRANSPARENT_INDEX_VALUE_ARB = 0x203B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;
constexpr int WGL_BIND_TO_TEXTURE_RGB_ARB = 0x2070;
constexpr int WGL_BIND_TO_TEXTURE_RGBA_ARB = 0x2071;
constexpr int WGL_TEXTURE_FORMAT_ARB = 0x2072;
constexpr int WGL_TEXTURE_TARGET_ARB = 0x2073;
constexpr int WGL_MIPMAP_TEXTURE_ARB = 0x2074;
constexpr int WGL_TEXTURE_RGB_ARB = 0x2075;
constexpr int WGL_TEXTURE_RGBA_ARB = 0x2076;
constexpr int WGL_NO_TEXTURE_ARB = 0x2077;
constexpr int WGL_TEXTURE_CUBE_MAP_ARB = 0x2078;
constexpr int WGL_TEXTURE_1D_ARB = 0x2079;
constexpr int WGL_TEXTURE_2D_ARB = 0x207A;
constexpr int WGL_MIPMAP_LEVEL_ARB = 0x207B;
constexpr int WGL_CUBE_MAP_FACE_ARB = 0x207C;
constexpr int WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB = 0x207D;
constexpr int WGL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB = 0x207E;
constexpr int WGL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB = 0x207F;
constexpr int WGL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB = 0x2080;
constexpr int WGL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB = 0x2081;
constexpr int WGL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB = 0x2082;
constexpr int WGL_FRONT_LEFT_ARB = 0x2083;
constexpr int WGL_FRONT_RIGHT_ARB = 0x2084;
constexpr int WGL_BACK_LEFT_ARB = 0x2085;
constexpr int WGL_BACK_RIGHT_ARB = 0x2086;

// The WGL extension string: what this layer emulates.
constexpr const char* kWglExtensions =
    "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer WGL_ARB_render_texture "
    "WGL_ARB_multisample WGL_EXT_swap_control";

// --- Device contexts (our own entry points: X windows and memory DCs are not HWNDs) ---

// A DC drawing into a native X window (an X11 `Window`) of an open X connection (`Display*`). The
// connection must stay open until CloseDisplay(nativeDisplay). Null when EGL cannot use the connection.
HDC CreateWindowDC(void* nativeDisplay, unsigned long nativeWindow);
// An off-screen DC of the given size on the display of `compatible` (the surfaceless display when null);
// its surface is made by SetPixelFormat.
HDC CreateMemoryDC(int width, int height, HDC compatible = nullptr);
// Gives back a DC of CreateWindowDC or CreateMemoryDC (GDI's DeleteDC is for the font DCs). A window's
// DC is handed out once per window and counted: each CreateWindowDC needs its ReleaseDC.
BOOL ReleaseDC(HDC dc);
// Ends EGL's use of an X connection before the caller closes it. FALSE while contexts or DCs of that
// connection still exist.
BOOL CloseDisplay(void* nativeDisplay);

// --- GDI pixel formats ---
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd);
// The number of formats of the DC's display; fills *pfd (when nBytes allows) with format `format`.
int DescribePixelFormat(HDC dc, int format, UINT nBytes, PIXELFORMATDESCRIPTOR* pfd);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd);
int GetPixelFormat(HDC dc);
// Presents the back buffer of a window DC; the DC must be current on the calling thread. TRUE and
// nothing else for the single-buffered off-screen DCs.
BOOL SwapBuffers(HDC dc);

// --- WGL ---
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
BOOL wglShareLists(HGLRC first, HGLRC second);
// Entry points of the WGL extensions listed in kWglExtensions (any thread, context or not), and GL
// functions while a context is current: a GL entry point is returned when it belongs to a GL version
// the current context has (1.1 and later core functions alike) or to an extension that the context's
// GL_EXTENSIONS string lists. Anything else, including core WGL calls, is null.
PROC wglGetProcAddress(const char* name);

// --- WGL extensions ---
const char* wglGetExtensionsStringARB(HDC dc);
BOOL wglGetPixelFormatAttribivARB(HDC dc, int format, int layer, UINT count, const int* attributes, int* values);
BOOL wglGetPixelFormatAttribfvARB(HDC dc, int format, int layer, UINT count, const int* attributes,
                                  FLOAT* values);
BOOL wglChoosePixelFormatARB(HDC dc, const int* intAttributes, const FLOAT* floatAttributes, UINT maxFormats,
                             int* formats, UINT* formatCount);
HPBUFFERARB wglCreatePbufferARB(HDC dc, int format, int width, int height, const int* attributes);
HDC wglGetPbufferDCARB(HPBUFFERARB pbuffer);
int wglReleasePbufferDCARB(HPBUFFERARB pbuffer, HDC dc);
BOOL wglDestroyPbufferARB(HPBUFFERARB pbuffer);
BOOL wglQueryPbufferARB(HPBUFFERARB pbuffer, int attribute, int* value);
// The pbuffer's image is copied into the texture bound on the current context: to the pbuffer's
// WGL_TEXTURE_TARGET_ARB, or to GL_TEXTURE_RECTANGLE when it was created without texture attributes.
// The copy is made at bind time; later drawing into the pbuffer needs another bind.
BOOL wglBindTexImageARB(HPBUFFERARB pbuffer, int buffer);
BOOL wglReleaseTexImageARB(HPBUFFERARB pbuffer, int buffer);
BOOL wglSetPbufferAttribARB(HPBUFFERARB pbuffer, const int* attributes);
BOOL wglSwapIntervalEXT(int interval);
int wglGetSwapIntervalEXT();

// Entry-point types for what wglGetProcAddress returns.
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char* (*)(HDC);
using PFNWGLGETPIXELFORMATATTRIBIVARBPROC = BOOL (*)(HDC, int, int, UINT, const int*, int*);
using PFNWGLGETPIXELFORMATATTRIBFVARBPROC = BOOL (*)(HDC, int, int, UINT, const int*, FLOAT*);
using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
using PFNWGLCREATEPBUFFERARBPROC = HPBUFFERARB (*)(HDC, int, int, int, const int*);
using PFNWGLGETPBUFFERDCARBPROC = HDC (*)(HPBUFFERARB);
using PFNWGLRELEASEPBUFFERDCARBPROC = int (*)(HPBUFFERARB, HDC);
using PFNWGLDESTROYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB);
using PFNWGLQUERYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB, int, int*);
using PFNWGLBINDTEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int);
using PFNWGLRELEASETEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int);
using PFNWGLSETPBUFFERATTRIBARBPROC = BOOL (*)(HPBUFFERARB, const int*);
using PFNWGLSWAPINTERVALEXTPROC = BOOL (*)(int);
using PFNWGLGETSWAPINTERVALEXTPROC = int (*)();

}  // namespace kesto
