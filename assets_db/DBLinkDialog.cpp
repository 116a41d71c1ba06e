/*
 * Fills three dependent lists, data sources, tables and fields, from the ODBC catalog and copies
 * the choice to and from the bound link. A new source reloads the tables and a new table reloads
 * the fields, so ShowLink has to restore them in that order before it shows the record and
 * settings. Each listing opens a connection of its own and turns driver errors into messages.
 * StoreLink is the way back to the bound members, and in template mode the services step through
 * links and rebind the members.
 */
#include "assets_db/DBLinkDialog.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

#include "assets_db/DataSources.h"
#include "assets_db/odbc/Catalog.h"
#include "assets_db/odbc/Odbc.h"

namespace kesto {
namespace {

bool SameText(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

bool LessText(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }

bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

int IndexOf(const CDBLinkDialog::Box& box, const std::string& name) {
  for (size_t i = 0; i < box.items.size(); ++i)
    if (SameText(box.items[i], name)) return int(i);
  return -1;
}

// The index a bound name asks for: its item, else the current selection, else the first item.
int WantedIndex(const CDBLinkDialog::Box& box, const std::string& name) {
  int index = name.empty() ? box.selection : IndexOf(box, name);
  if (index < 0 && !box.items.empty()) index = 0;
  return index;
}

}  // namespace

void CDBLinkDialog::Box::Add(const std::string& item) {
  // Relies on the items being sorted already; a name equal to an existing one goes in behind it,
  // and duplicates are kept.
  items.insert(std::upper_bound(items.begin(), items.end(), item, LessText), item);
}

CDBLinkDialog::CDBLinkDialog(Services services) : m_services(std::move(services)) {}

void CDBLinkDialog::Message(const std::string& text) {
  if (m_services.showMessage) m_services.showMessage(text);
}

void CDBLinkDialog::OnInitDialog() {
  FillDataSources();
  if (m_templateMode && m_services.templateNumber) templateNumber = m_services.templateNumber();
}

void CDBLinkDialog::FillDataSources() {
  // Clearing also resets the selection to -1, so choosing a bound source in ShowLink counts as a
  // change and lists its tables again.
  sources.Clear();
  m_connect.clear();
  std::vector<std::string> names = m_services.dataSources ? m_services.dataSources() : odbc::DataSourceNames();
  for (const std::string& name : names) sources.Add(name);
  ShowLink();
}

void CDBLinkDialog::SelectSource(int index) {
  // Choosing the current item again does nothing, which spares a new connection and keeps the
  // table and field choice below it.
  if (index == sources.selection) return;
  sources.selection = index;
  OnDataSourceChange();
}

void CDBLinkDialog::SelectTable(int index) {
  if (index == tables.selection) return;
  tables.selection = index;
  OnTableChange();
}

void CDBLinkDialog::ShowLink() {
  if (m_pDataSource) SelectSource(WantedIndex(sources, *m_pDataSource));
  else sources.selection = sources.items.empty() ? -1 : 0;
  // A source change has already selected the first table and listed its fields; they are listed
  // again only if the bound table is a different one.
  if (m_pTable) SelectTable(WantedIndex(tables, *m_pTable));
  else tables.selection = tables.items.empty() ? -1 : 0;

  // A prefix is enough to match. As the list is sorted, the exact name comes before longer ones:
  // Name is found ahead of Name2.
  if (m_pField && !m_pField->empty()) {
    for (size_t i = 0; i < fields.items.size(); ++i)
      if (BeginsWith(fields.items[i], *m_pField)) {
        fields.selection = int(i);
        break;
      }
  }
  if (!m_pField || fields.selection < 0) fields.selection = fields.items.empty() ? -1 : 0;

  if (m_pRecord) recordText = std::to_string(*m_pRecord);
  if (m_pSettings) {
    DBLinkSettings s = DBLinkSettings::FromWord(*m_pSettings);
    numeric = s.numeric != 0;
    decimalPlaces = std::min<int>(s.decimalPlaces, 10);
    // Kept without being shown, so that StoreLink writes it back unchanged.
    m_reserved = s.reserved;
    enable = s.enabled != 0;
  } else {
    enable = numeric = false;
    decimalPlaces = 0;
  }
  // Overrides the stored setting, so a later StoreLink writes numeric as 0.
  if (m_numericNotAllowed) {
    numeric = false;
    numericEnabled = decimalsEnabled = false;
  } else {
    numericEnabled = true;
    decimalsEnabled = numeric;
  }
}

void CDBLinkDialog::OnDataSourceChange() {
  // Both lists are emptied first, so a source that can't be opened doesn't keep showing the tables
  // and fields of the previous one.
  tables.Clear();
  fields.Clear();
  const std::string* name = sources.Selected();
  if (!name) return;
  // The connect text survives only when the bound source is selected again and the text already
  // names it. Otherwise it starts over, and ListTables completes it after a successful open, for
  // example to ODBC;DSN=Fonts.
  if (!m_pDataSource || !SameText(*name, *m_pDataSource) || m_connect.empty() ||
      m_connect.find(*name) == std::string::npos) {
    m_connect = "ODBC;";
    m_useCursorLibrary = false;
  }
  if (!ListTables(*name)) return;
  if (tables.selection < 0 && !tables.items.empty()) SelectTable(0);
}

// Returns false only when opening fails. An error while reading the catalog is reported, but the
// names read so far stay in the list and the result is true.
bool CDBLinkDialog::ListTables(const std::string& source) {
  odbc::Connection db;
  try {
    db.Open(ConnectTextForDataSource(source));
    m_connect = "ODBC;DSN=" + source;
  } catch (const odbc::OdbcError& e) {
    Message(std::string("Exception opening db:\n") + e.what());
    return false;
  }
  try {
    odbc::CTables set(db);
    if (set.OpenCatalog())
      for (; !set.IsEOF(); set.MoveNext()) tables.Add(set.m_strName);
  } catch (const odbc::OdbcError& e) {
    Message(std::string("Exception obtaining database tables\n") + e.what());
  }
  return true;
}

void CDBLinkDialog::OnTableChange() {
  const std::string* table = tables.Selected();
  const std::string* source = sources.Selected();
  // Without a selected source and table the fields are left as they are.
  if (!table || !source) return;
  fields.Clear();
  ListColumns(*source, *table);
  if (fields.selection < 0 && !fields.items.empty()) fields.selection = 0;
}

// Treats errors as ListTables does; OnTableChange ignores the result and works with the fields
// that were added.
bool CDBLinkDialog::ListColumns(const std::string& source, const std::string& table) {
  odbc::Connection db;
  try {
    db.Open(ConnectTextForDataSource(source));
  } catch (const odbc::OdbcError& e) {
    Message(std::string("Exception opening db:\n") + e.what());
    return false;
  }
  try {
    odbc::CColumns set(db);
    if (set.OpenCatalog(table))
      for (; !set.IsEOF(); set.MoveNext()) fields.Add(set.m_strColumnName);
  } catch (const odbc::OdbcError& e) {
    Message(std::string("Exception obtaining database fields\n") + e.what());
  }
  return true;
}

void CDBLinkDialog::OnNumeric() { decimalsEnabled = numeric && !m_numericNotAllowed; }

int CDBLinkDialog::StoreLink() {
  // Every box is checked before anything is written, so a half-chosen link never reaches the element.
  if ((m_pDataSource && !sources.Selected()) || (m_pTable && !tables.Selected()) || (m_pField && !fields.Selected()))
    return -1;
  if (m_pDataSource) *m_pDataSource = *sources.Selected();
  if (m_pTable) *m_pTable = *tables.Selected();
  if (m_pField) *m_pField = *fields.Selected();
  if (m_pRecord) {
    int32_t value = 0;
    const char* end = recordText.data() + recordText.size();
    auto [ptr, ec] = std::from_chars(recordText.data(), end, value);
    // The whole text must be a number that fits: 12 is stored, while 12a, an empty text or an
    // overflow leaves the bound record as it was.
    if (ec == std::errc() && ptr == end) *m_pRecord = value;
  }
  if (m_pSettings) {
    // The word is built afresh from the boxes, with the reserved part kept from ShowLink.
    DBLinkSettings s;
    s.enabled = enable ? 1 : 0;
    s.numeric = numeric ? 1 : 0;
    s.decimalPlaces = uint8_t(std::clamp(decimalPlaces, 0, 10));
    s.reserved = m_reserved;
    *m_pSettings = s.Word();
  }
  // The bound members are already written by now. A negative answer from the service makes OnOK
  // keep the dialog open, as an incomplete choice does.
  if (m_templateMode && m_services.applyLink) return m_services.applyLink();
  return 0;
}

bool CDBLinkDialog::OnOK() {
  if (StoreLink() >= 0) return true;
  Message("Choose a data source, a table and a field.");
  return false;
}

void CDBLinkDialog::OnTemplateScroll(int code, int position) {
  if (!m_templateMode) return;
  // Every scroll code is passed on, but the lists are reloaded only at the end of the scroll, so
  // the steps in between open no connections here.
  if (m_services.stepTemplate) m_services.stepTemplate(code, position);
  if (code != kEndScroll) return;
  // Must come before ShowLink, which reads the link through the members that are repointed here.
  if (m_services.rebind) m_services.rebind(*this);
  ShowLink();
  if (m_services.templateNumber) templateNumber = m_services.templateNumber();
}

}  // namespace kesto
