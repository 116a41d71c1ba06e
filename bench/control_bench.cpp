// The read-and-take road of the Zeltrin endpoint: a controller logged in on the program's own telnet
// endpoint on loopback sends "V\5\3\1\1\<n>\1\\" for a stored one-window message, and the time runs
// from the command's last byte to the first frame of channel 1's memory output that shows the
// message's white text, at 1920 x 1080 interlaced, 29.97 frames a second. Between two reads a blank
// message is taken, so every read has to reach the output anew. Reported: the median and the worst of
// 50 reads in output frames ("median_frames", "worst_frames") and in milliseconds ("median_ms", the
// 90th percentile "p90_ms", "worst_ms"), with the output frame's size ("width", "height"); and, to see
// where a slow read waits, the worst time until the "*" that accepts the command
// ("accepted_worst_ms") and the median and worst time until its result line, sent once the read
// handler on the user-interface thread has finished ("answered_median_ms", "answered_worst_ms"). The
// replies are timed on a thread of their own as they arrive. The rest of a read, from its result line
// to the air, is the wait for the output's next frame (up to one frame). KESTO_BENCH_EVERY_READ=1
// prints the three times of every read.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/QtShell.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "control/TelnetLogin.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "document/TimelineDoc.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kReads = 50;
constexpr auto kBound = std::chrono::seconds(30);

int InkOf(const OutputFrame& frame) {
  int ink = 0;
  for (int32_t y = 0; y < frame.height; y += 2)
    for (int32_t x = 0; x < frame.width; x += 2) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      if ((pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200) ++ink;
    }
  return ink;
}

template <class Done>
bool Pump(Done done) {
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// The program as it starts, with a messages folder and settings of its own.
class ProgramOnLoopback {
public:
  bool Start(std::string* error) {
    char pattern[] = "/tmp/kesto-control-bench-XXXXXX";
    m_folder = ::mkdtemp(pattern);
    ::setenv("KESTO_CONFIG_DIR", m_folder.c_str(), 1);
    ::setenv("KESTO_LOG_DIR", (m_folder / "logs").c_str(), 1);
    // The canvas resolution may not exceed the screen: an off-screen screen of 3840 x 2160.
    const std::filesystem::path screens = m_folder / "screens.json";
    if (std::FILE* file = std::fopen(screens.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 3840, \"height\": 2160, "
                 "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
                 file);
      std::fclose(file);
    }
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    Registry::SetFolder({});
    WriteProfileInt("Preference", "VIDEORES CX", 1920);
    WriteProfileInt("Preference", "VIDEORES CY", 1080);
    int port = 0;
    {
      TcpListener probe;
      int code = 0;
      if (!probe.Listen("127.0.0.1", 0, 1, &code)) return Fail(error, "no free port");
      port = probe.Port();
    }
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key);
    RegSetDword(key, "SerialPort", 4);
    RegSetDword(key, "Telnet Port", DWORD(port));
    RegCloseKey(key);
    TelnetLogin::Set("op", "secret");

    m_qt = std::make_unique<QApplication>(m_argc, m_argv);
    m_hub = std::make_unique<QtMessageHub>();
    SetMessageHub(m_hub.get());
    m_shell = std::make_unique<QtShell>();
    m_app = std::make_unique<CKestoApp>(m_shell.get(), std::vector<std::string>{}, (m_folder / "kesto-bench").string());
    if (!m_app->InitInstance()) return Fail(error, "the program did not start");
    const std::filesystem::path messages = m_folder / "Messages";
    std::filesystem::create_directories(messages);
    m_app->GetMainFrame()->SetAssetDirectory("MESSAGES", messages.string());
    m_messages = messages;
    m_session = m_shell->GetMainWindow()->Session();
    if (m_session == nullptr || m_session->Canvas() == nullptr || m_session->Output() == nullptr)
      return Fail(error, "no canvas or memory output");
    CTelnetServer* server = GetZltLink().TelnetServer();
    if (server == nullptr) return Fail(error, "the telnet endpoint did not open");
    std::string why;
    if (!m_client.Connect("127.0.0.1", server->Port(), &why)) return Fail(error, why);
    StartListening();
    Await("User: ");
    Send("op\r\n");
    Await("Password: ");
    Send("secret\r\n");
    Await("\r\n");
    return true;
  }

  void Stop() {
    StopListening();
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    m_shell.reset();
    if (m_hub) m_hub->Shutdown();
    SetMessageHub(nullptr);
    m_hub.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // Stores the canvas scene with one text window (white text, or blank) under the number.
  bool StoreMessage(int number, const std::u16string& text) {
    CFrameBuffer* channel = m_session->Document().GetCurrentChannel();
    channel->PrepareNewScene(20);
    CSceneGraph* graph = channel->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || !canvas->MakeCurrent()) return false;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -96;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    if (!window->CreateEngineWindow(nullptr, 800, 160)) {
      delete window;
      return false;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    node->SetName("Text");
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(false);
    char name[16];
    std::snprintf(name, sizeof name, "%08d.kst", number);
    const bool saved = m_session->Document().OnSaveDocument((m_messages / name).string());
    channel->PrepareNewScene(20);
    return saved;
  }

  OutputFrame Latest() const { return m_session->Output()->LatestFrame(); }

  // The times of one read, in milliseconds from the command's last byte: the "*" that accepts it, the
  // result line (the read handler has finished), and the first output frame that shows (or no longer
  // shows) white text; and the output frames until then.
  struct Times {
    double accepted = 0, answered = 0, shown = 0, frames = 0;
  };

  // Reads the message with display on.
  bool Take(int number, bool inked, Times* times) {
    MemoryOutput& output = *m_session->Output();
    const std::string command = "V\\5\\3\\1\\1\\" + std::to_string(number) + "\\1\\\\\r";
    const int64_t before = output.FrameCount();
    const Clock::time_point sent = Clock::now();
    Send(command);
    int64_t seen = before;
    const bool shown = Pump([&] {
      if (output.FrameCount() <= before) return false;
      seen = output.FrameCount();
      return (InkOf(output.LatestFrame()) > 200) == inked;
    });
    const Clock::time_point onAir = Clock::now();
    const Clock::time_point accepted = Await("\r\n");
    const Clock::time_point answered = Await("\r\n");
    const auto ms = [&](Clock::time_point at) { return std::chrono::duration<double, std::milli>(at - sent).count(); };
    times->frames = double(seen - before);
    times->accepted = ms(accepted);
    times->answered = ms(answered);
    times->shown = ms(onAir);
    return shown;
  }

private:
  using Clock = std::chrono::steady_clock;

  static bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
  }
  void Send(const std::string& text) { m_client.Send(text.data(), text.size()); }

  // The controller's replies are read on a thread of their own, each byte with the time it came, so
  // that a reply's time does not wait for the user-interface thread this program pumps.
  void StartListening() {
    m_listening.store(true);
    m_listener = std::thread([this] {
      while (m_listening.load()) {
        pollfd ready{m_client.Fd(), POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        char buffer[4096];
        const long count = m_client.Receive(buffer, sizeof buffer);
        if (count <= 0) continue;
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_replyLock);
        m_replies.append(buffer, size_t(count));
        m_arrivals.insert(m_arrivals.end(), size_t(count), now);
      }
    });
  }
  void StopListening() {
    m_listening.store(false);
    if (m_listener.joinable()) m_listener.join();
  }
  // Pumps until the text has come after what was awaited before; the time its last byte came.
  Clock::time_point Await(const std::string& text) {
    size_t end = std::string::npos;
    Pump([&] {
      std::lock_guard lock(m_replyLock);
      const size_t at = m_replies.find(text, m_consumed);
      if (at != std::string::npos) end = at + text.size();
      return end != std::string::npos;
    });
    std::lock_guard lock(m_replyLock);
    if (end == std::string::npos) return Clock::now();
    m_consumed = end;
    return m_arrivals[end - 1];
  }

  int m_argc = 1;
  char m_name[16] = "control_bench";
  char* m_argv[2] = {m_name, nullptr};
  std::filesystem::path m_folder, m_messages;
  std::unique_ptr<QApplication> m_qt;
  std::unique_ptr<QtMessageHub> m_hub;
  std::unique_ptr<QtShell> m_shell;
  std::unique_ptr<CKestoApp> m_app;
  SceneSession* m_session = nullptr;
  TcpSocket m_client;
  std::thread m_listener;
  std::atomic<bool> m_listening{false};
  std::mutex m_replyLock;
  std::string m_replies;
  std::vector<Clock::time_point> m_arrivals;
  size_t m_consumed = 0;
};

// The value below which the given share of the values lie (nearest rank); 0.5 is the median.
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = size_t(std::ceil(share * double(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void BM_ReadAndTakeOverTelnet(benchmark::State& state) {
  ProgramOnLoopback program;
  std::string error;
  if (!program.Start(&error) || !program.StoreMessage(1001, u"KESTO") || !program.StoreMessage(1002, u" ")) {
    state.SkipWithError(error.empty() ? "the messages could not be stored" : error.c_str());
    program.Stop();
    return;
  }
  std::vector<double> frames, ms, accepted, answered;
  const bool everyRead = std::getenv("KESTO_BENCH_EVERY_READ") != nullptr;
  for (auto _ : state) {
    frames.clear();
    ms.clear();
    accepted.clear();
    answered.clear();
    for (int i = 0; i < kReads; ++i) {
      ProgramOnLoopback::Times blank, read;
      state.PauseTiming();
      const bool cleared = program.Take(1002, false, &blank);
      state.ResumeTiming();
      if (!cleared || !program.Take(1001, true, &read)) {
        state.SkipWithError("the message did not reach the output");
        break;
      }
      if (everyRead)
        std::fprintf(stderr, "read %2d: accepted %7.1f ms, answered %7.1f ms, on air %7.1f ms (%g frames)\n", i,
                     read.accepted, read.answered, read.shown, read.frames);
      frames.push_back(read.frames);
      ms.push_back(read.shown);
      accepted.push_back(read.accepted);
      answered.push_back(read.answered);
    }
  }
  const OutputFrame last = program.Latest();
  state.counters["width"] = last.width;
  state.counters["height"] = last.height;
  state.counters["median_frames"] = Percentile(frames, 0.5);
  state.counters["worst_frames"] = Worst(frames);
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p90_ms"] = Percentile(ms, 0.9);
  state.counters["worst_ms"] = Worst(ms);
  // Where a slow read spent its time: until the command was accepted, and until the read had finished.
  state.counters["accepted_worst_ms"] = Worst(accepted);
  state.counters["answered_median_ms"] = Percentile(answered, 0.5);
  state.counters["answered_worst_ms"] = Worst(answered);
  program.Stop();
}
BENCHMARK(BM_ReadAndTakeOverTelnet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kesto
