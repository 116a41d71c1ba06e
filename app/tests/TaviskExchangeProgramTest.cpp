// The running program's exchange with a Tavisk server, against the emulated server on loopback: the
// settings dialog from the Config menu and from the Tavisk DDR device, its test of both connections,
// the settings kept, and the recorder's log.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <sstream>

#include "app/tests/RunningProgram.h"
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

}  // namespace
}  // namespace kesto::testing
