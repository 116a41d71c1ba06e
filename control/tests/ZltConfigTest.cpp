// The Zeltrin settings dialog: filling from the stored values, the enabling rules, and OK storing the
// values and reopening the link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "control/TelnetLogin.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "control/Zlt_Config.h"
#include "control/tests/ZltTestSupport.h"
#include "control/ui/ZltConfigDialog.h"

namespace kesto {
namespace {

// Runs the settings dialog's whole path with callbacks standing in for the user. OnZltSettings
// hands each callback a CZlt_Config model filled from the stored values, and the callback edits it
// and returns true for OK or false for Cancel. After OK the tests look at the registry, the
// endpoint and the link, which must agree. The fixture backs COM1 with a pseudo-terminal, and its
// members depend on declaration order, since com1 needs the settings folder and link refers to
// endpoint.
class ZltConfig : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(com1.Ready());
    settings.SetPort(1, "9600,n,8,1", com1.First());
    settings.SetZlt("Telnet Port", 0);
  }
  // Reads the registry afresh instead of asking the dialog. The value starts as 0xDEAD, so a
  // result of 0xDEAD means that nothing was stored under that name.
  DWORD Stored(const char* name) {
    HKEY key = nullptr;
    RegOpenKeyEx(HKEY_CURRENT_USER, kZltSection, &key);
    DWORD value = 0xDEAD;
    RegGetDword(key, name, &value);
    RegCloseKey(key);
    return value;
  }

  testing::SettingsFolder settings;
  testing::PtyPair com1{settings.Path(), "com1"};
  CZltCmdProcess endpoint;
  ZltLink link{endpoint};
};

TEST_F(ZltConfig, OkStoresTheValuesAndReopensTheLink) {
  bool ran = OnZltSettings(endpoint, link, [](CZlt_Config& dialog) {
    // COM1 can be read, COM2 cannot.
    EXPECT_TRUE(dialog.IsSerialChoiceEnabled(1));
    EXPECT_FALSE(dialog.IsSerialChoiceEnabled(2));
    EXPECT_FALSE(dialog.IsSerialChoiceEnabled(3));
    EXPECT_TRUE(dialog.ignoreMachineCode);
    // The number is closed to editing as long as the machine code is ignored; clearing that flag
    // opens it.
    EXPECT_FALSE(dialog.IsMachineNumberEnabled());
    EXPECT_FALSE(dialog.diagnostics);  // the short form
    dialog.serialPort = 1;
    dialog.telnet = true;
    dialog.ignoreMachineCode = false;
    // 100 is the highest number Validate takes; 101 is turned down further below.
    dialog.machineNumber = 100;  // taken from the dialog, unlike at start-up
    dialog.unicodeIO = true;
    dialog.telnetUser = "op";
    dialog.newTelnetPassword = "secret";
    EXPECT_EQ(dialog.Validate(), "");
    return true;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(Stored("SerialPort"), 1u);
  EXPECT_EQ(Stored("EnableTelnet"), 1u);
  EXPECT_EQ(Stored("MachineCode"), 100u);
  EXPECT_EQ(Stored("Unicode I/O"), 1u);
  EXPECT_EQ(endpoint.GetMachineNumber(), 100);
  EXPECT_TRUE(endpoint.IsUnicodeIO());
  EXPECT_TRUE(endpoint.IsConnected());
  // With serial and Telnet both on the text ends in D; a serial link to COM1 alone gives Zlt-1.
  EXPECT_EQ(endpoint.GetLinkStatusText(), "Zlt-D");
  // Serial threads count from 0 while serialPort counts from 1, so COM1 is thread 0.
  EXPECT_TRUE(link.HasSerialThread(0));
  EXPECT_NE(link.TelnetServer(), nullptr);
  EXPECT_EQ(TelnetLogin::Verify("op", "secret"), TelnetLogin::Result::Accepted);
  EXPECT_EQ(TelnetLogin::Verify("op", "Secret"), TelnetLogin::Result::Refused);

  // Reopened, the dialog shows what was stored; a password left empty keeps the stored one.
  OnZltSettings(endpoint, link, [](CZlt_Config& dialog) {
    EXPECT_EQ(dialog.serialPort, 1);
    EXPECT_TRUE(dialog.telnet);
    EXPECT_TRUE(dialog.unicodeIO);
    EXPECT_EQ(dialog.telnetUser, "op");
    dialog.serialPort = 0;
    dialog.telnet = false;
    dialog.machineNumber = 101;
    // Validate answers with a message for the user, and an empty one means the values are fine.
    // The number goes back into range before OK is returned.
    EXPECT_EQ(dialog.Validate(), "Please enter an integer between -1 and 100.");
    dialog.machineNumber = 5;
    return true;
  });
  EXPECT_FALSE(endpoint.IsConnected());
  EXPECT_FALSE(link.HasSerialThread(0));
  EXPECT_EQ(link.TelnetServer(), nullptr);
  // Logins are checked against the stored account, so this holds even with the Telnet server gone.
  EXPECT_EQ(TelnetLogin::Verify("op", "secret"), TelnetLogin::Result::Accepted);
}

TEST_F(ZltConfig, CancelStoresNothing) {
  OnZltSettings(endpoint, link, [](CZlt_Config& dialog) {
    // A real change is made first, so that a store despite Cancel would show up below.
    dialog.serialPort = 1;
    return false;
  });
  EXPECT_EQ(Stored("SerialPort"), 0xDEADu);
  EXPECT_FALSE(link.HasSerialThread(0));
}

TEST_F(ZltConfig, TheQtDialogShowsAndReturnsTheModel) {
  // QApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QApplication application(argc, argv);
  OnZltSettings(endpoint, link, [](CZlt_Config& model) {
    ZltConfigDialog dialog(model);
    auto* first = dialog.findChild<QRadioButton*>();
    EXPECT_NE(first, nullptr);
    QList<QRadioButton*> radios = dialog.findChildren<QRadioButton*>();
    // Radio buttons are found by position, and here the index equals the port number: 1 is COM1, 2
    // is COM2.
    EXPECT_FALSE(radios[2]->isEnabled());  // COM2 has no settings
    radios[1]->setChecked(true);
    QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
      if (box->text() == "&Ignore Machine Code") box->setChecked(false);
    }
    auto* machine = dialog.findChild<QSpinBox*>();
    EXPECT_TRUE(machine->isEnabled());
    machine->setValue(12);
    // The dialog is never executed; accept() alone has to copy the widgets into the model, which
    // the stored values then prove.
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  });
  EXPECT_EQ(Stored("SerialPort"), 1u);
  EXPECT_EQ(Stored("MachineCode"), 12u);
  EXPECT_EQ(endpoint.GetLinkStatusText(), "Zlt-1");
}

}  // namespace
}  // namespace kesto
