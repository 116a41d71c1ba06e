#pragma once
// The program's settings: sections under HKEY_CURRENT_USER "Software\Velmar\Kesto" (and the same
// path under HKEY_LOCAL_MACHINE for installation settings), read with a default and written back.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Registry.h"

namespace kesto {

constexpr const char* kRegistryRoot = "Software\\Velmar\\Kesto";

// "Software\Velmar\Kesto\<section>"; an empty section names the root itself.
std::string SectionPath(const std::string& section);

// Missing values (or values of another type) give the default.
int GetProfileInt(const std::string& section, const std::string& name, int defaultValue, HKEY hive = HKEY_CURRENT_USER);
std::string GetProfileString(const std::string& section, const std::string& name, const std::string& defaultValue,
                             HKEY hive = HKEY_CURRENT_USER);
std::optional<uint32_t> GetProfileDword(const std::string& section, const std::string& name,
                                        HKEY hive = HKEY_CURRENT_USER);
bool WriteProfileInt(const std::string& section, const std::string& name, int value, HKEY hive = HKEY_CURRENT_USER);
bool WriteProfileString(const std::string& section, const std::string& name, const std::string& value,
                        HKEY hive = HKEY_CURRENT_USER);

// Whether the section key exists under the root.
bool ProfileSectionExists(const std::string& section, HKEY hive = HKEY_CURRENT_USER);

}  // namespace kesto
