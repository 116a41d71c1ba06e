// The movie element drawn through the host device into a headless context: the factory, the frame of
// the scene frame on the picture (AVI and QuickTime the right way up), loads under new pool names, the
// template size, the change of movie with its revert, the counter per field and its hold, still mode,
// and the record with its versions and the attribute that wins over the record's path.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "media/Grabber.h"
#include "media/MoviePrimitive.h"
#include "media/tests/MovieFixtures.h"
#include "media/tests/MovieTestHost.h"
#include "platform/Archive.h"
#include "scene/ElementFactory.h"
#include "scene/SceneElements.h"

namespace kesto::testing {
namespace {

// Draws one movie element at a time into the context of ImageSceneTest and reads single pixels
// back. SetUp writes the same small clip as AVI and as QuickTime; AddMovie puts a clip on a node
// and loads it, DrawAt renders a chosen frame and field, and At reads the result.
class MovieElementTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    // The host's answers are set before the base class builds its scene with them.
    imageHost.mainFrame = true;
    imageHost.mode = 1;  // square pixels
    ImageSceneTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that method, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadEglExtensions());
    movieHost.framesPerSecond = 25.0f;
    shape.width = 32, shape.height = 16;
    avi = movies.Movie("clip.avi", shape);
    MovieShape mov = shape;
    // A different container, encoder and pixel layout for the same shape, so both clips can be
    // held to the same expected colours.
    mov.container = "mov", mov.encoder = "qtrle", mov.pixels = MoviePixels::Rgb24;
    qt = movies.Movie("clip.mov", mov);
  }
  // A movie element of the file on its own node of the scene, loaded.
  CMoviePrimitive* AddMovie(const std::string& path, const std::string& name = "movie") {
    auto* movie = new CMoviePrimitive();
    auto* node = new CNode(movie, &scene, true);
    // The extra reference belongs to the nodes list and is separate from the scene's own hold on
    // the node.
    node->AddRef();
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, false);
    movie->ResetTransformKeys();
    nodes.push_back(node);
    EXPECT_TRUE(movie->SetMovieFile(path));
    EXPECT_TRUE(movie->LoadMovie(0));
    return movie;
  }
  // Field 0 draws a progressive frame; 1 and 2 are the two fields of an interlaced one. The clear
  // comes first so that nothing from an earlier draw can satisfy a pixel check, and Finish
  // completes the drawing before pixels are read.
  void DrawAt(CMoviePrimitive* movie, int frame, int field = 0) {
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    FrameValuesRef v = movie->GetNode()->GetFrameValues(frame, field, false);
    // The node's transform goes onto the modelview as in the scene's pass, which keeps it per node.
    host->PushMatrix();
    movie->RenderAt(v.get(), frame, field);
    host->PopMatrix();
    host->Finish();
  }
  // The pixel word holds red in its top byte. Alpha is set to 255 whatever was read, so
  // comparisons depend on the colour only.
  Rgb At(int x, int y) {
    const uint32_t p = Gl().ReadPixel(x, y);
    return {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), 255};
  }

  TestMovieHost movieHost;
  MovieFolder movies;
  MovieShape shape;
  std::string avi, qt;
};

TEST_F(MovieElementTest, TypeTwentySevenMakesAMovieElementThatTextWindowsCanEmbed) {
  RegisterMovieElement();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeMovie));
  ASSERT_NE(dynamic_cast<CMoviePrimitive*>(made.get()), nullptr);
  // The cast to IEmbeddedMovie is what proves the element usable inside text, apart from its
  // concrete type.
  EXPECT_NE(dynamic_cast<IEmbeddedMovie*>(made.get()), nullptr);
  EXPECT_TRUE(made->IsImageElement());
  EXPECT_FALSE(made->lighting);
  EXPECT_FALSE(made->depthWrite);
}

TEST_F(MovieElementTest, EachSceneFrameShowsItsMovieFrameTheRightWayUp) {
  for (const std::string& path : {avi, qt}) {
    SCOPED_TRACE(path);
    CMoviePrimitive* movie = AddMovie(path, "m" + std::to_string(nodes.size()));
    ASSERT_TRUE(movie->FrameTextureReady);
    // The order jumps forward and back, so a reader that merely stepped to the next frame would
    // fail.
    for (int f : {0, 3, 1, 4}) {
      DrawAt(movie, f);
      // The sample points fit a 32 x 16 picture centred on a 64 x 64 canvas, columns 16 to 47 and
      // rows 24 to 39 counted from the bottom. Row 37 is then in the upper half, row 26 in the
      // lower, and column 4 outside. A flipped picture would swap the two colours.
      EXPECT_EQ(At(32, 37), TopColour(f)) << "frame " << f;
      EXPECT_EQ(At(32, 26), BottomColour(f)) << "frame " << f;
    }
    EXPECT_EQ(At(4, 32), (Rgb{0, 0, 0})) << "outside the picture";
    movie->SetActive(false, false);
  }
}

// Each side is rounded up by itself: 720 becomes 1024 and 486 becomes 512, while the template size
// stays that of the movie.
TEST_F(MovieElementTest, EveryLoadGetsItsOwnPoolTextureSizedToAPowerOfTwo) {
  MovieShape sd;
  sd.width = 720, sd.height = 486, sd.frames = 1;
  const std::string path = movies.Movie("sd.avi", sd);
  CMoviePrimitive* movie = AddMovie(path);
  const std::vector<std::string> first = pool->Keys();
  ASSERT_EQ(first.size(), 1u);
  // rfind with position 0 tests for a prefix; what follows it in the key differs from load to
  // load.
  EXPECT_EQ(first[0].rfind("<MOVIEFILE> movie:", 0), 0u) << first[0];
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, movie->GetImageElement()->textureInUse);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 512);
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{720, 486}));
  // Kept only to compare addresses: a reload of the same file must keep the open grabber although
  // it makes a new texture.
  const CGrabber* grabber = movie->Movie->Grabber.get();
  ASSERT_TRUE(movie->LoadMovie(0));
  EXPECT_EQ(movie->Movie->Grabber.get(), grabber) << "the same movie is not opened again";
  const std::vector<std::string> second = pool->Keys();
  // One key that differs from the first shows both halves: a new name was taken and the old entry
  // was released.
  ASSERT_EQ(second.size(), 1u) << "the earlier load gave its texture back";
  EXPECT_NE(second[0], first[0]);
  movie->SetTemplateSize(100, 50);
  ASSERT_TRUE(movie->ChangeMovie(avi, true, true, false));
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{100, 50})) << "kept for later loads";
  // Without the set size the next load takes the movie's own, which is now the 32 x 16 AVI.
  movie->ClearTemplateSize();
  ASSERT_TRUE(movie->LoadMovie(0));
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{32, 16}));
}

TEST_F(MovieElementTest, AMovieThatCannotBeLoadedRevertsToThePreviousOne) {
  CMoviePrimitive* movie = AddMovie(avi);
  const std::string missing = movies.File("gone.avi");
  // With the first two flags true a failure is silent and the old movie comes back. With both
  // false, further down, it leaves one message and the missing path in place.
  EXPECT_FALSE(movie->ChangeMovie(missing, true, true, false));
  EXPECT_TRUE(movieHost.messages.empty()) << "quiet";
  EXPECT_FALSE(IsMovieQuiet()) << "the flag is cleared again";
  EXPECT_EQ(movie->GetMovieFile(), avi);
  EXPECT_TRUE(movie->FrameTextureReady);
  // Drawing shows that the old movie is really loaded again and not just its path restored.
  DrawAt(movie, 2);
  EXPECT_EQ(At(32, 37), TopColour(2));
  EXPECT_FALSE(movie->ChangeMovie(missing, false, false, false));
  EXPECT_EQ(movieHost.messages.size(), 1u);
  EXPECT_EQ(movie->GetMovieFile(), missing) << "without revert the new file stays";
}

TEST_F(MovieElementTest, ARefreshFromThePropertiesLoadsTheFileTheyName) {
  CMoviePrimitive* movie = AddMovie(avi);
  // Setting properties does not switch the movie by itself here; RefreshContent is the step that
  // applies them.
  movie->SetMovieProperty("_Movie Path and File", Variant(qt));
  movie->SetMovieProperty("Pixel Aspect", Variant(0.5));
  movie->RefreshContent();
  EXPECT_EQ(movie->GetMovieFile(), qt);
  EXPECT_DOUBLE_EQ(movie->GetImageElement()->GetPixelAspect(), 0.5);
  movie->SetMovieProperty("_Movie Path and File", Variant(movies.File("gone.avi")));
  // RefreshContent takes no quiet argument, so the global flag is raised around the call and must
  // be lowered again for later loads to report.
  SetMovieQuiet(true);
  movie->RefreshContent();
  SetMovieQuiet(false);
  EXPECT_EQ(movie->GetMovieFile(), qt) << "back to the file that loads";
}

TEST_F(MovieElementTest, TheFreeRunningCounterStepsOncePerOutputFrameWithEitherField) {
  CMoviePrimitive* movie = AddMovie(avi);
  const bool on = true;
  // Only the fourth option is passed; with it on, the picture follows the counter instead of the
  // scene frame.
  movie->SetMovieOptions(nullptr, nullptr, nullptr, &on, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(movie->GetMovieCounter(), -1);
  movie->SetMovieFrame(0);
  // Three frames of two fields are six draws, yet the counter goes from 0 to 3. The scene frames
  // 10 to 12 have no influence on it.
  for (int f = 0; f < 3; ++f) {
    DrawAt(movie, 10 + f, 1);
    DrawAt(movie, 10 + f, 2);
  }
  EXPECT_EQ(movie->GetMovieCounter(), 3) << "interlaced: the field draw advances in the first field";
  DrawAt(movie, 0, 0);
  EXPECT_EQ(movie->GetMovieCounter(), 4) << "progressive";
  // The draw shows the counter's value first and steps afterwards: it drew frame 3 and left the
  // counter at 4.
  EXPECT_EQ(At(32, 37), TopColour(3)) << "the counter's frame, not the scene frame";
  movie->StartMediaPlayback(false);
  DrawAt(movie, 0, 0);
  EXPECT_EQ(movie->GetMovieCounter(), 4) << "advance switched off";
}

TEST_F(MovieElementTest, AHeldSceneShowsTheFrameOfFieldZeroAndFreezesTheCounter) {
  // A scene of its own with its record, which owns it.
  auto* graph = new CSceneGraph(false, nullptr);
  const SceneRaster raster{64, 64, 1, 1, 0, 0, 25.0f};
  // The unique_ptr on the record is the single owner to release: the graph, with its node and
  // movie, goes with it.
  auto record = std::make_unique<CSceneElements>(graph, raster, raster);
  graph->SetRecord(record.get());
  graph->SetChannel(&channel);
  auto* movie = new CMoviePrimitive();
  auto* node = new CNode(movie, graph, true);
  node->SetName("held");
  graph->AddNode(node, nullptr, -1, false);
  movie->ResetTransformKeys();
  ASSERT_TRUE(movie->SetMovieFile(avi));
  ASSERT_TRUE(movie->LoadMovie(0));
  const bool on = true;
  movie->SetMovieOptions(nullptr, nullptr, nullptr, &on, nullptr, nullptr, nullptr, nullptr);
  movie->SetMovieFrame(2);
  record->SetState(StateIdle, true);
  // Six field draws while idle must leave the counter at 2 and keep showing that frame.
  for (int f = 0; f < 3; ++f) {
    DrawAt(movie, f, 1);
    DrawAt(movie, f, 2);
  }
  EXPECT_EQ(movie->GetMovieCounter(), 2) << "held";
  EXPECT_EQ(At(32, 37), TopColour(2));
  record->SetState(StatePlaying, true);
  // A single first-field draw is enough to step from 2 to 3 once the scene plays.
  DrawAt(movie, 3, 1);
  EXPECT_EQ(movie->GetMovieCounter(), 3) << "playing again";
}

TEST_F(MovieElementTest, AStillImageStandsInForTheMovieUntilLeft) {
  CMoviePrimitive* movie = AddMovie(avi);
  const std::string still = Picture("still.png", 32, 16, 0xFF00FFFFu);  // yellow, as R, G, B, A bytes
  ASSERT_TRUE(movie->ShowStillImage(still));
  DrawAt(movie, 1);
  EXPECT_EQ(At(32, 32), (Rgb{255, 255, 0}));
  // A still that cannot be loaded also ends the one on show, and leaving still mode afterwards
  // still reports success.
  EXPECT_FALSE(movie->ShowStillImage(movies.File("nothere.png")));
  EXPECT_FALSE(movie->ShowingStill);
  EXPECT_TRUE(movie->LeaveStillImage());
  ASSERT_TRUE(movie->ShowStillImage(still));
  ASSERT_TRUE(movie->LeaveStillImage());
  DrawAt(movie, 1);
  EXPECT_EQ(At(32, 37), TopColour(1));
}

TEST_F(MovieElementTest, TheRecordRoundTripsAndItsAttributeWinsOverTheRecordsPath) {
  CMoviePrimitive* movie = AddMovie(avi);
  const bool loop = false, toEnd = true;
  const int interlace = 2;
  movie->SetMovieOptions(nullptr, &loop, nullptr, nullptr, &toEnd, nullptr, nullptr, &interlace);
  const int first = 1, last = 4, loopTo = 2;
  movie->SetMovieRange(&first, &last, &loopTo);
  movie->SetUpdateSwitches(1, 1);
  movie->LinkSource = "Sports";
  movie->LinkTable = "Scores";
  movie->LinkField = "Logo";
  movie->LinkRecord = 7;
  // Four switches are set, but the value read back is 1: just the lowest bit of 0x0F is kept.
  movie->LinkSettings = 0x0F;
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    movie->Serialize(ar);
    // Pushes buffered data into the stream before it is read back.
    ar.Flush();
  }
  struct Case {
    const char* name;
    std::string attribute;  // "_Movie Path and File" before the read; empty: none
    std::string shown;
  };
  const std::string missing = movies.File("missing.avi");
  // A path set as an attribute before the read wins if it loads; if the file is missing, the
  // record's own path is used.
  const Case cases[] = {{"the record's path", "", avi}, {"the attribute", qt, qt}, {"a missing attribute file", missing, avi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMoviePrimitive read;
    if (!c.attribute.empty()) read.SetMovieProperty("_Movie Path and File", Variant(c.attribute));
    // The cases share one stream, so each starts from the beginning again.
    stream.SeekToBegin();
    Archive ar(stream, Archive::load);
    read.Serialize(ar);
    // Nothing may be left over: a field skipped or read at the wrong size would show up here.
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_EQ(read.GetMovieFile(), c.shown);
    EXPECT_TRUE(read.FrameTextureReady);
    EXPECT_TRUE(movieHost.messages.empty()) << "read quietly";
    EXPECT_FALSE(IsMovieQuiet());
    // These start as the opposite of what was stored, so a getter that leaves them untouched fails
    // the checks.
    bool readLoop = true, readToEnd = false;
    read.GetMovieOptions(nullptr, &readLoop, nullptr, nullptr, &readToEnd, nullptr, nullptr, nullptr);
    EXPECT_FALSE(readLoop);
    EXPECT_TRUE(readToEnd);
    int f = 0, l = 0, t = 0;
    read.GetMovieRange(&f, &l, &t);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(read.ZeltrinUpdate, 1);
    EXPECT_EQ(read.ExternalUpdate, 1);
    EXPECT_EQ(read.LinkSource, "Sports");
    EXPECT_EQ(read.LinkField, "Logo");
    EXPECT_EQ(read.LinkRecord, 7);
    EXPECT_EQ(read.LinkSettings, 1) << "only the first link switch survives";
  }
}

// The record of an element of the given movie-source version, as an older program wrote it.
std::vector<uint8_t> OldRecord(int32_t version, const std::string& path, int32_t effectType) {
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  CPrimitive base;
  // The record opens with the base element's data, so the plain element has to carry the movie's
  // type.
  base.typeId = TypeMovie;
  base.Serialize(ar);
  // These fields are written for each version; the ones below are added in steps, so a version 3
  // record holds the additions of 2 and 3 but not the link fields of 4.
  ar << LONG(version) << path << LONG(16 | 1) << LONG(0) << LONG(-1) << LONG(0);
  ar << LONG(effectType);
  if (version > 1) ar << LONG(1);
  if (version > 2) ar << LONG(0);
  if (version > 3) ar << std::string("S") << std::string("T") << std::string("F") << LONG(3) << LONG(1);
  if (version > 4) ar << LONG(1);
  ar.Flush();
  // The stream gives up its bytes only after the flush, otherwise the tail of the record could be
  // missing.
  return stream.Detach();
}

TEST_F(MovieElementTest, OlderRecordsReadTheirFieldsAndAnUnknownEffectIsABadIndex) {
  for (int32_t version = 1; version <= 5; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    MemoryStream stream(OldRecord(version, avi, -1));
    Archive ar(stream, Archive::load);
    CMoviePrimitive read;
    read.Serialize(ar);
    EXPECT_EQ(stream.Remaining(), 0u);
    EXPECT_EQ(read.GetMovieFile(), avi);
    // A field absent from the old record keeps its default: the update switch stays 0 in version
    // 1, and the link record stays 1 up to version 3.
    EXPECT_EQ(read.ZeltrinUpdate, version > 1 ? 1 : 0);
    EXPECT_EQ(read.LinkRecord, version > 3 ? 3 : 1);
    EXPECT_EQ(read.GetFlagG(), version > 4) << "the mask object flag";
  }
  // Identical to the version 5 record that loads above except for the effect, 99 instead of -1, so
  // the exception can be put down to that field.
  MemoryStream stream(OldRecord(5, avi, 99));
  Archive ar(stream, Archive::load);
  CMoviePrimitive read;
  try {
    read.Serialize(ar);
    // Reached only if the read did not throw; an exception of another type passes the handler and
    // fails the test as well.
    ADD_FAILURE() << "read an effect that does not exist";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badIndex);
  }
}

}  // namespace
}  // namespace kesto::testing
