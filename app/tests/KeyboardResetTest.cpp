// Reset Keyboard: held keys released and counted, NUM LOCK switched on without being counted, the log.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "app/KeyboardReset.h"
#include "app/tests/TestSupport.h"

namespace kesto::testing {
namespace {

// Drives ResetKeyboard with a scripted keyboard in place of the real one, so a test sets the held
// keys and lock state and then reads back what was sent. ReadKeys hands out the down array,
// SendKey appends to sent in call order, and a NUM LOCK release turns numLock on, so the reset's
// effect shows without hardware. Sending leaves down as the test set it.
class ScriptedKeys : public KeyboardStateAccess {
public:
  std::array<bool, 256> down{};
  bool numLock = false;
  bool readable = true;
  std::vector<std::pair<int, bool>> sent;
  bool ReadKeys(std::array<bool, 256>& out) override {
    out = down;
    return readable;
  }
  bool NumLockOn() override { return numLock; }
  void SendKey(int vk, bool isDown) override {
    sent.emplace_back(vk, isDown);
    if (vk == kVkNumLock && !isDown) numLock = true;
  }
};

TEST(KeyboardResetTest, ReleasesHeldKeysAndSwitchesNumLockOn) {
  ConfigFolder folder;
  const std::string log = (folder.Path() / "QuonKBLog.txt").string();
  ScriptedKeys keys;
  keys.down[0x10] = true;
  keys.down['A'] = true;
  std::string message;
  EXPECT_EQ(ResetKeyboard(keys, log, &message), 2);
  EXPECT_EQ(message, "Keyboard reset successful, 2 keys released");
  EXPECT_TRUE(keys.numLock);
  // Releases come in ascending key code, 0x10 before 'A' (0x41), and the NUM LOCK press and
  // release follow. Four events go out, yet the result is 2.
  const std::vector<std::pair<int, bool>> expected = {{0x10, false}, {'A', false}, {kVkNumLock, true}, {kVkNumLock, false}};
  EXPECT_EQ(keys.sent, expected);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("Quon Keyboard Log opened ", 0), 0u);
  EXPECT_NE(text.str().find("\tKey 0x10 is down\n\tKey 0x41 is down\n"), std::string::npos);
}

TEST(KeyboardResetTest, NothingHeldAndUnreadableState) {
  ScriptedKeys keys;
  keys.numLock = true;
  std::string message;
  EXPECT_EQ(ResetKeyboard(keys, "", &message), 0);
  EXPECT_EQ(message, "Keyboard reset successful, 0 keys released");
  EXPECT_TRUE(keys.sent.empty());
  // NUM LOCK held down while off: released first, then pressed once, counted only as the press it was.
  ScriptedKeys held;
  held.down[kVkNumLock] = true;
  EXPECT_EQ(ResetKeyboard(held, "", &message), 0);
  EXPECT_TRUE(held.numLock);
  ScriptedKeys broken;
  broken.readable = false;
  // An unreadable keyboard gives -1, which keeps failure distinct from 0, the result when nothing
  // was held.
  EXPECT_EQ(ResetKeyboard(broken, "", &message), -1);
}

}  // namespace
}  // namespace kesto::testing
