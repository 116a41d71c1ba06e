#pragma once
// Recordsets over the asset tables. Every statement selects all columns, so columns are read by position
// in the tables' bound order; further columns behind the bound ones are not read. Opening and moving
// report the driver's text in a message box ("Exception opening %s recordset: ", "Exception moving to
// next %s record: ") and answer false.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets_db/Schema.h"
#include "assets_db/odbc/Odbc.h"

namespace kesto {

class CBrowserSearchCriteria;

struct FieldValue {
  bool null = true;
  int64_t integer = 0;  // integer, long, byte and date (seconds since 1970) columns
  double number = 0;    // double columns
  std::string text;     // text and byte columns
};

inline constexpr const char* kOpenRecordsetFormat = "Exception opening %s recordset: ";
inline constexpr const char* kMoveRecordsetFormat = "Exception moving to next %s record: ";
inline constexpr size_t kMaxBytesColumn = 32767;
inline constexpr size_t kMaxTextureBytes = 1401;

class CBrowserRecordset {
public:
  CBrowserRecordset(odbc::Connection& db, const std::string& table, int boundColumns);
  virtual ~CBrowserRecordset();
  CBrowserRecordset(const CBrowserRecordset&) = delete;
  CBrowserRecordset& operator=(const CBrowserRecordset&) = delete;

  virtual bool MoveNextReporting();
  virtual bool HasRecord() const { return m_hasRecord; }
  virtual bool OpenReporting(bool report, bool moveFirst);
  bool IsOpen() const { return m_statement != nullptr; }
  void Close();

  const std::string& GetSQL() const { return m_strSQL; }
  const std::vector<odbc::Param>& GetParams() const { return m_params; }
  const std::string& GetTableName() const { return m_table->name; }
  const std::string& LastError() const { return m_lastError; }
  // The SQLSTATE of the last failure.
  const std::string& LastState() const { return m_lastState; }
  // Shows the last open failure as OpenReporting(true) shows it.
  void ReportLastError() const;
  int BoundColumns() const { return m_bound; }
  // A bound column of the current row, 0 being ID.
  const FieldValue& Field(int index) const { return m_fields.at(index); }

  // Writers of the current row, by its ID.
  void Update(const std::vector<std::pair<std::string, odbc::Param>>& values);
  void AddNew(const std::vector<std::pair<std::string, odbc::Param>>& values);
  void Delete();

  int64_t m_ID = 0;

protected:
  // Copies the bound columns of the current row into the members of the recordset.
  virtual void DoFieldExchange() {}

  odbc::Connection& m_db;
  std::string m_strSQL;
  std::vector<odbc::Param> m_params;

private:
  bool FetchRow();
  const TableDef* m_table;
  int m_bound;
  std::unique_ptr<odbc::Statement> m_statement;
  bool m_hasRecord = false;
  std::vector<FieldValue> m_fields;
  std::string m_lastError;
  std::string m_lastState;
};

class CFontStyleRecordset : public CBrowserRecordset {
public:
  CFontStyleRecordset(odbc::Connection& db, int id);
  // In search order, or by StyleName (descending when not ascending).
  CFontStyleRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria, bool ascending, bool byName);
};

class CMessageRecordset : public CBrowserRecordset {
public:
  CMessageRecordset(odbc::Connection& db, int id);
  CMessageRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria, bool ascending, bool bySearch);
};

class CBitmapRecordset : public CBrowserRecordset {
public:
  CBitmapRecordset(odbc::Connection& db, int id);
  CBitmapRecordset(odbc::Connection& db, const CBrowserSearchCriteria* criteria, bool ascending, bool byTitle);
};

class CGeneralInfoRecordset : public CBrowserRecordset {
public:
  explicit CGeneralInfoRecordset(odbc::Connection& db);
  std::string m_DatabaseVersion;

protected:
  void DoFieldExchange() override;
};

class CBmpFontRecordset : public CBrowserRecordset {
public:
  enum Order { AllRows, OneFont, ByFont };
  CBmpFontRecordset(odbc::Connection& db, Order order, int fontRecordId = 0);
};

class CBitmapFontRecordset : public CBrowserRecordset {
public:
  explicit CBitmapFontRecordset(odbc::Connection& db);
};

class CBitmapFontRecordset0To127 : public CBrowserRecordset {
public:
  explicit CBitmapFontRecordset0To127(odbc::Connection& db);
};

class CBitmapFontRecordset128To255 : public CBrowserRecordset {
public:
  explicit CBitmapFontRecordset128To255(odbc::Connection& db);
};

// The names of a table's columns in order, read without fetching a row.
std::vector<std::string> TableColumnNames(odbc::Connection& db, const std::string& table);

// The upgrades that bring an older font or message database to the current shape, each as one
// transaction: a failing step leaves the tables as they were. Throws odbc::OdbcError.
void UpgradeFontStyles(odbc::Connection& db, const std::string& databaseFile);
void UpgradeMessages(odbc::Connection& db);

inline constexpr const char* kOpenDatabaseFailureText = "Failure opening Browser database: ";
inline constexpr const char* kDirectoryMapDdl =
    "CREATE TABLE DirectoryMap (\n   ID AUTOINCREMENT PRIMARY KEY,\n   Name VARCHAR(64),\n   Parent INTEGER,\n"
    "   Class VARCHAR(128)\n)\n";

}  // namespace kesto
