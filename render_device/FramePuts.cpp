#define GL_GLEXT_PROTOTYPES 1
#include "render_device/FramePuts.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render_device/DrawnArea.h"
#include "render_device/FieldRaster.h"

namespace kesto::render {

namespace {

// A picture's copies for one kind of target: its rows as they stand on the target (the first row
// the bottom one), and the rows of each field apart (rows 0, 2, 4, ... and 1, 3, 5, ...).
struct Copies {
  GLuint whole = 0;
  GLuint fields[2] = {0, 0};
  // Names these texels apart from any made before or after, as the ground of a target they cover.
  uint64_t serial = 0;
  bool Made() const { return whole != 0; }
};

std::atomic<uint64_t> g_copySerial{0};

struct Facts {
  int32_t width = 0;
  int32_t height = 0;
  bool opaque = false;
  // By (pixel order of the target: 0 RGBA, 1 BGRA) * 2 + (row zero at the top).
  std::map<int, Copies> copies;
};

std::mutex g_lock;
std::unordered_map<GLuint, Facts> g_facts;
std::atomic<bool> g_copyRoute{true};
std::atomic<int64_t> g_puts{0};
std::atomic<int64_t> g_clearsLeftOut{0};
std::atomic<int64_t> g_putsCut{0};
std::atomic<int64_t> g_depthClearsNarrowed{0};

struct Pending {
  bool on = false;
  GLint framebuffer = 0;
  GLfloat colour[4] = {0, 0, 0, 0};
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean scissorOn = GL_FALSE;
  GLint scissor[4] = {0, 0, 0, 0};
};

// What the depth buffer of a target holds: the clear value everywhere since its last clear, until a
// depth write may have changed it.
struct DepthState {
  bool clean = false;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  GLint framebuffer = 0;
  GLdouble value = 1.0;
  // In the passes that hold their clears back every drawing is seen, through the device or announced
  // by what draws straight to the driver. Of a frame-buffer object cleared whole in such a pass:
  // `bounded` while its depth holds the clear value outside `dirty` (pixels of the target: x0, y0,
  // x1, y1; empty while x0 >= x1), and `stencilClean` while its stencil holds `stencilValue` everywhere.
  bool bounded = false;
  GLint dirty[4] = {0, 0, 0, 0};
  bool stencilClean = false;
  GLint stencilValue = 0;
};

// A depth and stencil clear waiting, with the values and write masks it was asked with.
struct PendingDepth {
  GLbitfield bits = 0;  // GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT
  GLint framebuffer = 0;
  GLdouble depth = 1.0;
  GLboolean depthMask = GL_TRUE;
  GLint stencil = 0;
  GLint stencilMask[2] = {~0, ~0};  // front, back
  GLboolean scissorOn = GL_FALSE;
  GLint scissor[4] = {0, 0, 0, 0};
  // A depth clear of a box, and the stencil value the box holds everywhere when it is made (known or
  // not): the clear may then go as a copy of a buffer holding both values.
  bool boxed = false;
  bool stencilKnown = false;
  GLint stencilHeld = 0;
};

// A depth and stencil renderbuffer of a context, held at one depth and stencil value, copied from.
struct ClearSource {
  EGLContext context = EGL_NO_CONTEXT;
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  GLint width = 0, height = 0;
  GLdouble depth = -1.0;
  GLint stencil = -1;
};

struct PassState {
  bool active = false;
  bool deferClear = false;
  Pending pending;
  PendingDepth pendingDepth;
  // The depth of the two targets cleared last (a channel's two field targets take turns).
  DepthState depths[2];
  int recentDepth = 0;
  // The frame-buffer object the blits read from, in the context it belongs to.
  EGLContext readContext = EGL_NO_CONTEXT;
  GLuint readFramebuffer = 0;
  ClearSource clearSource;
};

thread_local PassState t_pass;

DepthState* DepthOf(GLint framebuffer);

GLint DrawFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

void DeleteCopies(Facts& facts) {
  std::vector<GLuint> names;
  for (auto& [key, copies] : facts.copies) {
    for (GLuint name : {copies.whole, copies.fields[0], copies.fields[1]})
      if (name) names.push_back(name);
  }
  facts.copies.clear();
  if (!names.empty() && eglGetCurrentContext() != EGL_NO_CONTEXT) glDeleteTextures(GLsizei(names.size()), names.data());
}

// The read frame-buffer object of the calling thread's current context.
GLuint ReadFramebuffer() {
  const EGLContext context = eglGetCurrentContext();
  if (t_pass.readContext != context || !t_pass.readFramebuffer) {
    // One made in a context gone is forgotten with it.
    t_pass.readContext = context;
    t_pass.readFramebuffer = 0;
    glGenFramebuffers(1, &t_pass.readFramebuffer);
  }
  return t_pass.readFramebuffer;
}

// Saves and gives back the bindings and switches a copy changes.
class SavedCopyState {
public:
  SavedCopyState() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
    m_scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (m_scissor) glDisable(GL_SCISSOR_TEST);
  }
  ~SavedCopyState() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_draw));
    glBindTexture(GL_TEXTURE_2D, GLuint(m_texture));
    if (m_scissor) glEnable(GL_SCISSOR_TEST);
  }
  SavedCopyState(const SavedCopyState&) = delete;
  SavedCopyState& operator=(const SavedCopyState&) = delete;

private:
  GLint m_read = 0, m_draw = 0, m_texture = 0;
  GLboolean m_scissor = GL_FALSE;
};

GLuint MakeTexture(int32_t width, int32_t height, GLenum order) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The order of the data names the order the driver keeps the texels in.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, order, GL_UNSIGNED_BYTE, nullptr);
  return name;
}

// The texture's rows as they stand on a target, in the target's order, and each field's rows apart:
// one blit (turning the rows over where the first row stands at the top), then a copy of each row.
Copies MakeCopies(GLuint texture, GLenum target, int32_t width, int32_t height, GLenum order, bool rowZeroAtTop) {
  Copies made;
  while (glGetError() != GL_NO_ERROR) {
  }
  SavedCopyState saved;
  made.whole = MakeTexture(width, height, order);
  GLuint framebuffers[2] = {0, 0};
  glGenFramebuffers(2, framebuffers);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.whole, 0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                        glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    const GLint top = rowZeroAtTop ? height : 0, bottom = rowZeroAtTop ? 0 : height;
    glBlitFramebuffer(0, 0, width, height, 0, top, width, bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (int field = 0; field < 2; ++field) {
      const int32_t rows = (height - field + 1) / 2;
      if (rows <= 0) continue;
      made.fields[field] = MakeTexture(width, rows, order);
      for (int32_t k = 0; k < rows; ++k)
        glCopyImageSubData(made.whole, GL_TEXTURE_2D, 0, 0, field + 2 * k, 0, made.fields[field], GL_TEXTURE_2D, 0, 0,
                           k, 0, width, 1, 1);
    }
  }
  glDeleteFramebuffers(2, framebuffers);
  if (!complete || glGetError() != GL_NO_ERROR) {
    const GLuint names[3] = {made.whole, made.fields[0], made.fields[1]};
    glDeleteTextures(3, names);
    return {};
  }
  // Another context of the share group may put them next.
  glFlush();
  made.serial = ++g_copySerial;
  return made;
}

// The colour attachment of the draw target: a renderbuffer's name, size and format; or none (the
// surface, or a texture) with the surface's size where it is the surface.
struct DrawTarget {
  GLint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLint width = 0;
  GLint height = 0;
  GLint format = 0;
  bool surface = false;
};

DrawTarget CurrentDrawTarget() {
  DrawTarget target;
  target.framebuffer = DrawFramebuffer();
  if (target.framebuffer == 0) {
    target.surface = true;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE) {
      eglQuerySurface(display, surface, EGL_WIDTH, &target.width);
      eglQuerySurface(display, surface, EGL_HEIGHT, &target.height);
    }
    return target;
  }
  GLint type = GL_NONE, name = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_RENDERBUFFER) return target;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  GLint previous = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &target.width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &target.height);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &target.format);
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
  target.renderbuffer = GLuint(name);
  return target;
}

// ---- the state a quad is drawn with ----

bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

bool IsIdentity(const GLdouble m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0 : 0.0)) return false;
  return true;
}

// No texture unit but the first takes part, and the first samples the picture's target alone.
bool OnlyUnitZeroSamples(GLenum target) {
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  if (active != GL_TEXTURE0) return false;
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  units = std::clamp(units, 1, 4);
  static const GLenum kTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE,
                                    GL_TEXTURE_CUBE_MAP};
  bool only = Enabled(target);
  for (GLenum other : kTargets) {
    // A target of higher precedence than the picture's would be sampled instead.
    if (other == target || !only) continue;
    const bool higher = other == GL_TEXTURE_CUBE_MAP || other == GL_TEXTURE_3D ||
                        (other == GL_TEXTURE_RECTANGLE && target == GL_TEXTURE_2D);
    if (higher && Enabled(other)) only = false;
  }
  for (GLint unit = 1; unit < units && only; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    for (GLenum other : kTargets)
      if (Enabled(other)) only = false;
  }
  glActiveTexture(GL_TEXTURE0);
  return only;
}

// The fragment's colour is the texel's: replaced, or modulated by an opaque white without light.
bool FragmentsAreTexels() {
  if (Enabled(GL_LIGHTING) || Enabled(GL_FOG) || Enabled(GL_COLOR_SUM) || Enabled(GL_TEXTURE_GEN_S) ||
      Enabled(GL_TEXTURE_GEN_T) || Enabled(GL_TEXTURE_GEN_R) || Enabled(GL_TEXTURE_GEN_Q))
    return false;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0 || Enabled(GL_FRAGMENT_PROGRAM_ARB) || Enabled(GL_VERTEX_PROGRAM_ARB)) return false;
  GLdouble textureMatrix[16];
  glGetDoublev(GL_TEXTURE_MATRIX, textureMatrix);
  if (!IsIdentity(textureMatrix)) return false;
  GLint mode = GL_MODULATE;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  if (mode == GL_REPLACE) return true;
  if (mode != GL_MODULATE) return false;
  GLfloat colour[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  return colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
}

// Nothing between the fragment and the target but what the copy does too.
bool WritesFragmentsUnchanged(bool opaque) {
  if (Enabled(GL_COLOR_LOGIC_OP) || Enabled(GL_POLYGON_STIPPLE) || Enabled(GL_POLYGON_SMOOTH) ||
      Enabled(GL_RASTERIZER_DISCARD))
    return false;
  for (GLenum plane = GL_CLIP_PLANE0; plane < GL_CLIP_PLANE0 + 6; ++plane)
    if (Enabled(plane)) return false;
  GLint modes[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  if (modes[0] != GL_FILL) return false;
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return false;
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  if (samples != 0) return false;
  if (Enabled(GL_ALPHA_TEST)) {
    GLint func = GL_ALWAYS;
    GLfloat ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    const bool passesOpaque = func == GL_ALWAYS || (func == GL_GREATER && ref < 1.0f) ||
                              (func == GL_GEQUAL && ref <= 1.0f) || (func == GL_NOTEQUAL && ref != 1.0f);
    if (!opaque || !passesOpaque) return false;
  }
  if (Enabled(GL_STENCIL_TEST)) {
    GLint func = GL_NEVER, writeMask = 0xFF;
    glGetIntegerv(GL_STENCIL_FUNC, &func);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
    if (func != GL_ALWAYS) return false;
    if (writeMask != 0) {
      for (GLenum op : {GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS}) {
        GLint value = GL_KEEP;
        glGetIntegerv(op, &value);
        if (value != GL_KEEP) return false;
      }
    }
  }
  GLint front = GL_CCW;
  glGetIntegerv(GL_FRONT_FACE, &front);
  if (Enabled(GL_CULL_FACE)) {
    // The upright quad winds counter-clockwise on the target.
    GLint cull = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    if (cull != (front == GL_CCW ? GL_BACK : GL_FRONT)) return false;
  }
  return true;
}

// The depth test passes the quad everywhere and nothing is written to depth.
bool DepthPasses(double windowZ) {
  if (!Enabled(GL_DEPTH_TEST)) return true;
  GLboolean writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  if (writes) return false;
  GLint func = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  if (func == GL_ALWAYS) return true;
  const DepthState* depth = DepthOf(DrawFramebuffer());
  if (!depth || !DepthHoldsClearValue()) return false;
  switch (func) {
    case GL_LESS: return windowZ < depth->value;
    case GL_LEQUAL: return windowZ <= depth->value;
    case GL_NOTEQUAL: return windowZ != depth->value;
    default: return false;
  }
}

enum class Blend { Replaces, OverClear, No };

// How the blend leaves the texel: as it is (blending off, or an opaque texel whose source factor is one
// and whose destination factor is zero at full alpha), as it is over a target cleared to transparent
// black (a source factor of one), or changed.
Blend BlendResult(bool opaque) {
  if (!Enabled(GL_BLEND)) return Blend::Replaces;
  GLint equation[2] = {0, 0}, factor[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation[0]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation[1]);
  if (equation[0] != GL_FUNC_ADD || equation[1] != GL_FUNC_ADD) return Blend::No;
  glGetIntegerv(GL_BLEND_SRC_RGB, &factor[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &factor[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &factor[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &factor[3]);
  const auto sourceIsOne = [&](GLint f) { return f == GL_ONE || (opaque && (f == GL_SRC_ALPHA || f == GL_SRC_ALPHA_SATURATE)); };
  const auto destinationIsZero = [&](GLint f) { return f == GL_ZERO || (opaque && f == GL_ONE_MINUS_SRC_ALPHA); };
  if (!sourceIsOne(factor[0]) || !sourceIsOne(factor[2])) return Blend::No;
  if (destinationIsZero(factor[1]) && destinationIsZero(factor[3])) return Blend::Replaces;
  return factor[0] == GL_ONE && factor[2] == GL_ONE ? Blend::OverClear : Blend::No;
}

// ---- where the quad lands ----

struct Placement {
  double left = 0, bottom = 0;  // in the frame's pixels (a field's frame lines)
  double z = 0;                 // window depth
};

bool Near(double a, double b) { return std::abs(a - b) < 0.01; }

// The quad's corners on the target: an upright rectangle of the texture's size at a whole pixel, all
// at one depth inside the depth range.
bool PlaceQuad(const TexturePut& put, Placement& at) {
  GLdouble model[16], projection[16], range[2] = {0, 1};
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_DEPTH_RANGE, range);
  GLint viewport[4] = {0, 0, 0, 0};
  if (!FieldGetIntegerv(GL_VIEWPORT, viewport)) glGetIntegerv(GL_VIEWPORT, viewport);
  const double corners[4][2] = {{-put.halfWidth, put.halfHeight},
                                {-put.halfWidth, -put.halfHeight},
                                {put.halfWidth, -put.halfHeight},
                                {put.halfWidth, put.halfHeight}};
  double window[4][3];
  for (int c = 0; c < 4; ++c) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = model[r] * corners[c][0] + model[4 + r] * corners[c][1] + model[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
    if (!(clip[3] > 0) || clip[2] < -clip[3] || clip[2] > clip[3]) return false;
    window[c][0] = viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport[2];
    window[c][1] = viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport[3];
    window[c][2] = range[0] + (clip[2] / clip[3] + 1) * 0.5 * (range[1] - range[0]);
  }
  // Top left, bottom left, bottom right, top right.
  const double left = window[0][0], right = window[3][0], top = window[0][1], bottom = window[1][1];
  if (!Near(window[1][0], left) || !Near(window[2][0], right) || !Near(window[3][1], top) || !Near(window[2][1], bottom))
    return false;
  if (!Near(right - left, put.width) || !Near(top - bottom, put.height)) return false;
  if (!Near(left, std::round(left)) || !Near(bottom, std::round(bottom))) return false;
  for (int c = 1; c < 4; ++c)
    if (std::abs(window[c][2] - window[0][2]) > 1e-6) return false;
  at.left = std::round(left);
  at.bottom = std::round(bottom);
  at.z = window[0][2];
  return true;
}

// ---- the deferred clear ----

void ApplyScissor(GLboolean on, const GLint box[4]) {
  if (on) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// The depth and stencil clear waiting is made, with the state it was asked with.
// The depth clear of a box as a copy from a renderbuffer holding the depth and the stencil the box
// holds: the software driver serves the scissored clear by drawing, the copy as rows. The target's
// depth and stencil must be one renderbuffer of that format; false where the copy cannot serve.
bool CopyDepthBox(const PendingDepth& pending) {
  if (!pending.boxed || pending.bits != GLbitfield(GL_DEPTH_BUFFER_BIT) || !pending.stencilKnown ||
      !pending.depthMask || pending.framebuffer == 0)
    return false;
  GLint type = GL_NONE, name = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &type);
  if (type != GL_RENDERBUFFER) return false;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &name);
  GLint stencilName = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &stencilName);
  if (stencilName != name) return false;
  GLint previous = 0, width = 0, height = 0, format = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
  if (format != GL_DEPTH24_STENCIL8) return false;
  const GLint x0 = std::max(pending.scissor[0], 0), y0 = std::max(pending.scissor[1], 0);
  const GLint x1 = std::min(pending.scissor[0] + pending.scissor[2], width);
  const GLint y1 = std::min(pending.scissor[1] + pending.scissor[3], height);
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of the box on the target

  ClearSource& source = t_pass.clearSource;
  const EGLContext context = eglGetCurrentContext();
  if (source.context != context) source = ClearSource{};  // one made in a context gone goes with it
  source.context = context;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (source.width < width || source.height < height) {
    if (!source.renderbuffer) glGenRenderbuffers(1, &source.renderbuffer);
    if (!source.framebuffer) glGenFramebuffers(1, &source.framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, source.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    source.width = width, source.height = height;
    source.depth = -1.0;
  }
  if (source.depth != pending.depth || source.stencil != pending.stencilHeld) {
    // Cleared whole, once for each pair of values.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, source.framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, source.renderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      glClearDepth(pending.depth);
      glClearStencil(pending.stencilHeld);
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(pending.framebuffer));
    if (!complete) return false;
    source.depth = pending.depth;
    source.stencil = pending.stencilHeld;
  }
  glCopyImageSubData(source.renderbuffer, GL_RENDERBUFFER, 0, x0, y0, 0, GLuint(name), GL_RENDERBUFFER, 0, x0, y0, 0,
                     x1 - x0, y1 - y0, 1);
  if (glGetError() == GL_NO_ERROR) return true;
  source.depth = -1.0;
  return false;
}

void MakePendingDepth() {
  PendingDepth& pending = t_pass.pendingDepth;
  if (!pending.bits) return;
  const GLint bound = DrawFramebuffer();
  if (bound != pending.framebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(pending.framebuffer));
  // The values and masks the copy changes are put back as the clear's are.
  GLdouble clearDepth = 1.0;
  GLint clearStencil = 0;
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
  const bool copied = CopyDepthBox(pending);
  glClearDepth(clearDepth);
  glClearStencil(clearStencil);
  const GLbitfield bits = std::exchange(pending.bits, GLbitfield(0));
  if (copied) {
    if (bound != pending.framebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
    return;
  }
  GLdouble depth = 1.0;
  GLboolean depthMask = GL_TRUE;
  GLint stencil = 0, stencilMask[2] = {~0, ~0}, scissor[4];
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask[0]);
  glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilMask[1]);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
  glClearDepth(pending.depth);
  glDepthMask(pending.depthMask);
  glClearStencil(pending.stencil);
  glStencilMaskSeparate(GL_FRONT, GLuint(pending.stencilMask[0]));
  glStencilMaskSeparate(GL_BACK, GLuint(pending.stencilMask[1]));
  ApplyScissor(pending.scissorOn, pending.scissor);
  glClear(bits);
  glClearDepth(depth);
  glDepthMask(depthMask);
  glClearStencil(stencil);
  glStencilMaskSeparate(GL_FRONT, GLuint(stencilMask[0]));
  glStencilMaskSeparate(GL_BACK, GLuint(stencilMask[1]));
  ApplyScissor(scissorOn, scissor);
  if (bound != pending.framebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
}

// Holds back a depth or stencil clear of the bound target until the next drawing; one waiting on
// another target or box goes first, one of the other buffer joins it.
void DeferDepthClear(GLbitfield bits, const GLint* box = nullptr) {
  PendingDepth& pending = t_pass.pendingDepth;
  const GLint framebuffer = DrawFramebuffer();
  GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
  GLint scissor[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  if (box) {
    scissorOn = GL_TRUE;
    std::copy(box, box + 4, scissor);
  }
  const bool sameBox = pending.scissorOn == scissorOn &&
                       (!scissorOn || std::equal(scissor, scissor + 4, pending.scissor));
  if (pending.bits && (pending.framebuffer != framebuffer || !sameBox)) MakePendingDepth();
  pending.boxed = box != nullptr;
  pending.stencilKnown = false;
  pending.framebuffer = framebuffer;
  pending.scissorOn = scissorOn;
  std::copy(scissor, scissor + 4, pending.scissor);
  if (bits & GL_DEPTH_BUFFER_BIT) {
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &pending.depth);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &pending.depthMask);
  }
  if (bits & GL_STENCIL_BUFFER_BIT) {
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &pending.stencil);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &pending.stencilMask[0]);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &pending.stencilMask[1]);
  }
  pending.bits |= bits;
}

void MakePendingColour() {
  Pending& pending = t_pass.pending;
  if (!pending.on) return;
  pending.on = false;
  const GLint bound = DrawFramebuffer();
  if (bound != pending.framebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(pending.framebuffer));
  GLfloat colour[4];
  GLboolean mask[4];
  GLint scissor[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
  // Only what was drawn since the target's last clear to the same colour is cleared (DrawnArea.h).
  ClearColour(pending.colour, pending.mask, pending.scissorOn, pending.scissor);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
  if (scissorOn) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
  if (bound != pending.framebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
}

void MakePending() {
  MakePendingDepth();
  MakePendingColour();
}

bool PendingClearIsTransparent(GLint framebuffer) {
  const Pending& pending = t_pass.pending;
  return pending.on && pending.framebuffer == framebuffer && !pending.scissorOn && pending.colour[0] == 0 &&
         pending.colour[1] == 0 && pending.colour[2] == 0 && pending.colour[3] == 0 && pending.mask[0] &&
         pending.mask[1] && pending.mask[2] && pending.mask[3];
}

// The texture's copies for the target order and orientation, made where they are missing (the lock
// held: the copies are deleted under it, from any thread, and are used under it).
bool FindCopies(const TexturePut& put, int order, Copies& copies, bool& opaque) {
  auto it = g_facts.find(put.texture);
  if (it == g_facts.end() || it->second.width != put.width || it->second.height != put.height) return false;
  opaque = it->second.opaque;
  const int key = order * 2 + (put.rowZeroAtTop ? 1 : 0);
  Copies& kept = it->second.copies[key];
  if (!kept.Made())
    kept = MakeCopies(put.texture, put.target, put.width, put.height, order ? GL_BGRA : GL_RGBA, put.rowZeroAtTop);
  copies = kept;
  return copies.Made();
}

void NoteDepthWrite() {
  for (DepthState& depth : t_pass.depths) depth.clean = depth.bounded = false;
}

bool SameTarget(const DepthState& depth, GLint framebuffer) {
  return depth.context == eglGetCurrentContext() && depth.surface == eglGetCurrentSurface(EGL_DRAW) &&
         depth.framebuffer == framebuffer;
}

// The depth record of the target, or none.
DepthState* DepthOf(GLint framebuffer) {
  for (DepthState& depth : t_pass.depths)
    if (SameTarget(depth, framebuffer)) return &depth;
  return nullptr;
}

// The record a clear of the target keeps: its own, else the one of the target cleared longest ago,
// made the target's with nothing known of it.
DepthState& DepthForClear(GLint framebuffer) {
  for (int i = 0; i < 2; ++i)
    if (SameTarget(t_pass.depths[i], framebuffer)) {
      t_pass.recentDepth = i;
      return t_pass.depths[i];
    }
  t_pass.recentDepth = 1 - t_pass.recentDepth;
  DepthState& depth = t_pass.depths[t_pass.recentDepth];
  depth = DepthState{};
  depth.context = eglGetCurrentContext();
  depth.surface = eglGetCurrentSurface(EGL_DRAW);
  depth.framebuffer = framebuffer;
  return depth;
}

// The pixels of the target a box of object coordinates (x, y and z low and high) covers under the
// driver's matrices and viewport, a pixel more each way for wide points, lines and smoothing; false
// where a corner lies behind the eye.
bool ProjectBox(const float box[6], GLint rect[4]) {
  GLdouble model[16], projection[16];
  GLint viewport[4] = {0, 0, 0, 0};
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
  for (int corner = 0; corner < 8; ++corner) {
    const double object[3] = {box[(corner & 1) ? 1 : 0], box[(corner & 2) ? 3 : 2], box[(corner & 4) ? 5 : 4]};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
      eye[r] = model[r] * object[0] + model[4 + r] * object[1] + model[8 + r] * object[2] + model[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
    if (!(clip[3] > 1e-6)) return false;
    for (int axis = 0; axis < 2; ++axis) {
      const double at = viewport[axis] + (clip[axis] / clip[3] + 1) * 0.5 * viewport[2 + axis];
      low[axis] = std::min(low[axis], at);
      high[axis] = std::max(high[axis], at);
    }
  }
  constexpr double kMargin = 2.0;
  for (int axis = 0; axis < 2; ++axis) {
    if (!(high[axis] - low[axis] < 1e7)) return false;
    rect[axis] = GLint(std::floor(low[axis] - kMargin));
    rect[2 + axis] = GLint(std::ceil(high[axis] + kMargin));
  }
  return true;
}

// A drawing about to reach the target, within the box (or anywhere without one): the depth and
// stencil it may write are noted.
void NoteDrawing(const float* box) {
  const auto known = [](const DepthState& d) { return d.bounded || d.stencilClean || d.clean; };
  if (std::none_of(std::begin(t_pass.depths), std::end(t_pass.depths), known)) return;
  // Another target's drawing leaves the ones followed.
  DepthState* found = DepthOf(DrawFramebuffer());
  if (!found || !known(*found)) return;
  DepthState& depth = *found;
  if (depth.stencilClean && Enabled(GL_STENCIL_TEST)) {
    GLint front = 0, back = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &front);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &back);
    if (front != 0 || back != 0) depth.stencilClean = false;
  }
  GLboolean writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  if (!writes || !Enabled(GL_DEPTH_TEST)) return;  // without the test nothing is written to depth
  depth.clean = false;
  GLint rect[4];
  if (!t_pass.deferClear || !depth.bounded || !box || !ProjectBox(box, rect)) {
    depth.bounded = false;
    return;
  }
  GLint* dirty = depth.dirty;
  if (dirty[0] >= dirty[2]) {
    std::copy(rect, rect + 4, dirty);
    return;
  }
  dirty[0] = std::min(dirty[0], rect[0]), dirty[1] = std::min(dirty[1], rect[1]);
  dirty[2] = std::max(dirty[2], rect[2]), dirty[3] = std::max(dirty[3], rect[3]);
}

// Copies the texels of `source` (its first on target pixel x, y) that fall in `box` of the target.
void CopyBox(GLuint source, const DrawTarget& target, GLint x, GLint y, const int32_t box[4]) {
  const GLint x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  if (x0 >= x1 || y0 >= y1) return;
  const GLint sx = x0 - x, sy = y0 - y, width = x1 - x0, height = y1 - y0;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (target.renderbuffer && target.format == GL_RGBA8) {
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, sx, sy, 0, target.renderbuffer, GL_RENDERBUFFER, 0, x0, y0, 0, width,
                       height, 1);
    if (glGetError() == GL_NO_ERROR) return;
  }
  SavedCopyState saved;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFramebuffer());
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
  glBlitFramebuffer(sx, sy, sx + width, sy + height, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

}  // namespace

// ---- the pool's word ----

void NoteTexture(uint32_t texture, int32_t width, int32_t height, bool opaque, bool prepareCopies) {
  if (texture == 0) return;
  std::lock_guard lock(g_lock);
  Facts& facts = g_facts[texture];
  DeleteCopies(facts);
  facts.width = width;
  facts.height = height;
  facts.opaque = opaque;
  if (prepareCopies && width > 0 && height > 0) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (GLuint(bound) == texture) facts.copies[1] = MakeCopies(texture, GL_TEXTURE_2D, width, height, GL_RGBA, true);
  }
}

void ForgetTexture(uint32_t texture) {
  std::lock_guard lock(g_lock);
  auto it = g_facts.find(texture);
  if (it == g_facts.end()) return;
  DeleteCopies(it->second);
  g_facts.erase(it);
}

bool KnowsTexture(uint32_t texture) {
  std::lock_guard lock(g_lock);
  return g_facts.count(texture) != 0;
}

void SetCopyRoute(bool on) { g_copyRoute.store(on); }
bool CopyRouteEnabled() { return g_copyRoute.load(); }

void BeginOnAirPass(bool deferClear) {
  MakePending();
  t_pass.active = CopyRouteEnabled();
  t_pass.deferClear = t_pass.active && deferClear;
  // A pass that does not hold its clears back may draw unseen: its targets' content is unknown.
  if (!t_pass.deferClear) {
    for (DepthState& depth : t_pass.depths) depth.bounded = depth.stencilClean = false;
    ForgetDrawnAreas();
  }
}

void EndOnAirPass() {
  MakePending();
  // What draws after the pass is not seen: a depth write or stencil test left on may change the buffers.
  if (t_pass.deferClear) {
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    if (writes) NoteDepthWrite();
    if (Enabled(GL_STENCIL_TEST))
      for (DepthState& depth : t_pass.depths) depth.stencilClean = false;
  }
  t_pass.active = false;
  t_pass.deferClear = false;
}

int64_t PutCount() { return g_puts.load(); }

bool DepthHoldsClearValue() {
  const DepthState* depth = DepthOf(DrawFramebuffer());
  if (!depth || !depth->clean) return false;
  GLdouble value = 1.0;
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &value);
  return value == depth->value;
}

void NoteTargetMade(uint32_t framebuffer) {
  for (DepthState& depth : t_pass.depths)
    if (depth.framebuffer == GLint(framebuffer)) depth.clean = depth.bounded = depth.stencilClean = false;
  ForgetDrawnAreas();
}
int64_t ClearsLeftOut() { return g_clearsLeftOut.load(); }
int64_t PutsCutToDrawnArea() { return g_putsCut.load(); }
int64_t DepthClearsNarrowed() { return g_depthClearsNarrowed.load(); }

void MakeDeferredClear() {
  if (t_pass.pending.on || t_pass.pendingDepth.bits) MakePending();
  NoteDrawing(nullptr);
}

void BeginDirectDrawing(const float* box) {
  if (t_pass.pending.on || t_pass.pendingDepth.bits) MakePending();
  NoteDrawing(box);
  // Drawn past the device: the colour it leaves lies within the box's pixels where it has one (the
  // same bound its depth is noted by), else anywhere.
  GLint rect[4];
  if (box && t_pass.deferClear && ProjectBox(box, rect)) NoteDrawnBox(rect[0], rect[1], rect[2], rect[3]);
  else NoteWholeDrawing();
}

// ---- the put ----

bool PutTextureOnHost(const TexturePut& put) {
  if (!t_pass.active || put.texture == 0 || put.width <= 0 || put.height <= 0) return false;
  if (put.target != GL_TEXTURE_2D && put.target != GL_TEXTURE_RECTANGLE) return false;
  GLint renderMode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  if (renderMode != GL_RENDER) return false;
  GLint bound = 0;
  glGetIntegerv(put.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &bound);
  if (GLuint(bound) != put.texture || !OnlyUnitZeroSamples(put.target) || !FragmentsAreTexels()) return false;
  GLint levelWidth = 0, levelHeight = 0;
  glGetTexLevelParameteriv(put.target, 0, GL_TEXTURE_WIDTH, &levelWidth);
  glGetTexLevelParameteriv(put.target, 0, GL_TEXTURE_HEIGHT, &levelHeight);
  if (levelWidth != put.width || levelHeight != put.height) return false;
  Placement at;
  if (!PlaceQuad(put, at) || !DepthPasses(at.z)) return false;

  const DrawTarget target = CurrentDrawTarget();
  bool opaque = false;
  {
    std::lock_guard lock(g_lock);
    auto it = g_facts.find(put.texture);
    if (it == g_facts.end()) return false;
    opaque = it->second.opaque;
  }
  if (!WritesFragmentsUnchanged(opaque)) return false;
  const Blend blend = BlendResult(opaque);
  if (blend == Blend::No) return false;
  if (blend == Blend::OverClear && !PendingClearIsTransparent(target.framebuffer)) return false;

  // The frame's rect, or in a half-height field the field's rows of it.
  int32_t line = 0;
  const bool field = FieldOnTarget(line);
  GLint x = GLint(at.left), y = GLint(at.bottom), rows = put.height;
  int32_t fieldIndex = -1;
  if (field) {
    int32_t first = 0;
    FieldRows(line, y, put.height, first, rows);
    fieldIndex = ((line - y) % 2 + 2) % 2;
    y = first;
  }
  if (rows <= 0) return true;  // no line of the picture falls on this field

  // Clipped to the target and the scissor box.
  GLint x0 = x, y0 = y, x1 = x + put.width, y1 = y + rows;
  if (target.width > 0 && target.height > 0) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, target.width), y1 = std::min(y1, target.height);
  }
  const bool scissorOn = Enabled(GL_SCISSOR_TEST);
  if (scissorOn) {
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    x0 = std::max(x0, box[0]), y0 = std::max(y0, box[1]);
    x1 = std::min(x1, box[0] + box[2]), y1 = std::min(y1, box[1] + box[3]);
  }
  const bool covers = target.width > 0 && x0 == 0 && y0 == 0 && x1 == target.width && y1 == target.height;

  // The target's own order: an RGBA renderbuffer is copied into; the surface is read in its order.
  int order = 0;
  if (target.surface) {
    GLint read = 0, format = GL_RGBA;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    order = format == GL_BGRA ? 1 : 0;
  }
  Copies copies;
  // Held until the copies are made: a thread that deletes them (a read of another message, the pool
  // forgetting the picture) waits, instead of the driver copying from texels being freed.
  std::unique_lock copying(g_lock);
  if (!FindCopies(put, order, copies, opaque)) return false;
  const GLuint source = field ? copies.fields[fieldIndex] : copies.whole;
  if (!source) return false;

  // A clear still waiting is made first, unless the picture takes every pixel of it.
  // A copy writes colour alone: a depth or stencil clear waiting waits on for the next drawing.
  if (covers && (opaque || !Enabled(GL_BLEND)) && t_pass.pending.on && t_pass.pending.framebuffer == target.framebuffer) {
    t_pass.pending.on = false;
    ++g_clearsLeftOut;
  } else {
    MakePendingColour();
  }
  ++g_puts;
  // Over a target that holds the same picture but for what was drawn on it since, only that is put.
  Area area;
  area.Add(x0, y0, x1, y1);
  if (covers) {
    Ground ground;
    ground.picture = copies.serial * 3 + GLuint(fieldIndex + 1);
    ground.x = x, ground.y = y;
    Area drawn;
    if (PutGround(ground, drawn)) {
      ++g_putsCut;
      drawn.Clamp(x1, y1);
      area = drawn;
    }
  } else {
    NoteDrawnBox(x0, y0, x1, y1);
  }
  for (int32_t i = 0; i < area.count; ++i) CopyBox(source, target, x, y, area.boxes[i]);
  return true;
}

// ---- the device's hooks ----

bool HookClear(GLbitfield mask) {
  const GLint framebuffer = DrawFramebuffer();
  DepthState& depth = (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) ? DepthForClear(framebuffer)
                                                                             : t_pass.depths[t_pass.recentDepth];
  const bool whole = !Enabled(GL_SCISSOR_TEST);
  // Of a frame-buffer object whose every drawing since its last clear was seen, a depth buffer needs
  // the clear only where something was drawn with depth writes, a stencil drawn on with none at all.
  const bool tracked = t_pass.deferClear && framebuffer != 0 && whole;
  GLbitfield depthBits = mask & GLbitfield(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  GLint box[4] = {0, 0, 0, 0};
  bool boxed = false;
  if (mask & GL_DEPTH_BUFFER_BIT) {
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    GLdouble value = 1.0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &value);
    const bool same = SameTarget(depth, framebuffer);
    if (tracked && writes && same && depth.bounded && depth.value == value) {
      ++g_depthClearsNarrowed;
      if (depth.dirty[0] >= depth.dirty[2]) {
        depthBits &= ~GLbitfield(GL_DEPTH_BUFFER_BIT);
      } else {
        // As a scissor box: x, y, width, height.
        const GLint* dirty = depth.dirty;
        box[0] = dirty[0], box[1] = dirty[1], box[2] = dirty[2] - dirty[0], box[3] = dirty[3] - dirty[1];
        boxed = true;
      }
    }
    if (!same) depth.stencilClean = false;
    depth.clean = writes && whole;
    depth.context = eglGetCurrentContext();
    depth.surface = eglGetCurrentSurface(EGL_DRAW);
    depth.framebuffer = framebuffer;
    depth.value = value;
    depth.bounded = tracked && depth.clean;
    std::fill(depth.dirty, depth.dirty + 4, 0);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    GLint front = 0, back = 0, value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &front);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &back);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &value);
    const bool full = (front & 0xFF) == 0xFF && (back & 0xFF) == 0xFF;
    const bool same = SameTarget(depth, framebuffer);
    if (tracked && full && same && depth.stencilClean && depth.stencilValue == value)
      depthBits &= ~GLbitfield(GL_STENCIL_BUFFER_BIT);
    depth.stencilClean = tracked && full && same;
    depth.stencilValue = value;
  }
  if (!t_pass.deferClear) {
    if (mask & GL_COLOR_BUFFER_BIT) {
      MakePending();
      NoteWholeDrawing();  // the driver's own clear, of whatever colour and box
    }
    return false;
  }
  // Depth and stencil clears wait for the next drawing too: a picture put by copy before it goes
  // to the driver without the clears, which the driver then makes in one pass with the drawing.
  if (boxed && (depthBits & GL_STENCIL_BUFFER_BIT)) DeferDepthClear(GL_STENCIL_BUFFER_BIT);
  if (boxed && (depthBits & GL_DEPTH_BUFFER_BIT)) {
    DeferDepthClear(GL_DEPTH_BUFFER_BIT, box);
    // The stencil the box holds when the clear is made: a copy of depth and stencil values may serve.
    PendingDepth& pending = t_pass.pendingDepth;
    pending.stencilKnown = (depthBits & GL_STENCIL_BUFFER_BIT) || depth.stencilClean;
    pending.stencilHeld = depth.stencilValue;
  }
  else if (depthBits) DeferDepthClear(depthBits);
  if (mask & GL_COLOR_BUFFER_BIT) {
    // A clear waiting on another target, or with other boxes, goes first.
    MakePendingColour();
    Pending& pending = t_pass.pending;
    pending.on = true;
    pending.framebuffer = DrawFramebuffer();
    glGetFloatv(GL_COLOR_CLEAR_VALUE, pending.colour);
    glGetBooleanv(GL_COLOR_WRITEMASK, pending.mask);
    pending.scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, pending.scissor);
  }
  const GLbitfield rest = mask & ~GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (rest) glClear(rest);
  return true;
}

bool HookRecti(GLint, GLint, GLint, GLint) {
  MakeDeferredClear();
  NoteWholeDrawing();
  return false;
}
bool HookEvalMesh2(GLenum, GLint, GLint, GLint, GLint) {
  MakeDeferredClear();
  NoteWholeDrawing();
  return false;
}
bool HookReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {
  MakeDeferredClear();
  return false;
}
bool HookDrawPixels(GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) {
  MakeDeferredClear();
  NoteWholeDrawing();
  return false;
}
bool HookFlush() {
  MakeDeferredClear();
  return false;
}
bool HookFinish() {
  MakeDeferredClear();
  return false;
}

bool HookDepthMask(GLboolean flag) {
  // A pass that holds its clears back sees its drawings: where they write depth is noted as they come.
  for (DepthState& depth : t_pass.depths) {
    if (flag) depth.clean = false;
    if (flag && !t_pass.deferClear) depth.bounded = false;
  }
  return false;
}

bool HookDeleteTextures(GLsizei n, const GLuint* textures) {
  for (GLsizei i = 0; textures && i < n; ++i) ForgetTexture(textures[i]);
  return false;
}

namespace {

// New texels for a texture the device knows: its copies are stale, and it is put no more until the
// pool notes it again.
void NoteTexelsChanged(GLenum target, GLint level) {
  if (level != 0 || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE)) return;
  GLint bound = 0;
  glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &bound);
  if (bound == 0) return;
  std::lock_guard lock(g_lock);
  auto it = g_facts.find(GLuint(bound));
  if (it == g_facts.end()) return;
  DeleteCopies(it->second);
  g_facts.erase(it);
}

}  // namespace

bool HookTexImage2D(GLenum target, GLint level, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*) {
  NoteTexelsChanged(target, level);
  return false;
}

bool HookTexSubImage2D(GLenum target, GLint level, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) {
  NoteTexelsChanged(target, level);
  return false;
}

}  // namespace kesto::render
