// The board configuration records in the settings hive, and the two board pages of the hardware
// configuration sheet acting on Tarq channels of the emulated boards.

#include <gtest/gtest.h>

#include <map>

#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "boards/zirn/SabrConfigPages.h"
#include "boards/zirn/ZirnPanel.h"
#include "platform/Prompt.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

using zirn_emulator::Commands;

// Creates the key when it does not exist yet, so it also works on an empty hive. The caller closes
// the handle.
HKEY OpenConfig() {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key);
  return key;
}

// The result of the read is not checked here. A test that indexes into the bytes asserts their
// size first.
std::vector<BYTE> Stored(const char* name) {
  HKEY key = OpenConfig();
  std::vector<BYTE> bytes;
  RegGetBinary(key, name, &bytes);
  RegCloseKey(key);
  return bytes;
}

// Writes raw bytes past SabrBoardConfig, which lets a test plant records of a size or content that
// Save would not produce.
void Store(const char* name, const std::vector<BYTE>& bytes) {
  HKEY key = OpenConfig();
  RegSetValueEx(key, name, REG_BINARY, bytes.data(), DWORD(bytes.size()));
  RegCloseKey(key);
}

// Reads a little-endian word: the bytes 12 03 00 00 (hex) give 0x312. The shifts are unsigned so
// that a top byte of 0x80 or more does not shift into the sign. All four bytes must exist; there
// is no bounds check.
int32_t Word(const std::vector<BYTE>& bytes, size_t at) {
  return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                 uint32_t(bytes[at + 3]) << 24);
}

using RecordsTest = ZirnFixture;

TEST_F(RecordsTest, TheRecordsKeepTheirByteLayoutAroundTheGpiTable) {
  // The changed entries mostly belong to later boards, so their offsets prove the spacing of the
  // array as well as its start.
  SabrBoardConfig config;
  config.setup.use[1] = kBoardPreview;
  config.setup.channel[3] = 2;
  config.settings.colourPhase[2] = 200;
  config.settings.videoFormat[1] = 0x312;
  config.settings.verticalAdjust[3] = -5;
  config.settings.verticalPicture[3] = -7;
  config.settings.internalKeyer[2] = 0;
  config.settings.flags[3] = 9;
  config.gpiTable[0] = 0xAB;
  config.gpiTable[kGpiTableBytes - 1] = 0xCD;
  ASSERT_TRUE(config.Save());

  const std::vector<BYTE> setup = Stored("Board Setup"), settings = Stored("Settings");
  ASSERT_EQ(setup.size(), 80u);
  // 104 bytes before the table, 4608 of table and 100 after it make 4812.
  ASSERT_EQ(settings.size(), 4812u);
  EXPECT_EQ(Word(setup, 4), kBoardPreview);
  EXPECT_EQ(Word(setup, 16), -1) << "link targets start at word 4";
  EXPECT_EQ(Word(setup, 76), 2);
  EXPECT_EQ(std::vector<BYTE>(settings.begin(), settings.begin() + 4), (std::vector<BYTE>{1, 1, 1, 9}));
  EXPECT_EQ(settings[104], 0xAB) << "the GPI table follows the first 104 bytes";
  EXPECT_EQ(settings[4711], 0xCD);
  EXPECT_EQ(Word(settings, 4712 + (104 - 104)), 10) << "the ancillary reset line opens the second half";
  // The offsets are written as they would be without the table: 152 lies 48 bytes into the second
  // half, and board 2 adds 8, which gives byte 4768.
  EXPECT_EQ(Word(settings, 4712 + 152 - 104 + 8), 200);
  EXPECT_EQ(Word(settings, 4712 + 184 - 104 + 4), 0x312);
  // The two vertical values share a four-byte step per board, at 40 and 42. Board 3 adds 12, so
  // they lie at 52 and 54; -5 is stored as 0xFB.
  EXPECT_EQ(settings[40 + 12], 0xFB);
  EXPECT_EQ(settings[42 + 12], BYTE(-7));
  // The keyer takes one byte per board, so board 2 is at +2 and not at +8.
  EXPECT_EQ(settings[4712 + 200 - 104 + 2], 0);

  SabrBoardConfig read;
  ASSERT_TRUE(read.Load());
  EXPECT_EQ(read.setup.Pack(), config.setup.Pack());
  EXPECT_EQ(read.settings.Pack(), config.settings.Pack());
  EXPECT_EQ(read.gpiTable, config.gpiTable);
}

TEST_F(RecordsTest, StoredValuesOfOtherSizesGiveTheRecordOrTheDefaults) {
  SabrBoardConfig config;
  config.settings.colourPhase[0] = 77;
  ASSERT_TRUE(config.Save());
  std::vector<BYTE> longer = Stored("Settings");
  // Twelve bytes of filler follow the 4812 of the record. They must be ignored and not shift any
  // field.
  longer.resize(4824, 0xEE);
  Store("Settings", longer);
  SabrBoardConfig read;
  EXPECT_TRUE(read.Load()) << "an older writer's 4824 bytes are read";
  EXPECT_EQ(read.settings.colourPhase[0], 77);

  // read still holds 77 from the load before. A failed load must replace it with the default and
  // not leave the old value standing.
  Store("Settings", std::vector<BYTE>(4000, 0x55));
  EXPECT_FALSE(read.Load());
  EXPECT_EQ(read.settings.colourPhase[0], 48) << "a short value gives the defaults";
  EXPECT_EQ(read.setup.use[0], kBoardAir);

  // Saving again makes the settings valid, so the zeroed board setup is the only reason left for
  // the load to fail.
  ASSERT_TRUE(config.Save());
  Store("Board Setup", std::vector<BYTE>(80, 0));
  EXPECT_FALSE(read.Load()) << "every board unused counts as nothing stored";
}

// The board slots with real Tarq channels on the emulated boards.
class FakeSlots : public ISabrBoardSlots {
public:
  // Channel numbers start at 1 and slots at 0, so channel 1 is on slot 0.
  std::shared_ptr<CFrameBuffer> ChannelNumber(int number) override { return ChannelOnSlot(number - 1); }
  std::shared_ptr<CFrameBuffer> ChannelOnSlot(int slot) override {
    // A lookup with find leaves the map as it is; indexing would add an empty entry for each slot
    // asked about.
    auto found = channels.find(slot);
    return found == channels.end() ? nullptr : found->second;
  }
  int BoardCount() override { return boardCount; }
  int CurrentChannelSlot() override { return current; }
  bool SlotSupportsSD(int) override { return true; }
  bool SlotSupportsHD(int) override { return hd; }
  bool SlotKind(int, int* kind, int* index) override {
    *kind = 8, *index = 0;
    return true;
  }
  bool IsEditingOnOutput() override { return false; }

  std::map<int, std::shared_ptr<CFrameBuffer>> channels;
  int boardCount = 0;
  int current = 0;
  bool hd = false;
};

class PagesTest : public ZirnFixture {
protected:
  void SetUp() override {
    ZirnFixture::SetUp();
    SetPrompt(&prompt);
  }
  // Members are destroyed only after TearDown, so the channels are dropped by hand while the base
  // fixture's boards still exist.
  void TearDown() override {
    SetPrompt(nullptr);
    slots.channels.clear();
    ZirnFixture::TearDown();
  }
  // Tarq channels on boards 0.. of the types, one per slot.
  void Boards(const std::string& types, int count) {
    SetBoards(types);
    PutAllFirmware();
    for (int slot = 0; slot < count; ++slot) {
      auto channel = std::make_shared<CFrameBufferTarq>(nullptr, 0);
      // The loop variable serves as a device list of one entry, so slot n opens board n.
      channel->InitBoard(1, &slot, false);
      channel->SetBoardSlot(slot);
      slots.channels[slot] = channel;
    }
    slots.boardCount = count;
    // Opening the channels may send commands of its own; these must not count in a test.
    zirn_emulator::ClearJournal();
  }

  ScriptedPrompt prompt;
  FakeSlots slots;
  BoardSettings settings;
  BoardSetup setup;
};

TEST_F(PagesTest, EachSettingsControlSendsItsCommandAtOnce) {
  Boards("0x900", 1);
  CQuonSabrSettingPage page(&settings, &slots);
  page.OnInitDialog();
  zirn_emulator::ClearJournal();
  struct Case {
    const char* control;
    std::function<bool()> act;
    std::vector<std::string> commands;
  };
  // The order matters for the checks after closing: key input ends off, vertical adjust stays at
  // 7, and horizontal adjust goes to -511 and back to 0. The lambdas run in the loop, not while
  // the table is built.
  const Case cases[] = {
      {"key input on", [&] { return page.SetKeyInput(true); }, {"\\VY\\1\\\\"}},
      {"key input off", [&] { return page.SetKeyInput(false); }, {"\\VY\\0\\\\"}},
      {"vertical adjust", [&] { return page.EditVerticalAdjust(7); }, {"\\V1\\7\\\\"}},
      {"horizontal adjust", [&] { return page.EditHorizontalAdjust(-511); }, {"\\V0\\-511\\\\"}},
      {"default horizontal", [&] { return page.DefaultHorizontal(); }, {"\\V0\\0\\\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    zirn_emulator::ClearJournal();
    EXPECT_TRUE(c.act());
    EXPECT_EQ(Commands(0), c.commands);
  }
  // A value the board refuses is not kept: the field shows the one before.
  EXPECT_FALSE(page.EditVerticalAdjust(8));
  EXPECT_EQ(page.GetValues().verticalAdjust, 7);
  page.OnClose();
  EXPECT_EQ(settings.verticalAdjust[0], 7);
  EXPECT_EQ(settings.horizontalAdjust[0], 0);
  EXPECT_EQ(settings.keyInput[0], 0);
  EXPECT_EQ(settings.flags[3], 0) << "closing clears the fourth flag";
}

TEST_F(PagesTest, ARefusedStandardShowsItsMessageAndKeepsTheOldOne) {
  Boards("0x900", 1);
  // With HD offered the list has ten entries, though the board behind it is still the same one.
  // This is how an HD standard can be chosen and then refused.
  slots.hd = true;
  settings.videoFormat[0] = kFormatCodePal;
  CQuonSabrSettingPage page(&settings, &slots);
  page.OnInitDialog();
  ASSERT_EQ(page.Standards().items.size(), 10u);
  EXPECT_EQ(page.Standards().selected, 1);
  const int hd = page.Standards().IndexOf(0x112);
  EXPECT_FALSE(page.ChooseStandard(hd));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot set selected video standard");
  // The selection goes back to entry 1, the stored PAL format, and does not stay on the refused
  // entry.
  EXPECT_EQ(page.Standards().selected, 1);
  EXPECT_TRUE(page.ChooseStandard(0));
  page.OnClose();
  EXPECT_EQ(settings.videoFormat[0], kFormatCodeNtsc);
}

TEST_F(PagesTest, BuildingTheSettingsPageMendsTheRecordAndKeepsAnUnlistedFormat) {
  Boards("0x900", 1);
  // The bad values are spread over all four boards although only one is present: the whole record
  // is put right, not just the board on show. Each bad value is replaced by a default, not moved
  // to the nearest limit: 300 becomes 48.
  settings.colourPhase[1] = 300;
  settings.ancillaryResetLine[2] = 13;
  settings.genlockSource[3] = 4;
  settings.backgroundLine[0] = 64;
  settings.keyInput[0] = 7;
  settings.verticalAdjust[0] = 9;  // beyond the board's 0..7
  settings.internalKeyer[0] = 0;
  CQuonSabrSettingPage page(&settings, &slots);
  page.OnInitDialog();
  EXPECT_EQ(settings.colourPhase[1], 48);
  EXPECT_EQ(settings.ancillaryResetLine[2], 10);
  EXPECT_EQ(settings.genlockSource[3], 1);
  EXPECT_EQ(settings.backgroundLine[0], 20);
  EXPECT_EQ(settings.keyInput[0], 0);
  EXPECT_EQ(settings.verticalAdjust[0], 0);
  // The default format is in neither entry of an SD board's list: it shows the first, and stays stored.
  EXPECT_EQ(page.Standards().selected, 0);
  EXPECT_FALSE(page.GetValues().internalKeyer) << "the operator's keyer choice is kept";
  page.OnClose();
  // The list showed its first entry, but the operator chose nothing, so closing must not write
  // that entry over the stored format.
  EXPECT_EQ(settings.videoFormat[0], kDefaultFormatCode);
  EXPECT_EQ(settings.internalKeyer[0], 0);
}

TEST_F(PagesTest, WhatTheSettingsPageOffersFollowsTheBoards) {
  Boards("0x950", 1);
  CQuonSabrSettingPage page(&settings, &slots);
  page.OnInitDialog();
  EXPECT_TRUE(page.GetValues().passThrough) << "an F64A always shows pass-through on";
  EXPECT_TRUE(page.GetControls().colourPhase);
  EXPECT_FALSE(page.GetControls().verticalAdjust);
  EXPECT_EQ(page.Button(0).typeText, "F64A/SD");
  for (int b = 1; b < 4; ++b) EXPECT_FALSE(page.Button(b).enabled) << "one board found";
  std::vector<int> genlocks;
  // Only the values behind the entries are compared, not their labels; 2 is missing from what this
  // board offers.
  for (const auto& item : page.Genlocks().items) genlocks.push_back(item.second);
  EXPECT_EQ(genlocks, (std::vector<int>{0, 1, 3}));

  // The board count is still 1. The other buttons are now enabled because there is no channel, not
  // because more boards were found.
  slots.channels.clear();
  CQuonSabrSettingPage empty(&settings, &slots);
  empty.OnInitDialog();
  EXPECT_EQ(empty.Button(0).typeText, "");
  for (int b = 1; b < 4; ++b) EXPECT_TRUE(empty.Button(b).enabled) << "no channel disables none";
  EXPECT_FALSE(empty.GetControls().advanced);
  EXPECT_TRUE(empty.GetControls().keyed);
}

TEST_F(PagesTest, TheBoardsPageKeepsTheUsesItCanServe) {
  Boards("0x900", 1);
  // Slot 1 has no board, so building the page must turn this use into kBoardNone.
  setup.use[1] = kBoardAir;
  setup.channel[0] = 0;
  setup.channel[2] = 5;
  CQuonSabrBoardsPage page(&setup, &slots);
  page.OnInitDialog();
  EXPECT_FALSE(page.SlotState(0).unusedEnabled) << "the current channel's board stays in use";
  for (int slot = 1; slot < 4; ++slot) {
    EXPECT_FALSE(page.SlotState(slot).enabled) << slot;
    EXPECT_EQ(setup.use[slot], kBoardNone);
  }
  // ChooseUse counts from 1, so this is slot 0, the current channel's board. Unused is refused and
  // leaves the use at air; preview below is accepted.
  page.ChooseUse(1, kBoardUnused);
  EXPECT_EQ(setup.use[0], kBoardAir);
  page.ChooseUse(1, kBoardPreview);
  EXPECT_EQ(setup.use[0], kBoardPreview);
  EXPECT_EQ(page.SlotState(0).checked, kBoardPreview);
  page.OnOK();
  // OK replaces the 0 and the 5 planted above; slot 0 ends with 1 and slot 2 with 3.
  EXPECT_EQ(setup.channel[0], 1);
  EXPECT_EQ(setup.channel[2], 3);
}

TEST_F(PagesTest, AnHdChannelsBoardCannotBeAPreviewChannel) {
  Boards("0x900", 2);
  // Differs from a Tarq channel only in reporting high definition. It is never opened on a board,
  // as the page needs no more than the answer.
  class HdChannel : public CFrameBufferTarq {
  public:
    using CFrameBufferTarq::CFrameBufferTarq;
    bool IsHighDefinition() const override { return true; }
  };
  auto hd = std::make_shared<HdChannel>(nullptr, 0);
  hd->SetBoardSlot(1);
  // Takes the place of the ordinary channel that Boards put on slot 1.
  slots.channels[1] = hd;
  setup.linkedFrom[1] = 3;
  CQuonSabrBoardsPage page(&setup, &slots);
  page.OnInitDialog();
  EXPECT_FALSE(page.SlotState(1).previewEnabled);
  EXPECT_EQ(setup.linkedFrom[1], -1);
  // Board 2 is slot 1. The choice must be refused here as well, not just shown as disabled.
  page.ChooseUse(2, kBoardPreview);
  EXPECT_NE(setup.use[1], kBoardPreview);
}

TEST_F(PagesTest, ThePanelWaitsForABusyBoardUntilItsTimeRunsOut) {
  Boards("0x900", 1);
  class Host : public IZirnPanelHost {};
  Host host;
  CZirnPanel panel(&host);
  zirn_emulator::SetBusyReads(0, -1);
  bool timedOut = false;
  // The board stays busy, so the wait can end only by running out of time. The answer is true even
  // then; only the flag tells a time-out from a board that became ready.
  EXPECT_TRUE(panel.WaitForBoard(0, 5, 30, &timedOut));
  EXPECT_TRUE(timedOut);
  zirn_emulator::SetBusyReads(0, 0);
  EXPECT_FALSE(panel.WaitForBoard(-1, 5, 30, &timedOut)) << "no scene document: no current Tarq channel";
  EXPECT_FALSE(panel.SaveFieldFile(true, "/tmp/never.zvp"));
  EXPECT_NE(panel.MemoryManager(), nullptr);
  panel.DeleteMemoryManager();
  EXPECT_EQ(panel.MemoryManager(), nullptr);
  EXPECT_EQ(panel.OnMessage(kMsgZirnPanel1596, 0, 0), 1);
  // Both ends belong to the range, 11 and 30, so their outer neighbours 10 and 31 are tested with
  // them.
  EXPECT_TRUE(IsZirnPanelChannel(11) && IsZirnPanelChannel(30) && !IsZirnPanelChannel(10) && !IsZirnPanelChannel(31));
}

}  // namespace
}  // namespace kesto::testing
