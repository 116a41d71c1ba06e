/*
 * Holds the matrix state of one board context: three stacks, a pointer to the one being edited,
 * and the viewport rectangle. Call MatrixMode before the editing calls, as with GL itself; until
 * then they act on the modelview stack.
 */
#pragma once
// Software copies of a board context's three matrix stacks and its viewport, kept beside the board so
// matrix queries are answered without asking the board.

#include <GL/gl.h>

#include "render_device/GLMatrix.h"

class CLocalMatrix {
public:
  CLocalMatrix() = default;

  void MatrixMode(GLenum mode);
  void LoadIdentity();
  void PushMatrix() { m_current->Push(); }
  void PopMatrix() { m_current->Pop(); }
  void LoadMatrixd(const GLdouble* m);
  void MultMatrixd(const GLdouble* m);
  void Translatef(GLfloat x, GLfloat y, GLfloat z);
  void Scalef(GLfloat x, GLfloat y, GLfloat z);
  void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
  void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
  void Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
  void Perspective(GLdouble fovy, GLdouble ratio, GLdouble n, GLdouble f);
  void LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
              GLdouble uz);
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void GetViewport(GLint* out) const;
  void GetFloatv(GLenum pname, GLfloat* out) const;
  void GetDoublev(GLenum pname, GLdouble* out) const;
  void Origin(float* x, float* y, float* z) const;

  GLMatrixStack& Stack(GLenum mode);

private:
  // Callers test the result for null before they use it.
  GLMatrix* Top() { return m_current->Top(); }
  const GLMatrixStack* StackFor(GLenum pname) const;

  GLMatrixStack m_modelview;
  GLMatrixStack m_projection;
  GLMatrixStack m_texture;
  // Holds the address of one of the three members above and is not null, which is why PushMatrix
  // and PopMatrix use it unchecked. Keep the object in place: a memberwise copy would still point
  // at the source's stacks.
  GLMatrixStack* m_current = &m_modelview;
  // In the order x, y, width, height; the zeros mean no viewport has been recorded yet.
  GLint m_viewport[4] = {0, 0, 0, 0};
};
