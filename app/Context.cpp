#include "app/Context.h"

namespace kesto {

CContext::~CContext() = default;

}  // namespace kesto
