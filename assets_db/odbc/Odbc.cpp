/*
 * Wraps ODBC handles and turns failed calls into OdbcError carrying the driver's own text and
 * SQLSTATE. A Connection takes its handle from one environment shared by the whole process, and a
 * Statement takes its handle from a Connection, which must outlive it. Data flows from Param
 * values into buffers the statement owns, through the driver, and back column by column as
 * optionals that are empty for NULL. The order is prepare, Execute, Fetch, then the column readers
 * on the current row. Transactions work by switching the connection's autocommit off and on again.
 */
#include "assets_db/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <ctime>

namespace kesto::odbc {
// Odbc.h declares the length array as long to keep ODBC types out of the header; Execute binds its
// elements as SQLLEN, so the two must have the same size.
static_assert(sizeof(SQLLEN) == sizeof(long));

namespace {

// The environment is made on first use and kept until the process ends. A failed allocation is
// remembered too, so each later call throws again without another try.
SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) return SQLHENV(SQL_NULL_HENV);
    // The version must be set before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return handle;
  }();
  if (env == SQL_NULL_HENV) throw OdbcError("The ODBC driver manager could not start", "HY001");
  return env;
}

void Check(SQLRETURN rc, short type, void* handle) { ThrowOnError(rc, type, handle); }

}  // namespace

// SQL_NO_DATA passes as an answer and not a failure: SQLFetch gives it past the last row, and
// SQLExecute may give it for an UPDATE or DELETE that matches no row.
void ThrowOnError(short rc, short handleType, void* handle) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  std::string state;
  std::string text = DiagnosticText(handleType, handle, &state);
  if (text.empty()) text = "ODBC call failed (" + std::to_string(rc) + ")";
  throw OdbcError(text, state);
}

// Records are numbered from 1 and read until the handle has no more. The state is taken from the
// first record only, and only if the caller's string is still empty. A message longer than 1023
// bytes arrives cut, which still counts as success.
std::string DiagnosticText(short handleType, void* handle, std::string* state) {
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR sqlState[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, sqlState, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!text.empty()) text += "\n";
    text += reinterpret_cast<char*>(message);
    if (state != nullptr && state->empty()) *state = reinterpret_cast<char*>(sqlState);
  }
  return text;
}

// A closing brace is doubled so that it does not end the value: a}b becomes {a}}b}.
std::string BraceQuote(const std::string& value) {
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

// Statement ------------------------------------------------------------------------------------------

Statement::Statement(Connection& connection, const std::string& sql) : m_connection(connection) {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &handle), SQL_HANDLE_DBC, connection.Handle());
  m_handle = handle;
  // SQLPrepare takes a pointer to non-const text, hence the copy.
  std::string text = sql;
  Check(SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), SQL_HANDLE_STMT, handle);
}

Statement::~Statement() {
  if (m_handle != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
}

// Can be called again on the same prepared statement. The driver reads the bound pointers only
// when SQLExecute runs, so values and lengths are kept in members.
void Statement::Execute(const std::vector<Param>& params) {
  // An open result set from an earlier run would make the next SQLExecute fail, and the old
  // bindings point into buffers that the next lines replace.
  SQLFreeStmt(m_handle, SQL_CLOSE);
  SQLFreeStmt(m_handle, SQL_RESET_PARAMS);
  // Both arrays get their full size before the first binding; growing them inside the loop would
  // move elements whose addresses the driver already holds.
  m_buffers.assign(params.size(), std::string());
  m_lengths.assign(params.size(), 0);
  for (size_t i = 0; i < params.size(); ++i) {
    const Param& p = params[i];
    std::string& buffer = m_buffers[i];
    SQLLEN& length = m_lengths[i];
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
    switch (p.kind) {
      case Param::Null: length = SQL_NULL_DATA; break;
      case Param::Text:
        buffer = p.text;
        length = static_cast<SQLLEN>(buffer.size());
        // Texts of more than 255 bytes are declared as the long type: 255 bytes go as VARCHAR, 256
        // as LONGVARCHAR.
        if (buffer.size() > 255) sqlType = SQL_LONGVARCHAR;
        break;
      case Param::Bytes:
        buffer = p.text;
        length = static_cast<SQLLEN>(buffer.size());
        cType = SQL_C_BINARY;
        sqlType = SQL_VARBINARY;  // bytea on PostgreSQL; LONGVARBINARY would mean a large object there
        break;
      case Param::Integer: {
        SQLINTEGER value = static_cast<SQLINTEGER>(p.integer);
        // The number is kept as raw bytes in the member buffer, because the local variable is gone
        // before SQLExecute reads it.
        buffer.assign(reinterpret_cast<const char*>(&value), sizeof value);
        length = sizeof value;
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        break;
      }
      case Param::Double: {
        SQLDOUBLE value = p.number;
        buffer.assign(reinterpret_cast<const char*>(&value), sizeof value);
        length = sizeof value;
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        break;
      }
    }
    if (buffer.empty()) buffer.resize(1);  // a valid pointer also for empty values
    // The declared size is never 0, which drivers may refuse: a three-byte text gives 3, an empty
    // text or NULL gives 1. The true length, or the NULL mark, travels in the length variable.
    SQLULEN size = std::max<SQLULEN>(1, length > 0 ? length : 1);
    Check(SQLBindParameter(m_handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, 0,
                           buffer.data(), static_cast<SQLLEN>(buffer.size()), &length),
          SQL_HANDLE_STMT, m_handle);
  }
  Check(SQLExecute(m_handle), SQL_HANDLE_STMT, m_handle);
}

int Statement::ColumnCount() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(m_handle, &count), SQL_HANDLE_STMT, m_handle);
  return count;
}

std::vector<ColumnInfo> Statement::Columns() {
  std::vector<ColumnInfo> columns;
  int count = ColumnCount();
  for (int i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeCol(m_handle, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength, &type, &size, &digits,
                         &nullable),
          SQL_HANDLE_STMT, m_handle);
    columns.push_back({reinterpret_cast<char*>(name), type});
  }
  return columns;
}

// Must succeed before a column is read, since the readers work on the row it moved to.
bool Statement::Fetch() {
  SQLRETURN rc = SQLFetch(m_handle);
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, m_handle);
  return true;
}

int64_t Statement::RowCount() {
  SQLLEN count = 0;
  Check(SQLRowCount(m_handle, &count), SQL_HANDLE_STMT, m_handle);
  return count;
}

// Repeated SQLGetData calls on one column each continue where the last one stopped. A text of
// 10000 bytes comes as 4095, 4095 and 1810. An empty value gives an empty string, distinct from
// NULL.
std::optional<std::string> Statement::ReadLong(int column, int cType) {
  std::string value;
  char chunk[4096];
  // For text the driver ends each chunk with a zero byte, which takes one place; binary chunks use
  // the whole array.
  const size_t room = cType == SQL_C_CHAR ? sizeof chunk - 1 : sizeof chunk;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column), static_cast<SQLSMALLINT>(cType), chunk,
                              sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, m_handle);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // The indicator tells what was left before this call, not what was copied, so when it exceeds
    // the chunk, or the total is unknown, the chunk is full.
    size_t got = (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room) ? room : indicator;
    value.append(chunk, got);
    // Plain success marks the last piece; a cut piece answers success with info and the loop goes
    // on.
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

std::optional<std::string> Statement::Text(int column) { return ReadLong(column, SQL_C_CHAR); }
std::optional<std::string> Statement::Bytes(int column) { return ReadLong(column, SQL_C_BINARY); }

std::optional<int64_t> Statement::Integer(int column) {
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  Check(SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, sizeof value, &indicator),
        SQL_HANDLE_STMT, m_handle);
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

std::optional<double> Statement::Double(int column) {
  SQLDOUBLE value = 0;
  SQLLEN indicator = 0;
  Check(SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &value, sizeof value, &indicator),
        SQL_HANDLE_STMT, m_handle);
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

std::optional<int64_t> Statement::Timestamp(int column) {
  SQL_TIMESTAMP_STRUCT value{};
  SQLLEN indicator = 0;
  Check(SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_TIMESTAMP, &value, sizeof value,
                   &indicator),
        SQL_HANDLE_STMT, m_handle);
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0. 1970-01-02 00:00:00 becomes 70, 0,
  // 2 and yields 86400. Fractions of a second are dropped.
  tm.tm_year = value.year - 1900;
  tm.tm_mon = value.month - 1;
  tm.tm_mday = value.day;
  tm.tm_hour = value.hour;
  tm.tm_min = value.minute;
  tm.tm_sec = value.second;
  // timegm reads the fields as UTC, so the machine's time zone has no influence.
  return static_cast<int64_t>(timegm(&tm));
}

// Connection -----------------------------------------------------------------------------------------

Connection::Connection() {
  SQLHENV env = Environment();
  SQLHDBC handle = SQL_NULL_HDBC;
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &handle), SQL_HANDLE_ENV, env);
  m_handle = handle;
}

Connection::~Connection() {
  // A connection handle can only be freed once it is disconnected.
  Close();
  if (m_handle != nullptr) SQLFreeHandle(SQL_HANDLE_DBC, m_handle);
}

// An open connection is closed first, so the same object can be used to connect again.
void Connection::Open(const std::string& connectText) {
  Close();
  std::string text = connectText;
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  Check(SQLDriverConnect(m_handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out, sizeof out,
                         &outLength, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, m_handle);
  m_open = true;
}

// A connection that is not open answers false, as does a driver that cannot tell.
bool Connection::IsDead() const {
  if (!m_open) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttr(m_handle, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

// The search is held to position 0, so only the leading class counts: 08S01 matches, 42S02 does
// not.
bool IsConnectionLost(const OdbcError& error) { return error.State().rfind("08", 0) == 0; }

void Connection::Close() {
  if (!m_open) return;
  SQLDisconnect(m_handle);
  m_open = false;
}

int64_t Connection::Execute(const std::string& sql, const std::vector<Param>& params) {
  Statement statement(*this, sql);
  statement.Execute(params);
  return statement.RowCount();
}

// Only the first row is fetched; the rest of the result goes away with the statement.
std::optional<std::string> Connection::QueryText(const std::string& sql, const std::vector<Param>& params) {
  Statement statement(*this, sql);
  statement.Execute(params);
  if (!statement.Fetch()) return std::nullopt;
  return statement.Text(1);
}

// ODBC has no call that begins a transaction: with autocommit off, the next statement opens one.
void Connection::BeginTransaction() {
  Check(SQLSetConnectAttr(m_handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, m_handle);
}

void Connection::Commit() {
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_handle, SQL_COMMIT);
  // The check comes before autocommit is restored, so a failed commit throws with the transaction
  // mode still on. Transaction then stays undone and its destructor rolls back, which also
  // restores autocommit.
  Check(rc, SQL_HANDLE_DBC, m_handle);
  SQLSetConnectAttr(m_handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// Results are ignored because this runs from the destructor of Transaction, where an exception
// would end the program.
void Connection::Rollback() {
  SQLEndTran(SQL_HANDLE_DBC, m_handle, SQL_ROLLBACK);
  SQLSetConnectAttr(m_handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

std::string Connection::DbmsName() {
  SQLCHAR name[128] = {};
  SQLSMALLINT length = 0;
  Check(SQLGetInfo(m_handle, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC, m_handle);
  return reinterpret_cast<char*>(name);
}

Transaction::~Transaction() {
  if (!m_done) m_connection.Rollback();
}

void Transaction::Commit() {
  m_connection.Commit();
  // Set only after the commit succeeded, so a commit that throws still leads to the rollback.
  m_done = true;
}

}  // namespace kesto::odbc
