#pragma once
// A headless OpenGL context (compatibility profile) on Mesa's surfaceless EGL platform, with a colour,
// depth and stencil target of the given size. Made current on the constructing thread.

#include <string>

namespace kesto::testing {

class EglContext {
public:
  EglContext(int width = 64, int height = 64);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  bool Ok() const { return m_ok; }
  const std::string& Error() const { return m_error; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool MakeCurrent();
  void ReleaseCurrent();

  // RGBA bytes of one pixel of the target, origin at the bottom left.
  unsigned ReadPixel(int x, int y) const;

  void* Display() const { return m_display; }
  void* Context() const { return m_context; }
  void* Config() const { return m_config; }

private:
  bool Fail(const std::string& what);
  bool CreateTarget();

  int m_width;
  int m_height;
  bool m_ok = false;
  std::string m_error;
  void* m_display = nullptr;
  void* m_config = nullptr;
  void* m_context = nullptr;
  void* m_surface = nullptr;  // pbuffer when the platform gives one
  unsigned m_fbo = 0;         // else a frame buffer object
  unsigned m_colour = 0;
  unsigned m_depth = 0;
};

}  // namespace kesto::testing
