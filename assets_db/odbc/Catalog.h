#pragma once
// What a database link needs of any data source: the names of the data sources the driver manager
// knows, the tables and columns a driver lists in its catalogue, and one value read at a record
// position. Catalogue names go back to the driver only as quoted identifiers.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesto::odbc {

class Connection;

// User and system data sources, in the driver manager's order.
std::vector<std::string> DataSourceNames();

// The rows of one catalogue function, read one at a time. Texts are cut at 255 characters.
class CatalogRecordset {
public:
  explicit CatalogRecordset(Connection& db) : m_db(db) {}
  virtual ~CatalogRecordset();
  CatalogRecordset(const CatalogRecordset&) = delete;
  CatalogRecordset& operator=(const CatalogRecordset&) = delete;

  bool IsEOF() const { return m_eof; }
  void MoveNext();
  void Close();

protected:
  // False when the driver lacks the function (`apiFunction` is its SQL_API code).
  bool Prepare(unsigned short apiFunction);
  void Finish(short rc);  // checks the catalogue call's answer and reads the first row
  virtual void ReadRow() = 0;
  std::string TextColumn(int column);
  long IntegerColumn(int column);

  Connection& m_db;
  void* m_handle = nullptr;
  bool m_eof = true;
};

// The table catalogue: every table of every type.
class CTables : public CatalogRecordset {
public:
  using CatalogRecordset::CatalogRecordset;
  bool OpenCatalog();
  std::string m_strQualifier, m_strOwner, m_strName, m_strType, m_strRemarks;

private:
  void ReadRow() override;
};

// The column catalogue of one table.
class CColumns : public CatalogRecordset {
public:
  using CatalogRecordset::CatalogRecordset;
  bool OpenCatalog(const std::string& table);
  std::string m_strQualifier, m_strOwner, m_strTableName, m_strColumnName, m_strTypeName, m_strRemarks;
  short m_nDataType = 0, m_nScale = 0, m_nRadix = 0, m_nNullable = 0;
  long m_lPrecision = 0, m_lLength = 0;

private:
  void ReadRow() override;
};

// One column of one table read at an absolute row (1 for the first). Drivers with absolute scrolling
// are asked for the row; others are read forward from the start.
class CCursorRecordset {
public:
  CCursorRecordset(Connection* db, bool useCursorLibrary);
  ~CCursorRecordset();
  CCursorRecordset(const CCursorRecordset&) = delete;
  CCursorRecordset& operator=(const CCursorRecordset&) = delete;

  // Selects `field` of `table`; both are sent as quoted identifiers. Throws OdbcError.
  void Open(const std::string& table, const std::string& field);
  // False past the last row or before the first. Throws OdbcError.
  bool FetchRow(long row);
  // The fetched value; none for NULL.
  const std::optional<std::string>& Value() const { return m_value; }
  bool UsesCursorLibrary() const { return m_useCursorLibrary; }
  void Close();

private:
  void Execute();
  bool FetchForward(long row);

  Connection* m_db;
  bool m_useCursorLibrary;
  bool m_absolute = false;
  void* m_handle = nullptr;
  std::string m_sql;
  std::unique_ptr<char[]> m_buffer;  // 1,000 bytes, bound to the first column
  long m_length = 0;
  long m_position = 0;  // rows fetched forward so far
  std::optional<std::string> m_value;
};

// `name` as a quoted identifier in the driver's quote character.
std::string QuoteIdentifier(Connection& db, const std::string& name);

}  // namespace kesto::odbc
