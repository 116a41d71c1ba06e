#pragma once
// The program's own particle picture (the source "resource" of the sparkling presets): a white
// four-pointed sparkle with a round glow, 506 x 480, kept as an uncompressed 32-bit TARGA picture with
// alpha, and the reader that turns such a picture into pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesto::gl {

constexpr int kParticlePictureWidth = 506;
constexpr int kParticlePictureHeight = 480;

// The TARGA file bytes of the built-in picture (made once, on first use).
const std::vector<uint8_t>& ParticleResourcePicture();

// Reads an uncompressed true-colour TARGA picture of 32 bits per pixel into B, G, R, A pixels, top row
// first. False for any other kind, a size of 0 or above 16384, or bytes that end early.
bool ReadTarga32(const uint8_t* bytes, size_t size, int* width, int* height, std::vector<uint8_t>* bgra);

}  // namespace kesto::gl
