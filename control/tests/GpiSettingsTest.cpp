// The manager's settings and the generic record, through a temporary settings folder.

#include "control/DialogGenericGpioMgr.h"
#include "control/tests/GpiFixture.h"

namespace kesto::testing {
namespace {

// Creates the key if it is not there yet. The caller closes it, and a settings folder must be in
// place, so this is used inside GpiFixture tests.
HKEY ConfigKey() {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key), ERROR_SUCCESS);
  return key;
}

TEST_F(GpiFixture, AFirstRunLeavesEveryPinUnassigned) {
  Make("24");
  for (int number = 1; number <= 56; ++number) {
    std::string text;
    // The index counts from zero and the text from one. The loop covers all 32 board lines and the
    // 24 generic ones.
    manager->DescribeGPI(number - 1, text);
    EXPECT_EQ(text, "GPI " + std::to_string(number) + ": Unassigned or Assigned to Pause");
  }
  EXPECT_FALSE(manager->IsGPIEnabled());
  EXPECT_TRUE(manager->GetGlobalFileMap().empty());
  // With nothing stored, both default high and the leading edge start at 1.
  EXPECT_EQ(GetDefaultHigh(), 1);
  EXPECT_EQ(manager->GetGenericDialog()->GetLeadingEdge(), 1);
}

TEST_F(GpiFixture, SettingsRoundTrip) {
  Make("24");
  manager->SetGPIEnabled(true);
  SetDefaultHigh(0);
  CGpiPin* pin = manager->FindGPI(3);
  pin->fileName = "Weather.kst";
  pin->operations.SetOperation(kGpiGlobalFile);
  manager->GetGlobalFileMap()[3] = pin;
  // GPI 40 enters the map with neither a file name nor an operation. After the reload it answers
  // to kGpiGlobalFile, so being in the map is enough to bring that operation back.
  CGpiPin* empty = manager->FindGPI(40);
  manager->GetGlobalFileMap()[40] = empty;
  manager.reset();  // stores the settings
  // Changed only after the manager has stored 0, so the 0 read below must come from the settings
  // and not from a value left in memory.
  SetDefaultHigh(1);

  Make("24");
  EXPECT_TRUE(manager->IsGPIEnabled());
  EXPECT_EQ(GetDefaultHigh(), 0);
  ASSERT_EQ(manager->GetGlobalFileMap().size(), 2u);
  // The map holds pointers to pins, so after a reload it must point at the new manager's pins; the
  // old ones are gone.
  EXPECT_EQ(manager->GetGlobalFileMap()[3], manager->FindGPI(3));
  EXPECT_EQ(manager->FindGPI(3)->fileName, "Weather.kst");
  EXPECT_TRUE(manager->FindGPI(3)->operations.IsOperation(kGpiGlobalFile));
  EXPECT_TRUE(manager->FindGPI(40)->operations.IsOperation(kGpiGlobalFile));
  EXPECT_EQ(manager->FindGPI(40)->fileName, "");
  EXPECT_TRUE(manager->FindGPI(4)->operations.IsOperation(kGpiPause));
  // Puts the shared value back for the tests that follow.
  SetDefaultHigh(1);
}

TEST_F(GpiFixture, AStoredFileNameTooLongIsRefusedWhole) {
  HKEY key = ConfigKey();
  const BYTE on = 1;
  RegSetValueEx(key, "GPI 5 Enabled", REG_BINARY, &on, 1);
  // 300 characters are refused outright and not cut short, while the 255 stored for GPI 6 are
  // still read in full.
  RegSetString(key, "GPI 5 File", std::string(300, 'x'));
  RegSetValueEx(key, "GPI 6 Enabled", REG_BINARY, &on, 1);
  RegSetString(key, "GPI 6 File", std::string(255, 'y'));
  RegCloseKey(key);
  // The values have to be stored before this call, because they are read while the manager is
  // made.
  Make("24");
  EXPECT_EQ(manager->FindGPI(5)->fileName, "");
  EXPECT_EQ(manager->FindGPI(6)->fileName, std::string(255, 'y'));
  // The host logs as category/level: text, and the refusal is the first entry.
  EXPECT_EQ(host.log.front(), "Main/1: GPI 5 File is too long and was not read");
}

TEST_F(GpiFixture, TheGenericRecordRoundTripsThroughTheBoardConfig) {
  Make("8+8+8");
  auto* generic = static_cast<CGPIGeneric*>(manager->GetDevice(2));
  // Groups of 8 put indices 8 to 15 in the second group, so index 9 is its second pin and index 8
  // its first.
  CGpiPin* pin = generic->GetPinPtr(9);
  pin->description = "Camera 2 tally";
  pin->pulseWidth = 80;
  pin->fileName = "Tally.kst";
  pin->direction = kGpiOutputLine;  // the group's first pin decides the group's direction
  generic->GetPinPtr(8)->direction = kGpiOutputLine;
  generic->GetPinPtr(8)->pulseWidth = 120;
  pin->operations.SetOperation(kGpiOutput);
  // True stores the record and false reads it back. The new manager made below reads it without
  // being asked.
  ASSERT_TRUE(manager->SerializeGenericRecord(true));
  manager.reset();
  // Empties the journal so that the count at the end covers only the second Make.
  emulator.clear();

  Make("8+8+8");
  generic = static_cast<CGPIGeneric*>(manager->GetDevice(2));
  pin = generic->GetPinPtr(9);
  EXPECT_EQ(pin->description, "Camera 2 tally");
  EXPECT_EQ(pin->pulseWidth, 120);  // an output group takes its first pin's width
  EXPECT_EQ(pin->fileName, "Tally.kst");
  EXPECT_EQ(pin->number, 33 + 9);
  EXPECT_TRUE(pin->operations.IsOperation(kGpiOutput));
  // Applying the configuration made the second group outputs and told the control.
  for (CGPIBankPin* member : *generic->GetGroup(1)) EXPECT_EQ(member->direction, kGpiOutputLine);
  const auto configured = emulator.Journal(kGpioConfig);
  // The first text describes the bank as laid out and the second follows the stored record, with
  // the second group now an output as well.
  ASSERT_EQ(configured.size(), 2u);
  EXPECT_EQ(std::string(configured[1].text), "0 -p1 0 -p2 1 -p3 1 -n 1 -P 100 -d 400 -w 1000 ");
}

TEST_F(GpiFixture, AGenericRecordOfAnotherPinCountIsReadAndIgnored) {
  Make("24");
  manager->GetDevice(2)->GetPinPtr(0)->description = "kept out";
  ASSERT_TRUE(manager->SerializeGenericRecord(true));
  manager.reset();

  Make("8+8");
  // The stored record has 24 pins and the bank now has 8 + 8 = 16, so none of it is applied, not
  // even to the pins both layouts share.
  EXPECT_EQ(manager->GetDevice(2)->GetPinCount(), 16);
  EXPECT_EQ(manager->GetDevice(2)->GetPinPtr(0)->description, "");

  // A damaged value reads as nothing and says so.
  HKEY key = ConfigKey();
  const BYTE damaged[] = {1, 0, 0, 0, 1, 0, 0, 0, 200, 0};
  RegSetValueEx(key, kGenericGpisValue, REG_BINARY, damaged, sizeof damaged);
  RegCloseKey(key);
  EXPECT_FALSE(manager->SerializeGenericRecord(false));
}

TEST_F(GpiFixture, TheLeadingEdgeSettingChoosesTheFiringState) {
  HKEY key = ConfigKey();
  // With the leading edge off, an operation runs when the line goes to 0 and not when it goes to
  // 1.
  RegSetDword(key, "Generic GPI Leading Edge Trigger", 0);
  RegCloseKey(key);
  Make("24");
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, 33, nullptr, true));
  RaiseGeneric(0, 0, 1);
  EXPECT_TRUE(host.playlistHeard.empty());
  RaiseGeneric(0, 0, 0);
  EXPECT_EQ(host.playlistHeard.size(), 1u);
  RaiseGeneric(3, 0, 0);  // a bank without a device
  RaiseGeneric(0, 99, 0);  // a line beyond the bank
  // Still the single take from before: inputs that match no pin run nothing.
  EXPECT_EQ(host.playlistHeard.size(), 1u);
}

}  // namespace
}  // namespace kesto::testing
