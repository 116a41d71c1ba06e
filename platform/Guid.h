#pragma once
// GUIDs in the Windows record layout, and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces, upper-case hex, 38 characters).

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

namespace kesto {

struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};

  bool operator==(const GUID&) const = default;
};
static_assert(sizeof(GUID) == 16);

inline constexpr GUID GUID_NULL{};

GUID NewGuid();  // random (version 4)
bool IsNullGuid(const GUID& guid);
std::string GuidToString(const GUID& guid);
// Accepts the text with or without braces, in either case; false (guid untouched) for anything else.
bool GuidFromString(std::string_view text, GUID* guid);
std::string NewGuidText();  // GuidToString(NewGuid())

}  // namespace kesto
