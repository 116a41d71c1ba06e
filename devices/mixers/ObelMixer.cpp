/*
 * Keeps the board mixer's routing in fields and turns changes to them into register writes. An
 * update decodes the register, lets the caller change the fields, then packs them over the bits it
 * owns. Nested updates share the outermost read and write, while SetMix and SetMixType call the
 * device directly when no update is open. The lock is held from BeginUpdate to EndUpdate, so each
 * pair must be completed on one thread.
 */
#include "devices/mixers/ObelMixer.h"

#include <memory>

#include "gl_resources/contexts/QuonGLContext.h"
#include "render_device/GL.h"

namespace kesto {

CObelMixer::CObelMixer(CQuonGLContext* context, CGL* device) : m_context(context), m_device(device) { Reset(); }

CGL* CObelMixer::Device() const { return m_device ? m_device : GL(kQuonDevice); }

void* CObelMixer::Board() const { return m_context ? m_context->GetContextHandle() : nullptr; }

bool CObelMixer::IsHD() const {
  CGL* device = Device();
  return device && device->VideoIOIsHD();
}

void CObelMixer::BeginUpdate() {
  m_lock.lock();
  if (m_depth.fetch_add(1) + 1 != 1) return;
  unsigned long value = 0;
  CGL* device = Device();
  // When this read fails the fields keep their cached values, and the closing EndUpdate still
  // writes from those.
  if (!device || !device->GetQuarvRegister(Board(), kMixerRegister, &value)) return;
  m_register = uint32_t(value);
  // For example, 0x28 gives type 3, programme 2, out1 0, out2 1 and preview 1.
  m_mixType = (value & 0x04) ? 4 : 3;
  m_programme = (value & 0x08) ? 2 : 1;
  m_out1 = (value & 0x10) ? 1 : 0;
  m_out2 = (value & 0x20) ? 1 : 0;
  m_preview = (value & 0x40) ? 2 : 1;
  m_mixMode = int((value >> 9) & 3);
}

uint32_t CObelMixer::BuildRegister() const {
  uint32_t value = m_register & ~uint32_t(0x04 | 0x08 | 0x10 | 0x20 | 0x40 | (3u << 9));
  if (m_mixType != 3) value |= 0x04;
  if (m_programme != 1) value |= 0x08;
  if (m_out1) value |= 0x10;
  if (m_out2) value |= 0x20;
  if (m_preview != 1) value |= 0x40;
  value |= uint32_t(m_mixMode) & 3u;
  return value;
}

void CObelMixer::EndUpdate() {
  if (m_depth.fetch_sub(1) - 1 == 0) {
    m_register = BuildRegister();
    if (CGL* device = Device()) {
      // An armed handle serves one write and is then disarmed, so later updates write directly
      // again.
      if (m_scheduled != -1) {
        tagRegData write{uint32_t(kMixerRegister), m_register};
        device->ScheduleQuarvWrite(static_cast<unsigned long>(m_scheduled), 1, &write);
        m_scheduled = -1;
      } else {
        device->SetQuarvRegister(Board(), kMixerRegister, m_register, 1);
      }
    }
  }
  m_lock.unlock();
}

void CObelMixer::Reset() {
  BeginUpdate();
  m_programme = 1;
  m_mixType = 3;
  m_mixMode = 0;
  m_preview = 2;
  m_out1 = 0;
  m_out2 = IsHD() ? 0 : 1;
  EndUpdate();
}

// Call only inside an open update, because this neither locks nor writes.
void CObelMixer::SwapInputs() {
  m_preview = m_programme;
  m_programme = m_programme == 1 ? 2 : 1;
}

void CObelMixer::SwapSources(bool mix) {
  BeginUpdate();
  SwapInputs();
  if (mix) m_mixMode = 0;
  EndUpdate();
}

void CObelMixer::SwapOutputs() {
  BeginUpdate();
  const int old1 = m_out1;
  m_out1 = m_out2;
  m_out2 = IsHD() ? m_out1 : old1;
  EndUpdate();
}

void CObelMixer::SwapSourcesAndOutputs() {
  BeginUpdate();
  SwapInputs();
  // The nested update takes the depth to 2 and back to 1, so both swaps reach the board in one
  // write.
  SwapOutputs();
  EndUpdate();
}

void CObelMixer::SetMix(int programme, int type, int mode) {
  std::lock_guard lock(m_lock);
  if (programme != 0) m_programme = programme;
  if (type != 0) m_mixType = type;
  if (mode != 4) m_mixMode = mode;
  // A non-zero depth here means this thread has an update open, whose EndUpdate will write the
  // fields.
  if (m_depth.load() == 0)
    if (CGL* device = Device()) device->MixerControl(Board(), programme, type, mode, 1);
}

void CObelMixer::SetMixType(int type) {
  if (type == 0) return;
  std::lock_guard lock(m_lock);
  m_mixType = type;
  if (m_depth.load() == 0)
    if (CGL* device = Device()) device->MixerControl(Board(), 0, type, 4, 1);
}

std::string CObelMixer::GetOutputLabel(int input) {
  std::lock_guard lock(m_lock);
  std::string text;
  // Source 1 carries the preview input; source 0 carries the programme, or both inputs while a mix
  // mode is set. With out1 0, out2 1, preview 2 and mix mode 1, input 2 gives "Out 1 (Mix) + Out
  // 2".
  auto listed = [&](int source) {
    if (source == 1) return input == m_preview;
    if (m_mixMode != 0) return true;
    return input == m_programme;
  };
  if (listed(m_out1)) {
    text = "Out 1";
    if (m_out1 == 0 && m_mixMode != 0) text += " (Mix)";
  }
  if (listed(m_out2)) {
    if (!text.empty()) text += " + ";
    text += "Out 2";
    if (m_out2 == 0 && m_mixMode != 0) text += " (Mix)";
  }
  return text;
}

void InstallObelMixer(bool on) {
  if (!on) {
    gl::SetBoardMixerFactory(nullptr);
    return;
  }
  gl::SetBoardMixerFactory(
      [](CQuonGLContext* context) -> std::unique_ptr<IBoardMixer> { return std::make_unique<CObelMixer>(context); });
}

}  // namespace kesto
