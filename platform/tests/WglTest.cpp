/*
 * Tests a WGL layer at two levels. The first tests feed a made-up format table to the choosing
 * functions and need no display. The rest use a fixture that makes an anchor memory DC, creates
 * pbuffers with their own contexts on it and destroys them afterwards, while each test drives the
 * wgl calls and confirms their effect through GL reads, return values and GetLastError. Currency
 * is state of the calling thread, so several tests start a second thread to observe it. The macro
 * has to precede the GL headers, because glext.h declares its function prototypes only when it is
 * defined.
 */
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/GlyphOutline.h"
#include "platform/Wgl.h"
#include "platform/WglPixelFormat.h"

namespace {

using namespace kesto;

bool Listed(const char* list, const std::string& name) {
  // Both the list and the name get a blank on either side, so only whole names match:
  // WGL_ARB_pixel_format is not found inside WGL_ARB_pixel_format_float. A null list counts as
  // empty.
  const std::string padded = std::string(" ") + (list ? list : "") + " ";
  return padded.find(" " + name + " ") != std::string::npos;
}

// --- Choosing formats, on a made-up table ---

WglPixelFormat Format(bool window, int r, int g, int b, int a, int depth, int stencil, int samples = 0,
                      int visual = 0) {
  // A sample count above 0 also sets one sample buffer, so the two fields cannot contradict each
  // other. The pbuffer limits are the same for every row and do not affect which one is chosen.
  WglPixelFormat f;
  f.window = window;
  f.red = r, f.green = g, f.blue = b, f.alpha = a;
  f.depth = depth, f.stencil = stencil;
  f.sampleBuffers = samples ? 1 : 0, f.samples = samples;
  f.visualId = visual;
  f.maxPbufferWidth = f.maxPbufferHeight = 4096;
  f.maxPbufferPixels = 4096 * 4096;
  return f;
}

// Indices are 1-based, as WGL counts them.
const WglPixelFormats kTable = {
    Format(false, 10, 10, 10, 2, 24, 8),      // 1
    Format(false, 8, 8, 8, 8, 24, 8),         // 2
    Format(false, 8, 8, 8, 0, 24, 8),         // 3
    Format(false, 8, 8, 8, 8, 32, 0),         // 4
    Format(false, 8, 8, 8, 8, 24, 8, 4),      // 5
    Format(false, 8, 8, 8, 8, 0, 0),          // 6
    Format(true, 8, 8, 8, 8, 24, 8, 0, 33),   // 7
    Format(true, 8, 8, 8, 8, 24, 8, 4, 33),   // 8
    Format(true, 8, 8, 8, 8, 24, 8, 0, 34),   // 9
    Format(false, 5, 6, 5, 0, 16, 0),         // 10
    Format(false, 16, 16, 16, 16, 24, 8, 0),  // 11
};

// The colour argument is the total for the pixel, not the size of one channel, and every size is
// narrowed to a BYTE, so values must stay below 256.
PIXELFORMATDESCRIPTOR Descriptor(DWORD flags, int colour, int alpha, int depth, int stencil) {
  PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = flags;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = BYTE(colour);
  pfd.cAlphaBits = BYTE(alpha);
  pfd.cDepthBits = BYTE(depth);
  pfd.cStencilBits = BYTE(stencil);
  return pfd;
}

TEST(WglPixelFormatTest, DescriptorFindsClosestUsableFormat) {
  // The window flags are also used with memory DCs below, where formats 2 and 10 are expected
  // although both are off-screen. It is the windowDc argument, not PFD_DRAW_TO_WINDOW, that
  // decides which half of the table is eligible.
  constexpr DWORD kWindow = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  constexpr DWORD kBitmap = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL;
  // The expected numbers are positions in kTable. In the first row format 4 has the 32 depth bits
  // asked for but no stencil, so format 2 wins with 24 and 8. In the last row formats 7 and 9
  // differ only in their visual, and 34 selects 9.
  struct Case {
    const char* what;
    PIXELFORMATDESCRIPTOR pfd;
    bool windowDc;
    int visual;
    int expected;
  } cases[] = {
      // The window context's default: 32 depth bits are not there, stencil must be kept.
      {"window default on a memory DC", Descriptor(kWindow, 24, 8, 32, 8), false, 0, 2},
      {"bitmap format without depth", Descriptor(kBitmap, 24, 8, 0, 0), false, 0, 6},
      {"no alpha asked prefers none", Descriptor(kBitmap, 24, 0, 24, 8), false, 0, 3},
      {"32-bit colour means 8-bit RGBA", Descriptor(kBitmap, 32, 0, 24, 8), false, 0, 2},
      {"deep colour when asked", Descriptor(kBitmap, 30, 2, 24, 8), false, 0, 1},
      {"16-bit desktop", Descriptor(kWindow, 16, 0, 16, 0), false, 0, 10},
      {"window DC takes a window format", Descriptor(kWindow, 24, 8, 24, 8), true, 0, 7},
      {"window DC prefers the window's visual", Descriptor(kWindow, 24, 8, 24, 8), true, 34, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ChooseWglFormat(kTable, c.windowDc, c.visual, c.pfd)) << c.what;
  // 0 means no format, which works because real indices start at 1. It is the answer for an empty
  // table, and also when a window DC finds nothing but off-screen formats.
  EXPECT_EQ(0, ChooseWglFormat({}, false, 0, Descriptor(kBitmap, 24, 8, 24, 8)));
  EXPECT_EQ(0, ChooseWglFormat({Format(false, 8, 8, 8, 8, 24, 8)}, true, 0, Descriptor(kWindow, 24, 8, 24, 8)));
}

TEST(WglPixelFormatTest, AttributeListsMatchExactlyOrAtLeast) {
  // Sizes are minimums: 16 depth bits are asked for and format 8 qualifies with 24. Formats 7 and
  // 9 match except for the samples, which leaves 8 alone.
  const int window[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1,
                        WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                        WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 8, WGL_SAMPLE_BUFFERS_ARB, 1,
                        WGL_SAMPLES_ARB, 4, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, 0};
  // Format 2 meets the sizes exactly. Format 11 has 16 bits per channel where 8 would do, and
  // format 5 brings 4 samples nobody asked for, which ranks lower than surplus colour. Format 4
  // drops out for its missing stencil and format 1 for having 2 alpha bits.
  const int pbuffer[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_ACCELERATION_ARB,
                         WGL_FULL_ACCELERATION_ARB, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, 24,
                         WGL_ALPHA_BITS_ARB, 8, WGL_DOUBLE_BUFFER_ARB, 0, WGL_DEPTH_BITS_ARB, 24,
                         WGL_STENCIL_BITS_ARB, 8, 0};
  // Two samples are requested and format 5 answers with four. Format 8 has four as well, but it is
  // a window format and cannot back a pbuffer.
  const int pbufferMultisample[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                                    WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2, 0};
  const int texture[] = {WGL_BIND_TO_TEXTURE_RGBA_ARB, 1, WGL_DEPTH_BITS_ARB, 32, 0};
  const int none[] = {WGL_STEREO_ARB, 1, 0};
  struct Case {
    const char* what;
    const int* attributes;
    int visual;
    std::vector<int> expected;
  } cases[] = {
      {"window multisample", window, 0, {8}},
      {"pbuffer: exact sizes first, surplus and unasked samples after", pbuffer, 0, {2, 11, 5}},
      {"pbuffer multisample", pbufferMultisample, 0, {5}},
      {"bindable with 32 depth bits", texture, 0, {4}},
      {"nothing is stereo", none, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> found;
    // A list that matches nothing still succeeds and leaves the result empty, as the stereo row
    // shows. Failure is kept for lists that cannot be understood.
    ASSERT_TRUE(MatchWglFormats(kTable, c.visual, c.attributes, nullptr, &found)) << c.what;
    EXPECT_EQ(c.expected, found) << c.what;
  }
  const int unknown[] = {0x7777, 1, 0};
  std::vector<int> found;
  // An attribute the matcher does not know fails the whole call instead of being skipped.
  EXPECT_FALSE(MatchWglFormats(kTable, 0, unknown, nullptr, &found));
  // Float lists carry the same attributes.
  const FLOAT floats[] = {FLOAT(WGL_SAMPLES_ARB), 4.0f, FLOAT(WGL_DRAW_TO_WINDOW_ARB), 0.0f, 0.0f};
  // The 0 given for WGL_DRAW_TO_WINDOW_ARB is a demand, not an omission. Formats 5 and 8 both have
  // 4 samples, and the demand removes 8, which draws to windows.
  ASSERT_TRUE(MatchWglFormats(kTable, 0, nullptr, floats, &found));
  EXPECT_EQ(std::vector<int>({5}), found);
}

// --- The layer on the surfaceless display ---

// An off-screen drawable with its own context, in the share group of every other.
struct Pbuffer {
  // A null field means there is nothing to release. A test that destroys a handle itself must
  // clear the field here, or TearDown would release it a second time.
  HPBUFFERARB handle = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

// Owns the anchor DC and every pbuffer added to m_pbuffers, so a test can stop at a failed ASSERT
// without cleaning up.
class WglTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_anchor = CreateMemoryDC(16, 16);
    ASSERT_NE(nullptr, m_anchor);
  }

  // Undoes the setup in reverse: nothing stays current, then for each pbuffer the context, its DC
  // and the pbuffer itself go, and finally the anchor they were created from.
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (Pbuffer& p : m_pbuffers) {
      if (p.context) wglDeleteContext(p.context);
      if (p.dc) wglReleasePbufferDCARB(p.handle, p.dc);
      if (p.handle) wglDestroyPbufferARB(p.handle);
    }
    ReleaseDC(m_anchor);
  }

  // Returns the first matching format, or 0 when there is none. The sample attributes are added
  // only on request and must go in before the closing 0, which ends the list.
  int PbufferFormat(int samples = 0) {
    std::vector<int> attributes = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                                   WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8};
    if (samples) attributes.insert(attributes.end(), {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples});
    attributes.push_back(0);
    int format = 0;
    UINT count = 0;
    EXPECT_TRUE(wglChoosePixelFormatARB(m_anchor, attributes.data(), nullptr, 1, &format, &count));
    // The call may succeed with no match, so the count decides, not the return value.
    return count ? format : 0;
  }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
  // void. After a failure the code therefore carries on, and a partly filled entry is still stored
  // for TearDown.
  Pbuffer& MakePbuffer(int width, int height, const int* attributes = nullptr) {
    Pbuffer p;
    // Takes the format without samples; a test that needs multisampling has to build its pbuffer
    // by hand.
    p.handle = wglCreatePbufferARB(m_anchor, PbufferFormat(), width, height, attributes);
    EXPECT_NE(nullptr, p.handle);
    p.dc = wglGetPbufferDCARB(p.handle);
    EXPECT_NE(nullptr, p.dc);
    p.context = wglCreateContext(p.dc);
    EXPECT_NE(nullptr, p.context);
    m_pbuffers.push_back(p);
    return m_pbuffers.back();
  }

  HDC m_anchor = nullptr;
  std::deque<Pbuffer> m_pbuffers;  // references stay valid as pbuffers are added
};

// Follows one format through choosing, describing, setting and drawing. The order matters, as a DC
// accepts a format just once and a context can be created only after that.
TEST_F(WglTest, PixelFormatChooseDescribeSetRoundTrip) {
  const PIXELFORMATDESCRIPTOR wanted = Descriptor(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL, 24, 8, 24, 8);
  const int format = ChoosePixelFormat(m_anchor, &wanted);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR described;
  const int count = DescribePixelFormat(m_anchor, format, sizeof described, &described);
  EXPECT_GE(count, format);
  // With index 0 and no descriptor to fill, the call still returns the number of formats, so
  // callers can ask for the count first.
  EXPECT_EQ(count, DescribePixelFormat(m_anchor, 0, 0, nullptr));
  EXPECT_EQ(sizeof described, described.nSize);
  EXPECT_EQ(24, described.cColorBits);
  EXPECT_EQ(8, described.cAlphaBits);
  EXPECT_EQ(24, described.cDepthBits);
  EXPECT_EQ(8, described.cStencilBits);
  EXPECT_EQ(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL, described.dwFlags & (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL));

  // The attribute view of the same format agrees with the descriptor.
  const int asked[] = {WGL_COLOR_BITS_ARB, WGL_ALPHA_BITS_ARB, WGL_DEPTH_BITS_ARB, WGL_STENCIL_BITS_ARB,
                       WGL_DRAW_TO_PBUFFER_ARB, WGL_DRAW_TO_WINDOW_ARB, WGL_NUMBER_PIXEL_FORMATS_ARB};
  // The values come back in the order of the names in asked. The last is the number of formats,
  // which has to equal what DescribePixelFormat returned.
  int values[7] = {};
  ASSERT_TRUE(wglGetPixelFormatAttribivARB(m_anchor, format, 0, 7, asked, values));
  EXPECT_EQ((std::vector<int>{24, 8, 24, 8, 1, 0, count}), std::vector<int>(values, values + 7));

  // Choosing and describing must not set anything: the DC reports 0 until SetPixelFormat is
  // called.
  EXPECT_EQ(0, GetPixelFormat(m_anchor));
  ASSERT_TRUE(SetPixelFormat(m_anchor, format, &described));
  EXPECT_EQ(format, GetPixelFormat(m_anchor));
  EXPECT_TRUE(SetPixelFormat(m_anchor, format, &described));  // the same again is fine
  const int other = format == 1 ? 2 : 1;
  EXPECT_FALSE(SetPixelFormat(m_anchor, other, &described));  // a DC's format is set once
  EXPECT_EQ(ERROR_INVALID_PIXEL_FORMAT, GetLastError());
  // Indices run from 1 to count, so count + 1 is the first one out of range.
  EXPECT_EQ(0, DescribePixelFormat(m_anchor, count + 1, sizeof described, &described));

  // A memory DC with its format set draws like any other.
  HGLRC context = wglCreateContext(m_anchor);
  ASSERT_NE(nullptr, context);
  ASSERT_TRUE(wglMakeCurrent(m_anchor, context));
  EXPECT_EQ(context, wglGetCurrentContext());
  EXPECT_EQ(m_anchor, wglGetCurrentDC());
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char rgba[4] = {};
  // Clearing to green and reading (3, 3), which lies inside the 16 by 16 surface, shows that the
  // memory DC has real storage behind it.
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(255, rgba[1]);
  EXPECT_TRUE(SwapBuffers(m_anchor));
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(nullptr, wglGetCurrentContext());
  EXPECT_FALSE(SwapBuffers(m_anchor));  // not current on this thread
  EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(WglTest, ContextsNeedAFormattedDcAndValidHandles) {
  // This DC never gets a format, so it can neither create a context nor have a valid one made
  // current on it.
  HDC bare = CreateMemoryDC(8, 8);
  EXPECT_EQ(nullptr, wglCreateContext(bare));
  EXPECT_EQ(ERROR_INVALID_PIXEL_FORMAT, GetLastError());
  EXPECT_EQ(nullptr, CreateMemoryDC(0, 8));
  EXPECT_EQ(nullptr, CreateWindowDC(nullptr, 42));
  Pbuffer& p = MakePbuffer(8, 8);
  // The context is valid in both calls, so the refusal comes from the DC: first one without a
  // format, then none at all.
  EXPECT_FALSE(wglMakeCurrent(bare, p.context));
  EXPECT_FALSE(wglMakeCurrent(nullptr, p.context));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));  // releasing with nothing current
  EXPECT_TRUE(ReleaseDC(bare));
  // The second release of the same handle has to be recognised as stale and answered with FALSE.
  EXPECT_FALSE(ReleaseDC(bare));
  EXPECT_FALSE(ReleaseDC(p.dc));  // a pbuffer's DC goes back through wglReleasePbufferDCARB
  // The address belongs to a live object that is not a context. It has to be turned down as an
  // unknown handle.
  EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(&p)));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  // A font DC of the GDI calls is no drawing surface.
  HDC fontDc = CreateCompatibleDC(nullptr);
  const PIXELFORMATDESCRIPTOR pfd = Descriptor(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL, 24, 8, 24, 8);
  EXPECT_EQ(0, ChoosePixelFormat(fontDc, &pfd));
  EXPECT_EQ(nullptr, wglCreateContext(fontDc));
  // The refused release must leave the font DC alive, which the successful DeleteDC after it
  // confirms.
  EXPECT_FALSE(ReleaseDC(fontDc));
  EXPECT_TRUE(DeleteDC(fontDc));
}

TEST_F(WglTest, ShareGroupContextsSeeEachOthersTexturesAndLists) {
  Pbuffer& a = MakePbuffer(8, 8);
  Pbuffer& b = MakePbuffer(8, 8);
  ASSERT_TRUE(wglMakeCurrent(a.dc, a.context));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // All sixteen bytes differ, so swapped channels or texels would show up in the comparison.
  const unsigned char texels[4 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glClearColor(1, 0, 0, 1);
  glEndList();
  // Sharing objects does not order the commands of two contexts. Finishing here makes sure the
  // texture and the list are complete before the other thread looks at them.
  glFinish();

  // The second context, on a thread of its own, finds both by name.
  unsigned char seen[4 * 4] = {};
  bool isList = false;
  // The thread leaves its findings in captured variables, which are checked after the join. A
  // failed ASSERT inside ends just the lambda, and the zeroed seen and false isList then make the
  // checks below fail as well.
  std::thread other([&] {
    ASSERT_TRUE(wglMakeCurrent(b.dc, b.context));
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen);
    isList = glIsList(list);
    wglMakeCurrent(nullptr, nullptr);
  });
  other.join();
  EXPECT_EQ(0, std::memcmp(texels, seen, sizeof texels));
  EXPECT_TRUE(isList);
  // The two contexts already share, so the call has nothing to do and reports success in either
  // direction.
  EXPECT_TRUE(wglShareLists(a.context, b.context));
  EXPECT_TRUE(wglShareLists(b.context, a.context));
  glDeleteTextures(1, &texture);
}

TEST_F(WglTest, ShareListsAnswersOnlyForOneGroup) {
  Pbuffer& a = MakePbuffer(8, 8);
  // Keeps the bare handle value, which outlives the context and serves as the stale handle in the
  // table.
  HGLRC gone = MakePbuffer(8, 8).context;
  ASSERT_TRUE(wglDeleteContext(gone));
  // The pbuffer made last is at the back. Clearing its context stops TearDown from deleting it
  // again.
  m_pbuffers.back().context = nullptr;
  struct Case {
    HGLRC first, second;
    BOOL expected;
  } cases[] = {{a.context, a.context, TRUE}, {a.context, gone, FALSE}, {nullptr, a.context, FALSE}, {a.context, nullptr, FALSE}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, wglShareLists(c.first, c.second));
}

TEST_F(WglTest, ContextIsCurrentOnOneThreadAtATime) {
  Pbuffer& a = MakePbuffer(8, 8);
  Pbuffer& b = MakePbuffer(8, 8);
  ASSERT_TRUE(wglMakeCurrent(a.dc, a.context));

  // Both start as TRUE, so the checks pass only if the thread really stored a failure.
  BOOL made = TRUE, deleted = TRUE;
  DWORD madeError = 0, deletedError = 0;
  std::thread([&] {
    made = wglMakeCurrent(b.dc, a.context);
    // Read on the same thread straight after the call, since the last error is kept per thread and
    // the next call may replace it.
    madeError = GetLastError();
    deleted = wglDeleteContext(a.context);
    deletedError = GetLastError();
  }).join();
  EXPECT_FALSE(made);
  EXPECT_EQ(ERROR_BUSY, madeError);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(ERROR_BUSY, deletedError);
  EXPECT_EQ(a.context, wglGetCurrentContext());  // still ours

  // Once released it can move; a thread that ends with it current gives it up.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // The thread ends without releasing the context. If that left it marked as in use, the
  // wglMakeCurrent on this thread below would fail as busy.
  std::thread([&] { made = wglMakeCurrent(b.dc, a.context); }).join();
  EXPECT_TRUE(made);
  EXPECT_TRUE(wglMakeCurrent(a.dc, a.context));
  // The same context on another drawable is a real switch.
  ASSERT_TRUE(wglMakeCurrent(b.dc, a.context));
  // An implementation that compared just the context and returned early would still report a.dc
  // here.
  EXPECT_EQ(b.dc, wglGetCurrentDC());
}

TEST_F(WglTest, PbufferQueriesAndDcLifetime) {
  const int textured[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB, 0};
  Pbuffer& p = MakePbuffer(40, 30, textured);
  struct Case {
    int attribute;
    int expected;
  } cases[] = {{WGL_PBUFFER_WIDTH_ARB, 40},
               {WGL_PBUFFER_HEIGHT_ARB, 30},
               {WGL_PBUFFER_LOST_ARB, 0},
               {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB},
               {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB},
               {WGL_MIPMAP_TEXTURE_ARB, 0}};
  for (const Case& c : cases) {
    // -1 is not an expected value of any row, so a query that succeeds without writing is caught.
    int value = -1;
    ASSERT_TRUE(wglQueryPbufferARB(p.handle, c.attribute, &value)) << std::hex << c.attribute;
    EXPECT_EQ(c.expected, value) << std::hex << c.attribute;
  }
  int value = 0;
  // The sample count belongs to the pixel format and is not something a pbuffer answers for.
  EXPECT_FALSE(wglQueryPbufferARB(p.handle, WGL_SAMPLES_ARB, &value));

  EXPECT_EQ(p.dc, wglGetPbufferDCARB(p.handle));  // one DC per pbuffer
  // Releasing a DC that is not this pbuffer's returns 0 and must leave the real one usable, as the
  // next release returning 1 shows.
  EXPECT_EQ(0, wglReleasePbufferDCARB(p.handle, m_anchor));
  EXPECT_EQ(1, wglReleasePbufferDCARB(p.handle, p.dc));
  EXPECT_EQ(0, GetPixelFormat(p.dc));  // the released handle is dead
  // A fresh DC is stored back so that TearDown releases a live handle. The context was created on
  // the earlier DC and still works with this one.
  p.dc = wglGetPbufferDCARB(p.handle);
  ASSERT_TRUE(wglMakeCurrent(p.dc, p.context));
  // Adding a pbuffer here does not disturb p, because a deque keeps references valid when it grows
  // at the end.
  HPBUFFERARB destroyed = MakePbuffer(4, 4).handle;
  wglDeleteContext(m_pbuffers.back().context);
  // The whole entry is cleared, including a DC that was not released: destroying a pbuffer works
  // while its DC is still out.
  m_pbuffers.back() = {};
  EXPECT_TRUE(wglDestroyPbufferARB(destroyed));
  EXPECT_FALSE(wglQueryPbufferARB(destroyed, WGL_PBUFFER_LOST_ARB, &value));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(WglTest, PbufferCreationRejectsBadRequests) {
  const int format = PbufferFormat();
  ASSERT_GT(format, 0);
  // A valid WGL attribute, but one for choosing formats, so pbuffer creation has to treat it as
  // unknown.
  const int unknown[] = {WGL_SAMPLES_ARB, 4, 0};
  const int unpaired[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGB_ARB, 0};
  const int badTarget[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGB_ARB, WGL_TEXTURE_TARGET_ARB, 0x1234, 0};
  struct Case {
    const char* what;
    int format, width, height;
    const int* attributes;
    DWORD error;
  } cases[] = {
      {"no such format", 100000, 8, 8, nullptr, ERROR_INVALID_PIXEL_FORMAT},
      {"format 0", 0, 8, 8, nullptr, ERROR_INVALID_PIXEL_FORMAT},
      {"empty", format, 0, 8, nullptr, ERROR_INVALID_DATA},
      {"unknown attribute", format, 8, 8, unknown, ERROR_INVALID_DATA},
      {"format without target", format, 8, 8, unpaired, ERROR_INVALID_DATA},
      {"unknown target", format, 8, 8, badTarget, ERROR_INVALID_DATA},
  };
  // Two kinds of error are told apart: an index that names no format, and a size or attribute list
  // that makes no sense for a valid format.
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, wglCreatePbufferARB(m_anchor, c.format, c.width, c.height, c.attributes)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
}

// The colour at the texture's corners after the pbuffer was bound as its image.
TEST_F(WglTest, BindTexImageCopiesThePbufferIntoTheBoundTexture) {
  const int as2d[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB, 0};
  struct Case {
    const char* what;
    const int* attributes;
    GLenum target;
  } cases[] = {{"no texture attributes: the rectangle target", nullptr, GL_TEXTURE_RECTANGLE},
               {"2D target", as2d, GL_TEXTURE_2D}};
  // Made before the loop and used in every round as the context that receives the texture, while
  // each source is drawn with its own context.
  Pbuffer& viewer = MakePbuffer(8, 8);
  for (const Case& c : cases) {
    Pbuffer& source = MakePbuffer(6, 4, c.attributes);
    ASSERT_TRUE(wglMakeCurrent(source.dc, source.context)) << c.what;
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 0, 1);
    glBegin(GL_POINTS);  // one blue texel at (1, 1) shows orientation and placement
    // Aims at the centre of pixel (1, 1). In x, -1 + 3/6 = -0.5, which maps to 0.25 * 6 = 1.5; in
    // y, -1 + 3/4 = -0.25 maps to 0.375 * 4 = 1.5. Flipped vertically the point would land at (1,
    // 2), and mirrored at (4, 1).
    glVertex2f(-1.0f + 3.0f / 6.0f, -1.0f + 3.0f / 4.0f);
    glEnd();

    ASSERT_TRUE(wglMakeCurrent(viewer.dc, viewer.context)) << c.what;
    // Green occurs nowhere in the source, so the later read can tell the viewer's surface from the
    // pbuffer's.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(c.target, texture);
    // The texture has no image yet, so the 6 by 4 size checked next can only have come from the
    // pbuffer.
    ASSERT_TRUE(wglBindTexImageARB(source.handle, WGL_FRONT_LEFT_ARB)) << c.what;
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(6, width) << c.what;
    EXPECT_EQ(4, height) << c.what;
    std::vector<unsigned char> texels(6 * 4 * 4);
    glGetTexImage(c.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Finds a texel by row and column with 4 bytes each: (1, 1) starts at (6 + 1) * 4 = 28. Rows
    // hold 24 bytes, a multiple of GL's default pack alignment of 4, so there is no padding to
    // skip.
    auto at = [&](int x, int y) { return &texels[size_t((y * 6 + x) * 4)]; };
    EXPECT_EQ(255, at(0, 0)[0]) << c.what;
    EXPECT_EQ(255, at(5, 3)[0]) << c.what;
    EXPECT_EQ(255, at(1, 1)[2]) << c.what;
    EXPECT_EQ(0, at(1, 1)[0]) << c.what;
    EXPECT_TRUE(wglReleaseTexImageARB(source.handle, WGL_FRONT_LEFT_ARB)) << c.what;

    // Drawing still goes to the viewer's own surface, and reading comes from it again.
    unsigned char rgba[4] = {};
    // If the bind left the pbuffer as the read source, this pixel would be red instead of green.
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(255, rgba[1]) << c.what;
    EXPECT_EQ(0, rgba[0]) << c.what;
    glDeleteTextures(1, &texture);
  }
  // The viewer is current here, so this refusal is about the buffer: the back left one is not
  // accepted.
  EXPECT_FALSE(wglBindTexImageARB(viewer.handle, WGL_BACK_LEFT_ARB));
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_FALSE(wglBindTexImageARB(viewer.handle, WGL_FRONT_LEFT_ARB));  // no current context
  EXPECT_EQ(ERROR_INVALID_OPERATION, GetLastError());
}

TEST_F(WglTest, ProcAddressAnswersOnlyForListedNames) {
  // Without a context only the emulated WGL extensions answer.
  EXPECT_EQ(nullptr, wglGetProcAddress("glFogCoordfEXT"));
  EXPECT_EQ(nullptr, wglGetProcAddress("glClear"));

  Pbuffer& p = MakePbuffer(8, 8);
  ASSERT_TRUE(wglMakeCurrent(p.dc, p.context));
  const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const char* wgl = wglGetExtensionsStringARB(nullptr);
  ASSERT_NE(nullptr, gl);
  int major = 0;
  // Reading stops at the first character that is not a digit, so a version text starting with
  // "4.6" gives 4.
  std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d", &major);

  // Where support depends on the driver, the expectation is worked out from what the driver itself
  // reports, so the table holds on different machines. glGenFramebuffers is expected from either
  // source, as it became core in GL 3.0.
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {
      {"glFogCoordfEXT", Listed(gl, "GL_EXT_fog_coord")},
      {"glBlendFuncSeparateEXT", Listed(gl, "GL_EXT_blend_func_separate")},
      {"glMapControlPointsNV", Listed(gl, "GL_NV_evaluators")},
      {"glGenBuffersARB", Listed(gl, "GL_ARB_vertex_buffer_object")},
      {"glGenFramebuffers", major >= 3 || Listed(gl, "GL_ARB_framebuffer_object")},
      {"glBlendColor", true},
      {"glClear", true},
      {"glKestoMadeUpEXT", false},
      {"", false},
      {"wglChoosePixelFormatARB", true},
      {"wglCreatePbufferARB", true},
      {"wglBindTexImageARB", true},
      {"wglSwapIntervalEXT", true},
      {"wglGetExtensionsStringARB", true},
      {"wglGetExtensionsStringEXT", Listed(wgl, "WGL_EXT_extensions_string")},
      {"wglCreateContext", false},  // core WGL is never an extension entry point
      {"wglAllocateMemoryNV", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, wglGetProcAddress(c.name) != nullptr) << c.name;
  // A null name is answered like an unknown one.
  EXPECT_EQ(nullptr, wglGetProcAddress(nullptr));

  // The extension string lists what is emulated, and the entry points it gives work.
  for (const char* name : {"WGL_ARB_extensions_string", "WGL_ARB_pixel_format", "WGL_ARB_pbuffer",
                           "WGL_ARB_render_texture", "WGL_ARB_multisample", "WGL_EXT_swap_control"})
    EXPECT_TRUE(Listed(wgl, name)) << name;
  auto query = reinterpret_cast<PFNWGLQUERYPBUFFERARBPROC>(wglGetProcAddress("wglQueryPbufferARB"));
  int lost = -1;
  ASSERT_TRUE(query && query(p.handle, WGL_PBUFFER_LOST_ARB, &lost));
  EXPECT_EQ(0, lost);
  auto setInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
  ASSERT_TRUE(setInterval && setInterval(0));
  // The interval was set through the looked-up pointer and is read through the direct call, so
  // both have to work on the same state.
  EXPECT_EQ(0, wglGetSwapIntervalEXT());
  EXPECT_FALSE(wglSwapIntervalEXT(-1));
}

TEST_F(WglTest, MultisamplePbufferDrawsAndCopies) {
  // Multisampling is optional on the display. 0 means no such format exists, and the test is
  // skipped rather than failed.
  const int format = PbufferFormat(4);
  if (!format) GTEST_SKIP() << "the surfaceless display offers no 4-sample off-screen format";
  int samples = 0;
  const int asked[] = {WGL_SAMPLES_ARB};
  ASSERT_TRUE(wglGetPixelFormatAttribivARB(m_anchor, format, 0, 1, asked, &samples));
  // The request is a minimum, so a format with more than 4 samples is a valid answer.
  EXPECT_GE(samples, 4);
  Pbuffer p;
  p.handle = wglCreatePbufferARB(m_anchor, format, 8, 8, nullptr);
  ASSERT_NE(nullptr, p.handle);
  p.dc = wglGetPbufferDCARB(p.handle);
  p.context = wglCreateContext(p.dc);
  // Stored before the remaining checks, so TearDown cleans up even if one of them stops the test.
  m_pbuffers.push_back(p);
  ASSERT_TRUE(wglMakeCurrent(p.dc, p.context));
  GLint sampleBuffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  EXPECT_EQ(1, sampleBuffers);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  // The pbuffer is both the current drawable and the source of the copy. A texture of this kind
  // holds one value per pixel, so the samples have to be resolved on the way.
  ASSERT_TRUE(wglBindTexImageARB(p.handle, WGL_FRONT_LEFT_ARB));
  unsigned char texels[8 * 8 * 4] = {};
  glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // Byte 2 is the blue channel of the first texel, which should carry the clear colour.
  EXPECT_EQ(255, texels[2]);
  glDeleteTextures(1, &texture);
}

}  // namespace
