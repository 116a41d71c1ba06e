// The automation socket's remote objects: the round trip of a property get through a remote proxy,
// set against a plain socket ping-pong in the same run, and how many events a second one advised
// client takes.
//
// BM_RoundTripAgainstPingPong takes turns, batch by batch, between a ping-pong of a frame's size over a
// Unix-domain socket pair with an echoing thread (two wake-ups a round trip, the least any answer
// costs), a get the user-interface thread answers (the hub's thread here) and a get answered on the
// socket's own thread (a version object's number, a value that never changes). Reported: the median
// of the batches' microseconds a round trip ("pingpong_us", "interface_get_us", "socket_get_us") and
// each get against the ping-pong ("interface_x", "socket_x").

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "automation/ValueObjects.h"
#include "automation/remote/AutomationClient.h"
#include "automation/remote/AutomationEndpoint.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/RemoteProtocol.h"
#include "platform/Dispatch.h"
#include "platform/MessageHub.h"

namespace kesto::remote {
namespace {

// The root: a value the user-interface thread answers, and a version object.
class Counter : public DispatchObject {
public:
  Variant GetValue(const DispatchArgs&) { return Variant(int32_t(7)); }
  Variant GetVersion(const DispatchArgs&) {
    return Variant::AttachDispatch(new CKestoVersion("Version 6.5, RU 2", "Build 1254", "/opt/kesto/"));
  }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Counter>()
                                           .ReadOnly("Value", VT_I4, &Counter::GetValue)
                                           .ReadOnly("Version", VT_DISPATCH, &Counter::GetVersion)
                                           .Build();
    return table;
  }
};

// An endpoint on a socket of its own, its calls on a hub thread.
struct Bench {
  Bench() {
    char pattern[] = "/tmp/kesto-remote-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    path = (root / "kesto" / "automation.sock").string();
    socket.SetHandler(kCreateRoot, [](AutomationConnection& connection, const AutomationFrame& request) {
      AutomationFrame answer{uint16_t(request.type | kAnswer), {}};
      PutI32(answer.payload, 0);
      PutU32(answer.payload, connection.AddHandle(new Counter));
      return std::optional(answer);
    });
    AutomationEndpoint::Options options;
    options.hub = &hub;
    endpoint = std::make_unique<AutomationEndpoint>(socket, options);
    socket.Open(path);
  }
  ~Bench() {
    socket.Close();
    endpoint.reset();
    hub.Shutdown();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  std::string path;
  QueueMessageHub hub;
  AutomationSocket socket;
  std::unique_ptr<AutomationEndpoint> endpoint;
};

// A get of one member of an object held over the socket.
struct RemoteGet {
  DispatchPtr object;
  DISPID id = DISPID_UNKNOWN;
  bool Ready() const { return object && id != DISPID_UNKNOWN; }
  void Run() const {
    Variant value;
    object->Invoke(id, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr);
    benchmark::DoNotOptimize(value);
  }
};

RemoteGet MemberOf(const DispatchPtr& object, const char* name) {
  RemoteGet get;
  if (object && object->GetIDsOfNames(name, get.id) == S_OK) get.object = object;
  return get;
}

void BM_PropertyGetRoundTrip(benchmark::State& state) {
  Bench bench;
  auto client = AutomationClient::Connect(bench.path);
  const RemoteGet get = MemberOf(client ? client->CreateRoot() : DispatchPtr(), "Value");
  if (!get.Ready()) {
    state.SkipWithError("no remote object");
    return;
  }
  for (auto _ : state) get.Run();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyGetRoundTrip)->UseRealTime();

// A frame's worth of bytes over a socket pair, echoed by a thread that blocks in its read.
class PingPong {
public:
  PingPong() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) m_fds[0] = m_fds[1] = -1;
    m_echo = std::thread([fd = m_fds[1]] {
      uint8_t buffer[64];
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0 || ::write(fd, buffer, size_t(got)) != got) return;
      }
    });
  }
  ~PingPong() {
    ::shutdown(m_fds[0], SHUT_RDWR);
    m_echo.join();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
  }
  bool Run() const {
    // About the size of a get's request (the answer is as small).
    uint8_t frame[20] = {14, 0, 0, 0, 4, 0};
    if (::write(m_fds[0], frame, sizeof frame) != ssize_t(sizeof frame)) return false;
    size_t got = 0;
    while (got < sizeof frame) {
      const ssize_t n = ::read(m_fds[0], frame + got, sizeof frame - got);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }

private:
  int m_fds[2] = {-1, -1};
  std::thread m_echo;
};

template <class Step>
double MicrosecondsEach(int count, const Step& step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) step();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RoundTripAgainstPingPong(benchmark::State& state) {
  constexpr int kBatch = 200;
  Bench bench;
  PingPong pingPong;
  auto client = AutomationClient::Connect(bench.path);
  const DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
  const RemoteGet onInterface = MemberOf(root, "Value");
  Variant version;
  if (onInterface.Ready()) InvokeByName(root.Get(), "Version", DISPATCH_PROPERTYGET, {}, &version);
  IDispatch* versionObject = version.Type() == VT_DISPATCH ? version.DispatchValue() : nullptr;
  if (versionObject != nullptr) versionObject->AddRef();
  const RemoteGet onSocket = MemberOf(DispatchPtr::Attach(versionObject), "MajorVersion");
  if (!onInterface.Ready() || !onSocket.Ready() || !pingPong.Run()) {
    state.SkipWithError("no remote object");
    return;
  }
  std::vector<double> plain, interface, socket;
  for (auto _ : state) {
    plain.push_back(MicrosecondsEach(kBatch, [&] { pingPong.Run(); }));
    interface.push_back(MicrosecondsEach(kBatch, [&] { onInterface.Run(); }));
    socket.push_back(MicrosecondsEach(kBatch, [&] { onSocket.Run(); }));
  }
  const double pingPongUs = Median(plain);
  state.counters["pingpong_us"] = pingPongUs;
  state.counters["interface_get_us"] = Median(interface);
  state.counters["socket_get_us"] = Median(socket);
  state.counters["interface_x"] = pingPongUs > 0 ? Median(interface) / pingPongUs : 0;
  state.counters["socket_x"] = pingPongUs > 0 ? Median(socket) / pingPongUs : 0;
}
BENCHMARK(BM_RoundTripAgainstPingPong)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventsToOneClient(benchmark::State& state) {
  Bench bench;
  auto client = AutomationClient::Connect(bench.path);
  if (!client || client->Advise() != S_OK) {
    state.SkipWithError("no client");
    return;
  }
  const std::vector<Variant> args{Variant(int32_t(13)), Variant(int32_t(1))};
  for (auto _ : state) {
    bench.endpoint->SendEvent("EventEx", args);
    if (!client->NextEvent(5000)) {
      state.SkipWithError("an event did not come");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventsToOneClient)->UseRealTime();

}  // namespace
}  // namespace kesto::remote
