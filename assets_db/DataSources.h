#pragma once
// Data sources and their database files: finding the file behind a source, checking that a file is a
// browser database, making it writable, registering a source with the ODBC installer, and copying a
// missing table from the blank template. SQLite files through the SQLite ODBC driver are the default;
// a source of another driver (PostgreSQL for sites sharing one database) names no file.

#include <filesystem>
#include <string>

#include "assets_db/odbc/Odbc.h"

namespace kesto {

inline constexpr const char* kSqliteDriverName = "SQLite3";
inline constexpr const char* kPostgresDriverName = "PostgreSQL Unicode";
inline constexpr const char* kDefaultDataSource = "Browser";
inline constexpr const char* kDefaultDatabaseFile = "Browser.db";
inline constexpr const char* kFileNotFoundText = "File was not found";

// Points unixODBC's user data sources at "odbc.ini" in the folder (the program's settings folder), so
// registering a source changes nothing outside it. Call before the first ODBC call.
void UseOdbcIniIn(const std::filesystem::path& folder);

// The file of the data source, user sources first, then system ones; true when it names an existing file.
bool GetDSNDatabasePath(const std::string& dsn, std::string& path);
// True when the file and its folder (where SQLite keeps its journal) may be written, asking first.
bool EnsureDatabaseWritable(const std::string& path);
// True for a database file whose GeneralInfo names version "1.0".
bool IsBrowserDatabase(const std::string& path);
bool TableExists(odbc::Connection& db, const std::string& table);
// Creates `targetTable` in the open database as the blank template's `sourceTable`.
bool CopyTableFromBlank(odbc::Connection& db, const std::string& targetFile, const std::string& sourceTable,
                        const std::string& targetTable);
bool EnsureTable(odbc::Connection& db, const std::string& targetFile, const std::string& sourceTable,
                 const std::string& targetTable);
// A regular file that starts with the SQLite header.
bool IsDatabaseFile(const std::string& path);
// Registers a user data source of the SQLite driver on the file. False without a text when a source of
// that name already serves another existing database (it is kept).
bool RegisterDataSource(const std::string& dsn, const std::string& file, std::string* error);

// A new database file holding the blank template; false with the driver's text.
bool CreateBlankDatabase(const std::string& file, std::string* error);
// Runs the blank template on an open, empty database.
void WriteBlankTemplate(odbc::Connection& db);

// Connection texts: a file of the SQLite driver (with our SQL functions; throws odbc::OdbcError for a
// path holding ';'), or a data source.
std::string ConnectTextForFile(const std::string& path);
std::string ConnectTextForDataSource(const std::string& dsn);
// Our SQLite extension of Val and DateValue, in the program's library folder.
std::filesystem::path SqliteFunctionsPath();

// The program's start-up registration of "Browser": its file in the settings folder, made from the
// blank template when missing. False with the error text and the file when it fails.
bool RegisterDefaultDataSource(const std::filesystem::path& settingsFolder, std::string* error, std::string* file);

}  // namespace kesto
