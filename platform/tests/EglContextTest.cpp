#include <GL/gl.h>

#include "platform/testing/EglFixture.h"

namespace {

using DrawTest = kesto::testing::EglTest;

TEST_F(DrawTest, TriangleColourReadsBack) {
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4ub(255, 0, 0, 255);
  glBegin(GL_TRIANGLES);  // immediate mode: the compatibility profile is what the devices draw with
  glVertex2f(0, 0);
  glVertex2f(64, 0);
  glVertex2f(0, 64);
  glEnd();
  glFinish();
  EXPECT_EQ(GL_NO_ERROR, glGetError());
  EXPECT_EQ(0xFF0000FFu, Gl().ReadPixel(8, 8));    // inside the triangle
  EXPECT_EQ(0x0000FFFFu, Gl().ReadPixel(60, 60));  // outside it: the clear colour
}

TEST_F(DrawTest, ContextIsCompatibilityProfile) {
  GLint mask = 0;
  glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
  EXPECT_EQ(GL_NO_ERROR, glGetError());
  EXPECT_FALSE(mask & 0x1) << "core profile context";
}

}  // namespace
