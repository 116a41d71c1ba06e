/*
 * Gives clocks their access to two GPI sources held in atomic pointers: the pin manager, installed
 * directly or found through a source function, and the board GPI table. Calls load the pointer at
 * the start and work with that copy, so replacing it meanwhile does not affect a call under way.
 * With nothing installed they do nothing or return a neutral result: false, 0, -1, null or an
 * empty list.
 */
#include "animation/ClockGpi.h"

#include <atomic>

#include "animation/ClockGpiManager.h"
#include "animation/GpiPin.h"

namespace kesto {
namespace {
std::atomic<IClockGpiManager*> g_gpiManager{nullptr};
std::atomic<ClockGpiManagerSource> g_gpiSource{nullptr};
}  // namespace

void SetClockGpiManager(IClockGpiManager* manager) { g_gpiManager.store(manager); }
void SetClockGpiManagerSource(ClockGpiManagerSource source) { g_gpiSource.store(source); }
IClockGpiManager* GetClockGpiManager() {
  // A manager set directly wins over the source. The source is asked anew on each call and its
  // answer is not kept here, so it may return null early on and a manager later.
  if (IClockGpiManager* manager = g_gpiManager.load()) return manager;
  ClockGpiManagerSource source = g_gpiSource.load();
  return source != nullptr ? source() : nullptr;
}

bool ClockGpiKnown(int gpi) {
  IClockGpiManager* manager = GetClockGpiManager();
  return manager != nullptr && gpi >= 1 && manager->FindGPI(gpi) != nullptr;
}

bool AssignClockGpi(int gpi, int action, void* element) {
  IClockGpiManager* manager = GetClockGpiManager();
  if (manager == nullptr || gpi < 1) return false;
  auto* record = new CClockAction{action, element};
  // On success the record belongs to the device; on failure it is still ours and must be deleted
  // here.
  if (manager->AssignGPI(kGpiClockAction, gpi, record, false)) return true;
  delete record;
  return false;
}

void ReleaseClockGpi(int gpi) {
  IClockGpiManager* manager = GetClockGpiManager();
  CGpiPin* pin = manager != nullptr && gpi >= 1 ? manager->FindGPI(gpi) : nullptr;
  if (pin == nullptr) return;
  delete pin->clockAction;
  // Cleared after the delete so that releasing the same pin again deletes null, which is harmless.
  pin->clockAction = nullptr;
  pin->operations.SetOperation(kGpiPause);
}

int PulseClockGpi(int gpi) {
  IClockGpiManager* manager = GetClockGpiManager();
  return manager != nullptr && gpi >= 1 ? manager->FireGPIOutput(gpi, kGpiPulse) : 0;
}

int ClockGpiType(int gpi) {
  IClockGpiManager* manager = GetClockGpiManager();
  CGpiPin* pin = manager != nullptr && gpi >= 1 ? manager->FindGPI(gpi) : nullptr;
  return pin != nullptr ? pin->direction : -1;
}

std::vector<int> FreeClockGpis() {
  std::vector<int> numbers;
  IClockGpiManager* manager = GetClockGpiManager();
  if (manager == nullptr) return numbers;
  for (int d = 0; d < manager->GetDeviceCount(); ++d) {
    for (int i = 0; i < manager->GetDevicePinCount(d); ++i) {
      CGpiPin* pin = manager->GetDevicePin(d, i);
      if (pin == nullptr) continue;
      const eGPIOperationType op = pin->operations.GetOperation();
      // Pins already holding a clock action are listed too, so a caller must expect numbers that
      // are in use by a clock.
      if ((op == kGpiPause || op == kGpiClockAction) && pin->number != kGpiUnnumbered) numbers.push_back(pin->number);
    }
  }
  return numbers;
}

namespace {
std::atomic<IBoardGpiTable*> g_boardTable{nullptr};
}  // namespace

void SetBoardGpiTable(IBoardGpiTable* table) { g_boardTable.store(table); }

bool IsBoardGpiTableOpen() {
  IBoardGpiTable* table = g_boardTable.load();
  return table != nullptr && table->IsOpen();
}

std::vector<std::pair<int, void*>> FreeBoardGpiInputs() {
  std::vector<std::pair<int, void*>> inputs;
  IBoardGpiTable* table = g_boardTable.load();
  if (table == nullptr || !table->IsOpen()) return inputs;
  for (int gpi = 1; gpi <= 32; ++gpi) {
    if (!table->IsFreeInput(gpi) || table->IsGlobalGpi(gpi)) continue;
    // The event may be null, since the table returns null for an input without one; the GPI is
    // listed all the same.
    inputs.emplace_back(gpi, table->GetInputEvent(gpi));
  }
  return inputs;
}

void WatchBoardGpiInput(int gpi) {
  IBoardGpiTable* table = g_boardTable.load();
  if (table != nullptr && gpi >= 1) table->WatchInput(gpi);
}

void* BoardGpiInputEvent(int gpi) {
  IBoardGpiTable* table = g_boardTable.load();
  if (table == nullptr || gpi < 1 || !table->IsOpen() || !table->IsFreeInput(gpi)) return nullptr;
  return table->GetInputEvent(gpi);
}

}  // namespace kesto
