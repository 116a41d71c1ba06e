// The movie source: the matte beside the movie, opening by extension, the frame mapping (range, loop,
// free run, rate conversion both ways), uploads counted and the frame-before fallback, the record and
// its versions, the height warning, and the shared programs: their use counts, the matte in alpha and
// the channel reorder of 32-bit QuickTime frames read back through EGL.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <fstream>

#include "gl_resources/tests/GLResourceTestSupport.h"
#include "media/Grabber.h"
#include "media/MovieMgr.h"
#include "media/tests/MovieFixtures.h"
#include "media/tests/MovieTestHost.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"

namespace kesto::testing {
namespace {

// Drives a movie source through its working order: a file name is set, Open picks a reader, the
// range fields are filled in, scene frames are mapped to movie frames, and frames are uploaded and
// drawn. The first tests need no GL and look at fields, return values and what the host recorded;
// the later ones draw with a real context and read pixels back. The host supplies the output frame
// rate and collects log lines and warnings. Program use counts and the height warning switch
// belong to the class and not to one source, so they outlive a source and carry over between
// tests.
class MovieSourceTest : public ::testing::Test {
protected:
  TestMovieHost host;
  MovieFolder folder;
};

TEST_F(MovieSourceTest, TheMatteIsTheFileBesideTheMovieNamedWithMatte) {
  MovieShape shape;
  const std::string movie = folder.Movie("clip.AVI", shape);
  folder.Movie("clip.matte.AVI", shape);
  const std::string lone = folder.Movie("lone.avi", shape);
  CMovieMgr source(false);
  // SetFileName returns true when the path changes. It also splits off the name and extension in
  // their own case and looks for the matte, all before anything is opened.
  EXPECT_TRUE(source.SetFileName(movie));
  EXPECT_EQ(source.MattePath, folder.File("clip.matte.AVI"));
  EXPECT_EQ(source.FileName, "clip.AVI");
  EXPECT_EQ(source.Extension, "AVI");
  EXPECT_FALSE(source.SetFileName(folder.File("CLIP.avi"))) << "the same path ignoring case";
  EXPECT_TRUE(source.SetFileName(lone));
  // The matte of the previous movie must not stay behind when the new one has none beside it.
  EXPECT_TRUE(source.MattePath.empty());
  // No such file exists here: the name is split at backslashes too, and a change is reported
  // without the file being opened.
  EXPECT_TRUE(source.SetFileName("C:\\Movies\\news.mov"));
  EXPECT_EQ(source.FileName, "news.mov");
  EXPECT_EQ(source.Extension, "mov");
}

TEST_F(MovieSourceTest, OpeningChoosesTheReaderByExtensionAndReadsAMatteForAviOnly) {
  MovieShape avi;
  MovieShape mov;
  mov.container = "mov", mov.encoder = "qtrle", mov.pixels = MoviePixels::Rgb24;
  folder.Movie("a.avi", avi);
  folder.Movie("a.matte.avi", avi);
  folder.Movie("b.mov", mov);
  folder.Movie("b.matte.mov", mov);
  CMovieMgr source(false);
  source.MatteTexture = 1;  // stands for the canvas's matte texture
  // SetFileName's result does not matter here; Open works on the path it stored.
  source.SetFileName(folder.File("a.avi"));
  ASSERT_TRUE(source.Open(false, false, false));
  ASSERT_NE(source.MatteGrabber, nullptr);
  EXPECT_FALSE(source.Grabber->IsQuickTime());
  EXPECT_EQ(source.LastFrame, 5) << "-1 becomes the frame count";
  // The raw pointer is kept for comparing identity, since a second Open must leave the existing
  // reader in place.
  const CGrabber* first = source.Grabber.get();
  EXPECT_TRUE(source.Open(false, false, false));
  EXPECT_EQ(source.Grabber.get(), first) << "the second open only reports whether the movie has frames";

  source.SetFileName(folder.File("b.mov"));
  ASSERT_TRUE(source.Open(false, false, false));
  // A new file name followed by Open replaces the AVI reader, and the matte reader goes with it
  // although b.matte.mov exists.
  EXPECT_TRUE(source.Grabber->IsQuickTime());
  EXPECT_EQ(source.MatteGrabber, nullptr) << "QuickTime movies take no matte";
  // The value 1 names no texture made by this test, so it is taken back before the source is used
  // further and destroyed.
  source.MatteTexture = 0;

  std::ofstream(folder.File("c.mpg")) << "x";
  source.SetFileName(folder.File("c.mpg"));
  // The file exists, but no reader takes its extension. The reader of b.mov must be gone as well,
  // or the source would go on showing the old movie.
  EXPECT_FALSE(source.Open(false, false, false));
  EXPECT_EQ(source.Grabber, nullptr);
}

TEST_F(MovieSourceTest, AMovieThatFailedToOpenIsTriedAgainOnTheNextOpen) {
  const std::string path = folder.File("late.avi");
  CMovieMgr source(false);
  source.SetFileName(path);
  // The first Open is meant to fail, so its message box is held back, and the setting is restored
  // at once for later tests.
  SetMovieQuiet(true);
  EXPECT_FALSE(source.Open(false, false, false));
  SetMovieQuiet(false);
  // The file appears under the path already set. SetFileName is not called again, so the second
  // Open alone has to make a new reader.
  WriteMovie(path, MovieShape{});
  EXPECT_TRUE(source.Open(false, false, false)) << "the failed reader was not kept";
}

TEST_F(MovieSourceTest, SceneFramesMapToMovieFrames) {
  MovieShape shape;
  shape.frames = 40;
  shape.width = 4, shape.height = 2;
  const std::string path = folder.Movie("long.avi", shape);
  struct Case {
    const char* name;
    int first, last, loopTo;
    bool loop;
    float outputRate;
    std::vector<std::pair<int, int>> frames;  // relative frame, movie frame
  };
  // A loop runs from the loop-to frame through the last frame, both included. With 10, 20 and 15
  // it is 6 frames long: relative frame 11 would be 21, one past the end, and shows 15, while 17
  // would be 27 and shows 15 again. Rate conversion multiplies by movie rate over output rate, so
  // 30 scene frames at 29.97 give 30 * 25 / 29.97 = 25.03, shown as 25. At 25.005 the same sum
  // would give 29.994, yet 30 is expected because no conversion takes place.
  const Case cases[] = {
      {"range with loop", 10, 20, 15, true, 25.0f, {{0, 10}, {10, 20}, {11, 15}, {16, 20}, {17, 15}, {22, 20}}},
      {"range without loop", 10, 20, 15, false, 25.0f, {{0, 10}, {10, 20}, {11, 20}, {100, 20}}},
      {"25 fps on 29.97", 0, 40, 0, true, 29.97f, {{0, 0}, {30, 25}, {6, 5}}},
      {"25 fps on 20", 0, 40, 0, true, 20.0f, {{8, 10}, {4, 5}}},
      {"a rate within 0.01 is not converted", 0, 40, 0, true, 25.005f, {{30, 30}}},
      {"loop-to past the last frame shows the last", 0, 20, 30, true, 25.0f, {{20, 20}, {21, 20}, {40, 20}}},
      {"a negative frame is 0", -5, 20, 0, true, 25.0f, {{0, 0}, {6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMovieMgr source(false);
    source.SetFileName(path);
    ASSERT_TRUE(source.Open(false, false, false));
    // The output rate comes from the host and not from the source, so each case sets it before any
    // frame is mapped.
    host.framesPerSecond = c.outputRate;
    source.FirstFrame = c.first;
    source.LastFrame = c.last;
    source.LoopToFrame = c.loopTo;
    source.Loop = c.loop;
    // The range fields are assigned directly, which checks nothing, so the loop-to frame has to be
    // clamped afterwards. In the case with loop-to 30 and last frame 20 it becomes 20, and the
    // loop is that one frame.
    source.ClampLoopTo();
    for (const auto& [n, f] : c.frames) EXPECT_EQ(source.GetMovieFrame(n, 0), f) << "relative " << n;
  }
}

TEST_F(MovieSourceTest, FreeRunningUsesItsOwnCounterOnceStarted) {
  const std::string path = folder.Movie("free.avi", MovieShape{});
  host.framesPerSecond = 25.0f;
  CMovieMgr source(false);
  EXPECT_EQ(source.GetMovieFrame(3, 0), 0) << "no movie";
  source.SetFileName(path);
  ASSERT_TRUE(source.Open(false, false, false));
  source.IgnorePauses = true;
  EXPECT_EQ(source.GetMovieFrame(2, 0), 2) << "not started: the scene frame";
  // FreeRunFrame is -1 until SetFrame starts the counter, and advancing it before then must not
  // start it.
  source.AdvanceFrame();
  EXPECT_EQ(source.FreeRunFrame, -1.0f);
  source.SetFrame(1);
  // The scene frame 4 passed in is now ignored in favour of the counter.
  EXPECT_EQ(source.GetMovieFrame(4, 0), 1);
  source.AdvanceFrame();
  EXPECT_EQ(source.GetMovieFrame(4, 0), 2);
  // With advancing switched off the counter keeps its place, so the movie stands still at frame 2.
  source.AdvanceEnabled = false;
  source.AdvanceFrame();
  EXPECT_EQ(source.GetMovieFrame(4, 0), 2);
  source.PlayToEnd = true;
  EXPECT_FALSE(source.IsMovieDone(0));
  source.SetFrame(4);
  EXPECT_TRUE(source.IsMovieDone(0)) << "frame 4 reached: last frame 5 less one";
  // With a loop-to frame of 0, the loop length of last - loop-to + 1 would be -1 - 0 + 1 = 0,
  // which cannot be used for a remainder.
  source.LastFrame = -1;
  source.ClampLoopTo();
  EXPECT_EQ(source.GetMovieFrame(3, 0), 0) << "a last frame of -1 wraps without dividing by zero";
}

TEST_F(MovieSourceTest, TheRecordKeepsItsFieldsAndReadsEveryVersion) {
  const std::string path = folder.Movie("rec.avi", MovieShape{});
  CMovieMgr written(false);
  written.SetFileName(path);
  written.Loop = false;
  written.IgnorePauses = true;
  written.SpareOption = true;
  written.PlayToEnd = true;
  written.InvertAlpha = true;
  written.FirstFrame = 2;
  // Frame 9 lies past the movie's five frames, but the source is never opened, so the record must
  // carry the number unchanged. Loop-to 4 lies below it and is not pulled back on reading.
  written.LastFrame = 9;
  written.LoopToFrame = 4;
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    EXPECT_EQ(written.Serialize(ar), 5);
    // The archive is flushed so that the stream holds the complete record before its bytes are
    // copied.
    ar.Flush();
  }
  const std::vector<uint8_t> bytes = stream.Bytes();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 5);
  for (uint8_t version = 0; version <= 6; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::vector<uint8_t> copy = bytes;
    // Only the version in the first byte changes and the rest stays as written, so versions 0 to 5
    // must read the same fields from the same layout.
    copy[0] = version;
    MemoryStream in(copy);
    Archive ar(in, Archive::load);
    CMovieMgr read(false);
    // A version above the current 5 has to throw. ADD_FAILURE marks the case where it does not,
    // since the catch block would then be passed over in silence.
    if (version == 6) {
      try {
        read.Serialize(ar);
        ADD_FAILURE() << "a newer record was read";
      } catch (const ArchiveException& e) {
        EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
      }
      continue;
    }
    EXPECT_EQ(read.Serialize(ar), version);
    EXPECT_EQ(read.Path, path);
    EXPECT_FALSE(read.Loop);
    EXPECT_TRUE(read.IgnorePauses);
    EXPECT_TRUE(read.SpareOption);
    EXPECT_TRUE(read.PlayToEnd);
    EXPECT_TRUE(read.InvertAlpha);
    EXPECT_EQ(read.FirstFrame, 2);
    EXPECT_EQ(read.LastFrame, 9);
    EXPECT_EQ(read.LoopToFrame, 4);
    // Nothing may be left over: a reader that stops short would take the rest of this record for
    // the next object in a scene file.
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST_F(MovieSourceTest, ALoopFramePastTheLastIsPulledBackOnReadAndLogged) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    // The record is written by hand in the order version, path, flags, first frame, last frame,
    // loop-to frame, which puts a loop-to of 12 past a last frame of 10 into the stream.
    ar << LONG(5) << std::string("C:\\m.avi") << LONG(16 | 1) << LONG(0) << LONG(10) << LONG(12);
    ar.Flush();
  }
  stream.SeekToBegin();
  Archive ar(stream, Archive::load);
  CMovieMgr read(false);
  read.Serialize(ar);
  EXPECT_EQ(read.LoopToFrame, 10);
  // The log line gives the file name without its folder.
  EXPECT_EQ(host.CountPrefix("Movies: Loop frame 12 of m.avi lies past the last frame 10"), 1);
}

TEST_F(MovieSourceTest, MoviesTallerThan576LinesWarnUntilDontShowAgain) {
  MovieShape tall;
  tall.width = 4, tall.height = 577, tall.frames = 1;
  MovieShape pal = tall;
  pal.height = 576;
  const std::string tallPath = folder.Movie("tall.avi", tall), palPath = folder.Movie("pal.avi", pal);
  // The switch is shared by all sources, so it is cleared at the start, against an earlier test,
  // and again at the end, for the tests that follow.
  CMovieMgr::SetHeightWarningOff(false);
  // Each call uses a new source, so a warning that stays away is held back by the shared switch
  // and not by something the source remembers.
  const auto open = [&](const std::string& path) {
    CMovieMgr source(false);
    source.SetFileName(path);
    return source.Open(false, false, false);
  };
  // Exactly 576 lines is still allowed; 577 is the first height that warns.
  EXPECT_TRUE(open(palPath));
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(open(tallPath));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0],
            "Movie height exceeds 576 lines.  This movie may generate Stream Errors during real time playback.  For "
            "information on optimizing movie playback, visit the free Velmar Kesto Pro Tutorials");
  // The tick is made in the box itself, so the warning appears once more, as the second, and stays
  // away from the third open on.
  host.tickDontShowAgain = true;
  EXPECT_TRUE(open(tallPath));
  EXPECT_EQ(host.warnings.size(), 2u);
  EXPECT_TRUE(open(tallPath));
  EXPECT_EQ(host.warnings.size(), 2u) << "not again until the program ends";
  CMovieMgr::SetHeightWarningOff(false);
}

// ---- on GL ----

class MovieSourceGlTest : public HostDeviceTest {
protected:
  // Members are destroyed in reverse order, so this one, declared first, goes after the host, the
  // folder and the owner.
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // looked for here before the context is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadEglExtensions());
    // The owner's type decides whether a source takes a program; another type gets none, as the
    // last test shows.
    owner.typeId = TypeMovie;
    host.framesPerSecond = 25.0f;
  }
  // The source's frame drawn over the whole target; the colour at the centre.
  Rgb DrawCentre(CMovieMgr& source, bool blend) {
    glViewport(0, 0, Width(), Height());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, source.FrameTexture);
    glColor4f(1, 1, 1, 1);
    // The program has to be chosen before glBegin, since GL allows no such state change between
    // glBegin and glEnd.
    source.BeginMovieProgram(true);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(source.SExtent, 0);
    glVertex2f(1, -1);
    glTexCoord2f(source.SExtent, source.TExtent);
    glVertex2f(1, 1);
    glTexCoord2f(0, source.TExtent);
    glVertex2f(-1, 1);
    glEnd();
    source.EndMovieProgram();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    uint8_t p[4] = {};
    // The pixel is taken a quarter of the way up, clear of the seam at half height where
    // two-coloured frames change. Row 0 of the texture is at the lower edge, so an AVI shows its
    // bottom colour here.
    glReadPixels(Width() / 2, Height() / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  TestMovieHost host;
  MovieFolder folder;
  CPrimitive owner;
};

TEST_F(MovieSourceGlTest, AnUnchangedFrameIsNotUploadedAgainAndAMissingOneFallsBack) {
  const std::string path = folder.Movie("count.avi", MovieShape{});
  CMovieMgr source(true);
  source.SetOwner(&owner);
  source.SetFileName(path);
  ASSERT_TRUE(source.Open(false, false, true));
  // The 16 x 8 frame lies in a 32 x 32 texture, so it reaches half of the width and a quarter of
  // the height.
  EXPECT_FLOAT_EQ(source.SExtent, 16.0f / 32.0f);
  EXPECT_FLOAT_EQ(source.TExtent, 8.0f / 32.0f);
  EXPECT_EQ(source.UploadFrame(1, 0, 0, false), source.FrameTexture);
  EXPECT_EQ(source.UploadFrame(1, 0, 0, false), source.FrameTexture);
  EXPECT_EQ(host.CountPrefix("Movies: TexSubImage2D"), 1) << "an unchanged frame is not uploaded again";
  EXPECT_EQ(source.LastFetchedFrame, 1);
  source.UploadFrame(5, 0, 0, false);  // the last frame is the frame count: one past the last index
  EXPECT_EQ(host.Count("Movies: GetData(5)"), 1);
  EXPECT_EQ(host.Count("Movies: GetData(4)"), 1) << "the frame before";
  // The source remembers the number asked for, 5, although the picture in the texture is that of
  // frame 4.
  EXPECT_EQ(source.LastFetchedFrame, 5);
  EXPECT_EQ(DrawCentre(source, false), BottomColour(4));
  EXPECT_EQ(source.RefetchFrame(), S_OK);
  source.StepFrame();
  EXPECT_EQ(source.LastFetchedFrame, -1) << "a step makes the next upload go through";
  CMovieMgr empty(false);
  // A source without a movie has nothing to fetch again and says so with an error code.
  EXPECT_EQ(empty.RefetchFrame(), E_POINTER);
}

TEST_F(MovieSourceGlTest, TheMatteMovieBecomesTheAlphaOfThePicture) {
  MovieShape picture;
  picture.colour = [](int, int, int) { return Rgb{200, 100, 40}; };
  MovieShape matte = picture;
  // Frame 0 is half grey and frame 1 white, so the same picture is drawn once half transparent and
  // once opaque.
  matte.colour = [](int f, int, int) { return f == 0 ? Rgb{128, 128, 128} : Rgb{255, 255, 255}; };
  const std::string path = folder.Movie("keyed.avi", picture);
  folder.Movie("keyed.matte.avi", matte);
  CMovieMgr source(true);
  ASSERT_NE(source.MatteTexture, 0u) << "the canvas makes the matte texture";
  source.SetOwner(&owner);
  source.SetFileName(path);
  ASSERT_TRUE(source.Open(false, false, true));
  ASSERT_NE(source.MatteGrabber, nullptr);
  EXPECT_TRUE(CMovieMgr::IsProgramBuilt(CMovieMgr::kAlphaMapProgram));
  // A count of exactly 1 also needs the sources of earlier tests to have given their uses back.
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kAlphaMapProgram), 1);
  // The last argument chooses the matte reader and its texture, so each frame takes two uploads,
  // one for the matte and one for the picture.
  source.UploadFrame(0, 0, 0, true);
  source.UploadFrame(0, 0, 0, false);
  const Rgb half = DrawCentre(source, true);
  // Grey 128 gives an alpha of 128 / 255 = 0.502, so over black 200, 100, 40 becomes about 100,
  // 50, 20; the tolerance of 2 covers the rounding.
  EXPECT_TRUE(Near(half, Rgb{100, 50, 20}, 2)) << half;
  for (CGrabber* g : {source.Grabber.get(), source.MatteGrabber.get()}) ASSERT_NE(g, nullptr);
  source.UploadFrame(1, 0, 0, true);
  source.UploadFrame(1, 0, 0, false);
  EXPECT_TRUE(Near(DrawCentre(source, true), Rgb{200, 100, 40}, 1));
}

TEST_F(MovieSourceGlTest, QuickTimeChannelsAreReorderedAndProgramsSharedByCount) {
  MovieShape shape;
  shape.container = "mov", shape.encoder = "qtrle", shape.pixels = MoviePixels::Argb;
  shape.colour = [](int, int, int) { return Rgb{220, 120, 20, 255}; };
  const std::string path = folder.Movie("argb.mov", shape);
  auto first = std::make_unique<CMovieMgr>(true);
  first->SetOwner(&owner);
  first->SetFileName(path);
  ASSERT_TRUE(first->Open(false, false, true));
  // Only a 32-bit QuickTime movie needs its channels reordered, as its bytes run A, R, G, B while
  // GL takes them as R, G, B, A.
  ASSERT_TRUE(first->Is32BitQuickTime());
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram), 1);
  first->UploadFrame(0, 0, 0, false);
  // Alpha is 255, so blending leaves the colour as it is and the comparison can be exact.
  EXPECT_EQ(DrawCentre(*first, true), (Rgb{220, 120, 20, 255}));

  CMovieMgr second(true);
  second.SetOwner(&owner);
  second.SetFileName(path);
  ASSERT_TRUE(second.Open(false, false, true));
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram), 2);

  // The old setting is stored before the new one is made, and the program state is fetched before
  // the rebuild, which uses it to tell which program the source holds so far.
  first->PreviousInvertAlpha = first->InvertAlpha;
  first->InvertAlpha = true;
  bool was32 = false, hadMatte = false;
  first->GetProgramState(&was32, &hadMatte);
  first->RebuildPrograms(&was32, &hadMatte);
  // The first source moves its use from one program to the other, so the count falls from 2 to 1
  // here and the use left is that of the second source.
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram), 1);
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kAinvBGRMapProgram), 1);
  first->RebuildPrograms(&was32, &hadMatte);
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kAinvBGRMapProgram), 1) << "a source holds one use";
  // Frame 0 is already in the texture and would be passed over as unchanged; -1 makes the upload
  // go through.
  first->LastFetchedFrame = -1;
  first->UploadFrame(0, 0, 0, false);
  // Inverting turns alpha 255 into 0, so blending adds nothing to the cleared target.
  EXPECT_EQ(DrawCentre(*first, true), (Rgb{0, 0, 0, 0})) << "inverted alpha: the opaque frame is clear";
  // Destroying a source gives its use back, and the program is removed when its last use goes. The
  // other program stays, as the second source still holds it.
  first.reset();
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kAinvBGRMapProgram), 0);
  EXPECT_FALSE(CMovieMgr::IsProgramBuilt(CMovieMgr::kAinvBGRMapProgram));
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram), 1);
}

TEST_F(MovieSourceGlTest, SourcesOfOtherOwnersTakeNoProgram) {
  // The movie is 32-bit QuickTime, the kind that takes the reorder program when the owner is a
  // movie, so the owner's type makes the difference.
  const std::string path = folder.Movie("plain.mov", [] {
    MovieShape s;
    s.container = "mov", s.encoder = "qtrle", s.pixels = MoviePixels::Argb;
    return s;
  }());
  CPrimitive image;
  image.typeId = Type2DObject;
  CMovieMgr source(true);
  source.SetOwner(&image);
  source.SetFileName(path);
  // The count is compared with its value before Open and not with 0, because it is shared by all
  // sources.
  const int before = CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram);
  ASSERT_TRUE(source.Open(false, false, true));
  EXPECT_EQ(CMovieMgr::ProgramUseCount(CMovieMgr::kABGRMapProgram), before);
}

}  // namespace
}  // namespace kesto::testing
