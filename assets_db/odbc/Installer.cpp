/*
 * Manages ODBC data source entries through the installer library: writing and removing them for
 * the user, and reading them in the user or system scope. Functions that take a data source name
 * check it first, then hold a ScopedMode while they call the installer, so calls from several
 * threads wait for one another. Failures come back as false, nullopt or an empty list; only
 * WriteDataSource also passes on a text.
 */
#include "assets_db/odbc/Installer.h"

#include <odbcinst.h>

#include <cctype>
#include <mutex>

namespace kesto::odbc {
namespace {

// The installer's configuration mode is process-wide: one caller at a time, and back to both afterwards.
std::mutex g_modeLock;

// The lock is taken before the mode is set and, being a member, released after the destructor has
// set it back. The mutex is not recursive: code holding one of these must not call another
// function here that makes one, or it would block itself.
class ScopedMode {
public:
  explicit ScopedMode(DsnScope scope) : m_guard(g_modeLock) {
    SQLSetConfigMode(scope == DsnScope::User ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
  }
  ~ScopedMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }

private:
  std::lock_guard<std::mutex> m_guard;
};

constexpr const char* kIniFile = "odbc.ini";

}  // namespace

// The character set leaves out brackets, slashes and line breaks, which have a meaning in ini
// files or paths. "My DSN-1" passes, "a/b" does not. The unsigned char matters because isalnum is
// undefined for negative values.
bool IsValidDataSourceName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == ' ' || c == '_' || c == '-' || c == '.') continue;
    return false;
  }
  return true;
}

std::string InstallerErrorText() {
  DWORD code = 0;
  char message[512] = {};
  WORD length = 0;
  // With no queued error the text is empty, and WriteDataSource then uses its fallback.
  if (SQLInstallerError(1, &code, message, sizeof message, &length) != SQL_SUCCESS) return {};
  return message;
}

bool WriteDataSource(const std::string& dsn, const std::string& driver, const Attributes& attributes,
                     std::string* error) {
  auto fail = [&](const std::string& fallback) {
    std::string text = InstallerErrorText();
    if (error != nullptr) *error = text.empty() ? fallback : text;
    return false;
  };
  if (!IsValidDataSourceName(dsn)) {
    if (error != nullptr) *error = "Invalid data source name";
    return false;
  }
  ScopedMode mode(DsnScope::User);
  // Creates the entry first, as the attributes are written into its section.
  if (!SQLWriteDSNToIni(dsn.c_str(), driver.c_str())) return fail("Cannot write the data source");
  for (const auto& [key, value] : attributes) {
    // A line break would end the value and start a new line in the ini file.
    if (value.find_first_of("\r\n") != std::string::npos) return fail("Invalid value of " + key);
    if (!SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), kIniFile))
      return fail("Cannot write the data source");
  }
  return true;
}

bool RemoveDataSource(const std::string& dsn) {
  if (!IsValidDataSourceName(dsn)) return false;
  ScopedMode mode(DsnScope::User);
  return SQLRemoveDSNFromIni(dsn.c_str());
}

bool DataSourceExists(const std::string& dsn, DsnScope scope) {
  if (!IsValidDataSourceName(dsn)) return false;
  ScopedMode mode(scope);
  char keys[2048] = {};
  // A null key asks for the section's key names. Only the length counts, so a list cut at the
  // buffer still proves that the source exists.
  int length = SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys, sizeof keys, kIniFile);
  return length > 0;
}

std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key, DsnScope scope) {
  if (!IsValidDataSourceName(dsn)) return std::nullopt;
  ScopedMode mode(scope);
  // A default no real value has, so that an empty value and an absent one differ.
  const char* absent = "\x01";
  char value[1024] = {};
  SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), absent, value, sizeof value, kIniFile);
  // A missing key returns the default and becomes nullopt; a value that is present but empty comes
  // back as an empty string.
  if (std::string(value) == absent) return std::nullopt;
  return std::string(value);
}

std::vector<std::pair<std::string, std::string>> ListDataSources(DsnScope scope) {
  std::vector<std::pair<std::string, std::string>> sources;
  ScopedMode mode(scope);
  std::vector<char> sections(32768, '\0');
  const int length = SQLGetPrivateProfileString(nullptr, nullptr, "", sections.data(), int(sections.size()), kIniFile);
  if (length <= 0) return sources;
  // The names lie end to end, each closed by a zero byte, with an empty one last. For "A", "BC"
  // the position goes 0, 2, 5 and stops there.
  for (size_t at = 0; at < size_t(length) && sections[at] != '\0';) {
    std::string name(sections.data() + at);
    at += name.size() + 1;
    // The installer's own sections are no data sources.
    if (name == "ODBC" || name == "ODBC Data Sources" || !IsValidDataSourceName(name)) continue;
    char driver[512] = {};
    // Reads the driver directly because DataSourceValue would wait for the lock already held here.
    // A source without a Driver entry is listed with an empty one.
    SQLGetPrivateProfileString(name.c_str(), "Driver", "", driver, sizeof driver, kIniFile);
    sources.emplace_back(name, driver);
  }
  return sources;
}

}  // namespace kesto::odbc
