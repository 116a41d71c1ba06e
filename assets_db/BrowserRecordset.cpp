/*
 * Reads rows of the asset tables into typed fields and writes, inserts and deletes single rows by
 * ID. A derived constructor only composes the SQL and its parameters; OpenReporting runs it and
 * fetches the first row, and MoveNextReporting fetches the rest, both through FetchRow. Writes go
 * straight to the connection, and Update and Delete act on the ID of the row fetched last. The
 * upgrade functions at the end bring older FontStyles and Messages tables to the columns these
 * recordsets read by position.
 */
#include "assets_db/BrowserRecordset.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "assets_db/BrowserSearchCriteria.h"
#include "assets_db/DataSources.h"
#include "assets_db/Dialect.h"
#include "platform/Guid.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// The format must take exactly one string. Text past 255 characters is cut, so callers append the
// long driver message to the result instead of formatting it in.
std::string Format(const char* format, const std::string& table) {
  char text[256];
  std::snprintf(text, sizeof text, format, table.c_str());
  return text;
}

// An unknown name is a programming error, so it throws a logic_error, which the handlers for
// OdbcError here do not catch.
const TableDef& Table(const std::string& name) {
  const TableDef* table = FindAssetTable(name);
  if (table == nullptr) throw std::logic_error("unknown asset table " + name);
  return *table;
}

// The character is taken as unsigned because std::tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Keeps a reference to the connection, which must outlive the recordset, and a pointer into the
// schema. `boundColumns` counts the leading columns that are read.
CBrowserRecordset::CBrowserRecordset(odbc::Connection& db, const std::string& table, int boundColumns)
    : m_db(db), m_table(&Table(table)), m_bound(boundColumns) {}

CBrowserRecordset::~CBrowserRecordset() = default;

// Drops the result but leaves m_ID and the field values of the last row as they were.
void CBrowserRecordset::Close() {
  m_statement.reset();
  m_hasRecord = false;
}

// True means the statement ran, not that it found a row; callers test HasRecord for that. A
// recordset may be opened again, as OpenRows does, because the old result is closed first.
bool CBrowserRecordset::OpenReporting(bool report, bool moveFirst) {
  (void)moveFirst;  // a new result stands on its first row
  Close();
  try {
    Dialect::Rewritten statement = Dialect::Of(m_db).Rewrite(m_strSQL);
    m_statement = std::make_unique<odbc::Statement>(m_db, statement.sql);
    m_statement->Execute(m_params);
    // Extra columns at the end are harmless, but with fewer than the bound number FetchRow would
    // ask for positions that do not exist.
    if (m_statement->ColumnCount() < m_bound)
      throw odbc::OdbcError("The table " + m_table->name + " has fewer columns than the program reads", "07009");
    FetchRow();
    return true;
  } catch (const odbc::OdbcError& e) {
    // A failed open must not leave a half-used statement or a current row behind. The text and
    // state are kept so that the caller can judge the failure and report it later.
    Close();
    m_lastError = e.what();
    m_lastState = e.State();
    if (report) ReportLastError();
    return false;
  }
}

void CBrowserRecordset::ReportLastError() const {
  AskUser(Format(kOpenRecordsetFormat, m_table->name) + m_lastError, "Kesto", MB_OK | MB_ICONWARNING);
}

// Running past the last row is a success: the result is true and HasRecord turns false. False
// means a failed fetch or a recordset that is not open.
bool CBrowserRecordset::MoveNextReporting() {
  if (!m_statement) return false;
  try {
    FetchRow();
    return true;
  } catch (const odbc::OdbcError& e) {
    m_lastError = e.what();
    m_lastState = e.State();
    m_hasRecord = false;
    AskUser(Format(kMoveRecordsetFormat, m_table->name) + e.what(), "Kesto", MB_OK | MB_ICONWARNING);
    return false;
  }
}

// Columns are matched by position, not name, so the order in the schema must be the order that
// "Select *" returns.
bool CBrowserRecordset::FetchRow() {
  m_hasRecord = m_statement->Fetch();
  if (!m_hasRecord) return false;
  // Every field is reset for each row, so a column that yields no value shows the default and not
  // what the previous row held.
  m_fields.assign(m_bound, FieldValue());
  for (int i = 0; i < m_bound; ++i) {
    const ColumnDef& column = m_table->columns[i];
    FieldValue& field = m_fields[i];
    int position = i + 1;
    switch (column.type) {
      case BindType::Integer:
      case BindType::Long:
      case BindType::Byte:
      case BindType::Key:
        if (auto value = m_statement->Integer(position)) field = {false, *value, 0, {}};
        break;
      case BindType::Double:
        if (auto value = m_statement->Double(position)) field = {false, 0, *value, {}};
        break;
      case BindType::Date:
        // Dates share the integer member with the whole-number types.
        if (auto value = m_statement->Timestamp(position)) field = {false, *value, 0, {}};
        break;
      case BindType::Text:
      case BindType::Memo:
        if (auto value = m_statement->Text(position)) field = {false, 0, 0, *value};
        break;
      case BindType::Bytes:
        if (auto value = m_statement->Bytes(position)) {
          // Longer data is cut at the end to the limit, and the Texture column has a limit of its
          // own.
          size_t limit = column.name == "Texture" ? kMaxTextureBytes : kMaxBytesColumn;
          if (value->size() > limit) value->resize(limit);
          field = {false, 0, 0, *value};
        }
        break;
    }
  }
  // Relies on ID being the first column. It is set before DoFieldExchange so that a derived class
  // sees the complete row.
  m_ID = m_fields[0].integer;
  DoFieldExchange();
  return true;
}

// Two values A and B give "SET A = ?, B = ? WHERE ID = ?", with the ID bound last to match. Column
// names go into the text unquoted, so they must come from the program. The fields already read are
// not refreshed.
void CBrowserRecordset::Update(const std::vector<std::pair<std::string, odbc::Param>>& values) {
  if (values.empty()) return;
  std::string sql = "UPDATE " + m_table->name + " SET ";
  std::vector<odbc::Param> params;
  for (size_t i = 0; i < values.size(); ++i) {
    sql += (i > 0 ? ", " : "") + values[i].first + " = ?";
    params.push_back(values[i].second);
  }
  sql += " WHERE ID = ?";
  params.push_back(odbc::Param::OfInteger(m_ID));
  m_db.Execute(sql, params);
}

// Needs no open result, since it uses only the table name. No ID is added here, so a caller that
// wants a particular one must pass it among the values.
void CBrowserRecordset::AddNew(const std::vector<std::pair<std::string, odbc::Param>>& values) {
  std::string names, marks;
  std::vector<odbc::Param> params;
  for (size_t i = 0; i < values.size(); ++i) {
    names += (i > 0 ? ", " : "") + values[i].first;
    marks += i > 0 ? ", ?" : "?";
    params.push_back(values[i].second);
  }
  m_db.Execute("INSERT INTO " + m_table->name + " (" + names + ") VALUES (" + marks + ")", params);
}

// The recordset still stands on the deleted row afterwards; the caller has to move on or stop.
void CBrowserRecordset::Delete() {
  m_db.Execute("DELETE FROM " + m_table->name + " WHERE ID = ?", {odbc::Param::OfInteger(m_ID)});
}

// The recordsets ------------------------------------------------------------------------------------

CFontStyleRecordset::CFontStyleRecordset(odbc::Connection& db, int id) : CBrowserRecordset(db, "FontStyles", 64) {
  m_strSQL = "Select * From FontStyles Where ID=" + std::to_string(id);
}

CFontStyleRecordset::CFontStyleRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria,
                                         bool ascending, bool byName)
    : CBrowserRecordset(db, "FontStyles", 64) {
  m_strSQL = "Select * From FontStyles";
  // Comes before the Order By text, since a Where clause must precede it, and fills m_params in
  // the order of its placeholders.
  if (criteria != nullptr) criteria->BuildWhere(m_strSQL, m_params);
  if (byName) {
    m_strSQL += " Order By StyleName";
    if (!ascending) m_strSQL += " DESC";
  } else {
    // Uses the ranks that RenumberSortOrder wrote, lowest first; `ascending` has no effect in this
    // case.
    m_strSQL += " Order By SortOrder";
  }
}

CMessageRecordset::CMessageRecordset(odbc::Connection& db, int id) : CBrowserRecordset(db, "Messages", 14) {
  // Messages and pictures share one table: AssetType 0 is a message and 1 a picture, so an ID of
  // the other kind finds no row.
  m_strSQL = "Select * From Messages Where AssetType=0 And ID=" + std::to_string(id);
}

CMessageRecordset::CMessageRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria, bool ascending,
                                     bool bySearch)
    : CBrowserRecordset(db, "Messages", 14) {
  // BuildWhere is handed text that already has a Where here, unlike for font styles, so it has to
  // cope with both.
  m_strSQL = "Select * From Messages Where AssetType=0";
  if (criteria != nullptr) criteria->BuildWhere(m_strSQL, m_params);
  m_strSQL += bySearch ? " Order By SortOrder, MessageNumber" : " Order By MessageNumber";
  // DESC binds to the column just before it. A descending ranked load therefore still lists
  // SortOrder from 0 upwards and reverses only MessageNumber and Title.
  if (!ascending) m_strSQL += " DESC";
  m_strSQL += " , Title";
  if (!ascending) m_strSQL += " DESC";
}

CBitmapRecordset::CBitmapRecordset(odbc::Connection& db, int id) : CBrowserRecordset(db, "Messages", 14) {
  m_strSQL = "Select * From Messages Where AssetType=1 And ID=" + std::to_string(id);
}

CBitmapRecordset::CBitmapRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria, bool ascending,
                                   bool byTitle)
    : CBrowserRecordset(db, "Messages", 14) {
  m_strSQL = "Select * From Messages Where AssetType=1";
  if (criteria != nullptr) criteria->BuildWhere(m_strSQL, m_params);
  if (byTitle) {
    m_strSQL += " Order By Title";
    if (!ascending) m_strSQL += " DESC";
  } else {
    m_strSQL += " Order By SortOrder";
  }
}

CGeneralInfoRecordset::CGeneralInfoRecordset(odbc::Connection& db) : CBrowserRecordset(db, "GeneralInfo", 2) {
  m_strSQL = "Select * From GeneralInfo";
}

void CGeneralInfoRecordset::DoFieldExchange() { m_DatabaseVersion = Field(1).text; }

// Only OneFont uses `fontRecordId`; the other orders ignore it.
CBmpFontRecordset::CBmpFontRecordset(odbc::Connection& db, Order order, int fontRecordId)
    : CBrowserRecordset(db, "BitmapFontTable", 4) {
  switch (order) {
    case AllRows: m_strSQL = "Select * From BitmapFontTable"; break;
    case OneFont: m_strSQL = "Select * From BitmapFontTable Where FontRecordID=" + std::to_string(fontRecordId); break;
    case ByFont: m_strSQL = "Select * From BitmapFontTable Order By FontRecordID"; break;
  }
}

// The 96 columns are the ID and one path for each code from 32 to 126.
CBitmapFontRecordset::CBitmapFontRecordset(odbc::Connection& db) : CBrowserRecordset(db, "BitmapFonts", 96) {
  m_strSQL = "Select * From BitmapFonts";
}

// The ID and 128 paths make 129 columns, and likewise for the upper half below.
CBitmapFontRecordset0To127::CBitmapFontRecordset0To127(odbc::Connection& db)
    : CBrowserRecordset(db, "BitmapFontsLow", 129) {
  m_strSQL = "Select * From BitmapFontsLow";
}

CBitmapFontRecordset128To255::CBitmapFontRecordset128To255(odbc::Connection& db)
    : CBrowserRecordset(db, "BitmapFontsHigh", 129) {
  m_strSQL = "Select * From BitmapFontsHigh";
}

// Upgrades ------------------------------------------------------------------------------------------

std::vector<std::string> TableColumnNames(odbc::Connection& db, const std::string& table) {
  // The condition is never true, so the result has columns but no rows. Names are put in lower
  // case because PostgreSQL folds unquoted ones that way; a missing table makes this throw.
  odbc::Statement statement(db, "Select * From " + table + " Where 1=0");
  statement.Execute();
  std::vector<std::string> names;
  for (const odbc::ColumnInfo& column : statement.Columns()) names.push_back(Lower(column.name));
  return names;
}

namespace {

// Reads the column names once when built and adds its own new ones to that list, so columns added
// by other means afterwards go unnoticed.
class ColumnAdder {
public:
  ColumnAdder(odbc::Connection& db, const std::string& table)
      : m_db(db), m_dialect(Dialect::Of(db)), m_table(table), m_names(TableColumnNames(db, table)) {}

  bool Has(const std::string& column) const {
    return std::find(m_names.begin(), m_names.end(), Lower(column)) != m_names.end();
  }
  void Run(const std::string& sql) { RunAccessSql(m_db, m_dialect, sql); }
  // Adds a missing column, then fills it with `fill` (an Access UPDATE) when one is given.
  bool Add(const std::string& column, const std::string& type, const std::string& fill = {}) {
    // Leaving here also skips the fill, which keeps a repeated upgrade from overwriting values
    // stored since.
    if (Has(column)) return false;
    Run("ALTER TABLE " + m_table + " ADD COLUMN " + column + " " + type);
    if (!fill.empty()) Run(fill);
    m_names.push_back(Lower(column));
    return true;
  }

private:
  odbc::Connection& m_db;
  Dialect m_dialect;
  std::string m_table;
  std::vector<std::string> m_names;
};

// Every row of the recordset gets a new GUID in AssetGUID.
void GiveGuids(CBrowserRecordset& rows) {
  // Failures are thrown so that UpgradeMessages never reaches its commit with only some rows
  // numbered.
  if (!rows.OpenReporting(false, true)) throw odbc::OdbcError(rows.LastError(), "HY000");
  while (rows.HasRecord()) {
    rows.Update({{"AssetGUID", odbc::Param::OfText(NewGuidText())}});
    // False here is a real error, since reaching the end returns true and the loop condition then
    // stops.
    if (!rows.MoveNextReporting()) throw odbc::OdbcError(rows.LastError(), "HY000");
  }
  rows.Close();
}

}  // namespace

void UpgradeFontStyles(odbc::Connection& db, const std::string& databaseFile) {
  {
    // The columns and their first values are committed together. A column kept without its fill
    // would be skipped by the next upgrade and stay unfilled.
    odbc::Transaction transaction(db);
    ColumnAdder font(db, "FontStyles");
    font.Add("TexturePath", "varchar(255)", "Update FontStyles Set TexturePath = ''");
    font.Add("UseTexture", "Integer1", "Update FontStyles Set UseTexture = 0");
    font.Add("FXUseTexture", "Integer1", "Update FontStyles Set FXUseTexture = 0");
    font.Add("HotKey", "Memo", "Update FontStyles Set HotKey = 'None'");
    font.Add("GUIDString", "Text", "Update FontStyles Set GUIDString = ''");
    font.Add("Texture", "LONGBINARY", "Update FontStyles Set Texture = '" + UninitializedTextureText() + "'");
    font.Add("MorventFontFile", "varchar(255)", "Update FontStyles Set MorventFontFile = ''");
    transaction.Commit();
  }
  // Outside the transaction: a missing table is found by a failing statement, which would end a
  // PostgreSQL transaction.
  for (const char* table : {"BitmapFonts", "BitmapFontsHigh", "BitmapFontsLow", "BitmapFontTable"})
    if (!EnsureTable(db, databaseFile, table, table))
      throw odbc::OdbcError(std::string("Cannot create the table ") + table, "HY000");
}

void UpgradeMessages(odbc::Connection& db) {
  // Looked up before the transaction begins, for the same reason that UpgradeFontStyles creates
  // its tables outside one.
  bool hasDirectoryMap = TableExists(db, "DirectoryMap");
  odbc::Transaction transaction(db);
  ColumnAdder messages(db, "Messages");
  // Must come before the recordsets below, which filter on AssetType. The fill matters too: a NULL
  // would match neither 0 nor 1, and those rows would get no GUID.
  messages.Add("AssetType", "Integer1", "Update Messages Set AssetType = 0");
  // Noted before the next line adds the column, after which Has would answer true.
  bool needGuids = !messages.Has("AssetGUID");
  messages.Add("AssetGUID", "varchar(255)");
  messages.Add("AssetClass", "varchar(255)");
  messages.Add("AssetHome", "varchar(255)");
  messages.Add("HomeVersion", "varchar(64)");
  messages.Add("LocalVersion", "varchar(64)");
  messages.Add("AssetStatus", "varchar(255)");
  if (needGuids) {
    if (!hasDirectoryMap) {
      messages.Run(kDirectoryMapDdl);
      messages.Run("INSERT INTO DirectoryMap (Name, Parent) VALUES ('Root', 0)");
      messages.Run("INSERT INTO DirectoryMap (Name, Parent) VALUES ('Trash', 1)");
    }
    // The two recordsets together cover both asset types; on a table that just gained AssetType,
    // every row is a message and the second finds none.
    CMessageRecordset allMessages(db, nullptr, true, false);
    GiveGuids(allMessages);
    CBitmapRecordset allPictures(db, nullptr, true, false);
    GiveGuids(allPictures);
  }
  // Runs on every upgrade, not only when columns were missing.
  messages.Run("ALTER TABLE Messages ALTER COLUMN MessageNumber Integer4");
  transaction.Commit();
}

}  // namespace kesto
