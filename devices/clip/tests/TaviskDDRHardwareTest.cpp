// The Tavisk DDR clip device against the emulated Tavisk server on loopback: events by number, the
// transport commands with their timecode texts, the modes and the owed stop of playlist mode, the
// settings section, a disabled or unreachable recorder, and replies the connection must refuse.
#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "outside/tavisk/TaviskServer.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

// Each test gets its own running server, scratch registry folder and device. Setup only writes the
// settings and does not connect; a test that starts with Load relies on that command to open the
// connection by itself.
class TaviskDDRTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder must be redirected before Settings writes anything, so that the keys land in the
    // scratch folder and not in the registry the program uses.
    Registry::SetFolder(m_scratch.Path() / "config");
    // At 25 frames a second frame 25 is 00:00:01:00 and frame 750 is 00:00:30:00; the timecode
    // texts expected below depend on this rate, and the server is set to the same one.
    SetClipFrameRateSource([] { return std::optional<float>(25.0f); });
    ASSERT_TRUE(server.Start());
    server.SetFrameRate(25);
    server.AddEvent(12, 300);
    // This comes last because the port is known only once the server has started.
    Settings("127.0.0.1:" + std::to_string(server.Port()), true, false, false);
  }
  void TearDown() override {
    // The device lets go of its connection while the server still runs. The frame rate source and
    // registry folder are process-wide, so they are reset to keep them from reaching the next
    // test.
    ddr.Disconnect();
    server.Stop();
    SetClipFrameRateSource(nullptr);
    Registry::SetFolder({});
  }
  // A failed ASSERT in here returns from this helper only; the calling test goes on.
  static void Settings(const std::string& host, bool enabled, bool playlist, bool dual) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, CTaviskDDRHardware::kSettingsSection, &key), LONG(ERROR_SUCCESS));
    RegSetString(key, "DDRHost", host);
    RegSetDword(key, "EnableDDR", enabled ? 1 : 0);
    RegSetDword(key, "PlaylistMode", playlist ? 1 : 0);
    RegSetDword(key, "DualChannel", dual ? 1 : 0);
    RegCloseKey(key);
  }
  std::string LastError() {
    char text[300] = "";
    ddr.GetLastError(text, sizeof text);
    return text;
  }

  testing::ScratchFolder m_scratch;
  TaviskServerEmulator server;
  CTaviskDDRHardware ddr;
};

TEST_F(TaviskDDRTest, ConnectingSetsTheChannelAndTheModeOfTheSettings) {
  struct Case {
    bool playlist, dual;
    std::vector<std::string> journal;
    int mode;
  };
  // The cases run in order against one server and build on each other: the third expects "STOP"
  // only because the second left the server in playlist mode, while the first, with the same
  // settings, expects none.
  const Case cases[] = {
      {false, false, {"CHANNEL\t1", "MODE\tEVENT"}, TaviskServerEmulator::kEventMode},
      {true, true, {"CHANNEL\t2", "MODE\tPLAYLIST"}, TaviskServerEmulator::kPlaylistMode},
      // Leaving playlist mode stops the playlist first.
      {false, false, {"CHANNEL\t1", "STOP", "MODE\tEVENT"}, TaviskServerEmulator::kEventMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    Settings("127.0.0.1:" + std::to_string(server.Port()), true, c.playlist, c.dual);
    server.ClearJournal();
    EXPECT_TRUE(ddr.Reconnect());
    EXPECT_EQ(server.Journal(), c.journal);
    EXPECT_EQ(server.GetState().mode, c.mode);
    // No Play was sent in this test, so the answer follows the mode alone: true in playlist mode,
    // false in event mode.
    EXPECT_EQ(ddr.IsPlaying(), c.playlist) << "the server's playing mode";
    EXPECT_TRUE(ddr.IsConnected(0));
  }
  // A second client of the same server is served beside the first.
  CTaviskDDRHardware other;
  // The second device reads the settings the last case left behind, so it joins on channel 1 in
  // event mode like the first.
  EXPECT_TRUE(other.Reconnect());
  EXPECT_TRUE(other.Load(0, "12", 7, 0, 100, 100, 0, 0));
  // This device has loaded nothing itself; it reports the 300 frames of event 12 because the
  // length is the server's, loaded through the other client.
  EXPECT_EQ(ddr.GetDuration(), 300);
  EXPECT_EQ(other.GetDuration(), 300);
  EXPECT_GE(server.Connections(), 2);
  EXPECT_EQ(FindClipDevice("Tavisk DDR"), GetTaviskDDRDevice());
  EXPECT_NE(dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice()), nullptr) << "the program's own device";
}

TEST_F(TaviskDDRTest, TransportCommandsReachTheServerWithTheirTimecodes) {
  ASSERT_TRUE(ddr.Load(0, "12", 7, 0, 100, 100, 0, 0));
  struct Case {
    const char* what;
    std::function<bool()> call;
    std::string sent;
  };
  // Frames become timecode texts at 25 a second: 25 gives 00:00:01:00, 50 gives 00:00:02:00, and
  // 750 / 25 = 30 seconds. An in or out point of -1 is sent as an empty field, and the last
  // argument of Play as 1 or 0. Jog and the wait command carry plain numbers instead.
  const Case cases[] = {
      {"play a range", [&] { return ddr.Play(0, 25, 50, -1, true); }, "PLAY\t00:00:01:00\t00:00:02:00\t1\t100"},
      {"play open", [&] { return ddr.Play(0, -1, -1, -1, false); }, "PLAY\t\t\t0\t100"},
      {"stop", [&] { return ddr.Stop(0); }, "STOP"},
      {"go to", [&] { return ddr.SetTimeCode(0, 750); }, "GOTO\t00:00:30:00"},
      {"jog", [&] { return ddr.Jog(0, 5); }, "JOG\t5"},
      {"step forward", [&] { return ddr.StepForward(0); }, "JOG\t1"},
      {"step back", [&] { return ddr.StepBack(0); }, "JOG\t-1"},
      {"fast forward", [&] { return ddr.FastFwd(0); }, "FASTFORWARD"},
      {"rewind", [&] { return ddr.Rewind(0); }, "REWIND"},
      {"wait for the in point", [&] { return ddr.WaitForTimecode(0, 40); }, "WAITTIMECODE\t40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The journal is emptied before each call so that the comparison below also proves that one
    // call sends exactly one command.
    server.ClearJournal();
    EXPECT_TRUE(c.call());
    EXPECT_EQ(server.Journal(), std::vector<std::string>{c.sent});
  }
  // This reads what the last case of the table left on the server, so the wait command has to stay
  // last or the value be adapted.
  EXPECT_EQ(server.GetState().waitFrame, 40);
  EXPECT_FALSE(ddr.PreRoll(0, 0, 10, -1));
  EXPECT_FALSE(ddr.Record(0, 0, 10, -1));
  // Position and length come from the server; a failed read gives the no-timecode answer.
  ASSERT_TRUE(ddr.SetTimeCode(0, 40));
  EXPECT_EQ(ddr.GetTimeCode(0), 40);
  EXPECT_EQ(ddr.GetDuration(), 300);
  // The refusal applies to the next position request; the device answers -1 and keeps the server's
  // own text as its last error.
  server.FailNext("TIMECODE", "busy");
  EXPECT_EQ(ddr.GetTimeCode(0), -1);
  EXPECT_EQ(LastError(), "busy");
}

TEST_F(TaviskDDRTest, ClipNamesAreEventNumbers) {
  struct Case {
    const char* clip;
    std::string sent;
    bool loads;
  };
  // A name that is not a number, or an empty one, is still sent, as event 0. The server holds only
  // event 12, so it is the server's refusal that makes the load fail.
  for (const Case& c : {Case{"12", "LOAD\t12", true}, Case{"Intro", "LOAD\t0", false}, Case{"", "LOAD\t0", false}}) {
    SCOPED_TRACE(c.clip);
    server.ClearJournal();
    EXPECT_EQ(ddr.Load(0, c.clip, 7, 0, 100, 100, 0, 0), c.loads);
    const auto journal = server.Journal();
    ASSERT_FALSE(journal.empty());
    // Only the last entry is compared, because the first load also opens the connection and its
    // channel and mode commands come before it.
    EXPECT_EQ(journal.back(), c.sent);
  }
  EXPECT_EQ(LastError(), "Event 0 is not on the server");
}

TEST_F(TaviskDDRTest, AStopInPlaylistModeIsOwedUntilTheNextLoadOrTheStart) {
  Settings("127.0.0.1:" + std::to_string(server.Port()), true, true, false);
  ASSERT_TRUE(ddr.Reconnect());
  ASSERT_TRUE(ddr.Load(0, "12", 7, 0, 100, 100, 0, 0));
  ASSERT_TRUE(ddr.Play(0, -1, -1, -1, false));
  server.ClearJournal();
  // Stop reports success although it only notes the debt; the two checks that follow show an empty
  // journal and a server still playing.
  EXPECT_TRUE(ddr.Stop(0));
  EXPECT_TRUE(server.Journal().empty()) << "nothing is sent while the playlist runs";
  EXPECT_TRUE(server.GetState().playing);
  EXPECT_TRUE(ddr.SetTimeCode(0, 25)) << "another frame leaves the stop owed";
  EXPECT_TRUE(ddr.SetTimeCode(0, 0));
  EXPECT_TRUE(ddr.SetTimeCode(0, 0));
  // Frame 25 sends a plain GOTO. The first return to frame 0 pays the debt with STOPFIRST ahead of
  // its GOTO, and the second sends only the GOTO because nothing is owed any more.
  EXPECT_EQ(server.Journal(), (std::vector<std::string>{"GOTO\t00:00:01:00", "STOPFIRST", "GOTO\t00:00:00:00",
                                                         "GOTO\t00:00:00:00"}));
  EXPECT_EQ(server.GetState().pendingStops, 1);
  // A load takes an owed stop with it as well.
  ASSERT_TRUE(ddr.Stop(0));
  server.ClearJournal();
  EXPECT_TRUE(ddr.Load(0, "12", 7, 0, 100, 100, 0, 0));
  // The stop has to go out before the load, so the order of the two entries matters here.
  EXPECT_EQ(server.Journal(), (std::vector<std::string>{"STOPFIRST", "LOAD\t12"}));
}

TEST_F(TaviskDDRTest, ADisabledOrUnreachableRecorderFailsQuietly) {
  Settings("127.0.0.1:" + std::to_string(server.Port()), false, false, false);
  EXPECT_FALSE(ddr.IsConnected(0));
  EXPECT_FALSE(ddr.Load(0, "12", 7, 0, 100, 100, 0, 0));
  EXPECT_FALSE(ddr.Play(0, -1, -1, -1, false));
  // A disabled recorder answers 0, unlike the -1 given when a position request to a connected
  // server fails.
  EXPECT_EQ(ddr.GetTimeCode(0), 0);
  EXPECT_EQ(LastError(), CTaviskDDRHardware::kNotEnabledText);
  // Disabled means that no connection is even attempted, whichever command was called.
  EXPECT_EQ(server.Connections(), 0);
  // Enabled, but nothing listens at the host's port.
  const int port = server.Port();
  // The port is noted before the server stops, so the settings point at an address where a
  // listener has just gone away.
  server.Stop();
  Settings("127.0.0.1:" + std::to_string(port), true, false, false);
  EXPECT_FALSE(ddr.Reconnect());
  EXPECT_FALSE(ddr.IsConnected(0));
  EXPECT_FALSE(ddr.Load(0, "12", 7, 0, 100, 100, 0, 0));
  EXPECT_NE(LastError().find("Cannot connect to the Tavisk server"), std::string::npos) << LastError();
}

// A server whose reply is larger than the connection takes, or stops half way.
TEST_F(TaviskDDRTest, RepliesOfAWrongSizeCloseTheConnection) {
  struct Case {
    std::string reply;
    const char* text;
  };
  // The lengths are passed explicitly because the replies contain zero bytes, at which a plain C
  // string would end. The second literal is split so that the digit after the last escape is not
  // read as part of it; it announces eight bytes and delivers three.
  const Case cases[] = {
      {std::string("\x00\x00\x10\x00", 4), "The Tavisk server sent a reply of a wrong size"},
      {std::string("\x08\x00\x00\x00" "1\t1", 7), "The Tavisk server's reply was cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TcpListener listener;
    int error = 0;
    // Port 0 lets the system pick a free port, which is then read back for the settings.
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 1, &error));
    Settings("127.0.0.1:" + std::to_string(listener.Port()), true, false, false);
    std::thread peer([&] {
      pollfd p{listener.Fd(), POLLIN, 0};
      // The wait is limited to ten seconds, so a device that never connects fails the test instead
      // of hanging it in Accept.
      ASSERT_EQ(::poll(&p, 1, 10000), 1);
      TcpSocket socket = listener.Accept(nullptr);
      // Answer every command with the bad reply, then close.
      pollfd q{socket.Fd(), POLLIN, 0};
      ASSERT_EQ(::poll(&q, 1, 10000), 1);
      char buffer[256];
      socket.Receive(buffer, sizeof buffer);
      socket.Send(c.reply.data(), c.reply.size());
    });
    EXPECT_FALSE(ddr.Reconnect());
    // The thread uses the listener and the case by reference, so it must end before this pass of
    // the loop does.
    peer.join();
    EXPECT_FALSE(ddr.HasConnection());
    char text[300] = "";
    ddr.GetLastError(text, sizeof text);
    EXPECT_NE(std::string(text).find(c.text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kesto
