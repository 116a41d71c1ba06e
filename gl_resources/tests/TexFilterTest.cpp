// Texture filter bytes: packing per unit, the codes that read as linear, and applying them to GL.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "gl_resources/textures/TexFilter.h"
#include "platform/testing/EglFixture.h"

namespace {

// In each unit's byte, bits 0 to 2 hold the minification code, bits 3 and 4 the magnification code
// and bits 5 to 7 the anisotropy exponent. Code 6 with exponent 1 gives 6 + 0x20 = 0x26, replacing
// all three fields of the old 0xD4.
TEST(TexFilter, PacksEachFieldIntoItsOwnBitsOfItsUnit) {
  CTexFilter filter(0xA1B2C3D4u);
  filter.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR, 0);
  filter.SetMagFilter(0, 0);
  filter.SetAnisotropy(2, 0);
  EXPECT_EQ(filter.GetPacked() & 0xFF, 0x26u);
  EXPECT_EQ(filter.GetPacked() & 0xFFFFFF00u, 0xA1B2C300u) << "units 1 to 3 untouched";

  CTexFilter zero(0);
  zero.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR, 2);
  zero.SetAnisotropy(2, 2);
  EXPECT_EQ(zero.GetPacked(), 0x26u << 16);
  zero.SetMagFilter(GL_NEAREST, 2);
  // Nearest magnification is code 1 in bit 3, so 0x26 becomes 0x2E.
  EXPECT_EQ(zero.GetPacked(), 0x2Eu << 16);
  zero.SetMinFilter(GL_NEAREST, 2);  // only the minification bits change
  // Minification code 6 becomes 1 while the upper bits 0x28 stay, giving 0x29.
  EXPECT_EQ(zero.GetPacked(), 0x29u << 16);
}

TEST(TexFilter, ReadsEveryCodeOfTheTables) {
  struct Case {
    uint32_t byte;
    GLenum min, mag;
    float anisotropy;
    bool mipmaps;
  };
  // Minification codes 3 to 6 use mipmaps, while 0, 2 and 7 read as plain linear. Magnification is
  // nearest only for code 1. Anisotropy is two to the power of the top three bits: 0x80 holds 4
  // and reads 16.
  const Case cases[] = {
      {0x00, GL_LINEAR, GL_LINEAR, 1, false},
      {0x01, GL_NEAREST, GL_LINEAR, 1, false},
      {0x02, GL_LINEAR, GL_LINEAR, 1, false},
      {0x03, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 1, true},
      {0x04, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 1, true},
      {0x05, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 1, true},
      {0x06, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1, true},
      {0x07, GL_LINEAR, GL_LINEAR, 1, false},
      {0x08, GL_LINEAR, GL_NEAREST, 1, false},
      {0x10, GL_LINEAR, GL_LINEAR, 1, false},
      {0x18, GL_LINEAR, GL_LINEAR, 1, false},
      {0x80, GL_LINEAR, GL_LINEAR, 16, false},
      {0xE0, GL_LINEAR, GL_LINEAR, 128, false},
  };
  for (const Case& c : cases)
    for (int unit = 0; unit < 4; ++unit) {
      const CTexFilter filter(c.byte << (unit * 8));
      EXPECT_EQ(filter.GetMinFilter(unit), c.min) << std::hex << c.byte << " unit " << unit;
      EXPECT_EQ(filter.GetMagFilter(unit), c.mag) << std::hex << c.byte;
      EXPECT_EQ(filter.GetAnisotropy(unit), c.anisotropy) << std::hex << c.byte;
      EXPECT_EQ(filter.UsesMipmaps(unit), c.mipmaps) << std::hex << c.byte;
    }
}

TEST(TexFilter, StoresTheRoundedLogarithmOfTheAnisotropy) {
  struct Case {
    float level;
    uint32_t bits;
    float readBack;
  };
  // Level 3 has a logarithm of about 1.58, which rounds to 2 and reads back as 4. Level 1000
  // rounds to 10 and is held at 7, the most three bits can store, and 0.25 gives -2, which is held
  // at 0.
  const Case cases[] = {{1, 0, 1}, {2, 1, 2}, {3, 2, 4}, {16, 4, 16}, {128, 7, 128}, {1000, 7, 128}, {0.25f, 0, 1}};
  for (const Case& c : cases) {
    CTexFilter filter(0);
    filter.SetAnisotropy(c.level, 1);
    EXPECT_EQ((filter.GetPacked() >> 8) >> 5, c.bits) << c.level;
    EXPECT_EQ(filter.GetAnisotropy(1), c.readBack) << c.level;
  }
}

TEST(TexFilter, UnknownEnumsStoreZeroAndBadUnitsAreIgnored) {
  CTexFilter filter(0x3F3F3F3Fu);
  filter.SetMinFilter(GL_REPEAT, 1);
  filter.SetMagFilter(GL_NEAREST_MIPMAP_NEAREST, 1);
  // The mask covers both filter fields but not the anisotropy bits. Both started with all bits
  // set, so zero shows they were cleared and not left alone.
  EXPECT_EQ((filter.GetPacked() >> 8) & 0x1F, 0u);
  for (int unit : {-1, 4, 100}) {
    // Code 1 would read as GL_NEAREST in a real unit, so the GL_LINEAR expected below is the
    // default for a bad unit and not a stored value.
    CTexFilter other(0x01010101u);
    other.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR, unit);
    other.SetMagFilter(GL_NEAREST, unit);
    other.SetAnisotropy(16, unit);
    EXPECT_EQ(other.GetPacked(), 0x01010101u) << unit;
    EXPECT_EQ(other.GetMinFilter(unit), GLenum(GL_LINEAR));
    EXPECT_EQ(other.GetMagFilter(unit), GLenum(GL_LINEAR));
    EXPECT_EQ(other.GetAnisotropy(unit), 1.0f);
    EXPECT_FALSE(other.UsesMipmaps(unit));
  }
}

class TexFilterGL : public kesto::testing::EglTest {};

TEST_F(TexFilterGL, AppliesTheUnitToTheBoundTexture) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint32_t pixel = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  GLfloat maximum = 1;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  // Asking for the limit raises an error where anisotropy is not supported. Reading the error also
  // clears it, so it does not show up in the check inside the loop.
  const bool anisotropic = glGetError() == GL_NO_ERROR;

  struct Case {
    uint32_t packed;
    int unit;
    GLint min, mag;
    float anisotropy;
  };
  const Case cases[] = {
      {0x00, 0, GL_LINEAR, GL_LINEAR, 1},
      {0x0Eu << 8, 1, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 1},
      {0x26u << 24, 3, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 2},
      {0xE1u, 0, GL_NEAREST, GL_LINEAR, 128},
  };
  // The cases share one bound texture, so each has to overwrite what the one before it set.
  for (const Case& c : cases) {
    CTexFilter(c.packed).ApplyToBoundTexture(c.unit);
    GLint min = 0, mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(min, c.min) << std::hex << c.packed;
    EXPECT_EQ(mag, c.mag) << std::hex << c.packed;
    if (anisotropic) {
      GLfloat level = 0;
      glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
      // The driver's limit caps the level: the last case asks for 128, and with a limit of 16 it
      // would read back 16.
      EXPECT_EQ(level, std::min(c.anisotropy, maximum)) << std::hex << c.packed;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glDeleteTextures(1, &texture);
}

}  // namespace
