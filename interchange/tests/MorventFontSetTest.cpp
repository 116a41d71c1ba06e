// The application's Morvent font set: slots loaded from generated font files, names and the loaded
// test, translations that fill some slots only, and the notices to registered windows, destroyed ones
// skipped, up to the release at exit.
#include "interchange/MorventFontSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "interchange/MorventWindowFonts.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

void Be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A font file with one 1 x 1 glyph and a palette whose lead byte tells files apart.
std::vector<uint8_t> FontFile(const char* name, uint8_t paletteMark) {
  std::vector<uint8_t> f(136, 0);
  Be32(f, 0, 500);
  Be32(f, 4, 136);
  std::memcpy(&f[8], name, std::strlen(name));
  Be32(f, 72, 20);
  Be32(f, 100, 1);
  Be32(f, 104, 1);
  Be32(f, 108, 1028);
  const uint8_t a[12] = {'A', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  f.insert(f.end(), a, a + 12);
  std::vector<uint8_t> palette(1028, 0);
  palette[3] = paletteMark;
  f.insert(f.end(), palette.begin(), palette.end());
  f.push_back(1);
  return f;
}

class MorventFontSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    Registry::SetFolder(m_scratch.Path() / "settings");
    SetPrompt(&m_prompt);
    SaveWarningPref(true);
    SetMessageHub(&m_hub);
  }
  void TearDown() override {
    // The windows' counters lived in the test body: the set's release at exit must not reach them.
    for (ReceiverId window : m_windows) m_hub.RemoveReceiver(window);
    DestroyMorventFontSet();
    SetMessageHub(nullptr);
    SaveWarningPref(false);
    SetPrompt(nullptr);
    Registry::SetFolder({});
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = m_scratch.Path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  // A window that counts the notices and remembers the last lParam.
  ReceiverId Window(int& notices, LPARAM& last) {
    const ReceiverId id = m_hub.AddReceiver("fonts");
    m_windows.push_back(id);
    m_hub.SetHandler(id, kMsgMorventFontSetChanged, [&notices, &last](Message& m) {
      ++notices;
      last = m.lParam;
      return LRESULT(1);
    });
    return id;
  }

  testing::ScratchFolder m_scratch;
  ScriptedPrompt m_prompt;
  QueueMessageHub m_hub{QueueMessageHub::Mode::CallerPumps};
  std::vector<ReceiverId> m_windows;
};

TEST_F(MorventFontSetTest, LoadingSlotsNamesThemAndAnswersTheLoadedTest) {
  CMorventFontSet& set = CreateMorventFontSet();
  EXPECT_EQ(GetProgramMorventFonts(), &set.Fonts());
  const std::string block = Write("block.012", FontFile("Block", 0x11));
  set.LoadMorventFontSlot(3, block, false);
  EXPECT_TRUE(set.SlotHoldsFont(3));
  EXPECT_EQ(set.SlotName(3), block);
  EXPECT_EQ(set.Fonts().FaceName(3), "Morvent (3) Block");
  EXPECT_EQ(set.Palette()[3], 0x11);

  struct Case {
    std::string name;
    bool loaded;
  };
  const Case cases[] = {
      {"Morvent (3) Block", true}, {"Morvent (2)", false}, {"Morvent (21)", false},
      {block, true}, {"/elsewhere/block.012", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(set.IsMorventFontLoaded(c.name), c.loaded) << c.name;

  // A malformed file leaves the slot empty under the path text.
  const std::string bad = Write("bad.013", {0, 0, 1, 0xF4});
  set.LoadMorventFontSlot(4, bad, false);
  EXPECT_FALSE(set.SlotHoldsFont(4));
  EXPECT_EQ(set.SlotName(4), bad);
  EXPECT_FALSE(set.IsMorventFontLoaded(bad));
}

TEST_F(MorventFontSetTest, NoticesReachRegisteredWindowsThatStillExist) {
  CMorventFontSet& set = CreateMorventFontSet();
  int first = 0, second = 0;
  LPARAM firstLast = -1, secondLast = -1;
  const ReceiverId a = Window(first, firstLast), b = Window(second, secondLast);
  set.RegisterMorventFontWindow(a);
  set.RegisterMorventFontWindow(b);
  const std::string path = Write("block.001", FontFile("Block", 1));

  set.LoadMorventFontSlot(0, path, true);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(firstLast, LPARAM(&set));
  // The same path again reloads nothing, the notice still goes out.
  set.Palette()[3] = 0x77;
  set.LoadMorventFontSlot(0, path, true);
  EXPECT_EQ(set.Palette()[3], 0x77);
  EXPECT_EQ(first, 2);
  set.LoadMorventFontSlot(0, path, false);
  EXPECT_EQ(first, 2);

  set.NotifyMorventFontSet(true);
  EXPECT_EQ(firstLast, 0);

  // A destroyed window is skipped; an unregistered one hears nothing; unknown handles change nothing.
  m_hub.RemoveReceiver(a);
  set.UnregisterMorventFontWindow(b);
  set.UnregisterMorventFontWindow(9999);
  set.LoadMorventFontSlot(0, "", true);
  EXPECT_FALSE(set.SlotHoldsFont(0));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
}

TEST_F(MorventFontSetTest, TranslationFillsOnlyItsSlotsAndReleaseAtExitTellsTheWindows) {
  CMorventFontSet& set = CreateMorventFontSet();
  set.LoadMorventFontSlot(1, Write("keep.005", FontFile("Keep", 1)), false);
  CMvtFont translated;
  ASSERT_TRUE(CMvtTransExport::MakeKestoFont(Write("t0.007", FontFile("Zero", 2)), &translated, 0));
  ASSERT_TRUE(CMvtTransExport::MakeKestoFont(Write("t2.008", FontFile("Two", 3)), &translated, 2));
  translated.Palette()[3] = 0x5A;
  int notices = 0;
  LPARAM last = -1;
  set.RegisterMorventFontWindow(Window(notices, last));

  set.CopyTranslatedFontSet(translated);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(set.Fonts().FaceName(0), "Morvent (0) Zero");
  EXPECT_EQ(set.Fonts().FaceName(1), "Morvent (1) Keep");
  EXPECT_EQ(set.Fonts().FaceName(2), "Morvent (2) Two");
  EXPECT_FALSE(set.SlotHoldsFont(3));
  EXPECT_EQ(set.Palette()[3], 0x5A);
  EXPECT_TRUE(set.SlotName(2).ends_with("t2.008"));

  // One slot from another object; beyond 15 nothing happens.
  CMvtFont single;
  ASSERT_TRUE(CMvtTransExport::MakeKestoFont(Write("s.009", FontFile("Single", 4)), &single, 0));
  set.CopyMorventFontSlot(16, single);
  set.CopyMorventFontSlot(5, single);
  EXPECT_TRUE(set.SlotHoldsFont(5));
  EXPECT_EQ(single.Record(0).glyphData, nullptr);
  EXPECT_TRUE(set.SlotName(5).ends_with("s.009"));

  DestroyMorventFontSet();
  EXPECT_EQ(GetMorventFontSet(), nullptr);
  EXPECT_EQ(GetProgramMorventFonts(), nullptr);
  EXPECT_EQ(notices, 2);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A stored text window's Morvent block, as the window record hands it over: the slot names load into
// the set without a notice each, the palette entries follow, then the font windows hear once.
TEST_F(MorventFontSetTest, AStoredWindowsBlockLoadsTheSlotsAndNotifiesOnce) {
  CMorventWindowFonts& fonts = ProgramMorventWindowFonts();
  EXPECT_EQ(fonts.MvtFont(), nullptr) << "no set yet";
  CMorventFontSet& set = CreateMorventFontSet();
  ASSERT_EQ(fonts.MvtFont(), &fonts);
  int notices = 0;
  LPARAM last = 0;
  set.RegisterMorventFontWindow(Window(notices, last));
  const std::string block = Write("block.007", FontFile("Block", 2));

  fonts.CancelMvtFontBrowse();
  EXPECT_TRUE(MvtFontBrowseCancelled());
  for (int slot = 0; slot < kMorventFontSlots; ++slot) fonts.SetFontName(slot, slot == 5 ? block : "");
  std::array<int32_t, 256> table{};
  table[0] = 0x01020304;
  fonts.SetTable(table);
  EXPECT_EQ(notices, 0);
  fonts.NotifyMvtFontViews(&fonts);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(last, LPARAM(&set));
  EXPECT_TRUE(set.SlotHoldsFont(5));
  EXPECT_EQ(fonts.GetFontName(5), block);
  EXPECT_EQ(fonts.GetFontName(4), "");
  int32_t lead = 0;
  std::memcpy(&lead, set.Palette() + 4, 4);
  EXPECT_EQ(lead, 0x01020304);
}

// Text windows key their Morvent glyphs by the loaded slot's glyph pixels: a character whose glyph has
// pixels there is flagged 170, any other character, and every character of an empty slot, 0.
TEST_F(MorventFontSetTest, ALoadedSlotGivesWindowsItsGlyphPixelsAndFlags) {
  CMorventWindowFonts& fonts = ProgramMorventWindowFonts();
  CreateMorventFontSet();
  fonts.SetFontName(5, Write("block.007", FontFile("Block", 2)));
  ASSERT_NE(fonts.FontData(5), nullptr);
  EXPECT_EQ(fonts.FlagByte(5, u'A'), 170);
  EXPECT_EQ(fonts.FlagByte(5, u'B'), 0);
  EXPECT_EQ(fonts.FlagByte(5, char16_t(300)), 0);
  EXPECT_EQ(fonts.FontData(4), nullptr);
  EXPECT_EQ(fonts.FlagByte(4, u'A'), 0);
  EXPECT_EQ(fonts.FontData(16), nullptr);
  DestroyMorventFontSet();
  EXPECT_EQ(fonts.FontData(5), nullptr) << "no set, no data";
}

}  // namespace
}  // namespace kesto
