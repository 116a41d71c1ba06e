/*
 * Turns the font table's display names into upper-cased keys, each leading to a font file name.
 * Build refills the map from nothing, Lookup reads it, and ProgramFontNameMap shares one read-only
 * copy with the whole program.
 */
#include "app/FontNameMap.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/FontFamilies.h"

namespace kesto {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void CFontNameMap::Build(const std::vector<std::pair<std::string, std::string>>& fonts) {
  m_map.clear();
  for (const auto& [display, file] : fonts) {
    std::string name = display;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (size_t at; (at = name.find(" REGULAR")) != std::string::npos;) name.erase(at, 8);
    if (const size_t open = name.rfind('('); open != std::string::npos) name.erase(open);
    size_t start = 0;
    while (start <= name.size()) {
      const size_t amp = name.find('&', start);
      const std::string part = Trimmed(name.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
      // The first entry to claim a name keeps it, since emplace does not overwrite. "Cambria &
      // Cambria Math (TrueType)" gives the keys CAMBRIA and CAMBRIA MATH, both to the same file.
      if (!part.empty()) m_map.emplace(part, file);
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
}

bool CFontNameMap::Lookup(const std::string& upperName, std::string& mapped) const {
  // The key is compared as given: a name not already upper-cased finds nothing, and `mapped` then
  // keeps its old value.
  auto it = m_map.find(upperName);
  if (it == m_map.end()) return false;
  mapped = it->second;
  return true;
}

const CFontNameMap& ProgramFontNameMap() {
  static CFontNameMap map;
  static std::once_flag built;
  // Threads that ask at the same moment wait here until the one build is done, so none sees a
  // half-filled map.
  std::call_once(built, [] { map.Build(InstalledFontFiles()); });
  return map;
}

}  // namespace kesto
