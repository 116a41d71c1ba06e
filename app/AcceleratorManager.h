#pragma once
// The editable table of keyboard shortcuts: for each command, the keys that invoke it. The program keeps
// one manager; the shortcut-keys command edits a copy and copies it back on OK. The manager turns itself
// into the main frame's accelerator table, goes back to its default table, and keeps the operator's own
// shortcuts in the registry value "Keyboard".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Registry.h"

namespace kesto {

// Accelerator flags as the system's accelerator records keep them.
constexpr uint8_t FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 16;

// The name of a virtual key in shortcut texts ("F5", "RETURN", "NUMPAD0"); empty for a key outside the table.
std::string AcceleratorKeyName(uint16_t key);

// One shortcut.
class CAccelsOb {
public:
  CAccelsOb(uint8_t flags, uint16_t key, bool locked);
  CAccelsOb(const CAccelsOb& other) = default;
  virtual ~CAccelsOb() = default;

  // "Ctrl+Alt+Shift+" as far as set, then the key's name; empty for key 0. A key missing from the
  // key-name table says so in a message box.
  void GetString(std::string& text) const;
  std::string GetString() const {
    std::string text;
    GetString(text);
    return text;
  }
  bool IsEqual(uint16_t key, bool ctrl, bool alt, bool shift) const;
  // The registry word: key + flags * 65536 + (1 when locked, else 2) * 16777216.
  uint32_t GetData() const;

  uint8_t m_cVirt = 0;
  uint16_t m_wKey = 0;
  bool m_bLocked = false;
};

// One command with its shortcuts (owned, in order).
class CCmdAccelOb {
public:
  CCmdAccelOb() = default;
  CCmdAccelOb(uint16_t id, std::string name) : m_wIDCommand(id), m_szCommand(std::move(name)) {}
  virtual ~CCmdAccelOb() = default;
  CCmdAccelOb(const CCmdAccelOb& other) { *this = other; }
  CCmdAccelOb& operator=(const CCmdAccelOb& other);

  void Add(uint8_t flags, uint16_t key, bool locked) { m_Accels.push_back(std::make_unique<CAccelsOb>(flags, key, locked)); }
  // Removes and deletes every shortcut that is not locked.
  void RemoveUserAccels();

  uint16_t m_wIDCommand = 0;
  std::string m_szCommand = "Empty command";
  std::vector<std::unique_ptr<CAccelsOb>> m_Accels;
};

// One record of the system accelerator table the frame installs.
struct ACCEL {
  uint8_t fVirt = 0;
  uint16_t key = 0;
  uint16_t cmd = 0;
};

// The frame whose accelerator table the manager replaces.
class IAcceleratorFrame {
public:
  virtual ~IAcceleratorFrame() = default;
  // Installs the table in place of the frame's old one; false when it could not be made (the old one stays).
  virtual bool SetAcceleratorTable(const std::vector<ACCEL>& table) = 0;
};

class CAcceleratorManager : public ArchiveObject {
public:
  using Table = std::map<uint16_t, std::unique_ptr<CCmdAccelOb>>;

  CAcceleratorManager() = default;
  ~CAcceleratorManager() override;
  CAcceleratorManager(const CAcceleratorManager&) = delete;
  // Deep copy of the tables, the command names and the has-default flag; the frame, registry root and
  // key and the write-on-exit flag stay this manager's own.
  CAcceleratorManager& operator=(const CAcceleratorManager& other);

  void Reset();
  // The command names the editor lists, and the commands of the current table. A command added with a
  // locked shortcut also gets it in the default table.
  void AddCommandName(const std::string& name, uint16_t id);
  CCmdAccelOb& Command(uint16_t id, const std::string& name = {});
  void AddDefault(uint16_t id, uint8_t flags, uint16_t key);
  // The current table becomes the default one (every shortcut locked there) and has-default is set.
  void MakeDefaultFromCurrent();

  const std::map<std::string, uint16_t>& CommandNames() const { return m_mapAccelString; }
  const Table& Current() const { return m_mapAccelTable; }
  const Table& DefaultTable() const { return m_mapAccelTableSaved; }
  CCmdAccelOb* Find(uint16_t id) const;
  bool HasDefault() const { return m_bDefaultTable; }
  bool IsEmpty() const { return m_mapAccelString.empty(); }

  void SetFrame(IAcceleratorFrame* frame) { m_pWndConnected = frame; }
  void SetRegistryKey(HKEY root, std::string key) {
    m_hRegKey = root;
    m_szRegKey = std::move(key);
  }
  const std::string& GetRegistryKey() const { return m_szRegKey; }
  void SetWriteOnExit(bool on) { m_bAutoSave = on; }

  // The shortcuts of every command as the frame's accelerator table; false (the frame's table kept)
  // without a frame or when the frame refuses it.
  bool UpdateWndTable();
  // Back to the default table (or, without one, every unlocked shortcut removed). True.
  bool Default();
  // The "Keyboard" value under the root and key (an existing key, never created); true when written.
  bool Write();
  // The operator's shortcuts from the "Keyboard" value, over the default table. False, the table
  // unchanged, when there is no value or it is damaged (a damaged one is logged).
  bool Read();

  // The archived form of the "Keyboard" value (the array of words).
  const ArchiveClass& GetRuntimeClass() const override;
  void Serialize(Archive& ar) override;
  std::vector<uint32_t> ArchiveWords() const;
  // Takes the records of the words over the current table; false (nothing changed) when they are damaged.
  bool TakeArchiveWords(const std::vector<uint32_t>& words);

private:
  static void CopyTable(const Table& from, Table& to);

  IAcceleratorFrame* m_pWndConnected = nullptr;
  std::map<std::string, uint16_t> m_mapAccelString;
  Table m_mapAccelTable;
  Table m_mapAccelTableSaved;
  bool m_bDefaultTable = false;
  HKEY m_hRegKey = HKEY_CURRENT_USER;
  std::string m_szRegKey;
  bool m_bAutoSave = false;
};

constexpr const char* kKeyboardValue = "Keyboard";

}  // namespace kesto
