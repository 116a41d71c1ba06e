/*
 * Finds pins through the derived device's PinAt and copies their data in and out of that table.
 * SetPin and CopyForOutput share one lock, so an edit made through SetPin cannot land halfway
 * through an output thread's copy. Derived devices call ReleasePinResources from their own
 * destructors, while PinAt and the table still exist.
 */
#include "control/Gpi.h"

#include "platform/Sync.h"
#include "platform/Worker.h"

namespace kesto {

CGPI::~CGPI() = default;

bool CGPI::GetPin(int index, CGpiPin& out) {
  CGpiPin* pin = GetPinPtr(index);
  if (pin == nullptr) return false;
  out.CopyRecordFrom(*pin);
  return true;
}

CGpiPin* CGPI::GetPinPtr(int index) {
  // An index outside the table is refused, never wrapped onto another pin.
  if (index < 0 || index >= GetPinCount()) return nullptr;
  return PinAt(index);
}

CGpiPin* CGPI::FindPin(int number) {
  for (int i = 0; i < GetPinCount(); ++i) {
    if (PinAt(i)->number == number) return PinAt(i);
  }
  return nullptr;
}

bool CGPI::SetPin(const CGpiPin* pin, int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (pin == nullptr) return false;
  CGpiPin* target = nullptr;
  if (index >= 0 && index < GetPinCount()) {
    target = PinAt(index);
  } else {
    for (int i = 0; i < GetPinCount() && target == nullptr; ++i) {
      if (PinAt(i)->pinIndex == pin->pinIndex) target = PinAt(i);
    }
  }
  if (target == nullptr) return false;
  // A caller may pass the table's own pin, already edited in place; it then needs no copying.
  if (target != pin) target->CopyFieldsFrom(*pin);
  target->device = this;
  return true;
}

std::shared_ptr<CGpiPin> CGPI::CopyForOutput(const CGpiPin& pin) {
  auto copy = std::make_shared<CGpiPin>();
  std::lock_guard<std::mutex> guard(m_lock);
  copy->CopyRecordFrom(pin);
  return copy;
}

void CGPI::ReleasePinResources() {
  for (int i = 0; i < GetPinCount(); ++i) {
    CGpiPin* pin = PinAt(i);
    if (pin->pauseCell != nullptr) {
      if (pin->pauseCell->event != nullptr) CloseHandle(pin->pauseCell->event);
      delete pin->pauseCell;
      // Nulling the pointers lets a second call find nothing left to free.
      pin->pauseCell = nullptr;
    }
    delete pin->clockAction;
    pin->clockAction = nullptr;
  }
}

bool StartOutputThread(std::function<void()> body) {
  HANDLE thread = CreateWorkerThread(
      [body = std::move(body)]() -> DWORD {
        body();
        return 2;
      },
      false, THREAD_PRIORITY_ABOVE_NORMAL);
  if (thread == nullptr) return false;
  // This gives up just the handle and the thread runs on, so the body must own whatever it uses.
  CloseHandle(thread);
  return true;
}

}  // namespace kesto
