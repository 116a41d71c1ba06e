// The automation road as a station drives the program, off-screen and with no one at the screen: the
// program starts from its settings files alone (the telnet login stored by `kesto -SetTelnetLogin`),
// a controller logs in on its telnet endpoint on loopback and kesto-auto talks to its automation
// socket. A message whose text has blanks is read, a field is updated, the message is taken and the
// memory output's frames show the new text; erased, they are clear. A missing message and a missing
// field fail at once on both roads, and a prompt raised for a request is answered without waiting:
// no modal box is ever shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MessageBoxes.h"
#include "app/tests/RunningProgram.h"
#include "automation/remote/tests/KestoAutoRunner.h"
#include "canvas/MfcglView.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

using namespace std::chrono_literals;

namespace kesto {
namespace {

void Pump() { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10); }

std::string Checksummed(const std::string& line) {
  int sum = 0;
  for (char c : line) sum += static_cast<signed char>(c);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", unsigned(sum & 0xFF));
  return line + digits + "\r\n";
}

// The program's box display as a screen would have it: what it was asked to show, and how.
class WatchedBoxes : public BoxDisplay {
public:
  int Show(const std::string& text, const std::string&, unsigned style, const BoxPlacement*) override {
    waited.push_back(text);  // a modal box: someone would have had to answer it
    return DefaultAnswer(style);
  }
  void ShowWithoutWaiting(const std::string& text, const std::string&, unsigned) override { shown.push_back(text); }
  bool Shown(const std::string& part) const {
    for (const std::string& text : shown)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> waited;
  std::vector<std::string> shown;
};

class AutomationRoadTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    int port = 0;
    port = testing::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    // The settings as the README's control section writes them, then the login from the command line.
    char portText[16];
    std::snprintf(portText, sizeof portText, "%08x", unsigned(port));
    {
      std::ofstream settings(m_folder.Path() / "HKCU.reg");
      settings << "REGEDIT4\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Settings]\n"
                  "\"AutomationSocketAlways\"=dword:00000001\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Zltemulation]\n"
                  "\"SerialPort\"=dword:00000004\n"
                  "\"Telnet Address\"=\"127.0.0.1\"\n"
                  "\"Telnet Port\"=dword:"
               << portText
               << "\n"
                  "\"Allow Macro Command\"=dword:00000001\n\n";
    }
    testing::KestoAutoRun login({"/bin/sh", "-c", "printf 'road works\\n' | \"" KESTO_PROGRAM "\" -SetTelnetLogin op"},
                                "/bin/sh");
    ASSERT_TRUE(login.Started());
    ASSERT_EQ(login.Wait([] { std::this_thread::sleep_for(5ms); }), 0) << login.Error();
    Registry::SetFolder({});  // the program reads the files as they are now

    StartProgram("kesto-road");
    if (HasFatalFailure()) return;
    // The program's own prompt, on a display that tells whether any box waited.
    SetPrompt(&GetMessageBoxPath());
    GetMessageBoxPath().SetDisplay(&m_boxes);
    ASSERT_NE(m_app->GetAutomationSocket(), nullptr) << "the setting opens the automation socket";
    CTelnetServer* server = GetZltLink().TelnetServer();
    ASSERT_NE(server, nullptr) << "the settings open the telnet endpoint";
    EXPECT_EQ(server->Port(), port);
    std::string error;
    ASSERT_TRUE(m_telnet.Connect("127.0.0.1", server->Port(), &error)) << error;
    Await("User: ");
    Send("op\r\n");
    Await("Password: ");
    Send("road works\r\n");
    Await("\r\n");
  }
  void TearDown() override {
    GetMessageBoxPath().SetDisplay(nullptr);
    testing::RunningProgramTest::TearDown();
  }

  void Send(const std::string& text) { m_telnet.Send(text.data(), text.size()); }
  // What came up to and including `text`, the program running meanwhile.
  std::string Await(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (m_pending.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      char buffer[4096];
      const long count = m_telnet.Receive(buffer, sizeof buffer);
      if (count > 0) m_pending.append(buffer, size_t(count));
      if (count == 0) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const size_t at = m_pending.find(text);
    if (at == std::string::npos) return std::exchange(m_pending, {});
    std::string got = m_pending.substr(0, at + text.size());
    m_pending.erase(0, at + text.size());
    return got;
  }

  struct Ran {
    int code = -1;
    std::string output, error;
    std::chrono::milliseconds took{0};
  };
  Ran Auto(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    testing::KestoAutoRun run(args);
    EXPECT_TRUE(run.Started());
    Ran ran;
    ran.code = run.Wait(Pump);
    ran.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ran.output = run.Output();
    ran.error = run.Error();
    return ran;
  }

  // A text window of the canvas scene with white text in a large bold face.
  void AddField(const char* name, const std::u16string& text) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(canvas->MakeCurrent());
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 560, 80));
    window->Engine().DLObject().SetWideText(text.c_str());
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(false);
  }
  std::u16string FieldText(const char* name) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CNode* node = graph != nullptr ? graph->FindNodeByName(name) : nullptr;
    auto* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
    return window != nullptr ? window->Engine().DLObject().GetWideText() : u"<no field>";
  }

  // Runs the program until `done` holds; false when 20 s pass first.
  template <class Done>
  static bool PumpUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + testing::ScaledBound(std::chrono::seconds(20));
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
    }
    return true;
  }
  // The white ink of the newest output frame once it passes `above`; what it was when the wait ended.
  int InkOnAir(int above, const char* keepAs) {
    int ink = 0;
    PumpUntil([&] { return (ink = testing::WhiteInk(m_session->Output()->LatestFrame())) > above; });
    Keep(keepAs);
    return ink;
  }
  bool ClearOnAir(const char* keepAs) {
    const bool clear = PumpUntil([&] { return testing::WhiteInk(m_session->Output()->LatestFrame()) == 0; });
    Keep(keepAs);
    return clear;
  }
  void Keep(const char* name) {
    const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
    if (keep == nullptr) return;
    const OutputFrame frame = m_session->Output()->LatestFrame();
    std::vector<uint8_t> rows(frame.rgba);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // as the key-less output shows it
    WriteRgbaPng(std::filesystem::path(keep) / (std::string(name) + ".png"), rows.data(), frame.width, frame.height);
  }

  bool NoModalOpen() const { return QApplication::activeModalWidget() == nullptr && m_boxes.waited.empty(); }

  WatchedBoxes m_boxes;
  TcpSocket m_telnet;
  std::string m_pending;
};

TEST_F(AutomationRoadTest, TelnetAndKestoAutoReadUpdateTakeAndEraseWithNoOneAtTheScreen) {
  AddField("Headline", u"GOOD MORNING WORLD");
  AddField("Name", u" ");
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(1)));
  Channel()->PrepareNewScene(20);

  // The controller reads message 1 to channel 1 and puts it on air.
  Send("V\\5\\3\\1\\1\\1\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), Checksummed("*V\\5\\\\"));
  const int headline = InkOnAir(100, "road-telnet");
  EXPECT_GT(headline, 100) << "the headline is not on the output";
  Ran ran = Auto({"erase"});
  ASSERT_EQ(ran.code, 0) << ran.error;
  EXPECT_TRUE(ClearOnAir("road-erased")) << "the erase left the headline on air";

  // The same message through the automation socket, with its name field filled before the take.
  ran = Auto({"read", "1"});
  ASSERT_EQ(ran.code, 0) << ran.error;
  EXPECT_EQ(FieldText("Headline"), u"GOOD MORNING WORLD");
  ran = Auto({"field", "Name", "ADA LOVELACE"});
  ASSERT_EQ(ran.code, 0) << ran.error;
  EXPECT_EQ(FieldText("Name"), u"ADA LOVELACE");
  ran = Auto({"take", "1"});
  ASSERT_EQ(ran.code, 0) << ran.error;
  EXPECT_GT(InkOnAir(headline + 200, "road-taken"), headline + 200) << "the new name is not on the output";
  ran = Auto({"erase", "EraseOutput1"});
  ASSERT_EQ(ran.code, 0) << ran.error;
  EXPECT_TRUE(ClearOnAir("road-erased-again")) << "EraseOutput1 left the message on air";
  // Every erase kind that names the channel takes what it shows off air.
  for (const char* kind : {"EraseActiveOutput", "EraseScene", "EraseScenes", "EraseAllOutput"}) {
    ASSERT_EQ(Auto({"read", "1"}).code, 0) << kind;
    ASSERT_EQ(Auto({"take"}).code, 0) << kind;
    EXPECT_GT(InkOnAir(100, "road-before-erase"), 100) << kind;
    ran = Auto({"erase", kind});
    EXPECT_EQ(ran.code, 0) << kind << ": " << ran.error;
    EXPECT_TRUE(ClearOnAir("road-after-erase")) << kind << " left the message on air";
  }
  ran = Auto({"erase", "EraseOutput3"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.error.find("no channel 3"), std::string::npos) << ran.error;

  // A missing message and a missing field fail at once, with the reason, on both roads.
  auto start = std::chrono::steady_clock::now();
  Send("V\\5\\3\\1\\1\\999\\1\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), Checksummed("V\\5\\000040b3\\\\"));
  Send("U\\@\\0T\\Nowhere\\x\\\\\r");
  const std::string refused = Await("\r\n");
  EXPECT_EQ(refused.rfind("0000", 0), 0u) << refused;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  ASSERT_EQ(Auto({"read", "1"}).code, 0);
  ran = Auto({"read", "999"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.error.find("does not exist"), std::string::npos) << ran.error;
  EXPECT_LT(ran.took, 1s);
  EXPECT_EQ(FieldText("Headline"), u"GOOD MORNING WORLD") << "a failed read leaves the canvas as it was";
  ran = Auto({"field", "Nowhere", "x"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.error.find("Nowhere"), std::string::npos) << ran.error;
  EXPECT_LT(ran.took, 1s);
  ran = Auto({"take", "7"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.error.find("no channel 7"), std::string::npos) << ran.error;
  EXPECT_TRUE(NoModalOpen());
}

TEST_F(AutomationRoadTest, APromptRaisedForARequestIsAnsweredWithoutWaitingAndFailsTheCall) {
  // A macro's message box, asked for over the socket: the call fails with the box's text.
  Ran ran = Auto({"call", "ExecuteMacro", "MsgBox \"Road check\""});
  EXPECT_EQ(ran.code, 3) << ran.output;
  EXPECT_NE(ran.error.find("Road check"), std::string::npos) << ran.error;
  EXPECT_LT(ran.took, 10s);
  EXPECT_TRUE(m_boxes.Shown("Road check")) << "the operator is not shown the prompt";
  // The same over telnet: the command is answered, and nothing waited.
  Send("E\\MsgBox \"On the line\"\\\\\r");
  const std::string answer = Await("\r\n");
  EXPECT_FALSE(answer.empty());
  EXPECT_TRUE(m_boxes.Shown("On the line")) << answer;
  // A read whose message had to answer a prompt did not read as asked: the controller gets the read's
  // error (here a macro message, allowed to be read from outside, that shows a box).
  m_frame->GetPreferences()->SetInt("ALLOW REMOTE MACRO READ", 1);
  {
    std::ofstream(MessagePath(5)) << "'M01  !!! DO NOT EDIT THE FIRST 4 LINES OF THIS FILE !!!\r\n'CHARSET:ANSI\r\n"
                                     "'ONLOAD:\r\n'RESET:NO\r\nMsgBox \"Read check\"\r\n";
  }
  Send("V\\5\\3\\1\\1\\5\\0\\\\\r");
  EXPECT_EQ(Await("\r\n"), "*\r\n");
  EXPECT_EQ(Await("\r\n"), Checksummed("V\\5\\000040b3\\\\"));
  EXPECT_TRUE(m_boxes.Shown("Read check")) << m_frame->GetLastReadFailure();
  EXPECT_TRUE(NoModalOpen());
  // The operator's own prompts still wait for the operator.
  AskUser("Operator question", "Kesto", MB_OK);
  EXPECT_EQ(m_boxes.waited, std::vector<std::string>{"Operator question"});
}


}  // namespace
}  // namespace kesto
