/*
 * Keeps the state behind a settings dialog: three GPI choices, a key with its modifiers, and a
 * scroll offset in lines or percent. The constructor unpacks the stored values and the caller
 * fills the public fields; OnInitDialog must then run, because it builds the entries that
 * OnGpiSelected indexes and brings the unit and offset into range. The operator's actions change
 * the same fields, and OnOK reads the GPI numbers afresh from their texts, so the texts decide the
 * result.
 */
#include "playlist/PlayListConfig.h"

#include <algorithm>
#include <charconv>

#include "platform/KeyNames.h"
#include "platform/WinTypes.h"
#include "playlist/PlayListHost.h"

namespace kesto {

namespace {

constexpr const char* kNoGpiChosen = "No GPI Chosen";
constexpr const char* kNoValidGpis = "No Valid GPIs Available";
constexpr int kOperationTake = 3, kOperationLineUp = 5, kOperationLineDown = 6;
constexpr size_t kKeyNameLimit = 32;

// Keys the key edit lets through: Tab, the modifiers, Caps Lock, Escape, the Windows and
// Applications keys, Num Lock and Scroll Lock.
bool PassesThroughKeyEdit(int vk) {
  switch (vk) {
    case 0x09: case 0x10: case 0x11: case 0x12: case 0x14: case 0x1B:
    case 0x5B: case 0x5C: case 0x5D: case 0x90: case 0x91:
      return true;
    default:
      return false;
  }
}

}  // namespace

CPlayListConfig::CPlayListConfig(int32_t takeGpi, uint32_t packedTakeKey, int32_t lineUpGpi, int32_t lineDownGpi)
    : gpi{takeGpi, lineUpGpi, lineDownGpi} {
  // -1 means no GPI and becomes an empty text, which GpiOfText reads back as -1.
  for (size_t i = 0; i < gpi.size(); ++i) gpiText[i] = gpi[i] == -1 ? std::string() : std::to_string(gpi[i]);
  // 0x00220005 gives key 0x22 with Ctrl and Shift; PackedTakeKey is the inverse.
  takeKey = uint16_t(packedTakeKey >> 16);
  ctrl = (packedTakeKey & 1) != 0;
  alt = (packedTakeKey & 2) != 0;
  shift = (packedTakeKey & 4) != 0;
  m_labels.fill(kNoGpiChosen);
}

void CPlayListConfig::OnInitDialog() {
  m_entries.assign(1, std::string());
  IPlayListHost& host = PlayListHost();
  std::array<std::string, 3> descriptions;
  const int operations[3] = {kOperationTake, kOperationLineUp, kOperationLineDown};
  if (host.HasGpiManager()) {
    for (const PlayListGpiPin& pin : host.ListGpiPins()) {
      // A pin skipped here is neither offered nor marked, even if its number is one of the chosen
      // three.
      if (pin.globalFile) continue;
      m_entries.push_back(std::to_string(pin.number));
      // The loop goes on after a match, since one pin may serve several operations.
      for (size_t i = 0; i < gpi.size(); ++i) {
        if (pin.number != gpi[i]) continue;
        descriptions[i] = pin.description;
        host.MarkGpiPin(pin.number, operations[i]);
      }
    }
  }
  // The blank first entry does not count as a line to choose.
  m_gpiEnabled = m_entries.size() > 1;
  for (size_t i = 0; i < gpi.size(); ++i) {
    if (!m_gpiEnabled) {
      m_labels[i] = kNoValidGpis;
      continue;
    }
    if (gpiText[i].empty()) continue;
    m_labels[i] = descriptions[i].empty() ? "GPI " + gpiText[i] + " has no description" : descriptions[i];
  }
  SetTakeKey(takeKey, ctrl, alt, shift);
  // Must precede the clamp, as SliderMaximum depends on the unit; the initial -1 becomes lines
  // here.
  if (scrollUnit != kPercent) scrollUnit = kLines;
  scrollOffset = std::clamp(scrollOffset, 0, SliderMaximum());
}

std::string CPlayListConfig::OffsetText() const {
  return std::to_string(scrollOffset) + (scrollUnit == kPercent ? "%" : " ");
}

int32_t CPlayListConfig::GpiOfText(const std::string& text) {
  int32_t value = -1;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Reading stops at the first character that is not part of the number, so "12a" fails the end
  // test; a number too large for 32 bits fails with an error.
  if (error != std::errc() || at != end || text.empty()) return -1;
  return value;
}

void CPlayListConfig::DescribeGpi(Gpi which, int32_t number) {
  std::string description;
  if (!PlayListHost().FindGpiPin(number, &description) || description.empty())
    description = "GPI " + std::to_string(number) + " has no description";
  m_labels[which] = description;
}

void CPlayListConfig::OnGpiSelected(Gpi which, int32_t index) {
  if (index < 0 || size_t(index) >= m_entries.size()) {
    gpi[which] = -1;
    gpiText[which].clear();
    m_labels[which] = kNoGpiChosen;
    return;
  }
  OnGpiEdited(which, m_entries[size_t(index)]);
}

void CPlayListConfig::OnGpiEdited(Gpi which, const std::string& text) {
  gpiText[which] = text;
  // An emptied text leaves the number and label as they are until OnOK turns it into -1.
  if (text.empty()) return;
  gpi[which] = GpiOfText(text);
  DescribeGpi(which, gpi[which]);
}

void CPlayListConfig::SetTakeKey(uint16_t key, bool withCtrl, bool withAlt, bool withShift) {
  takeKey = key;
  ctrl = withCtrl;
  alt = withAlt;
  shift = withShift;
  m_keyText = GetKeyNameText(key).substr(0, kKeyNameLimit);
}

bool CPlayListConfig::OnKeyEditKey(const KeyEvent& key, bool ctrlDown, bool altDown, bool shiftDown) {
  // Releases and repeats are swallowed before the pass-through test, so holding a key sets it
  // once.
  if (!key.down || key.repeat) return true;
  if (PassesThroughKeyEdit(key.virtualKey)) return false;
  SetTakeKey(key.scanWord, ctrlDown, altDown, shiftDown);
  return true;
}

void CPlayListConfig::OnSliderMoved(int32_t position) { scrollOffset = std::clamp(position, 0, SliderMaximum()); }

void CPlayListConfig::OnUnitChosen(int32_t unit) {
  if (unit == scrollUnit) return;
  // The offset is converted with its fraction dropped: 30 lines are 75 percent and back.
  if (unit == kPercent) scrollOffset = int32_t(scrollOffset * 2.5);
  else scrollOffset = int32_t(scrollOffset * 0.4);
  scrollUnit = unit == kPercent ? kPercent : kLines;
  // Comes after the unit change so that the new unit's maximum applies: 40 lines become 100
  // percent.
  scrollOffset = std::clamp(scrollOffset, 0, SliderMaximum());
}

void CPlayListConfig::OnOK(bool ctrlBox, bool altBox, bool shiftBox) {
  ctrl = ctrlBox;
  alt = altBox;
  shift = shiftBox;
  scrollOffset = std::clamp(scrollOffset, 0, 100);
  for (size_t i = 0; i < gpi.size(); ++i) gpi[i] = GpiOfText(gpiText[i]);
}

uint32_t CPlayListConfig::PackedTakeKey() const {
  return uint32_t(takeKey) << 16 | (ctrl ? 1u : 0u) | (alt ? 2u : 0u) | (shift ? 4u : 0u);
}

}  // namespace kesto
