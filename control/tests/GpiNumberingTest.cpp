// Devices found through the board seam and the emulated generic control: numbers, groups, directions,
// the configuration text and the input message numbers.

#include "control/GenericGPI.h"
#include "control/tests/GpiFixture.h"

namespace kesto::testing {
namespace {

// The group sizes add up to the bank's line count: 9 + 8 + 4 + 3 and 8 + 8 + 8 both give 24, so
// the numbers checked in the test hold for both cases.
struct BankCase {
  const char* banks;
  std::vector<size_t> groups;
  std::vector<int> directions;  // per group
  const char* config;
};

class GpiNumbering : public GpiFixture, public ::testing::WithParamInterface<BankCase> {};

TEST_P(GpiNumbering, BoardsFirstThenGenericBanks) {
  const BankCase& c = GetParam();
  Make(c.banks);
  // The source reports three channels, but the third has no lines and yields no device: two boards
  // and one generic bank make three.
  ASSERT_EQ(manager->GetDeviceCount(), 3);
  EXPECT_EQ(manager->GetDevice(0)->GetName(), "Board1");
  EXPECT_EQ(manager->GetDevice(1)->GetName(), "Board2");
  EXPECT_EQ(manager->GetDevice(2)->GetName(), "Generic GPI (1)");
  EXPECT_EQ(manager->GetDevice(3), nullptr);

  // 1-16 the first board, 17-32 the second, 33-56 the generic bank.
  EXPECT_EQ(manager->FindGPI(1), manager->GetDevice(0)->GetPinPtr(0));
  EXPECT_EQ(manager->FindGPI(17), manager->GetDevice(1)->GetPinPtr(0));
  EXPECT_EQ(manager->FindGPI(33), manager->GetDevice(2)->GetPinPtr(0));
  EXPECT_EQ(manager->FindGPI(56), manager->GetDevice(2)->GetPinPtr(23));
  // 16 + 16 + 24 = 56 lines exist, so 57 is the first number without a pin.
  EXPECT_EQ(manager->FindGPI(57), nullptr);
  EXPECT_EQ(manager->FindDeviceForChannel(&host.boards.second), manager->GetDevice(1));

  // The cast relies on generic banks following the boards; the name check on device 2 above covers
  // this.
  auto* generic = static_cast<CGPIGeneric*>(manager->GetDevice(2));
  // An ASSERT, because the loop below would otherwise ask for groups that may not exist.
  ASSERT_EQ(generic->GetGroupCount(), int(c.groups.size()));
  for (size_t g = 0; g < c.groups.size(); ++g) {
    ASSERT_EQ(generic->GetGroup(int(g))->size(), c.groups[g]) << "group " << g;
    for (CGPIBankPin* pin : *generic->GetGroup(int(g))) {
      EXPECT_EQ(pin->direction, c.directions[g]);
      EXPECT_EQ(pin->groupIndex, int(g));
    }
  }
  EXPECT_EQ(generic->GetConfigString(), c.config);

  // The control prepared the bank and took its configuration text.
  const auto prepared = emulator.Journal(kGpioPrepare);
  // The emulator emptied its journal when the fixture was built, so exactly one record of each
  // kind means the bank was set up once.
  const auto configured = emulator.Journal(kGpioConfig);
  ASSERT_EQ(prepared.size(), 1u);
  ASSERT_EQ(configured.size(), 1u);
  EXPECT_EQ(std::string(configured[0].text), c.config);
}

// In the configuration text the digit after each -pN is that group's direction. With "8+8+8" the
// third group is an output, hence "-p3 1", while "24" has four input groups and four zeros.
INSTANTIATE_TEST_SUITE_P(
    Banks, GpiNumbering,
    ::testing::Values(BankCase{"24", {9, 8, 4, 3}, {0, 0, 0, 0}, "0 -p1 0 -p2 0 -p3 0 -p4 0 -n 1 -P 100 -d 400 -w 1000 "},
                      BankCase{"8+8+8", {8, 8, 8}, {0, 0, 1}, "0 -p1 0 -p2 0 -p3 1 -n 1 -P 100 -d 400 -w 1000 "}));

TEST_F(GpiFixture, BoardInputsAreRegisteredAsMessagesByNumber) {
  Make("24");
  // Drops whatever set-up may have registered, so that the 32 counted below come from this call
  // alone.
  host.boards.registrations.clear();
  // The result counts the generic lines too, 32 + 24 = 56, yet only the 32 board lines are
  // registered with a board.
  EXPECT_EQ(manager->RegisterBoardInputs(), 56);
  ASSERT_EQ(host.boards.registrations.size(), 32u);
  for (size_t k = 0; k < 32; ++k) {
    const Registration& r = host.boards.registrations[k];
    EXPECT_EQ(r.board, k < 16 ? 4 : 7);
    EXPECT_EQ(r.window, manager->Receiver());
    // GPI n is registered with message 1531 + n: GPI 1 gets 1532 and GPI 32 gets 1563.
    EXPECT_EQ(r.message, UINT(1532 + k));
    EXPECT_EQ(r.number, int(k + 1));
  }

  // GPI 20 (second board) arrives as message 1551 and runs its operation.
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, 20, nullptr, true));
  // Posting only queues the message; the operation runs inside the pump on the next line.
  hub.Post(manager->Receiver(), 1551, 0, 0);
  hub.PumpMessages();
  ASSERT_EQ(host.playlistHeard.size(), 1u);
  EXPECT_EQ(host.playlistHeard[0].message, gpimsg::kCommand);
  EXPECT_EQ(host.playlistHeard[0].wParam, gpimsg::kPlaylistTakeCommand);
}

TEST_F(GpiFixture, WithoutBoardPanelOrControlTheManagerIsEmpty) {
  // Must be set before Make, because the manager looks for its devices while it is being made.
  host.withBoards = false;
  Make("24");
  EXPECT_EQ(manager->GetDeviceCount(), 1);  // the generic bank only
  // With no board the result is 0, although the generic bank is there: its 24 lines are not
  // counted on their own.
  EXPECT_EQ(manager->RegisterBoardInputs(), 0);

  CDialogSabrGpioMgr missing(&host, -1);
  // Create succeeds even when the control cannot be loaded. The manager then has no devices, and
  // each call below answers with null, zero, false or a text.
  ASSERT_TRUE(missing.Create(&hub, "no_such_gpio.dll"));
  EXPECT_EQ(missing.GetDeviceCount(), 0);
  EXPECT_EQ(missing.FindGPI(1), nullptr);
  EXPECT_EQ(missing.FireGPIOutput(1, 0), 0);
  EXPECT_FALSE(missing.AssignGPI(kGpiPlaylistTake, 1, nullptr, true));
  std::string text;
  // DescribeGPI takes an index from zero, so 0 describes GPI 1.
  missing.DescribeGPI(0, text);
  EXPECT_EQ(text, "GPI 1: This GPI is not available.");
}

TEST(GpiDevice, PinsRefuseIndicesOutsideTheTable) {
  // Declared before the device, which is given its address, so that it is destroyed after it.
  BoardLines lines(0, 0);
  CGPITarq device("Board1", &lines);
  EXPECT_EQ(device.GetPinCount(), 16);
  EXPECT_NE(device.GetPinPtr(15), nullptr);
  // 256 + 3 once wrapped onto pin 3.
  for (int index : {-1, 16, 259}) {
    EXPECT_EQ(device.GetPinPtr(index), nullptr) << index;
    CGpiPin out;
    EXPECT_FALSE(device.GetPin(index, out)) << index;
  }
}

TEST(GpiDevice, SetPinByIndexOrByPinIndex) {
  BoardLines lines(0, 0);
  CGPITarq device("Board1", &lines);
  CGpiPin edited;
  edited.pinIndex = 5;
  edited.description = "Studio tally";
  edited.direction = 1;
  edited.pulseWidth = 40;
  edited.operations.SetOperation(kGpiTransition);
  // An index of -1 makes SetPin take the position from the record's own pinIndex, here 5.
  EXPECT_TRUE(device.SetPin(&edited, -1));
  CGpiPin* pin = device.GetPinPtr(5);
  EXPECT_EQ(pin->description, "Studio tally");
  EXPECT_EQ(pin->direction, 1);
  EXPECT_EQ(pin->pulseWidth, 40);
  // The stored pin belongs to this device, although the edited record was never given one.
  EXPECT_EQ(pin->device, &device);
  // The edited record's queue held kGpiTransition, but the pin still answers to kGpiPause, which
  // it had from the start.
  EXPECT_TRUE(pin->operations.IsOperation(kGpiPause));  // the queue is not copied

  edited.pinIndex = 40;
  EXPECT_FALSE(device.SetPin(&edited, -1));
  EXPECT_FALSE(device.SetPin(nullptr, 0));
}

TEST(GpiDevice, OperationQueueHoldsOneEntry) {
  COperationQueue queue;
  EXPECT_EQ(queue.GetOperation(), kGpiNone);
  EXPECT_TRUE(queue.IsOperation(kGpiNone));
  queue.SetOperation(kGpiOutput);
  // A second SetOperation replaces the first instead of queueing behind it. An empty queue counts
  // as kGpiNone, and once an operation is set that no longer holds.
  queue.SetOperation(kGpiLineUp);
  EXPECT_EQ(queue.Entries().size(), 1u);
  EXPECT_TRUE(queue.IsOperation(kGpiLineUp));
  EXPECT_FALSE(queue.IsOperation(kGpiNone));
}

}  // namespace
}  // namespace kesto::testing
