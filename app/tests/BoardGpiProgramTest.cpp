// A GPI input of an emulated Tarq board in the running program: the board's 16 lines are the GPI
// manager's first device, the "Setup GPI" page of the hardware sheet makes a line an input and registers
// the board's inputs, "&Global GPIs" assigns a stored message to it, and the input firing on the board
// reads that message.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/tests/TarqProgram.h"
#include "app/ui/ProgramHardware.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/Gpi.h"
#include "control/ui/GlobalGPIDlgView.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

constexpr UINT kHardwareCommand = 32898, kGlobalGpisCommand = 33501;
constexpr int32_t kStoredMessage = 14;
constexpr int kLine = 2;  // the third input of the board

class BoardGpiProgramTest : public testing::TarqProgramTest {
protected:
  void SetUp() override { StartOnTarq("kesto-board-gpi"); }
  CDialogSabrGpioMgr* Manager() { return dynamic_cast<CDialogSabrGpioMgr*>(m_frame->GetGpiManager()); }
  void RunCommand(UINT id, const bool& closed) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    ASSERT_NE(action, nullptr);
    m_shell->GetMainWindow()->UpdateCommandActions();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      return closed;
    }));
  }
};

TEST_F(BoardGpiProgramTest, AnInputFiringOnTheBoardReadsTheMessageAssignedToIt) {
  CDialogSabrGpioMgr* manager = Manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_GT(manager->GetDeviceCount(), 0);
  ASSERT_EQ(manager->GetDevice(0)->GetName(), "Board1");
  EXPECT_EQ(manager->GetDevicePinCount(0), 16);
  EXPECT_FALSE(zirn_emulator::FireGpiInput(0, kLine)) << "inputs registered before the GPI page was confirmed";

  // Setup GPI: the line becomes a described input; OK registers the board's inputs.
  bool closed = false;
  testing::WhenModalOpens("CQuonSabrConfiguration", [&](QDialog* dialog) {
    auto* sheet = static_cast<CQuonSabrConfiguration*>(dialog);
    sheet->Tabs()->setCurrentIndex(3);
    QWidget* page = sheet->Tabs()->widget(3);
    auto* list = page->findChild<QComboBox*>("gpi");
    auto* description = page->findChild<QLineEdit*>("description");
    if (list != nullptr && description != nullptr) {
      list->setCurrentIndex(kLine);
      description->setText("Studio cue");
    }
    dialog->accept();
    closed = true;
  });
  RunCommand(kHardwareCommand, closed);
  CGpiPin* pin = manager->GetDevicePin(0, kLine);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->description, "Studio cue");
  EXPECT_EQ(pin->allocated, 1);

  // Global GPIs: the input reads message 14.
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kStoredMessage)));
  const int32_t before = Document().GetMessageNumber();
  closed = false;
  bool offered = false;
  testing::WhenModalOpens("CGlobalGPIDlg", [&](QDialog* dialog) {
    auto* view = static_cast<CGlobalGPIDlgView*>(dialog);
    for (int i = 0; i < view->List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = view->List()->topLevelItem(i);
      if (!row->text(0).endsWith("Studio cue")) continue;
      offered = true;
      row->setCheckState(0, Qt::Checked);
      row->setText(1, QString::number(kStoredMessage));
    }
    view->findChild<QCheckBox*>("enable")->setChecked(true);
    view->accept();
    closed = true;
  });
  RunCommand(kGlobalGpisCommand, closed);
  ASSERT_TRUE(offered) << "the board's input is not offered as a global GPI";
  ASSERT_TRUE(pin->operations.IsOperation(kGpiGlobalFile));

  // The board's input fires: the manager reads the message on the user-interface thread.
  ASSERT_TRUE(zirn_emulator::FireGpiInput(0, kLine)) << "the board has no callback for its inputs";
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return Document().GetMessageNumber() != before;
  }));
  EXPECT_EQ(Document().GetMessageNumber(), kStoredMessage + 1);  // the number read, moved on by one
}

}  // namespace
}  // namespace kesto
