#pragma once
// What a channel's play thread draws its frames into, on its own context: a target of the whole raster
// and, for fields drawn at half height, one of each parity's rows. Each keeps its picture from one frame
// to the next, so its drawn area is followed (render_device/DrawnArea.h) and a read into pixels that
// hold the frame before takes only what changed.

#include <cstdint>

#include "playout/FrameReadback.h"
#include "playout/FrameTarget.h"

namespace kesto {

class CChannelTargets {
public:
  // Binds the whole raster's target, made anew for the current context and size where it is not
  // theirs; false (the surface stays bound) when it cannot be made.
  bool BindFrame(int32_t width, int32_t height);
  void UnbindFrame() { m_frame.Unbind(); }
  // As CFrameBuffer::BindFieldTarget: binds the target of the field's `lines`, `width` by `rows`, or
  // with `on` false gives back the target bound before.
  bool BindField(bool on, int32_t width, int32_t rows, int32_t lines);
  // Forgets the targets without deleting them (their context is gone).
  void Abandon();

private:
  CFrameTarget m_frame;
  bool m_frameFailed = false;
  CFrameTarget m_fields[2];
  bool m_fieldFailed[2] = {false, false};
  int32_t m_fieldBound = -1;
};

// A back-end's reads on the play thread: the channel's targets, the reads, and the buffer the frame
// being drawn goes to, with what that buffer holds.
struct CTurnedReads {
  CChannelTargets targets;
  CFrameReadback reads;
  uint8_t* buffer = nullptr;
  CFrameReadback::Held* held = nullptr;
};

}  // namespace kesto
