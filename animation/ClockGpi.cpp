#include "animation/ClockGpi.h"

#include <atomic>

#include "control/DialogSabrGpioMgr.h"
#include "control/GpiPin.h"

namespace kesto {
namespace {
std::atomic<CDialogSabrGpioMgr*> g_gpiManager{nullptr};
std::atomic<ClockGpiManagerSource> g_gpiSource{nullptr};
}  // namespace

void SetClockGpiManager(CDialogSabrGpioMgr* manager) { g_gpiManager.store(manager); }
void SetClockGpiManagerSource(ClockGpiManagerSource source) { g_gpiSource.store(source); }
CDialogSabrGpioMgr* GetClockGpiManager() {
  if (CDialogSabrGpioMgr* manager = g_gpiManager.load()) return manager;
  ClockGpiManagerSource source = g_gpiSource.load();
  return source != nullptr ? source() : nullptr;
}

bool ClockGpiKnown(int gpi) {
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  return manager != nullptr && gpi >= 1 && manager->FindGPI(gpi) != nullptr;
}

bool AssignClockGpi(int gpi, int action, void* element) {
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  if (manager == nullptr || gpi < 1) return false;
  auto* record = new CClockAction{action, element};
  if (manager->AssignGPI(kGpiClockAction, gpi, record, false)) return true;
  delete record;
  return false;
}

void ReleaseClockGpi(int gpi) {
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  CGpiPin* pin = manager != nullptr && gpi >= 1 ? manager->FindGPI(gpi) : nullptr;
  if (pin == nullptr) return;
  delete pin->clockAction;
  pin->clockAction = nullptr;
  pin->operations.SetOperation(kGpiPause);
}

int PulseClockGpi(int gpi) {
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  return manager != nullptr && gpi >= 1 ? manager->FireGPIOutput(gpi, kGpiPulse) : 0;
}

int ClockGpiType(int gpi) {
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  CGpiPin* pin = manager != nullptr && gpi >= 1 ? manager->FindGPI(gpi) : nullptr;
  return pin != nullptr ? pin->direction : -1;
}

std::vector<int> FreeClockGpis() {
  std::vector<int> numbers;
  CDialogSabrGpioMgr* manager = GetClockGpiManager();
  if (manager == nullptr) return numbers;
  for (int d = 0; d < manager->GetDeviceCount(); ++d) {
    CGPI* device = manager->GetDevice(d);
    if (device == nullptr) continue;
    for (int i = 0; i < device->GetPinCount(); ++i) {
      CGpiPin* pin = device->GetPinPtr(i);
      if (pin == nullptr) continue;
      const eGPIOperationType op = pin->operations.GetOperation();
      if ((op == kGpiPause || op == kGpiClockAction) && pin->number != kGpiUnnumbered) numbers.push_back(pin->number);
    }
  }
  return numbers;
}

bool IsBoardGpiTableOpen() { return false; }

}  // namespace kesto
