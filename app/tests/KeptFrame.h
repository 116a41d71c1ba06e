#pragma once
// An output frame kept for a person to look at: with KESTO_TEST_KEEP_FRAMES naming a folder, the frame
// is written there as <name>.png, opaque, as a key-less monitor shows it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/MemoryOutput.h"
#include "platform/PngFile.h"

namespace kesto::testing {

inline void KeepOutputFrame(const OutputFrame& frame, const std::string& name) {
  const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
  if (keep == nullptr || frame.width <= 0 || frame.height <= 0) return;
  std::vector<uint8_t> rows(frame.rgba);  // bottom row first, as the file writer takes it
  for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
  WriteRgbaPng(std::filesystem::path(keep) / (name + ".png"), rows.data(), frame.width, frame.height);
}

}  // namespace kesto::testing
