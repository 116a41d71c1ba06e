#pragma once
// CRegistry opens one existing key and stores a serialisable object in a binary value of it; the
// keyboard shortcuts are kept this way.

#include <string>

#include "platform/Archive.h"
#include "platform/Registry.h"

namespace kesto {

class CRegistry {
public:
  explicit CRegistry(HKEY root);
  virtual ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Opens the existing key path under parent (never creates it).
  bool Open(HKEY parent, const std::string& path);
  // The object's Serialize output, stored as the binary value name of the open key.
  bool WriteObject(const std::string& name, ArchiveObject& object);
  void Close();

  HKEY GetKey() const { return m_key; }
  const std::string& GetKeyPath() const { return m_keyPath; }
  LONG GetLastStatus() const { return m_lastStatus; }
  DWORD GetValueType() const { return m_valueType; }
  DWORD GetValueSize() const { return m_valueSize; }

private:
  HKEY m_key;
  bool m_opened = false;
  std::string m_keyPath;
  LONG m_lastStatus = ERROR_SUCCESS;
  DWORD m_valueType = REG_NONE;
  DWORD m_valueSize = 0;
};

}  // namespace kesto
