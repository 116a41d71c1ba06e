#pragma once
// What every fuzz target shares: the program's elements registered once, and the input as a file or an
// archive, read the way the program reads it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::fuzz {

// Registers every element kind and object effect kind the program's engine services register at start,
// and installs the texture pool embedded images go to.
void RegisterProgramElements();

// A folder of this process for input files, removed at exit.
const std::filesystem::path& ScratchFolder();

// Writes the input to a file in the scratch folder and gives its path.
std::string WriteInput(const uint8_t* data, size_t size, const char* extension);

}  // namespace kesto::fuzz
