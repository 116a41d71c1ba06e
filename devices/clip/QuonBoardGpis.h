#pragma once
// The board GPI table clocks bind to: the Quon device's GPI lines numbered 1 to 32 (board × 8 + line + 1),
// their connected inputs, whether each is a global GPI, and one armed input event per line, kept until
// the table goes. While it is watched, a thread of its own waits on the events of the inputs clock
// actions are bound to and reports each that fires.

#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "animation/ClockGpi.h"

namespace kesto {

class CQuonHardware;

class CQuonBoardGpis : public IBoardGpiTable {
public:
  // `device` answers the Quon device (null while there is none).
  using DeviceSource = CQuonHardware* (*)();
  explicit CQuonBoardGpis(DeviceSource device) : m_device(device) {}
  ~CQuonBoardGpis() override;
  CQuonBoardGpis(const CQuonBoardGpis&) = delete;
  CQuonBoardGpis& operator=(const CQuonBoardGpis&) = delete;

  bool IsOpen() const override;
  bool IsFreeInput(int gpi) const override;
  bool IsGlobalGpi(int gpi) const override;
  void* GetInputEvent(int gpi) override;
  void WatchInput(int gpi) override;

  // Reports each input that fires, by number, on the watch thread; an empty function stops the watch.
  using InputFired = std::function<void(int gpi)>;
  void Watch(InputFired fired);

private:
  void RunWatch();

  DeviceSource m_device;
  std::mutex m_lock;
  std::map<int, void*> m_events;
  std::set<int> m_watched;  // inputs clock actions are bound to
  InputFired m_fired;      // set before the watch starts, cleared after it ends
  void* m_stop = nullptr;  // ends the watch
  void* m_again = nullptr;  // an event was added: wait on the new set
  std::thread m_watch;
};

}  // namespace kesto
