// The Tavisk dialogs' models against the emulated server on loopback: the export's pixel rule, what
// the settings dialog reads from and hands back to the engine, and the export and import without a
// canvas or with the engine's latest still.
#include <gtest/gtest.h>

#include <vector>

#include "interchange/TaviskConfig.h"
#include "interchange/TaviskExchange.h"
#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

TEST(TaviskExportPixelsTest, RowsTurnOverAndColourIsStraightened) {
  // Straight colour is c * 255 / a, rounded. With alpha 128, 100 gives 199.2 and so 199, and 64
  // gives 127.5 and so 128; with alpha 4, 3 gives 191.25 and so 191. Alpha 0 cannot be divided by,
  // hence the plain copy.
  struct Case {
    uint8_t r, g, b, a;
    uint8_t outB, outG, outR;
  };
  // Opaque stays; half-transparent colour scales up (rounded, at most 255); transparent is copied.
  for (const Case& c : {Case{10, 20, 30, 255, 30, 20, 10}, Case{64, 100, 128, 128, 255, 199, 128},
                        Case{7, 8, 9, 0, 9, 8, 7}, Case{1, 2, 3, 4, 191, 128, 64}}) {
    // The capture starts with the bottom row and the result with the top one, so this first pixel
    // must come out in bytes 4 to 7, as blue, green, red, alpha.
    const std::vector<uint8_t> bottomFirst = {c.r, c.g, c.b, c.a, 0, 0, 0, 255};  // 1 × 2: our pixel below
    const std::vector<uint8_t> out = TaviskPixelsFromCapture(bottomFirst.data(), 1, 2);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[4], c.outB) << int(c.a);
    EXPECT_EQ(out[5], c.outG) << int(c.a);
    EXPECT_EQ(out[6], c.outR) << int(c.a);
    EXPECT_EQ(out[7], c.a);
    EXPECT_EQ(out[3], 255) << "the other row first";
  }
}

class TaviskDialogsTest : public ::testing::Test {
protected:
  // The settings folder is redirected before anything can store a setting, and the scripted prompt
  // records messages instead of showing them.
  void SetUp() override {
    Registry::SetFolder(m_scratch.Path() / "config");
    ASSERT_TRUE(server.Start());
    SetPrompt(&prompt);
  }
  // The engine keeps these settings outside its objects, so they would carry over into the next
  // test. The prompt is a member of the fixture and must be unhooked before it is destroyed.
  void TearDown() override {
    SetPrompt(nullptr);
    CTaviskFile store(CTaviskFile::kStillPort);
    store.Hostname("127.0.0.1");
    store.SetFormatLength(4);
    store.EnableBrowser(false);
    CTaviskFile::EnableDDR(false);
    CTaviskDDR::SetHostname("127.0.0.1");
    CTaviskDDR().SetFormatLength(4);
    CTaviskFile::latestInfo = {};
    server.Stop();
    Registry::SetFolder({});
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
  testing::ScratchFolder m_scratch;
  TaviskServerEmulator server;
  ScriptedPrompt prompt;
};

TEST_F(TaviskDialogsTest, TheSettingsComeFromTheEngineAndGoBackToIt) {
  CTaviskDDR ddr;
  // Set on the engine before OnInitDialog, so the check below shows that the dialog model reads
  // the engine's value and not a default of its own.
  ddr.SetFormatLength(8);
  CTaviskConfig config;
  config.OnInitDialog();
  EXPECT_TRUE(config.ddr8Digits);
  EXPECT_FALSE(config.stills8Digits);
  EXPECT_TRUE(config.waitForTimecode);
  // The blanks around the name must be gone when it reaches the engine.
  config.stillsHost = " " + Host() + "  ";
  config.ddrHost = "";
  config.ddrEnabled = true;
  config.stills8Digits = true;
  config.ddr8Digits = false;
  config.OnOK();
  EXPECT_EQ(CTaviskFile(CTaviskFile::kStillPort).Hostname(), Host());
  EXPECT_EQ(CTaviskDDR::GetHostname(), Host()) << "an empty recorder host takes the store's";
  EXPECT_EQ(CTaviskFile::GetFormat(), "%08d");
  EXPECT_EQ(CTaviskDDR::GetFormat(), "%04d");
  EXPECT_TRUE(CTaviskFile::EnableDDR());
  // Nothing enabled: both say so.
  config.ddrEnabled = false;
  config.browserEnabled = false;
  // The same call returns the report and shows it once as a message.
  EXPECT_EQ(config.OnTest(), "Stills:  Not Enabled\n\nDDR:  Not Enabled");
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].caption, "Tavisk Test");
  EXPECT_EQ(prompt.Asked()[0].type, MB_OK | MB_ICONINFORMATION);
}

TEST_F(TaviskDialogsTest, WithoutACanvasNothingIsLoadedOrSentAndImportTakesTheLatestStill) {
  CTaviskFile store(CTaviskFile::kStillPort);
  store.Hostname(Host());
  // Slot 0 holds the still's id and slot 15 its description, as the export fields below confirm.
  CTaviskFile::latestInfo.text[0] = "0005";
  CTaviskFile::latestInfo.text[15] = "Latest";
  TaviskExport none(nullptr);
  none.OnInitDialog();
  EXPECT_TRUE(none.stillId.empty());
  EXPECT_FALSE(none.OnOK());
  // The message is evaluated just when the check fails, so the journal has an entry by the time
  // [0] is read.
  EXPECT_TRUE(server.Journal().empty()) << server.Journal()[0];

  int captures = 0;
  std::vector<std::string> imported;
  TaviskCanvas canvas;
  // Stands in for the canvas: it counts the calls and returns opaque white of the requested size,
  // four bytes a pixel.
  canvas.capture = [&](int w, int h, std::vector<uint8_t>& rgba) {
    ++captures;
    rgba.assign(size_t(w) * size_t(h) * 4, 255);
    return true;
  };
  canvas.import = [&](const std::string& code, const std::vector<uint8_t>&, int, int, bool) {
    imported.push_back(code);
    return true;
  };
  TaviskExport send(&canvas);
  send.OnInitDialog();
  EXPECT_EQ(send.stillId, "0005");
  EXPECT_EQ(send.description, "Latest");
  EXPECT_EQ(send.destination, TaviskExport::RememberedDestination());
  send.destination = 7;  // "Virtual Channel 1"
  ASSERT_TRUE(send.OnOK());
  EXPECT_EQ(captures, 1);
  TaviskServerEmulator::Still picture;
  EXPECT_TRUE(server.GetChannel("V1", picture));
  EXPECT_EQ(TaviskExport::RememberedDestination(), 7);
  // The server out of reach: said so, nothing drawn.
  server.Stop();
  EXPECT_FALSE(send.OnOK());
  // The count stays at 1, so the connection must be tested before the canvas is asked to draw.
  EXPECT_EQ(captures, 1);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Failure Connecting To Tavisk");
  ASSERT_TRUE(server.Start());
  // A restarted server may listen on another port, so the engine is given the host again.
  store.Hostname(Host());

  // "File" with nothing typed imports the engine's latest still.
  server.AddStill(5, 4, 4, std::vector<uint8_t>(64, 90));
  TaviskImport import(&canvas);
  import.OnInitDialog();
  EXPECT_FALSE(import.asObject) << "the background is the first choice";
  import.source = kTaviskFileItem;
  // No id was typed, so "0005" from latestInfo is used, which is the still 5 just added.
  EXPECT_TRUE(import.OnImport());
  import.OnStillIdChanged("0006");
  EXPECT_FALSE(import.OnImport()) << "no such still";
  // The failed import did not reach the canvas callback, so there is one entry.
  EXPECT_EQ(imported, (std::vector<std::string>{"0005"}));
}

}  // namespace
}  // namespace kesto
