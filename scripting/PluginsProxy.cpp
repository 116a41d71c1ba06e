/*
 * Presents the plug-in list to automation clients as a collection, and one plug-in as an object of
 * its own. A key goes from Plugin through MakePluginObject to FindPluginByKey, which searches a
 * snapshot of the list, and the record found is wrapped in a new CPluginProxy. That object then
 * forwards method names to its record. A plug-in that is not there comes back as a null object,
 * not as a raised error.
 */
#include "scripting/PluginsProxy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "scripting/KestoPlugin.h"

namespace kesto {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  // std::equal walks the length of a, so the size test ahead of it keeps the walk inside b. The
  // unsigned char parameters keep negative char values away from std::tolower, which does not
  // accept them.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

CKestoPlugin* FindPluginByKey(const std::string& given) {
  CPluginList* list = GetPluginList();
  if (list == nullptr) return nullptr;
  const std::string key = Trim(given);
  // all_of is true for an empty key, so a blank key takes the position branch and, with position
  // still 0, finds the head record. "-1" has a non-digit in it and is looked up as a ProgID.
  const bool digits = std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  const auto records = list->Snapshot();
  if (!digits) {
    for (const auto& record : records)
      if (SameText(record->GetProgID(), key)) return record.get();
    return nullptr;
  }
  size_t position = 0;
  if (!key.empty()) {
    // A number too large for size_t gives an error here and finds nothing, instead of wrapping
    // round to a valid position.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), position);
    if (error != std::errc() || end != key.data() + key.size()) return nullptr;
  }
  return position < records.size() ? records[position].get() : nullptr;
}

IDispatch* MakePluginObject(const std::string& key) {
  CKestoPlugin* plugin = FindPluginByKey(key);
  return plugin ? new CPluginProxy(plugin) : nullptr;
}

IDispatch* MakePluginCollection() { return new CPluginsProxy(); }

Variant CPluginsProxy::Count(const DispatchArgs&) {
  CPluginList* list = GetPluginList();
  return Variant(int32_t(list ? list->Count() : 0));
}

Variant CPluginsProxy::Plugin(const DispatchArgs& args) {
  IDispatch* object = MakePluginObject(args.Str(0));
  return object ? Variant::AttachDispatch(object) : Variant::Dispatch(nullptr);
}

const DispatchTable& CPluginsProxy::Table() const {
  static const DispatchTable table = MemberList<CPluginsProxy>()
                                         .Method("Count", {}, VT_I4, &CPluginsProxy::Count)
                                         .Method("Plugin", {VT_BSTR}, VT_DISPATCH, &CPluginsProxy::Plugin)
                                         .Build();
  return table;
}

Variant CPluginProxy::Execute(const DispatchArgs& args) {
  Variant result;
  // The plug-in's answer lands in result and is dropped: the table publishes Execute without a
  // return value.
  m_plugin->Execute(args.Str(0), FollowReferences(args[1]).Dereferenced(), VT_EMPTY, &result);
  return {};
}

Variant CPluginProxy::GetObject(const DispatchArgs& args) {
  Variant result = Variant::Dispatch(nullptr);
  Variant answer;
  if (!m_plugin->CallNoArgs(args.Str(0), VT_VARIANT, &answer)) return result;
  const Variant plain = FollowReferences(answer).Dereferenced();
  if (plain.Type() == VT_DISPATCH && plain.DispatchValue() != nullptr) return plain;
  return result;
}

const DispatchTable& CPluginProxy::Table() const {
  static const DispatchTable table = MemberList<CPluginProxy>()
                                         .Method("Execute", {VT_BSTR, VT_VARIANT}, VT_EMPTY, &CPluginProxy::Execute)
                                         .Method("GetObject", {VT_BSTR}, VT_DISPATCH, &CPluginProxy::GetObject)
                                         .Build();
  return table;
}

}  // namespace kesto
