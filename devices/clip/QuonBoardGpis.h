#pragma once
// The board GPI table clocks bind to: the Quon device's GPI lines numbered 1 to 32 (board × 8 + line + 1),
// their connected inputs, whether each is a global GPI, and one armed input event per line, kept until
// the table goes.

#include <map>
#include <mutex>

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

private:
  DeviceSource m_device;
  std::mutex m_lock;
  std::map<int, void*> m_events;
};

}  // namespace kesto
