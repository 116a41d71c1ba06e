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
  GLfloat colour[4] = {0, 0, 0, 0};
  GLint box[4] = {0, 0, 0, 0};  // x0, y0, x1, y1; empty while x1 <= x0
};

// Followed targets of every thread: a context may be made current on another thread and draw there.
std::mutex g_lock;
std::vector<Followed> g_followed;
std::atomic<bool> g_any{false};
std::atomic<long long> g_cut{0};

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

void Extend(Followed& f, GLint x0, GLint y0, GLint x1, GLint y1) {
  if (x1 <= x0 || y1 <= y0) return;
  if (f.box[2] <= f.box[0] || f.box[3] <= f.box[1]) {
    f.box[0] = x0, f.box[1] = y0, f.box[2] = x1, f.box[3] = y1;
    return;
  }
  f.box[0] = std::min(f.box[0], x0), f.box[1] = std::min(f.box[1], y0);
  f.box[2] = std::max(f.box[2], x1), f.box[3] = std::max(f.box[3], y1);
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
    if (it != g_followed.end() && !std::equal(colour, colour + 4, it->colour))
      Extend(*it, scissor[0], scissor[1], scissor[0] + scissor[2], scissor[1] + scissor[3]);
    lock.unlock();
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return false;
  }
  const bool all = mask[0] && mask[1] && mask[2] && mask[3];
  const bool known = all && Exact(colour) && it != g_followed.end() && std::equal(colour, colour + 4, it->colour);
  GLint box[4] = {0, 0, 0, 0};
  if (known) std::copy(it->box, it->box + 4, box);
  // From this clear on the target is followed (a surface never is; a clear under a mask leaves it
  // unknown).
  if (it != g_followed.end()) Drop(it);
  if (all && framebuffer != 0 && context != EGL_NO_CONTEXT && ColourIsRenderbuffer()) {
    Followed f;
    f.context = context;
    f.framebuffer = framebuffer;
    std::copy(colour, colour + 4, f.colour);
    g_followed.push_back(f);
    g_any.store(true);
  }
  lock.unlock();
  if (!known) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    return false;
  }
  ++g_cut;
  if (box[2] > box[0] && box[3] > box[1]) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return true;
}

bool HeldOutsideDrawnArea(GLfloat colour[4], GLint box[4]) {
  if (!g_any.load(std::memory_order_relaxed)) return false;
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  std::lock_guard lock(g_lock);
  auto it = Find(eglGetCurrentContext(), read);
  if (it == g_followed.end()) return false;
  std::copy(it->colour, it->colour + 4, colour);
  std::copy(it->box, it->box + 4, box);
  return true;
}

long long ClearsCutToDrawnArea() { return g_cut.load(); }

}  // namespace kesto::render
