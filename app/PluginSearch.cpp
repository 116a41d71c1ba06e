/*
 * Collects a folder's entries, sorts them by name, then recurses into folders and passes the rest
 * to the loader.
 */
#include "app/PluginSearch.h"

#include <algorithm>
#include <vector>

namespace kesto {

int SearchPluginFolder(const std::filesystem::path& folder, const PluginLoader& loader) {
  std::error_code error;
  std::vector<std::filesystem::directory_entry> entries;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  // Directory iteration has no guaranteed order; sorting makes the load order repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  int count = 0;
  for (const auto& entry : entries) {
    if (entry.is_directory(error)) {
      count += SearchPluginFolder(entry.path(), loader);
    } else {
      // Entries are counted even with an empty loader.
      if (loader) loader(entry.path().string());
      ++count;
    }
  }
  return count;
}

}  // namespace kesto
