#pragma once
// A fresh, empty database per test on either back-end: a SQLite file in the test's own folder, or a
// database of its own on the throw-away PostgreSQL server that tools/test starts on loopback
// (KESTO_TEST_PG_PORT, KESTO_TEST_PG_USER, KESTO_TEST_PG_PASSFILE). The test's ODBCINI points into
// its folder, so nothing outside it changes.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "assets_db/DataSources.h"
#include "assets_db/Dialect.h"
#include "assets_db/odbc/Installer.h"
#include "assets_db/odbc/Odbc.h"

namespace kesto::testing {

inline std::filesystem::path MakeScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kesto-assets-XXXXXX").string();
  std::filesystem::path folder = ::mkdtemp(pattern.data());
  ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
  return folder;
}

inline std::string BackendName(Backend backend) { return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

class ScratchDatabase {
public:
  explicit ScratchDatabase(Backend backend) : m_backend(backend), m_folder(MakeScratchFolder()) {
    if (backend == Backend::Sqlite) {
      m_file = (m_folder / "assets.db").string();
      m_connectText = ConnectTextForFile(m_file);
    } else if (!OpenPostgres()) {
      return;
    }
    m_db = std::make_unique<odbc::Connection>();
    m_db->Open(m_connectText);
  }

  ~ScratchDatabase() {
    m_db.reset();
    if (!m_pgName.empty()) {
      odbc::Connection admin;
      admin.Open(PostgresText("postgres"));
      admin.Execute("DROP DATABASE IF EXISTS " + m_pgName);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }

  bool Available() const { return m_db != nullptr; }
  const std::string& SkipReason() const { return m_skip; }
  odbc::Connection& Db() { return *m_db; }
  const std::string& File() const { return m_file; }
  const std::string& ConnectText() const { return m_connectText; }
  const std::filesystem::path& Folder() const { return m_folder; }
  Backend GetBackend() const { return m_backend; }

  // A user data source named `dsn` that opens this database.
  bool RegisterAs(const std::string& dsn, std::string* error) {
    if (m_backend == Backend::Sqlite) return RegisterDataSource(dsn, m_file, error);
    return odbc::WriteDataSource(dsn, kPostgresDriverName,
                                 {{"Servername", "127.0.0.1"}, {"Port", m_port}, {"Database", m_pgName},
                                  {"Username", m_user}, {"Password", m_password}},
                                 error);
  }

  // PostgreSQL: the server ends every connection to this database, as a restart of the server does to
  // its clients; the scratch's own connection is then made again. False on SQLite.
  bool DropConnections() {
    if (m_pgName.empty()) return false;
    odbc::Connection admin;
    admin.Open(PostgresText("postgres"));
    admin.QueryText("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = ?",
                    {odbc::Param::OfText(m_pgName)});
    // The server takes a moment to end them; until none is left, a new connection could be ended too.
    for (int i = 0; i < 200; ++i) {
      auto left = admin.QueryText("SELECT count(*) FROM pg_stat_activity WHERE datname = ?", {odbc::Param::OfText(m_pgName)});
      if (left && *left == "0") break;
      ::usleep(10000);
    }
    m_db->Close();
    m_db->Open(m_connectText);
    return true;
  }

private:
  std::string PostgresText(const std::string& database) const {
    return std::string("DRIVER={") + kPostgresDriverName + "};SERVER=127.0.0.1;PORT=" + m_port +
           ";DATABASE=" + database + ";UID=" + m_user + ";PWD=" + odbc::BraceQuote(m_password);
  }

  bool OpenPostgres() {
    const char* port = std::getenv("KESTO_TEST_PG_PORT");
    const char* user = std::getenv("KESTO_TEST_PG_USER");
    const char* passFile = std::getenv("KESTO_TEST_PG_PASSFILE");
    if (port == nullptr || user == nullptr || passFile == nullptr) {
      m_skip = "no PostgreSQL test server (tools/test starts one)";
      return false;
    }
    m_port = port;
    m_user = user;
    std::ifstream in(passFile);
    std::getline(in, m_password);
    static int counter = 0;
    m_pgName = "kesto_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    odbc::Connection admin;
    admin.Open(PostgresText("postgres"));
    admin.Execute("CREATE DATABASE " + m_pgName);
    m_connectText = PostgresText(m_pgName);
    return true;
  }

  Backend m_backend;
  std::filesystem::path m_folder;
  std::string m_file, m_connectText, m_skip;
  std::string m_port, m_user, m_password, m_pgName;
  std::unique_ptr<odbc::Connection> m_db;
};

}  // namespace kesto::testing
