#pragma once
// Template fields of a text window as the frame loop sees them: texts that arrive for fields while the
// scene plays (data links, remote control, the template update view) wait here until the window's next
// frame takes them in, and the window's template event tells waiters that a frame did.

#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/Sync.h"

namespace kesto {

// Field texts waiting for the next frame, by field number. Any thread may post; the rendering thread
// takes. A later text for the same field replaces one not yet taken.
class CTemplateFieldFeed {
public:
  void Post(int fieldNumber, std::u16string text);
  bool Take(int fieldNumber, std::u16string& text);
  bool HasPending() const;
  void Clear();

private:
  mutable std::mutex m_lock;
  std::map<int, std::u16string> m_pending;
};

// A manual-reset event a window pulses after a frame changed its fields.
class CWindowEvent {
public:
  CWindowEvent() : m_handle(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~CWindowEvent() {
    if (m_handle) CloseHandle(m_handle);
  }
  CWindowEvent(const CWindowEvent&) = delete;
  CWindowEvent& operator=(const CWindowEvent&) = delete;
  HANDLE Get() const { return m_handle; }
  void Pulse() const {
    if (m_handle) PulseEvent(m_handle);
  }

private:
  HANDLE m_handle;
};

// Adds a data-source name at the head of the list unless it is there already (empty names are none).
void AddDataSourceName(std::list<std::string>& names, const std::string& name);
// The names each followed by a tab, as the window's "_2D DSNs" property keeps them.
std::string JoinDataSourceNames(const std::list<std::string>& names);

}  // namespace kesto
