// A crawl, a roll and a type-on window given a pause on the animation page stop on air at that pause
// and go on from there once the pause is released: by the controller's Zeltrin line over telnet, by a
// script's FrameBuffer.ReleasePause or by the operator pressing a key in the program. What is checked is what the output shows: the text stands still
// across frames while held (and the channel says so), then moves on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "animation/ui/AnimationPageWidget.h"
#include "app/tests/KeptFrame.h"
#include "app/tests/OnAirProgram.h"
#include "app/tests/TestSupport.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "control/TelnetLogin.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "playout/FrameBuffer.h"
#include "properties/StylePropSheet.h"
#include "properties/StyleView.h"
#include "properties/ui/StyleViewWidget.h"
#include "scene/NodeAnimation.h"
#include "scene/TransformEvent.h"
#include "scripting/ScriptSite.h"

using namespace std::chrono_literals;

namespace kesto {
namespace {

bool IsInk(uint32_t pixel) {
  return (pixel & 0xFF) >= 200 && ((pixel >> 8) & 0xFF) >= 200 && ((pixel >> 16) & 0xFF) >= 200;
}

// What the text looks like in a frame: the count of inked pixels and a hash of where they are. Two
// frames with the same print show the text in the same place.
struct Ink {
  int pixels = 0;
  uint64_t print = 0;
  bool operator==(const Ink&) const = default;
};

Ink InkOf(const OutputFrame& frame) {
  Ink ink;
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      if (!IsInk(frame.PixelFromTop(x, y))) continue;
      ++ink.pixels;
      h = (h ^ uint64_t(y * frame.width + x)) * 1099511628211ull;
    }
  ink.print = h;
  return ink;
}

enum class Release { Zeltrin, Script, Key };

struct PauseCase {
  const char* name;
  int kind;
  const char16_t* text;
  int width, height;
  Release release;
  int pauses;       // the pauses the play comes to, one after the other
  bool blankFirst;  // the first comes before any text shows
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

// Text that starts right of the window's middle, so its first word comes to the middle and stops there.
const PauseCase kCrawl{"crawl", CWindow2D::kCrawl, u"            KESTO CRAWL", 400, 100, Release::Zeltrin, 1, false};
const PauseCase kRoll{"roll", CWindow2D::kRoll, u"\r\r\rKESTO\rROLL", 400, 200, Release::Script, 1, false};

class TextPauseOnAir : public testing::OnAirProgramTest, public ::testing::WithParamInterface<PauseCase> {
protected:
  void SetUp() override {
    const int port = testing::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
    RegSetDword(key, "SerialPort", 4);
    RegSetDword(key, "Telnet Port", DWORD(port));
    RegCloseKey(key);
    ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    StartProgram(std::string("kesto-text-pause-") + test->test_suite_name() + "-" + GetParam().name);
  }

  // The controller logs in on the program's telnet endpoint.
  void LogIn() {
    CTelnetServer* server = GetZltLink().TelnetServer();
    ASSERT_NE(server, nullptr) << "the telnet endpoint did not open";
    std::string error;
    ASSERT_TRUE(m_client.Connect("127.0.0.1", server->Port(), &error)) << error;
    ASSERT_NE(Await("User: ").find("User: "), std::string::npos);
    Send("op\r\n");
    ASSERT_NE(Await("Password: ").find("Password: "), std::string::npos);
    Send("secret\r\n");
    Await("\r\n");
  }
  void Send(const std::string& text) { m_client.Send(text.data(), text.size()); }
  // Everything received up to and including `text`, while the program runs its events.
  std::string Await(const std::string& text) {
    testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          char buffer[4096];
          const long count = m_client.Receive(buffer, sizeof buffer);
          if (count > 0) m_pending.append(buffer, size_t(count));
          return m_pending.find(text) != std::string::npos;
        },
        kFrameWait);
    const size_t at = m_pending.find(text);
    if (at == std::string::npos) return std::exchange(m_pending, {});
    std::string got = m_pending.substr(0, at + text.size());
    m_pending.erase(0, at + text.size());
    return got;
  }

  // The operator selects the window's node on the animation page and ticks its "Pause".
  void TickPause(const char* name) {
    Window()->OpenProperties();
    PropertiesWindow* properties = Window()->Properties();
    ASSERT_NE(properties, nullptr);
    QTabWidget* tabs = properties->ViewWidget()->Tabs();
    const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::Animation));
    ASSERT_GE(index, 0);
    tabs->setCurrentIndex(index);
    // The page widget has no meta-object of its own: the tab itself, or its child of that name.
    QWidget* tab = tabs->widget(index);
    auto* page = dynamic_cast<AnimationPageWidget*>(tab);
    if (page == nullptr && tab != nullptr) page = dynamic_cast<AnimationPageWidget*>(tab->findChild<QWidget*>("AnimationPage"));
    ASSERT_NE(page, nullptr);
    page->show();
    const int row = page->objects->findText(name);
    ASSERT_GE(row, 0);
    page->objects->setCurrentIndex(row);
    emit page->objects->activated(row);
    ASSERT_TRUE(page->pause->isEnabled()) << "the page offers no pause for the window";
    page->pause->click();
    ASSERT_TRUE(page->pause->isChecked());
  }

  void Play() {
    auto request = std::make_unique<PlayRequest>();
    request->channel = 1;
    ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  }

  void Save(const OutputFrame& frame, const std::string& name) { testing::KeepOutputFrame(frame, name); }

  // Waits until the output shows one picture of the text over many frames (a key pause never lets go
  // by itself); that picture, and the last frame of it in `held`. With `blank` the held picture shows
  // no text (a type-on's first pause comes before its first letter).
  Ink AwaitHold(bool blank, OutputFrame& held) {
    constexpr int64_t kStill = 30;
    std::string trace;
    Ink still;
    int64_t stillSince = 0;
    bool first = true;
    held = OutputFrame{};
    WaitForFrame(Output().FrameCount(), [&](const OutputFrame& frame) {
      const Ink ink = InkOf(frame);
      const int64_t count = Output().FrameCount();
      if (first || (ink.pixels == 0) != blank || !(ink == still)) {
        trace += std::to_string(frame.number) + ":" + std::to_string(ink.pixels) + " ";
        first = false;
        still = ink;
        stillSince = count;
        return false;
      }
      held = frame;
      return count - stillSince >= kStill;
    });
    EXPECT_GE(held.number, 0) << "the text never stood still: " << trace;
    EXPECT_GE(Output().FrameCount() - stillSince, kStill) << "the text never stood still: " << trace;
    return still;
  }

  TcpSocket m_client;
  std::string m_pending;
};

TEST_P(TextPauseOnAir, HoldsAtItsPauseUntilReleased) {
  const PauseCase& c = GetParam();
  CWindow2D* window = AddWhiteText(c.kind, c.text, c.width, c.height, "Moving", 150);
  ASSERT_NE(window, nullptr);
  TickPause("Moving");
  CNode* node = window->GetNode();
  int enabled = 0, type = 0;
  node->GetPause(node->GetInFrame(), &enabled, &type, nullptr);
  EXPECT_NE(enabled, 0);
  EXPECT_EQ(type, 1) << "the page's pause waits for the operator";
  if (c.release == Release::Zeltrin) LogIn();

  Play();
  auto* scene = dynamic_cast<CSceneGraph*>(window->GetSceneGraph());
  ASSERT_NE(scene, nullptr);
  for (int pause = 0; pause < c.pauses; ++pause) {
    SCOPED_TRACE("pause " + std::to_string(pause + 1));
    const bool blank = c.blankFirst && pause == 0;
    OutputFrame held;
    const Ink still = AwaitHold(blank, held);
    ASSERT_FALSE(HasFailure());
    Save(held, std::string(c.name) + "-held-" + std::to_string(pause + 1));
    EXPECT_NE(scene->GetStatusText().find("Paused for Keypress"), std::string::npos) << scene->GetStatusText();

    const int64_t released = Output().FrameCount();
    if (c.release == Release::Zeltrin) {
      Send("V\\5\\15\\1\\\\\r");
      EXPECT_EQ(Await("\r\n"), "*\r\n");
      Await("\r\n");
    } else if (c.release == Release::Key) {
      // A Shift alone lets nothing go; the space bar on the canvas does, and is used up by it.
      FocusCanvas();
      PressKey(Window()->CanvasWindow(), Qt::Key_Shift);
      EXPECT_NE(scene->GetStatusText().find("Paused for Keypress"), std::string::npos) << "a Shift released the pause";
      PressKey(Window()->CanvasWindow(), Qt::Key_Space);
    } else {
      ASSERT_EQ(RunMacroScript("Kesto.FrameBuffer(1).ReleasePause"), 0) << GetMacroEngineErrorText();
    }
    // Released, the text goes on from where it held.
    const OutputFrame moved = WaitForFrame(released, [&](const OutputFrame& frame) {
      const Ink ink = InkOf(frame);
      return ink.pixels > 0 && !(ink == still);
    });
    const Ink after = InkOf(moved);
    Save(moved, std::string(c.name) + "-moved-" + std::to_string(pause + 1));
    ASSERT_FALSE(after == still) << "the text still stands where it held, frame " << moved.number;
    ASSERT_GT(after.pixels, 0) << "the text is gone after the release, frame " << moved.number;
    EXPECT_GT(moved.number, held.number);
    // From where it held, not from where the channel's frames stand by now: the text has moved a step.
    if (!blank) EXPECT_LT(after.pixels, still.pixels * 3 / 2) << "the text jumped ahead after the release";
    EXPECT_EQ(scene->GetStatusText(), "");
  }
}

// Stopped while it holds, the window plays again from its start and comes to the same pause again.
class TextPauseReplay : public TextPauseOnAir {};

TEST_P(TextPauseReplay, StoppedWhileHeldItPlaysAgainFromItsStart) {
  const PauseCase& c = GetParam();
  CWindow2D* window = AddWhiteText(c.kind, c.text, c.width, c.height, "Moving", 150);
  ASSERT_NE(window, nullptr);
  // In the scene's transitions, as the canvas's insert puts a window: a play starts them from their start.
  auto* graph = dynamic_cast<CSceneGraph*>(window->GetSceneGraph());
  ASSERT_NE(graph, nullptr);
  std::string transition;
  while (window->GetNode()->GetNextTransitionName(transition))
    if (CTransformEvent* event = graph->GetTransformEvent(transition, true, false)) event->AddNode(window->GetNode());
  TickPause("Moving");
  Play();
  OutputFrame held;
  const Ink first = AwaitHold(false, held);
  ASSERT_FALSE(HasFailure());

  ASSERT_EQ(RunMacroScript("Kesto.FrameBuffer(1).Stop"), 0) << GetMacroEngineErrorText();
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return !Channel()->IsPlaying();
      },
      kFrameWait))
      << "the channel does not stop";
  const int64_t stopped = Output().FrameCount();
  Play();
  // The play starts again from the start, not where it held ...
  const OutputFrame again = WaitForFrame(stopped, [&](const OutputFrame& frame) {
    const Ink ink = InkOf(frame);
    return ink.pixels > 0 && !(ink == first);
  });
  EXPECT_FALSE(InkOf(again) == first) << "the second play stands at the first one's pause, frame " << again.number;
  // ... and holds at the same pause.
  const Ink second = AwaitHold(false, held);
  EXPECT_TRUE(second == first) << "the second play holds elsewhere, frame " << held.number;
}

// The canvas's own play holds at the pause too, however long the operator takes: the scene stands, so
// the frames the canvas goes on counting meanwhile bring it no nearer its end. A key lets it go on.
class TextPauseCanvasPlay : public TextPauseOnAir {};

TEST_P(TextPauseCanvasPlay, HoldsPastTheScenesLengthUntilAKeyReleasesIt) {
  const PauseCase& c = GetParam();
  CWindow2D* window = AddWhiteText(c.kind, c.text, c.width, c.height, "Moving", 60);
  ASSERT_NE(window, nullptr);
  TickPause("Moving");
  auto* scene = dynamic_cast<CSceneGraph*>(window->GetSceneGraph());
  ASSERT_NE(scene, nullptr);
  FocusCanvas();
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdPlay, CN_COMMAND, nullptr));

  const auto held = [&] { return scene->GetStatusText().find("Paused for Keypress") != std::string::npos; };
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return held();
      },
      kFrameWait))
      << "the canvas's play does not come to the pause";
  // Held for longer than the whole scene lasts.
  const int32_t end = Channel()->GetEndFrame();
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return !Channel()->IsPreviewPlaying() || Channel()->GetCurrentFrame() > end + 30;
      },
      kFrameWait);
  ASSERT_TRUE(Channel()->IsPreviewPlaying()) << "the hold ended the play at frame " << Channel()->GetCurrentFrame()
                                             << " of " << end;
  EXPECT_TRUE(held()) << scene->GetStatusText();

  PressKey(Window()->CanvasWindow(), Qt::Key_Space);
  EXPECT_FALSE(held()) << "the key did not release the pause";
  // Released, the scene plays out its remaining frames and the play ends by itself.
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return !Channel()->IsPreviewPlaying();
      },
      kFrameWait))
      << "the play does not end after the release";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextPauseCanvasPlay, ::testing::Values(kCrawl),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Kinds, TextPauseReplay,
                         ::testing::Values(kCrawl, kRoll),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Kinds, TextPauseOnAir,
    ::testing::Values(kCrawl, kRoll,
                      PauseCase{"typeon", CWindow2D::kTypeOn, u"KESTO\rTYPE", 400, 200, Release::Zeltrin, 2, true},
                      PauseCase{"crawlkey", CWindow2D::kCrawl, u"            KESTO CRAWL", 400, 100, Release::Key, 1, false},
                      PauseCase{"typeonkey", CWindow2D::kTypeOn, u"KESTO\rTYPE", 400, 200, Release::Key, 2, true}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
