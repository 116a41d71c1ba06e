#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render_device/ContextMap.h"
#include "render_device/GL.h"
#include "render_device/GLExtensionMap.h"
#include "render_device/GLPseudoTexMap.h"

namespace {

// A device whose driver reports a fixed extension string and counts the fetches.
class StringDevice : public CGL {
public:
  std::string extensions;
  int fetched = 0;
  // The pointer returned is into the extensions member and lasts until that string is changed. An
  // empty string is reported as null, like a driver with no answer.
  const GLubyte* GetString(GLenum name) override {
    if (name != GL_EXTENSIONS) return nullptr;
    ++fetched;
    return extensions.empty() ? nullptr : reinterpret_cast<const GLubyte*>(extensions.c_str());
  }
};

// The window layer's entry points, as a test double that counts what it is asked.
std::map<std::string, int> g_asked;
const char* WglExtensionsString(void*) { return "WGL_ARB_pbuffer WGL_ARB_pixel_format"; }
void* TestWglResolver(const char* name) {
  // Counted before the name is compared, so requests that get null are counted too.
  ++g_asked[name];
  if (std::string(name) == "wglGetExtensionsStringARB") return reinterpret_cast<void*>(&WglExtensionsString);
  return nullptr;
}

class ExtensionMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_asked.clear();
    // The resolver is shared by the extension maps, so TearDown removes it again to keep this
    // double out of other tests.
    CGLExtensionMap::SetWglResolver(&TestWglResolver);
    device.extensions = "GL_EXT_fog_coord GL_ARB_multitexture WGL_EXT_in_gl_string";
  }
  void TearDown() override { CGLExtensionMap::SetWglResolver(nullptr); }
  // The same handle gives the same record, so answers cached by one call are there for the next.
  CGLExtensionMap& Map() { return *map.ContextData(reinterpret_cast<void*>(0x10))->ExtensionMap(); }

  // Declared before the map, which holds its address: the device is built first and destroyed
  // last.
  StringDevice device;
  CContextMap map{&device};
};

// Covers prefixes, a missing "GL_", two names in one string, empty and null. WGL_EXT_in_gl_string
// stands in the GL string but is not found, as names starting with WGL are looked up in the window
// layer's list.
TEST_F(ExtensionMapTest, NamesMatchWholeWordsOnly) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"GL_EXT_fog", false},          {"GL_EXT_fog_coord", true}, {"GL_ARB_multitexture", true},
      {"GL_ARB_multi", false},        {"ARB_multitexture", false}, {"GL_EXT_fog_coord GL_ARB_multitexture", false},
      {"", false},                    {nullptr, false},            {"WGL_ARB_pbuffer", true},
      {"WGL_EXT_in_gl_string", false}, {"wGL_EXT_in_gl_string", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Map().HasExtension(c.name), c.found) << (c.name ? c.name : "(null)");
  EXPECT_EQ(device.fetched, 1) << "the string is fetched once and kept";
  EXPECT_EQ(g_asked["wglGetExtensionsStringARB"], 1);
  // The EXT query is made once as well, even though the ARB one gave a list.
  EXPECT_EQ(g_asked["wglGetExtensionsStringEXT"], 1);
  EXPECT_TRUE(CGLExtensionMap::ListHolds("GL_A GL_AB GL_ABC", "GL_AB")) << "search goes on behind a rejected hit";
}

TEST_F(ExtensionMapTest, AnswersAreCachedPerContext) {
  device.extensions = "GL_EXT_fog_coord";
  EXPECT_TRUE(Map().HasExtension("GL_EXT_fog_coord"));
  // The driver now reports nothing, so a true answer can only come from the cache.
  device.extensions = "";
  EXPECT_TRUE(Map().HasExtension("GL_EXT_fog_coord")) << "a cached answer is never forgotten";
  EXPECT_EQ(Map().GetFunction("wglNoSuchEntry"), nullptr);
  EXPECT_EQ(Map().GetFunction("wglNoSuchEntry"), nullptr);
  EXPECT_EQ(g_asked["wglNoSuchEntry"], 1) << "a missing entry point is asked for once";
  EXPECT_EQ(Map().GetFunction(""), nullptr);
  EXPECT_EQ(Map().GetFunction(nullptr), nullptr);
  // Listed entry points only: the driver answers any name, so unlisted ones stay null.
  EXPECT_EQ(Map().GetFunction("glBlendEquationEXT"), nullptr) << "GL_EXT_blend_minmax is not listed";
  EXPECT_EQ(Map().GetFunction("glKestoNoSuchFunction"), nullptr);
}

TEST(ContextMap, RecordsPerHandleWithLazyParts) {
  StringDevice device;
  auto map = std::make_unique<CContextMap>(&device);
  // A null handle gets no record, and the size below shows that none was added.
  EXPECT_EQ(map->ContextData(nullptr), nullptr);
  EXPECT_EQ(map->size(), 0u);
  CContextData* a = map->ContextData(reinterpret_cast<void*>(0x1));
  EXPECT_EQ(map->ContextData(reinterpret_cast<void*>(0x1)), a);
  EXPECT_EQ(a->GL(), &device);
  EXPECT_FALSE(a->deferDeletes);
  EXPECT_FALSE(a->textureError);
  EXPECT_FALSE(a->inBegin);
  EXPECT_EQ(a->CommandList(), nullptr);
  CLocalMatrix* local = a->LocalMatrix();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(a->LocalMatrix(), local);
  EXPECT_TRUE(a->TexDelList()->empty());
  EXPECT_EQ(a->ExtensionMap()->GL(), &device);
  // Two locks in a row on one thread must both succeed, so the lock has to allow nesting; each is
  // paired with an unlock.
  EXPECT_TRUE(a->LockContext());
  EXPECT_TRUE(a->LockContext());
  EXPECT_TRUE(a->UnlockContext());
  EXPECT_TRUE(a->UnlockContext());
  EXPECT_TRUE(a->LockList());
  EXPECT_TRUE(a->UnlockList());
  // Each record owns its list; three records die with the map.
  for (uintptr_t h : {0x2, 0x3}) map->ContextData(reinterpret_cast<void*>(h))->CommandList(new CGLCmdList);
  a->CommandList(new CGLCmdList);
  EXPECT_EQ(map->size(), 3u);
  const uint64_t before = CContextMap::Generation();
  // Of the three frees only 0x2 has a record, taking the count from 3 to 2. An unknown handle and
  // null change nothing.
  map->FreeContext(reinterpret_cast<void*>(0x2));
  map->FreeContext(reinterpret_cast<void*>(0x99));
  map->FreeContext(nullptr);
  EXPECT_GT(CContextMap::Generation(), before);
  EXPECT_EQ(map->size(), 2u);
  CContextData* again = map->ContextData(reinterpret_cast<void*>(0x2));
  EXPECT_EQ(again->CommandList(), nullptr) << "a handle used again gets a fresh record";
  map.reset();
}

TEST(PseudoTextures, NamesStandForTexturesAndComeBackOnDelete) {
  GLPseudoTexMap map;
  GLuint names[2] = {7, 9};
  // The array is rewritten in place: 7 and 9 go in as real names and pseudo names come out, which
  // Id maps back.
  map.GenTextures(2, names);
  EXPECT_TRUE(GLPseudoTexMap::IsPseudo(names[0]));
  EXPECT_TRUE(GLPseudoTexMap::IsPseudo(names[1]));
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(map.Id(names[0]), 7u);
  EXPECT_EQ(map.Id(names[1]), 9u);
  EXPECT_EQ(map.Id(12345), 0u);
  // A zero count and a null array must both be accepted without effect.
  map.GenTextures(0, names);
  map.GenTextures(2, nullptr);
  // The pseudo name is saved because DeleteTextures overwrites its array with the real names. The
  // record itself stays, marked free, and a name that is not pseudo, such as 42, passes through
  // unchanged.
  const GLuint first = names[0];
  GLuint one[1] = {first};
  map.DeleteTextures(1, one);
  EXPECT_EQ(one[0], 7u);
  EXPECT_TRUE(map.find(first)->Free());
  GLuint plain[1] = {42};
  map.DeleteTextures(1, plain);
  EXPECT_EQ(plain[0], 42u);
}

TEST(PseudoTextures, AllocateTakesAFreeRecordOfExactlyThatSize) {
  GLPseudoTexMap map;
  GLuint names[3] = {1, 2, 3};
  map.GenTextures(3, names);
  map.Size(names[0], SIZE{64, 64});
  map.Size(names[1], SIZE{64, 32});
  EXPECT_FALSE(map.find(names[0])->Free());
  // The 64x32 record does not match either: the size must be equal, not merely similar.
  EXPECT_FALSE(map.Allocate(names[2], SIZE{64, 64})) << "the only 64x64 record is in use";
  GLuint release[1] = {names[0]};
  map.DeleteTextures(1, release);
  EXPECT_FALSE(map.Allocate(5, SIZE{64, 64})) << "only pseudo names allocate";
  ASSERT_TRUE(map.Allocate(names[2], SIZE{64, 64}));
  EXPECT_EQ(map.find(names[2]), map.find(names[0])) << "both names reach the one record";
  EXPECT_FALSE(map.find(names[0])->Free());
  // Id gives 1, the texture first behind names[0], and no longer 3: the second name has moved to
  // the reused record.
  EXPECT_EQ(map.Id(names[2]), 1u);
  map.clear();
  EXPECT_EQ(map.size(), 0u);
}

TEST(PseudoTextures, PurgeLooksAtTheFirstRecordOnly) {
  GLPseudoTexMap map;
  GLuint names[2] = {1, 2};
  map.GenTextures(2, names);
  map.Size(names[1], SIZE{8, 8});
  // kPurge takes the place of the count, and no array is needed. The first call removes the
  // unsized record, so the sized one is first for the second call, which frees but does not remove
  // it.
  map.DeleteTextures(GLPseudoTexMap::kPurge, nullptr);
  EXPECT_EQ(map.find(names[0]), nullptr) << "an unsized first record is deleted";
  EXPECT_NE(map.find(names[1]), nullptr);
  map.DeleteTextures(GLPseudoTexMap::kPurge, nullptr);
  ASSERT_NE(map.find(names[1]), nullptr) << "a sized one is only marked free";
  EXPECT_TRUE(map.find(names[1])->Free());
}

}  // namespace
