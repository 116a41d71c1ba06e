// The translator's files and messages: Morvent font files generated here loaded into a slot, and
// truncated, oversized or inconsistent ones refused without touching the slot; the font object's layout
// and its copies; the batch export's messages and the message read back through a recording hub.
#include "outside/mvttrans/MvtTransExport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Writes the value in place, highest byte first, so the vector must already reach past at + 3. 500
// is 0x1F4 and becomes 00 00 01 F4.
void Be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A font file: 'A' 2 x 3 pixels and 'B' 1 x 1, an edge, a palette.
std::vector<uint8_t> FontFile() {
  // The fixed header takes 136 bytes and starts zeroed, so fields not set below stay 0. The whole
  // file is 136 + 2 * 12 + 1028 + 7 = 1195 bytes, and the sizes written into the header have to
  // add up to exactly that.
  std::vector<uint8_t> f(136, 0);
  Be32(f, 0, 500);
  Be32(f, 4, 136);
  std::memcpy(&f[8], "Block", 5);
  std::memcpy(&f[40], "Maker", 5);
  Be32(f, 72, 36);
  Be32(f, 76, 700);
  Be32(f, 84, 0x00FF8000);  // RGB
  Be32(f, 88, 0x000000FF);
  Be32(f, 92, 1);
  Be32(f, 96, 4);
  // Glyph count 2 and data size 7 must match the entries and pixel bytes appended below; the
  // malformed cases later patch these same offsets.
  Be32(f, 100, 2);
  Be32(f, 104, 7);
  Be32(f, 108, 1028);
  // A 12-byte entry holds the code in byte 0, the width in bytes 2 and 3, the height in 4 and 5,
  // the signed vertical offset in byte 7 and the data offset in the last four bytes. 'A' needs 2 *
  // 3 = 6 pixel bytes from offset 0, so 'B' starts at 6 and uses the seventh.
  const uint8_t a[12] = {'A', 0, 0, 2, 0, 3, 1, 0xFF, 0, 0, 0, 0};
  const uint8_t b[12] = {'B', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6};
  f.insert(f.end(), a, a + 12);
  f.insert(f.end(), b, b + 12);
  std::vector<uint8_t> palette(1028, 0);
  palette[3] = 0x42;
  f.insert(f.end(), palette.begin(), palette.end());
  // Pixel bytes count from 1, so a byte's value is its index plus 1 and a wrong data offset shows
  // up in the value read.
  for (uint8_t p = 1; p <= 7; ++p) f.push_back(p);
  return f;
}

// Gives each test its own folder, settings store and scripted prompt, and afterwards puts back the
// process-wide state the tests change.
class MvtTransFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    m_folder = fs::temp_directory_path() / ("mvttrans-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_folder);
    // Settings go below the test folder, so storing the warning preference leaves the user's own
    // settings alone.
    Registry::SetFolder(m_folder / "settings");
    SetPrompt(&m_prompt);
  }
  void TearDown() override {
    // The hub and the receivers a test installs refer to locals of its body, which are gone by
    // now, so both registrations are dropped first.
    SetMessageHub(nullptr);
    Register_GLV_OnChar({}, {}, {});
    SetMvtMainWindow(0);
    const std::vector<uint8_t> none(kMorventPaletteSize, 0);
    MvtSetCurrentPalette(none.data());
    // Must come before the settings folder is reset below, or the preference would be written
    // outside the test's folder.
    SaveWarningPref(false);
    SetPrompt(nullptr);
    Registry::SetFolder({});
    fs::remove_all(m_folder);
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is returned. Writing the same name again replaces the earlier content.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }

  fs::path m_folder;
  ScriptedPrompt m_prompt;
};

TEST_F(MvtTransFilesTest, FontFileFillsTheSlot) {
  // Fixes the object's size at compile time: a new member or a change of packing stops the build
  // here.
  static_assert(sizeof(CMvtFont) == 4056);
  CMvtFont font;
  const std::string path = Write("block.fnt", FontFile());
  std::string error;
  ASSERT_TRUE(CMvtTransExport::MakeKestoFont(path, &font, 3, &error)) << error;
  const tag_font_memory& r = font.Record(3);
  EXPECT_EQ(r.typeTag, 500u);
  EXPECT_STREQ(r.name, "Block");
  EXPECT_STREQ(r.familyName, "Maker");
  // The face name is put together from the slot number and the name in the file, which is why
  // loading into slot 3 gives (3).
  EXPECT_EQ(font.FaceName(3), "Morvent (3) Block");
  EXPECT_TRUE(font.IsValidFontIndex(3));
  EXPECT_STREQ(r.fileName, path.c_str());
  // The records are packed to 4 bytes: their pointers are taken by value, never bound to a reference.
  const LOGFONTA* logFont = r.font;
  ASSERT_NE(logFont, nullptr);
  EXPECT_EQ(logFont->lfHeight, 36);
  EXPECT_STREQ(logFont->lfFaceName, "Morvent (3) Block");
  EXPECT_TRUE(IsMorventFont(*logFont));
  const EFFPAR* effects = r.effects;
  ASSERT_NE(effects, nullptr);
  // The file holds 0x00FF8000 with red on top; a COLORREF keeps red in the low byte, so FF, 80, 00
  // turns into 0x000080FF.
  EXPECT_EQ(effects->m_FaceColor, 0x000080FFu) << "stored as a COLORREF";
  EXPECT_EQ(effects->m_EdgeType[0], 1);
  EXPECT_EQ(effects->m_EdgeSize[0], 4);
  EXPECT_EQ(r.glyphs['A'].width, 2);
  EXPECT_EQ(r.glyphs['A'].height, 3);
  // Byte 7 of the entry is 0xFF and is read as a signed value, hence -1.
  EXPECT_EQ(r.glyphs['A'].yOffset, -1);
  EXPECT_EQ(r.glyphs['B'].offset, 6u);
  EXPECT_EQ(r.glyphData[6], 7);
  EXPECT_EQ(font.Palette()[3], 0x42);

  // Copies own their data: the copy outlives the original's release.
  CMvtFont copy = font;
  // Releasing the original first means the checks on the copy below would fail if the two shared
  // their glyph data.
  font.ReleaseFontData(3);
  EXPECT_FALSE(font.IsValidFontIndex(3));
  EXPECT_EQ(copy.FaceName(3), "Morvent (3) Block");
  const uint8_t* copied = copy.Record(3).glyphData;
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied[6], 7);
}

// Each case spoils one thing in an otherwise good file, so a refusal points to one particular
// check in the loader.
TEST_F(MvtTransFilesTest, MalformedFontFilesAreRefusedWhole) {
  const std::vector<uint8_t> good = FontFile();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  // One byte short: the header still promises 7 data bytes but only 6 follow.
  cases.push_back({"truncated glyphs", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  auto trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing bytes", trailing});
  auto kind = good;
  Be32(kind, 0, 702);
  cases.push_back({"a message", kind});
  auto headerSize = good;
  Be32(headerSize, 4, 0x7FFFFFFF);
  cases.push_back({"oversized header", headerSize});
  auto count = good;
  // The count has to be checked without 32-bit wrap-around: 0xFFFFFFFF * 12 wraps to 0xFFFFFFF4,
  // and adding the 136 header bytes gives 124, which would seem to fit the file.
  Be32(count, 100, 0xFFFFFFFF);
  cases.push_back({"huge glyph count", count});
  auto dataSize = good;
  // The data starts at 136 + 24 + 1028 = 1188. Adding 0xFFFFFF00 in 32 bits wraps to 932, less
  // than the file's 1195 bytes, so a wrapped sum would let this size through.
  Be32(dataSize, 104, 0xFFFFFF00);
  cases.push_back({"data size past the file", dataSize});
  auto outside = good;
  // Raises the last byte of the second entry's data offset from 6 to 7; its single pixel would
  // then be byte 7 of data that ends at byte 6.
  outside[136 + 12 + 11] = 7;  // 'B' starts at the data's end
  cases.push_back({"glyph outside the data", outside});
  auto twice = good;
  twice[136 + 12] = 'A';
  cases.push_back({"glyph listed twice", twice});

  CMvtFont font;
  // A name without glyph data marks the slot, so both an overwritten name and a half-loaded glyph
  // block are noticed.
  font.SetFontName(0, "Morvent (0) Kept");
  for (const Case& c : cases) {
    // Prompts add up over the cases, so each one is compared with the count just before it and
    // must add exactly one.
    const size_t asked = m_prompt.Asked().size();
    EXPECT_FALSE(CMvtTransExport::MakeKestoFont(Write("bad.fnt", c.bytes), &font, 0)) << c.what;
    EXPECT_EQ(font.FaceName(0), "Morvent (0) Kept") << c.what << ": the slot is untouched";
    const uint8_t* glyphData = font.Record(0).glyphData;
    EXPECT_EQ(glyphData, nullptr) << c.what;
    EXPECT_EQ(m_prompt.Asked().size(), asked + 1) << c.what << ": refused with a message";
  }
  // With font errors ignored the refusal is silent, and the preference is stored.
  SaveWarningPref(true);
  const size_t asked = m_prompt.Asked().size();
  EXPECT_FALSE(CMvtTransExport::MakeKestoFont(Write("bad.fnt", cases[0].bytes), &font, 0));
  EXPECT_EQ(m_prompt.Asked().size(), asked);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\MvtTrans", &key), ERROR_SUCCESS);
  DWORD value = 0;
  EXPECT_EQ(RegGetDword(key, "IgnoreFontErrors", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
}

TEST_F(MvtTransFilesTest, BatchExportAndReadBackThroughARecordingHub) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  const ReceiverId view = hub.AddReceiver("canvas"), dialog = hub.AddReceiver("send"), main = hub.AddReceiver("main");
  std::vector<std::pair<UINT, WPARAM>> seen;
  std::vector<std::string> texts;
  // Installs a handler that logs the message and answers with a fixed result. The message and
  // result are captured by value because they are parameters that end with this call, while the
  // logs are shared by reference.
  const auto record = [&](ReceiverId receiver, UINT message, LRESULT result) {
    hub.SetHandler(receiver, message, [&, message, result](Message& m) {
      seen.emplace_back(message, m.wParam);
      if (auto* text = m.block.Get<std::string>()) texts.push_back(*text);
      return result;
    });
  };
  // The view writes each numbered message as a Morvent message file.
  hub.SetHandler(view, kMsgMvtNumberedExport, [&](Message& m) -> LRESULT {
    seen.emplace_back(m.message, m.wParam);
    MorventMessage message;
    message.number = uint32_t(m.wParam);
    message.title = "Headline";
    message.rows.push_back({2, 10, 20, u"AB"});
    message.rows.push_back({5, 10, 60, u"C"});
    const fs::path folder = *m.block.Get<std::string>();
    // Number 99 stands for a message the view fails to write: it answers 0 and leaves no file. The
    // other numbers answer 1 when the file was written.
    return m.wParam == 99 ? 0 : WriteMorventMessageFile((folder / (std::to_string(m.wParam) + ".mvt")).string(), message);
  });
  for (UINT m : {kMsgMvtExportProgress, kMsgMvtExportResult}) record(dialog, m, 1);
  for (UINT m : {kMsgMvtTranslationBegin, kMsgMvtCaret, kMsgMvtPalette, kMsgMvtTemplateFields}) record(view, m, 1);
  record(main, kMsgMvtStatusText, 1);

  const fs::path scenes = m_folder / "scenes";
  fs::create_directories(scenes);
  // As text "12" sorts before "7", so the expected order below holds only if names are compared as
  // numbers. The last two names are not plain numbers and must be skipped.
  for (const char* name : {"12.kst", "7.kst", "notes.txt", "x7.kst"}) std::ofstream(scenes / name) << "scene";
  EXPECT_TRUE(CMvtTransExport::MvtBatchExport(view, scenes.string(), dialog));
  const std::vector<std::pair<UINT, WPARAM>> exported = {
      {0x490, 7}, {0x4A5, 7}, {0x4A6, 7}, {0x490, 12}, {0x4A5, 12}, {0x4A6, 12}};
  EXPECT_EQ(seen, exported) << "in number order, one round per message";
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], (scenes / ".0007").string()) << "the send dialog hears the numbered file";

  // Reading one back: the view hears the message, the receivers get the characters and the row ends.
  std::vector<std::pair<char16_t, int>> chars;
  Register_GLV_OnChar([&](ReceiverId w, const tag_CharInf& c, int number) {
    EXPECT_EQ(w, view);
    EXPECT_EQ(number, 12);
    chars.emplace_back(char16_t(c.code), c.slot);
  }, [&](ReceiverId, const tag_CharInf& c, int) { chars.emplace_back(u'\r', c.row); }, "/opt/kesto/");
  EXPECT_EQ(MvtProgramFolder(), "/opt/kesto/");
  SetMvtMainWindow(main);
  MvtYOffsetReset(5);
  seen.clear();
  texts.clear();
  // Reads the file that the view's handler wrote during the batch above, so this part depends on
  // that export having run.
  ASSERT_TRUE(CMvtTransExport::ReadMorventMessage(view, scenes.string(), "12.mvt"));
  // TearDown does not restore the offset, so it is set back here before the later reads.
  MvtYOffsetReset(0);
  const std::vector<std::pair<UINT, WPARAM>> read = {{0x485, 12}, {0x486, 0}, {0x49C, 0}, {0x49D, 0}, {0x4BD, 0}};
  EXPECT_EQ(seen, read);
  // Two rows give a single row end, between them; its entry holds the row where the characters
  // hold their slot.
  EXPECT_EQ(chars, (std::vector<std::pair<char16_t, int>>{{u'A', 2}, {u'B', 2}, {u'\r', 1}, {u'C', 5}}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Imported Morvent msg - " + (scenes / "12.mvt").string());

  // The font block and the palette block carry the translator's palette; a font file with a palette
  // replaces it.
  std::vector<uint8_t> given(kMorventPaletteSize, 0);
  // Skips the 4-byte lead and the first 128-byte entry, then one 32-bit value: byte 136 belongs to
  // the second value of the second entry.
  given[4 + 128 + 4] = 0x5A;
  MvtSetCurrentPalette(given.data());
  uint8_t beginPalette = 0, paletteBlock = 0;
  int16_t bottom = 0;
  hub.SetHandler(view, kMsgMvtTranslationBegin, [&](Message& m) -> LRESULT {
    const auto* start = m.block.Get<MvtTranslationStart>();
    beginPalette = start && start->fonts ? start->fonts->Palette()[4 + 128 + 4] : 0;
    bottom = start ? start->bottom : 0;
    return 1;
  });
  hub.SetHandler(view, kMsgMvtPalette, [&](Message& m) -> LRESULT {
    if (const auto* block = m.block.Get<MvtPaletteBlock>()) paletteBlock = block->bytes[4 + 128 + 4];
    return 1;
  });
  // The answer travels through the pointer in lParam, not through the handler's result.
  hub.SetHandler(main, kMsgMvtOutputHeight, [](Message& m) -> LRESULT {
    *reinterpret_cast<int32_t*>(m.lParam) = 576;
    return 1;
  });
  ASSERT_TRUE(CMvtTransExport::ReadMorventMessage(view, scenes.string(), "12.mvt"));
  EXPECT_EQ(beginPalette, 0x5A);
  EXPECT_EQ(paletteBlock, 0x5A);
  EXPECT_EQ(bottom, 576) << "the display area takes the output height";
  CMvtFont font;
  ASSERT_TRUE(CMvtTransExport::MakeKestoFont(Write("block.fnt", FontFile()), &font, 0));
  EXPECT_EQ(MvtCurrentPalette()[3], 0x42);

  // A view without a text window to translate into ends the translation before any character.
  hub.SetHandler(view, kMsgMvtTranslationBegin, [](Message&) -> LRESULT { return 0; });
  // The receivers are still installed and the last read filled this list, so it must be emptied
  // for the check below to mean something.
  chars.clear();
  EXPECT_FALSE(CMvtTransExport::ReadMorventMessage(view, scenes.string(), "12.mvt"));
  EXPECT_TRUE(chars.empty());

  // A message the view could not write fails the batch; a malformed message is refused.
  std::ofstream(scenes / "99.kst") << "scene";
  // 7 and 12 can still be written; the one failure at 99 is enough to make the whole batch false.
  EXPECT_FALSE(CMvtTransExport::MvtBatchExport(view, scenes.string(), dialog));
  MorventMessage message;
  std::ofstream(scenes / "bad.mvt") << "short";
  EXPECT_FALSE(ReadMorventMessageFile((scenes / "bad.mvt").string(), message, nullptr));
}

}  // namespace
}  // namespace kesto
