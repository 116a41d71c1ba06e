// The canvas's share of automation: whether an automation client drives the program, and the canvas
// events (the tool cursor, the caret's size and position) and the close's event sent to the automation
// server's clients.
#include "app/KestoApp.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ServerEvents.h"
#include "automation/AutomationClients.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

const char* ServerEventMethod(int32_t dispid) {
  switch (dispid) {
    case 1: return "AdvancedModeClosed";
    case 2: return "CursorChanged";
    case 3: return "CaretSizeChanged";
    case 4: return "CaretPositionChanged";
    default: return nullptr;
  }
}

HRESULT FireAutomationServerEvent(int32_t dispid, const std::vector<int32_t>& args) {
  const char* method = ServerEventMethod(dispid);
  IAutomationClients* clients = GetAutomationClients();
  if (method == nullptr || clients == nullptr) return E_NOTIMPL;
  std::vector<Variant> values;
  values.reserve(args.size());
  for (int32_t value : args) values.emplace_back(value);
  return clients->Invoke(method, values);
}

bool ProgramCanvasViewHost::IsAutomationUi() const {
  const CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsAutomationUI();
}

bool ProgramCanvasViewHost::IsDrivenByAutomationClient() const {
  const CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsAutomationUI() && app->IsAutomatedClient();
}

bool ProgramCanvasViewHost::HasServerEventConnection() const {
  IAutomationClients* clients = GetAutomationClients();
  return clients != nullptr && clients->IsServing();
}

HRESULT ProgramCanvasViewHost::FireServerEvent(int32_t dispid, const std::vector<int32_t>& args) {
  return FireAutomationServerEvent(dispid, args);
}

}  // namespace kesto
