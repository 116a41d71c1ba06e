/*
 * Runs drawing calls on the board through function tables filled from its libraries. The
 * constructor loads the tables; MakeCurrent then ties a board context to the calling thread by
 * storing the context, its record and its matrix copy in the thread's state, where later calls
 * find them. A typical drawing call runs the base-class version, then the board's entry and, for
 * matrix work, repeats the step on the local copy. Deferred texture deletions and the texture
 * error belong to the context record, while the clip planes belong to the device object.
 */
#include "render_device/QuonGL.h"

#include <GL/glu.h>

#include <cstring>
#include <vector>

#include "platform/Logger.h"
#include "outside/quon/BoardEntries.h"

using namespace kesto::render::board;

namespace {
constexpr GLenum kOutOfMemory = 0x0505;
constexpr GLenum kFirstClipPlane = 0x3000;
}  // namespace

CQuonGL::CQuonGL() {
  LoadTables();
  // Only the device table decides whether boards count as present; the state of the other three
  // tables is not reported here.
  if (!m_device.Loaded()) {
    m_startupMessage = "The Quon board libraries were not found; the system runs without boards.";
    kesto::GetLogger().Write("Dravo", "Board", m_startupMessage, kesto::LOG_LEVEL_SEVERE, "Dravo");
  }
  m_videoType = -1;
  // Clears the state of the constructing thread only. The next line is needed as well, because
  // CurrentContext(nullptr) leaves lastQuonContext alone and MakeCurrent may compare against it.
  CurrentContext(nullptr);
  kesto::render::CurrentThreadState().lastQuonContext = nullptr;
}

CQuonGL::~CQuonGL() {
  m_video.Free();
  m_glu.Free();
  m_gl.Free();
  m_device.Free();
}

void CQuonGL::LoadTables() {
  // Two tables are filled from the same library: one for the board's own operations, one for the
  // GL entries.
  m_device.LoadLibraryA("vlmgl.dll");
  m_gl.LoadLibraryA("vlmgl.dll");
  m_glu.LoadLibraryA("vlmglu.dll");
  m_video.LoadLibraryA("Peltra.dll");
}

// ---- contexts ----

void* CQuonGL::CurrentContext() { return kesto::render::CurrentThreadState().quonContext; }

// Changes only what this thread remembers; the board is not told. MakeCurrent calls it after the
// board has switched.
void CQuonGL::CurrentContext(void* context) {
  ThreadDeviceState& state = kesto::render::CurrentThreadState();
  // The thread may still hold the answer kept for its former context, so that is dropped before
  // the new one is stored.
  kesto::render::ForgetThreadContext();
  state.quonContext = context;
  // The record is looked up once here and kept, so drawing calls need no map lookup. The matrix
  // copy comes from the same record and is null when there is none; the three fields must change
  // together.
  state.quonContextData = ContextData(context);
  state.quonLocalMatrix = state.quonContextData ? state.quonContextData->LocalMatrix() : nullptr;
}

CContextData* CQuonGL::ContextData(void* context) { return ContextMap().ContextData(context); }

// Works on the context passed in, which need not be the thread's current one. False also means
// that no record was found.
bool CQuonGL::LockContext(void* ctx) {
  CContextData* record = ContextData(ctx);
  return record && record->LockContext();
}

bool CQuonGL::UnlockContext(void* ctx) {
  CContextData* record = ContextData(ctx);
  return record && record->UnlockContext();
}

// Unlike LockContext, uses the record kept for the thread's current context, so it returns false
// before a context has been made current.
bool CQuonGL::LockList() {
  CContextData* record = kesto::render::CurrentThreadState().quonContextData;
  return record && record->LockList();
}

bool CQuonGL::UnlockList() {
  CContextData* record = kesto::render::CurrentThreadState().quonContextData;
  return record && record->UnlockList();
}

const char* CQuonGL::Version() { return m_device.Version(); }
int CQuonGL::Build() { return m_device.Build(); }

bool CQuonGL::LoadFunctionTable() {
  LoadTables();
  TimeLog("LoadFunctionTable");
  return m_device.Loaded();
}

bool CQuonGL::UnloadFunctionTable() {
  m_device.Free();
  m_gl.Free();
  m_glu.Free();
  m_video.Free();
  // Set back to the starting value, so a video type learned through the freed tables is not
  // carried over.
  m_videoType = -1;
  TimeLog("UnloadFunctionTable");
  return true;
}

void* CQuonGL::CreateContext(int count, void** devices) {
  CGL::CreateContext(count, devices);
  // With no entry in the table the result is a null context, which MakeCurrent treats as a request
  // to detach.
  auto create = reinterpret_cast<CreateContextFn>(m_device[kVlmCreateContext]);
  void* context = create ? create(count, devices) : nullptr;
  TimeLog("CreateContext");
  return context;
}

// Deleting the thread's own current context first leaves its lock and forgets it on the thread, so
// nothing on this thread touches the record once it is freed.
bool CQuonGL::DeleteContext(void* ctx) {
  BoardLock lock;
  CGL::DeleteContext(ctx);
  if (auto remove = reinterpret_cast<DeleteContextFn>(m_device[kVlmDeleteContext])) remove(ctx);
  if (ctx && ctx == CurrentContext()) {
    // The lock must be left while its record still exists; FreeContext below removes that record.
    lock.Release();
    CurrentContext(nullptr);
  }
  ContextMap().FreeContext(ctx);
  TimeLog("DeleteContext");
  return true;
}

// The thread takes the new context only when the board accepted the switch, so a failed switch never
// leaves drawing calls aimed at a context the board does not have current.
bool CQuonGL::MakeCurrent(void* ctx, void* dc) {
  // Null detaches this thread without calling the board, and lastQuonContext stays. The false
  // result here means that no context is current, not that detaching failed.
  if (!ctx) {
    CurrentContext(nullptr);
    return false;
  }
  ThreadDeviceState& state = kesto::render::CurrentThreadState();
  bool ok = false;
  {
    // The inner block ends the lock before CurrentContext(ctx) replaces the thread's record, so
    // the lock is taken and left under the same context.
    BoardLock lock;
    CGL::MakeCurrent(ctx, dc);
    if (auto make = reinterpret_cast<MakeCurrentFn>(m_device[kVlmMakeCurrent])) {
      ok = make(ctx) != 0;
      if (ok) state.lastQuonContext = ctx;
    } else {
      // Without a board entry nothing can be switched, so the call succeeds only for the context
      // this thread last switched to successfully.
      ok = ctx == state.lastQuonContext;
    }
    TimeLog("MakeCurrent");
  }
  if (ok) CurrentContext(ctx);
  return ok;
}

void* CQuonGL::GetCurrentContext() {
  CGL::GetCurrentContext();
  return CurrentContext();
}

void* CQuonGL::GetCurrentDevice() {
  CGL::GetCurrentDevice();
  return nullptr;
}

bool CQuonGL::ShareLists(void* first, void* second) {
  CGL::ShareLists(first, second);
  // Reports success only when both arguments are the same context; no board call is made here.
  return first == second;
}

// ---- drawing calls with their own steps ----

template <class Step>
void CQuonGL::Local(Step&& step) {
  // Runs the step at once, so lambdas that capture by reference are fine. With no current context
  // on the thread there is no matrix copy, and the step is skipped.
  if (CLocalMatrix* local = kesto::render::CurrentThreadState().quonLocalMatrix) step(*local);
}

void CQuonGL::Enable(GLenum cap, void* /*ctx*/) {
  using Fn = void (*)(GLenum);
  // The pattern of the calls below: a label, the table entry, the base-class call, and the call
  // made through the entry. Table entries are untyped, so Fn must match the library function's
  // real signature; the compiler cannot catch a mismatch.
  Board<Fn, void>("Enable", m_gl[IndexOf(kGlNames, "glEnable")], [&] { CGL::Enable(cap, nullptr); },
                  [&](Fn fn) { fn(cap); });
}

void CQuonGL::Disable(GLenum cap, void* ctx) {
  using Fn = void (*)(GLenum);
  Board<Fn, void>("Disable", m_gl[IndexOf(kGlNames, "glDisable")], [&] { CGL::Disable(cap, ctx); },
                  [&](Fn fn) { fn(cap); });
}

void CQuonGL::DrawBuffer(GLenum mode, void* ctx) {
  // This goes through the board's own operation rather than a GL entry, and that one takes the
  // context first and the mode second.
  Board<SelectBufferFn, void>("DrawBuffer", m_device[kVlmSelectBuffer], [&] { CGL::DrawBuffer(mode, ctx); },
                              [&](SelectBufferFn fn) { fn(ctx, mode); });
}

int CQuonGL::Begin(GLenum mode) {
  using Fn = void (*)(GLenum);
  Board<Fn, void>("Begin", m_gl[IndexOf(kGlNames, "glBegin")], [&] { CGL::Begin(mode); }, [&](Fn fn) { fn(mode); });
  // A fixed result that does not depend on mode or on what the board did.
  return 0x1C00;
}

void CQuonGL::End() {
  using Fn = void (*)();
  Board<Fn, void>("End", m_gl[IndexOf(kGlNames, "glEnd")], [&] { CGL::End(); }, [&](Fn fn) { fn(); });
}

void CQuonGL::CallList(GLuint list) {
  using Fn = void (*)(GLuint);
  Board<Fn, void>("CallList", m_gl[IndexOf(kGlNames, "glCallList")], [&] { CGL::CallList(list); },
                  [&](Fn fn) { fn(list); });
}

void CQuonGL::CallLists(GLsizei n, GLenum type, const GLvoid* lists) {
  using Fn = void (*)(GLsizei, GLenum, const GLvoid*);
  Board<Fn, void>("CallLists", m_gl[IndexOf(kGlNames, "glCallLists")], [&] { CGL::CallLists(n, type, lists); },
                  [&](Fn fn) { fn(n, type, lists); });
}

namespace {
// These must be names that CLocalMatrix::StackFor answers; for any other name the copy writes
// nothing.
bool IsMatrixQuery(GLenum pname) { return pname == 0x0BA6 || pname == 0x0BA7 || pname == 0x0BA8; }
}  // namespace

void CQuonGL::GetFloatv(GLenum pname, GLfloat* params) {
  BoardLock lock;
  CBoardForwardGL::GetFloatv(pname, params);
  // Runs after the forwarded call, so the local values replace whatever that call put in params.
  // Without a matrix copy the forwarded result stays.
  if (params && IsMatrixQuery(pname)) Local([&](CLocalMatrix& m) { m.GetFloatv(pname, params); });
}

void CQuonGL::GetDoublev(GLenum pname, GLdouble* params) {
  BoardLock lock;
  CBoardForwardGL::GetDoublev(pname, params);
  if (params && IsMatrixQuery(pname)) Local([&](CLocalMatrix& m) { m.GetDoublev(pname, params); });
}

// The matrix calls go to the board, then to the local copy, under one hold of the lock.
#define KQ_MIRROR(Signature, Call)                 \
  void CQuonGL::Signature {                        \
    BoardLock lock;                                \
    CBoardForwardGL::Call;                         \
    Local([&](CLocalMatrix& local) { local.Call; });       \
  }
// The first argument is the signature, the second the call made on both the forwarding base and
// the local copy. Commas inside the parentheses do not split macro arguments. Scalef(x, y, z), for
// example, scales on the board and then the top of the copy's current stack. Both sides must see
// the same calls in the same order, or later matrix queries return stale values.
KQ_MIRROR(LoadIdentity(), LoadIdentity())
KQ_MIRROR(MatrixMode(GLenum mode), MatrixMode(mode))
KQ_MIRROR(PushMatrix(), PushMatrix())
KQ_MIRROR(PopMatrix(), PopMatrix())
KQ_MIRROR(LoadMatrixd(const GLdouble* m), LoadMatrixd(m))
KQ_MIRROR(MultMatrixd(const GLdouble* m), MultMatrixd(m))
KQ_MIRROR(Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), Ortho(l, r, b, t, n, f))
KQ_MIRROR(Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), Frustum(l, r, b, t, n, f))
KQ_MIRROR(Viewport(GLint x, GLint y, GLsizei w, GLsizei h), Viewport(x, y, w, h))
KQ_MIRROR(Scalef(GLfloat x, GLfloat y, GLfloat z), Scalef(x, y, z))
KQ_MIRROR(Translatef(GLfloat x, GLfloat y, GLfloat z), Translatef(x, y, z))
KQ_MIRROR(Rotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z), Rotatef(a, x, y, z))
KQ_MIRROR(Perspective(GLdouble fovy, GLdouble ratio, GLdouble n, GLdouble f), Perspective(fovy, ratio, n, f))
KQ_MIRROR(LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
                 GLdouble uz),
          LookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz))
#undef KQ_MIRROR

void CQuonGL::Origin(float* x, float* y, float* z) {
  // No board call is made here: the answer comes from the modelview copy, and without a copy the
  // outputs stay as the base call left them.
  CGL::Origin(x, y, z);
  Local([&](CLocalMatrix& m) { m.Origin(x, y, z); });
  TimeLog("Origin");
}

void CQuonGL::ClipPlane(GLenum plane, const GLdouble* equation) {
  using Fn = void (*)(GLenum, const GLdouble*);
  // Fetched once because it is used twice: for the call, and below to keep the stored plane
  // unchanged when the board has no such entry.
  void* entry = m_gl[IndexOf(kGlNames, "glClipPlane")];
  Board<Fn, void>("ClipPlane", entry, [&] { CGL::ClipPlane(plane, equation); }, [&](Fn fn) { fn(plane, equation); });
  // Unsigned arithmetic lets one test cover both ends: 0x3002 gives 2, while 0x2FFF wraps to a
  // huge value and fails index < 6.
  const GLenum index = plane - kFirstClipPlane;
  if (entry && equation && index < 6) std::memcpy(m_clipPlanes[index], equation, sizeof m_clipPlanes[index]);
}

void CQuonGL::GetClipPlane(GLenum plane, GLdouble* equation) {
  CGL::GetClipPlane(plane, equation);
  const GLenum index = plane - kFirstClipPlane;
  // Returns the equation as it was last given to ClipPlane, or zeros if that plane was not set. An
  // index outside the six planes writes nothing here.
  if (equation && index < 6) std::memcpy(equation, m_clipPlanes[index], sizeof m_clipPlanes[index]);
  TimeLog("GetClipPlane");
}

void CQuonGL::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  // Held over both the upload and the error check, so another thread using this context's lock
  // cannot come between them and collect the error.
  BoardLock lock;
  CBoardForwardGL::TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  // The flag is only raised here; a later successful upload does not clear it, GetTextureError
  // does.
  if (GetError() == kOutOfMemory) SetTextureError(true);
}

void CQuonGL::BindTexture(GLenum target, GLuint texture) {
  BoardLock lock;
  CBoardForwardGL::BindTexture(target, texture);
  if (GetError() == kOutOfMemory) SetTextureError(true);
}

// The board blends colour and alpha alike: it is left writing all four channels with the colour factors.
void CQuonGL::BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
  // The two alpha factors go no further than this base call.
  CGL::BlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
  ColorMask(1, 1, 1, 1);
  BlendFunc(srcRGB, dstRGB);
}

void CQuonGL::DeleteTextures(GLsizei n, const GLuint* textures) {
  BoardLock lock;
  CContextData* record = kesto::render::CurrentThreadState().quonContextData;
  if (record && record->deferDeletes) {
    LogLine("DeleteTextures (%d, %lX) DEFERRED\n", n, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(textures)));
    std::list<unsigned>* queue = record->TexDelList();
    // The names are copied, so the caller may reuse its array on return. A null array or a count
    // of zero queues nothing.
    for (GLsizei i = 0; textures && i < n; ++i) queue->push_back(textures[i]);
    TimeLog("DeleteTextures");
    return;
  }
  CGL::DeleteTextures(n, textures);
  using Fn = void (*)(GLsizei, const GLuint*);
  if (auto fn = reinterpret_cast<Fn>(m_gl[IndexOf(kGlNames, "glDeleteTextures")])) fn(n, textures);
  TimeLog("DeleteTextures");
}

void CQuonGL::DeferDeleteTextures(bool on) {
  // DeleteTextures below takes the lock again on the same thread, so the lock has to allow
  // re-entry.
  BoardLock lock;
  CGL::DeferDeleteTextures(on);
  if (CContextData* record = kesto::render::CurrentThreadState().quonContextData) {
    // The flag must be cleared before the queue is drained; otherwise DeleteTextures would append
    // each name to the list being walked instead of deleting it. Names 7 and 9 in the queue become
    // two calls with a count of 1.
    record->deferDeletes = on;
    if (!on) {
      std::list<unsigned>* queue = record->TexDelList();
      for (unsigned name : *queue) DeleteTextures(1, &name);
      queue->clear();
    }
  }
  TimeLog("DeferDeleteTextures");
}

// Name-stack and line-state calls are only logged: the board has no use for them.
void CQuonGL::PushName(GLuint name) {
  BoardLock lock;
  CGL::PushName(name);
}
void CQuonGL::PopName() {
  BoardLock lock;
  CGL::PopName();
}
void CQuonGL::SelectBuffer(GLsizei size, GLuint* buffer) {
  BoardLock lock;
  CGL::SelectBuffer(size, buffer);
}
void CQuonGL::LineWidth(GLfloat width) {
  BoardLock lock;
  CGL::LineWidth(width);
}
void CQuonGL::PointSize(GLfloat size) {
  BoardLock lock;
  CGL::PointSize(size);
}

void CQuonGL::TexFreeMem() {
  Board<TexFreeMemFn, void>("TexFreeMem", m_device[kVlmTexFreeMem], [&] { CGL::TexFreeMem(); },
                            [&](TexFreeMemFn fn) { fn(); });
}

bool CQuonGL::GetTextureError() {
  CContextData* record = kesto::render::CurrentThreadState().quonContextData;
  if (!record) return false;
  const bool error = record->textureError;
  // Reading clears the flag, so one failure is reported once. The flag is kept per context: ask on
  // a thread where the affected context is current.
  record->textureError = false;
  return error;
}

void CQuonGL::SetTextureError(bool on) {
  // Without a current context the value is dropped.
  if (CContextData* record = kesto::render::CurrentThreadState().quonContextData) record->textureError = on;
}
