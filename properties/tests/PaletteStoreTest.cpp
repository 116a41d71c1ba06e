// The palette pages: adding with its wrap, the page and entry spins, Reset, and palette files saved and
// recalled through the settings store.
#include "properties/PaletteStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "outside/velmar2dcg/CALColorGradient.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder for its settings and palette files, and a palette engine of
// its own.
class PaletteStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it has
    // made.
    char pattern[] = "/tmp/kesto-palettes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    Registry::SetFolder(m_dir / "settings");
  }
  void TearDown() override {
    // The settings store is taken off the folder before the folder is deleted.
    Registry::SetFolder({});
    fs::remove_all(m_dir);
  }

  static ColorPaletteEntry Solid(COLORREF colour, int alpha = 255) {
    ColorPaletteEntry e;
    e.bSolidColor = 1;
    e.RGBcolor = colour;
    e.alpha = alpha;
    return e;
  }
  static ColorPaletteEntry Ramp() {
    ColorPaletteEntry e;
    e.bSolidColor = 0;
    // Fills six of the slots with values that depend on the slot, so swapped slots would be
    // noticed: slot 4 gets red 80 and alpha 104, slot 11 red 220 and alpha 111.
    for (int slot : {0, 3, 6, 9, 4, 11}) {
      Anchor& a = e.anchors.m_Anchors[slot];
      a.m_Enabled = 1;
      a.m_Color = RGB(BYTE(slot * 20), 10, 200);
      a.m_Alpha = 100 + slot;
      // Slots 4 and 11 sit at a quarter of the way, the others at the start.
      a.m_Position = slot == 4 || slot == 11 ? 0.25f : 0.f;
      a.m_Flag = slot == 4 ? 1 : 0;
    }
    e.DrawCase = dcVertical;
    return e;
  }
  static COLORREF ColourAt(const PaletteStore& store, int page, int entry) {
    ColorPaletteEntry e;
    EXPECT_TRUE(store.GetEntry(page, entry, e));
    return e.RGBcolor;
  }

  fs::path m_dir;
  CCALColorGradient m_engine;
  // Declared after the engine it is built on, so it is also destroyed before it.
  PaletteStore m_store{m_engine};
};

// Add returns the entry it wrote, while the current entry moves on: from 14 to 15, and from 15,
// the last, back to 0.
TEST_F(PaletteStoreTest, AddStoresAtTheCurrentEntryAndWrapsAfterTheLast) {
  m_store.SetCurrentPage(3);
  m_store.SetCurrentEntry(3, 14);
  EXPECT_EQ(m_store.Add(Solid(RGB(1, 2, 3))), 14);
  EXPECT_EQ(m_store.CurrentEntry(3), 15);
  EXPECT_EQ(m_store.Add(Solid(RGB(4, 5, 6), 128)), 15);
  EXPECT_EQ(m_store.CurrentEntry(3), 0);
  ColorPaletteEntry e;
  ASSERT_TRUE(m_store.GetEntry(3, 15, e));
  EXPECT_EQ(e.bSolidColor, 1);
  EXPECT_EQ(e.RGBcolor, RGB(4, 5, 6));
  EXPECT_EQ(e.alpha, 128);
  // The entries live in the engine palette, where the font bar and the ramp pictures read them.
  CCALColorGradient::Preset preset;
  // Read from the engine directly, to show that the store keeps no separate copy that could
  // differ.
  ASSERT_TRUE(m_engine.GetPreset(3, 14, preset));
  EXPECT_EQ(preset.colour, RGB(1, 2, 3));
}

// Adding wraps, but the spins stop: a step past either end returns false and changes nothing. Six
// steps lead from page 0 to page 6, the last.
TEST_F(PaletteStoreTest, SpinsStayWithinPagesAndEntries) {
  EXPECT_FALSE(m_store.StepPage(-1));
  EXPECT_EQ(m_store.CurrentPage(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(m_store.StepPage(+1));
  EXPECT_FALSE(m_store.StepPage(+1));
  EXPECT_EQ(m_store.CurrentPage(), 6);
  EXPECT_FALSE(m_store.StepEntry(-1));
  m_store.SetCurrentEntry(6, 15);
  EXPECT_FALSE(m_store.StepEntry(+1));
  EXPECT_EQ(m_store.CurrentEntry(6), 15);
  ColorPaletteEntry e;
  EXPECT_FALSE(m_store.GetEntry(7, 0, e));
  EXPECT_FALSE(m_store.GetEntry(0, 17, e));
  // The working entry can be read although the entry spin stops at 15; entry 17 is out of range.
  EXPECT_TRUE(m_store.GetEntry(0, PaletteStore::kWorkingEntry, e));
}

// Every entry is first made a ramp, so an entry that reset has touched is recognised by being
// solid again.
TEST_F(PaletteStoreTest, ResetRestoresFaceAndEdgeDefaultsOnly) {
  for (int page = 0; page < PaletteStore::kPages; ++page)
    for (int entry = 0; entry < PaletteStore::kEntries; ++entry) m_store.SetEntry(page, entry, Ramp());
  // The current page is one that reset must leave alone, which shows that the defaults do not go
  // to wherever the user happens to be.
  m_store.SetCurrentPage(4);
  std::vector<std::pair<int, int>> told;
  m_store.ResetDefaults([&](int page, int entry) { told.emplace_back(page, entry); });
  // Eight entries on each of pages 0 and 1 make 16 calls.
  EXPECT_EQ(told.size(), 16u);
  EXPECT_EQ(ColourAt(m_store, 0, 0), RGB(191, 0, 0));
  EXPECT_EQ(ColourAt(m_store, 0, 6), RGB(217, 217, 217));
  EXPECT_EQ(ColourAt(m_store, 1, 0), RGB(128, 0, 0));
  EXPECT_EQ(ColourAt(m_store, 1, 7), RGB(128, 128, 128));
  ColorPaletteEntry e;
  ASSERT_TRUE(m_store.GetEntry(0, 3, e));
  EXPECT_EQ(e.bSolidColor, 1);
  EXPECT_EQ(e.alpha, 255);
  // Samples the borders: entry 8 is the first past the restored ones on page 0, and pages 2, 4 and
  // 6 are untouched.
  for (auto [page, entry] : {std::pair{0, 8}, {1, 15}, {2, 0}, {4, 3}, {6, 15}}) {
    ASSERT_TRUE(m_store.GetEntry(page, entry, e));
    EXPECT_EQ(e.bSolidColor, 0) << page << "/" << entry;
    EXPECT_TRUE(e.anchors == Ramp().anchors);
  }
}

// Saves one solid and one ramp, then loads the file into an empty store, so nothing can be left
// over from the saving side.
TEST_F(PaletteStoreTest, PaletteFileRoundTripsSolidsAndRamps) {
  m_store.SetEntry(0, 2, Solid(RGB(10, 20, 30), 77));
  m_store.SetEntry(5, 9, Ramp());
  const fs::path file = m_dir / "mine.reg";
  ASSERT_EQ(m_store.SavePaletteFile(file), LONG(ERROR_SUCCESS));
  std::ifstream in(file);
  std::string header;
  std::getline(in, header);
  EXPECT_TRUE(header.starts_with("REGEDIT4")) << header;

  // A fresh settings folder and palette: everything comes from the file.
  Registry::SetFolder(m_dir / "other");
  // A new store alone would not do: the entries live in the engine, so that has to be new as well.
  CCALColorGradient engine;
  PaletteStore loaded(engine);
  const RegImportResult result = loaded.LoadPaletteFile(file);
  ASSERT_TRUE(result.Ok()) << result.error;
  ColorPaletteEntry e;
  ASSERT_TRUE(loaded.GetEntry(0, 2, e));
  EXPECT_EQ(e.bSolidColor, 1);
  EXPECT_EQ(e.RGBcolor, RGB(10, 20, 30));
  EXPECT_EQ(e.alpha, 77);
  ASSERT_TRUE(loaded.GetEntry(5, 9, e));
  EXPECT_EQ(e.bSolidColor, 0);
  EXPECT_EQ(e.DrawCase, dcVertical);
  const ColorPaletteEntry ramp = Ramp();
  // Covers the slots the ramp left disabled too; they must come back as disabled.
  for (int slot = 0; slot < kAnchorCount; ++slot) {
    const Anchor& want = ramp.anchors.m_Anchors[slot];
    const Anchor& got = e.anchors.m_Anchors[slot];
    EXPECT_EQ(got.m_Enabled, want.m_Enabled) << slot;
    EXPECT_EQ(got.m_Color, want.m_Color) << slot;
    EXPECT_EQ(got.m_Alpha, want.m_Alpha) << slot;
    EXPECT_EQ(got.m_Flag, want.m_Flag) << slot;
    // Positions are compared with a tolerance, so the file need not keep every bit of the float.
    EXPECT_NEAR(got.m_Position, want.m_Position, 0.001f) << slot;
  }
}

// The file offers three sections and only the one below Palettes may be taken. PalettesX begins
// with the same letters, so comparing a bare prefix would let it in.
TEST_F(PaletteStoreTest, RecallImportsOnlyThePalettesSection) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key), LONG(ERROR_SUCCESS));
  // The file below carries 9 for this value; reading 5 afterwards proves that the section was
  // skipped.
  RegSetDword(key, "DEFAULTSTREAMSIZE", 5);
  RegCloseKey(key);
  const fs::path file = m_dir / "hostile.reg";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // it is loaded.
  std::ofstream(file) << "REGEDIT4\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n"
                         "\"DEFAULTSTREAMSIZE\"=dword:00000009\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\PalettesX]\n"
                         "\"bSolidColor\"=dword:00000001\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Palettes\\Face\\Entry04]\n"
                         "\"bSolidColor\"=dword:00000001\n"
                         "\"RGBcolor\"=dword:00332211\n"
                         "\"Transp\"=dword:000000ff\n\n";
  const RegImportResult result = m_store.LoadPaletteFile(file);
  ASSERT_TRUE(result.Ok()) << result.error;
  // The two skipped sections are Preference and PalettesX.
  EXPECT_EQ(result.skipped.size(), 2u);
  // The lowest byte is red: 0x00332211 gives red 0x11, green 0x22 and blue 0x33. The section Face,
  // Entry04 is page 0, entry 4.
  EXPECT_EQ(ColourAt(m_store, 0, 4), RGB(0x11, 0x22, 0x33));
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key), LONG(ERROR_SUCCESS));
  DWORD value = 0;
  EXPECT_EQ(RegGetDword(key, "DEFAULTSTREAMSIZE", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, 5u);
  RegCloseKey(key);
  // The key must not even have been created, so opening it has to fail.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\PalettesX", &key), LONG(ERROR_SUCCESS));
}

// Two failures, a file without the expected header and a file that does not exist, must both be
// reported through the result and leave the stored colour in place.
TEST_F(PaletteStoreTest, RecallOfBadTextReportsTheFailureAndKeepsThePages) {
  m_store.SetEntry(0, 0, Solid(RGB(9, 9, 9)));
  const fs::path file = m_dir / "bad.reg";
  std::ofstream(file) << "not a registry file\n";
  EXPECT_FALSE(m_store.LoadPaletteFile(file).Ok());
  EXPECT_FALSE(m_store.LoadPaletteFile(m_dir / "missing.reg").Ok());
  EXPECT_EQ(ColourAt(m_store, 0, 0), RGB(9, 9, 9));
}

}  // namespace
}  // namespace kesto
