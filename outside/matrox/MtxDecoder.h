#pragma once
// Clip frames decoded with FFmpeg into the pictures the emulated board puts out. Files stay open between
// frames (a few at a time), so a clip played frame after frame is decoded once, not sought per frame.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mtx {

// 8-bit RGBA, the bottom row first, as the board's frame stores hold them.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

class ClipDecoder {
public:
  ClipDecoder();
  ~ClipDecoder();
  ClipDecoder(const ClipDecoder&) = delete;
  ClipDecoder& operator=(const ClipDecoder&) = delete;

  // False when the file is not an existing regular file FFmpeg can decode, or has no such frame.
  bool Decode(const std::string& path, int frame, Picture* out);

private:
  struct Clip;
  Clip* Find(const std::string& path);
  std::mutex m_lock;
  std::list<std::unique_ptr<Clip>> m_open;  // most recently used first
};

}  // namespace mtx
