// The page-locked memory manager opens its device when there is one and sends it nothing.

#include <gtest/gtest.h>

#include <fstream>

#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/PgLkMemMgr.h"

namespace kesto::testing {
namespace {

TEST(PgLkMemMgr, WithoutADeviceTheManagerIsMadeAndDeletedWithoutError) {
  int cleared = 0;
  {
    // The callback count is read after this block closes, so it includes whatever the destructor
    // clears.
    CPgLkMemMgr manager(nullptr, fs::path{}, [&] { ++cleared; });
    EXPECT_FALSE(manager.IsOpen());
  }
  EXPECT_EQ(cleared, 2);  // the stream-error status is cleared twice
  CPgLkMemMgr missing(nullptr, fs::temp_directory_path() / "kesto-no-such-device");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "kesto-no-such-device"));  // never created
}

TEST(PgLkMemMgr, AConfiguredDeviceIsOpenedAndLeftUntouched) {
  const fs::path folder = MakeScratch("kesto-pglk");
  setenv("KESTO_CONFIG_DIR", folder.c_str(), 1);
  const fs::path device = folder / "velmarlmem0";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // manager opens the file.
  std::ofstream(device) << "locked";
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key);
  RegSetString(key, "Locked Memory Device", device.string());
  RegCloseKey(key);
  {
    int owner = 0;
    // No path is passed, so the manager has to find the device through the setting stored above.
    CPgLkMemMgr manager(&owner);
    EXPECT_TRUE(manager.IsOpen());
    EXPECT_EQ(manager.GetOwner(), &owner);
  }
  // Read back after the manager is gone, so neither opening nor closing may have changed the file.
  // A truncated one would give an empty string.
  std::ifstream in(device);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "locked");
  unsetenv("KESTO_CONFIG_DIR");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kesto::testing
