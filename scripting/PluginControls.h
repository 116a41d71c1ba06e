#pragma once
// The window controls that loaded plug-in modules offer, by ProgID: the program's stand-in for the
// class registration of controls. A module's control classes are registered when the plug-in list loads
// the module; the library stays loaded while the registration lives. A ProgID gets a class id the first
// time it is registered and keeps it; a later module offering the same ProgID is ignored.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "scripting/KestoPluginAbi.h"

namespace kesto {

class DynamicLibrary;

struct PluginControlClass {
  std::string progId;
  GUID classId;
  const kesto_control_class* entry = nullptr;
  std::shared_ptr<DynamicLibrary> library;
};

class CPluginControls {
public:
  // Registers the table's classes (a table of another interface version, or a malformed entry, is
  // skipped); answers how many were taken.
  size_t Add(const kesto_control_table* table, const std::shared_ptr<DynamicLibrary>& library);
  // The class id a ProgID names (without regard to case); false when no module offers it.
  bool ClassIdFromProgId(const std::string& progId, GUID& classId) const;
  // The class of a class id; null when none.
  std::shared_ptr<const PluginControlClass> Find(const GUID& classId) const;
  void Clear();

private:
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<const PluginControlClass>> m_classes;
};

// The process's registrations.
CPluginControls& GetPluginControls();
// The program's side of the plug-in interface, handed to every module and factory.
const kesto_host_abi& PluginHostAbi();

}  // namespace kesto
