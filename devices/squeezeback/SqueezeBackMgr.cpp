/*
 * Decides which of two squeeze slots should show at the canvas's current frame and sends the
 * matching effect to the squeezer library. SetSlotParams fills the shared effect with each slot's
 * words; SendForCurrentFrame then gets a mode from ModeForFrame and passes it to SendEffect, which
 * sets visibility, fills the slot records and calls Send. ReleaseSqueeze takes one slot off again.
 * Public methods call each other with the lock held, so the mutex has to be recursive.
 */
#include "devices/squeezeback/SqueezeBackMgr.h"

#include "platform/Prompt.h"
#include "scene/Primitive.h"

namespace kesto {
namespace {

// Gives null for a null element and for one that is not a squeezeback element, so the callers test
// the result.
ISqueezeBackElement* SqueezeOf(CPrimitive* element) { return dynamic_cast<ISqueezeBackElement*>(element); }

bool WithinSpan(CPrimitive* element, int32_t frame) {
  const ISqueezeBackElement* e = SqueezeOf(element);
  // Both ends belong to the span: with in 10 and out 20, frames 10 and 20 count and 21 does not.
  return e && frame >= e->GetSqueezeInFrame() && frame <= e->GetSqueezeOutFrame();
}

bool Enabled(CPrimitive* element) {
  const ISqueezeBackElement* e = SqueezeOf(element);
  return e && e->IsSqueezeEnabled();
}

}  // namespace

void ISqueezeBackView::ReportSendError(const std::string& text) { AskUser(text, "", MB_OK | MB_ICONERROR); }

CSqueezeBackMgr::CSqueezeBackMgr(CPrimitive* slot1Element, CPrimitive* slot2Element, ISqueezeBackView* view,
                                 CSqueezerLib* library)
    : m_slot1(slot1Element), m_slot2(slot2Element), m_library(library), m_view(view) {}

CPrimitive* CSqueezeBackMgr::GetSlotElement(int32_t slot) const {
  std::lock_guard lock(m_lock);
  return slot == 1 ? m_slot1 : slot == 2 ? m_slot2 : nullptr;
}

void CSqueezeBackMgr::SetSlotElement(int32_t slot, CPrimitive* element) {
  std::lock_guard lock(m_lock);
  if (slot == 1 || slot == 2) Slot(slot) = element;
  UpdateSlotOrder();
}

int32_t CSqueezeBackMgr::GetSlotChannel(int32_t slot) const {
  std::lock_guard lock(m_lock);
  return slot == 1 ? m_channel1 : slot == 2 ? m_channel2 : -1;
}

void CSqueezeBackMgr::SetSlotChannel(int32_t slot, int32_t channel) {
  std::lock_guard lock(m_lock);
  if (slot == 1) m_channel1 = channel;
  if (slot == 2) m_channel2 = channel;
}

bool CSqueezeBackMgr::IsActive() const {
  std::lock_guard lock(m_lock);
  return m_active;
}

void CSqueezeBackMgr::SetActive(bool active) {
  std::lock_guard lock(m_lock);
  m_active = active;
}

SqueezeEffect CSqueezeBackMgr::Effect() const {
  std::lock_guard lock(m_lock);
  return m_effect;
}

// The caller holds the lock. Node ids 7 and 4 in slots 1 and 2 give 1; the other way round gives
// 0. If either slot has no squeezeback element, the earlier order stays.
void CSqueezeBackMgr::UpdateSlotOrder() {
  const ISqueezeBackElement* one = SqueezeOf(m_slot1);
  const ISqueezeBackElement* two = SqueezeOf(m_slot2);
  if (one && two) m_effect.slotOrder = one->GetSqueezeNodeId() > two->GetSqueezeNodeId() ? 1 : 0;
}

void CSqueezeBackMgr::SetSlotParams(int32_t slot, const uint32_t words[12], int32_t pixelClip, int32_t wait) {
  if (slot != 1 && slot != 2) return;
  std::lock_guard lock(m_lock);
  for (int i = 0; i < 12; ++i) m_effect.slot[slot - 1].w[i] = words[i];
  // The pixel clip and the wait belong to the whole effect, so the last call sets them for both
  // slots.
  m_effect.pixelClip = static_cast<uint32_t>(pixelClip);
  m_effect.wait = static_cast<uint32_t>(wait);
  UpdateSlotOrder();
}

// A slot is visible when its width and height words are both nonzero, which works for whole
// numbers and for float bits alike. The result replaces word 0 in the shared effect, whatever
// SetSlotParams put there.
uint32_t CSqueezeBackMgr::ComputeOn(int32_t slot) {
  SqueezeFieldParams& params = m_effect.slot[slot - 1];
  params.w[0] = params.w[1] != 0 && params.w[2] != 0 ? 1 : 0;
  return params.w[0];
}

void CSqueezeBackMgr::FillInfo(int32_t slot, uint32_t on, SqueezeSlotInfo info[2]) const {
  SqueezeSlotInfo& entry = info[slot - 1];
  entry = {};
  // Word 0 from the element is not used, as visibility comes from the caller. Without a
  // squeezeback element, value and option stay 0.
  if (const ISqueezeBackElement* e = SqueezeOf(slot == 1 ? m_slot1 : m_slot2)) {
    uint32_t words[3];
    e->GetSlotWords(words);
    entry.value = words[1];
    entry.option = words[2];
  }
  entry.on = on;
}

// The effect is taken by value, so a changed wait does not reach m_effect. A negative wait keeps
// the one already in the effect.
void CSqueezeBackMgr::Send(SqueezeEffect effect, int32_t type, const SqueezeSlotInfo info[2], int32_t wait) {
  if (!m_library) return;
  if (wait >= 0 && m_library->HasTimecode()) effect.wait = static_cast<uint32_t>(wait);
  if (!m_library->Load()) return;
  const int result = m_library->SendAField(effect, type, info);
  if (result == 0) return;
  // Result 12 selects the out-of-memory text; other nonzero results share the general one.
  const std::string text = result == 12 ? kOutOfMemoryText : kSendErrorText;
  if (m_view) m_view->ReportSendError(text);
  else AskUser(text, "", MB_OK | MB_ICONERROR);
}

void CSqueezeBackMgr::SendEffect(int32_t mode, bool fromEdit) {
  if (mode < 1 || mode > 8) return;
  std::lock_guard lock(m_lock);
  SqueezeSlotInfo info[2] = {};
  // Type 3 stays for modes 3, 7 and 8, which concern both slots; modes 1 and 2 set the type of
  // their single slot.
  int32_t type = 3;
  switch (mode) {
    case 1: FillInfo(1, ComputeOn(1), info), type = 1; break;
    case 2: FillInfo(2, ComputeOn(2), info), type = 2; break;
    case 3:
      FillInfo(1, ComputeOn(1), info);
      FillInfo(2, ComputeOn(2), info);
      break;
    case 7:
      FillInfo(1, ComputeOn(1), info);
      // Mode 7 shows slot 1 and hides slot 2 in the same send; mode 8 below is its mirror image.
      m_effect.slot[1].w[0] = 0;
      break;
    case 8:
      m_effect.slot[0].w[0] = 0;
      FillInfo(2, ComputeOn(2), info);
      break;
    default: type = mode - 3; break;  // 4 to 6: blank slot 1, slot 2 or both
  }
  const bool blank = mode >= 4 && mode <= 6;
  // Modes 4 to 6 send an empty effect as types 1 to 3, so mode 5 blanks slot 2, and m_effect
  // itself is kept. The last argument asks for a wait of 0 for an edit and 1 otherwise.
  Send(blank ? SqueezeEffect{} : m_effect, type, info, fromEdit ? 0 : 1);
  if (blank) m_active = false;
}

// With one slot filled, the span alone decides. With both filled, an element must also be enabled:
// for enabled spans 0 to 50 and 40 to 90, frame 20 gives 7, 45 gives 3, 80 gives 8 and 95 gives 6.
int32_t CSqueezeBackMgr::ModeForFrame(int32_t f) const {
  std::lock_guard lock(m_lock);
  if (!m_slot1 && !m_slot2) return 6;
  if (!m_slot2) return WithinSpan(m_slot1, f) ? 7 : 4;
  if (!m_slot1) return WithinSpan(m_slot2, f) ? 8 : 5;
  const bool in1 = WithinSpan(m_slot1, f), in2 = WithinSpan(m_slot2, f);
  const bool on1 = Enabled(m_slot1), on2 = Enabled(m_slot2);
  if (in1 && in2) return on1 && on2 ? 3 : on1 ? 7 : on2 ? 8 : 6;
  if (in1) return on1 ? 7 : 6;
  if (in2) return on2 ? 8 : 6;
  return 6;
}

void CSqueezeBackMgr::SendForCurrentFrame(bool fromEdit) {
  int32_t frame = 0;
  if (!m_view || !m_view->CurrentFrame(&frame)) return;
  // Held across the choice and the send, so no other thread can change a slot in between.
  std::lock_guard lock(m_lock);
  SendEffect(ModeForFrame(frame), fromEdit);
}

void CSqueezeBackMgr::ReleaseSqueeze(int32_t slot, bool clear) {
  std::lock_guard lock(m_lock);
  // Any slot number other than 1 is treated as slot 2.
  const int32_t released = slot == 1 ? 1 : 2;
  if (!m_library) {
    if (clear) Slot(released) = nullptr;
    return;
  }
  int32_t frame = 0;
  if (!m_view || !m_view->CurrentFrame(&frame)) return;
  SqueezeSlotInfo info[2] = {};
  if (!m_slot1 && !m_slot2) {
    Send(SqueezeEffect{}, 3, info, 0);
    m_active = false;
    return;
  }
  // Slots 1 and 2 add up to 3, so this gives the one not being released.
  const int32_t other = 3 - released;
  int32_t type = 3;
  m_effect.slot[released - 1].w[0] = 0;
  if (!Slot(other)) {
    m_effect.slot[other - 1].w[0] = 0;
  } else {
    // The other slot is still in use, so its element is marked for recompute and the send covers
    // just the released slot. With the other slot empty, both are hidden under type 3.
    if (ISqueezeBackElement* e = SqueezeOf(Slot(other))) e->MarkForRecompute();
    type = released;
  }
  FillInfo(released, 0, info);
  if ((m_active && clear) || m_view->IsEditingOnOutput()) Send(m_effect, type, info, 0);
  // Emptied last, because FillInfo still reads the released element.
  if (clear) Slot(released) = nullptr;
}

bool CSqueezeBackMgr::StartAtTimecode(int32_t timecode) {
  std::lock_guard lock(m_lock);
  if (!m_library || !m_library->Load()) return false;
  // A library without the timecode entry has nothing to start, which counts as success.
  if (!m_library->HasTimecode()) return true;
  return m_library->Timecode(timecode) == 0;
}

int32_t CSqueezeBackMgr::GetMode(int32_t* mode) {
  std::lock_guard lock(m_lock);
  // The same -2 comes back from the binding when the library lacks the mode entry.
  if (!m_library || !m_library->Load()) return -2;
  return m_library->GetMode(mode);
}

bool CSqueezeBackMgr::CanClip() const {
  std::lock_guard lock(m_lock);
  return m_library && m_library->Clipping();
}

bool CSqueezeBackMgr::HasFloatSizes() const {
  std::lock_guard lock(m_lock);
  return m_library && m_library->Capability();
}

}  // namespace kesto
