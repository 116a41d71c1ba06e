/*
 * Turns typed calls into Invoke calls by dispatch id and brings their results back as integers or
 * flags through AsInt. Events travel the other way, from the control through OnDispatchEvent to
 * the handler.
 */
#include "control/GenericGPI.h"

namespace kesto {
namespace {

int32_t AsInt(const Variant& value) {
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, value, 0, VT_I4)) ? converted.I4() : 0;
}

}  // namespace

CGenericGPI::~CGenericGPI() {
  // The control was given a plain pointer to this object, so it must be withdrawn before the
  // object goes.
  if (IDispatchObject* control = GetDispatch()) control->Unadvise(this);
}

bool CGenericGPI::Create(const std::string& library) {
  if (!m_control.Create(kGenericGpioClassId, library)) return false;
  GetDispatch()->Advise(this);
  return true;
}

Variant CGenericGPI::Call(DISPID member, std::vector<Variant> arguments) {
  Variant result;
  IDispatchObject* control = GetDispatch();
  // A missing control and a failed call both give an empty Variant, which AsInt turns into 0;
  // callers cannot tell that from a real 0.
  if (control == nullptr || FAILED(control->Invoke(member, arguments, &result))) return Variant();
  return result;
}

int32_t CGenericGPI::GetPinCount(int32_t bank) { return AsInt(Call(2, {Variant(bank)})); }

int32_t CGenericGPI::GetBankCount() { return AsInt(Call(5, {})); }

bool CGenericGPI::SetConfigString(int32_t bank, const std::string& text) {
  return AsInt(Call(11, {Variant(bank), Variant(text)})) != 0;
}

bool CGenericGPI::OpenBank(int32_t bank) { return AsInt(Call(12, {Variant(bank)})) != 0; }

bool CGenericGPI::SetOutput(int32_t bank, int32_t pin, bool level) {
  return AsInt(Call(14, {Variant(bank), Variant(pin), Variant::Bool(level)})) != 0;
}

int32_t CGenericGPI::GetGroupSize(int32_t bank, int32_t group) {
  return AsInt(Call(18, {Variant(bank), Variant(group)}));
}

int32_t CGenericGPI::GetGroupCount(int32_t bank) { return AsInt(Call(19, {Variant(bank)})); }

void CGenericGPI::OnDispatchEvent(DISPID event, const std::vector<Variant>& arguments) {
  // Anything but event 1 with exactly three arguments is dropped, as is an event that comes before
  // a handler is set.
  if (event != 1 || arguments.size() != 3 || !m_handler) return;
  m_handler(AsInt(arguments[0]), AsInt(arguments[1]), AsInt(arguments[2]) != 0);
}

}  // namespace kesto
