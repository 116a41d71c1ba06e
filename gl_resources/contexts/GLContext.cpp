/*
 * Supplies the default bodies for rendering contexts, issuing GL calls through GL(-1). Clear sets
 * the viewport to the stored raster before it fills the colour buffer with the first colour.
 */
#include "gl_resources/contexts/GLContext.h"

#include <cmath>

#include "render_device/GL.h"

bool CGLContext::MakeCurrent(bool) { return false; }

bool CGLContext::Clear() {
  CGL* gl = GL(-1);
  Viewport(m_raster.originX, m_raster.originY, int(std::ceil(double(m_raster.width))),
           int(std::ceil(double(m_raster.height))));
  gl->ClearColor(m_firstColor.r, m_firstColor.g, m_firstColor.b, m_firstColor.a);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  return true;
}

bool CGLContext::Flush() {
  GL(-1)->Flush();
  return true;
}

int CGLContext::Reinitialize() {
  m_firstColor = {};
  m_secondColor = {};
  return 0;
}

bool CGLContext::IsValid(int) { return true; }

bool CGLContext::ShareLists(void*) { return false; }

ViewportSize CGLContext::Viewport(int x, int y, int width, int height) {
  GL(-1)->Viewport(x, y, width, height);
  return {float(width), float(height), 0};
}

bool CGLContext::ClearToColor(const RGBA& color) {
  // The colour is stored, so later plain Clear calls reuse it until Reinitialize or another
  // ClearToColor.
  m_firstColor = color;
  return Clear();
}

void CGLContext::CopyResolution(VideoResolution* out) {
  if (out) *out = m_raster;
}
