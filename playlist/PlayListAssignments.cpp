// The playlist window's GPI and key assignments and preferences in the registry.
#include <string>

#include "platform/Registry.h"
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
constexpr int kOperationTake = 3, kOperationLineDown = 5, kOperationLineUp = 6;

void ReadGpi(HKEY key, const char* name, int32_t* gpi) {
  DWORD value = 0;
  if (RegGetDword(key, name, &value) == ERROR_SUCCESS && value >= 1 && value <= 64) *gpi = int32_t(value);
}

}  // namespace

uint32_t CPlayListDialog::PackedTakeKey() const {
  return uint32_t(takeKey) << 16 | (takeKeyCtrl ? 1u : 0u) | (takeKeyAlt ? 2u : 0u) | (takeKeyShift ? 4u : 0u);
}

void CPlayListDialog::UnpackTakeKey(uint32_t packed) {
  takeKeyCtrl = (packed & 1) != 0;
  takeKeyAlt = (packed & 2) != 0;
  takeKeyShift = (packed & 4) != 0;
  takeKey = uint16_t(packed >> 16);
}

void CPlayListDialog::LoadSaveAssignments(bool save) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPreferenceKey, &key, &disposition) == ERROR_SUCCESS) {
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
      if (RegGetDword(key, kFlagsValue, &value) == ERROR_SUCCESS) playlistFlags = int32_t(value & 0xF);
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
    if (gpi != -1) host.AssignPlaylistGpi(operation, gpi);
  }
}

}  // namespace kesto
