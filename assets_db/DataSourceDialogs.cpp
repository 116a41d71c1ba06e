/*
 * Lists, adds, deletes, creates and imports data sources that point to browser database files, and
 * edits the text of the user sources file. The select dialog owns the list, which must be filled
 * before anything can be selected. Its create and import steps run a child dialog whose OnOK
 * checks the fields, then pass the resulting name and file to the list for registration. A new
 * database is written before it is registered, because registration accepts only an existing
 * database file. The sources editor works apart from the list and returns its failure reason as
 * text.
 */
#include "platform/SafeSave.h"
#include "assets_db/DataSourceDialogs.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "platform/Prompt.h"

namespace kesto {

namespace fs = std::filesystem;

namespace {

// Strips blanks and tabs only. Text made of nothing else comes back empty, which the dialogs then
// treat as a blank field.
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string BaseNameOf(const std::string& path) { return fs::path(path).stem().string(); }

void Warn(const std::string& text, const std::string& caption = "Kesto") { AskUser(text, caption, MB_OK | MB_ICONWARNING); }

}  // namespace

// ---- the list ----

int CDataSourceListCtrl::Insert(Row row) {
  // Needs rows already sorted by this same comparison. An equal name goes after the existing ones:
  // inserting "Beta" into "Alpha", "beta", "Gamma" gives index 2.
  const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row, [](const Row& a, const Row& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  // Taken before the insertion, which may move the vector's storage and invalidate the iterator.
  const auto index = at - m_rows.begin();
  m_rows.insert(at, std::move(row));
  return int(index);
}

void CDataSourceListCtrl::Fill() {
  m_rows.clear();
  m_selected = -1;
  for (const auto& source : odbc::ListDataSources(odbc::DsnScope::User)) {
    // The cheap checks come first, since IsBrowserDatabase opens a connection to each candidate. A
    // source whose file is gone is already dropped by GetDSNDatabasePath.
    std::string file;
    // The list holds only sources whose files the browser can open.
    if (!GetDSNDatabasePath(source.first, file) || file.size() >= 256 || !IsBrowserDatabase(file)) continue;
    Insert({source.first, file});
  }
  if (!m_rows.empty()) m_selected = 0;
}

int CDataSourceListCtrl::AddDataSource(std::string& name, const std::string& file) {
  name = Trimmed(name);
  std::string error;
  if (!RegisterDataSource(name, file, &error)) {
    Warn("Cannot configure data source!\n" + error);
    return -1;
  }
  // Insert does not look for a row of the same name; the create and import dialogs turn duplicates
  // away before they accept.
  m_selected = Insert({name, file});
  return m_selected;
}

// Without a selection the result is empty, and the select dialog then keeps its present font or
// message source.
std::string CDataSourceListCtrl::GetSelectedName() const { return m_selected >= 0 ? m_rows[size_t(m_selected)].name : std::string(); }

std::string CDataSourceListCtrl::GetSelectedFile() const { return m_selected >= 0 ? m_rows[size_t(m_selected)].file : std::string(); }

int CDataSourceListCtrl::DeleteSelectedDataSource() {
  if (m_selected < 0) return -1;
  // Index, name and file are copied now because the row may be erased before the question about
  // the file is asked.
  const int index = m_selected;
  const std::string name = Trimmed(m_rows[size_t(index)].name);
  const std::string file = m_rows[size_t(index)].file;
  if (strcasecmp(name.c_str(), kDefaultDataSource) == 0) {
    Warn("Cannot delete Browser data source");
    return -1;
  }
  if (inUse && inUse(name)) {
    Warn("An open browser is using this data source");
    return -1;
  }
  // Declining still returns the index, so a result other than -1 does not prove that the source
  // was removed.
  if (AskUser("Delete Data Source \"" + name + "\" ?", "Confirm Delete", MB_YESNOCANCEL | MB_ICONWARNING) != IDYES)
    return index;
  if (odbc::RemoveDataSource(name)) {
    m_rows.erase(m_rows.begin() + index);
    // The selection stays at the same position, or moves up when the last row went: deleting index
    // 2 of three rows selects min(2, 1) = 1.
    m_selected = m_rows.empty() ? -1 : std::min(index, int(m_rows.size()) - 1);
  }
  // The file is offered even when the installer kept the source.
  std::error_code ec;
  // The removal is the last condition, so it runs only for an existing file and after a yes.
  if (!file.empty() && fs::exists(file, ec) &&
      AskUser("Delete \"" + file + "\" from disk?", "Confirm File Deletion", MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES &&
      !fs::remove(file, ec))
    AskUser(file + ": " + ec.message(), "Cannot Delete Database!", MB_OK | MB_ICONWARNING);
  return index;
}

// ---- shared checks ----

bool IsDuplicateDataSource(const std::string& name) {
  // Only the user scope is searched; a system source of the same name does not count as a
  // duplicate.
  for (const auto& source : odbc::ListDataSources(odbc::DsnScope::User)) {
    if (strcasecmp(source.first.c_str(), name.c_str()) != 0) continue;
    Warn("Data Source \"" + name + "\" already exists", "Duplicate Data Source");
    return true;
  }
  return false;
}

bool CheckDataSourceName(const std::string& name) {
  if (odbc::IsValidDataSourceName(name)) return true;
  Warn("A data source name holds letters, digits, blanks and \"_-.\" only, at most 32 of them.");
  return false;
}

// The answer and `usable` are separate results: IDYES alone does not mean that the folder can be
// used, so callers must test both.
int CheckFolder(const std::string& reference, const std::string& path, bool& usable) {
  usable = false;
  if (path == reference) {
    usable = true;
    return IDYES;
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    usable = true;
    return IDYES;
  }
  if (fs::exists(path, ec)) {
    // A file stands where the folder should be. OK goes back with `usable` still false; only
    // Cancel is passed on as such.
    if (AskUser("A file named \"" + path + "\" exists", "Cannot create directory!", MB_OKCANCEL) == IDCANCEL) return IDCANCEL;
    return IDYES;
  }
  const int answer = AskUser(path, "Create this directory?", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return IDCANCEL;
  if (answer != IDYES) return IDYES;
  // Creates missing parent folders too, so a path several levels deep needs one question.
  fs::create_directories(path, ec);
  usable = !ec && fs::is_directory(path);
  if (!usable) Warn(ec ? ec.message() : std::string("Unknown Error"), "Cannot create directory");
  return IDYES;
}

// ---- create ----

CDSNCreateDialog::CDSNCreateDialog() {
  std::error_code ec;
  // The error_code form does not throw when the current directory cannot be read; the box then
  // starts empty.
  path = fs::current_path(ec).string();
}

void CDSNCreateDialog::OnBrowse(const std::string& folder) {
  if (folder.empty()) {
    Warn("Cannot create directory");
    return;
  }
  path = folder;
}

bool CDSNCreateDialog::OnOK() {
  name = Trimmed(name);
  path = Trimmed(path);
  if (name.empty() || path.empty()) {
    Warn("Neither field can be blank");
    return false;
  }
  // Both checks show their own warning, so nothing more is reported here.
  if (!CheckDataSourceName(name) || IsDuplicateDataSource(name)) return false;
  bool usable = false;
  if (CheckFolder(name, path, usable) != IDYES || !usable) return false;
  std::string file = path;
  // The path was found non-empty above, so back() is valid. "/data" and "/data/" with the name
  // "News" both give "/data/News.db".
  if (file.back() != '/') file += '/';
  file += name + kBrowserDatabaseExtension;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    Warn("Database exists, try importing");
    return false;
  }
  std::string error;
  if (!CreateBlankDatabase(file, &error)) {
    AskUser("Browser: " + file + "\n  Error: " + error, "Browser Error", MB_OK | MB_ICONWARNING);
    return false;
  }
  // Switched from folder to file only after success; a failed attempt leaves the folder in the box
  // for another try.
  path = file;
  return true;
}

// ---- import ----

bool AcceptBrowserDatabaseFile(const std::string& path) {
  if (strcasecmp(fs::path(path).extension().string().c_str(), kBrowserDatabaseExtension) != 0) {
    AskUser("Invalid file type", "Kesto", MB_OK);
    return false;
  }
  if (!IsBrowserDatabase(path)) {
    AskUser("Invalid Kesto Database", "Kesto", MB_OK);
    return false;
  }
  return true;
}

bool CDSNImportDialog::OnBrowse(const std::string& chosen) {
  if (chosen.empty() || !AcceptBrowserDatabaseFile(chosen)) return false;
  file = chosen;
  // A name the operator already typed is kept.
  if (!Trimmed(name).empty()) return false;
  name = BaseNameOf(chosen);
  return true;
}

bool CDSNImportDialog::OnOK() {
  name = Trimmed(name);
  file = Trimmed(file);
  // A path typed by hand has not passed through OnBrowse, so its base name is taken here:
  // "/data/News.db" gives "News".
  if (name.empty() && !file.empty()) name = BaseNameOf(file);
  if (name.empty() || file.empty()) {
    Warn("Neither field can be blank");
    return false;
  }
  if (!CheckDataSourceName(name) || IsDuplicateDataSource(name)) return false;
  // The content is tested again because the box may have changed since OnBrowse accepted a file.
  if (!IsBrowserDatabase(file)) {
    AskUser("Invalid Kesto Database", "Kesto", MB_OK);
    return false;
  }
  return true;
}

// ---- select ----

void CDSNSelectDialog::OnInitDialog() { m_list.Fill(); }

void CDSNSelectDialog::SetFontSource() {
  const std::string name = Trimmed(m_list.GetSelectedName());
  if (!name.empty()) m_font = name;
}

void CDSNSelectDialog::SetMessageSource() {
  const std::string name = Trimmed(m_list.GetSelectedName());
  if (!name.empty()) m_message = name;
}

void CDSNSelectDialog::OnCreate() {
  CDSNCreateDialog dialog;
  if (!runCreate || !runCreate(dialog)) return;
  // A copy, because AddDataSource trims the name in place and GetName returns a const reference.
  std::string name = dialog.GetName();
  m_list.AddDataSource(name, dialog.GetFile());
}

void CDSNSelectDialog::OnImport() {
  CDSNImportDialog dialog;
  if (!runImport || !runImport(dialog)) return;
  std::string name = dialog.GetName();
  m_list.AddDataSource(name, dialog.GetFile());
}

// ---- the user sources file ----

std::string CUserSourcesEditor::File() {
  // Read on each call, so the editor follows the folder that UseOdbcIniIn sets.
  const char* file = std::getenv("ODBCINI");
  return file != nullptr ? std::string(file) : std::string();
}

std::string CUserSourcesEditor::Load() const {
  std::ifstream in(File());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CUserSourcesEditor::Save(const std::string& text, std::string* error) const {
  const std::string file = File();
  if (file.empty()) {
    if (error) *error = "No file of user data sources is set";
    return false;
  }
  // The whole text is checked before anything is written, so one bad section leaves the file
  // untouched.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') continue;
    // "[News]" gives "News"; a header without its closing bracket gives an empty name, which is
    // put to the same test.
    const std::string section = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string();
    // "ODBC Data Sources" is the section that indexes the sources, not a source itself.
    if (section == "ODBC Data Sources" || odbc::IsValidDataSourceName(section)) continue;
    if (error) *error = "Invalid data source name: " + line;
    return false;
  }
  // The file may hold passwords of data sources: readable by its owner only.
  std::string reason;
  if (!WriteFileSafely(file, text, reason, fs::perms::owner_read | fs::perms::owner_write)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

}  // namespace kesto
