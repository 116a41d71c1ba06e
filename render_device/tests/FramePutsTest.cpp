// Pictures put by copy: a picture whose quad lies pixel for pixel on the target comes out as its own
// texels, by a copy; any state or placement under which the quad would change them keeps the quad.
// A colour clear deferred by the pass is made before the first drawing, and left out under a
// picture that covers the whole target.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "render_device/DrawnArea.h"
#include "render_device/FieldRaster.h"
#include "render_device/FramePuts.h"
#include "render_device/testing/HostDeviceTest.h"

namespace {

using kesto::render::TexturePut;

constexpr int kTargetWidth = 64, kTargetHeight = 32;
constexpr int kPictureWidth = 16, kPictureHeight = 8;

// Texel (x, y), row 0 the picture's top: every texel its own.
uint32_t Texel(int x, int y, bool opaque) {
  const uint32_t r = uint32_t(x * 13 + y * 7) & 0xFF, g = uint32_t(x * 16), b = uint32_t(y * 30 + 5);
  const uint32_t a = opaque ? 0xFF : uint32_t(0x40 + x * 8);
  return r | g << 8 | b << 16 | a << 24;
}

class FramePuts : public kesto::testing::HostDeviceTest {
protected:
  int Width() const override { return kTargetWidth; }
  int Height() const override { return kTargetHeight; }

  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // An RGBA8 target as a channel draws into: the texels are copied into its renderbuffer.
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(1, &m_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetWidth, kTargetHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    ClearInPixelCoordinates(1.0f);
    m_opaque = MakePicture(true);
    m_translucent = MakePicture(false);
  }
  void TearDown() override {
    kesto::render::EndOnAirPass();
    kesto::render::EndHalfHeightField();
    kesto::render::SetCopyRoute(true);
    for (GLuint texture : {m_opaque, m_translucent}) kesto::render::ForgetTexture(texture);
    glDeleteTextures(1, &m_opaque);
    glDeleteTextures(1, &m_translucent);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteRenderbuffers(1, &m_colour);
    HostDeviceTest::TearDown();
  }

  GLuint MakePicture(bool opaque) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) texels.push_back(Texel(x, y, opaque));
    GLuint texture = 0;
    host->GenTextures(1, &texture);
    host->BindTexture(GL_TEXTURE_2D, texture);
    host->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    host->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    host->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPictureWidth, kPictureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
    kesto::render::NoteTexture(texture, kPictureWidth, kPictureHeight, opaque, false);
    return texture;
  }

  // The picture's state as the 2D image element draws it, centred at (cx, cy) target pixels.
  void Place(GLuint texture, double cx, double cy) {
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    host->Translatef(float(cx), float(cy), 0);
    host->Enable(GL_TEXTURE_2D, nullptr);
    host->BindTexture(GL_TEXTURE_2D, texture);
    host->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    host->Color4f(1, 1, 1, 1);
    host->Enable(GL_BLEND, nullptr);
    host->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  bool Put(GLuint texture, double halfWidth = kPictureWidth / 2.0, double halfHeight = kPictureHeight / 2.0) {
    TexturePut put;
    put.texture = texture;
    put.width = kPictureWidth;
    put.height = kPictureHeight;
    put.halfWidth = halfWidth;
    put.halfHeight = halfHeight;
    return host->PutTexture(put);
  }

  uint32_t PixelAt(int x, int y) {
    uint32_t pixel = 0;
    host->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
  }

  // Texels of the picture standing at (left, bottom) on the target that differ from it.
  int WrongTexels(int left, int bottom, bool opaque) {
    int wrong = 0;
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x)
        if (PixelAt(left + x, bottom + kPictureHeight - 1 - y) != Texel(x, y, opaque)) ++wrong;
    return wrong;
  }

  GLuint m_framebuffer = 0, m_colour = 0, m_opaque = 0, m_translucent = 0;
};

TEST_F(FramePuts, APictureLyingPixelForPixelIsCopiedTexelForTexelAndUpright) {
  kesto::render::BeginOnAirPass(false);
  Place(m_opaque, 20 + kPictureWidth / 2.0, 10 + kPictureHeight / 2.0);
  const int64_t before = kesto::render::PutCount();
  ASSERT_TRUE(Put(m_opaque));
  EXPECT_EQ(kesto::render::PutCount(), before + 1);
  kesto::render::EndOnAirPass();
  EXPECT_EQ(WrongTexels(20, 10, true), 0);
  // Only its own pixels: the target beside it keeps its clear.
  EXPECT_EQ(PixelAt(19, 10), 0xFF000000u);
  EXPECT_EQ(PixelAt(20 + kPictureWidth, 10), 0xFF000000u);
}

TEST_F(FramePuts, APictureThatTheQuadWouldChangeIsNotCopied) {
  const struct Case {
    std::string what;
    std::function<void(CHostGL&)> change;
    bool translucent = false;
    double halfWidth = kPictureWidth / 2.0;
  } cases[] = {
      {"half a pixel off", [](CHostGL& gl) { gl.Translatef(0.5f, 0, 0); }},
      {"a tenth of a pixel off", [](CHostGL& gl) { gl.Translatef(0, 0.1f, 0); }},
      {"turned", [](CHostGL& gl) { gl.Rotatef(90, 0, 0, 1); }},
      {"mirrored", [](CHostGL& gl) { gl.Scalef(-1, 1, 1); }},
      {"scaled", [](CHostGL&) {}, false, kPictureWidth},
      {"tinted", [](CHostGL& gl) { gl.Color4f(1, 0.5f, 1, 1); }},
      {"faded", [](CHostGL& gl) { gl.Color4f(1, 1, 1, 0.5f); }},
      {"lit", [](CHostGL& gl) { gl.Enable(GL_LIGHTING, nullptr); }},
      {"through a stencil", [](CHostGL& gl) {
         gl.Enable(GL_STENCIL_TEST, nullptr);
         gl.StencilFunc(GL_NOTEQUAL, 1, 1);
       }},
      {"depth-tested and written", [](CHostGL& gl) {
         gl.Enable(GL_DEPTH_TEST, nullptr);
         gl.DepthMask(GL_TRUE);
       }},
      {"moved in the texture", [](CHostGL& gl) {
         gl.MatrixMode(GL_TEXTURE);
         gl.Translatef(0.25f, 0, 0);
         gl.MatrixMode(GL_MODELVIEW);
       }},
      {"with colour writes off", [](CHostGL& gl) { gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); }},
      {"blended, with its own alpha", [](CHostGL&) {}, true},
  };
  for (const Case& c : cases) {
    kesto::render::BeginOnAirPass(false);
    const GLuint texture = c.translucent ? m_translucent : m_opaque;
    Place(texture, 32, 16);
    c.change(*host);
    EXPECT_FALSE(Put(texture, c.halfWidth)) << c.what;
    kesto::render::EndOnAirPass();
    // Back to the state every case starts from.
    host->MatrixMode(GL_TEXTURE);
    host->LoadIdentity();
    host->MatrixMode(GL_MODELVIEW);
    host->Disable(GL_LIGHTING, nullptr);
    host->Disable(GL_STENCIL_TEST, nullptr);
    host->Disable(GL_DEPTH_TEST, nullptr);
    host->DepthMask(GL_FALSE);
    host->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
}

TEST_F(FramePuts, NothingIsCopiedOutsideAPassOrWithTheRouteOffOrForATextureTheDeviceWasNotToldOf) {
  Place(m_opaque, 32, 16);
  EXPECT_FALSE(Put(m_opaque)) << "outside a pass";
  kesto::render::SetCopyRoute(false);
  kesto::render::BeginOnAirPass(false);
  EXPECT_FALSE(Put(m_opaque)) << "the route off";
  kesto::render::EndOnAirPass();
  kesto::render::SetCopyRoute(true);
  kesto::render::ForgetTexture(m_opaque);
  kesto::render::BeginOnAirPass(false);
  EXPECT_FALSE(Put(m_opaque)) << "forgotten";
  // New texels make the device forget a texture too.
  kesto::render::NoteTexture(m_opaque, kPictureWidth, kPictureHeight, true, false);
  EXPECT_TRUE(Put(m_opaque));
  const uint32_t black[4] = {};
  host->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, black);
  EXPECT_FALSE(Put(m_opaque)) << "its texels changed";
}

TEST_F(FramePuts, ATranslucentPictureIsCopiedOverATargetClearedToTransparentUnderAPremultipliedBlend) {
  host->ClearColor(0, 0, 0, 0);
  kesto::render::BeginOnAirPass(true);
  host->Clear(GL_COLOR_BUFFER_BIT);
  Place(m_translucent, 8 + kPictureWidth / 2.0, 4 + kPictureHeight / 2.0);
  EXPECT_FALSE(Put(m_translucent)) << "its colour would be multiplied by its alpha";
  host->BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(Put(m_translucent));
  // Over what is already drawn, the blend would mix it with that.
  EXPECT_FALSE(Put(m_translucent));
  kesto::render::EndOnAirPass();
  EXPECT_EQ(WrongTexels(8, 4, false), 0);
  EXPECT_EQ(PixelAt(0, 0), 0u) << "the clear was made";
}

TEST_F(FramePuts, ADeferredClearIsMadeBeforeTheFirstDrawingAndLeftOutUnderAPictureCoveringTheTarget) {
  // Made at the end of a pass that drew nothing, and before a quad drawn in it.
  host->ClearColor(1, 0, 0, 1);
  kesto::render::BeginOnAirPass(true);
  host->Clear(GL_COLOR_BUFFER_BIT);
  kesto::render::EndOnAirPass();
  EXPECT_EQ(PixelAt(0, 0), 0xFF0000FFu);
  host->ClearColor(0, 0, 1, 1);
  kesto::render::BeginOnAirPass(true);
  host->Clear(GL_COLOR_BUFFER_BIT);
  host->Disable(GL_TEXTURE_2D, nullptr);
  host->Color4f(0, 1, 0, 1);
  host->Recti(0, 0, 4, 4);
  EXPECT_EQ(PixelAt(2, 2), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(10, 10), 0xFFFF0000u) << "the clear came before the rectangle";
  kesto::render::EndOnAirPass();

  // A picture of the target's size covers it: the clear goes, the texels stand.
  std::vector<uint32_t> texels(size_t(kTargetWidth) * kTargetHeight, 0xFF336699u);
  GLuint whole = 0;
  host->GenTextures(1, &whole);
  host->BindTexture(GL_TEXTURE_2D, whole);
  host->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetWidth, kTargetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  kesto::render::NoteTexture(whole, kTargetWidth, kTargetHeight, true, true);
  host->ClearColor(1, 1, 1, 1);
  kesto::render::BeginOnAirPass(true);
  const int64_t leftOut = kesto::render::ClearsLeftOut();
  host->Clear(GL_COLOR_BUFFER_BIT);
  Place(whole, kTargetWidth / 2.0, kTargetHeight / 2.0);
  TexturePut put;
  put.texture = whole;
  put.width = kTargetWidth;
  put.height = kTargetHeight;
  put.halfWidth = kTargetWidth / 2.0;
  put.halfHeight = kTargetHeight / 2.0;
  EXPECT_TRUE(host->PutTexture(put));
  kesto::render::EndOnAirPass();
  EXPECT_EQ(kesto::render::ClearsLeftOut(), leftOut + 1);
  EXPECT_EQ(PixelAt(0, 0), 0xFF336699u);
  EXPECT_EQ(PixelAt(kTargetWidth - 1, kTargetHeight - 1), 0xFF336699u);
  kesto::render::ForgetTexture(whole);
  host->DeleteTextures(1, &whole);
}

TEST_F(FramePuts, InAHalfHeightFieldEachFieldGetsItsOwnRowsOfThePicture) {
  for (const int32_t line : {0, 1}) {
    host->ClearColor(0, 0, 0, 1);
    host->Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(kesto::render::BeginHalfHeightField(line));
    kesto::render::BeginOnAirPass(false);
    // The frame's lines 5 to 12: the picture's bottom row on line 5.
    Place(m_opaque, 10 + kPictureWidth / 2.0, 5 + kPictureHeight / 2.0);
    EXPECT_TRUE(Put(m_opaque)) << "field " << line;
    kesto::render::EndOnAirPass();
    kesto::render::EndHalfHeightField();
    // Row k of the target is the frame's line 2k + line.
    for (int k = 0; k < kTargetHeight / 2; ++k) {
      const int frameLine = 2 * k + line;
      const bool inside = frameLine >= 5 && frameLine < 5 + kPictureHeight;
      const uint32_t expected = inside ? Texel(3, kPictureHeight - 1 - (frameLine - 5), true) : 0xFF000000u;
      EXPECT_EQ(PixelAt(10 + 3, k), expected) << "field " << line << ", row " << k;
    }
  }
}

// A lean pass's clear to the colour its target was last cleared to covers only what was drawn since:
// every frame is the frame whole clears give. Each case draws one frame, then a second frame draws a
// small box; the target must then match the same frames played with the target forgotten before
// each (every clear whole).
TEST_F(FramePuts, AClearCoversOnlyWhatWasDrawnSinceTheLastAndEveryFrameIsTheFrameOfWholeClears) {
  const auto box = [&](int x0, int y0, int x1, int y1, bool scissored) {
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    host->Disable(GL_TEXTURE_2D, nullptr);
    host->Color4f(0.25f, 0.5f, 1, 1);
    if (scissored) {
      host->Enable(GL_SCISSOR_TEST, nullptr);
      host->Scissor(x0, y0, x1 - x0, y1 - y0);
    }
    host->Begin(GL_QUADS);
    host->Vertex2f(float(x0), float(y0));
    host->Vertex2f(float(x1), float(y0));
    host->Vertex2f(float(x1), float(y1));
    host->Vertex2f(float(x0), float(y1));
    host->End();
    host->Disable(GL_SCISSOR_TEST, nullptr);
  };
  const struct Case {
    std::string what;
    std::function<void()> first;  // drawn in the first frame's pass
    float secondAlpha = 0;        // the second frame's clear colour's alpha
    bool cut = true;              // the second frame's clear is cut to the drawn area
  } cases[] = {
      {"a box within its scissor box", [&] { box(2, 2, 40, 12, true); }},
      {"two boxes", [&] { box(2, 2, 10, 12, true), box(50, 20, 60, 30, true); }},
      {"nothing", [] {}},
      {"a quad without a scissor box", [&] { box(2, 2, 40, 12, false); }, 0, false},
      {"a rectangle", [&] {
         host->Color4f(1, 0, 0, 1);
         host->Recti(30, 10, 60, 30);
       }, 0, false},
      {"a picture put by copy", [&] {
         Place(m_opaque, 20 + kPictureWidth / 2.0, 10 + kPictureHeight / 2.0);
         host->Disable(GL_BLEND, nullptr);
         ASSERT_TRUE(Put(m_opaque));
         host->Enable(GL_BLEND, nullptr);
       }},
      {"a clear of a box to another colour", [&] {
         host->ClearColor(1, 1, 0, 1);
         host->Enable(GL_SCISSOR_TEST, nullptr);
         host->Scissor(40, 4, 10, 10);
         host->Clear(GL_COLOR_BUFFER_BIT);
         host->Disable(GL_SCISSOR_TEST, nullptr);
         host->ClearColor(0, 0, 0, 0);
         box(2, 2, 4, 4, true);
       }},
      {"a box, then a clear to another colour", [&] { box(2, 2, 40, 12, true); }, 1, false},
  };
  const auto play = [&](const Case& c, bool forgetEachFrame) {
    // A target of unknown content is cleared whole, after which it is followed.
    for (int frame = 0; frame < 3; ++frame) {
      if (forgetEachFrame) kesto::render::NoteTargetMade(m_framebuffer);
      host->ClearColor(0, 0, 0, frame == 2 ? c.secondAlpha : 0);
      kesto::render::BeginOnAirPass(true);
      host->Clear(GL_COLOR_BUFFER_BIT);
      if (frame == 1) c.first();
      if (frame == 2) box(20, 16, 30, 20, true);
      kesto::render::EndOnAirPass();
      host->ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, std::vector<uint32_t>(1).data());
    }
    std::vector<uint32_t> pixels(size_t(kTargetWidth) * kTargetHeight);
    host->ReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  host->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (const Case& c : cases) {
    // A different target each time (as a channel made anew): nothing is known of it.
    const std::vector<uint32_t> whole = play(c, true);
    kesto::render::NoteTargetMade(m_framebuffer);
    const long long before = kesto::render::ClearsCutToDrawnArea();
    const std::vector<uint32_t> cut = play(c, false);
    // The second and third frames' clears are cut where the first frame's drawing stayed in its boxes.
    EXPECT_EQ(kesto::render::ClearsCutToDrawnArea() - before, c.cut ? 2 : 1) << c.what;
    int wrong = 0;
    for (size_t i = 0; i < whole.size(); ++i) wrong += whole[i] != cut[i];
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(cut[size_t(18) * kTargetWidth + 25], 0xFFFF8040u) << c.what << ": the last frame's box";
  }
}

}  // namespace
