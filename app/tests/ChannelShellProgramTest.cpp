// The channels as the running program drives them: scenes taken off the output going back to the
// canvas, the scene windows hidden while a scene is transferred, a crash stopping the output, the
// frame-rate broadcast after a change of standard, the standards conversion of a message's timing,
// Edit > Delete with the caret in a text window, the default-background button following the canvas,
// and the log lines of the channels, the GL resources, the scene core and the canvas with logging on.

#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QCheckBox>
#include <QRadioButton>
#include <QTabBar>
#include <QToolBar>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/ProgramBrowser.h"
#include "app/WindowCommands.h"
#include "platform/CommandTarget.h"
#include "canvas/ChildFrame.h"
#include "document/TimelineDocCommands.h"
#include "document/ui/TimelineWindow.h"
#include "platform/Logger.h"
#include "platform/MainFrameMessages.h"
#include "platform/InputState.h"
#include "platform/PngFile.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "elements/Background.h"
#include "platform/Profile.h"
#include "playout/SceneManager.h"
#include "playout/TransportCtrl.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr UINT kSendSceneToOutput = 40053;
constexpr UINT kCanvasResolutionCommand = 32963;

bool Inked(const OutputFrame& frame) { return frame.width > 0 && testing::WhiteInk(frame) > 50; }

// Counts the times a widget was hidden.
class HideCounter : public QObject {
public:
  int hides = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    return QObject::eventFilter(watched, event);
  }
};

class ChannelShellProgram : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-channel-shell"); }

  // Text on the canvas (on the timeline for `frames` frames, 0 a still), taken to air through the
  // Output menu; false when nothing showed.
  bool TakeText(const std::u16string& text, int32_t frames = 0) {
    CWindow2D* window = AddWhiteText(CWindow2D::kText, text, 500, 120, "Text", frames);
    if (window == nullptr) return false;
    // A scene that plays moves: the output writes only frames that differ from the last.
    if (frames > 0) {
      CNode* node = window->GetNode();
      node->SetKey(XPosition, node->GetInFrame() + frames - 1, 0.5, ModeDefault, true);
    }
    QAction* send = MenuCommand(kSendSceneToOutput);
    if (send == nullptr) return false;
    const int64_t taken = Output().FrameCount();
    send->trigger();
    return Inked(WaitForFrame(taken, [](const OutputFrame& f) { return Inked(f); }));
  }

  // Config > Canvas Resolution with the preset of that button text.
  void ChooseResolution(const QString& preset) {
    bool chosen = false;
    testing::ChoosePresetWhenResolutionOpens(preset, chosen);
    QAction* resolution = MenuCommand(kCanvasResolutionCommand);
    ASSERT_NE(resolution, nullptr);
    resolution->trigger();
    testing::WaitUntil([&chosen] {
      QApplication::processEvents();
      return chosen;
    });
    ASSERT_TRUE(chosen) << "no preset " << preset.toStdString();
    QApplication::processEvents();
  }

  void Record(int32_t number) {
    Document().SetMessageNumber(number);
    for (QAction* action : Window()->findChildren<QAction*>())
      if (action->text() == "&Record Message") action->trigger();
    ASSERT_TRUE(fs::is_regular_file(MessagePath(number))) << MessagePath(number);
  }
};

// The output side's scene manager asks its channel whether scenes that leave the output go back to the
// canvas (its own tests follow both ways); the channel asks the main frame's setting.
TEST_F(ChannelShellProgram, TheOutputSendsLeavingScenesBackToTheCanvasAsTheSettingSays) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->GetOsgSendCanvas()) << "a new user's setting is on";
  for (const auto& [setting, back] : {std::pair{0, false}, std::pair{1, true}, std::pair{0, false}}) {
    m_frame->GetPreferences()->SetInt("OSG SEND CANVAS", setting);
    EXPECT_EQ(channel->GetOsgSendCanvas(), back) << setting;
  }
}

TEST_F(ChannelShellProgram, TheTimelineHidesWhileTheSceneGoesToPlayAndComesBack) {
  // Window > Timeline, as the operator opens it.
  QAction* timeline = Window()->CommandAction(kTimelineWindowCommand);
  ASSERT_NE(timeline, nullptr);
  timeline->trigger();
  QApplication::processEvents();
  TimelineWindow* window = GetTimelineWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(m_app->GetWindowFlags().timeLine);
  QWidget* frame = window;  // a window of its own over the main window
  ASSERT_TRUE(frame->isVisible());
  HideCounter counter;
  frame->installEventFilter(&counter);
  // Taken to air, then played there from the canvas (Ctrl+Alt+PgUp).
  ASSERT_TRUE(TakeText(u"HIDDEN", 300));
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  QApplication::processEvents();
  frame->removeEventFilter(&counter);
  EXPECT_GE(counter.hides, 1) << "the time line stayed up while the scene went to play";
  EXPECT_TRUE(frame->isVisible()) << "the time line did not come back";
}

TEST_F(ChannelShellProgram, ACrashStopsTheOutputChannels) {
  ASSERT_TRUE(TakeText(u"PLAYING", 600));
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  // The output draws on its own.
  const int64_t playing = Output().FrameCount();
  WaitForFrame(playing + 3, [](const OutputFrame&) { return true; });
  ASSERT_GT(Output().FrameCount(), playing + 3) << "nothing plays on the output";
  // What the crash handler runs for the channels.
  ASSERT_TRUE(m_app->Services().stopChannels) << "no channel stop registered for a crash";
  m_app->Services().stopChannels();
  // Frames rendered before the stop may still be queued in the output's slots and shown after it.
  const int64_t stopped = Output().FrameCount() + MemoryOutput::kFrameSlots;
  // A play thread that still ran would hand on frames at the output's rate; give it ten frames' time.
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return Output().FrameCount() > stopped;
      },
      std::chrono::milliseconds(400));
  EXPECT_LE(Output().FrameCount(), stopped) << "the output kept playing after the crash stop";
}

TEST_F(ChannelShellProgram, AChangeOfStandardReachesTheTransportBar) {
  auto* frame = dynamic_cast<CChildFrame*>(m_session->Canvas()->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  CTransportCtrl* transport = frame->GetTransportBar();
  ASSERT_NE(transport, nullptr);
  for (const auto& [preset, rate] : {std::pair<QString, float>{"D1 &625", 25.0f}, {"D1 &525", 29.97f}}) {
    SCOPED_TRACE(preset.toStdString());
    ASSERT_NO_FATAL_FAILURE(ChooseResolution(preset));
    testing::WaitUntil([&, rate = rate] {
      QApplication::processEvents();
      return transport->GetFrameRate() == rate;
    });
    EXPECT_FLOAT_EQ(transport->GetFrameRate(), rate);
  }
}

TEST_F(ChannelShellProgram, AMessageOfAnotherRateKeepsItsRunningTime) {
  // Fifty frames made at 25 frames a second, read on a 29.97 channel with standards conversion on.
  ASSERT_NO_FATAL_FAILURE(ChooseResolution("D1 &625"));
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"PAL", 300, 80, "Pal", 50);
  ASSERT_NE(text, nullptr);
  const int32_t in = text->GetNode()->GetInFrame();
  ASSERT_EQ(text->GetNode()->GetOutFrame(), in + 49);
  Record(31);
  ASSERT_NO_FATAL_FAILURE(ChooseResolution("D1 &525"));
  struct Case {
    int conversion;  // "AUTO STDS CONV"
    int32_t outFrame;
  };
  for (const Case& c : {Case{0, in + 49}, Case{1, int32_t((in + 49) * 29.97 / 25.0)}}) {
    SCOPED_TRACE(c.conversion);
    m_frame->GetPreferences()->SetInt("AUTO STDS CONV", c.conversion);
    ASSERT_EQ(m_frame->OnReadMessage(31, nullptr), 1);
    QApplication::processEvents();
    CNode* node = nullptr;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    for (CNode* n = graph->GetNextNode(nullptr); n != nullptr; n = graph->GetNextNode(n))
      if (n->GetName() == "Pal") node = n;
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->GetOutFrame(), c.outFrame, 1);
  }
}

TEST_F(ChannelShellProgram, EditDeleteWithTheCaretInATextWindowDeletesText) {
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"", 400, 80, "Typed");
  ASSERT_NE(text, nullptr);
  FocusCanvas();
  QTest::keyClicks(Window()->CanvasWindow(), "ABC");
  ASSERT_EQ(text->Engine().DLObject().GetWideText(), u"ABC");
  PressKey(Window()->CanvasWindow(), Qt::Key_Home);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  const size_t nodes = graph->GetNodeCount();
  QAction* remove = MenuCommand(doccmd::kDelete);
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(graph->GetNodeCount(), nodes) << "Edit > Delete deleted the text window";
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"BC");
}

TEST_F(ChannelShellProgram, TheDefaultBackgroundButtonShowsTheCanvasBackground) {
  FocusCanvas();
  QAction* button = Window()->CommandAction(CMfcglView::kCmdDefaultBackground);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isCheckable());
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas, nullptr);
  // Two presses: one of them turns the default background on, whichever state the canvas starts in.
  for (int press = 0; press < 2; ++press) {
    const bool before = canvas->IsDefaultBackground();
    button->trigger();
    QApplication::processEvents();
    ASSERT_NE(canvas->IsDefaultBackground(), before) << "press " << press << " did not reach the canvas";
    Window()->UpdateCommandActions();  // the pass the tool bars get at idle time
    EXPECT_EQ(button->isChecked(), canvas->IsDefaultBackground()) << "press " << press;
  }
}

TEST_F(ChannelShellProgram, TheEraseDialogOpensAtTheEraseButton) {
  // The Velmar Tools on a row of their own at the left, so that the Erase button is on the screen.
  const QRect screen = QApplication::primaryScreen()->geometry();
  for (QToolBar* bar : Window()->findChildren<QToolBar*>())
    for (QAction* action : bar->actions())
      if (action->data().toUInt() == doccmd::kErase) {
        Window()->addToolBarBreak(Qt::TopToolBarArea);
        Window()->addToolBar(Qt::TopToolBarArea, bar);
        bar->show();
      }
  Window()->move(0, 0);
  QApplication::processEvents();
  POINT button{};
  ASSERT_TRUE(m_frame->GetEraseButtonPosition(button)) << "no Erase button on the Velmar Tools";
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"ERASE ME", 400, 80), nullptr);
  QPoint opened(-1, -1);
  QSize size;
  bool seen = false;
  testing::WhenModalOpens("EraseDialog", [&](QDialog* dialog) {
    opened = dialog->pos();
    size = dialog->size();
    seen = true;
    dialog->reject();
  });
  QAction* erase = MenuCommand(doccmd::kErase);
  ASSERT_NE(erase, nullptr);
  erase->trigger();
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return seen;
  });
  ASSERT_TRUE(seen);
  // Moved back inside the screen where it would reach past an edge.
  ASSERT_TRUE(button.x > 0 && button.y > 0 && button.x < screen.width() && button.y < screen.height())
      << button.x << ", " << button.y;
  EXPECT_EQ(opened.x(), std::min<int>(button.x, screen.width() - size.width()));
  EXPECT_EQ(opened.y(), std::min<int>(button.y, screen.height() - size.height()));
}

TEST_F(ChannelShellProgram, ShowBasicWindowsOnlyHidesTheBrowsersAndBringsThemBack) {
  QMdiArea* area = Window()->DocumentArea();
  if (BrowserSubWindows(area).empty()) {
    Message message{WM_COMMAND, WPARAM(kFileNewBrowserCommand), 0, {}};
    CurrentMessageScope scope(&message);
    m_frame->OnCmdMsg(kFileNewBrowserCommand, CN_COMMAND, nullptr);
    QApplication::processEvents();
  }
  const std::vector<QMdiSubWindow*> browsers = BrowserSubWindows(area);
  ASSERT_FALSE(browsers.empty()) << "no browser window to hide";
  for (QMdiSubWindow* browser : browsers) browser->show();
  QAction* basic = Window()->CommandAction(kBasicWindowsCommand);
  ASSERT_NE(basic, nullptr);
  // The basic-window preferences keep no browser (their default).
  for (bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "basic windows only" : "all windows again");
    basic->trigger();
    testing::WaitUntil([&] {
      QApplication::processEvents();
      return browsers.front()->isHidden() == hidden;
    });
    for (QMdiSubWindow* browser : browsers) EXPECT_EQ(browser->isHidden(), hidden);
    EXPECT_FALSE(CanvasFrame()->isHidden()) << "the canvas went with them";
  }
}

TEST_F(ChannelShellProgram, EraseThisWindowWithBackgroundTakesTheWindowsBackgroundAway) {
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"BOXED", 400, 80, "Boxed");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(m_session->Canvas()->MakeCurrent());
  ASSERT_TRUE(text->Engine().SetBKG(new CBackground(0, 0x00FF00, 1.0f), CVelmar2dCGWnd::bkgColour));
  m_session->Canvas()->ReleaseCurrent(false);
  ASSERT_NE(text->GetBackgroundObject(), nullptr);
  bool chosen = false;
  testing::WhenModalOpens("EraseDialog", [&](QDialog* dialog) {
    for (auto* radio : dialog->findChildren<QRadioButton*>())
      if (radio->text() == "&This Window") radio->click();
    for (auto* box : dialog->findChildren<QCheckBox*>()) {
      if (box->text() == "Te&xt") box->setChecked(false);
      if (box->text() == "Backgroun&d") box->setChecked(true);
    }
    chosen = true;
    dialog->accept();
  });
  QAction* erase = MenuCommand(doccmd::kErase);
  ASSERT_NE(erase, nullptr);
  erase->trigger();
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return chosen && text->GetBackgroundObject() == nullptr;
  });
  EXPECT_EQ(text->GetBackgroundObject(), nullptr) << "the window kept its background";
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"BOXED") << "the text went too";
}

TEST_F(ChannelShellProgram, TheTimelinesTabsFollowTheSceneRead) {
  // Message 41: a node with a second transition, "Exit".
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"TABS", 300, 80, "Tabbed", 30);
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->GetNode()->AddTransition("Exit", true, nullptr, 0));
  Record(41);
  // A new scene (File > New), and Window > Timeline on it.
  QAction* fresh = nullptr;
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&New Canvas") fresh = action;
  ASSERT_NE(fresh, nullptr);
  fresh->trigger();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QAction* timeline = Window()->CommandAction(kTimelineWindowCommand);
  ASSERT_NE(timeline, nullptr);
  timeline->trigger();
  QApplication::processEvents();
  TimelineWindow* window = GetTimelineWindow();
  ASSERT_NE(window, nullptr);
  auto* tabs = window->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  auto shown = [tabs] {
    std::vector<std::string> names;
    for (int i = 0; i < tabs->count(); ++i) names.push_back(tabs->tabText(i).toStdString());
    return names;
  };
  ASSERT_EQ(shown(), window->Frame().Bar().Tabs()) << "the new scene's tabs";
  ASSERT_EQ(m_frame->OnReadMessage(41, nullptr), 1);
  QApplication::processEvents();
  const std::vector<std::string> model = window->Frame().Bar().Tabs();
  EXPECT_NE(std::find(model.begin(), model.end(), "Exit"), model.end()) << "the read scene has no Exit tab";
  EXPECT_EQ(shown(), model) << "the tab bar kept the tabs of the scene before";
  // Tab moves to the next transition in the model and on the bar alike.
  window->Frame().Bar().SelectNextTab(false);
  QApplication::processEvents();
  EXPECT_EQ(tabs->currentIndex(), window->Frame().Bar().GetSelected());
}

class LoggingProgram : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    // "ENABLE LOGGING" = 1 in the new user's settings, read at start-up.
    WriteProfileInt("Preference", "ENABLE LOGGING", 1);
    StartProgram("kesto-logging");
  }

  // A grey picture on the canvas scene, which the texture pool uploads when it is drawn.
  bool AddPicture() {
    const fs::path file = m_folder.Path() / "grey.png";
    std::vector<uint8_t> pixels(64 * 32 * 4, 0x80);
    if (!WriteRgbaPng(file, pixels.data(), 64, 32)) return false;
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr || !canvas->MakeCurrent()) return false;
    auto* image = new C2DObjectPrimitive();
    const bool opened = image->OpenImage(file.string(), true);
    if (opened) {
      auto* node = new CNode(image, graph, true);
      node->SetName("Grey");
      graph->AddNode(node, nullptr, -1, false);
      image->ResetTransformKeys();
    } else {
      delete image;
    }
    canvas->ReleaseCurrent(false);
    return opened;
  }

  std::string LogText() {
    GetLogger().Flush();
    std::ifstream file(m_folder.Path() / "logs" / "StdLog.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(LoggingProgram, TheChannelsTheTexturePoolAndTheSceneCoreWriteTheirLines) {
  ASSERT_TRUE(m_app->IsLogging());
  // A message with a text window and a picture, recorded, read back and taken to air.
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"LOGGED", 400, 80, "Logged");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(AddPicture());
  Document().SetMessageNumber(5);
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&Record Message") action->trigger();
  ASSERT_EQ(m_frame->OnReadMessage(5, nullptr), 1);
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  const int64_t taken = Output().FrameCount();
  send->trigger();
  ASSERT_TRUE(Inked(WaitForFrame(taken, [](const OutputFrame& f) { return Inked(f); })));
  // Each line: its category and its text, behind the process and thread ids of the line.
  const struct {
    const char* layer;
    const char* category;
    const char* text;
  } lines[] = {
      {"channels", "Kesto/SplashScreen: ", "Scene created for FB 1"},
      {"channels", "Kesto/SplashScreen: ", "PBuffer context created for FB1"},
      {"channels", "Kesto/OSG: ", "to Output"},
      {"scene core", "Kesto/Primitive Load: ", "loaded from file"},
      {"texture pool", "Kesto/Textures: ", "UPLOAD "},
      // The canvas made while the splash screen is up says so on it.
      {"canvas", "Kesto/SplashScreen: ", "Initializing canvas..."},
  };
  auto has = [](const std::string& log, const char* category, const char* text) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(category) != std::string::npos && line.find(text) != std::string::npos) return true;
    return false;
  };
  std::string log;
  testing::WaitUntil([&] {
    QApplication::processEvents();
    log = LogText();
    for (const auto& l : lines)
      if (!has(log, l.category, l.text)) return false;
    return true;
  });
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) std::ofstream(fs::path(keep) / "StdLog.log") << log;
  for (const auto& l : lines) EXPECT_TRUE(has(log, l.category, l.text)) << l.layer << ": " << l.category << l.text;
  // The pictures' own texture lines (an alpha border of another size than its picture) are on too.
  EXPECT_TRUE(ImageElementHost().TextureLogging());
}

// Each undo and redo step from the menu writes its line to the log, with the step's text.
TEST_F(LoggingProgram, UndoAndRedoWriteTheirSteps) {
  ASSERT_TRUE(m_app->IsLogging());
  FixedInputState keys;  // no key held: Undo undoes rather than opening the history list
  InputState* programKeys = GetInputState();
  SetInputState(&keys);
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Lower Third");
  graph->AddNode(node, nullptr, -1, true);
  Document().SelectNodes({node}, nullptr);
  Document().SetCurrentNode(node, nullptr);
  CommandRouter& commands = Window()->Commands();
  const bool stepped = commands.Execute(doccmd::kDeleteObjects) && commands.Execute(doccmd::kUndo) &&
                       commands.Execute(doccmd::kRedo);
  SetInputState(programKeys);
  ASSERT_TRUE(stepped);
  auto logged = [](const std::string& log, const char* step) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.find("Kesto/Main: ") != std::string::npos && line.find(step) != std::string::npos) return true;
    return false;
  };
  std::string log;
  testing::WaitUntil([&] {
    log = LogText();
    return logged(log, "Undoing \"") && logged(log, "Redoing \"");
  });
  EXPECT_TRUE(logged(log, "Undoing \"")) << log;
  EXPECT_TRUE(logged(log, "Redoing \"")) << log;
}

}  // namespace
}  // namespace kesto
