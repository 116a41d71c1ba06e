/*
 * Generates a device that mirrors calls to a window device and a board device. Each slot is
 * settled at compile time: names in kBoth go to both, GetClipPlane to the board alone, the rest to
 * the inherited CGL code. The static instance at the end installs the device set when constructed
 * and an empty one when destroyed.
 */
#include "render_device/DualGL.h"

#include <array>
#include <string_view>

#include "render_device/ThreadDeviceState.h"
#include "render_device/VideoTexture.h"

namespace {

// The calls the dual device sends to both members, window first; every other call stays on the dual
// device itself. The clip-plane query goes to the board only.
constexpr std::array<std::string_view, 101> kBoth = {
    "Enable", "Disable", "PushAttrib", "PopAttrib", "GetIntegerv", "GetBooleanv", "GetFloatv", "GetDoublev", "Hint",
    "IsEnabled", "LoadName", "GetError", "FeedbackBuffer", "RenderMode", "InitNames", "PushName", "PopName",
    "SelectBuffer", "Scalef", "Translatef", "Rotatef", "Begin", "End", "Flush", "Finish", "BlendFunc", "Clear",
    "ClearColor", "ClearDepth", "Color4f", "Color4fv", "Vertex2f", "Vertex3f", "Color3f", "FrontFace", "Color3fv",
    "Vertex3fv", "Vertex4fv", "Normal3fv", "LineStipple", "Vertex2fv", "PolygonMode", "ShadeModel", "LineWidth",
    "PointSize", "Vertex2i", "Recti", "ClipPlane", "CallList", "IsList", "GenLists", "NewList", "EndList",
    "DeleteLists", "ListBase", "CallLists", "ReadPixels", "DrawPixels", "PixelZoom", "RasterPos2f", "LoadIdentity",
    "MatrixMode", "PushMatrix", "PopMatrix", "LoadMatrixd", "MultMatrixd", "Ortho", "Scissor", "Viewport",
    "DepthMask", "PixelStorei", "TexCoord2f", "TexCoord3f", "TexEnvi", "TexImage2D", "TexSubImage2D",
    "TexParameteri", "TexCoord2fv", "TexGeni", "TexGenfv", "GetTexParameteriv", "GetTexParameterfv", "GenTextures",
    "IsTexture", "BindTexture", "DeleteTextures", "Lightf", "Lightfv", "LightModelfv", "LightModeli",
    "ColorMaterial", "Materialfv", "GetMaterialfv", "Materialf", "Build2DMipmaps", "Perspective", "LookAt",
    "PickMatrix", "Project", "UnProject", "ScaleImage",
};

// Exact match only: a slot whose name is absent from kBoth or spelt differently there falls
// through to CGL without a build error.
constexpr bool ToBoth(std::string_view name) {
  for (std::string_view entry : kBoth)
    if (entry == name) return true;
  return false;
}

}  // namespace

// The window's result is discarded and the board's returned, so GetError queries both but reports
// the board's error. Calls that write through a pointer, such as GetIntegerv, pass the same array
// to both, the board last.
#define KGL_DUAL_BODY(Ret, Name, Params, Args)                    \
  Ret CDualGL::Name Params {                                      \
    if constexpr (ToBoth(#Name)) {                                \
      m_window.Name Args;                                         \
      return m_board.Name Args;                                   \
    } else if constexpr (std::string_view(#Name) == "GetClipPlane") { \
      return m_board.Name Args;                                   \
    } else {                                                      \
      return CGL::Name Args;                                      \
    }                                                             \
  }
#define KGL_DUAL_GL(Ret, Name, Params, Args) KGL_DUAL_BODY(Ret, Name, Params, Args)
#define KGL_DUAL_GLU(Ret, Name, Params, Args) KGL_DUAL_BODY(Ret, Name, Params, Args)
// OWN slots, left out of the plain board layer, get a body here like the other routes; only NO
// slots do not.
#define KGL_DUAL_OWN(Ret, Name, Params, Args) KGL_DUAL_BODY(Ret, Name, Params, Args)
#define KGL_DUAL_FIELD(Ret, Name, Params, Args) KGL_DUAL_BODY(Ret, Name, Params, Args)
#define KGL_DUAL_HOOK(Ret, Name, Params, Args) KGL_DUAL_BODY(Ret, Name, Params, Args)
#define KGL_DUAL_NO(...)
#define KGL_SLOT(kind, route, Ret, Name, Params, Args, ...) KGL_DUAL_##route(Ret, Name, Params, Args)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT

// The members are already constructed when this body runs, so the addresses handed over point at
// live devices.
CDualGL::CDualGL() {
  kesto::render::InstallDevices({&m_board, &m_window, this, &m_pbuffer, &m_dvi});
}

// Runs before the members are destroyed, so the installed pointers are replaced while their
// devices still exist.
CDualGL::~CDualGL() { kesto::render::InstallDevices({}); }

namespace {
// Dravo's static devices: the live-video registry first, then the dual device and its members;
// unloading destroys them in the reverse order.
CVideoTextureRegistry g_videoTextures;
// Constructing this object installs the devices, so static initializers in other source files
// cannot count on finding them.
CDualGL g_dualDevice;
}  // namespace
