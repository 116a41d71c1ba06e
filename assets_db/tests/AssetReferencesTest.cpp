// GUID references resolved through real data sources: forms, links in one table and across sources,
// the depth limit, and sources that are no browser databases.
#include "assets_db/AssetReferences.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets_db/DataSources.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Pads the number to twelve digits and keeps the braces: Guid(7) ends in 000000000007} and is 38
// characters long, which fits the buffer with its terminator.
std::string Guid(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", n);
  return text;
}

// Each test starts with two blank sources, AssetsA and AssetsB, and one named Foreign that holds a
// table of another shape. Tests add rows through Row and read them back through Resolve, so both
// go by the registered source name.
class AssetReferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::MakeScratchFolder();
    for (const char* source : {"AssetsA", "AssetsB"}) {
      const std::string file = (m_folder / (std::string(source) + ".db")).string();
      std::string error;
      ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
      ASSERT_TRUE(RegisterDataSource(source, file, &error)) << error;
    }
    // A source whose file is a database of another kind.
    const std::string foreign = (m_folder / "Foreign.db").string();
    {
      // The inner block ends this connection before the file is registered as a source.
      odbc::Connection db;
      db.Open(ConnectTextForFile(foreign));
      // The table has the name and columns a lookup would ask for, and its row carries Guid(1). A
      // refused reference to Foreign therefore cannot be put down to a missing table or row.
      db.Execute("CREATE TABLE Messages (PathAndFile TEXT, AssetType INTEGER, AssetGUID TEXT)");
      db.Execute("INSERT INTO Messages VALUES ('/secret/file', 0, ?)", {odbc::Param::OfText(Guid(1))});
    }
    std::string error;
    ASSERT_TRUE(RegisterDataSource("Foreign", foreign, &error)) << error;
  }
  void TearDown() override {
    // Connections are closed before the folder goes, because an open database file cannot be
    // deleted on every platform.
    CloseAssetConnections();
    fs::remove_all(m_folder);
  }

  // Type 0 is a plain file row; link rows pass kAssetTypeLink and put the next reference in the
  // path column.
  void Row(const char* source, const std::string& guid, const std::string& path, int type = 0) {
    odbc::Connection db;
    db.Open(ConnectTextForDataSource(source));
    db.Execute("INSERT INTO Messages (PathAndFile, AssetType, AssetGUID) VALUES (?, ?, ?)",
               {odbc::Param::OfText(path), odbc::Param::OfInteger(type), odbc::Param::OfText(guid)});
  }

  std::string Resolve(const std::string& text, bool* ok = nullptr) {
    // The preset text shows whether a failed resolve leaves the caller's string alone.
    std::string path = "unchanged";
    const bool resolved = ResolveAssetPath(text.c_str(), &path);
    if (ok) *ok = resolved;
    return path;
  }

  fs::path m_folder;
};

TEST_F(AssetReferencesTest, FormsOfAReference) {
  Row("AssetsA", Guid(1), "/pictures/logo.png");
  // Cuts off the two braces: 36 of the 38 characters remain.
  const std::string bare = Guid(1).substr(1, 36);
  // The row sits in Messages, yet a reference naming Images finds it too. The scheme may be in
  // lower case, the braces may be missing and an extension after the GUID is ignored. Text that is
  // no reference passes through as it is and counts as resolved.
  const struct {
    std::string text;
    bool ok;
    std::string path;
  } cases[] = {
      {"GUID://AssetsA/Messages/" + Guid(1), true, "/pictures/logo.png"},
      {"guid://AssetsA/Images/" + bare, true, "/pictures/logo.png"},
      {"GUID://AssetsA/Messages/" + Guid(1) + ".bmp", true, "/pictures/logo.png"},
      {"GUID:///Messages/" + Guid(1), false, "unchanged"},
      {"GUID://AssetsA/Messages/" + Guid(2), false, "unchanged"},
      {"GUID://Missing/Messages/" + Guid(1), false, "unchanged"},
      {"GUID://AssetsA/Messages;DROP/" + Guid(1), false, "unchanged"},
      {"GUID://Foreign/Messages/" + Guid(1), false, "unchanged"},
      {"/plain/path.kst", true, "/plain/path.kst"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(Resolve(c.text, &ok), c.path) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  std::string path;
  // A null text succeeds with an empty path, replacing whatever the string held.
  EXPECT_TRUE(ResolveAssetPath(nullptr, &path));
  EXPECT_EQ(path, "");
  std::string source, table, guid;
  EXPECT_FALSE(ParseGuidReference("GUID://AssetsA/", &source, &table, &guid));
  EXPECT_FALSE(IsGuidReference("GUID://"));
}

TEST_F(AssetReferencesTest, LinksAreFollowedWithinAndAcrossSources) {
  // The chain runs 1 to 2 to 3 inside AssetsA, then to 9 in AssetsB, which holds the file.
  Row("AssetsB", Guid(9), "/messages/0012.kst");
  Row("AssetsA", Guid(1), Guid(2).substr(1, 36), kAssetTypeLink);          // a bare GUID in the same table
  Row("AssetsA", Guid(2), "GUID://AssetsA/Messages/" + Guid(3), kAssetTypeLink);  // the same source
  Row("AssetsA", Guid(3), "GUID://AssetsB/Messages/" + Guid(9), kAssetTypeLink);  // another source
  EXPECT_EQ(Resolve("GUID://AssetsA/Messages/" + Guid(1)), "/messages/0012.kst");
  // No row 8 exists in AssetsB, so the whole resolve fails and the half-followed link is not
  // handed back.
  Row("AssetsA", Guid(4), "GUID://AssetsB/Messages/" + Guid(8), kAssetTypeLink);  // broken
  EXPECT_EQ(Resolve("GUID://AssetsA/Messages/" + Guid(4)), "unchanged");
}

TEST_F(AssetReferencesTest, AChainEndsAtItsSixteenthRow) {
  // Rows 100..: each links to the next; the last holds the file.
  auto chain = [&](int first, int rows) {
    // Writes rows - 1 links; chain(100, 3) would link 100 to 101 and 101 to 102, and row 102 would
    // hold the file.
    for (int i = 0; i < rows - 1; ++i) Row("AssetsA", Guid(first + i), Guid(first + i + 1), kAssetTypeLink);
    Row("AssetsA", Guid(first + rows - 1), "/end.png");
  };
  chain(100, kAssetLinkDepth);
  // The limit counts the file's own row, so one row more than the limit is already too long.
  chain(200, kAssetLinkDepth + 1);
  EXPECT_EQ(Resolve("GUID://AssetsA/Messages/" + Guid(100)), "/end.png");
  EXPECT_EQ(Resolve("GUID://AssetsA/Messages/" + Guid(200)), "unchanged");
  // A loop ends at the limit too.
  Row("AssetsA", Guid(300), Guid(301), kAssetTypeLink);
  Row("AssetsA", Guid(301), Guid(300), kAssetTypeLink);
  EXPECT_EQ(Resolve("GUID://AssetsA/Messages/" + Guid(300)), "unchanged");
}

}  // namespace
}  // namespace kesto
