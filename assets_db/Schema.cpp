/*
 * Holds the layout of the asset databases as data and turns it into SQL. Functions in the unnamed
 * namespace build the column lists; AssetTables gathers them once into a list that lives until the
 * program ends, and FindAssetTable searches it. BlankTableDdl renders one definition with the
 * column types the Dialect supplies, and BlankTemplateScript joins those statements with the first
 * rows. Names and order pass unchanged into the SQL, so an edit to a list here alters the
 * databases created from it.
 */
#include "assets_db/Schema.h"

#include <strings.h>

namespace kesto {
namespace {

using B = BindType;

// Column names reach the CREATE TABLE statement letter for letter, so even an odd spelling such as
// FXAnitA is part of the schema and must match the name used in queries. Code that binds by
// position depends on the order too, so moving an entry is as much a schema change as renaming it.
TableDef FontStyles() {
  return {"FontStyles",
          {{"ID", B::Key},
           {"LargeThumbnailBitmap", B::Bytes},
           {"SmallThumbnailBitmap", B::Bytes},
           {"StyleName", B::Text},
           {"Typeface", B::Text},
           {"Comments", B::Text},
           {"Keywords", B::Text},
           {"Height", B::Text},
           {"Edge", B::Text},
           {"LastModified", B::Date},
           {"SortOrder", B::Integer},
           {"FXBodyColor", B::Long},
           {"FXBodyHShear", B::Double},
           {"FXBodyVShear", B::Double},
           {"FXBodyRotate", B::Integer},
           {"FXBodyHFlip", B::Byte},
           {"FXBodyVFlip", B::Byte},
           {"FXBodyASP", B::Double},
           {"FXSampleRatio", B::Integer},
           {"FXAntiF", B::Integer},
           {"FXAnitA", B::Integer},
           {"FXTransparency", B::Integer},
           {"FXTransparencyDO", B::Integer},
           {"FXSoftness", B::Integer},
           {"FXLeading", B::Integer},
           {"FXKerning", B::Integer},
           {"FXSpaceWidth", B::Integer},
           {"FXEdgeHShear", B::Double},
           {"FXEdgeVShear", B::Double},
           {"FXEdgeHFlip", B::Byte},
           {"FXEdgeVFlip", B::Byte},
           {"FXEdgeDistance", B::Integer},
           {"FXEdgeAngle", B::Integer},
           {"FXEdgeBlur", B::Integer},
           {"FXEdgeChoice", B::Integer},
           {"FXEdgeColor", B::Long},
           {"FXEdgeTransparency", B::Integer},
           {"FXEdgeTransparencyDO", B::Integer},
           {"FXEdgeSoftness", B::Integer},
           {"FontHeight", B::Long},
           {"FontWidth", B::Long},
           {"FontEscapement", B::Long},
           {"FontOrientation", B::Long},
           {"FontWeight", B::Long},
           {"FontItalic", B::Long},
           {"FontUnderline", B::Byte},
           {"FontStrikeOut", B::Byte},
           {"FontCharSet", B::Byte},
           {"FontOutPrecision", B::Byte},
           {"FontClipPrecision", B::Byte},
           {"FontQuality", B::Byte},
           {"FontPitchAndFamily", B::Byte},
           {"FontFaceName", B::Text},
           {"Reserved1", B::Integer},
           {"Reserved2", B::Integer},
           {"FXTexturePath", B::Text},
           {"PackedEffectData", B::Bytes},
           {"TexturePath", B::Text},
           {"UseTexture", B::Byte},
           {"FXUseTexture", B::Byte},
           {"HotKey", B::Memo},
           {"GUIDString", B::Text},
           {"Texture", B::Bytes},
           {"MorventFontFile", B::Text}}};
}

TableDef Messages() {
  return {"Messages",
          {{"ID", B::Key},
           {"MessageNumber", B::Integer},
           {"LargeThumbnailBitmap", B::Bytes},
           {"SmallThumbnailBitmap", B::Bytes},
           {"Author", B::Text},
           {"Title", B::Text},
           {"Comments", B::Text},
           {"Keywords", B::Text},
           {"Subject", B::Text},
           {"LastModified", B::Date},
           {"PathAndFile", B::Text},
           {"SortOrder", B::Integer},
           {"AssetType", B::Byte},
           {"AssetGUID", B::Text},
           {"AssetClass", B::Text},
           {"AssetHome", B::Text},
           {"HomeVersion", B::Text},
           {"LocalVersion", B::Text},
           {"AssetStatus", B::Text}}};
}

// Names for the 95 printable ASCII characters in code order, so index i stands for code 32 + i.
// 'A' follows 16 signs, 10 digits and 7 more signs, which puts KeyA at index 33, code 65. The
// blocks below must keep this order and length, or every later name shifts to another character.
// The list is built on the first call and shared afterwards.
const std::vector<std::string>& PrintableKeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"KeySpace",         "KeyExclamationPoint", "KeyDoubleQuote",      "KeyPoundSign",
                                  "KeyDollarSign",    "KeyPercentSign",      "KeyAmpersand",        "KeySingleQuote",
                                  "KeyLeftParentheses", "KeyRightParentheses", "KeyAsterisk",       "KeyPlusSign",
                                  "KeyComma",         "KeyMinusSign",        "KeyPeriod",           "KeySlash"};
    for (char c = '0'; c <= '9'; ++c) n.push_back(std::string("Key") + c);
    for (const char* name : {"KeyColon", "KeySemiColon", "KeyLessThanSign", "KeyEqualSign", "KeyGreaterThanSign",
                             "KeyQuestionMark", "KeyAtSign"})
      n.push_back(name);
    for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string("Key") + c);
    for (const char* name : {"KeyLeftBrace", "KeyBackSlash", "KeyRightBrace", "KeyCaret", "KeyUnderscore",
                             "KeyApostrophe"})
      n.push_back(name);
    // Lower-case letters get their own prefix because SQL column names are commonly compared
    // without regard to case: KeyA and Keya would clash in one table.
    for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string("KeyLower") + c);
    for (const char* name : {"KeyLeftCurlyBrace", "KeyPipe", "KeyRightCurlyBrace", "KeyTilda"}) n.push_back(name);
    return n;
  }();
  return names;
}

// Puts an ID in front of one text column per key. The ID is a plain Integer here, not a Key as in
// FontStyles. Because of it, the key at index i of the list becomes column i + 1.
TableDef KeyTable(const std::string& name, const std::vector<std::string>& keys) {
  TableDef table{name, {{"ID", B::Integer}}};
  for (const std::string& key : keys) table.columns.push_back({key, B::Text});
  return table;
}

// Covers codes 0 to 127 in order: 32 control names, the 95 printable ones and KeyDEL, 128 in all.
// A name's index is its code, so KeySpace lands at 32 and KeyDEL at 127.
std::vector<std::string> LowKeyNames() {
  std::vector<std::string> keys;
  for (const char* name : {"KeyNUL", "KeySOH", "KeySTX", "KeyETX", "KeyEOT", "KeyENQ", "KeyACK", "KeyBEL",
                           "KeyBS",  "KeyHT",  "KeyLF",  "KeyVT",  "KeyFF",  "KeyCR",  "KeySO",  "KeySI",
                           "KeySLE", "KeyCS1", "KeyDC2", "KeyDC3", "KeyDC4", "KeyNAK", "KeySYN", "KeyETB",
                           "KeyCAN", "KeyEM",  "KeySTB", "KeyESC", "KeyFS",  "KeyGS",  "KeyRS",  "KeyUS"})
    keys.push_back(name);
  for (const std::string& name : PrintableKeyNames()) keys.push_back(name);
  keys.push_back("KeyDEL");
  return keys;
}

std::vector<std::string> HighKeyNames() {
  std::vector<std::string> keys;
  // The counter is an int because an 8-bit one could never exceed 255 and the loop would not end.
  // It yields Key128 to Key255, 128 names, carrying on where the low table stops.
  for (int code = 128; code <= 255; ++code) keys.push_back("Key" + std::to_string(code));
  return keys;
}

}  // namespace

const std::vector<TableDef>& AssetTables() {
  // Built on the first call and not changed afterwards, which is why FindAssetTable can hand out
  // pointers into it without passing on ownership.
  static const std::vector<TableDef> tables = {
      FontStyles(),
      Messages(),
      {"GeneralInfo", {{"ID", B::Integer}, {"DatabaseVersion", B::Text}}},
      {"BitmapFontTable",
       {{"ID", B::Key}, {"FontRecordID", B::Integer}, {"PathAndFile", B::Text}, {"CharCode", B::Integer}}},
      KeyTable("BitmapFonts", PrintableKeyNames()),
      KeyTable("BitmapFontsLow", LowKeyNames()),
      KeyTable("BitmapFontsHigh", HighKeyNames()),
      {"DirectoryMap", {{"ID", B::Key}, {"Name", B::Text}, {"Parent", B::Integer}, {"Class", B::Text}}},
  };
  return tables;
}

const TableDef* FindAssetTable(const std::string& name) {
  for (const TableDef& table : AssetTables())
    if (strcasecmp(table.name.c_str(), name.c_str()) == 0) return &table;
  return nullptr;
}

// Joins name and type pairs with commas, giving for GeneralInfo "CREATE TABLE GeneralInfo (ID
// <type>, DatabaseVersion <type>)". Nothing is quoted, so targetName must already be in a form the
// back-end accepts.
std::string BlankTableDdl(const Dialect& dialect, const TableDef& table, const std::string& targetName) {
  std::string ddl = "CREATE TABLE " + targetName + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) ddl += ", ";
    ddl += table.columns[i].name + " " + dialect.TypeOf(table.columns[i].type);
  }
  return ddl + ")";
}

std::vector<std::string> BlankTemplateScript(const Dialect& dialect) {
  std::vector<std::string> script = dialect.FunctionDefinitions();
  for (const TableDef& table : AssetTables()) script.push_back(BlankTableDdl(dialect, table, table.name));
  // The rows come after the loop because their tables must exist by then. GeneralInfo's ID is a
  // plain Integer, so the statement supplies the 1 itself.
  script.push_back(std::string("INSERT INTO GeneralInfo (ID, DatabaseVersion) VALUES (1, '") + kDatabaseVersion + "')");
  script.push_back("INSERT INTO DirectoryMap (Name, Parent) VALUES ('Root', 0)");
  // Neither DirectoryMap row gives an ID, as that column is a Key. Parent 1 points at Root only
  // when Root, as the first row, is numbered 1, so these two statements must keep their order.
  script.push_back("INSERT INTO DirectoryMap (Name, Parent) VALUES ('Trash', 1)");
  return script;
}

}  // namespace kesto
