// Pictures that enter the pool without a first read of a file, re-reads in place, and alpha borders.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TexturePoolSupport.h"
#include "gl_resources/textures/ResampleImage.h"
#include "outside/velmar2dcg/PixelFrame.h"

namespace {

using kesto::testing::LogCapture;
using kesto::testing::ReadTexture;
using kesto::testing::Rgba;
using kesto::testing::TexturePoolTest;

// Four bytes a pixel, row r filled with the value r + 1.
std::unique_ptr<TexPixels> Rows(int width, int height) {
  // Only the size and the bytes are set here; channels keeps its default, which has to agree with
  // the four bytes a pixel that the buffer is sized for.
  auto pixels = std::make_unique<TexPixels>();
  pixels->width = width;
  pixels->height = height;
  pixels->data.resize(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::fill_n(pixels->data.begin() + ptrdiff_t(y) * width * 4, width * 4, uint8_t(y + 1));
  return pixels;
}

// One byte identifies a row, because Rows fills each row with a single value. The offset assumes
// four bytes a pixel, so this must not be used on the three-byte movie frames.
uint8_t RowValue(const TexPixels& pixels, int y) { return pixels.data[size_t(y) * pixels.width * 4]; }

using PoolSourcesTest = TexturePoolTest;

// The pool adopts the caller's record only when the requested size is the picture's own and no
// reversal is asked for; otherwise the entry holds a different record. The stored flags carry
// TEX_FLIPPED only when the rows were kept in the order given. Cropping comes before reversing: a
// 2 x 2 request on rows 1, 2, 3 keeps rows 1 and 2 and then stores 2, 1, while reversing first
// would have stored 3, 2.
TEST_F(PoolSourcesTest, InheritedPixelsAreTakenCopiedOrReversed) {
  struct Case {
    const char* name;
    int width, height;
    bool reverse;
    bool takesRecord;
    int32_t storedFlags;
    std::vector<uint8_t> rows;  // value of each stored row
  };
  const Case cases[] = {
      {"own-size", 4, 3, false, true, TEX_RGBA | TEX_FLIPPED, {1, 2, 3}},
      {"reversed", 4, 3, true, false, TEX_RGBA, {3, 2, 1}},
      {"cropped", 2, 2, false, false, TEX_RGBA | TEX_FLIPPED, {1, 2}},
      {"cropped-reversed", 2, 2, true, false, TEX_RGBA, {2, 1}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TexPixels> given = Rows(4, 3);
    // The address is noted before the call, because InheritImage empties the pointer. It is only
    // compared afterwards, never read through, since a record that was not adopted may be gone.
    const TexPixels* record = given.get();
    ASSERT_TRUE(pool->InheritImage(c.name, given, TEX_RGBA, 0, c.width, c.height, c.reverse)) << c.name;
    EXPECT_EQ(given, nullptr) << c.name << ": ownership passed";
    // An entry stored as TEX_RGBA | TEX_FLIPPED is found under TEX_RGBA alone, so the flip bit
    // takes no part in the lookup.
    TextureDroplet* entry = pool->FindDroplet(c.name, TEX_RGBA);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pixels == record, c.takesRecord) << c.name;
    EXPECT_EQ(entry->flags, c.storedFlags) << c.name;
    EXPECT_EQ(entry->width, c.width);
    EXPECT_EQ(entry->imageHeight, c.height);
    EXPECT_EQ(entry->pixels->width, c.width);
    // This has to stop the case on a mismatch, since the loop below indexes both the pixel buffer
    // and the expected rows by the height of the case.
    ASSERT_EQ(entry->pixels->height, c.height);
    for (int y = 0; y < c.height; ++y) EXPECT_EQ(RowValue(*entry->pixels, y), c.rows[size_t(y)]) << c.name << " row " << y;
    // Inheriting only places the picture in the pool. A reference is counted when somebody
    // retrieves it, as the movie test below shows.
    EXPECT_EQ(entry->refCount.load(), 0) << "no reference counted";
    EXPECT_TRUE(glIsTexture(entry->textureId.load()));
  }
}

// A second picture under a pooled key counts as success: the call returns true and consumes the
// pixels, but the entry keeps its texture. The caller's old texture survives in this case, unlike
// when a new entry is made.
TEST_F(PoolSourcesTest, InheritingUnderAPooledKeyFreesThePixelsAndKeepsTheOldTexture) {
  std::unique_ptr<TexPixels> first = Rows(4, 4);
  ASSERT_TRUE(pool->InheritImage("made", first, 0, 0, 4, 4, false));
  const GLuint pooledId = pool->FindDroplet("made", 0)->textureId.load();
  GLuint oldId = 0;
  glGenTextures(1, &oldId);
  // glGenTextures only reserves a name, and glIsTexture answers false until the name has been
  // bound once. Without this bind the check that the texture survives could not succeed.
  glBindTexture(GL_TEXTURE_2D, oldId);
  glBindTexture(GL_TEXTURE_2D, 0);
  std::unique_ptr<TexPixels> second = Rows(4, 4);
  EXPECT_TRUE(pool->InheritImage("made", second, 0, oldId, 4, 4, false));
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(glIsTexture(oldId)) << "the old texture stays";
  EXPECT_EQ(pool->FindDroplet("made", 0)->textureId.load(), pooledId);
}

// When the key is new, the texture passed as the old one is deleted and its id is logged at level
// 3.
TEST_F(PoolSourcesTest, InheritingDeletesTheElementsOldTexture) {
  LogCapture log;
  GLuint oldId = 0;
  glGenTextures(1, &oldId);
  glBindTexture(GL_TEXTURE_2D, oldId);
  glBindTexture(GL_TEXTURE_2D, 0);
  std::unique_ptr<TexPixels> pixels = Rows(8, 8);
  EXPECT_TRUE(pool->InheritImage("fresh", pixels, TEX_RGBA, oldId, 8, 8, false));
  // This also needs the freed name not to be handed straight to the new entry's texture, because
  // glIsTexture would then answer true for it again.
  EXPECT_FALSE(glIsTexture(oldId));
  EXPECT_TRUE(log.Has("Deleting existing texid " + std::to_string(oldId) + " in InheritImage", 3));
}

// A refusal returns false, leaves the pointer with the caller and adds nothing to the pool. The
// requested size may crop the picture but not extend it: 5 columns or 9 rows out of a 4 x 4
// picture are refused, as are an empty name, an empty buffer and a width of zero.
TEST_F(PoolSourcesTest, RefusedInheritancesLeaveThePixelsWithTheCaller) {
  struct Case {
    const char* name;
    int width, height;
    bool emptyData;
  };
  const Case cases[] = {{"", 4, 4, false}, {"empty", 4, 4, true}, {"wider", 5, 4, false},
                        {"taller", 4, 9, false}, {"nothing", 0, 4, false}};
  for (const Case& c : cases) {
    std::unique_ptr<TexPixels> pixels = Rows(4, 4);
    if (c.emptyData) pixels->data.clear();
    EXPECT_FALSE(pool->InheritImage(c.name, pixels, 0, 0, c.width, c.height, false)) << c.name;
    EXPECT_NE(pixels, nullptr) << c.name;
  }
  std::unique_ptr<TexPixels> none;
  EXPECT_FALSE(pool->InheritImage("none", none, 0, 0, 4, 4, false));
  // One check at the end covers the whole table and the null picture, since nothing between them
  // takes entries out of the pool.
  EXPECT_EQ(pool->PoolSize(), 0u);
}

// The first frame buffer under a name is adopted and its record stays in the entry. A later one is
// refused with false and stays with its caller, whereas InheritImage under a pooled key returns
// true and consumes the pixels.
TEST_F(PoolSourcesTest, MovieFrameBuffersArePooledOncePerName) {
  const std::string name = "<MOVIEFILE> /clips/intro.mov:3";
  auto frame = std::make_unique<TexPixels>();
  frame->width = 6;
  frame->height = 2;
  frame->channels = 3;
  frame->data.assign(6 * 2 * 3, 0);
  // The bytes are stored blue first, so 30, 20, 10 in memory must read back from the texture as
  // red 10, green 20, blue 30. Rows are packed at 6 * 3 = 18 bytes, without padding to a multiple
  // of four.
  for (size_t i = 0; i < frame->data.size(); i += 3) frame->data[i] = 30, frame->data[i + 1] = 20, frame->data[i + 2] = 10;
  const TexPixels* record = frame.get();
  ASSERT_TRUE(pool->AddMovieTexture(name, TEX_RGB, frame, 5.5f, 2.0f, 24));
  EXPECT_EQ(frame, nullptr);
  const TexInfo info = pool->GetTextureInfo(name, TEX_RGB);
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.height, 2);
  // No image file stands behind a movie frame, so the image width stays 0, while the entry still
  // reports the 6 x 2 frame.
  EXPECT_EQ(info.imageWidth, 0);

  auto again = std::make_unique<TexPixels>();
  again->width = again->height = 2;
  again->data.assign(16, 1);
  EXPECT_FALSE(pool->AddMovieTexture(name, TEX_RGB, again, 2, 2, 32));
  EXPECT_NE(again, nullptr) << "the second frame buffer stays with the movie";
  EXPECT_EQ(pool->FindDroplet(name, TEX_RGB)->pixels, record);

  const TexData handle = pool->RetrieveTexture(name, TEX_RGB);
  // A count of exactly 1 belongs to the retrieval just made; neither AddMovieTexture call added a
  // reference.
  EXPECT_EQ(pool->FindDroplet(name, TEX_RGB)->refCount.load(), 1);
  EXPECT_EQ(ReadTexture(handle.GetTextureId()).At(0, 0), Rgba(10, 20, 30)) << "three bytes a pixel, BGR";
}

// The frame claims 64 * 64 * 4 = 16384 bytes and brings 100. The call must notice this before the
// upload and return false, yet the entry remains in the pool with texture id 0, so finding an
// entry does not prove that it has a texture.
TEST_F(PoolSourcesTest, ShortMovieBufferIsNotReadPastItsEnd) {
  auto frame = std::make_unique<TexPixels>();
  frame->width = 64;
  frame->height = 64;
  frame->channels = 4;
  frame->data.assign(100, 0);
  LogCapture log;
  EXPECT_FALSE(pool->AddMovieTexture("short", TEX_RGBA, frame, 64, 64, 32));
  ASSERT_EQ(pool->PoolSize(), 1u) << "the entry stays";
  EXPECT_EQ(pool->FindDroplet("short", TEX_RGBA)->textureId.load(), 0u) << "without a texture";
  EXPECT_TRUE(log.Has("UPLOAD short FAILED (texid 0, 64 x 64)", 7));
}

// A re-read replaces the picture, size and flags of an entry while its texture name and record
// address stay the same, so handles given out earlier keep working and see the new picture.
TEST_F(PoolSourcesTest, ReReadsAPooledFileIntoItsTexture) {
  const std::string path = Picture("swap.png", 16, 16, Rgba(10, 10, 10));
  const TexData handle = pool->RetrieveTexture(path, TEX_RGBA);
  const GLuint id = handle.GetTextureId();
  // Writing under the same name replaces the file on disk with one of another size; the pool
  // learns of it only through the LoadImageInfo call that follows.
  Picture("swap.png", 20, 12, Rgba(90, 80, 70));
  EXPECT_TRUE(pool->LoadImageInfo(path, TEX_RGBA | TEX_FLIPPED));
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  EXPECT_EQ(entry->textureId.load(), id) << "same texture name";
  EXPECT_EQ(entry->flags, TEX_RGBA | TEX_FLIPPED);
  EXPECT_EQ(entry->imageWidth, 20);
  EXPECT_EQ(entry->pixels->width, 20);
  // The holder's handle still points at the entry's record, which now holds the new picture.
  ASSERT_EQ(handle.pixels, entry->pixels);
  EXPECT_EQ(handle.pixels->width, 20);
  EXPECT_EQ(handle.pixels->height, 12);
  EXPECT_EQ(handle.pixels->data.size(), size_t(20) * 12 * 4);
  EXPECT_EQ(handle.GetTextureId(), id);
  EXPECT_EQ(ReadTexture(id).At(1, 1), Rgba(90, 80, 70));
  // The count includes the first retrieval, so the single invalidation comes from the re-read and
  // loading a picture for the first time causes none.
  EXPECT_EQ(poolHost.invalidated, 1);
  EXPECT_TRUE(prompt.Asked().empty());

  // A re-read of a bordered picture puts the border back.
  EXPECT_TRUE(pool->LoadImageInfo(path, TEX_RGBA | TEX_ALPHA_BORDER));
  EXPECT_EQ(entry->flags, TEX_RGBA | TEX_ALPHA_BORDER);
  EXPECT_EQ(entry->pixels->data[3], 0);
  // The packed pixel has its alpha in the top byte, so the shift leaves the alpha alone.
  EXPECT_EQ(ReadTexture(id).At(0, 0) >> 24, 0u);
  EXPECT_EQ(ReadTexture(id).At(5, 5), Rgba(90, 80, 70));
}

// LoadImageInfo works only on entries already in the pool and does not load a file as a new one. A
// file that opens but cannot be decoded asks the user once; a file that cannot be opened fails
// silently. Both leave the pooled record in place.
TEST_F(PoolSourcesTest, ReReadsThatCannotHappen) {
  const std::string path = Picture("reread.png", 8, 8, Rgba(5, 5, 5));
  EXPECT_FALSE(pool->LoadImageInfo(path, TEX_RGBA)) << "not pooled";
  // The returned handle is dropped at once and the entry is still found on the next line, so a
  // pooled picture outlives its last holder.
  pool->RetrieveTexture(path, TEX_RGBA);
  const TexPixels* before = pool->FindDroplet(path, TEX_RGBA)->pixels;

  kesto::testing::WriteBytes(path, "broken now");
  EXPECT_FALSE(pool->LoadImageInfo(path, TEX_RGBA));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Error loading image: " + path);
  EXPECT_EQ(pool->FindDroplet(path, TEX_RGBA)->pixels, before) << "the entry stays as it was";

  std::filesystem::remove(path);
  EXPECT_FALSE(pool->LoadImageInfo(path, TEX_RGBA));
  EXPECT_EQ(prompt.Asked().size(), 1u) << "a file that cannot be opened shows nothing";
}

// With true as its first argument ApplyAlphaBorder toggles: the first call clears the alpha of the
// outer ring and sets TEX_ALPHA_BORDER, the second puts back the former bytes and clears the flag.
TEST_F(PoolSourcesTest, AlphaBorderNailedTwiceRestoresThePicture) {
  const std::string path = Picture("border.png", 8, 8, Rgba(100, 100, 100));
  const TexData handle = pool->RetrieveTexture(path, TEX_RGBA | TEX_KEEP_SIZE);
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  // This must be a copy and not a reference, because the border is written into the entry's own
  // buffer.
  const std::vector<uint8_t> original = entry->pixels->data;
  LogCapture log;

  EXPECT_TRUE(entry->ApplyAlphaBorder(true, nullptr));
  EXPECT_TRUE(entry->flags & TEX_ALPHA_BORDER);
  EXPECT_EQ(entry->pixels->data[3], 0) << "the ring is transparent";
  // The index is the alpha byte of pixel (3, 3): (8 * 3 + 3) * 4 + 3 = 111.
  EXPECT_EQ(entry->pixels->data[(8 * 3 + 3) * 4 + 3], 255) << "the inside is not";
  EXPECT_TRUE(log.Has("ALPHA BORDER needed for texid " + std::to_string(handle.GetTextureId()) + " (8 x 8)", 3));
  // ApplyAlphaBorder is checked against the pixels in memory; the texture is read only after this
  // call has sent the border to it.
  EXPECT_TRUE(entry->UploadAlphaBorder());
  EXPECT_EQ(ReadTexture(handle.GetTextureId()).At(0, 0) >> 24, 0u);
  EXPECT_EQ(ReadTexture(handle.GetTextureId()).At(3, 3) >> 24, 255u);

  EXPECT_TRUE(entry->ApplyAlphaBorder(true, nullptr));
  EXPECT_FALSE(entry->flags & TEX_ALPHA_BORDER);
  EXPECT_EQ(entry->pixels->data, original);
}

TEST_F(PoolSourcesTest, AlphaBorderRefusals) {
  const std::string path = Picture("refuse.png", 8, 8);
  pool->RetrieveTexture(path, TEX_RGBA);
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  // A user count above zero while the flag is clear makes the toggle refuse, and the refusal must
  // leave every byte as it was.
  entry->borderUsers.store(1);
  const std::vector<uint8_t> original = entry->pixels->data;
  EXPECT_FALSE(entry->ApplyAlphaBorder(true, nullptr)) << "others use the border while the flag is clear";
  EXPECT_EQ(entry->pixels->data, original);
  entry->borderUsers.store(0);

  const std::string rgb = Picture("rgb.png", 8, 8);
  pool->RetrieveTexture(rgb, TEX_RGB);
  EXPECT_FALSE(pool->FindDroplet(rgb, 0)->ApplyAlphaBorder(true, nullptr)) << "no alpha to border";
  EXPECT_FALSE(pool->FindDroplet(rgb, 0)->PrepareAlphaBorder());

  // Nothing has been loaded into this droplet, and all three border calls must answer false for
  // it.
  TextureDroplet bare;
  EXPECT_FALSE(bare.ApplyAlphaBorder(true, nullptr));
  EXPECT_FALSE(bare.UploadAlphaBorder());
  EXPECT_FALSE(bare.PrepareAlphaBorder());
}

// The frame passed in is a working copy for the border. When its size differs from the picture's,
// here 4 x 4 against 8 x 8, it is made again at the picture's size and the call still succeeds.
TEST_F(PoolSourcesTest, CallersFrameOfAnotherSizeIsRemadeForTheCopy) {
  const std::string path = Picture("frame.png", 8, 8, Rgba(100, 100, 100));
  pool->RetrieveTexture(path, TEX_RGBA);
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  std::vector<uint32_t> small(4 * 4, 0xFFFFFFFFu);
  CPixelFrame callers;
  ASSERT_TRUE(callers.Create(small.data(), 4, 4));
  LogCapture log;
  EXPECT_TRUE(entry->ApplyAlphaBorder(false, &callers));
  EXPECT_EQ(callers.Width(), 8);
  EXPECT_FALSE(entry->flags & TEX_ALPHA_BORDER) << "no toggle";
  // False as the first argument leaves the flag alone, but the ring is still written into the
  // entry's pixels.
  EXPECT_EQ(entry->pixels->data[3], 0);
  bool wrongSize = false;
  // Only the start of the line is compared, since rfind with position 0 can match nowhere else;
  // the rest of the message is left open.
  for (const auto& line : log.lines) wrongSize |= line.level == 7 && line.text.rfind("ALPHA BORDER wrong size (4 x 4)", 0) == 0;
  EXPECT_TRUE(wrongSize);
}

// A picture uploaded at a size of its own (the power of two above it) holds the resampler's picture in
// every byte of its level 0, before and after its mipmaps are made; a picture too thin for the
// resampler holds GLU's scaling of it.
TEST_F(PoolSourcesTest, ResizedUploadsHoldTheScaledPictureWhole) {
  struct Case {
    const char* name;
    int width, height;
    bool mipmaps;
  };
  const Case cases[] = {
      {"resampled", 37, 23, false},
      {"resampled-mipmapped", 37, 23, true},
      {"one-column", 1, 9, false},
  };
  for (const Case& c : cases) {
    auto given = std::make_unique<TexPixels>();
    given->width = c.width;
    given->height = c.height;
    given->data.resize(size_t(c.width) * c.height * 4);
    // The values run from 1 to 251 and are never zero, so an output byte that was left unwritten
    // stands out as 0. For example, i = 7 gives 259 % 251 + 1 = 9.
    for (size_t i = 0; i < given->data.size(); ++i) given->data[i] = uint8_t(i * 37 % 251 + 1);
    // The pool takes the record in the call below, so the scaling repeated here needs its own copy
    // of the source.
    const std::vector<uint8_t> source = given->data;
    const int32_t flags = TEX_RGBA | (c.mipmaps ? 0 : TEX_NO_MIPMAP);
    ASSERT_TRUE(pool->InheritImage(c.name, given, flags, 0, c.width, c.height, false)) << c.name;
    TextureDroplet* entry = pool->FindDroplet(c.name, flags);
    ASSERT_NE(entry, nullptr) << c.name;
    const kesto::testing::TextureLevel level = ReadTexture(entry->textureId.load());
    // The check is strict for one column too, so even a width of 1 has to grow. By the power of
    // two rule, 37 x 23 becomes 64 x 32.
    ASSERT_GT(level.width, c.width) << c.name << ": made a size of its own";
    std::vector<uint8_t> expected(size_t(level.width) * level.height * 4, 0);
    if (ResampleImage(expected.data(), level.width, level.height, source.data(), c.width, c.height, 4) !=
        kResampleDone) {
      // GLU follows the current pixel store state, which earlier uploads may have changed. With
      // four bytes a pixel each row is already a multiple of four, so this alignment adds no
      // padding.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      ASSERT_EQ(gluScaleImage(GL_RGBA, c.width, c.height, GL_UNSIGNED_BYTE, source.data(), level.width, level.height,
                              GL_UNSIGNED_BYTE, expected.data()),
                0);
    }
    EXPECT_EQ(level.rgba, expected) << c.name;
    if (c.mipmaps) {
      EXPECT_EQ(ReadTexture(entry->textureId.load(), GL_TEXTURE_2D, 1).width, level.width / 2) << c.name;
    }
  }
}

}  // namespace
