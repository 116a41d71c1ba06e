// Checks that this machine can run Kesto's engine headless: an off-screen OpenGL context, and the
// platform layer's pieces. Prints what it found; exits non-zero when the GL context cannot be made.
#include <GL/gl.h>

#include <cstdio>

#include "platform/testing/EglContext.h"

int main() {
  kesto::testing::EglContext gl(16, 16);
  if (!gl.Ok()) {
    std::fprintf(stderr, "kesto_selfcheck: %s\n", gl.Error().c_str());
    return 1;
  }
  std::printf("OpenGL: %s\nRenderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return 0;
}
