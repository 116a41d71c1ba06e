#pragma once
// What a channel's play thread draws its frames into, on its own context: a target of the whole raster
// and, for fields drawn at half height, one of each parity's rows. Each keeps its picture from one frame
// to the next, so its drawn area is followed (render_device/DrawnArea.h) and a read into pixels that
// hold the frame before takes only what changed.
//
// CKeptFrame is such a frame kept as it was read, for a back-end whose own buffers take the frame top
// row first or are handed to the board: the frame is read into the kept pixels (only what changed) and
// copied turned over into the back-end's buffer, one copy instead of a whole read and rows swapped in
// place.

#include <cstdint>
#include <vector>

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

class CKeptFrame {
public:
  CChannelTargets targets;

  // The pixels the frame is read into, width x height, bottom row first.
  uint8_t* Pixels(int32_t width, int32_t height);
  bool Holds(const uint8_t* pixels) const { return !m_pixels.empty() && pixels == m_pixels.data(); }
  // Reads the frame, or one field's lines, into the kept pixels (CFrameBuffer::ReadOutputFrame and
  // ReadOutputField), completed at once.
  void Read(int32_t width, int32_t height, int32_t pixelFormat, int32_t lines, bool halfHeight);
  // Copies the kept frame's rows (those of `lines`, or all) into `destination` turned over: top row first.
  void CopyTurned(uint8_t* destination, int32_t lines = CFrameReadback::kAllLines) const;
  // Forgets what the pixels hold and the targets (their context is gone).
  void Abandon();

private:
  std::vector<uint8_t> m_pixels;
  int32_t m_width = 0, m_height = 0;
  CFrameReadback m_readback;
  CFrameReadback::Held m_held;
};

}  // namespace kesto
