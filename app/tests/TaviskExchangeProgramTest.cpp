// The running program's exchange with a Tavisk server, against the emulated server on loopback: the
// settings dialog from the Config menu and from the Tavisk DDR device, its test of both connections,
// the settings kept, the recorder's log, and the canvas sent to the server and brought back from it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <sstream>

#include "app/tests/RunningProgram.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "interchange/TaviskInterface.h"
#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Registry.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

class TaviskExchangeProgram : public RunningProgramTest {
protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  void TearDown() override {
    RunningProgramTest::TearDown();
    CTaviskFile(CTaviskFile::kStillPort).EnableBrowser(false);
    CTaviskFile::EnableDDR(false);
    CTaviskDDR::EnableLogging(false);
    server.Stop();
  }
  QAction* Action(const char* name) { return m_shell->GetMainWindow()->findChild<QAction*>(name); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
  static std::string Setting(const char* name) {
    HKEY key = nullptr;
    std::string text;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kTaviskSettingsSection, &key) != LONG(ERROR_SUCCESS)) return "(none)";
    DWORD value = 0;
    if (RegGetString(key, name, &text) != LONG(ERROR_SUCCESS))
      text = RegGetDword(key, name, &value) == LONG(ERROR_SUCCESS) ? std::to_string(value) : "(none)";
    RegCloseKey(key);
    return text;
  }
  static void Click(QDialog* dialog, const char* name) { dialog->findChild<QPushButton*>(name)->click(); }
  static void Check(QDialog* dialog, const char* name, bool on) { dialog->findChild<QCheckBox*>(name)->setChecked(on); }

  TaviskServerEmulator server;
};

TEST_F(TaviskExchangeProgram, TheSettingsDialogTestsBothServersAndKeepsWhatWasTyped) {
  StartProgram("kesto-tavisk-settings");
  QAction* settings = Action("TaviskInterface");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->text(), "&Tavisk Interface");
  bool shown = false;
  WhenModalOpens("TaviskConfig", [&](QDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->windowTitle(), "Configure Tavisk Interface");
    dialog->findChild<QLineEdit*>("StillsHost")->setText(QString::fromStdString("  " + Host() + " "));
    dialog->findChild<QLineEdit*>("DDRHost")->clear();
    Check(dialog, "EnableBrowser", true);
    Check(dialog, "EnableDDR", true);
    Check(dialog, "Stills8Digits", true);
    Click(dialog, "TaviskTest");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("DDRHost")->text().toStdString(), Host()) << "the recorder on the store's machine";
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  settings->trigger();
  ASSERT_TRUE(shown);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].caption, "Tavisk Test");
  EXPECT_EQ(m_prompt.Asked()[0].text, "Stills:  Connected - S/W Version 1.0\n\nDDR:  Connected to " + Host() +
                                          " (Tavisk DDR (emulated))\nS/W Version: 1.0\nChanls Avail: 2 ");
  EXPECT_EQ(Setting("StillHost"), Host());
  EXPECT_EQ(Setting("DDRHost"), Host());
  EXPECT_EQ(Setting("EnableBrowser"), "1");
  EXPECT_EQ(Setting("EnableDDR"), "1");
  EXPECT_EQ(Setting("StillDigits"), "8");
  EXPECT_EQ(Setting("DDRDigits"), "4");
  EXPECT_EQ(CTaviskFile::GetFormat(), "%08d");

  // The recorder device opens the same dialog; Cancel changes nothing.
  CAllHardware* device = GetTaviskDDRDevice();
  ASSERT_NE(device, nullptr);
  for (const bool ok : {false, true}) {
    WhenModalOpens("TaviskConfig", [&](QDialog* dialog) {
      Check(dialog, "Stills8Digits", false);
      if (!ok) dialog->reject();
      else dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(device->Configure(nullptr), ok);
    EXPECT_EQ(Setting("StillDigits"), ok ? "4" : "8");
  }
  EXPECT_TRUE(device->IsConnected(0)) << "the device connects with the new settings";

  // A server that is not there is shown in the engine's words.
  server.Stop();
  WhenModalOpens("TaviskConfig", [&](QDialog* dialog) {
    Check(dialog, "EnableDDR", false);
    Click(dialog, "TaviskTest");
    dialog->reject();
  });
  settings->trigger();
  ASSERT_EQ(m_prompt.Asked().size(), 2u);
  EXPECT_EQ(m_prompt.Asked()[1].text.rfind("Stills:  ", 0), 0u);
  EXPECT_EQ(m_prompt.Asked()[1].text.find("Connected"), std::string::npos) << m_prompt.Asked()[1].text;
  EXPECT_NE(m_prompt.Asked()[1].text.find("\n\nDDR:  Not Enabled"), std::string::npos) << m_prompt.Asked()[1].text;
}

TEST_F(TaviskExchangeProgram, TheRecordersLogGoesToTheProgramsLogFolder) {
  // Logging is switched on in the settings file.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kTaviskSettingsSection, &key), LONG(ERROR_SUCCESS));
  RegSetDword(key, "Logging", 1);
  RegSetDword(key, "EnableDDR", 1);
  RegSetString(key, "DDRHost", Host());
  RegCloseKey(key);
  server.AddEvent(12, 90);
  StartProgram("kesto-tavisk-log");
  CAllHardware* device = GetTaviskDDRDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->Load(0, "12", 0, 0, 0, 0, 0, 0));
  CTaviskFile::CloseLog();
  const fs::path log = m_folder.Path() / "logs" / "TaviskDDR.log";
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("LOAD\t12\tOK"), std::string::npos) << log << ":\n" << text.str();

  // Switched off, nothing more is written.
  CTaviskDDR::EnableLogging(false);
  ASSERT_TRUE(device->Load(0, "12", 0, 0, 0, 0, 0, 0));
  CTaviskFile::CloseLog();
  std::ifstream again(log);
  std::stringstream after;
  after << again.rdbuf();
  EXPECT_EQ(after.str(), text.str());
}

// A still of the store's size: red above, blue below, opaque (B, G, R, A from the top).
std::vector<uint8_t> RedOverBlue(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const bool top = y < height / 2;
      p[0] = top ? 0 : 255, p[1] = 0, p[2] = top ? 255 : 0, p[3] = 255;
    }
  return pixels;
}

// B, G, R, A of a picture's pixel as one number 0xAARRGGBB.
uint32_t Pixel(const TaviskServerEmulator::Still& still, int x, int y) {
  const uint8_t* p = &still.pixels[(size_t(y) * size_t(still.width) + size_t(x)) * 4];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int CountNodes(CSceneGraph* scene) {
  int n = 0;
  for (CNode* node = scene ? scene->GetNextNode(nullptr) : nullptr; node; node = scene->GetNextNode(node)) ++n;
  return n;
}

class TaviskStillsProgram : public TaviskExchangeProgram {
protected:
  void SetUp() override {
    TaviskExchangeProgram::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kTaviskSettingsSection, &key), LONG(ERROR_SUCCESS));
    RegSetString(key, "StillHost", Host());
    RegSetDword(key, "EnableBrowser", 1);
    RegSetDword(key, "StillDigits", 4);
    RegCloseKey(key);
    server.SetStillSize(kWidth, kHeight);
    std::array<std::string, TaviskServerEmulator::kInfoTexts> texts;
    texts[15] = "Two colours";
    server.AddStill(5, kWidth, kHeight, RedOverBlue(kWidth, kHeight), texts);
  }
  // Runs the import dialog through its widgets: the source, the still typed, object or background.
  void Import(int source, const char* still, bool asObject) {
    bool shown = false;
    WhenModalOpens("TaviskImport", [&](QDialog* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Tavisk Import");
      dialog->findChild<QComboBox*>("TaviskSource")->setCurrentIndex(source);
      dialog->findChild<QLineEdit*>("StillId")->setText(still);
      dialog->findChild<QRadioButton*>(asObject ? "InsertAsObject" : "InsertAsBackground")->setChecked(true);
      Click(dialog, "TaviskImportButton");
      EXPECT_TRUE(dialog->isVisible()) << "the import keeps the dialog open";
      dialog->reject();
    });
    Action("ImportFromTavisk")->trigger();
    EXPECT_TRUE(shown);
  }
  // Runs the export dialog; true when it closed by itself (the picture was sent).
  bool Export(QAction* command, int destination, const char* still, const char* description, const char* field1) {
    bool shown = false, closed = false;
    WhenModalOpens("TaviskExport", [&](QDialog* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Tavisk Export");
      dialog->findChild<QComboBox*>("TaviskDestination")->setCurrentIndex(destination);
      dialog->findChild<QLineEdit*>("StillId")->setText(still);
      dialog->findChild<QLineEdit*>("Description")->setText(description);
      dialog->findChild<QLineEdit*>("Field1")->setText(field1);
      Click(dialog, "TaviskExportButton");
      closed = !dialog->isVisible();
      if (!closed) dialog->reject();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    return closed;
  }
  // The element is lit and shaded by the scene: red above blue, opaque, in whatever strength.
  void ExpectRedOverBlue(const TaviskServerEmulator::Still& still) {
    ASSERT_EQ(still.width, kWidth);
    ASSERT_EQ(still.height, kHeight);
    const uint32_t above = Pixel(still, kWidth / 2, kHeight / 8), below = Pixel(still, kWidth / 2, kHeight * 7 / 8);
    EXPECT_EQ(above >> 24, 0xFFu);
    EXPECT_GT((above >> 16) & 0xFF, above & 0xFF) << std::hex << "red above: " << above;
    EXPECT_GT(below & 0xFF, (below >> 16) & 0xFF) << std::hex << "blue below: " << below;
  }
  static constexpr int kWidth = 720, kHeight = 486;
};

TEST_F(TaviskStillsProgram, TheCanvasGoesToTheServerAndComesBack) {
  StartProgram("kesto-tavisk-stills");
  ASSERT_NE(Action("ImportFromTavisk"), nullptr);
  ASSERT_NE(Action("ExportToTavisk"), nullptr);
  EXPECT_EQ(Action("ImportFromTavisk")->text(), "I&mport from Tavisk");
  EXPECT_EQ(Action("ExportToTavisk")->text(), "&Export to Tavisk");

  // Still 5 becomes the scene's background; the canvas sent as still 99 is that picture.
  // Still 5 comes in as an image element; the canvas sent as still 99 shows it the same way up.
  const int before = CountNodes(Document().GetSceneGraph());
  Import(3, "0005", true);
  EXPECT_EQ(CountNodes(Document().GetSceneGraph()), before + 1);
  ASSERT_TRUE(Export(Action("ExportToTavisk"), 3, "0099", "Round trip", "Field one"));
  TaviskServerEmulator::Still sent;
  ASSERT_TRUE(server.GetStill(99, sent));
  ExpectRedOverBlue(sent);
  EXPECT_EQ(sent.texts[15], "Round trip");
  EXPECT_EQ(sent.texts[16], "Field one");
  // A channel takes it without asking.
  ASSERT_TRUE(Export(Action("ExportToTavisk"), 0, "", "On air", ""));
  ASSERT_TRUE(server.GetChannel("CA1", sent));
  ExpectRedOverBlue(sent);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked()[0].text;

  // A still that exists is overwritten only when the operator says so.
  m_prompt.Answer(IDNO);
  EXPECT_FALSE(Export(Action("ExportToTavisk"), 3, "0099", "Not sent", ""));
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "File Exists, Overwrite?");
  ASSERT_TRUE(server.GetStill(99, sent));
  EXPECT_EQ(sent.texts[15], "Round trip");

  // Still 99 comes back as the scene's background.
  EXPECT_EQ(Document().GetBackgroundKind(), 0);
  Import(3, "0099", false);
  EXPECT_EQ(Document().GetBackgroundKind(), 4) << "a picture background";
  // A still the server lacks brings nothing.
  Import(3, "0042", true);
  EXPECT_EQ(CountNodes(Document().GetSceneGraph()), before + 1);
}

TEST_F(TaviskStillsProgram, AServerThatKeepsSilentCanBeGivenUp) {
  StartProgram("kesto-tavisk-cancel");
  server.DelayNext("SIZE", 3000);
  bool offered = false;
  WhenModalOpens("TaviskExport", [&](QDialog* dialog) {
    WhenModalOpens("ServerWait", [&](QDialog* wait) {
      offered = true;
      wait->findChild<QPushButton*>("ServerWaitCancel")->click();
    });
    dialog->findChild<QComboBox*>("TaviskDestination")->setCurrentIndex(0);
    Click(dialog, "TaviskExportButton");
    EXPECT_TRUE(dialog->isVisible()) << "nothing was sent";
    dialog->reject();
  });
  Action("ExportToTavisk")->trigger();
  EXPECT_TRUE(offered) << "the wait offers Cancel";
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Failure Connecting To Tavisk");
  TaviskServerEmulator::Still none;
  EXPECT_FALSE(server.GetChannel("CA1", none));
}

TEST_F(TaviskStillsProgram, SaveToDatabaseAndUpdateOfTheStillsSendTheCanvas) {
  StartProgram("kesto-tavisk-save");
  BrowserFrameWidget* browser = nullptr;
  for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
    if (window->widget() && window->widget()->objectName() == "BrowserFrame")
      browser = static_cast<BrowserFrameWidget*>(window->widget());
  ASSERT_NE(browser, nullptr);
  browser->SetAssetType(kAssetTaviskStills);
  ASSERT_EQ(browser->AssetType(), kAssetTaviskStills);
  QAction* save = browser->Action(kCmdSaveToDatabase);
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isEnabled());
  ASSERT_TRUE(Export(save, 3, "0077", "From the browser", ""));
  TaviskServerEmulator::Still sent;
  ASSERT_TRUE(server.GetStill(77, sent));
  EXPECT_EQ(sent.texts[15], "From the browser");

  // "Load from database" of a still brings the server's picture onto the canvas.
  const int before = CountNodes(Document().GetSceneGraph());
  browser->ActiveGrid()->List().SetCurrentIndex(0);
  QAction* load = browser->Action(kCmdLoadFromDatabase);
  ASSERT_NE(load, nullptr);
  load->trigger();
  EXPECT_EQ(CountNodes(Document().GetSceneGraph()), before + 1);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked()[0].text;
}

// A still of the browser's Tavisk grid dropped on an empty part of the canvas: the canvas's drop takes
// the still's name and fetches its picture from the server, and the new picture's node bears that name.
TEST_F(TaviskStillsProgram, AStillDroppedOnTheCanvasIsFetchedFromTheServer) {
  StartProgram("kesto-tavisk-drop");
  CMfcglView* view = m_session->Canvas();
  ASSERT_NE(view, nullptr);
  CSceneGraph* scene = Document().GetSceneGraph();
  const int before = CountNodes(scene);
  CMfcglView::DroppedItem still;
  still.name = still.path = "0005";  // the still's name, as the grid's record carries it
  still.tavisk = true;
  still.at = POINT{100, 100};
  EXPECT_EQ(view->OnBrowserItemDropped(nullptr, &still, false, false), 1);
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  ASSERT_EQ(CountNodes(scene), before + 1) << "the still made no picture";
  CNode* last = nullptr;
  for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n)) last = n;
  EXPECT_EQ(last->GetName(), "0005");
  auto* picture = dynamic_cast<C2DObjectPrimitive*>(last->GetPrimitive());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->imageWidth, kWidth);
  EXPECT_EQ(picture->imageHeight, kHeight);
}

}  // namespace
}  // namespace kesto::testing
