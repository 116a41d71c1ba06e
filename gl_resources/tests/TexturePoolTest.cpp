// The texture pool: keys, sizes, reference counts, re-uploads, missing images, purging and draining.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TexturePoolSupport.h"
#include "outside/velmar2dcg/Dib.h"

namespace {

using kesto::testing::LogCapture;
using kesto::testing::ReadTexture;
using kesto::testing::Rgba;
using kesto::testing::TexturePoolTest;

// Drives the texture pool from picture files in a temporary folder to GL textures, checking after
// each step the returned handle, the pool's entry and what GL holds. A handle reads its texture
// name and pixels through the entry, so handles of one picture share one state and outlive neither
// the last release nor a drain; tests that look at a name afterwards copy it first. Retrievals and
// releases must balance, because the entry goes when its count reaches zero. The last two tests
// start with no current context and make the pool find one through its host.
TEST_F(TexturePoolTest, ReadsPicturesAtBoundedSizesIntoPowerOfTwoTextures) {
  struct Case {
    int width, height;
    int32_t flags;
    int32_t readWidth, readHeight, textureWidth, textureHeight;
    GLenum target;
    GLint levelWidth, levelHeight;
  };
  // The read size is bounded first and the texture size chosen from it: 5000 is read as 4096 and
  // stored at 2048, while 3 is read as 8 and stored at 32. With TEX_KEEP_SIZE or TEX_RECTANGLE no
  // texture size is recorded, so info holds 0 by 0 and the GL level has the size that was read.
  const Case cases[] = {
      {5000, 100, 0, 4096, 100, 2048, 128, GL_TEXTURE_2D, 2048, 128},
      {3, 3, TEX_RGBA, 8, 8, 32, 32, GL_TEXTURE_2D, 32, 32},
      {100, 50, TEX_KEEP_SIZE, 100, 50, 0, 0, GL_TEXTURE_2D, 100, 50},
      {100, 50, TEX_RECTANGLE | TEX_RGBA, 100, 50, 0, 0, GL_TEXTURE_RECTANGLE, 100, 50},
      {64, 64, TEX_RGB, 64, 64, 64, 64, GL_TEXTURE_2D, 64, 64},
  };
  for (const Case& c : cases) {
    // The two 100 by 50 cases share a file name but not an entry: one asks for TEX_RGBA and the
    // other does not, and the channel order is part of the key.
    const std::string path = Picture(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png", c.width, c.height);
    const TexData handle = pool->RetrieveTexture(path, c.flags);
    ASSERT_FALSE(handle.IsEmpty()) << path;
    const TexInfo info = pool->GetTextureInfo(path, c.flags);
    EXPECT_EQ(info.width, c.readWidth) << path;
    EXPECT_EQ(info.height, c.readHeight) << path;
    EXPECT_EQ(info.imageWidth, c.width) << path;
    EXPECT_EQ(info.imageHeight, c.height) << path;
    EXPECT_EQ(info.textureWidth, c.textureWidth) << path;
    EXPECT_EQ(info.textureHeight, c.textureHeight) << path;
    EXPECT_EQ(info.flags, c.flags) << path;
    ASSERT_NE(handle.pixels, nullptr);
    EXPECT_EQ(handle.pixels->width, c.readWidth);
    EXPECT_EQ(handle.pixels->height, c.readHeight);
    EXPECT_EQ(handle.pixels->channels, (c.flags & TEX_RGB) ? 3 : 4);
    // Rows are packed without padding: the 64 by 64 TEX_RGB case holds 64 * 64 * 3 = 12288 bytes.
    EXPECT_EQ(handle.pixels->data.size(), size_t(c.readWidth) * c.readHeight * handle.pixels->channels);
    // A rectangle texture has to be read through its own target, so the case names the target
    // along with the size.
    const auto level = ReadTexture(handle.GetTextureId(), c.target);
    EXPECT_EQ(level.width, c.levelWidth) << path;
    EXPECT_EQ(level.height, c.levelHeight) << path;
    // The one colour survives ordering, channel packing and resampling: R C0, G 40, B 20.
    EXPECT_EQ(level.At(level.width / 2, level.height / 2), Rgba(0xC0, 0x40, 0x20)) << path;
    // The last column shows that the picture is stretched over the whole texture. Had the 8 by 8
    // copy been placed in a corner of the 32 by 32 level, column 31 would hold padding.
    EXPECT_EQ(level.At(level.width - 1, 0), Rgba(0xC0, 0x40, 0x20)) << path;
  }
}

TEST_F(TexturePoolTest, KeysFollowChannelOrderAndLetterCase) {
  const std::string lower = Picture("a.png", 16, 16);
  const std::string upper = Picture("A.png", 16, 16);
  const TexData rgba = pool->RetrieveTexture(lower, TEX_RGBA);
  const TexData bgra = pool->RetrieveTexture(lower, 0);
  const TexData other = pool->RetrieveTexture(upper, TEX_RGBA);
  // The expected order is by character code: "A.png" sorts before "a.png", and a bare name before
  // the same name with "<BGRA>" behind it.
  EXPECT_EQ(pool->Keys(), (std::vector<std::string>{upper, lower, lower + "<BGRA>"}));
  EXPECT_NE(rgba.GetTextureId(), bgra.GetTextureId());
  EXPECT_NE(rgba.GetTextureId(), other.GetTextureId());
  // The copies hold the same colour in their own orders.
  EXPECT_EQ(rgba.pixels->data[0], 0xC0);
  // BGRA puts blue first, hence 0x20 here where the RGBA copy starts with red, 0xC0.
  EXPECT_EQ(bgra.pixels->data[0], 0x20);
  // TEX_RGB has no key of its own and finds the entry stored under "<BGRA>", just as flags of 0
  // do.
  EXPECT_EQ(pool->FindDroplet(lower, 0), pool->FindDroplet(lower, TEX_RGB));
  EXPECT_EQ(pool->FindDroplet("", TEX_RGBA), nullptr);
}

TEST_F(TexturePoolTest, SharesOneTextureAndFreesItAtTheLastRelease) {
  const std::string path = Picture("shared.png", 40, 30);
  // The capture has to exist before the first retrieval, or the lines about the count would be
  // missed.
  LogCapture log;
  const TexData first = pool->RetrieveTexture(path, TEX_RGBA);
  const TexData second = pool->RetrieveTexture(path, TEX_RGBA);
  // With the bit 0x4000 set, the handle is given without a reference being added: three retrievals
  // leave the count at 2.
  const TexData uncounted = pool->RetrieveTexture(path, TEX_RGBA | 0x4000);
  // Copied out because the handle reads the name from the entry, which the last release below
  // frees.
  const GLuint id = first.GetTextureId();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(second.GetTextureId(), id);
  EXPECT_EQ(uncounted.GetTextureId(), id);
  EXPECT_EQ(first.pixels, second.pixels);
  // This raw pointer is good only while a reference remains; after the second release it must not
  // be followed.
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->refCount.load(), 2);
  EXPECT_EQ(pool->PoolSize(), 1u);
  EXPECT_TRUE(log.Has("INCREASE refcount for " + path + " to 2", 1));

  entry->borderUsers.store(1);  // as the 2D image element counts itself
  // The fourth argument also takes one off borderUsers, so this call lowers both counters:
  // borderUsers from 1 to 0 and refCount from 2 to 1.
  EXPECT_TRUE(pool->ReleaseTexture(path, TEX_RGBA, false, true));
  EXPECT_EQ(entry->borderUsers.load(), 0);
  EXPECT_EQ(entry->refCount.load(), 1);
  EXPECT_TRUE(log.Has("DECREASE refcount for " + path + " to 1", 1));
  EXPECT_TRUE(glIsTexture(id));
  EXPECT_TRUE(pool->ReleaseTexture(path, TEX_RGBA));
  EXPECT_EQ(pool->PoolSize(), 0u);
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_TRUE(log.Has(path + " removed from pool (texid = " + std::to_string(id) + ")", 3));
  EXPECT_FALSE(pool->ReleaseTexture(path, TEX_RGBA)) << "released more often than retrieved";
  // A name without an entry gives an info whose width is zero, not an error.
  EXPECT_EQ(pool->GetTextureInfo(path, TEX_RGBA).width, 0);
}

TEST_F(TexturePoolTest, PixelsOnlyReleaseDropsTheCopyOfASingleKeepSizeHolder) {
  const std::string path = Picture("keep.png", 20, 10);
  const TexData handle = pool->RetrieveTexture(path, TEX_KEEP_SIZE | TEX_RGBA);
  pool->RetrieveTexture(path, TEX_KEEP_SIZE | TEX_RGBA);
  // The entry is found without TEX_KEEP_SIZE, since that flag is not part of the key.
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  // The third argument asks for the pixel copy alone to be dropped. With two holders the call
  // still answers true but changes nothing, because the other holder may need the pixels.
  EXPECT_TRUE(pool->ReleaseTexture(path, TEX_KEEP_SIZE | TEX_RGBA, true));
  EXPECT_NE(entry->pixels, nullptr) << "held twice: nothing freed";
  EXPECT_EQ(entry->refCount.load(), 2);
  // An ordinary release brings the count from 2 to 1, which is what lets the next pixels-only
  // release take effect.
  pool->ReleaseTexture(path, TEX_KEEP_SIZE | TEX_RGBA);
  EXPECT_TRUE(pool->ReleaseTexture(path, TEX_KEEP_SIZE | TEX_RGBA, true));
  EXPECT_EQ(entry->pixels, nullptr);
  // Dropping the pixels does not use up the reference; the holder still owes a normal release.
  EXPECT_EQ(entry->refCount.load(), 1);
  EXPECT_TRUE(glIsTexture(handle.GetTextureId())) << "the texture stays";
  // Without its copy the entry cannot be uploaded again.
  EXPECT_FALSE(pool->UploadTexture(path, TEX_RGBA | TEX_KEEP_SIZE, false));
}

TEST_F(TexturePoolTest, TextureDeletedBehindThePoolIsUploadedAgainUnderANewName) {
  const std::string path = Picture("lost.png", 32, 32);
  LogCapture log;
  const TexData handle = pool->RetrieveTexture(path, TEX_RGBA);
  const GLuint before = handle.GetTextureId();
  glDeleteTextures(1, &before);
  GLuint squatter = 0;  // the freed name is taken by someone else
  // A generated name that was never bound is reserved but is no texture yet, so glIsTexture alone
  // would answer false for it even though it belongs to someone else.
  glGenTextures(1, &squatter);
  const TexData again = pool->RetrieveTexture(path, TEX_RGBA);
  EXPECT_NE(again.GetTextureId(), 0u);
  EXPECT_TRUE(glIsTexture(again.GetTextureId()));
  // Both handles go through the same entry, so replacing the name there reaches the handle given
  // out earlier.
  EXPECT_EQ(handle.GetTextureId(), again.GetTextureId()) << "old handles see the new name";
  const auto level = ReadTexture(again.GetTextureId());
  EXPECT_EQ(level.width, 32);
  EXPECT_EQ(level.At(3, 3), Rgba(0xC0, 0x40, 0x20));
  bool noted = false;
  // The rfind call with position 0 tests for a prefix, so whatever follows the path in the log
  // line is left open.
  for (const auto& line : log.lines) noted |= line.level == 15 && line.text.rfind("NULL IMAGE " + path, 0) == 0;
  EXPECT_TRUE(noted);
  // The repair counts as a normal retrieval: one reference from before the loss and one from after
  // it.
  EXPECT_EQ(pool->FindDroplet(path, TEX_RGBA)->refCount.load(), 2);
}

TEST_F(TexturePoolTest, ListsMissingImagesOncePerNameAndReportsThem) {
  // An empty name is turned away quietly: no entry, no line in the missing list, and so nothing
  // for the report to show.
  EXPECT_TRUE(pool->RetrieveTexture("", TEX_RGBA).IsEmpty());
  EXPECT_EQ(pool->PoolSize(), 0u);
  EXPECT_EQ(pool->MissingImages(), "");
  EXPECT_FALSE(pool->ReportMissingImages("news.kst"));
  EXPECT_TRUE(prompt.Asked().empty());

  const std::string far = folder.File("sub/logo.png");
  const std::string near = "logo.png";
  // The longer name goes in first on purpose. It ends with "logo.png", so a duplicate check by
  // plain substring would take the second name for one already listed.
  EXPECT_TRUE(pool->RetrieveTexture(far, TEX_RGBA).IsEmpty());
  EXPECT_TRUE(pool->RetrieveTexture(near, 0).IsEmpty());
  // The same file in the other channel order adds no second line; the list goes by name, not by
  // key.
  EXPECT_TRUE(pool->RetrieveTexture(far, 0).IsEmpty());
  EXPECT_EQ(pool->MissingImages(), far + "\n" + near + "\n") << "a name inside a longer one is still listed";
  EXPECT_EQ(pool->PoolSize(), 0u);

  EXPECT_TRUE(pool->ReportMissingImages("news.kst"));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text,
            "The following 2 images for \"news.kst\" could not be located:\n\n" + far + "\n" + near + "\n");
  EXPECT_EQ(prompt.Asked()[0].type, kesto::MB_OK);
  EXPECT_FALSE(pool->MissingImages().empty()) << "reporting keeps the list";

  // Removal works on whole lines as well: the longer path contains this name and must stay.
  pool->NoteImageFound(near, true);
  EXPECT_EQ(pool->MissingImages(), far + "\n");
  pool->ClearMissingImages();
  EXPECT_EQ(pool->MissingImages(), "");
}

TEST_F(TexturePoolTest, UnreadableAndEmptyPicturesGiveEmptyHandles) {
  const std::string garbage = folder.File("garbage.png");
  kesto::testing::WriteBytes(garbage, "not a picture at all");
  EXPECT_TRUE(pool->RetrieveTexture(garbage, TEX_RGBA).IsEmpty());
  // A file that exists but cannot be decoded is listed like one that is not there.
  EXPECT_EQ(pool->MissingImages(), garbage + "\n");
  EXPECT_TRUE(pool->RetrieveTexture(folder.Path().string(), TEX_RGBA).IsEmpty()) << "a folder is no picture";
  EXPECT_EQ(pool->PoolSize(), 0u);
}

TEST_F(TexturePoolTest, NamesThatAreNotPlainFilesNeverReachTheReader) {
  const std::string proof = folder.File("written-by-reader");
  // Where a name refers to a picture, that picture really exists, so an empty handle cannot be put
  // down to a missing file. The initialiser writes real.png and sized.png while the array is
  // built.
  const std::string names[] = {
      "label:hello",
      "xc:red",
      "|touch " + proof,
      "@" + folder.File("list.txt"),
      "png:" + Picture("real.png", 8, 8),
      Picture("sized.png", 8, 8) + "[100000x100000]",
      "https://example.invalid/a.png",
  };
  // The list names a real picture, so a reader that followed the "@" form would return an image
  // and fail the test.
  kesto::testing::WriteBytes(folder.File("list.txt"), folder.File("real.png"));
  for (const std::string& name : names) {
    EXPECT_TRUE(pool->RetrieveTexture(name, TEX_RGBA).IsEmpty()) << name;
    EXPECT_EQ(pool->FindDroplet(name, TEX_RGBA), nullptr) << name;
  }
  // The file would exist only if the name starting with a pipe had been run as a command.
  EXPECT_FALSE(std::filesystem::exists(proof));
}

TEST_F(TexturePoolTest, TakesAPictureTheCallerAlreadyRead) {
  CDib dib;
  ASSERT_TRUE(dib.Create(10, 6));
  for (int i = 0; i < 10 * 6; ++i) {
    // Four bytes per pixel in R, G, B, A order, without row padding: 10 * 6 * 4 = 240 bytes.
    uint8_t* p = dib.Pixels() + i * 4;
    p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 255;
  }
  // The name serves only as the key here. The picture stays a local object of the caller, so the
  // pool must not delete it.
  const TexData handle = pool->RetrieveTexture("made-by-element", 0, &dib);
  ASSERT_FALSE(handle.IsEmpty()) << "no file is needed";
  const TexInfo info = pool->GetTextureInfo("made-by-element", 0);
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.imageHeight, 6);
  EXPECT_EQ(handle.pixels->data[0], 30) << "stored in BGRA order";
  EXPECT_EQ(ReadTexture(handle.GetTextureId()).At(0, 0), Rgba(10, 20, 30));
}

TEST_F(TexturePoolTest, RetrievalWithMipmapsTurnsThemOnForAnEntryLoadedWithout) {
  const std::string path = Picture("mip.png", 64, 64);
  const TexData plain = pool->RetrieveTexture(path, TEX_RGBA | TEX_NO_MIPMAP);
  TextureDroplet* entry = pool->FindDroplet(path, TEX_RGBA);
  EXPECT_TRUE(entry->flags & TEX_NO_MIPMAP);
  // Both retrievals share one entry, so a single request for mipmaps changes the texture for the
  // earlier holder too.
  pool->RetrieveTexture(path, TEX_RGBA);
  EXPECT_FALSE(entry->flags & TEX_NO_MIPMAP);
  glBindTexture(GL_TEXTURE_2D, plain.GetTextureId());
  GLint generate = 0, maxLevel = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  EXPECT_EQ(generate, 1);
  // 1000 is GL's default for the highest level, meaning the chain is not cut short.
  EXPECT_EQ(maxLevel, 1000);
  const auto level1 = ReadTexture(plain.GetTextureId(), GL_TEXTURE_2D, 1);
  EXPECT_EQ(level1.width, 32);
  EXPECT_EQ(level1.At(5, 5), Rgba(0xC0, 0x40, 0x20)) << "mipmaps made from the picture";
  EXPECT_FALSE(pool->EnableMipmaps(nullptr));
}

TEST_F(TexturePoolTest, PurgeRemovesUnreferencedEntriesAndForceReleaseBothOrders) {
  const std::string kept = Picture("kept.png", 8, 8);
  const std::string both = Picture("both.png", 8, 8);
  pool->RetrieveTexture(kept, TEX_RGBA);
  pool->RetrieveTexture(both, TEX_RGBA);
  pool->RetrieveTexture(both, 0);
  pool->RetrieveTexture(both, 0);
  std::unique_ptr<TexPixels> movie = std::make_unique<TexPixels>();
  movie->width = movie->height = 4;
  movie->data.assign(64, 9);
  // The movie entry comes in without a reference, which is why the purge below takes it and leaves
  // the three that are still held.
  ASSERT_TRUE(pool->AddMovieTexture("<MOVIEFILE> clip.mov:1", TEX_RGBA, movie, 4, 4, 32));
  pool->PurgeUnusedTextures();
  EXPECT_EQ(pool->Keys(), (std::vector<std::string>{both, both + "<BGRA>", kept}));
  // Counts are ignored here: the BGRA entry of this name is held twice, yet one call removes it
  // together with the RGBA one.
  pool->ForceRelease(both);
  EXPECT_EQ(pool->Keys(), (std::vector<std::string>{kept}));
}

TEST_F(TexturePoolTest, DrainDeletesTexturesTheCurrentContextKnows) {
  const std::string path = Picture("drain.png", 8, 8);
  LogCapture log;
  const GLuint id = pool->RetrieveTexture(path, TEX_RGBA).GetTextureId();
  std::unique_ptr<TexPixels> movie = std::make_unique<TexPixels>();
  movie->width = movie->height = 4;
  movie->data.assign(64, 9);
  pool->AddMovieTexture("stale", TEX_RGBA, movie, 4, 4, 32);
  GLuint stale = pool->FindDroplet("stale", TEX_RGBA)->textureId.load();
  // Deleting the texture directly leaves the pool with a name GL no longer knows, the case the
  // drain has to tell apart from a live one.
  glDeleteTextures(1, &stale);
  pool->DrainPool();
  EXPECT_EQ(pool->PoolSize(), 0u);
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_TRUE(log.Has("Deleting texid " + std::to_string(id) + " for " + path + " in DrainPool", 3));
  EXPECT_TRUE(log.Has("NOT deleting texid " + std::to_string(stale) + " for stale in DrainPool", 7));
}

TEST_F(TexturePoolTest, WritesNoLogLinesWhileLoggingIsOff) {
  const std::string path = Picture("quiet.png", 8, 8);
  LogCapture log;
  kesto::gl::SetTextureLogging(false);
  pool->RetrieveTexture(path, TEX_RGBA);
  pool->ReleaseTexture(path, TEX_RGBA);
  // A load followed by its last release normally logs the removal, so an empty list shows the
  // switch at work.
  EXPECT_TRUE(log.lines.empty());
}

// No context is current: the pool borrows the canvas view's context for its GL work and gives it back.
class BorrowingPoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(canvas.Ok());
    host.canvas = &canvas;
    kesto::gl::SetTexturePoolHost(&host);
  }
  // The pool goes first, while the host can still lend the canvas context for GL work done on
  // destruction.
  void TearDown() override {
    pool.reset();
    kesto::gl::SetTexturePoolHost(nullptr);
  }

  kesto::testing::TempFolder folder;
  kesto::testing::FakeCanvasContext canvas;
  kesto::testing::FakePoolHost host;
  std::unique_ptr<CTextureManager> pool = std::make_unique<CTextureManager>();
};

TEST_F(BorrowingPoolTest, BorrowsTheCanvasContextWhenNoneIsCurrent) {
  const std::string path = folder.File("borrowed.png");
  kesto::testing::WritePicture(path, 16, 16, [](int, int) { return Rgba(1, 2, 3); });
  // Without this precondition the test would prove nothing, since the pool would have no need to
  // borrow.
  ASSERT_EQ(GL(-1)->GetCurrentContext(), nullptr);
  const TexData handle = pool->RetrieveTexture(path, TEX_RGBA);
  ASSERT_FALSE(handle.IsEmpty());
  EXPECT_NE(handle.GetTextureId(), 0u);
  EXPECT_EQ(GL(-1)->GetCurrentContext(), nullptr) << "given back";
  EXPECT_EQ(canvas.makes, canvas.releases);
  // Rules out that the two counters match merely because both are zero.
  EXPECT_GT(canvas.makes, 0);

  ASSERT_TRUE(canvas.MakeCurrent(true));
  const GLuint id = handle.GetTextureId();
  EXPECT_TRUE(glIsTexture(id)) << "made in the canvas context";
  // Let go again so that the release below has to borrow the context for itself.
  canvas.MakeCurrent(false);

  // The last release frees the entry the handle points into: only the name taken before is looked at.
  EXPECT_TRUE(pool->ReleaseTexture(path, TEX_RGBA));
  ASSERT_TRUE(canvas.MakeCurrent(true));
  EXPECT_FALSE(glIsTexture(id)) << "deleted in the borrowed context";
  canvas.MakeCurrent(false);
}

TEST_F(BorrowingPoolTest, WithoutAnyContextALoadFailsCleanly) {
  host.canvas = nullptr;
  const std::string path = folder.File("nowhere.png");
  // The picture is valid and readable, so the lack of a context is the one thing that can make the
  // load fail.
  kesto::testing::WritePicture(path, 16, 16, [](int, int) { return Rgba(1, 2, 3); });
  EXPECT_TRUE(pool->RetrieveTexture(path, TEX_RGBA).IsEmpty());
  EXPECT_EQ(pool->PoolSize(), 0u) << "the failed first load leaves no entry";
}

}  // namespace
