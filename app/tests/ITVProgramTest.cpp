// The running program's interactive-TV event and HTML windows and its node files: an event added from
// the "ITV Event" window at the current frame goes to a loopback target while the scene plays on the
// memory channel; File Open opens HTML pages in a browser window and node files into the scene.

#include <gtest/gtest.h>

#include <poll.h>

#include <QMdiSubWindow>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/KestoApp.h"
#include "app/WindowCommands.h"
#include "app/tests/OnAirProgram.h"
#include "app/ui/ProgramITV.h"
#include "app/ui/ProgramNodeTools.h"
#include "control/ui/HTMLBrowserFrame.h"
#include "control/ui/ITVEventWindow.h"
#include "document/TimelineDoc.h"
#include "elements/ITVEventPrimitive.h"
#include "platform/Profile.h"
#include "platform/TcpSocket.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

// Accepts connections on loopback and keeps what each carried until its peer closed.
class LoopbackSink {
public:
  LoopbackSink() {
    int error = 0;
    listening = m_listener.Listen("127.0.0.1", 0, 8, &error);
    m_thread = std::thread([this] { Run(); });
  }
  ~LoopbackSink() {
    m_stop = true;
    m_thread.join();
  }
  int Port() const { return m_listener.Port(); }
  std::vector<std::string> Texts() {
    std::lock_guard lock(m_lock);
    return m_texts;
  }
  bool listening = false;

private:
  void Run() {
    while (!m_stop) {
      pollfd p{m_listener.Fd(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      TcpSocket connection = m_listener.Accept(nullptr);
      if (!connection.IsOpen()) continue;
      std::string text;
      for (;;) {
        pollfd q{connection.Fd(), POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        char buffer[4096];
        const long n = connection.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
      }
      std::lock_guard lock(m_lock);
      m_texts.push_back(text);
    }
  }
  TcpListener m_listener;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<std::string> m_texts;
  std::thread m_thread;
};

class ITVProgram : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("KestoItv"); }
  CITVEventPrimitive* EventElement() {
    CSceneGraph* graph = Document().GetSceneGraph();
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
      if (auto* element = dynamic_cast<CITVEventPrimitive*>(node->GetPrimitive())) return element;
    return nullptr;
  }
};

TEST_F(ITVProgram, AnEventAddedAtTheCurrentFrameIsSentToTheTargetWhenTheScenePlays) {
  LoopbackSink sink;
  ASSERT_TRUE(sink.listening);
  const auto pages = m_folder.Path() / "pages";
  std::filesystem::create_directories(pages);
  std::ofstream(pages / "index.htm") << "<html><body style=\"background:#2040c0;color:white\"><h1>Vote now</h1><img src=\"logo.png\"></body></html>\n";
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"ITV", 400, 100, "Text", 40), nullptr);

  // The "ITV Event" window command opens the panel.
  Window()->Commands().Execute(kItvEventCommand);
  ProgramITV* itv = GetProgramITV();
  ASSERT_NE(itv, nullptr);
  ITVEventWindow* panel = itv->EventWindow();
  ASSERT_NE(panel, nullptr) << "the ITV Event window did not open";
  CITVEventView& model = panel->Model();
  model.targetIp = "127.0.0.1";
  model.targetPort = std::to_string(sink.Port());
  model.transportIndex = 1;
  model.pause = 0;
  model.transB.basePage = (pages / "index.htm").string();
  model.transB.htmlFileBase = "lid://pages/";
  model.transB.imageFileBase = "lid://images/";
  model.transB.eventType = 0;
  panel->ShowModel();

  Channel()->SetCurrentFrame(6, false);
  auto* add = panel->findChild<QPushButton*>("TimelineAdd");
  ASSERT_NE(add, nullptr);
  add->click();
  CITVEventPrimitive* element = EventElement();
  ASSERT_NE(element, nullptr) << "Timeline Add made no event node";
  EXPECT_EQ(element->GetNode()->GetName(), "ITVEvent");
  // The event node spans the scene: from frame 0 to the scene's last out-frame.
  EXPECT_EQ(element->GetNode()->GetInFrame(), 0);
  EXPECT_EQ(element->GetNode()->GetOutFrame(), Document().GetSceneGraph()->GetLastOutFrame());
  EXPECT_GE(element->GetNode()->GetOutFrame(), 39);
  ASSERT_NE(element->FindEventAtFrame(6), nullptr);
  EXPECT_EQ(element->FindEventAtFrame(6)->name, std::to_string(sink.Port()));

  // To air from the Output menu, then played on the memory channel from the canvas's keys.
  Channel()->SetCurrentFrame(0, false);
  QAction* send = MenuCommand(40053);
  ASSERT_NE(send, nullptr);
  const int64_t taken = Output().FrameCount();
  send->trigger();
  ASSERT_GT(WaitForFrame(taken, [](const OutputFrame& f) { return f.width > 0; }).width, 0);
  EXPECT_TRUE(sink.Texts().empty()) << "a still take sent the event";
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return sink.Texts().size() >= 3;
      },
      std::chrono::seconds(60)))
      << "the target heard " << sink.Texts().size() << " texts; panel says: " << model.status;
  const std::vector<std::string> texts = sink.Texts();
  EXPECT_EQ(texts[0], std::string("<package mode=\"deleteall\"/>") + '\0');
  EXPECT_EQ(texts[1], std::string("<package mode=\"add\">\n"
                                  "\t<file base=\"lid://pages/\" name=\"index.htm\"></file>\n"
                                  "\t<file base=\"lid://images/\" name=\"logo.png\"></file>\n"
                                  "</package>") + '\0');
  EXPECT_EQ(texts[2], std::string("<package mode=\"transmit\"/>") + '\0');
  // The preview window shows the page.
  CHTMLBrowserFrame* preview = itv->GetHtmlBrowserDoc(false);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Document().GetTitle().rfind("ITV - ", 0), 0u);
  EXPECT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        const std::string shown = preview->CurrentAddress();
        return shown.size() >= 9 && shown.compare(shown.size() - 9, 9, "index.htm") == 0;
      },
      std::chrono::seconds(30)))
      << "the preview shows " << preview->CurrentAddress();
  // The page itself is there.
  // (The page answers later, perhaps after the test: the answer goes where it outlives the test.)
  auto text = std::make_shared<QString>();
  EXPECT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        preview->WebView()->page()->toPlainText([text](const QString& t) { *text = t; });
        return text->contains("Vote now");
      },
      std::chrono::seconds(30)))
      << "the preview holds " << text->toStdString();
}

// A page's script reaches the window's automation object: its "Status" method takes a text and the
// script goes on.
TEST_F(ITVProgram, AnHtmlPageCallsTheWindowsStatusMethod) {
  const auto page = m_folder.Path() / "Status.htm";
  std::ofstream(page) << "<html><head><title>Loading</title><script>"
                         "try { window.external.Status('On air'); document.title = 'Status answered'; }"
                         "catch (e) { document.title = 'Status failed: ' + e; }"
                         "</script></head><body>status</body></html>\n";
  m_app->OpenFileByType(page.string(), false);
  ProgramITV* itv = GetProgramITV();
  ASSERT_NE(itv, nullptr);
  ASSERT_EQ(itv->HtmlWindows().size(), 1u);
  CHTMLBrowserFrame* browser = itv->HtmlWindows().front();
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return browser->WebView()->title().startsWith("Status ");
      },
      std::chrono::seconds(60)))
      << "the page did not load: " << browser->WebView()->title().toStdString();
  EXPECT_EQ(browser->WebView()->title().toStdString(), "Status answered");
}

TEST_F(ITVProgram, FileOpenOpensHtmlPagesAndNodeFiles) {
  const auto page = m_folder.Path() / "Welcome.htm";
  std::ofstream(page) << "<html><head><title>Welcome Page</title></head><body>hello</body></html>\n";
  m_app->OpenFileByType(page.string(), false);
  ProgramITV* itv = GetProgramITV();
  ASSERT_NE(itv, nullptr);
  ASSERT_EQ(itv->HtmlWindows().size(), 1u);
  CHTMLBrowserFrame* browser = itv->HtmlWindows().front();
  EXPECT_FALSE(browser->Document().IsITV());
  ASSERT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        return browser->Document().GetTitle() == "Welcome Page";
      },
      std::chrono::seconds(60)))
      << "the page did not load: " << browser->WebView()->title().toStdString() << ", "
      << browser->Document().GetTitle();
  EXPECT_EQ(browser->WebView()->title(), "Welcome Page");

  // The layout keeps the browser windows: a preview window stored reopens as one, with its prefix.
  ASSERT_NE(itv->GetHtmlBrowserDoc(true), nullptr);
  itv->SaveLayout();
  EXPECT_EQ(GetProfileInt("HTMLViews", "Count", 0), 2);
  itv->RestoreHtmlViews(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(itv->HtmlWindows().size(), 2u);
  CHTMLBrowserFrame* preview = itv->GetHtmlBrowserDoc(false);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Document().GetTitle().rfind("ITV - ", 0), 0u) << preview->Document().GetTitle();
  int plain = 0;
  for (CHTMLBrowserFrame* frame : itv->HtmlWindows()) plain += frame->Document().IsITV() ? 0 : 1;
  EXPECT_EQ(plain, 1);

  // Node files: what was exported comes back into the scene by File Open.
  CSceneGraph* graph = Document().GetSceneGraph();
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Sweep");
  graph->AddNode(node, nullptr, -1, true);
  node->SetKey(XPosition, 0, 1.5, ModeDefault, true);
  Document().SelectNode(node, true, false, false, nullptr);
  const std::string file = (m_folder.Path() / "sweep.kqn").string();
  std::string error;
  ASSERT_TRUE(ExportNodeObjectFile(Document(), file, false, &error)) << error;
  const size_t before = graph->GetNodeCount();
  m_app->OpenFileByType(file, false);
  ASSERT_EQ(graph->GetNodeCount(), before + 1);
  int sweeps = 0;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    if (n->GetName() != "Sweep") continue;
    ++sweeps;
    double x = 0.0;
    EXPECT_TRUE(n->GetKeyAt(XPosition, 0, &x, nullptr));
    EXPECT_DOUBLE_EQ(x, 1.5);
  }
  EXPECT_EQ(sweeps, 2);
  // A file that is not a node file adds nothing.
  std::ofstream(m_folder.Path() / "bad.kqn") << "x";
  m_app->OpenFileByType((m_folder.Path() / "bad.kqn").string(), false);
  EXPECT_EQ(graph->GetNodeCount(), before + 1);
}

}  // namespace
}  // namespace kesto::testing
