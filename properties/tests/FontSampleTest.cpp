// The font sample: layout numbers for a table of styles, the painted sample against a reference
// composited here from the engine's own masks, and the bitmap-font picture with its fallback.
#include "platform/KeyboardLayout.h"
#include "properties/FontSample.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/MyCharDraw.h"
#include "properties/ui/FontSampleWidget.h"
#include "text2d/DefaultStyle.h"

namespace kesto {
namespace {

// One QApplication serves all tests of the process, reusing an existing one if there is any. argc
// and argv are static because Qt keeps referring to them for the life of the application. The 0
// given to setenv keeps a platform already chosen in the environment.
QApplication& App() {
  static int argc = 1;
  static char name[] = "font_sample_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// A plain white, upright style without edges, texture or bitmap font, so that each test changes
// only what it examines.
struct Style {
  LOGFONTA font{};
  EFFPAR effects;
  explicit Style(const char* face = "Liberation Sans", int height = 50) {
    // Fills both records first; the lines below then override the defaults that would affect the
    // expected numbers.
    InitDefaultStyle(font, effects, 0);
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    // The field was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
    // terminated even when it is cut.
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = 400;
    font.lfItalic = font.lfUnderline = 0;
    effects.m_NumEdges = 0;
    effects.m_FaceColor = RGB(255, 255, 255);
    effects.m_Transparency = 0;
    effects.m_BitmapFontLink = 0;
    std::memset(effects.m_HasTexture, 0, sizeof effects.m_HasTexture);
  }
};

TEST(FontSampleTest, LayoutNumbersForATableOfStyles) {
  // Height 140 with a caller's rectangle gives 70 and the scale 70 / 140 = 0.5. Height 200 in a
  // frame of 100 is instead cut to 100 with the scale left at 1.0 and the shrunk flag set.
  struct Case {
    const char* name;
    int height;
    bool callerRect;
    RECT frame;
    bool underline;
    int workingHeight;
    double scale;
    bool shrunk;
  } cases[] = {
      {"height 0 is sampled as 50", 0, false, {0, 0, 200, 120}, false, 50, 1.0, false},
      {"a caller's rectangle lays out at 70", 140, true, {0, 0, 200, 120}, false, 70, 0.5, false},
      {"too tall for its frame is shrunk", 200, false, {0, 0, 300, 100}, false, 100, 1.0, true},
      {"underlined", 40, false, {0, 0, 200, 120}, true, 40, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style style("Liberation Sans", c.height);
    style.font.lfUnderline = c.underline ? 1 : 0;
    CFontSample sample;
    sample.RenderSample(style.font, style.effects, c.callerRect ? &c.frame : nullptr, c.frame);
    ASSERT_NE(sample.Bitmap(), nullptr);
    EXPECT_EQ(sample.Layout().workingHeight, c.workingHeight);
    EXPECT_DOUBLE_EQ(sample.Layout().scale, c.scale);
    EXPECT_EQ(sample.Layout().shrunk, c.shrunk);
    // The baseline is the frame's bottom, raised by 15 for an underline: 120 - 15 = 105.
    EXPECT_EQ(sample.BaselineY(), c.frame.bottom - (c.underline ? 15 : 0));
    EXPECT_FALSE(sample.FaceNotFound());
    // The caption shows the requested height, not the one used for drawing, so the first case
    // reads "Liberation Sans 0" although it is sampled at 50.
    EXPECT_EQ(sample.SampleCaption(), "Liberation Sans " + std::to_string(c.height));
    // The working record is the caller's again.
    EXPECT_EQ(sample.WorkingFont().lfHeight, c.height);
    // A shrunk sample's baseline is at 100, and its cap line must not simply be 50 above that.
    if (c.shrunk) EXPECT_NE(sample.CapLineY(), sample.BaselineY() - 50);
    // The capital stands left of the small character, both inside the frame.
    EXPECT_LT(sample.Layout().capital.x, sample.Layout().small.x);
    // The capital may begin up to 20 pixels left of the frame, which leaves room for a negative
    // offset.
    EXPECT_GE(sample.Layout().capital.x, c.frame.left - 20);
  }
}

TEST(FontSampleTest, EdgesExtendTheBandAndAnUnknownTypeDrawsNothing) {
  // For type 2 the extent depends on the angle: size 10 adds nothing at 90 degrees but the full 10
  // at 0 and at 180. Type 1 with size 6 adds 6.
  struct Case {
    int type, size, angle, extent;
  } cases[] = {{2, 10, 90, 0}, {2, 10, 0, 10}, {2, 10, 180, 10}, {1, 6, 0, 6}};
  for (const Case& c : cases) {
    Style style;
    style.effects.m_NumEdges = 1;
    style.effects.m_EdgeType[0] = c.type;
    style.effects.m_EdgeSize[0] = c.size;
    style.effects.m_EdgeAngle[0] = c.angle;
    CFontSample sample;
    const RECT frame{0, 0, 200, 120};
    sample.RenderSample(style.font, style.effects, nullptr, frame);
    ASSERT_NE(sample.Bitmap(), nullptr);
    EXPECT_EQ(sample.Layout().edgeExtent, c.extent) << c.type << " " << c.angle;
  }
  Style style;
  style.effects.m_NumEdges = 1;
  // Type 4 stops the whole sample: no bitmap is produced, not even the face without its edge.
  style.effects.m_EdgeType[0] = 4;
  CFontSample sample;
  sample.RenderSample(style.font, style.effects, nullptr, RECT{0, 0, 200, 120});
  EXPECT_EQ(sample.Bitmap(), nullptr);
}

// The replacement changes the caption but does not prevent drawing, so both the flag and a bitmap
// are expected.
TEST(FontSampleTest, AMissingFaceIsDrawnWithItsReplacementAndSaysSo) {
  Style style("No Such Face Anywhere", 50);
  CFontSample sample;
  sample.RenderSample(style.font, style.effects, nullptr, RECT{0, 0, 200, 120});
  EXPECT_TRUE(sample.FaceNotFound());
  EXPECT_EQ(sample.SampleCaption(), kFontNotFoundCaption);
  ASSERT_NE(sample.Bitmap(), nullptr);
}

TEST(FontSampleTest, AMissingTextureIsReportedAndTheFaceDrawnSolid) {
  Style style;
  // Slot 0 belongs to the face. With the flag set and a path that does not exist, exactly one
  // status message is sent and rendering carries on.
  style.effects.m_HasTexture[0] = 1;
  style.effects.SetFaceTexture("/no/such/texture.png");
  CFontSample sample;
  std::vector<std::string> status;
  sample.statusText = [&](const std::string& text) { status.push_back(text); };
  sample.RenderSample(style.font, style.effects, nullptr, RECT{0, 0, 200, 120});
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "Cannot find texture /no/such/texture.png");
  ASSERT_NE(sample.Bitmap(), nullptr);
}

// Pen positions and working height are taken from the sample's own layout, so this checks how the
// masks are composited and painted, not where the layout puts the letters.
TEST(FontSampleTest, ThePaintedSampleMatchesAReferenceFromTheSameMasks) {
  App();
  Style style("Liberation Serif", 50);
  style.effects.m_FaceColor = RGB(200, 30, 40);
  FontSampleWidget widget;
  widget.resize(220, 120);
  // No frame is passed: the widget supplies its own area, which is why it is resized first.
  widget.RenderSample(style.font, style.effects, nullptr);
  const CFontSample& sample = widget.Model();
  ASSERT_NE(sample.Bitmap(), nullptr);

  // The reference: the engine's masks of "A" and "a" composited at the sample's pen positions.
  SampleBitmap reference(sample.Bitmap()->Width(), sample.Bitmap()->Height());
  reference.FillRows(0, reference.Height(), sample.BackgroundColor);
  CMyCharDraw draw(nullptr);
  for (auto [code, pen] : {std::pair{unsigned('A'), sample.Layout().capital}, std::pair{unsigned('a'), sample.Layout().small}}) {
    CVlm2dCGCharPByte* face = nullptr;
    CVlm2dCGCharPByteArray* edges = nullptr;
    LOGFONTA font = style.font;
    // The mask has to be made at the height the sample was drawn with, which can differ from the
    // requested one.
    font.lfHeight = sample.Layout().workingHeight;
    ASSERT_TRUE(draw.create_char(code, false, font, style.effects, &face, &edges, nullptr, nullptr, nullptr, nullptr));
    // create_char hands back raw pointers; taking them over at once frees both the face and the
    // edges at the end of each pass, even if a later step leaves early.
    std::unique_ptr<CVlm2dCGCharPByte> own(face);
    std::unique_ptr<CVlm2dCGCharPByteArray> ownEdges(edges);
    // The engine may return the mask compressed or plain. Decoding it when needed and then coding
    // it again gives DrawFaceRuns the same run form in both cases.
    std::vector<uint8_t> raw = face->IsCompressed() ? CVlm2dCGCharPByte::DecodeRuns(face->m_bytes, face->m_rowLength, face->m_height)
                                                    : face->m_bytes;
    CVlm2dCGCharPByte coded(face->m_rowLength, face->m_height, raw);
    coded.CompressData();
    reference.DrawFaceRuns(coded.m_bytes.data(), coded.m_bytes.size(), face->m_rowLength, face->m_height,
                           pen.x + face->m_left, pen.y + face->m_top, style.effects.m_FaceColor, 0, 0, 220, 119, 0, nullptr);
  }
  int differing = 0, ink = 0;
  const QImage painted = widget.Painted();
  for (int y = 0; y < reference.Height(); ++y)
    for (int x = 8; x < reference.Width(); ++x) {  // the marker lines stay left of column 6
      const uint32_t want = reference.PixelAt(x, y);
      if (sample.Bitmap()->PixelAt(x, y) != want) ++differing;
      // QImage puts alpha in the top byte, which has to be masked off before comparing with the
      // bare colour.
      if ((painted.pixel(x, y) & 0xFFFFFF) != want) ++differing;
      // The top right pixel serves as background, and anything that differs from it counts as ink.
      if (want != reference.PixelAt(reference.Width() - 1, 0)) ++ink;
    }
  EXPECT_EQ(differing, 0);
  // Two blank pictures would also have no differing pixels, so a minimum amount of ink is required
  // as well.
  EXPECT_GT(ink, 200);
  // The red marker lines at the cap line and above the baseline.
  EXPECT_EQ(painted.pixelColor(2, sample.CapLineY()), QColor(Qt::red));
  EXPECT_EQ(painted.pixelColor(2, sample.BaselineY() - 2), QColor(Qt::red));
}

TEST(FontSampleTest, TheBitmapFontPictureAndItsFallback) {
  App();
  char pattern[] = "/tmp/kesto-sample-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  QImage letter(10, 20, QImage::Format_RGB32);
  letter.fill(Qt::green);
  ASSERT_TRUE(letter.save(QString::fromStdString((dir / "A.png").string())));
  QImage fallback(30, 30, QImage::Format_RGB32);
  fallback.fill(Qt::blue);
  ASSERT_TRUE(fallback.save(QString::fromStdString((dir / "rgba.bmp").string()), "BMP"));

  // The record is created with new but given up through Release, after the last render that uses
  // it.
  auto* record = new BitmapFontRecord("Picture Font");
  // 65 is the code of "A", the letter whose picture the sample shows.
  record->SetMapping(65, (dir / "A.png").string());
  Style style("Picture Font", 50);
  style.effects.SetBitmapFontPointer(record);
  FontSampleWidget widget;
  // Tells the widget where to look for the fallback picture; here it is the temporary folder.
  widget.programFolder = [&] { return dir.string(); };
  widget.resize(200, 100);
  widget.RenderSample(style.font, style.effects, nullptr);
  EXPECT_TRUE(widget.Model().ShowsBitmapFont());
  EXPECT_EQ(widget.Model().SampleCaption(), "Picture Font");
  ASSERT_FALSE(widget.BitmapFontPicture().isNull());
  EXPECT_EQ(widget.BitmapFontPicture().pixelColor(0, 0), QColor(Qt::green));
  // The middle of the 200 by 100 widget, so the picture must really have been painted and not
  // merely loaded.
  EXPECT_EQ(widget.Painted().pixelColor(100, 50), QColor(Qt::green));

  // A picture that cannot be read: "rgba.bmp" of the program folder.
  record->SetMapping(65, (dir / "missing.png").string());
  widget.RenderSample(style.font, style.effects, nullptr);
  ASSERT_FALSE(widget.BitmapFontPicture().isNull());
  EXPECT_EQ(widget.BitmapFontPicture().pixelColor(0, 0), QColor(Qt::blue));
  record->Release();
  std::filesystem::remove_all(dir);
}

TEST(FontSampleTest, SampleCharactersFollowTheKeyboardLayout) {
  // The Russian layout's keymap: the keys of "A" and "a" give "Ф" and "ф".
  auto russian = [](int c) { return int(CharacterOnKey("ru", c)); };
  // Japanese, Traditional Chinese and Korean each have their own pair of characters, but only for
  // a face whose name starts with "@". The Russian layout changes the letters only if a key
  // translation is supplied as well.
  struct Case {
    const char* face;
    int language;
    bool translate;
    unsigned capital, small;
    bool unicode, doubleByte;
  } cases[] = {
      {"Liberation Sans", 0x409, false, 'A', 'a', false, false},
      {"@MS Gothic", 0x411, false, 0x5B57, 0x4F53, true, true},
      {"@Ming", 0x404, false, 0x5B57, 0x9AD4, true, true},
      {"@Gulim", 0x412, false, 0xD55C, 0xAE00, true, true},
      {"MS Gothic", 0x411, false, 'A', 'a', false, false},  // no "@": not double-byte
      {"Liberation Sans", 0x419, true, 0x0424, 0x0444, true, false},
      {"Liberation Sans", 0x419, false, 'A', 'a', false, false},  // no translation: kept
  };
  for (const Case& c : cases) {
    // An empty function means that no translation is available, in which case "A" and "a" are
    // kept.
    const SampleCharacters chars = SampleCharactersFor(c.face, c.language, c.translate ? russian : std::function<int(int)>{});
    EXPECT_EQ(chars.capital, c.capital) << c.face << " " << c.language;
    EXPECT_EQ(chars.small, c.small);
    EXPECT_EQ(chars.unicode, c.unicode);
    EXPECT_EQ(chars.doubleByte, c.doubleByte);
  }
  // The Russian sample is drawn from the translated characters.
  Style style;
  CFontSample sample;
  // The sample asks for language and key translation through these two hooks, so both must be set
  // before RenderSample.
  sample.keyboardLanguage = [] { return 0x419; };
  sample.charToKey = russian;
  sample.RenderSample(style.font, style.effects, nullptr, RECT{0, 0, 200, 120});
  EXPECT_EQ(sample.Characters().capital, 0x0424u);
  EXPECT_NE(sample.Bitmap(), nullptr);
}

// A Morvent face is left to the Morvent font object its owner hands over; without one the sample is
// drawn as for any face the system lacks.
TEST(FontSampleTest, AMorventFaceIsLeftToTheOwnersFontObject) {
  Style style("Morvent (4) Block", 50);
  CFontSample sample;
  const RECT frame{0, 0, 200, 120};
  sample.RenderSample(style.font, style.effects, nullptr, frame);
  EXPECT_NE(sample.Bitmap(), nullptr);
  EXPECT_FALSE(sample.ShowsMorventFont());
  EXPECT_EQ(sample.SampleCaption(), kFontNotFoundCaption);
  CMvtFont fonts;
  // The same sample is rendered again to show that the bitmap left from the first pass is dropped,
  // and that the caption returns to the face name.
  sample.MorventFont = &fonts;
  sample.RenderSample(style.font, style.effects, nullptr, frame);
  EXPECT_EQ(sample.Bitmap(), nullptr);
  EXPECT_TRUE(sample.ShowsMorventFont());
  EXPECT_EQ(sample.SampleCaption(), "Morvent (4) Block");
  // An ordinary face is drawn even with the object set.
  Style plain("Liberation Sans", 50);
  // A third pass on the same sample: the Morvent state of the previous one must not stick.
  sample.RenderSample(plain.font, plain.effects, nullptr, frame);
  EXPECT_NE(sample.Bitmap(), nullptr);
  EXPECT_FALSE(sample.ShowsMorventFont());
}

}  // namespace
}  // namespace kesto
