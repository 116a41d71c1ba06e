#pragma once
// The driver manager's system folder for a whole test process. unixODBC reads ODBCSYSINI once, at its
// first look at a system data source, and keeps that folder until the process ends: a test that names
// a folder of its own later is not heard when an earlier test of the binary has looked first. A binary
// whose tests write system sources registers the environment below, so the folder is named before any
// test runs; the tests write their system odbc.ini into it and remove it when they are done.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kesto::testing {

// Made (with the machine's drivers, from /etc/odbcinst.ini) and named in ODBCSYSINI at the first call.
inline const std::filesystem::path& OdbcSystemFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-odbc-XXXXXX").string();
    std::filesystem::path made = ::mkdtemp(pattern.data());
    std::error_code ec;
    std::filesystem::copy_file("/etc/odbcinst.ini", made / "odbcinst.ini", ec);
    ::setenv("ODBCSYSINI", made.c_str(), 1);
    return made;
  }();
  return folder;
}

class OdbcSystemFolderEnvironment : public ::testing::Environment {
public:
  void SetUp() override { OdbcSystemFolder(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(OdbcSystemFolder(), ec);
  }
};

}  // namespace kesto::testing
