#pragma once
// A browser database: one open connection to an asset data source with the operations that load whole
// record lists from it, store one record and delete one. The browser document owns four: font styles,
// messages, pictures and RGB bitmap fonts. Opening a font or message database upgrades its tables first.
// Failures are shown to the operator as the texts of the recordsets say; store and delete errors are
// thrown (odbc::OdbcError) to the caller.

#include <functional>
#include <memory>
#include <string>

#include "assets_db/AssetLists.h"
#include "assets_db/BrowserRecordset.h"
#include "assets_db/odbc/Odbc.h"
#include "platform/MessageHub.h"

class BitmapFontRecord;

namespace kesto {

class CBrowserSearchCriteria;

// The wait shown while old bitmap-font tables are rebuilt; the user interface installs the view.
class CWaitWhileRebuild {
public:
  static constexpr const char* kCaption = "Rebuilding Bitmap Font Database";
  static constexpr const char* kText = "Please wait while the bitmap font database is rebuilt";
  // Shows the wait for its lifetime.
  CWaitWhileRebuild();
  ~CWaitWhileRebuild();
  CWaitWhileRebuild(const CWaitWhileRebuild&) = delete;
  CWaitWhileRebuild& operator=(const CWaitWhileRebuild&) = delete;

  // show(true) when a wait begins, show(false) when it ends.
  static void SetView(std::function<void(bool show)> show);
};

class CBrowserDatabase {
public:
  CBrowserDatabase() = default;
  virtual ~CBrowserDatabase() = default;
  CBrowserDatabase(const CBrowserDatabase&) = delete;
  CBrowserDatabase& operator=(const CBrowserDatabase&) = delete;

  // True at once when open and alive; else connects (again, when the server dropped the connection)
  // and upgrades. A failure shows "Failure opening Browser database: " with the driver's text; a
  // connection made before the failure stays open.
  bool OpenDatabase();
  bool OpenDSN(const std::string& name);
  // A source reached by a connect text of its own instead of a data-source name (a shared PostgreSQL
  // database); the name stays what the lists are tagged with.
  void SetConnectText(std::string text) { m_connectText = std::move(text); }
  void Close();
  bool IsOpen() const { return m_db && m_db->IsOpen(); }
  const std::string& DataSourceName() const { return m_dataSource; }
  odbc::Connection& Db() { return *m_db; }

  // SortOrder 100 on every row, then 0, 1, ... on the rows each usable criterion matches, in order.
  void RenumberSortOrder(const CBrowserSearchCriteria* criteria, const std::string& table);

protected:
  virtual void Upgrade() {}
  std::string DatabaseFile() const;
  // Opens a recordset; when the connection turns out lost (the server restarted) it is made again
  // once and the recordset opened again. A failure is shown once; false then.
  bool OpenRows(CBrowserRecordset& rs);
  // Runs a write; when it fails for a lost connection, connects again and runs it once more. Other
  // failures (and a second one) are thrown.
  void WriteRetrying(const std::function<void()>& write);
  // Drops a lost connection and connects again; false (shown) when that fails.
  bool Reconnect();

  std::string m_dataSource = "Browser";
  std::string m_connectText;
  std::unique_ptr<odbc::Connection> m_db;
};

class CBrowserFontDatabase : public CBrowserDatabase {
public:
  bool LoadFontStyles(CFontStyleList& list, const CBrowserSearchCriteria* criteria, bool ascending);
  bool LoadFontStylesRanked(CFontStyleList& list, const CBrowserSearchCriteria* criteria);
  void UpdateFontStyle(FontStyleRecord& record);
  void InsertFontStyle(FontStyleRecord& record);
  void RemoveFontStyle(const FontStyleRecord& record);

protected:
  void Upgrade() override;
};

class CBrowserMessageDatabase : public CBrowserDatabase {
public:
  bool LoadMessages(CMessageList& list, const CBrowserSearchCriteria* criteria, ReceiverId notifyWindow,
                    bool ascending, bool ranked);
  void UpdateMessage(MessageRecord& record);
  void InsertMessage(MessageRecord& record);
  void RemoveMessage(const MessageRecord& record);

protected:
  void Upgrade() override;
};

class CBrowserBitmapDatabase : public CBrowserDatabase {
public:
  bool LoadBitmaps(CBitmapList& list, const CBrowserSearchCriteria* criteria, bool ascending, ReceiverId notifyWindow);
  bool LoadBitmapsRanked(CBitmapList& list, const CBrowserSearchCriteria* criteria, ReceiverId notifyWindow);
  void UpdateBitmap(BitmapRecord& record);
  void InsertBitmap(BitmapRecord& record);
  void RemoveBitmap(const BitmapRecord& record);
};

// RGB bitmap fonts: one BitmapFontTable row per character (font number, picture path, code 0 to 255).
class CBrowserBitmapFontDatabase : public CBrowserDatabase {
public:
  // Fills the record with the characters of a font; the database must be open.
  bool LoadBitmapFontChars(BitmapFontRecord& record, int32_t number);
  // Stores the record as a new font (one more than the highest number, from 1) and gives it its number.
  bool AddBitmapFont(BitmapFontRecord& record);
  // False only when the operator declines replacing a character that exists ("Key exists, replace ?").
  bool SetBitmapFontChar(int32_t number, int code, const std::string& path, bool ask);
  bool DeleteBitmapFontChar(int32_t number, int code);
  bool DeleteBitmapFont(int32_t number);
};

// The step every font-database open runs: the bitmap-font tables made when missing, and the fonts of the
// two older shapes brought into BitmapFontTable. A conversion runs when its target table had to be made
// or is empty and its source holds rows.
void EnsureBitmapFontTables(odbc::Connection& db, const std::string& databaseFile);

}  // namespace kesto
