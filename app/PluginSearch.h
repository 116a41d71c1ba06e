#pragma once
// The search of the "Plugins" folder beside the program: every file found, depth first, goes to the
// plug-in loader, which decides whether it is a plug-in.

#include <filesystem>
#include <functional>
#include <string>

namespace kesto {

using PluginLoader = std::function<void(const std::string& path)>;

// Hands every file under folder (sub-folders included, names in order) to the loader; returns the
// number of files handed over. A missing folder hands over nothing.
int SearchPluginFolder(const std::filesystem::path& folder, const PluginLoader& loader);

}  // namespace kesto
