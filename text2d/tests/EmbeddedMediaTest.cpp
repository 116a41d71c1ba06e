/*
 * Checks how a media name from RTF text is turned into a file inside an asset folder, and how the
 * window then embeds that file as an element of its text. The name tests run against a real
 * temporary folder tree and a host that maps stored Windows paths onto it. The insertion tests
 * register a fake movie with the element factory, so InsertMedia creates one that records its
 * settings. They then look at the window's object table, its last inserted object and the graphics
 * context calls, because the returned result alone does not tell whether a movie went in.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "elements/2DObjectPrimitive.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/tests/SceneGraphFakes.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace fs = std::filesystem;

namespace kesto {
namespace {

// A folder tree of its own: <tmp>/Images/logo.png, Images/sub/x.png, Movies/clip.mov, Private/secret.png.
class MediaFolders {
public:
  MediaFolders() {
    // mkdtemp replaces the six X characters in place, which is why the pattern is kept in a string
    // that can be written to.
    std::string pattern = (fs::temp_directory_path() / "kesto-media-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    root = pattern;
    for (const char* file : {"Images/logo.png", "Images/sub/x.png", "Movies/clip.mov", "Private/secret.png"}) {
      fs::create_directories((root / file).parent_path());
      // The contents do not matter, as nothing here decodes the files; they just have to exist.
      std::ofstream(root / file) << "x";
    }
  }
  ~MediaFolders() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code error;
    fs::remove_all(root, error);
  }
  fs::path root;
};

// The program's answers: the two asset folders, stored paths under "C:\Kesto" mapped to the tree.
class MediaHost : public ITextMediaHost {
public:
  explicit MediaHost(const fs::path& root) : m_root(root) {}
  // An unknown type gives an empty path, meaning there is no folder for it.
  fs::path MediaFolder(const std::string& type) const override {
    return type == "IMAGES" ? m_root / "Images" : type == "MOVIES" ? m_root / "Movies" : fs::path();
  }
  // Turns "C:\Kesto\Images\logo.png" into Images/logo.png under the root and gives no answer for
  // other paths. Any ".." is passed on as it stands, so it is up to ResolveMediaName to notice a
  // path that leaves the folder.
  std::optional<fs::path> ResolveStoredPath(const std::string& path) const override {
    const std::string prefix = "C:\\Kesto\\";
    if (path.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return m_root / rest;
  }
  bool HasCanvasView() const override { return canvas; }
  bool MakeCanvasContextCurrent(bool current) override {
    contextCalls.push_back(current);
    return true;
  }
  bool canvas = false;
  // Keeps the calls in order, so a test can check that the context is made current first and given
  // up afterwards.
  std::vector<bool> contextCalls;

private:
  fs::path m_root;
};

struct NameCase {
  const char* name;
  const char* text;     // the RTF media name; "@" stands for the tree's root
  const char* expected; // under the tree's root, or nullptr when refused
};

class MediaNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MediaNames, ResolveOnlyInsideTheFolder) {
  MediaFolders tree;
  MediaHost host(tree.root);
  std::string text = GetParam().text;
  // The root is known only at run time, so the table writes "@" for it and the real path is put in
  // here.
  if (text.rfind("@", 0) == 0) text = tree.root.string() + text.substr(1);
  const auto file = ResolveMediaName(tree.root / "Images", text, host);
  if (!GetParam().expected) {
    EXPECT_FALSE(file.has_value()) << file.value_or("");
    return;
  }
  ASSERT_TRUE(file.has_value());
  // Compares the files themselves and not the spelling of their paths, so "LOGO.PNG" or a
  // temporary folder behind a symbolic link does not upset the result.
  EXPECT_TRUE(fs::equivalent(*file, tree.root / GetParam().expected));
}

// The refused names under Private point at a file that exists, so they fail for leaving the folder
// and not for being missing. "sub\..\..\Private\secret.png" steps into sub, back to Images, then
// out to the root. The stored and native paths with "Images\.." begin with the right folder, so
// comparing the start of the text would not be enough to refuse them.
INSTANTIATE_TEST_SUITE_P(
    Names, MediaNames,
    ::testing::Values(NameCase{"PlainName", "logo.png", "Images/logo.png"},
                      NameCase{"OtherCase", "LOGO.PNG", "Images/logo.png"},
                      NameCase{"SubFolder", "sub\\x.png", "Images/sub/x.png"},
                      NameCase{"ForwardSlashes", "sub/x.png", "Images/sub/x.png"},
                      NameCase{"StoredPathInside", "C:\\Kesto\\Images\\logo.png", "Images/logo.png"},
                      NameCase{"NativePathInside", "@/Images/sub/x.png", "Images/sub/x.png"},
                      NameCase{"Missing", "nothere.png", nullptr},
                      NameCase{"Empty", "", nullptr},
                      NameCase{"ClimbsOut", "..\\Private\\secret.png", nullptr},
                      NameCase{"ClimbsOutThroughSub", "sub\\..\\..\\Private\\secret.png", nullptr},
                      NameCase{"StoredPathOutside", "C:\\Kesto\\Private\\secret.png", nullptr},
                      NameCase{"StoredPathClimbingOut", "C:\\Kesto\\Images\\..\\Private\\secret.png", nullptr},
                      NameCase{"NativePathOutside", "@/Private/secret.png", nullptr},
                      NameCase{"NativePathClimbingOut", "@/Images/../Private/secret.png", nullptr},
                      NameCase{"SystemFile", "/etc/passwd", nullptr},
                      NameCase{"UnmappedDrive", "D:\\logo.png", nullptr},
                      NameCase{"FolderItself", "sub", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The dot is dropped and the extension joined on, so logo.png becomes "logopng"; a name without an
// extension stays as it is.
TEST(MediaItemNames, AreTitleAndExtensionWithoutTheDot) {
  EXPECT_EQ(MediaItemName("/a/Images/logo.png"), "logopng");
  EXPECT_EQ(MediaItemName("/a/Movies/clip"), "clip");
}

// A movie element for the window to embed; records what the window asks of it.
class FakeMovie : public CPrimitive, public IEmbeddedMovie {
public:
  FakeMovie() { typeId = TypeMovie; }
  void SetMovieOptions(const std::string& p, const std::array<bool, 8>& s) override {
    path = p;
    switches = s;
  }
  void SetMovieRange(int32_t in, int32_t out, int32_t loop) override { range = {in, out, loop}; }
  // The field starts as true, so a false value later proves that the window made this call with
  // both switches off.
  void SetPreload(bool a, bool b) override { preload = a || b; }
  bool LoadMovie(int32_t) override { return loads; }
  // The picture is a member of the movie, so it lives just as long and must not be deleted on its
  // own.
  C2DObjectPrimitive* GetImageElement() override { return &picture; }
  void SetInvertAlpha(bool on) override { invertAlpha = on; }
  bool RefreshTexture() override { return ++refreshes > 0; }
  void SetFrameValues(const FrameValues*) override { ++prepared; }

  // Static because the window creates the movie and loads it within InsertMedia, before a test can
  // reach the object. The value outlasts a test, so SetUp puts it back to true.
  static inline bool loads = true;
  int prepared = 0;
  std::string path;
  std::array<bool, 8> switches{};
  std::array<int32_t, 3> range{};
  bool preload = true, invertAlpha = false;
  int refreshes = 0;
  C2DObjectPrimitive picture;
};

class InsertMediaTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterElementCreator(TypeMovie, []() -> CPrimitive* { return new FakeMovie(); });
    SetTextMediaHost(&host);
    window = new CWindow2D();
    node = new CNode(window, &scene, true);
    node->SetScene(&scene);
    node->AddRef();
    FakeMovie::loads = true;
  }
  // The host is a member of the fixture and must be unregistered before it is destroyed. The undo
  // switch is shared by the whole program, so it is reset here for the next test.
  void TearDown() override {
    CNode::Release(node);
    SetTextMediaHost(nullptr);
    CVelmar2dCGWnd::M_bDisableUndo = false;
  }
  HRESULT Insert(const char* name, int32_t kind, BYTE invertAlpha = 0) {
    RtfMedia media;
    // Copies at most kNameSize - 1 characters, leaving the last byte of the name for the
    // terminator.
    std::strncpy(media.name, name, RtfMedia::kNameSize - 1);
    media.kind = kind;
    media.invertAlpha = invertAlpha;
    return window->InsertMedia(media);
  }
  void Play(bool continuous) {
    scene.state = StatePlaying;
    window->m_bContinuousUpdate = continuous;
  }
  // Gives null both when nothing has been inserted and when the last object is not the fake, so
  // tests assert on it before use.
  FakeMovie* LastMovie() { return dynamic_cast<FakeMovie*>(static_cast<CPrimitive*>(window->m_pLastInserted)); }

  testing::SceneServicesGuard services;
  MediaFolders tree;
  // Built from tree.root, so tree has to be declared before it.
  MediaHost host{tree.root};
  testing::FakeScene scene;
  CWindow2D* window = nullptr;  // owned by its node
  CNode* node = nullptr;
};

// Kinds -1 and 3 lie just outside the range 0 to 2. The clip exists, but kind 0 looks for it among
// the images, where it is not found.
TEST_F(InsertMediaTest, RefusalsInsertNothing) {
  struct Case {
    const char* name;
    int32_t kind;
  };
  const Case cases[] = {{"logo.png", -1},   {"logo.png", 3},        {"nothere.png", 0},
                        {"logo.png", 1},    {"..\\Private\\secret.png", 0}, {"clip.mov", 0}};
  for (const Case& c : cases) EXPECT_EQ(Insert(c.name, c.kind), E_FAIL) << c.name << " kind " << c.kind;
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
}

TEST_F(InsertMediaTest, AFoundImageWithoutCanvasIsAcceptedButNotInserted) {
  EXPECT_EQ(Insert("logo.png", 0), S_OK);
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
  EXPECT_TRUE(host.contextCalls.empty());
}

// A movie answers E_FAIL even when it is inserted, so the empty object table is what proves the
// refusal.
TEST_F(InsertMediaTest, NothingGoesIntoATemplateField) {
  window->Engine().DLObject().AddTemplate(RECT{0, 0, 50, 20}, 1);
  window->Engine().DLObject().SetActiveTemplate(1);
  EXPECT_EQ(Insert("clip.mov", 2), E_FAIL);
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
}

TEST_F(InsertMediaTest, APlayingSceneTakesMediaOnlyWithContinuousUpdate) {
  Play(false);
  EXPECT_EQ(Insert("clip.mov", 2), E_FAIL);
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
}

// Follows one insertion through all its records: the settings given to the movie, the object table
// and the element in the text. The table's key is the element's id, so the same number leads from
// the object to its place in the text and back.
TEST_F(InsertMediaTest, AMovieIsEmbeddedUnderItsElementId) {
  EXPECT_EQ(Insert("clip.mov", 2), E_FAIL) << "the reader ignores a movie's answer";
  FakeMovie* movie = LastMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(fs::equivalent(movie->path, tree.root / "Movies/clip.mov"));
  EXPECT_TRUE(movie->switches[0]);
  EXPECT_EQ(movie->range, (std::array<int32_t, 3>{0, -1, 0}));
  EXPECT_FALSE(movie->preload);
  EXPECT_EQ(std::string(movie->picture.GetImageName()), "Movie--clipmov");
  ASSERT_EQ(window->m_ObjectTable.Count(), 1u);
  // Taken after the count has been asserted to be 1, since begin() of an empty table must not be
  // dereferenced.
  const auto& [key, entry] = *window->m_ObjectTable.m_Map.begin();
  EXPECT_EQ(entry->m_pData->kind, CEmbeddedObjectWords::kMovie);
  EXPECT_EQ(entry->m_pData->object.get(), static_cast<CPrimitive*>(movie));
  ElementPtr element = window->Engine().DLObject().Elements().Find(key);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetKind(), CMyElementObj::kMovie);
  EXPECT_EQ(window->FindElementPrimitive(*element), static_cast<CPrimitive*>(movie));
  EXPECT_FALSE(window->IsStreamedObject(movie)) << "inserted while still";
  // The context is made current once for the load and released again afterwards.
  EXPECT_EQ(host.contextCalls, (std::vector<bool>{true, false}));
}

// Two similar questions get different answers: AnimatesItself becomes true with a movie, which
// stops the node from being static, while IsAnimatingItself stays false, so the scene can still
// end.
TEST_F(InsertMediaTest, AWindowShowingAMovieIsNeverStaticYetLetsItsSceneEnd) {
  EXPECT_TRUE(node->UpdateStatic()) << "an empty window";
  Insert("clip.mov", 2);
  FakeMovie* movie = LastMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(window->AnimatesItself());
  EXPECT_FALSE(node->UpdateStatic()) << "its scene would end after one frame";
  EXPECT_FALSE(window->IsAnimatingItself()) << "a window would hold its scene at the last frame";
  ASSERT_TRUE(window->ReleaseEmbeddedObject(movie));
  EXPECT_FALSE(window->AnimatesItself()) << "the movie is gone";
}

TEST_F(InsertMediaTest, TheWindowsMediaHostReadiesTheObjectOfAnElementId) {
  Insert("clip.mov", 2);
  FakeMovie* movie = LastMovie();
  ASSERT_NE(movie, nullptr);
  const uint32_t key = window->m_ObjectTable.m_Map.begin()->first;
  IEmbeddedMediaHost* media = window->GlyphTextures().MediaHost();
  ASSERT_NE(media, nullptr) << "every window has its own media host";
  media->PrepareEmbedded(key, CMyElementObj::kMovie, true);
  EXPECT_EQ(movie->prepared, 1);
  // One object is in the table, so the next id belongs to nothing: the movie must not be readied
  // again and the draw call must report false.
  media->PrepareEmbedded(key + 1, CMyElementObj::kMovie, true);
  EXPECT_EQ(movie->prepared, 1) << "no object under another id";
  EXPECT_FALSE(media->DrawEmbedded(key + 1, RECT{0, 0, 10, 10}, nullptr, nullptr));
}

// Since the result is E_FAIL either way, the failed load is recognised by the empty table and the
// null last-inserted pointer.
TEST_F(InsertMediaTest, AMovieThatDoesNotLoadLeavesNoTrace) {
  FakeMovie::loads = false;
  Insert("clip.mov", 2);
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
  EXPECT_EQ(window->m_pLastInserted, nullptr);
}

// An object inserted while the scene plays with continuous update is marked as streamed, unlike
// one inserted while still. Releasing it removes both its table entry and the last-inserted
// pointer.
TEST_F(InsertMediaTest, PlayingInsertionIsStreamedAndLeavesUndoOn) {
  Play(true);
  CVelmar2dCGWnd::M_bDisableUndo = false;
  Insert("clip.mov", 2);
  EXPECT_FALSE(CVelmar2dCGWnd::M_bDisableUndo);
  FakeMovie* movie = LastMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(window->IsStreamedObject(movie));
  EXPECT_TRUE(window->ReleaseEmbeddedObject(movie));
  EXPECT_TRUE(window->m_ObjectTable.IsEmpty());
  EXPECT_EQ(window->m_pLastInserted, nullptr);
}

// An empty name inserts nothing; it passes the alpha setting to the movie inserted last. The
// answer is S_OK in all three situations, so the movie's own state has to be checked.
TEST_F(InsertMediaTest, AnEmptyNameSetsInvertAlphaOnTheLastMovie) {
  EXPECT_EQ(Insert("", 2, 1), S_OK) << "nothing inserted yet";
  Insert("clip.mov", 2);
  FakeMovie* movie = LastMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(Insert("", 2, 1), S_OK);
  EXPECT_FALSE(movie->invertAlpha) << "without a canvas view nothing changes";
  host.canvas = true;
  EXPECT_EQ(Insert("", 2, 1), S_OK);
  EXPECT_TRUE(movie->invertAlpha);
  // A count of 1 also shows that the earlier call, made without a canvas view, did not refresh the
  // texture.
  EXPECT_EQ(movie->refreshes, 1);
}

}  // namespace
}  // namespace kesto
