/*
 * Builds ODBC connect strings from files and source names, recognises SQLite browser databases,
 * and creates and registers them. A file is tested for the SQLite header before it is opened for
 * its version or registered. Source settings live in the file named by ODBCINI, so the settings
 * folder must be chosen before the default source is written; RegisterDefaultDataSource keeps that
 * order. The connect-text builders throw OdbcError, while the database checks and creation catch
 * it and return false.
 */
#include "assets_db/DataSources.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/Dialect.h"
#include "assets_db/Schema.h"
#include "assets_db/odbc/Installer.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"

namespace kesto {
namespace fs = std::filesystem;

namespace {

// Registration writes the file path under this key and GetDSNDatabasePath reads it back, so both
// must use the same word.
constexpr const char* kFileAttribute = "Database";

// The owner's write bit stands for the read-only attribute (root may write anyway, the bit still tells).
bool IsReadOnly(const std::string& path) {
  struct stat info {};
  // A path that cannot be examined counts as not read-only, so a missing file raises no question.
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool MakeWritable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // Adds the owner's write bit and keeps the others: mode 0444 becomes 0644.
  if (::chmod(path.c_str(), info.st_mode | S_IWUSR) != 0) return false;
  return !IsReadOnly(path);
}

}  // namespace

// Replaces an ODBCINI that is already set, for the whole process.
void UseOdbcIniIn(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
}

// The first folder that holds the library wins. An empty path means none was found, and callers
// then leave out LoadExt.
fs::path SqliteFunctionsPath() {
  for (const fs::path& folder : DynamicLibrary::LibraryFolders()) {
    fs::path candidate = folder / "libkesto_sqlite_functions.so";
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

// The SQLite driver reads its attributes up to the next ';' and knows no braces: a path that holds one
// could add attributes of its own, so it is refused.
std::string ConnectTextForFile(const std::string& path) {
  if (path.find_first_of(";\r\n") != std::string::npos || path.empty() || path.front() == '{')
    throw odbc::OdbcError("The database path cannot hold ';': " + path, "HY024");
  std::string text = std::string("DRIVER={") + kSqliteDriverName + "};Database=" + path;
  fs::path functions = SqliteFunctionsPath();
  // A library path with ';' is left out instead of refused: the connection is then made without
  // the extra functions.
  if (!functions.empty() && functions.string().find(';') == std::string::npos) text += ";LoadExt=" + functions.string();
  return text;
}

// Data-source names hold only letters, digits, blanks and "_-.", so they need no quoting.
std::string ConnectTextForDataSource(const std::string& dsn) {
  if (!odbc::IsValidDataSourceName(dsn)) throw odbc::OdbcError("Invalid data source name: " + dsn, "IM002");
  return "DSN=" + dsn;
}

bool GetDSNDatabasePath(const std::string& dsn, std::string& path) {
  // A user source hides a system source of the same name, even when the user's entry has no usable
  // file.
  for (odbc::DsnScope scope : {odbc::DsnScope::User, odbc::DsnScope::System}) {
    if (!odbc::DataSourceExists(dsn, scope)) continue;
    std::optional<std::string> file = odbc::DataSourceValue(dsn, kFileAttribute, scope);
    // A source without a usable file (another driver, an empty or over-long value) is no file source.
    if (!file || file->empty() || file->size() > 255) {
      path.clear();
      return false;
    }
    // Set before the file is tested, so the caller gets the path even when the result is false
    // because the file is gone. An unknown source leaves `path` unchanged.
    path = *file;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  }
  return false;
}

bool EnsureDatabaseWritable(const std::string& path) {
  if (IsReadOnly(path)) {
    std::string text = "Data source cannot be read-only!\nMake " + path + " writable?";
    if (AskUser(text, "Read-only DSN!", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
    if (!MakeWritable(path)) {
      AskUser("Cannot make writable!", "Kesto", MB_OK);
      return false;
    }
  }
  // SQLite writes its journal beside the file.
  std::string journal = path + "-journal";
  std::error_code ec;
  if (fs::exists(journal, ec) && IsReadOnly(journal) && !MakeWritable(journal)) {
    AskUser("Cannot make locking file writable!", "Kesto", MB_OK);
    return false;
  }
  // A new journal needs a writable folder. A bare "News.db" has an empty parent path, which stands
  // for the current directory.
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  // Journal and folder are made writable without asking; the operator hears of them only on
  // failure.
  if (IsReadOnly(folder.string()) && !MakeWritable(folder.string())) {
    AskUser("Cannot make locking file writable!", "Kesto", MB_OK);
    return false;
  }
  return true;
}

bool IsDatabaseFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream file(path, std::ios::binary);
  char header[16] = {};
  // A file shorter than 16 bytes fails here, including an empty one, which SQLite itself would
  // open as a new database.
  if (!file.read(header, sizeof header)) return false;
  // The sixteenth byte is the zero that ends the header text, hence a comparison by length.
  return std::memcmp(header, "SQLite format 3\0", 16) == 0;
}

bool IsBrowserDatabase(const std::string& path) {
  // The driver would create a missing file; a foreign file is refused before it is opened.
  if (!IsDatabaseFile(path)) return false;
  // A refused path, a failed open and a failed query all throw OdbcError and mean "not a browser
  // database".
  try {
    odbc::Connection db;
    db.Open(ConnectTextForFile(path));
    CGeneralInfoRecordset info(db);
    if (!info.OpenReporting(false, true) || !info.HasRecord()) return false;
    return strcasecmp(info.m_DatabaseVersion.c_str(), kDatabaseVersion) == 0;
  } catch (const odbc::OdbcError&) {
    return false;
  }
}

bool TableExists(odbc::Connection& db, const std::string& table) {
  try {
    // Probes by running a query, so another database error also reads as a missing table.
    odbc::Statement statement(db, "Select * From " + table);
    statement.Execute();
    return true;
  } catch (const odbc::OdbcError&) {
    return false;
  }
}

bool CopyTableFromBlank(odbc::Connection& db, const std::string& targetFile, const std::string& sourceTable,
                        const std::string& targetTable) {
  try {
    // Access syntax: IN names the database file that receives the new table.
    std::string sql = "SELECT * INTO " + targetTable + " IN '" + targetFile + "' FROM " + sourceTable;
    RunAccessSql(db, Dialect::Of(db), sql);
    return true;
  } catch (const odbc::OdbcError&) {
    return false;
  }
}

bool EnsureTable(odbc::Connection& db, const std::string& targetFile, const std::string& sourceTable,
                 const std::string& targetTable) {
  return TableExists(db, sourceTable) || CopyTableFromBlank(db, targetFile, sourceTable, targetTable);
}

bool RegisterDataSource(const std::string& dsn, const std::string& file, std::string* error) {
  if (!IsDatabaseFile(file)) {
    if (error != nullptr) *error = kFileNotFoundText;
    return false;
  }
  if (odbc::DataSourceExists(dsn, odbc::DsnScope::User)) {
    std::optional<std::string> current = odbc::DataSourceValue(dsn, kFileAttribute, odbc::DsnScope::User);
    // A name that still leads to another existing database is not redirected. It is rewritten when
    // the path is the same, ignoring case, or when its old file is no longer a database.
    if (current && strcasecmp(current->c_str(), file.c_str()) != 0 && IsDatabaseFile(*current)) return false;
  }
  odbc::Attributes attributes = {{kFileAttribute, file}};
  fs::path functions = SqliteFunctionsPath();
  // Gives connections by name the same functions that ConnectTextForFile adds to connections by
  // file.
  if (!functions.empty()) attributes.push_back({"LoadExt", functions.string()});
  return odbc::WriteDataSource(dsn, kSqliteDriverName, attributes, error);
}

void WriteBlankTemplate(odbc::Connection& db) {
  Dialect dialect = Dialect::Of(db);
  // One transaction spans the script, and the commit is reached only when every statement
  // succeeded.
  odbc::Transaction transaction(db);
  for (const std::string& statement : BlankTemplateScript(dialect)) db.Execute(statement);
  transaction.Commit();
}

bool CreateBlankDatabase(const std::string& file, std::string* error) {
  std::error_code ec;
  // Also guards the cleanup below: as the file did not exist at the start, a failure cannot delete
  // an older database.
  if (fs::exists(file, ec)) {
    if (error != nullptr) *error = "The file exists already";
    return false;
  }
  try {
    odbc::Connection db;
    db.Open(ConnectTextForFile(file));
    WriteBlankTemplate(db);
    return true;
  } catch (const odbc::OdbcError& e) {
    if (error != nullptr) *error = e.what();
    // Removes a half-built file, which would otherwise make the next attempt stop at the existence
    // test.
    fs::remove(file, ec);
    return false;
  }
}

bool RegisterDefaultDataSource(const fs::path& settingsFolder, std::string* error, std::string* file) {
  UseOdbcIniIn(settingsFolder);
  std::string path = (settingsFolder / kDefaultDatabaseFile).string();
  // Handed out before the work starts, so the caller can name the file in a failure message.
  if (file != nullptr) *file = path;
  std::error_code ec;
  // An existing database is kept with its contents; RegisterDataSource then checks its header.
  if (!fs::exists(path, ec) && !CreateBlankDatabase(path, error)) return false;
  return RegisterDataSource(kDefaultDataSource, path, error);
}

}  // namespace kesto
