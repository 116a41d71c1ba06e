/*
 * Runs the exporter from dialog settings to finished files and reads the results back with
 * Magick++, CQuickTime, libavformat and CMyVPB. Dialog() fills the fixture's one dlg, and an
 * exporter built on it steps the generated canvas through the frames and field modes, captures
 * pixels and writes into a folder of the test's own. The exporter works on dlg itself, so settings
 * changed later apply to its next run. Pixel values encode frame, field and alpha, which lets a
 * test tell from a file which read produced it. The Esc key is shared state between the canvas and
 * the installed input state.
 */
#include <gtest/gtest.h>

#include <Magick++.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "gl_resources/textures/ImageFiles.h"
#include "media/AnimationExport.h"
#include "media/MovieFile.h"
#include "outside/velmar2dcg/MyVPB.h"
#include "platform/InputState.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// A canvas whose frame i is a flat colour (10 * i, 100, 200) with alpha 128 in the bottom half of the
// rows as read and 255 in the top half; Esc goes down after a set number of captures.
class GeneratedExportCanvas : public IExportCanvas {
public:
  // The exporter moves this through SetChannelFrame, and red is 10 times it, so frame 7 gives 70.
  // Frame 25 is the last whose red fits a byte without wrapping.
  int frame = 0;
  int captures = 0;
  // The capture count at which Esc goes down; -1 leaves the key alone.
  int escAfter = -1;
  // Borrowed from the fixture; with null no key is pressed.
  FixedInputState* keys = nullptr;
  // Collects message texts until a test clears it, whereas closing holds just the latest status
  // message.
  std::vector<std::string> messages;
  std::string closing;

  bool HasChannel() const override { return true; }
  int GetCurrentFrame() const override { return frame; }
  int GetFrameCount() const override { return 30; }
  void SetChannelFrame(int f) override { frame = f; }
  void SetFieldMode(int mode) override { fieldMode = mode; }
  int fieldMode = 0;
  std::vector<int> readModes;
  // The unnamed integers are ignored; the result depends on the format, the size and the current
  // frame and field mode. Rows are packed without padding.
  bool CapturePixels(int, int, uint32_t format, int, int, int w, int h, std::vector<uint8_t>& pixels) override {
    ++captures;
    // Records the mode of each read in order, so a test can check which fields were asked for and
    // when.
    readModes.push_back(fieldMode);
    // The key goes down during a capture that still returns full pixels, so the frame being read
    // can be finished before the export notices.
    if (keys && escAfter >= 0 && captures >= escAfter) keys->SetKeyDown(VK_ESCAPE, true);
    const int bytes = format == kExportRgba || format == kExportBgra ? 4 : 3;
    pixels.assign(size_t(w) * size_t(h) * size_t(bytes), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(bytes)];
        // For 64 rows, rows 0 to 31 as read get alpha 128. After the flip to top-first order they
        // are the lower half of the file.
        const uint8_t alpha = y < h / 2 ? 128 : 255;
        // A field read shows its field number in green.
        const uint8_t r = uint8_t(10 * frame), g = fieldMode ? uint8_t(50 * fieldMode + 10) : 100, b = 200;
        // Premultiplied, as the canvas renders.
        const uint8_t pr = uint8_t(r * alpha / 255), pg = uint8_t(g * alpha / 255), pb = uint8_t(b * alpha / 255);
        // Three-byte reads get the plain colour. Four-byte reads get the premultiplied one with
        // alpha: blue 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
        if (format == kExportBgr) p[0] = b, p[1] = g, p[2] = r;
        else if (bytes == 4) p[0] = pr, p[1] = pg, p[2] = pb, p[3] = alpha;
        else p[0] = r, p[1] = g, p[2] = b;
      }
    return true;
  }
  bool IsPal() const override { return false; }
  // The movie tests derive their expected rates from this: 29970 / 1000 for AVI and a frame
  // duration of 33367 for QuickTime.
  double GetFramesPerSecond() const override { return 29.97; }
  bool GetSafeTitle(float& l, float& t, float& w, float& h) const override {
    l = safe[0], t = safe[1], w = safe[2], h = safe[3];
    // A zero width means there is no safe title area, which is the default until a test fills
    // safe.
    return w > 0;
  }
  void GetRaster(int& w, int& h) const override { w = raster[0], h = raster[1]; }
  float safe[4] = {};
  // The thumbnail's height follows from this raster, and the safe title test replaces it.
  int raster[2] = {720, 486};
  void SetStatusText(const std::string&) override {}
  void ShowStatusMessage(const std::string& text) override { closing = text; }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
};

class MediaExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) / ("media_export_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The exporter is never handed the keys; it sees Esc through this installed state. The canvas
    // must press the key on the same object.
    SetInputState(&keys);
    canvas.keys = &keys;
    ASSERT_TRUE(gl::InstallImagePolicy());
  }
  void TearDown() override {
    // Uninstalled while keys still exists, so that no global pointer to a destroyed fixture member
    // remains.
    SetInputState(nullptr);
    std::error_code ignored;
    // The error-code overloads keep a failed cleanup from throwing out of TearDown.
    fs::permissions(folder, fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }
  // A dialog on the given filter position exporting frames start..end at 120 x 64.
  CAnimationSaveDlg& Dialog(int position, int start, int end, const std::string& name) {
    // Resets the position, range, size, field rendering and path at each call but leaves the other
    // settings of dlg as they were. A test that wants another size or field rendering must set it
    // after this call.
    dlg.SetFilterIndex(position);
    dlg.StartFrame = start;
    dlg.EndFrame = end;
    dlg.Width = 120;
    dlg.Height = 64;
    dlg.FieldRender = 0;
    dlg.SetChosenPath((folder / name).string());
    return dlg;
  }
  // Counts the direct entries of the folder, whatever their kind, so leftover temporary files show
  // up too.
  size_t FilesIn() const { return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); }

  fs::path folder;
  FixedInputState keys;
  GeneratedExportCanvas canvas;
  CAnimationSaveDlg dlg;
};

TEST_F(MediaExportTest, PngSequenceIsNumberedAndKeepsAlpha) {
  Dialog(18, 5, 7, "clip.png");
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation());
  // The closing text names the whole sequence with a star in place of the number.
  EXPECT_EQ(canvas.closing, "Animation written to " + (folder / "clip").string() + "*.png");
  for (int frame = 5; frame <= 7; ++frame) {
    Magick::Image image;
    // The range has single-digit frames, so three zeros and the digit make the four-digit number.
    image.read((folder / ("clip000" + std::to_string(frame) + ".png")).string());
    EXPECT_EQ(image.columns(), 120u);
    EXPECT_EQ(image.rows(), 64u);
    // Bottom-up as read: the read's first rows (alpha 128) are the file's last.
    std::vector<uint8_t> rgba(120 * 64 * 4);
    image.write(0, 0, 120, 64, "RGBA", Magick::CharPixel, rgba.data());
    const uint8_t* top = &rgba[0];
    const uint8_t* bottom = &rgba[size_t(63) * 120 * 4];
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(bottom[3], 128);
    // The top row is opaque, so its red comes through unchanged as 10 times the frame.
    EXPECT_EQ(top[0], 10 * frame);
  }
  // One frame: no number.
  Dialog(18, 4, 4, "still.png");
  // The exporter from the first part is used again and must pick up the new range and name from
  // dlg.
  ASSERT_TRUE(exporter.SaveAnimation());
  EXPECT_TRUE(fs::exists(folder / "still.png"));
}

TEST_F(MediaExportTest, ThumbnailIsOneFrameInMemory) {
  canvas.frame = 3;
  AnimationExporter exporter(dlg, &canvas);
  AnimationExporter::Thumbnail thumbnail;
  // The thumbnail must not disturb the format the user last chose, so the remembered position is
  // compared before and after.
  const int before = LastFilterIndex();
  ASSERT_TRUE(exporter.ExportThumbnail(thumbnail));
  EXPECT_EQ(thumbnail.width, 90);
  EXPECT_EQ(thumbnail.height, 60);  // 90 / 720 * 486, truncated
  ASSERT_EQ(thumbnail.rgba.size(), size_t(90) * 60 * 4);
  // Red 30 is 10 * 3, which shows that the canvas's current frame was taken.
  EXPECT_EQ(thumbnail.rgba[0], 30);
  EXPECT_EQ(canvas.closing, "");  // no closing text
  EXPECT_EQ(FilesIn(), 0u);
  EXPECT_EQ(LastFilterIndex(), before);
}

TEST_F(MediaExportTest, FieldRenderReadsTwoFieldsAndInterleavesThem) {
  Dialog(18, 0, 3, "fields.png");
  // Set after Dialog(), which clears it.
  dlg.FieldRender = 1;
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation());
  // Frames 0 and 2 (the one before the last) whole; 1 and 3 as field 2 then field 1 (not the PAL preset).
  EXPECT_EQ(canvas.readModes, (std::vector<int>{0, 2, 1, 0, 2, 1}));
  // The export must put the canvas back to whole frames, or later drawing would show a single
  // field.
  EXPECT_EQ(canvas.fieldMode, 0);
  Magick::Image image;
  image.read((folder / "fields0001.png").string());
  std::vector<uint8_t> rgba(120 * 64 * 4);
  image.write(0, 0, 120, 64, "RGBA", Magick::CharPixel, rgba.data());
  // Rows as read: even from the first field (2), odd from the second (1); the file is flipped.
  const auto green = [&](int readRow) { return rgba[size_t(63 - readRow) * 120 * 4 + 1]; };
  // Field 2 gives 50 * 2 + 10 = 110 and field 1 gives 60. Rows 32 and 33 are in the opaque half,
  // so premultiplying doesn't alter these numbers.
  EXPECT_EQ(green(32), 110);
  EXPECT_EQ(green(33), 60);
  Magick::Image whole;
  whole.read((folder / "fields0002.png").string());
  // Refills the same buffer, which the green lambda holds by reference. A whole frame has green
  // 100 in both rows, with no field pattern.
  whole.write(0, 0, 120, 64, "RGBA", Magick::CharPixel, rgba.data());
  EXPECT_EQ(green(32), 100);
  EXPECT_EQ(green(33), 100);
}

TEST_F(MediaExportTest, TiffWithRleAsked) {
  Dialog(23, 2, 2, "frame.tif");
  dlg.UseRle = 1;
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation());
  Magick::Image image;
  image.read((folder / "frame.tif").string());
  // Opening the file would succeed with another compression too, so the recorded type is checked.
  EXPECT_EQ(image.compressType(), Magick::RLECompression);
  EXPECT_EQ(image.columns(), 120u);
}

TEST_F(MediaExportTest, NamesFollowTheRange) {
  EXPECT_EQ(AnimationExporter::SequenceName("b", "png", 5, 5, 7), "b0005.png");
  EXPECT_EQ(AnimationExporter::SequenceName("b", "png", 5, 5, 5), "b.png");
  // Once the range reaches 10000 the number grows to eight digits, and frame 9999 gets them as
  // well, so the names of a sequence keep one length and sort in order.
  EXPECT_EQ(AnimationExporter::SequenceName("b", "png", 9999, 9990, 10000), "b00009999.png");
}

TEST_F(MediaExportTest, AviWithMatteReadsBack) {
  Dialog(3, 0, 3, "movie.avi");
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  // The alpha goes into a second movie beside the first, named by putting "matte" before the
  // extension.
  const struct { const char* name; bool matte; } movies[] = {{"movie.avi", false}, {"movie.matte.avi", true}};
  for (const auto& movie : movies) {
    SCOPED_TRACE(movie.name);
    CQuickTime reader((folder / movie.name).string());
    ASSERT_TRUE(reader.Done);
    EXPECT_EQ(reader.Width, 120);
    EXPECT_EQ(reader.Height, 64);
    EXPECT_NEAR(reader.FrameCount, 4.0f, 0.01f);
    for (int frame = 0; frame < 4; ++frame) {
      const uint8_t* pixels = reader.GetFrame(frame);
      ASSERT_NE(pixels, nullptr);
      const int bytes = reader.Depth / 8;
      // With 32 bits the first byte of a pixel is alpha, so one is added to reach red; with 24
      // bits red comes first.
      const uint8_t* top = pixels + (reader.Depth == 32 ? 1 : 0);  // ARGB: skip A
      const uint8_t* bottom = pixels + size_t(63) * 120 * size_t(bytes) + (reader.Depth == 32 ? 1 : 0);
      if (movie.matte) {
        EXPECT_EQ(top[0], 255);
        // The matte shows alpha as grey, so the channels are equal: 255 in the opaque upper half
        // and 128 below.
        EXPECT_EQ(bottom[0], 128);
        EXPECT_EQ(bottom[1], 128);
      } else {
        // Un-premultiplying can't restore what the division dropped: blue 200 is stored as 100 at
        // alpha 128 and comes back as 199. The tolerances allow for that.
        EXPECT_NEAR(top[0], 10 * frame, 1);
        EXPECT_NEAR(bottom[0], 10 * frame, 2);  // un-premultiplied back to the colour
        EXPECT_NEAR(bottom[2], 200, 2);
      }
    }
  }
  // The stream rate: 29.97 frames per second as 29970 / 1000.
  AVFormatContext* format = nullptr;
  // Read with libavformat because the reader's FramesPerSecond gives 29 for this rate and would
  // hide the fraction.
  ASSERT_EQ(avformat_open_input(&format, (folder / "movie.avi").c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  EXPECT_NEAR(av_q2d(format->streams[0]->avg_frame_rate), 29.97, 0.001);
  avformat_close_input(&format);
  // The movie and its matte are the two files.
  EXPECT_EQ(FilesIn(), 2u);  // no temporary file left
}

// The video stream header of both movies, byte for byte: 'vids', format changes allowed, 29970 / 1000,
// default quality, no suggested buffer, the picture's rectangle. The compressor code (bytes 4-7) is
// the writer's and the length (bytes 32-35) the frame count.
TEST_F(MediaExportTest, AviStreamHeaderHoldsTheFlagsScaleAndRate) {
  Dialog(3, 0, 3, "header.avi");
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  const uint8_t expected[56] = {
    'v', 'i', 'd', 's', 0, 0, 0, 0,            // type, compressor (not compared)
    0x00, 0x00, 0x01, 0x00,                    // flags 0x10000
    0, 0, 0, 0, 0, 0, 0, 0,                    // priority, language, initial frames
    0xE8, 0x03, 0x00, 0x00,                    // scale 1000
    0x12, 0x75, 0x00, 0x00,                    // rate 29970
    0, 0, 0, 0,                                // start
    4, 0, 0, 0,                                // length: four frames
    0, 0, 0, 0,                                // suggested buffer size
    0xFF, 0xFF, 0xFF, 0xFF,                    // quality -1
    0, 0, 0, 0,                                // sample size
    0, 0, 0, 0, 120, 0, 64, 0,                 // frame rectangle
  };
  for (const char* name : {"header.avi", "header.matte.avi"}) {
    SCOPED_TRACE(name);
    std::ifstream in(folder / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each movie is searched for its first stream header. Its data starts eight bytes on, after
    // the tag and the length.
    const size_t at = bytes.find("strh");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(bytes.size(), at + 8 + 56);
    // Two of the four length bytes are enough for a structure of this size.
    const uint32_t size = uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8;
    EXPECT_GE(size, 56u);
    for (size_t i = 0; i < 56; ++i) {
      if ((i >= 4 && i < 8)) continue;
      EXPECT_EQ(uint8_t(bytes[at + 8 + i]), expected[i]) << "byte " << i;
    }
  }
  // The rewritten header still reads as a 29.97 movie of four frames.
  CQuickTime reader((folder / "header.avi").string());
  // Patching bytes in a finished file could break it for a reader, so the movie is opened again
  // afterwards.
  ASSERT_TRUE(reader.Done);
  EXPECT_NEAR(reader.FrameCount, 4.0f, 0.01f);
}

TEST_F(MediaExportTest, AviStreamHeaderRewriteRefusesOtherFiles) {
  const fs::path text = folder / "plain.avi";
  std::ofstream(text) << "not a movie";
  EXPECT_FALSE(RewriteAviStreamHeader(text.string(), {}));
  EXPECT_FALSE(RewriteAviStreamHeader((folder / "missing.avi").string(), {}));
  // A RIFF file whose header list claims more than it holds is left alone.
  std::string riff("RIFF\x40\0\0\0AVI LIST\xff\xff\0\0hdrlstrh", 28);
  // The list claims 0xFFFF = 65535 bytes while the whole file has 28. The strh tag is its last
  // four bytes, so a header written there would run past the end.
  std::ofstream(folder / "short.avi", std::ios::binary) << riff;
  EXPECT_FALSE(RewriteAviStreamHeader((folder / "short.avi").string(), {}));
}

TEST_F(MediaExportTest, AviSizeRulesAndMissingEncoders) {
  // The first two rows fail on the size: 486 lines don't suit the first code and 480 don't suit
  // the second. The last two fail because the encoder is missing, whatever the frame holds.
  const struct { const char* code; int width, height; const char* refusal; } cases[] = {
    {"dvsd", 720, 486, "Image size must be 720x480 or 720x576 for this AVI format"},
    {"mjpg", 720, 480, "Image size must be 720x486 or 720x576 for this AVI format"},
    {"iv50", 720, 480, "The Indeo Video 5 compressor is not available on this system"},
    {"mmes", 720, 480, "The Matrox MPEG-2 I-frame compressor is not available on this system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Dialog(3, 0, 0, "rule.avi");
    // Has to follow Dialog(), which sets 120 x 64.
    dlg.Width = c.width, dlg.Height = c.height;
    AnimationExporter exporter(dlg, &canvas);
    exporter.AviCompressorCode = c.code;
    // WriteAvi is called directly, so the refusal is read from the exporter's closing text and not
    // from the canvas.
    EXPECT_FALSE(exporter.WriteAvi());
    EXPECT_EQ(exporter.ClosingText(), c.refusal);
  }
  // A refused movie must leave nothing in the folder, not even an empty file.
  EXPECT_EQ(FilesIn(), 0u);
}

TEST_F(MediaExportTest, EscKeepsWrittenFramesAndRemovesPartialAvi) {
  Dialog(18, 0, 5, "esc.png");
  // Esc goes down during the second capture, so frames 0 and 1 are written and frame 2 is not.
  canvas.escAfter = 2;
  AnimationExporter images(dlg, &canvas);
  // Cancelling counts as success in the return value; the closing text is what tells it from a
  // finished export.
  EXPECT_TRUE(images.SaveAnimation());
  EXPECT_EQ(canvas.closing, "Animation cancelled");
  EXPECT_TRUE(fs::exists(folder / "esc0000.png"));
  EXPECT_TRUE(fs::exists(folder / "esc0001.png"));
  EXPECT_FALSE(fs::exists(folder / "esc0002.png"));

  // The key must be released and the count set back, or the movie export would be stopped at its
  // start and not after two captures.
  keys.SetKeyDown(VK_ESCAPE, false);
  canvas.captures = 0;
  Dialog(3, 0, 5, "esc.avi");
  AnimationExporter movie(dlg, &canvas);
  EXPECT_TRUE(movie.SaveAnimation());
  EXPECT_EQ(canvas.closing, "Animation cancelled");
  // A sequence cut short is still a set of usable stills, but an unfinished movie is removed
  // together with its matte.
  EXPECT_FALSE(fs::exists(folder / "esc.avi"));
  EXPECT_FALSE(fs::exists(folder / "esc.matte.avi"));
  EXPECT_EQ(FilesIn(), 2u);  // the two PNG frames only
}

TEST_F(MediaExportTest, UnwritableFolderFails) {
  // A "folder" that is a regular file refuses every writer, whoever runs the test.
  std::ofstream(folder / "locked") << "not a folder";
  const struct { int position; const char* name; } cases[] = {{18, "locked/a.png"}, {3, "locked/a.avi"}, {2, "locked/a.mov"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a message found afterwards was raised by that case.
    canvas.messages.clear();
    Dialog(c.position, 0, 1, c.name);
    AnimationExporter exporter(dlg, &canvas);
    EXPECT_FALSE(exporter.SaveAnimation());
    EXPECT_NE(exporter.ClosingText(), "");
    EXPECT_FALSE(canvas.messages.empty());
  }
  Dialog(18, 0, 1, "locked/a.png");
  AnimationExporter exporter(dlg, &canvas);
  EXPECT_FALSE(exporter.SaveAnimation());
  // A failed frame does not end the sequence: frame 1 is tried after frame 0, and both are listed.
  EXPECT_EQ(canvas.closing, "Animation not written: frames 0 1 failed");
  EXPECT_EQ(exporter.FailedFrames(), (std::vector<int>{0, 1}));
  // The single entry is the "locked" file itself.
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(MediaExportTest, QuickTimeMovieReadsBack) {
  Dialog(2, 0, 4, "clip.mov");
  // Without alpha the movie is 24 bits deep and its pixels start with red.
  dlg.SaveAlpha = 0;
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  CQuickTime reader((folder / "clip.mov").string());
  ASSERT_TRUE(reader.Done);
  EXPECT_EQ(reader.Width, 120);
  EXPECT_EQ(reader.Height, 64);
  EXPECT_EQ(reader.Depth, 24);
  EXPECT_EQ(reader.TimeScale, 1000000);
  EXPECT_EQ(reader.FrameDuration, 33367);  // 1,000,000 / 29.97 rounded
  EXPECT_NEAR(reader.FrameCount, 5.0f, 0.01f);
  // The rate is cut to a whole number: 1,000,000 / 33367 is 29.97 and gives 29.
  EXPECT_EQ(reader.FramesPerSecond, 29);
  for (int frame = 0; frame < 5; ++frame) {
    const uint8_t* pixels = reader.GetFrame(frame);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 10 * frame);  // the Animation codec is lossless
    EXPECT_EQ(pixels[1], 100);
    EXPECT_EQ(pixels[2], 200);
  }
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(MediaExportTest, QuickTimeWithAlphaKeepsTheInvertedAlpha) {
  Dialog(2, 0, 1, "alpha.mov");
  dlg.SaveAlpha = 1;
  // Inversion touches the alpha alone. In the opaque half it turns 255 into 0 while red keeps its
  // 10.
  dlg.InvertAlpha = 1;
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  CQuickTime reader((folder / "alpha.mov").string());
  ASSERT_TRUE(reader.Done);
  EXPECT_EQ(reader.Depth, 32);
  const uint8_t* pixels = reader.GetFrame(1);
  ASSERT_NE(pixels, nullptr);
  // ARGB, top row first: the read's last rows (alpha 255) come first.
  EXPECT_EQ(pixels[0], 0);   // 255 - 255
  EXPECT_EQ(pixels[1], 10);  // red of frame 1, as rendered
  const uint8_t* bottom = pixels + size_t(63) * 120 * 4;
  EXPECT_EQ(bottom[0], 127);  // 255 - 128
}

TEST_F(MediaExportTest, SafeTitleRegionIsScaledToTheImage) {
  canvas.raster[0] = 720, canvas.raster[1] = 576;
  canvas.safe[0] = 72.5f, canvas.safe[1] = 57.6f, canvas.safe[2] = 576.0f, canvas.safe[3] = 460.8f;
  // Twice the raster in both directions, so the region is scaled by 2. No file is written here,
  // and Dialog() isn't needed.
  dlg.Width = 1440, dlg.Height = 1152;
  dlg.ClipToSafeTitle = 1;
  AnimationExporter exporter(dlg, &canvas);
  const ExportRegion region = exporter.GetExportRegion();
  // The edge is truncated before scaling: 72.5 becomes 72 and then 144, where scaling first would
  // give 145.
  EXPECT_EQ(region.x, 144);
  EXPECT_EQ(region.y, 114);
  // The far edge is truncated on its own: 72.5 + 576 = 648.5 becomes 648. The height works the
  // same way, from 518.4 to 518.
  EXPECT_EQ(region.width, 1152);  // (648 - 72) * 2
  EXPECT_EQ(region.height, 922);  // (518 - 57) * 2
  dlg.ClipToSafeTitle = 0;
  const ExportRegion whole = exporter.GetExportRegion();
  EXPECT_EQ(whole.width, 1440);
  EXPECT_EQ(whole.x, 0);
}

TEST_F(MediaExportTest, QuickTimeCodecsAndQuality) {
  CQuickTime writer;
  EXPECT_EQ(writer.CodecType, "rle ");
  EXPECT_EQ(writer.Quality, 512);
  // Values outside the lists leave both the codec and the quality as they were.
  writer.SetCompression(999, 9);
  EXPECT_EQ(writer.CodecType, "rle ");
  EXPECT_EQ(writer.Quality, 512);
  // Quality 4 maps to 1023, above the default of 512. Codec codes have four characters, so "rle "
  // keeps its space.
  writer.SetCompression(0, 4);
  EXPECT_EQ(writer.Quality, 1023);
  ASSERT_FALSE(MovieCodecList().empty());
  EXPECT_STREQ(MovieCodecList()[0].code, "rle ");
}

TEST_F(MediaExportTest, VpbStillsAndKitRefusals) {
  Dialog(24, 3, 4, "q.vpb");
  // The format gets a rounded size: 119 x 65 comes back as 120 x 64, the width going up and the
  // height down.
  dlg.Width = 119, dlg.Height = 65;
  AnimationExporter exporter(dlg, &canvas);
  ASSERT_TRUE(exporter.SaveAnimation());
  int w = 0, h = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;
  // Numbers in these names are not padded: q3 and q4, where a PNG sequence would have 0003 and
  // 0004.
  ASSERT_TRUE(CMyVPB::Load((folder / "q3.vpb").string(), w, h, alpha, rgba));
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 64);
  EXPECT_TRUE(fs::exists(folder / "q4.vpb"));
  for (int position : {5, 12, 15}) {
    SCOPED_TRACE(position);
    Dialog(position, 0, 0, "kit.x");
    AnimationExporter kit(dlg, &canvas);
    EXPECT_FALSE(kit.SaveAnimation());
    // A format without a writer must fail with a text that says so, and not produce a file in some
    // other format.
    EXPECT_NE(kit.ClosingText().find("no writer for this format"), std::string::npos);
  }
  // CLP and IFF have writers of our own.
  for (int position : {7, 13}) {
    SCOPED_TRACE(position);
    Dialog(position, 0, 0, "own.x");
    AnimationExporter own(dlg, &canvas);
    EXPECT_TRUE(own.SaveAnimation()) << own.ClosingText();
    // The extension in the given path is replaced by the format's own, so "own.x" becomes own.clp
    // or own.iff.
    EXPECT_TRUE(fs::exists(folder / (position == 7 ? "own.clp" : "own.iff")));
  }
  Dialog(25, 0, 0, "kit.xbm");
  AnimationExporter xbm(dlg, &canvas);
  EXPECT_TRUE(xbm.SaveAnimation());
  EXPECT_TRUE(fs::exists(folder / "kit.xbm"));
}

}  // namespace
}  // namespace kesto
