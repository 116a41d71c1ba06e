/*
 * Loads, stores and deletes font styles, messages, pictures and RGB bitmap fonts, each kind
 * through a database object with one reusable connection. A typical operation calls OpenDatabase,
 * which connects if needed and runs the virtual Upgrade, and then works through a recordset built
 * on that connection. List loads open their rows through OpenRows, and inserts of styles, messages
 * and pictures run in WriteRetrying; both try again once after a lost connection. Ranked loads
 * write SortOrder into the table and read it back in that order within one transaction. The last
 * part carries fonts from two older table shapes into BitmapFontTable, oldest shape first.
 */
#include "assets_db/BrowserDatabase.h"

#include <cstring>
#include <mutex>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/BrowserSearchCriteria.h"
#include "assets_db/DataSources.h"
#include "assets_db/Dialect.h"
#include "assets_db/Schema.h"
#include "assets_db/Thumbnails.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Guid.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Guards g_waitView and stays held while the view runs. The mutex is not recursive, so a view must
// not call SetView or begin another wait.
std::mutex g_waitLock;
std::function<void(bool)> g_waitView;

void Warn(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

// Text made only of blanks comes back empty, which is how RenumberSortOrder recognises a criterion
// with nothing to search for.
std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// Sixteen zero bytes mark a style without a GUID; LoadFontStyles gives such a style a new one.
bool IsZeroGuid(const uint8_t* guid) {
  static const uint8_t zero[16] = {};
  return std::memcmp(guid, zero, 16) == 0;
}

// The ranked loads: ranking and reading in one transaction, with the table locked on a shared server,
// so two operators ranking at once each read their own order.
class RankingTransaction {
public:
  // The member transaction begins before this body runs, as PostgreSQL needs: LOCK TABLE works
  // only inside a transaction and holds until its end. EXCLUSIVE mode keeps other writers and
  // rankers out but still lets plain SELECTs read.
  RankingTransaction(odbc::Connection& db, const std::string& table) : m_transaction(db) {
    if (Dialect::Of(db).GetBackend() == Backend::Postgres) db.Execute("LOCK TABLE " + table + " IN EXCLUSIVE MODE");
  }
  void Commit() { m_transaction.Commit(); }

private:
  odbc::Transaction m_transaction;
};

// Nothing here moves the recordset, so the reader must advance it and return false at the end. The
// record made for that last call is dropped, never added.
template <class Record, class Recordset, class List, class Reader>
void ReadAll(Recordset& rs, List& list, Reader read) {
  for (;;) {
    auto record = std::make_unique<Record>();
    if (!read(rs, *record)) break;
    list.Add(std::move(record));
  }
}

}  // namespace

// ---- the wait ----

CWaitWhileRebuild::CWaitWhileRebuild() {
  // The view is looked up anew at each end of the wait, so one installed midway gets show(false)
  // without an earlier show(true).
  std::lock_guard guard(g_waitLock);
  if (g_waitView) g_waitView(true);
}

// Also runs when a conversion throws, so the wait does not outlast a failed rebuild.
CWaitWhileRebuild::~CWaitWhileRebuild() {
  std::lock_guard guard(g_waitLock);
  if (g_waitView) g_waitView(false);
}

void CWaitWhileRebuild::SetView(std::function<void(bool)> show) {
  std::lock_guard guard(g_waitLock);
  g_waitView = std::move(show);
}

// ---- the connection ----

bool CBrowserDatabase::OpenDatabase() {
  if (IsOpen() && !m_db->IsDead()) return true;
  // A connection the server dropped is made again rather than failing every statement from now on.
  if (IsOpen()) m_db->Close();
  try {
    // The Connection object is made once and reopened in place. Recordsets hold a reference to it,
    // so putting a new object here would leave the recordset that OpenRows is retrying with a
    // dangling one.
    if (!m_db) m_db = std::make_unique<odbc::Connection>();
    // A connect text wins over the data-source name whenever one is set.
    m_db->Open(m_connectText.empty() ? ConnectTextForDataSource(m_dataSource) : m_connectText);
    // Runs on each new connection, reconnects included, so an Upgrade must be repeatable on tables
    // that are already current.
    Upgrade();
    return true;
  } catch (const odbc::OdbcError& e) {
    Warn(kOpenDatabaseFailureText + std::string(e.what()));
    return false;
  }
}

// Closing comes first because OpenDatabase returns at once for a connection that is open and not
// reported dead.
bool CBrowserDatabase::Reconnect() {
  if (m_db) m_db->Close();
  return OpenDatabase();
}

bool CBrowserDatabase::OpenRows(CBrowserRecordset& rs) {
  // The first try is silent, since a lost connection may still be mended and the operator should
  // see only a final failure.
  if (rs.OpenReporting(false, true)) return true;
  // The recordset keeps just the text and state of its failure, so an error is rebuilt from them
  // for the test.
  if (odbc::IsConnectionLost(odbc::OdbcError(rs.LastError(), rs.LastState())) || m_db->IsDead()) {
    // OpenDatabase has already shown why connecting failed; reporting the recordset's error as
    // well would show the failure twice.
    if (!Reconnect()) return false;
    if (rs.OpenReporting(false, true)) return true;
  }
  rs.ReportLastError();
  return false;
}

// The callable may run twice, so it must create its recordset inside itself and must not depend on
// anything its first run left half done.
void CBrowserDatabase::WriteRetrying(const std::function<void()>& write) {
  try {
    write();
  } catch (const odbc::OdbcError& e) {
    if (!odbc::IsConnectionLost(e) && !m_db->IsDead()) throw;
    // Rethrows the error of the first write, not the one met while connecting, which has been
    // shown already.
    if (!Reconnect()) throw;
    write();
  }
}

bool CBrowserDatabase::OpenDSN(const std::string& name) {
  // Without this, OpenDatabase would find the old source open and return before using the new
  // name.
  Close();
  m_dataSource = name;
  return OpenDatabase();
}

void CBrowserDatabase::Close() {
  if (m_db) m_db->Close();
}

std::string CBrowserDatabase::DatabaseFile() const {
  std::string path;
  // With a connect text no data source is looked up, and the path stays empty.
  if (m_connectText.empty()) GetDSNDatabasePath(m_dataSource, path);
  return path;
}

// Ranks rows by the first criterion they match. With the criteria "red", blank and "blue", the
// blank one is skipped without using a number: rows matching "red" get 0, further rows matching
// "blue" get 1, and rows matching neither keep 100. Failed updates are shown rather than thrown.
void CBrowserDatabase::RenumberSortOrder(const CBrowserSearchCriteria* criteria, const std::string& table) {
  try {
    RunAccessSql(*m_db, Dialect::Of(*m_db), "Update " + table + " Set SortOrder = 100");
  } catch (const odbc::OdbcError& e) {
    Warn(e.what());
  }
  if (!criteria) return;
  int k = 0;
  for (int i = 0; i < criteria->GetSize(); ++i) {
    const CriteriaItem& item = criteria->GetAt(i);
    if (!(item.can || item.must || item.mustNot) || Trimmed(item.value).empty()) continue;
    // Only rows still at 100 are touched, so a row matching several criteria keeps the rank of the
    // earliest. AppendCriterion extends this Where clause and collects the values to bind.
    std::string sql = "Update " + table + " Set SortOrder = " + std::to_string(k) + " Where SortOrder = 100";
    std::vector<odbc::Param> params;
    criteria->AppendCriterion(sql, item, true, &params);
    try {
      RunAccessSql(*m_db, Dialect::Of(*m_db), sql, params);
    } catch (const odbc::OdbcError& e) {
      Warn(e.what());
    }
    // Advances even when the update failed, so the later criteria keep their places.
    ++k;
  }
}

// ---- font styles ----

void CBrowserFontDatabase::Upgrade() {
  UpgradeFontStyles(*m_db, DatabaseFile());
  EnsureBitmapFontTables(*m_db, DatabaseFile());
}

bool CBrowserFontDatabase::LoadFontStyles(CFontStyleList& list, const CBrowserSearchCriteria* criteria, bool ascending) {
  // Cleared before anything can fail, so a load that returns false leaves an empty list instead of
  // stale styles.
  list.RemoveAll();
  if (!OpenDatabase()) return false;
  {
    CFontStyleRecordset rs(*m_db, criteria, ascending, true);
    if (!OpenRows(rs)) return false;
    ReadAll<FontStyleRecord>(rs, list, [](CFontStyleRecordset& r, FontStyleRecord& record) {
      if (!ReadFontStyle(r, record)) return false;
      CheckFontAvailable(record);
      return true;
    });
  }
  // Styles from before GUIDs get one, stored at once.
  for (int i = 0; i < list.GetSize(); ++i) {
    FontStyleRecord* style = list.GetAt(i);
    if (!IsZeroGuid(style->effects.m_StyleGuid)) continue;
    const GUID guid = NewGuid();
    // The GUID goes into the listed style first, because that same record is then written to the
    // row. If the row cannot be opened or has gone, the style still has a GUID in this list.
    std::memcpy(style->effects.m_StyleGuid, &guid, 16);
    CFontStyleRecordset row(*m_db, style->id);
    if (row.OpenReporting(true, true) && row.HasRecord()) UpdateFontStyleRow(row, *style);
  }
  return true;
}

bool CBrowserFontDatabase::LoadFontStylesRanked(CFontStyleList& list, const CBrowserSearchCriteria* criteria) {
  list.RemoveAll();
  if (!OpenDatabase()) return false;
  // The order is fixed: begin and lock, renumber, read by SortOrder, commit. Reading after the
  // commit would let another operator's ranking slip in between.
  RankingTransaction ranking(*m_db, "FontStyles");
  RenumberSortOrder(criteria, "FontStyles");
  {
    // The last argument turns off sorting by name, which makes the recordset order by SortOrder.
    CFontStyleRecordset rs(*m_db, criteria, true, false);
    if (!OpenRows(rs)) return false;
    ReadAll<FontStyleRecord>(rs, list, [](CFontStyleRecordset& r, FontStyleRecord& record) {
      if (!ReadFontStyle(r, record)) return false;
      CheckFontAvailable(record);
      return true;
    });
  }
  ranking.Commit();
  return true;
}

// A style whose row no longer exists is left alone; the update never turns into an insert.
void CBrowserFontDatabase::UpdateFontStyle(FontStyleRecord& record) {
  if (!OpenDatabase()) return;
  CFontStyleRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) UpdateFontStyleRow(row, record);
}

void CBrowserFontDatabase::InsertFontStyle(FontStyleRecord& record) {
  if (!OpenDatabase()) return;
  // A style whose picture comes from its font and that has none yet gets its font sample.
  if (record.thumbnailFromFont != 0 && !record.largeThumbnail.IsValid())
    MakeFontSampleBitmap(record.effects, record.font, &record.largeThumbnail, kFontSampleSide);
  // The recordset is built inside the lambda so that a second run after a reconnect starts with a
  // fresh one.
  WriteRetrying([&] {
    CFontStyleRecordset rows(*m_db, nullptr, true, false);
    AddFontStyleRow(rows, record);
  });
}

void CBrowserFontDatabase::RemoveFontStyle(const FontStyleRecord& record) {
  if (!OpenDatabase()) return;
  CFontStyleRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) row.Delete();
}

// ---- messages ----

void CBrowserMessageDatabase::Upgrade() { UpgradeMessages(*m_db); }

// One function serves both plain and ranked loads: `ranked` decides whether SortOrder is rewritten
// first and whether the recordset sorts by it.
bool CBrowserMessageDatabase::LoadMessages(CMessageList& list, const CBrowserSearchCriteria* criteria,
                                           ReceiverId notifyWindow, bool ascending, bool ranked) {
  list.RemoveAll();
  if (!OpenDatabase()) return false;
  // A pointer because only a ranked load needs the transaction, and it has to outlive the block
  // that reads the rows.
  std::unique_ptr<RankingTransaction> ranking;
  if (ranked) {
    ranking = std::make_unique<RankingTransaction>(*m_db, "Messages");
    RenumberSortOrder(criteria, "Messages");
  }
  {
    CMessageRecordset rs(*m_db, criteria, ascending, ranked);
    // A read that fails is reported as failed, never as an empty list.
    if (!OpenRows(rs)) return false;
    // Set after the rows opened but before the first Add, so the list knows its receiver while it
    // fills.
    list.SetNotifyWindow(notifyWindow);
    for (;;) {
      auto record = std::make_unique<MessageRecord>();
      if (!ReadMessage(rs, *record)) break;
      list.Add(std::move(record));
    }
  }
  if (ranking) ranking->Commit();
  // Comes last, when the list is complete and any ranking is committed; a failed load never gets
  // here.
  list.StartWatch();
  return true;
}

void CBrowserMessageDatabase::UpdateMessage(MessageRecord& record) {
  if (!OpenDatabase()) return;
  CMessageRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) UpdateMessageRow(row, record);
}

void CBrowserMessageDatabase::InsertMessage(MessageRecord& record) {
  if (!OpenDatabase()) return;
  WriteRetrying([&] {
    CMessageRecordset rows(*m_db, nullptr, true, false);
    AddMessageRow(rows, record);
  });
}

void CBrowserMessageDatabase::RemoveMessage(const MessageRecord& record) {
  if (!OpenDatabase()) return;
  CMessageRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) row.Delete();
}

// ---- pictures ----

namespace {

// Shared by the plain and the ranked load, which differ only in how the recordset was ordered.
void LoadPictures(CBitmapRecordset& rs, CBitmapList& list, ReceiverId notifyWindow) {
  list.SetNotifyWindow(notifyWindow);
  for (;;) {
    auto record = std::make_unique<BitmapRecord>();
    if (!ReadBitmap(rs, *record)) break;
    list.Add(std::move(record));
  }
}

}  // namespace

bool CBrowserBitmapDatabase::LoadBitmaps(CBitmapList& list, const CBrowserSearchCriteria* criteria, bool ascending,
                                         ReceiverId notifyWindow) {
  list.RemoveAll();
  if (!OpenDatabase()) return false;
  {
    CBitmapRecordset rs(*m_db, criteria, ascending, true);
    if (!OpenRows(rs)) return false;
    LoadPictures(rs, list, notifyWindow);
  }
  list.StartWatch();
  return true;
}

bool CBrowserBitmapDatabase::LoadBitmapsRanked(CBitmapList& list, const CBrowserSearchCriteria* criteria,
                                               ReceiverId notifyWindow) {
  list.RemoveAll();
  if (!OpenDatabase()) return false;
  // Pictures are rows of Messages with AssetType 1, so it is that table which is locked and
  // renumbered, message rows included.
  RankingTransaction ranking(*m_db, "Messages");
  RenumberSortOrder(criteria, "Messages");
  {
    CBitmapRecordset rs(*m_db, criteria, true, false);
    if (!OpenRows(rs)) return false;
    LoadPictures(rs, list, notifyWindow);
  }
  ranking.Commit();
  list.StartWatch();
  return true;
}

void CBrowserBitmapDatabase::UpdateBitmap(BitmapRecord& record) {
  if (!OpenDatabase()) return;
  CBitmapRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) UpdateBitmapRow(row, record);
}

// Unlike an update, this needs no existing row, and it gets the second try that WriteRetrying
// gives.
void CBrowserBitmapDatabase::InsertBitmap(BitmapRecord& record) {
  if (!OpenDatabase()) return;
  WriteRetrying([&] {
    CBitmapRecordset rows(*m_db, nullptr, true, false);
    AddBitmapRow(rows, record);
  });
}

void CBrowserBitmapDatabase::RemoveBitmap(const BitmapRecord& record) {
  if (!OpenDatabase()) return;
  CBitmapRecordset row(*m_db, record.id);
  if (row.OpenReporting(true, true) && row.HasRecord()) row.Delete();
}

// ---- RGB bitmap fonts ----

namespace {

constexpr int kFontRecordID = 1, kPathAndFile = 2, kCharCode = 3;  // BitmapFontTable's bound columns

}  // namespace

// Works only on a connection that is already open and does not connect by itself. A font number
// without rows still returns true, with the record's source set but no characters mapped.
bool CBrowserBitmapFontDatabase::LoadBitmapFontChars(BitmapFontRecord& record, int32_t number) {
  if (!IsOpen()) return false;
  CBmpFontRecordset rs(*m_db, CBmpFontRecordset::OneFont, number);
  if (!rs.OpenReporting(true, true)) return false;
  record.Source(m_dataSource, number);
  // A failed move clears HasRecord, so the loop ends on an error as well as after the last row.
  for (; rs.HasRecord(); rs.MoveNextReporting()) {
    const int64_t code = rs.Field(kCharCode).integer;
    // Codes beyond one byte have no place in a font of 256 characters and are passed over.
    if (code < 0 || code > 255) continue;
    record.SetMapping(uint32_t(code), rs.Field(kPathAndFile).text);
    record.SetFontNumber(int32_t(rs.Field(kFontRecordID).integer));
  }
  return true;
}

bool CBrowserBitmapFontDatabase::AddBitmapFont(BitmapFontRecord& record) {
  if (!OpenDatabase()) return false;
  // The number is taken and the rows written in one transaction: two stations adding a font at once
  // cannot take the same number.
  RankingTransaction numbering(*m_db, "BitmapFontTable");
  // Stays 1 when the table is empty, because MAX then yields NULL. With fonts 1, 2 and 7 stored,
  // the new number is 8; gaps are not filled.
  int32_t number = 1;
  {
    odbc::Statement highest(*m_db, "SELECT MAX(FontRecordID) FROM BitmapFontTable");
    highest.Execute();
    if (highest.Fetch())
      if (auto max = highest.Integer(1)) number = int32_t(*max) + 1;
  }
  for (uint32_t code = 0; code <= 255; ++code) {
    // Characters without a picture get no row, so a font may take up fewer than 256.
    const std::string path = record.PathAndFile(code);
    if (path.empty()) continue;
    m_db->Execute("INSERT INTO BitmapFontTable (FontRecordID, PathAndFile, CharCode) VALUES (?, ?, ?)",
                  {odbc::Param::OfInteger(number), odbc::Param::OfText(path), odbc::Param::OfInteger(code)});
  }
  numbering.Commit();
  // Given only after the commit, so a record whose rows failed to store does not carry a number
  // that was never saved.
  record.SetFontNumber(number);
  return true;
}

bool CBrowserBitmapFontDatabase::SetBitmapFontChar(int32_t number, int code, const std::string& path, bool ask) {
  if (!OpenDatabase()) return true;
  // Keeps the low byte, so code 321 (0x141) addresses the same character as 65 (0x41).
  const int64_t low = code & 0xFF;
  CBmpFontRecordset rs(*m_db, CBmpFontRecordset::OneFont, number);
  if (!rs.OpenReporting(true, true)) return true;
  while (rs.HasRecord() && rs.Field(kCharCode).integer != low) rs.MoveNextReporting();
  const std::vector<std::pair<std::string, odbc::Param>> values = {{"FontRecordID", odbc::Param::OfInteger(number)},
                                                                   {"PathAndFile", odbc::Param::OfText(path)},
                                                                   {"CharCode", odbc::Param::OfInteger(low)}};
  // The search ran off the end, so the character is new. Otherwise the recordset stands on its
  // row, and Update below acts on that row's ID.
  if (!rs.HasRecord()) {
    rs.AddNew(values);
    return true;
  }
  if (ask && AskUser("Key exists, replace ?", "Kesto", MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) return false;
  rs.Update(values);
  return true;
}

// The code is cut to its low byte as in SetBitmapFontChar. A character that is not there counts as
// success, and the search stops at the first match.
bool CBrowserBitmapFontDatabase::DeleteBitmapFontChar(int32_t number, int code) {
  if (!OpenDatabase()) return false;
  CBmpFontRecordset rs(*m_db, CBmpFontRecordset::OneFont, number);
  if (!rs.OpenReporting(true, true)) return false;
  for (; rs.HasRecord(); rs.MoveNextReporting())
    if (rs.Field(kCharCode).integer == (code & 0xFF)) {
      rs.Delete();
      return true;
    }
  return true;
}

// Returns true however many rows went, even none; a failing statement throws.
bool CBrowserBitmapFontDatabase::DeleteBitmapFont(int32_t number) {
  if (!OpenDatabase()) return false;
  m_db->Execute("DELETE FROM BitmapFontTable WHERE FontRecordID = ?", {odbc::Param::OfInteger(number)});
  return true;
}

// ---- the older bitmap-font tables ----

namespace {

// Returns -1 when the table cannot be counted. Callers test for more than 0, so such a table is
// treated like an empty one.
int64_t RowCount(odbc::Connection& db, const std::string& table) {
  try {
    odbc::Statement count(db, "SELECT COUNT(*) FROM " + table);
    count.Execute();
    return count.Fetch() ? count.Integer(1).value_or(0) : 0;
  } catch (const odbc::OdbcError&) {
    return -1;
  }
}

// The key columns of an older table, in code order from `firstCode`.
std::vector<std::string> KeyColumns(const std::string& table) {
  // The table must be one the schema knows. ID is left out because InsertKeyRow adds it itself.
  std::vector<std::string> names;
  for (const ColumnDef& column : FindAssetTable(table)->columns)
    if (column.name != "ID") names.push_back(column.name);
  return names;
}

void InsertKeyRow(odbc::Connection& db, const std::string& table, int64_t id, const std::vector<std::string>& columns,
                  const std::vector<std::string>& values) {
  // Names, marks and parameters grow together so that each ? meets its own value. Columns beyond
  // the end of `values` are stored as empty text, so passing {} makes a row with an ID and blanks.
  std::string names = "ID", marks = "?";
  std::vector<odbc::Param> params = {odbc::Param::OfInteger(id)};
  for (size_t i = 0; i < columns.size(); ++i) {
    names += ", " + columns[i];
    marks += ", ?";
    params.push_back(odbc::Param::OfText(i < values.size() ? values[i] : std::string()));
  }
  db.Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params);
}

// BitmapFonts (codes 32 to 126) into BitmapFontsLow and an empty BitmapFontsHigh row of the same ID.
void ConvertBitmapFonts(odbc::Connection& db) {
  CWaitWhileRebuild wait;
  CBitmapFontRecordset old(db);
  if (!old.OpenReporting(true, true)) return;
  const std::vector<std::string> low = KeyColumns("BitmapFontsLow"), high = KeyColumns("BitmapFontsHigh");
  odbc::Transaction transaction(db);
  for (; old.HasRecord(); old.MoveNextReporting()) {
    std::vector<std::string> lowValues(low.size());
    // Field 0 is the ID, and the 95 fields after it are codes 32 to 126: field 1 goes to slot 32
    // and field 95 to slot 126.
    for (int i = 0; i < old.BoundColumns() - 1 && 32 + i < int(lowValues.size()); ++i)
      lowValues[size_t(32 + i)] = old.Field(i + 1).text;
    // Codes 0 to 31 stay unset.
    std::vector<std::string> lowColumns(low.begin() + 32, low.end());
    // Both lists drop the same first 32 entries, which keeps each path beside its column name.
    std::vector<std::string> lowSet(lowValues.begin() + 32, lowValues.end());
    InsertKeyRow(db, "BitmapFontsLow", old.Field(0).integer, lowColumns, lowSet);
    InsertKeyRow(db, "BitmapFontsHigh", old.Field(0).integer, high, {});
  }
  transaction.Commit();
}

// BitmapFontsLow with BitmapFontsHigh into one BitmapFontTable row per character.
void ConvertLowHigh(odbc::Connection& db) {
  CWaitWhileRebuild wait;
  CBitmapFontRecordset0To127 low(db);
  CBitmapFontRecordset128To255 high(db);
  if (!low.OpenReporting(false, true) || !high.OpenReporting(false, true)) return;
  odbc::Transaction transaction(db);
  for (; low.HasRecord(); low.MoveNextReporting(), high.MoveNextReporting()) {
    std::vector<std::string> paths(256);
    // Field 1 holds code 0 and field 128 holds code 127, hence the shift by one past the ID.
    for (int i = 1; i < low.BoundColumns() && i <= 128; ++i) paths[size_t(i - 1)] = low.Field(i).text;
    int64_t number = low.Field(0).integer;
    if (high.HasRecord()) {
      // The upper half follows on: field 1 lands at 128 and field 128 at 255.
      for (int i = 1; i < high.BoundColumns() && i <= 128; ++i) paths[size_t(127 + i)] = high.Field(i).text;
      number = high.Field(0).integer;  // the row read last
    }
    for (int code = 0; code < 256; ++code) {
      // Only characters with a picture become rows, so a font with no paths at all leaves nothing
      // in BitmapFontTable.
      if (paths[size_t(code)].empty()) continue;
      db.Execute("INSERT INTO BitmapFontTable (FontRecordID, PathAndFile, CharCode) VALUES (?, ?, ?)",
                 {odbc::Param::OfInteger(number), odbc::Param::OfText(paths[size_t(code)]),
                  odbc::Param::OfInteger(code)});
    }
  }
  transaction.Commit();
}

}  // namespace

void EnsureBitmapFontTables(odbc::Connection& db, const std::string& databaseFile) {
  // Existence is tested before counting, so no count is sent to a table that is not there.
  const bool lowWasThere = TableExists(db, "BitmapFontsLow") && RowCount(db, "BitmapFontsLow") > 0;
  const bool tableWasThere = TableExists(db, "BitmapFontTable") && RowCount(db, "BitmapFontTable") > 0;
  for (const char* table : {"BitmapFonts", "BitmapFontsHigh", "BitmapFontsLow", "BitmapFontTable"})
    if (!EnsureTable(db, databaseFile, table, table))
      throw odbc::OdbcError(std::string("Cannot create the table ") + table, "HY000");
  // The two conversions chain. A database holding only BitmapFonts rows fills BitmapFontsLow here,
  // and the next line then finds rows there and carries them on into BitmapFontTable.
  if (!lowWasThere && RowCount(db, "BitmapFonts") > 0) ConvertBitmapFonts(db);
  if (!tableWasThere && RowCount(db, "BitmapFontsLow") > 0) ConvertLowHigh(db);
  // One row per character of a font; a database that already holds doubled rows keeps working without.
  try {
    db.Execute("CREATE UNIQUE INDEX IF NOT EXISTS BitmapFontChar ON BitmapFontTable (FontRecordID, CharCode)");
  } catch (const odbc::OdbcError&) {
  }
}

}  // namespace kesto
