#pragma once
// The tables of the asset databases with their columns in bound order, and the blank template built
// from them: one DDL script per back-end that creates every table (GeneralInfo holding version "1.0").

#include <string>
#include <vector>

#include "assets_db/Dialect.h"

namespace kesto {

struct ColumnDef {
  std::string name;
  BindType type;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
};

inline constexpr const char* kDatabaseVersion = "1.0";

// FontStyles, Messages, GeneralInfo, BitmapFontTable, BitmapFonts, BitmapFontsLow, BitmapFontsHigh,
// DirectoryMap, in that order.
const std::vector<TableDef>& AssetTables();
// The table of that name (any case); null for an unknown one.
const TableDef* FindAssetTable(const std::string& name);

// The CREATE TABLE of one blank table under another name, for the back-end.
std::string BlankTableDdl(const Dialect& dialect, const TableDef& table, const std::string& targetName);
// Every statement of the blank template, in order: functions, tables, the GeneralInfo and DirectoryMap rows.
std::vector<std::string> BlankTemplateScript(const Dialect& dialect);

}  // namespace kesto
