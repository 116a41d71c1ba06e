/*
 * Holds the hooks through which automation members reach the program, each in an atomic pointer.
 * The host, clock and services getters fall back to a built-in object and so return a reference,
 * while the Zeltrin and macro getters can return null and must be tested. An installed object has
 * to be taken out before it is destroyed.
 */
#include "automation/AutomationHost.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"

namespace kesto {
namespace {

class SteadyClock : public IWaitClock {
public:
  uint64_t TickCount() override {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, so differences between two
    // counts stay valid; a single count has no meaning as a date.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t milliseconds) override {
    if (milliseconds == 0) {
      // Zero gives other threads a turn without a timed wait.
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

IAutomationHost g_noProgram;
IAutomationServices g_noServices;
std::atomic<IAutomationServices*> g_services{nullptr};
SteadyClock g_steadyClock;
std::atomic<IAutomationHost*> g_host{nullptr};
std::atomic<IWaitClock*> g_clock{nullptr};
std::atomic<IZeltrinEndpoint*> g_zeltrin{nullptr};
std::atomic<IMacroHost*> g_macros{nullptr};

}  // namespace

void SetAutomationHost(IAutomationHost* host) { g_host.store(host); }

IAutomationHost& GetAutomationHost() {
  // Loaded once, so the pointer tested is the one used even if another thread changes the hook in
  // between.
  IAutomationHost* host = g_host.load();
  return host ? *host : g_noProgram;
}

void SetWaitClock(IWaitClock* clock) { g_clock.store(clock); }

IWaitClock& GetWaitClock() {
  IWaitClock* clock = g_clock.load();
  return clock ? *clock : g_steadyClock;
}

void SetZeltrinEndpoint(IZeltrinEndpoint* endpoint) { g_zeltrin.store(endpoint); }
IZeltrinEndpoint* GetZeltrinEndpoint() { return g_zeltrin.load(); }
void SetMacroHost(IMacroHost* host) { g_macros.store(host); }
IMacroHost* GetMacroHost() { return g_macros.load(); }

CFrameBufferMgr* IAutomationServices::ChannelManager() {
  CMfcglView* view = GetBoundCanvasView();
  return view ? view->GetFrameBufferMgr() : nullptr;
}

void SetAutomationServices(IAutomationServices* services) { g_services.store(services); }

IAutomationServices& GetAutomationServices() {
  IAutomationServices* services = g_services.load();
  return services ? *services : g_noServices;
}

}  // namespace kesto
