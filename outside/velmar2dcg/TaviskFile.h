#pragma once
// A Tavisk clip file in our own layout (FORMATS.md): frames of 32-bit pixels behind a short header.

#include <cstdint>
#include <string>
#include <vector>

class CTaviskFile {
public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kMaxSide = 8192;

  // Opens and checks the clip (mode 1: read); IsValid tells whether it could.
  CTaviskFile(const std::string& path, int mode);
  bool IsValid() const { return m_valid; }
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  uint32_t FrameCount() const { return m_frames; }
  // The pixels of frame `frame` (from 1), R, G, B, A from the top row; null for no such frame.
  const uint32_t* GetImageData(int frame);

  // Writes a clip of frames (each width × height pixels); false when it cannot.
  static bool Write(const std::string& path, uint32_t width, uint32_t height, const std::vector<std::vector<uint32_t>>& frames);

private:
  std::string m_path;
  bool m_valid = false;
  uint32_t m_width = 0, m_height = 0, m_frames = 0;
  std::vector<uint32_t> m_pixels;
};
