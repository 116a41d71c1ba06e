#pragma once
// "Playlist Configuration": the GPI inputs for take, line up and line down chosen among the GPI
// manager's lines, the take key caught from the keyboard, the cue-clip option and the scroll offset
// in lines or percent, with the default line shown. A Qt-free model: the playlist window fills it,
// its view runs it, the window takes the values back on OK.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/InputState.h"
#include "playlist/PlayListDialog.h"

namespace kesto {

class CPlayListConfig {
public:
  static constexpr int32_t kDialogId = 552;
  // The three GPI choices: combos 4546, 4595 and 4596 with their labels 4573, 4597 and 4598.
  enum Gpi { kTake = 0, kLineUp = 1, kLineDown = 2 };
  static constexpr int32_t kPercent = 1, kLines = 0;

  // `packedTakeKey` as stored in "PLAYLIST TAKE KEY": the key in the high word, bit 0 Ctrl, bit 1 Alt,
  // bit 2 Shift.
  CPlayListConfig(int32_t takeGpi, uint32_t packedTakeKey, int32_t lineUpGpi, int32_t lineDownGpi);

  // ---- what the caller fills before the dialog runs and reads after OK ----
  std::array<int32_t, 3> gpi;
  std::array<std::string, 3> gpiText;
  uint16_t takeKey = 0;
  bool ctrl = false, alt = false, shift = false;
  PlayListLineDefaults defaults;  // shown only
  bool cueClip = false;
  bool autoPreview = false;    // its box is hidden
  bool enablePreview = false;  // its box is hidden
  int32_t scrollOffset = 0;
  int32_t scrollUnit = -1;     // kLines or kPercent, set by the caller
  int32_t configWords[4] = {0, 0, 0, 0};

  // Lists the GPI lines (marking the three chosen ones with their operations) and fills the texts.
  void OnInitDialog();

  // ---- what the view shows ----
  // "" then every line's number, in the manager's order.
  const std::vector<std::string>& GpiEntries() const { return m_entries; }
  // False without a manager or lines that may be chosen: combos and labels disabled.
  bool GpiEnabled() const { return m_gpiEnabled; }
  const std::string& GpiLabel(Gpi which) const { return m_labels[which]; }
  // The take key's name, and the Ctrl, Alt and Shift boxes.
  const std::string& KeyText() const { return m_keyText; }
  int32_t SliderMaximum() const { return scrollUnit == kPercent ? 100 : 40; }
  std::string OffsetText() const;

  // ---- what the operator does ----
  // A combo's selection: the entry's index, -1 for none (the GPI becomes -1).
  void OnGpiSelected(Gpi which, int32_t index);
  // A combo loses the focus with this text typed in it.
  void OnGpiEdited(Gpi which, const std::string& text);
  void SetTakeKey(uint16_t key, bool withCtrl, bool withAlt, bool withShift);
  // A key while the key edit has the focus, with the modifiers held now; true when it is swallowed
  // (Tab, the modifiers and the lock keys pass on).
  bool OnKeyEditKey(const KeyEvent& key, bool ctrlDown, bool altDown, bool shiftDown);
  // "Clea&r".
  void OnClear() { SetTakeKey(0, false, false, false); }
  void OnSliderMoved(int32_t position);
  // "&Lines" (0) or "Percen&t" (1).
  void OnUnitChosen(int32_t unit);
  // OK: the three boxes as the operator left them; the offset is kept within 0 to 100.
  void OnOK(bool ctrlBox, bool altBox, bool shiftBox);

  uint32_t PackedTakeKey() const;
  // The chosen GPI of a text: its decimal value, -1 for an empty or unreadable text.
  static int32_t GpiOfText(const std::string& text);

private:
  void DescribeGpi(Gpi which, int32_t number);

  std::vector<std::string> m_entries;
  bool m_gpiEnabled = false;
  std::array<std::string, 3> m_labels;
  std::string m_keyText;
};

}  // namespace kesto
