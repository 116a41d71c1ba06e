// A channel's own RGBA target: drawn into, read in the order the output wants, and given back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Wgl.h"
#include "platform/testing/EglFixture.h"
#include "playout/FrameReadback.h"
#include "playout/FrameTarget.h"

namespace {

using kesto::CFrameReadback;
using kesto::CFrameTarget;
using kesto::testing::EglTest;

GLint Bound() {
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

TEST_F(EglTest, AFrameDrawnIntoTheTargetIsReadRedFirstAndTheTargetBeforeComesBack) {
  for (const auto colour : {CFrameTarget::EColour::Texture, CFrameTarget::EColour::Renderbuffer}) {
    SCOPED_TRACE(colour == CFrameTarget::EColour::Texture ? "texture colour" : "renderbuffer colour");
    const GLint before = Bound();
    CFrameTarget target;
    ASSERT_TRUE(target.Create(64, 32, colour));
    EXPECT_TRUE(target.MadeIn(kesto::wglGetCurrentContext()));
    EXPECT_EQ(target.Texture() != 0, colour == CFrameTarget::EColour::Texture);
    EXPECT_EQ(Bound(), before) << "making the target leaves the binding alone";
    ASSERT_TRUE(target.Bind());
    EXPECT_NE(Bound(), before);
    glViewport(0, 0, 64, 32);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);  // red, some green, no blue
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(CFrameReadback::ReadFormat(GL_RGBA), GL_RGBA);
    CFrameReadback readback;
    std::vector<uint8_t> pixels(64 * 32 * 4, 0);
    EXPECT_FALSE(readback.Start(64, 32, GL_RGBA, pixels.data(), CFrameReadback::kEvenLines, true));
    EXPECT_EQ(pixels[0], 0xFF);
    EXPECT_NEAR(pixels[1], 0x80, 1);
    EXPECT_EQ(pixels[2], 0x00);
    EXPECT_EQ(pixels[64 * 4], 0) << "a line of the other field is left alone";
    target.Unbind();
    EXPECT_EQ(Bound(), before);
  }
}

}  // namespace
