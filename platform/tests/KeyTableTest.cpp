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

}  // namespace
}  // namespace kesto
