#include "render_device/HostGL.h"

#include <GL/glu.h>

#include <type_traits>

#include "render_device/DrawnArea.h"
#include "render_device/FieldRaster.h"
#include "render_device/FramePuts.h"
#include "render_device/ThreadDeviceState.h"

CHostGL::CHostGL() { m_contextMap.GL(this); }

CHostGL::~CHostGL() = default;

// ---- generated forwarding bodies ----

#define KGL_HOST_GL(Ret, Name, Params, Args) \
  Ret CHostGL::Name Params { return Forward(#Name, [&] { CGL::Name Args; }, [&] { return ::gl##Name Args; }); }
#define KGL_HOST_GLU(Ret, Name, Params, Args) \
  Ret CHostGL::Name Params { return Forward(#Name, [&] { CGL::Name Args; }, [&] { return ::glu##Name Args; }); }
// A box given while a half-height field is drawn is mapped onto the field's rows (FieldRaster.h).
#define KGL_HOST_FIELD(Ret, Name, Params, Args)                                                       \
  Ret CHostGL::Name Params {                                                                         \
    return Forward(#Name, [&] { CGL::Name Args; }, [&] {                                             \
      if (!kesto::render::Field##Name Args) ::gl##Name Args;                                         \
    });                                                                                              \
  }
// The on-air pass keeps its books first, and may take the call over (FramePuts.h).
#define KGL_HOST_HOOK(Ret, Name, Params, Args)                                                       \
  Ret CHostGL::Name Params {                                                                         \
    return Forward(#Name, [&] { CGL::Name Args; }, [&] {                                             \
      if (!kesto::render::Hook##Name Args) ::gl##Name Args;                                          \
    });                                                                                              \
  }
#define KGL_HOST_NO(...)
#define KGL_HOST_OWN(...)
#define KGL_SLOT(kind, route, Ret, Name, Params, Args, ...) KGL_HOST_##route(Ret, Name, Params, Args)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT

// ---- context records ----

CContextData* CHostGL::ContextData(void* context) { return m_contextMap.ContextData(context); }

CContextData* CHostGL::ContextData() {
  // Asking the window system for the current context costs more than the drawing call itself, so the
  // thread keeps its answer until it makes another context current or a record is deleted.
  ThreadDeviceState& state = kesto::render::CurrentThreadState();
  const uint64_t generation = CContextMap::Generation();
  if (state.hostMap == &m_contextMap && state.hostGeneration == generation) return state.hostContextData;
  void* context = CurrentContext();
  CContextData* record = context ? ContextData(context) : nullptr;
  state.hostMap = &m_contextMap;
  state.hostContext = context;
  state.hostContextData = record;
  state.hostGeneration = generation;
  return record;
}

void CHostGL::InBegin(bool flag) {
  if (CContextData* record = ContextData()) record->inBegin = flag;
}

bool CHostGL::InBegin() {
  CContextData* record = ContextData();
  return record && record->inBegin;
}

CGLCmdList* CHostGL::CommandList() {
  CContextData* record = ContextData();
  return record ? record->CommandList() : nullptr;
}

void CHostGL::CommandList(CGLCmdList* list) {
  if (CContextData* record = ContextData()) record->CommandList(list);
}

bool CHostGL::HasExtension(const char* name) {
  CContextData* record = ContextData();
  CGLExtensionMap* map = record ? record->ExtensionMap() : nullptr;
  return map && map->HasExtension(name);
}

void* CHostGL::GetFunction(const char* name) {
  CContextData* record = ContextData();
  CGLExtensionMap* map = record ? record->ExtensionMap() : nullptr;
  return map ? map->GetFunction(name) : nullptr;
}

// ---- operations with their own behaviour ----

const char* CHostGL::Version() { return reinterpret_cast<const char*>(::glGetString(GL_VERSION)); }

void CHostGL::DrawBuffer(GLenum mode, void* ctx) {
  CGL::DrawBuffer(mode, ctx);
  ::glDrawBuffer(mode);
  TimeLog("DrawBuffer");
}

// The driver is asked every time; a change that would change nothing neither logs nor reaches it.
void CHostGL::Enable(GLenum cap, void* ctx) {
  if (::glIsEnabled(cap)) return;
  CGL::Enable(cap, ctx);
  ::glEnable(cap);
  TimeLog("Enable");
}

void CHostGL::Disable(GLenum cap, void* ctx) {
  if (!::glIsEnabled(cap)) return;
  CGL::Disable(cap, ctx);
  ::glDisable(cap);
  TimeLog("Disable");
}

int CHostGL::Begin(GLenum mode) {
  kesto::render::MakeDeferredClear();
  kesto::render::NoteDrawing();
  if (CGLCmdList* list = CommandList()) list->Clear();
  CGL::Begin(mode);
  ::glBegin(mode);
  TimeLog("Begin");
  InBegin(true);
  return 0x1C00;
}

void CHostGL::End() {
  CGL::End();
  ::glEnd();
  TimeLog("End");
  InBegin(false);
  if (CGLCmdList* list = CommandList()) list->Execute(this);
}

void CHostGL::CallList(GLuint list) {
  kesto::render::MakeDeferredClear();
  if (!InBegin()) kesto::render::NoteDrawing();  // a list called between Begin and End was noted there
  CGLCmdList* commands = CommandList();
  const bool replay = commands && !InBegin();
  if (replay) commands->Clear();
  CGL::CallList(list);
  ::glCallList(list);
  if (replay) commands->Execute(this);
  TimeLog("CallList");
}

void CHostGL::CallLists(GLsizei n, GLenum type, const GLvoid* lists) {
  kesto::render::MakeDeferredClear();
  if (!InBegin()) kesto::render::NoteDrawing();  // a list called between Begin and End was noted there
  CGLCmdList* commands = CommandList();
  const bool replay = commands && !InBegin();
  if (replay) commands->Clear();
  CGL::CallLists(n, type, lists);
  ::glCallLists(n, type, lists);
  if (replay) commands->Execute(this);
  TimeLog("CallLists");
}

bool CHostGL::PutTexture(const kesto::render::TexturePut& put) { return kesto::render::PutTextureOnHost(put); }
