#pragma once
// A minimal PNG writer for frames seen in tests and frame folders: 8-bit RGBA, one zlib stream.

#include <cstdint>
#include <filesystem>

namespace kesto {

// rgba holds height rows of width pixels, the bottom row first (as GL reads them back); the file shows
// the top row first. False when the frame is empty or the file cannot be written.
bool WriteRgbaPng(const std::filesystem::path& file, const uint8_t* rgba, int32_t width, int32_t height);

}  // namespace kesto
