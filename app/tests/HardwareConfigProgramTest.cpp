// The hardware configuration sheet in the program with an emulated Tarq board: "Har&dware" opens its
// five pages, a setting reaches the board at once and Cancel takes it back; the Quon device's Configure
// opens the device page; the erase commands go with the board panel; automation's ExecuteSabrCommand
// writes into the board.

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <fstream>
#include <sstream>


#include "app/tests/TarqProgram.h"
#include "app/ui/ProgramHardware.h"
#include "automation/KestoObject.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnPanel.h"
#include "boards/zirn/ui/SabrConfigPageWidgets.h"
#include "devices/clip/QuonHardware.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/Dispatch.h"
#include "platform/Logger.h"
#include "platform/Profile.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

constexpr UINT kHardwareCommand = 32898;

class HardwareConfigProgramTest : public testing::TarqProgramTest {
protected:
  void SetUp() override { StartOnTarq("kesto-hardware-sheet"); }
  QAction* Command(UINT id) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    if (action) m_shell->GetMainWindow()->UpdateCommandActions();
    return action;
  }
};

TEST_F(HardwareConfigProgramTest, TheSheetsSettingsReachTheBoardAtOnceAndCancelTakesThemBack) {
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(Channel());
  ASSERT_NE(tarq, nullptr);
  ASSERT_NE(m_frame->GetZirnPanel(), nullptr) << "the main frame makes the panel at start-up";
  QStringList tabs;
  std::vector<std::string> sent, undone;
  bool closed = false;
  testing::WhenModalOpens("CQuonSabrConfiguration", [&](QDialog* dialog) {
    auto* sheet = static_cast<CQuonSabrConfiguration*>(dialog);
    for (int i = 0; i < sheet->Tabs()->count(); ++i) tabs << sheet->Tabs()->tabText(i);
    sheet->Tabs()->setCurrentIndex(1);
    zirn_emulator::ClearJournal();
    sheet->SettingWidget()->keyOn->click();
    sent = zirn_emulator::Commands(0);
    zirn_emulator::ClearJournal();
    dialog->reject();
    closed = true;
  });
  QAction* hardware = Command(kHardwareCommand);
  ASSERT_NE(hardware, nullptr);
  ASSERT_TRUE(hardware->isEnabled());
  hardware->trigger();
  // The command is posted: it runs, and the sheet with it, once events are taken.
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return closed;
  }));
  QApplication::processEvents();
  EXPECT_EQ(tabs, (QStringList{"Configure Board Use", "Setup Board Configuration", "Device Control", "Setup GPI", "Timecode"}));
  EXPECT_EQ(sent, std::vector<std::string>{"\\VY\\1\\\\"}) << "key input on, sent as it was clicked";
  undone = zirn_emulator::Commands(0);
  EXPECT_NE(std::find(undone.begin(), undone.end(), "\\VY\\0\\\\"), undone.end()) << "Cancel re-applies key input off";
}

TEST_F(HardwareConfigProgramTest, TheQuonDevicesConfigureOpensTheDevicePage) {
  int page = -1;
  testing::WhenModalOpens("CQuonSabrConfiguration", [&](QDialog* dialog) {
    page = static_cast<CQuonSabrConfiguration*>(dialog)->Tabs()->currentIndex();
    dialog->accept();
  });
  ASSERT_NE(GetQuonDeviceHost(), nullptr);
  EXPECT_TRUE(GetQuonDeviceHost()->OpenBoardConfiguration());
  EXPECT_EQ(page, 2);
  SabrBoardConfig stored;
  EXPECT_TRUE(stored.Load()) << "OK stores the records";
}

TEST_F(HardwareConfigProgramTest, TheEraseCommandsGoWithTheCanvasAndTheBoardPanel) {
  for (UINT id : {33271u, 41147u}) {
    QAction* action = Command(id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_TRUE(action->isEnabled()) << id;
  }
}

// The command goes into a ready board through the program's board table; a board the machine does not
// have takes nothing.
TEST_F(HardwareConfigProgramTest, ExecuteSabrCommandWritesIntoAReadyBoard) {
  ASSERT_NE(dynamic_cast<CFrameBufferTarq*>(Channel()), nullptr);
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  struct Case {
    int32_t board;
    bool sent;
  };
  for (const Case& c : {Case{0, true}, Case{3, false}}) {
    SCOPED_TRACE(c.board);
    zirn_emulator::ClearJournal();
    Variant result;
    ExcepInfo error;
    ASSERT_EQ(InvokeByName(kesto.Get(), "ExecuteSabrCommand", DISPATCH_METHOD,
                           {Variant("\\VY\\1\\\\"), Variant(c.board)}, &result, &error),
              S_OK)
        << error.description;
    EXPECT_EQ(result.BoolValue() != 0, c.sent);
    const std::vector<std::string> written = zirn_emulator::Commands(0);
    EXPECT_EQ(std::find(written.begin(), written.end(), "\\VY\\1\\\\") != written.end(), c.sent);
  }
}

// A board channel whose board has gone down: the board table does not take the command, the channel's
// Zirn interface is asked instead, refuses it and logs why.
class BoardDownProgramTest : public testing::TarqProgramTest {
protected:
  void SetUp() override {
    WriteProfileInt("Preference", "ENABLE LOGGING", 1);
    StartOnTarq("kesto-board-down");
  }
  std::string LogText() {
    GetLogger().Flush();
    std::ifstream file(m_folder.Path() / "logs" / "StdLog.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(BoardDownProgramTest, ExecuteSabrCommandOnABoardThatIsDownIsRefusedAndLogged) {
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(Channel());
  ASSERT_NE(tarq, nullptr);
  ASSERT_NE(tarq->GetZirnInterface(), nullptr);
  tarq->GetZirnInterface()->Shutdown();
  ASSERT_FALSE(tarq->IsBoardBooted());
  ASSERT_TRUE(m_app->IsLogging());
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  zirn_emulator::ClearJournal();
  Variant result;
  ExcepInfo error;
  ASSERT_EQ(InvokeByName(kesto.Get(), "ExecuteSabrCommand", DISPATCH_METHOD, {Variant("\\VY\\1\\\\"), Variant(0)},
                         &result, &error),
            S_OK)
      << error.description;
  EXPECT_FALSE(result.BoolValue());
  EXPECT_TRUE(zirn_emulator::Commands(0).empty());
  EXPECT_NE(LogText().find("\\VY\\1\\\\ FAILED to FB"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace kesto
