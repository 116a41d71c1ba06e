#pragma once
// Controls called by member number or name, as the GPIO control is: a member is
// looked up by name once (its dispatch id) and then invoked with Variant arguments; an object raises
// its events, by number with Variant arguments, to the sinks connected to it.
//
// Controls live in shared objects loaded by name. Each such library exports one C entry point,
// "KestoCreateControl", that makes the object of a class id (braced upper-case GUID text) or answers
// null for a class it does not hold. A DispatchControl keeps the library loaded while its object lives.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/DynamicLibrary.h"
#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

// What hears an object's events.
class IDispatchEventSink {
public:
  virtual ~IDispatchEventSink() = default;
  virtual void OnDispatchEvent(DISPID event, const std::vector<Variant>& arguments) = 0;
};

class IDispatchObject {
public:
  virtual ~IDispatchObject() = default;
  // The member's id, matched without regard to case; DISPID_UNKNOWN when there is no such member.
  virtual DISPID GetIDOfName(std::string_view name) = 0;
  // Calls a member with its arguments in their declared order. DISP_E_MEMBERNOTFOUND for an unknown id,
  // DISP_E_BADPARAMCOUNT for a wrong number of arguments.
  virtual HRESULT Invoke(DISPID member, const std::vector<Variant>& arguments, Variant* result) = 0;
  // Connects and disconnects a sink (not owned); a sink hears events until it is disconnected.
  virtual void Advise(IDispatchEventSink* sink) = 0;
  virtual void Unadvise(IDispatchEventSink* sink) = 0;
};

// The sink list most objects need: Raise calls each connected sink in the order they connected,
// outside the list's lock, so a sink may disconnect itself.
class DispatchEventSource {
public:
  void Advise(IDispatchEventSink* sink);
  void Unadvise(IDispatchEventSink* sink);
  void Raise(DISPID event, const std::vector<Variant>& arguments);

private:
  std::mutex m_lock;
  std::vector<IDispatchEventSink*> m_sinks;
};

// The entry point a control library exports.
using CreateControlEntry = IDispatchObject* (*)(const char* classId);
constexpr const char* kCreateControlEntry = "KestoCreateControl";

// A control made from its library by class id.
class DispatchControl {
public:
  DispatchControl() = default;
  ~DispatchControl();
  DispatchControl(const DispatchControl&) = delete;
  DispatchControl& operator=(const DispatchControl&) = delete;

  // Loads `libraryName` ("x.dll") and asks it for `classId`; false with Error() set when the library,
  // its entry point or the class is missing.
  bool Create(const std::string& classId, std::string_view libraryName);
  void Destroy();
  IDispatchObject* Object() const { return m_object.get(); }
  const std::string& Error() const { return m_error; }

private:
  DynamicLibrary m_library;
  std::unique_ptr<IDispatchObject> m_object;
  std::string m_error;
};

}  // namespace kesto
