#pragma once
// One binding of a clock action: its hot key with modifiers, its GPI input and its button slot on the
// clock/timer page, with the binding record and the packed word the scene properties keep.

#include <cstdint>
#include <string>

namespace kesto {

class Archive;

enum ClockAction : int32_t {
  kActionStart = 0, kActionStop = 1, kActionToggleStart = 2, kActionSplit = 3, kActionToggleSplit = 4,
  kActionReset = 5, kActionShow = 6, kActionHide = 7, kActionToggleShow = 8, kActionAnimIn = 9,
  kActionAnimOut = 10, kActionToggleAnim = 11,
};
constexpr int kClockActionCount = 12;

// "Start" ... "Toggle Anim"; empty for any other number.
const char* ClockActionName(int action);

class CClockTimerAction {
public:
  static constexpr int32_t kRecordVersion = 2;

  explicit CClockTimerAction(int action);
  // Releases the binding's GPI pin.
  virtual ~CClockTimerAction();
  CClockTimerAction(const CClockTimerAction&) = delete;
  CClockTimerAction& operator=(const CClockTimerAction&) = delete;

  virtual void Serialize(Archive& ar);

  void Clear();
  void SetKey(uint16_t key, bool ctrl, bool alt, bool shift);
  bool Matches(uint16_t key, bool ctrl, bool alt, bool shift) const;
  std::string GetName() const { return ClockActionName(m_action); }
  std::string GetPropertyName() const { return "_Timer " + GetName(); }
  // 0 the key name, 1 short ("CS+F5"), 2 long ("<CTRL> <SHIFT> F5").
  std::string GetKeyText(int style) const;
  uint32_t Pack() const;
  void Unpack(uint32_t word);

  int32_t m_action;
  uint16_t m_key = 0;
  uint8_t m_ctrl = 0, m_alt = 0, m_shift = 0;
  int32_t m_gpi = -1;
  void* m_gpiEvent = nullptr;  // the board GPI input's event; none while the board table is closed
  int32_t m_button = 0;

private:
  void LookUpGpiEvent();
};

}  // namespace kesto
