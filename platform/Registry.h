#pragma once
// The settings store: two hives (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) of keys with typed values,
// reached through the Win32 registry calls the program was written against, plus export and import of a
// subtree as REGEDIT4 text (user profiles, palettes, effect exports).
//
// Each hive lives in one file in the settings folder (Registry::Folder()): "HKCU.reg" and "HKLM.reg".
// The file is REGEDIT4 text, exactly what Registry::Export writes for the hive root: the header line
// "REGEDIT4", then for every key (parents before children, subkeys in case-insensitive name order) a
// "[HKEY_...\path]" line followed by its values in the order they were first set, and a blank line.
// Strings that REGEDIT4 cannot carry as text (embedded NUL or line breaks, no terminating NUL) are
// written as hex(1): so a file round-trips byte for byte. Lines starting with ';' are comments. The file
// is rewritten whole after every change (temporary file, fsync, rename), so a crash leaves either the old
// or the new file. A file that does not parse is kept beside as "<name>.bad" and the hive starts empty.
//
// One process-wide store behind one lock: every call is safe from any thread.

#include "platform/LastError.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002));

// Value types, with their Windows numbers.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// RegCreateKeyEx dispositions.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The registry calls return the system result codes of LastError.h as LONG.

// Keys: paths of backslash-separated names, compared without regard to ASCII case. A handle names a path,
// so a handle whose key was deleted answers ERROR_KEY_DELETED. The predefined hive handles need no closing.
LONG RegCreateKeyEx(HKEY parent, std::string_view subKey, HKEY* result, DWORD* disposition = nullptr);
LONG RegOpenKeyEx(HKEY parent, std::string_view subKey, HKEY* result);  // the key must exist
LONG RegCloseKey(HKEY key);
LONG RegDeleteKey(HKEY parent, std::string_view subKey);   // ERROR_ACCESS_DENIED while it has subkeys
LONG RegDeleteTree(HKEY parent, std::string_view subKey);  // the key and all below; empty: all below parent
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);  // ERROR_NO_MORE_ITEMS past the end
LONG RegQueryInfoKey(HKEY key, DWORD* subKeyCount, DWORD* valueCount);

// Values, as Win32 has them: the empty name is the key's default value. A query with data null answers
// the size; with a buffer too small it answers ERROR_MORE_DATA and the size needed.
LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValue(HKEY key, std::string_view name);
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type = nullptr, std::vector<BYTE>* data = nullptr);

// Typed forms: a missing value is ERROR_FILE_NOT_FOUND, one of another type ERROR_UNSUPPORTED_TYPE
// (the output is left untouched in both cases). Strings are stored with their terminating NUL.
LONG RegSetDword(HKEY key, std::string_view name, DWORD value);
LONG RegGetDword(HKEY key, std::string_view name, DWORD* value);
LONG RegSetString(HKEY key, std::string_view name, std::string_view value);
LONG RegGetString(HKEY key, std::string_view name, std::string* value);  // REG_SZ or REG_EXPAND_SZ
LONG RegSetBinary(HKEY key, std::string_view name, std::span<const BYTE> value);
LONG RegGetBinary(HKEY key, std::string_view name, std::vector<BYTE>* value);
// A string value of a key below parent: empty when the key or the value is missing.
std::string RegReadString(HKEY parent, std::string_view subKey, std::string_view name);

// Which keys an import may touch. Key paths are full ("HKEY_CURRENT_USER\Software\Velmar\Kesto").
// A prefix allows the key itself and everything below it (whole names, any case). With neither a
// predicate nor prefixes every key is allowed; with both, a key must pass both.
struct RegImportFilter {
  std::function<bool(std::string_view keyPath)> allow;
  std::vector<std::string> allowedPrefixes;

  bool Allows(std::string_view keyPath) const;
};

struct RegImportResult {
  LONG status = LONG(ERROR_SUCCESS);  // ERROR_INVALID_DATA for text that does not parse, else the write result
  std::string error;                 // "line 7: ..." for bad text
  int errorLine = 0;                 // 1-based; 0 when the text parsed
  std::vector<std::string> skipped;  // keys outside the filter, as written in the text, once each

  bool Ok() const { return status == LONG(ERROR_SUCCESS); }
};

class Registry {
public:
  // The settings folder: the one set here, else $KESTO_CONFIG_DIR, else $XDG_CONFIG_HOME/Velmar/Kesto,
  // else ~/.config/Velmar/Kesto. Looked up at every call; when it changes, the hives are read afresh
  // from the new folder. An empty path returns to the environment's choice.
  static void SetFolder(const std::filesystem::path& folder);
  static std::filesystem::path Folder();

  // The last failure to read or write a hive file, as text (empty when none).
  static std::string LastFileError();
  // How many writes of a hive file have failed since the process started.
  static uint64_t WriteFailures();

  // REGEDIT4 text of the key and everything below it, with the hive's full name in every section.
  static LONG Export(HKEY parent, std::string_view subKey, std::string* text);
  static LONG ExportToFile(HKEY parent, std::string_view subKey, const std::filesystem::path& file);

  // Reads the whole text first; bad text changes nothing. Sections and "[-key]" deletions outside the
  // filter are skipped and listed; "name"=- deletes a value.
  static RegImportResult Import(std::string_view text, const RegImportFilter& filter = {});
  static RegImportResult ImportFile(const std::filesystem::path& file, const RegImportFilter& filter = {});
};

}  // namespace kesto
