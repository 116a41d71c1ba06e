/*
 * Lets a GPI test drive the manager from stored settings through to recorded effects with no
 * hardware attached. Make stores the bank layout, builds the manager on the fixture's host and
 * hub, and pumps the hub once. After that an input enters through the emulator or as a posted
 * message, and its effect lands in the host's vectors when the test pumps. Outputs go the other
 * way, into a board's command list or the emulator's journal, and may arrive after the firing call
 * has returned, so tests wait for them with a time limit before they check.
 */
#pragma once
// What the GPI tests share: a scratch settings folder, a hub whose handlers run when the test pumps
// it, two boards with GPIO lines behind the board seam, the emulated generic GPIO control and its
// journal, and a program host whose main frame and playlist window are hub receivers that record
// what reaches them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

#include "control/DialogSabrGpioMgr.h"
#include "control/GpiBoardLines.h"
#include "control/GpiMessages.h"
#include "outside/genericgpio/GenericGpio.h"
#include "platform/DynamicLibrary.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"

namespace kesto::testing {

// A temporary settings folder for the life of the object.
class GpiSettingsFolder {
public:
  // The process id keeps test processes that run at the same time apart, and the counter keeps
  // folders made within one process apart.
  GpiSettingsFolder() {
    m_path = std::filesystem::temp_directory_path() /
             ("kesto-gpi-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
    std::filesystem::create_directories(m_path);
    Registry::SetFolder(m_path);
  }
  ~GpiSettingsFolder() {
    Registry::SetFolder({});
    // The error_code overload reports a failed removal here instead of throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // Writes into the folder set last, so a GpiSettingsFolder must be alive. A failed ASSERT leaves
  // only this function; the caller carries on.
  static void SetBanks(const std::string& banks) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\GenericGPIO", &key), ERROR_SUCCESS);
    RegSetString(key, "Banks", banks);
    RegCloseKey(key);
  }

private:
  static inline int s_next = 0;
  std::filesystem::path m_path;
};

// One board's lines: its numbers and the commands written to it.
class BoardLines : public IGpiBoardLines {
public:
  BoardLines(int32_t index, int32_t ordinal) : m_index(index), m_ordinal(ordinal) {}
  int32_t GetBoardIndex() const override { return m_index; }
  int32_t GetBoardOrdinal() const override { return m_ordinal; }
  int32_t GetGPICount() const override { return 16; }
  // Records the command and its time even when the board is set to refuse it, so a test can see
  // refused attempts too.
  bool SendCommand(const std::string& command) override {
    std::lock_guard<std::mutex> guard(lock);
    commands.push_back({command, std::chrono::steady_clock::now()});
    return acceptCommands;
  }
  // Takes the lock itself, and std::mutex is not recursive, so never call this while holding
  // `lock`.
  size_t CommandCount() {
    std::lock_guard<std::mutex> guard(lock);
    return commands.size();
  }

  struct Command {
    std::string text;
    std::chrono::steady_clock::time_point time;
  };
  std::mutex lock;
  std::vector<Command> commands;
  bool acceptCommands = true;

private:
  int32_t m_index, m_ordinal;
};

struct Registration {
  int32_t board;
  ReceiverId window;
  UINT message;
  int32_t number;
};

// Two board channels (1 and 2) and a channel without a board (3).
class Boards : public IGpiBoardSource {
public:
  int32_t GetBoardCount() const override { return 3; }
  IGpiBoardLines* GetChannelLines(int32_t channel) override {
    return channel == 1 ? &first : channel == 2 ? &second : nullptr;
  }
  bool HasRegistrationEntry() const override { return true; }
  // Only notes the request. No message ever comes from here, so a test posts the input message
  // itself.
  bool RegisterGPIOCallBack(int32_t board, ReceiverId window, UINT message, int32_t number, int32_t) override {
    registrations.push_back({board, window, message, number});
    return true;
  }
  // The board index (4 and 7) differs from the ordinal (0 and 1), so a registration shows which of
  // the two was passed on.
  BoardLines first{4, 0};
  BoardLines second{7, 1};
  std::vector<Registration> registrations;
};

// What a receiver heard.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;  // a ReadMessagePath block's path
};

class ProgramHost : public IGpiManagerHost {
public:
  explicit ProgramHost(MessageHub& hub) : m_hub(hub) {
    mainFrame = hub.AddReceiver("Main Frame");
    playlist = hub.AddReceiver("Playlist");
    // The handlers keep references to this object's vectors, so the host must stay where it is
    // until its destructor removes both receivers.
    hub.SetHandler(mainFrame, msg::kReadMessage, Recorder(frameHeard));
    hub.SetHandler(playlist, gpimsg::kCommand, Recorder(playlistHeard));
    hub.SetHandler(playlist, gpimsg::kPlaylistLine, Recorder(playlistHeard));
  }
  ~ProgramHost() override {
    m_hub.RemoveReceiver(mainFrame);
    m_hub.RemoveReceiver(playlist);
  }

  ReceiverId GetMainFrame() const override { return mainFrame; }
  bool HasZirnPanel() const override { return true; }
  bool HasChannelManager() const override { return true; }
  IGpiBoardSource* GetBoards() override { return withBoards ? &boards : nullptr; }
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& text, const std::string& category, int level) override {
    log.push_back(category + "/" + std::to_string(level) + ": " + text);
  }
  ReceiverId GetPlayListDialog() const override { return playlist; }
  CSceneElements* FindSceneByIndex(int32_t channel, int32_t index) override {
    auto it = scenes.find({channel, index});
    return it != scenes.end() ? it->second : nullptr;
  }
  int RunWaitDialog(CDialogWaitForSabrGpio& dialog) override { return waitDialog ? waitDialog(dialog) : 2; }
  // The squeezeback number is kept in the `message` field of Heard.
  void SqueezebackTrigger(int number, WPARAM wParam, LPARAM lParam) override {
    squeezebacks.push_back({UINT(number), wParam, lParam, {}});
  }
  bool ClockElementInScene(void* element) override {
    if (clockCheckThrows) throw std::runtime_error("the element is gone");
    return element == clockInScene;
  }
  void RunGPIAction(int action, void* element) override { clockActions.emplace_back(action, element); }

  ReceiverId mainFrame = 0, playlist = 0;
  bool withBoards = true;
  Boards boards;
  std::vector<Heard> frameHeard, playlistHeard;
  std::vector<std::string> log;
  std::map<std::pair<int32_t, int32_t>, CSceneElements*> scenes;
  std::function<int(CDialogWaitForSabrGpio&)> waitDialog;
  std::vector<Heard> squeezebacks;
  void* clockInScene = nullptr;
  bool clockCheckThrows = false;
  std::vector<std::pair<int, void*>> clockActions;

private:
  static MessageHandler Recorder(std::vector<Heard>& into) {
    return [&into](Message& m) {
      std::string text;
      // The text stays empty when the message carries no ReadMessagePath block.
      if (auto* path = m.block.Get<ReadMessagePath>()) text = path->path;
      into.push_back({m.message, m.wParam, m.lParam, text});
      return LRESULT(1);
    };
  }
  MessageHub& m_hub;
};

// The emulator's test entries.
class Emulator {
public:
  Emulator() {
    // EXPECT is used because an ASSERT returns from its function with an expression, which a
    // constructor does not allow.
    EXPECT_TRUE(m_library.Load("genericgpio.dll")) << m_library.Error();
    raise = m_library.Entry<decltype(&GenericGpioRaiseInput)>("GenericGpioRaiseInput");
    count = m_library.Entry<decltype(&GenericGpioJournalCount)>("GenericGpioJournalCount");
    entry = m_library.Entry<decltype(&GenericGpioJournalEntry)>("GenericGpioJournalEntry");
    clear = m_library.Entry<decltype(&GenericGpioClearJournal)>("GenericGpioClearJournal");
    // Empties the journal so that counts in a test start from zero.
    if (clear) clear();
  }
  std::vector<GenericGpioRecord> Journal(int32_t kind) const {
    std::vector<GenericGpioRecord> records;
    GenericGpioRecord record{};
    // Walks the whole journal from the start on each call, until `entry` returns 0, and keeps the
    // journal's order.
    for (int32_t i = 0; entry(i, &record); ++i) {
      if (record.kind == kind) records.push_back(record);
    }
    return records;
  }
  // Waits (bounded) until the journal holds `n` level writes.
  std::vector<GenericGpioRecord> WaitForLevels(size_t n) const {
    // On a timeout the levels found so far are returned, so callers must check the size
    // themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Journal(kGpioLevel).size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return Journal(kGpioLevel);
  }

  decltype(&GenericGpioRaiseInput) raise = nullptr;
  decltype(&GenericGpioJournalCount) count = nullptr;
  decltype(&GenericGpioJournalEntry) entry = nullptr;
  decltype(&GenericGpioClearJournal) clear = nullptr;

private:
  DynamicLibrary m_library;
};

// The whole set-up: settings, hub, host, emulator and a manager made like the program makes it.
class GpiFixture : public ::testing::Test {
protected:
  // The banks are stored first so that the new manager finds them. On a second call the new
  // manager is built before the old one is released, so a test that wants the old one's settings
  // stored must reset `manager` beforehand.
  void Make(const std::string& banks) {
    GpiSettingsFolder::SetBanks(banks);
    manager = std::make_unique<CDialogSabrGpioMgr>(&host, -1);
    ASSERT_TRUE(manager->Create(&hub));
    hub.PumpMessages();
  }
  // Raises a generic input and lets the hub hand it on.
  void RaiseGeneric(int32_t bank, int32_t pin, int32_t state = 1) {
    // A result of 1 does not mean that a pin took the input: tests also pass banks without a
    // device and lines beyond the bank through here.
    ASSERT_EQ(emulator.raise(bank, pin, state), 1);
    hub.PumpMessages();
  }

  // Members are destroyed in reverse order, so the manager goes first and can still store its
  // settings while the host, the hub and the folder exist. The host needs the hub before it, as it
  // adds its receivers there.
  GpiSettingsFolder settings;
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  ProgramHost host{hub};
  Emulator emulator;
  std::unique_ptr<CDialogSabrGpioMgr> manager;
};

}  // namespace kesto::testing
