#pragma once
// The runtime functions scripts call by name that need no interpreter state beyond a clock and the
// random sequence: text, conversion, maths, dates and number formatting. Arguments arrive read
// through references; an omitted optional argument is Variant::Missing(). Every function raises the
// engine's errors for wrong counts, kinds and values.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace kesto::vbs {

struct LibraryContext {
  // The local date and time now; the system clock when empty.
  std::function<DATE()> clock;
  std::mt19937* random = nullptr;
  float lastRandom = 0.0f;
};

using LibraryFunction = Variant (*)(LibraryContext& context, std::vector<Variant>& args);

// lower: the function's name in lower case; nullptr when the library has none of that name.
LibraryFunction FindLibraryFunction(const std::string& lower);

// The local date and time of the system clock as a DATE.
DATE SystemNow();

// Date text in the forms scripts write: "2024-01-15 13:30:00", "1/15/2024 1:30 PM", "15 January 2024",
// "January 15, 2024", "13:30". false when the text is none of them or names no real day.
bool ParseScriptDate(const std::string& text, DATE& out);

// The longest text String, Space and Replace build; longer is an out-of-memory error.
constexpr size_t kMaxBuiltText = 64u << 20;
// The longest text the engine compiles (code added, statements, and the text of Execute, ExecuteGlobal
// and Eval); longer is an out-of-memory error, so that compiling a text stays within memory.
constexpr size_t kMaxSourceText = 2u << 20;
// The longest answer an input box gives back.
constexpr size_t kMaxInputText = 65535;

}  // namespace kesto::vbs
