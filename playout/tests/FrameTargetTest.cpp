// A channel's own RGBA target: drawn into, read in the order the output wants, and given back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

TEST_F(EglTest, ATurnedReadGivesThePlainReadsRowsTopRowFirst) {
  // Each row of the target its own colour, its left and right halves apart: a turned read is the plain
  // read with its rows in the other order, in either pixel order, for a frame and for each field's
  // lines (read a line at a time, or at half height from the lower rows), and leaves the other field's
  // lines alone.
  constexpr int kWidth = 64, kHeight = 32;
  CFrameTarget target;
  ASSERT_TRUE(target.Create(kWidth, kHeight, CFrameTarget::EColour::Renderbuffer));
  ASSERT_TRUE(target.Bind());
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_SCISSOR_TEST);
  for (int row = 0; row < kHeight; ++row)
    for (int half = 0; half < 2; ++half) {
      glScissor(half * kWidth / 2, row, kWidth / 2, 1);
      glClearColor(float(row) / kHeight, half ? 1.f : 0.f, 0.25f, 1.f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  glDisable(GL_SCISSOR_TEST);
  struct Case {
    const char* name;
    int32_t lines;
    bool halfHeight;
  };
  for (const GLenum format : {GLenum(GL_RGBA), GLenum(GL_BGRA)})
    for (const Case& c : {Case{"frame", CFrameReadback::kAllLines, false}, Case{"even lines", CFrameReadback::kEvenLines, false},
                          Case{"odd lines", CFrameReadback::kOddLines, false},
                          Case{"odd lines at half height", CFrameReadback::kOddLines, true}}) {
      SCOPED_TRACE(::testing::Message() << c.name << (format == GL_BGRA ? ", blue first" : ", red first"));
      CFrameReadback readback;
      std::vector<uint8_t> plain(kWidth * kHeight * 4, 0xAB), turned(plain.size(), 0xAB);
      readback.Start(kWidth, kHeight, int32_t(format), plain.data(), c.lines, c.halfHeight);
      readback.Complete(plain.data());
      EXPECT_FALSE(readback.Start(kWidth, kHeight, int32_t(format), turned.data(), c.lines, c.halfHeight, nullptr, true))
          << "a turned read is done at once";
      const size_t rowBytes = kWidth * 4;
      for (int row = 0; row < kHeight; ++row)
        ASSERT_EQ(0, std::memcmp(&turned[size_t(kHeight - 1 - row) * rowBytes], &plain[size_t(row) * rowBytes], rowBytes))
            << "row " << row;
    }
  target.Unbind();
}

}  // namespace
