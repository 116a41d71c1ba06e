// The road of one stored message to an output channel, through the program as it starts: the Qt shell
// with its main window, the scene document and its canvas (off-screen, headless GL), the main frame's
// message hub and the memory output channel. A message with a text window and a 2D image is saved
// through the document under a number, read back by that number (message 1125), put on air (1608,
// canvas command 1543) and seen in the output channel's frames.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/QtShell.h"
#include "app/ui/SceneLinks.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "control/DialogSabrGpioMgr.h"
#include "outside/genericgpio/GenericGpio.h"
#include "platform/DynamicLibrary.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/DispatchControl.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMemory.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int32_t kMessageNumber = 4321;
constexpr int32_t kMissingNumber = 77;
constexpr int kFrameWaitMs = 30000;

// A picture of one colour, written as the PNG file an operator would import.
std::filesystem::path WritePicture(const std::filesystem::path& file, int width, int height, uint32_t rgba) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &rgba, 4);
  EXPECT_TRUE(WriteRgbaPng(file, pixels.data(), width, height));
  return file;
}

struct PixelCounts {
  int text = 0;        // white ink of the text, right of the middle
  int image = 0;       // the picture's green, left of the middle
  int misplaced = 0;   // either one on the wrong side
};

PixelCounts CountPixels(const OutputFrame& frame) {
  PixelCounts counts;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
      const bool right = x >= frame.width / 2;
      if (r > 200 && g > 200 && b > 200) ++(right ? counts.text : counts.misplaced);
      if (g > 200 && r < 60 && b < 60) ++(right ? counts.misplaced : counts.image);
    }
  return counts;
}

// Where the white ink of a frame lies: its bounding box and how much of it is in each row.
struct Ink {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  std::vector<int> rows;  // ink pixels per row, from the top
  bool Any() const { return right >= 0; }
  // Ink pixels in the rows [from, to) of the bounding box, as fractions of its height.
  int Between(double from, double to) const {
    int sum = 0;
    const int height = bottom - top + 1;
    for (int y = top + int(from * height); y < top + int(to * height) && y <= bottom; ++y) sum += rows[size_t(y)];
    return sum;
  }
};

Ink FindInk(const OutputFrame& frame, int fromY = 0, int toY = INT32_MAX) {
  Ink ink;
  ink.rows.assign(size_t(std::max(frame.height, 0)), 0);
  for (int32_t y = std::max(fromY, 0); y < std::min(toY, frame.height); ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      if ((pixel & 0xFF) < 200 || ((pixel >> 8) & 0xFF) < 200 || ((pixel >> 16) & 0xFF) < 200) continue;
      ++ink.rows[size_t(y)];
      ink.left = std::min(ink.left, int(x));
      ink.right = std::max(ink.right, int(x));
      ink.top = std::min(ink.top, int(y));
      ink.bottom = std::max(ink.bottom, int(y));
    }
  return ink;
}

class EndToEndTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-road");
  }

  // The canvas scene of the current channel gets a text window of the kind with white text in a large
  // bold face, at depth 0; its node.
  CNode* AddTextWindow(int kind, const std::u16string& text, int width, int height, int32_t frames = 0) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr) return nullptr;
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -72;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    CNode* node = nullptr;
    if (window->CreateEngineWindow(nullptr, width, height)) {
      window->Engine().DLObject().SetWideText(text.c_str());
      window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
      node = new CNode(window, graph, true);
      node->SetName("Text");
      graph->AddNode(node, nullptr, -1, false);
      window->ResetTransformKeys();
      node->SetKey(ZPosition, node->GetInFrame(), 0.0, ModeDefault, true);
      if (frames > 0) {
        node->SetOutFrame(node->GetInFrame() + frames - 1, false, true);
        window->InitAnimationKeys();
      }
    } else {
      delete window;
    }
    canvas->ReleaseCurrent(wasCurrent);
    return node;
  }

  // Puts the canvas scene on air and answers the first output frame at or past the frame number.
  OutputFrame FrameOnAir(int32_t number) {
    MemoryOutput& output = *m_session->Output();
    OutputFrame frame = output.LatestFrame();
    while (frame.number < number) {
      if (!output.WaitForFrames(output.FrameCount(), kFrameWaitMs)) break;
      frame = output.LatestFrame();
    }
    return frame;
  }

  // The canvas scene of the current channel gets a text window with text and a green picture.
  void BuildMessage() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    CMfcglView* canvas = m_session->Canvas();
    // Textures and glyphs are made with the canvas's context current.
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    ASSERT_TRUE(canvas->MakeCurrent());

    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 400, 80));
    window->Engine().DLObject().SetWideText(u"KESTO");
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* textNode = new CNode(window, graph, true);
    textNode->SetName("Text");
    graph->AddNode(textNode, nullptr, -1, false);
    // Both elements stand at the depth a new element gets, seen through the channel's default
    // perspective: the text from the middle, the picture left of it.
    window->ResetTransformKeys();

    const std::filesystem::path picture = WritePicture(m_folder.Path() / "green.png", 64, 64, 0xFF00FF00u);
    auto* image = new C2DObjectPrimitive();
    ASSERT_TRUE(image->OpenImage(picture.string(), true));
    auto* imageNode = new CNode(image, graph, true);
    imageNode->SetName("Picture");
    graph->AddNode(imageNode, nullptr, -1, false);
    image->ResetTransformKeys();
    imageNode->SetKey(XPosition, imageNode->GetInFrame(), -0.5, ModeDefault, true);

    canvas->ReleaseCurrent(wasCurrent);
    // The new scene's camera, global light and light 1, then the text and the picture.
    ASSERT_EQ(graph->GetNodeCount(), 5u);
  }
};

TEST_F(EndToEndTest, AStoredMessageReadByNumberGoesToAirOnTheOutputChannel) {
  // The program's first document shows channel 1, the memory output.
  ASSERT_NE(Channel(), nullptr);
  EXPECT_EQ(Channel()->GetNumber(), 1);
  EXPECT_EQ(Channel(), m_session->Output()->Channel());
  EXPECT_EQ(m_session->Canvas()->GetFrameBuffer(), Channel());

  BuildMessage();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessageNumber)));
  ASSERT_TRUE(std::filesystem::exists(MessagePath(kMessageNumber)));
  // The picture travels inside the message: the file it came from is gone by the read.
  std::filesystem::remove(m_folder.Path() / "green.png");
  // The canvas is emptied, so only the read can bring the scene back.
  Channel()->PrepareNewScene(20);
  ASSERT_NE(Channel()->GetSceneGraph(), nullptr);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);

  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1);
  ASSERT_NE(Channel()->GetSceneGraph(), nullptr);
  EXPECT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 5u);
  // "AUTOINCREMENTONSAVE" is on by default: the current number moves past the one read.
  EXPECT_EQ(Document().GetMessageNumber(), kMessageNumber + 1);
  EXPECT_TRUE(m_events.empty() || m_events.front().first != 5);

  // The text window takes its frame values from the channel's still preparation, which the channel's
  // own scene rendering does not run yet; the canvas side runs it once here.
  const int64_t before = m_session->Output()->FrameCount();
  EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the transfer";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  EXPECT_EQ(frame.width, 720);
  EXPECT_EQ(frame.height, 486);
  const PixelCounts counts = CountPixels(frame);
  EXPECT_GT(counts.text, 100) << "the text's white ink is not on the output";
  EXPECT_GT(counts.image, 1000) << "the picture's green is not on the output";
  EXPECT_EQ(counts.misplaced, 0);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

TEST_F(EndToEndTest, GpiInputsOfTheEmulatedControlReadMessagesAndOutputsDriveItsLines) {
  // Board discovery of the first document made the main frame's GPI manager; the channels reach it.
  auto* gpi = dynamic_cast<CDialogSabrGpioMgr*>(m_frame->GetGpiManager());
  ASSERT_NE(gpi, nullptr) << "board discovery made no GPI manager";
  EXPECT_EQ(Channel()->GetNodeChannel()->GetGpiManager(), gpi);
  ASSERT_EQ(gpi->GetDeviceCount(), 1);  // no boards: the emulated control's one bank
  ASSERT_EQ(gpi->GetDevice(0)->GetKind(), kGpiKindGeneric);

  DynamicLibrary emulator;
  ASSERT_TRUE(emulator.Load("genericgpio.dll")) << emulator.Error();
  auto raise = emulator.Entry<decltype(&GenericGpioRaiseInput)>("GenericGpioRaiseInput");
  auto entry = emulator.Entry<decltype(&GenericGpioJournalEntry)>("GenericGpioJournalEntry");
  auto clear = emulator.Entry<decltype(&GenericGpioClearJournal)>("GenericGpioClearJournal");
  ASSERT_TRUE(raise && entry && clear);

  BuildMessage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessageNumber)));
  Channel()->PrepareNewScene(20);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);

  // GPI 1 reads the stored message as a global file when its input fires.
  CGpiPin* pin = gpi->FindGPI(1);
  ASSERT_NE(pin, nullptr);
  pin->fileName = std::to_string(kMessageNumber);
  ASSERT_TRUE(gpi->AssignGPI(kGpiGlobalFile, 1, nullptr, true));
  gpi->SetGPIEnabled(true);
  ASSERT_EQ(raise(0, 0, 1), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Channel()->GetSceneGraph()->GetNodeCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 5u);

  // GPI 17, the first line of the bank's output group, drives the emulated line.
  clear();
  EXPECT_EQ(gpi->FireGPIOutput(17, kGpiSet), 2);
  GenericGpioRecord record{};
  bool written = false;
  while (!written && std::chrono::steady_clock::now() < deadline) {
    for (int32_t i = 0; !written && entry(i, &record); ++i) written = record.kind == kGpioLevel;
  }
  ASSERT_TRUE(written);
  EXPECT_EQ(record.pin, 16);
  EXPECT_EQ(record.level, 0);  // set drives the opposite of Default High
}

TEST_F(EndToEndTest, TextStandsUprightOnTheOutput) {
  // Two rows, "T" above "L": upright, the T's bar is the widest part of the upper row, the L's foot the
  // widest part of the lower one, and the T is above the L.
  ASSERT_NE(AddTextWindow(CWindow2D::kText, u"T\rL", 200, 200), nullptr);
  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the transfer";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  const Ink all = FindInk(frame);
  ASSERT_TRUE(all.Any()) << "no text on the output";
  // The gap between the rows splits them.
  int gap = -1;
  for (int y = all.top + (all.bottom - all.top) / 4; y < all.bottom - (all.bottom - all.top) / 4; ++y)
    if (all.rows[size_t(y)] == 0) gap = y;
  ASSERT_GT(gap, 0) << "the two rows are not apart";
  const Ink upper = FindInk(frame, 0, gap);
  const Ink lower = FindInk(frame, gap, frame.height);
  ASSERT_TRUE(upper.Any() && lower.Any());
  // The T: its bar (top fifth) holds more ink than the foot of its stem (bottom fifth).
  EXPECT_GT(upper.Between(0.0, 0.2), 2 * upper.Between(0.8, 1.0)) << "the T stands on its head";
  // The L: its foot holds more ink than the top of its stem.
  EXPECT_GT(lower.Between(0.8, 1.0), 2 * lower.Between(0.0, 0.2)) << "the L stands on its head";
  // Neither row is mirrored: the L's stem is on its left.
  int stemLeft = 0, stemRight = 0;
  for (int y = lower.top; y < lower.top + (lower.bottom - lower.top) / 2; ++y)
    for (int x = lower.left; x <= lower.right; ++x) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      if ((pixel & 0xFF) < 200) continue;
      ++(x < (lower.left + lower.right) / 2 ? stemLeft : stemRight);
    }
  EXPECT_GT(stemLeft, 2 * stemRight) << "the L is mirrored";
}

TEST_F(EndToEndTest, ACrawlMovesOnAir) {
  ASSERT_NE(AddTextWindow(CWindow2D::kCrawl, u"KESTO CRAWL", 400, 100, 150), nullptr);
  // The automation's play of the current channel ("FB1 Play"), as a playlist line sends it.
  auto request = std::make_unique<PlayRequest>();
  request->channel = 1;
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  const OutputFrame early = FrameOnAir(10);
  const OutputFrame late = FrameOnAir(110);
  ASSERT_GE(early.number, 10) << "the crawl did not reach frame 10";
  ASSERT_GE(late.number, 110) << "the crawl stopped before frame 110";
  const Ink first = FindInk(early), second = FindInk(late);
  ASSERT_TRUE(first.Any() || second.Any()) << "no crawl text on the output";
  // The text has travelled along its window: the columns that hold ink are not the same ones.
  int moved = 0;
  for (int32_t x = 0; x < early.width; ++x) {
    bool a = false, b = false;
    for (int32_t y = 0; y < early.height && !(a && b); ++y) {
      a = a || (early.PixelFromTop(x, y) & 0xFF) >= 200;
      b = b || (late.PixelFromTop(x, y) & 0xFF) >= 200;
    }
    if (a != b) ++moved;
  }
  EXPECT_GT(moved, 20) << "frames " << early.number << " and " << late.number << " show the crawl in one place";
}

TEST_F(EndToEndTest, AMissingNumberIsReportedAndLeavesTheNumberAlone) {
  Document().SetMessageNumberValue(12);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMissingNumber), 0), 0);
  const std::string text = "Message " + MessagePath(kMissingNumber) + " does not exist";
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), text);
  ASSERT_FALSE(m_events.empty());
  EXPECT_EQ(m_events.back(), std::make_pair(5, int32_t(1)));
  EXPECT_EQ(Document().GetMessageNumber(), 12);
  EXPECT_EQ(m_session->Output()->FrameCount(), 0);
}

TEST_F(EndToEndTest, AMessageFileOpenedWhileTheDocumentIsOpenIsReadIntoIt) {
  BuildMessage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessageNumber)));
  Channel()->PrepareNewScene(20);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  // Opening a file (the command line, the File menu) reads it as a message, by the number its name gives.
  ASSERT_TRUE(m_shell->OpenDocumentFile(MessagePath(kMessageNumber)));
  EXPECT_EQ(m_shell->GetMainWindow()->DocumentCount(), 1);
  EXPECT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 5u);
  EXPECT_EQ(Document().GetMessageNumber(), kMessageNumber + 1);
  // A second new scene document is refused while this one is open.
  EXPECT_TRUE(m_shell->NewDocument());
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().text, kSceneAlreadyOpenText);
  EXPECT_EQ(m_shell->GetMainWindow()->DocumentCount(), 1);
}

TEST_F(EndToEndTest, ScriptsReachTheRunningProgramThroughTheApplicationObject) {
  // An outside client, a plug-in or the script host makes its own application object by name.
  DispatchPtr kesto = DispatchPtr::Attach(CreateDispatchObject("Kesto.KestoServer"));
  ASSERT_TRUE(kesto);
  auto call = [&](const char* name, WORD flags, std::vector<Variant> args, Variant* result = nullptr,
                  ExcepInfo* exception = nullptr) {
    return InvokeByName(kesto.Get(), name, flags, std::move(args), result, exception);
  };

  EXPECT_EQ(call("Status", DISPATCH_METHOD, {Variant("Set from a script")}), S_OK);
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "Set from a script");

  // Three frames at the channel's rate, pumping the user-interface thread; then a waiting quit stops it.
  EXPECT_EQ(call("Wait", DISPATCH_METHOD, {Variant(3)}), S_OK);
  m_hub->PostQuit();
  ExcepInfo stopped;
  EXPECT_EQ(call("Wait", DISPATCH_METHOD, {Variant(30)}, nullptr, &stopped), DISP_E_EXCEPTION);
  EXPECT_EQ(stopped.code, 0xF200);
  EXPECT_EQ(stopped.description, "Kesto shutting down");
  EXPECT_TRUE(m_hub->TakeQuit());

  // The registries the program made at start-up take the registrations.
  Variant answer;
  EXPECT_EQ(call("RegisterObject", DISPATCH_METHOD, {Variant("Ticker")}, &answer), S_OK);
  EXPECT_EQ(call("RegisterObjectProperty", DISPATCH_METHOD,
                 {Variant("Feeds"), Variant("Source"), Variant(8), Variant("rss"), Variant("Ticker"), Variant("")}, &answer),
            S_OK);
  EXPECT_EQ(answer, Variant(0));
  EXPECT_EQ(call("NamespaceCount", DISPATCH_PROPERTYGET, {}, &answer), S_OK);
  EXPECT_EQ(answer, Variant(2));  // the elements' internal properties, registered at start, and "Feeds"

  // The open scene has no "onRead Macro".
  EXPECT_EQ(call("ExecuteEmbeddedMacro", DISPATCH_METHOD, {}, &answer), S_OK);
  EXPECT_EQ(answer, Variant(int32_t(0xA001F20D)));

  Variant version;
  ASSERT_EQ(call("Version", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &version), S_OK);
  Variant folder;
  EXPECT_EQ(InvokeByName(version.DispatchValue(), "InstallationPath", DISPATCH_PROPERTYGET, {}, &folder), S_OK);
  EXPECT_EQ(folder.Str(), m_app->GetProgramFolder());
}

}  // namespace
}  // namespace kesto
