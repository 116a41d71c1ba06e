// The texture pool behind the scene records: a scene written on one machine and read on another, where
// the picture files are missing, finds its pictures in the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TexturePoolSupport.h"
#include "gl_resources/textures/SceneImagePool.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneRecord.h"
#include "scene/tests/SceneGraphFakes.h"

namespace {

using kesto::Archive;
using kesto::CNode;
using kesto::CPrimitive;
using kesto::CSceneGraph;
using kesto::testing::Load;
using kesto::testing::ReadTexture;
using kesto::testing::Rgba;
using kesto::testing::Store;

// A 2D image element in miniature: it names its picture's pool key and takes the picture from the
// application's pool when its record is read (a background waits for the scene's images instead).
class PictureElement : public CPrimitive {
public:
  PictureElement() {
    // This is the type SetUp registers MakePicture for, so reading a record can create these
    // elements again.
    typeId = kesto::Type2DObject;
    kind = kesto::Kind2DCharacter;
  }
  PictureElement(std::string picture, int32_t textureFlags, bool takesOnRead) : PictureElement() {
    path = std::move(picture);
    flags = textureFlags;
    takes = takesOnRead;
  }
  ~PictureElement() override {
    // The release goes to the pool that supplied the texture, not the one installed now, so that
    // pool has to outlive the element. An element that retrieved nothing releases nothing.
    if (from && !held.IsEmpty()) from->ReleaseTexture(path, flags);
  }
  void CollectFileNames(std::vector<std::string>* names) override {
    const std::string key = CTextureManager::MakeKey(path, flags);
    // Two elements showing the same picture with the same flags add one key. The flags are part of
    // the key, so the same path with other flags counts as another picture.
    if (std::find(names->begin(), names->end(), key) == names->end()) names->push_back(key);
  }
  void Serialize(Archive& ar) override {
    CPrimitive::Serialize(ar);
    if (ar.IsStoring()) {
      ar << path << LONG(flags) << BYTE(takes ? 1 : 0);
      return;
    }
    // The locals have the widths that were written, a LONG and a BYTE, so the archive stays in
    // step with the storing branch.
    LONG f = 0;
    BYTE t = 0;
    ar >> path >> f >> t;
    flags = f;
    takes = t != 0;
    // The retrieve happens in the middle of reading the node, so the scene's images must already
    // be in the pool by then or the picture would be looked for on disk.
    if (takes) UpdateTextureForDevice();
  }
  bool HasMedia() override { return !held.IsEmpty(); }
  bool UpdateTextureForDevice() override {
    from = GetTextureManager();
    // The pool is remembered even when the retrieve yields nothing, which is why the destructor
    // also checks the held texture.
    if (from) held = from->RetrieveTexture(path, flags);
    return !held.IsEmpty();
  }

  std::string path;
  int32_t flags = TEX_RGBA;
  bool takes = true;
  CTextureManager* from = nullptr;
  TexData held;
};

CPrimitive* MakePicture() { return new PictureElement(); }

class SceneImagePoolTest : public kesto::testing::TexturePoolTest {
protected:
  void SetUp() override {
    TexturePoolTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before going on.
    if (HasFatalFailure()) return;
    kesto::RegisterElementCreator(kesto::Type2DObject, &MakePicture);
  }
  void TearDown() override {
    // The pool is uninstalled before the base TearDown destroys it, so no pointer to a dead pool
    // stays installed.
    InstallTexturePool(nullptr);
    kesto::RegisterElementCreator(kesto::Type2DObject, nullptr);
    TexturePoolTest::TearDown();
  }
  // Without a parent the node stays at the top level. With one it joins the scene first and is
  // then moved under the parent.
  CNode* Add(CSceneGraph& scene, CPrimitive* element, const std::string& name, CNode* parent = nullptr) {
    auto* node = new CNode(element, &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, true);
    if (parent) parent->AddChild(node);
    return node;
  }
  // A pooled picture of one colour, as an element that showed it would have left it.
  std::string Pooled(const std::string& name, uint32_t rgba, int32_t textureFlags = TEX_RGBA) {
    const std::string path = Picture(name, 8, 8, rgba);
    // This loads through the fixture's own pool, whether or not a pool is installed, and no
    // element holds the result.
    pool->RetrieveTexture(path, textureFlags);
    return path;
  }
  // The keys a record's images put into an empty pool.
  std::vector<std::string> KeysOf(const std::vector<uint8_t>& bytes) {
    // The temporary pool is uninstalled before it goes out of scope. No pool is installed
    // afterwards, so a caller that goes on storing must install its own again.
    CTextureManager target;
    InstallTexturePool(&target);
    Load(bytes, [&](Archive& ar) { kesto::SerializeSceneImages(ar, nullptr, false); });
    InstallTexturePool(nullptr);
    return target.Keys();
  }
  kesto::testing::SceneServicesGuard services;
};

// The four pictures separate the cases: logo is taken while its nodes are read, back is taken
// later, spare is named by an element that never takes it, and unshown is in the pool but named by
// no element.
TEST_F(SceneImagePoolTest, ASceneReadOnAnotherMachineFindsItsPicturesInThePool) {
  const std::string logo = Pooled("logo.png", Rgba(200, 100, 50));
  const std::string back = Pooled("back.png", Rgba(10, 20, 30));
  const std::string spare = Pooled("spare.png", Rgba(1, 2, 3));
  const std::string unshown = Pooled("unshown.png", Rgba(4, 5, 6));
  InstallTexturePool(pool.get());
  std::vector<uint8_t> bytes;
  {
    CSceneGraph scene(false, nullptr);
    Add(scene, new kesto::testing::FakeElement(), "Group");
    Add(scene, new PictureElement(logo, TEX_RGBA, true), "Logo");
    Add(scene, new PictureElement(logo, TEX_RGBA, true), "Logo again");
    Add(scene, new PictureElement(spare, TEX_RGBA, false), "Spare");
    scene.SetBackground(new PictureElement(back, TEX_RGBA, false));
    bytes = Store([&](Archive& ar) { scene.SerializeSceneRecord(ar, 17); });
  }
  // With the files gone, the record is the only place the second pool can get the pictures from.
  for (const std::string& path : {logo, back, spare, unshown}) std::filesystem::remove(path);

  // The pool is declared before the scene that reads into it, so the scene is destroyed first and
  // its elements release into a pool that still exists.
  CTextureManager other;
  InstallTexturePool(&other);
  CSceneGraph read(false, nullptr);
  Load(bytes, [&](Archive& ar) {
    read.SerializeSceneRecord(ar, 17);
    EXPECT_EQ(ar.Remaining(), 0u);
  });
  EXPECT_EQ(other.MissingImages(), "") << "nothing was looked for on disk";
  // No element took the spare picture, so it is not kept; no element showed the unshown one.
  EXPECT_EQ(other.Keys(), (std::vector<std::string>{back, logo}));
  ASSERT_NE(read.FindNodeByName("Logo"), nullptr);
  auto* shown = static_cast<PictureElement*>(read.FindNodeByName("Logo")->GetPrimitive());
  ASSERT_FALSE(shown->held.IsEmpty());
  EXPECT_EQ(ReadTexture(shown->held.GetTextureId()).At(3, 3), Rgba(200, 100, 50));
  // The count is exactly one per element, so putting the image into the pool must leave no
  // reference of its own behind.
  EXPECT_EQ(other.FindDroplet(logo, TEX_RGBA)->refCount.load(), 2) << "both logo elements hold it";
  auto* background = static_cast<PictureElement*>(read.GetBackground());
  ASSERT_NE(background, nullptr);
  // The background was stored with takes off, so its own Serialize retrieved nothing. Only a later
  // UpdateTextureForDevice call during the scene's read can have filled it.
  ASSERT_TRUE(background->HasMedia()) << "made ready once the images were in the pool";
  EXPECT_EQ(ReadTexture(background->held.GetTextureId()).At(3, 3), Rgba(10, 20, 30));
}

TEST_F(SceneImagePoolTest, CopyTakesTheSelectedSubtreesAndNoBackground) {
  const std::string a = Pooled("a.png", Rgba(1, 1, 1)), b = Pooled("b.png", Rgba(2, 2, 2));
  // The flags of 0 give c a key ending in "<BGRA>", so its pool entry differs from one loaded with
  // TEX_RGBA.
  const std::string c = Pooled("c.png", Rgba(3, 3, 3), 0), back = Pooled("back.png", Rgba(4, 4, 4));
  InstallTexturePool(pool.get());
  CSceneGraph scene(false, nullptr);
  CNode* group = Add(scene, new kesto::testing::FakeElement(), "Group");
  Add(scene, new PictureElement(a, TEX_RGBA, true), "A", group);
  Add(scene, new PictureElement(b, TEX_RGBA, true), "B");
  CNode* three = Add(scene, new PictureElement(c, 0, true), "C");
  scene.SetBackground(new PictureElement(back, TEX_RGBA, true));

  struct Case {
    const char* what;
    std::vector<CNode*> selected;
    bool selectedOnly;
    std::vector<std::string> keys;
  };
  // Expected keys are in sorted order, not node order: "b.png" comes before "back.png" because '.'
  // sorts before 'a', and the background comes before c.
  const Case cases[] = {
      {"whole scene", {}, false, {a, b, back, c + "<BGRA>"}},
      {"a group with its child", {group}, true, {a}},
      {"a node in BGRA order", {three}, true, {c + "<BGRA>"}},
      {"nothing selected", {}, true, {}},
  };
  for (const Case& k : cases) {
    // Selection lives in the scene, so what the previous case selected would otherwise be stored
    // again.
    scene.ClearSelection();
    for (CNode* node : k.selected) scene.Select(node);
    const auto bytes = Store([&](Archive& ar) { kesto::SerializeSceneImages(ar, &scene, k.selectedOnly); });
    EXPECT_EQ(KeysOf(bytes), k.keys) << k.what;
    // KeysOf left no pool installed, and the next case needs this one to store its pictures from.
    InstallTexturePool(pool.get());
  }
}

TEST_F(SceneImagePoolTest, EmptyRecordIsTheSameWithAndWithoutAPool) {
  CSceneGraph scene(false, nullptr);
  Add(scene, new kesto::testing::FakeElement(), "Group");
  // SetUp creates a pool but does not install it, so this record is written with none.
  const auto without = Store([&](Archive& ar) { scene.SerializeSceneRecord(ar, 17); });
  InstallTexturePool(pool.get());
  const auto with = Store([&](Archive& ar) { scene.SerializeSceneRecord(ar, 17); });
  EXPECT_EQ(with, without);
  // A scene-less record (as copy and paste passes it) collects nothing.
  const std::string a = Pooled("a.png", Rgba(1, 1, 1));
  Add(scene, new PictureElement(a, TEX_RGBA, true), "A");
  // Element A and its pooled picture are there to be found, yet only the fixed eight bytes come
  // out because no scene is passed.
  EXPECT_EQ(Store([&](Archive& ar) { kesto::SerializeSceneImages(ar, true); }),
            (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SceneImagePoolTest, ImagesOfVersionZeroCarryTheirCount) {
  // Scene record 11, not whole; images of version 0 with no pictures; no nodes; alpha test kept.
  const auto bytes =
      Store([](Archive& ar) { ar << LONG(11) << BYTE(0) << LONG(0) << LONG(0) << LONG(0) << LONG(1); });
  InstallTexturePool(pool.get());
  CSceneGraph scene(false, nullptr);
  // Starting from false shows that the stored 1 is what turns it on.
  scene.SetKeepAlphaTest(false);
  Load(bytes, [&](Archive& ar) {
    scene.ReadSceneRecord(ar, -1);
    EXPECT_EQ(ar.Remaining(), 0u);
  });
  EXPECT_TRUE(scene.GetKeepAlphaTest());
  EXPECT_EQ(scene.GetNodeCount(), 0u);
}

}  // namespace
