// Browser items dropped on the canvas (message 2028) and backgrounds: generated picture files dropped on
// empty canvas, a text node and an image node with and without Ctrl; an Alt drop's pending background
// imported by message 1133; a centred background on the current text window, deleted and undone; and
// a 3D object file that cannot be read.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "canvas/CanvasInsertHost.h"
#include "canvas/CanvasOverlayHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "elements/3DObjectPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// An image effect that only says which element it is bound to.
class MarkerEffect : public C2DObjectEffect {
public:
  int32_t GetTypeId() const override { return 1; }
  void Serialize(Archive&) override {}
  void UpdateFrame(const FrameValues*, bool) override {}
  bool Draw(const FrameValues*, int32_t, int32_t) override { return false; }
  void SetStartFrame(int32_t) override {}
  void SetEndFrame(int32_t) override {}
  void DeleteDisplayLists() override {}
};

class ChoiceHost : public ICanvasOverlayHost {
public:
  void ShowStretchCenterChoice(CMfcglView& view, bool fromTavisk) override {
    shownFor = &view;
    tavisk = fromTavisk;
  }
  CMfcglView* shownFor = nullptr;
  bool tavisk = true;
};

// An image effect that counts its deletion, which comes with its picture's.
class GoneEffect : public MarkerEffect {
public:
  // Disabled: a picture giving back its textures keeps it; only the picture's deletion takes it.
  explicit GoneEffect(int* gone) : gone(gone) { SetEnabled(false); }
  ~GoneEffect() override { ++*gone; }
  int* gone;
};

// The media layer's movie element stands in as a plain element of its own kind.
class MovieElement : public CPrimitive {
public:
  MovieElement() { typeId = TypeMovie; }
};

class MovieHost : public ICanvasInsertHost {
public:
  CPrimitive* CreateMovieElement() override { return new MovieElement(); }
};

class BackgroundDropTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    SetTextureManager(&pool);
    canvas::SetOverlayHost(&choices);
    Magick::InitializeMagick(nullptr);
    folder = std::filesystem::temp_directory_path() / ("kesto-background-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    macros.recording = true;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    canvas::SetOverlayHost(nullptr);
    CanvasEditFixture::TearDown();
    SetTextureManager(nullptr);
  }
  std::string Picture(const std::string& name, int width, int height) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
    Magick::Image image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, pixels.data());
    const std::string path = (folder / name).string();
    image.write(path);
    return path;
  }
  CNode* AddPicture(const std::string& path, const std::string& name) {
    if (view->ImportImageFile(path, name, CMfcglView::kSourceFile, false) == nullptr) return nullptr;
    return graph->FindNodeByName(name.c_str());
  }
  LRESULT Drop(CNode* target, const std::string& path, const std::string& name, bool alt, bool ctrl) {
    CMfcglView::DroppedItem item{name, path, false, POINT{kWidth / 2, kHeight / 2}};
    return view->OnBrowserItemDropped(target, &item, alt, ctrl);
  }
  int16_t UndoCount() { return document->GetUndoList()->GetCount(); }
  bool Undo() {
    EXPECT_TRUE(view->MakeCurrent());
    const bool undone = document->GetUndoList()->Undo();
    view->ReleaseCurrent(false);
    return undone;
  }

  CTextureManager pool;
  ChoiceHost choices;
  std::filesystem::path folder;
};

TEST_F(BackgroundDropTest, DropsOnEmptyCanvasATextNodeAndAnImageNode) {
  const std::string red = Picture("red logo.png", 32, 32);
  const std::string blue = Picture("blue.png", 16, 16);

  // Empty canvas, no display name: the node is named after the file's title.
  EXPECT_EQ(Drop(nullptr, red, "", false, false), 1);
  CNode* logo = graph->FindNodeByName("red logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_NEAR(Value(logo, ZPosition), -2.0, 1e-9);

  // A text node without Ctrl: its element is no picture, so nothing happens.
  CWindow2D* window = AddTextWindow("Lower third");
  CNode* text = window->GetNode();
  const int16_t before = UndoCount();
  EXPECT_EQ(Drop(text, blue, "blue", false, false), 0);
  EXPECT_EQ(text->GetPrimitive(), window);
  EXPECT_EQ(UndoCount(), before);

  // An image node without Ctrl: the same element takes the new picture, and the node named after the
  // old file takes the new name; the macro line names the file.
  auto* element = static_cast<C2DObjectPrimitive*>(logo->GetPrimitive());
  macros.macroLines.clear();
  EXPECT_EQ(Drop(logo, blue, "Blue", false, false), 1);
  EXPECT_EQ(logo->GetPrimitive(), element);
  EXPECT_EQ(element->imagePath, blue);
  EXPECT_EQ(logo->GetName(), "Blue");
  ASSERT_FALSE(macros.macroLines.empty());
  EXPECT_EQ(macros.macroLines.back(), "ActiveCanvas.Scene.Element(\"Blue\").Element(0).Filename = \"" + blue + "\"\r\n");

  // A file that is no picture is refused with a warning, and the picture stays.
  const std::string text_file = (folder / "notes.png").string();
  std::ofstream(text_file) << "not a picture";
  EXPECT_EQ(Drop(logo, text_file, "notes", false, false), 0);
  EXPECT_EQ(element->imagePath, blue);
}

TEST_F(BackgroundDropTest, ACtrlDropSwapsTheElementKeepingItsImageEffectAsOneUndoStep) {
  CNode* node = AddPicture(Picture("first.png", 32, 32), "first");
  ASSERT_NE(node, nullptr);
  auto* old = static_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  auto* effect = new MarkerEffect;
  old->AttachImageEffect(effect);
  const int16_t before = UndoCount();

  const std::string second = Picture("second.png", 16, 16);
  ASSERT_EQ(Drop(node, second, "", false, true), 1);
  auto* placed = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  ASSERT_NE(placed, nullptr);
  EXPECT_NE(placed, old);
  EXPECT_EQ(placed->GetEffect(), effect);
  EXPECT_EQ(old->GetEffect(), nullptr);
  EXPECT_EQ(node->GetName(), "second.png") << "no display name: the part after the last separator";
  EXPECT_EQ(UndoCount(), before + 1);

  ASSERT_TRUE(Undo());
  EXPECT_EQ(node->GetPrimitive(), old);
  EXPECT_EQ(old->GetEffect(), effect) << "the effect goes back with its element";

  // A picture that cannot be read leaves the node and the undo list alone.
  const int16_t after = UndoCount();
  EXPECT_EQ(Drop(node, (folder / "missing.png").string(), "missing", false, true), 0);
  EXPECT_EQ(node->GetPrimitive(), old);
  EXPECT_EQ(UndoCount(), after);
}

TEST_F(BackgroundDropTest, AnAltDropWaitsForTheStretchOrCentreChoice) {
  const std::string path = Picture("backdrop.png", 64, 48);
  EXPECT_EQ(Drop(nullptr, path, "backdrop", true, false), 0);
  EXPECT_EQ(choices.shownFor, view.get());
  EXPECT_FALSE(choices.tavisk);
  EXPECT_EQ(view->GetPendingBackgroundPath(), path);
  EXPECT_EQ(graph->FindNodeByName("backdrop"), nullptr) << "nothing placed yet";

  // The choice comes back as message 1133: stretched, from a file.
  macros.macroLines.clear();
  SendMessage(view->Receiver(), CMfcglView::kMsgImportPendingBackground, 0, 0);
  EXPECT_EQ(document->GetBackgroundKind(), 4);
  ASSERT_FALSE(macros.macroLines.empty());
  EXPECT_EQ(macros.macroLines.back(), "ActiveCanvas.Scene.ImportFile otBkgSizeToFit, \"" + path + "\"\r\n");
}

TEST_F(BackgroundDropTest, ACentredBackgroundOnTheCurrentTextWindowIsDeletedAndUndone) {
  CWindow2D* window = AddTextWindow("Name strap");
  Select(window->GetNode());
  ASSERT_EQ(view->GetCurrentTextWindow(), window);
  const std::string path = Picture("strap.png", 64, 16);

  ASSERT_TRUE(view->ImportBackgroundImage(path, CMfcglView::kBackgroundCentred, false));
  EXPECT_EQ(window->Engine().m_nBkgMode, 4);
  auto* picture = dynamic_cast<C2DObjectPrimitive*>(window->GetBackgroundObject());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->drawMode, 1) << "centred";
  EXPECT_EQ(document->GetBackgroundKind(), 0) << "the scene's background is untouched";
  // The texture offsets reach two texels of the picture's texture further.
  C2DObjectPrimitive plain;
  ASSERT_TRUE(plain.LoadImage(path, true));
  float w = float(plain.imageWidth), h = float(plain.imageHeight);
  int32_t textureW = 0, textureH = 0;
  C2DObjectPrimitive::FitTextureSize(textureW, textureH, w, h, false);
  ASSERT_GT(textureW, 0);
  ASSERT_GT(textureH, 0);
  EXPECT_DOUBLE_EQ(picture->extentS, plain.extentS + 2.0 / textureW);
  EXPECT_DOUBLE_EQ(picture->extentT, plain.extentT + 2.0 / textureH);

  const int16_t before = UndoCount();
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdDeleteBackground, CN_COMMAND, nullptr));
  EXPECT_EQ(window->Engine().m_nBkgMode, 0);
  EXPECT_EQ(window->GetBackgroundObject(), nullptr);
  EXPECT_EQ(UndoCount(), before + 1);

  ASSERT_TRUE(Undo());
  EXPECT_EQ(window->Engine().m_nBkgMode, 4);
  EXPECT_EQ(window->GetBackgroundObject(), picture);
}

TEST_F(BackgroundDropTest, ATextWindowsPictureBackgroundGoesWithTheWindow) {
  // The picture shown is watched through an effect that goes with it.
  int gone = 0;
  auto watch = [&gone](CWindow2D* window) {
    auto* picture = dynamic_cast<C2DObjectPrimitive*>(window->GetBackgroundObject());
    if (picture) picture->AttachImageEffect(new GoneEffect(&gone));
    return picture != nullptr;
  };
  auto removeNode = [this](CNode* node) {
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgRemoveNode, 0, LPARAM(node)), 1);
    view->ReleaseCurrent(false);
  };
  auto clearUndo = [this] {
    ASSERT_TRUE(view->MakeCurrent());
    document->GetUndoList()->Clear();
    view->ReleaseCurrent(false);
  };
  const std::string first = Picture("first strap.png", 64, 16);
  const std::string second = Picture("second strap.png", 32, 16);

  // A window deleted with its picture shown frees the picture.
  CWindow2D* window = AddTextWindow("Strap");
  Select(window->GetNode());
  ASSERT_TRUE(view->ImportBackgroundImage(first, CMfcglView::kBackgroundCentred, false));
  ASSERT_TRUE(watch(window));
  removeNode(window->GetNode());
  // The window lives on while an undo step names its node.
  clearUndo();
  EXPECT_EQ(gone, 1) << "freed once";

  // A picture replaced by another is the undo step's; the shown one goes with the window, also after
  // an undo and a redo have passed them between the window and the step.
  gone = 0;
  window = AddTextWindow("Strap 2");
  Select(window->GetNode());
  ASSERT_TRUE(view->ImportBackgroundImage(first, CMfcglView::kBackgroundCentred, false));
  ASSERT_TRUE(watch(window));
  ASSERT_TRUE(view->ImportBackgroundImage(second, 0, false));
  ASSERT_TRUE(watch(window));
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(view->MakeCurrent());
  ASSERT_TRUE(document->GetUndoList()->Redo());
  view->ReleaseCurrent(false);
  EXPECT_EQ(gone, 0);
  removeNode(window->GetNode());
  clearUndo();
  EXPECT_EQ(gone, 2) << "each picture once: the shown one with the window, the replaced one with its step";
}

TEST_F(BackgroundDropTest, AThreeDObjectFileThatCannotBeReadLeavesTheNode) {
  CNode* square = AddSquare("Cube", 0.0, 0.0);
  CPrimitive* element = square->GetPrimitive();
  const std::string bad = (folder / "broken.obj").string();
  std::ofstream(bad) << "this is not a model\n";
  host.messages.clear();
  EXPECT_FALSE(view->ReplaceObjectFromFile(square, bad, false, false));
  EXPECT_EQ(square->GetPrimitive(), element);
  EXPECT_EQ(square->GetName(), "Cube");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Failed to import " + bad);
  // No node: nothing to replace, nothing failed.
  EXPECT_TRUE(view->ReplaceObjectFromFile(nullptr, bad, false, false));
}

TEST_F(BackgroundDropTest, TheBackgroundMessagesCopyAndCompareRecords) {
  CBackground colour(0, RGB(10, 20, 30), 0.5f);
  auto* copy = reinterpret_cast<CBackground*>(
      SendMessage(view->Receiver(), CMfcglView::kMsgCopyBackground, WPARAM(&colour), 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBackgroundsEqual, WPARAM(&colour), LPARAM(copy)), 1);
  copy->colour = RGB(1, 2, 3);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBackgroundsEqual, WPARAM(&colour), LPARAM(copy)), 0);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBackgroundSize, 0, 1), LRESULT(sizeof(CBackground)));
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBackgroundSize, 0, 0), 0);
  delete copy;
  // Message 1154 makes no element for an unknown kind.
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgCreateEmbeddedElement, 2, 0), 0);
}

TEST_F(BackgroundDropTest, TheEnginesPictureMessagesMakeBindAndRestoreItsObjects) {
  MovieHost movies;
  canvas::SetInsertHost(&movies);
  // 1154: an element for an embedded picture by the engine's kind.
  const struct Case {
    WPARAM kind;
    int32_t typeId;  // -1: none made
  } kinds[] = {{1, Type2DObject}, {9, TypeFlipbook}, {10, TypeMovie}, {2, -1}, {0, -1}};
  for (const Case& c : kinds) {
    SCOPED_TRACE(c.kind);
    auto* made = reinterpret_cast<CPrimitive*>(SendMessage(view->Receiver(), CMfcglView::kMsgCreateEmbeddedElement, c.kind, 0));
    EXPECT_EQ(made ? made->GetTypeId() : -1, c.typeId);
    delete made;
  }
  canvas::SetInsertHost(nullptr);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgCreateEmbeddedElement, 10, 0), 0) << "no media layer";

  // A window whose table holds one picture, shared with a copy of the table.
  CWindow2D* window = AddTextWindow("Pictures");
  const std::string path = Picture("inline.png", 32, 32);
  ASSERT_TRUE(view->MakeCurrent());
  auto picture = std::make_shared<C2DObjectPrimitive>();
  ASSERT_TRUE(picture->LoadImage(path, true));
  view->ReleaseCurrent(false);
  auto words = std::make_unique<CEmbeddedObjectWords>();
  words->object = picture;
  words->kind = CEmbeddedObjectWords::kImage;
  window->m_ObjectTable.Add(7, std::move(words));

  // 1152 of a window: the memory of its pictures; 1153 needs both a window and a flag.
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgImageMemory, WPARAM(window), 0),
            LRESULT(picture->GetMemoryEstimate()));
  bool create = true;
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBindImageMap, 0, LPARAM(&create)), 0);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBindImageMap, WPARAM(window), 0), 0);
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBindImageMap, WPARAM(window), LPARAM(&create)), 1);
  auto* own = dynamic_cast<C2DObjectPrimitive*>(window->m_ObjectTable.Find(7)->m_pData->object.get());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, picture.get()) << "the entry has an element of its own";
  EXPECT_EQ(own->imagePath, path);

  // 1214: a picture that lost its pixels reads them again; one that has them is left; none is refused.
  ASSERT_TRUE(view->MakeCurrent());
  own->ReleaseResources(true, false);
  view->ReleaseCurrent(false);
  ASSERT_FALSE(own->HasImageData());
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgRestoreEngineObject, 1, LPARAM(own)), 1);
  EXPECT_TRUE(own->HasImageData());
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgRestoreEngineObject, 0, LPARAM(own)), 1);
  EXPECT_TRUE(own->HasImageData()) << "a full reload reads the picture again";
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgRestoreEngineObject, 1, 0), 0);
  // 1153 without the flag reloads the element the entry has.
  create = false;
  EXPECT_EQ(SendMessage(view->Receiver(), CMfcglView::kMsgBindImageMap, WPARAM(window), LPARAM(&create)), 1);
  EXPECT_EQ(window->m_ObjectTable.Find(7)->m_pData->object.get(), own);
}

}  // namespace
}  // namespace kesto::canvas_testing
