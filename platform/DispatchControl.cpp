/*
 * Keeps a list of event sinks and manages the life of a control made by a library. Create goes
 * through library, entry point and object in turn and undoes the earlier steps when one fails, so
 * a control ends with both library and object or with neither. Raising an event walks a copy of
 * the sink list.
 */
#include "platform/DispatchControl.h"

#include <algorithm>

namespace kesto {

void DispatchEventSource::Advise(IDispatchEventSink* sink) {
  if (sink == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // A sink connected twice is listed once, so it hears each event once and a single Unadvise
  // removes it.
  if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
}

void DispatchEventSource::Unadvise(IDispatchEventSink* sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void DispatchEventSource::Raise(DISPID event, const std::vector<Variant>& arguments) {
  std::vector<IDispatchEventSink*> sinks;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A sink connected during this round is not in the copy and first hears the next event.
    sinks = m_sinks;
  }
  for (IDispatchEventSink* sink : sinks) {
    {
      // A sink that disconnected while an earlier one ran hears nothing more.
      std::lock_guard<std::mutex> guard(m_lock);
      if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) continue;
    }
    sink->OnDispatchEvent(event, arguments);
  }
}

DispatchControl::~DispatchControl() { Destroy(); }

bool DispatchControl::Create(const std::string& classId, std::string_view libraryName) {
  Destroy();
  m_error.clear();
  if (!m_library.Load(libraryName)) {
    m_error = m_library.Error();
    return false;
  }
  auto create = m_library.Entry<CreateControlEntry>(kCreateControlEntry);
  if (create == nullptr) {
    m_error = m_library.Error();
    m_library.Unload();
    return false;
  }
  m_object.reset(create(classId.c_str()));
  if (!m_object) {
    m_error = "The library does not hold the class " + classId;
    m_library.Unload();
    return false;
  }
  return true;
}

void DispatchControl::Destroy() {
  // The object's code lives in the library: it goes first.
  m_object.reset();
  m_library.Unload();
}

}  // namespace kesto
