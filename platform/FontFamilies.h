#pragma once
// Which installed family draws a face name, as the font enumeration of a face name finds it. Windows
// faces the machine lacks (Arial, Times New Roman) are drawn by the families fontconfig's aliases put
// in their place (Liberation Sans, Liberation Serif): such a face counts as installed, drawn by that
// family. A face fontconfig would only fall back from to a generic family counts as missing.

#include <string>
#include <utility>
#include <vector>

namespace kesto {

// The installed family of that name as fontconfig spells it (case ignored), else the installed family
// that stands in for it; empty when neither exists.
std::string InstalledFontFamily(const std::string& face);

// The installed fonts as the system's font table names them: a display name ("Family Style (TrueType)",
// the style left out for a regular face) and the font's file name without its folder.
std::vector<std::pair<std::string, std::string>> InstalledFontFiles();

// True when InstalledFontFamily finds a family.
inline bool FontFaceInstalled(const std::string& face) { return !InstalledFontFamily(face).empty(); }

}  // namespace kesto
