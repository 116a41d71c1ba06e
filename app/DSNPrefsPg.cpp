// The "Browser" page's data sources: the user and system sources of unixODBC, registered and removed
// through the ODBC installer with the SQLite driver.

#include <algorithm>

#include "app/PreferencePages.h"
#include "app/Preferences.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Trims the ends and keeps inner blanks: "  My Fonts " gives "My Fonts". Text of blanks alone
// gives an empty name.
std::string TrimmedName(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Without preferences the fields keep their defaults, but the sources are still listed.
DSNPrefsPg::DSNPrefsPg(CPreferences* p) : m_preferences(p) {
  if (p != nullptr) {
    fontDsn = p->GetString("FONTDSN");
    messDsn = p->GetString("MESSDSN");
    autoBrowserSave = p->GetInt("AUTOBROWSERSAVE") != 0;
    fontBrowserSync = p->GetInt("FONTBROWSERSYNC") != 0;
  }
  Refresh();
}

void DSNPrefsPg::Refresh() {
  m_sources.clear();
  // User sources are read first, so a name present in both scopes appears once, with the driver of
  // the user entry.
  for (odbc::DsnScope scope : {odbc::DsnScope::User, odbc::DsnScope::System}) {
    for (auto& [name, driver] : odbc::ListDataSources(scope)) {
      // Named in the capture: clang before 16 cannot capture a structured binding.
      const bool known = std::any_of(m_sources.begin(), m_sources.end(), [&n = name](const Source& s) { return s.name == n; });
      if (!known) m_sources.push_back({name, driver});
    }
  }
  // The selection is an index, not a name. It is only checked against the new length here, so
  // callers that change the list set it themselves.
  if (selected >= int(m_sources.size())) selected = -1;
}

void DSNPrefsPg::SetFontSource() {
  if (selected < 0 || selected >= int(m_sources.size())) return;
  fontDsn = TrimmedName(m_sources[size_t(selected)].name);
  Exchange();
}

void DSNPrefsPg::SetMessageSource() {
  if (selected < 0 || selected >= int(m_sources.size())) return;
  messDsn = TrimmedName(m_sources[size_t(selected)].name);
  Exchange();
}

bool DSNPrefsPg::AddDataSource(const std::string& name, const std::string& path, std::string* message) {
  const std::string dsn = TrimmedName(name);
  std::string error;
  bool ok = odbc::IsValidDataSourceName(dsn);
  if (!ok) {
    error = "Invalid data source name";
  } else {
    // Registration can fail without giving a text; the fallback below then supplies the reason.
    ok = RegisterDataSource(dsn, path, &error);
    if (!ok && error.empty()) error = "The data source serves another database.";
  }
  if (!ok) {
    const std::string text = "Cannot configure data source!\n" + error;
    if (message != nullptr) *message = text;
    AskUser(text, "Browser", MB_OK | MB_ICONERROR);
    return false;
  }
  Refresh();
  // The list has been rebuilt, so the new source is found again by its trimmed name and selected.
  for (size_t i = 0; i < m_sources.size(); ++i) {
    if (m_sources[i].name == dsn) selected = int(i);
  }
  return true;
}

bool DSNPrefsPg::DeleteSelected() {
  if (selected < 0 || selected >= int(m_sources.size())) return false;
  const bool removed = odbc::RemoveDataSource(m_sources[size_t(selected)].name);
  // Cleared even when the removal fails, since after a removal the old index would point at the
  // following source.
  selected = -1;
  Refresh();
  return removed;
}

// Copies all four fields to the preferences, so choosing one source also stores the current state
// of the two switches. Without preferences it does nothing.
void DSNPrefsPg::Exchange() {
  if (m_preferences == nullptr) return;
  m_preferences->SetString("FONTDSN", fontDsn);
  m_preferences->SetString("MESSDSN", messDsn);
  m_preferences->SetInt("AUTOBROWSERSAVE", autoBrowserSave ? 1 : 0);
  m_preferences->SetInt("FONTBROWSERSYNC", fontBrowserSync ? 1 : 0);
}

}  // namespace kesto
