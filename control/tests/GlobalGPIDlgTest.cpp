// "Configure Global GPIs" over the GPI manager: the list of allocated inputs, OK with checked and
// unchecked items and the enable switch, an input of the emulated generic board reading its message, and
// the view's in-place editing of the file cell.

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

#include "control/GlobalGPIDlg.h"
#include "control/tests/GpiFixture.h"
#include "control/ui/GlobalGPIDlgView.h"

namespace kesto::testing {
namespace {

constexpr int kFirstGeneric = 33;

class GlobalGpis : public GpiFixture {
protected:
  // Only the inputs `numbers` stay allocated.
  void AllocateOnly(std::initializer_list<int> numbers) {
    for (int d = 0; d < manager->GetDeviceCount(); ++d)
      for (int i = 0; i < manager->GetDevicePinCount(d); ++i) manager->GetDevicePin(d, i)->allocated = 0;
    // Each number must exist on the boards that Make set up, because the result of FindGPI is used
    // unchecked.
    for (int n : numbers) {
      CGpiPin* pin = manager->FindGPI(n);
      pin->allocated = 1;
      pin->description = "Line " + std::to_string(n);
    }
  }
};

// The inputs are allocated out of order and input 3 is turned into an output, so the list must
// come back sorted by number with four items: 1, 2, 4 and 33.
TEST_F(GlobalGpis, ListsAllocatedInputsWithTheirFiles) {
  Make("24");
  AllocateOnly({4, 2, 3, 1, kFirstGeneric});
  manager->FindGPI(3)->direction = kGpiOutputLine;  // outputs are not listed
  ASSERT_TRUE(manager->AssignGPI(kGpiGlobalFile, 2, nullptr, true));
  manager->FindGPI(2)->fileName = "00000012.kst";
  manager->SetGPIEnabled(true);

  CGlobalGPIDlg dialog(manager.get(), nullptr);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_enable, 1);
  const auto& items = dialog.Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "01: Line 1");
  EXPECT_EQ(items[1].text, "02: Line 2");
  EXPECT_EQ(items[2].text, "04: Line 4");
  EXPECT_EQ(items[3].text, "33: Line 33");
  // Only index 1, input 2, was assigned to a global file, so it alone starts checked.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].checked, i == 1) << i;
  EXPECT_EQ(items[1].file, "00000012.kst");
  // The title is looked up by list index, not by input number: index 3 is input 33, and index 4,
  // one past the end, gives an empty title.
  EXPECT_EQ(dialog.FileDialogTitle(3), "Select File To Assign To GPI 33");
  EXPECT_EQ(dialog.FileDialogTitle(4), "");
}

// Input 1 starts with a playlist operation and stays unchecked, while input 35 starts free and
// gets checked. OK must therefore change both pins, and the hub must then see the effect.
TEST_F(GlobalGpis, OkAssignsCheckedInputsAndFreesUncheckedOnes) {
  Make("24");
  AllocateOnly({1, kFirstGeneric + 2});
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, 1, nullptr, true));

  CGlobalGPIDlg dialog(manager.get(), nullptr);
  dialog.OnInitDialog();
  ASSERT_EQ(dialog.Items().size(), 2u);
  dialog.Items()[1].checked = true;
  dialog.SetFile(1, "12");
  dialog.m_enable = 1;
  dialog.OnOK();

  std::string text;
  // DescribeGPI counts from 0, so this is input 1. Its playlist operation is gone: OK frees an
  // unchecked input even when it held something other than a global file.
  manager->DescribeGPI(0, text);
  EXPECT_EQ(text, "GPI 1: Unassigned or Assigned to Pause");
  CGpiPin* pin = manager->FindGPI(kFirstGeneric + 2);
  EXPECT_TRUE(pin->operations.IsOperation(kGpiGlobalFile));
  // The map is keyed by input number, here 35, and holds the manager's own pin.
  EXPECT_EQ(manager->GetGlobalFileMap().size(), 1u);
  EXPECT_EQ(manager->GetGlobalFileMap()[kFirstGeneric + 2], pin);
  EXPECT_TRUE(manager->IsGPIEnabled());

  // The input on the emulated board reads message 12.
  RaiseGeneric(0, 2);
  ASSERT_EQ(host.frameHeard.size(), 1u);
  EXPECT_EQ(host.frameHeard[0].message, msg::kReadMessage);
  EXPECT_EQ(host.frameHeard[0].wParam, WPARAM(12));

  // Switched off, the input reads nothing.
  CGlobalGPIDlg again(manager.get(), nullptr);
  again.OnInitDialog();
  EXPECT_TRUE(again.Items()[1].checked);
  again.m_enable = 0;
  again.OnOK();
  // Both edges are sent, and the count stays at the one message heard before the switch went off.
  RaiseGeneric(0, 2, 0);
  RaiseGeneric(0, 2);
  EXPECT_EQ(host.frameHeard.size(), 1u);
}

TEST_F(GlobalGpis, ReturnEditsTheFileCellAndTheViewStoresItsItems) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  // QApplication keeps references to argc and argv, so both are locals that outlive it.
  QApplication application(argc, argv);
  Make("24");
  AllocateOnly({5, 6});
  CGlobalGPIDlg model(manager.get(), nullptr);
  CGlobalGPIDlgView view(model, nullptr);
  // Stands in for the file dialog, which would block the test. The title check proves that the
  // second row, input 6, asked for the file.
  view.SetFileChooser([](const QString& title, const QString&) {
    EXPECT_EQ(title, "Select File To Assign To GPI 6");
    return QString("/messages/00000044.kst");
  });
  view.show();
  QTreeWidget* list = view.List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(0));
  // The key is sent straight to the list, where it must open an editor on the current row instead
  // of accepting the dialog.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(list, &press);
  EXPECT_TRUE(view.isVisible());  // Return did not close the dialog
  auto* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("21");
  QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &commit);
  // Lets queued events run before the cell is read, since Qt's item delegates commit the text on
  // Return through a queued call.
  QApplication::processEvents();
  EXPECT_EQ(list->topLevelItem(0)->text(1), "21");
  EXPECT_TRUE(view.isVisible());
  emit list->itemDoubleClicked(list->topLevelItem(1), 0);
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  view.findChild<QCheckBox*>("enable")->setChecked(true);
  view.accept();

  EXPECT_EQ(manager->FindGPI(5)->fileName, "21");
  EXPECT_TRUE(manager->FindGPI(5)->operations.IsOperation(kGpiGlobalFile));
  // Input 6 was given a file but not checked: the model keeps the path, yet the pin gets no
  // operation.
  EXPECT_FALSE(manager->FindGPI(6)->operations.IsOperation(kGpiGlobalFile));
  EXPECT_EQ(model.Items()[1].file, "/messages/00000044.kst");
  EXPECT_TRUE(manager->IsGPIEnabled());
}

}  // namespace
}  // namespace kesto::testing
