// The embedded-images section of message files: what is written for a scene, and how a pool reads it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "TexturePoolSupport.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"

namespace {

using kesto::Archive;
using kesto::ArchiveException;
using kesto::testing::CauseOf;
using kesto::testing::Load;
using kesto::testing::ReadTexture;
using kesto::testing::Rgba;
using kesto::testing::Store;

// A scene of numbered nodes (1 based), each with an element type, a parent and the keys it shows.
class FakeScene : public IImageScene {
public:
  // The tests fill this positionally as {type, parent, selected, keys}, so the member order is
  // part of every scene below. The parent is the 1-based position of another node, and 0 means no
  // parent.
  struct SceneNode {
    int32_t type = 4;
    int parent = 0;
    bool selected = false;
    std::vector<std::string> keys;
  };
  // A null handle starts the walk at position 1, and stepping past the last node gives null again.
  // With two nodes the walk is null, 1, 2, null.
  Node GetNextNode(Node previous) const override {
    const size_t next = previous ? Index(previous) + 1 : 1;
    return next <= nodes.size() ? At(next) : nullptr;
  }
  bool IsSelected(Node node) const override { return Get(node).selected; }
  // Starts at the parent, so the node's own selection does not count here. The climb stops at
  // parent 0, so a scene built by a test must have parent chains that end there.
  bool IsAncestorSelected(Node node) const override {
    for (int p = Get(node).parent; p != 0; p = nodes[size_t(p) - 1].parent)
      if (nodes[size_t(p) - 1].selected) return true;
    return false;
  }
  int32_t GetElementType(Node node) const override { return Get(node).type; }
  // Appends to the caller's list instead of replacing it, because one list gathers the keys of
  // several nodes.
  void AddElementImageKeys(Node node, std::vector<std::string>& keys) const override { Add(Get(node).keys, keys); }
  bool HasImageBackground() const override { return !backgroundKeys.empty(); }
  void AddBackgroundImageKeys(std::vector<std::string>& keys) const override {
    // Counted so that a test can tell a background that was never asked for from one that was
    // asked for and added nothing. The counter is mutable because the interface method is const.
    ++backgroundAsked;
    Add(backgroundKeys, keys);
  }

  std::vector<SceneNode> nodes;
  std::vector<std::string> backgroundKeys;
  mutable int backgroundAsked = 0;

private:
  // The linear search drops keys already in the list and keeps the order of first appearance. Two
  // nodes showing one picture therefore add one key.
  static void Add(const std::vector<std::string>& from, std::vector<std::string>& keys) {
    for (const std::string& key : from)
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  // Node handles are the 1-based positions, offset into a private array so they are never null.
  Node At(size_t index) const { return &m_handles[index]; }
  // The inverse of At: the handle's distance from the start of the array is the node's position. A
  // handle means something only to the scene object that gave it out, since another scene has its
  // array elsewhere.
  size_t Index(Node node) const { return size_t(static_cast<const char*>(node) - m_handles); }
  const SceneNode& Get(Node node) const { return nodes[Index(node) - 1]; }
  // Only the addresses matter; the bytes are never read. Element 0 is never handed out, so a scene
  // can have up to 63 nodes.
  char m_handles[64] = {};
};

// One picture as stored in the section. The pixel sizes describe the block of bytes that follows
// them and can differ from the picture's own: the 5 x 3 picture in the round trip test is stored
// as a block 8 pixels wide.
struct Record {
  std::string key;
  int32_t pixelWidth = 0, pixelHeight = 0;
  std::vector<uint8_t> pixels;
  int32_t flags = 0, width = 0, height = 0, imageWidth = 0, imageHeight = 0, textureWidth = 0, textureHeight = 0;
};

// Decodes the section by hand instead of through the pool, so that a mistake made alike in the
// pool's writing and reading cannot cancel out. It knows only the version 2 layout. The version
// check is not fatal, so parsing goes on after a mismatch.
std::vector<Record> ParseSection(const std::vector<uint8_t>& bytes) {
  std::vector<Record> records;
  Load(bytes, [&](Archive& ar) {
    LONG version = 0, count = 0;
    ar >> version >> count;
    EXPECT_EQ(version, 2);
    for (LONG n = 0; n < count; ++n) {
      Record r;
      // The seven numbers behind the pixels: the flags, then width and height for the entry, the
      // image and the texture, in that order.
      LONG v[7];
      ar >> r.key;
      LONG w = 0, h = 0;
      ar >> w >> h;
      r.pixelWidth = w, r.pixelHeight = h;
      // The cast comes first so that the product is computed in size_t. The buffer needs its full
      // size before the read, which fills it in place.
      r.pixels.resize(size_t(w) * h * 4);
      ar.Read(r.pixels.data(), r.pixels.size());
      for (LONG& x : v) ar >> x;
      r.flags = v[0], r.width = v[1], r.height = v[2], r.imageWidth = v[3], r.imageHeight = v[4];
      r.textureWidth = v[5], r.textureHeight = v[6];
      records.push_back(r);
    }
  });
  return records;
}

class EmbeddedImagesTest : public kesto::testing::TexturePoolTest {
protected:
  // Storing direction: the fixture's pool supplies the pictures, and the scene decides which of
  // them are written.
  std::vector<uint8_t> Write(const FakeScene& scene, bool selectedOnly = false) {
    return Store([&](Archive& ar) { pool->SerializeEmbeddedImages(ar, &scene, selectedOnly); });
  }
  // Loading direction, where no scene is needed and null is passed. The result is the number of
  // bytes left unread: 0 when the section was consumed exactly, 4 when one more LONG follows it.
  size_t ReadInto(CTextureManager& target, const std::vector<uint8_t>& bytes) {
    return Load(bytes, [&](Archive& ar) { target.SerializeEmbeddedImages(ar, nullptr, false); });
  }
  // Keeps the record order, so comparing the result also checks the order in which the section was
  // written.
  static std::vector<std::string> Keys(const std::vector<Record>& records) {
    std::vector<std::string> keys;
    for (const Record& r : records) keys.push_back(r.key);
    return keys;
  }
};

TEST_F(EmbeddedImagesTest, SceneWithoutPooledPicturesWritesEightBytes) {
  FakeScene scene;
  // The node shows a key that was never retrieved into the pool, so there is no picture to write
  // for it.
  scene.nodes.push_back({4, 0, false, {"not-pooled.png"}});
  // Two little-endian four-byte numbers: version 2, then a count of 0. The header is written even
  // when no record follows.
  EXPECT_EQ(Write(scene), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Write(FakeScene()), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EmbeddedImagesTest, TwoImagesRoundTripIntoAPoolOnAnotherMachine) {
  const std::string logo = Picture("logo.png", 12, 8, Rgba(200, 100, 50));
  const std::string bar = Picture("bar.png", 5, 3, Rgba(10, 20, 30));
  pool->RetrieveTexture(logo, TEX_RGBA);
  // A picture retrieved with TEX_RGB is pooled under its path plus "<BGRA>". The scene node below
  // has to show that full key for the picture to be found.
  pool->RetrieveTexture(bar, TEX_RGB);
  FakeScene scene;
  scene.nodes.push_back({4, 0, false, {logo}});
  scene.nodes.push_back({11, 0, false, {bar + "<BGRA>", logo}});  // two elements showing the logo
  // Written while the files still exist. The bytes are all that the second pool gets to see.
  const std::vector<uint8_t> bytes = Write(scene);

  const std::vector<Record> records = ParseSection(bytes);
  // The bar sorts before the logo although the first node shows the logo, so the order comes from
  // the keys and not from the scene.
  ASSERT_EQ(Keys(records), (std::vector<std::string>{bar + "<BGRA>", logo})) << "in key order, each once";
  const Record& threeChannel = records[0];
  EXPECT_EQ(threeChannel.pixelWidth, 8);
  EXPECT_EQ(threeChannel.pixels.size(), 8u * 8 * 4) << "four bytes a pixel in the record";
  // The picture's colour is (10, 20, 30), so a first byte of 30 means blue comes first. The fourth
  // byte is an opaque alpha although the entry was retrieved as TEX_RGB.
  EXPECT_EQ(threeChannel.pixels[0], 30) << "BGRA";
  EXPECT_EQ(threeChannel.pixels[3], 255);
  // Writing adds TEX_EMBED_MARK to the flags the picture was retrieved with. The comparison of
  // both pools further down shows that the writing pool's own entry carries the mark too.
  EXPECT_EQ(threeChannel.flags, TEX_RGB | TEX_EMBED_MARK);
  EXPECT_EQ(records[1].imageWidth, 12);
  // The picture is 12 pixels wide and its texture 32, so the two sizes have to be stored
  // separately.
  EXPECT_EQ(records[1].textureWidth, 32);

  // The other machine has no picture files.
  std::filesystem::remove(logo);
  // With both files gone, a later retrieval can succeed only from what the section brought along.
  std::filesystem::remove(bar);
  CTextureManager other;
  EXPECT_EQ(ReadInto(other, bytes), 0u);
  ASSERT_EQ(other.Keys(), (std::vector<std::string>{bar + "<BGRA>", logo}));
  for (const std::string& key : other.Keys()) {
    // The keys come from the pool itself, suffix included, so the lookup uses the stored key as it
    // is. TEX_RGBA finds the "<BGRA>" entry as well.
    const TextureDroplet* read = other.FindDroplet(key, TEX_RGBA);
    const TextureDroplet* original = pool->FindDroplet(key, TEX_RGBA);
    EXPECT_EQ(read->width, original->width) << key;
    EXPECT_EQ(read->imageHeight, original->imageHeight) << key;
    EXPECT_EQ(read->textureWidth, original->textureWidth) << key;
    EXPECT_EQ(read->flags, original->flags) << key << ": marked in both";
    // Reading creates the texture but takes no reference. References begin with RetrieveTexture.
    EXPECT_EQ(read->refCount.load(), 0) << key;
    EXPECT_TRUE(glIsTexture(read->textureId.load())) << key;
  }
  const TexData logoHandle = other.RetrieveTexture(logo, TEX_RGBA);
  const TexData barHandle = other.RetrieveTexture(bar, TEX_RGB);
  ASSERT_FALSE(logoHandle.IsEmpty());
  ASSERT_FALSE(barHandle.IsEmpty());
  EXPECT_EQ(other.MissingImages(), "") << "found in the pool, not on disk";
  EXPECT_EQ(ReadTexture(logoHandle.GetTextureId()).At(3, 3), Rgba(200, 100, 50));
  EXPECT_EQ(ReadTexture(barHandle.GetTextureId()).At(3, 3), Rgba(10, 20, 30));
  // The purge has to come after the two retrievals. Entries that were read but not retrieved would
  // be dropped, as the next test shows.
  other.PurgeUnusedTextures();
  EXPECT_EQ(other.PoolSize(), 2u) << "both were retrieved";
}

TEST_F(EmbeddedImagesTest, ReadingKeepsPooledEntriesAndPurgeDropsUnretrievedOnes) {
  const std::string pooled = Picture("pooled.png", 8, 8, Rgba(1, 1, 1));
  const std::string spare = Picture("spare.png", 8, 8, Rgba(2, 2, 2));
  pool->RetrieveTexture(pooled, TEX_RGBA);
  pool->RetrieveTexture(spare, TEX_RGBA);
  FakeScene scene;
  scene.nodes.push_back({4, 0, false, {pooled, spare}});
  const std::vector<uint8_t> bytes = Write(scene);

  CTextureManager other;
  // Overwrites the file after the section was written, so the local picture holds 9s while the
  // section holds 1s under the same key.
  Picture("pooled.png", 8, 8, Rgba(9, 9, 9));  // this machine has its own picture of that name
  const TexData local = other.RetrieveTexture(pooled, TEX_RGBA);
  // The address is kept along with the value check below, so that a buffer swapped for another one
  // would show up as well.
  const TexPixels* before = local.pixels;
  ReadInto(other, bytes);
  EXPECT_EQ(other.FindDroplet(pooled, TEX_RGBA)->pixels, before);
  EXPECT_EQ(before->data[0], 9) << "the pooled picture is not replaced";
  // The entry already present stays and the spare one is added from the section: 1 + 1 = 2.
  EXPECT_EQ(other.PoolSize(), 2u);
  // The spare picture came in through the section and nobody retrieved it, so it goes. The pooled
  // one was retrieved and stays.
  other.PurgeUnusedTextures();
  EXPECT_EQ(other.Keys(), (std::vector<std::string>{pooled}));
}

TEST_F(EmbeddedImagesTest, EntriesWithoutTheirCopyAreReadBackFromTheTextureOrWrittenAsZeros) {
  const std::string keep = Picture("keep.png", 12, 10, Rgba(50, 60, 70));
  const std::string gone = Picture("gone.png", 12, 10, Rgba(50, 60, 70));
  pool->RetrieveTexture(keep, TEX_RGBA | TEX_KEEP_SIZE);
  // Passing true gives up the pixel copy but leaves the entry in the pool, as the null pixels
  // checked below confirm. The writer then has to get the pixels from the texture.
  pool->ReleaseTexture(keep, TEX_RGBA | TEX_KEEP_SIZE, true);
  pool->RetrieveTexture(gone, TEX_RGBA | TEX_KEEP_SIZE);
  pool->ReleaseTexture(gone, TEX_RGBA | TEX_KEEP_SIZE, true);
  // Deletes the texture behind the pool's back, so this entry has neither a copy nor a texture to
  // read from.
  GLuint goneId = pool->FindDroplet(gone, TEX_RGBA)->textureId.load();
  glDeleteTextures(1, &goneId);
  ASSERT_EQ(pool->FindDroplet(keep, TEX_RGBA)->pixels, nullptr);

  FakeScene scene;
  scene.nodes.push_back({4, 0, false, {keep, gone}});
  const std::vector<Record> records = ParseSection(Write(scene));
  ASSERT_EQ(Keys(records), (std::vector<std::string>{gone, keep}));
  // TEX_KEEP_SIZE keeps the block at 12 x 10. A lost picture still gets a block of its full size,
  // filled with zeros, so the records after it stay readable.
  EXPECT_EQ(records[0].pixelWidth, 12);
  EXPECT_EQ(records[0].pixelHeight, 10);
  EXPECT_TRUE(std::all_of(records[0].pixels.begin(), records[0].pixels.end(), [](uint8_t b) { return b == 0; }));
  ASSERT_EQ(records[1].pixels.size(), 12u * 10 * 4);
  // Bytes 0 and 2 are the red and blue of (50, 60, 70), so pixels read back from an RGBA texture
  // are stored red first, unlike the BGRA bytes of the TEX_RGB picture above.
  EXPECT_EQ(records[1].pixels[0], 50);
  EXPECT_EQ(records[1].pixels[2], 70);
}

TEST_F(EmbeddedImagesTest, SelectedOnlyTakesSelectedNodesAndTheirChildrenButNoBackground) {
  const std::string a = Picture("a.png", 8, 8), b = Picture("b.png", 8, 8), c = Picture("c.png", 8, 8),
                    back = Picture("back.png", 8, 8);
  // All four pictures are pooled, so a key absent from the results was left out by the scene walk
  // and not for want of a picture.
  for (const std::string& path : {a, b, c, back}) pool->RetrieveTexture(path, TEX_RGBA);
  FakeScene scene;
  scene.nodes.push_back({24, 0, true, {}});   // 1: a selected group
  scene.nodes.push_back({4, 1, false, {a}});  // 2: below it
  scene.nodes.push_back({4, 0, false, {b}});  // 3: elsewhere
  scene.nodes.push_back({-1, 0, true, {c}});  // 4: selected, but without element
  scene.backgroundKeys = {back};

  // Node 2 counts through its selected parent and node 3 has no selection above it. Node 4 is
  // selected, but its element type of -1 keeps its picture out.
  EXPECT_EQ(Keys(ParseSection(Write(scene, true))), (std::vector<std::string>{a}));
  EXPECT_EQ(scene.backgroundAsked, 0);
  // Without the selection filter node 3 and the background join in. The picture of node 4 is still
  // missing, so type -1 is skipped in both modes.
  EXPECT_EQ(Keys(ParseSection(Write(scene, false))), (std::vector<std::string>{a, b, back}));
  EXPECT_EQ(scene.backgroundAsked, 1);

  std::vector<std::string> list;
  // The last argument limits the walk to element type 4, and the returned number matches the
  // length of the list.
  EXPECT_EQ(pool->CollectSceneImages(list, &scene, false, 4), 3);
  EXPECT_EQ(list, (std::vector<std::string>{a, b, back})) << "filtered by element type, background too";
}

TEST_F(EmbeddedImagesTest, ReadsTheFirstVersionWithoutTheSizesItLacks) {
  // Written by hand because the pool writes version 2. After the pixels come the flags, width and
  // height and nothing more.
  const std::vector<uint8_t> bytes = Store([](Archive& ar) {
    ar << LONG(1) << LONG(1) << std::string("old.png") << LONG(2) << LONG(2);
    const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    ar.Write(pixels, sizeof pixels);
    ar << LONG(TEX_RGBA) << LONG(2) << LONG(2);
  });
  EXPECT_EQ(ReadInto(*pool, bytes), 0u);
  // The record has no image size of its own, so the entry reports the 2 x 2 it was stored with.
  const TexInfo info = pool->GetTextureInfo("old.png", TEX_RGBA);
  EXPECT_EQ(info.imageWidth, 2);
  EXPECT_EQ(info.imageHeight, 2);
  const TexData handle = pool->RetrieveTexture("old.png", TEX_RGBA);
  EXPECT_EQ(ReadTexture(handle.GetTextureId()).At(16, 16), Rgba(255, 0, 0)) << "scaled up from a 2 x 2 block";
}

TEST_F(EmbeddedImagesTest, EveryVersionButTheFirstHasTheSecondsLayout) {
  // Version 1 lacks the image and texture sizes; every other version, 0 and 3 too, carries them.
  const LONG versions[] = {0, 1, 2, 3};
  for (const LONG version : versions) {
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) {
      ar << version << LONG(1) << std::string("v.png") << LONG(1) << LONG(1);
      const uint8_t pixel[4] = {0, 0, 255, 255};
      ar.Write(pixel, sizeof pixel);
      ar << LONG(TEX_RGBA) << LONG(1) << LONG(1);
      if (version != 1) ar << LONG(5) << LONG(6) << LONG(32) << LONG(32);
      // A marker that the reader must leave alone. If it took four sizes too many or too few, the
      // number of unread bytes would no longer be the 4 expected below.
      ar << LONG(0x7777);  // what follows the section
    });
    CTextureManager target;
    EXPECT_EQ(ReadInto(target, bytes), 4u) << "version " << version;
    const TexInfo info = target.GetTextureInfo("v.png", TEX_RGBA);
    // Version 1 falls back to the 1 x 1 stored size. The others must return the 5 x 6 written for
    // them, which differs from the block size so that the two cannot be confused.
    EXPECT_EQ(info.imageWidth, version == 1 ? 1 : 5) << "version " << version;
    EXPECT_EQ(info.imageHeight, version == 1 ? 1 : 6) << "version " << version;
  }
}

TEST_F(EmbeddedImagesTest, BadCountsAndSizesAreTheArchivesBadFormat) {
  // Builds a header and exactly one record body. Count, sizes and pixel bytes are set
  // independently, so that a header can promise something the body does not hold.
  auto section = [](LONG count, LONG width, LONG height, size_t pixelBytes) {
    return Store([&](Archive& ar) {
      ar << LONG(2) << count << std::string("x.png") << width << height;
      std::vector<uint8_t> pixels(pixelBytes, 1);
      ar.Write(pixels.data(), pixels.size());
      for (int i = 0; i < 7; ++i) ar << LONG(0);
    });
  };
  struct Case {
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  // The first case is a valid control: 2 x 2 pixels of four bytes are the 16 bytes supplied.
  // 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits, and 100 x 100 asks for 40000
  // bytes. A count of 2 passes the check but runs out of data at the second record, hence the
  // different cause.
  const Case cases[] = {
      {section(1, 2, 2, 16), ArchiveException::none},
      {section(0x7FFFFFFF, 2, 2, 16), ArchiveException::badFormat},
      {section(1, -2, 2, 16), ArchiveException::badFormat},
      {section(1, 2, -2, 16), ArchiveException::badFormat},
      {section(1, 0x10000, 0x10000, 16), ArchiveException::badFormat},
      {section(1, 100, 100, 16), ArchiveException::badFormat},
      {section(2, 2, 2, 16), ArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    // A new pool for each case, so that an x.png read by an earlier case cannot influence the
    // next.
    CTextureManager target;
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { target.SerializeEmbeddedImages(ar, nullptr, false); }), c.cause);
  }
}

}  // namespace
