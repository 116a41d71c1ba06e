#pragma once
// A silent mono 16-bit WAVE file of `samples` samples at 8000 Hz, for tests that play a sound.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kesto::testing {

inline void WriteSilentWave(const std::string& path, int samples) {
  auto u32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream out(path, std::ios::binary);
  const uint32_t data = uint32_t(samples) * 2;
  out.write("RIFF", 4);
  u32(out, 36 + data);
  out.write("WAVEfmt ", 8);
  u32(out, 16);
  u16(out, 1);      // PCM
  u16(out, 1);      // mono
  u32(out, 8000);   // samples a second
  u32(out, 16000);  // bytes a second
  u16(out, 2);      // bytes a sample
  u16(out, 16);     // bits a sample
  out.write("data", 4);
  u32(out, data);
  const std::vector<char> pcm(data, 0);
  out.write(pcm.data(), std::streamsize(data));
}

}  // namespace kesto::testing
