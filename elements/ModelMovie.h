#pragma once
// A movie an element or one of its surface layers keeps (its movie manager), made by the program's media
// layer through the model element host.

#include <cstdint>
#include <string>

#include "elements/ModelMovieSettings.h"

namespace kesto {

class Archive;

class IModelMovie {
public:
  virtual ~IModelMovie() = default;
  // The movie's current settings; false when it has none to give.
  virtual bool GetSettings(ModelMovieSettings* /*out*/) const { return false; }
  // Takes over the play settings (not the file) of another movie; the speed is the normal one.
  virtual void ApplySettings(const ModelMovieSettings& /*settings*/) {}
  // The movie manager's record (written with frame argument -1).
  virtual void Serialize(Archive& ar) = 0;
  virtual bool Open() = 0;
  virtual void AdvanceFrame() = 0;
  // A movie file as a texture (3D character and model layers): opens the file on the current device.
  virtual bool OpenFile(const std::string& /*path*/) { return false; }
  virtual bool IsOpen() const { return false; }
  // The movie runs on through pauses on a frame count of its own.
  virtual bool IsFreeRunning() const { return false; }
  virtual void SetFrame(int32_t /*frame*/) {}
  virtual void SetPlaying(bool /*playing*/) {}
  // The texture of a frame and field (0 without one), the used fraction of its width and height, and
  // whether it came through the frame-buffer path.
  virtual uint32_t FrameTexture(int32_t /*frame*/, int32_t /*field*/, float /*fraction*/[2], bool* /*frameBufferPath*/) {
    return 0;
  }
};

}  // namespace kesto
