// Off-screen channel contexts over the WGL layer: drawing, sharing, lost-buffer recovery, antialias modes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContextTestSupport.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "render_device/GL.h"

namespace {

using kesto::testing::FakeContextView;

// Sets only width and height, so each other field of the raster keeps whatever VideoResolution
// gives it by default.
VideoResolution Raster(int width, int height) {
  VideoResolution raster;
  raster.width = width;
  raster.height = height;
  return raster;
}

// Each test starts with a 360 by 243 fake view that owns a 720 by 486 window context, and builds
// its own pbuffers on top. The view hands that window context to a pbuffer that has to allocate
// while nothing is current, so the tests depend on the link made in SetUp.
class PBufferContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The scripted prompt goes in before discovery and before any context exists, so that messages
    // raised from here on are recorded in it.
    kesto::SetPrompt(&prompt);
    ASSERT_TRUE(kesto::testing::DiscoverReal());
    view = std::make_unique<FakeContextView>(360, 243);
    window = std::make_unique<CWinGLContext>(Raster(720, 486), view.get(), nullptr);
    ASSERT_NE(window->GetContextHandle(), nullptr);
    // The link is made by hand because the window needs the view at construction, while the view
    // can only point back once the window exists.
    view->context = window.get();
  }
  void TearDown() override {
    // Contexts are released before the window goes, and the window goes before the view whose raw
    // pointer it was given. The prompt is unhooked last because it is a member of the fixture and
    // dies after TearDown.
    kesto::testing::ReleaseEverything();
    window.reset();
    view.reset();
    kesto::SetPrompt(nullptr);
  }

  // Reads from whichever context is current on this thread, so the caller has to make the right
  // one current first. The four bytes arrive as R, G, B, A and form a little-endian integer,
  // 0xAABBGGRR: opaque red reads as 0xFF0000FF and opaque blue as 0xFFFF0000.
  uint32_t ReadPixel(int x, int y) {
    uint32_t pixel = 0;
    GL(-1)->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
  }

  kesto::ScriptedPrompt prompt;
  std::unique_ptr<FakeContextView> view;
  std::unique_ptr<CWinGLContext> window;
};

TEST_F(PBufferContextTest, ChannelRasterDrawsAndReadsBack) {
  CPBufferContext pbuffer(Raster(720, 486), view.get(), true, 0);
  ASSERT_TRUE(pbuffer.IsValid(0));
  EXPECT_TRUE(pbuffer.HasSize(720, 486));
  EXPECT_FALSE(pbuffer.HasSize(SIZE{720, 480}));
  EXPECT_FALSE(pbuffer.IsBoardContext());
  EXPECT_FALSE(pbuffer.HasAlpha());

  ASSERT_TRUE(pbuffer.MakeCurrent(true));
  EXPECT_TRUE(pbuffer.IsCurrent());
  EXPECT_EQ(GL(-1), GL(4)) << "the thread renders off screen";
  ASSERT_TRUE(pbuffer.ClearToColor({1, 0, 0, 1}));
  // A green square in the top-right corner over the red clear.
  CGL* gl = GL(-1);
  // A clear obeys the scissor box, which is what confines the green to the corner. The test is
  // switched off again afterwards so that later clears cover the whole buffer.
  gl->Enable(GL_SCISSOR_TEST, nullptr);
  glScissor(700, 466, 20, 20);
  gl->ClearColor(0, 1, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  gl->Disable(GL_SCISSOR_TEST, nullptr);
  gl->Flush();
  // The box starts at (700, 466) and is 20 wide and high, so it covers x 700 to 719 and y 466 to
  // 485, counted from the bottom left. Pixel 719, 485 is its last one, and 699, 485 is the first
  // red one to its left.
  EXPECT_EQ(ReadPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(ReadPixel(719, 485), 0xFF00FF00u);
  EXPECT_EQ(ReadPixel(699, 485), 0xFF0000FFu);
  EXPECT_EQ(gl->GetError(), 0u);
  ASSERT_TRUE(pbuffer.MakeCurrent(false));
  EXPECT_FALSE(pbuffer.IsCurrent());
}

TEST_F(PBufferContextTest, TextureOfTheWindowContextIsVisibleInThePbuffer) {
  ASSERT_TRUE(window->MakeCurrent(true));
  GLuint texture = 0;
  // In memory order the texel is R 0x99, G 0x66, B 0x33, A 0xFF. Four different bytes make a
  // swapped channel show up in the comparison.
  const uint32_t texel = 0xFF336699u;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  // Work in one context must be complete before another context of the share group can rely on it,
  // hence the finish before switching.
  glFinish();

  // Allocated while the window context is current, so it shares with it.
  CPBufferContext pbuffer(Raster(64, 32), view.get(), true, 0);
  ASSERT_TRUE(pbuffer.MakeCurrent(true));
  EXPECT_TRUE(glIsTexture(texture));
  uint32_t read = 0;
  // Bindings belong to a context, not to the share group, so the texture has to be bound again
  // here before its image can be read.
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &read);
  EXPECT_EQ(read, texel);

  // A second window context shares with the first one through the sharing root.
  FakeContextView other(100, 100);
  CWinGLContext second(Raster(720, 486), &other, nullptr);
  ASSERT_NE(second.GetContextHandle(), nullptr);
  // The first window stays the root after a second one is made. The count of 2 covers the two
  // windows and leaves the pbuffer out.
  EXPECT_EQ(CWinGLContext::SharingRoot(), window->GetContextHandle());
  EXPECT_EQ(CWinGLContext::WindowContextCount(), 2);
  ASSERT_TRUE(second.MakeCurrent(true));
  EXPECT_TRUE(glIsTexture(texture));
  // The second context is let go before the end of the test destroys it, and its view is declared
  // earlier so that it outlives it.
  ASSERT_TRUE(second.MakeCurrent(false));
}

TEST_F(PBufferContextTest, AllocatesThroughTheOwnerViewWhenNothingIsCurrent) {
  // With nothing current there is no context to allocate from, which leaves the owner view as the
  // way to the window context.
  kesto::testing::ReleaseEverything();
  CPBufferContext pbuffer(Raster(32, 32), view.get(), true, 0);
  EXPECT_TRUE(pbuffer.IsValid(0));

  kesto::testing::ReleaseEverything();
  CPBufferContext orphan(Raster(32, 32), nullptr, true, 0);
  EXPECT_FALSE(orphan.IsValid(0));
  EXPECT_FALSE(orphan.MakeCurrent(true)) << "no owner view to recover through";
}

TEST_F(PBufferContextTest, LostPbufferIsAllocatedAgainWhenMadeCurrent) {
  CPBufferContext pbuffer(Raster(48, 40), view.get(), true, 0);
  ASSERT_TRUE(pbuffer.IsValid(0));
  // Only the buffer is dropped; the object keeps its raster and owner view, and MakeCurrent uses
  // them to allocate 48 by 40 again.
  pbuffer.FreePBuffer();
  EXPECT_FALSE(pbuffer.IsValid(0));
  ASSERT_TRUE(pbuffer.MakeCurrent(true));
  EXPECT_TRUE(pbuffer.IsValid(0));
  EXPECT_TRUE(pbuffer.HasSize(48, 40));
  pbuffer.ClearToColor({0, 0, 1, 1});
  EXPECT_EQ(ReadPixel(47, 39), 0xFFFF0000u);

  // Reinitialize replaces the pbuffer rather than leaking it.
  kesto::testing::ReleaseEverything();
  // The count is taken with the object already allocated, so an equal count afterwards means one
  // buffer went for the one that came.
  const int before = CPBufferContext::PBufferCount();
  ASSERT_TRUE(window->MakeCurrent(true));
  EXPECT_EQ(pbuffer.Reinitialize(), 1);
  EXPECT_EQ(CPBufferContext::PBufferCount(), before);
  EXPECT_TRUE(pbuffer.HasSize(48, 40));
}

TEST_F(PBufferContextTest, PbufferImageIsSampledAsARectangleTexture) {
  CPBufferContext pbuffer(Raster(8, 4), view.get(), true, 0);
  ASSERT_TRUE(pbuffer.MakeCurrent(true));
  pbuffer.ClearToColor({0, 1, 1, 1});
  glFinish();

  // The window context does the sampling, so it has to be current before the pbuffer's image is
  // attached to a texture in it.
  ASSERT_TRUE(window->MakeCurrent(true));
  // The rectangle texture is bound and enabled first and the image attached to it second; the
  // calls at the end undo this in reverse order.
  pbuffer.BindRectangleTexture(true);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE));
  ASSERT_TRUE(pbuffer.BindTexImage(true));
  std::vector<uint32_t> texels(8 * 4);
  glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // Cyan is the bytes 00 FF FF FF, which read as 0xFFFFFF00. Checking the first and last texel
  // covers both ends of the 8 by 4 image.
  EXPECT_EQ(texels.front(), 0xFFFFFF00u);
  EXPECT_EQ(texels.back(), 0xFFFFFF00u);
  EXPECT_TRUE(pbuffer.BindTexImage(false));
  pbuffer.BindRectangleTexture(false);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
}

TEST_F(PBufferContextTest, LockFlagGuardsReentry) {
  CPBufferContext pbuffer(Raster(16, 16), view.get(), true, 0);
  // Unlocking something not locked reports false. The lock doesn't nest: a second lock is refused,
  // and one unlock is enough to release the first.
  EXPECT_FALSE(pbuffer.UnlockContext());
  EXPECT_TRUE(pbuffer.LockContext());
  EXPECT_FALSE(pbuffer.LockContext());
  EXPECT_TRUE(pbuffer.UnlockContext());
}

// The mode is rewritten from what the driver grants.
TEST_F(PBufferContextTest, AntialiasModeFollowsTheGrantedSamples) {
  for (int mode : {0, 1, 2, 3, 4, 5}) {
    ASSERT_TRUE(window->MakeCurrent(true));
    CPBufferContext pbuffer(Raster(16, 16), view.get(), true, mode);
    ASSERT_TRUE(pbuffer.IsValid(0)) << "mode " << mode;
    const int format = pbuffer.PixelFormat();
    int samples = 0;
    const int query[] = {kesto::WGL_SAMPLES_ARB};
    // The granted sample count is asked of the driver itself, because the result depends on the
    // machine the test runs on.
    kesto::wglGetPixelFormatAttribivARB(pbuffer.GetDeviceHandle(), format, 0, 1, query, &samples);
    // Modes 2 and 4 carry the nicest choice, and it survives the rewriting while the sample level
    // follows the grant. Mode 2 granted 8 samples becomes 4, and mode 1 granted 4 becomes 3.
    const bool nicest = mode == 2 || mode == 4;
    int expected = 0;
    if (samples == 2) expected = nicest ? 2 : 1;
    if (samples == 4 || samples == 8 || samples == 16) expected = nicest ? 4 : 3;
    EXPECT_EQ(pbuffer.AntialiasMode(), expected) << "mode " << mode << " samples " << samples;
    EXPECT_EQ(pbuffer.IsMultisample(), mode != 0 && samples > 0) << "mode " << mode;
  }
}

// A driver that grants what the test says: every format answers with the scripted samples and
// acceleration, and pbuffers report a scripted width.
struct GrantedFormat {
  int samples = 8;
  int acceleration = kesto::WGL_FULL_ACCELERATION_ARB;
  int widthDelta = 0;
  DWORD createError = 0;  // non-zero: creation fails with this code
};
// A global, because the driver entry points are plain function pointers with no argument through
// which a test object could be passed.
GrantedFormat g_granted;

// The real driver answers first and only the scripted attributes are overwritten, so a failed
// query still fails and the other values stay real.
BOOL ScriptedAttributes(kesto::HDC dc, int format, int layer, UINT count, const int* attributes, int* values) {
  if (!kesto::wglGetPixelFormatAttribivARB(dc, format, layer, count, attributes, values)) return 0;
  for (UINT i = 0; i < count; ++i) {
    if (attributes[i] == kesto::WGL_SAMPLES_ARB) values[i] = g_granted.samples;
    if (attributes[i] == kesto::WGL_SAMPLE_BUFFERS_ARB) values[i] = g_granted.samples > 0 ? 1 : 0;
    if (attributes[i] == kesto::WGL_ACCELERATION_ARB) values[i] = g_granted.acceleration;
  }
  return 1;
}

// The pbuffer itself has the size asked for; only the reported width is shifted, so 32 with a
// delta of -1 reads as 31.
BOOL ScriptedQuery(kesto::HPBUFFERARB pbuffer, int attribute, int* value) {
  if (!kesto::wglQueryPbufferARB(pbuffer, attribute, value)) return 0;
  if (attribute == kesto::WGL_PBUFFER_WIDTH_ARB) *value += g_granted.widthDelta;
  return 1;
}

kesto::HPBUFFERARB ScriptedCreate(kesto::HDC dc, int format, int width, int height, const int* attributes) {
  if (g_granted.createError) {
    // The error code is set before returning null, since the caller learns the cause from the last
    // error and not from the return value.
    kesto::SetLastError(g_granted.createError);
    return nullptr;
  }
  return kesto::wglCreatePbufferARB(dc, format, width, height, attributes);
}

// Three names lead to the scripted functions, and any other goes on to the real lookup.
kesto::PROC ScriptedProc(const char* name) {
  if (std::string(name) == "wglCreatePbufferARB") return reinterpret_cast<kesto::PROC>(&ScriptedCreate);
  if (std::string(name) == "wglGetPixelFormatAttribivARB") return reinterpret_cast<kesto::PROC>(&ScriptedAttributes);
  if (std::string(name) == "wglQueryPbufferARB") return reinterpret_cast<kesto::PROC>(&ScriptedQuery);
  return kesto::wglGetProcAddress(name);
}

class ScriptedDriverTest : public PBufferContextTest {
protected:
  void SetUp() override {
    PBufferContextTest::SetUp();
    kesto::testing::ReleaseEverything();
    // Discovery again, with the scripted lookups in place.
    SetGLExtensionSource({&ScriptedProc, nullptr});
    ASSERT_TRUE(RunGLDiscovery());
    // The global outlives a test, so values left by an earlier one are cleared before the body
    // runs.
    g_granted = {};
    ASSERT_TRUE(window->MakeCurrent(true));
  }
};

TEST_F(ScriptedDriverTest, ModeIsRewrittenFromTheGrantedSamples) {
  struct Case {
    int mode, granted, expected;
  };
  // Six samples match no known level, so mode 3 is rewritten to 0, yet the buffer still counts as
  // multisampled because samples were granted.
  const Case cases[] = {{5, 8, 3}, {4, 8, 4}, {1, 2, 1}, {2, 2, 2}, {3, 16, 3}, {3, 6, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    g_granted.samples = c.granted;
    ASSERT_TRUE(window->MakeCurrent(true));
    CPBufferContext pbuffer(Raster(16, 16), view.get(), true, c.mode);
    EXPECT_TRUE(pbuffer.IsValid(0)) << c.mode;
    EXPECT_EQ(pbuffer.AntialiasMode(), c.expected) << "mode " << c.mode << " granted " << c.granted;
    EXPECT_EQ(pbuffer.IsMultisample(), c.granted > 0) << c.mode;
  }
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(ScriptedDriverTest, UnacceleratedFormatsFallBackWithAWarning) {
  g_granted.acceleration = kesto::WGL_NO_ACCELERATION_ARB;
  CPBufferContext pbuffer(Raster(16, 16), view.get(), true, 3);
  EXPECT_TRUE(pbuffer.IsValid(0));
  EXPECT_FALSE(pbuffer.IsMultisample());
  EXPECT_EQ(pbuffer.AntialiasMode(), 0);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  // A search limited to position 0 returns 0 only when the text starts with the phrase, so
  // whatever follows it is free to change.
  EXPECT_EQ(asked[0].text.rfind("NonDisplay Buffer could not find a HW Accelerated PFD.", 0), 0u);
}

TEST_F(ScriptedDriverTest, PbufferOfTheWrongSizeCountsAsFailed) {
  g_granted.widthDelta = -1;
  CPBufferContext pbuffer(Raster(32, 32), view.get(), true, 0);
  EXPECT_FALSE(pbuffer.HasSize(32, 32));
  EXPECT_FALSE(pbuffer.IsValid(0));
  EXPECT_EQ(pbuffer.GetContextHandle(), nullptr);
  EXPECT_FALSE(pbuffer.MakeCurrent(true)) << "allocating again gives the same wrong size";
}

TEST_F(ScriptedDriverTest, CreationFailureNamesTheCause) {
  struct Case {
    DWORD error;
    const char* text;
  };
  // The last case uses a code with no text of its own and so gets the general message.
  const Case cases[] = {
      {kesto::ERROR_INVALID_PIXEL_FORMAT, "PBUFFER ERROR:  ERROR_INVALID_PIXEL_FORMAT\n"},
      {kesto::ERROR_NO_SYSTEM_RESOURCES, "PBUFFER ERROR:  ERROR_NO_SYSTEM_RESOURCES\n"},
      {kesto::ERROR_INVALID_DATA, "PBUFFER ERROR:  ERROR_INVALID_DATA\n"},
      {5, "PBUFFER ERROR:  CANNOT CREATE PBUFFER\n"},
  };
  for (const Case& c : cases) {
    g_granted.createError = c.error;
    ASSERT_TRUE(window->MakeCurrent(true));
    CPBufferContext pbuffer(Raster(16, 16), view.get(), true, 0);
    EXPECT_FALSE(pbuffer.IsValid(0));
    const auto asked = prompt.Asked();
    ASSERT_FALSE(asked.empty());
    // The prompt collects messages over the whole loop, so the newest entry is the one for this
    // case. The mask 0xF0 keeps just the icon bits of the message box type.
    EXPECT_EQ(asked.back().text, c.text);
    EXPECT_EQ(asked.back().type & 0xF0u, unsigned(kesto::MB_ICONERROR));
  }
}

}  // namespace
