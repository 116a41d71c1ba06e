// The key table: Qt's key numbers into virtual keys, scan-code words and the key data of a message.

#include <gtest/gtest.h>

#include "platform/KeyTable.h"

namespace kesto {
namespace {

TEST(KeyTableTest, QtKeysBecomeVirtualKeysAndScanWords) {
  struct Case {
    uint32_t key;
    bool keypad;
    uint32_t virtualKey;
    uint16_t scanWord;
  } cases[] = {
      {'A', false, 'A', 0x1E},           {'7', false, '7', 0x08},
      {'7', true, 0x67, 0x47},           {0x01000005, true, 0x0D, 0x11C},  // the numeric pad's Enter
      {0x01000004, false, 0x0D, 0x1C},   {0x01000012, false, 0x25, 0x14B},  // Left: extended
      {0x01000012, true, 0x25, 0x4B},    {'=', false, 0xBB, 0x0D},
      {'-', false, 0xBD, 0x0C},          {'.', true, 0x6E, 0x53},
      {0x01000030, false, 0x70, 0x3B},   {0x01000055, false, 0x5D, 0x15D},  // F1, Apps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(VirtualKeyFromToolkitKey(c.key, c.keypad), c.virtualKey);
    EXPECT_EQ(ScanWordFromVirtualKey(c.virtualKey, c.keypad), c.scanWord);
  }
  EXPECT_TRUE(IsToolkitDeadKey(0x01001251));  // Qt::Key_Dead_Acute
  EXPECT_FALSE(IsToolkitDeadKey('A'));
  EXPECT_EQ(KeyMessageData(0x11C, 1, false, false), 0x011C0001u);
  EXPECT_EQ(KeyMessageData(0x1E, 1, true, true), 0xC01E0001u);
}

TEST(KeyTableTest, AltKeyTableTranslatesPrintableCharactersBothWays) {
  struct Case {
    uint32_t ch;
    uint32_t mapped;   // through the translation
    int32_t altCode;   // the key's Alt code
  } cases[] = {
      {'!', 161, 161}, {'A', 193, 193}, {'a', 225, 225}, {'}', 253, 253},  // the printable range
      {' ', ' ', 160},                                                     // space keeps its code, Alt types 160
      {'~', '~', -1},  {13, 13, -1},     {32, 32, 160},  {1234, 1234, -1},  // outside the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(MapCharToKeyCode(c.ch), c.mapped);
    EXPECT_EQ(AltKeyCode(int32_t(c.ch)), c.altCode);
  }
  // Every Alt code comes back to its one key; codes no key types have none.
  for (int32_t key = 33; key <= 125; ++key) EXPECT_EQ(AltKeyForCode(MapCharToKeyCode(uint32_t(key))), key) << key;
  EXPECT_EQ(AltKeyForCode('A'), 0);
  EXPECT_EQ(AltKeyForCode(160), 0);  // space's code: the search starts at 33
  EXPECT_EQ(AltKeyForCode(254), 0);
  EXPECT_EQ(AltKeyForCode(256 + 193), 0);
}

}  // namespace
}  // namespace kesto
