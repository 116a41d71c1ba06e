// The playlist window's GPI and key assignments and preferences in the registry.
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/Registry.h"
#include "playlist/PlayListConfig.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListHost.h"

namespace kesto {

namespace {

const std::string kPreferenceKey = std::string(kPlayListRegistryRoot) + "\\Preference";

constexpr const char* kTakeGpiValue = "PLAYLIST TAKE GPI";
constexpr const char* kLineUpGpiValue = "PLAYLIST LINE UP GPI";
constexpr const char* kLineDownGpiValue = "PLAYLIST LINE DOWN GPI";
constexpr const char* kTakeKeyValue = "PLAYLIST TAKE KEY";
constexpr const char* kFlagsValue = "PLAYLIST FLAGS";
constexpr const char* kScrollOffsetValue = "PLAYLIST SCROLL OFFSET";

// The GPI manager's operations for the playlist.
constexpr int kOperationTake = 3, kOperationLineUp = 5, kOperationLineDown = 6;

// Leaves the caller's value alone when the entry is missing or outside 1 to 64. An unassigned
// input, -1, is stored as 0xFFFFFFFF and so is skipped on reading.
void ReadGpi(HKEY key, const char* name, int32_t* gpi) {
  DWORD value = 0;
  if (RegGetDword(key, name, &value) == ERROR_SUCCESS && value >= 1 && value <= 64) *gpi = int32_t(value);
}

}  // namespace

// The key code fills the high word and the modifiers bits 0 to 2: key 0x70 with Ctrl and Shift
// packs to 0x00700005. UnpackTakeKey must use the same bits, as this value is also what the
// registry holds.
uint32_t CPlayListDialog::PackedTakeKey() const {
  return uint32_t(takeKey) << 16 | (takeKeyCtrl ? 1u : 0u) | (takeKeyAlt ? 2u : 0u) | (takeKeyShift ? 4u : 0u);
}

void CPlayListDialog::UnpackTakeKey(uint32_t packed) {
  takeKeyCtrl = (packed & 1) != 0;
  takeKeyAlt = (packed & 2) != 0;
  takeKeyShift = (packed & 4) != 0;
  takeKey = uint16_t(packed >> 16);
}

// Writes the members to the registry or reads them from it, then in both cases hands the GPI
// inputs to the host. The hand-over also happens when the key cannot be opened, using the values
// the members already have.
void CPlayListDialog::LoadSaveAssignments(bool save) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPreferenceKey, &key, &disposition) == ERROR_SUCCESS) {
    // A key that was just created holds no values yet, so even a load writes the current members
    // there as the starting set.
    if (save || disposition == REG_CREATED_NEW_KEY) {
      RegSetDword(key, kTakeGpiValue, DWORD(takeGpi));
      RegSetDword(key, kLineUpGpiValue, DWORD(lineUpGpi));
      RegSetDword(key, kLineDownGpiValue, DWORD(lineDownGpi));
      RegSetDword(key, kTakeKeyValue, PackedTakeKey());
      RegSetDword(key, kFlagsValue, DWORD(playlistFlags));
      RegSetDword(key, kScrollOffsetValue, DWORD(scrollOffset));
    } else {
      ReadGpi(key, kTakeGpiValue, &takeGpi);
      ReadGpi(key, kLineUpGpiValue, &lineUpGpi);
      ReadGpi(key, kLineDownGpiValue, &lineDownGpi);
      DWORD value = 0;
      if (RegGetDword(key, kTakeKeyValue, &value) == ERROR_SUCCESS) UnpackTakeKey(value);
      // Only the four defined flag bits are kept; anything higher in the stored value is dropped.
      if (RegGetDword(key, kFlagsValue, &value) == ERROR_SUCCESS) playlistFlags = int32_t(value & 0xF);
      // The comparison is unsigned, so a stored negative offset looks huge and is refused along
      // with anything above 100.
      if (RegGetDword(key, kScrollOffsetValue, &value) == ERROR_SUCCESS && value <= 100) scrollOffset = int32_t(value);
      LoadSaveLineDefaults(key, false);
    }
    RegCloseKey(key);
  }
  IPlayListHost& host = PlayListHost();
  if (!host.HasGpiManager()) return;
  const std::pair<int, int32_t> assignments[] = {
      {kOperationTake, takeGpi}, {kOperationLineUp, lineUpGpi}, {kOperationLineDown, lineDownGpi}};
  for (const auto& [operation, gpi] : assignments) {
    // -1 means no input is assigned, so nothing is sent for that operation.
    if (gpi != -1) host.AssignPlaylistGpi(operation, gpi);
  }
}

// "PLAYLIST FLAGS": bit 0 cue clip, bit 1 auto preview, bit 2 scroll offset in percent, bit 3 enable preview.
void CPlayListDialog::OnConfiguration() {
  // The configuration works on a copy of the settings. Without a view, or when RunConfiguration
  // returns false, the function leaves before anything is copied back, so the members and the
  // registry stay as they were.
  CPlayListConfig config(takeGpi, PackedTakeKey(), lineUpGpi, lineDownGpi);
  config.defaults = m_defaults;
  config.cueClip = (playlistFlags & 1) != 0;
  config.autoPreview = (playlistFlags & 2) != 0;
  config.scrollUnit = (playlistFlags & 4) != 0 ? CPlayListConfig::kPercent : CPlayListConfig::kLines;
  config.enablePreview = (playlistFlags & 8) != 0;
  config.scrollOffset = scrollOffset;
  std::copy(std::begin(configWords), std::end(configWords), config.configWords);
  if (m_view == nullptr || !m_view->RunConfiguration(config)) return;
  takeGpi = config.gpi[CPlayListConfig::kTake];
  lineUpGpi = config.gpi[CPlayListConfig::kLineUp];
  lineDownGpi = config.gpi[CPlayListConfig::kLineDown];
  UnpackTakeKey(config.PackedTakeKey());
  m_defaults = config.defaults;
  // Must mirror the bit tests above: cue clip and percent scrolling without the two preview
  // options gives 1 | 4 = 5.
  playlistFlags = (config.cueClip ? 1 : 0) | (config.autoPreview ? 2 : 0) |
                  (config.scrollUnit == CPlayListConfig::kPercent ? 4 : 0) | (config.enablePreview ? 8 : 0);
  scrollOffset = config.scrollOffset;
  std::copy(std::begin(config.configWords), std::end(config.configWords), configWords);
  // Called last, since it stores the members just updated and passes the new GPI inputs to the
  // host.
  LoadSaveAssignments(true);
}

}  // namespace kesto
