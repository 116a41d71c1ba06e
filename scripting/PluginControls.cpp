/*
 * Keeps the control classes of plug-in modules in one locked list and answers look-ups from it.
 * Add turns each usable table entry into a shared record with a fresh class id; a caller gets from
 * ProgID to id with ClassIdFromProgId and from id to record with Find. PluginHostAbi supplies the
 * constant description of the host.
 */
#include "scripting/PluginControls.h"

#include <strings.h>

namespace kesto {
namespace {

constexpr uint32_t kMaxControlClasses = 256;

bool SameProgId(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

size_t CPluginControls::Add(const kesto_control_table* table, const std::shared_ptr<DynamicLibrary>& library) {
  if (table == nullptr || table->abi_version != KESTO_PLUGIN_ABI_VERSION || table->classes == nullptr ||
      table->class_count > kMaxControlClasses)
    return 0;
  std::lock_guard guard(m_lock);
  size_t taken = 0;
  for (uint32_t i = 0; i < table->class_count; ++i) {
    const kesto_control_class& entry = table->classes[i];
    if (entry.prog_id == nullptr || *entry.prog_id == '\0' || entry.create == nullptr) continue;
    const std::string progId = entry.prog_id;
    bool known = false;
    // This also compares with classes taken earlier from the same table, so a table listing
    // "A.Ctl" and "a.ctl" registers one class and answers 1.
    for (const auto& cls : m_classes) known = known || SameProgId(cls->progId, progId);
    if (known) continue;
    auto cls = std::make_shared<PluginControlClass>();
    cls->progId = progId;
    cls->classId = NewGuid();
    // Points into the module's own table, so the library reference stored next must live as long
    // as this record.
    cls->entry = &entry;
    cls->library = library;
    m_classes.push_back(std::move(cls));
    ++taken;
  }
  return taken;
}

bool CPluginControls::ClassIdFromProgId(const std::string& progId, GUID& classId) const {
  std::lock_guard guard(m_lock);
  for (const auto& cls : m_classes) {
    if (!SameProgId(cls->progId, progId)) continue;
    classId = cls->classId;
    return true;
  }
  return false;
}

std::shared_ptr<const PluginControlClass> CPluginControls::Find(const GUID& classId) const {
  std::lock_guard guard(m_lock);
  for (const auto& cls : m_classes)
    if (cls->classId == classId) return cls;
  return nullptr;
}

void CPluginControls::Clear() {
  std::lock_guard guard(m_lock);
  // A record already handed out by Find outlives this, together with its library reference.
  m_classes.clear();
}

CPluginControls& GetPluginControls() {
  static CPluginControls controls;
  return controls;
}

const kesto_host_abi& PluginHostAbi() {
  static const kesto_host_abi abi = {KESTO_PLUGIN_ABI_VERSION, sizeof(kesto_host_abi), "Kesto"};
  return abi;
}

}  // namespace kesto
