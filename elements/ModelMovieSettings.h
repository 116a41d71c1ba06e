#pragma once
// The settings of an element's movie as the movie dialog shows them: the file, the play options, the
// in, out and loop-to frames and the frame rate. A model's movie hands them back through IModelMovie.

#include <cstdint>
#include <string>

namespace kesto {

struct ModelMovieSettings {
  std::string file;
  bool loop = true, ignorePauses = false, playToEnd = false, invertAlpha = false;
  int32_t firstFrame = 0, lastFrame = 0, loopToFrame = 0;
  float frameRate = 0.f;
};

}  // namespace kesto
