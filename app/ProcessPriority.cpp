#include "app/ProcessPriority.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "app/CommandLine.h"

namespace kesto {

PriorityClass ChoosePriorityClass(const std::string& setting) {
  if (setting.empty()) return PriorityClass::High;
  std::string upper = UpperCase(setting);
  if (upper == "REALTIME") return PriorityClass::RealTime;
  if (upper == "HIGH") return PriorityClass::High;
  return PriorityClass::Normal;
}

const char* PriorityClassName(PriorityClass priority) {
  switch (priority) {
    case PriorityClass::RealTime: return "RealTime";
    case PriorityClass::High: return "High";
    case PriorityClass::Normal: return "Normal";
  }
  return "Normal";
}

bool ApplyPriorityClass(PriorityClass priority, std::string* error) {
  // Real-time scheduling of a whole GUI process can starve the machine; the strongest nice value
  // gives the play threads the same precedence without that risk.
  int nice = priority == PriorityClass::RealTime ? -20 : priority == PriorityClass::High ? -10 : 0;
  if (setpriority(PRIO_PROCESS, 0, nice) == 0) return true;
  if (error != nullptr) *error = std::strerror(errno);
  return false;
}

}  // namespace kesto
