/*
 * Keeps two tables of shortcuts by command id, the current one and a locked default copy, and
 * moves them between memory, the frame and the registry. Locked shortcuts belong to the program
 * and unlocked ones to the operator; only the unlocked ones are stored, removed by a reset or
 * replaced by a load. Set-up adds the command names and default shortcuts, then makes the default
 * table from the current one, and only then reads the operator's shortcuts, so that they do not
 * become defaults. Changes reach the frame only through UpdateWndTable. Storing packs the
 * shortcuts into 32-bit words, and loading checks all the words before it changes the table.
 */
#include "app/AcceleratorManager.h"

#include <cstdio>

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/Registry.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

struct AccelKeyName {
  uint16_t key;
  const char* name;
};

// The 120 virtual keys that shortcut texts name.
const std::vector<AccelKeyName>& AccelKeyNames() {
  // Built on the first call and kept, so the name pointers and the returned reference stay valid.
  static const std::vector<AccelKeyName> names = [] {
    std::vector<AccelKeyName> n = {
        {1, "VK_LBUTTON"}, {2, "VK_RBUTTON"}, {3, "VK_CANCEL"}, {4, "VK_MBUTTON"}, {8, "BACK"},
        {9, "TAB"},        {12, "VK_CLEAR"},  {13, "RETURN"},   {16, "SHIFT"},     {17, "CONTROL"},
        {18, "MENU"},      {19, "PAUSE"},     {20, "CAPITAL"},  {27, "ESCAPE"},    {32, "SPACE"},
        {33, "PRIOR"},     {34, "NEXT"},      {35, "END"},      {36, "HOME"},      {37, "LEFT"},
        {38, "UP"},        {39, "RIGHT"},     {40, "DOWN"},     {41, "VK_SELECT"}, {42, "PRINT"},
        {43, "EXECUTE"},   {44, "SNAPSHOT"},  {45, "INSERT"},   {46, "DELETE"},    {47, "VK_HELP"},
    };
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Digit and letter key codes equal their ASCII codes: 48 is "0" and 65 is "A".
    for (int i = 0; i < 10; ++i) n.push_back({uint16_t(48 + i), kDigits[i]});
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) n.push_back({uint16_t(65 + i), kLetters[i]});
    n.push_back({91, "VK_LWIN"});
    n.push_back({92, "VK_RWIN"});
    n.push_back({93, "VK_APPS"});
    static const char* const kPad[] = {"NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD4",
                                       "NUMPAD5", "NUMPAD6", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
    for (int i = 0; i < 10; ++i) n.push_back({uint16_t(96 + i), kPad[i]});
    for (const AccelKeyName& k : std::initializer_list<AccelKeyName>{{106, "MULTIPLY"}, {107, "ADD"}, {108, "SEPARATOR"},
                                                                     {109, "SUBTRACT"}, {110, "DECIMAL"}, {111, "DIVIDE"}})
      n.push_back(k);
    static const char* const kF[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // The function keys are consecutive, so i = 4 gives 116, "F5".
    for (int i = 0; i < 24; ++i) n.push_back({uint16_t(112 + i), kF[i]});
    for (const AccelKeyName& k : std::initializer_list<AccelKeyName>{
             {144, "NUMLOCK"}, {145, "VK_SCROLL"}, {246, "VK_ATTN"}, {247, "VK_CRSEL"}, {248, "VK_EXSEL"},
             {249, "VK_EREOF"}, {250, "VK_PLAY"}, {251, "VK_ZOOM"}, {252, "VK_NONAME"}, {253, "VK_PA1"},
             {254, "VK_OEM_CLEAR"}})
      n.push_back(k);
    return n;
  }();
  return names;
}

const ArchiveClass& AcceleratorManagerClass() {
  static const ArchiveClass cls{"CAcceleratorManager", 0, [] { return static_cast<ArchiveObject*>(new CAcceleratorManager); }};
  return cls;
}

}  // namespace

std::string AcceleratorKeyName(uint16_t key) {
  for (const AccelKeyName& k : AccelKeyNames()) {
    if (k.key == key) return k.name;
  }
  return {};
}

CAccelsOb::CAccelsOb(uint8_t flags, uint16_t key, bool locked) : m_cVirt(flags), m_wKey(key), m_bLocked(locked) {}

// The modifiers are written before the name is looked up, so a key without a name leaves just the
// "Ctrl+" style prefix in the text.
void CAccelsOb::GetString(std::string& text) const {
  text.clear();
  if (m_wKey == 0) return;
  if (m_cVirt & FCONTROL) text += "Ctrl+";
  if (m_cVirt & FALT) text += "Alt+";
  if (m_cVirt & FSHIFT) text += "Shift+";
  const std::string name = AcceleratorKeyName(m_wKey);
  if (name.empty()) {
    AskUser("Internal error : (CAccelsOb::GetString) m_wKey invalid", "Kesto", MB_OK | MB_ICONERROR);
    return;
  }
  text += name;
}

// The lock and the virtual-key flag are not compared, so an operator's combination also matches a
// locked default.
bool CAccelsOb::IsEqual(uint16_t key, bool ctrl, bool alt, bool shift) const {
  return m_wKey == key && ((m_cVirt & FCONTROL) != 0) == ctrl && ((m_cVirt & FALT) != 0) == alt &&
         ((m_cVirt & FSHIFT) != 0) == shift;
}

// An unlocked Ctrl+F5 has key 116 and flags 1 + 8 = 9, which gives 116 + 589824 + 33554432 =
// 34144372, or 0x02090074.
uint32_t CAccelsOb::GetData() const {
  return uint32_t(m_wKey) + uint32_t(m_cVirt) * 65536u + (m_bLocked ? 1u : 2u) * 16777216u;
}

CCmdAccelOb& CCmdAccelOb::operator=(const CCmdAccelOb& other) {
  // Without this check, clear() would destroy the shortcuts about to be copied.
  if (this == &other) return *this;
  m_wIDCommand = other.m_wIDCommand;
  m_szCommand = other.m_szCommand;
  m_Accels.clear();
  for (const auto& accel : other.m_Accels) m_Accels.push_back(std::make_unique<CAccelsOb>(*accel));
  return *this;
}

// The shortcuts are destroyed here, so a plain pointer to an unlocked one is invalid afterwards.
void CCmdAccelOb::RemoveUserAccels() {
  std::erase_if(m_Accels, [](const std::unique_ptr<CAccelsOb>& accel) { return !accel->m_bLocked; });
}

CAcceleratorManager::~CAcceleratorManager() {
  // Saving has to come before Reset, which empties the table that Write stores. A manager without
  // a registry key is skipped, since Write returns false for it and the message would appear.
  if (m_bAutoSave && !m_szRegKey.empty() && !Write()) {
    AskUser("CAcceleratorManager::~CAcceleratorManager\nError in CAcceleratorManager::Write...", "Kesto",
            MB_OK | MB_ICONERROR);
  }
  Reset();
}

// Entries of the target whose id is not in the source stay, so callers clear the target first.
void CAcceleratorManager::CopyTable(const Table& from, Table& to) {
  for (const auto& [id, entry] : from) to[id] = std::make_unique<CCmdAccelOb>(*entry);
}

CAcceleratorManager& CAcceleratorManager::operator=(const CAcceleratorManager& other) {
  if (this == &other) return *this;
  // This destroys every entry of this manager, so pointers from an earlier Find must not be used
  // after the assignment.
  Reset();
  CopyTable(other.m_mapAccelTable, m_mapAccelTable);
  CopyTable(other.m_mapAccelTableSaved, m_mapAccelTableSaved);
  m_mapAccelString = other.m_mapAccelString;
  m_bDefaultTable = other.m_bDefaultTable;
  return *this;
}

void CAcceleratorManager::Reset() {
  m_mapAccelTable.clear();
  m_mapAccelTableSaved.clear();
  m_mapAccelString.clear();
}

// Adding a name again replaces its id in the name list, but a command already in the table keeps
// its entry and shortcuts.
void CAcceleratorManager::AddCommandName(const std::string& name, uint16_t id) {
  m_mapAccelString[name] = id;
  Command(id, name);
}

// The name counts only when the entry is created. AddCommandName therefore has to come before
// AddDefault for the same id, or the entry stays "Empty command".
CCmdAccelOb& CAcceleratorManager::Command(uint16_t id, const std::string& name) {
  // operator[] inserts a null pointer for a new id; the next line fills it, so the table holds no
  // null entries.
  std::unique_ptr<CCmdAccelOb>& entry = m_mapAccelTable[id];
  if (!entry) entry = std::make_unique<CCmdAccelOb>(id, name.empty() ? std::string("Empty command") : name);
  return *entry;
}

// The shortcut goes into the current table and reaches the default one when MakeDefaultFromCurrent
// runs. Each call appends, with no check for duplicates.
void CAcceleratorManager::AddDefault(uint16_t id, uint8_t flags, uint16_t key) {
  Command(id).Add(flags, key, true);
}

void CAcceleratorManager::MakeDefaultFromCurrent() {
  m_mapAccelTableSaved.clear();
  CopyTable(m_mapAccelTable, m_mapAccelTableSaved);
  for (auto& [id, entry] : m_mapAccelTableSaved) {
    // Only the copies are locked; the current table keeps its own lock marks.
    for (auto& accel : entry->m_Accels) accel->m_bLocked = true;
  }
  m_bDefaultTable = true;
}

CCmdAccelOb* CAcceleratorManager::Find(uint16_t id) const {
  auto it = m_mapAccelTable.find(id);
  return it == m_mapAccelTable.end() ? nullptr : it->second.get();
}

// Each shortcut becomes one record, so a command with three keys gives three records with the same
// id.
bool CAcceleratorManager::UpdateWndTable() {
  std::vector<ACCEL> table;
  for (const auto& [id, entry] : m_mapAccelTable) {
    for (const auto& accel : entry->m_Accels) table.push_back({accel->m_cVirt, accel->m_wKey, id});
  }
  if (m_pWndConnected == nullptr) return false;
  return m_pWndConnected->SetAcceleratorTable(table);
}

bool CAcceleratorManager::Default() {
  if (!m_mapAccelTableSaved.empty()) {
    for (const auto& [id, saved] : m_mapAccelTableSaved) {
      CCmdAccelOb* entry = Find(id);
      // A default for a command the current table lacks is skipped, not created.
      if (entry == nullptr) continue;
      // The operator's shortcuts go first, so the comparison below meets only locked ones. With a
      // locked F5 and an own Ctrl+K, Ctrl+K is removed and F5 is found present and not added
      // again.
      entry->RemoveUserAccels();
      for (const auto& accel : saved->m_Accels) {
        // A locked default the entry still has is not doubled.
        bool present = false;
        for (const auto& have : entry->m_Accels) {
          present = present || (have->m_bLocked && have->m_cVirt == accel->m_cVirt && have->m_wKey == accel->m_wKey);
        }
        if (!present) entry->m_Accels.push_back(std::make_unique<CAccelsOb>(*accel));
      }
    }
  } else {
    for (auto& [id, entry] : m_mapAccelTable) entry->RemoveUserAccels();
  }
  return true;
}

// The first word holds the record count above a fixed low half of 65535; each record is a head
// word, count * 65536 + id, followed by its key words. Command 300 with only an own Ctrl+F5 gives
// 131071, 65836 and 34144372.
std::vector<uint32_t> CAcceleratorManager::ArchiveWords() const {
  std::vector<uint32_t> words{0};
  uint32_t records = 0;
  for (const auto& [id, entry] : m_mapAccelTable) {
    std::vector<uint32_t> own;
    for (const auto& accel : entry->m_Accels) {
      if (!accel->m_bLocked) own.push_back(accel->GetData());
    }
    // A record with no keys would be refused on loading, so such a command is left out.
    if (own.empty()) continue;
    ++records;
    words.push_back(uint32_t(own.size()) * 65536u + id);
    words.insert(words.end(), own.begin(), own.end());
  }
  // The count is known only after the loop, so the word reserved at the start is filled here.
  words[0] = (records & 0xFFFFu) * 65536u + 65535u;
  return words;
}

// Works in two passes: the first checks every record and collects it, the second changes the
// table. Returning false from the first pass therefore leaves the table as it was.
bool CAcceleratorManager::TakeArchiveWords(const std::vector<uint32_t>& words) {
  if (words.empty() || (words[0] & 0xFFFFu) != 65535u) return false;
  const size_t records = words[0] >> 16;
  // Every count is bounded by the words that remain: a damaged value changes nothing.
  std::vector<std::pair<uint16_t, std::vector<uint32_t>>> taken;
  size_t at = 1;
  for (size_t r = 0; r < records; ++r) {
    if (at >= words.size()) return false;
    const uint32_t head = words[at++];
    const size_t count = head >> 16;
    // at is at most words.size() here, so the subtraction cannot wrap, and the check keeps the
    // copy below inside the vector.
    if (count == 0 || count > words.size() - at) return false;
    std::vector<uint32_t> keys(words.begin() + long(at), words.begin() + long(at + count));
    for (uint32_t key : keys) {
      // The top byte has to be 2, the mark of an unlocked shortcut, so stored data cannot add
      // locked ones; key 0 is refused too.
      if ((key >> 24) != 2u || (key & 0xFFFFu) == 0) return false;
    }
    at += count;
    taken.emplace_back(uint16_t(head & 0xFFFFu), std::move(keys));
  }
  // Words left over after the last record also count as damage.
  if (at != words.size()) return false;
  for (auto& [id, keys] : taken) {
    CCmdAccelOb* entry = Find(id);
    if (entry == nullptr) continue;  // a command this program no longer has
    // Only commands with a record lose their earlier unlocked shortcuts; the others keep theirs.
    entry->RemoveUserAccels();
    for (uint32_t key : keys) entry->Add(uint8_t((key >> 16) & 0xFFu), uint16_t(key & 0xFFFFu), false);
  }
  return true;
}

const ArchiveClass& CAcceleratorManager::GetRuntimeClass() const { return AcceleratorManagerClass(); }

void CAcceleratorManager::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    const std::vector<uint32_t> words = ArchiveWords();
    ar.WriteCount(DWORD(words.size()));
    for (uint32_t word : words) ar << DWORD(word);
    return;
  }
  const DWORD count = ar.ReadCount(4);
  std::vector<uint32_t> words(count);
  for (DWORD& word : words) ar >> word;
  // Serialize has no return value, so damaged words are reported to the caller as an exception.
  if (!TakeArchiveWords(words)) throw ArchiveException(ArchiveException::badFormat, "damaged keyboard shortcuts");
}

bool CAcceleratorManager::Write() {
  if (m_szRegKey.empty()) return false;
  CRegistry registry(m_hRegKey);
  if (!registry.Open(m_hRegKey, m_szRegKey)) return false;
  return registry.WriteObject(kKeyboardValue, *this);
}

bool CAcceleratorManager::Read() {
  if (m_szRegKey.empty()) return false;
  HKEY key = nullptr;
  if (RegOpenKeyEx(m_hRegKey, m_szRegKey, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> bytes;
  const LONG status = RegGetBinary(key, kKeyboardValue, &bytes);
  // Closed before the status is checked, so the key is released on both paths.
  RegCloseKey(key);
  // A value that cannot be read returns without a log line; only data that was read and then
  // refused reaches the message below.
  if (status != ERROR_SUCCESS) return false;
  try {
    MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Archive ar(stream, Archive::load);
    const DWORD count = ar.ReadCount(4);
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words) {
      DWORD w = 0;
      ar >> w;
      word = w;
    }
    // Bytes left after the counted words make the value damaged, and Remaining is tested first so
    // that the table is not changed in that case.
    if (ar.Remaining() == 0 && TakeArchiveWords(words)) return true;
  } catch (const ArchiveException&) {
  }
  if (CKestoApp* app = GetKestoApp())
    app->GetLogger().WriteLog("The stored keyboard shortcuts are damaged: the default shortcuts stay.", "Keyboard",
                              kLogNotable);
  return false;
}

}  // namespace kesto

namespace kesto {

// The manager is made on first use and owned by the application, so each call returns the same
// object.
CAcceleratorManager& CKestoApp::Accelerators() {
  if (!m_accelerators) m_accelerators = std::make_unique<CAcceleratorManager>();
  return *m_accelerators;
}

}  // namespace kesto
