// The canvas's share of automation: whether an automation client drives the program, and the canvas
// events (the tool cursor, the caret's size and position) sent to the automation server's clients.
#include "app/KestoApp.h"
#include "app/ui/ProgramHosts.h"
#include "automation/AutomationClients.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

namespace {

// The event methods a client advises for; the dispatch ids of the server's event interface.
const char* CanvasEventMethod(int32_t dispid) {
  switch (dispid) {
    case 2: return "CursorChanged";
    case 3: return "CaretSizeChanged";
    case 4: return "CaretPositionChanged";
    default: return nullptr;
  }
}

}  // namespace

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
  const char* method = CanvasEventMethod(dispid);
  IAutomationClients* clients = GetAutomationClients();
  if (method == nullptr || clients == nullptr) return E_NOTIMPL;
  std::vector<Variant> values;
  values.reserve(args.size());
  for (int32_t value : args) values.emplace_back(value);
  return clients->Invoke(method, values);
}

}  // namespace kesto
