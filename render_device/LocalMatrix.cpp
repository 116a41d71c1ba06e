/*
 * Applies GL-style matrix and viewport calls to plain memory, so the state can be read back later.
 * MatrixMode aims m_current at one of three stacks, and the loading, multiplying and transforming
 * calls then change the top of that stack. The readers go another way: they choose a stack by
 * query name or use the modelview stack outright, so the current mode does not affect them. A
 * missing top or a null pointer makes a call do nothing.
 */
#include "render_device/LocalMatrix.h"

// A mode other than these three leaves m_current where it was, so it keeps pointing at a real
// stack.
void CLocalMatrix::MatrixMode(GLenum mode) {
  if (mode == GL_MODELVIEW) m_current = &m_modelview;
  if (mode == GL_PROJECTION) m_current = &m_projection;
  if (mode == GL_TEXTURE) m_current = &m_texture;
}

// Looks a stack up without changing the current one; an unlisted mode gives the modelview stack,
// so the reference is valid for whatever mode is passed.
GLMatrixStack& CLocalMatrix::Stack(GLenum mode) {
  if (mode == GL_PROJECTION) return m_projection;
  if (mode == GL_TEXTURE) return m_texture;
  return m_modelview;
}

void CLocalMatrix::LoadIdentity() {
  // Only the top entry is replaced, by a default-built GLMatrix; the entries pushed below it stay.
  if (GLMatrix* top = Top()) *top = GLMatrix();
}

void CLocalMatrix::LoadMatrixd(const GLdouble* m) {
  if (GLMatrix* top = Top(); top && m) top->SetMatrix(m);
}

void CLocalMatrix::MultMatrixd(const GLdouble* m) {
  if (GLMatrix* top = Top(); top && m) top->MultMatrix(m);
}

void CLocalMatrix::Translatef(GLfloat x, GLfloat y, GLfloat z) {
  if (GLMatrix* top = Top()) top->Translate(x, y, z);
}

void CLocalMatrix::Scalef(GLfloat x, GLfloat y, GLfloat z) {
  if (GLMatrix* top = Top()) top->Scale(x, y, z);
}

void CLocalMatrix::Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (GLMatrix* top = Top()) top->Rotate(angle, x, y, z);
}

void CLocalMatrix::Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (GLMatrix* top = Top()) top->Ortho(l, r, b, t, n, f);
}

void CLocalMatrix::Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (GLMatrix* top = Top()) top->Frustum(l, r, b, t, n, f);
}

void CLocalMatrix::Perspective(GLdouble fovy, GLdouble ratio, GLdouble n, GLdouble f) {
  if (GLMatrix* top = Top()) top->Perspective(fovy, ratio, n, f);
}

void CLocalMatrix::LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                          GLdouble uy, GLdouble uz) {
  if (GLMatrix* top = Top()) top->LookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

void CLocalMatrix::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = width;
  m_viewport[3] = height;
}

void CLocalMatrix::GetViewport(GLint* out) const {
  // A viewport of zero width and zero height counts as not set, and out keeps its old contents.
  // With width 0 and height 100 the four values are still copied.
  if (!out || (m_viewport[2] == 0 && m_viewport[3] == 0)) return;
  for (int i = 0; i < 4; ++i) out[i] = m_viewport[i];
}

// Takes the query names (GL_MODELVIEW_MATRIX), not the mode names (GL_MODELVIEW) that Stack()
// takes. Null for any other name makes the two getters return without writing.
const GLMatrixStack* CLocalMatrix::StackFor(GLenum pname) const {
  switch (pname) {
    case GL_MODELVIEW_MATRIX: return &m_modelview;
    case GL_PROJECTION_MATRIX: return &m_projection;
    case GL_TEXTURE_MATRIX: return &m_texture;
    default: return nullptr;
  }
}

void CLocalMatrix::GetFloatv(GLenum pname, GLfloat* out) const {
  const GLMatrixStack* stack = StackFor(pname);
  if (!out || !stack || !stack->Top()) return;
  stack->Top()->GetMatrix(out);
}

void CLocalMatrix::GetDoublev(GLenum pname, GLdouble* out) const {
  const GLMatrixStack* stack = StackFor(pname);
  if (!out || !stack || !stack->Top()) return;
  stack->Top()->GetMatrix(out);
}

// Reads the modelview stack whatever mode is current; with no top entry the three outputs are not
// written.
void CLocalMatrix::Origin(float* x, float* y, float* z) const {
  if (const GLMatrix* top = m_modelview.Top()) top->Origin(x, y, z);
}
