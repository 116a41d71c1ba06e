/*
 * Checks the accelerator manager without any window: shortcut texts, the binary registry value,
 * restoring the defaults, copying, and the table handed to a frame. Keys are either locked
 * defaults or own keys of the operator, and only own keys are stored. Reading lays the stored keys
 * over the defaults, and a damaged value changes nothing. The tests look at the stored bytes
 * through the registry functions directly, so the format is checked apart from the manager's own
 * reader.
 */
#include <gtest/gtest.h>

#include "app/AcceleratorManager.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

constexpr uint8_t kVirt = FVIRTKEY;

// A frame that keeps the last table it was given (or refuses it).
class TableFrame : public IAcceleratorFrame {
public:
  bool SetAcceleratorTable(const std::vector<ACCEL>& table) override {
    // A refused table leaves the last installed one in place.
    if (refuse) return false;
    installed = table;
    return true;
  }
  std::vector<ACCEL> installed;
  bool refuse = false;
};

class AcceleratorManagerTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  void TearDown() override { SetPrompt(nullptr); }

  // Two commands: 100 with a locked F5 and an own Ctrl+K, 200 with only a locked Alt+X.
  void Fill(CAcceleratorManager& m) {
    m.AddCommandName("Read", 100);
    m.AddCommandName("Play", 200);
    m.AddDefault(100, kVirt, 116);
    m.AddDefault(200, kVirt | FALT, 'X');
    m.MakeDefaultFromCurrent();
    // Added after the default table was taken, so Default() drops this key again.
    m.Command(100).Add(kVirt | FCONTROL, 'K', false);
  }
  std::vector<BYTE> StoredValue() {
    HKEY key = nullptr;
    std::vector<BYTE> bytes;
    // A missing key gives an empty result, the same as a value that holds no bytes.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kRegistryRoot, &key) != ERROR_SUCCESS) return bytes;
    RegGetBinary(key, kKeyboardValue, &bytes);
    RegCloseKey(key);
    return bytes;
  }
  void StoreValue(const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    // Creates the key if needed and writes the bytes past the manager, so a test can store a value
    // the manager would not write itself.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kRegistryRoot, &key), ERROR_SUCCESS);
    RegSetBinary(key, kKeyboardValue, std::span<const BYTE>(bytes.data(), bytes.size()));
    RegCloseKey(key);
  }
  testing::ConfigFolder m_folder;
  ScriptedPrompt m_prompt;
};

TEST_F(AcceleratorManagerTest, ShortcutTextsJoinModifiersAndKeyNames) {
  struct Case {
    uint8_t flags;
    uint16_t key;
    const char* text;
  } cases[] = {
      {kVirt | FCONTROL | FSHIFT, 116, "Ctrl+Shift+F5"},
      {kVirt | FSHIFT | FALT | FCONTROL, 'A', "Ctrl+Alt+Shift+A"},
      {kVirt, 13, "RETURN"},
      {kVirt | FALT, 96, "Alt+NUMPAD0"},
      {kVirt, 254, "VK_OEM_CLEAR"},
      {kVirt | FCONTROL, 0, ""},
  };
  // The modifiers come out as Ctrl, Alt, Shift whatever the order of the flags in the case. Key
  // code 0 gives an empty text without a prompt, unlike the unnamed key below.
  for (const Case& c : cases) EXPECT_EQ(CAccelsOb(c.flags, c.key, false).GetString(), c.text) << c.text;
  EXPECT_TRUE(m_prompt.Asked().empty());
  // A key outside the table says so.
  EXPECT_EQ(CAccelsOb(kVirt, 0xBE, false).GetString(), "");
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Internal error : (CAccelsOb::GetString) m_wKey invalid");
}

TEST_F(AcceleratorManagerTest, KeyTableHasItsHundredAndTwentyNames) {
  int named = 0;
  // Goes through all values of the 16-bit key, so a name given to an unexpected code would change
  // the count too.
  for (int key = 0; key < 65536; ++key) named += AcceleratorKeyName(uint16_t(key)).empty() ? 0 : 1;
  EXPECT_EQ(named, 120);
  EXPECT_EQ(AcceleratorKeyName(135), "F24");
  EXPECT_EQ(AcceleratorKeyName(111), "DIVIDE");
}

TEST_F(AcceleratorManagerTest, EqualityAndRegistryWords) {
  CAccelsOb own(kVirt | FCONTROL | FSHIFT, 116, false);
  // The arguments after the key are Ctrl, Alt and Shift, in that order.
  EXPECT_TRUE(own.IsEqual(116, true, false, true));
  EXPECT_FALSE(own.IsEqual(116, true, true, true));
  EXPECT_FALSE(own.IsEqual(117, true, false, true));
  // The low 16 bits hold the key, the next 8 the flags and the top 8 the kind: 1 for locked, 2 for
  // own. The flags here are 1 (virtual key) + 4 (Shift) + 8 (Ctrl) = 13.
  EXPECT_EQ(own.GetData(), 116u + 13u * 65536u + 2u * 16777216u);
  EXPECT_EQ(CAccelsOb(kVirt, 116, true).GetData() >> 24, 1u);
}

TEST_F(AcceleratorManagerTest, WrittenValueHoldsOnlyOwnShortcutsAndReadsBack) {
  CAcceleratorManager m;
  Fill(m);
  m.Command(100).Add(kVirt | FSHIFT, 'L', false);
  // Without a key nothing is written.
  EXPECT_FALSE(m.Write());
  m.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
  // The key is never created by the write.
  EXPECT_FALSE(m.Write());
  // Storing any value creates the registry key, after which the same write succeeds.
  ASSERT_TRUE(WriteProfileInt("", "Marker", 1));
  ASSERT_TRUE(m.Write());

  // Count 4 words: header (1 record), record (2 keys, command 100), Ctrl+K, Shift+L. Command 200's
  // locked key writes no record.
  const std::vector<BYTE> bytes = StoredValue();
  ASSERT_EQ(bytes.size(), 2u + 4u * 4u);
  // Puts together the i-th 32-bit word, lowest byte first, skipping the two bytes of the count.
  auto word = [&](size_t i) {
    const BYTE* p = bytes.data() + 2 + 4 * i;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 4);
  // The header has 65535 in its low half and the number of records in its high half.
  EXPECT_EQ(word(0), 1u * 65536u + 65535u);
  EXPECT_EQ(word(1), 2u * 65536u + 100u);
  // Flags 9 are 1 (virtual key) + 8 (Ctrl); the 5 of the next word is 1 + 4 (Shift).
  EXPECT_EQ(word(2), uint32_t('K') + 9u * 65536u + 2u * 16777216u);
  EXPECT_EQ(word(3), uint32_t('L') + 5u * 65536u + 2u * 16777216u);

  // A fresh manager of the same commands takes them back over its defaults.
  CAcceleratorManager next;
  Fill(next);
  // Fill gave this manager Ctrl+K as well. It is removed so that its return below proves the read.
  next.Command(100).RemoveUserAccels();
  next.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
  ASSERT_TRUE(next.Read());
  std::vector<std::string> texts;
  for (const auto& accel : next.Find(100)->m_Accels) texts.push_back(accel->GetString() + (accel->m_bLocked ? "*" : ""));
  EXPECT_EQ(texts, (std::vector<std::string>{"F5*", "Ctrl+K", "Shift+L"}));
  // Command 200 has no record in the value and keeps its locked key.
  EXPECT_EQ(next.Find(200)->m_Accels.size(), 1u);
}

TEST_F(AcceleratorManagerTest, DamagedValueLeavesTheDefaultTable) {
  // The numbers are stored lowest byte first. The second value counts 2 words, which need 8 bytes,
  // but just 4 follow the count.
  const std::vector<std::vector<BYTE>> damaged = {
      {},                                                     // empty
      {0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00},                   // count beyond the bytes
      {0x02, 0x00, 0xFF, 0xFF, 0x05, 0x00, 0x64, 0x00, 0x09, 0x00},  // five records, one word
      // one record claiming 3 keys with one word left
      {0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x64, 0x00, 0x03, 0x00, 0x4B, 0x00, 0x09, 0x02},
      // a key word marked locked
      {0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x64, 0x00, 0x01, 0x00, 0x4B, 0x00, 0x09, 0x01},
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    StoreValue(damaged[i]);
    CAcceleratorManager m;
    Fill(m);
    m.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
    EXPECT_FALSE(m.Read()) << i;
    // Both keys are still there, so a value that fails part of the way through leaves no half-read
    // table.
    ASSERT_EQ(m.Find(100)->m_Accels.size(), 2u) << i;
    EXPECT_EQ(m.Find(100)->m_Accels[1]->GetString(), "Ctrl+K") << i;
  }
}

TEST_F(AcceleratorManagerTest, DefaultRestoresTheDefaultTableOrDropsOwnKeys) {
  CAcceleratorManager m;
  Fill(m);
  m.Command(200).RemoveUserAccels();
  m.Command(200).m_Accels.clear();  // the locked key lost too
  // Rebuilds both commands from the default table: Ctrl+K goes, and the lost Alt+X comes back.
  ASSERT_TRUE(m.Default());
  ASSERT_EQ(m.Find(100)->m_Accels.size(), 1u);
  EXPECT_EQ(m.Find(100)->m_Accels[0]->GetString(), "F5");
  ASSERT_EQ(m.Find(200)->m_Accels.size(), 1u);
  EXPECT_EQ(m.Find(200)->m_Accels[0]->GetString(), "Alt+X");

  // With an empty default table every own key goes and the locked ones stay.
  CAcceleratorManager bare;
  bare.AddCommandName("Read", 100);
  bare.Command(100).Add(kVirt, 116, true);
  bare.Command(100).Add(kVirt | FCONTROL, 'K', false);
  // Two own keys in a row: removing the first must not make the loop pass over the second.
  bare.Command(100).Add(kVirt | FALT, 'K', false);
  ASSERT_TRUE(bare.Default());
  ASSERT_EQ(bare.Find(100)->m_Accels.size(), 1u);
  EXPECT_TRUE(bare.Find(100)->m_Accels[0]->m_bLocked);
}

TEST_F(AcceleratorManagerTest, CopyTakesTablesAndNamesButNotTheKeyOrFrame) {
  TableFrame frame;
  CAcceleratorManager m;
  Fill(m);
  m.SetFrame(&frame);
  m.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
  CAcceleratorManager copy;
  copy = m;
  EXPECT_EQ(copy.GetRegistryKey(), "");
  EXPECT_FALSE(copy.UpdateWndTable());  // no frame of its own
  EXPECT_TRUE(copy.HasDefault());
  EXPECT_EQ(copy.CommandNames(), m.CommandNames());
  ASSERT_EQ(copy.Find(100)->m_Accels.size(), 2u);
  // Deep: changing the copy leaves the original alone.
  copy.Find(100)->RemoveUserAccels();
  EXPECT_EQ(m.Find(100)->m_Accels.size(), 2u);

  ASSERT_TRUE(m.UpdateWndTable());
  // Two keys of command 100 and one of command 200; index 1 is Ctrl+K.
  ASSERT_EQ(frame.installed.size(), 3u);
  EXPECT_EQ(frame.installed[1].cmd, 100);
  EXPECT_EQ(frame.installed[1].key, 'K');
  EXPECT_EQ(frame.installed[1].fVirt, kVirt | FCONTROL);
  frame.refuse = true;
  EXPECT_FALSE(m.UpdateWndTable());
}

TEST_F(AcceleratorManagerTest, WriteOnExitStoresTheTable) {
  ASSERT_TRUE(WriteProfileInt("", "Marker", 1));
  {
    CAcceleratorManager m;
    Fill(m);
    m.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
    m.SetWriteOnExit(true);
  }
  // The manager wrote when it went out of scope: the count, the header, one record and Ctrl+K, 14
  // bytes in all.
  EXPECT_EQ(StoredValue().size(), 2u + 3u * 4u);
  EXPECT_TRUE(m_prompt.Asked().empty());
}

}  // namespace
}  // namespace kesto
