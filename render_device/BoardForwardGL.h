#pragma once
// The board device's plain forwarding layer: every drawing call that the host device sends to the
// host's GL or GLU goes here to the same-named entry of the board's GL or GLU table instead, under
// the lock of the thread's current board context. The board device overrides the calls that do more.

#include <string_view>
#include <type_traits>

#include "render_device/HostGL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VTable.h"

class CBoardForwardGL : public CHostGL {
public:
#define KGL_BOARD_GL(Ret, Name, Params) Ret Name Params override;
#define KGL_BOARD_GLU(Ret, Name, Params) Ret Name Params override;
#define KGL_BOARD_FIELD(Ret, Name, Params) Ret Name Params override;
#define KGL_BOARD_HOOK(Ret, Name, Params) Ret Name Params override;
#define KGL_BOARD_NO(Ret, Name, Params)
#define KGL_BOARD_OWN(Ret, Name, Params)
#define KGL_SLOT(kind, route, Ret, Name, Params, ...) KGL_BOARD_##route(Ret, Name, Params)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT
#undef KGL_BOARD_GL
#undef KGL_BOARD_GLU
#undef KGL_BOARD_FIELD
#undef KGL_BOARD_HOOK
#undef KGL_BOARD_NO
#undef KGL_BOARD_OWN
  using CGL::BlendFunc;
  // The board's GL draws on the board: nothing is copied there by the host.
  bool PutTexture(const kesto::render::TexturePut&) override { return false; }

protected:
  // The lock of the thread's current board context, re-entrant; a thread without one runs unlocked.
  class BoardLock {
  public:
    BoardLock() : m_record(kesto::render::CurrentThreadState().quonContextData) {
      if (m_record) m_record->LockContext();
    }
    ~BoardLock() { Release(); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
    void Release() {
      if (m_record) m_record->UnlockContext();
      m_record = nullptr;
    }

  private:
    CContextData* m_record;
  };

  // Lock, log line, entry call when present, timing line: the common shape of a board call. `call`
  // receives the typed entry; a missing entry answers Missing().
  template <class Fn, class Ret, class Base, class Call>
  Ret Board(const char* label, void* entry, Base&& base, Call&& call) {
    BoardLock lock;
    base();
    if constexpr (std::is_void_v<Ret>) {
      if (entry) call(reinterpret_cast<Fn>(entry));
      TimeLog(label);
    } else {
      Ret result = entry ? static_cast<Ret>(call(reinterpret_cast<Fn>(entry))) : Missing<Ret>(label);
      TimeLog(label);
      return result;
    }
  }

  // Neutral answers of missing entries; a missing error query answers "invalid operation", so a
  // caller never takes a board without its library for a board without errors.
  template <class Ret>
  static Ret Missing(std::string_view label) {
    if constexpr (std::is_same_v<Ret, GLenum>) {
      if (label == "GetError") return GL_INVALID_OPERATION;
    }
    return Ret{};
  }

  // Declared in the order the device loads them.
  VlmVTable m_device;
  GlVTable m_gl;
  GluVTable m_glu;
  VlmVideoVTable m_video;
};
