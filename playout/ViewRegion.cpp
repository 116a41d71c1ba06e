#include "playout/ViewRegion.h"

namespace kesto {

const char* ViewRegion::KindName(int32_t kind) {
  static const char* const names[] = {"Front", "Top", "User", "Left"};
  return kind >= 0 && kind < 4 ? names[kind] : "";
}

}  // namespace kesto
