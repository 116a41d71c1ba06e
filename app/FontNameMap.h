#pragma once
// The main frame's font-name map: the system's fonts by their upper-cased names, each to its font file
// name. A stored text window names the fonts it uses by this map ("_2D Font Names").

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kesto {

class CFontNameMap {
public:
  // Empties the map and fills it from the font table's entries (display name, file name): each display
  // name upper-cased, " REGULAR" taken out, cut at its last parenthesis, and split at "&" into names
  // that are each trimmed.
  void Build(const std::vector<std::pair<std::string, std::string>>& fonts);
  // The file name an upper-cased family name maps to; false when the map has no entry.
  bool Lookup(const std::string& upperName, std::string& mapped) const;
  size_t Size() const { return m_map.size(); }

private:
  std::map<std::string, std::string> m_map;
};

// The program's map, built from the installed fonts the first time it is asked (any thread).
const CFontNameMap& ProgramFontNameMap();

}  // namespace kesto
