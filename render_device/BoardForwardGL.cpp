/*
 * Expands the slot list into the bodies of the board device's forwarded calls: each slot routed
 * GL, GLU, FIELD or HOOK becomes a method that passes Board its table entry.
 */
#include "render_device/BoardForwardGL.h"

#include <GL/glu.h>

#include <string_view>


using kesto::render::board::IndexOf;
using kesto::render::board::kGlNames;
using kesto::render::board::kGluNames;

// IndexOf runs at compile time on the joined name, gl with Enable giving glEnable, so a slot
// absent from the name table stops the build. CGL's version runs first, even when the entry is
// null.
#define KGL_BOARD_BODY(Ret, Name, Params, Args, table, names, prefix)                            \
  Ret CBoardForwardGL::Name Params {                                                               \
    constexpr long index = IndexOf(names, #prefix #Name);                                          \
    static_assert(index >= 0, "no board entry of this name");                                      \
    using Fn = decltype(&::prefix##Name);                                                          \
    return Board<Fn, Ret>(#Name, table[index], [&] { CGL::Name Args; }, [&](Fn fn) { return fn Args; }); \
  }
#define KGL_BOARD_GL(Ret, Name, Params, Args) KGL_BOARD_BODY(Ret, Name, Params, Args, m_gl, kGlNames, gl)
#define KGL_BOARD_GLU(Ret, Name, Params, Args) KGL_BOARD_BODY(Ret, Name, Params, Args, m_glu, kGluNames, glu)
#define KGL_BOARD_FIELD(Ret, Name, Params, Args) KGL_BOARD_GL(Ret, Name, Params, Args)
#define KGL_BOARD_HOOK(Ret, Name, Params, Args) KGL_BOARD_GL(Ret, Name, Params, Args)
#define KGL_BOARD_NO(...)
#define KGL_BOARD_OWN(...)
#define KGL_SLOT(kind, route, Ret, Name, Params, Args, ...) KGL_BOARD_##route(Ret, Name, Params, Args)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT
