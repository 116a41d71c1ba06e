#include "assets_db/AssetReferences.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <list>
#include <memory>
#include <mutex>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/DataSources.h"
#include "assets_db/odbc/Odbc.h"

namespace kesto {
namespace {

constexpr size_t kKeptConnections = 4;

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The table name is joined into the SQL text, where a bound parameter cannot stand, so only
// letters, digits and underscores pass. An empty name fails.
bool IsPlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

// Connections kept per data source, newest first, so a PostgreSQL source is not connected again for
// every path. Each is known to be a browser database.
struct KeptConnection {
  std::string source;
  std::unique_ptr<odbc::Connection> db;
};

struct Connections {
  std::recursive_mutex lock;  // a link into another source looks up while the first is held
  std::list<KeptConnection> kept;
};

Connections& Kept() {
  static Connections c;
  return c;
}

bool IsBrowserConnection(odbc::Connection& db) {
  CGeneralInfoRecordset info(db);
  if (!info.OpenReporting(false, true) || !info.HasRecord()) return false;
  return SameText(info.m_DatabaseVersion, kDatabaseVersion);
}

// The source's connection, opened when none is kept; null when it cannot be opened or is no browser
// database. Called with the lock held.
odbc::Connection* ConnectionFor(const std::string& source) {
  auto& kept = Kept().kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (!SameText(it->source, source)) continue;
    // Splicing moves the node without copying it and keeps the list ordered by last use, so the
    // entry dropped below is the one unused for longest.
    kept.splice(kept.begin(), kept, it);
    return kept.front().db.get();
  }
  try {
    auto db = std::make_unique<odbc::Connection>();
    db->Open(ConnectTextForDataSource(source));
    if (!IsBrowserConnection(*db)) return nullptr;
    kept.push_front({source, std::move(db)});
    if (kept.size() > kKeptConnections) kept.pop_back();
    return kept.front().db.get();
  } catch (const odbc::OdbcError&) {
    return nullptr;
  }
}

void Forget(const std::string& source) {
  Kept().kept.remove_if([&](const KeptConnection& k) { return SameText(k.source, source); });
}

// Adds only the braces that are missing: ab becomes {ab}, and an empty text becomes {}.
std::string Braced(std::string guid) {
  if (guid.empty() || guid.front() != '{') guid.insert(guid.begin(), '{');
  if (guid.back() != '}') guid.push_back('}');
  return guid;
}

}  // namespace

bool IsGuidReference(const std::string& text) {
  return text.size() > 7 && strncasecmp(text.c_str(), "GUID://", 7) == 0;
}

bool ParseGuidReference(const std::string& text, std::string* source, std::string* table, std::string* guid) {
  if (!IsGuidReference(text)) return false;
  std::string t = text;
  const size_t dot = t.rfind('.');
  if (dot != std::string::npos) t.resize(dot);
  const size_t first = t.find('/', 7);
  if (first == std::string::npos || first + 1 >= t.size()) return false;
  const size_t second = t.find('/', first + 1);
  if (second == std::string::npos || second + 1 >= t.size()) return false;
  *source = t.substr(7, first - 7);
  *table = t.substr(first + 1, second - first - 1);
  *guid = t.substr(second + 1);
  return true;
}

bool ResolveAssetPath(const char* text, std::string* path) {
  const std::string given = text ? text : "";
  if (!IsGuidReference(given)) {
    *path = given;
    return true;
  }
  std::string source, table, guid;
  if (!ParseGuidReference(given, &source, &table, &guid)) return false;
  if (source.empty() || (table.empty() && guid.empty())) return false;
  return LookupAssetGuid(source, table, guid, path, 0);
}

bool LookupAssetGuid(const std::string& source, const std::string& table, const std::string& guid, std::string* path,
                     int depth) {
  if (depth >= kAssetLinkDepth) return false;
  std::lock_guard guard(Kept().lock);
  odbc::Connection* db = ConnectionFor(source);
  if (!db) return false;
  const std::string name = SameText(table, "Images") ? "Messages" : table;
  if (!IsPlainName(name)) return false;
  std::string current = guid;
  // Each pass reads one row. The depth carries over into other sources, so links that form a
  // circle end with false.
  while (depth < kAssetLinkDepth) {
    std::optional<std::string> target;
    std::optional<int64_t> type;
    try {
      odbc::Statement query(*db, "SELECT PathAndFile, AssetType FROM " + name + " WHERE AssetGUID = ?");
      query.Execute({odbc::Param::OfText(Braced(current))});
      if (!query.Fetch()) return false;
      target = query.Text(1);
      type = query.Integer(2);
    } catch (const odbc::OdbcError&) {
      // The query is destroyed before this handler runs, so its connection can be closed here.
      Forget(source);  // a broken connection is not kept
      return false;
    }
    const std::string found = target.value_or("");
    // Only the low byte of the type counts, and a null type is taken as 0, which makes the row's
    // text the path.
    if (uint8_t(type.value_or(0)) != kAssetTypeLink) {
      *path = found;
      return true;
    }
    std::string nextSource, nextTable, nextGuid;
    if (ParseGuidReference(found, &nextSource, &nextTable, &nextGuid)) {
      // The connection is not used again after this call, which matters because the inner look-up
      // may drop it from the list.
      if (!SameText(nextSource, source) || !SameText(nextTable, table))
        return LookupAssetGuid(nextSource, nextTable, nextGuid, path, depth + 1);
      current = nextGuid;
    } else {
      // A link text that is no reference is taken as a GUID in the same table.
      current = found;
    }
    ++depth;
  }
  return false;
}

void CloseAssetConnections() {
  std::lock_guard guard(Kept().lock);
  Kept().kept.clear();
}

}  // namespace kesto
