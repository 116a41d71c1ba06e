/*
 * Backs the first two pages of the hardware configuration sheet and the adapter through which they
 * query the channel manager. The board-use page edits the `BoardSetup` it is given in place: each
 * choice is normalised, then turned into the state of the slot controls. The settings page works
 * on one selected board: `Validate` repairs the record once, `Load` copies that board's entries
 * into the page values, and `Store` copies them back before another board is selected or the sheet
 * closes. In between, most operator actions go straight to the selected board's channel. Both
 * pages keep raw pointers to the record and the slots, which must outlive them.
 */
#include "boards/zirn/SabrConfigPages.h"

#include "boards/leitch/LeitchBoards.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

constexpr int kLeitchFamily = 32;
constexpr uint32_t kIdF64A = 0x950, kIdFsq = 0xB00, kIdAjaHd = 0x10148300u, kIdMako = 0x965610B5u;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }


}  // namespace

// ---- the slots of the channel manager ----

std::shared_ptr<CFrameBuffer> CFrameBufferMgrSlots::ChannelNumber(int number) {
  // Without a manager the adapter answers as if there were no boards: null channels, a count of 0,
  // slot -1 and false. The pages can therefore run their normal paths with no output system.
  return m_manager ? m_manager->GetChannel(number) : nullptr;
}
std::shared_ptr<CFrameBuffer> CFrameBufferMgrSlots::ChannelOnSlot(int slot) {
  return m_manager ? m_manager->FindChannelByBoard(slot) : nullptr;
}
int CFrameBufferMgrSlots::BoardCount() { return m_manager ? m_manager->GetBoardCount() : 0; }
int CFrameBufferMgrSlots::CurrentChannelSlot() {
  const auto current = m_manager ? m_manager->GetCurrentChannel() : nullptr;
  return current ? current->GetBoardSlot() : -1;
}
bool CFrameBufferMgrSlots::SlotSupportsSD(int slot) { return m_manager && m_manager->IsBoardSlotSD(slot); }
bool CFrameBufferMgrSlots::SlotSupportsHD(int slot) { return m_manager && m_manager->IsBoardSlotHD(slot); }
bool CFrameBufferMgrSlots::SlotKind(int slot, int* kind, int* familyIndex) {
  return m_manager && m_manager->GetBoardSlotKind(slot, kind, familyIndex);
}

// ---- "Configure Board Use" ----

CQuonSabrBoardsPage::CQuonSabrBoardsPage(BoardSetup* setup, ISabrBoardSlots* boards, int slotCount)
    : m_setup(setup), m_boards(boards), m_slotCount(slotCount) {}

// The first loop goes by channel number and the second by board slot, because a channel may be
// bound to a slot other than its own number. Serial number and type text are filed under the slot
// the channel reports.
void CQuonSabrBoardsPage::OnInitDialog() {
  BoardSetup& s = *m_setup;
  for (int slot = 0; slot < 4; ++slot) {
    const auto channel = m_boards->ChannelNumber(slot + 1);
    if (!channel) continue;
    int board = channel->GetBoardSlot();
    // A channel without a valid slot is shown at the position of its own number, which also keeps
    // the array index in range.
    if (!InRange(board, 0, 3)) board = slot;
    Slot& shown = m_slots[size_t(board)];
    channel->GetBoardSerialNumber(&shown.serialNumber);
    channel->GetBoardTypeText(&shown.typeText);
    if (channel->IsHighDefinition()) {
      // A high-definition board takes no part in links, so stored links are dropped and
      // `ChooseUse` will refuse the preview use for it.
      s.linkTarget[board] = s.linkedFrom[board] = s.secondRef[board] = -1;
      shown.previewEnabled = false;
    }
  }
  m_boardCount = m_boards->BoardCount();
  for (int slot = 0; slot < 4; ++slot) {
    Slot& shown = m_slots[size_t(slot)];
    // A slot beyond the count is taken as present whenever a channel is bound to it.
    shown.present = slot < m_boardCount || m_boards->ChannelOnSlot(slot) != nullptr;
    if (shown.present) {
      // A board that was absent at the last save carries "none"; now that it is present it becomes
      // "unused", which has a radio button and can be changed.
      if (s.use[slot] == kBoardNone) s.use[slot] = kBoardUnused;
    } else {
      s.use[slot] = kBoardNone;
      s.linkTarget[slot] = s.linkedFrom[slot] = s.secondRef[slot] = -1;
      // `ChooseUse` tests this flag first, so the use of an absent board stays "none".
      shown.enabled = false;
    }
    shown.picture = m_boards->ChannelOnSlot(slot) ? slot + 1 : 0;
  }
  // Normalising comes first because `RefreshAll` derives the checked button from the use. It also
  // needs `m_boardCount`, set above.
  NormaliseAll();
  RefreshAll();
  for (int slot = 0; slot < 4; ++slot) {
    // A stored channel number outside 1-4 falls back to the slot's own number, so slot 2 gets
    // channel 3. The page keeps a copy that `OnOK` writes back.
    if (!InRange(s.channel[slot], 1, 4)) s.channel[slot] = slot + 1;
    m_channels[slot] = s.channel[slot];
  }
}

// Makes one board's links agree with its use. `board` counts from 1 while the arrays count from 0.
// Links to a board number above `m_slotCount` become -1: with two slots, a `linkedFrom` of 3 is
// dropped.
void CQuonSabrBoardsPage::Normalise(int board) {
  BoardSetup& s = *m_setup;
  const int i = board - 1;
  switch (s.use[i]) {
    case kBoardAir:
    case kBoardPreview:
      s.linkTarget[i] = -1;
      if (s.linkedFrom[i] > m_slotCount) s.linkedFrom[i] = -1;
      break;
    case kBoardLinkTo:
      if (s.linkTarget[i] > m_slotCount) s.linkTarget[i] = -1;
      break;
    default:
      // A use outside the known codes, say 7, becomes "none"; only "unused" and "none" leave this
      // branch.
      if (s.use[i] != kBoardUnused) s.use[i] = kBoardNone;
      s.linkTarget[i] = s.secondRef[i] = -1;
      break;
  }
  if (s.secondRef[i] == -1 || s.secondRef[i] > m_slotCount) s.secondRef[i] = -1;
}

void CQuonSabrBoardsPage::NormaliseAll() {
  for (int board = 1; board <= 4; ++board) Normalise(board);
}

void CQuonSabrBoardsPage::Refresh(int board) {
  Slot& shown = m_slots[size_t(board - 1)];
  // The board carrying the current output channel can't be set to unused, nor can a slot beyond
  // the board count, even if a channel is bound to it.
  shown.unusedEnabled = board - 1 != m_boards->CurrentChannelSlot() && board <= m_boardCount;
  const int use = m_setup->use[board - 1];
  // The link and "none" uses have no radio button, so they show as nothing checked.
  shown.checked = InRange(use, kBoardUnused, kBoardPreview) ? use : -1;
}

void CQuonSabrBoardsPage::RefreshAll() {
  for (int board = 1; board <= 4; ++board) Refresh(board);
}

// Ignores a choice whose control is disabled, so the rules hold even if a widget passes it in. An
// accepted choice changes the set-up at once, without waiting for `OnOK`.
void CQuonSabrBoardsPage::ChooseUse(int board, int use) {
  if (!InRange(board, 1, 4) || !InRange(use, kBoardUnused, kBoardPreview)) return;
  const Slot& shown = m_slots[size_t(board - 1)];
  if (!shown.enabled || (use == kBoardUnused && !shown.unusedEnabled) ||
      (use == kBoardPreview && !shown.previewEnabled))
    return;
  BoardSetup& s = *m_setup;
  s.use[board - 1] = use;
  NormaliseAll();
  RefreshAll();
  // The link list stays disabled, so its choice is always "UNLINKED".
  const int choice = -1;
  // With the choice at -1, this clears the link target of each board whose `linkedFrom` is -1 or
  // the changed board. When board 1 changes, an entry with `linkedFrom` 3 is skipped and keeps
  // both of its values.
  for (int i = 0; i < 4; ++i) {
    if (s.linkedFrom[i] != choice && s.linkedFrom[i] != board) continue;
    s.linkedFrom[i] = -1;
    s.linkTarget[i] = -1;
  }
  s.linkTarget[board - 1] = choice;
  // The links have changed since the first pass, so the rules and the shown state are worked out
  // again.
  NormaliseAll();
  RefreshAll();
}

// Only the channel numbers need copying here; uses and links were already edited in the set-up
// itself.
void CQuonSabrBoardsPage::OnOK() {
  for (int slot = 0; slot < 4; ++slot) m_setup->channel[slot] = m_channels[slot];
}

// ---- "Setup Board Configuration" ----

CQuonSabrSettingPage::CQuonSabrSettingPage(BoardSettings* settings, ISabrBoardSlots* boards)
    : m_settings(settings), m_boards(boards) {}

std::shared_ptr<CFrameBuffer> CQuonSabrSettingPage::Channel() const { return m_boards->ChannelOnSlot(m_selected); }

// A bound channel's own id wins, and it counts as 0 if the channel gives none. A slot without a
// channel is still identified when it belongs to the Leitch family, always with the one id used
// here.
uint32_t CQuonSabrSettingPage::BoardId(int slot) const {
  if (const auto channel = m_boards->ChannelOnSlot(slot)) {
    std::string id;
    return channel->GetBoardId(&id) ? ParseBoardId(id) : 0;
  }
  return LeitchNumber(slot) >= 0 ? kIdMako : 0;
}

int CQuonSabrSettingPage::LeitchNumber(int slot) const {
  int kind = 0, index = 0;
  // The family is tested as a bit, so a kind with further bits set still counts. The index
  // returned is what the Leitch functions take as board number.
  if (!m_boards->SlotKind(slot, &kind, &index) || (kind & kLeitchFamily) == 0) return -1;
  return index;
}

void CQuonSabrSettingPage::OnInitDialog() {
  // Validation has to precede `Load`, which copies the record's numbers into the page values
  // without checking them.
  Validate();
  const int current = m_boards->CurrentChannelSlot();
  // Opens on the current output channel's board, or on the first slot when there is none.
  m_selected = InRange(current, 0, 3) ? current : 0;
  Load();
}

// Replaces out-of-range entries of all four boards by defaults, not just those of the selected
// one. For example, a background line of 64 becomes 20 and a flag of 2 becomes 0.
void CQuonSabrSettingPage::Validate() {
  BoardSettings& r = *m_settings;
  // Generic because the flags are stored in both 8-bit and 32-bit fields.
  auto flag = [](auto& v) {
    if (v != 0 && v != 1) v = 0;
  };
  for (int i = 0; i < 4; ++i) {
    flag(r.passThrough[i]);
    flag(r.keyInput[i]);
    flag(r.videoInLayer[i]);
    flag(r.shapeVideoIn[i]);
    flag(r.invertPal[i]);
    if (!InRange(r.backgroundLine[i], 0, 63)) r.backgroundLine[i] = 20;
    if (!InRange(r.ancillaryResetLine[i], 6, 12)) r.ancillaryResetLine[i] = 10;
    if (!InRange(r.genlockSource[i], 0, 3)) r.genlockSource[i] = 1;
    if (!InRange(r.colourPhase[i], 0, 255)) r.colourPhase[i] = 48;
    const auto channel = m_boards->ChannelOnSlot(i);
    if (!channel) continue;
    int32_t low = 0, zero = 0, high = 0;
    // The last argument picks the axis: 1 horizontal, 0 vertical. The limits come from the
    // channel, so positions of a slot without one are left as stored; a value outside them goes to
    // the channel's zero position.
    if (channel->GetOutputGeometry(&low, &zero, &high, 1) && !InRange(r.horizontalAdjust[i], low, high))
      r.horizontalAdjust[i] = zero;
    if (channel->GetOutputGeometry(&low, &zero, &high, 0) && !InRange(r.verticalAdjust[i], low, high))
      r.verticalAdjust[i] = int16_t(zero);
  }
}

void CQuonSabrSettingPage::FillStandards() {
  m_standards.Clear();
  if (m_boards->SlotSupportsSD(m_selected)) {
    m_standards.Add("NTSC", kFormatCodeNtsc);
    m_standards.Add("PAL", kFormatCodePal);
  }
  if (!m_boards->SlotSupportsHD(m_selected)) return;
  static const std::pair<const char*, int> kHd[] = {
      {"1080i / 60", 0x112}, {"1080i / 59.94", 0x212}, {"1080i / 50", 0x312},   {"720p / 60", 0x123},
      {"720p / 59.94", 0x223}, {"720p / 50", 0x323},   {"1080psf / 24", 0x732}, {"1080psf / 23.98", 0x832},
  };
  for (const auto& [text, code] : kHd) m_standards.Add(text, code);
}

void CQuonSabrSettingPage::FillGenlocks() {
  m_genlocks.Clear();
  const auto channel = Channel();
  // Bit n of the mask stands for source n. A mask of 11 (binary 01011) lists "Ref In", "Video In"
  // and "Free Run". Without a channel the mask follows from the board id.
  const uint32_t mask = channel ? uint32_t(channel->GetGenlockSourceMask())
                                : CFrameBufferMgr::GenlockSourcesForBoard(BoardId(m_selected));
  static const char* const kTexts[] = {"Ref In", "Video In", "Video 2 In", "Free Run", "HD Trilevel"};
  for (int source = 0; source < 5; ++source)
    if (mask & (1u << source)) m_genlocks.Add(kTexts[source], source);
}

void CQuonSabrSettingPage::LoadRanges() {
  // The reset keeps the previous board's limits from staying when the new slot has no channel.
  m_horizontal = m_vertical = Range{};
  const auto channel = Channel();
  if (!channel) return;
  channel->GetOutputGeometry(&m_horizontal.minimum, &m_horizontal.zero, &m_horizontal.maximum, 1);
  channel->GetOutputGeometry(&m_vertical.minimum, &m_vertical.zero, &m_vertical.maximum, 0);
}

// Rebuilds everything shown for the selected board. The lists must be filled before the stored
// format and genlock source are looked up in them.
void CQuonSabrSettingPage::Load() {
  const int i = m_selected;
  const BoardSettings& r = *m_settings;
  const auto channel = Channel();
  m_controls = Controls{};
  if (channel) {
    m_controls.advanced = channel->HasAdvancedSettings();
    m_controls.ancillary = channel->SupportsAncillaryData();
    m_controls.keyed = channel->SupportsKeyInput();
  }
  m_controls.shapeVideoIn = m_controls.keyed;
  const uint32_t id = BoardId(i);
  if (id == kIdF64A) {
    m_controls.colourPhase = true;
    m_controls.verticalAdjust = false;
  } else if (id == kIdAjaHd) {
    m_controls.backgroundLine = false;
  } else if (id == kIdFsq) {
    m_controls.backgroundLine = false;
    m_controls.shapeVideoIn = false;
  }
  FillStandards();
  // The standard is locked while the channel is cueing or playing, and while editing takes place
  // on the output.
  m_controls.standard = !(channel && (channel->IsCueing() || channel->IsPlaying())) && !m_boards->IsEditingOnOutput();
  FillGenlocks();
  LoadRanges();

  m_format = r.videoFormat[i];
  DDX_CBItemData(false, m_standards, m_format);
  // The default code 0x210 is in neither the SD nor the HD entries, so a fresh record takes this
  // path. The flag tells `Store` not to take the format from the list.
  m_formatUnlisted = m_standards.IndexOf(m_format) < 0;
  m_genlock = r.genlockSource[i];
  int32_t source = 0;
  const int leitch = LeitchNumber(i);
  // The source the hardware reports replaces the stored one, and `Store` then writes it to the
  // record. The stored value remains if the query fails or there is no board to ask.
  if (channel ? channel->GetGenlockSource(&source) : (leitch >= 0 && GetLeitchGenlockSource(leitch, &source)))
    m_genlock = source;
  DDX_CBItemData(false, m_genlocks, m_genlock);

  // This board type always shows pass-through as on, and `Store` will record it so.
  m_values.passThrough = id == kIdF64A || r.passThrough[i] == 1;
  m_values.backgroundLine = r.backgroundLine[i];
  m_values.horizontalAdjust = r.horizontalAdjust[i];
  m_values.verticalAdjust = r.verticalAdjust[i];
  m_values.keyInput = r.keyInput[i] == 1;
  // Inverted on purpose: the record holds 0 for on, and `Store` turns it back.
  m_values.videoInLayer = r.videoInLayer[i] == 0;
  m_values.shapeVideoIn = r.shapeVideoIn[i] == 1;
  m_values.ancillaryResetLine = r.ancillaryResetLine[i];
  m_values.invertPal = r.invertPal[i] == 1;
  m_values.colourPhase = r.colourPhase[i];
  m_values.autoGenlock = (r.optionBits[i] & 1u) != 0;
  // The operator's choice of the internal keyer is kept (it used to load as on whatever was stored).
  m_values.internalKeyer = r.internalKeyer[i] != 0;

  const int count = channel ? m_boards->BoardCount() : 0;
  for (int b = 0; b < 4; ++b) {
    BoardButton& button = m_buttons[size_t(b)];
    button = BoardButton{};
    // The first button is never disabled. With a count of 2, buttons 2 and 3 are; with no channel
    // on the selected slot the count is 0 and all four stay enabled.
    if (b > 0 && count > 0 && b >= count) button.enabled = false;
    if (b >= count) continue;
    const auto on = m_boards->ChannelOnSlot(b);
    button.pictureShown = on != nullptr;
    button.typeText = BoardTypeTextForId(BoardId(b));
    if (!on || !on->GetBoardVersionText(&button.versionText)) button.versionText = "n/a";
  }
}

void CQuonSabrSettingPage::Store() {
  const int i = m_selected;
  BoardSettings& r = *m_settings;
  r.passThrough[i] = m_values.passThrough ? 1 : 0;
  r.backgroundLine[i] = m_values.backgroundLine;
  r.horizontalAdjust[i] = m_values.horizontalAdjust;
  r.verticalAdjust[i] = int16_t(m_values.verticalAdjust);
  r.keyInput[i] = m_values.keyInput ? 1 : 0;
  r.videoInLayer[i] = m_values.videoInLayer ? 0 : 1;
  r.shapeVideoIn[i] = m_values.shapeVideoIn ? 1 : 0;
  r.ancillaryResetLine[i] = m_values.ancillaryResetLine;
  r.invertPal[i] = m_values.invertPal ? 1 : 0;
  r.colourPhase[i] = m_values.colourPhase;
  // Only bit 0 belongs to this page's value; the other options in the word are kept. Switching it
  // on turns 6 into 7, switching it off turns 7 into 6.
  r.optionBits[i] = m_values.autoGenlock ? r.optionBits[i] | 1u : r.optionBits[i] & ~1u;
  r.internalKeyer[i] = m_values.internalKeyer ? 1 : 0;
  // A stored format that no entry lists stays as it is, rather than becoming the first entry's.
  if (!m_formatUnlisted) DDX_CBItemData(true, m_standards, m_format);
  r.videoFormat[i] = m_format;
  DDX_CBItemData(true, m_genlocks, m_genlock);
  r.genlockSource[i] = m_genlock;
}

void CQuonSabrSettingPage::SelectBoard(int slot) {
  if (!InRange(slot, 0, 3) || !m_buttons[size_t(slot)].enabled) return;
  // `Store` writes to the entries of `m_selected`, so it must run before the selection moves or
  // the old board's values would land in the new board's entries.
  Store();
  m_selected = slot;
  Load();
}

void CQuonSabrSettingPage::OnClose() {
  // Boards visited earlier were stored when the selection left them; only the last one is
  // outstanding.
  Store();
  m_settings->flags[3] = 0;
}

// Fails when no channel is bound to the slot, so edits that depend on it are refused there.
bool CQuonSabrSettingPage::SendOption(int option, int value) {
  const auto channel = Channel();
  return channel && channel->SetVideoOption(option, value);
}

// Like the other switches, this takes the new state before sending it, so the page keeps it even
// when false is returned. On and off are separate option codes, and the value is unused at 0.
bool CQuonSabrSettingPage::SetKeyInput(bool on) {
  m_values.keyInput = on;
  return SendOption(on ? 0 : 1, 0);
}
bool CQuonSabrSettingPage::SetVideoInLayer(bool on) {
  m_values.videoInLayer = on;
  return SendOption(on ? 3 : 2, 0);
}
bool CQuonSabrSettingPage::SetPassThrough(bool on) {
  m_values.passThrough = on;
  return SendOption(on ? 6 : 7, 0);
}
bool CQuonSabrSettingPage::SetShapeVideoIn(bool on) {
  m_values.shapeVideoIn = on;
  return SendOption(on ? 19 : 20, 0);
}
bool CQuonSabrSettingPage::SetInternalKeyer(bool on) {
  // Nothing is sent to the channel; the choice reaches the record through `Store`.
  m_values.internalKeyer = on;
  return true;
}

bool CQuonSabrSettingPage::EditVerticalAdjust(int value) {
  // The numeric edits send first and keep the value only if the channel accepts it, so a refusal
  // leaves the old number in place.
  if (!SendOption(17, value)) return false;
  m_values.verticalAdjust = value;
  return true;
}
bool CQuonSabrSettingPage::EditHorizontalAdjust(int value) {
  if (!SendOption(18, value)) return false;
  m_values.horizontalAdjust = value;
  return true;
}
bool CQuonSabrSettingPage::EditAncillaryResetLine(int value) {
  if (!SendOption(25, value)) return false;
  m_values.ancillaryResetLine = value;
  return true;
}
bool CQuonSabrSettingPage::EditBackgroundLine(int value) {
  // Checked here against the same limits as in `Validate`, because this value isn't sent to the
  // channel.
  if (!InRange(value, 0, 63)) return false;
  m_values.backgroundLine = value;
  return true;
}
bool CQuonSabrSettingPage::EditColourPhase(int value) {
  // The option code carries the inversion and its value the phase, so a new phase must go out
  // under the code that matches the current switch.
  if (!SendOption(m_values.invertPal ? 23 : 24, value)) return false;
  m_values.colourPhase = value;
  return true;
}
bool CQuonSabrSettingPage::SetInvertPal(bool on) {
  m_values.invertPal = on;
  // Sends the unchanged phase again under the other code, which is how the inversion reaches the
  // board.
  return SendOption(on ? 23 : 24, m_values.colourPhase);
}
bool CQuonSabrSettingPage::SetAuto(bool on) {
  m_values.autoGenlock = on;
  return SendOption(26, on ? 1 : 0);
}
bool CQuonSabrSettingPage::DefaultHorizontal() { return EditHorizontalAdjust(m_horizontal.zero); }
bool CQuonSabrSettingPage::DefaultVertical() { return EditVerticalAdjust(m_vertical.zero); }

bool CQuonSabrSettingPage::ChooseStandard(int index) {
  if (index < 0 || index >= int(m_standards.items.size())) return false;
  const int code = m_standards.items[size_t(index)].second;
  const auto channel = Channel();
  const int leitch = LeitchNumber(m_selected);
  // A slot with neither channel nor board only keeps the choice for the next start.
  const bool ok = channel ? channel->SetVideoFormat(code) : leitch < 0 || SetLeitchVideoFormat(leitch, code);
  if (!ok) {
    AskUser(kStandardRefused, "Kesto", MB_OK | MB_ICONWARNING);
    // Puts the list back on the format still in force, since the widget may already show the
    // refused one.
    DDX_CBItemData(false, m_standards, m_format);
    return false;
  }
  m_standards.selected = index;
  m_format = code;
  // The format now comes from a list entry, so `Store` may read it from the list again.
  m_formatUnlisted = false;
  // The picture limits are read again so that they are the ones the channel reports under the new
  // standard.
  LoadRanges();
  return true;
}

bool CQuonSabrSettingPage::ChooseGenlock(int index) {
  if (index < 0 || index >= int(m_genlocks.items.size())) return false;
  const int source = m_genlocks.items[size_t(index)].second;
  const auto channel = Channel();
  const int leitch = LeitchNumber(m_selected);
  // Same order as for the standard, but a refusal only restores the list and shows no message.
  const bool ok = channel ? channel->SetGenlockSource(source) : leitch < 0 || SetLeitchGenlockSource(leitch, source);
  if (!ok) {
    DDX_CBItemData(false, m_genlocks, m_genlock);
    return false;
  }
  m_genlocks.selected = index;
  m_genlock = source;
  return true;
}

bool CQuonSabrSettingPage::Advanced(void* parent) {
  const auto channel = Channel();
  if (!channel || !m_controls.advanced) return false;
  // The dialog gets a pointer into the record itself, so its edits change the selected board's
  // options word directly.
  AdvancedSettingsParent page{parent, OptionBits()};
  if (!channel->ShowAdvancedSettings(&page)) return false;
  channel->SetVideoOptions(*OptionBits());
  // Must follow the dialog: `Store` writes bit 0 from this value and would otherwise undo a change
  // made there.
  m_values.autoGenlock = (*OptionBits() & 1u) != 0;
  m_settings->verticalPicture[m_selected] = int8_t(channel->GetVerticalAdjust());
  return true;
}

}  // namespace kesto
