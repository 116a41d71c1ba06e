// "Setup GPI" over the manager's devices: the list, which fields each entry shows, storing edits when the
// selection moves, a group's direction on OK, and Test on outputs and inputs.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include "control/QuonSabrGPIPage.h"
#include "control/tests/GpiFixture.h"
#include "control/ui/QuonSabrGPIPageView.h"

namespace kesto::testing {
namespace {

// Exercises the GPI setup page against a manager built by the fixture. Most tests drive the page
// object directly: Open makes the devices and then has OnInitDialog build the entry list, which
// must exist before an entry is looked up or selected. Edits are written into the page's public
// fields and reach the pins when OnSelChangeGpi moves to another entry or OnOK runs, while OnTest
// uses the edits without storing them. The last test goes through the Qt view instead and checks
// that accepting the surrounding dialog stores the edit.
class GpiPage : public GpiFixture {
protected:
  void Open(const std::string& banks) {
    Make(banks);
    page.OnInitDialog(manager.get());
  }
  // The match is exact, down to the double spaces in the pin lines. The result goes straight to
  // OnSelChangeGpi, so a mistyped text selects -1.
  int IndexOf(const std::string& text) const {
    const auto& entries = page.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].text == text) return int(i);
    return -1;
  }
  CQuonSabrGPIPage page;
};

TEST_F(GpiPage, ListsBoardLinesThenEachGroupWithItsLines) {
  Open("8+8+8");
  const auto& entries = page.Entries();
  // 32 board lines, 3 group heads and 3 times 8 group lines make 59 entries.
  ASSERT_EQ(entries.size(), 32u + 3u + 24u);
  EXPECT_EQ(entries[0].text, "Board1 - 1");
  EXPECT_EQ(entries[15].text, "Board1 - 16");
  EXPECT_EQ(entries[16].text, "Board2 - 17");
  for (int g = 0; g < 3; ++g) {
    // A group takes nine entries, its head and eight lines. For g = 2 the head is entry 50 and the
    // last line is entry 58, the end of the list.
    const size_t head = 32 + size_t(g) * 9;
    EXPECT_EQ(entries[head].text, "Generic GPI (1) - Bank " + std::to_string(g + 1));
    EXPECT_EQ(entries[head].kind, CQuonSabrGPIPage::kGenericGroup);
    EXPECT_EQ(entries[head].pin, entries[head + 1].pin);  // the group's first pin
    // Pin numbers run on from the 32 board lines, so bank 2 (g = 1) starts at 33 + 8 = 41 and ends
    // at 48.
    EXPECT_EQ(entries[head + 1].text, "  +-> Pin 1 on Bank " + std::to_string(g + 1) + "  - " + std::to_string(33 + g * 8));
    EXPECT_EQ(entries[head + 8].text, "  +-> Pin 8 on Bank " + std::to_string(g + 1) + "  - " + std::to_string(40 + g * 8));
    EXPECT_EQ(entries[head + 8].kind, CQuonSabrGPIPage::kGenericLine);
  }
  // The first entry is loaded.
  EXPECT_EQ(page.m_selected, 0);
  EXPECT_EQ(page.m_deviceName, "Board1");
  EXPECT_EQ(page.m_gpiNumber, "1");
  EXPECT_EQ(page.m_assignment, "GPI 1: Unassigned or Assigned to Pause");
}

// One selected entry with the fields the page must show for it. A group covers several pins, so it
// has "--" as its number and an empty assignment.
struct Shown {
  const char* entry;
  bool description, direction, pulseWidth;
  const char* number;
  const char* assignment;
};

class GpiPageFields : public GpiPage, public ::testing::WithParamInterface<Shown> {};

TEST_P(GpiPageFields, EachKindShowsItsFields) {
  const Shown& c = GetParam();
  Open("8+8+8");
  // The list is already built here, so the expected text also shows that an assignment made after
  // opening is picked up on selection.
  manager->AssignGPI(kGpiPlaylistTake, 20, nullptr, true);
  page.OnSelChangeGpi(IndexOf(c.entry));
  EXPECT_EQ(page.m_showDescription, c.description);
  EXPECT_EQ(page.m_showDirection, c.direction);
  EXPECT_EQ(page.m_showPulseWidth, c.pulseWidth);
  EXPECT_EQ(page.m_gpiNumber, c.number);
  EXPECT_EQ(page.m_assignment, c.assignment);
}

// Pin 3 on bank 2 is number 32 + 8 + 3 = 43.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GpiPageFields,
    ::testing::Values(Shown{"Board2 - 20", true, true, true, "20", "GPI 20: Assigned to Playlist Take"},
                      Shown{"Generic GPI (1) - Bank 2", false, true, true, "--", ""},
                      Shown{"  +-> Pin 3 on Bank 2  - 43", true, false, false, "43", "GPI 43: Unassigned or Assigned to Pause"}));

TEST_F(GpiPage, EditsReachThePinWhenTheSelectionMoves) {
  Open("24");
  // Cleared before the entry is selected, because selecting is what loads the pin into the fields.
  // On board lines the pin number is the index plus one.
  manager->FindGPI(5)->description.clear();
  page.OnSelChangeGpi(4);
  EXPECT_EQ(page.m_description, "5-");  // an empty description gets the number

  page.m_description = "Tally";
  page.m_pulseWidth = "250";
  page.m_direction = 1;
  // Moving to entry 5 writes the fields back to the entry being left, index 4, which is pin 5.
  page.OnSelChangeGpi(5);
  CGpiPin* pin = manager->FindGPI(5);
  EXPECT_EQ(pin->description, "Tally");
  EXPECT_EQ(pin->pulseWidth, 250);
  EXPECT_EQ(pin->direction, kGpiOutputLine);
  EXPECT_EQ(pin->allocated, 1);

  // A width that is no number leaves the stored one; a negative index becomes 0.
  page.OnSelChangeGpi(4);
  page.m_pulseWidth = "fast";
  page.m_direction = -1;
  page.OnSelChangeGpi(5);
  EXPECT_EQ(pin->pulseWidth, 250);
  EXPECT_EQ(pin->direction, kGpiInput);
}

TEST_F(GpiPage, AGroupSetToOutputMakesEveryLineAnOutputOnOK) {
  Open("8+8+8");
  // Opening the page has already configured lines and registered inputs. Both records are emptied
  // so that the checks below count only what follows.
  emulator.clear();
  host.boards.registrations.clear();
  page.OnSelChangeGpi(IndexOf("Generic GPI (1) - Bank 1"));
  page.m_direction = 1;
  // Writing m_direction by hand notifies nobody, so the handler for a changed direction is called
  // explicitly.
  page.OnSelChangeDirection();
  page.OnOK();
  // The generic device comes after the two boards, at index 2. The cast is unchecked, so this
  // index has to match the order of the devices.
  auto* generic = static_cast<CGPIGeneric*>(manager->GetDevice(2));
  for (CGPIBankPin* pin : *generic->GetGroup(0)) EXPECT_EQ(pin->direction, kGpiOutputLine);
  // The second group guards against the change spreading beyond the selected one.
  for (CGPIBankPin* pin : *generic->GetGroup(1)) EXPECT_EQ(pin->direction, kGpiInput);
  const auto configured = emulator.Journal(kGpioConfig);
  ASSERT_FALSE(configured.empty());
  EXPECT_EQ(std::string(configured.back().text), "0 -p1 1 -p2 0 -p3 1 -n 1 -P 100 -d 400 -w 1000 ");
  EXPECT_EQ(host.boards.registrations.size(), 32u);  // the board inputs registered again
}

TEST_F(GpiPage, TestPulsesAnOutputAndWaitsForAnInput) {
  Open("24");
  page.OnSelChangeGpi(2);  // Board1 - 3
  page.m_direction = 1;
  page.m_pulseWidth = "100";
  // OnTest returns 2 after pulsing an output, 1 after waiting for an input and 0 when it has
  // nothing to test.
  EXPECT_EQ(page.OnTest(), 2);
  BoardLines& board = host.boards.first;
  // The commands arrive from another thread after OnTest returns. The deadline turns a missing
  // command into a failed size check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (board.CommandCount() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> guard(board.lock);
    ASSERT_EQ(board.commands.size(), 2u);
    EXPECT_EQ(board.commands[0].text, "\\GO\\3\\0\\\\");
  }
  EXPECT_EQ(manager->FindGPI(3)->direction, kGpiInput);  // Test stores nothing

  int waitedFor = 0;
  // Stands in for the modal wait dialog, which would otherwise block the test, and records which
  // line it was opened for.
  host.waitDialog = [&](CDialogWaitForSabrGpio& dialog) {
    waitedFor = dialog.GetNumber();
    return 1;
  };
  page.m_direction = 0;
  EXPECT_EQ(page.OnTest(), 1);
  EXPECT_EQ(waitedFor, 3);
}

TEST(GpiPageAlone, WithoutAManagerTheListIsEmptyAndNothingIsStored) {
  CQuonSabrGPIPage page;
  page.OnInitDialog(nullptr);
  EXPECT_TRUE(page.Entries().empty());
  EXPECT_EQ(page.m_selected, 0);
  EXPECT_TRUE(page.m_assignment.empty());
  page.OnOK();
  EXPECT_EQ(page.OnTest(), 0);
}

TEST_F(GpiPage, TheViewStoresTheEditedLineWhenItsSheetIsAccepted) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  // Qt needs the application object before any widget is created. It keeps a reference to argc, so
  // argc and argv must outlive it; being declared before the dialog, it is also destroyed after
  // it.
  QApplication application(argc, argv);
  Make("24");
  QDialog sheet;
  auto* layout = new QVBoxLayout(&sheet);
  // The dialog is the view's parent and deletes it, so the test must not.
  auto* view = new CQuonSabrGPIPageView(manager.get(), &sheet);
  layout->addWidget(view);
  EXPECT_EQ(view->windowTitle(), "Setup GPI");
  // Widgets are found by object name, so renaming one in the view breaks this test.
  auto* gpi = view->findChild<QComboBox*>("gpi");
  ASSERT_NE(gpi, nullptr);
  EXPECT_EQ(gpi->count(), 32 + 4 + 24);
  gpi->setCurrentIndex(6);
  EXPECT_EQ(view->findChild<QLineEdit*>("assignment")->text(), "GPI 7: Unassigned or Assigned to Pause");
  view->findChild<QLineEdit*>("description")->setText("Cue light");
  // No other entry is selected after the edit, so the store has to come from the dialog being
  // accepted.
  sheet.accept();
  EXPECT_EQ(manager->FindGPI(7)->description, "Cue light");
}

}  // namespace
}  // namespace kesto::testing
