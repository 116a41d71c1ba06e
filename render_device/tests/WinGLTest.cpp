// The window, pbuffer and DVI devices over the WGL layer's off-screen (surfaceless) display.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "platform/GlyphOutline.h"
#include "platform/Wgl.h"
#include "render_device/FontLists.h"
#include "render_device/GLCmdList.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/WinGL.h"

namespace {

using kesto::testing::LogCapture;
namespace wgl = kesto;

// Width and height of the test pbuffers in pixels. Frame, Lit and the glyph probes all compute
// with it.
constexpr int kSize = 64;

CWinGL* Window() { return static_cast<CWinGL*>(kesto::render::InstalledDevices().window); }
CWinGL* PBuffer() { return static_cast<CWinGL*>(kesto::render::InstalledDevices().pbuffer); }
CWinGL* Dvi() { return static_cast<CWinGL*>(kesto::render::InstalledDevices().dvi); }

// Each test gets pbuffers of one off-screen format with alpha and gives back whatever it made.
class WinGLTest : public ::testing::Test {
protected:
  // The small memory device context is the one against which formats are chosen and pbuffers
  // created. The assertions are fatal, so a test body does not run without a usable format.
  void SetUp() override {
    ASSERT_NE(Window(), nullptr);
    // The devices install the WGL layer as the resolver of "wgl" names when they are built; other
    // tests of this program replace it with fakes, so put the real one back.
    CGLExtensionMap::SetWglResolver(
        [](const char* name) { return reinterpret_cast<void*>(wgl::wglGetProcAddress(name)); });
    reference = wgl::CreateMemoryDC(16, 16);
    ASSERT_NE(reference, nullptr);
    format = Choose(8);
    ASSERT_GT(format, 0);
    ASSERT_TRUE(wgl::SetPixelFormat(reference, format, nullptr));
  }
  // Contexts go before the drawables they were used with, and the current one is released first.
  // Each context is deleted through the device that made it, because that device holds its record.
  void TearDown() override {
    wgl::wglMakeCurrent(nullptr, nullptr);
    kesto::render::ForgetThreadContext();
    for (auto [device, context] : contexts) device->DeleteContext(context);
    for (wgl::HPBUFFERARB pbuffer : pbuffers) wgl::wglDestroyPbufferARB(pbuffer);
    for (wgl::HDC dc : memoryDcs) wgl::ReleaseDC(dc);
    wgl::ReleaseDC(reference);
  }

  // Returns 0 when no format fits, which callers treat as none. The attribute list is name and
  // value pairs ended by 0. WGL takes the bit counts as minimums, so asking for 0 alpha bits can
  // also return formats with 8, and the descriptors have to be checked for an exact match.
  int Choose(int alphaBits) {
    const int attributes[] = {wgl::WGL_DRAW_TO_PBUFFER_ARB, 1, wgl::WGL_COLOR_BITS_ARB, 24,
                              wgl::WGL_ALPHA_BITS_ARB, alphaBits, 0};
    std::vector<int> found(64);
    UINT count = 0;
    if (!wgl::wglChoosePixelFormatARB(reference, attributes, nullptr, UINT(found.size()), found.data(), &count))
      return 0;
    // The first format that has exactly the alpha asked for.
    for (UINT i = 0; i < count; ++i) {
      wgl::PIXELFORMATDESCRIPTOR pfd;
      wgl::DescribePixelFormat(reference, found[i], sizeof pfd, &pfd);
      if (pfd.cAlphaBits == alphaBits && pfd.cColorBits == 24) return found[i];
    }
    return 0;
  }
  // A pixelFormat of 0 stands for the fixture's own format with alpha. The pbuffer is noted for
  // TearDown, so callers only handle its device context, which is nullptr if creation failed.
  wgl::HDC Pbuffer(int pixelFormat = 0) {
    wgl::HPBUFFERARB pbuffer = wgl::wglCreatePbufferARB(reference, pixelFormat ? pixelFormat : format, kSize, kSize, nullptr);
    if (!pbuffer) return nullptr;
    pbuffers.push_back(pbuffer);
    return wgl::wglGetPbufferDCARB(pbuffer);
  }
  // Only a context that was really made is noted, together with its device, so that TearDown can
  // delete it through the right one.
  void* Context(CWinGL* device, wgl::HDC dc) {
    void* context = device->CreateContext(1, &dc);
    if (context) contexts.push_back({device, context});
    return context;
  }
  // A test that deletes a context itself calls this first, or TearDown would delete the same
  // handle again.
  void Forget(void* context) {
    contexts.erase(std::remove_if(contexts.begin(), contexts.end(), [&](auto& e) { return e.second == context; }),
                   contexts.end());
  }
  // Sets both matrices to identity and clears to black with zero alpha. It leaves the modelview
  // matrix selected, so a caller that wants its own projection has to switch the mode first.
  void Viewport(CGL* gl) {
    gl->Viewport(0, 0, kSize, kSize);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    gl->ClearColor(0, 0, 0, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT);
  }
  // Returns RGBA bytes with the bottom row first. A row is 64 * 4 = 256 bytes, a multiple of four,
  // so the default pack alignment adds no padding and Lit can index without a stride.
  static std::vector<unsigned char> Frame(CGL* gl) {
    std::vector<unsigned char> pixels(size_t(kSize) * kSize * 4);
    gl->Finish();
    gl->ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Looks only at the red byte, which is enough because the tests draw red or white on black.
  // Pixel (8, 8) is at byte (8 * 64 + 8) * 4 = 2080, with y counted from the bottom.
  static bool Lit(const std::vector<unsigned char>& frame, int x, int y) {
    return frame[(size_t(y) * kSize + size_t(x)) * 4] > 128;
  }

  wgl::HDC reference = nullptr;
  int format = 0;
  std::vector<std::pair<CWinGL*, void*>> contexts;
  std::vector<wgl::HPBUFFERARB> pbuffers;
  std::vector<wgl::HDC> memoryDcs;
};

TEST_F(WinGLTest, PbufferContextsOfOneShareGroupSeeEachOthersTextures) {
  CWinGL* gl = PBuffer();
  void* none = nullptr;
  EXPECT_EQ(gl->CreateContext(0, &none), nullptr);
  EXPECT_EQ(gl->CreateContext(1, nullptr), nullptr);
  wgl::HDC dcA = Pbuffer(), dcB = Pbuffer();
  void* a = Context(gl, dcA);
  void* b = Context(gl, dcB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Sharing is set up before either context owns any object, since WGL can refuse to join a
  // context that already has some.
  EXPECT_TRUE(gl->ShareLists(a, b));

  // Each context makes a texture; the other one reads it back.
  const GLuint colours[2] = {0xFF0000FFu, 0xFF00FF00u};  // ABGR in memory: red, green
  GLuint names[2] = {};
  void* makers[2] = {a, b};
  wgl::HDC dcs[2] = {dcA, dcB};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(gl->MakeCurrent(makers[i], dcs[i]));
    gl->GenTextures(1, &names[i]);
    gl->BindTexture(GL_TEXTURE_2D, names[i]);
    const std::vector<GLuint> texels(4, colours[i]);
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The upload has to be complete before the other context reads the shared texture.
    gl->Finish();
  }
  for (int i = 0; i < 2; ++i) {
    // The index 1 - i picks the context that did not make texture i, so a hit proves that the
    // names are shared.
    ASSERT_TRUE(gl->MakeCurrent(makers[1 - i], dcs[1 - i]));
    EXPECT_TRUE(gl->IsTexture(names[i]) == GL_TRUE) << "texture " << i;
    gl->BindTexture(GL_TEXTURE_2D, names[i]);
    std::vector<GLuint> read(4, 0);
    gl->GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read[3], colours[i]) << "texture " << i;
  }
}

TEST_F(WinGLTest, ThreadTypeFollowsMakeCurrentOnItsOwnThreadOnly) {
  wgl::HDC dc = Pbuffer(), other = Pbuffer();
  void* context = Context(PBuffer(), dc);
  ASSERT_NE(context, nullptr);
  // The two promises keep the worker's context current while the bystander thread looks at its own
  // record. Without them the worker could have released it again before the bystander asked.
  std::promise<void> made, checked;
  std::thread worker([&] {
    EXPECT_EQ(GL(-1), Window());
    LogCapture log(*PBuffer());
    EXPECT_TRUE(PBuffer()->MakeCurrent(context, dc));
    EXPECT_NE(log.Take().find("MakeCurrent ("), std::string::npos);
    EXPECT_EQ(GL(-1), PBuffer());
    made.set_value();
    checked.get_future().wait();

    // Already current on this drawable: no log line, no WGL call, the type stays.
    LogCapture windowLog(*Window());
    // The window device is asked, yet the recorded type stays pbuffer, because the short cut
    // returns before anything is recorded.
    EXPECT_TRUE(Window()->MakeCurrent(context, dc));
    EXPECT_EQ(windowLog.Take(), "");
    EXPECT_EQ(GL(-1), PBuffer());
    // The same context on another drawable is a real switch.
    EXPECT_TRUE(PBuffer()->MakeCurrent(context, other));
    EXPECT_NE(log.Take().find("MakeCurrent ("), std::string::npos);
    EXPECT_EQ(wgl::wglGetCurrentDC(), other);
    // The DVI device has no short cut and records its own type.
    LogCapture dviLog(*Dvi());
    EXPECT_TRUE(Dvi()->MakeCurrent(context, other));
    EXPECT_NE(dviLog.Take().find("MakeCurrent ("), std::string::npos);
    EXPECT_EQ(GL(-1), Dvi());
    // Releasing with nothing current asks WGL nothing.
    EXPECT_TRUE(Window()->MakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wgl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(GL(-1), Window());
    EXPECT_TRUE(Window()->MakeCurrent(nullptr, nullptr));
    // The log names the thread by its kernel id in hex. The lambda runs on the worker, so it
    // yields the same id as the logged call.
    EXPECT_EQ(windowLog.Take(), "MakeCurrent (0, 0) Thread: " + [] {
      char id[32];
      std::snprintf(id, sizeof id, "%lx", long(gettid()));
      return std::string(id);
    }() + "\n") << "one real release, then the short cut";
  });
  made.get_future().wait();
  std::thread bystander([&] { EXPECT_EQ(GL(-1), Window()); });
  bystander.join();
  checked.set_value();
  worker.join();
}

TEST_F(WinGLTest, FailedMakeCurrentLeavesTheTypeUnchanged) {
  wgl::HDC dc = Pbuffer(), busyDc = Pbuffer();
  void* context = Context(PBuffer(), dc);
  void* busy = Context(PBuffer(), busyDc);
  void* gone = Context(PBuffer(), Pbuffer());
  ASSERT_TRUE(context && busy && gone);
  // The test deletes this context itself, so it is taken off the fixture's list before that.
  Forget(gone);
  ASSERT_TRUE(PBuffer()->DeleteContext(gone));
  wgl::HDC formatless = wgl::CreateMemoryDC(8, 8);
  memoryDcs.push_back(formatless);
  ASSERT_TRUE(wgl::wglMakeCurrent(busyDc, wgl::HGLRC(busy)));  // current here, so busy for the worker

  // None of the devices here is the pbuffer device, so a type recorded by a failed call would
  // change what GL(-1) answers.
  struct Case {
    const char* what;
    CWinGL* device;
    void* context;
    wgl::HDC dc;
  } cases[] = {
      {"a deleted context", Window(), gone, dc},
      {"a context current on another thread", Dvi(), busy, busyDc},
      {"a device context without a pixel format", Window(), context, formatless},
  };
  std::thread worker([&] {
    for (const Case& c : cases) {
      // Every round starts from a working pbuffer context, so each failure is judged against the
      // same recorded type.
      ASSERT_TRUE(PBuffer()->MakeCurrent(context, dc)) << c.what;
      EXPECT_FALSE(c.device->MakeCurrent(c.context, c.dc)) << c.what;
      EXPECT_EQ(GL(-1), PBuffer()) << c.what;
    }
    // WGL refuses to delete a context that is current on another thread, so the worker lets go of
    // it before TearDown runs on the main thread.
    wgl::wglMakeCurrent(nullptr, nullptr);
  });
  worker.join();

  // A deletion WGL refuses (the context is current on another thread) still frees the record.
  ASSERT_NE(PBuffer()->ContextData(), nullptr);  // the record of `busy`, current here
  // The count is compared with its earlier value because the other context still has a record too.
  // The refused context stays on the fixture's list, as WGL has not destroyed it and TearDown
  // still has to.
  const size_t records = PBuffer()->ContextMap().size();
  std::thread deleter([&] { EXPECT_FALSE(PBuffer()->DeleteContext(busy)); });
  deleter.join();
  EXPECT_EQ(PBuffer()->ContextMap().size(), records - 1);
}

TEST_F(WinGLTest, PixelFormatQueries) {
  const int opaque = Choose(0);
  wgl::HDC withAlpha = Pbuffer();
  // A result of 0 from Choose must not reach Pbuffer, where it would select the fixture's format
  // with alpha.
  wgl::HDC withoutAlpha = opaque ? Pbuffer(opaque) : nullptr;
  wgl::HDC formatless = wgl::CreateMemoryDC(8, 8);
  memoryDcs.push_back(formatless);
  // BitCount adds colour and alpha bits, so 24 + 8 gives 32, and it is 0 without a device context
  // or format. The devices differ only on a null device context, where the pbuffer device reports
  // alpha and the others do not.
  struct Case {
    const char* what;
    wgl::HDC dc;
    int bits;
    bool windowAlpha, pbufferAlpha;
  } cases[] = {
      {"no device context", nullptr, 0, false, true},
      {"24 colour and 8 alpha bits", withAlpha, 32, true, true},
      {"24 colour bits, no alpha", withoutAlpha, 24, false, false},
      {"no pixel format set", formatless, 0, false, false},
  };
  for (const Case& c : cases) {
    // Skips the opaque case if its surface is missing. The first case also has a null device
    // context but expects 0 bits, so it still runs.
    if (c.dc == nullptr && c.bits != 0) continue;  // the display has no such format
    EXPECT_EQ(Window()->BitCount(c.dc), c.bits) << c.what;
    EXPECT_EQ(Dvi()->BitCount(c.dc), c.bits) << c.what;
    EXPECT_EQ(Window()->AlphaSupported(c.dc), c.windowAlpha) << c.what;
    EXPECT_EQ(Dvi()->AlphaSupported(c.dc), c.windowAlpha) << c.what;
    EXPECT_EQ(PBuffer()->AlphaSupported(c.dc), c.pbufferAlpha) << c.what;
  }
  // The queries write no log line.
  LogCapture log(*Window());
  Window()->BitCount(withAlpha);
  Window()->AlphaSupported(withAlpha);
  EXPECT_EQ(log.Take(), "");
}

// A window device whose contexts list no extension at all.
class CBareGL : public CWinGL {
public:
  // Sends the extension calls down their fallback path although the current context may well
  // support them.
  bool HasExtension(const char*) override { return false; }
};

TEST_F(WinGLTest, ExtensionCallsReachTheDriverOrFallBackQuietly) {
  wgl::HDC dc = Pbuffer();
  void* context = Context(Window(), dc);
  ASSERT_TRUE(Window()->MakeCurrent(context, dc));
  // WGL names are answered by the WGL layer, through the device's extension cache.
  EXPECT_TRUE(Window()->HasExtension("WGL_ARB_pbuffer"));
  // Comparing addresses shows that the WGL layer's own function came back and not a wrapper.
  EXPECT_EQ(Window()->GetFunction("wglCreatePbufferARB"), reinterpret_cast<void*>(&wgl::wglCreatePbufferARB));
  EXPECT_EQ(Window()->GetFunction("wglNoSuchCall"), nullptr);
  CBareGL bare;
  struct Case {
    const char* what;
    CWinGL* device;
    bool extended;
  } cases[] = {{"with the extensions", Window(), true}, {"without them", &bare, false}};
  // Both devices draw into the same current context, so blend state carries over. The first round
  // leaves GL_ONE and GL_ZERO for alpha, and the second sees GL_SRC_ALPHA only if the fallback
  // really sets the plain blend function.
  for (const Case& c : cases) {
    CWinGL* gl = c.device;
    LogCapture log(*gl);
    gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    GLint srcAlpha = 0, dstAlpha = 0;
    glGetIntegerv(0x80CB /* GL_BLEND_SRC_ALPHA */, &srcAlpha);
    glGetIntegerv(0x80CA /* GL_BLEND_DST_ALPHA */, &dstAlpha);
    EXPECT_EQ(srcAlpha, c.extended ? GL_ONE : GL_SRC_ALPHA) << c.what;
    EXPECT_EQ(dstAlpha, c.extended ? GL_ZERO : GL_ONE_MINUS_SRC_ALPHA) << c.what;
    const std::string lines = log.Take();
    // The arguments are logged in hex, so GL_SRC_ALPHA shows as 302. The line is the same whether
    // or not the extension is used.
    EXPECT_NE(lines.find("BlendFunc (302, 303, 1, 0)\n"), std::string::npos) << c.what << lines;

    // A recognisable start value tells an untouched array from one that was filled in.
    GLuint buffer = 12345;
    gl->GenBuffers(1, &buffer);
    if (!c.extended) {
      EXPECT_EQ(buffer, 12345u) << "the caller's array stays untouched";
      EXPECT_EQ(gl->MapBuffer(0x8892, 0x88B9), nullptr);
      EXPECT_TRUE(gl->UnmapBuffer(0x8892) == GL_FALSE);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      continue;
    }
    ASSERT_NE(buffer, 12345u);
    constexpr GLenum kArray = 0x8892, kWriteOnly = 0x88B9, kStatic = 0x88E4;
    gl->BindBuffer(kArray, buffer);
    // 16 bytes hold the four floats written below. Mapping and unmapping act on whichever buffer
    // is bound, so the binding stays until the unmap is done.
    gl->BufferData(kArray, 16, nullptr, kStatic);
    auto* mapped = static_cast<float*>(gl->MapBuffer(kArray, kWriteOnly));
    ASSERT_NE(mapped, nullptr);
    for (int i = 0; i < 4; ++i) mapped[i] = float(i);
    EXPECT_TRUE(gl->UnmapBuffer(kArray) == GL_TRUE);
    gl->BindBuffer(kArray, 0);
    gl->DeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(WinGLTest, VertexArraysOriginAndMultipass) {
  wgl::HDC dc = Pbuffer();
  CWinGL* gl = PBuffer();
  void* context = Context(gl, dc);
  ASSERT_TRUE(gl->MakeCurrent(context, dc));
  Viewport(gl);

  // A red triangle through the array calls covers the lower-left half.
  const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1};
  gl->Color4f(1, 0, 0, 1);
  gl->EnableClientState(GL_VERTEX_ARRAY);
  gl->VertexPointer(2, GL_FLOAT, 0, vertices);
  gl->DrawArrays(GL_TRIANGLES, 0, 3);
  gl->DisableClientState(GL_VERTEX_ARRAY);
  // The slanted edge runs where x + y = 0 in clip space. Pixel (8, 8) lies near (-0.73, -0.73),
  // inside the triangle, and (56, 56) near (0.77, 0.77), outside it.
  const auto frame = Frame(gl);
  EXPECT_TRUE(Lit(frame, 8, 8));
  EXPECT_FALSE(Lit(frame, 56, 56));

  float x = 0, y = 0, z = 0;
  // Viewport left the modelview matrix at identity, so its translation is exactly (1, 2, -3). The
  // rotation that follows does not change that column, and Origin skips each null pointer.
  gl->Translatef(1, 2, -3);
  gl->Rotatef(90, 0, 0, 1);
  gl->Origin(&x, &y, nullptr);
  gl->Origin(nullptr, nullptr, &z);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 2);
  EXPECT_FLOAT_EQ(z, -3);

  gl->Multipass(false);
  EXPECT_EQ(gl->CommandList(), nullptr) << "switching off with none attached only detaches";
  gl->Multipass(true);
  CGLCmdList* list = gl->CommandList();
  ASSERT_NE(list, nullptr);
  gl->Multipass(true);
  EXPECT_EQ(gl->CommandList(), list) << "one list per context";
  gl->Begin(GL_POINTS);
  gl->Vertexf(0, 0, 0, 1);
  // Checked before End, so that only the two calls made so far are counted.
  EXPECT_EQ(list->Count(), 2) << "Begin and Vertexf are recorded";
  gl->End();
  gl->Multipass(false);
  EXPECT_EQ(gl->CommandList(), nullptr);
  gl->Multipass(true);
  ASSERT_NE(gl->CommandList(), nullptr);

  // After deletion the record goes, and a context made later starts without a list.
  Forget(context);
  EXPECT_TRUE(gl->DeleteContext(context));
  // The installed device outlives each test, so an empty map also depends on earlier tests having
  // deleted their contexts.
  EXPECT_EQ(gl->ContextMap().size(), 0u);
  void* next = Context(gl, dc);
  ASSERT_TRUE(gl->MakeCurrent(next, dc));
  EXPECT_EQ(gl->CommandList(), nullptr);
}

// A font context with Liberation Sans (what Arial resolves to) at the given pixel height.
class FontDc {
public:
  explicit FontDc(int pixels) {
    LOGFONTA logFont;
    // A negative height asks for the size of the em square, where a positive one would mean the
    // whole character cell.
    logFont.lfHeight = -pixels;
    std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "Arial");
    font = wgl::CreateFontIndirectA(&logFont);
    dc = wgl::CreateCompatibleDC(nullptr);
    if (font && dc) wgl::SelectObject(dc, font);
  }
  // The device context goes first, because the font is still selected into it.
  ~FontDc() {
    if (dc) wgl::DeleteDC(dc);
    if (font) wgl::DeleteObject(font);
  }
  wgl::HDC dc = nullptr;
  wgl::HFONT font = nullptr;
};

TEST_F(WinGLTest, FontOutlineListsDrawGlyphShapes) {
  FontDc font(48);
  ASSERT_TRUE(font.font && font.dc) << "no face for Arial";
  wgl::HDC dc = Pbuffer();
  CWinGL* gl = Window();
  void* context = Context(gl, dc);
  ASSERT_TRUE(gl->MakeCurrent(context, dc));

  EXPECT_FALSE(gl->UseFontOutlines(reference, 'O', 1, 1, 0, 0, WGL_FONT_POLYGONS, nullptr))
      << "a drawing surface carries no font";
  EXPECT_FALSE(gl->UseFontOutlines(font.dc, 'O', 1, 1, 0, 0, 7, nullptr)) << "unknown format";

  // 'L' and 'O' in em units, drawn so that the em square fills the frame.
  const GLuint base = gl->GenLists(2);
  GLYPHMETRICSFLOAT metrics[2] = {};
  // L is extruded by 0.2 and O is flat, so both kinds of outline are built. Each call makes one
  // list for one character.
  ASSERT_TRUE(gl->UseFontOutlines(font.dc, 'L', 1, base, 0, 0.2f, WGL_FONT_POLYGONS, &metrics[0]));
  ASSERT_TRUE(gl->UseFontOutlines(font.dc, 'O', 1, base + 1, 0, 0, WGL_FONT_POLYGONS, &metrics[1]));
  for (int i = 0; i < 2; ++i) {
    const GLYPHMETRICSFLOAT& m = metrics[i];
    EXPECT_GT(m.gmfCellIncX, 0.3f);
    EXPECT_LT(m.gmfCellIncX, 1.0f);
    EXPECT_GT(m.gmfBlackBoxY, 0.5f);
    EXPECT_LT(m.gmfBlackBoxY, 1.0f);
  }
  // Em-square fractions to frame pixels, with the baseline at 1/8 of the frame.
  auto px = [](double ex) { return int(ex * kSize); };
  // The baseline, ey = 0, falls on pixel row 0.125 * 64 = 8. This matches the Ortho range of
  // -0.125 to 0.875 used for drawing.
  auto py = [](double ey) { return int((ey + 0.125) * kSize); };
  struct Probe {
    double x, y;  // fractions of the glyph's black box, from its lower left
    bool lit;
  };
  // The L probes hit the stem and the foot and miss the open area at the upper right. For the O,
  // the centre must stay empty, which fails if the inner contour is filled, and the corner lies
  // outside the curve.
  struct Case {
    const char* glyph;
    GLuint list;
    std::vector<Probe> probes;
  } cases[] = {
      {"L", base, {{0.1, 0.5, true}, {0.1, 0.9, true}, {0.8, 0.03, true}, {0.8, 0.8, false}, {0.5, 0.5, false}}},
      {"O", base + 1, {{0.5, 0.5, false}, {0.04, 0.5, true}, {0.96, 0.5, true}, {0.5, 0.02, true}, {0.03, 0.03, false}}},
  };
  for (const Case& c : cases) {
    Viewport(gl);
    gl->MatrixMode(GL_PROJECTION);
    // Ortho multiplies the current matrix, so it relies on the identity set by Viewport. The depth
    // range of -1 to 1 leaves room for the extruded L.
    gl->Ortho(0, 1, -0.125, 0.875, -1, 1);
    gl->MatrixMode(GL_MODELVIEW);
    gl->Color4f(1, 1, 1, 1);
    gl->CallList(c.list);
    const auto frame = Frame(gl);
    const GLYPHMETRICSFLOAT& m = metrics[c.list - base];
    // The glyph origin is the upper left corner of the black box, so the height is taken off to
    // get the bottom.
    const double left = m.gmfptGlyphOrigin.x, bottom = m.gmfptGlyphOrigin.y - m.gmfBlackBoxY;
    for (const Probe& p : c.probes) {
      const double ex = left + p.x * m.gmfBlackBoxX, ey = bottom + p.y * m.gmfBlackBoxY;
      EXPECT_EQ(Lit(frame, px(ex), py(ey)), p.lit) << c.glyph << " at " << p.x << ", " << p.y;
    }
  }
  // Each list moves on by the glyph's advance.
  GLdouble modelview[16];
  // Drops the advances left by the drawing loop, so that only the O's own advance is measured.
  // Element 12 of the column-major matrix is the translation in x.
  gl->LoadIdentity();
  gl->CallList(base + 1);
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_NEAR(modelview[12], metrics[1].gmfCellIncX, 1e-6);
  gl->DeleteLists(base, 2);
}

TEST_F(WinGLTest, FontBitmapListsDrawGlyphShapes) {
  FontDc font(40);
  ASSERT_TRUE(font.font && font.dc) << "no face for Arial";
  wgl::HDC dc = Pbuffer();
  CWinGL* gl = Window();
  void* context = Context(gl, dc);
  ASSERT_TRUE(gl->MakeCurrent(context, dc));
  const GLuint base = gl->GenLists(2);
  ASSERT_TRUE(gl->UseFontBitmaps(font.dc, ' ', 1, base));
  ASSERT_TRUE(gl->UseFontBitmaps(font.dc, 'O', 1, base + 1));
  Viewport(gl);
  gl->MatrixMode(GL_PROJECTION);
  // One unit per pixel, so raster positions can be compared with pixel coordinates directly.
  gl->Ortho(0, kSize, 0, kSize, -1, 1);
  gl->MatrixMode(GL_MODELVIEW);
  // The colour is set before RasterPos2f because bitmaps take the colour that was latched with the
  // raster position.
  gl->Color4f(1, 1, 1, 1);
  gl->RasterPos2f(4, 10);
  gl->CallList(base);  // the blank only moves the raster position on
  gl->CallList(base + 1);
  const auto frame = Frame(gl);
  // The bounds start out reversed, so the first lit pixel sets all four.
  int minX = kSize, maxX = -1, minY = kSize, maxY = -1, lit = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (Lit(frame, x, y)) {
        ++lit;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // With hardly any lit pixels the bounds would mean nothing, so the test stops here.
  ASSERT_GT(lit, 50);
  GLYPHMETRICS space, o;
  // Each entry is a fraction followed by a whole part, so {0, 1} is 1.0 and the glyph is measured
  // without scaling.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  wgl::GetGlyphOutlineA(font.dc, ' ', GGO_METRICS, &space, 0, nullptr, &identity);
  wgl::GetGlyphOutlineA(font.dc, 'O', GGO_METRICS, &o, 0, nullptr, &identity);
  // The left edge should be the start at 4, plus the blank's advance, plus the O's own left
  // bearing. The tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(minX, 4 + space.gmCellIncX + o.gmptGlyphOrigin.x, 1.5);
  // Both bounds are inclusive, hence the + 1.
  EXPECT_NEAR(maxX - minX + 1, int(o.gmBlackBoxX), 2);
  EXPECT_NEAR(maxY - minY + 1, int(o.gmBlackBoxY), 2);
  EXPECT_NEAR(minY, 10, 1.5) << "the O sits on the baseline";
  EXPECT_FALSE(Lit(frame, (minX + maxX) / 2, (minY + maxY) / 2)) << "the O's hole stays empty";
  EXPECT_TRUE(Lit(frame, minX + 1, (minY + maxY) / 2));
  gl->DeleteLists(base, 2);
}

}  // namespace
