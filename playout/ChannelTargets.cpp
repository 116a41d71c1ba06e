#include "playout/ChannelTargets.h"

#include <cstring>

#include "platform/Wgl.h"

namespace kesto {
namespace {

// A target that cannot be made is not tried again.
bool BindMade(CFrameTarget& target, bool& failed, int32_t width, int32_t height) {
  void* context = wglGetCurrentContext();
  if (!failed && (!target.MadeIn(context) || !target.Matches(width, height)))
    failed = !target.Create(width, height, CFrameTarget::EColour::Renderbuffer);
  return !failed && target.Bind();
}

}  // namespace

bool CChannelTargets::BindFrame(int32_t width, int32_t height) {
  return BindMade(m_frame, m_frameFailed, width, height);
}

bool CChannelTargets::BindField(bool on, int32_t width, int32_t rows, int32_t lines) {
  if (!on) {
    if (m_fieldBound >= 0) m_fields[m_fieldBound].Unbind();
    m_fieldBound = -1;
    return true;
  }
  const int32_t field = lines & 1;
  if (!BindMade(m_fields[field], m_fieldFailed[field], width, rows)) return false;
  m_fieldBound = field;
  return true;
}

void CChannelTargets::Abandon() {
  m_frame.Abandon();
  for (CFrameTarget& target : m_fields) target.Abandon();
  m_fieldBound = -1;
}

uint8_t* CKeptFrame::Pixels(int32_t width, int32_t height) {
  if (width != m_width || height != m_height) {
    m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
    m_width = width, m_height = height;
    m_held = {};  // new pixels hold nothing known
  }
  return m_pixels.data();
}

void CKeptFrame::Read(int32_t width, int32_t height, int32_t pixelFormat, int32_t lines, bool halfHeight) {
  uint8_t* pixels = Pixels(width, height);
  m_readback.Start(width, height, pixelFormat, pixels, lines, halfHeight, &m_held);
  m_readback.Complete(pixels);
}

void CKeptFrame::CopyTurned(uint8_t* destination, int32_t lines) const {
  if (!destination || m_pixels.empty()) return;
  const size_t rowBytes = size_t(m_width) * 4;
  const int32_t first = lines == CFrameReadback::kAllLines ? 0 : lines;
  const int32_t step = lines == CFrameReadback::kAllLines ? 1 : 2;
  for (int32_t row = first; row < m_height; row += step)
    std::memcpy(destination + size_t(m_height - 1 - row) * rowBytes, m_pixels.data() + size_t(row) * rowBytes, rowBytes);
}

void CKeptFrame::Abandon() {
  targets.Abandon();
  m_readback.Forget();
  m_held = {};
}

}  // namespace kesto
