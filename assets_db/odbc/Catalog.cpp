/*
 * Wraps ODBC statement handles in three kinds of reader. CTables and CColumns run a catalogue
 * function through Prepare and Finish, after which the first row is already in their members and
 * MoveNext steps on until IsEOF. CCursorRecordset runs a one-column SELECT in Open and then
 * fetches by row number, either by absolute scrolling or by counting forward. A reader owns its
 * statement and frees it in Close, which its destructor also calls, so the connection must outlive
 * it.
 */
#include "assets_db/odbc/Catalog.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "assets_db/odbc/Odbc.h"

namespace kesto::odbc {
namespace {

// Characters kept of a catalogue text; the buffer has one more for the terminator.
constexpr int kMaxText = 255;
constexpr long kValueBuffer = 1000;

void Check(SQLRETURN rc, SQLSMALLINT type, void* handle) { ThrowOnError(rc, type, handle); }

SQLHSTMT AllocStatement(Connection& db) {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  // Errors are looked up on the connection, because a failed allocation leaves no statement to
  // ask.
  Check(SQLAllocHandle(SQL_HANDLE_STMT, db.Handle(), &handle), SQL_HANDLE_DBC, db.Handle());
  return handle;
}

}  // namespace

std::vector<std::string> DataSourceNames() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  // Uses an environment of its own, so the names can be listed without a connection. If none can
  // be had, the list is empty rather than an error.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  // ODBC wants the version declared before the environment is used for anything else.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR description[256] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                                  &descriptionLength);
    // The end of the list and an error both stop here, and the names gathered so far are returned.
    if (!SQL_SUCCEEDED(rc)) break;
    names.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

std::string QuoteIdentifier(Connection& db, const std::string& name) {
  SQLCHAR quote[8] = {};
  SQLSMALLINT length = 0;
  std::string q = "\"";
  // A driver that has no quote character reports a space; the double quote set above then stays,
  // as it does when the query fails.
  if (SQL_SUCCEEDED(SQLGetInfo(db.Handle(), SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && length > 0 &&
      quote[0] != ' ')
    q = reinterpret_cast<char*>(quote);
  std::string quoted = q;
  for (size_t i = 0; i < name.size();) {
    // Compares the whole quote string, so a quote of more than one character works too. With the
    // double quote, a"b becomes "a""b".
    if (name.compare(i, q.size(), q) == 0) {
      quoted += q + q;  // a quote inside the name is doubled
      i += q.size();
    } else {
      quoted += name[i++];
    }
  }
  return quoted + q;
}

// CatalogRecordset -----------------------------------------------------------------------------------

CatalogRecordset::~CatalogRecordset() { Close(); }

// May be called repeatedly. Freeing the statement also ends its cursor, and m_eof goes back to
// true so that a loop over a closed reader stops at once.
void CatalogRecordset::Close() {
  if (m_handle != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
  m_handle = nullptr;
  m_eof = true;
}

bool CatalogRecordset::Prepare(unsigned short apiFunction) {
  // Drops the statement of an earlier catalogue call, so one object can be opened again.
  Close();
  SQLUSMALLINT supported = SQL_FALSE;
  if (!SQL_SUCCEEDED(SQLGetFunctions(m_db.Handle(), apiFunction, &supported)) || supported != SQL_TRUE) return false;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_db.Handle(), &handle))) return false;
  m_handle = handle;
  return true;
}

void CatalogRecordset::Finish(short rc) {
  try {
    Check(rc, SQL_HANDLE_STMT, m_handle);
    // Cleared before the first fetch; MoveNext sets it again at once when the catalogue has no
    // rows. OpenCatalog therefore returns true for an empty result, and IsEOF tells the
    // difference.
    m_eof = false;
    MoveNext();
  } catch (...) {
    // Closing waits until here because Check reads the error details from the statement.
    Close();
    throw;
  }
}

void CatalogRecordset::MoveNext() {
  if (m_handle == nullptr || (m_eof && m_handle == nullptr)) return;
  SQLRETURN rc = SQLFetch(m_handle);
  if (rc == SQL_NO_DATA) {
    m_eof = true;
    return;
  }
  // An error in a later fetch is thrown with the statement still open; only the first fetch, made
  // through Finish, closes it.
  Check(rc, SQL_HANDLE_STMT, m_handle);
  ReadRow();
}

std::string CatalogRecordset::TextColumn(int column) {
  char buffer[kMaxText + 1] = {};
  SQLLEN length = 0;
  SQLRETURN rc = SQLGetData(m_handle, SQLUSMALLINT(column), SQL_C_CHAR, buffer, sizeof buffer, &length);
  // NULL and a failed read both come out as an empty text, so callers cannot tell them apart.
  if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return {};
  return buffer;  // a longer text is cut at the buffer
}

long CatalogRecordset::IntegerColumn(int column) {
  // SQL_C_SLONG writes an SQLINTEGER, which can be narrower than long, so the value is received in
  // its own type and widened on return.
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  SQLRETURN rc = SQLGetData(m_handle, SQLUSMALLINT(column), SQL_C_SLONG, &value, sizeof value, &length);
  if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return 0;
  return value;
}

bool CTables::OpenCatalog() {
  if (!Prepare(SQL_API_SQLTABLES)) return false;
  SQLRETURN rc;
  do {
    // Null arguments mean no filter. While the driver answers that it is still executing, ODBC
    // expects the same call with the same arguments again.
    rc = SQLTables(m_handle, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  } while (rc == SQL_STILL_EXECUTING);
  Finish(rc);
  return true;
}

void CTables::ReadRow() {
  m_strQualifier = TextColumn(1);
  m_strOwner = TextColumn(2);
  m_strName = TextColumn(3);
  m_strType = TextColumn(4);
  m_strRemarks = TextColumn(5);
}

bool CColumns::OpenCatalog(const std::string& table) {
  if (!Prepare(SQL_API_SQLCOLUMNS)) return false;
  // SQLColumns takes a pointer to non-const characters, hence the copy, which lives through the
  // repeated calls.
  std::string name = table;
  SQLRETURN rc;
  do {
    rc = SQLColumns(m_handle, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()), SQLSMALLINT(name.size()),
                    nullptr, 0);
  } while (rc == SQL_STILL_EXECUTING);
  Finish(rc);
  return true;
}

// The numbers are the result columns ODBC defines for SQLColumns. They are read in rising order
// because many drivers let SQLGetData move only forward within a row.
void CColumns::ReadRow() {
  m_strQualifier = TextColumn(1);
  m_strOwner = TextColumn(2);
  m_strTableName = TextColumn(3);
  m_strColumnName = TextColumn(4);
  m_nDataType = short(IntegerColumn(5));
  m_strTypeName = TextColumn(6);
  m_lPrecision = IntegerColumn(7);
  m_lLength = IntegerColumn(8);
  m_nScale = short(IntegerColumn(9));
  m_nRadix = short(IntegerColumn(10));
  m_nNullable = short(IntegerColumn(11));
  m_strRemarks = TextColumn(12);
}

// CCursorRecordset -----------------------------------------------------------------------------------

CCursorRecordset::CCursorRecordset(Connection* db, bool useCursorLibrary) : m_db(db), m_useCursorLibrary(useCursorLibrary) {}

CCursorRecordset::~CCursorRecordset() { Close(); }

// The SQL text and the buffer are kept, since Execute calls this before it runs the same query
// again.
void CCursorRecordset::Close() {
  if (m_handle != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
  m_handle = nullptr;
  m_position = 0;
}

void CCursorRecordset::Open(const std::string& table, const std::string& field) {
  Close();
  m_sql = "SELECT " + QuoteIdentifier(*m_db, field) + " FROM " + QuoteIdentifier(*m_db, table);
  // Stays 0 when the driver cannot answer, which selects forward reading.
  SQLUINTEGER scroll = 0;
  SQLGetInfo(m_db->Handle(), SQL_STATIC_CURSOR_ATTRIBUTES1, &scroll, sizeof scroll, nullptr);
  m_absolute = !m_useCursorLibrary && (scroll & SQL_CA1_ABSOLUTE) != 0;
  if (!m_buffer) {
    m_buffer = std::make_unique<char[]>(kValueBuffer);
    std::memset(m_buffer.get(), 0, kValueBuffer);
  }
  Execute();
}

void CCursorRecordset::Execute() {
  Close();
  m_handle = AllocStatement(*m_db);
  try {
    // The cursor type has to be set before the statement runs. A driver that refuses it is read
    // forward instead, until the next Open decides anew.
    if (m_absolute &&
        !SQL_SUCCEEDED(SQLSetStmtAttr(m_handle, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)))
      m_absolute = false;
    Check(SQLExecDirect(m_handle, reinterpret_cast<SQLCHAR*>(m_sql.data()), SQLINTEGER(m_sql.size())), SQL_HANDLE_STMT,
          m_handle);
    SQLLEN* length = reinterpret_cast<SQLLEN*>(&m_length);
    // Later fetches write straight into m_buffer and m_length, so neither may move while the
    // statement is open.
    Check(SQLBindCol(m_handle, 1, SQL_C_CHAR, m_buffer.get(), kValueBuffer, length), SQL_HANDLE_STMT, m_handle);
  } catch (...) {
    Close();
    throw;
  }
}

bool CCursorRecordset::FetchRow(long row) {
  // Reset first, so a call that returns false or throws leaves no value from an earlier row.
  m_value.reset();
  if (m_handle == nullptr || row < 1) return false;
  SQLRETURN rc;
  if (m_absolute) {
    rc = SQLFetchScroll(m_handle, SQL_FETCH_ABSOLUTE, SQLLEN(row));
  } else {
    // From position 5, row 7 takes two more fetches, while row 3, or row 5 again, runs the query
    // anew and counts up from 0.
    if (row <= m_position) Execute();  // forward-only: read again from the start
    rc = SQL_SUCCESS;
    while (m_position < row) {
      rc = SQLFetch(m_handle);
      if (!SQL_SUCCEEDED(rc)) break;
      ++m_position;
    }
  }
  // Running past the last row is an ordinary answer, so it is sorted out before Check can treat it
  // as an error.
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, m_handle);
  // The buffer includes the terminator, so at most 999 characters of a value arrive.
  if (m_length != SQL_NULL_DATA) m_value = std::string(m_buffer.get());
  return true;
}

}  // namespace kesto::odbc
