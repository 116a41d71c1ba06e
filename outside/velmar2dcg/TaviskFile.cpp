#include "outside/velmar2dcg/TaviskFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr char kTaviskMagic[4] = {'T', 'V', 'S', 'K'};
constexpr size_t kTaviskHeader = 20;

struct TaviskFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

uint32_t GetU32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

}  // namespace

CTaviskFile::CTaviskFile(const std::string& path, int mode) : m_path(path) {
  if (mode != 1) return;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size < kTaviskHeader) return;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(path.c_str(), "rb"));
  uint8_t header[kTaviskHeader];
  if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) return;
  if (std::memcmp(header, kTaviskMagic, 4) != 0 || GetU32(header + 4) != kVersion) return;
  m_width = GetU32(header + 8);
  m_height = GetU32(header + 12);
  m_frames = GetU32(header + 16);
  // Every count is bounded by the bytes the file holds.
  if (m_width == 0 || m_height == 0 || m_width > kMaxSide || m_height > kMaxSide || m_frames == 0) return;
  const uint64_t frameBytes = uint64_t(m_width) * m_height * 4;
  if (frameBytes * m_frames != size - kTaviskHeader) return;
  m_valid = true;
}

const uint32_t* CTaviskFile::GetImageData(int frame) {
  if (!m_valid || frame < 1 || uint32_t(frame) > m_frames) return nullptr;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(m_path.c_str(), "rb"));
  if (!file) return nullptr;
  const uint64_t pixels = uint64_t(m_width) * m_height;
  if (std::fseek(file.get(), long(kTaviskHeader + uint64_t(frame - 1) * pixels * 4), SEEK_SET) != 0) return nullptr;
  std::vector<uint8_t> bytes(size_t(pixels) * 4);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return nullptr;
  m_pixels.resize(size_t(pixels));
  for (size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = GetU32(&bytes[i * 4]);
  return m_pixels.data();
}

bool CTaviskFile::Write(const std::string& path, uint32_t width, uint32_t height, const std::vector<std::vector<uint32_t>>& frames) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || frames.empty()) return false;
  std::unique_ptr<std::FILE, TaviskFileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  uint8_t header[kTaviskHeader];
  std::memcpy(header, kTaviskMagic, 4);
  PutU32(header + 4, kVersion);
  PutU32(header + 8, width);
  PutU32(header + 12, height);
  PutU32(header + 16, uint32_t(frames.size()));
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return false;
  for (const auto& frame : frames) {
    if (frame.size() != size_t(width) * height) return false;
    std::vector<uint8_t> bytes(frame.size() * 4);
    for (size_t i = 0; i < frame.size(); ++i) PutU32(&bytes[i * 4], frame[i]);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  }
  return std::fflush(file.get()) == 0;
}
