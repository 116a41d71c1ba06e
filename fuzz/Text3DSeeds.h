#pragma once
// The 3D text seeds, written apart: the text geometry and the document headers do not go together.

#include <filesystem>

namespace kesto::fuzz {

void MakeText3DSeeds(const std::filesystem::path& out);

}  // namespace kesto::fuzz
