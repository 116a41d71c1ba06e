#pragma once
// The ODBC installer as the asset databases use it: data sources written into and read from the odbc.ini
// files of unixODBC (the user file is $ODBCINI, which the program points into its settings folder before
// its first ODBC call, so nothing system-wide changes), with the installer's error texts.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::odbc {

enum class DsnScope { User, System };

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Letters, digits, blank and "_-." only, 1 to 32 characters: such a name cannot change what an odbc.ini
// section or a connection text means.
bool IsValidDataSourceName(const std::string& name);

// Adds or replaces a user data source of `driver` with its attributes; false with the installer's text.
bool WriteDataSource(const std::string& dsn, const std::string& driver, const Attributes& attributes,
                     std::string* error);
// Removes a user data source; false when there was none or it could not be removed.
bool RemoveDataSource(const std::string& dsn);
bool DataSourceExists(const std::string& dsn, DsnScope scope);
// One attribute of a data source; none when the source or the attribute is absent.
std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key, DsnScope scope);

// The data sources of a scope with their drivers, in the order of its odbc.ini.
std::vector<std::pair<std::string, std::string>> ListDataSources(DsnScope scope);

// The installer's first pending error message (up to 511 characters), or empty.
std::string InstallerErrorText();

}  // namespace kesto::odbc
