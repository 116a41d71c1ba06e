#define GL_GLEXT_PROTOTYPES 1
#include "render_device/DrawnArea.h"

#include <EGL/egl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace kesto::render {

namespace {

struct Followed {
  EGLContext context = EGL_NO_CONTEXT;  // frame-buffer objects are a context's own names
  GLint framebuffer = 0;
  Ground ground;
  Area area;  // drawn on since the ground
};

// Followed targets of every thread: a context may be made current on another thread and draw there.
std::mutex g_lock;
std::vector<Followed> g_followed;
std::atomic<bool> g_any{false};
std::atomic<long long> g_cut{0};
std::atomic<bool> g_follow{true};

// A colour every driver clears to alike whether it clears whole or by box (no rounding between).
bool Exact(const GLfloat colour[4]) {
  return std::all_of(colour, colour + 4, [](GLfloat c) { return c == 0.0f || c == 1.0f; });
}

GLint BoundDrawFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

// Whether the bound draw target's colour is a renderbuffer: only drawing on a frame-buffer object
// (or a copy into it, which the device notes) writes one, where a texture may take texels by other
// ways too.
bool ColourIsRenderbuffer() {
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  GLint buffer = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER, &buffer);
  return type == GL_RENDERBUFFER && buffer == GL_COLOR_ATTACHMENT0;
}

// The bound draw target's record, or end() (the lock held).
std::vector<Followed>::iterator Find(EGLContext context, GLint framebuffer) {
  return std::find_if(g_followed.begin(), g_followed.end(), [&](const Followed& f) {
    return f.context == context && f.framebuffer == framebuffer;
  });
}

// The bound draw target's record, or end() (the lock held). Contexts none of whose targets is followed
// are not asked anything.
std::vector<Followed>::iterator FindBound() {
  const EGLContext context = eglGetCurrentContext();
  if (std::none_of(g_followed.begin(), g_followed.end(), [&](const Followed& f) { return f.context == context; }))
    return g_followed.end();
  return Find(context, BoundDrawFramebuffer());
}

void Drop(std::vector<Followed>::iterator it) {
  g_followed.erase(it);
  g_any.store(!g_followed.empty());
}

void Extend(Followed& f, GLint x0, GLint y0, GLint x1, GLint y1) { f.area.Add(x0, y0, x1, y1); }

Ground ColourGround(const GLfloat colour[4]) {
  Ground ground;
  std::copy(colour, colour + 4, ground.colour);
  return ground;
}

// The target's record `it` (or end()) goes; a frame-buffer object drawing into one colour
// renderbuffer is followed afresh from `ground` (the lock held).
void FollowAfresh(std::vector<Followed>::iterator it, EGLContext context, GLint framebuffer, const Ground& ground) {
  if (it != g_followed.end()) Drop(it);
  if (!g_follow.load() || framebuffer == 0 || context == EGL_NO_CONTEXT || !ColourIsRenderbuffer()) return;
  Followed f;
  f.context = context;
  f.framebuffer = framebuffer;
  f.ground = ground;
  g_followed.push_back(f);
  g_any.store(true);
}

}  // namespace

void NoteDrawing() {
  if (!g_any.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(g_lock);
  auto it = FindBound();
  if (it == g_followed.end()) return;
  if (!glIsEnabled(GL_SCISSOR_TEST)) return Drop(it);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  Extend(*it, box[0], box[1], box[0] + box[2], box[1] + box[3]);
}

void NoteWholeDrawing() {
  if (!g_any.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(g_lock);
  auto it = FindBound();
  if (it != g_followed.end()) Drop(it);
}

void NoteDrawnBox(GLint x0, GLint y0, GLint x1, GLint y1) {
  if (!g_any.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(g_lock);
  auto it = FindBound();
  if (it != g_followed.end()) Extend(*it, x0, y0, x1, y1);
}

void ForgetDrawnAreas() {
  if (!g_any.load(std::memory_order_relaxed)) return;
  const EGLContext context = eglGetCurrentContext();
  std::lock_guard lock(g_lock);
  std::erase_if(g_followed, [&](const Followed& f) { return f.context == context; });
  g_any.store(!g_followed.empty());
}

bool ClearColour(const GLfloat colour[4], const GLboolean mask[4], bool scissorOn, const GLint scissor[4]) {
  const EGLContext context = eglGetCurrentContext();
  const GLint framebuffer = BoundDrawFramebuffer();
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  std::unique_lock lock(g_lock);
  auto it = Find(context, framebuffer);
  if (scissorOn) {
    // A clear of a box leaves the area followed as it was, but for a colour of its own in the box.
    if (it != g_followed.end() && !(it->ground == ColourGround(colour)))
      Extend(*it, scissor[0], scissor[1], scissor[0] + scissor[2], scissor[1] + scissor[3]);
    lock.unlock();
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return false;
  }
  const bool all = mask[0] && mask[1] && mask[2] && mask[3];
  const bool known = all && Exact(colour) && it != g_followed.end() && it->ground == ColourGround(colour);
  Area area;
  if (known) area = it->area;
  // From this clear on the target is followed (a surface never is; a clear under a mask leaves it
  // unknown).
  if (all) FollowAfresh(it, context, framebuffer, ColourGround(colour));
  else if (it != g_followed.end()) Drop(it);
  lock.unlock();
  if (!known) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    return false;
  }
  ++g_cut;
  if (!area.Empty()) glEnable(GL_SCISSOR_TEST);
  for (int32_t i = 0; i < area.count; ++i) {
    const int32_t* box = area.boxes[i];
    glScissor(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return true;
}

bool PutGround(const Ground& ground, Area& area) {
  const EGLContext context = eglGetCurrentContext();
  const GLint framebuffer = BoundDrawFramebuffer();
  std::lock_guard lock(g_lock);
  auto it = Find(context, framebuffer);
  const bool known = it != g_followed.end() && it->ground == ground;
  if (known) area = it->area;
  FollowAfresh(it, context, framebuffer, ground);
  return known;
}

bool HeldOutsideDrawnArea(Ground& ground, Area& area) {
  if (!g_any.load(std::memory_order_relaxed)) return false;
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  std::lock_guard lock(g_lock);
  auto it = Find(eglGetCurrentContext(), read);
  if (it == g_followed.end()) return false;
  ground = it->ground;
  area = it->area;
  return true;
}

void SetFollowDrawnAreas(bool on) {
  g_follow.store(on);
  if (on) return;
  std::lock_guard lock(g_lock);
  g_followed.clear();
  g_any.store(false);
}

long long ClearsCutToDrawnArea() { return g_cut.load(); }

}  // namespace kesto::render
