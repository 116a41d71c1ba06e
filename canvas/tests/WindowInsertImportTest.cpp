// Objects inserted on the canvas: text windows of every kind with their names, counters, effect keys,
// widths and macro lines, the timer limit, the 3D template named after the selected characters; the
// graphic imports (layered files, embedding into a text window, the Quantel still's temporary file, the
// movie length rule, a capture while the channel plays); and the element update messages with their
// codes, including remote names that try to leave their asset folder.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/CanvasInsertHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/FlipbookPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "scene/SceneElements.h"
#include "scene/AnimParam.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// The subsystems above the canvas as inserts and imports reach them.
class FakeInsertHost : public ICanvasInsertHost {
public:
  // The test keeps no pointer to the new window, so whoever asked for it has to own it. The kind
  // is passed through unchanged, which lets a test tell a clock from an up or down timer by its
  // window kind.
  CWindow2D* CreateClockTimer(int32_t kind, void*) override { return new CWindow2D(kind); }
  CWindow2D* CreateSplineWindow(int32_t) override { return new CWindow2D(CWindow2D::kSpline); }
  // A kind without an entry gives an empty string. UpdateFileNamesFollowTheDriveAndFolderRules
  // uses this with the kind "Nothing" to show that a file name is refused when there is no folder
  // to look in.
  std::string GetAssetFolder(const std::string& kind) const override {
    auto it = folders.find(kind);
    return it == folders.end() ? std::string() : it->second;
  }
  bool RunGraphicFileDialog(CanvasFileType, const std::string&, const std::string&, CanvasFileChoice* out) override {
    // An empty path plays the cancelled dialog: the caller's choice is left untouched and false
    // comes back. A test that wants a file picked fills in choice first.
    if (choice.path.empty()) return false;
    *out = choice;
    return true;
  }
  bool RunFlipbookRegionDialog(CanvasFlipbookRegion* region) override {
    // The region is recorded before the answer overwrites it, so shownRegions holds what the view
    // offered the operator, not what the operator chose. A cancelled dialog is recorded too.
    shownRegions.push_back(*region);
    // An empty prefix means cancel, which is the state a test starts in. Once MakeSequence or a
    // test has filled in flipbookResult, later dialogs in that test are confirmed with it.
    if (flipbookResult.prefix.empty()) return false;
    *region = flipbookResult;
    return true;
  }
  bool FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) override {
    // Both names are noted before success is decided, so a test can also look up which local file
    // a failed transfer was meant to fill.
    fetched.push_back({remote, local});
    if (quantelSource.empty()) {
      *error = "550 No such file";
      return false;
    }
    // Copying a local picture takes the place of the transfer. Overwriting is allowed because the
    // local file may already exist when the transfer starts, and copy_file would otherwise throw.
    std::filesystem::copy_file(quantelSource, local, std::filesystem::copy_options::overwrite_existing);
    return true;
  }
  // The answer rests on the type id alone, so a test can turn a plain square into a movie element
  // by setting typeId. A null element is no movie.
  bool IsMovieElement(CPrimitive* element) const override { return element && element->GetTypeId() == TypeMovie; }
  bool HasMovieManager(CPrimitive*) const override { return movieManager; }
  void ClearMovieFile(CPrimitive*) override { ++movieClears; }
  bool ChangeMovieFile(CPrimitive*, const std::string& path) override {
    // The path is noted even when movieLoads makes the change fail. The size of movieChanges
    // therefore tells how many file names got past the view's own checks and reached the host.
    movieChanges.push_back(path);
    return movieLoads;
  }
  void StopRunningClock(CWindow2D& window) override { stoppedClocks.push_back(&window); }
  bool FindFlipbookRange(CanvasFlipbookRegion* region) override {
    rangeQueries.push_back(region->firstPath);
    // The range counts as found when both end paths equal the prepared ones, and then the whole
    // prepared region is handed over, prefix included. A test can thus change just the prefix and
    // get a range that is found but whose pictures cannot be loaded.
    if (region->firstPath != flipbookResult.firstPath || region->lastPath != flipbookResult.lastPath) return false;
    *region = flipbookResult;
    return true;
  }
  std::vector<std::string> rangeQueries;

  std::map<std::string, std::string> folders;
  CanvasFileChoice choice;
  // This one region answers the dialog as well as the range lookup of AddFlipbook, so a change
  // made for one also changes the other.
  CanvasFlipbookRegion flipbookResult;
  std::vector<CanvasFlipbookRegion> shownRegions;
  std::string quantelSource;
  std::vector<std::pair<std::string, std::string>> fetched;
  bool movieManager = true;
  bool movieLoads = true;
  int movieClears = 0;
  std::vector<std::string> movieChanges;
  std::vector<CWindow2D*> stoppedClocks;
};

class InsertObjectTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // lines below would go on with a fixture that was not fully built.
    if (HasFatalFailure()) return;
    canvas::SetInsertHost(&inserts);
    SetPrompt(&prompt);
    SetTextureManager(&pool);
    // The value has to be read before the first insert, since inserts change it for the whole
    // process. TearDown puts it back from here.
    tabSpacing = CMyElementOL::M_nTabSpacing;
    Magick::InitializeMagick(nullptr);
    // The process id keeps test processes that run at the same time out of each other's files. The
    // folder is removed first because an earlier process with the same id may have left one
    // behind.
    assets = std::filesystem::temp_directory_path() / ("kesto-insert-" + std::to_string(::getpid()));
    std::filesystem::remove_all(assets);
    for (const char* kind : {"Images", "Movies"}) {
      std::filesystem::create_directories(assets / kind);
      inserts.folders[kind] = (assets / kind).string();
    }
    // Without a main frame the update messages answer 105 before doing their work.
    // UpdateMessagesAnswerWithTheirCodes switches this off at its end to check that.
    host.mainFrame = true;
  }
  void TearDown() override {
    // Inserts set the process-wide tab spacing from the preferences; other tests keep the engine's.
    CMyElementOL::M_nTabSpacing = tabSpacing;
    SetPrompt(nullptr);
    canvas::SetInsertHost(nullptr);
    std::filesystem::remove_all(assets);
    CanvasEditFixture::TearDown();
    // The texture manager is taken away last, so one is still installed while the base fixture
    // tears its part down.
    SetTextureManager(nullptr);
  }

  // The assertion demands that the view handles the command at all. If it fails it leaves this
  // helper but not the calling test, so the tests still check the result of a command themselves.
  void Command(UINT id) { ASSERT_TRUE(view->OnCmdMsg(id, CN_COMMAND, nullptr)); }

  // A picture of one colour, from its pixels.
  static Magick::Image Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // Four bytes per pixel in the order red, green, blue, alpha, with alpha 255 for opaque. A
    // picture of 32 x 24 makes 768 pixels, or 3072 bytes. Magick copies them into the image, so
    // the vector may end with the function.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    return Magick::Image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, pixels.data());
  }
  std::string MakePicture(const std::filesystem::path& path, int width = 32, int height = 24) {
    Magick::Image image = Solid(width, height, 255, 0, 0);
    // Magick picks the file format from the extension of the path, so the same helper can write
    // any picture type that the name asks for.
    image.write(path.string());
    return path.string();
  }

  // A layered Photoshop file of layers of different widths.
  std::string MakeLayeredFile(const std::filesystem::path& path, int layers) {
    std::vector<Magick::Image> frames;
    for (int i = 0; i < layers; ++i) {
      // Width and colour both follow the index: layers 0, 1 and 2 are 16, 20 and 24 pixels wide
      // and green, blue and green. The differing widths let a test see which layer an object was
      // read from.
      frames.push_back(Solid(16 + 4 * i, 16, 0, i % 2 ? 0 : 255, i % 2 ? 255 : 0));
    }
    Magick::writeImages(frames.begin(), frames.end(), path.string());
    return path.string();
  }

  // The graph is walked from null, which asks for the first node, until it gives null back. The
  // result is a copy of the pointers at this moment and does not follow later inserts or removals.
  std::vector<CNode*> Nodes() {
    std::vector<CNode*> nodes;
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) nodes.push_back(n);
    return nodes;
  }
  CNode* Named(const std::string& name) { return graph->FindNodeByName(name.c_str()); }
  // Numbered pictures "<stem>001.png" .. and the dialog's answer for them.
  void MakeSequence(const std::string& stem, int count) {
    for (int i = 1; i <= count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%03d.png", stem.c_str(), i);
      MakePicture(assets / "Images" / name);
    }
    // The numbers have to agree with the files written above: "%03d" gives three digits and
    // counting starts at 1. Loop, pause, play-to-end and field options are not touched here, so
    // they keep what the test set before.
    CanvasFlipbookRegion& result = inserts.flipbookResult;
    char first[64], last[64];
    std::snprintf(first, sizeof first, "%s001.png", stem.c_str());
    std::snprintf(last, sizeof last, "%s%03d.png", stem.c_str(), count);
    result.firstPath = (assets / "Images" / first).string();
    result.lastPath = (assets / "Images" / last).string();
    result.prefix = (assets / "Images" / stem).string();
    result.extension = "png";
    result.firstNumber = 1;
    result.lastNumber = count;
    result.digits = 3;
  }
  // A document without an undo list counts as zero entries, so a test can take a count before the
  // first undoable change.
  int16_t UndoCount() { return document->GetUndoList() ? document->GetUndoList()->GetCount() : 0; }

  int tabSpacing = 0;
  CTextureManager pool;
  FakeInsertHost inserts;
  ScriptedPrompt prompt;
  std::filesystem::path assets;
};

// ---- inserting text windows ----

TEST_F(InsertObjectTest, CommandsNameWindowsByKindCounterAndRecordTheirMacroLines) {
  macros.recording = true;
  struct Case {
    UINT id;
    const char* name;
    const char* line;
  } cases[] = {
      {CMfcglView::kCmdInsertText, "2D Text 1", "ActiveCanvas.Scene.InsertObject(otText)\r\n"},
      {CMfcglView::kCmdInsertText, "2D Text 2", "ActiveCanvas.Scene.InsertObject(otText)\r\n"},
      {CMfcglView::kCmdInsertCrawl, "2D Crawl 1", "ActiveCanvas.Scene.InsertObject(otCrawl)\r\n"},
      {CMfcglView::kCmdInsertRoll, "2D Roll 1", "ActiveCanvas.Scene.InsertObject(otRoll)\r\n"},
      {CMfcglView::kCmdInsertClock, "Clock 1", "ActiveCanvas.Scene.InsertObject(otClock)\r\n"},
      {CMfcglView::kCmdInsertTimer, "Timer 1", "ActiveCanvas.Scene.InsertObject(otTimer)\r\n"},
      {CMfcglView::kCmdInsertTypeOn, "2D TypeOn 1", "ActiveCanvas.Scene.InsertObject(otTypeOn)\r\n"},
      {CMfcglView::kCmdInsertSpline, "Spline Window 1", nullptr},
  };
  // The cases share one scene and depend on their order. "2D Text 2" comes out because the first
  // case already used number 1, while the crawl and the roll start at 1 again since each kind has
  // its own counter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lines of the case before are dropped, so the comparison with a vector of one line also
    // proves that the insert records nothing besides it.
    macros.macroLines.clear();
    const int16_t undoBefore = UndoCount();
    Command(c.id);
    CNode* node = Named(c.name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Current(), node);
    // An insert has to be a single undo step. With two entries one Undo would leave the scene half
    // changed, and with none the insert could not be taken back.
    EXPECT_EQ(UndoCount(), undoBefore + 1);
    EXPECT_DOUBLE_EQ(Value(node, ZPosition), -2.0);
    EXPECT_DOUBLE_EQ(Value(node, XScale), 1.0);
    // A null line marks a kind that records nothing: the spline window has to leave the macro
    // empty even though recording is on.
    if (c.line)
      EXPECT_EQ(macros.macroLines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(macros.macroLines.empty());
  }
  // A count-down timer shares the count-up timer's counter.
  CNode* down = view->InsertObject(CWindow2D::kTimerDown);
  ASSERT_NE(down, nullptr);
  // The loop above made "Timer 1" with the count-up command, so a shared counter gives number 2
  // here. A counter of its own would have given "Timer 1" a second time.
  EXPECT_EQ(down->GetName(), "Timer 2");
  // Undo takes the last insert out of the scene again.
  ASSERT_TRUE(document->GetUndoList()->Undo());
  EXPECT_FALSE(graph->ContainsNode(down));
}

TEST_F(InsertObjectTest, CrawlRollAndTypeOnRunTheirEffectFromInFrameToOutFrame) {
  for (int32_t kind : {CWindow2D::kCrawl, CWindow2D::kRoll, CWindow2D::kTypeOn, CWindow2D::kText}) {
    SCOPED_TRACE(kind);
    CNode* node = view->InsertObject(kind);
    ASSERT_NE(node, nullptr);
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowKind(), kind);
    // The plain text window is the counter-example: it has no effect to run, so there must be no
    // effect key at its in frame.
    if (kind == CWindow2D::kText) {
      double value = 0;
      int32_t mode = 0;
      EXPECT_FALSE(node->GetKeyAt(EffectPct, node->GetInFrame(), &value, &mode));
      continue;
    }
    // Both keys need a frame of their own. If the window began and ended on the same frame, 0 and
    // 100 percent would fall together and one of the checks below could not hold.
    ASSERT_GT(node->GetOutFrame(), node->GetInFrame());
    EXPECT_DOUBLE_EQ(Value(node, EffectPct, node->GetInFrame()), 0.0);
    EXPECT_DOUBLE_EQ(Value(node, EffectPct, node->GetOutFrame()), 100.0);
  }
}

TEST_F(InsertObjectTest, TheNinthTimerIsRefusedAndClocksAreNeverLimited) {
  // The two timer kinds alternate, so reaching the limit shows that they are counted together.
  // Counted apart, each kind would be only half way there after this loop.
  for (int i = 0; i < CMfcglView::kMaxTimers; ++i)
    ASSERT_NE(view->InsertObject(i % 2 ? CWindow2D::kTimerDown : CWindow2D::kTimerUp), nullptr) << i;
  const size_t before = Nodes().size();
  EXPECT_EQ(view->InsertObject(CWindow2D::kTimerUp), nullptr);
  EXPECT_EQ(view->InsertObject(CWindow2D::kTimerDown), nullptr);
  EXPECT_EQ(Nodes().size(), before);
  // Each of the two refusals tells the operator once. The count is checked again after ten clocks,
  // which must neither be refused nor bring up the message.
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0], CMfcglView::kTimerLimitText);
  for (int i = 0; i < 10; ++i) EXPECT_NE(view->InsertObject(CWindow2D::kClock), nullptr);
  EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(InsertObjectTest, WindowsAreNeverNarrowerThan200Pixels) {
  struct Case {
    int32_t viewWidth;
    double margin;
    int32_t width;
  } cases[] = {
      {720, 0.1, 576}, {300, 0.1, 240}, {250, 0.1, 200}, {220, 0.1, 200}, {150, 0.1, 200}, {100, 0.1, 200},
      {1920, 0.05, 1728},
  };
  // The margin is taken off on both sides: 720 x (1 - 2 x 0.1) = 576 and 1920 x 0.9 = 1728. A view
  // of 250 pixels lands exactly on 200, and one of 220 would give 176, so the minimum takes over.
  for (const Case& c : cases)
    EXPECT_EQ(CMfcglView::InsertWindowWidth(c.viewWidth, c.margin), c.width) << c.viewWidth << " " << c.margin;
  // The test canvas is 160 pixels wide: the window still gets 200.
  CNode* node = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(dynamic_cast<CWindow2D*>(node->GetPrimitive())->m_nWidth, 200);
}

TEST_F(InsertObjectTest, APlayingSceneTakesNoInsert) {
  graph->GetRecord()->SetState(StatePlaying, true);
  ASSERT_TRUE(graph->IsPlaying());
  EXPECT_EQ(view->InsertObject(CWindow2D::kText), nullptr);
  // The state is put back before the scene is looked at. The refusal has to be silent: no node is
  // added and no message is shown.
  graph->GetRecord()->SetState(0, true);
  EXPECT_TRUE(Nodes().empty());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(InsertObjectTest, TheTemplateCommandMakesA3DTemplateNamedAfterTheSelectedCharacters) {
  macros.recording = true;
  std::vector<CNode*> characters;
  for (const char* name : {"A", "B", "C"}) {
    CNode* node = AddSquare(name, 0.0, 0.0);
    // Overwriting the type id is enough to make the view take the square for a 3D character. "D"
    // keeps its own type and must therefore not show up in the template's name.
    node->GetPrimitive()->typeId = TypeCharacter3D;
    characters.push_back(node);
  }
  CNode* other = AddSquare("D", 0.5, 0.0);
  for (CNode* node : characters) document->AddToSelection(node, nullptr);
  document->AddToSelection(other, nullptr);
  // The selection stays while the current node is cleared. With a text window selected the same
  // command adds a field to that window instead, as the next test shows.
  document->SetCurrentNode(nullptr, nullptr);
  Command(CMfcglView::kCmdInsertTemplate);
  // The letters follow "3D Template" without a space, in the order in which the characters were
  // selected.
  CNode* templ = Named("3D TemplateABC");
  ASSERT_NE(templ, nullptr);
  EXPECT_NE(dynamic_cast<C3DTemplate*>(templ->GetPrimitive()), nullptr);
  EXPECT_DOUBLE_EQ(Value(templ, ZCenter), -2.0);
  EXPECT_EQ(macros.macroLines, std::vector<std::string>{"ActiveCanvas.Scene.InsertObject(ot3DTemplate)\r\n"});
}

TEST_F(InsertObjectTest, TheTemplateCommandAddsAFieldToTheSelectedTextWindow) {
  CNode* first = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(first, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(first->GetPrimitive());
  Command(CMfcglView::kCmdInsertTemplate);
  // The new window is the current node, so the command works inside it and leaves the scene's node
  // list alone. The field index counts from zero and moves to the field just added: 0 after the
  // first command, 1 after the second.
  EXPECT_EQ(window->Engine().DLObject().TemplateCount(), 1);
  EXPECT_EQ(view->GetTemplateFieldIndex(), 0);
  Command(CMfcglView::kCmdInsertTemplate);
  EXPECT_EQ(window->Engine().DLObject().TemplateCount(), 2);
  EXPECT_EQ(view->GetTemplateFieldIndex(), 1);
  EXPECT_EQ(view->GetTemplateFieldCount(), 2);
  // No 3D template was made.
  EXPECT_EQ(Nodes().size(), 1u);
}

TEST_F(InsertObjectTest, TheTemporaryTextWindowStaysOutOfTheScene) {
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  font.lfHeight = -24;
  EFFPAR style;
  std::unique_ptr<CWindow2D> window(view->CreateTemporaryTextWindow(style, font));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetNode(), nullptr);
  EXPECT_EQ(window->GetNode()->GetName(), "2D Text Temp");
  EXPECT_FALSE(graph->ContainsNode(window->GetNode()));
  // A margin of a tenth on both sides leaves eight tenths. On the canvas of 160 pixels that is
  // 128, so the minimum of 200 that InsertObject keeps does not apply to the temporary window.
  EXPECT_EQ(window->m_nWidth, int32_t(kWidth * 0.8));
  // The window goes with its node, so the node is what gets released. The unique_ptr then has to
  // let go without deleting, or the window would be destroyed twice. Until this point it cleans up
  // if an assertion ends the test early.
  CNode::Release(window->GetNode());
  (void)window.release();
}

// ---- importing ----

TEST_F(InsertObjectTest, AnImportedPictureGetsANodeWithItsFirstKeysAndMacroLines) {
  macros.recording = true;
  const std::string path = MakePicture(assets / "logo.png");
  // The second argument becomes the node's name as given; it is not taken from the path.
  CPrimitive* element = view->ImportImageFile(path, "logo", CMfcglView::kSourceFile, false);
  ASSERT_NE(element, nullptr);
  CNode* node = Named("logo");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetPrimitive(), element);
  EXPECT_EQ(element->GetTypeId(), Type2DObject);
  // A picked set of scale parameters, for the object as well as for its texture, stands in for the
  // first keys. A scale left at zero would make the picture vanish.
  for (int32_t p : {XScale, YScale, ZScale, TexXScale, TexY4Scale}) EXPECT_DOUBLE_EQ(Value(node, p), 1.0) << p;
  EXPECT_DOUBLE_EQ(Value(node, ZPosition), -2.0);
  // Two lines are expected in this order: the import makes the object the active one, and the
  // naming line then refers to the active object.
  EXPECT_EQ(macros.macroLines, (std::vector<std::string>{"ActiveCanvas.Scene.ImportFile otImage, \"" + path + "\"\r\n",
                                                        "ActiveCanvas.Scene.ActiveObject.Name \"logo\"\r\n"}));
  // A file that cannot be read leaves the scene as it was.
  const size_t before = Nodes().size();
  EXPECT_EQ(view->ImportImageFile((assets / "missing.png").string(), "missing", CMfcglView::kSourceFile, false), nullptr);
  EXPECT_EQ(Nodes().size(), before);
}

TEST_F(InsertObjectTest, TheFlipbookDialogBuildsAFlipbookAndEditsTheCurrentOne) {
  for (int i = 1; i <= 3; ++i) MakePicture(assets / "Images" / ("seq00" + std::to_string(i) + ".png"));
  const size_t before = Nodes().size();
  Command(CMfcglView::kCmdInsertFlipbook);  // cancelled: nothing is added
  EXPECT_EQ(Nodes().size(), before);

  // This is a reference to the region the dialog answers with. What is changed through it, here
  // and further down, is what the next dialog returns.
  CanvasFlipbookRegion& result = inserts.flipbookResult;
  result.firstPath = (assets / "Images" / "seq001.png").string();
  result.lastPath = (assets / "Images" / "seq003.png").string();
  result.prefix = (assets / "Images" / "seq").string();
  result.extension = "png";
  result.firstNumber = 1;
  result.lastNumber = 3;
  result.digits = 3;
  result.loop = false;
  result.ignorePauses = true;
  result.playToEnd = true;
  Command(CMfcglView::kCmdInsertFlipbook);
  CNode* node = Named("Flipbook--seq001.png");
  ASSERT_NE(node, nullptr);
  auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(node->GetPrimitive());
  ASSERT_NE(flipbook, nullptr);
  EXPECT_EQ(flipbook->FrameCount, 3);
  EXPECT_EQ(flipbook->Loop, 0);
  EXPECT_TRUE(flipbook->IgnorePauses);
  EXPECT_TRUE(flipbook->GetPlayToEnd());
  // In and out frame both belong to the element, so three pictures span a difference of two.
  EXPECT_EQ(node->GetOutFrame() - node->GetInFrame(), 2);

  // The properties command shows the element's own entries and takes the new options.
  document->SetCurrentNode(node, nullptr);
  // Just the options change while the files stay the same, so the command has to work on the
  // existing element. The flipbook pointer taken above is used again after it.
  result.loop = true;
  result.ignorePauses = false;
  Command(CMfcglView::kCmdFlipbookProperties);
  ASSERT_FALSE(inserts.shownRegions.empty());
  EXPECT_EQ(inserts.shownRegions.back().firstPath, result.firstPath);
  // The dialog was offered loop off, the element's own state, although its answer already says on.
  // This shows that the entries come from the element and not from the last answer.
  EXPECT_FALSE(inserts.shownRegions.back().loop);
  EXPECT_EQ(flipbook->Loop, 1);
  EXPECT_FALSE(flipbook->IgnorePauses);
  EXPECT_EQ(flipbook->FrameCount, 3);
  EXPECT_EQ(Nodes().size(), before + 1);
}

TEST_F(InsertObjectTest, LayeredFilesImportOneObjectPerLayerOrOneMergedObject) {
  const std::string path = MakeLayeredFile(assets / "layers.psd", 3);
  // The count has to be right before the import is worth testing: it shows that the file holds
  // three layers and that no flattened picture is counted as a fourth.
  ASSERT_EQ(CMfcglView::CountImageLayers(path), 3);
  inserts.choice.path = path;
  inserts.choice.mergeLayers = false;
  Command(CMfcglView::kCmdImportGraphic);
  for (int i = 0; i < 3; ++i) {
    CNode* node = Named("layers.psd - layer " + std::to_string(i));
    ASSERT_NE(node, nullptr) << i;
    auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
    ASSERT_NE(image, nullptr);
    // Each layer was read from its own index: the layers differ in width.
    EXPECT_EQ(image->sourceWidth, 16 + 4 * i) << i;
  }
  EXPECT_EQ(Nodes().size(), 3u);
  // The three objects of the first import stay, so the merged one is the fourth node. It is named
  // after the file without its extension, while the single layers carry the full file name and an
  // index from 0.
  inserts.choice.mergeLayers = true;
  Command(CMfcglView::kCmdImportGraphic);
  EXPECT_EQ(Nodes().size(), 4u);
  EXPECT_NE(Named("layers"), nullptr);
}

TEST_F(InsertObjectTest, AnImageOnASelectedTextWindowIsEmbeddedOnlyInsideItsFrames) {
  CNode* windowNode = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(windowNode, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(windowNode->GetPrimitive());
  // The window now ends at frame 10. The test starts inside its range and later moves to frame 20,
  // past its end.
  windowNode->SetOutFrame(10, false, false);
  const std::string path = MakePicture(assets / "dot.png", 8, 8);

  // Inside the frames the operator is asked; Yes embeds.
  prompt.Answer(IDYES);
  CPrimitive* embedded = view->ImportImageFile(path, "dot", CMfcglView::kSourceFile, false);
  ASSERT_NE(embedded, nullptr);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Embed image in \"2D Text 1\"?\n(Select No to add to scene, Cancel to Abort)");
  // The node count stays at one because the embedded picture belongs to the text and gets no node.
  // The window remembers it as its last insert.
  EXPECT_EQ(Nodes().size(), 1u);
  EXPECT_EQ(window->m_pLastInserted, embedded);

  // Cancel drops the picture.
  prompt.Answer(IDCANCEL);
  EXPECT_EQ(view->ImportImageFile(path, "dot", CMfcglView::kSourceFile, false), nullptr);
  EXPECT_EQ(Nodes().size(), 1u);

  // Outside the window's frames the picture goes into the scene without a question.
  memory->SetCurrentFrame(20, false);
  ASSERT_TRUE(view->ImportImageFile(path, "dot", CMfcglView::kSourceFile, false));
  // Two questions were asked so far, for Yes and for Cancel. The count must not grow here, which
  // shows that the position in time alone decided for the scene.
  EXPECT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(Nodes().size(), 2u);
  EXPECT_NE(Named("dot"), nullptr);
}

TEST_F(InsertObjectTest, AFlipbookOnASelectedTextWindowIsEmbeddedAsItsAnswerSays) {
  CNode* windowNode = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(windowNode, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(windowNode->GetPrimitive());
  windowNode->SetOutFrame(10, false, false);
  MakeSequence("embed", 3);
  const std::string name = "Flipbook--embed001.png";
  struct Case {
    int answer;
    int confirm;        // "CONFIRM_EMBEDDED_IMAGES"
    bool asked;
    bool embedded;
    bool node;          // a node of its own
  };
  // With confirmation on, the answer decides between text, scene and nothing. The last case
  // switches it off and still has Cancel ready: if the question were asked after all, nothing
  // would be embedded and the case would fail.
  const Case cases[] = {
      {IDYES, 1, true, true, false},
      {IDNO, 1, true, false, true},
      {IDCANCEL, 1, true, false, false},
      {IDCANCEL, 0, false, true, false},  // no question: embedded
  };
  for (const Case& c : cases) {
    // One number identifies the case in a failure: the answer times ten plus the setting. With
    // IDYES 6, IDNO 7 and IDCANCEL 2 the cases read 61, 71, 21 and 20.
    SCOPED_TRACE(c.answer * 10 + c.confirm);
    output.preferences["CONFIRM_EMBEDDED_IMAGES"] = c.confirm;
    // Each case has to start with the text window selected, whatever the case before left behind.
    // The last insert is cleared as well, or an earlier flipbook would pass for one embedded by
    // this case.
    Select(windowNode);
    window->m_pLastInserted = nullptr;
    const size_t asked = prompt.Asked().size(), entries = window->m_ObjectTable.Count(), nodes = Nodes().size();
    prompt.Answer(c.answer);
    Command(CMfcglView::kCmdInsertFlipbook);
    ASSERT_EQ(prompt.Asked().size(), asked + (c.asked ? 1 : 0));
    if (c.asked) {
      EXPECT_EQ(prompt.Asked().back().text, "Embed flipbook in \"2D Text 1\"?\n(Select No to add to scene, Cancel to Abort)");
    }
    auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(static_cast<CPrimitive*>(window->m_pLastInserted));
    EXPECT_EQ(flipbook != nullptr, c.embedded);
    // A flipbook takes one entry in the window's object table however many pictures it has, so the
    // count grows by one and not by three.
    EXPECT_EQ(window->m_ObjectTable.Count(), entries + (c.embedded ? 1 : 0));
    if (flipbook) {
      EXPECT_EQ(flipbook->FrameCount, 3);
      // Every frame, not only the first, is a picture of the text named after the flipbook.
      for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_NE(flipbook->GetFrameAt(frame), nullptr);
        EXPECT_EQ(std::string(flipbook->GetFrameAt(frame)->GetImageName()), name) << frame;
      }
    }
    EXPECT_EQ(Nodes().size(), nodes + (c.node ? 1 : 0));
    if (c.node) {
      EXPECT_NE(Named(name), nullptr);
    }
  }
}

TEST_F(InsertObjectTest, TheQuantelStillComesThroughAFileOfItsOwnThatGoesAfterLoading) {
  inserts.quantelSource = MakePicture(assets / "source.png");
  CPrimitive* element = view->ImportImageFile("../../etc/still.png", "still", CMfcglView::kSourceQuantel, false);
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(inserts.fetched.size(), 1u);
  const std::filesystem::path local = inserts.fetched[0].second;
  // The remote name reaches the transfer unchanged, since it is a path on the other machine. The
  // local name must borrow nothing from it except the extension, so its folders cannot steer where
  // the file is written.
  EXPECT_EQ(inserts.fetched[0].first, "../../etc/still.png");
  EXPECT_EQ(local.extension(), ".png");
  EXPECT_EQ(local.string().find("etc"), std::string::npos);
  // A reverse search limited to position 0 finds the text just at the start, so this checks that
  // the file name begins with the prefix.
  EXPECT_EQ(local.filename().string().rfind("kesto-quantel-", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(local));

  // A failed transfer reports the transfer's error and adds nothing.
  inserts.quantelSource.clear();
  const size_t before = Nodes().size();
  EXPECT_EQ(view->ImportImageFile("gone.png", "gone", CMfcglView::kSourceQuantel, false), nullptr);
  EXPECT_EQ(Nodes().size(), before);
  // The local file must also be gone when nothing arrived, so failed transfers do not pile up in
  // the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(inserts.fetched.back().second));
}

TEST_F(InsertObjectTest, MoviesEndWhereTheirLengthAtTheSceneRateEnds) {
  struct Case {
    CanvasMovieTiming timing;
    double sceneRate;
    int32_t in, given, out;
  } cases[] = {
      {{0, 99, 25.0, false}, 29.97, 10, -1, 128},
      {{0, 99, 29.97, false}, 29.97, 10, -1, 109},
      {{0, 99, 0.0, false}, 25.0, 0, -1, 99},
      {{0, 99, 25.0, false}, 29.97, 10, 40, 40},
      {{0, 0, 25.0, true}, 25.0, 10, -1, 159},
      {{0, 0, 25.0, true}, 25.0, 10, 50, 50},
  };
  // In the first case 100 images at 25 per second last 4 seconds, or 119.88 scene frames at 29.97,
  // so from frame 10 the last whole frame is 128. A movie rate of 0 counts images as frames. A
  // given out frame wins over the length. With the flag set the length is the last argument: 10 +
  // 150 - 1 = 159.
  for (const Case& c : cases)
    EXPECT_EQ(CMfcglView::MovieOutFrame(c.timing, c.sceneRate, c.in, c.given, 150), c.out) << c.in << " " << c.given;
}

TEST_F(InsertObjectTest, ACaptureWhileTheChannelPlaysWithoutPbufferLeavesTheBufferAlone) {
  memory->SetPreviewPlaying(true);
  // The buffer is filled with a byte pattern so that a write by the capture shows up. An aborted
  // capture has to leave all 1024 bytes as they are, and the log line below tells why it stopped.
  std::vector<uint8_t> pixels(16 * 16 * 4, 0xAB);
  view->CapturePixels(16, 16, pixels.data(), nullptr, nullptr, 6408, false, nullptr);
  memory->SetPreviewPlaying(false);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0xAB; }));
  ASSERT_FALSE(output.logLines.empty());
  EXPECT_EQ(output.logLines.back(), "Main 7 CapturePixels aborting; PBuffer in use on FB1");
  // Through the capture target the same capture renders.
  view->CapturePixels(16, 16, pixels.data(), nullptr, nullptr, 6408, true, nullptr);
  // The capture has to give the memory back. If it stayed marked as held by the view, later update
  // messages would be refused.
  EXPECT_FALSE(memory->IsHeldByView());
}

// ---- element update messages ----

TEST_F(InsertObjectTest, UpdateMessagesAnswerWithTheirCodes) {
  CNode* movie = AddSquare("Clip", 0.0, 0.0);
  movie->GetPrimitive()->typeId = TypeMovie;
  MakePicture(assets / "Images" / "logo.png");
  // The content is no real movie. That is enough because the test's host notes the path and does
  // not open the file, so it just has to exist.
  std::ofstream(assets / "Movies" / "intro.mov") << "movie";
  CNode* image = nullptr;
  {
    // This picture lies above the Images and Movies folders on purpose. "../start.png" thus names
    // a file that exists, and its refusal below comes from the folder rule and not from a missing
    // file.
    const std::string path = MakePicture(assets / "start.png");
    ASSERT_TRUE(view->ImportImageFile(path, "Logo", CMfcglView::kSourceFile, false));
    image = Named("Logo");
  }
  ASSERT_NE(image, nullptr);
  using O = CMfcglView::NameOrigin;
  struct Case {
    const char* what;
    std::function<LRESULT()> call;
    LRESULT code;
  } cases[] = {
      {"minus removes the movie's file", [&] { return view->OnUpdateMovieByName("clip", "-", O::Remote); }, 0},
      {"an empty name changes nothing", [&] { return view->OnUpdateMovieByName("Clip", "", O::Remote); }, 0},
      {"a bracketed name is found", [&] { return view->OnUpdateMovieByName("Clip", "[intro.mov]", O::Remote); }, 0},
      {"a missing movie", [&] { return view->OnUpdateMovieByName("Clip", "outro.mov", O::Remote); }, 16851},
      {"a movie above its folder", [&] { return view->OnUpdateMovieByName("Clip", "../Movies/intro.mov", O::Remote); }, 0},
      {"a movie outside its folder", [&] { return view->OnUpdateMovieByName("Clip", "../start.png", O::Remote); }, 16851},
      {"no movie element", [&] { return view->OnUpdateMovieByName("Logo", "intro.mov", O::Remote); }, 105},
      {"an image from its folder", [&] { return view->OnUpdateImageByName("Logo", "logo.png", O::Remote); }, 0},
      {"a missing image", [&] { return view->OnUpdateImageByName("Logo", "none.png", O::Remote); }, 16852},
      {"an image above the folder", [&] { return view->OnUpdateImageByName("Logo", "../start.png", O::Remote); }, 16852},
      {"an absolute path outside the folder",
       [&] { return view->OnUpdateImageByName("Logo", (assets / "start.png").string(), O::Remote); }, 16852},
      {"a network path", [&] { return view->OnUpdateImageByName("Logo", "\\\\server\\share\\logo.png", O::Remote); }, 16852},
      {"an absolute path inside the folder",
       [&] { return view->OnUpdateImageByName("Logo", (assets / "Images" / "logo.png").string(), O::Remote); }, 0},
      {"a local operator's absolute path",
       [&] { return view->OnUpdateImageByName("Logo", (assets / "start.png").string(), O::Local); }, 0},
      {"an image on a node that is none", [&] { return view->OnUpdateImageByName("Clip", "logo.png", O::Remote); }, 16852},
      {"a 3D template text on another element", [&] { return view->OnUpdate3DTemplateText("Logo", u"ABC"); }, 16852},
      {"a texture with parts missing", [&] { return view->OnUpdate3DObjectTexture("Logo::1", "logo.png", O::Remote); }, 16852},
      {"a texture on an image", [&] { return view->OnUpdate3DObjectTexture("Logo:_ALLGROUPS_:1", "logo.png", O::Remote); }, 16852},
      {"a texture file outside", [&] { return view->OnUpdate3DObjectTexture("Logo:_ALLGROUPS_:1", "../start.png", O::Remote); }, 16852},
  };
  // The calls run in order on the same two elements. Success is 0, a movie file that is not
  // accepted gives 16851, and an image, texture or template text that is not accepted gives 16852.
  // A movie update on an element that is no movie gives 105.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  // Just the "-" case may clear the file; the empty name also answers 0 but leaves the movie
  // alone. The clear was sent to "clip" while the node is called "Clip", so names are matched
  // without regard to case.
  EXPECT_EQ(inserts.movieClears, 1);
  // The two changes are "[intro.mov]" and "../Movies/intro.mov", which leaves the folder and comes
  // back into it. The missing file and the one outside the folder were stopped before the host was
  // asked.
  ASSERT_EQ(inserts.movieChanges.size(), 2u);
  EXPECT_EQ(std::filesystem::path(inserts.movieChanges[0]), assets / "Movies" / "intro.mov");

  // While the canvas previews the updates are refused.
  memory->SetHeldByView(true);
  EXPECT_EQ(view->OnUpdateMovieByName("Clip", "intro.mov", O::Remote), -1);
  EXPECT_EQ(view->OnUpdateImageByName("Logo", "logo.png", O::Remote), 32785);
  memory->SetHeldByView(false);
  // No main frame: 105.
  host.mainFrame = false;
  EXPECT_EQ(view->OnUpdateMovieByName("Clip", "intro.mov", O::Remote), 105);
  EXPECT_EQ(view->OnUpdateImageByName("Logo", "logo.png", O::Remote), 105);
}

TEST_F(InsertObjectTest, UpdateFileNamesFollowTheDriveAndFolderRules) {
  using O = CMfcglView::NameOrigin;
  const std::string images = inserts.folders["Images"];
  // For a local operator a first folder of one letter is read as a drive, so "c/pics" becomes
  // "c:/pics". The same name from a remote sender is refused further down.
  EXPECT_EQ(view->ResolveUpdateFile("c/pics/logo.tga", "Images", O::Local), std::optional<std::string>("c:/pics/logo.tga"));
  EXPECT_EQ(view->ResolveUpdateFile("[logo.tga]", "Images", O::Local), std::optional<std::string>(images + "/logo.tga"));
  // Backslashes are turned into slashes before the folder is put in front, so a subfolder written
  // in the Windows manner is found. The same has to happen before the check for "..", as the
  // refusal of "..\\..\\x.tga" shows.
  EXPECT_EQ(view->ResolveUpdateFile("sub\\logo.tga", "Images", O::Remote), std::optional<std::string>(images + "/sub/logo.tga"));
  EXPECT_FALSE(view->ResolveUpdateFile("c/pics/logo.tga", "Images", O::Remote));
  EXPECT_FALSE(view->ResolveUpdateFile("..\\..\\x.tga", "Images", O::Remote));
  // Network names are refused with slashes and with backslashes alike, and so is the device form
  // of a drive path. None of them is relative to the asset folder.
  EXPECT_FALSE(view->ResolveUpdateFile("//server/share/x.tga", "Images", O::Remote));
  EXPECT_FALSE(view->ResolveUpdateFile("\\\\.\\C:\\x.tga", "Images", O::Remote));
  EXPECT_FALSE(view->ResolveUpdateFile("logo.tga", "Nothing", O::Remote));
}

TEST_F(InsertObjectTest, TheMessagesComeThroughTheCanvasReceiver) {
  CNode* image = nullptr;
  {
    const std::string path = MakePicture(assets / "start.png");
    ASSERT_TRUE(view->ImportImageFile(path, "Logo", CMfcglView::kSourceFile, false));
    image = Named("Logo");
  }
  ASSERT_NE(image, nullptr);
  MakePicture(assets / "Images" / "logo.png");
  const std::u16string node = u"Logo", good = u"logo.png", outside = u"../start.png";
  // The message carries bare pointers to the two strings. That works because Send returns the
  // handler's answer, so the strings are still alive while the handler reads them.
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgUpdateImage, WPARAM(node.c_str()), LPARAM(good.c_str())), 0);
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgUpdateImage, WPARAM(node.c_str()), LPARAM(outside.c_str())),
            16852);
  // A transition that does not exist answers -1; the name is freed by the handler.
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgActivateTransition, WPARAM(graph),
                     LPARAM(new std::string("none"))),
            -1);
  // A message without a name must be answered like one with an unknown name, not read through the
  // null pointer.
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgActivateTransition, WPARAM(graph), 0), -1);
}

// Message 1258 names a model, a surface and a layer: "_ALLGROUPS_" textures that layer of every surface unit, a
// unit's own name only that unit.
TEST_F(InsertObjectTest, ATextureMessageForAllGroupsTexturesEveryUnit) {
  const std::filesystem::path folder = assets / "model";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "three.mtl") << "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nnewmtl blue\nKd 0 0 1\n";
  // The model has three groups with a material and a triangle each, so it loads as three surface
  // units that can be textured one by one.
  std::ofstream(folder / "ship.obj") << "mtllib three.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                        "g hull\nusemtl red\nf 1 2 3\ng deck\nusemtl green\nf 1 3 4\n"
                                        "g mast\nusemtl blue\nf 2 3 4\n";
  MakePicture(assets / "Images" / "logo.png");
  const std::string logo = (assets / "Images" / "logo.png").string();
  struct Case {
    const char16_t* request;
    LRESULT code;
    std::vector<bool> textured;  // layer 1 of hull, deck and mast
  } cases[] = {
      {u"Ship:_ALLGROUPS_:1", 0, {true, true, true}},
      {u"Ship:deck:1", 0, {false, true, false}},
      {u"Ship:sails:1", 16852, {false, false, false}},
  };
  // Each case loads the model anew, because a texture set by one request would still be there when
  // the next one is checked.
  for (const Case& c : cases) {
    // Loading the model needs the view's GL context to be current. It is released again before the
    // message is sent.
    ASSERT_TRUE(view->MakeCurrent());
    CPrimitive* element = Create3DObjectPrimitive((folder / "ship.obj").string(), false, false);
    view->ReleaseCurrent(false);
    ASSERT_NE(element, nullptr);
    auto* model = dynamic_cast<C3DObjectPrimitive*>(element);
    ASSERT_NE(model, nullptr);
    // The node gets its name before the message goes out, because the request finds the model by
    // it: "Ship:deck:1" splits into node, surface and layer.
    CNode* node = new CNode(element, graph, true);
    node->SetName("Ship");
    graph->AddNode(node, nullptr, -1, true);
    const std::u16string file = u"logo.png";
    EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgUpdate3DObjectTexture, WPARAM(c.request), LPARAM(file.c_str())),
              c.code);
    const char* units[] = {"hull", "deck", "mast"};
    for (size_t i = 0; i < 3; ++i) {
      const int32_t unit = model->FindSurfaceUnit(units[i]);
      ASSERT_GE(unit, 0) << units[i];
      const SurfaceLayer* layer = model->GetLayer(unit, 1);
      // A unit that was not textured may have no layer 1 at all, and that counts as not textured.
      // The file is compared with the full path, so the bare "logo.png" must have been looked up
      // in the Images folder.
      EXPECT_EQ(layer != nullptr && std::filesystem::path(layer->textureFile) == logo, c.textured[i])
          << units[i] << " after request " << (&c - cases);
    }
    node->SetName("Done");  // the next case gets a model of its own
  }
}

// ---- element commands ----

TEST_F(InsertObjectTest, TextWindowSwitchesFollowTheirCommands) {
  macros.recording = true;
  CNode* node = view->InsertObject(CWindow2D::kCrawl);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  Command(CMfcglView::kCmdModifiedSpace);
  EXPECT_EQ(window->m_bNormalSpace, 0);
  Command(CMfcglView::kCmdNormalSpace);
  EXPECT_EQ(window->m_bNormalSpace, 1);
  Command(CMfcglView::kCmdUseSceneCamera);
  EXPECT_EQ(window->m_b3DTransform, 1);
  Command(CMfcglView::kCmdShowEffectProgress);
  EXPECT_TRUE(window->IsPlaying());
  CCmdUI state;
  // The command state is asked for after normal spacing was switched back on, so modified spacing
  // has to be offered but not ticked.
  state.id = CMfcglView::kCmdModifiedSpace;
  view->OnCmdMsg(CMfcglView::kCmdModifiedSpace, CN_UPDATE_COMMAND_UI, &state);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.check, 0);
}

TEST_F(InsertObjectTest, CtrlClickOnTheBackgroundButtonSwitchesTheBackgroundOnFirst) {
  ASSERT_FALSE(view->IsDefaultBackground());
  // True is a click with Ctrl held. It turns the background on when it is off and leaves it on
  // when it is on already, so the second call must change nothing. The plain click after it
  // switches off.
  view->OnToggleBackground(true);
  EXPECT_TRUE(view->IsDefaultBackground());
  view->OnToggleBackground(true);
  EXPECT_TRUE(view->IsDefaultBackground());
  view->OnToggleBackground(false);
  EXPECT_FALSE(view->IsDefaultBackground());
  HKEY key = nullptr;
  // The start value is neither on nor off, so a read that did not fill it in cannot pass for the
  // stored 0 expected below.
  DWORD stored = 9;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key), 0);
  EXPECT_EQ(RegGetDword(key, "BGCOLOR_ENABLE", &stored), 0);
  RegCloseKey(key);
  EXPECT_EQ(stored, 0u);
}


// ---- template fields, the element call and font changes ----

TEST_F(InsertObjectTest, TemplateFieldsComeInNumberOrderAndTakeTextsByNumber) {
  CNode* node = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // The fields are added as 3, 1 and unnumbered, out of order on purpose. Text regions are counted
  // in the order of adding, so region 1 is field 3 and region 2 is field 1.
  ASSERT_GT(engine.AddTemplate(RECT{}, 3), 0);
  ASSERT_GT(engine.AddTemplate(RECT{}, 1), 0);
  ASSERT_GT(engine.AddTemplate(RECT{}, -1), 0);
  auto* characters = new C3DTemplate();
  auto* holder = new CNode(characters, graph, true);
  holder->SetName("Score");
  graph->AddNode(holder, nullptr, -1, false);

  int32_t count = 0;
  std::vector<int32_t> numbers;
  for (const auto& field : view->CollectTemplateFields(&count, false)) numbers.push_back(field.number);
  // Numbered regions come first in rising order, then the 3D template "Score" as 101, and the
  // unnumbered region comes last.
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3, 101, -1}));
  EXPECT_EQ(count, 4);
  numbers.clear();
  // With the flag set the list keeps the numbered text regions alone. The count is 3 and not 2
  // because the unnumbered region is still included, while the 3D template is not.
  for (const auto& field : view->CollectTemplateFields(&count, true)) numbers.push_back(field.number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(count, 3) << "unnumbered regions are counted though left out";

  const std::u16string sun = u"Sun";
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgTemplateSettings, WPARAM(3), LPARAM(sun.c_str())), 0);
  EXPECT_EQ(engine.Elements().GetTextRegionPtr(1)->GetText(), u"Sun");
  EXPECT_EQ(engine.Elements().GetTextRegionPtr(2)->GetText(), u"");
  // A field the scene does not have: the not-found code, and nothing changes.
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgTemplateSettings, WPARAM(5), LPARAM(sun.c_str())), 16852);
  EXPECT_EQ(engine.Elements().GetTextRegionPtr(2)->GetText(), u"");
  // By position: the second field in field order is number 3.
  EXPECT_TRUE(view->SetTemplateField(1, u"Rain", false));
  EXPECT_EQ(engine.Elements().GetTextRegionPtr(1)->GetText(), u"Rain");
}

TEST_F(InsertObjectTest, TemplateSettingsWithoutTextEchoTheSelectedFieldForTheMacro) {
  CNode* node = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  ASSERT_GT(window->Engine().DLObject().AddTemplate(RECT{}, 7), 0);
  // A priority other than zero shows in the echoed lines that the settings are read from the field
  // and not written out as a fixed text.
  window->Engine().DLObject().ActiveTemplate()->m_Settings.m_Priority = 4;
  macros.recording = true;
  macros.macroLines.clear();
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgTemplateSettings, WPARAM(7), 0), 0);
  ASSERT_EQ(macros.macroLines.size(), 1u);
  EXPECT_EQ(macros.macroLines[0],
            "With ActiveCanvas.Scene.SelectedTemplate(-1).KestoProperties\r\n\t.Justification 1\r\n"
            "\t.TemplateID 0\r\n\t.SizeToFit 0\r\n\t.AllCaps 0\r\n\t.AutoErase 0\r\n\t.Priority 4\r\n"
            "\t.EndUpdate\r\nEnd With\r\n");
  // Outside a field nothing is echoed.
  window->Engine().DLObject().SetActiveTemplate(0);
  macros.macroLines.clear();
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgTemplateSettings, WPARAM(7), 0), 0);
  EXPECT_TRUE(macros.macroLines.empty());
}

TEST_F(InsertObjectTest, TheElementCallGoesToTheElementOfTheNode) {
  CNode* node = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(node, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  CNode* picture = AddSquare("Picture", 0.0, 0.0);
  // This node is given no graph, so it is a valid node that belongs to no scene. The call has to
  // be refused for it just as for a null node.
  CNode* loose = new CNode(new CWindow2D(CWindow2D::kText), nullptr, true);
  const ElementCallRecord hello{0, 1, 1, u"Hello"};
  // The record differs from the good one in its second value alone, so the refusal must come from
  // the source and not from the text.
  const ElementCallRecord badSource{0, 3, 1, u"Hello"};
  auto call = [&](CNode* n, const ElementCallRecord* r) {
    return hub.Send(view->Receiver(), CMfcglView::kMsgCustomElementCall, WPARAM(n), LPARAM(r));
  };
  // The answer is an HRESULT, where zero and above mean success and the error codes in the table
  // below are negative.
  EXPECT_GE(call(node, &hello), 0);
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"Hello");
  struct Case {
    const char* what;
    CNode* node;
    const ElementCallRecord* record;
    LRESULT code;
  } cases[] = {
      {"no record", node, nullptr, LRESULT(E_INVALIDARG)},
      {"no node", nullptr, &hello, LRESULT(E_INVALIDARG)},
      {"a node of no scene", loose, &hello, LRESULT(E_INVALIDARG)},
      {"an element that takes no calls", picture, &hello, LRESULT(E_NOTIMPL)},
      {"a source the window does not know", node, &badSource, LRESULT(E_INVALIDARG)},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.node, c.record), c.code) << c.what;
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"Hello");
  // The node was not put into a graph, so nothing else releases it and the test has to do it
  // itself.
  CNode::Release(loose);
}

TEST_F(InsertObjectTest, AFontChangeStopsARunningClockBeforeRestylingIt) {
  CNode* clock = view->InsertObject(CWindow2D::kClock);
  CNode* text = view->InsertObject(CWindow2D::kText);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(text, nullptr);
  document->AddToSelection(clock, nullptr);
  document->AddToSelection(text, nullptr);
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  font.lfHeight = -30;
  EFFPAR style;
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgFontChange, WPARAM(&font), LPARAM(&style)), 1);
  // Both windows were selected and restyled, but just the clock may be stopped, since the text
  // window has nothing running.
  ASSERT_EQ(inserts.stoppedClocks.size(), 1u);
  EXPECT_EQ(inserts.stoppedClocks[0], clock->GetPrimitive());
  // A font without a style is not enough to restyle the selection, so the message answers 0
  // instead of 1.
  EXPECT_EQ(hub.Send(view->Receiver(), CMfcglView::kMsgFontChange, WPARAM(&font), 0), 0);
}

TEST_F(InsertObjectTest, ACaptureReadsOnlyTheAskedPartOfTheFrame) {
  AddSquare("Square", 0.0, 0.0);
  const int32_t origin[2] = {4, 4};
  const int32_t size[2] = {2, 2};
  // The buffer is larger than the 16 bytes asked for but much smaller than the 1024 of the full
  // frame. A capture that ignored the origin and size would run over the filled bytes that are
  // checked.
  std::vector<uint8_t> pixels(64, 0xAB);
  view->CapturePixels(16, 16, pixels.data(), const_cast<int32_t*>(origin), const_cast<int32_t*>(size), 6408, true,
                      nullptr);
  EXPECT_TRUE(std::all_of(pixels.begin() + 16, pixels.end(), [](uint8_t b) { return b == 0xAB; }))
      << "a read of 2 x 2 pixels wrote past its 16 bytes";
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

TEST_F(InsertObjectTest, FieldRenderedFlipbooksLastOneFramePerTwoImages) {
  // Two images share a frame when fields are rendered: 10 images fill 5 frames, 0 to 4. With 11
  // the odd image adds no frame, as 11 / 2 is 5. Without fields 11 images from frame 5 end at 5 +
  // 11 - 1 = 15.
  EXPECT_EQ(CMfcglView::FlipbookOutFrame(0, 10, true), 4);
  EXPECT_EQ(CMfcglView::FlipbookOutFrame(0, 11, true), 4);
  EXPECT_EQ(CMfcglView::FlipbookOutFrame(5, 11, false), 15);
  struct Case {
    int images;
    int frames;
  } cases[] = {{10, 5}, {11, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.images);
    // The number of images is part of the stem, so the files and the node name of the second case
    // cannot be mixed up with those of the first. The first case gives
    // "Flipbook--field10_001.png".
    const std::string stem = "field" + std::to_string(c.images) + "_";
    MakeSequence(stem, c.images);
    inserts.flipbookResult.fieldRender = true;
    macros.recording = true;
    macros.macroLines.clear();
    Command(CMfcglView::kCmdInsertFlipbook);
    const std::string name = "Flipbook--" + stem + "001.png";
    CNode* node = Named(name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetOutFrame() - node->GetInFrame() + 1, c.frames);
    EXPECT_FALSE(node->IsStatic());
    const auto& result = inserts.flipbookResult;
    EXPECT_EQ(macros.macroLines, std::vector<std::string>{"ActiveCanvas.Scene.AddFlipbook \"" + result.firstPath +
                                                          "\", \"" + result.lastPath + "\", \"" + name + "\"\r\n"});
  }
}

TEST_F(InsertObjectTest, NewFlipbookFilesRenameOnlyTheNodesTheyNamedAndAFailedReloadKeepsTheOldOnes) {
  MakeSequence("a", 3);
  Command(CMfcglView::kCmdInsertFlipbook);
  CNode* named = Named("Flipbook--a001.png");
  ASSERT_NE(named, nullptr);
  MakeSequence("b", 4);
  Command(CMfcglView::kCmdInsertFlipbook);
  CNode* renamed = Named("Flipbook--b001.png");
  ASSERT_NE(renamed, nullptr);
  // This name no longer matches the one derived from the flipbook's files. That is what separates
  // the two nodes in the loop below.
  renamed->SetName("Countdown");

  MakeSequence("c", 5);
  for (CNode* node : {named, renamed}) {
    document->SetCurrentNode(node, nullptr);
    Command(CMfcglView::kCmdFlipbookProperties);
    // The primitive is fetched from the node after the command, so the checks hold whether the
    // reload filled the old element or gave the node a new one.
    auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(node->GetPrimitive());
    EXPECT_EQ(flipbook->FrameCount, 5);
    EXPECT_EQ(flipbook->FirstFile, inserts.flipbookResult.firstPath);
    EXPECT_EQ(node->GetOutFrame() - node->GetInFrame() + 1, 5);
  }
  EXPECT_EQ(named->GetName(), "Flipbook--c001.png");
  EXPECT_EQ(renamed->GetName(), "Countdown") << "the operator's name stays";

  // Files that are not there: the flipbook keeps its pictures and its node, and says so.
  const size_t before = Nodes().size();
  CanvasFlipbookRegion& result = inserts.flipbookResult;
  // The range looks complete, with numbers 1 to 3 and three digits, but no such pictures were
  // written. The failure therefore shows up while loading, after the dialog was confirmed.
  result.firstPath = (assets / "Images" / "gone001.png").string();
  result.lastPath = (assets / "Images" / "gone003.png").string();
  result.prefix = (assets / "Images" / "gone").string();
  result.lastNumber = 3;
  document->SetCurrentNode(named, nullptr);
  const size_t asked = prompt.Asked().size();
  Command(CMfcglView::kCmdFlipbookProperties);
  ASSERT_EQ(Nodes().size(), before);
  EXPECT_EQ(Named("Flipbook--c001.png"), named);
  auto* kept = dynamic_cast<CFlipbookPrimitive*>(named->GetPrimitive());
  EXPECT_EQ(kept->FrameCount, 5);
  // The old file name and frame count alone would not prove much. A picture at the in frame shows
  // that the old images were not thrown away before the new ones had loaded.
  EXPECT_NE(kept->GetFrameAt(named->GetInFrame()), nullptr);
  EXPECT_EQ(kept->FirstFile, (assets / "Images" / "c001.png").string());
  const std::vector<ScriptedPrompt::Question> questions = prompt.Asked();
  ASSERT_GT(questions.size(), asked);
  EXPECT_EQ(questions.back().text, CMfcglView::kFlipbookNotLoadedText);
}

TEST_F(InsertObjectTest, AutomationFlipbooksTakeAGivenNameOrAppendItAndRefuseAFailedLoad) {
  MakeSequence("auto", 3);
  const auto& result = inserts.flipbookResult;
  struct Case {
    const char* given;
    const char* name;
  } cases[] = {{"Flipbook--Intro", "Flipbook--Intro"}, {"Intro", "Flipbook--Intro"}, {"", "Flipbook--"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // "Flipbook--" is put in front of the given name unless the name already starts with it, so
    // "Intro" and "Flipbook--Intro" end up the same. An empty name leaves the bare prefix.
    ASSERT_TRUE(view->AddFlipbook(result.firstPath, result.lastPath, c.given, nullptr));
    CNode* node = Named(c.name);
    ASSERT_NE(node, nullptr);
    auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(node->GetPrimitive());
    ASSERT_NE(flipbook, nullptr);
    EXPECT_EQ(flipbook->Loop, 0);
    EXPECT_EQ(flipbook->FrameCount, 3);
    // The first two cases produce the same name, so the node is renamed before the next case
    // searches for it. Otherwise the lookup could find the node of the case before.
    node->SetName("done");
  }
  const size_t before = Nodes().size();
  EXPECT_FALSE(view->AddFlipbook(result.firstPath, "elsewhere.png", "x", nullptr)) << "no numbered range";
  // Both paths still match, so the range is found, but the new prefix leads to pictures that do
  // not exist. This reaches the failed load, while the call above already stopped at the missing
  // range.
  inserts.flipbookResult.prefix = (assets / "Images" / "none").string();
  EXPECT_FALSE(view->AddFlipbook(result.firstPath, result.lastPath, "x", nullptr));
  // The text differs from the one the properties command asks through the prompt: a failed load
  // under automation is reported through the host's messages.
  EXPECT_EQ(host.messages.back(), CMfcglView::kFlipbookAutomationNotLoadedText);
  EXPECT_EQ(Nodes().size(), before);
}

}  // namespace
}  // namespace kesto::canvas_testing
