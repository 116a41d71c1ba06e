#pragma once
// The automation objects over the connected plug-ins: the collection (a count and a look-up by key)
// and one plug-in (its methods called by name). The collection reads the plug-in list at each call;
// a plug-in object keeps the record, which lives until the program exits.

#include <string>

#include "platform/Dispatch.h"

namespace kesto {

class CKestoPlugin;

class CPluginsProxy : public DispatchObject {
public:
  Variant Count(const DispatchArgs& args);
  Variant Plugin(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;
};

class CPluginProxy : public DispatchObject {
public:
  explicit CPluginProxy(CKestoPlugin* plugin) : m_plugin(plugin) {}
  Variant Execute(const DispatchArgs& args);
  Variant GetObject(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  CKestoPlugin* m_plugin;
  [[maybe_unused]] int32_t m_reserved = 0;  // no use yet
};

// The plug-in for a key, trimmed at both ends: all digits (or empty) counts from the head of the list
// (the most recently connected is 0); any other text is a ProgID, compared without regard to case.
CKestoPlugin* FindPluginByKey(const std::string& key);
// A new plug-in object for the key with the caller's reference; null when no plug-in has it.
IDispatch* MakePluginObject(const std::string& key);
IDispatch* MakePluginCollection();

}  // namespace kesto
