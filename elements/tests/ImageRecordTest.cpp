/*
 * Checks the two stored forms of the image element: the archive record, read in versions 1 to 23
 * and written as 22, and the separate stream record. ImageRecord and StreamBytes write the bytes
 * by hand, independently of the element's own writer, so that old layouts and damaged ones can be
 * fed to the reader. Store and Load run a function over an archive; Load returns the number of
 * bytes left unread, so 0 means the reader stayed in step to the end. CauseOf gives the cause of
 * the ArchiveException that a refused record raises. The last test replays a folder of kept files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>

#include "DdsBytes.h"
#include "ImageTestSupport.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/Node.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// What a stored record holds; every field is written only where its version has it.
struct RecordLayout {
  int32_t version = 22;
  int32_t width = 2, height = 2, bpp = 4;
  int32_t drawMode = 3;
  // Bit 1 embeds the picture and bit 2 says its pixels are compressed.
  int32_t flags = 1;  // embed
  // Field 10 as written: the pixel rows (default: 0x11 bytes), or any bytes the test wants there.
  std::function<void(Archive&)> pixels;
  // The long after the default pixel rows; 0 means no scaled copy follows. A custom pixels
  // function replaces this too and has to write its own.
  int32_t marker = 0;
  // False leaves the effect type out although the version has it, for the record of version 15
  // that lacks the field.
  bool writeEffectField = true;
  // -1 stands for no effect; any other number makes the reader build one.
  int32_t effectType = -1;
  int32_t settings = 0x0A0B0C01;
  int32_t zltUpdate = 0, externalUpdate = 0;  // only in version 23, which Kesto's own builds wrote
};

// Writes a record field by field as the given version has it. The fields carry no tags, so the
// order of these lines is the format: a field moved, dropped or stored in another width shifts all
// that follow it.
std::vector<uint8_t> ImageRecord(const RecordLayout& s) {
  return Store([&](Archive& ar) {
    CPrimitive().Serialize(ar);
    const int32_t v = s.version;
    ar << LONG(v) << LONG(s.bpp) << LONG(s.width) << LONG(s.height);
    if (v >= 2) ar << LONG(1);
    if (v >= 3) ar << 1.0 << 1.0;
    if (v >= 5) ar << LONG(s.drawMode);
    if (v >= 18) ar << LONG(s.flags);
    // Pixels are inside the record up to version 20. The flags are stored from version 18 on, but
    // for older versions they still decide here whether pixels are written.
    if (v <= 20 && (s.flags & 1)) {
      if (s.pixels) {
        s.pixels(ar);
      } else {
        std::vector<uint8_t> rows(size_t(s.width) * s.height * s.bpp, 0x11);
        ar.Write(rows.data(), rows.size());
        if (v >= 7) ar << LONG(s.marker);
      }
    }
    if (v >= 8) ar << std::string("pic.png");
    if (v >= 9) ar << 2.0 << 2.0;
    // 77, 78 and 79 fill fields that end with version 19. The reader has to step over them, or
    // every later field would be read from the wrong place.
    if (v >= 10 && v <= 19) ar << LONG(77);
    if (v >= 10) ar << std::string("name") << LONG(s.width) << LONG(s.height);
    if (v >= 11 && v <= 19) ar << LONG(78);
    if (v >= 12 && v <= 19) ar << LONG(79);
    if (v >= 13) ar << std::string("ds") << std::string("tb") << std::string("fd") << LONG(5) << LONG(s.settings);
    if (v >= 14) ar << 1.25;
    if (v >= 15 && s.writeEffectField) ar << LONG(s.effectType);
    if (v >= 16) {
      // This frame depends on the embed bit as well, so a reader has to know the flags to find the
      // fields behind it.
      if (s.flags & 1) CPixelFrame().Serialize(ar);
      ar << LONG(1);
    }
    if (v >= 17) ar << LONG(4);  // alpha test
    // The colour is three 4-byte floats, unlike the 8-byte doubles used for scale and aspect;
    // dropping the f suffix would change the layout.
    if (v >= 19) ar << 0.5f << 0.25f << 1.0f;
    if (v == 23) ar << LONG(s.zltUpdate) << LONG(s.externalUpdate);
  });
}

class RecordVersions : public ::testing::TestWithParam<int32_t> {};

// Runs once per version. Where a version lacks a field the element must show its fallback, such as
// draw mode -1, scale 1.0 or an empty name, and not something taken from the neighbouring bytes.
TEST_P(RecordVersions, ReadEveryFieldTheirVersionHas) {
  const int32_t v = GetParam();
  SceneServicesGuard services;
  RecordLayout layout;
  layout.version = v;
  C2DObjectPrimitive image;
  ASSERT_EQ(Load(ImageRecord(layout), [&](Archive& ar) { image.Serialize(ar); }), 0u) << "version " << v;
  EXPECT_EQ(image.imageWidth, 2);
  EXPECT_EQ(image.sourceWidth, 2);
  EXPECT_EQ(image.finalName, 1);
  EXPECT_EQ(image.embedImageData, 1);
  EXPECT_EQ(image.drawMode, v >= 5 ? 3 : -1);
  // Records before version 4 are marked as having the old layout.
  EXPECT_EQ(image.legacyLayout, v < 4 ? 1 : 0);
  EXPECT_EQ(image.imagePath, v >= 8 ? "pic.png" : "");
  EXPECT_DOUBLE_EQ(image.scaleX, v >= 9 ? 2.0 : 1.0);
  EXPECT_EQ(std::string(image.GetImageName()), v >= 10 ? "name" : "");
  // The record holds 0x0A0B0C01, and 1 is all that comes back.
  EXPECT_EQ(image.dbSettings, v >= 13 ? 1 : 0) << "only Enabled is kept";
  EXPECT_EQ(image.dbTable, v >= 13 ? "tb" : "");
  EXPECT_DOUBLE_EQ(image.GetPixelAspect(), v >= 14 ? 1.25 : 1.0);
  EXPECT_EQ(image.alphaBorderOn, 1);
  // The stored 4 is a bit in a word of switches, so it reads as 1 and not as 4.
  EXPECT_EQ(image.alphaTest, v >= 17 ? 1 : 0);
  EXPECT_FLOAT_EQ(image.green, v >= 19 ? 0.25f : 1.0f);
  if (v <= 20) {
    // Without a pool the element keeps the stored pixels in its own padded block.
    ASSERT_NE(image.block, nullptr);
    // The 2-pixel row sits in a block 32 wide, so byte 8 is the first one after the picture and
    // the extent is 2 / 32 = 0.0625.
    EXPECT_EQ(image.block->width, 32);
    EXPECT_EQ(image.block->data[0], 0x11);
    EXPECT_EQ(image.block->data[2 * 4], 0) << "the rest of a block row is clear";
    EXPECT_DOUBLE_EQ(image.extentS, 2.0 / 32);
  } else {
    EXPECT_EQ(image.block, nullptr) << "pixels travel in the pool's embedded-image record";
  }
}

// The end of Range is excluded, so this runs versions 1 to 22; 23 has its own test.
INSTANTIATE_TEST_SUITE_P(OneToTwentyTwo, RecordVersions, ::testing::Range(1, 23));

// Kesto wrote version 23 for a time: its files still read, update switches and all.
TEST(ImageRecord, KestosOwnVersion23StillReads) {
  SceneServicesGuard services;
  RecordLayout layout;
  layout.version = 23;
  layout.zltUpdate = 1;
  C2DObjectPrimitive image;
  ASSERT_EQ(Load(ImageRecord(layout), [&](Archive& ar) { image.Serialize(ar); }), 0u);
  EXPECT_EQ(image.imagePath, "pic.png");
  EXPECT_FLOAT_EQ(image.green, 0.25f);
  // One switch is set and the other is not, so a reader that swapped the two would be noticed.
  EXPECT_EQ(image.remoteUpdate, 1);
  EXPECT_EQ(image.externalUpdate, 0);
}

TEST(ImageRecord, NewerVersionIsRefused) {
  // ImageRecord writes these two with the fields of version 22, so the number alone is the reason
  // to refuse them.
  for (const int32_t v : {24, 25}) {
    RecordLayout layout;
    layout.version = v;
    C2DObjectPrimitive image;
    EXPECT_EQ(CauseOf(ImageRecord(layout), [&](Archive& ar) { image.Serialize(ar); }), ArchiveException::badSchema)
        << "version " << v;
  }
}

// The record other readers take: version 22, every field of that version in order and nothing after them.
TEST(ImageRecord, WrittenRecordIsVersion22FieldForField) {
  SceneServicesGuard services;
  C2DObjectPrimitive source;
  source.imagePath = "clip.png";
  source.SetImageName("clip");
  source.bytesPerPixel = 4;
  source.imageWidth = 30;
  source.imageHeight = 20;
  source.sourceWidth = 60;
  source.sourceHeight = 40;
  source.drawMode = 2;
  source.alphaTest = 1;
  source.blue = 0.75f;
  source.SetPixelAspect(1.25);
  // Version 22 has no place for these two switches. They are set to show that the writer leaves
  // them out: were they written, bytes would remain after the colour.
  source.remoteUpdate = 1;
  source.externalUpdate = 1;
  const auto bytes = Store([&](Archive& ar) { source.Serialize(ar); });
  const size_t left = Load(bytes, [&](Archive& ar) {
    CPrimitive().Serialize(ar);
    LONG version = 0, bpp = 0, w = 0, h = 0, finalName = 0, drawMode = 0, flags = 0;
    double s = 0, t = 0;
    // Read in the order of the file. No pixel rows come after the flags, because from version 21
    // on they are no longer in this record.
    ar >> version >> bpp >> w >> h >> finalName >> s >> t >> drawMode >> flags;
    EXPECT_EQ(version, 22);
    EXPECT_EQ(bpp, 4);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(finalName, 1);
    EXPECT_EQ(drawMode, 2);
    // Masked, so that other bits in the flags don't matter to this check.
    EXPECT_EQ(flags & 1, 1) << "embed switch";
    std::string path, name, source1, table, field;
    double scaleX = 0, scaleY = 0, aspect = 0;
    LONG sw = 0, sh = 0, record = 0, settings = 0, effect = 0;
    ar >> path >> scaleX >> scaleY >> name >> sw >> sh >> source1 >> table >> field >> record >> settings >> aspect >> effect;
    EXPECT_EQ(path, "clip.png");
    EXPECT_EQ(name, "clip");
    EXPECT_EQ(sw, 60);
    EXPECT_EQ(sh, 40);
    EXPECT_DOUBLE_EQ(aspect, 1.25);
    EXPECT_EQ(effect, -1);
    // The frame has to be read to get past it; it is there because the embed bit is set.
    CPixelFrame().Serialize(ar);
    LONG borderOn = 0, switches = 0;
    float r = 0, g = 0, b = 0;
    ar >> borderOn >> switches >> r >> g >> b;
    EXPECT_EQ(switches, 4) << "alpha test";
    EXPECT_FLOAT_EQ(b, 0.75f);
  });
  EXPECT_EQ(left, 0u) << "nothing follows the colour";
}

TEST(ImageRecord, DrawModeOutsideTheRangeReadsNone) {
  RecordLayout layout;
  // Version 5 is the first with a draw mode. The 7 is replaced by -1, the same value an element
  // has without the field.
  layout.version = 5;
  layout.drawMode = 7;
  C2DObjectPrimitive image;
  Load(ImageRecord(layout), [&](Archive& ar) { image.Serialize(ar); });
  EXPECT_EQ(image.drawMode, -1);
}

TEST(ImageRecord, VersionOneTakesTheNodesNameAsPath) {
  SceneServicesGuard services;
  RecordLayout layout;
  layout.version = 1;
  auto* image = new C2DObjectPrimitive();
  CNode* node = new CNode(image, nullptr, true);
  node->AddRef();
  node->SetName("Logo");
  // A version 1 record stores no path, so the element asks its node for the name; the node has to
  // be named and linked before Serialize runs.
  image->SetNode(node);
  Load(ImageRecord(layout), [&](Archive& ar) { image->Serialize(ar); });
  EXPECT_EQ(image->imagePath, "Logo");
  EXPECT_EQ(image->legacyLayout, 1);
  CNode::Release(node);
}

TEST(ImageRecord, Version16UnknownMarkerIsReadAgainAsPathOnly) {
  SceneServicesGuard services;
  RecordLayout layout;
  // A first reading expects 2 * 2 * 4 = 16 pixel bytes and so swallows the 0 and the bytes behind
  // it. What it then finds in the marker's place is not a marker it knows, and it goes back to
  // read the record as path only.
  layout.version = 16;
  // The path-only form: marker 0 where the pixels would be, then field 11 at once.
  layout.pixels = [](Archive& ar) { ar << LONG(0); };
  C2DObjectPrimitive image;
  ASSERT_EQ(Load(ImageRecord(layout), [&](Archive& ar) { image.Serialize(ar); }), 0u);
  EXPECT_EQ(image.imagePath, "pic.png");
  EXPECT_DOUBLE_EQ(image.scaleX, 2.0);
  EXPECT_EQ(image.block, nullptr) << "the pixel block is dropped";
  // The aspect is stored after the path, so a right value shows that the second reading got back
  // in step.
  EXPECT_DOUBLE_EQ(image.GetPixelAspect(), 1.25);
}

TEST(ImageRecord, Version15InsideSchema15SkipsTheEffectField) {
  SceneServicesGuard services;
  RecordLayout layout;
  layout.version = 16;
  layout.writeEffectField = false;
  std::vector<uint8_t> bytes = ImageRecord(layout);
  // The record says 15 but holds the layout of 16 without field 24.
  const std::vector<uint8_t> base = Store([](Archive& ar) { CPrimitive().Serialize(ar); });
  // The version is the first long after the base record, low byte first. Changing that byte from
  // 16 to 15 is enough, as the other three are zero.
  bytes[base.size()] = 15;
  C2DObjectPrimitive image;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) {
              // The schema has to be set before reading, since it is what tells this layout from
              // an ordinary version 15 record, which does have the effect field.
              ar.SetObjectSchema(15);
              image.Serialize(ar);
            }),
            0u);
  EXPECT_DOUBLE_EQ(image.GetPixelAspect(), 1.25);
}

// The size is not simply the number of pixels: 10 x 5 has 50 and gives 44, while 4 x 3 gives 12.
TEST(ImageRecord, LegacyBorderMaskSize) {
  EXPECT_EQ(LegacyAlphaBorderBytes(10, 5), 44);
  EXPECT_EQ(LegacyAlphaBorderBytes(4, 3), 12);
  EXPECT_EQ(LegacyAlphaBorderBytes(5, 5), 24);
}

TEST(ImageRecord, CompressedPixelsAreDecodedAndPlainOnesFallBack) {
  SceneServicesGuard services;
  RecordLayout dxt;
  dxt.version = 18;
  dxt.width = dxt.height = 4;
  dxt.flags = 1 | 2;
  dxt.pixels = [](Archive& ar) {
    // One 4 x 4 block whose indices are all 0, so each pixel takes the first colour, 0xF800, which
    // is full red in 5-6-5 bits.
    const auto file = DdsFile(4, 4, "DXT1", 1, Dxt1Block(0xF800, 0x001F, 0));
    ar.Write(file.data(), file.size());
    // The marker, which a custom pixels function has to add itself.
    ar << LONG(0);
  };
  C2DObjectPrimitive a;
  ASSERT_EQ(Load(ImageRecord(dxt), [&](Archive& ar) { a.Serialize(ar); }), 0u);
  ASSERT_NE(a.block, nullptr);
  EXPECT_EQ(a.block->data[0], 0xFF) << "red";
  EXPECT_EQ(a.block->data[3], 0xFF);
  // Once decoded, the compressed form is not kept beside the block.
  EXPECT_EQ(a.compressedPicture, nullptr);

  RecordLayout plain;
  plain.version = 18;
  plain.flags = 1 | 2;  // says compressed, holds plain rows
  C2DObjectPrimitive b;
  ASSERT_EQ(Load(ImageRecord(plain), [&](Archive& ar) { b.Serialize(ar); }), 0u);
  // The reader corrects the switch to match what it found. The right path below shows that it
  // resumed just after the plain rows.
  EXPECT_EQ(b.compressImageData, 0);
  ASSERT_NE(b.block, nullptr);
  EXPECT_EQ(b.block->data[0], 0x11);
  EXPECT_EQ(b.imagePath, "pic.png");
}

TEST(ImageRecord, BrokenRecordsRaiseInsteadOfStoppingInside) {
  SceneServicesGuard services;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  RecordLayout cutPixels;
  cutPixels.version = 20;
  cutPixels.pixels = [](Archive& ar) { ar << LONG(1); };  // 4 bytes where 16 belong
  RecordLayout hugeSize;
  hugeSize.version = 20;
  // 40000 * 40000 * 4 is 6.4 billion bytes; in 32 bits that wraps to 2105032704, which still looks
  // like a size. The reader has to refuse it from the sizes alone.
  hugeSize.width = hugeSize.height = 40000;
  // Two longs stand where the rows would be, so the test itself doesn't have to build them.
  hugeSize.pixels = [](Archive& ar) { ar << LONG(0) << LONG(0); };
  RecordLayout cutScaled;
  cutScaled.version = 20;
  cutScaled.pixels = [](Archive& ar) {
    std::vector<uint8_t> rows(16, 0x11);
    ar.Write(rows.data(), rows.size());
    ar << LONG(1) << LONG(1000) << LONG(1000);  // a scaled copy far larger than what follows
  };
  RecordLayout effect;
  effect.version = 22;
  // No CreatorScope is set here, so the type id can't be turned into an effect.
  effect.effectType = 5;  // no image effect can be made yet
  RecordLayout pixelSize;
  pixelSize.version = 20;
  // The default rows are written with 7 bytes per pixel too, so the record is complete and the
  // pixel size is the one thing wrong with it.
  pixelSize.bpp = 7;
  for (const Case& c : {Case{"pixels cut short", ImageRecord(cutPixels), ArchiveException::badFormat},
                        Case{"size beyond the file", ImageRecord(hugeSize), ArchiveException::badFormat},
                        Case{"scaled copy cut short", ImageRecord(cutScaled), ArchiveException::badFormat},
                        Case{"unknown effect", ImageRecord(effect), ArchiveException::badIndex},
                        Case{"pixel size", ImageRecord(pixelSize), ArchiveException::badFormat}}) {
    C2DObjectPrimitive image;
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { image.Serialize(ar); }), c.cause) << c.what;
  }
}

TEST(ImageRecord, WrittenRecordReadsBack) {
  SceneServicesGuard services;
  C2DObjectPrimitive source;
  source.imagePath = "clip.png";
  source.SetImageName("clip");
  source.imageWidth = 30;
  source.imageHeight = 20;
  source.sourceWidth = 60;
  source.sourceHeight = 40;
  source.bytesPerPixel = 4;
  source.drawMode = 1;
  source.scaleX = 0.5;
  source.SetPixelAspect(1.1);
  source.alphaTest = 1;
  source.nonPowerOfTwo = 1;
  source.red = 0.2f;
  source.dbField = "Logo";
  source.dbSettings = 1;
  const auto bytes = Store([&](Archive& ar) { source.Serialize(ar); });
  C2DObjectPrimitive copy;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy.Serialize(ar); }), 0u);
  EXPECT_EQ(copy.imagePath, "clip.png");
  EXPECT_EQ(std::string(copy.GetImageName()), "clip");
  EXPECT_EQ(copy.imageWidth, 30);
  EXPECT_EQ(copy.sourceWidth, 60);
  EXPECT_EQ(copy.drawMode, 1);
  EXPECT_DOUBLE_EQ(copy.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(copy.GetPixelAspect(), 1.1);
  EXPECT_EQ(copy.alphaTest, 1);
  EXPECT_EQ(copy.nonPowerOfTwo, 1);
  EXPECT_FLOAT_EQ(copy.red, 0.2f);
  EXPECT_EQ(copy.dbField, "Logo");
  EXPECT_EQ(copy.dbSettings, 1);
  // Reading fills imagePath but leaves the property empty; it is the writing of source that sets
  // its property.
  EXPECT_EQ(copy.GetPathProperty(), "");
  EXPECT_EQ(source.GetPathProperty(), "clip.png") << "writing mirrors the path into its property";
}

// ---- the stream record ----

std::unique_ptr<C2DObjectPrimitive> PictureElement(int w, int h) {
  auto image = std::make_unique<C2DObjectPrimitive>();
  const CDib picture = MakePicture(w, h, [](int x, int y) { return 0xFF000000u | uint32_t(x + 16 * y); });
  image->BuildPixelFrame(picture, w, h, 32, 32, nullptr, nullptr, 0, false);
  image->imagePath = "embedded";
  image->SetImageName("emb");
  image->storedWord = 9;
  return image;
}

TEST(ImageStream, RoundTripKeepsPixelsAndSettings) {
  SceneServicesGuard services;
  auto source = PictureElement(3, 2);
  source->flip = 1;
  source->SetPixelAspect(1.5);
  MemoryStream stream;
  source->SerializeToStream(stream, false);
  // 124 bytes in file order: version, pixel size and both sides, a flag byte, two doubles, a long,
  // the block sides, the pixels, a long, the path with its length, a long, the name with its
  // length, two doubles, a long and the aspect. The pixels are 3 * 4 * 2 = 24 bytes, the picture
  // without the block's padding.
  EXPECT_EQ(stream.Bytes().size(), 4 * 4 + 1 + 16 + 4 + 8 + 3 * 4 * 2 + 4 + 4 + 8 + 4 + 4 + 3 + 16 + 4 + 8);
  // Writing leaves the position at the end, so it has to go back before the same stream is read.
  stream.SeekToBegin();
  C2DObjectPrimitive copy;
  copy.SerializeToStream(stream, true);
  EXPECT_EQ(stream.Remaining(), 0u);
  ASSERT_NE(copy.block, nullptr);
  EXPECT_EQ(copy.block->width, 32);
  // Row 1, column 2 of a block 32 wide; its red is 2 + 16 * 1 = 18.
  EXPECT_EQ(copy.block->data[(32 + 2) * 4], 18) << "pixel (2, 1)";
  EXPECT_EQ(copy.block->data[3 * 4], 0) << "the rest of the row is clear";
  EXPECT_EQ(copy.flip, 1);
  EXPECT_EQ(std::string(copy.GetImageName()), "emb");
  EXPECT_EQ(copy.storedWord, 9);
  EXPECT_DOUBLE_EQ(copy.GetPixelAspect(), 1.5);
  EXPECT_FALSE(copy.DiffersFrom(*source));
}

// Writes a stream record by hand. rowBytes is given apart from the picture's sides so that a test
// can store fewer pixels than the sides promise.
std::vector<uint8_t> StreamBytes(int32_t version, int32_t w, int32_t h, int32_t bw, int32_t bh, size_t rowBytes) {
  MemoryStream s;
  auto put = [&](int32_t v) { s.Write(&v, 4); };
  auto putD = [&](double v) { s.Write(&v, 8); };
  put(version);
  // Version 4 has a single leading 4, which the reader also takes as bytes per pixel; later
  // versions store the pixel size separately. Name and aspect also start after version 4, and one
  // more long after version 5.
  if (version > 4) put(4);
  put(w);
  put(h);
  const uint8_t f = 1;
  s.Write(&f, 1);
  putD(1.0);
  putD(1.0);
  put(-1);
  put(bw);
  put(bh);
  std::vector<uint8_t> rows(rowBytes, 0x22);
  s.Write(rows.data(), rows.size());
  put(0);
  put(3);
  s.Write("abc", 3);
  if (version > 5) put(0);
  if (version > 4) {
    put(1);
    s.Write("n", 1);
  }
  putD(1.0);
  putD(1.0);
  put(0);
  if (version > 4) putD(1.0);
  return s.Bytes();
}

TEST(ImageStream, VersionFourStartsWithBytesPerPixel) {
  SceneServicesGuard services;
  // 2 * 2 * 4 = 16 bytes of pixels, complete for the picture.
  MemoryStream stream(StreamBytes(4, 2, 2, 32, 32, 16));
  C2DObjectPrimitive image;
  image.SerializeToStream(stream, true);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(image.bytesPerPixel, 4);
  EXPECT_EQ(image.imagePath, "abc");
  EXPECT_EQ(std::string(image.GetImageName()), "");
  EXPECT_DOUBLE_EQ(image.GetPixelAspect(), 1.0);
}

TEST(ImageStream, RefusesPicturesLargerThanTheirBlock) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The first two records hold all their rows, so it is the picture exceeding its 32 x 32 block
  // that has to be refused. The third has 10 of the 8 * 8 * 4 = 256 bytes it needs.
  for (const Case& c : {Case{"wider than its block", StreamBytes(6, 64, 2, 32, 32, 64 * 4 * 2)},
                        Case{"taller than its block", StreamBytes(6, 2, 40, 32, 32, 2 * 4 * 40)},
                        Case{"rows missing", StreamBytes(6, 8, 8, 32, 32, 10)},
                        // The block is made before any row is read: its size is checked against the picture's.
                        Case{"no pixels in a 2 GB block", StreamBytes(6, 0, 2, 32, 1 << 24, 0)},
                        Case{"block far wider than its picture", StreamBytes(6, 2, 2, 4096, 32, 16)},
                        Case{"picture side past any texture", StreamBytes(6, 1 << 20, 0, 32, 32, 0)}}) {
    MemoryStream stream(c.bytes);
    C2DObjectPrimitive image;
    try {
      image.SerializeToStream(stream, true);
      // Reached when nothing was raised; without it a record that was read by mistake would pass.
      ADD_FAILURE() << c.what << " was read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, ArchiveException::badFormat) << c.what;
    }
    // A refusal must not leave a half-filled block on the element.
    EXPECT_EQ(image.block, nullptr) << c.what;
  }
}

// Records the fuzz target found: each ends in a clear error or a read, never undefined behaviour.
TEST(ImageRecordCorpus, KeptRecordsReadOrAreRefused) {
  const std::filesystem::path folder = std::filesystem::path(KESTO_ELEMENTS_TESTS) / "corpus";
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    MemoryStream stream(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    C2DObjectPrimitive image;
    try {
      // The archive is made inside the try, so an ArchiveException raised while opening it counts
      // as a refusal too. Any other kind of exception leaves the loop and fails the test.
      Archive ar(stream, Archive::load);
      image.Serialize(ar);
    } catch (const ArchiveException& e) {
      EXPECT_NE(std::string(e.what()), "") << entry.path();
    }
  }
  // An empty folder would run no record at all and still look like a success.
  EXPECT_GE(files, 1u);
}

}  // namespace
}  // namespace kesto::testing
