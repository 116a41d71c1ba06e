#pragma once
// What every automation object has in common: the one way a member reports a failure, the result codes
// with their names, how members read their VARIANT arguments, and how a member that waits keeps the
// user-interface thread's messages moving.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace kesto {

// Result codes: 0xA001 in the high word, then the section (9 resources, A input and output, F
// miscellaneous and macros), the group and the item. Members raise their low 16 bits.
constexpr uint32_t kAutoErrOutOfMemory = 0xA0019101;
constexpr uint32_t kAutoErrFileGroup = 0xA001A100;
constexpr uint32_t kAutoErrFileNotFound = 0xA001A104;
constexpr uint32_t kAutoErrAbort = 0xA001F104;
constexpr uint32_t kAutoErrInvalidArgument = 0xA001F105;
constexpr uint32_t kAutoErrNotEnoughValues = 0xA001F106;
constexpr uint32_t kAutoErrInvalidItem = 0xA001F200;
constexpr uint32_t kAutoErrMacroNoEngine = 0xA001F201;
constexpr uint32_t kAutoErrMacroDoesNotExist = 0xA001F20D;

// Raises the dispatch exception whose code is the low 16 bits of code and whose text is text, or
// "Macro Error" without one. Never returns.
[[noreturn]] void RaiseAutomationError(uint32_t code, const char* text);
[[noreturn]] void RaiseAutomationError(uint32_t code, const std::string& text);

// The name of a result code; empty for a code without one.
std::string GetErrorCodeName(uint32_t code);

// An omitted optional argument (VT_ERROR holding DISP_E_PARAMNOTFOUND) or VT_EMPTY, after following
// references.
bool IsMissingArgument(const Variant& value);

// The argument as a 32-bit integer; a conversion failure raises its code with "Unable to convert to
// integer".
int32_t VariantToInt(const Variant& value);

// An optional boolean argument: 1 for true, 0 for false or an omitted argument; a value that does not
// convert to a boolean counts as false.
int32_t OptionalBool(const Variant& value);

// Appends the texts the argument holds (a text, an array of texts, or an array of VARIANTs that each
// hold a text) to list. expected is the number of texts wanted, −1 for any: fewer is
// kAutoErrNotEnoughValues, more are cut to expected. Another kind, or an array element that is no
// text, is kAutoErrInvalidArgument (the texts before that element stay). 0 on success.
uint32_t VariantToStringList(const Variant& value, std::vector<std::string>& list, int32_t expected);

// Dispatches the messages waiting on the calling thread. A waiting quit stops it with 0xF200 "Kesto
// shutting down" and stays waiting, so that the program still closes.
void PumpPendingMessages();

// The calling thread's macro abort flag: set when the operator stops the running macro.
void SetThreadAbortFlag(bool on);
bool IsThreadAbortFlagSet();

}  // namespace kesto
