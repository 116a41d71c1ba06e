/*
 * Hosts the generic GPIO control and carries its input events to the hub's thread. The control's
 * event handler posts bank, pin and state to this object's receiver, whose handler calls
 * OnGenericGPIEvent; that filters by edge, finds the pin's record and hands its number to the
 * manager. The edge setting is read in Create and stored again by the destructor.
 */
#include "control/DialogGenericGpioMgr.h"

#include "control/DialogSabrGpioMgr.h"
#include "control/GenericGPI.h"
#include "control/GpiMessages.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

// An input event travels to the user-interface thread as this block.
struct GenericInput {
  int32_t bank = 0;
  int32_t pin = 0;
  bool state = false;
};

}  // namespace

CDialogGenericGpioMgr::CDialogGenericGpioMgr(CDialogSabrGpioMgr* manager) : m_manager(manager) {}

CDialogGenericGpioMgr::~CDialogGenericGpioMgr() {
  if (m_hub != nullptr && m_receiver != 0) {
    StoreLeadingEdge();
    m_hub->RemoveReceiver(m_receiver);
  }
}

bool CDialogGenericGpioMgr::Create(MessageHub* hub, const std::string& library) {
  if (hub == nullptr) return false;
  m_hub = hub;
  m_receiver = hub->AddReceiver("Generic GPI Dialog");
  hub->SetHandler(m_receiver, gpimsg::kGenericEvent, [this](Message& m) {
    // A GPI's action: no prompt it raises may wait for a person.
    RemoteRequestScope request;
    if (GenericInput* input = m.block.Get<GenericInput>()) OnGenericGPIEvent(input->bank, input->pin, input->state);
    return LRESULT(0);
  });
  LoadLeadingEdge();
  auto control = std::make_shared<CGenericGPI>();
  // A control that fails to start still counts as success: the dialog exists, and GetControl stays
  // null for the caller to test.
  if (!control->Create(library)) return true;
  MessageHub* target = hub;
  const ReceiverId receiver = m_receiver;
  // The handler captures the hub and the receiver id instead of this object, and does no more than
  // post.
  control->SetEventHandler([target, receiver](int32_t bank, int32_t pin, bool state) {
    target->Post(receiver, gpimsg::kGenericEvent, 0, 0, ParamBlock::Make<GenericInput>(GenericInput{bank, pin, state}));
  });
  m_control = std::move(control);
  return true;
}

void CDialogGenericGpioMgr::OnGenericGPIEvent(int32_t bank, int32_t pin, bool state) {
  // With the default edge of 1, a change to true passes and the change back to false is dropped,
  // so one pulse triggers once.
  if (m_manager == nullptr || !m_control || (state ? 1 : 0) != m_leadingEdge) return;
  CGPIGeneric* device = m_manager->FindGenericDevice(m_control.get(), bank);
  CGpiPin* record = device != nullptr ? device->GetPinPtr(pin) : nullptr;
  if (record == nullptr) return;
  m_manager->OnGPIInput(record->number, 0, 0);
}

void CDialogGenericGpioMgr::LoadLeadingEdge() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key, &disposition) != ERROR_SUCCESS) return;
  DWORD value = 0;
  // An existing key without the value keeps the default of 1; a newly made key gets the default
  // written into it.
  if (disposition == REG_OPENED_EXISTING_KEY && RegGetDword(key, kLeadingEdgeValue, &value) == ERROR_SUCCESS) {
    m_leadingEdge = int(value);
  } else if (disposition != REG_OPENED_EXISTING_KEY) {
    RegSetDword(key, kLeadingEdgeValue, DWORD(m_leadingEdge));
  }
  RegCloseKey(key);
}

void CDialogGenericGpioMgr::StoreLeadingEdge() const {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key) != ERROR_SUCCESS) return;
  RegSetDword(key, kLeadingEdgeValue, DWORD(m_leadingEdge));
  RegCloseKey(key);
}

}  // namespace kesto
