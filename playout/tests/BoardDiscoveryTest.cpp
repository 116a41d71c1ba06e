// Board discovery: the board slots, the command-line switches, the board settings in the registry, the
// order in which channels are made, and Obel devices found on the emulated Quon board.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/EglFixture.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "render_device/QuonGL.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Root of the stored board settings, with the older family keys below it. The table-driven tests
// that depend on stored values delete this whole tree before a case, so settings from one case
// cannot reach the next.
constexpr const char* kConfigs = "Software\\Velmar\\Kesto\\Board Configs";

// The name joins the prefix, the process id and the running test's name, so test processes running
// side by side get separate folders. Anything left under the same name is removed first, so the
// folder starts empty. It must be called while a test is running, because GoogleTest has no
// current test info outside one.
fs::path MakeTempFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The registry in a folder of the test's own.
struct ConfigFolder {
  // The old value is copied into a string before setenv, since the pointer from getenv need not
  // stay valid once the variable changes.
  ConfigFolder() : folder(MakeTempFolder("kesto-boardcfg")) {
    if (const char* old = std::getenv("KESTO_CONFIG_DIR")) previous = old;
    setenv("KESTO_CONFIG_DIR", folder.c_str(), 1);
  }
  // A variable that was not set before is removed again rather than set to an empty string; the
  // empty optional in `previous` records that difference.
  ~ConfigFolder() {
    if (previous) {
      setenv("KESTO_CONFIG_DIR", previous->c_str(), 1);
    } else {
      unsetenv("KESTO_CONFIG_DIR");
    }
    fs::remove_all(folder);
  }
  fs::path folder;
  std::optional<std::string> previous;
};

// Obel devices as files of the board device pattern.
struct DeviceFolder {
  // The pattern in force is kept in `previous` before the body replaces it, so the destructor can
  // put it back. The %d takes the device number, which Make writes into the file name in the same
  // way: Make(2) creates obel2.
  DeviceFolder() : folder(MakeTempFolder("kesto-obel")), previous(gl::BoardDevicePattern()) {
    gl::SetBoardDevicePattern((folder / "obel%d").string());
  }
  ~DeviceFolder() {
    gl::SetBoardDevicePattern(previous);
    fs::remove_all(folder);
  }
  // The stream is a temporary, so the file is written and closed by the end of the statement and
  // the test holds no handle on it when a device is probed.
  void Make(int device) const { std::ofstream(folder / ("obel" + std::to_string(device))) << "board"; }
  fs::path folder;
  std::string previous;
};

// Returns void because ASSERT_EQ leaves its function with a plain return. A failed assertion ends
// this helper but not the calling test, which goes on and fails at its own checks.
void SetValue(const std::string& key, const char* name, DWORD value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, &k), LONG(ERROR_SUCCESS));
  RegSetDword(k, name, value);
  RegCloseKey(k);
}

void SetText(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, &k), LONG(ERROR_SUCCESS));
  RegSetString(k, name, value);
  RegCloseKey(k);
}

// Opens the key without creating it, so asking does not change the answer of a later check. An
// open that fails for another reason also counts as absent.
bool KeyExists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, key, &k) != LONG(ERROR_SUCCESS)) return false;
  RegCloseKey(k);
  return true;
}

// The two numberings differ. Without a family the number is the slot plus one, so slot 1 has
// Board2; with a family it counts from zero within that family. With two Tarq boards and one AJA
// board, slot 1 is also SDBoards\Board1 and slot 2 is also HDBoards\Board0. Board0 without a
// family is what slot 0 uses while channel 0 is the only channel.
std::string Board(int32_t number, const char* family = nullptr) {
  std::string key = kConfigs;
  if (family) key += std::string("\\") + family;
  return key + "\\Board" + std::to_string(number);
}

// Boards of the three families; the boards listed in `failing` (kind, index) do not start.
std::set<std::pair<int32_t, int32_t>>& FailingBoards() {
  // A function-local static, because the channels are made by a free function that has no access
  // to the fixture. It outlives a test, so the fixture clears it both before and after.
  static std::set<std::pair<int32_t, int32_t>> failing;
  return failing;
}

// Stands in for a hardware channel: it reports the kind it was made with and takes its board index
// from InitBoard, so a test can tell which board ended up on which channel.
class FakeBoardChannel : public CFrameBuffer {
public:
  FakeBoardChannel(IChannelManager* manager, int32_t kind) : CFrameBuffer(manager), kind(kind) {}
  int32_t GetBoardKind() const override { return kind; }
  // The index is recorded before the lookup, so a board can be made to fail by its kind and index:
  // with {8, 0} in the set, the Tarq board 0 fails while board 1 starts. Without a device list the
  // index is -1.
  bool InitBoard(int32_t, const int32_t* devices, bool) override {
    index = devices ? devices[0] : -1;
    return FailingBoards().count({kind, index}) == 0;
  }
  int32_t GetBoardIndex() const override { return index; }
  int32_t kind;
  int32_t index = -1;
};

std::unique_ptr<CFrameBuffer> MakeBoardChannel(int32_t kind, IChannelManager* manager) {
  return std::make_unique<FakeBoardChannel>(manager, kind);
}

class FakeMainFrame : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override { return 0; }
  bool GetCanvasResolution(SceneRaster*) const override { return false; }
};

class FakeHost : public IChannelManagerHost {
public:
  IChannelMainFrame* GetMainFrame() override { return withMainFrame ? &mainFrame : nullptr; }
  // A name missing from the map gives the caller's fallback, so a test that sets no preference
  // runs on the manager's own defaults.
  int32_t GetPreference(const std::string& name, int32_t fallback) override {
    auto it = preferences.find(name);
    return it == preferences.end() ? fallback : it->second;
  }
  void ShowSplashStatus(const std::string& text) override { splash.push_back(text); }
  bool IsOffline() const override { return offline; }
  void OpenMakoRenderer(int32_t device) override { makoRenderers.push_back(device); }
  IChannelView* GetCanvasView() override { return canvas; }

  IChannelView* canvas = nullptr;
  bool withMainFrame = false;
  bool offline = false;
  FakeMainFrame mainFrame;
  std::map<std::string, int32_t> preferences;
  std::vector<std::string> splash;
  std::vector<int32_t> makoRenderers;
};

class FakeBoards : public IBoardDiscoveryHost {
public:
  std::string GetCommandLine() const override { return commandLine; }
  int32_t GetTarqBoardCount() override { return tarq; }
  int32_t GetAjaBoardCount() override { return aja; }
  int32_t GetMakoBoardCount() override { return mako; }
  std::string GetMakoVersionText() override { return makoVersion; }
  // The count is recorded even when the call reports failure, so a test can check both. A gpiCount
  // of -1 means discovery never got this far.
  bool CreateGpiManager(int32_t count) override {
    gpiCount = count;
    return gpiWorks;
  }
  void InstallKeyboardHook(CFrameBufferMgr*) override { ++hooks; }
  // False stands for a board library without the type entry, and `*type` is then left untouched.
  // That differs from an entry that answers with type 0, which the caps test covers separately.
  bool QueryTarqBoardType(int32_t, uint32_t* type) override {
    if (!tarqTypeEntry) return false;
    *type = tarqType;
    return true;
  }
  std::string commandLine;
  int32_t tarq = 0, aja = 0, mako = 0;
  std::string makoVersion;
  bool gpiWorks = false;
  int32_t gpiCount = -1;
  int hooks = 0;
  bool tarqTypeEntry = false;
  uint32_t tarqType = 0;
};

// Common ground for the tests with fake boards: its own registry and device folders, the fake
// channel factory and a scripted prompt, all in place before a test makes the manager.
struct DiscoveryFixture : ::testing::Test {
  DiscoveryFixture() {
    CFrameBufferMgr::SetChannelFactory(&MakeBoardChannel);
    SetPrompt(&prompt);
    FailingBoards().clear();
  }
  ~DiscoveryFixture() override {
    // The manager goes first, while the channel factory and prompt are still installed and the
    // host and boards it points to still exist.
    manager.reset();
    CFrameBufferMgr::SetChannelFactory(nullptr);
    SetPrompt(nullptr);
    FailingBoards().clear();
  }
  // The manager as the document makes it: construction, then channel 0.
  void Make() {
    // The new manager is constructed before the assignment destroys an old one. Tests that make
    // several therefore reset `manager` first, so that two never exist at the same time.
    manager = std::make_unique<CFrameBufferMgr>(&host, &boards);
    ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
  }
  // Reads the flags of all five slots, including those without a board, so the expected arrays
  // also pin down what empty slots report.
  std::array<bool, 5> Enabled() {
    std::array<bool, 5> on{};
    for (int32_t s = 0; s < 5; ++s) on[size_t(s)] = manager->GetBoardSlot(s).enabled;
    return on;
  }
  // Each output channel as (kind, board index, slot).
  std::vector<std::array<int32_t, 3>> Channels() {
    std::vector<std::array<int32_t, 3>> out;
    // With `true` the list leaves out channel 0, which Make has created before. An expected list
    // therefore starts with channel 1, and an empty one means that no board got a channel.
    for (const auto& channel : manager->GetChannels(true))
      out.push_back({channel->GetBoardKind(), channel->GetBoardIndex(), channel->GetBoardSlot()});
    return out;
  }

  ConfigFolder config;
  DeviceFolder devices;
  ScriptedPrompt prompt;
  FakeHost host;
  FakeBoards boards;
  std::unique_ptr<CFrameBufferMgr> manager;
};

// Slots are numbered through the families in the order Tarq, AJA, Mako. Two, one and two boards
// fill slots 0 and 1 with kind 8, slot 2 with kind 4 and slots 3 and 4 with kind 32. The index
// starts again at 0 in each family, so slot 3 is Mako board 0.
TEST_F(DiscoveryFixture, SlotsAreFilledFamilyByFamily) {
  boards.tarq = 2;
  boards.aja = 1;
  boards.mako = 2;
  boards.commandLine = "-FB";
  Make();
  const int32_t kinds[] = {8, 8, 4, 32, 32};
  const int32_t indexes[] = {0, 1, 0, 0};
  for (int32_t s = 0; s < 4; ++s) {
    int32_t kind = 0, index = -1;
    ASSERT_TRUE(manager->GetBoardSlotKind(s, &kind, &index));
    EXPECT_EQ(kind, kinds[s]) << s;
    EXPECT_EQ(index, indexes[s]) << s;
  }
  EXPECT_EQ(manager->GetBoardSlot(4).boardKind, 32);
  // Slot 4 has a record and counts as a board, yet the kind query refuses it: it answers for slots
  // 0 to 3. The null outputs are not reached.
  EXPECT_FALSE(manager->GetBoardSlotKind(4, nullptr, nullptr));
  EXPECT_EQ(manager->GetBoardCount(), 5);
  // Kind 8 counts as SD alone, kind 4 as HD alone and kind 32 as both. The -SD and -HD switches
  // count boards by these same properties.
  EXPECT_TRUE(manager->IsBoardSlotSD(0));
  EXPECT_FALSE(manager->IsBoardSlotHD(0));
  EXPECT_TRUE(manager->IsBoardSlotHD(2));
  EXPECT_FALSE(manager->IsBoardSlotSD(2));
  EXPECT_TRUE(manager->IsBoardSlotHD(3) && manager->IsBoardSlotSD(3));
}

// The host reports boards here, so a count of 0 shows that offline mode ignores those answers.
// Obel devices are a different matter: they are still found offline, as a later test checks.
TEST_F(DiscoveryFixture, OfflineThereAreNoBoards) {
  host.offline = true;
  boards.tarq = 2;
  boards.mako = 1;
  Make();
  EXPECT_EQ(manager->GetBoardCount(), 0);
  EXPECT_EQ(manager->GetBoardSlot(0).boardKind, 0);
  manager->DiscoverBoards();
  EXPECT_EQ(manager->GetHighestChannelNumber(), 0);
}

// A switch takes single digits, counted from 1 among the boards of its sort: -SD and -HD count the
// boards able to do that format, -FB counts all slots. With one board of each family, -hd2 means
// the second HD-capable board after AJA in slot 1, which is Mako in slot 2. Several switches add
// up, and letter case does not matter.
TEST_F(DiscoveryFixture, CommandLineSwitchesEnableSlots) {
  struct Case {
    const char* commandLine;
    int32_t tarq, aja, mako;
    std::array<bool, 5> enabled;
    bool selection;
  };
  // Edge cases in the digits: the 0 in -SD102 selects nothing while 1 and 2 enable slots 0 and 1;
  // -FB1x2 stops at the x, leaving slot 0 alone; a number beyond the boards present, as in -SD3
  // with two, enables nothing. A switch without digits still counts as a selection, so it turns
  // all slots off instead of falling back to the stored uses.
  const Case cases[] = {
      {"kesto -SD102", 2, 0, 0, {true, true, false, false, false}, true},
      {"kesto -HD1", 1, 1, 0, {false, true, false, false, false}, true},
      {"kesto -FB3", 1, 1, 0, {false, false, false, false, false}, true},
      {"kesto -hd2", 1, 1, 1, {false, false, true, false, false}, true},
      {"kesto -sd2 -fb1", 2, 0, 0, {true, true, false, false, false}, true},
      {"kesto -SD3", 2, 0, 0, {false, false, false, false, false}, true},
      {"kesto -FB1x2", 2, 0, 0, {true, false, false, false, false}, true},
      {"kesto -FB12345", 3, 1, 1, {true, true, true, true, true}, true},
      {"kesto -SD", 1, 0, 0, {false, false, false, false, false}, true},
      // Without switches the stored uses decide; missing settings mean "AIR".
      {"kesto", 1, 0, 0, {true, true, true, true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    manager.reset();
    // The last case depends on missing settings, so nothing stored may be left over from before.
    RegDeleteTree(HKEY_CURRENT_USER, kConfigs);
    boards.commandLine = c.commandLine;
    boards.tarq = c.tarq;
    boards.aja = c.aja;
    boards.mako = c.mako;
    // No channel 0 is made: the slots are already enabled when the constructor returns.
    manager = std::make_unique<CFrameBufferMgr>(&host, &boards);
    EXPECT_EQ(Enabled(), c.enabled);
    EXPECT_EQ(manager->HasCommandLineSelection(), c.selection);
  }
}

// Slot n reads Board n+1. Board1 and Board4 are UNUSED, so slots 0 and 3 are off; Board2 holds
// PREVIEW, so slot 1 is on; Board3 is missing and counts as AIR, so slot 2 is on. Slot 4 stays off
// although it has no stored use either.
TEST_F(DiscoveryFixture, StoredUsesEnableSlotsWithoutSwitches) {
  SetText(Board(1), "USE", "UNUSED");
  SetText(Board(2), "USE", "PREVIEW");
  SetText(Board(4), "USE", "UNUSED");
  boards.tarq = 4;
  Make();
  EXPECT_EQ(Enabled(), (std::array<bool, 5>{false, true, true, false, false}));
  EXPECT_EQ(manager->GetBoardSlot(1).use, "PREVIEW");
  EXPECT_EQ(manager->GetBoardSlot(0).use, "UNUSED") << "before channel 0 slot 0 reads Board1";
}

// Loading one slot's settings, with the new key, an older key or none.
TEST_F(DiscoveryFixture, SlotSettingsLoadFromTheRegistry) {
  struct Value {
    std::string key;
    const char* name;
    // Decides the type written: with a number the value is stored as a DWORD, without one `text`
    // is stored as a string.
    std::optional<DWORD> number;
    std::string text;
  };
  struct Case {
    const char* what;
    int32_t slot;
    std::vector<Value> values;
    bool fsaPreference;
    bool fsa;
    int32_t level;
    std::string use;
    // Keys that must no longer exist after the load. An older key is deleted once its slot has
    // been loaded, even when the new key supplied the values, and the family key goes with its
    // last board.
    std::vector<std::string> goneKeys;
  };
  const std::string longUse(300, 'X');
  // FSA comes from the registry, else from the preference. The level is taken when in range; 12 is
  // ignored and leaves the preset 5. A missing level becomes 3 with FSA on and 0 with FSA off, but
  // only if something is stored for the slot: with nothing stored the preset 5 stays. The case
  // with the overlong use has a key but neither number, so it gets FSA off from the preference and
  // level 0.
  const Case cases[] = {
      {"nothing stored takes the preference and keeps the level", 1, {}, true, true, 5, "AIR", {}},
      {"a missing level follows FSA on", 1, {{Board(2), "FSA", 1, ""}}, false, true, 3, "AIR", {}},
      {"a missing level follows FSA off", 1, {{Board(2), "FSA", 0, ""}}, true, false, 0, "AIR", {}},
      {"a level out of range is ignored", 1,
       {{Board(2), "FSA", 1, ""}, {Board(2), "FSASETTING", 12, ""}, {Board(2), "USE", std::nullopt, "PREVIEW"}},
       false, true, 5, "PREVIEW", {}},
      {"a level in range is taken", 1, {{Board(2), "FSASETTING", 8, ""}}, false, false, 8, "AIR", {}},
      {"a use longer than 256 bytes is not taken", 1, {{Board(2), "USE", std::nullopt, longUse}}, false, false, 0,
       "AIR", {}},
      {"an older SD key is read and deleted", 1,
       {{Board(1, "SDBoards"), "FSASETTING", 6, ""}, {Board(1, "SDBoards"), "USE", std::nullopt, "UNUSED"}}, false,
       false, 6, "UNUSED", {Board(1, "SDBoards"), std::string(kConfigs) + "\\SDBoards"}},
      {"an older HD key is numbered within its family", 2, {{Board(0, "HDBoards"), "FSA", 1, ""}}, false, true, 3,
       "AIR", {Board(0, "HDBoards"), std::string(kConfigs) + "\\HDBoards"}},
      {"the new key wins over an older one", 1,
       {{Board(2), "FSASETTING", 2, ""}, {Board(1, "SDBoards"), "FSASETTING", 7, ""}}, false, false, 2, "AIR",
       {Board(1, "SDBoards")}},
  };
  boards.tarq = 2;
  boards.aja = 1;
  boards.commandLine = "-FB";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    RegDeleteTree(HKEY_CURRENT_USER, kConfigs);
    for (const Value& v : c.values) {
      if (v.number) {
        SetValue(v.key, v.name, *v.number);
      } else {
        SetText(v.key, v.name, v.text);
      }
    }
    host.preferences["FULL SCENE ANTIALIAS"] = c.fsaPreference ? 1 : 0;
    Make();
    const int32_t slot = c.slot;
    // Gives the slot a channel, so the load can be checked in two places, the slot record and the
    // channel. Channel 0 is also no longer alone, so the slot uses its numbered key and not
    // Board0.
    ASSERT_TRUE(manager->CreateChannel(manager->GetBoardSlot(slot).boardKind, 1, &slot, false, &slot));
    // The preset 5 differs from the derived levels 3 and 0, so a kept level can be told from a
    // chosen one. It is set after the channel is made and right before the load, so nothing in
    // between can change it.
    manager->GetBoardSlot(c.slot).fsaSetting = 5;
    ASSERT_TRUE(manager->SerializeBoardConfig(false, c.slot));
    const BoardSlotRecord& record = manager->GetBoardSlot(c.slot);
    EXPECT_EQ(record.fsa, c.fsa);
    EXPECT_EQ(record.fsaSetting, c.level);
    EXPECT_EQ(record.use, c.use);
    // With nothing stored, only the slot record is checked, not the channel.
    if (!c.values.empty()) {
      auto channel = manager->GetChannel(1);
      EXPECT_EQ(channel->IsAntialiasActive(), c.fsa) << "the channel takes the stored settings";
      EXPECT_EQ(channel->GetAntialiasIndex(), c.level);
    }
    for (const std::string& key : c.goneKeys) EXPECT_FALSE(KeyExists(key)) << key;
  }
}

// The older keys of slots not read yet survive another slot's load.
TEST_F(DiscoveryFixture, OlderKeysOfOtherSlotsSurviveALoad) {
  SetValue(Board(0, "SDBoards"), "FSASETTING", 4);
  SetValue(Board(1, "SDBoards"), "FSASETTING", 6);
  boards.tarq = 2;
  boards.commandLine = "-FB";
  Make();
  const int32_t zero = 0;
  ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, &zero, false, &zero));
  manager->SerializeBoardConfig(false, 0);
  EXPECT_TRUE(KeyExists(Board(1, "SDBoards")));
  manager->SerializeBoardConfig(false, 1);
  EXPECT_EQ(manager->GetBoardSlot(0).fsaSetting, 4);
  EXPECT_EQ(manager->GetBoardSlot(1).fsaSetting, 6);
  EXPECT_FALSE(KeyExists(std::string(kConfigs) + "\\SDBoards"));
}

// Board0 holds level 4 and Board1 holds 7, so the level that arrives shows which key was read.
// Channel 0 takes the settings itself, since no other channel exists.
TEST_F(DiscoveryFixture, WithOnlyChannelZeroSlotZeroIsBoardZero) {
  SetValue(Board(0), "FSA", 1);
  SetValue(Board(0), "FSASETTING", 4);
  SetValue(Board(1), "FSASETTING", 7);
  boards.commandLine = "-FB";
  Make();
  ASSERT_TRUE(manager->SerializeBoardConfig(false, 0));
  EXPECT_EQ(manager->GetBoardSlot(0).fsaSetting, 4);
  EXPECT_TRUE(manager->GetChannel(0)->IsAntialiasActive());
  EXPECT_EQ(manager->GetChannel(0)->GetAntialiasIndex(), 4);
  // Slot numbers outside 0 to 3 are refused, for loading and for saving alike.
  EXPECT_FALSE(manager->SerializeBoardConfig(false, 4));
  EXPECT_FALSE(manager->SerializeBoardConfig(true, -1));
}

// The level is changed on the channel, not on the slot record. Saving must carry it over first, so
// that both the record of slot 1 and Board2 end with 6. Slot 2 has no channel and is saved with
// the 2 in its own record.
TEST_F(DiscoveryFixture, SavingWritesTheSlotAndItsChannelsLevel) {
  boards.tarq = 2;
  boards.commandLine = "-FB";
  Make();
  const int32_t one = 1;
  ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, &one, false, &one));
  manager->GetChannel(1)->SetAntialias(true, 6);
  manager->SetBoardUse(1, "PREVIEW");
  manager->SetBoardUse(7, "AIR");  // ignored
  manager->GetBoardSlot(2).fsa = true;
  manager->GetBoardSlot(2).fsaSetting = 2;
  ASSERT_TRUE(manager->SerializeBoardConfigs(true));
  HKEY key = manager->OpenBoardConfigKey(2, false);
  ASSERT_NE(key, nullptr);
  DWORD fsa = 0, level = 0;
  std::string use;
  RegGetDword(key, "FSA", &fsa);
  RegGetDword(key, "FSASETTING", &level);
  RegGetString(key, "USE", &use);
  RegCloseKey(key);
  EXPECT_EQ(fsa, 1u);
  EXPECT_EQ(level, 6u);
  EXPECT_EQ(use, "PREVIEW");
  EXPECT_EQ(manager->GetBoardSlot(1).fsaSetting, 6);
  // `level` still holds the 6 read from Board2, so a read that fails here cannot pass for the
  // expected 2.
  key = manager->OpenBoardConfigKey(3, false);
  ASSERT_NE(key, nullptr);
  RegGetDword(key, "FSASETTING", &level);
  RegCloseKey(key);
  EXPECT_EQ(level, 2u);
}

// Mako boards first, then AJA, then Tarq; channels from 1 in that order.
TEST_F(DiscoveryFixture, DiscoveryMakesChannelsInFamilyOrder) {
  struct Case {
    const char* what;
    int32_t tarq, aja, mako;
    bool mainFrame;
    int32_t reverseMako;
    std::string makoVersion;
    std::set<std::pair<int32_t, int32_t>> failing;
    std::string commandLine;
    std::vector<std::array<int32_t, 3>> channels;  // kind, board index, slot
    std::vector<int32_t> makoRenderers;
    std::array<bool, 5> enabledAfter;
  };
  // Reversing changes the board index, not the slot: of two Mako boards, slot 0 then gets board 1
  // and slot 1 gets board 0. A failing board costs only its own channel and slot; the others still
  // start. With -FB12 and one Tarq board, the Mako boards sit in slots 1 and 2, so Mako board 1 is
  // disabled and gets just a renderer.
  const Case cases[] = {
      {"one of each and two Tarq boards", 2, 1, 1, true, 0, "", {}, "",
       {{32, 0, 3}, {4, 0, 2}, {8, 0, 0}, {8, 1, 1}}, {}, {true, true, true, true, false}},
      {"Mako boards reversed by the preference", 0, 0, 2, true, 1, "", {}, "", {{32, 1, 0}, {32, 0, 1}}, {},
       {true, true, true, true, false}},
      {"Mako boards reversed by the library version", 0, 0, 2, false, 0, "3.1.75", {}, "",
       {{32, 1, 0}, {32, 0, 1}}, {}, {true, true, true, true, false}},
      {"Mako boards in order before version 75", 0, 0, 2, false, 0, "3.1.10", {}, "", {{32, 0, 0}, {32, 1, 1}},
       {}, {true, true, true, true, false}},
      {"a board that fails disables its slot", 2, 1, 0, true, 0, "", {{8, 0}}, "", {{4, 0, 2}, {8, 1, 1}}, {},
       {false, true, true, true, false}},
      {"a disabled Mako board gets a renderer only", 1, 0, 2, true, 0, "", {}, "-FB12",
       {{32, 0, 1}, {8, 0, 0}}, {1}, {true, true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    RegDeleteTree(HKEY_CURRENT_USER, kConfigs);
    boards.tarq = c.tarq;
    boards.aja = c.aja;
    boards.mako = c.mako;
    boards.makoVersion = c.makoVersion;
    boards.commandLine = c.commandLine;
    host.withMainFrame = c.mainFrame;
    host.preferences["REVERSE MAKO"] = c.reverseMako;
    host.makoRenderers.clear();
    // Set before discovery, because InitBoard looks the set up at the moment a channel is started.
    FailingBoards() = c.failing;
    Make();
    manager->DiscoverBoards();
    EXPECT_EQ(Channels(), c.channels);
    EXPECT_EQ(host.makoRenderers, c.makoRenderers);
    EXPECT_EQ(Enabled(), c.enabledAfter);
  }
}

// The second call must add no channel, status text or keyboard hook. The fake GPI manager reports
// failure by default, and discovery still runs through to its completion message. With channel 1
// made, slot 0 reads Board1, which is where the level 5 comes from.
TEST_F(DiscoveryFixture, DiscoveryRunsOnceAndReportsItsSteps) {
  boards.tarq = 1;
  host.withMainFrame = true;
  SetValue(Board(1), "FSA", 1);
  SetValue(Board(1), "FSASETTING", 5);
  Make();
  manager->DiscoverBoards();
  manager->DiscoverBoards();
  EXPECT_EQ(manager->GetHighestChannelNumber(), 1);
  EXPECT_EQ(host.splash, (std::vector<std::string>{"Searching for Mako Boards...", "Searching for HD Boards...",
                                                    "Searching for SD Boards...", "Searching for GPI devices...",
                                                    "GPI initialization FAILED!",
                                                    "Hardware initialization completed"}));
  EXPECT_EQ(boards.gpiCount, 1);
  EXPECT_EQ(boards.hooks, 1);
  auto channel = manager->GetChannel(1);
  EXPECT_TRUE(channel->IsAntialiasActive()) << "the slot's settings reach its channel";
  EXPECT_EQ(channel->GetAntialiasIndex(), 5);
}

// A Tarq slot has to ask the board for its type, and both a missing entry and a type of 0 count as
// failure. A Mako slot answers with a fixed identity and asks nothing. An empty slot and a null
// output are refused.
TEST_F(DiscoveryFixture, SlotCapsAndGenlockSources) {
  boards.tarq = 1;
  boards.aja = 0;
  boards.mako = 1;
  boards.commandLine = "-FB";
  Make();
  uint32_t caps = 0;
  EXPECT_FALSE(manager->GetBoardSlotCaps(0, &caps)) << "no board-type entry";
  boards.tarqTypeEntry = true;
  boards.tarqType = 2384;
  EXPECT_TRUE(manager->GetBoardSlotCaps(0, &caps));
  EXPECT_EQ(caps, 2384u);
  boards.tarqType = 0;
  EXPECT_FALSE(manager->GetBoardSlotCaps(0, &caps));
  EXPECT_TRUE(manager->GetBoardSlotCaps(1, &caps));
  EXPECT_EQ(caps, kMakoBoardIdentity);
  EXPECT_FALSE(manager->GetBoardSlotCaps(2, &caps)) << "an empty slot";
  EXPECT_FALSE(manager->GetBoardSlotCaps(1, nullptr));

  // Maps board codes to bit masks of genlock sources. The last entry, 4095, is a code without a
  // mapping and gives 0, an empty mask.
  const std::pair<uint32_t, uint32_t> table[] = {{2048, 3}, {2304, 3},        {2816, 3}, {2384, 11},
                                                 {0x10148300u, 15}, {kMakoBoardIdentity, 27}, {4095, 0}};
  for (const auto& [code, mask] : table) EXPECT_EQ(CFrameBufferMgr::GenlockSourcesForBoard(code), mask) << code;
}

TEST_F(DiscoveryFixture, ObelDevicesProbeByTheirFiles) {
  devices.Make(0);
  devices.Make(2);
  // A directory cannot be opened for writing by any user, root included, whereas cleared
  // permission bits would not stop a test run as root.
  fs::create_directories(devices.folder / "obel1");  // present, but cannot be opened for writing
  const int held = gl::OpenBoardDevice(2);           // another opener holds it
  ASSERT_NE(held, gl::kInvalidBoardHandle);
  Make();
  // A device that exists but cannot be opened is told apart from one that is not there. All three
  // existing devices count as present below, although just device 0 is free.
  const int32_t expected[] = {kObelFree, kObelFailedToOpen, kObelFailedToOpen, kObelAbsent, kObelAbsent};
  for (int32_t d = 0; d < 5; ++d) {
    EXPECT_EQ(manager->ProbeObelDevice(d), expected[d]) << d;
    EXPECT_EQ(manager->GetObelDeviceState(d), expected[d]) << d;
  }
  // The valid devices are 0 to 4. Beyond them a probe answers absent, and setting a state or an
  // assignment is refused.
  EXPECT_EQ(manager->ProbeObelDevice(5), kObelAbsent);
  EXPECT_EQ(manager->GetObelDevicesPresent(), 3);
  EXPECT_FALSE(manager->SetObelDeviceState(5, 0));
  EXPECT_FALSE(manager->SetObelDeviceAssignment(-1, 0));
  gl::CloseBoardDevice(held);
  const int opened = manager->OpenObelDevice(0);
  EXPECT_NE(opened, gl::kInvalidBoardHandle);
  EXPECT_EQ(manager->ProbeObelDevice(0), kObelFailedToOpen) << "unshared while open";
  gl::CloseBoardDevice(opened);
}

// Covers the refusals. A clone needs a main frame, a board set-up record, a second board channel,
// a use code of 2 on the other board and equal rasters; each case breaks one of these conditions
// and leaves the rest in order.
TEST_F(DiscoveryFixture, ClonePreviewNeedsAPreviewBoardOfTheSameRaster) {
  struct Case {
    const char* what;
    bool mainFrame;
    bool record;
    int32_t previewCode;
    int32_t channels;  // board channels besides channel 0
    bool differentRaster;
  };
  const Case cases[] = {
      {"without main frame", false, true, 2, 2, false},
      {"without board set-up record", true, false, 2, 2, false},
      {"with only one other channel", true, true, 2, 1, false},
      {"the other board is not for preview", true, true, 1, 2, false},
      {"the preview board has another raster", true, true, 2, 2, true},
  };
  // Slot 1 alone gets the code of the case; other slots get 1. Without a record the call fails and
  // leaves `code` untouched.
  struct UseCodes : FakeBoards {
    bool GetBoardUseCode(int32_t slot, int32_t* code) override {
      if (!record) return false;
      *code = slot == 1 ? previewCode : 1;
      return true;
    }
    bool record = true;
    int32_t previewCode = 2;
  } codes;
  codes.tarq = 2;
  codes.commandLine = "-FB12";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    host.withMainFrame = c.mainFrame;
    codes.record = c.record;
    codes.previewCode = c.previewCode;
    // Made here and not through Make, which would hand over the fixture's `boards` instead of
    // `codes`.
    manager = std::make_unique<CFrameBufferMgr>(&host, &codes);
    ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
    for (int32_t slot = 0; slot < c.channels; ++slot)
      ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, &slot, false, &slot));
    SceneRaster raster;
    raster.width = c.differentRaster ? 1920 : 720;
    raster.height = c.differentRaster ? 1080 : 486;
    ASSERT_TRUE(manager->GetChannel(1)->SetCurrentSceneRaster(SceneRaster{720, 486}));
    // Channel 2 exists only in cases with two board channels. It gets 720 x 486 like channel 1, or
    // 1920 x 1080 in the case that needs a mismatch.
    if (c.channels > 1) {
      ASSERT_TRUE(manager->GetChannel(2)->SetCurrentSceneRaster(raster));
    }
    EXPECT_FALSE(manager->ClonePreview(manager->GetChannel(1).get()));
  }
  EXPECT_FALSE(manager->ClonePreview(manager->GetChannel(0).get())) << "channel 0 is no board back-end";
  EXPECT_FALSE(manager->ClonePreview(nullptr));
}

// Records the actions in one list, so a test can check their order as well as their arguments. The
// machine's properties are plain fields that a case sets beforehand.
class FakeRenderTest : public IStartupRenderTest {
public:
  int32_t ProcessorCount() override { return cpus; }
  int32_t LogicalProcessorsPerPackage() override { return perPackage; }
  std::string GetGlString(bool vendor) override { return vendor ? glVendor : glRenderer; }
  void TypeIntoCanvas(char c) override { steps.push_back(std::string("type ") + c); }
  bool KeyTestAnimation(int32_t duration) override {
    steps.push_back("animate " + std::to_string(duration));
    return true;
  }
  void PreviewPlay(CFrameBuffer& channel) override {
    steps.push_back("preview " + std::to_string(channel.GetNumber()));
    playingPolls = 2;
  }
  // Counts down with each poll. After PreviewPlay sets 2, the polls see 2 and 1 as playing and 0
  // as finished, which leaves -1. That final value shows the caller polled until the play was over
  // and then stopped.
  bool IsPlaying() override { return playingPolls-- > 0; }
  void EraseDocumentScene() override { steps.push_back("erase"); }

  int32_t cpus = 8, perPackage = 4;
  std::string glVendor = "NVIDIA Corporation", glRenderer = "GeForce 8800 GTX";
  std::vector<std::string> steps;
  int playingPolls = 0;
};

// Eight processors, four logical ones per package and an NVIDIA vendor are required; the vendor is
// matched without regard to case and may be part of a longer name. IgnoreCPUCount waives the
// processor checks but is not tried with a wrong vendor.
TEST_F(DiscoveryFixture, StartupRenderTestChecksTheMachineFirst) {
  struct Case {
    const char* what;
    int32_t cpus, perPackage;
    bool ignoreCpus;
    const char* vendor;
    HRESULT result;
  };
  const Case cases[] = {
      {"the expected machine", 8, 4, false, "nvidia corporation", S_OK},
      {"four processors", 4, 4, false, "NVIDIA", E_FAIL},
      {"two logical processors per package", 8, 2, false, "NVIDIA", E_FAIL},
      {"processors ignored", 2, 1, true, "NVIDIA", S_OK},
      {"another vendor", 8, 4, false, "Mesa", E_FAIL},
  };
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the IgnoreCPUCount of an earlier case. One manager serves all cases, so the profile
    // has to be read again on each run for this to take effect.
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Sorrel2");
    if (c.ignoreCpus) SetValue("Software\\Velmar\\Kesto\\Sorrel2", "IgnoreCPUCount", 1);
    FakeRenderTest test;
    test.cpus = c.cpus;
    test.perPackage = c.perPackage;
    test.glVendor = c.vendor;
    host.splash.clear();
    EXPECT_EQ(manager->RunStartupRenderTest(test), c.result);
    if (c.result == S_OK) {
      // Without a profile the test types the single letter a and animates for 150.
      EXPECT_EQ(test.steps, (std::vector<std::string>{"type a", "animate 150", "preview 0", "erase"}));
      EXPECT_EQ(host.splash, (std::vector<std::string>{"Initializing nVIDIA GeForce 8800..."}));
      EXPECT_EQ(test.playingPolls, -1) << "waited until the play ended";
    } else {
      // A refused machine must be left alone: the checks come before the status text and before
      // anything is typed.
      EXPECT_TRUE(test.steps.empty());
      EXPECT_TRUE(host.splash.empty());
    }
  }
}

// Stored profile values replace the built-in ones. The vendor matches regardless of case, the
// model is found inside the longer renderer name, and the text Hi is typed one character at a
// time. With the same vendor but a renderer that lacks the model name, the test is refused.
TEST_F(DiscoveryFixture, StartupRenderTestTakesItsProfile) {
  const std::string profile = "Software\\Velmar\\Kesto\\Sorrel2";
  SetValue(profile, "IgnoreCPUCount", 1);
  SetText(profile, "Vendor", "mesa");
  SetText(profile, "Model", "llvmpipe");
  SetText(profile, "Display", "Testing the renderer...");
  SetText(profile, "Render", "Hi");
  SetValue(profile, "Duration", 30);
  Make();
  FakeRenderTest test;
  test.glVendor = "Mesa";
  test.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  EXPECT_EQ(manager->RunStartupRenderTest(test), S_OK);
  EXPECT_EQ(test.steps, (std::vector<std::string>{"type H", "type i", "animate 30", "preview 0", "erase"}));
  EXPECT_EQ(host.splash, (std::vector<std::string>{"Testing the renderer..."}));
  test.glRenderer = "softpipe";
  EXPECT_EQ(manager->RunStartupRenderTest(test), E_FAIL);
}

// ---- Obel devices on the emulated Quon board ----

// A canvas view that only keeps the board context its channel hands it.
class BoardHoldingCanvas : public IChannelView {
public:
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  bool MakeContextCurrent(bool) override { return false; }
  RECT ClientRect() const override { return RECT{0, 0, 0, 0}; }
  CQuonGLContext* GetBoardContext() const override { return board; }
  void SetBoardContext(CQuonGLContext* context) override { board = context; }
  // Not owned: the context belongs to the channel, which has to replace or clear this pointer when
  // the context changes or goes.
  CQuonGLContext* board = nullptr;
};

// Runs discovery with real channels: unlike the fixture above it installs no channel factory, so
// board contexts are made on the emulated libraries and the Obel devices are actually opened.
class QuonDiscoveryFixture : public EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    GL(1)->LoadFunctionTable();
    // The function table has to be loaded before this check. A fatal failure here keeps the test
    // body from running, but GoogleTest still calls TearDown, which copes with a manager that was
    // never made.
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(1))->Present()) << "the emulated board libraries were not loaded";
    ChannelServices::SetBoardContextMaker(&maker);
    SetPrompt(&prompt);
  }
  void TearDown() override {
    // The manager goes first, because its channels own board contexts that need the maker and the
    // EGL set-up of the base class, which is taken down last.
    manager.reset();
    ChannelServices::SetBoardContextMaker(nullptr);
    SetPrompt(nullptr);
    GL(2);
    EglTest::TearDown();
  }
  void Make() {
    manager = std::make_unique<CFrameBufferMgr>(&host, &boards);
    ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
  }
  // The Obel devices of each output channel, in number order.
  std::vector<std::vector<int32_t>> ChannelDevices() {
    // Holds one inner list per channel, so {{0}, {1}} means two channels with a device each and
    // {{0, 1}} one channel driving both.
    std::vector<std::vector<int32_t>> out;
    for (const auto& channel : manager->GetChannels(true)) {
      std::vector<int32_t> used;
      for (int32_t d = 0; d < 5; ++d)
        if (channel->UsesObelDevice(d)) used.push_back(d);
      out.push_back(used);
    }
    return out;
  }

  ConfigFolder config;
  DeviceFolder devices;
  CQuonBoardContextMaker maker;
  ScriptedPrompt prompt;
  BoardHoldingCanvas canvas;
  FakeHost host;
  FakeBoards boards;
  std::unique_ptr<CFrameBufferMgr> manager;
};

// A lock of 1 gives a device its own channel, 65536 gives none, and 65537 on devices 0 and 1 joins
// them in one channel. If device 0 lacks its assignment, device 1 with 65537 gets no channel. A
// group of one is reduced from 65537 to 1. In the expected states 0 is a device with a channel, 2
// one present without a channel and 3 an absent one.
TEST_F(QuonDiscoveryFixture, ObelDevicesGetChannelsByTheirAssignments) {
  struct Case {
    const char* what;
    std::vector<int> present;
    std::map<int, int32_t> locks;  // device -> its "ObelN_LOCK" preference
    bool offline;
    std::vector<std::vector<int32_t>> channels;
    std::array<int32_t, 5> states;
    std::array<uint32_t, 5> assignments;
  };
  const Case cases[] = {
      {"two devices alone", {0, 1}, {{0, 1}, {1, 1}}, false, {{0}, {1}}, {0, 0, 3, 3, 3}, {1, 1, 0, 0, 0}},
      {"a group of two takes both over", {0, 1}, {{0, 65537}, {1, 65537}}, false, {{0, 1}}, {0, 0, 3, 3, 3},
       {65537, 65537, 0, 0, 0}},
      {"a member whose leader is not assigned", {0, 1}, {{1, 65537}}, false, {}, {2, 2, 3, 3, 3},
       {0, 65537, 0, 0, 0}},
      {"a group of one", {0}, {{0, 65537}}, false, {{0}}, {0, 3, 3, 3, 3}, {1, 0, 0, 0, 0}},
      {"an absent device loses its assignment", {1}, {{0, 1}, {1, 1}}, false, {{1}}, {3, 0, 3, 3, 3},
       {0, 1, 0, 0, 0}},
      {"a device without output stays free", {0}, {{0, 65536}}, false, {}, {2, 3, 3, 3, 3}, {65536, 0, 0, 0, 0}},
      {"offline still finds Obel devices", {0}, {{0, 1}}, true, {{0}}, {0, 3, 3, 3, 3}, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    // The old manager is gone by now, so no device is still open when the files are replaced. The
    // folder itself must exist again because the device pattern points into it.
    fs::remove_all(devices.folder);
    fs::create_directories(devices.folder);
    for (int d : c.present) devices.Make(d);
    host.preferences.clear();
    // Devices count from 0 but the preference names from 1, so device 0 reads Obel1_LOCK.
    for (const auto& [device, lock] : c.locks) host.preferences["Obel" + std::to_string(device + 1) + "_LOCK"] = lock;
    host.offline = c.offline;
    Make();
    manager->DiscoverBoards();
    EXPECT_EQ(ChannelDevices(), c.channels);
    for (int32_t d = 0; d < 5; ++d) {
      EXPECT_EQ(manager->GetObelDeviceState(d), c.states[size_t(d)]) << d;
      EXPECT_EQ(manager->GetObelDeviceAssignment(d), c.assignments[size_t(d)]) << d;
    }
    for (const auto& channel : manager->GetChannels(true)) {
      ASSERT_TRUE(channel->HasBoardContext());
      EXPECT_NE(channel->GetBoardContext()->GetContextHandle(), nullptr) << "a board context on the hardware";
      EXPECT_EQ(channel->GetBoardKind(), kBoardKindBase);
    }
  }
}

// Clearing the lock of device 0 removes its channel and leaves the one on device 1 running. State,
// assignment and probe are checked separately, since the probe opens the device file itself and so
// shows that the channel really let it go.
TEST_F(QuonDiscoveryFixture, AChangedLockRemovesTheChannelUntilTheNextStart) {
  devices.Make(0);
  devices.Make(1);
  host.preferences = {{"Obel1_LOCK", 1}, {"Obel2_LOCK", 1}};
  Make();
  manager->DiscoverBoards();
  ASSERT_EQ(ChannelDevices(), (std::vector<std::vector<int32_t>>{{0}, {1}}));
  host.preferences["Obel1_LOCK"] = 0;
  manager->ReapplyObelAssignments();
  EXPECT_EQ(ChannelDevices(), (std::vector<std::vector<int32_t>>{{1}}));
  EXPECT_EQ(manager->GetObelDeviceState(0), kObelFree);
  EXPECT_EQ(manager->GetObelDeviceAssignment(0), 0u);
  EXPECT_EQ(manager->ProbeObelDevice(0), kObelFree) << "the device was closed";

  // The next start reads the new preference and the device is free for a channel again.
  host.preferences["Obel1_LOCK"] = 1;
  // Closes device 1 before the next manager is constructed. Make alone would construct the new
  // manager while the old one still held the device.
  manager.reset();
  Make();
  manager->DiscoverBoards();
  EXPECT_EQ(ChannelDevices(), (std::vector<std::vector<int32_t>>{{0}, {1}}));
}

// Release works through the channel that drives the device, so the second call has nothing to
// release and returns false. The device is then free, and a new channel can open it.
TEST_F(QuonDiscoveryFixture, ReleasingADeviceRemovesItsChannel) {
  devices.Make(0);
  host.preferences = {{"Obel1_LOCK", 1}};
  Make();
  manager->DiscoverBoards();
  ASSERT_EQ(manager->GetHighestChannelNumber(), 1);
  EXPECT_EQ(manager->ProbeObelDevice(0), kObelFailedToOpen) << "held by its channel";
  EXPECT_TRUE(manager->ReleaseObelDevice(0));
  EXPECT_EQ(manager->GetHighestChannelNumber(), 0);
  EXPECT_FALSE(manager->ReleaseObelDevice(0)) << "no channel drives it now";
  EXPECT_EQ(manager->GetObelDeviceState(0), kObelFree);
  // A channel that takes the device over gets it back.
  const int32_t device = 0;
  // Returns the number of the channel made, 1 here as it was 0 in Make. This also shows that the
  // number of the removed channel can be used again.
  EXPECT_EQ(manager->CreateObelChannel(1, &device, true), 1);
  EXPECT_EQ(manager->GetObelDeviceState(0), kObelDriven);
}

// The board context keeps the antialias flag it was made with; a changed flag makes it again on the
// same board, but not while the channel is busy, and a board that is gone leaves the channel without one.
TEST_F(QuonDiscoveryFixture, AChangedAntialiasFlagMakesTheBoardContextAgain) {
  devices.Make(0);
  Make();
  const int32_t device = 0;
  ASSERT_EQ(manager->CreateObelChannel(1, &device, false), 1);
  CFrameBufferMgr::ChannelPtr channel = manager->GetChannel(1);
  ASSERT_TRUE(channel && channel->HasBoardContext());
  // Compared only until the renewal succeeds. After that the old context is gone and its address
  // could be reused, so the checks below look at the antialias flag instead.
  CQuonGLContext* first = channel->GetBoardContext();
  EXPECT_FALSE(first->IsAntialiased());
  EXPECT_FALSE(manager->RenewBoardContext(1)) << "the flag has not changed";
  EXPECT_EQ(channel->GetBoardContext(), first);

  channel->SetAntialias(true, 3);
  EXPECT_TRUE(channel->BoardAntialiasDiffers());
  // The flags already differ here, so cueing is the one reason left for the refusal. It is cleared
  // again before the renewal that must succeed.
  channel->SetCueing(true);
  EXPECT_FALSE(manager->RenewBoardContext(1)) << "a cueing channel keeps its board context";
  EXPECT_EQ(channel->GetBoardContext(), first);
  channel->SetCueing(false);

  ASSERT_TRUE(manager->RenewBoardContext(1));
  ASSERT_TRUE(channel->HasBoardContext());
  EXPECT_TRUE(channel->GetBoardContext()->IsAntialiased());
  EXPECT_FALSE(channel->BoardAntialiasDiffers());
  EXPECT_NE(channel->GetBoardContext()->GetContextHandle(), nullptr);
  EXPECT_TRUE(channel->UsesObelDevice(0));
  EXPECT_EQ(channel->GetBoardContext()->GetChannelNumber(), 1);
  EXPECT_EQ(manager->GetBoardContext(1), channel->GetBoardContext());

  // The context was made with antialiasing on, so switching it off asks for another renewal. With
  // the device file removed the board cannot be opened again, and the old context is not kept as a
  // substitute.
  channel->SetAntialias(false, 0);
  fs::remove(devices.folder / "obel0");
  EXPECT_FALSE(manager->RenewBoardContext(1));
  EXPECT_FALSE(channel->HasBoardContext());
  EXPECT_FALSE(manager->RenewBoardContext(1)) << "nothing left to make again";
  EXPECT_FALSE(manager->RenewBoardContext(7)) << "no such channel";
}

// The canvas holds the board context of the board channel it belongs to, follows it when the board context
// is made again and lets it go with the channel, so it never keeps a context that is gone.
TEST_F(QuonDiscoveryFixture, TheCanvasHoldsItsChannelsBoardContextWhileItLasts) {
  // Set before the manager makes channels, since they get the canvas from the host.
  host.canvas = &canvas;
  devices.Make(0);
  Make();
  EXPECT_EQ(canvas.board, nullptr) << "channel 0 has no board";
  const int32_t device = 0;
  ASSERT_EQ(manager->CreateObelChannel(1, &device, false), 1);
  CFrameBufferMgr::ChannelPtr channel = manager->GetChannel(1);
  ASSERT_TRUE(channel && channel->HasBoardContext());
  EXPECT_EQ(canvas.board, channel->GetBoardContext());

  channel->SetAntialias(true, 3);
  ASSERT_TRUE(manager->RenewBoardContext(1));
  EXPECT_EQ(canvas.board, channel->GetBoardContext());

  // Drops the test's own reference, so that releasing the device destroys the channel. A copy held
  // here would keep the channel alive, and with it the context the canvas points to.
  channel.reset();
  ASSERT_TRUE(manager->ReleaseObelDevice(0));
  EXPECT_EQ(canvas.board, nullptr);
}

}  // namespace
}  // namespace kesto::testing
