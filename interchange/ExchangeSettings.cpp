/*
 * Reads, writes and deletes single integer and string values in the current user's registry. Each
 * call opens the section's key, does one operation and closes the key again, so no handle or
 * cached value outlives a call. The readers fall back to the caller's default when the key or
 * value cannot be read; the writers create the section key if needed.
 */
#include "interchange/ExchangeSettings.h"

#include "platform/Registry.h"

namespace kesto {

std::string ExchangeSectionPath(const std::string& section) { return "Software\\Velmar\\Kesto\\" + section; }

int GetExchangeInt(const std::string& section, const std::string& name, int defaultValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(section), &key) != ERROR_SUCCESS) return defaultValue;
  DWORD value = 0;
  const bool found = RegGetDword(key, name, &value) == ERROR_SUCCESS;
  RegCloseKey(key);
  // Undoes the writer's cast to an unsigned DWORD: -1 is stored as 4294967295 and comes back as
  // -1.
  return found ? int(value) : defaultValue;
}

std::string GetExchangeString(const std::string& section, const std::string& name, const std::string& defaultValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(section), &key) != ERROR_SUCCESS) return defaultValue;
  std::string value;
  const bool found = RegGetString(key, name, &value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found ? value : defaultValue;
}

void WriteExchangeInt(const std::string& section, const std::string& name, int value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(section), &key) != ERROR_SUCCESS) return;
  RegSetDword(key, name, DWORD(value));
  RegCloseKey(key);
}

void WriteExchangeString(const std::string& section, const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(section), &key) != ERROR_SUCCESS) return;
  RegSetString(key, name, value);
  RegCloseKey(key);
}

void DeleteExchangeValue(const std::string& section, const std::string& name) {
  HKEY key = nullptr;
  // Opens without creating, so a delete in an absent section leaves no empty key behind.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ExchangeSectionPath(section), &key) != ERROR_SUCCESS) return;
  RegDeleteValue(key, name);
  RegCloseKey(key);
}

}  // namespace kesto
