#pragma once
// Object types by name and number: the built-in element kinds under fixed names, and the types plug-ins
// register (numbers from 32 on), with one handler method per object event and type.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class CPrimitive;

// Object event ids.
enum ObjectEvent : uint16_t { ObjectAdded = 1, ObjectUpdate = 2, ObjectDestroyed = 3 };

// Calls a plug-in's handler method by name with the element's automation object. The plug-in layer
// provides it.
class IObjectEventSink {
public:
  virtual ~IObjectEventSink() = default;
  virtual void CallHandler(void* plugin, const std::string& method, CPrimitive* element) = 0;
};

struct CObjectMethod {
  std::string method;
  void* plugin = nullptr;  // not owned
};

struct CRegisteredObject {
  std::map<uint16_t, CObjectMethod> handlers;
  int32_t typeNumber = 0;
};

class CRegisteredObjectManager {
public:
  CRegisteredObjectManager();

  bool RegisterType(const std::string& name);
  bool AddType(const std::string& name, int32_t typeNumber);
  bool LookupType(const std::string& name, int32_t* typeNumber) const;
  // The first name in name order registered under a type number; none when no type has it.
  const std::string* NameOfType(int32_t typeNumber) const;
  int32_t AddEventHandler(const std::string& typeName, uint16_t eventId, const std::string& method, void* plugin);
  // Type numbers of the registered names; "AllKesto" first (any case) stands for the built-in list.
  std::vector<int32_t> ResolveTypeNames(const std::vector<std::string>& names) const;
  void RaiseObjectEvent(uint16_t eventId, const std::string& typeName, CPrimitive* element, IObjectEventSink* sink) const;

  static const std::vector<std::string>& BuiltInNames();

private:
  std::map<std::string, CRegisteredObject> m_types;
  int32_t m_nextType = 32;
};

}  // namespace kesto
