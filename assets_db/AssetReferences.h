#pragma once
// Asset references by GUID: "GUID://source/table/guid[.extension]" names a message or picture by its row
// in an asset database instead of by its file. Resolving follows link rows (AssetType 5) within a table
// and across data sources, at most 16 rows along one chain. Only data sources that are browser
// databases are asked; the GUID reaches the database as a bound parameter.

#include <string>

namespace kesto {

inline constexpr int kAssetLinkDepth = 16;
inline constexpr int kAssetTypeLink = 5;

bool IsGuidReference(const std::string& text);
bool ParseGuidReference(const std::string& text, std::string* source, std::string* table, std::string* guid);
// A text that is no reference is copied as it is (true). A reference gives the file it resolves to;
// false (and `path` untouched) when it does not resolve.
bool ResolveAssetPath(const char* text, std::string* path);
bool LookupAssetGuid(const std::string& source, const std::string& table, const std::string& guid, std::string* path,
                     int depth);
// Drops the kept connections (they are kept per data source between look-ups).
void CloseAssetConnections();

}  // namespace kesto
