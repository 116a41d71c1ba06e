#include "devices/clip/QuonBoardGpis.h"

#include "devices/clip/QuonHardware.h"
#include "platform/Sync.h"

namespace kesto {

CQuonBoardGpis::~CQuonBoardGpis() {
  for (auto& [gpi, event] : m_events) CloseHandle(static_cast<HANDLE>(event));
}

bool CQuonBoardGpis::IsOpen() const {
  CQuonHardware* quon = m_device();
  return quon != nullptr && !quon->IsClosed();
}

bool CQuonBoardGpis::IsFreeInput(int gpi) const {
  CQuonHardware* quon = m_device();
  int board = 0, line = 0;
  if (quon == nullptr || !CQuonHardware::SplitGlobalGPI(gpi, board, line)) return false;
  return quon->GpiState(board, line) == 2 && quon->GetGPIDirection(board, line) == 0;
}

bool CQuonBoardGpis::IsGlobalGpi(int gpi) const {
  CQuonHardware* quon = m_device();
  return quon != nullptr && quon->GetGlobalGPI(gpi) != 0;
}

void* CQuonBoardGpis::GetInputEvent(int gpi) {
  CQuonHardware* quon = m_device();
  int board = 0, line = 0;
  if (quon == nullptr || !CQuonHardware::SplitGlobalGPI(gpi, board, line)) return nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_events.find(gpi);
  if (found != m_events.end()) return found->second;
  HANDLE event = quon->GetGPIInputEvent(board, line);
  if (event == nullptr) return nullptr;
  m_events[gpi] = event;
  return event;
}

}  // namespace kesto
