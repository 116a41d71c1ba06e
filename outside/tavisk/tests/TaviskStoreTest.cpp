// The engine's Tavisk still-store and clip client (CTaviskFile, CTaviskDDR over CVlmSocketFile) against
// the emulated Tavisk server on loopback, each test on its own port: lists by filter and range in both
// number formats, still information, sizes, pictures and thumbnails, transfers to stills and channels,
// the clip list with its information and thumbnails, the ready event, the token, and the replies and
// connections the client must refuse or give up on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/TcpSocket.h"

namespace kesto {
namespace {

std::vector<uint8_t> Pattern(int width, int height, uint8_t seed) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + seed);
  return pixels;
}

class TaviskStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    host = "127.0.0.1:" + std::to_string(server.Port());
    CTaviskFile settings(CTaviskFile::kStillPort);
    settings.Hostname(host);
    settings.SetFormatLength(4);
    CTaviskDDR::SetHostname(host);
    CTaviskDDR::EnableDDR(true);
    CTaviskFile::latestInfo = {};
    auto texts = [](const std::string& description, const std::string& field1) {
      std::array<std::string, TaviskServerEmulator::kInfoTexts> t;
      t[15] = description;
      t[16] = field1;
      return t;
    };
    server.AddStill(1, 64, 48, Pattern(64, 48, 1), texts("Evening news open", "red"));
    server.AddStill(2, 64, 48, Pattern(64, 48, 2), texts("Weather map", "blue"));
    server.AddStill(5, 266, 200, Pattern(266, 200, 5), texts("Sports NEWS", "green"));
    server.AddStill(12, 64, 48, Pattern(64, 48, 12), texts("It's a quote", ""));
  }
  void TearDown() override {
    CTaviskFile::m_readyEvent = {};
    CVlmSocketFile::SetAccessToken({});
    CTaviskDDR::EnableDDR(false);
    server.Stop();
  }
  static std::vector<std::string> Names(const CTaviskFile& file) {
    std::vector<std::string> names;
    for (int i = 0; i < file.FileListSize(); ++i) {
      std::string name;
      EXPECT_EQ(file.FileListName(i, name), 1);
      names.push_back(name);
    }
    return names;
  }

  TaviskServerEmulator server;
  std::string host;
};

TEST_F(TaviskStoreTest, ListsStillsByRangeAndByFilterInTheNumberFormat) {
  CTaviskFile store(CTaviskFile::kStillPort);
  ASSERT_EQ(store.GenerateFileList(0, 9999), 1);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"0001", "0002", "0005", "0012"}));
  ASSERT_EQ(store.GenerateFileList(2, 5), 1);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"0002", "0005"}));

  struct Case {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {
      {"[Desc] Like '*news*'", {"0001", "0005"}},
      {"[Desc] NOT LIKE '*news*'", {"0002", "0012"}},
      {"[StillID] >= 2 AND [StillID] <= 5", {"0002", "0005"}},
      {"[StillID] < 2 OR [StillID] > 5", {"0001", "0012"}},
      {"([Field1] Like '*e*') And [Desc] Like '*a*'", {"0002"}},
      {"[Desc] Like '*''s a*'", {"0012"}},
      {"[ID] < '9999'", {"0001", "0002", "0005", "0012"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(store.GenerateFileList(c.filter), 1) << c.filter;
    EXPECT_EQ(Names(store), c.names) << c.filter;
  }

  store.SetFormatLength(8);
  EXPECT_EQ(CTaviskFile::GetFormat(), "%08d");
  ASSERT_EQ(store.GenerateFileList(5, 5), 1);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"00000005"}));
  store.SetFormatLength(4);
  std::string name;
  EXPECT_EQ(store.FileListName(1, name), 0);

  // A filter the server cannot read fails with its words and leaves no list.
  EXPECT_EQ(store.GenerateFileList("[Desc] Like"), 0);
  EXPECT_EQ(store.FileListSize(), 0);
  char text[260];
  ASSERT_NE(store.GetLastHWError(text, sizeof text), 0);
  EXPECT_STREQ(text, "The filter cannot be read");
  // A filter with a tab never reaches the server.
  server.ClearJournal();
  EXPECT_EQ(store.GenerateFileList("[Desc] Like 'a\tINFO'"), 0);
  EXPECT_TRUE(server.Journal().empty());
}

TEST_F(TaviskStoreTest, InformationSizePictureAndThumbnailOfAStill) {
  CTaviskFile still("0005", 0);
  TaviskFileInfo info;
  ASSERT_EQ(still.GetFileInfo(info), 1);
  EXPECT_EQ(info.StillNumber(), 5);
  EXPECT_TRUE(info.Exists());
  EXPECT_EQ(info.text[15], "Sports NEWS");
  EXPECT_EQ(info.text[16], "green");
  EXPECT_EQ(CTaviskFile::latestInfo.text[15], "Sports NEWS");

  int width = 0, height = 0;
  still.GetSize(width, height);
  EXPECT_EQ(width, 266);
  EXPECT_EQ(height, 200);
  std::vector<uint8_t> pixels;
  ASSERT_EQ(still.GetImageData(pixels, width, height), 1);
  EXPECT_EQ(pixels, Pattern(266, 200, 5));

  // The thumbnail is the store's 133 × 100 reduction: every second pixel of every second row here.
  std::vector<uint8_t> thumb = still.GetTaviskThumbnail(5);
  ASSERT_EQ(thumb.size(), size_t(133 * 100 * 4));
  const std::vector<uint8_t> source = Pattern(266, 200, 5);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{132, 99}, std::pair{70, 31}})
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(thumb[(size_t(y) * 133 + size_t(x)) * 4 + size_t(b)], source[(size_t(y * 2) * 266 + size_t(x * 2)) * 4 + size_t(b)]);
  EXPECT_TRUE(still.GetTaviskThumbnail(99).empty());
  still.Close();

  // A still the store does not have: no information, latestInfo kept, and the store's size to make one.
  CTaviskFile missing("0044", 0);
  EXPECT_EQ(missing.GetFileInfo(info), 0);
  EXPECT_EQ(CTaviskFile::latestInfo.StillNumber(), 5);
  missing.GetSize(width, height);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 486);
  EXPECT_EQ(missing.GetImageData(pixels, width, height), 0);

  // A name that is not a still name or channel code never reaches the server.
  server.ClearJournal();
  CTaviskFile bad("5\tSIZE", 0);
  EXPECT_EQ(bad.GetFileInfo(info), 0);
  EXPECT_TRUE(server.Journal().empty());
}

TEST_F(TaviskStoreTest, TransfersGoToAStillOrAChannelWithTheirTexts) {
  CTaviskFile still("77", 0);
  int width = 0, height = 0;
  still.GetSize(width, height);
  ASSERT_EQ(width, 720);
  const std::vector<uint8_t> picture = Pattern(720, 486, 9);
  CTaviskFile::latestInfo = {};
  CTaviskFile::latestInfo.text[0] = "77";
  CTaviskFile::latestInfo.text[15] = "New\tdescription";
  CTaviskFile::latestInfo.text[23] = "field 8";
  ASSERT_EQ(still.TransferToTavisk("File", picture.data(), nullptr), 1);
  TaviskServerEmulator::Still stored;
  ASSERT_TRUE(server.GetStill(77, stored));
  EXPECT_EQ(stored.pixels, picture);
  EXPECT_EQ(stored.texts[15], "New description");  // a tab would have split the fields
  EXPECT_EQ(stored.texts[23], "field 8");
  TaviskFileInfo info;
  ASSERT_EQ(still.GetFileInfo(info), 1);
  EXPECT_EQ(info.text[23], "field 8");

  // A channel, with the texts of an information record of its own; the size is asked when not known.
  CTaviskFile channel("CA2", 0);
  TaviskFileInfo texts;
  texts.text[15] = "To air";
  ASSERT_EQ(channel.TransferToTavisk("CA2", picture.data(), &texts), 1);
  ASSERT_TRUE(server.GetChannel("CA2", stored));
  EXPECT_EQ(stored.texts[15], "To air");
  CTaviskFile fromChannel("CA2", 0);
  ASSERT_EQ(fromChannel.GetFileInfo(info), 1);
  std::vector<uint8_t> back;
  ASSERT_EQ(fromChannel.GetImageData(back, width, height), 1);
  EXPECT_EQ(back, picture);

  // "File" without a still number, and an unknown code, are refused.
  CTaviskFile::latestInfo = {};
  EXPECT_EQ(still.TransferToTavisk("File", picture.data(), nullptr), 0);
  EXPECT_EQ(channel.TransferToTavisk("CA9", picture.data(), &texts), 0);
  EXPECT_FALSE(server.GetChannel("CA9", stored));
}

TEST_F(TaviskStoreTest, ClipsListWithTheirInformationAndThumbnails) {
  server.AddEvent(3, 250);
  server.AddEvent(40, 90);
  TaviskServerEmulator::EventInfo about;
  about.description = "Goal replay";
  about.stream1 = "Cam A";
  about.stream1Audio = {"L", "R", "", ""};
  about.stream2 = "Cam B";
  about.stream1Frames = 250;
  about.stream2Frames = 300;
  server.SetEventInfo(3, about);

  CTaviskDDR ddr;
  ddr.SetFormatLength(8);
  EXPECT_EQ(CTaviskDDR::GetFormat(), "%08d");
  EXPECT_EQ(CTaviskFile::GetFormat(), "%04d");  // the stills keep their own format
  ASSERT_EQ(ddr.GenerateFileList("[ID] < '9999'"), 1);
  EXPECT_EQ(Names(ddr), (std::vector<std::string>{"00000003", "00000040"}));
  ASSERT_EQ(ddr.GenerateFileList("[Desc] Like '*goal*'"), 1);
  EXPECT_EQ(Names(ddr), (std::vector<std::string>{"00000003"}));
  ddr.SetFormatLength(4);

  tagTaviskEventInfo info;
  ASSERT_EQ(ddr.GetEventInfo(info, "0003"), 1);
  EXPECT_EQ(info.description, "Goal replay");
  EXPECT_EQ(info.stream1Audio[1], "R");
  EXPECT_EQ(info.stream1Audio[2], "");
  EXPECT_EQ(info.stream2, "Cam B");
  EXPECT_EQ(info.stream2Frames, "300");
  EXPECT_EQ(ddr.GetEventInfo(info, "0007"), 0);
  EXPECT_EQ(ddr.GetEventInfo(info, "3;STOP"), 0);

  EXPECT_EQ(ddr.GetTaviskThumbnail(40).size(), size_t(133 * 100 * 4));
  EXPECT_TRUE(ddr.GetTaviskThumbnail(41).empty());
  EXPECT_EQ(ddr.ChannelSetQuery(), 2);

  // The recorder switched off: nothing connects.
  ddr.Disconnect();
  CTaviskDDR::EnableDDR(false);
  EXPECT_EQ(ddr.GenerateFileList("[ID] < '9999'"), 0);
  char text[260];
  ddr.GetLastHWError(text, sizeof text);
  EXPECT_STREQ(text, "The Tavisk DDR is not enabled");
}

TEST_F(TaviskStoreTest, EveryCallTakesAndGivesBackTheReadyEvent) {
  int taken = 0, given = 0;
  bool busy = false;
  CTaviskFile::m_readyEvent.wait = [&](int) {
    if (busy) return false;
    ++taken;
    return true;
  };
  CTaviskFile::m_readyEvent.set = [&] { ++given; };
  CTaviskFile store(CTaviskFile::kStillPort);
  ASSERT_EQ(store.GenerateFileList(0, 9999), 1);
  ASSERT_FALSE(store.GetTaviskThumbnail(1).empty());
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(given, 2);
  // Held elsewhere past the time-out: the call gives up without talking to the server.
  busy = true;
  server.ClearJournal();
  EXPECT_TRUE(store.GetTaviskThumbnail(1).empty());
  EXPECT_EQ(store.LastErrorCode(), CVlmSocketFile::kBusy);
  EXPECT_TRUE(server.Journal().empty());
}

TEST_F(TaviskStoreTest, RefusedCutOversizedAndCancelledRepliesEndTheCall) {
  struct Case {
    const char* name;
    void (*script)(TaviskServerEmulator&);
    int error;
  } cases[] = {
      {"cut short", [](TaviskServerEmulator& s) { s.TruncateNext("THUMB"); }, CVlmSocketFile::kReplyCut},
      {"oversized", [](TaviskServerEmulator& s) { s.OversizeNext("THUMB"); }, CVlmSocketFile::kBadReplySize},
      {"refused", [](TaviskServerEmulator& s) { s.FailNext("THUMB", "Disk offline"); }, CVlmSocketFile::kRefused},
  };
  for (const Case& c : cases) {
    CTaviskFile store(CTaviskFile::kStillPort);
    c.script(server);
    EXPECT_TRUE(store.GetTaviskThumbnail(1).empty()) << c.name;
    EXPECT_EQ(store.LastErrorCode(), c.error) << c.name;
    // The next call works again (on a new connection where the old one was dropped).
    EXPECT_FALSE(store.GetTaviskThumbnail(1).empty()) << c.name;
  }
  {
    CTaviskFile store(CTaviskFile::kStillPort);
    server.FailNext("THUMB", "Disk offline");
    store.GetTaviskThumbnail(1);
    char text[260];
    store.GetLastHWError(text, sizeof text);
    EXPECT_STREQ(text, "Disk offline");
  }

  // A worker's stop event: the client gives up while the server keeps it waiting.
  CTaviskFile store(CTaviskFile::kStillPort);
  server.DelayNext("THUMB", 60000);
  std::atomic<bool> asked{false};
  store.SetCancel([&] {
    for (const std::string& line : server.Journal())
      if (line == "THUMB\t2") return asked = true;
    return false;
  });
  EXPECT_TRUE(store.GetTaviskThumbnail(2).empty());
  EXPECT_TRUE(asked);
  EXPECT_EQ(store.LastErrorCode(), CVlmSocketFile::kCancelled);
}

TEST_F(TaviskStoreTest, AServerThatIsNotListeningIsReportedWithItsAddress) {
  TcpListener closed;
  int error = 0;
  ASSERT_TRUE(closed.Listen("127.0.0.1", 0, 1, &error));
  const int port = closed.Port();
  closed.Close();
  CTaviskFile store(CTaviskFile::kStillPort);
  store.Hostname("127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(store.Connect(0), 0);
  int width = 0, height = 0;
  store.GetSize(width, height);
  EXPECT_EQ(width, -1);
  char text[260];
  ASSERT_NE(store.GetLastHWError(text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "Cannot connect to the Tavisk server 127.0.0.1:" + std::to_string(port));
  store.Hostname(host);
}

TEST(TaviskServerTokenTest, AServerOffLoopbackNeedsATokenThatEveryConnectionSendsFirst) {
  TaviskServerEmulator open;
  EXPECT_FALSE(open.Start("0.0.0.0", 0));
  TaviskServerEmulator guarded;
  ASSERT_TRUE(guarded.Start("127.0.0.1", 0, "s3cret"));
  guarded.AddStill(4, 8, 8, Pattern(8, 8, 4));
  CTaviskFile store(CTaviskFile::kStillPort);
  store.Hostname("127.0.0.1:" + std::to_string(guarded.Port()));
  ASSERT_EQ(store.GenerateFileList(0, 10), 0);
  CVlmSocketFile::SetAccessToken("wrong");
  EXPECT_EQ(store.Connect(1), 0);
  CVlmSocketFile::SetAccessToken("s3cret");
  ASSERT_EQ(store.Connect(1), 1);
  ASSERT_EQ(store.GenerateFileList(0, 10), 1);
  EXPECT_EQ(store.FileListSize(), 1);
  CVlmSocketFile::SetAccessToken({});
  guarded.Stop();
}

}  // namespace
}  // namespace kesto
