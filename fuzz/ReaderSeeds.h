#pragma once
// The seeds of the later readers' targets (Zeltrin lines, template data, playlists, text effects,
// macros, models, SWF, Quantel headers), written apart from the document's.

#include <filesystem>

namespace kesto::fuzz {

void MakeReaderSeeds(const std::filesystem::path& out);

}  // namespace kesto::fuzz
