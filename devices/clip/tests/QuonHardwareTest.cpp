// The Quon device on the emulated rsgpio boards: clip commands with their packed timecodes, timecode
// conversions, port texts, GPI outputs and inputs across threads, global GPI reads, the stored settings
// and a DDR command on a serial line.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "animation/ClockGpi.h"
#include "animation/ClockTimerAction.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/QuonBoardGpis.h"
#include "devices/clip/QuonHardware.h"
#include "outside/rsgpio/RsgpioEmulator.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/testing/PtyPair.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

namespace rs = rsgpio_emulator;
using kesto::testing::ScratchFolder;
using kesto::testing::WaitUntil;

// The host the tests read: reports and message reads, kept in order.
class RecordingHost : public IQuonDeviceHost {
public:
  struct Read {
    int number;
    std::string file;
    bool operator==(const Read&) const = default;
  };
  // Locked because the device may call from its own threads while the test reads the lists.
  void ReportError(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_lock);
    reports.push_back(text);
  }
  bool OpenBoardConfiguration() override { return ++sheets, true; }
  bool HasMainWindow() const override { return true; }
  intptr_t ReadMessage(int number, const std::string& file) override {
    std::lock_guard<std::mutex> lock(m_lock);
    reads.push_back({number, file});
    return 1;
  }
  std::string MessagesFolder() const override { return messages; }
  // Returns a copy made under the lock, so the test can compare it while other threads go on
  // adding.
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(m_lock);
    return reports;
  }
  std::vector<Read> Reads() {
    std::lock_guard<std::mutex> lock(m_lock);
    return reads;
  }
  std::string messages;
  int sheets = 0;

private:
  std::mutex m_lock;
  std::vector<std::string> reports;
  std::vector<Read> reads;
};

class QuonTest : public ::testing::Test {
protected:
  // Everything here is in place before a test body builds its CQuonHardware, whose constructor
  // already reads the settings and opens boards. Without a frame rate source the device counts 30
  // frames a second.
  void SetUp() override {
    Registry::SetFolder(m_scratch.Path() / "config");
    m_host.messages = (m_scratch.Path() / "Messages").string();
    std::filesystem::create_directories(m_host.messages);
    SetQuonDeviceHost(&m_host);
    SetClipFrameRateSource(nullptr);
    Boards(2);
  }
  void TearDown() override {
    // A device built in the test body is gone by now, so the host can be taken away while m_host
    // still exists.
    SetQuonDeviceHost(nullptr);
    SetClipFrameRateSource(nullptr);
    for (const char* name : {"KESTO_RSGPIO_BOARDS", "KESTO_RSGPIO_PORT00"}) unsetenv(name);
    Registry::SetFolder({});
    rs::Reset();
  }
  static void Boards(int count) {
    setenv("KESTO_RSGPIO_BOARDS", std::to_string(count).c_str(), 1);
    rs::Reset();
  }
  // Port 1 (board 0 port 0) and port 6 (board 1 port 1) connected; GPI 1 an input, GPI 2 an output.
  void ConnectSome(CQuonHardware& quon) {
    quon.SetPortWanted(0, 0, true);
    quon.SetPortWanted(1, 1, true);
    ASSERT_TRUE(quon.ConnectDevices());
    // Direction 0 is an input and 1 an output; it is set before ConnectGPIs opens the line.
    quon.SetGpiDirection(0, 0, 0);
    quon.SetGpiWanted(0, 0, true);
    quon.SetGpiDirection(0, 1, 1);
    quon.SetGpiWanted(0, 1, true);
    ASSERT_TRUE(quon.ConnectGPIs());
  }
  ScratchFolder m_scratch;
  RecordingHost m_host;
};

TEST(QuonTimecode, FramesToPackedTables) {
  struct Case {
    int frames, rate;
    bool drop, pal;
    int32_t packed;
  };
  // A packed timecode holds hours, minutes, seconds and frames in one byte each, with decimal
  // digits written as hex: 40 frames at 30 are 1 second and 10 frames, 0x0110. With drop, a label
  // that does not exist moves up to the next one, so 1800 and 1801 both give minute 1 frame 2. The
  // PAL form skips labels 1 to 4 in even minutes except 0, 20 and 40: 3001 at 25 is minute 2 frame
  // 1 and becomes frame 5. The -1 for no time passes through.
  for (Case c : {Case{-1, 30, false, false, -1}, Case{0, 30, false, false, 0}, Case{40, 30, false, false, 0x0110},
                 Case{1800, 30, false, false, 0x00010000}, Case{1800, 30, true, false, 0x00010002},
                 Case{18000, 30, true, false, 0x00100000},  // minute 10 keeps its labels
                 Case{1801, 30, true, false, 0x00010002}, Case{108000, 30, false, false, 0x01000000},
                 Case{90000, 25, false, true, 0x01000000}, Case{3001, 25, true, true, 0x00020005},
                 Case{30001, 25, true, true, 0x00200001},  // minute 20: even tens with units 0
                 Case{15001, 25, true, true, 0x00100005}, Case{125, 25, false, true, 0x0500},
                 Case{24 * 108000 + 29, 30, false, false, 0x24000029},
                 Case{30 * 108000, 30, false, false, 0x24000000}}) {  // hours clamp at 24
    EXPECT_EQ(FramesToPackedTimecode(c.frames, c.rate, c.drop, c.pal), c.packed)
        << c.frames << " at " << c.rate << (c.drop ? " drop" : "");
  }
}

TEST(QuonTimecode, PackedToFramesAndDroppedNumbers) {
  struct Case {
    int32_t packed;
    int rate;
    int frames;
  };
  // A field that is too large is cut to its highest value: frame 35 becomes 29 at 30, minute 70
  // and second 65 become 59. Dropped labels are not taken off, so minute 1 frame 2 is simply 1800
  // + 2 = 1802.
  for (Case c : {Case{-1, 30, -1}, Case{0x0110, 30, 40}, Case{0x01000000, 25, 90000}, Case{0x00000035, 30, 29},
                 Case{0x00000029, 25, 24}, Case{0x00700000, 30, 59 * 1800}, Case{0x00006500, 30, 59 * 30},
                 Case{0x00010002, 30, 1802}}) {
    EXPECT_EQ(PackedTimecodeToFrames(c.packed, c.rate), c.frames) << std::hex << c.packed;
  }
  // Numbers 0 and 1 of a minute are dropped: 1800 is minute 1 frame 0. Minute 10, from 18000,
  // keeps them, as does minute 0.
  for (int n : {1800, 1801, 3600, 3601}) EXPECT_TRUE(IsDroppedFrame(n, false)) << n;
  for (int n : {0, 1, 1802, 18000, 18001, 1799}) EXPECT_FALSE(IsDroppedFrame(n, false)) << n;
  for (int n : {3601, 3604, 7202}) EXPECT_TRUE(IsDroppedFrame(n, true)) << n;
  for (int n : {3600, 3605, 36001, 36004}) EXPECT_FALSE(IsDroppedFrame(n, true)) << n;
}

TEST_F(QuonTest, WithoutBoardsEverythingIsClosed) {
  Boards(0);
  CQuonHardware quon;
  EXPECT_TRUE(quon.IsClosed());
  EXPECT_EQ(quon.GetSystemTimecodeMode(), 0);
  EXPECT_FALSE(quon.Play(1, 0, 10, -1, false));
  EXPECT_FALSE(quon.Stop(1));
  EXPECT_EQ(quon.GetTimeCode(1), 0);
  EXPECT_FALSE(quon.IsConnected(1));
  EXPECT_FALSE(quon.SendGPIOutput(0, 1, 2, -1, -1));
  EXPECT_EQ(quon.GetGPIInputEvent(0, 0), nullptr);
  // Shutdown succeeds on a closed device too, so a caller need not check first.
  EXPECT_TRUE(quon.Shutdown(0));
  // With no boards the commands answer false or 0 without a message to the user.
  EXPECT_TRUE(m_host.Reports().empty());
}

TEST_F(QuonTest, ClipCommandsReachThePortWithPackedTimecodes) {
  CQuonHardware quon;
  ASSERT_FALSE(quon.IsClosed());
  ConnectSome(quon);
  EXPECT_TRUE(quon.IsConnected(1));
  EXPECT_TRUE(quon.IsConnected(6));
  EXPECT_FALSE(quon.IsConnected(2));
  EXPECT_EQ(quon.GetDeviceState(6), kClipDeviceConnected);
  EXPECT_TRUE(quon.Load(6, "clip", 7, 0, 0, 0, 0, 0));
  // Four boards of four ports end at device 16.
  EXPECT_FALSE(quon.Load(17, "clip", 7, 0, 0, 0, 0, 0));

  // The command is kept as a function so that it runs inside the loop, after the journal has been
  // cleared. Frames are expected in packed form, 1800 as 0x00010000, while a -1 goes out
  // unchanged. Jogging backwards uses another command with a positive speed: -20 becomes 10 with
  // 20.
  struct Case {
    const char* what;
    std::function<bool()> call;
    bool result;
    const char* entry;
    std::vector<int64_t> args;  // after the connection and the device id
  };
  std::vector<Case> cases{
      {"play", [&] { return quon.Play(6, 40, 1800, -1, true); }, true, "RsgpioDDRComAt", {2, 0x0110, 0x00010000, -1}},
      {"pre-roll", [&] { return quon.PreRoll(6, 30, -1, 0); }, true, "RsgpioDDRComAt", {14, 0x0100, -1, 0}},
      {"record", [&] { return quon.Record(6, 0, 60, -1); }, true, "RsgpioDDRComAt", {3, 0, 0x0200, -1}},
      {"stop", [&] { return quon.Stop(6); }, true, "RsgpioDDRCom", {1, -1, -1}},
      {"jog forward", [&] { return quon.Jog(6, 40); }, true, "RsgpioDDRCom", {7, 40, 0x30}},
      {"jog back", [&] { return quon.Jog(6, -20); }, true, "RsgpioDDRCom", {10, 20, 0x30}},
      {"jog slow", [&] { return quon.Jog(6, 5); }, false, "RsgpioDDRCom", {7, 0, 0x40}},
      {"fast forward", [&] { return quon.FastFwd(6); }, true, "RsgpioDDRComAt", {5, -1, -1, -1}},
      {"rewind", [&] { return quon.Rewind(6); }, true, "RsgpioDDRComAt", {6, -1, -1, -1}},
      {"go to", [&] { return quon.SetTimeCode(6, 108000); }, true, "RsgpioDDRComAt", {13, 0x01000000, 0, -1}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the single call found afterwards is the one this case made.
    rs::ClearJournal();
    EXPECT_EQ(c.call(), c.result) << c.what;
    std::vector<rs::Call> calls = rs::Journal();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].name, c.entry) << c.what;
    EXPECT_EQ(calls[0].board, 1) << c.what;
    // The first two arguments are the same kind for all cases and are left out here; the device id
    // is checked below.
    std::vector<int64_t> args(calls[0].args.begin() + 2, calls[0].args.end());
    EXPECT_EQ(args, c.args) << c.what;
    // The id sent to the board is 16 times the board plus the port, both from 0, and not the
    // user's device number 6.
    EXPECT_EQ(calls[0].args[1], 16 + 1) << c.what;  // board 1 port 1
  }
  rs::ClearJournal();
  // A negative time is refused before it reaches the board, as the empty journal shows.
  EXPECT_FALSE(quon.SetTimeCode(6, -1));
  EXPECT_FALSE(quon.Stop(2));  // not connected: nothing sent, nothing said
  EXPECT_TRUE(rs::Journal().empty());
  EXPECT_TRUE(m_host.Reports().empty());
}

TEST_F(QuonTest, CommandFailuresAreReported) {
  CQuonHardware quon;
  ConnectSome(quon);
  // Sets up one failure; its status 7 has to come back in the report text.
  rs::FailNext("RsgpioDDRComAt", 1, 7);
  EXPECT_FALSE(quon.Play(1, 0, 10, -1, false));
  rs::FailNext("RsgpioDDRComAt", 1, 7);
  EXPECT_FALSE(quon.FastFwd(1));
  rs::FailNext("RsgpioDDRCom", 1, 4);
  EXPECT_FALSE(quon.Stop(1));
  // The texts are compared whole, blanks and line breaks included. Play and stop name the status,
  // while fast forward has a wording without it.
  EXPECT_EQ(m_host.Reports(), (std::vector<std::string>{
                                  "\n QUON Error: status (7) : Play command failed for device 1. \n",
                                  "\n Kesto Error : Fast Forward command failed for device 1. \n",
                                  "\n QUON Error: status (4) : Stop command failed for device 1. \n"}));
  EXPECT_TRUE(quon.IsConnected(1));  // the port stays as it was
}

TEST_F(QuonTest, TimecodeFromBoardMemory) {
  CQuonHardware quon;
  ConnectSome(quon);
  rs::SetPortTimecode(1, 1, 0x00000110);
  // 0x0110 is 1 second and 10 frames, 30 + 10 = 40 at the default rate.
  EXPECT_EQ(quon.GetTimeCode(6), 40);
  rs::SetPortTimecode(1, 1, 0x23595929);
  // The last label of the day, 23:59:59 with the highest frame, means that there is no time. That
  // frame is 29 at 30 and 24 at 25, so the marker changes with the rate.
  EXPECT_EQ(quon.GetTimeCode(6), -1);
  SetClipFrameRateSource([] { return std::optional<float>(25.0f); });
  // At 25, frame 29 is not the marker; it is read as an ordinary time with its frame cut to 24,
  // and the expected value is written that way.
  EXPECT_EQ(quon.GetTimeCode(6), PackedTimecodeToFrames(0x23595924, 25));  // not the marker at 25
  rs::SetPortTimecode(1, 1, 0x23595924);
  EXPECT_EQ(quon.GetTimeCode(6), -1);
  SetClipFrameRateSource(nullptr);

  // Stepping goes one frame on from the board's word.
  rs::SetPortTimecode(1, 1, 0x00000110);
  rs::ClearJournal();
  // The emulated word stays at 40, so both steps start from it: 41 is 0x0111 and 39 is 0x0109.
  EXPECT_TRUE(quon.StepForward(6));
  EXPECT_TRUE(quon.StepBack(6));
  std::vector<rs::Call> calls = rs::JournalOf("RsgpioDDRComAt");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[3], 0x0111);
  EXPECT_EQ(calls[1].args[3], 0x0109);
}

TEST_F(QuonTest, PortTextsAndDeviceNumbers) {
  CQuonHardware quon;
  struct Case {
    const char* text;
    int result, board, port;
  };
  // The number follows "Port", with an optional mark before it and free text after it, so lines of
  // the port list can be parsed as they are. It splits from 0 by four: 6 - 1 = 5 is board 1 port
  // 1. The word is case sensitive, and numbers outside 1 to 16 are refused.
  for (Case c : {Case{"Port 6", 6, 1, 1}, Case{"* Port  6 : VTR 2-2 (Edit)", 6, 1, 1}, Case{"Port 1", 1, 0, 0},
                 Case{"Port 16", 16, 3, 3}, Case{"Port 17", -1, -1, -1}, Case{"Port 0", -1, -1, -1},
                 Case{"port 3", -1, -1, -1}, Case{"Port", -1, -1, -1}, Case{"Port x", -1, -1, -1},
                 Case{"", -1, -1, -1}}) {
    // Neither value is a possible result, so a parse that forgot to set them would be seen;
    // failure must set both to -1.
    int board = 5, port = 5;
    EXPECT_EQ(quon.ParsePortText(c.text, board, port), c.result) << c.text;
    EXPECT_EQ(board, c.board) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
    EXPECT_EQ(quon.GetDeviceNumber(c.text), c.result) << c.text;
  }
  for (int dev : {1, 4, 5, 16}) EXPECT_TRUE(CQuonHardware::ValidDevice(dev)) << dev;
  for (int dev : {0, -1, 17, 100}) EXPECT_FALSE(CQuonHardware::ValidDevice(dev)) << dev;
  int board = 0, gpi = 0;
  EXPECT_TRUE(CQuonHardware::SplitGlobalGPI(10, board, gpi));
  EXPECT_EQ(board, 1);
  EXPECT_EQ(gpi, 1);
  EXPECT_FALSE(CQuonHardware::SplitGlobalGPI(33, board, gpi));
  EXPECT_FALSE(CQuonHardware::SplitGlobalGPI(0, board, gpi));
}

TEST_F(QuonTest, GpiOutputsAndInputsAcrossThreads) {
  CQuonHardware quon;
  ConnectSome(quon);
  rs::ClearJournal();
  // The journal must hold exactly 4 * 25 = 100 pulses, so a call lost between threads would show.
  constexpr int kThreads = 4, kPulses = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPulses; ++i) EXPECT_TRUE(quon.SendGPIOutput(0, 1, 2, -1, -1));
    });
  }
  // An input event taken and waited for on another thread, fired from here.
  std::atomic<bool> registered{false};
  // Starts as a failure, so a thread that got no event can't look like a successful wait.
  std::atomic<DWORD> waited{WAIT_FAILED};
  std::thread waiter([&] {
    HANDLE event = quon.GetGPIInputEvent(0, 0);
    registered.store(event != nullptr);
    if (event != nullptr) {
      waited.store(WaitForSingleObject(event, 20000));
      // The handle is closed by the one who asked for it.
      CloseHandle(event);
    }
  });
  // The input may fire only after the event has been handed out, or there would be nothing yet to
  // signal.
  ASSERT_TRUE(WaitUntil([&] { return registered.load(); }));
  EXPECT_TRUE(rs::FireGpiInput(0, 0));
  waiter.join();
  // The threads use quon and the journal, so they are joined before the results are read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(waited.load(), WAIT_OBJECT_0);
  std::vector<rs::Call> pulses = rs::JournalOf("RsgpioGpiCom");
  ASSERT_EQ(pulses.size(), size_t(kThreads * kPulses));
  EXPECT_EQ((std::vector<int64_t>(pulses[0].args.begin() + 1, pulses[0].args.end())),
            (std::vector<int64_t>{5, 2, -1, -1}));  // GPI 1 is channel 5

  // A line that exists but is not connected fails without a report; the two numbers outside the
  // range below do report.
  EXPECT_FALSE(quon.SendGPIOutput(0, 2, 2, -1, -1));  // not connected
  EXPECT_FALSE(quon.GPIConnected(4, 0));
  EXPECT_FALSE(quon.GPIConnected(0, 8));
  rs::FailNext("RsgpioGpiCom", 1, 3);
  EXPECT_FALSE(quon.SendGPIOutput(0, 1, 2, -1, -1));
  rs::FailNext("RsgpioGpiInput", 1, 5);
  EXPECT_EQ(quon.GetGPIInputEvent(0, 0), nullptr);
  EXPECT_EQ(m_host.Reports(), (std::vector<std::string>{
                                  "\n Kesto Error : Invalid GPI encountered : board(4) gpi(0). \n",
                                  "\n Kesto Error : Invalid GPI encountered : board(0) gpi(8). \n",
                                  "\n QUON Error: status (3) : GPI output command failed for GPI 2. \n",
                                  "\n QUON Error: status (5) : GPI input command failed for GPI 1. \n"}));
}

TEST_F(QuonTest, GlobalGpiInputsReadMessages) {
  CQuonHardware quon;
  ConnectSome(quon);
  quon.SetGlobalGPIEntry(1, 1, "12");
  quon.SetGlobalGPIEntry(2, 1, "13");  // an output: ignored
  int enabled = 0;
  std::string file;
  EXPECT_TRUE(quon.GetGlobalGPIEntry(1, enabled, file));
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(file, "12");
  EXPECT_FALSE(quon.GetGlobalGPIEntry(2, enabled, file));
  // The entry alone is not enough: GetGlobalGPI answers 1 only after StartGlobalGPIThread(true).
  EXPECT_EQ(quon.GetGlobalGPI(1), 0);  // global GPIs not switched on yet

  quon.StartGlobalGPIThread(true);
  ASSERT_NE(quon.GetGlobalGPIThread(), nullptr);
  EXPECT_EQ(quon.GetGlobalGPI(1), 1);
  CGlobalGPIThread* thread = quon.GetGlobalGPIThread();
  // The thread builds its wait list by itself, and building clears the events. Firing earlier
  // could lose the input.
  ASSERT_TRUE(WaitUntil([&] { return thread->Builds() >= 1; }));
  EXPECT_EQ(thread->WaitCount(), 1);
  ASSERT_TRUE(rs::FireGpiInput(0, 0));
  // The message is read on the other thread, so the test has to wait for it.
  ASSERT_TRUE(WaitUntil([&] { return m_host.Reads().size() == 1; }));
  // A text made only of digits is a message number, and the file stays empty.
  EXPECT_EQ(m_host.Reads()[0], (RecordingHost::Read{12, ""}));

  // A text that is not a number is a file, read only from the messages folder.
  std::ofstream(std::filesystem::path(m_host.messages) / "00000012.kst") << "x";
  quon.SetGlobalGPIEntry(1, 1, "00000012.kst");
  EXPECT_EQ(quon.FireGlobalGPI(1), 1);
  // One letter is enough to make the text a file name, with 0 as the number.
  quon.SetGlobalGPIEntry(1, 1, "12a");
  EXPECT_EQ(quon.FireGlobalGPI(1), 1);
  // Names that lead out of the messages folder are refused with 0, whether by an absolute path or
  // by parent steps with either kind of slash, and the host gets no read.
  for (const char* outside : {"../secret.kst", "/etc/passwd", "..\\..\\x.kst"}) {
    quon.SetGlobalGPIEntry(1, 1, outside);
    EXPECT_EQ(quon.FireGlobalGPI(1), 0) << outside;
  }
  // Enable 0 with a text keeps the entry but stops it from firing; only an empty text along with 0
  // removes it.
  quon.SetGlobalGPIEntry(1, 0, "12");
  EXPECT_EQ(quon.FireGlobalGPI(1), 0);  // disabled
  std::vector<RecordingHost::Read> expected{{12, ""},
                                           {0, "00000012.kst"},
                                           {0, "12a"}};
  // Three reads in all: the refused names and the disabled entry must not have added one.
  EXPECT_EQ(m_host.Reads(), expected);

  // Enable 0 with no file removes the entry.
  quon.SetGlobalGPIEntry(1, 0, "");
  EXPECT_FALSE(quon.GetGlobalGPIEntry(1, enabled, file));

  // Ends the thread, so the pointer taken above must not be used after this.
  quon.StartGlobalGPIThread(false);
  EXPECT_EQ(quon.GetGlobalGPIThread(), nullptr);
  EXPECT_FALSE(quon.GlobalGPIsEnabled());
}

TEST_F(QuonTest, ResetPicksUpNewInputs) {
  CQuonHardware quon;
  ConnectSome(quon);
  quon.SetGlobalGPIEntry(1, 1, "12");
  quon.StartGlobalGPIThread(true);
  CGlobalGPIThread* thread = quon.GetGlobalGPIThread();
  ASSERT_TRUE(WaitUntil([&] { return thread->Builds() >= 1; }));
  quon.SetGpiDirection(0, 2, 0);
  quon.SetGpiWanted(0, 2, true);
  // Each reset rebuilds the wait list, which clears the inputs' events: an input fired while a reset is
  // still pending is lost, so every reset is waited out before the next step.
  const int before = thread->Builds();
  ASSERT_TRUE(quon.ConnectGPIs());  // reconnecting signals the thread's reset
  ASSERT_TRUE(WaitUntil([&] { return thread->Builds() > before; }));
  quon.SetGlobalGPIEntry(3, 1, "14");
  // Read before Reset is called; taken afterwards, it might already include the new build and the
  // wait would never end well.
  const int rebuilt = thread->Builds();
  thread->Reset();
  ASSERT_TRUE(WaitUntil([&] { return thread->Builds() > rebuilt; }));
  // GPI 1 and the new GPI 3 are both waited on; GPI 2 is an output.
  EXPECT_EQ(thread->WaitCount(), 2);
  ASSERT_TRUE(rs::FireGpiInput(0, 2));
  ASSERT_TRUE(WaitUntil([&] { return !m_host.Reads().empty(); }));
  EXPECT_EQ(m_host.Reads()[0], (RecordingHost::Read{14, ""}));
  // Shutdown also ends the global GPI thread, without a separate call to switch it off.
  EXPECT_TRUE(quon.Shutdown(0));
  EXPECT_EQ(quon.GetGlobalGPIThread(), nullptr);
}

// The device a table finds through its function. It is global so that the lambda needs no capture,
// and it must go back to null before the device on a test's stack is gone.
CQuonHardware* g_tableDevice = nullptr;

TEST_F(QuonTest, BoardGpiInputsAreOfferedToClocksWithArmedEvents) {
  CQuonHardware quon;
  ConnectSome(quon);  // line 1 of board 0 an input, line 2 an output
  g_tableDevice = &quon;
  CQuonBoardGpis table([] { return g_tableDevice; });
  SetBoardGpiTable(&table);
  EXPECT_TRUE(IsBoardGpiTableOpen());
  // Numbers count from 1. Only GPI 1 is free: 2 is an output and 3 is not connected.
  EXPECT_TRUE(table.IsFreeInput(1));
  EXPECT_FALSE(table.IsFreeInput(2));
  EXPECT_FALSE(table.IsFreeInput(3));
  const auto inputs = FreeBoardGpiInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].first, 1);
  ASSERT_NE(inputs[0].second, nullptr);

  // A binding read with GPI 1 takes that input's event, which the input sets.
  CClockTimerAction binding(0);
  // The GPI number sits above the low 16 bits: 0x00010000 is GPI 1 and 0x00020000 is GPI 2, which
  // as an output has no event to give.
  binding.Unpack(0x00010000u);
  EXPECT_EQ(binding.m_gpiEvent, inputs[0].second);
  CClockTimerAction output(1);
  output.Unpack(0x00020000u);
  EXPECT_EQ(output.m_gpiEvent, nullptr);
  ASSERT_TRUE(rs::FireGpiInput(0, 0));
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(binding.m_gpiEvent), 20000), WAIT_OBJECT_0);

  // A global GPI is not offered; a closed device offers nothing.
  quon.SetGlobalGPIEntry(1, 1, "12");
  quon.StartGlobalGPIThread(true);
  // While the global GPIs are on, input 1 belongs to their thread. Switching them off frees it
  // again although its entry is still there.
  EXPECT_TRUE(FreeBoardGpiInputs().empty());
  quon.StartGlobalGPIThread(false);
  EXPECT_EQ(FreeBoardGpiInputs().size(), 1u);
  EXPECT_TRUE(quon.Shutdown(0));
  EXPECT_FALSE(IsBoardGpiTableOpen());
  EXPECT_TRUE(FreeBoardGpiInputs().empty());
  // The table is a local of this test, so the shared pointer to it has to be cleared before it
  // goes.
  SetBoardGpiTable(nullptr);
  g_tableDevice = nullptr;
}

TEST_F(QuonTest, ABoardGpiInputBoundToAClockIsReportedWhenItFires) {
  CQuonHardware quon;
  ConnectSome(quon);
  g_tableDevice = &quon;
  // The lock, the condition and the list are declared outside the inner block because the watch
  // uses them from another thread; they must outlive the table.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> fired;
  {
    CQuonBoardGpis table([] { return g_tableDevice; });
    table.Watch([&](int gpi) {
      std::lock_guard<std::mutex> guard(lock);
      fired.push_back(gpi);
      changed.notify_all();
    });
    auto firedCount = [&](size_t n) {
      std::unique_lock<std::mutex> guard(lock);
      // The wait tests the count itself, so a report that came before the wait is not missed, and
      // it gives up after 20 seconds.
      return changed.wait_for(guard, std::chrono::seconds(20), [&] { return fired.size() >= n; });
    };
    // Only listed, the input is not waited on: its signal stays for whoever else waits on it.
    HANDLE event = static_cast<HANDLE>(table.GetInputEvent(1));
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(rs::FireGpiInput(0, 0));
    EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
    // Bound to a clock action, it is watched from then on.
    table.WatchInput(1);
    ASSERT_TRUE(rs::FireGpiInput(0, 0));
    // Waits for the report before firing again: an event that is set twice before anyone waits
    // counts as one signal.
    ASSERT_TRUE(firedCount(1));
    ASSERT_TRUE(rs::FireGpiInput(0, 0));
    ASSERT_TRUE(firedCount(2));
    // The input fired three times but is listed twice, which shows that the first signal, before
    // WatchInput, was not reported.
    EXPECT_EQ(fired, (std::vector<int>{1, 1}));
    // The table stops its watch when it goes.
  }
  EXPECT_TRUE(quon.Shutdown(0));
  g_tableDevice = nullptr;
}

TEST_F(QuonTest, SettingsRoundTripWithTheirSizes) {
  {
    // The first device lives only in this block, so what the second one knows must come from the
    // stored settings.
    CQuonHardware quon;
    ConnectSome(quon);
    quon.SetPortDescription(1, 1, "Edit VTR");
    // A copy: the changes count only when SetPortRecord writes it back, and the fields not touched
    // here keep their values.
    QuonPortRecord record = quon.BoardRecord(1).ports[1];
    record.baud = 38400;
    record.dataBits = 8;
    record.parity = 1;
    record.stopBits = 1;
    record.protocol = 1;
    quon.SetPortRecord(1, 1, record);
    quon.SetGlobalGPIEntry(1, 1, "00000007.kst");
    quon.StartGlobalGPIThread(true);
    // Saved while ports and GPIs are still connected, since the second device is expected to
    // connect the same ones.
    quon.SaveRegistry();
    EXPECT_TRUE(quon.Shutdown(0));
    EXPECT_EQ(rs::OpenConnections(0), 0);
    EXPECT_EQ(rs::OpenConnections(1), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CQuonHardware::kSection, &key), ERROR_SUCCESS);
  struct Size {
    const char* name;
    size_t size;
  };
  // The stored sizes are checked exactly, so a change of a record's layout is noticed here. They
  // fit 16 ports and 32 GPIs: 64 and 128 bytes are four for each, 512 and 1024 are 32 for each.
  for (Size s : {Size{"RsgpioHW", 1632}, Size{"DevDesc", 512}, Size{"DevConnect", 64}, Size{"GpiDesc", 1024},
                 Size{"GpiConnect", 128}}) {
    std::vector<BYTE> value;
    ASSERT_EQ(RegGetBinary(key, s.name, &value), ERROR_SUCCESS) << s.name;
    EXPECT_EQ(value.size(), s.size) << s.name;
  }
  HKEY global = nullptr;
  ASSERT_EQ(RegOpenKeyEx(key, "GlobalGPIs", &global), ERROR_SUCCESS);
  std::string file;
  DWORD enabled = 0, all = 0;
  // The names start with the GPI number in two digits, so GPI 1 is "01".
  EXPECT_EQ(RegGetString(global, "01 File", &file), ERROR_SUCCESS);
  EXPECT_EQ(RegGetDword(global, "01 Enable", &enabled), ERROR_SUCCESS);
  EXPECT_EQ(RegGetDword(global, "EnableAll", &all), ERROR_SUCCESS);
  EXPECT_EQ(file, "00000007.kst");
  EXPECT_EQ(enabled, 1u);
  EXPECT_EQ(all, 1u);
  RegCloseKey(global);
  RegCloseKey(key);

  // A new device reads them back and connects the same ports and GPIs.
  rs::Reset();
  // The constructor alone does the reading and connecting; the test calls no Connect before it
  // checks the ports.
  CQuonHardware again;
  EXPECT_TRUE(again.IsConnected(1));
  EXPECT_TRUE(again.IsConnected(6));
  EXPECT_FALSE(again.IsConnected(2));
  EXPECT_EQ(again.PortDescription(1, 1), "Edit VTR");
  QuonPortRecord record = again.BoardRecord(1).ports[1];
  EXPECT_EQ(record.baud, 38400);
  EXPECT_EQ(record.protocol, 1);
  EXPECT_EQ(record.portAddress, int32_t(0x20000000u + 65872u + 256u));
  std::vector<rs::Call> inits = rs::JournalOf("RsgpioInitDev");
  ASSERT_FALSE(inits.empty());
  EXPECT_EQ(again.GetGPIDirection(0, 1), 1);
  EXPECT_TRUE(again.GetGlobalGPIEntry(1, reinterpret_cast<int&>(enabled), file));
  EXPECT_EQ(file, "00000007.kst");
  EXPECT_TRUE(again.GlobalGPIsEnabled());
  EXPECT_NE(again.GetGlobalGPIThread(), nullptr);
  // The name counts board and port from 1, so board 1 port 1 is "VTR 2-2".
  EXPECT_EQ(again.PortName(1, 1), "VTR 2-2");
}

TEST_F(QuonTest, SystemTimecodeFollowsTheSetting) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, CQuonHardware::kSection, &key), ERROR_SUCCESS);
  RegSetDword(key, "SystemTC", 1);
  RegCloseKey(key);
  rs::SetSystemDropFrame(0, true);
  CQuonHardware quon;  // the other values are missing: everything starts cleared, SystemTC 0
  EXPECT_EQ(quon.GetSystemTimecodeMode(), 0);
  EXPECT_FALSE(quon.IsDropFrame());

  quon.SetSystemTimecodeMode(1);
  // Writes the full set of values, so this time the mode is taken up by the next device, unlike
  // the lone value above.
  quon.SaveRegistry();
  quon.Shutdown(0);
  rs::Reset();
  // Set again after Reset and before the device is built, because the device must find it when it
  // starts.
  rs::SetSystemDropFrame(0, true);
  rs::SetSystemDropFrame(1, true);
  CQuonHardware again;
  EXPECT_EQ(again.GetSystemTimecodeMode(), 1);
  EXPECT_TRUE(again.IsDropFrame());
  std::vector<rs::Call> inits = rs::JournalOf("RsgpioTCInit");
  ASSERT_EQ(inits.size(), 2u);  // both boards
  // The indexes are byte offsets divided by four, as the record is looked at in four-byte steps.
  EXPECT_EQ(inits[0].record[168 / 4], 19);
  EXPECT_EQ(inits[0].record[8 / 4], 1);
  EXPECT_EQ(rs::OpenConnections(0), 1);
}

TEST_F(QuonTest, DdrCommandArrivesOnASerialLine) {
  kesto::testing::PtyPair pair(m_scratch.Path(), "vtr");
  ASSERT_TRUE(pair.Ready());
  // Ties board 0 port 0 to one end of the pair. It has to be set before the device opens the port.
  setenv("KESTO_RSGPIO_PORT00", pair.First().c_str(), 1);
  rs::Reset();
  // Opened before the commands are sent, so their bytes have a reader. It does not block, because
  // poll does the waiting, and O_NOCTTY keeps the line from becoming the controlling terminal.
  int reader = ::open(pair.Second().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  CQuonHardware quon;
  ConnectSome(quon);
  ASSERT_TRUE(quon.Stop(1));
  ASSERT_TRUE(quon.SetTimeCode(1, 40));
  // Two messages follow each other, three bytes for the stop and seven for the time. Frame 40 is
  // 0x0110 and goes out lowest byte first as 10 01 00 00. The last byte is the sum of those before
  // it: 0x24 + 0x31 + 0x10 + 0x01 = 0x66.
  std::vector<uint8_t> expected{0x20, 0x00, 0x20, 0x24, 0x31, 0x10, 0x01, 0x00, 0x00, 0x66};
  std::vector<uint8_t> bytes;
  // The bytes may come in pieces, so reading goes on until enough are there. If nothing comes for
  // 20 seconds the loop ends and the comparison below fails, rather than the test hanging.
  while (bytes.size() < expected.size()) {
    pollfd fd{reader, POLLIN, 0};
    if (::poll(&fd, 1, 20000) <= 0) break;
    uint8_t buffer[64];
    ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(reader);
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace kesto
