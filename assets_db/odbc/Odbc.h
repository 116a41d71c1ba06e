#pragma once
// A small layer over the unixODBC driver manager: handles that free themselves, the drivers' diagnostic
// texts in exceptions, prepared statements with bound text and byte parameters, columns read by position
// (long ones in chunks) and transactions. No ODBC header leaks out of here.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesto::odbc {

// A failed ODBC call; what() is the driver's diagnostic text ("[driver] message (SQLSTATE)").
class OdbcError : public std::runtime_error {
public:
  OdbcError(const std::string& text, std::string state) : std::runtime_error(text), m_state(std::move(state)) {}
  const std::string& State() const { return m_state; }

private:
  std::string m_state;
};

// One parameter of a prepared statement.
struct Param {
  enum Kind { Null, Text, Integer, Double, Bytes } kind = Null;
  std::string text;  // Text, and the bytes of Bytes
  int64_t integer = 0;
  double number = 0;

  static Param OfText(std::string value) { return {Text, std::move(value), 0, 0}; }
  static Param OfInteger(int64_t value) { return {Integer, {}, value, 0}; }
  static Param OfDouble(double value) { return {Double, {}, 0, value}; }
  static Param OfBytes(std::string value) { return {Bytes, std::move(value), 0, 0}; }
};

struct ColumnInfo {
  std::string name;
  int sqlType = 0;  // the ODBC SQL type code
};

class Connection;

// A prepared statement on a connection. Columns are numbered from 1, as ODBC numbers them.
class Statement {
public:
  Statement(Connection& connection, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Execute(const std::vector<Param>& params = {});
  int ColumnCount();
  std::vector<ColumnInfo> Columns();
  bool Fetch();  // false past the last row
  int64_t RowCount();  // rows an UPDATE/INSERT/DELETE touched

  // The column of the current row; none for NULL. Long values are read in chunks.
  std::optional<std::string> Text(int column);
  std::optional<std::string> Bytes(int column);
  std::optional<int64_t> Integer(int column);
  std::optional<double> Double(int column);
  // Seconds since 1970 (UTC) of a date column.
  std::optional<int64_t> Timestamp(int column);

private:
  std::optional<std::string> ReadLong(int column, int cType);
  void* m_handle = nullptr;
  Connection& m_connection;
  std::vector<std::string> m_buffers;  // parameter data alive until the next Execute
  std::vector<long> m_lengths;
};

class Connection {
public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects without any prompt; throws OdbcError with the driver's text.
  void Open(const std::string& connectText);
  void Close();
  bool IsOpen() const { return m_open; }
  // True when the driver knows the link to the server is gone (the server restarted, the network
  // dropped): every statement would fail until the connection is made again.
  bool IsDead() const;

  // Runs one statement (prepared, then executed) and returns the rows it touched.
  int64_t Execute(const std::string& sql, const std::vector<Param>& params = {});
  // The first column of the first row, as text; none without a row or for NULL.
  std::optional<std::string> QueryText(const std::string& sql, const std::vector<Param>& params = {});

  void BeginTransaction();
  void Commit();
  void Rollback();

  std::string DbmsName();
  void* Handle() const { return m_handle; }

private:
  void* m_handle = nullptr;
  bool m_open = false;
};

// Commits on Commit(); rolls back when it goes out of scope without.
class Transaction {
public:
  explicit Transaction(Connection& connection) : m_connection(connection) { m_connection.BeginTransaction(); }
  ~Transaction();
  void Commit();

private:
  Connection& m_connection;
  bool m_done = false;
};

// The diagnostic records of a handle, joined by newlines.
std::string DiagnosticText(short handleType, void* handle, std::string* state = nullptr);
// A statement failed because the connection is gone: SQLSTATE class 08 (connection exception).
bool IsConnectionLost(const OdbcError& error);
// Throws OdbcError with the handle's diagnostics unless the call's answer is success or no data.
void ThrowOnError(short rc, short handleType, void* handle);

// The value of one connection-text attribute in braces, so ';' '=' and '}' inside it keep their meaning.
std::string BraceQuote(const std::string& value);

}  // namespace kesto::odbc
