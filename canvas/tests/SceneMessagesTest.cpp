// The canvas's scene-level tools and messages: the edit-on-output query and switch (1161), a browser
// file record imported as a picture or the background (1211), the cue positions (1242), the Tools-menu
// background colour primed from its target and applied with its opacity, the graphic-file background
// from the outside dialog, the preload time, the squeezeback panel and the transport commands.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "canvas/CanvasInsertHost.h"
#include "canvas/CanvasSceneHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/textures/TextureManager.h"
#include "scene/tests/SceneGraphFakes.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// The main frame's colour dialog and other dialogs, as values the test sets and reads.
class FakeSceneHost : public ICanvasSceneHost {
public:
  bool HasColourDialog() const override { return colourDialog; }
  void SetColourDialogBackgroundMode(bool on) override { backgroundMode = on; }
  void PrimeColourDialog(COLORREF colour, int32_t opacity, const CBackground* ramp) override {
    primed = Prime{colour, opacity, ramp != nullptr};
  }
  void ShowColourDialog() override { ++shown; }
  bool GetColourDialogChoice(CanvasColourChoice* out) const override {
    *out = choice;
    return colourDialog;
  }
  bool IsBasicLayout() const override { return basicLayout; }
  bool RunOutsideFileDialog(std::string* path, std::string* name) override {
    *path = outsidePath;
    *name = "Graphic 1";
    return !outsidePath.empty();
  }
  bool RunPreloadTimeDialog(CMessagePreloadTime& values) override {
    offered = values;
    if (!entered) return false;
    return values.Accept(*entered);
  }
  bool HasSqueezeBackObject() const override { return squeezeBack; }
  void RunSqueezeBackDialog() override { ++squeezeBackRuns; }

  struct Prime {
    COLORREF colour;
    int32_t opacity;
    bool ramp;
  };
  bool colourDialog = true;
  std::optional<bool> backgroundMode;
  std::optional<Prime> primed;
  int shown = 0;
  CanvasColourChoice choice;
  bool basicLayout = false;
  std::string outsidePath;
  std::optional<CMessagePreloadTime> offered;
  std::optional<int32_t> entered;
  bool squeezeBack = false;
  int squeezeBackRuns = 0;
};

class FileDialogHost : public ICanvasInsertHost {
public:
  bool IsFileDialogOpen() const override { return open; }
  bool RunGraphicFileDialog(CanvasFileType, const std::string&, const std::string&, CanvasFileChoice* choice) override {
    startName = choice->startName;
    ++runs;
    choice->path = path;
    choice->option = option;
    return !path.empty();
  }
  bool open = false;
  std::string path;
  int32_t option = 0;
  std::string startName;
  int runs = 0;
};

class SceneMessagesTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    SetTextureManager(&pool);
    canvas::SetSceneHost(&scene);
    canvas::SetInsertHost(&files);
    Magick::InitializeMagick(nullptr);
    folder = fs::temp_directory_path() / ("kesto-scene-messages-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    canvas::SetInsertHost(nullptr);
    canvas::SetSceneHost(nullptr);
    CanvasEditFixture::TearDown();
    SetTextureManager(nullptr);
  }
  std::string Picture(const std::string& name) {
    std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    Magick::Image image(16, 16, "RGBA", Magick::CharPixel, pixels.data());
    const std::string path = (folder / name).string();
    image.write(path);
    return path;
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {}) {
    return hub.Send(view->Receiver(), message, wParam, lParam, std::move(block));
  }
  bool Undo() {
    EXPECT_TRUE(view->MakeCurrent());
    const bool undone = document->GetUndoList()->Undo();
    view->ReleaseCurrent(false);
    return undone;
  }
  CBackground* SceneColour() { return dynamic_cast<CBackground*>(graph->GetBackground()); }

  CTextureManager pool;
  FakeSceneHost scene;
  FileDialogHost files;
  fs::path folder;
};

TEST_F(SceneMessagesTest, EditOnOutputIsReadIntoAByteAndSetFromABoolean) {
  struct Case {
    WPARAM which;
    bool before;
    bool given;
    bool after;
    uint8_t read;  // what the byte holds after the call (it starts at 7)
  };
  const Case cases[] = {
      {1, true, false, true, 1},   // a query leaves the flag as it is
      {1, false, true, false, 0},
      {2, false, true, true, 7},
      {2, true, false, false, 7},
      {3, true, false, true, 7},   // other wparams change nothing
  };
  for (const Case& c : cases) {
    view->SetEditingOnOutput(c.before);
    uint8_t byte = 7;
    bool given = c.given;
    const LPARAM value = c.which == 1 ? LPARAM(&byte) : LPARAM(&given);
    EXPECT_EQ(Send(CMfcglView::kMsgEditOnOutput, c.which, value), 0);
    EXPECT_EQ(view->IsEditingOnOutput(), c.after) << c.which << c.before;
    EXPECT_EQ(byte, c.read) << c.which << c.before;
  }
  // No pointer: nothing to read or take.
  view->SetEditingOnOutput(true);
  EXPECT_EQ(Send(CMfcglView::kMsgEditOnOutput, 2, 0), 0);
  EXPECT_TRUE(view->IsEditingOnOutput());
}

TEST_F(SceneMessagesTest, AFileRecordBecomesAPictureOrTheSceneBackground) {
  Picture("logo.png");
  using Record = CMfcglView::FileRecord;
  EXPECT_EQ(Send(CMfcglView::kMsgImportFileRecord, 1, 0, ParamBlock::Make<Record>(Record{folder.string(), "logo.png"})), 1);
  CNode* logo = graph->FindNodeByName("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_NE(dynamic_cast<C2DObjectPrimitive*>(logo->GetPrimitive()), nullptr);
  EXPECT_EQ(document->GetActive2DObject(), nullptr);

  EXPECT_EQ(Send(CMfcglView::kMsgImportFileRecord, 0, 0,
                 ParamBlock::Make<Record>(Record{folder.string() + "/", "logo.png"})), 1);
  ASSERT_NE(document->GetActive2DObject(), nullptr);
  EXPECT_EQ(document->GetActive2DObject()->imagePath, (folder / "logo.png").string());

  // Without a record nothing is imported.
  const size_t nodes = graph->GetNodeCount();
  EXPECT_EQ(Send(CMfcglView::kMsgImportFileRecord, 1, 0), 0);
  EXPECT_EQ(graph->GetNodeCount(), nodes);
}

TEST_F(SceneMessagesTest, CuePositionsMoveTheChannelTheDocumentAndTheTimeDisplay) {
  kesto::testing::SceneServicesGuard services;  // the scene's events object
  CNode* square = AddSquare("Square", 0.0, 0.0);
  square->SetOutFrame(100, false, false);
  graph->ActivateTransition("Default", false);
  bool create = true;
  CNode* events = graph->GetEventsNode(&create, "Default");
  ASSERT_NE(events, nullptr);
  for (int32_t frame : {20, 50}) events->SetKey(PauseType, frame, 4.0, ModeDefault, true);
  const int32_t end = graph->GetCueFrame(5);  // no fourth cue point: the scene's end

  struct Case {
    WPARAM which;
    int32_t code;
    LRESULT result;
    int32_t frame;  // where the channel and the document are afterwards (they start at 30)
  };
  const Case cases[] = {
      {2, 3, 0, 50},     // code 3 is cue point 2
      {2, 2, 0, 20},
      {2, 5, 0, end},
      {2, -1, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0},
      {2, -4, 0, 50},    // the next cue point after the frame on show
      {2, -3, 0, 20},    // the previous one
      {2, -6, 0, 50},    // the last one before the end
      {2, -5, -1, 30}, {2, -2, -1, 30}, {2, -7, -1, 30},
      {1, 3, -1, 30},    // a wrong wparam
  };
  for (const Case& c : cases) {
    memory->SetCurrentFrame(30, false);
    document->SetCurrentFrame(30);
    host.timeDisplays.clear();
    EXPECT_EQ(Send(CMfcglView::kMsgCuePosition, c.which, LPARAM(c.code)), c.result) << c.code;
    EXPECT_EQ(memory->GetCurrentFrame(), c.frame) << c.code;
    EXPECT_EQ(document->GetCurrentFrame(), c.frame) << c.code;
    EXPECT_EQ(host.timeDisplays.size(), c.result == 0 ? 1u : 0u) << c.code;
  }
}

TEST_F(SceneMessagesTest, TheColourDialogIsPrimedFromTheBackgroundTarget) {
  struct Case {
    const char* what;
    bool defaultBackground;
    CBackground* sceneBackground;  // handed to the document
    COLORREF colour;
    int32_t opacity;
    bool ramp;
  };
  const Case cases[] = {
      {"empty scene", false, nullptr, 0x000000, 255, false},
      {"empty scene, default background", true, nullptr, 0xC0C0C0, 255, false},
      {"solid scene background", false, new CBackground(0, 0x102030, 0.5f), 0x102030, 127, false},
      {"ramp scene background", false, new CBackground(1, 0x0000FF, 1.0f), 0x0000FF, 255, true},
  };
  for (const Case& c : cases) {
    document->SetBackground(c.sceneBackground, true);
    view->SetDefaultBackground(c.defaultBackground);
    scene.primed.reset();
    scene.backgroundMode.reset();
    ASSERT_TRUE(Run(CMfcglView::kCmdSolidBackground)) << c.what;
    ASSERT_TRUE(scene.primed) << c.what;
    EXPECT_EQ(scene.primed->colour, c.colour) << c.what;
    EXPECT_EQ(scene.primed->opacity, c.opacity) << c.what;
    EXPECT_EQ(scene.primed->ramp, c.ramp) << c.what;
    EXPECT_EQ(scene.backgroundMode, std::optional<bool>(true)) << c.what;
  }
  EXPECT_EQ(scene.shown, 4);

  // A selected text window primes from its own background, not the scene's.
  CWindow2D* window = AddTextWindow("Lower third");
  ASSERT_TRUE(window->Engine().SetBKG(new CBackground(0, 0x00FF00, 1.0f), CVelmar2dCGWnd::bkgColour));
  window->m_OwnedBackgrounds.emplace_back(static_cast<CPrimitive*>(window->Engine().m_pBkgObject));
  Select(window->GetNode());
  Run(CMfcglView::kCmdSolidBackground);
  ASSERT_TRUE(scene.primed);
  EXPECT_EQ(scene.primed->colour, 0x00FF00u);
  EXPECT_EQ(scene.primed->opacity, 255);

  // Without the main frame's dialog nothing is shown.
  scene.colourDialog = false;
  EXPECT_FALSE(view->ShowBackgroundDialog(0));
  EXPECT_EQ(scene.shown, 5);
}

TEST_F(SceneMessagesTest, TheDialogsChoiceBecomesTheBackgroundWithItsOpacity) {
  struct Case {
    int32_t transparency;
    float alpha;
  };
  for (const Case& c : {Case{50, 128.0f / 255.0f}, Case{0, 1.0f}, Case{100, 0.0f}, Case{1, 253.0f / 255.0f}}) {
    scene.choice = CanvasColourChoice{};
    scene.choice.colour = 0x336699;
    scene.choice.transparency = c.transparency;
    view->ApplyBackgroundDialog();
    ASSERT_NE(SceneColour(), nullptr);
    EXPECT_EQ(SceneColour()->mode, 0);
    EXPECT_EQ(SceneColour()->colour, 0x336699u);
    EXPECT_FLOAT_EQ(SceneColour()->alpha, c.alpha) << c.transparency;
  }
  scene.choice.solid = false;
  view->ApplyBackgroundDialog();
  ASSERT_NE(SceneColour(), nullptr);
  EXPECT_EQ(SceneColour()->mode, 1);
  EXPECT_FLOAT_EQ(SceneColour()->alpha, 1.0f);
  EXPECT_EQ(document->GetBackgroundKind(), CVelmar2dCGWnd::bkgRamp);

  // On a selected text window it is the window's, one undo step that gives the old one back.
  CWindow2D* window = AddTextWindow("Lower third");
  Select(window->GetNode());
  scene.choice.solid = true;
  scene.choice.transparency = 50;
  view->ApplyBackgroundDialog();
  auto* placed = dynamic_cast<CBackground*>(window->GetBackgroundObject());
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(window->Engine().m_nBkgMode, CVelmar2dCGWnd::bkgColour);
  EXPECT_FLOAT_EQ(placed->alpha, 128.0f / 255.0f);
  EXPECT_EQ(SceneColour()->mode, 1) << "the scene keeps its ramp";
  ASSERT_TRUE(Undo());
  EXPECT_EQ(window->GetBackgroundObject(), nullptr);
  EXPECT_EQ(window->Engine().m_nBkgMode, CVelmar2dCGWnd::bkgNone);

  // No dialog: nothing changes.
  scene.colourDialog = false;
  view->ApplyBackgroundDialog();
  EXPECT_EQ(window->GetBackgroundObject(), nullptr);
}

TEST_F(SceneMessagesTest, GraphicFileBackgrounds) {
  // The basic layout's outside dialog hands over a copy, deleted once imported.
  scene.basicLayout = true;
  scene.outsidePath = Picture("copy.png");
  Run(CMfcglView::kCmdGraphicBackground);
  ASSERT_NE(document->GetActive2DObject(), nullptr);
  EXPECT_FALSE(fs::exists(scene.outsidePath));
  EXPECT_EQ(files.runs, 0);
  scene.basicLayout = false;

  // The file dialog starts at the current background picture; an open dialog blocks a second one.
  const std::string current = document->GetActive2DObject()->imagePath;
  files.open = true;
  Run(CMfcglView::kCmdGraphicBackground);
  EXPECT_EQ(files.runs, 0);
  files.open = false;
  files.path = Picture("chosen.png");
  files.option = 1;
  Run(CMfcglView::kCmdGraphicBackground);
  EXPECT_EQ(files.runs, 1);
  EXPECT_EQ(files.startName, current);
  ASSERT_NE(document->GetActive2DObject(), nullptr);
  EXPECT_EQ(document->GetActive2DObject()->imagePath, files.path);

  // Cancel leaves the background.
  files.path.clear();
  Run(CMfcglView::kCmdGraphicBackground);
  EXPECT_EQ(document->GetActive2DObject()->imagePath, (folder / "chosen.png").string());
}

TEST_F(SceneMessagesTest, PreloadTimeSqueezeBackAndTransport) {
  // A scene with its global light keeps scene properties such as the preload time.
  kesto::testing::SceneServicesGuard services;
  graph = ShowScene(new CSceneGraph(true, nullptr), "preload");
  ASSERT_EQ(view->GetActiveSceneGraph(), graph);
  // The preload dialog opens at the channel's rate with the scene's frame; OK stores the entry.
  scene.entered = 45;
  Run(CMfcglView::kCmdMessagePreloadTime);
  ASSERT_TRUE(scene.offered);
  EXPECT_DOUBLE_EQ(scene.offered->frameRate, memory->GetFrameRate());
  EXPECT_EQ(scene.offered->frame, 2) << "an unset preload answers the least";
  EXPECT_EQ(graph->GetPreloadFrame(), 45);
  // An entry below one frame is no preload time: the scene keeps its own.
  scene.entered = 0;
  Run(CMfcglView::kCmdMessagePreloadTime);
  EXPECT_EQ(graph->GetPreloadFrame(), 45);

  // The squeezeback panel opens only with the main frame's squeezeback object.
  Run(CMfcglView::kCmdSqueezeBackPanel);
  EXPECT_EQ(scene.squeezeBackRuns, 0);
  scene.squeezeBack = true;
  Run(CMfcglView::kCmdSqueezeBackPanel);
  EXPECT_EQ(scene.squeezeBackRuns, 1);
  const bool live = document->GetChannelManager()->NextChannelNumberForBoard(-1) >= 0;
  EXPECT_EQ(State(CMfcglView::kCmdSqueezeBackPanel).first, live);

  // The transport commands are the frame's; Go to beginning is recorded too.
  macros.recording = true;
  ASSERT_NE(macros.selection, nullptr);
  macros.selection->lines.clear();
  for (UINT id : {CChildFrame::kCmdNextFrame, CChildFrame::kCmdPreviousFrame, CChildFrame::kCmdFastForward,
                  CChildFrame::kCmdFastReverse, CChildFrame::kCmdGoToBeginning})
    EXPECT_TRUE(Run(id)) << id;
  // The frame records its own transport commands; the canvas adds the line of Go to beginning.
  const std::string start = "ActiveCanvas.Selection.Execute(\"Goto Start of Animation\")\r\n";
  EXPECT_EQ(std::count(macros.selection->lines.begin(), macros.selection->lines.end(), start), 1);
}

TEST_F(SceneMessagesTest, ADrawAfterACameraChangeResetsTheMouseScenePointOnce) {
  view->SetMouseScenePoint(0.5, 0.25, -7.0);
  view->OnUpdate(nullptr, kHintBatchBegin, nullptr);  // a scene replaced leaves the camera flag set
  ASSERT_TRUE(view->IsCameraSelected());
  hints.hints.clear();
  // Two frames drawn before the user-interface thread runs ask once.
  view->AfterDraw();
  view->AfterDraw();
  EXPECT_EQ(hub.Pending(), 1u);
  hub.PumpMessages();
  EXPECT_FALSE(view->IsCameraSelected());
  EXPECT_DOUBLE_EQ(view->GetMouseSceneZ(), -2.0);
  EXPECT_TRUE(hints.Has(kHintCamera));
  // Without a camera change the next draw's request changes nothing.
  hints.hints.clear();
  view->SetMouseScenePoint(0.5, 0.25, -7.0);
  view->AfterDraw();
  hub.PumpMessages();
  EXPECT_DOUBLE_EQ(view->GetMouseSceneZ(), -7.0);
  EXPECT_FALSE(hints.Has(kHintCamera));
}

// A board animation that is only held.
class HeldBoardAnimation : public IBoardFieldAnimation {
public:
  bool Create(int, int, void*) override { return true; }
  bool AddField(int, const BoardFieldPair*, CGL*, bool) override { return true; }
  bool Start(CGL*) override { return true; }
  bool WaitUntilDone(unsigned) override { return true; }
  void ClearChain(int) override {}
};

TEST_F(SceneMessagesTest, ABoardResetLeavesNoChannelHoldingABoardAnimation) {
  memory->SetBoardAnimation(std::make_unique<HeldBoardAnimation>());
  ASSERT_NE(memory->GetBoardAnimation(), nullptr);
  view->ReleaseClockTimerDialog();
  EXPECT_EQ(memory->GetBoardAnimation(), nullptr);
  view->ReleaseClockTimerDialog();  // nothing left: nothing happens
  EXPECT_EQ(memory->GetBoardAnimation(), nullptr);
}

}  // namespace
}  // namespace kesto::canvas_testing
