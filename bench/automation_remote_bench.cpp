// The automation socket's remote objects: the round trip of a property get through a remote proxy,
// and how many events a second one advised client takes.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "automation/remote/AutomationClient.h"
#include "automation/remote/AutomationEndpoint.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/RemoteProtocol.h"
#include "platform/Dispatch.h"
#include "platform/MessageHub.h"

namespace kesto::remote {
namespace {

class Counter : public DispatchObject {
public:
  Variant GetValue(const DispatchArgs&) { return Variant(int32_t(7)); }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<Counter>().ReadOnly("Value", VT_I4, &Counter::GetValue).Build();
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

void BM_PropertyGetRoundTrip(benchmark::State& state) {
  Bench bench;
  auto client = AutomationClient::Connect(bench.path);
  DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
  DISPID id = 0;
  if (!root || root->GetIDsOfNames("Value", id) != S_OK) {
    state.SkipWithError("no remote object");
    return;
  }
  for (auto _ : state) {
    Variant value;
    root->Invoke(id, DISPATCH_PROPERTYGET, {}, &value, nullptr, nullptr);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyGetRoundTrip)->UseRealTime();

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
