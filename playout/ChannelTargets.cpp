/*
 * Keeps one target for the whole raster and one per field parity, and makes a target anew when the
 * current GL context or the wanted size is not the one it was made for.
 */
#include "playout/ChannelTargets.h"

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
  // Only the lowest bit counts. m_fieldBound takes the parity once the bind has worked, so that
  // the closing call with `on` false unbinds that same target.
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

}  // namespace kesto
