/*
 * Raises automation failures as dispatch exceptions and reads VARIANT arguments into plain C++
 * values. Failures travel two ways: VariantToInt and PumpPendingMessages throw through
 * RaiseAutomationError, while VariantToStringList returns a code that its caller must check. The
 * readers follow references first, so an argument passed by reference reads like a direct one.
 */
#include "automation/AutomationErrors.h"

#include "platform/Dispatch.h"
#include "platform/MessageHub.h"

namespace kesto {
namespace {

struct CodeName {
  uint32_t code;
  const char* name;
};

// Looked up by the whole 32-bit code: 0xA001F104 finds "Abort", but the 0xF104 that an exception
// carries finds nothing.
constexpr CodeName kCodeNames[] = {
    {0xA0019000, "Resource Section"},
    {0xA0019100, "MemoryGroup"},
    {0xA0019101, "Out Of Memory"},
    {0xA0019102, "Overflow"},
    {0xA001A000, "IO Section"},
    {0xA001A100, "FileGroup"},
    {0xA001A101, "Host Not Found"},
    {0xA001A102, "Drive Not Found"},
    {0xA001A103, "PathNotFound"},
    {0xA001A104, "FileNotFound"},
    {0xA001A105, "Access Denied"},
    {0xA001A106, "Invalid File Format"},
    {0xA001A107, "Invalid File Type"},
    {0xA001A108, "Language Filename"},
    {0xA001A109, "Filename Too Long"},
    {0xA001F000, "Misc Section"},
    {0xA001F100, "MiscGroup"},
    {0xA001F101, "Unknown"},
    {0xA001F102, "Not Implemented"},
    {0xA001F103, "Internal"},
    {0xA001F104, "Abort"},
    {0xA001F200, "Macro Group"},
    {0xA001F201, "Macro - No Engine"},
    {0xA001F202, "Macro Warmup Engine"},
    {0xA001F203, "Macro Engine Disabled"},
    {0xA001F204, "Macro - File Not Found"},
    {0xA001F205, "Macro Exception"},
    {0xA001F206, "Macro - Regex Failed"},
    {0xA001F207, "Macro - Hot Key Mapping"},
    {0xA001F208, "Macro - Hot Key Assign"},
    {0xA001F209, "Macro - Duplicate"},
    {0xA001F20A, "Macro - None Selected"},
    {0xA001F20B, "Macro - Not Recording"},
    {0xA001F20C, "Macro - Invalid Name"},
    {0xA001F20D, "Macro Does Not Exist"},
    {0xA001F20E, "Macro Executing"},
};

// One flag per thread: setting it has an effect only for code that asks on the same thread.
thread_local bool t_abort = false;

bool IsText(const Variant& value) {
  const VARTYPE kind = FollowReferences(value).Type();
  return kind == VT_BSTR || kind == (VT_BSTR | VT_BYREF);
}

std::string TextOf(const Variant& value) { return FollowReferences(value).Dereferenced().Str(); }

// The array an argument holds, directly or by reference; null for anything else.
const SafeArray* ArrayOf(const Variant& value) {
  // A by-reference array has both flags set and its storage is read as the SafeArray itself; a
  // reference to anything else gives null. The caller does not own the result.
  if (value.Type() & VT_BYREF) {
    return (value.Type() & VT_ARRAY) ? static_cast<const SafeArray*>(value.RefStorage()) : nullptr;
  }
  return value.ArrayValue();
}

}  // namespace

void RaiseAutomationError(uint32_t code, const char* text) {
  // The high word is dropped, so 0xA001F104 is raised as 0xF104. Only a null text becomes "Macro
  // Error"; an empty one stays empty, which is also what the std::string overload passes on.
  throw DispatchException(uint16_t(code & 0xFFFF), text ? std::string(text) : std::string("Macro Error"));
}

void RaiseAutomationError(uint32_t code, const std::string& text) { RaiseAutomationError(code, text.c_str()); }

std::string GetErrorCodeName(uint32_t code) {
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

bool IsMissingArgument(const Variant& value) {
  const Variant v = FollowReferences(value).Dereferenced();
  // An error value with another code is a real argument here, whereas OptionalBool takes every
  // VT_ERROR as omitted.
  return v.Type() == VT_EMPTY || (v.Type() == VT_ERROR && v.ErrorCode() == DISP_E_PARAMNOTFOUND);
}

int32_t VariantToInt(const Variant& value) {
  Variant converted;
  HRESULT hr = VariantChangeType(converted, value, 0, VT_I4);
  // The conversion's own HRESULT is raised, cut to 16 bits: DISP_E_TYPEMISMATCH, 0x80020005,
  // arrives as 0x0005.
  if (FAILED(hr)) RaiseAutomationError(uint32_t(hr), "Unable to convert to integer");
  return converted.I4();
}

int32_t OptionalBool(const Variant& value) {
  const Variant& v = FollowReferences(value);
  if (v.Type() == VT_EMPTY || v.Type() == VT_ERROR) return 0;
  Variant converted;
  if (FAILED(VariantChangeType(converted, v, 0, VT_BOOL))) return 0;
  return converted.BoolValue() == VARIANT_TRUE ? 1 : 0;
}

uint32_t VariantToStringList(const Variant& value, std::vector<std::string>& list, int32_t expected) {
  const Variant& v = FollowReferences(value);
  const VARTYPE kind = VARTYPE(v.Type() & ~VT_BYREF);
  if (kind == VT_BSTR) {
    // A lone text counts as one value, so it is taken for expected 1 or a negative expected, and
    // refused for 2.
    if (expected >= 0 && expected != 1) return kAutoErrNotEnoughValues;
    list.push_back(TextOf(v));
    return 0;
  }
  if (kind != (VT_ARRAY | VT_BSTR) && kind != (VT_ARRAY | VT_VARIANT)) return kAutoErrInvalidArgument;
  const SafeArray* array = ArrayOf(v);
  if (array == nullptr || array->Dimensions() == 0) return kAutoErrInvalidArgument;
  size_t count = array->ElementCount(1);
  if (expected >= 0) {
    // Checked before anything is appended. With expected 3, an array of 5 gives its first three
    // texts, and an array of 2 fails with list unchanged.
    if (count < size_t(expected)) return kAutoErrNotEnoughValues;
    count = size_t(expected);
  }
  for (size_t i = 0; i < count; ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element))) return kAutoErrInvalidArgument;
    if (!IsText(element)) return kAutoErrInvalidArgument;
    list.push_back(TextOf(element));
  }
  return 0;
}

void PumpPendingMessages() {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return;
  // Checked before dispatching, so that no more messages are handled once a quit waits, and again
  // afterwards, because a dispatched message may itself have asked for the quit.
  if (hub->IsQuitWaiting()) RaiseAutomationError(kAutoErrInvalidItem, "Kesto shutting down");
  hub->DispatchWaiting();
  if (hub->IsQuitWaiting()) RaiseAutomationError(kAutoErrInvalidItem, "Kesto shutting down");
}

void SetThreadAbortFlag(bool on) { t_abort = on; }
bool IsThreadAbortFlagSet() { return t_abort; }

}  // namespace kesto
