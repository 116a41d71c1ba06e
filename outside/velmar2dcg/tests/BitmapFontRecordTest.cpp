// Bitmap fonts as the asset browser refreshes them: the table of fonts in use, their sources, and a
// fresh copy taken over by a font already in use.
#include "outside/velmar2dcg/BitmapFontRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compares addresses and never follows the pointer, so it may be asked about a font that has
// already been released.
bool InUse(BitmapFontRecord* font) {
  const auto loaded = BitmapFontRecord::LoadedFonts();
  return std::find(loaded.begin(), loaded.end(), font) != loaded.end();
}

TEST(BitmapFontRecordTest, AFreshCopyRefreshesTheFontInUse) {
  auto* inUse = new BitmapFontRecord("Scoreboard");
  inUse->Source("Browser", 4);
  inUse->SetMapping(65, "/fonts/old/A.png");
  // The static overload works on the table: the first font is the entry to replace, the second
  // what takes its place. Naming the same font twice enters it.
  BitmapFontRecord::SetMapping(inUse, inUse, 1);
  ASSERT_TRUE(InUse(inUse));

  auto* fresh = new BitmapFontRecord();
  fresh->SetFaceName("Scoreboard");
  fresh->Source("BROWSER", 4);
  fresh->SetMapping(65, "/fonts/new/A.png");
  fresh->SetMapping(66, "/fonts/new/B.png");
  // The key is read before the assignment, which takes over the characters of `fresh` but must
  // leave the key alone.
  const uint32_t key = inUse->Key();
  EXPECT_TRUE(inUse->SameSource(*fresh)) << "data-source names compare without case";
  *inUse = *fresh;
  EXPECT_EQ(inUse->Key(), key) << "styles keep reaching the font by its key";
  EXPECT_EQ(inUse->PathAndFile(66), "/fonts/new/B.png");
  fresh->ClearCharMap();
  EXPECT_EQ(fresh->PathAndFile(65), "");
  EXPECT_EQ(inUse->PathAndFile(65), "/fonts/new/A.png") << "the copy owns its characters";
  fresh->Release();

  const struct {
    const char* source;
    int32_t number;
    bool same;
  } others[] = {{"Browser", 5, false}, {"Other", 4, false}, {"Browser", 4, true}};
  // Each row changes one part of the source: first the number, then the name, then neither. Both
  // parts have to agree for a match.
  for (const auto& o : others) {
    BitmapFontRecord* other = new BitmapFontRecord("x");
    other->Source(o.source, o.number);
    EXPECT_EQ(inUse->SameSource(*other), o.same) << o.source << " " << o.number;
    other->Release();
  }
  BitmapFontRecord* unloaded = new BitmapFontRecord("y");
  EXPECT_FALSE(unloaded->SameSource(*unloaded)) << "a font from no source is no one's twin";
  unloaded->Release();

  inUse->Release();
  EXPECT_FALSE(InUse(inUse)) << "a deleted font leaves the table";
}

TEST(BitmapFontRecordTest, EntriesAreReplacedInPlaceAndTakenOut) {
  auto* a = new BitmapFontRecord("A");
  auto* b = new BitmapFontRecord("B");
  BitmapFontRecord::SetMapping(a, a, 1);
  BitmapFontRecord::SetMapping(a, a, 1);
  const auto loaded = BitmapFontRecord::LoadedFonts();
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), a), 1) << "entered once";
  BitmapFontRecord::SetMapping(a, b, 1);
  EXPECT_FALSE(InUse(a));
  EXPECT_TRUE(InUse(b));
  // A null replacement takes the entry out. The table's entry is separate from the share held
  // here, so both fonts still need their Release below.
  BitmapFontRecord::SetMapping(b, nullptr, 0);
  EXPECT_FALSE(InUse(b));
  a->Release();
  b->Release();
}

}  // namespace
