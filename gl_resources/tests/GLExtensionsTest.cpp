// Extension discovery against scripted drivers, and once against the real layer for the start-up line.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ContextTestSupport.h"
#include "gl_resources/contexts/GLExtensions.h"

namespace {

// A scripted driver: its extension strings and the entry points it returns.
struct FakeDriver {
  // The tests fill the driver positionally as {gl, wgl, missing, asked}, so the member order
  // matters.
  std::string gl;
  std::string wgl = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer";
  std::vector<std::string> missing;  // entry points it does not return
  std::vector<std::string> asked;
};
// The extension source takes plain functions, which cannot carry a driver along, so they reach the
// current one through this pointer.
FakeDriver* g_driver = nullptr;

// Gives an entry point a non-null address where only its presence is tested. The WGL string
// function is really called and so needs a working body.
void Dummy() {}
const char* WglString(kesto::HDC) { return g_driver->wgl.c_str(); }

kesto::PROC FakeProc(const char* name) {
  g_driver->asked.push_back(name);
  if (std::strcmp(name, "wglGetExtensionsStringARB") == 0) return reinterpret_cast<kesto::PROC>(&WglString);
  // Refused outright, so that the WGL list can come only through the ARB function.
  if (std::strcmp(name, "wglGetExtensionsStringEXT") == 0) return nullptr;
  for (const std::string& gone : g_driver->missing)
    if (gone == name) return nullptr;
  return &Dummy;
}
const char* FakeGlString() { return g_driver->gl.c_str(); }

class GLExtensionsTest : public ::testing::Test {
protected:
  // The driver is set before the source because loading calls straight back into it. Only its
  // address is kept, so it must outlive the queries a test makes afterwards.
  void Load(FakeDriver& driver) {
    g_driver = &driver;
    SetGLExtensionSource({&FakeProc, &FakeGlString});
    ASSERT_TRUE(LoadGLExtensions());
  }
  void TearDown() override {
    // The source is reset first, since the fake functions read through the driver pointer that is
    // cleared next.
    SetGLExtensionSource({});
    g_driver = nullptr;
  }
};

TEST(ExtensionListedTest, MatchesWholeWordsOnly) {
  struct Case {
    const char* list;
    const char* name;
    bool listed;
  };
  // A name must be bounded on both sides by a space or the end of the list. In the fourth case the
  // first hit lies inside XGL_ARB_multitexture, so the search has to go on to the real one. A name
  // containing a space, an empty name and a null list are never listed.
  const Case cases[] = {
      {"GL_EXT_framebuffer_object_plus GL_ARB_multitexture", "GL_EXT_framebuffer_object", false},
      {"GL_EXT_framebuffer_object_plus GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"GL_ARB_multitexture GL_EXT_framebuffer_object_plus", "GL_ARB_multitexture", true},
      {"XGL_ARB_multitexture GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
      {"GL_A GL_B", "GL_A GL_B", false},
      {"GL_A GL_B", "", false},
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtensionListed(c.list, c.name), c.listed) << (c.list ? c.list : "(null)") << " / " << c.name;
}

TEST_F(GLExtensionsTest, FlagsFollowListingsAndEntryPoints) {
  struct Case {
    const char* what;
    std::string gl;
    std::string wgl;
    std::vector<std::string> missing;
    bool pbuffer, multitexture, vertexBuffer, pixelBuffer, framebuffer, framebufferMultisample;
  };
  const std::string all =
      "GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_EXT_pixel_buffer_object GL_EXT_framebuffer_object "
      "GL_EXT_framebuffer_multisample GL_EXT_packed_depth_stencil GL_ARB_shader_objects";
  const std::string wgl = "WGL_ARB_pixel_format WGL_ARB_pbuffer";
  // Each case takes away one thing, and the flags show what depends on it. Without glMapBufferARB
  // the vertex buffers fail and take the pixel buffers with them, though both are listed. In the
  // last case multisampling is listed but stays off without frame buffer objects.
  const Case cases[] = {
      {"everything", all, wgl, {}, true, true, true, true, true, true},
      {"no pbuffer query", all, wgl, {"wglQueryPbufferARB"}, false, true, true, true, true, true},
      {"pbuffers not listed", all, "WGL_ARB_pixel_format", {}, false, true, true, true, true, true},
      {"no client active texture", all, wgl, {"glClientActiveTextureARB"}, true, false, true, true, true, true},
      {"no map buffer", all, wgl, {"glMapBufferARB"}, true, true, false, false, true, true},
      {"no framebuffers", "GL_ARB_vertex_buffer_object GL_EXT_framebuffer_multisample", wgl, {}, true, false, true,
       false, false, false},
  };
  for (const Case& c : cases) {
    FakeDriver driver{c.gl, c.wgl, c.missing, {}};
    Load(driver);
    const GLExtensionTable& t = GLExtensions();
    EXPECT_EQ(t.pbuffer, c.pbuffer) << c.what;
    EXPECT_EQ(t.multitexture, c.multitexture) << c.what;
    EXPECT_EQ(t.vertexBuffer, c.vertexBuffer) << c.what;
    EXPECT_EQ(t.pixelBuffer, c.pixelBuffer) << c.what;
    EXPECT_EQ(t.framebufferObject, c.framebuffer) << c.what;
    EXPECT_EQ(t.framebufferMultisample, c.framebufferMultisample) << c.what;
    // The entry points must agree with the flag: without the listing, the table holds no address
    // even though the driver would return one.
    EXPECT_EQ(t.Find("glGenFramebuffersEXT") != nullptr, c.framebuffer) << c.what;
  }
}

TEST_F(GLExtensionsTest, MissingMapBufferStopsTheVertexBufferLookups) {
  FakeDriver driver{"GL_ARB_vertex_buffer_object", "", {"glMapBufferARB"}, {}};
  Load(driver);
  const GLExtensionTable& t = GLExtensions();
  EXPECT_FALSE(t.vertexBuffer);
  // Looked up before the missing function, so it is recorded. The three names below come after it
  // and are never tried, because the group is given up at the first gap.
  EXPECT_TRUE(t.WasLookedUp("glGetBufferSubDataARB"));
  EXPECT_TRUE(t.WasLookedUp("glMapBufferARB"));
  for (const char* name : {"glUnmapBufferARB", "glDeleteBuffersARB", "glIsBufferARB"})
    EXPECT_FALSE(t.WasLookedUp(name)) << name;
}

TEST_F(GLExtensionsTest, PixelBufferIsNotTestedWithoutVertexBuffers) {
  FakeDriver driver{"GL_EXT_pixel_buffer_object", "", {}, {}};
  Load(driver);
  // The extension is listed and no entry point is missing, yet the flag stays off because vertex
  // buffers are not listed.
  EXPECT_FALSE(GLExtensions().pixelBuffer);

  // A driver listing both, where vertex buffers are complete, sets it.
  FakeDriver complete{"GL_EXT_pixel_buffer_object GL_ARB_vertex_buffer_object", "", {}, {}};
  Load(complete);
  EXPECT_TRUE(GLExtensions().pixelBuffer);
}

TEST_F(GLExtensionsTest, VertexProgramNeedsAllSixtyThreeEntryPoints) {
  FakeDriver driver{"GL_NV_vertex_program", "", {}, {}};
  Load(driver);
  EXPECT_TRUE(GLExtensions().vertexProgram);
  size_t looked = 0;
  // Counts the table's NV names but leaves out those starting with glMap, so that they do not
  // disturb the expected 63.
  for (const auto& entry : GLExtensions().entries)
    if (std::strstr(entry.name, "NV") && std::strncmp(entry.name, "glMap", 5) != 0) ++looked;
  EXPECT_EQ(looked, 63u);
  EXPECT_TRUE(GLExtensions().WasLookedUp("glVertexAttribs4dvNV"));
  EXPECT_TRUE(GLExtensions().WasLookedUp("glVertexAttrib4ubvNV"));

  // One absent function out of the 63 is enough to turn the flag off, although the extension is
  // still listed.
  FakeDriver partial{"GL_NV_vertex_program", "", {"glVertexAttrib2sNV"}, {}};
  Load(partial);
  EXPECT_FALSE(GLExtensions().vertexProgram);
}

TEST_F(GLExtensionsTest, WglExtensionStringIsFetchedOnce) {
  FakeDriver driver{"", "WGL_ARB_pbuffer", {}, {}};
  Load(driver);
  EXPECT_TRUE(HasWGLExtension("WGL_ARB_pbuffer"));
  // Changes the list behind the loaded table. The old answer must persist until the next load, and
  // a name that was added later is not seen.
  driver.wgl = "WGL_ARB_multisample";
  EXPECT_TRUE(HasWGLExtension("WGL_ARB_pbuffer")) << "kept for the run";
  EXPECT_FALSE(HasWGLExtension("WGL_ARB_multisample"));
  // The GL string, by contrast, is read again on every test.
  driver.gl = "GL_ARB_multitexture";
  EXPECT_TRUE(HasGLExtension("GL_ARB_multitexture"));
}

TEST_F(GLExtensionsTest, NoPixelFormatExtensionLeavesTheChoosersUnavailable) {
  FakeDriver driver{"", "WGL_ARB_pbuffer", {}, {}};
  Load(driver);
  EXPECT_EQ(GLExtensions().Find("wglChoosePixelFormatARB"), nullptr);
  // Checks the lookup itself and not just the empty result: without the listing, the driver is not
  // even asked for the function.
  EXPECT_FALSE(GLExtensions().WasLookedUp("wglChoosePixelFormatARB"));
}

TEST(GLDiscoveryTest, RealLayerFillsTheTableAndTheStartupLine) {
  std::vector<std::string> lines;
  // The writer captures the local list by reference, so it has to be removed before the test ends.
  kesto::gl::SetLogWriter([&](const std::string& text, const std::string&, int) {
    lines.push_back(text);
    return true;
  });
  ASSERT_TRUE(kesto::testing::DiscoverReal());
  EXPECT_TRUE(GLDiscoveryHasRun());
  const GLStrings& strings = DiscoveredGLStrings();
  EXPECT_FALSE(strings.renderer.empty());
  EXPECT_FALSE(strings.version.empty());
  const GLExtensionTable& t = GLExtensions();
  EXPECT_TRUE(t.pbuffer) << "the layer emulates pbuffers";
  EXPECT_NE(t.Find("wglChoosePixelFormatARB"), nullptr);

  ASSERT_TRUE(WriteGLStartupLog());
  ASSERT_EQ(lines.size(), 1u);
  // The flags are printed as 0 or 1. The pbuf value is written out as 1 because the table was
  // checked for it above; the others follow whatever this driver supports.
  const std::string expected = "OpenGL initialized " + strings.renderer + " (pbuf=1, fbo=" +
                               std::to_string(int(t.framebufferObject)) + ", multtex=" +
                               std::to_string(int(t.multitexture)) + " pbo=" + std::to_string(int(t.pixelBuffer)) +
                               ")";
  EXPECT_EQ(lines[0], expected);
  kesto::gl::SetLogWriter(nullptr);
  EXPECT_FALSE(WriteGLStartupLog()) << "no logger, nothing written";
  // A 16-bit desktop asks for a shallower format, which the layer also has.
  EXPECT_TRUE(RunGLDiscovery(16));
}

}  // namespace
