/*
 * Hands out one event per GPI line and runs a thread that reports the ones that fire.
 * GetInputEvent supplies the events and WatchInput the numbers of interest; the thread waits on
 * lines that have both, and either call signals m_again to make it rebuild its set.
 */
#include "devices/clip/QuonBoardGpis.h"

#include <vector>

#include "devices/clip/QuonHardware.h"
#include "platform/Sync.h"

namespace kesto {

// The thread waits on these handles, so it must have ended before they are closed.
CQuonBoardGpis::~CQuonBoardGpis() {
  Watch({});
  for (auto& [gpi, event] : m_events) CloseHandle(static_cast<HANDLE>(event));
}

void CQuonBoardGpis::WatchInput(int gpi) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_watched.insert(gpi).second) return;
  if (m_again != nullptr) SetEvent(static_cast<HANDLE>(m_again));
}

// Joins the old thread before touching m_fired, which that thread calls without a lock. It must
// therefore not be called from inside the callback, where the thread would be joining itself.
void CQuonBoardGpis::Watch(InputFired fired) {
  if (m_watch.joinable()) {
    SetEvent(static_cast<HANDLE>(m_stop));
    m_watch.join();
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop != nullptr) CloseHandle(static_cast<HANDLE>(m_stop));
    if (m_again != nullptr) CloseHandle(static_cast<HANDLE>(m_again));
    m_stop = m_again = nullptr;
  }
  m_fired = std::move(fired);
  if (!m_fired) return;
  // The stop event is manual-reset and stays set once signalled; the other resets itself, so a
  // signal causes one rebuild.
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE again = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = stop;
    m_again = again;
  }
  if (stop == nullptr || again == nullptr) return;
  m_watch = std::thread([this] { RunWatch(); });
}

void CQuonBoardGpis::RunWatch() {
  for (;;) {
    std::vector<HANDLE> handles{static_cast<HANDLE>(m_stop), static_cast<HANDLE>(m_again)};
    std::vector<int> numbers;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (const auto& [gpi, event] : m_events) {
        if (m_watched.count(gpi) == 0) continue;
        handles.push_back(static_cast<HANDLE>(event));
        numbers.push_back(gpi);
      }
    }
    // The two control events come first, so input i sits at i + 2: a result of WAIT_OBJECT_0 + 3
    // reports numbers[1]. The lowest signalled index wins, so a stop goes ahead of pending inputs.
    const DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, INFINITE);
    if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) return;
    if (result >= WAIT_OBJECT_0 + 2 && result < WAIT_OBJECT_0 + handles.size())
      m_fired(numbers[result - WAIT_OBJECT_0 - 2]);
  }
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

// The table owns the handle, so callers must not close it. A failed attempt is not stored, and the
// next call tries again.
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
  if (m_again != nullptr && m_watched.count(gpi) != 0) SetEvent(static_cast<HANDLE>(m_again));
  return event;
}

}  // namespace kesto
