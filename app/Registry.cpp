/*
 * Serialises an object into memory and stores the bytes as one binary value under a key that Open
 * must have opened first. Open and WriteObject leave their outcome in m_lastStatus, which tells
 * the caller why either returned false.
 */
#include "app/Registry.h"

namespace kesto {

// m_opened stays false here, so Close leaves the root handle passed in alone; only a key obtained
// by Open is closed.
CRegistry::CRegistry(HKEY root) : m_key(root) {}

CRegistry::~CRegistry() { Close(); }

bool CRegistry::Open(HKEY parent, const std::string& path) {
  Close();
  m_keyPath = path;
  m_valueType = REG_NONE;
  m_valueSize = 0;
  HKEY key = nullptr;
  m_lastStatus = RegOpenKeyEx(parent, path, &key);
  if (m_lastStatus != ERROR_SUCCESS) return false;
  m_key = key;
  m_opened = true;
  return true;
}

bool CRegistry::WriteObject(const std::string& name, ArchiveObject& object) {
  if (!m_opened) {
    m_lastStatus = ERROR_INVALID_HANDLE;
    return false;
  }
  // The object is serialised completely before the registry is touched, so an ArchiveException
  // leaves the stored value as it was.
  MemoryStream stream;
  try {
    Archive ar(stream, Archive::store);
    object.Serialize(ar);
    ar.Flush();
  } catch (const ArchiveException&) {
    m_lastStatus = ERROR_CANTWRITE;
    return false;
  }
  const std::vector<uint8_t>& bytes = stream.Bytes();
  m_lastStatus = RegSetBinary(m_key, name, std::span<const BYTE>(bytes.data(), bytes.size()));
  m_valueType = REG_BINARY;
  m_valueSize = DWORD(bytes.size());
  return m_lastStatus == ERROR_SUCCESS;
}

void CRegistry::Close() {
  if (!m_opened) return;
  RegCloseKey(m_key);
  m_opened = false;
}

}  // namespace kesto
