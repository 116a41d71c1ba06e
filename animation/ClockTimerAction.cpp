/*
 * Holds one action's hot key, GPI input and button slot, and turns them into text, a packed 32-bit
 * word or an archive record. Both ways of loading, Unpack and Serialize, end in LookUpGpiEvent,
 * because the input's event is a live pointer that neither form stores. A GPI of -1 means none,
 * and the destructor gives a known pin back.
 */
#include "animation/ClockTimerAction.h"

#include "animation/ClockGpi.h"
#include "platform/Archive.h"
#include "platform/KeyNames.h"

namespace kesto {
namespace {

constexpr const char* kActionNames[kClockActionCount] = {
    "Start", "Stop", "Toggle Start", "Split", "Toggle Split", "Reset",
    "Show",  "Hide", "Toggle Show",  "Anim In", "Anim Out",   "Toggle Anim"};

}  // namespace

const char* ClockActionName(int action) {
  return action >= 0 && action < kClockActionCount ? kActionNames[action] : "";
}

CClockTimerAction::CClockTimerAction(int action) : m_action(action) {}

CClockTimerAction::~CClockTimerAction() {
  if (ClockGpiKnown(m_gpi)) ReleaseClockGpi(m_gpi);
  m_gpi = -1;
}

// Resets fields only: a caller that must free the pin does so first, while m_gpi still holds its
// number. The action and the button slot stay.
void CClockTimerAction::Clear() {
  m_gpi = -1;
  m_key = 0;
  m_ctrl = m_alt = m_shift = 0;
  m_gpiEvent = nullptr;
}

void CClockTimerAction::SetKey(uint16_t key, bool ctrl, bool alt, bool shift) {
  m_key = key;
  m_ctrl = ctrl ? 1 : 0;
  m_alt = alt ? 1 : 0;
  m_shift = shift ? 1 : 0;
}

bool CClockTimerAction::Matches(uint16_t key, bool ctrl, bool alt, bool shift) const {
  return m_key == key && (m_ctrl != 0) == ctrl && (m_alt != 0) == alt && (m_shift != 0) == shift;
}

std::string CClockTimerAction::GetKeyText(int style) const {
  std::string name = GetKeyNameText(m_key);
  if (name.size() > 31) name.resize(31);  // the 32-character buffer
  std::string text;
  if (style == 1) {
    if (m_ctrl) text += "C";
    if (m_alt) text += "A";
    if (m_shift) text += "S";
    if (!text.empty()) text += "+";
  } else if (style == 2) {
    if (m_ctrl) text += "<CTRL> ";
    if (m_alt) text += "<ALT> ";
    if (m_shift) text += "<SHIFT> ";
  }
  return text + name;
}

// Bits 0 to 15 hold the key, 16 to 23 the GPI as a signed byte, 24 to 27 the button, then come
// Shift, Ctrl and Alt. Key 0x3F with Ctrl, no GPI and button 1 gives 0x21FF003F; Unpack reads the
// 0xFF back as -1.
uint32_t CClockTimerAction::Pack() const {
  uint32_t word = m_key;
  word |= uint32_t(uint8_t(int8_t(m_gpi))) << 16;
  word |= uint32_t(m_button & 0xF) << 24;
  if (m_shift) word |= 1u << 28;
  if (m_ctrl) word |= 1u << 29;
  if (m_alt) word |= 1u << 30;
  return word;
}

void CClockTimerAction::Unpack(uint32_t word) {
  m_key = uint16_t(word & 0xFFFF);
  m_gpi = int8_t(uint8_t((word >> 16) & 0xFF));
  m_button = int32_t((word >> 24) & 0xF);
  m_shift = (word >> 28) & 1;
  m_ctrl = (word >> 29) & 1;
  m_alt = (word >> 30) & 1;
  LookUpGpiEvent();
}

void CClockTimerAction::LookUpGpiEvent() {
  // Only a free board GPI input has an event.
  m_gpiEvent = BoardGpiInputEvent(m_gpi);
  if (m_gpiEvent != nullptr) WatchBoardGpiInput(m_gpi);
}

void CClockTimerAction::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(m_action) << SHORT(m_key) << BYTE(m_ctrl) << BYTE(m_alt) << BYTE(m_shift)
       << LONG(m_gpi) << LONG(m_button);
    return;
  }
  LONG version = 0, action = 0, gpi = -1;
  SHORT key = 0;
  BYTE ctrl = 0, alt = 0, shift = 0;
  ar >> version >> action >> key >> ctrl >> alt >> shift >> gpi;
  m_action = action;
  m_key = uint16_t(key);
  m_ctrl = ctrl ? 1 : 0;
  m_alt = alt ? 1 : 0;
  m_shift = shift ? 1 : 0;
  m_gpi = gpi < -1 ? -1 : gpi;
  m_button = 0;
  // Version 1 records end at the GPI, so the button is read only from version 2 on; a number
  // outside 0 to 3 becomes 0, no slot.
  if (version >= 2) {
    LONG button = 0;
    ar >> button;
    m_button = button >= 0 && button <= 3 ? button : 0;
  }
  LookUpGpiEvent();
}

}  // namespace kesto
