#pragma once
// The device over the host's OpenGL and GLU, acting on the context current on the calling thread.
// Common base of the window, pbuffer, DVI and board devices; it has no instance of its own.

#include <type_traits>

#include "render_device/ContextMap.h"
#include "render_device/GL.h"

class CHostGL : public CGL {
public:
  CHostGL();
  ~CHostGL() override;

#define KGL_HOST_GL(Ret, Name, Params) Ret Name Params override;
#define KGL_HOST_GLU(Ret, Name, Params) Ret Name Params override;
#define KGL_HOST_FIELD(Ret, Name, Params) Ret Name Params override;
#define KGL_HOST_HOOK(Ret, Name, Params) Ret Name Params override;
#define KGL_HOST_NO(Ret, Name, Params)
#define KGL_HOST_OWN(Ret, Name, Params)
#define KGL_SLOT(kind, route, Ret, Name, Params, ...) KGL_HOST_##route(Ret, Name, Params)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT
#undef KGL_HOST_GL
#undef KGL_HOST_GLU
#undef KGL_HOST_FIELD
#undef KGL_HOST_HOOK
#undef KGL_HOST_NO
#undef KGL_HOST_OWN

  using CGL::BlendFunc;  // the reading form stays the base's

  const char* Version() override;
  void CommandList(CGLCmdList* list) override;
  CGLCmdList* CommandList() override;
  void DrawBuffer(GLenum mode, void* ctx) override;
  bool HasExtension(const char* name) override;
  void Enable(GLenum cap, void* ctx) override;
  void Disable(GLenum cap, void* ctx) override;
  int Begin(GLenum mode) override;
  void End() override;
  void CallList(GLuint list) override;
  void CallLists(GLsizei n, GLenum type, const GLvoid* lists) override;
  bool PutTexture(const kesto::render::TexturePut& put) override;

  virtual void* GetFunction(const char* name);
  virtual void* CurrentContext() = 0;
  virtual CContextData* ContextData(void* context);
  // The record of the thread's current context. The calling thread keeps the answer, so drawing calls
  // reach it without a lock or a window-system call; a make-current must call
  // kesto::render::ForgetThreadContext(), and deleting any record makes every thread ask again.
  virtual CContextData* ContextData();
  virtual void InBegin(bool flag);
  virtual bool InBegin();

  CContextMap& ContextMap() { return m_contextMap; }

protected:
  // Base call (log line, recording), host call, timing line; the host call's result comes back.
  template <class Base, class Host>
  decltype(auto) Forward(const char* label, Base&& base, Host&& host) {
    base();
    if constexpr (std::is_void_v<decltype(host())>) {
      host();
      TimeLog(label);
    } else {
      auto result = host();
      TimeLog(label);
      return result;
    }
  }

private:
  CContextMap m_contextMap;
};
