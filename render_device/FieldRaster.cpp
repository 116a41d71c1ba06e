#define GL_GLEXT_PROTOTYPES 1
#include "render_device/FieldRaster.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace kesto::render {

namespace {

struct FieldRaster {
  bool on = false;
  int32_t line = 0;         // 0: the frame's even lines (from the bottom), 1: the odd ones
  int32_t framebuffer = 0;  // the draw target the field is drawn into
  // The scissor boxes set while the field is drawn: the frame's box and the rows it became, so a
  // query answers the frame's box (the mapping of rows is not one to one).
  static constexpr int kScissors = 8;
  int32_t scissors[kScissors][8] = {};
  int32_t nextScissor = 0;
  float lodBias[8] = {};
  int32_t units = 0;
};

thread_local FieldRaster t_field;

bool OnFieldTarget() {
  if (!t_field.on) return false;
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return bound == t_field.framebuffer;
}

void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  // Row k's centre (k + 0.5) stands for the frame's line 2k + line at its centre.
  glViewportIndexedf(0, GLfloat(x), (GLfloat(y) + 0.5f - GLfloat(t_field.line)) * 0.5f, GLfloat(width),
                     GLfloat(height) * 0.5f);
}

void FrameViewport(GLint* box) {
  GLfloat real[4] = {};
  glGetFloatv(GL_VIEWPORT, real);
  box[0] = GLint(std::lround(real[0]));
  box[1] = GLint(std::lround(real[1] * 2.0f - 0.5f + GLfloat(t_field.line)));
  box[2] = GLint(std::lround(real[2]));
  box[3] = GLint(std::lround(real[3] * 2.0f));
}

void SetScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  int32_t first = 0;
  int32_t rows = 0;
  FieldRows(t_field.line, y, height, first, rows);
  glScissor(x, first, width, rows);
  int32_t* kept = t_field.scissors[t_field.nextScissor];
  t_field.nextScissor = (t_field.nextScissor + 1) % FieldRaster::kScissors;
  const int32_t entry[8] = {x, first, width, rows, x, y, width, height};
  std::copy(entry, entry + 8, kept);
}

void FrameScissor(GLint* box) {
  GLint real[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, real);
  // Newest first: the box a push and pop of the scissor state brought back is found too.
  for (int i = 1; i <= FieldRaster::kScissors; ++i) {
    const int32_t* kept = t_field.scissors[(t_field.nextScissor - i + FieldRaster::kScissors) % FieldRaster::kScissors];
    if (std::equal(real, real + 4, kept)) {
      std::copy(kept + 4, kept + 8, box);
      return;
    }
  }
  box[0] = real[0];
  box[1] = real[1] * 2 + t_field.line;
  box[2] = real[2];
  box[3] = real[3] * 2;
}

void BiasTextureUnits(bool begin) {
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  if (begin) {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    t_field.units = std::clamp(units, 1, 8);
  }
  for (int32_t unit = 0; unit < t_field.units; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (begin) {
      glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &t_field.lodBias[unit]);
      // Half the rows double the vertical rate of every texture: one level less takes it back.
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, t_field.lodBias[unit] - 1.0f);
    } else {
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, t_field.lodBias[unit]);
    }
  }
  glActiveTexture(GLenum(active));
}

}  // namespace

void FieldRows(int32_t line, int32_t y, int32_t height, int32_t& firstRow, int32_t& rows) {
  // Rows k with y <= 2k + line < y + height; >> rounds towards minus infinity.
  firstRow = (y - line + 1) >> 1;
  const int32_t end = (y + height - line + 1) >> 1;
  rows = std::max(end - firstRow, 0);
}

bool BeginHalfHeightField(int32_t line) {
  if (t_field.on) EndHalfHeightField();
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint viewport[4] = {};
  GLint scissor[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  FieldRaster fresh;
  fresh.line = line & 1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fresh.framebuffer);
  t_field = fresh;
  t_field.on = true;
  SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (glGetError() != GL_NO_ERROR) {
    t_field.on = false;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return false;
  }
  SetScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
  BiasTextureUnits(true);
  return true;
}

void EndHalfHeightField() {
  if (!t_field.on) return;
  GLint viewport[4] = {};
  GLint scissor[4] = {};
  const GLint bound = t_field.framebuffer;
  GLint current = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current);
  if (current != bound) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bound));
  FrameViewport(viewport);
  FrameScissor(scissor);
  BiasTextureUnits(false);
  t_field.on = false;
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
  if (current != bound) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(current));
}

bool FieldViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!OnFieldTarget()) return false;
  SetViewport(x, y, width, height);
  return true;
}

bool FieldScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!OnFieldTarget()) return false;
  SetScissor(x, y, width, height);
  return true;
}

bool FieldGetIntegerv(uint32_t pname, int32_t* params) {
  if (pname != GL_VIEWPORT && pname != GL_SCISSOR_BOX) return false;
  if (!OnFieldTarget()) return false;
  if (pname == GL_VIEWPORT) FrameViewport(params);
  else FrameScissor(params);
  return true;
}

bool FieldOnTarget(int32_t& line) {
  if (!OnFieldTarget()) return false;
  line = t_field.line;
  return true;
}

}  // namespace kesto::render
