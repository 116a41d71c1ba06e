/*
 * Builds a private window context on a borrowed canvas surface, loads one model into it and draws
 * that model turning, one step per painted frame. OnCreate prepares the context, lights and model;
 * OnTimer merely asks the owner to repaint, and OnPaint then advances the angle and presents the
 * frame. MakeCurrent and ReleaseCurrent bracket the GL work and put the previously current context
 * back. The angle is one file-level value, so several painting previews drive it together.
 */
#include "document/3DOpenGL.h"

#include <GL/gl.h>

#include <filesystem>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "gl_resources/contexts/GLSurface.h"

namespace kesto {

namespace {
float g_angle = 0.0f;  // shared by every preview (user-interface thread only)
}  // namespace

float C3DOpenGL::GetAngle() { return g_angle; }
void C3DOpenGL::SetAngle(float angle) { g_angle = angle; }

// The wrap happens as soon as 1080 is reached: 1075 steps to 0, so a full cycle has 216 steps.
float C3DOpenGL::AdvanceAngle() {
  g_angle += kAngleStep;
  if (g_angle >= kAngleWrap) g_angle = 0.0f;
  return g_angle;
}

C3DOpenGL::C3DOpenGL(std::string modelPath) : m_path(std::move(modelPath)) {}

C3DOpenGL::~C3DOpenGL() { OnDestroy(); }

int C3DOpenGL::OnCreate(ICanvasSurface* surface, HGLRC share,
                        const std::function<void(const std::string&)>& showMessage) {
  OnDestroy();
  if (!surface) return -1;
  m_surface = surface;
  m_dc = surface->AcquireDC();
  if (!m_dc) return -1;
  PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  const int format = ChoosePixelFormat(m_dc, &pfd);
  if (format <= 0) {
    if (showMessage) showMessage(kChooseFailedText);
    OnDestroy();
    return -1;
  }
  if (!SetPixelFormat(m_dc, format, &pfd)) {
    if (showMessage) showMessage(kSetFailedText);
    OnDestroy();
    return -1;
  }
  m_context = wglCreateContext(m_dc);
  if (!m_context) {
    OnDestroy();
    return -1;
  }
  // Sharing comes before the model is built, because wglShareLists expects the second context to
  // hold no display lists yet.
  if (share) wglShareLists(share, m_context);
  if (!MakeCurrent()) return -1;
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glShadeModel(GL_SMOOTH);
  const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  const GLfloat specular[4] = {0.64f, 0.64f, 0.64f, 1.0f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 0.6f);
  // The zero w makes the light directional. It is set under the fresh context's identity
  // modelview, so it stays fixed while OnPaint turns the model.
  const GLfloat position[4] = {1.0f, 1.0f, -1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  // OnPaint's 0.85 scale also affects the normals; without renormalizing, the lighting would be
  // off.
  glEnable(GL_NORMALIZE);
  std::error_code error;
  // The error_code overload does not throw. A missing file leaves m_model null, and creation still
  // returns 0.
  if (!m_path.empty() && std::filesystem::is_regular_file(m_path, error))
    m_model.reset(Create3DObjectPrimitive(m_path, false, false));
  ReleaseCurrent();
  return 0;
}

void C3DOpenGL::OnTimer(const std::function<void()>& invalidate) const {
  if (invalidate) invalidate();
}

bool C3DOpenGL::OnPaint() {
  // Tested before the angle moves, so a preview without triangles does not speed up the others.
  auto* element = dynamic_cast<C3DObjectPrimitive*>(m_model.get());
  if (!element || !element->GetModel() || element->GetModel()->numtriangles <= 0) return false;
  if (!MakeCurrent()) return false;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  const float angle = AdvanceAngle();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.4f, 0.4f, 0.85f, 1.0f);
  switch (AxisFor(angle)) {
  case Axis::Y: glRotatef(angle, 0.0f, 1.0f, 0.0f); break;
  case Axis::X: glRotatef(angle, 1.0f, 0.0f, 0.0f); break;
  case Axis::Z: glRotatef(angle, 0.0f, 0.0f, 1.0f); break;
  }
  glScalef(0.85f, 0.85f, 0.85f);
  if (C3DObjectVBO* vbo = element->GetVBO())
    vbo->DrawPlain();
  else
    element->DrawModelImmediate(*element->GetModel());
  SwapBuffers(m_dc);
  if (m_surface) m_surface->Present();
  ReleaseCurrent();
  return true;
}

void C3DOpenGL::OnDestroy() {
  if (m_model) {
    const bool current = MakeCurrent();
    m_model.reset();
    if (current) ReleaseCurrent();
  }
  if (m_context) {
    if (wglGetCurrentContext() == m_context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(m_context);
    m_context = nullptr;
  }
  if (m_dc && m_surface) m_surface->ReleaseDC(m_dc);
  m_dc = nullptr;
  m_surface = nullptr;
}

// Keeps a single saved pair, so calls must not nest: a second one would save this preview's own
// context over the caller's.
bool C3DOpenGL::MakeCurrent() {
  if (!m_context || !m_dc) return false;
  m_savedContext = wglGetCurrentContext();
  m_savedDc = wglGetCurrentDC();
  return wglMakeCurrent(m_dc, m_context) != FALSE;
}

void C3DOpenGL::ReleaseCurrent() {
  // Whatever was current before (the canvas's context) is current again.
  if (m_savedContext && m_savedContext != m_context)
    wglMakeCurrent(m_savedDc, m_savedContext);
  else
    wglMakeCurrent(nullptr, nullptr);
  m_savedContext = nullptr;
  m_savedDc = nullptr;
}

}  // namespace kesto
