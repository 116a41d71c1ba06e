// The movie frame grabbers on movies made by the tests: AVI through the avi demuxer (rawvideo, mjpeg,
// an audio stream first), QuickTime through the movie reader (qtrle, 24 and 32 bits), the refusals and
// their boxes, field filtering, and the upload into a texture read back through EGL.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "media/Grabber.h"
#include "media/tests/MovieFixtures.h"
#include "media/tests/MovieTestHost.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {
namespace {

// Makes small movies in a scratch folder, opens each with a grabber and compares what is delivered
// with the colours the movie was made from. Data runs from a colour function through the encoder
// and the file to GetFrameData, and in the upload tests on through UploadFrame into a texture that
// is read back. AVI frames arrive bottom row first and QuickTime frames top row first, so the
// expected rows depend on the reader. The host object beside the folder collects the messages and
// log lines that the tests count.
class GrabberTest : public ::testing::Test {
protected:
  TestMovieHost host;
  MovieFolder folder;
};

// Row r of the delivered frame as seen from the top of the picture.
int TopRow(const CGrabber& g, int y) { return g.IsTopDown() ? y : g.GetHeight() - 1 - y; }

TEST_F(GrabberTest, KindsDeliverEachFrameInTheirRowOrderAndLayout) {
  struct Case {
    const char* name;
    MovieShape shape;
    bool quickTime;
    int bits;
    uint32_t format;
    int tolerance;
  };
  MovieShape raw;
  MovieShape mjpeg;
  mjpeg.encoder = "mjpeg";
  mjpeg.width = 32, mjpeg.height = 16;
  MovieShape qt;
  qt.container = "mov", qt.encoder = "qtrle", qt.pixels = MoviePixels::Rgb24;
  MovieShape qt32 = qt;
  qt32.pixels = MoviePixels::Argb;
  // Lossless encoders must give the colours back exactly, while JPEG may be off by up to 14 in
  // each channel. The 32-bit QuickTime frame is reported as GL_RGBA although its bytes run A, R,
  // G, B, the order in which PixelAt reads them.
  const Case cases[] = {
      {"raw.avi", raw, false, 24, GL_BGR, 0},
      {"photo.avi", mjpeg, false, 24, GL_BGR, 14},
      {"rle.mov", qt, true, 24, GL_RGB, 0},
      {"rle32.mov", qt32, true, 32, GL_RGBA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Movie(c.name, c.shape);
    std::unique_ptr<CGrabber> g;
    if (c.quickTime) g = std::make_unique<CQTGrabber>(path);
    else g = std::make_unique<CVFWGrabber>(path);
    ASSERT_TRUE(g->Open());
    EXPECT_EQ(g->GetWidth(), c.shape.width);
    EXPECT_EQ(g->GetHeight(), c.shape.height);
    EXPECT_EQ(g->GetFrameCount(), c.shape.frames);
    EXPECT_NEAR(g->GetFrameRate(), 25.0f, 0.01f);
    EXPECT_EQ(g->GetBitsPerPixel(), c.bits);
    EXPECT_EQ(g->GetPixelFormat(), c.format);
    EXPECT_EQ(g->IsTopDown(), c.quickTime);
    EXPECT_EQ(g->GetPath(), path);
    const int bytes = c.bits / 8;
    // Out of order, so that seeking back and forth is covered.
    for (int f : {0, 3, 1, 4, 4, 2}) {
      // Frame 4 is asked for twice running, and the second answer must hold the same picture.
      const uint8_t* rows = g->GetFrameData(f);
      ASSERT_NE(rows, nullptr) << "frame " << f;
      // In an 8-line AVI the top picture line is delivered row 7, in a QuickTime frame it is row
      // 0.
      const Rgb top = PixelAt(rows, g->RowStride(), bytes, !c.quickTime, 2, TopRow(*g, 0));
      const Rgb bottom = PixelAt(rows, g->RowStride(), bytes, !c.quickTime, 2, TopRow(*g, c.shape.height - 1));
      EXPECT_TRUE(Near(top, TopColour(f), c.tolerance)) << "frame " << f << " top " << top;
      EXPECT_TRUE(Near(bottom, BottomColour(f), c.tolerance)) << "frame " << f << " bottom " << bottom;
      // Near leaves alpha out and PixelAt fills in 255 for 3-byte pixels, so alpha is compared
      // only where the frame stores it.
      if (c.bits == 32) {
        EXPECT_EQ(top.a, 255);
      }
    }
    if (!c.quickTime) {
      EXPECT_EQ(g->GetFrameData(c.shape.frames), nullptr) << "the frame after the last";
    }
    EXPECT_EQ(g->GetFrameData(-1), nullptr);
  }
}

TEST_F(GrabberTest, AnAviWhoseFirstStreamIsAudioShowsItsVideoStream) {
  MovieShape shape;
  shape.frames = 4;
  const std::string path = folder.File("sound.avi");
  WriteAudioFirstAvi(path, shape);
  CVFWGrabber g(path);
  ASSERT_TRUE(g.Open());
  EXPECT_EQ(g.GetWidth(), 16);
  // The count has to come from the video packets; each frame is also accompanied by an audio
  // packet of 8000 / 25 = 320 samples.
  EXPECT_EQ(g.GetFrameCount(), 4);
  for (int f : {2, 0, 3}) {
    const uint8_t* rows = g.GetFrameData(f);
    ASSERT_NE(rows, nullptr);
    // Rawvideo loses nothing, so the colours are compared exactly. Row 7 of the 8 delivered rows
    // is the top picture line.
    EXPECT_EQ(PixelAt(rows, g.RowStride(), 3, true, 0, 7), TopColour(f)) << f;
    EXPECT_EQ(PixelAt(rows, g.RowStride(), 3, true, 0, 0), BottomColour(f)) << f;
  }
}

TEST_F(GrabberTest, FilesThatCannotBeOpenedAreRefusedWithTheirBoxUnlessQuiet) {
  const std::string text = folder.File("notes.avi");
  // The stream is a temporary, so the text is written and the file closed before a grabber opens
  // it.
  std::ofstream(text) << "not a movie at all";
  MovieShape wide;
  // A valid movie two pixels over the width limit, so its refusal comes from the size check and
  // not from a failed read.
  wide.width = 2050, wide.height = 4, wide.frames = 1;
  const std::string big = folder.Movie("wide.avi", wide);
  struct Case {
    std::string path;
    bool quickTime;
    std::string message;
  };
  const std::string missing = folder.File("missing.avi"), missingMov = folder.File("missing.mov");
  const Case cases[] = {
      {missing, false, "Couldn't open movie " + missing + ".  Check that this file exists and it is a valid AVI file"},
      {text, false, "Couldn't open movie " + text + ".  Check that this file exists and it is a valid AVI file"},
      {missingMov, true,
       "Couldn't open movie " + missingMov + ".  Check that this file exists and it is a valid Quicktime file"},
      {big, false, "Couldn't open movie " + big + ".  Its frames are 2050 x 4 pixels; movies may be at most 2048 x 2048."},
  };
  for (bool quiet : {false, true}) {
    for (const Case& c : cases) {
      host.messages.clear();
      // The setting belongs to no single grabber and would carry over into later tests, so it is
      // put back after the loops. The checks inside are EXPECTs, which let a failing case run on
      // to that reset.
      SetMovieQuiet(quiet);
      std::unique_ptr<CGrabber> g;
      if (c.quickTime) g = std::make_unique<CQTGrabber>(c.path);
      else g = std::make_unique<CVFWGrabber>(c.path);
      EXPECT_FALSE(g->Open()) << c.path;
      EXPECT_EQ(g->GetFrameData(0), nullptr);
      if (quiet) {
        EXPECT_TRUE(host.messages.empty()) << c.path;
      } else {
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
      }
    }
  }
  SetMovieQuiet(false);
}

TEST(FieldFiltering, KeepsOneFieldOnWholePaddedRowsAndLeavesAnOddLastRow) {
  struct Case {
    int width, height, bytes, stride, mode;
  };
  // Width 6 at 24 bits: 18 bytes of pixels in a row of 20.
  const Case cases[] = {{6, 5, 3, 20, 1}, {6, 5, 3, 20, 2}, {3, 4, 4, 12, 1}, {3, 4, 4, 12, 2}, {4, 3, 3, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " bytes " + std::to_string(c.bytes));
    std::vector<uint8_t> rows(size_t(c.stride) * c.height);
    // Each row's pixel bytes hold the row number plus one and its padding holds 0xEE, so a copy
    // from the wrong row shows, and so does a pixel byte written into the padding.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % c.stride < size_t(c.width * c.bytes) ? 1 + i / c.stride : 0xEE);
    // The filter works in place, so the expected rows come from a copy taken first.
    const std::vector<uint8_t> before = rows;
    CGrabber::FilterFields(rows.data(), c.width, c.height, c.bytes, c.stride, c.mode);
    for (int y = 0; y < c.height; ++y) {
      // With five rows, mode 1 gives rows 0, 0, 2, 2, 4 and mode 2 gives rows 1, 1, 3, 3, 4, as
      // the last row has no partner after it. Mode 0 changes nothing.
      int source = y;
      if (c.mode == 1 && y % 2 == 1) source = y - 1;
      if (c.mode == 2 && y % 2 == 0 && y + 1 < c.height) source = y + 1;
      for (int x = 0; x < c.stride; ++x) {
        const bool pixel = x < c.width * c.bytes;
        const uint8_t expected = pixel ? before[size_t(source) * c.stride + x] : 0xEE;
        ASSERT_EQ(rows[size_t(y) * c.stride + x], expected) << "row " << y << " byte " << x;
      }
    }
  }
}

class GrabberUploadTest : public HostDeviceTest {
protected:
  // The fill of 0x11 in all four channels marks the texels that an upload has not touched.
  GLuint MakeTexture(int w, int h) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const std::vector<uint8_t> grey(size_t(w) * h * 4, 0x11);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    return id;
  }
  // Texel (x, y) of level 0, y counted from row 0 of the texture.
  Rgb Texel(GLuint id, int x, int y) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    // Texels of 4 bytes leave no gap between rows at this alignment, so w * h * 4 bytes hold the
    // whole level.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  TestMovieHost movieHost;
  MovieFolder folder;
};

TEST_F(GrabberUploadTest, AFrameGoesIntoTheTexturesCornerAndIsLogged) {
  const std::string path = folder.Movie("clip.avi", MovieShape{});
  CVFWGrabber g(path);
  ASSERT_TRUE(g.Open());
  const GLuint texture = MakeTexture(32, 32);
  ASSERT_TRUE(g.UploadFrame(texture, 2));
  EXPECT_EQ(Texel(texture, 0, 0), BottomColour(2)) << "row 0 of the texture is the bottom row of an AVI frame";
  // The 16 x 8 frame covers texels 0 to 15 across and rows 0 to 7, so this is its far corner.
  EXPECT_EQ(Texel(texture, 15, 7), TopColour(2));
  EXPECT_EQ(Texel(texture, 16, 0), (Rgb{0x11, 0x11, 0x11, 0x11})) << "outside the frame's rectangle";
  EXPECT_EQ(movieHost.Count("Movies: GetData(2)"), 1);
  EXPECT_EQ(movieHost.Count("Movies: TexSubImage2D(" + std::to_string(texture) + ")"), 1);
  EXPECT_EQ(movieHost.timedSteps, 1);

  // The five frames are numbered 0 to 4, so no data comes for 5 and the upload ends before the
  // texture call.
  EXPECT_FALSE(g.UploadFrame(texture, 5)) << "past the last frame";
  EXPECT_EQ(movieHost.Count("Movies: GetData(5)"), 1) << "the fetch is logged whether or not data came";
  EXPECT_EQ(movieHost.CountPrefix("Movies: TexSubImage2D"), 1);
  EXPECT_EQ(Texel(texture, 15, 7), TopColour(2)) << "the texture keeps its content";
  glDeleteTextures(1, &texture);
}

TEST_F(GrabberUploadTest, FieldFilteringOfAnOddWidthFrameKeepsItsFieldOnTheTexture) {
  MovieShape shape;
  shape.width = 6, shape.height = 6, shape.frames = 2;
  // Red tells the line and green the column, so a wrong field or a row shifted sideways gives
  // another colour. Six pixels take 18 bytes in a row padded to 20, and a filter stepping by 18
  // would drift.
  shape.colour = [](int, int x, int y) { return Rgb{uint8_t(30 * y + 10), uint8_t(20 + x), 90}; };
  const std::string path = folder.Movie("narrow.avi", shape);
  for (int mode : {1, 2}) {
    CVFWGrabber g(path);
    ASSERT_TRUE(g.Open());
    g.InterlaceMode = mode;
    const GLuint texture = MakeTexture(32, 32);
    ASSERT_TRUE(g.UploadFrame(texture, 0));
    for (int row = 0; row < 6; ++row) {
      // Delivered rows run bottom up: row r is picture line 5 - r.
      const int kept = mode == 1 ? row - row % 2 : row + 1 - row % 2;
      for (int x : {0, 5})
        EXPECT_EQ(Texel(texture, x, row), shape.colour(0, x, 5 - kept)) << "mode " << mode << " row " << row;
    }
    glDeleteTextures(1, &texture);
  }
}

TEST_F(GrabberUploadTest, QuickTimeRowsUploadTopRowFirstWithoutPadding) {
  MovieShape shape;
  shape.container = "mov", shape.encoder = "qtrle", shape.pixels = MoviePixels::Rgb24;
  // Five pixels of 3 bytes make a row of 15. Read with GL's default alignment of 4, packed rows
  // would be taken 16 bytes apart, and the last texel of row 3 would come from bytes 60 to 62 of a
  // 60-byte frame.
  shape.width = 5, shape.height = 4;
  const std::string path = folder.Movie("odd.mov", shape);
  CQTGrabber g(path);
  ASSERT_TRUE(g.Open());
  const GLuint texture = MakeTexture(32, 32);
  ASSERT_TRUE(g.UploadFrame(texture, 1));
  // Texture row 0 holds the top picture line here, the reverse of an AVI frame.
  EXPECT_EQ(Texel(texture, 4, 0), TopColour(1));
  EXPECT_EQ(Texel(texture, 4, 3), BottomColour(1));
  EXPECT_EQ(Texel(texture, 0, 3), BottomColour(1));
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace kesto::testing
