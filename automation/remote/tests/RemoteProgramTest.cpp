// kesto-auto driving the running program in server mode over its automation socket, in a runtime
// folder of the test's own: ready, the version text, reading a saved message, taking it to the memory
// channel, erasing it, filling template fields, running a script, and an events client that sees a
// play end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "app/tests/MovingTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include "automation/KestoObject.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/tests/KestoAutoRunner.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "platform/TextCodec.h"
#include "playout/FrameBufferMemory.h"
#include "playout/PlayState.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

void Pump() { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10); }

class RemoteProgramTest : public testing::RunningProgramTest {
protected:
  // Adds a moving white text window (`offset` its x key, `y` its height) and finds its text on the
  // canvas widget as the operator sees it: the white that came with it. Gives the node and the middle
  // of that white ({-1, -1} when too little of it showed); `before` becomes the canvas with the window.
  std::pair<CNode*, POINT> AddWindowAndFindItsInk(QWidget* widget, QImage& before, const char* keptAs,
                                                  const char* name, double offset, double y) {
    auto isWhite = [](const QImage& image, int x, int y) {
      const QColor c = image.pixelColor(x, y);
      return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    CNode* node = testing::AddMovingTextWindow(*m_session, Channel()->GetSceneGraph(), name, 30, offset);
    if (node == nullptr) return {nullptr, POINT{-1, -1}};
    node->SetKey(YPosition, 0, y, -1, true);
    node->SetKey(YPosition, 29, y, -1, true);
    const QImage after = widget->grab().toImage();
    int64_t sx = 0, sy = 0, count = 0;
    for (int j = 0; j < after.height(); ++j)
      for (int i = 0; i < after.width(); ++i)
        if (isWhite(after, i, j) && !isWhite(before, i, j)) sx += i, sy += j, ++count;
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) after.save(QString(keep) + "/" + keptAs + name + ".png");
    before = after;
    return {node, count > 20 ? POINT{int32_t(sx / count), int32_t(sy / count)} : POINT{-1, -1}};
  }
  void SetUp() override {
    // The socket goes to the runtime folder of this test, where kesto-auto looks for it too.
    m_runtime = m_folder.Path() / "runtime";
    std::filesystem::create_directories(m_runtime);
    ::chmod(m_runtime.c_str(), 0700);
    if (const char* before = std::getenv("XDG_RUNTIME_DIR")) m_runtimeBefore = before;
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
    StartServerProgram();
  }
  void TearDown() override {
    testing::RunningProgramTest::TearDown();
    if (m_runtimeBefore.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", m_runtimeBefore.c_str(), 1);
  }

  // The program as a client starts it: server mode ("-Embedding"), the automation socket open.
  void StartServerProgram() {
    CPrimitive::KeepVideoFormat(SceneRaster{});
    SetPrompt(&m_prompt);
    m_hub = std::make_unique<QtMessageHub>();
    SetMessageHub(m_hub.get());
    m_messages = m_folder.Path() / "Messages";
    std::filesystem::create_directories(m_messages);
    m_shell = std::make_unique<QtShell>();
    m_app = std::make_unique<CKestoApp>(m_shell.get(), std::vector<std::string>{"-Embedding"},
                                        (m_folder.Path() / "kesto-remote").string());
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_TRUE(m_app->IsServerMode());
    m_frame = m_app->GetMainFrame();
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(m_frame->SetAssetDirectory("MESSAGES", m_messages.string()));
    m_session = m_shell->GetMainWindow()->Session();
    ASSERT_NE(m_session, nullptr);
    ASSERT_NE(m_session->Canvas(), nullptr) << "the canvas has no GL context";
    ASSERT_NE(m_session->Output(), nullptr) << "no memory output channel";
    ASSERT_NE(m_app->GetAutomationSocket(), nullptr) << "server mode opens the automation socket";
  }

  std::string SocketPath() const { return (m_runtime / "kesto" / "automation.sock").string(); }

  int Run(const std::vector<std::string>& args, std::string* output = nullptr, std::string* error = nullptr) {
    testing::KestoAutoRun run(args);
    EXPECT_TRUE(run.Started());
    const int code = run.Wait(Pump);
    if (output) *output = run.Output();
    if (error) *error = run.Error();
    return code;
  }

  // A white text window named `name` on the canvas scene, moving across it for `frames` frames.
  CNode* AddText(const char* name, int32_t frames) {
    return testing::AddMovingTextWindow(*m_session, Channel()->GetSceneGraph(), name, frames, 0.3);
  }

  // A text window named "Score" with the template fields "Home" and "Away" on the canvas scene.
  CWindow2D* AddFields() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr || !canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -32;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    if (!window->CreateEngineWindow(nullptr, 400, 200)) {
      delete window;
      canvas->ReleaseCurrent(false);
      return nullptr;
    }
    CMyElementOL& elements = window->Engine().DLObject().Elements();
    const char* names[] = {"Home", "Away"};
    for (int i = 0; i < 2; ++i) {
      const int index = elements.AddRegion(RECT{0, 100 + 50 * i, 300, 140 + 50 * i}, i + 1);
      elements.GetTextRegionPtr(index)->m_Name = names[i];
    }
    auto* node = new CNode(window, graph, true);
    node->SetName("Score");
    graph->AddNode(node, nullptr, -1, false);
    canvas->ReleaseCurrent(false);
    return window;
  }

  // The text of field `index` of the "Score" window of the scene; "-" without one.
  std::string FieldText(CSceneGraph* graph, int index) {
    CNode* node = graph != nullptr ? graph->FindNodeByName("Score") : nullptr;
    auto* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
    CLegacyRowBased* field = window != nullptr ? window->Engine().DLObject().Elements().GetTextRegionPtr(index) : nullptr;
    return field != nullptr ? Utf16ToUtf8(field->GetText()) : "-";
  }

  // Saves the canvas scene as message `number` and clears the canvas.
  void SaveMessage(int32_t number) {
    DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
    ASSERT_EQ(InvokeByName(kesto.Get(), "Message", DISPATCH_PROPERTYPUT, {Variant(number)}, nullptr), S_OK);
    ExcepInfo error;
    ASSERT_EQ(InvokeByName(kesto.Get(), "Record", DISPATCH_METHOD, {}, nullptr, &error), S_OK) << error.description;
    ASSERT_TRUE(std::filesystem::exists(MessagePath(number)));
    Channel()->PrepareNewScene(20);
  }

  bool CanvasHas(const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    return graph != nullptr && graph->FindNodeByName(name) != nullptr;
  }

  std::filesystem::path m_runtime;
  std::string m_runtimeBefore;
};

TEST_F(RemoteProgramTest, TheSocketAndItsFolderInTheRuntimeFolderAreTheUsersAlone) {
  struct stat info {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((m_runtime / "kesto").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RemoteProgramTest, KestoAutoWaitsForTheProgramReadsTheVersionAndTellsFailuresApart) {
  std::string output, error;
  EXPECT_EQ(Run({"wait-ready", "--timeout", "30"}, &output, &error), 0) << error;
  EXPECT_EQ(output, "ready\n");

  // The version object's default member is its text.
  DispatchPtr local = DispatchPtr::Attach(new CKestoObject());
  Variant version;
  ASSERT_EQ(InvokeByName(local.Get(), "Version", DISPATCH_METHOD, {}, &version), S_OK);
  Variant text;
  ASSERT_EQ(VariantChangeType(text, version, 0, VT_BSTR), S_OK);
  ASSERT_FALSE(text.Str().empty());
  EXPECT_EQ(Run({"get", "Version"}, &output, &error), 0) << error;
  EXPECT_EQ(output, text.Str() + "\n");
  EXPECT_EQ(Run({"get", "FrameBuffers"}, &output, &error), 0) << error;
  EXPECT_EQ(output, std::to_string(InvokeByName(local.Get(), "FrameBuffers", DISPATCH_PROPERTYGET, {}, &text) == S_OK
                                       ? text.I4()
                                       : -1) +
                        "\n");

  // A member error is a script error with the program's text; nothing at the socket is a refusal.
  EXPECT_EQ(Run({"call", "NoSuchMember"}, &output, &error), 3);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Run({"--socket", (m_runtime / "nothing.sock").string(), "get", "Version"}, &output, &error), 2);
  EXPECT_EQ(Run({"read"}, &output, &error), 1) << "a usage error";
}

TEST_F(RemoteProgramTest, KestoAutoReadsAMessageTakesItToTheOutputAndErasesIt) {
  ASSERT_NE(AddText("Remote", 30), nullptr);
  SaveMessage(42);
  ASSERT_FALSE(CanvasHas("Remote"));

  std::string output, error;
  ASSERT_EQ(Run({"read", "42"}, &output, &error), 0) << error;
  EXPECT_TRUE(CanvasHas("Remote")) << "message 42 is on the canvas";

  const int32_t channel = m_session->Output()->ChannelNumber();
  auto advised = [](testing::KestoAutoRun& client) {
    return client.Started() &&
           client.RunUntil([&] { return client.Poll() || client.Output().find("advised\n") != std::string::npos; }, Pump) &&
           client.Output().find("advised\n") != std::string::npos;
  };

  // The canvas plays the message on the channel's own frame loop, as the canvas's play to the output
  // does: the play reaches the end of the scene and raises its end (event 13), which an events client,
  // there before the play starts, sees, and then ends.
  {
    testing::KestoAutoRun ends({"events", "--until", "13", "--timeout", "60"});
    ASSERT_TRUE(advised(ends)) << ends.Error();
    const int64_t before = m_session->Output()->FrameCount();
    ASSERT_TRUE(m_session->Canvas()->PlayScene(0, -1));
    ASSERT_NE(m_session->Output()->Channel()->GetCueWorker(), nullptr) << "the scene plays on the cue/play worker";
    EXPECT_EQ(ends.Wait(Pump), 0) << ends.Output() << ends.Error();
    EXPECT_NE(ends.Output().find("EventEx 13 " + std::to_string(channel) + "\n"), std::string::npos) << ends.Output();
    EXPECT_EQ(ends.Output().find("EventEx 9 "), std::string::npos) << "no abort: " << ends.Output();
    EXPECT_TRUE(ends.RunUntil([&] { return m_session->Output()->FrameCount() > before; }, Pump))
        << "the play's frames reach the output";
    EXPECT_TRUE(ends.RunUntil([&] { return !m_session->Output()->Channel()->IsCueWorkerRunning(); }, Pump));
  }

  // The take runs a pass of the output side's play thread: it starts (event 30) and finishes (event 29).
  testing::KestoAutoRun events({"events", "--until", "29", "--timeout", "60"});
  ASSERT_TRUE(advised(events)) << events.Error();
  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(Run({"take", std::to_string(channel)}, &output, &error), 0) << error;
  ASSERT_TRUE(events.RunUntil([&] { return m_session->Output()->FrameCount() > before + 5; }, Pump))
      << "the channel plays";
  // The scene on air is the message, and its white text reaches the output's frames.
  CSceneElements* onAir = Channel()->GetOutputSceneManager()->GetCurrentScene();
  ASSERT_NE(onAir, nullptr);
  ASSERT_NE(onAir->GetSceneGraph(), nullptr);
  EXPECT_NE(onAir->GetSceneGraph()->FindNodeByName("Remote"), nullptr);
  bool ink = false;
  // The newest frame stays once the play has ended, so the text is looked for until it shows.
  events.RunUntil([&] { return ink = testing::WhiteInk(m_session->Output()->LatestFrame()) > 200; }, Pump);
  EXPECT_TRUE(ink) << "the output's frames show the text";
  EXPECT_EQ(events.Wait(Pump), 0) << events.Output() << events.Error();
  EXPECT_NE(events.Output().find("EventEx 30 " + std::to_string(channel) + "\n"), std::string::npos) << events.Output();
  EXPECT_NE(events.Output().find("EventEx 29 " + std::to_string(channel) + "\n"), std::string::npos) << events.Output();

  ASSERT_EQ(Run({"erase", "EraseScene"}, &output, &error), 0) << error;
  EXPECT_FALSE(CanvasHas("Remote")) << "the erase took the scene off the canvas";
}

TEST_F(RemoteProgramTest, AShellScriptReadsFillsTakesAndErasesAMessage) {
  ASSERT_NE(AddText("Scripted", 30), nullptr);
  ASSERT_NE(AddFields(), nullptr);
  SaveMessage(7);
  const std::string channel = std::to_string(m_session->Output()->ChannelNumber());
  // The shell finds kesto-auto on its PATH, as an installed one would be.
  const std::string folder = std::filesystem::path(KESTO_AUTO_PROGRAM).parent_path().string();
  const std::string script = std::string(KESTO_SOURCE_DIR) + "/tools/kesto-auto/read-take-erase.sh";
  testing::KestoAutoRun shell({"/bin/sh", "-c", "PATH=\"" + folder + ":$PATH\" sh \"" + script + "\" 7 " + channel + " 2 Home Lions"}, "/bin/sh");
  ASSERT_TRUE(shell.Started());
  // While the script waits, message 7 is on the output.
  auto onAir = [this] {
    CSceneElements* scene = Channel()->GetOutputSceneManager()->GetCurrentScene();
    return scene != nullptr && scene->GetSceneGraph() != nullptr && scene->GetSceneGraph()->FindNodeByName("Scripted") != nullptr &&
           Channel()->GetOutputSceneManager()->HasPlayingScene();
  };
  EXPECT_TRUE(shell.RunUntil([&] { return onAir() || shell.Poll(); }, Pump));
  EXPECT_TRUE(onAir()) << "message 7 was read and taken";
  CSceneElements* taken = Channel()->GetOutputSceneManager()->GetCurrentScene();
  CSceneGraph* takenGraph = taken != nullptr ? taken->GetSceneGraph() : nullptr;
  EXPECT_EQ(FieldText(takenGraph, 1), "Lions") << "the script filled the message's field before the take";
  EXPECT_EQ(FieldText(takenGraph, 2), "");
  EXPECT_EQ(shell.Wait(Pump), 0) << shell.Output() << shell.Error();
  EXPECT_TRUE(shell.RunUntil([this] { return !Channel()->GetOutputSceneManager()->HasPlayingScene(); }, Pump, 20))
      << "the output was erased";
}

TEST_F(RemoteProgramTest, KestoAutoSetsATemplateFieldOfTheCurrentScene) {
  CWindow2D* window = AddFields();
  ASSERT_NE(window, nullptr);
  CMyElementOL& elements = window->Engine().DLObject().Elements();

  std::string output, error;
  ASSERT_EQ(Run({"field", "Away", "Bears \"Chicago\""}, &output, &error), 0) << error;
  EXPECT_EQ(Utf16ToUtf8(elements.GetTextRegionPtr(2)->GetText()), "Bears \"Chicago\"");
  EXPECT_EQ(Utf16ToUtf8(elements.GetTextRegionPtr(1)->GetText()), "") << "the other field keeps its text";
  ASSERT_EQ(Run({"field", "Home", "Lions"}, &output, &error), 0) << error;
  EXPECT_EQ(Utf16ToUtf8(elements.GetTextRegionPtr(1)->GetText()), "Lions");
  // A text that looks like a number stays the text it is.
  ASSERT_EQ(Run({"field", "Home", "007"}, &output, &error), 0) << error;
  EXPECT_EQ(Utf16ToUtf8(elements.GetTextRegionPtr(1)->GetText()), "007");
  // A field the scene does not have is a script error.
  EXPECT_EQ(Run({"field", "Nowhere", "x"}, &output, &error), 3);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Run({"field", "Home"}, &output, &error), 1) << "a usage error";
}

TEST_F(RemoteProgramTest, KestoAutoRunsAScriptWithKestoBoundToTheRemoteRoot) {
  const std::filesystem::path script = m_folder.Path() / "status.vbs";
  {
    std::ofstream(script) << "Kesto.Message = 77\r\n"
                             "KestoAuto.Out Kesto.Message\r\n"
                             "Set fb = Kesto.FrameBuffer(Kesto.ActiveFrameBuffer)\r\n"
                             "KestoAuto.Out TypeName(fb.Name)\r\n";
  }
  std::string output, error;
  ASSERT_EQ(Run({"run", script.string()}, &output, &error), 0) << error;
  EXPECT_EQ(output, "77\nString\n");
  EXPECT_EQ(Document().GetMessageNumber(), 77);

  const std::filesystem::path broken = m_folder.Path() / "broken.vbs";
  { std::ofstream(broken) << "Kesto.Message = 5\r\nKesto.NoSuchThing 1\r\n"; }
  EXPECT_EQ(Run({"run", broken.string()}, &output, &error), 3);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// The canvas object's scene is the scene the canvas shows: a script reads it, finds its windows and
// selects one on the canvas.
TEST_F(RemoteProgramTest, AScriptReachesTheCanvasSceneAndSelectsInIt) {
  ASSERT_NE(AddText("Picked", 30), nullptr);
  ASSERT_NE(AddText("Other", 30), nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  const std::filesystem::path script = m_folder.Path() / "scene.vbs";
  {
    std::ofstream(script) << "Set s = Kesto.ActiveCanvas.Scene\r\n"
                             "If s Is Nothing Then KestoAuto.Fail \"the canvas has no scene\"\r\n"
                             "KestoAuto.Out s.NodeCount\r\n"
                             "KestoAuto.Out s.Exists(\"Picked\") & \" \" & s.Exists(\"Nowhere\")\r\n"
                             "s.Select \"Picked\"\r\n"
                             "KestoAuto.Out s.ActiveObject.Name\r\n";
  }
  std::string output, error;
  ASSERT_EQ(Run({"run", script.string()}, &output, &error), 0) << error;
  EXPECT_EQ(output, std::to_string(graph->GetNodeCount()) + "\nTrue False\nPicked\n");
  ASSERT_NE(Document().GetCurrentNode(), nullptr);
  EXPECT_EQ(Document().GetCurrentNode()->GetName(), "Picked") << "the selection reached the canvas";

  // A plain member path reaches it too.
  ASSERT_EQ(Run({"get", "ActiveCanvas.Scene.NodeCount"}, &output, &error), 0) << error;
  EXPECT_EQ(output, std::to_string(graph->GetNodeCount()) + "\n");
}

// A remote mouse click lands where it would on a canvas of the area the client gave: the point is
// scaled to the canvas's client area, and the window under it is selected, as the operator's click
// selects it.
TEST_F(RemoteProgramTest, ARemoteClickSelectsTheWindowUnderItsScaledPoint) {
  CanvasWidget* widget = m_shell->GetMainWindow()->CanvasWindow();
  const RECT client = m_session->Canvas()->ClientRect();
  const int32_t width = client.right - client.left, height = client.bottom - client.top;
  QImage before = widget->grab().toImage();
  ASSERT_EQ(before.width(), width);
  ASSERT_EQ(before.height(), height);
  auto addWindow = [&](const char* name, double x, double y) {
    return AddWindowAndFindItsInk(widget, before, "remote-click-", name, -x, y);
  };
  const auto [left, leftInk] = addWindow("Left", -0.4, 0.5);
  const auto [right, rightInk] = addWindow("Right", 0.4, -0.5);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_GE(leftInk.x, 0) << "the left window's text is not on the canvas";
  ASSERT_GE(rightInk.x, 0) << "the right window's text is not on the canvas";

  ASSERT_NE(leftInk.y, rightInk.y);

  struct Case {
    const char* what;
    double scale;  // the client's area over the canvas's
    bool onArea;   // the point given on that area (else the canvas's own point, unscaled)
    bool hits;
  } cases[] = {
      {"an area of half the canvas doubles the point", 0.5, true, true},
      {"an area of the canvas's size keeps it", 1.0, true, true},
      {"an area of twice the canvas halves it", 2.0, true, true},
      {"the canvas's point on a half-size area lands beyond the window", 0.5, false, false},
  };
  for (const Case& c : cases) {
    // Each click starts from none of the windows selected: the scene's camera is the current node, as
    // the program always has one.
    Document().ClearSelection(nullptr);
    CNode* camera = Channel()->GetSceneGraph()->GetNextNode(nullptr);
    Document().SetCurrentNode(camera, nullptr);
    ASSERT_EQ(Document().GetCurrentNode(), camera);
    const int32_t areaWidth = int32_t(width * c.scale), areaHeight = int32_t(height * c.scale);
    const double toArea = c.onArea ? double(areaWidth) / width : 1.0;
    const std::string x = std::to_string(int32_t(rightInk.x * toArea));
    const std::string y = std::to_string(int32_t(rightInk.y * (c.onArea ? double(areaHeight) / height : 1.0)));
    const std::string area[] = {std::to_string(areaWidth), std::to_string(areaHeight)};
    std::string output, error;
    ASSERT_EQ(Run({"call", "ActiveCanvas.RemoteMouse", "513", "1", x, y, area[0], area[1]}, &output, &error), 0)
        << c.what << ": " << error;
    ASSERT_EQ(Run({"call", "ActiveCanvas.RemoteMouse", "514", "0", x, y, area[0], area[1]}, &output, &error), 0)
        << c.what << ": " << error;
    EXPECT_EQ(Document().GetCurrentNode() == right, c.hits) << c.what;
  }
}

// The operator's click on the canvas widget picks the text window whose text is under the pointer,
// whichever of two windows stacked one above the other it is, on a canvas smaller than the picture.
TEST_F(RemoteProgramTest, AClickOnTheCanvasPicksEitherOfTwoStackedWindows) {
  CanvasWidget* widget = m_shell->GetMainWindow()->CanvasWindow();
  QImage before = widget->grab().toImage();
  auto addWindow = [&](const char* name, double y) {
    return AddWindowAndFindItsInk(widget, before, "stacked-", name, 0.0, y);
  };
  const auto [upper, upperInk] = addWindow("Upper", 0.5);
  const auto [lower, lowerInk] = addWindow("Lower", -0.5);
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  ASSERT_GE(upperInk.x, 0) << "the upper window's text is not on the canvas";
  ASSERT_GE(lowerInk.x, 0) << "the lower window's text is not on the canvas";
  ASSERT_LT(upperInk.y, lowerInk.y);

  struct Case {
    const char* what;
    CNode* node;
    POINT ink;
  } cases[] = {
      {"the upper window", upper, upperInk},
      {"the lower window", lower, lowerInk},
      {"the upper window again", upper, upperInk},
  };
  for (const Case& c : cases) {
    const QPointF at(c.ink.x, c.ink.y);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    ASSERT_NE(Document().GetCurrentNode(), nullptr) << c.what << ": nothing picked at " << c.ink.x << "," << c.ink.y;
    EXPECT_EQ(Document().GetCurrentNode()->GetName(), c.node->GetName()) << c.what;
  }
}

// A take plays the scene on the output from a fresh start, and the play ends with the scene held: an
// events client sees the scene's reset (21), its start on the output (22) and its stop (23), in that
// order, each with the serial number of the scene on air.
TEST_F(RemoteProgramTest, AnEventsClientSeesATakenScenesResetStartAndStopWithItsSerial) {
  ASSERT_NE(AddText("Serial", 20), nullptr);
  testing::KestoAutoRun events({"events", "--until", "23", "--timeout", "60"});
  ASSERT_TRUE(events.Started());
  ASSERT_TRUE(events.RunUntil([&] { return events.Poll() || events.Output().find("advised\n") != std::string::npos; }, Pump) &&
              events.Output().find("advised\n") != std::string::npos)
      << events.Error();
  std::string output, error;
  ASSERT_EQ(Run({"take", std::to_string(m_session->Output()->ChannelNumber())}, &output, &error), 0) << error;
  EXPECT_EQ(events.Wait(Pump), 0) << events.Output() << events.Error();
  CSceneElements* onAir = Channel()->GetOutputSceneManager()->GetCurrentScene();
  ASSERT_NE(onAir, nullptr);
  ASSERT_NE(onAir->GetSceneGraph()->FindNodeByName("Serial"), nullptr) << "the taken scene is not on air";
  const std::string serial = " " + std::to_string(onAir->GetSerial()) + "\n";
  const std::string& seen = events.Output();
  const size_t reset = seen.find("EventEx 21" + serial), start = seen.find("EventEx 22" + serial),
               stop = seen.find("EventEx 23" + serial);
  ASSERT_NE(reset, std::string::npos) << seen;
  ASSERT_NE(start, std::string::npos) << seen;
  ASSERT_NE(stop, std::string::npos) << seen;
  EXPECT_LT(reset, start) << seen;
  EXPECT_LT(start, stop) << seen;
  EXPECT_EQ(onAir->GetState(), PS_HOLD) << "the scene holds on air once its play has ended";
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST(StartUpStatusTest, WithoutAProgramNothingHasStarted) {
  ASSERT_EQ(GetKestoApp(), nullptr);
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  Variant status;
  ASSERT_EQ(InvokeByName(kesto.Get(), "StartUpStatus", DISPATCH_PROPERTYGET, {}, &status), S_OK);
  EXPECT_EQ(status, Variant(int32_t(0)));
  EXPECT_EQ(InvokeByName(kesto.Get(), "StartUpStatus", DISPATCH_PROPERTYPUT, {Variant(int32_t(3))}, nullptr),
            DISP_E_EXCEPTION)
      << "read-only";
}

}  // namespace
}  // namespace kesto
