#pragma once
// The Obel devices' lock preferences ("Obel1_LOCK" to "Obel5_LOCK") as the channel manager asks for
// them: through the main frame's lock accessor.

#include <cstdint>
#include <optional>
#include <string>

namespace kesto {

// The lock of the device the name stands for; none when the name is no Obel lock.
std::optional<int32_t> ObelLockPreference(const std::string& name);

}  // namespace kesto
