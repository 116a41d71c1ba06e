/*
 * Delivers application events, status texts and per-frame calls. FireEvent serves both event
 * forms: it runs the document's macro, walks a snapshot of the plug-ins, then invokes the serving
 * automation clients and logs the result. FireKestoStatus and OfferDBLinkToPlugins stop at the
 * first plug-in that takes the call, while Broadcast asks every plug-in and folds their answers
 * into one.
 */
#include "scripting/PluginEvents.h"

#include <cstdio>
#include <vector>

#include "automation/AutomationClients.h"
#include "platform/Prompt.h"
#include "scripting/KestoPlugin.h"

namespace kesto {
namespace {

void LogClients(CPluginList* list, const std::string& text, HRESULT hr) {
  if (list != nullptr) list->Log(text, hr < 0 ? 7 : 1);
}

// The longest result, such as 0x80004005, needs 11 bytes with the closing zero; S_OK gives 0x0.
std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", unsigned(hr));
  return buffer;
}

void FireEvent(int32_t event, const Variant* value, CSceneElements* record, bool extended) {
  CPluginList* list = GetPluginList();
  if (list != nullptr) list->Host().RunEmbeddedMacro(event, record);
  if (list != nullptr) {
    for (const auto& plugin : list->Snapshot()) {
      if (extended) plugin->SendEventEx(event, value != nullptr ? *value : Variant());
      else plugin->SendEvent(event);
    }
  }
  IAutomationClients* clients = GetAutomationClients();
  if (clients == nullptr || !clients->IsServing()) return;
  std::vector<Variant> args{Variant(event)};
  // EventEx always carries two arguments: without a value the second is an empty Variant.
  if (extended) args.push_back(value != nullptr ? *value : Variant());
  HRESULT hr = clients->Invoke(extended ? "EventEx" : "Event", args);
  LogClients(list, std::string(extended ? "EventEx " : "Event ") + std::to_string(event) + " fired to server; hr = " + Hex(hr), hr);
}

}  // namespace

void FireKestoEvent(int32_t event, CSceneElements* record) { FireEvent(event, nullptr, record, false); }

void FireKestoEventEx(int32_t event, const Variant* value, CSceneElements* record) {
  FireEvent(event, value, record, true);
}

int32_t FireKestoStatus(int32_t kind, const std::string& text) {
  CPluginList* list = GetPluginList();
  if (list != nullptr) {
    for (const auto& plugin : list->Snapshot()) {
      if (!plugin->HasMethod(kKestoStatus)) continue;
      if (int32_t reply = plugin->SendStatus(kind, text); reply != 0) return reply;
    }
  }
  IAutomationClients* clients = GetAutomationClients();
  if (clients != nullptr && clients->IsServing()) {
    // The clients' result is only logged; it never becomes the answer.
    HRESULT hr = clients->Invoke("Status", {Variant(kind), Variant(text)});
    LogClients(list, "Status \"" + text + "\" fired to server; hr = " + Hex(hr), hr);
  }
  return 0;
}

namespace {
template <class Send>
HRESULT Broadcast(Send send) {
  CPluginList* list = GetPluginList();
  if (list == nullptr) return S_OK;
  HRESULT answer = S_OK;
  for (const auto& plugin : list->Snapshot()) {
    HRESULT hr = send(*plugin);
    // A later success does not wipe out an earlier failure: E_FAIL, E_NOTIMPL and S_OK in list
    // order answer E_FAIL.
    if (hr < 0 && hr != E_NOTIMPL) answer = hr;
  }
  return answer;
}
}  // namespace

HRESULT FireKestoFrame(int32_t channel, int32_t frame, int32_t kind) {
  return Broadcast([&](CKestoPlugin& plugin) { return plugin.SendFrame(channel, frame, kind); });
}

HRESULT FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) {
  return Broadcast([&](CKestoPlugin& plugin) { return plugin.SendTransition(channel, serial, name, kind); });
}

HRESULT OfferDBLinkToPlugins(int32_t channel, int32_t serial) {
  CPluginList* list = GetPluginList();
  if (list == nullptr) return E_FAIL;
  for (const auto& plugin : list->Snapshot()) {
    if (!plugin->HasMethod(kKestoDBLink)) continue;
    // Any non-negative result counts as taking the update over; a failure passes the offer to the
    // next plug-in.
    if (plugin->SendDBLink(channel, serial) >= 0) return S_OK;
  }
  return E_FAIL;
}

int32_t StatusKindOfBox(unsigned type) {
  // The mask keeps the icon bits and drops the buttons: MB_YESNO with MB_ICONQUESTION is 0x24,
  // which leaves 0x20 and gives 1.
  switch (type & 0xF0) {
    case MB_ICONQUESTION: return kStatusQuestion;
    case MB_ICONWARNING: return kStatusWarning;
    case MB_ICONERROR: return kStatusError;
    default: return kStatusInformation;
  }
}

}  // namespace kesto
