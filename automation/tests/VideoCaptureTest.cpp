// The video-capture object over emulated Zirn boards: the command strings in the boards' journal,
// Transfer's and SaveFrame's result codes, and TransferToCanvas bringing a board frame into the
// canvas scene as a 2D image element, reusing its node on the next call.

#include <gtest/gtest.h>
#include <Magick++.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationHost.h"
#include "automation/CanvasProxy.h"
#include "automation/KestoObject.h"
#include "automation/VideoCaptureProxy.h"
#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/ZirnInterface.h"
#include "canvas/tests/CanvasFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/zirn/ZirnEmulator.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// Time that passes only when a wait sleeps.
class StepClock : public IWaitClock {
public:
  // The waiting code reads time here and sleeps below, so a wait of several seconds ends at once
  // and its length can be measured exactly.
  uint64_t TickCount() override { return now; }
  void Sleep(uint32_t milliseconds) override { now += milliseconds; }
  uint64_t now = 1000;
};

// Two emulated boards are booted, put in a table and offered to the automation objects, which
// reach them through process-wide settings. SetUp installs these settings and TearDown has to take
// them out again.
class VideoCapture : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so this one has to check
    // for itself.
    if (HasFatalFailure()) return;
    scratch = testing::MakeScratch("kesto-capture");
    libraryFolder = scratch / "lib";
    fs::create_directories(libraryFolder);
    fs::create_symlink(fs::path(KESTO_ZIRN_LIB_DIR) / "libDpcZirnDCAL.so", libraryFolder / "libDpcZirnDCAL.so");
    for (const char* name : {"QuonSabr.out", "QuonSabr64.out", "QuonSabr64a.out", "pcZIRNFsqSabr.out"})
      std::ofstream(libraryFolder / name) << "firmware\n";
    // The library folder, the environment variables and the emulator reset all come before the
    // boards are made, so that Boot runs against this setup.
    DynamicLibrary::SetLibraryFolder(libraryFolder);
    setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,VelmarLMem.sys", 1);
    setenv("KESTO_ZIRN_BOARDS", "0x900,0x900", 1);
    zirn_emulator::Reset();
    zirn_emulator::ManualFields(true);
    for (int board = 0; board < 2; ++board) {
      boards.push_back(std::make_unique<CZirnInterface>(nullptr, board, true));
      ASSERT_TRUE(boards.back()->Boot());
    }
    // Booting may leave commands of its own in the journal. Clearing it lets the tests compare the
    // whole list.
    zirn_emulator::ClearJournal();
    // Numbers other than 0 and 1 give null. The sign is tested before the cast to size_t.
    table = std::make_unique<CZirnBoardTable>([this](int32_t board) -> CZirnInterface* {
      return board >= 0 && size_t(board) < boards.size() ? boards[size_t(board)].get() : nullptr;
    });
    SetZirnBoardTable(table.get());
    SetWaitClock(&clock);
    // The lambda reads the member at each call, so a test can switch the answer by setting
    // mainFrame.
    SetMainFrameCheck([this] { return mainFrame; });
    root = DispatchPtr::Attach(new CKestoObject());
    Variant made;
    ASSERT_EQ(InvokeByName(root.Get(), "VideoCapture", DISPATCH_METHOD, {}, &made), S_OK);
    ASSERT_NE(made.DispatchValue(), nullptr);
    // Attach takes over a reference without adding one, and the Variant still holds its own.
    // Without this AddRef both would release the same reference.
    made.DispatchValue()->AddRef();
    capture = DispatchPtr::Attach(made.DispatchValue());
  }

  // The order matters. Script objects go first, the table is uninstalled before it is destroyed,
  // and the boards outlive the table whose lookup refers to them. The library is freed only after
  // the last board.
  void TearDown() override {
    capture = DispatchPtr();
    root = DispatchPtr();
    RepointCanvasObjects(nullptr);
    SetMainFrameCheck(nullptr);
    SetWaitClock(nullptr);
    SetZirnBoardTable(nullptr);
    table.reset();
    boards.clear();
    FreeZirnLibrary();
    DynamicLibrary::SetLibraryFolder({});
    unsetenv("KESTO_ZIRN_BOARDS");
    unsetenv("KESTO_ZIRN_DRIVERS");
    zirn_emulator::Reset();
    // With an error code, remove_all does not throw, so the base TearDown below still runs when
    // the folder cannot be removed.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    CanvasFixture::TearDown();
  }

  Variant Call(const char* name, std::vector<Variant> args) {
    Variant result;
    EXPECT_EQ(InvokeByName(capture.Get(), name, DISPATCH_METHOD, std::move(args), &result), S_OK) << name;
    return result;
  }

  // A frame on board 0's output: every pixel of line y has blue y, green 20, red 200 (B, G, R, A).
  void ShowLines() {
    std::vector<uint8_t> frame(size_t(720) * 576 * 4);
    for (size_t y = 0; y < 576; ++y)
      for (size_t x = 0; x < 720; ++x) {
        uint8_t* p = &frame[(y * 720 + x) * 4];
        p[0] = uint8_t(y), p[1] = 20, p[2] = 200, p[3] = 255;
      }
    ASSERT_TRUE(boards[0]->BltFrame(frame.data(), true));
  }

  fs::path scratch, libraryFolder;
  std::vector<std::unique_ptr<CZirnInterface>> boards;
  std::unique_ptr<CZirnBoardTable> table;
  StepClock clock;
  bool mainFrame = true;
  DispatchPtr root;
  DispatchPtr capture;
};

// The expected texts are C++ literals, so every doubled backslash is a single one on the board.
// The capture members take the board as their second argument, the display members as their last.
// An empty list means that the call succeeds but sends nothing, as for Display with its flag off,
// where DisplaySample with the same arguments does send.
TEST_F(VideoCapture, CommandStringsReachTheBoard) {
  struct Case {
    const char* member;
    std::vector<Variant> args;
    int board;
    std::vector<std::string> commands;
  };
  const Variant yes = Variant::Bool(true), no = Variant::Bool(false);
  const std::vector<Case> cases = {
      {"CaptureAllSamples", {Variant(2), Variant(0), Variant(3), Variant(4)}, 0, {"\\VZ\\S\\4\\2\\4\\\\", "\\VZ\\B\\0\\\\"}},
      {"DisplayAllSamples", {yes, Variant(1)}, 1, {"\\VZ\\F\\0\\1\\\\"}},
      {"DisplayAllSamples", {no, Variant(1)}, 1, {"\\VZ\\F\\0\\\\"}},
      {"DisplaySample", {Variant(9), no, Variant(0)}, 0, {"\\VZ\\F\\9\\\\"}},
      {"Display", {Variant(9), no, Variant(0)}, 0, {}},
      {"Display", {Variant(3), yes, Variant(0)}, 0, {"\\VZ\\F\\3\\1\\\\"}},
      {"CaptureSample", {Variant(5), Variant(0), Variant(2)}, 0, {"\\VZ\\S\\1\\0\\2\\\\", "\\VZ\\B\\5\\\\"}},
      {"VideoCaptureSample", {Variant(1), Variant(1), Variant(0)}, 1, {"\\VZ\\S\\1\\0\\0\\\\", "\\VZ\\B\\1\\\\"}},
      {"VideoCaptureDisplay", {Variant(2), yes, Variant(1)}, 1, {"\\VZ\\F\\2\\1\\\\"}},
      {"Blank", {Variant(0)}, 0, {"\\PB\\\\"}},
      {"CapturePreviewVideoDisplayOn", {Variant(1)}, 1, {"\\VD\\1\\\\"}},
      {"CapturePreviewVideoDisplayOff", {Variant(1)}, 1, {"\\VD\\0\\\\"}},
      {"CaptureCleanMotionArtifacts", {Variant(0)}, 0, {"\\VN\\\\"}},
      {"Blank", {Variant(6)}, 0, {}},  // outside the table: dropped
  };
  for (const Case& c : cases) {
    // Each case starts with an empty journal, and the whole list is compared, so an extra command
    // or a changed order fails too.
    zirn_emulator::ClearJournal();
    Call(c.member, c.args);
    EXPECT_EQ(zirn_emulator::Commands(c.board), c.commands) << c.member;
  }
}

TEST_F(VideoCapture, TransferCodes) {
  // Source and target are both the missing board 2. The answer is 1, the code for the source, so
  // that check comes before those for the target (2) and for equal boards (5).
  EXPECT_EQ(Call("Transfer", {Variant(2), Variant(2), Variant("\\X\\\\")}).I4(), 1);  // board 2 is not there
  EXPECT_EQ(Call("Transfer", {Variant(0), Variant(4), Variant("\\X\\\\")}).I4(), 2);
  EXPECT_EQ(Call("Transfer", {Variant(1), Variant(1), Variant("\\X\\\\")}).I4(), 5);
  EXPECT_TRUE(zirn_emulator::Commands(1).empty());
  EXPECT_EQ(Call("Transfer", {Variant(0), Variant(1), Variant("\\ZZ\\\\")}).I4(), 0);
  // The transfer command, which carries target board 1, comes before the caller's own text, and
  // both go to the source board. The list has just these two entries, so the three refused calls
  // above sent nothing to board 0.
  EXPECT_EQ(zirn_emulator::Commands(0), (std::vector<std::string>{"\\VC\\1\\D\\N\\0\\\\", "\\ZZ\\\\"}));
  // A target that stays busy: 51 attempts 100 ms apart, then 3, nothing sent.
  zirn_emulator::ClearJournal();
  zirn_emulator::SetBusyReads(1, -1);
  // The clock moves only in Sleep, so the difference is the sum of the waits: at least 51 x 100 =
  // 5100 ms.
  const uint64_t before = clock.now;
  EXPECT_EQ(Call("Transfer", {Variant(0), Variant(1), Variant("\\ZZ\\\\")}).I4(), 3);
  EXPECT_GE(clock.now - before, 51u * 100u);
  EXPECT_TRUE(zirn_emulator::Commands(0).empty());
}

TEST_F(VideoCapture, SaveFrameCodesAndPicture) {
  ShowLines();
  const fs::path png = scratch / "frame.PNG", jpg = scratch / "frame.JPG", bmp = scratch / "frame.bmp";
  // The extension decides before any file is written: PNG is refused with 7 and leaves nothing on
  // disk. Capital letters are accepted, as the JPG below shows.
  EXPECT_EQ(Call("SaveFrame", {Variant(0), Variant(png.string())}).I4(), 7);
  EXPECT_FALSE(fs::exists(png));
  EXPECT_EQ(Call("SaveFrame", {Variant(0), Variant(jpg.string())}).I4(), 0);
  EXPECT_TRUE(fs::exists(jpg));
  EXPECT_EQ(Call("SaveFrame", {Variant(3), Variant(bmp.string())}).I4(), 9);  // no such board to read
  // ASSERT is needed here, because reading a missing file back would throw.
  ASSERT_EQ(Call("SaveFrame", {Variant(0), Variant(bmp.string())}).I4(), 0);
  Magick::Image read(bmp.string());
  // The saved picture is smaller than the 720 x 576 frame: 10 columns and 5 rows fewer.
  EXPECT_EQ(read.columns(), 710u);
  EXPECT_EQ(read.rows(), 571u);
  // The picture starts at line 7: its first row has blue 7.
  Magick::ColorRGB first = read.pixelColor(0, 0);
  // ColorRGB gives components from 0 to 1, hence the factor 255. Blue 7 beside red 200 would also
  // show up swapped channels.
  EXPECT_NEAR(first.blue() * 255, 7, 0.5);
  EXPECT_NEAR(first.red() * 255, 200, 0.5);
  // An object made with a null pointer still answers the call and reports 6 as its result, though
  // the file name is a good one.
  DispatchPtr without = DispatchPtr::Attach(new CVideoCaptureProxy(nullptr));
  Variant code;
  ASSERT_EQ(InvokeByName(without.Get(), "SaveFrame", DISPATCH_METHOD, {Variant(0), Variant(bmp.string())}, &code), S_OK);
  EXPECT_EQ(code.I4(), 6);
}

TEST_F(VideoCapture, TransferToCanvasReusesItsNode) {
  // The main frame is asked about before the canvas: with neither there the code is 10, and with
  // only the canvas missing it is 11.
  mainFrame = false;
  EXPECT_EQ(Call("TransferToCanvas", {Variant(0)}).I4(), 10);
  mainFrame = true;
  EXPECT_EQ(Call("TransferToCanvas", {Variant(0)}).I4(), 11);  // no canvas yet
  CreateCanvas();
  RepointCanvasObjects(view.get());
  auto* graph = new CSceneGraph(false, document.get());
  const SceneRaster raster{64, 48, 1, 1, 0, 0, 30.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  graph->SetRecord(record);
  graph->SetChannel(memory->GetNodeChannel());
  record->SetFrameBuffer(memory->GetNodeChannel());
  memory->PutSceneOnCanvas(record, "", false);
  // The transfer works on the canvas scene, so the lookups below mean something only if that scene
  // is this graph.
  ASSERT_EQ(document->GetSceneGraph(), graph);
  ShowLines();
  ASSERT_EQ(Call("TransferToCanvas", {Variant(0)}).I4(), 0);
  CNode* node = graph->FindNodeByName("Video Capture");
  ASSERT_NE(node, nullptr);
  auto* element = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  ASSERT_NE(element, nullptr);
  // The element has the same cropped size as the picture from SaveFrame.
  EXPECT_EQ(element->imageWidth, 710);
  EXPECT_EQ(element->imageHeight, 571);
  // The second transfer must refresh what is there: the same node and the same element, by
  // pointer.
  ASSERT_EQ(Call("TransferToCanvas", {Variant(0)}).I4(), 0);
  EXPECT_EQ(graph->FindNodeByName("Video Capture"), node);
  EXPECT_EQ(node->GetPrimitive(), element);
  int named = 0;
  // A lookup by name gives one node and would hide a second of that name, so the whole graph is
  // walked and counted.
  for (CNode* each = graph->GetNextNode(nullptr); each != nullptr; each = graph->GetNextNode(each))
    if (each->GetName() == "Video Capture") ++named;
  EXPECT_EQ(named, 1);
}

TEST_F(VideoCapture, BoardCommandsGoThroughTheBoardTableForReadyBoards) {
  const auto execute = [this](const char* command, int32_t board) {
    Variant result;
    EXPECT_EQ(InvokeByName(root.Get(), "ExecuteSabrCommand", DISPATCH_METHOD, {Variant(command), Variant(board)}, &result),
              S_OK);
    return result;
  };
  // The command goes to the board named by number, and the other board's journal stays empty.
  EXPECT_EQ(execute("\\PB\\\\", 1), Variant::Bool(true));
  EXPECT_EQ(zirn_emulator::Commands(1), std::vector<std::string>{"\\PB\\\\"});
  EXPECT_TRUE(zirn_emulator::Commands(0).empty());
  // No board 4 in the table and no channel of its number.
  EXPECT_EQ(execute("\\PB\\\\", 4), Variant::Bool(false));
}

// Without a table the member still succeeds, but its value is a null object, which a script has to
// test for.
TEST_F(VideoCapture, NoBoardTableGivesNothing) {
  SetZirnBoardTable(nullptr);
  Variant made;
  ASSERT_EQ(InvokeByName(root.Get(), "VideoCapture", DISPATCH_METHOD, {}, &made), S_OK);
  EXPECT_EQ(made.DispatchValue(), nullptr);
}

}  // namespace
}  // namespace kesto::canvas_testing
