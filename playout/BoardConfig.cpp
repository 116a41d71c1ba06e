// Board configurations of the channel manager: the registry settings of the board slots, the slot
// queries of the board set-up page, the preview clone and the start-up render test.
#include <cctype>
#include <cstdio>

#include "platform/Registry.h"
#include "platform/Sync.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

namespace {

constexpr const char* kBoardConfigs = "Software\\Velmar\\Kesto\\Board Configs";
constexpr const char* kSorrel2 = "Software\\Velmar\\Kesto\\Sorrel2";
// In bytes, as the registry reports the size.
constexpr DWORD kMaxUseText = 256;
constexpr int32_t kMaxFsaSetting = 8;

// Without a family the name is the current layout, such as Board1 directly under Board Configs;
// with "HDBoards" and 0 it is the older HDBoards\Board0.
std::string BoardKeyName(const char* family, int32_t number) {
  std::string name = kBoardConfigs;
  if (family) name += std::string("\\") + family;
  return name + "\\Board" + std::to_string(number);
}

bool IsHdCapable(int32_t kind) { return kind == kBoardKindAja || kind == kBoardKindLeitch; }

// Deletes a key only when it exists and holds no keys of its own, so reading never writes an
// untouched registry and a family key keeps the older keys of slots not read yet.
void DeleteIfEmpty(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, name, &key) != LONG(ERROR_SUCCESS)) return;
  DWORD subKeys = 0, values = 0;
  // Only keys below this one count. Values are queried as well but do not keep the key.
  const bool empty = RegQueryInfoKey(key, &subKeys, &values) == LONG(ERROR_SUCCESS) && subKeys == 0;
  RegCloseKey(key);
  if (empty) RegDeleteKey(HKEY_CURRENT_USER, name);
}

std::string ReadUse(HKEY key) {
  DWORD type = 0, size = 0;
  std::string use;
  // The size is asked for first, so an overlong text is never read; it falls back to AIR just as a
  // missing one does.
  if (RegQueryValueEx(key, "USE", &type, nullptr, &size) != LONG(ERROR_SUCCESS) || size > kMaxUseText) return "AIR";
  if (RegGetString(key, "USE", &use) != LONG(ERROR_SUCCESS)) return "AIR";
  return use;
}

DWORD ProfileDword(HKEY key, const char* name, DWORD fallback) {
  DWORD value = fallback;
  // A null key yields the fallback, so callers may pass on a key that failed to open.
  if (!key || RegGetDword(key, name, &value) != LONG(ERROR_SUCCESS)) return fallback;
  return value;
}

std::string ProfileString(HKEY key, const char* name, const char* fallback) {
  std::string value;
  if (!key || RegGetString(key, name, &value) != LONG(ERROR_SUCCESS)) return fallback;
  return value;
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameRaster(const SceneRaster& a, const SceneRaster& b) {
  return a.width == b.width && a.height == b.height && a.aspectNum == b.aspectNum && a.aspectDen == b.aspectDen &&
         a.word1 == b.word1 && a.word2 == b.word2 && a.frameRate == b.frameRate;
}

}  // namespace

// Returns null on failure; on success the caller must close the key.
HKEY CFrameBufferMgr::OpenBoardConfigKey(int32_t number, bool create) const {
  HKEY key = nullptr;
  const std::string name = BoardKeyName(nullptr, number);
  const LONG result = create ? RegCreateKeyEx(HKEY_CURRENT_USER, name, &key) : RegOpenKeyEx(HKEY_CURRENT_USER, name, &key);
  return result == LONG(ERROR_SUCCESS) ? key : nullptr;
}

int32_t CFrameBufferMgr::FindChannelOnSlot(int32_t slot) const {
  for (const ChannelPtr& channel : GetChannels(false))
    if (channel->GetBoardSlot() == slot) return channel->GetNumber();
  return -1;
}

// Counts the earlier slots of the same kind. With kinds Tarq, Tarq, Aja, Aja, slot 3 has index 1.
// The slot is not checked here, so callers must have done so.
int32_t CFrameBufferMgr::FamilyIndexOf(int32_t slot) const {
  int32_t index = 0;
  for (int32_t s = 0; s < slot; ++s)
    if (m_boardSlots[size_t(s)].boardKind == m_boardSlots[size_t(slot)].boardKind) ++index;
  return index;
}

// Saves or loads the settings of slots 0 to 3. Slot n uses key Board(n+1), so slot 2 uses Board3.
// A load tries that key first, then the older per-family key, and then falls back to defaults. If
// a channel already sits on the slot, it supplies the antialias values on saving and receives them
// on loading from a key.
bool CFrameBufferMgr::SerializeBoardConfig(bool save, int32_t slot) {
  if (slot < 0 || slot > 3) return false;
  BoardSlotRecord& record = m_boardSlots[size_t(slot)];
  int32_t number = FindChannelOnSlot(slot);
  int32_t keyNumber = slot + 1;
  // Slot 0 without a channel of its own stands for channel 0 and key Board0 as long as no higher
  // channel exists.
  if (number < 0 && slot == 0 && GetHighestChannelNumber() == 0) {
    number = 0;
    keyNumber = 0;
  }
  ChannelPtr channel = number >= 0 ? GetChannel(number) : nullptr;
  const bool fsaPreference = Host().GetPreference("FULL SCENE ANTIALIAS", 0) != 0;

  if (save) {
    HKEY key = OpenBoardConfigKey(keyNumber, true);
    if (!key) return true;  // the registry stays as it was
    RegSetDword(key, "FSA", (channel ? channel->IsAntialiasActive() : record.fsa) ? 1 : 0);
    RegSetString(key, "USE", record.use);
    // The record takes the channel's level first, so both it and the registry hold what is in use.
    if (channel) record.fsaSetting = channel->GetAntialiasIndex();
    RegSetDword(key, "FSASETTING", DWORD(record.fsaSetting));
    RegCloseKey(key);
    return true;
  }

  m_slotLoaded[size_t(slot)] = true;
  const bool hd = IsHdCapable(record.boardKind);
  // Older HD keys count from the first slot after the Tarq boards: with two of those, slot 3 was
  // HDBoards\Board1. Older SD keys use the slot number unchanged.
  const std::string older = hd ? BoardKeyName("HDBoards", slot - m_tarqBoards) : BoardKeyName("SDBoards", slot);
  HKEY key = OpenBoardConfigKey(keyNumber, false);
  if (!key && RegOpenKeyEx(HKEY_CURRENT_USER, older, &key) != LONG(ERROR_SUCCESS)) key = nullptr;
  if (!key) {
    // With no key at all the level in the record and the channel stay as they are.
    record.fsa = fsaPreference;
    record.use = "AIR";
  } else {
    record.fsa = ProfileDword(key, "FSA", fsaPreference ? 1 : 0) != 0;
    record.use = ReadUse(key);
    DWORD level = 0;
    if (RegGetDword(key, "FSASETTING", &level) != LONG(ERROR_SUCCESS)) {
      // Settings without a level get one from the on/off flag: 3 for on, 0 for off.
      record.fsaSetting = record.fsa ? 3 : 0;
    } else if (level <= DWORD(kMaxFsaSetting)) {
      // Levels 0 to 8 are taken; a larger one leaves the record's earlier level in place.
      record.fsaSetting = int32_t(level);
    }
    if (channel) channel->SetAntialias(record.fsa, record.fsaSetting);
    RegCloseKey(key);
    // The older key goes after a successful open, whether the settings came from it or from the
    // current name.
    RegDeleteTree(HKEY_CURRENT_USER, older);
  }
  DeleteIfEmpty(std::string(kBoardConfigs) + "\\HDBoards");
  DeleteIfEmpty(std::string(kBoardConfigs) + "\\SDBoards");
  return true;
}

bool CFrameBufferMgr::SerializeBoardConfigs(bool save) {
  bool ok = true;
  // The call stands before "&& ok", so a failing slot does not keep the later ones from being
  // handled.
  for (int32_t slot = 0; slot < 4; ++slot) ok = SerializeBoardConfig(save, slot) && ok;
  return ok;
}

CFrameBufferMgr::ChannelPtr CFrameBufferMgr::CreateChannelForBoardSlot(int32_t slot) {
  if (slot < 0 || slot >= kBoardSlots) return nullptr;
  // Channel creation wants the board's number within its family, not its slot number.
  const int32_t index = FamilyIndexOf(slot);
  return CreateChannel(m_boardSlots[size_t(slot)].boardKind, 1, &index, false, nullptr);
}

void CFrameBufferMgr::SetBoardUse(int32_t slot, const std::string& text) {
  if (slot < 0 || slot >= kBoardSlots) return;
  m_boardSlots[size_t(slot)].use = text;
}

bool CFrameBufferMgr::GetBoardSlotKind(int32_t slot, int32_t* kind, int32_t* familyIndex) const {
  if (slot < 0 || slot > 3) return false;
  // Either output may be null when the caller does not need it.
  if (kind) *kind = m_boardSlots[size_t(slot)].boardKind;
  if (familyIndex) *familyIndex = FamilyIndexOf(slot);
  return true;
}

bool CFrameBufferMgr::IsBoardSlotHD(int32_t slot) const {
  int32_t kind = 0, index = 0;
  return GetBoardSlotKind(slot, &kind, &index) && CFrameBuffer::IsHighDefinitionKind(kind, index, GetDocument());
}

bool CFrameBufferMgr::IsBoardSlotSD(int32_t slot) const {
  int32_t kind = 0, index = 0;
  return GetBoardSlotKind(slot, &kind, &index) && CFrameBuffer::SupportsStandardDefinitionKind(kind, GetDocument());
}

bool CFrameBufferMgr::GetBoardSlotCaps(int32_t slot, uint32_t* out) const {
  int32_t kind = 0, index = 0;
  if (!out || !GetBoardSlotKind(slot, &kind, &index)) return false;
  switch (kind) {
    case kBoardKindTarq:
      // A Tarq board that answers with type 0 counts as a failed query.
      return Boards().QueryTarqBoardType(index, out) && *out != 0;
    case kBoardKindAja:
      return Boards().QueryAjaBoard(index, out);
    case kBoardKindDVI:
      *out = 4095;
      return true;
    case kBoardKindLeitch:
      return Boards().QueryMakoBoard(index, out);
    default:
      return false;
  }
}

// Maps a board's type code to the reference inputs it offers as a bit set; an unknown code offers
// none.
uint32_t CFrameBufferMgr::GenlockSourcesForBoard(uint32_t code) {
  switch (code) {
    case 2048:
    case 2304:
    case 2816:
      return kGenlockRefIn | kGenlockVideoIn;
    case 2384:
      return kGenlockRefIn | kGenlockVideoIn | kGenlockFreeRun;
    case 0x10148300u:
      return kGenlockRefIn | kGenlockVideoIn | kGenlockVideo2In | kGenlockFreeRun;
    case kMakoBoardIdentity:
      return kGenlockRefIn | kGenlockVideoIn | kGenlockFreeRun | kGenlockHdTrilevel;
    default:
      return 0;
  }
}

// Copies a channel's frame to the board set up for preview. It needs a main frame, a channel on a
// board and a highest channel number of at least 2. False means that no suitable target was found
// or that the copy itself failed.
bool CFrameBufferMgr::ClonePreview(CFrameBuffer* channel) {
  if (!Host().GetMainFrame() || !channel || !channel->IsBoardBackEnd() || GetHighestChannelNumber() + 1 < 3)
    return false;
  const int32_t own = channel->GetBoardSlot();
  int32_t preview = -1;
  for (int32_t step = 1; step <= 4 && preview < 0; ++step) {
    // The search starts after the channel's own slot and wraps round: from slot 2 it visits 3, 0
    // and 1. A channel without a slot (-1) starts at slot 0.
    const int32_t slot = ((own < 0 ? -1 : own) + step) % 4;
    int32_t code = 0;
    if (slot == own || !m_boardSlots[size_t(slot)].enabled) continue;
    if (Boards().GetBoardUseCode(slot, &code) && code == 2) preview = slot;
  }
  if (preview < 0) return false;
  ChannelPtr target = FindChannelByBoard(preview);
  if (!target || target.get() == channel || !target->IsBoardBackEnd()) return false;
  // The copy is made only between equal rasters; a difference in size, aspect, format words or
  // rate ends the attempt.
  if (!SameRaster(target->GetSceneRaster(), channel->GetSceneRaster())) return false;
  return channel->CopyFrameTo(target.get());
}

// Checks the machine against the profile, then plays a short typed animation and waits for its
// end. Each profile value has a default, so the test also runs without the key. The checks come
// before the splash text and the drawing, so a machine that does not match returns E_FAIL with
// nothing shown.
HRESULT CFrameBufferMgr::RunStartupRenderTest(IStartupRenderTest& test) {
  HKEY profile = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kSorrel2, &profile) != LONG(ERROR_SUCCESS)) profile = nullptr;
  const bool ignoreCpus = ProfileDword(profile, "IgnoreCPUCount", 0) != 0;
  const std::string vendor = ProfileString(profile, "Vendor", "nVIDIA");
  const std::string model = ProfileString(profile, "Model", "8800");
  const std::string display = ProfileString(profile, "Display", "Initializing nVIDIA GeForce 8800...");
  const std::string render = ProfileString(profile, "Render", "a");
  const int32_t duration = int32_t(ProfileDword(profile, "Duration", 150));
  const int32_t output = int32_t(ProfileDword(profile, "Output", 0));
  if (profile) RegCloseKey(profile);

  // Both counts must match exactly, 8 and 4, unless the profile says to ignore them.
  if (!ignoreCpus && (test.ProcessorCount() != 8 || test.LogicalProcessorsPerPackage() != 4)) return E_FAIL;
  // The profile text need only occur somewhere in the driver's string, in either case.
  if (Upper(test.GetGlString(true)).find(Upper(vendor)) == std::string::npos) return E_FAIL;
  if (Upper(test.GetGlString(false)).find(Upper(model)) == std::string::npos) return E_FAIL;
  if (output > 0) SetCurrentChannel(output, true, true);
  ChannelPtr channel = GetCurrentChannel();
  if (!channel) return E_FAIL;
  Host().ShowSplashStatus(display);
  for (char c : render) test.TypeIntoCanvas(c);
  test.KeyTestAnimation(duration);
  // A positive output plays on that channel; 0 or less plays in the preview. The clean-up after
  // the wait follows the same split.
  if (output <= 0) {
    test.PreviewPlay(*channel);
  } else {
    channel->CueOrPlay(false, -1, -1);
  }
  while (test.IsPlaying()) Sleep(16);
  if (output <= 0) {
    test.EraseDocumentScene();
  } else {
    Host().StopPlaylist();
    EraseAllChannels();
  }
  return S_OK;
}

}  // namespace kesto
