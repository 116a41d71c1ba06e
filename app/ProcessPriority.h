#pragma once
// The process priority the "Settings" value "Process Priority" asks for.

#include <string>

namespace kesto {

enum class PriorityClass { Normal, High, RealTime };

// Empty: High; "RealTime" or "High" in any case: those; anything else: Normal.
PriorityClass ChoosePriorityClass(const std::string& setting);
const char* PriorityClassName(PriorityClass priority);

// Sets the nice value of the class (0, -10, -20). Raising priority needs the right to; without it the
// process keeps its priority and false is returned with the reason in `error`.
bool ApplyPriorityClass(PriorityClass priority, std::string* error = nullptr);

}  // namespace kesto
