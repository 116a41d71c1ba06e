// A message recorded at 1080i, the program closed and started again on the same settings folder, the
// message read back and taken: what goes to air is what went to air before the restart (the headline and
// the crawl where they stood, the clock in its own size). The two runs are two processes, as a station
// is closed and started again: this test program runs itself twice on one settings folder.

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QWindow>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/ClockTimer.h"
#include "app/tests/KeptFrame.h"
#include "app/tests/OnAirProgram.h"
#include "document/TimelineDocCommands.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"

// Last: X11's macros would break the headers above (and this file is compiled alone for them).
#include "app/tests/XDesktop.h"
#include <X11/Xlib.h>

extern char** environ;

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr UINT kCanvasResolutionCommand = 32963;
constexpr UINT kSendSceneToOutput = 40053;
constexpr int32_t kNumber = 7;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// The box around the opaque pixels between two rows.
Box InkBox(const OutputFrame& frame, int top, int bottom) {
  Box box;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < frame.width; ++x)
      if ((frame.PixelFromTop(x, y) >> 24) > 128) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

constexpr const char* kFolderVariable = "KESTO_READ_BACK_FOLDER";
// Set: the station shows its main window maximised (the run on a desktop of its own).
constexpr const char* kShowVariable = "KESTO_READ_BACK_SHOW";

// This test program once more on the same settings folder, the one test of the filter; its exit status.
int RunSelf(const std::string& filter, const fs::path& folder) {
  std::vector<std::string> variables = {std::string(kFolderVariable) + "=" + folder.string()};
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, kFolderVariable, std::strlen(kFolderVariable)) != 0) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", gtest = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), gtest.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ReadBackAfterRestart, TheMessageGoesToAirAsItWentBefore) {
  testing::ConfigFolder folder;
  ASSERT_EQ(RunSelf("ReadBackStation.RecordsAndTakes", folder.Path()), 0) << "the first run failed; its output is above";
  ASSERT_EQ(RunSelf("ReadBackStation.ReadsAndTakesAgain", folder.Path()), 0)
      << "the run after the restart failed; its output is above";
}

// The same road in the real main window, maximised on a desktop of its own (Xvfb and openbox), as the
// operator runs the station.
TEST(ReadBackAfterRestart, UnderXTheMessageGoesToAirAsItWentBefore) {
  if (!testing::XDesktop::Available()) GTEST_SKIP() << "Xvfb and openbox are needed (tools/setup installs them)";
  testing::XDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(&error)) << error;
  testing::ConfigFolder folder;
  const std::vector<std::string> variables = {std::string(kFolderVariable) + "=" + folder.Path().string(),
                                              std::string(kShowVariable) + "=1", "EGL_PLATFORM=x11"};
  ASSERT_EQ(testing::RunSelfOnDisplay(desktop.Display(), "ReadBackStation.RecordsAndTakes", variables), 0)
      << "the first run failed; its output is above";
  ASSERT_EQ(testing::RunSelfOnDisplay(desktop.Display(), "ReadBackStation.ReadsAndTakesAgain", variables), 0)
      << "the run after the restart failed; its output is above";
}

// ---- the two runs of the station ----

class ReadBackStation : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    const char* shared = std::getenv(kFolderVariable);
    if (shared == nullptr) GTEST_SKIP() << "run by ReadBackAfterRestart";
    m_station = shared;
    ::setenv("KESTO_CONFIG_DIR", m_station.c_str(), 1);
    ::setenv("KESTO_LOG_DIR", (m_station / "logs").c_str(), 1);
    Registry::SetFolder({});
    StartProgram("kesto-read-back");
    if (std::getenv(kShowVariable) != nullptr) {
      Window()->showMaximized();
      Window()->raise();
      Window()->activateWindow();
      ASSERT_TRUE(testing::WaitUntil([this] {
        QApplication::processEvents();
        return Window()->windowHandle() && Window()->windowHandle()->isExposed();
      })) << "the main window is not shown";
    }
    m_messages = m_station / "Messages";
    ASSERT_TRUE(m_frame->SetAssetDirectory("MESSAGES", m_messages.string()));
  }

  CWindow2D* Insert(UINT command) {
    QAction* action = MenuCommand(command);
    if (action == nullptr || !action->isEnabled()) return nullptr;
    CWindow2D* before = m_session->Canvas()->GetCurrentTextWindow();
    action->trigger();
    testing::WaitUntil([&] {
      QApplication::processEvents();
      CWindow2D* now = m_session->Canvas()->GetCurrentTextWindow();
      return now != nullptr && now != before;
    });
    CWindow2D* made = m_session->Canvas()->GetCurrentTextWindow();
    return made != before ? made : nullptr;
  }

  // An xdotool command line on the station's display, its events taken in by the program.
  static bool Xdo(const std::string& arguments) {
    const bool sent = std::system(("timeout 10 xdotool " + arguments).c_str()) == 0;
    for (int i = 0; i < 3; ++i) {
      std::system("timeout 10 xdotool getmouselocation > /dev/null");
      QApplication::processEvents();
    }
    return sent;
  }

  // Moves a window down by output pixels, as a drag by its title bar does.
  static void MoveDown(CWindow2D* window, int pixels) {
    CNode* node = window->GetNode();
    const int32_t at = node->GetInFrame();
    double y = 0, anchor = 0;
    int32_t mode = 0;
    ASSERT_TRUE(node->GetKeyAt(YPosition, at, &y, &mode));
    ASSERT_TRUE(node->GetKeyAt(10, at, &anchor, &mode));
    ASSERT_GT(anchor, 0.0);
    node->SetKey(YPosition, at, y - pixels * 2.0 * anchor / window->m_nHeight, ModeDefault, true);
  }

  // Send scene to output; the first frame with ink in the top third.
  OutputFrame Take() {
    QAction* send = MenuCommand(kSendSceneToOutput);
    EXPECT_NE(send, nullptr);
    if (send == nullptr) return {};
    const int64_t taken = Output().FrameCount();
    send->trigger();
    return WaitForFrame(taken, [](const OutputFrame& f) { return f.width > 0 && !InkBox(f, 0, f.height / 3).Empty(); });
  }

  void Keep(const OutputFrame& frame, const std::string& name) { testing::KeepOutputFrame(frame, name); }

  // The first run's frame and clock size, kept in the station's folder for the second run.
  fs::path Kept() const { return m_station / "first-take.rgba"; }
  void Store(const OutputFrame& frame, int32_t clockHeight) {
    std::ofstream out(Kept(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&frame.width), sizeof frame.width);
    out.write(reinterpret_cast<const char*>(&frame.height), sizeof frame.height);
    out.write(reinterpret_cast<const char*>(&clockHeight), sizeof clockHeight);
    out.write(reinterpret_cast<const char*>(frame.rgba.data()), std::streamsize(frame.rgba.size()));
  }
  bool Load(OutputFrame* frame, int32_t* clockHeight) const {
    std::ifstream in(Kept(), std::ios::binary);
    in.read(reinterpret_cast<char*>(&frame->width), sizeof frame->width);
    in.read(reinterpret_cast<char*>(&frame->height), sizeof frame->height);
    in.read(reinterpret_cast<char*>(clockHeight), sizeof *clockHeight);
    if (!in || frame->width <= 0 || frame->height <= 0) return false;
    frame->rgba.resize(size_t(frame->width) * size_t(frame->height) * 4);
    in.read(reinterpret_cast<char*>(frame->rgba.data()), std::streamsize(frame->rgba.size()));
    return bool(in);
  }

  fs::path m_station;
};

TEST_F(ReadBackStation, RecordsAndTakes) {
  bool chosen = false;
  testing::ChoosePresetWhenResolutionOpens("&HDTV 1080i", chosen);
  QAction* resolution = MenuCommand(kCanvasResolutionCommand);
  ASSERT_NE(resolution, nullptr);
  resolution->trigger();
  testing::WaitUntil([&chosen] {
    QApplication::processEvents();
    return chosen;
  });
  ASSERT_TRUE(chosen);
  ASSERT_EQ(Channel()->GetRaster().width, 1920);
  // The operator made the canvas frame larger; the restarted station opens it at its own size.
  CanvasFrame()->resize(700, 420);
  QApplication::processEvents();

  FocusCanvas();
  CWindow2D* headline = Insert(CMfcglView::kCmdInsertText);
  ASSERT_NE(headline, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "Hello Kesto");
  ASSERT_NO_FATAL_FAILURE(MoveDown(headline, -220));
  CWindow2D* crawl = Insert(CMfcglView::kCmdInsertCrawl);
  ASSERT_NE(crawl, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "KESTO NEWS");
  ASSERT_NO_FATAL_FAILURE(MoveDown(crawl, 400));
  auto* clock = dynamic_cast<CClockTimer*>(Insert(CMfcglView::kCmdInsertClock));
  ASSERT_NE(clock, nullptr);

  Document().SetMessageNumber(kNumber);
  QAction* record = nullptr;
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&Record Message") record = action;
  ASSERT_NE(record, nullptr);
  record->trigger();
  ASSERT_TRUE(fs::is_regular_file(MessagePath(kNumber)));
  const OutputFrame first = Take();
  ASSERT_EQ(first.width, 1920);
  Keep(first, "read-back-before");
  Store(first, clock->m_Font.lfHeight);
}

TEST_F(ReadBackStation, ReadsAndTakesAgain) {
  OutputFrame before;
  int32_t clockHeight = 0;
  ASSERT_TRUE(Load(&before, &clockHeight)) << "the first run kept no frame";
  ASSERT_EQ(Channel()->GetRaster().width, 1920) << "the restarted station is not at 1080i";
  if (std::getenv(kShowVariable) == nullptr) {
    ASSERT_NE(SendToFrame(msg::kReadMessage, WPARAM(kNumber), 0), 0) << "message " << kNumber << " does not read";
  } else {
    // As the operator does it: the message's number and Enter on the keypad, as X key events.
    FocusCanvas();
    const QPoint canvas = Window()->CanvasWindow()->mapToGlobal(QPoint(40, 40));
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(canvas.x()) + " " + std::to_string(canvas.y()) + " click 1"));
    ASSERT_TRUE(Xdo("key KP_" + std::to_string(kNumber)) && Xdo("key KP_Enter"));
    ASSERT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      for (CNode* n = Channel()->GetSceneGraph()->GetNextNode(nullptr); n; n = Channel()->GetSceneGraph()->GetNextNode(n))
        if (dynamic_cast<CClockTimer*>(n->GetPrimitive()) != nullptr) return true;
      return false;
    })) << "keypad " << kNumber << " and Enter did not read the message";
  }
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  CSceneGraph* graph = Channel()->GetSceneGraph();
  CClockTimer* clock = nullptr;
  for (CNode* n = graph->GetNextNode(nullptr); n != nullptr; n = graph->GetNextNode(n))
    if (auto* c = dynamic_cast<CClockTimer*>(n->GetPrimitive())) clock = c;
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->m_Font.lfHeight, clockHeight) << "the clock took another size";
  const OutputFrame after = Take();
  ASSERT_EQ(after.width, 1920);
  Keep(after, "read-back-after");

  // The headline, the clock (whose digits may have moved on a minute: only its rows) and the crawl.
  const int third = before.height / 3;
  EXPECT_EQ(InkBox(after, 0, third), InkBox(before, 0, third)) << "the headline moved";
  const Box clockBefore = InkBox(before, third + 1, 2 * third), clockAfter = InkBox(after, third + 1, 2 * third);
  EXPECT_EQ(clockAfter.top, clockBefore.top) << "the clock moved or changed its size";
  EXPECT_EQ(clockAfter.bottom, clockBefore.bottom) << "the clock moved or changed its size";
  EXPECT_EQ(InkBox(after, 2 * third + 1, before.height - 1), InkBox(before, 2 * third + 1, before.height - 1))
      << "the crawl moved";
}

}  // namespace
}  // namespace kesto
