#pragma once
// The asset databases keep their statements in Access SQL as written; a dialect rewrites only what its
// back-end cannot run as it stands: column types in DDL, ALTER COLUMN, Like (case-insensitive on every
// back-end), a text assigned to the Texture byte column, and the copy of a blank table ("SELECT * INTO").
// Val and DateValue are SQL functions on both back-ends (our SQLite extension; PostgreSQL functions
// created with the schema), so statements keep calling them by name.

#include <string>
#include <vector>

#include "assets_db/odbc/Odbc.h"

namespace kesto {

enum class Backend { Sqlite, Postgres };

// What a bound column holds (Key: the row key the database assigns).
enum class BindType { Integer, Long, Double, Byte, Text, Date, Bytes, Memo, Key };

class Dialect {
public:
  explicit Dialect(Backend backend) : m_backend(backend) {}
  // By the connection's database product.
  static Dialect Of(odbc::Connection& connection);

  Backend GetBackend() const { return m_backend; }
  std::string TypeOf(BindType type) const;
  // An Access column type ("Integer1", "Memo", "varchar(64)", "AUTOINCREMENT PRIMARY KEY", ...).
  std::string AccessType(const std::string& accessType) const;
  // The statements that make Val and DateValue on back-ends where the schema carries them.
  std::vector<std::string> FunctionDefinitions() const;

  struct Rewritten {
    std::string sql;  // empty: nothing to run on this back-end
    std::vector<odbc::Param> params;
  };
  // The statement as this back-end runs it, for statements that need no look at the catalogue.
  Rewritten Rewrite(const std::string& accessSql) const;

private:
  Backend m_backend;
};

// Runs one Access statement through the connection's dialect and returns the rows it touched.
int64_t RunAccessSql(odbc::Connection& connection, const Dialect& dialect, const std::string& sql,
                     const std::vector<odbc::Param>& params = {});

// "Uninitialized" followed by 686 blanks: what older databases held in the Texture column.
std::string UninitializedTextureText();

}  // namespace kesto
