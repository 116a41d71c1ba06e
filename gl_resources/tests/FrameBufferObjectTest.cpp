// Off-screen frame buffer objects on a headless context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Prompt.h"

namespace {

// Adds the extension entry points and a scripted prompt to the headless device. The entry points
// are loaded after the base SetUp, which provides the context.
class FrameBufferObjectTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so it has to be checked here
    // before going on without a device.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    ASSERT_TRUE(GLExtensions().framebufferObject);
    kesto::SetPrompt(&prompt);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so the global pointer is cleared before the object
    // goes away.
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // Starts at -1, so that a query that fails is not mistaken for the default frame buffer 0.
  static GLint Bound() {
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
  }
  kesto::ScriptedPrompt prompt;
};

TEST_F(FrameBufferObjectTest, FlagsChooseTheDepthStorageAndTarget) {
  struct Case {
    int flags;
    unsigned depthFormat;
    bool packed, depth, texture;
    unsigned target;
  };
  // Among the depth bits the lowest one set wins: 0x003 gives 16 bits and 0x006 gives 24. Adding
  // 0x008 to 0x002 moves depth into the packed buffer, so the separate one is absent, while 0x008
  // alone creates neither. 0x100 asks for a colour texture and 0x080 for the rectangle target.
  const Case cases[] = {
      {0x003, GL_DEPTH_COMPONENT16, false, true, false, GL_TEXTURE_2D},
      {0x006, GL_DEPTH_COMPONENT24, false, true, false, GL_TEXTURE_2D},
      {0x004, GL_DEPTH_COMPONENT32, false, true, false, GL_TEXTURE_2D},
      {0x00A, GL_DEPTH_COMPONENT24, true, false, false, GL_TEXTURE_2D},
      {0x008, 0, false, false, false, GL_TEXTURE_2D},
      {0x102, GL_DEPTH_COMPONENT24, false, true, true, GL_TEXTURE_2D},
      {0x180, 0, false, false, true, GL_TEXTURE_RECTANGLE_NV},
  };
  for (const Case& c : cases) {
    CFrameBufferObject fbo;
    EXPECT_TRUE(fbo.Create(32, 64, c.flags, false)) << std::hex << c.flags;
    EXPECT_EQ(fbo.GetDepthFormat(), c.depthFormat) << std::hex << c.flags;
    EXPECT_EQ(fbo.GetPackedRenderbuffer() != 0, c.packed) << std::hex << c.flags;
    EXPECT_EQ(fbo.GetDepthRenderbuffer() != 0, c.depth) << std::hex << c.flags;
    EXPECT_EQ(fbo.GetColorTexture() != 0, c.texture) << std::hex << c.flags;
    // Expected in every case, so a colour texture comes in addition to the colour render buffer
    // and does not replace it.
    EXPECT_NE(fbo.GetColorRenderbuffer(), 0u);
    EXPECT_EQ(fbo.GetTextureTarget(), c.target);
    // The mask removes the target and texture bits, which say nothing about depth: 0x102 becomes
    // 0x002.
    EXPECT_TRUE(fbo.HasDepthFormat(c.flags & 0x7f)) << std::hex << c.flags;
  }
  CFrameBufferObject stencilOnly;
  ASSERT_TRUE(stencilOnly.Create(8, 8, 0x008, false));
  // An object with the stencil bit alone has no depth format. It satisfies a request for none, but
  // not one for 16 bits.
  EXPECT_TRUE(stencilOnly.HasDepthFormat(0));
  EXPECT_FALSE(stencilOnly.HasDepthFormat(0x001));
}

TEST(FrameBufferSamples, CountFollowsTheFlagsAndTheHardwareMaximum) {
  struct Case {
    int flags, maximum, samples;
  };
  // 0x800 gives 8 samples when the hardware allows 8, but drops to 2 at a maximum of 4. With 0x400
  // also set, as in 0xC00, it gives 4 there. The lowest step is capped by the maximum, so 0x200
  // gives 1 at 1 and 0 at 0. Without a sample flag the count is 0 whatever the hardware offers.
  const Case cases[] = {
      {0x800, 4, 2}, {0xC00, 4, 4}, {0x800, 8, 8}, {0x400, 8, 4}, {0x200, 0, 0},
      {0x200, 1, 1}, {0x000, 8, 0}, {0x400, 2, 2}, {0xE00, 16, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFrameBufferObject::SampleCountFor(c.flags, c.maximum), c.samples) << std::hex << c.flags << " " << c.maximum;
}

TEST_F(FrameBufferObjectTest, HeightComesFirstAndABadSizeKeepsTheObject) {
  CFrameBufferObject fbo;
  ASSERT_TRUE(fbo.Create(486, 720, 0x002, true));
  EXPECT_EQ(fbo.GetWidth(), 720);
  EXPECT_EQ(fbo.GetHeight(), 486);
  VideoResolution raster;
  raster.width = 720;
  raster.height = 486;
  EXPECT_TRUE(fbo.HasSize(raster));
  // SIZE holds the width first, the reverse of Create. The swapped SIZE below must fail, which it
  // could not show with a square buffer.
  EXPECT_TRUE(fbo.HasSize(SIZE{720, 486}));
  EXPECT_FALSE(fbo.HasSize(SIZE{486, 720}));
  // Remembered so that the rejected calls can be shown to leave the same frame buffer in place,
  // and not an equal new one. A size of zero or below has to be refused before anything is
  // released.
  const unsigned name = fbo.GetFramebuffer();
  EXPECT_FALSE(fbo.Create(486, 0, 0x002, true));
  EXPECT_FALSE(fbo.Create(-1, 10, 0x002, true));
  EXPECT_EQ(fbo.GetFramebuffer(), name);
  EXPECT_TRUE(fbo.HasSize(raster));
}

TEST_F(FrameBufferObjectTest, BindsOnlyWhenTheBindingChangesAndGivesBackTheTargetBoundBefore) {
  CFrameBufferObject first, second;
  ASSERT_TRUE(first.Create(16, 16, 0, false));
  ASSERT_TRUE(second.Create(16, 16, 0, false));
  // The saved value checked next is 0 only if nothing is bound when Bind runs, so the binding is
  // given back first.
  first.Unbind();
  first.Bind();
  EXPECT_EQ(first.GetSavedBinding(), 0u);
  EXPECT_EQ(Bound(), GLint(first.GetFramebuffer()));
  first.Bind();
  EXPECT_EQ(first.GetSavedBinding(), first.GetFramebuffer());  // already bound: no second bind
  second.Bind();
  EXPECT_EQ(second.GetSavedBinding(), first.GetFramebuffer());
  // Nested bindings are undone in reverse order, since each object remembers only the one target
  // it found.
  second.Unbind();
  EXPECT_EQ(Bound(), GLint(first.GetFramebuffer()));  // back to the target bound before it
  // The repeated Bind left this object's own name as its saved binding. Unbind must still end at 0
  // and not bind the object to itself again.
  first.Unbind();
  EXPECT_EQ(Bound(), 0);
}

TEST_F(FrameBufferObjectTest, DrawsIntoItsTextureAndReadsBack) {
  CFrameBufferObject fbo;
  ASSERT_TRUE(fbo.Create(8, 8, 0x102, true));
  fbo.Bind();
  glViewport(0, 0, 8, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // With the default matrices, x from -1 to 0 covers the left half, columns 0 to 3 of 8. The rest
  // keeps the red of the clear.
  glColor4f(0, 0, 1, 1);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  fbo.Unbind();
  std::vector<uint8_t> pixels(8 * 8 * 4);
  // Reads through the texture and not the frame buffer, so the check shows that the drawing
  // arrived in the texture itself.
  fbo.BindTexture();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  fbo.DisableTexture();
  EXPECT_EQ((std::array<int, 4>{pixels[0], pixels[1], pixels[2], pixels[3]}), (std::array<int, 4>{0, 0, 255, 255}));
  // The last pixel of the first row: column 7 at four bytes each starts at byte 28, in the half
  // the quad did not cover.
  const size_t right = 7 * 4;
  EXPECT_EQ((std::array<int, 4>{pixels[right], pixels[right + 1], pixels[right + 2], pixels[right + 3]}),
            (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(FrameBufferObjectTest, InstancesShareTheRemovePremultProgram) {
  // The count is shared by the whole process, so this holds only if every object of the earlier
  // tests has been destroyed.
  EXPECT_EQ(CFrameBufferObject::LiveInstances(), 0);
  // Held by pointer so that the test can end its life before the scope does and look at the shared
  // program afterwards.
  auto first = std::make_unique<CFrameBufferObject>();
  CGLSLProgram* program = CFrameBufferObject::SharedProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetName(), "Remove Alpha Premult");
  ASSERT_TRUE(first->UseRemovePremult(true));
  EXPECT_NE(program->GetUniform("sourceTex"), nullptr);
  EXPECT_TRUE(first->UseRemovePremult(false));
  {
    CFrameBufferObject second;
    EXPECT_EQ(CFrameBufferObject::SharedProgram(), program);
    EXPECT_EQ(CFrameBufferObject::LiveInstances(), 2);
  }
  EXPECT_EQ(CFrameBufferObject::SharedProgram(), program);  // the first still uses it
  first.reset();
  // The program goes with the last instance. The pointer taken above must not be used after this
  // point.
  EXPECT_EQ(CFrameBufferObject::SharedProgram(), nullptr);
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST(FrameBufferVectors, DivideNormalizeAndProject) {
  float out[3];
  const float a[4] = {2, 4, 6, 2};
  HomogeneousDivide(a, out);
  EXPECT_EQ((std::array<float, 3>{out[0], out[1], out[2]}), (std::array<float, 3>{1, 2, 3}));
  // With w = 0 the components are copied undivided, which avoids dividing by zero.
  const float b[4] = {2, 4, 6, 0};
  HomogeneousDivide(b, out);
  EXPECT_EQ((std::array<float, 3>{out[0], out[1], out[2]}), (std::array<float, 3>{2, 4, 6}));
  const float c[4] = {2, 4, 6, 1};
  HomogeneousDivide(c, out);
  EXPECT_EQ(out[1], 4);

  // Length 5, so the components become 3/5 and 4/5. The zero vector below has no direction and is
  // left as it is.
  float v[3] = {3, 0, 4};
  NormalizeUnlessUnit(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float zero[3] = {0, 0, 0};
  NormalizeUnlessUnit(zero);
  EXPECT_EQ(zero[0], 0);

  // The dot product 4 x 2 = 8 over the squared length 4 gives 2, and 2 x (0, 2, 0) is (0, 4, 0).
  // The direction need not have unit length.
  ProjectOntoDirection(3, 4, 5, 0, 2, 0, out);
  EXPECT_EQ((std::array<float, 3>{out[0], out[1], out[2]}), (std::array<float, 3>{0, 4, 0}));
  ProjectOntoDirection(1, 0, 0, 1, 1, 0, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

}  // namespace

namespace {

// Counts how often the canvas context is asked for.
class CountingCanvasHost : public kesto::gl::ITexturePoolHost {
public:
  // Null means there is no canvas context to lend, so the frame buffer calls fail on either
  // thread. The counter tells whether the host was asked at all.
  CGLContext* CanvasContext() override {
    ++asked;
    return nullptr;
  }
  // Atomic because the player thread would raise it too if borrowing were wrongly allowed there.
  std::atomic<int> asked{0};
};

// A thread without a context of its own never borrows the canvas context once the user-interface thread
// is known: its frame buffer and vertex buffer work is skipped.
TEST(CanvasContextBorrowing, OnlyTheUserInterfaceThreadBorrows) {
  CountingCanvasHost host;
  kesto::gl::SetTexturePoolHost(&host);
  // Records the calling thread, so it has to run before the player thread starts and asks.
  kesto::gl::MarkUserInterfaceThread();
  std::thread player([&] {
    EXPECT_FALSE(kesto::gl::MayBorrowCanvasContext());
    CFrameBufferObject fbo;
    EXPECT_FALSE(fbo.CreateColorTexture(nullptr));
  });
  // Joined before the count is read, so that the 0 below covers everything the thread did.
  player.join();
  EXPECT_EQ(host.asked, 0);
  EXPECT_TRUE(kesto::gl::MayBorrowCanvasContext());
  {
    CFrameBufferObject fbo;
    EXPECT_FALSE(fbo.CreateColorTexture(nullptr));  // no context anywhere: the host was asked
  }
  EXPECT_GT(host.asked, 0);
  // Both settings are global and the host is a local object, so they are undone before it leaves
  // scope.
  kesto::gl::ForgetUserInterfaceThread();
  kesto::gl::SetTexturePoolHost(nullptr);
}

}  // namespace
