/*
 * Calls the message and command methods of plug-ins by name and turns their by-reference flag into
 * yes or no. ReadMessage and RecordMessage go through CallMessageMethod, which shows failures to
 * the user; OfferCommand calls CallWithFlag itself and keeps failures silent. OfferPluginCommand
 * and ReadPluginMessageFile pick the plug-in, by list order or by ProgID.
 */
#include "scripting/PluginMessages.h"

#include <cstdio>

#include "platform/Dispatch.h"
#include "platform/Prompt.h"
#include "scripting/KestoPlugin.h"

namespace kesto {
namespace {

// A direct call with the path and the BOOL; what the BOOL came back as. A dispatch failure raises.
int32_t CallWithFlag(CKestoPlugin& plugin, const std::string& method, const std::string& text) {
  IDispatch* object = plugin.GetPluginInterface();
  DISPID id = DISPID_UNKNOWN;
  if (object == nullptr || FAILED(object->GetIDsOfNames(method, id))) throw DispatchException(0, "no method " + method);
  int32_t flag = 0;
  // The plug-in writes through this pointer into flag, which stays 0 when the plug-in writes
  // nothing.
  std::vector<Variant> args{Variant(text), Variant::ByRef(VT_I4, &flag)};
  ExcepInfo info;
  const HRESULT hr = object->Invoke(id, DISPATCH_METHOD, args, nullptr, &info, nullptr);
  // Tested before the general failure check, which DISP_E_EXCEPTION would also meet, so that the
  // plug-in's own code and description are kept.
  if (hr == DISP_E_EXCEPTION) throw DispatchException(info.code, info.description, info.helpContext);
  if (FAILED(hr)) throw DispatchException(0, method + " failed");
  return flag;
}

void ShowFailure(CKestoPlugin& plugin, const char* format, const std::string& path) {
  char text[1024];
  // Longer text is cut off at 1023 characters; format must take the plug-in's name first, then the
  // path.
  std::snprintf(text, sizeof text, format, plugin.GetName().c_str(), path.c_str());
  if (CPluginList* list = GetPluginList()) list->Host().MessageBox(text, MB_OK | MB_ICONWARNING);
}

bool CallMessageMethod(CKestoPlugin& plugin, PluginMethod method, const char* name, const std::string& path,
                       const char* failure) {
  if (!plugin.HasMethod(method)) return false;
  try {
    return CallWithFlag(plugin, name, path) == 1;
  } catch (const DispatchException& e) {
    // Failures raised by CallWithFlag show their own text; anything else thrown gets the failure
    // format.
    if (CPluginList* list = GetPluginList()) list->Host().ShowErrorBox(e.what());
  } catch (...) {
    ShowFailure(plugin, failure, path);
  }
  return false;
}

}  // namespace

bool HasOnRecord(const CKestoPlugin& plugin) { return plugin.HasMethod(kOnRecord); }

bool ReadMessage(CKestoPlugin& plugin, const std::string& path) {
  return CallMessageMethod(plugin, kOnRead, "OnRead", path, "Plugin \"%s\" reported unknown error reading \"%s\"");
}

bool RecordMessage(CKestoPlugin& plugin, const std::string& path) {
  return CallMessageMethod(plugin, kOnRecord, "OnRecord", path, "Plugin \"%s\" reported unknown error recording \"%s\"");
}

std::optional<int> ReadPluginMessageFile(const std::string& progId, const std::string& path) {
  CKestoPlugin* plugin = FindPluginByProgID(progId);
  // No value means that nobody could be asked, unlike 0, where the plug-in was found but did not
  // read the file.
  if (plugin == nullptr) return std::nullopt;
  return ReadMessage(*plugin, path) ? 1 : 0;
}

bool OfferCommand(CKestoPlugin& plugin, const std::string& text) {
  if (!plugin.HasMethod(kOnCommand)) return false;
  try {
    return CallWithFlag(plugin, "OnCommand", text) == 1;
  } catch (...) {
    return false;  // a failing plug-in takes nothing; the canvas runs the command itself
  }
}

bool OfferPluginCommand(const std::string& text) {
  CPluginList* list = GetPluginList();
  if (list == nullptr || text.empty()) return false;
  for (const std::shared_ptr<CKestoPlugin>& plugin : list->Snapshot())
    if (OfferCommand(*plugin, text)) return true;
  return false;
}

}  // namespace kesto
