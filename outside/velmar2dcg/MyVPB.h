#pragma once
// Quantel ".vpb" stills in our own layout (FORMATS.md): a short header and the pixels top-down.

#include <cstdint>
#include <string>
#include <vector>

class CMyVPB {
public:
  static constexpr uint16_t kVersion = 1;
  // Writes `pixels` (bottom-up RGBA rows, width × height) as a still; with `alpha` the alpha channel is
  // kept. 0 on success; 1 bad arguments, 2 the file cannot be made, 3 the write failed.
  static int SaveToDisk(const std::string& path, const uint8_t* pixels, bool alpha, uint16_t width, uint16_t height);
  // Reads a still back into top-down RGBA; false for anything that is not a still of ours.
  static bool Load(const std::string& path, int& width, int& height, bool& alpha, std::vector<uint8_t>& rgba);
};
