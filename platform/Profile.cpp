/*
 * Keeps settings as registry values, in sections below one root key. Readers open a section, fetch
 * one value and close the key, giving a default or nothing on failure; writers create the section
 * when needed and report success as a bool.
 */
#include "platform/Profile.h"

namespace kesto {
namespace {

// Opens the section for reading; null when it does not exist.
HKEY OpenSection(HKEY hive, const std::string& section) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(hive, SectionPath(section), &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Used by the writers only, so that reading a missing setting leaves no empty section behind.
HKEY CreateSection(HKEY hive, const std::string& section) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(hive, SectionPath(section), &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

}  // namespace

std::string SectionPath(const std::string& section) {
  std::string path = kRegistryRoot;
  // An empty section name stands for the root key itself.
  if (!section.empty()) path += "\\" + section;
  return path;
}

std::optional<uint32_t> GetProfileDword(const std::string& section, const std::string& name, HKEY hive) {
  HKEY key = OpenSection(hive, section);
  if (key == nullptr) return std::nullopt;
  DWORD value = 0;
  LONG status = RegGetDword(key, name, &value);
  RegCloseKey(key);
  // Nothing is returned rather than 0, so a caller can tell a stored 0 from a missing value.
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

int GetProfileInt(const std::string& section, const std::string& name, int defaultValue, HKEY hive) {
  std::optional<uint32_t> value = GetProfileDword(section, name, hive);
  // A negative number survives the round trip: WriteProfileInt stores -1 as 4294967295, and the
  // cast turns it back into -1.
  if (value) return int(*value);
  // Settings typed in by hand may be strings holding a number.
  std::string text = GetProfileString(section, name, "", hive);
  if (text.empty()) return defaultValue;
  try {
    size_t used = 0;
    long number = std::stol(text, &used, 10);
    // The whole text must be a number: "12" gives 12, but "12px" stops after 2 of 4 characters and
    // gives the default. stol throws when there are no digits or the number is out of range.
    return used == text.size() ? int(number) : defaultValue;
  } catch (...) {
    return defaultValue;
  }
}

std::string GetProfileString(const std::string& section, const std::string& name, const std::string& defaultValue,
                             HKEY hive) {
  HKEY key = OpenSection(hive, section);
  if (key == nullptr) return defaultValue;
  std::string value;
  LONG status = RegGetString(key, name, &value);
  RegCloseKey(key);
  // A stored empty string is returned as it is; the default is for a failed read.
  return status == ERROR_SUCCESS ? value : defaultValue;
}

bool WriteProfileInt(const std::string& section, const std::string& name, int value, HKEY hive) {
  HKEY key = CreateSection(hive, section);
  if (key == nullptr) return false;
  LONG status = RegSetDword(key, name, DWORD(value));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool WriteProfileString(const std::string& section, const std::string& name, const std::string& value, HKEY hive) {
  HKEY key = CreateSection(hive, section);
  if (key == nullptr) return false;
  LONG status = RegSetString(key, name, value);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool ProfileSectionExists(const std::string& section, HKEY hive) {
  HKEY key = OpenSection(hive, section);
  if (key == nullptr) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace kesto
