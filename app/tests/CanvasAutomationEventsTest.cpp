// The canvas's events on the running program's automation socket: a client that drives the program
// and advised for events is told the caret's size and position when the caret is placed (message
// 1206) and the canvas's new tool cursor; without a client the message places the caret only.

#include <cstdlib>

#include "app/tests/RunningProgram.h"
#include "automation/remote/AutomationClient.h"
#include "automation/remote/AutomationSocket.h"
#include "canvas/MfcglView.h"
#include "platform/MessageHub.h"

namespace kesto::testing {
namespace {

WPARAM Pack(int32_t low, int32_t high) { return WPARAM(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16); }

std::vector<int32_t> Integers(const remote::RemoteEvent& event) {
  std::vector<int32_t> values;
  for (const Variant& value : event.args) values.push_back(value.I4());
  return values;
}

class CanvasAutomationEventsTest : public RunningProgramTest {
protected:
  // The program as an automation client starts it: server mode, its socket in the test's folder.
  void StartServerProgram(const std::string& name) {
    m_socketPath = (m_folder.Path() / "run" / "automation.sock").string();
    ::setenv("KESTO_AUTOMATION_SOCKET", m_socketPath.c_str(), 1);
    StartProgram(name, true, {"-FORCESERVER"});
    ASSERT_TRUE(m_app->StartAutomationServer(m_socketPath));
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
  }
  LRESULT PlaceCaret(int32_t width, int32_t height, int32_t x, int32_t y) {
    return m_hub->Send(m_session->Canvas()->Receiver(), CMfcglView::kMsgPlaceCaret, Pack(width, height),
                       LPARAM(Pack(x, y)));
  }
  std::string m_socketPath;
};

TEST_F(CanvasAutomationEventsTest, WithoutAClientTheCaretMessageSendsNothing) {
  StartProgram("caret-no-client");
  ASSERT_FALSE(m_app->IsAutomatedClient());
  CMfcglView* canvas = m_session->Canvas();
  const LRESULT placed = PlaceCaret(2, 16, 30, 40);
  EXPECT_EQ(canvas->HasCaret(), placed == 1) << "the caret only where the canvas has the focus";
  EXPECT_EQ(canvas->FireCaretSizeEvent(2, 16, 100, 100), E_NOTIMPL);
  EXPECT_EQ(canvas->FireCaretPositionEvent(30, 40, 100, 100), E_NOTIMPL);
  EXPECT_EQ(canvas->FireCursorEvent(1), E_NOTIMPL);
}

TEST_F(CanvasAutomationEventsTest, ADrivingClientReceivesTheCaretAndCursorEvents) {
  StartServerProgram("caret-client");
  ASSERT_TRUE(m_app->IsAutomatedClient());
  m_app->SetAutomationUI(true);
  std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
  ASSERT_TRUE(client);
  HRESULT made = E_FAIL;
  DispatchPtr root = client->CreateRoot(&made);
  ASSERT_TRUE(root) << made;
  ASSERT_EQ(client->Advise(), S_OK);

  CMfcglView* canvas = m_session->Canvas();
  const RECT area = canvas->ClientRect();
  const int32_t width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);
  ASSERT_EQ(PlaceCaret(3, 18, 50, -4), 1) << "a driving client places the caret without the focus";
  struct Expected {
    const char* method;
    std::vector<int32_t> args;
  };
  const Expected expected[] = {
      {"CaretSizeChanged", {3, 18, width, height}},
      {"CaretPositionChanged", {50, -4, width, height}},
  };
  for (const Expected& e : expected) {
    std::optional<remote::RemoteEvent> event = client->NextEvent(10000);
    ASSERT_TRUE(event) << e.method;
    EXPECT_EQ(event->method, e.method);
    EXPECT_EQ(Integers(*event), e.args) << e.method;
  }

  EXPECT_EQ(canvas->FireCursorEvent(5), S_OK);
  std::optional<remote::RemoteEvent> cursor = client->NextEvent(10000);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->method, "CursorChanged");
  EXPECT_EQ(Integers(*cursor), std::vector<int32_t>{5});

  // A client that stops listening gets nothing more; the caret is still placed.
  ASSERT_EQ(client->Unadvise(), S_OK);
  EXPECT_EQ(PlaceCaret(3, 18, 7, 8), 1);
  EXPECT_EQ(canvas->FireCursorEvent(5), E_NOTIMPL);
  EXPECT_FALSE(client->NextEvent(0));
}

}  // namespace
}  // namespace kesto::testing
