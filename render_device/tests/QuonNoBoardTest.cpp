// The board device with no board libraries at all: it must come up, tell the operator, and answer the
// neutral results so the system runs on without boards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/DynamicLibrary.h"
#include "outside/quon/BoardEntries.h"
#include "render_device/QuonGL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/VTable.h"
#include "render_device/tests/DeviceTestSupport.h"

namespace {

// Gives each test a board device whose library folder is an empty temporary directory. Contexts in
// these tests are addresses of local ints, used purely as handles.
class NoBoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("kesto-noboard-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    // Set before the device is made, so that a library lookup during its construction already goes
    // to the empty folder.
    kesto::DynamicLibrary::SetLibraryFolder(m_folder);
    m_board = std::make_unique<CQuonGL>();
  }
  void TearDown() override {
    // The thread's state outlives the fixture and may still name a local int of the finished test,
    // so it is cleared while the device exists to do it. The folder is deleted last, after the
    // device is gone and the library path no longer points to it.
    m_board->CurrentContext(nullptr);
    m_board.reset();
    kesto::DynamicLibrary::SetLibraryFolder({});
    std::filesystem::remove_all(m_folder);
  }
  CQuonGL& Board() { return *m_board; }

  std::filesystem::path m_folder;
  std::unique_ptr<CQuonGL> m_board;
};

TEST_F(NoBoardTest, AnswersNeutralResultsAndSaysSoAtStartUp) {
  CQuonGL& b = Board();
  EXPECT_FALSE(b.Present());
  EXPECT_NE(b.StartupMessage().find("not found"), std::string::npos);
  EXPECT_STREQ(b.Version(), "");
  EXPECT_EQ(b.Build(), 0);

  int value = 7;
  unsigned long word = 0;
  float x = 0, y = 0, z = 0;
  kesto::render::board::PlayRecord record{};
  // Wrapping each call to return long long lets flags, counts, pointers (as a test against null)
  // and a scaled frame rate share one loop. The rate 29.97 becomes 2997, which avoids comparing
  // floats.
  struct Case {
    const char* what;
    std::function<long long()> call;
    long long expected;
  };
  // Neutral does not mean zero throughout: the type and slot queries answer -1, while
  // HasVideoInput and DeleteContext answer 1. Callers see these values on a system without boards,
  // so changing one changes how that system runs. The casts on null choose between overloads.
  const Case cases[] = {
      {"GetError is invalid operation", [&] { return b.GetError(); }, 0x0502},
      {"IsEnabled", [&] { return b.IsEnabled(GL_BLEND); }, GL_FALSE},
      {"Begin reports normal render mode", [&] { return b.Begin(GL_QUADS); }, 0x1C00},
      {"RenderMode", [&] { return b.RenderMode(GL_RENDER); }, 0},
      {"CreateContext", [&] { return b.CreateContext(1, nullptr) != nullptr; }, 0},
      {"GetVideoType", [&] { return b.GetVideoType(); }, -1},
      {"GetFrameRate x100", [&] { return std::lround(b.GetFrameRate() * 100); }, 2997},
      {"Interlaced", [&] { return b.Interlaced(); }, 0},
      {"HasVideoInput", [&] { return b.HasVideoInput(); }, 1},
      {"GetObelSlot", [&] { return b.GetObelSlot(nullptr); }, -1},
      {"SwapBuffers reached no board", [&] { return b.SwapBuffers(nullptr); }, 0},
      {"DeleteAnimation reached no board", [&] { return b.DeleteAnimation(nullptr, nullptr); }, 0},
      {"AnimPlay reached no board", [&] { return b.AnimPlay(nullptr, nullptr, &record, nullptr); }, 0},
      {"SetTimeCode packed", [&] { return b.SetTimeCode(nullptr, 0x01020304ul); }, 0},
      {"SetTimeCode h:m:s:f reached no board", [&] { return b.SetTimeCode(nullptr, 1, 2, 3, 4); }, 0},
      {"GetTimeCode", [&] { return b.GetTimeCode(nullptr, &word); }, 0},
      {"VideoStandard(null)", [&] { return b.VideoStandard(static_cast<int*>(nullptr)); }, 0},
      {"VideoStandard(&value)", [&] { return b.VideoStandard(&value); }, 0},
      {"MixerControl", [&] { return b.MixerControl(nullptr, 1, 2, 3, 4); }, 0},
      {"CreateAnimation", [&] { return b.CreateAnimation(nullptr, 0) != nullptr; }, 0},
      {"AnimAddField", [&] { return b.AnimAddField(nullptr, nullptr, 0, static_cast<void*>(nullptr)); }, 0},
      {"VideoIOKeyerEnable()", [&] { return b.VideoIOKeyerEnable(); }, 0},
      {"DeleteContext", [&] { return b.DeleteContext(nullptr); }, 1},
      {"ShareLists same", [&] { return b.ShareLists(&x, &x); }, 1},
      {"ShareLists different", [&] { return b.ShareLists(&x, &y); }, 0},
      {"BitCount", [&] { return b.BitCount(nullptr); }, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  b.Origin(&x, &y, &z);  // no board, no local stacks: must simply return
}

TEST_F(NoBoardTest, MakeCurrentTakesTheContextOnlyWhenTheSwitchSucceeds) {
  CQuonGL& b = Board();
  int a = 0, other = 0;
  // Notes a as the context this thread last switched to. With no board, asking for that same one
  // succeeds, while asking for other fails and leaves no current context.
  kesto::render::CurrentThreadState().lastQuonContext = &a;
  EXPECT_FALSE(b.MakeCurrent(&other, nullptr));
  EXPECT_EQ(b.CurrentContext(), nullptr);
  EXPECT_TRUE(b.MakeCurrent(&a, nullptr));
  EXPECT_EQ(b.CurrentContext(), &a);
  // Passing null reports false yet still clears the current context; the note of the last switch
  // stays at a, as the final check shows.
  EXPECT_FALSE(b.MakeCurrent(nullptr, nullptr));
  EXPECT_EQ(b.CurrentContext(), nullptr);
  EXPECT_EQ(kesto::render::CurrentThreadState().lastQuonContext, &a);
}

// Making a context current also fills the thread's cached pointers to its record and its local
// matrix. Deleting it has to clear them along with the current context, or later calls on this
// thread would work on data of a context that is gone.
TEST_F(NoBoardTest, DeletingTheCurrentContextForgetsItOnTheThread) {
  CQuonGL& b = Board();
  int a = 0;
  b.CurrentContext(&a);
  ASSERT_NE(kesto::render::CurrentThreadState().quonContextData, nullptr);
  EXPECT_TRUE(b.DeleteContext(&a));
  EXPECT_EQ(b.CurrentContext(), nullptr);
  EXPECT_EQ(kesto::render::CurrentThreadState().quonContextData, nullptr);
  EXPECT_EQ(kesto::render::CurrentThreadState().quonLocalMatrix, nullptr);
}

TEST_F(NoBoardTest, LocalMatrixAnswersMatrixQueries) {
  CQuonGL& b = Board();
  int a = 0;
  b.CurrentContext(&a);
  b.MatrixMode(GL_MODELVIEW);
  b.LoadIdentity();
  b.Translatef(1, 2, 3);
  // The scale comes after the translation and so leaves it at 1, 2, 3; in the other order it would
  // read 2, 4, 6.
  b.Scalef(2, 2, 2);
  GLfloat m[16] = {};
  b.GetFloatv(0x0BA6, m);
  EXPECT_FLOAT_EQ(m[0], 2);
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[13], 2);
  EXPECT_FLOAT_EQ(m[14], 3);
  GLfloat other[4] = {9, 9, 9, 9};
  b.GetFloatv(GL_COLOR_CLEAR_VALUE, other);  // not a matrix: the board's (missing) answer stays
  EXPECT_FLOAT_EQ(other[0], 9);
}

TEST_F(NoBoardTest, DeferredDeletesQueueInOrderAndDrainWhenSwitchedOff) {
  CQuonGL& b = Board();
  int a = 0;
  b.CurrentContext(&a);
  kesto::testing::LogCapture log(b);
  b.EnableLogging(true);
  b.DeferDeleteTextures(true);
  const GLuint names[3] = {5, 6, 7};
  b.DeleteTextures(3, names);
  CContextData* record = kesto::render::CurrentThreadState().quonContextData;
  ASSERT_NE(record, nullptr);
  // The names wait in the context's record in the order they were given, and nothing is deleted
  // yet.
  EXPECT_EQ(*record->TexDelList(), (std::list<unsigned>{5, 6, 7}));
  EXPECT_NE(log.Take().find("DEFERRED"), std::string::npos);
  // Switching the deferral off empties the queue at once. Take has already removed the earlier
  // text, so drained holds just what this call logs.
  b.DeferDeleteTextures(false);
  EXPECT_TRUE(record->TexDelList()->empty());
  const std::string drained = log.Take();
  EXPECT_EQ(drained.find("DEFERRED"), std::string::npos);
  // The first and last match differ only if there are at least two, so the names went out in
  // separate calls of one. With no match both are npos and the check fails.
  EXPECT_LT(drained.find("DeleteTextures (1"), drained.rfind("DeleteTextures (1"));
  b.EnableLogging(false);
}

TEST_F(NoBoardTest, TextureErrorFlagIsReadOnce) {
  CQuonGL& b = Board();
  EXPECT_FALSE(b.GetTextureError());  // no context: off
  int a = 0;
  b.CurrentContext(&a);
  b.SetTextureError(true);
  // Reading the flag also clears it, so one error is reported to one reader; the next read is
  // false.
  EXPECT_TRUE(b.GetTextureError());
  EXPECT_FALSE(b.GetTextureError());
}

TEST_F(NoBoardTest, ClipPlanesAreKeptOnlyWhenTheBoardTookThem) {
  CQuonGL& b = Board();
  const GLdouble eq[4] = {1, 2, 3, 4};
  b.ClipPlane(0x3002, eq);
  // The 9s tell an answer of zeros from no answer: 0x3002 gets zeros written, whereas 0x3006 is
  // not taken as a plane and leaves its array alone.
  GLdouble out[4] = {9, 9, 9, 9};
  b.GetClipPlane(0x3002, out);
  EXPECT_EQ(out[0], 0.0);  // the board never had it
  GLdouble untouched[4] = {9, 9, 9, 9};
  b.GetClipPlane(0x3006, untouched);
  EXPECT_EQ(untouched[0], 9.0);
}

// The version is the text before the word, trailing blank included, and the number is read after
// any blanks up to the first non-digit, so "42x" gives 42. Without a word or a number the build is
// 0, and 99999999999 is held at INT32_MAX instead of wrapping.
TEST(FileVersionText, SplitsAtTheWordBuild) {
  struct Case {
    const char* text;
    const char* version;
    int32_t build;
  } cases[] = {
      {"4.2.0 Build 113", "4.2.0 ", 113},
      {"4.2.0", "4.2.0", 0},
      {"4.2.0 Build", "4.2.0 ", 0},
      {"1.0Build   42x", "1.0", 42},
      {"2.0 Build 99999999999", "2.0 ", INT32_MAX},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    FileVersion parsed = ParseFileVersion(c.text);
    EXPECT_EQ(parsed.text, c.version) << c.text;
    EXPECT_EQ(parsed.build, c.build) << c.text;
  }
  // With no such word all 300 characters would be version text; it is cut to kMaxName.
  EXPECT_EQ(ParseFileVersion(std::string(300, '9')).text.size(), VTable::kMaxName);
}

// Uses the fixture for its empty folder, so the load fails. A table in that state must still be
// usable: indexes 0 and -1 give null, the version is an empty text rather than null, and Free
// succeeds with nothing to release.
TEST_F(NoBoardTest, EmptyTablesAnswerNull) {
  VlmVTable table;
  EXPECT_FALSE(table.LoadLibraryA("vlmgl.dll"));
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(table[-1], nullptr);
  EXPECT_STREQ(table.Version(), "");
  EXPECT_EQ(table.Build(), 0);
  EXPECT_FALSE(table.IsStdCall());
  EXPECT_TRUE(table.Free());
}

}  // namespace
