/*
 * Turns Access SQL into what the connected database can run, then runs it. RunAccessSql is the way
 * in: it first handles the two statements that need the catalogue or the blank template, ALTER
 * COLUMN and SELECT INTO, and hands the rest to Dialect::Rewrite. Rewrite matches whole statements
 * by pattern and sends column types through AccessType, which picks a kind of column and lets
 * TypeOf spell it for the back-end. A statement that fits no pattern passes through as written,
 * apart from Like on PostgreSQL.
 */
#include "assets_db/Dialect.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "assets_db/Schema.h"

namespace kesto {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

const auto kIcase = std::regex::icase | std::regex::ECMAScript;

// Like as ILIKE, outside string literals and as a whole word.
std::string LikeAsIlike(const std::string& sql) {
  // A doubled quote inside a literal flips the flag twice, so 'it''s like' stays quoted to its end
  // and its text is not changed.
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') quoted = !quoted;
    // Both neighbours of the four letters are checked, so names such as Likes or is_like keep
    // their spelling.
    bool wordStart = i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
    if (!quoted && wordStart && i + 4 <= sql.size() && Lower(sql.substr(i, 4)) == "like" &&
        (i + 4 == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[i + 4])) || sql[i + 4] == '_'))) {
      out += "ILIKE";
      // The loop's own step adds the fourth character of the word.
      i += 3;
      continue;
    }
    out += c;
  }
  return out;
}

// The column definitions of a CREATE TABLE with their types in this dialect.
std::string MapColumnList(const Dialect& dialect, const std::string& list) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  std::string out;
  for (const std::string& raw : parts) {
    std::string part = Trim(raw);
    size_t blank = part.find_first_of(" \t\r\n");
    if (!out.empty()) out += ", ";
    // A part of a single word has no type to map and is kept as it is.
    if (blank == std::string::npos) {
      out += part;
      continue;
    }
    out += part.substr(0, blank) + " " + dialect.AccessType(Trim(part.substr(blank)));
  }
  return out;
}

// The information-schema name of a type this dialect writes for PostgreSQL.
std::string CatalogueTypeName(const std::string& type) {
  std::string lower = Lower(type);
  if (lower.rfind("varchar", 0) == 0) return "character varying";
  if (lower == "timestamp") return "timestamp without time zone";
  return lower;
}

// Puts a zero after each byte, giving 16-bit units with the low byte first: "Un" becomes 55 00 6E
// 00.
std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (unsigned char c : text) {
    bytes += static_cast<char>(c);
    bytes += '\0';
  }
  return bytes;
}

}  // namespace

std::string UninitializedTextureText() { return "Uninitialized" + std::string(686, ' '); }

// A product name containing "postgres" in any letter case selects PostgreSQL; any other name is
// treated as SQLite.
Dialect Dialect::Of(odbc::Connection& connection) {
  return Dialect(Lower(connection.DbmsName()).find("postgres") != std::string::npos ? Backend::Postgres
                                                                                       : Backend::Sqlite);
}

std::string Dialect::TypeOf(BindType type) const {
  bool pg = m_backend == Backend::Postgres;
  switch (type) {
    case BindType::Integer:
    case BindType::Long: return "INTEGER";
    case BindType::Double: return "DOUBLE PRECISION";
    case BindType::Byte: return "SMALLINT";
    case BindType::Text: return "VARCHAR(255)";
    case BindType::Date: return "TIMESTAMP";
    case BindType::Bytes: return pg ? "BYTEA" : "BLOB";
    case BindType::Memo: return "TEXT";
    case BindType::Key: return pg ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
  }
  return "TEXT";
}

// Each pattern must fit the whole type text, ignoring case and outer blanks. Bare "Text" becomes
// VARCHAR(255), "Text(64)" becomes VARCHAR(64), and "Memo" becomes the unlimited TEXT.
std::string Dialect::AccessType(const std::string& accessType) const {
  std::string type = Lower(Trim(accessType));
  std::smatch sized;
  if (std::regex_match(type, sized, std::regex(R"((?:text|varchar|char)\s*\((\d+)\))"))) return "VARCHAR(" + sized[1].str() + ")";
  if (std::regex_match(type, std::regex(R"(autoincrement(\s+primary\s+key)?|counter)"))) return TypeOf(BindType::Key);
  if (type == "integer1" || type == "byte" || type == "integer2" || type == "short" || type == "smallint")
    return TypeOf(BindType::Byte);
  if (type == "integer4" || type == "integer" || type == "long" || type == "int") return TypeOf(BindType::Integer);
  if (type == "memo" || type == "longtext") return TypeOf(BindType::Memo);
  if (type == "text") return TypeOf(BindType::Text);
  if (type == "longbinary" || type == "image" || type == "oleobject") return TypeOf(BindType::Bytes);
  if (type == "datetime" || type == "date") return TypeOf(BindType::Date);
  if (type == "double" || type == "float") return TypeOf(BindType::Double);
  // An unlisted type is passed on in upper case, so a type already written for the back-end still
  // works.
  return Upper(Trim(accessType));
}

std::vector<std::string> Dialect::FunctionDefinitions() const {
  if (m_backend != Backend::Postgres) return {};
  // Val drops white space and reads the leading number: '1 234kg' gives 1234, and 'abc' gives 0.
  // DateValue reads slashed dates month first, so 3/4/2020 is 4 March, and returns NULL for text
  // it cannot read. STRICT makes a NULL argument give NULL in both.
  return {
      "CREATE OR REPLACE FUNCTION val(text) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT AS $$ "
      "SELECT COALESCE(CAST(NULLIF(substring(regexp_replace($1, '\\s', '', 'g') from "
      "'^[-+]{0,1}[0-9]*\\.{0,1}[0-9]+'), '') AS double precision), 0) $$",
      "CREATE OR REPLACE FUNCTION val(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT "
      "AS $$ SELECT $1 $$",
      "CREATE OR REPLACE FUNCTION datevalue(text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT AS $$ "
      "BEGIN "
      "IF $1 ~ '^\\s*[0-9]{1,2}/[0-9]{1,2}/[0-9]{1,4}\\s*$' THEN RETURN to_date(trim($1), 'MM/DD/YYYY')::timestamp; "
      "END IF; "
      "RETURN CAST(trim($1) AS date)::timestamp; "
      "EXCEPTION WHEN others THEN RETURN NULL; "
      "END $$",
  };
}

// The patterns accept only plain word names for tables and columns; a bracketed or quoted name
// misses them, and its statement goes on without type mapping.
Dialect::Rewritten Dialect::Rewrite(const std::string& accessSql) const {
  std::smatch m;
  if (std::regex_match(accessSql, m, std::regex(R"(\s*ALTER\s+TABLE\s+(\w+)\s+ADD\s+COLUMN\s+(\w+)\s+([\s\S]+?)\s*)", kIcase)))
    return {"ALTER TABLE " + m[1].str() + " ADD COLUMN " + m[2].str() + " " + AccessType(m[3].str()), {}};
  if (std::regex_match(accessSql, m, std::regex(R"(\s*CREATE\s+TABLE\s+(\w+)\s*\(([\s\S]*)\)\s*)", kIcase)))
    return {"CREATE TABLE " + m[1].str() + " (" + MapColumnList(*this, m[2].str()) + ")", {}};
  // The byte column holds the text as 16-bit characters, as the readers expect.
  if (std::regex_match(accessSql, m, std::regex(R"(\s*Update\s+(\w+)\s+Set\s+Texture\s*=\s*'([^']*)'\s*)", kIcase)))
    return {"Update " + m[1].str() + " Set Texture = ?", {odbc::Param::OfBytes(Utf16Bytes(m[2].str()))}};
  // SQLite's LIKE already ignores the case of ASCII letters, so only PostgreSQL needs the other
  // operator.
  if (m_backend == Backend::Postgres) return {LikeAsIlike(accessSql), {}};
  return {accessSql, {}};
}

int64_t RunAccessSql(odbc::Connection& connection, const Dialect& dialect, const std::string& sql,
                     const std::vector<odbc::Param>& params) {
  std::smatch m;
  if (std::regex_match(sql, m, std::regex(R"(\s*ALTER\s+TABLE\s+(\w+)\s+ALTER\s+COLUMN\s+(\w+)\s+([\s\S]+?)\s*)", kIcase))) {
    // SQLite keeps any value in any column; PostgreSQL changes the type only when it differs.
    if (dialect.GetBackend() == Backend::Sqlite) return 0;
    // The new type is mapped before the comparison, so "Text(64)" is looked up as "character
    // varying" and an existing varchar column is left alone.
    std::string type = dialect.AccessType(m[3].str());
    std::optional<std::string> current = connection.QueryText(
        "SELECT data_type FROM information_schema.columns WHERE lower(table_name) = lower(?) AND "
        "lower(column_name) = lower(?) AND table_schema = current_schema()",
        {odbc::Param::OfText(m[1].str()), odbc::Param::OfText(m[2].str())});
    if (current && *current == CatalogueTypeName(type)) return 0;
    // PostgreSQL converts the stored values through the USING cast, and the statement fails if one
    // of them cannot be converted. A column the catalogue did not find also gets here, so the
    // database reports the error.
    return connection.Execute("ALTER TABLE " + m[1].str() + " ALTER COLUMN " + m[2].str() + " TYPE " + type +
                              " USING " + m[2].str() + "::" + type);
  }
  // The first name is the table to create and the second the template table. The file after IN is
  // ignored, because the definition comes from the schema in the program and no other database is
  // opened.
  if (std::regex_match(sql, m, std::regex(R"(\s*SELECT\s+\*\s+INTO\s+(\w+)\s+IN\s+'[^']*'\s+FROM\s+(\w+)\s*)", kIcase))) {
    const TableDef* table = FindAssetTable(m[2].str());
    if (table == nullptr) throw odbc::OdbcError("The blank template has no table " + m[2].str(), "42S02");
    return connection.Execute(BlankTableDdl(dialect, *table, m[1].str()));
  }
  Dialect::Rewritten rewritten = dialect.Rewrite(sql);
  if (rewritten.sql.empty()) return 0;
  // Parameters made by the rewrite replace the caller's, since the rewritten text then has its own
  // single placeholder.
  return connection.Execute(rewritten.sql, rewritten.params.empty() ? params : rewritten.params);
}

}  // namespace kesto
