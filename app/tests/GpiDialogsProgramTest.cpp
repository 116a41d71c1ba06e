// The GPI dialogs in the running program: the hardware sheet's "Setup GPI" page lists the manager's lines,
// and "&Global GPIs" assigns a stored message to an input of the emulated generic GPIO board, which then
// reads it on the memory channel.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramHardware.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/ui/GlobalGPIDlgView.h"
#include "outside/genericgpio/GenericGpio.h"
#include "platform/DynamicLibrary.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

constexpr UINT kHardwareCommand = 32898, kGlobalGpisCommand = 33501;
constexpr int32_t kStoredMessage = 12;

class GpiDialogsProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-gpi-dialogs", true); }
  QAction* Command(UINT id) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    if (action) m_shell->GetMainWindow()->UpdateCommandActions();
    return action;
  }
  CDialogSabrGpioMgr* Manager() { return dynamic_cast<CDialogSabrGpioMgr*>(m_frame->GetGpiManager()); }
  // Triggers the command and takes events until `closed`.
  void RunCommand(UINT id, const bool& closed) {
    QAction* action = Command(id);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      return closed;
    }));
  }
};

TEST_F(GpiDialogsProgramTest, TheSheetsGpiPageListsTheManagersLines) {
  ASSERT_NE(Manager(), nullptr);
  ASSERT_GT(Manager()->GetDeviceCount(), 0);
  QString title, first;
  int lines = 0;
  bool closed = false;
  testing::WhenModalOpens("CQuonSabrConfiguration", [&](QDialog* dialog) {
    QWidget* page = static_cast<CQuonSabrConfiguration*>(dialog)->Tabs()->widget(3);
    title = static_cast<CQuonSabrConfiguration*>(dialog)->Tabs()->tabText(3);
    if (auto* list = page->findChild<QComboBox*>("gpi")) {
      lines = list->count();
      first = list->itemText(0);
    }
    dialog->reject();
    closed = true;
  });
  RunCommand(kHardwareCommand, closed);
  EXPECT_EQ(title, "Setup GPI");
  EXPECT_GT(lines, 0);
  EXPECT_EQ(first, QString::fromStdString(Manager()->GetDevice(0)->GetName() + " - Bank 1"));
}

TEST_F(GpiDialogsProgramTest, AGlobalGpiInputReadsItsMessage) {
  CDialogSabrGpioMgr* manager = Manager();
  ASSERT_NE(manager, nullptr);
  CGpiPin* pin = manager->GetDevicePin(0, 2);  // the third line of the first generic bank
  ASSERT_NE(pin, nullptr);
  pin->allocated = 1;
  pin->direction = kGpiInput;
  pin->description = "Studio cue";
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kStoredMessage)));
  const int32_t before = Document().GetMessageNumber();

  bool closed = false;
  int items = 0;
  testing::WhenModalOpens("CGlobalGPIDlg", [&](QDialog* dialog) {
    auto* view = static_cast<CGlobalGPIDlgView*>(dialog);
    items = view->List()->topLevelItemCount();
    for (int i = 0; i < items; ++i) {
      QTreeWidgetItem* row = view->List()->topLevelItem(i);
      if (!row->text(0).endsWith("Studio cue")) continue;
      row->setCheckState(0, Qt::Checked);
      row->setText(1, QString::number(kStoredMessage));
    }
    view->findChild<QCheckBox*>("enable")->setChecked(true);
    view->accept();
    closed = true;
  });
  RunCommand(kGlobalGpisCommand, closed);
  EXPECT_GE(items, 1);
  EXPECT_TRUE(pin->operations.IsOperation(kGpiGlobalFile));
  EXPECT_EQ(pin->fileName, std::to_string(kStoredMessage));
  EXPECT_TRUE(manager->IsGPIEnabled());

  // The emulated board raises the line; the manager reads the message on the user-interface thread.
  DynamicLibrary board;
  ASSERT_TRUE(board.Load("genericgpio.dll")) << board.Error();
  auto raise = board.Entry<decltype(&GenericGpioRaiseInput)>("GenericGpioRaiseInput");
  ASSERT_NE(raise, nullptr);
  ASSERT_EQ(raise(0, 2, 1), 1);
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return Document().GetMessageNumber() != before;
  }));
  EXPECT_EQ(Document().GetMessageNumber(), kStoredMessage + 1);  // the number read, moved on by one
}

}  // namespace
}  // namespace kesto
