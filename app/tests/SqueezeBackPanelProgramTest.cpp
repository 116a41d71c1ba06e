// The squeezeback panel, its designer and the quick keys in the program on two emulated FSQ boards:
// what the operator builds and fires reaches the boards' command journals, and GPIs, effect codes and
// playlist squeeze lines fire the quick keys' effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/tests/TarqProgram.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "boards/zirn/ZirnPanel.h"
#include "canvas/MfcglView.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/ZltRequests.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBackDesigner.h"
#include "outside/zirn/ZirnEmulator.h"
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListRun.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

// Checks squeezeback by the command texts that reach the emulated boards. SetUp saves a two-board
// configuration and starts the program on it; the tests then clear the journal, act through the
// panel, the designer, a GPI, a play request or a playlist, and search the journal for the
// expected text. Effects and boards are counted from 0 in the code, while the commands number
// effects from 1, so index 2 is effect 3 on the wire. Effects stored through the settings file
// after the start reach the quick keys by a reload.
class SqueezeBackPanelProgramTest : public TarqProgramTest {
protected:
  void SetUp() override {
    // Both FSQ boards on air, so each has its channel, in the 625-line standard the stored settings give.
    SabrBoardConfig config;
    // The configuration is saved before StartOnTarq(), so that the program finds it when it
    // starts. Index 1 is the second board.
    config.setup.use[1] = kBoardAir;
    config.settings.videoFormat[0] = config.settings.videoFormat[1] = kFormatCodePal;
    ASSERT_TRUE(config.Save());
    StartOnTarq("kesto-squeezeback-panel", "0xB00,0xB00");
    m_zirn = m_frame->GetZirnPanel();
    ASSERT_NE(m_zirn, nullptr);
  }
  // The command texts of a board's writes since the journal was cleared.
  static std::vector<std::string> Commands(int slot) { return zirn_emulator::Commands(slot); }
  // Matches a whole command text, whereas IndexOf() accepts one that merely begins with the given
  // text and also tells its place in the order.
  static bool Sent(int slot, const std::string& text) {
    const auto commands = Commands(slot);
    return std::find(commands.begin(), commands.end(), text) != commands.end();
  }
  // Index of the first write of a board that begins with `prefix`, -1 none.
  static int IndexOf(int slot, const std::string& prefix) {
    const auto commands = Commands(slot);
    for (size_t i = 0; i < commands.size(); ++i)
      if (commands[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
  // Effect (0-9) made active on the tabs with the given IN and OUT GPIs, through the settings file.
  void StoreEffect(int effect, std::vector<int> tabs, int inGpi = 0, int outGpi = 0) {
    // An existing record is read first, so that the words not set here keep their values. Without
    // a settings file there is nothing to read, and the record is written from its initial state.
    for (int tab : tabs) {
      SqueezeRecord record;
      if (std::filesystem::exists(m_zirn->SqueezeSettingsPath(kSqueezeRecordFile)))
        ASSERT_TRUE(m_zirn->ReadSqueezeRecord(tab, effect, record));
      // Word 45 makes the effect active on this tab.
      record.w[45] = 1;
      record.w[9] = record.w[10] = 10;
      // The GPIs go into tab 0's record alone. An effect stored for tabs 0 and 1 with GPI 5
      // therefore has no GPI from here in tab 1's record, yet a fire is expected on both boards.
      if (tab == 0) record.w[43] = inGpi, record.w[44] = outGpi;
      ASSERT_TRUE(m_zirn->WriteSqueezeRecord(tab, effect, record));
    }
  }

  // Borrowed from the main frame once the program is running; the tests never delete it.
  CZirnPanel* m_zirn = nullptr;
};

TEST_F(SqueezeBackPanelProgramTest, ThePanelsControlsSendTheirCommandsToTheBoards) {
  ASSERT_TRUE(HasProgramSqueezeBackPanel());
  CDialogSabrSqueezeBack panel(m_zirn, nullptr);
  panel.OnInitDialog();
  ASSERT_EQ(panel.TabSlot(0), 0);
  ASSERT_EQ(panel.TabSlot(1), 1) << "the second FSQ board has no channel";
  EXPECT_EQ(panel.TabLabel(1), "FSQ Board 2 (2)");
  EXPECT_EQ(panel.Lines(), 577) << "the program's Tarq boards work in the 625-line standard";
  EXPECT_EQ(m_zirn->SqueezeBackPanel(), &panel) << "the open panel is where squeezeback GPIs go";

  // Effect 3 on both boards, 15 frames of A; the graphic of effect 3 stored from board 2.
  panel.SelectEffect(2);
  // Indexed by effect, then by board tab: the two true flags are boards 1 and 2.
  panel.Edits().active[2] = {true, true, false, false};
  panel.Edits().video[0] = {.startX = 10, .startY = 20, .startWidth = 360, .startHeight = 288, .endX = 100,
                            .endY = 200, .endWidth = 180, .endHeight = 144, .frames = 15, .on = true};
  // The graphic is stored while board 2's tab is selected, which makes that board its holder;
  // FireIn() below then expects the picture on board 1 by index.
  panel.SelectTab(1);
  panel.Edits().msg = "Squeeze Intro";
  zirn_emulator::ClearJournal();
  panel.StoreMsg();
  ASSERT_EQ(zirn_emulator::JournalOf("DBltPixels").size(), 1u) << "Store MSG reads the board's frame";
  EXPECT_EQ(zirn_emulator::JournalOf("DBltPixels")[0].text, "read");
  EXPECT_EQ(panel.MsgLabel(2), "Squeeze Intro");
  panel.SelectTab(0);

  // Also drops the frame read made by StoreMsg(), so the one DBltPixels entry expected after the
  // fire is the graphic being written.
  zirn_emulator::ClearJournal();
  panel.FireIn(2);
  // After effect 3 and video 1 come start and end in pairs: X 10 to 100, Y 20 to 200, width 360 to
  // 180, height 288 to 144. The 15 frames go out as 30, two fields to a frame.
  const std::string videoA = "\\SQ\\S\\3\\1\\10\\100\\20\\200\\360\\180\\288\\144\\30\\";
  ASSERT_FALSE(Commands(0).empty());
  EXPECT_EQ(Commands(0)[0].rfind(videoA, 0), 0u) << Commands(0)[0];
  EXPECT_NE(Commands(0)[0].find("\\\\\\SQ\\S\\3\\2\\"), std::string::npos) << "A and B go in one write";
  // The first number is the effect; F fires it in, and R in the OUT 3 row below fires it out. The
  // last letter is N here and D on the board that holds the graphic.
  EXPECT_TRUE(Sent(0, "\\SQ\\P\\3\\3\\F\\N\\\\"));
  EXPECT_TRUE(Sent(1, "\\SQ\\P\\3\\3\\F\\D\\\\")) << "the board that holds the graphic shows it";
  ASSERT_EQ(zirn_emulator::JournalOf("DBltPixels").size(), 1u);
  EXPECT_EQ(zirn_emulator::JournalOf("DBltPixels")[0].board, 1);
  EXPECT_EQ(panel.IndicatorState(), CDialogSabrSqueezeBack::kFiredIn);
  // Positions count from 0, so the last of 15 frames is 14.
  EXPECT_EQ(panel.Edits().video[0].position, 14);

  struct Control {
    const char* name;
    std::function<void()> act;
    int board;
    std::string command;
  };
  // The rows share one panel and run in order, so edits carry over: the layering of 1 set in "B
  // over A" is still the last number of "B's ON". Slider frame 5 is sent as 11, which is 2 * 5 +
  // 1, while frame 0 is sent as 0. The IN step then leads from 0 to frame 1, sent as 3. OUT 3 has
  // to stay last, because the indicator is checked after the loop.
  const std::vector<Control> controls = {
      {"slider A at 5", [&] { panel.MoveSlider(0, 5, false); }, 0, "\\SQ\\A\\3\\1\\11\\\\"},
      {"slider at 0 with Ctrl", [&] { panel.MoveSlider(1, 0, true); }, 0, "\\SQ\\A\\3\\3\\0\\\\"},
      {"A's IN step", [&] { panel.StepSlider(0, true); }, 0, "\\SQ\\A\\3\\1\\3\\\\"},
      {"A's ON", [&] { panel.ClickVideoOn(0); }, 0, "\\SQ\\V\\1\\1\\0\\\\"},
      {"B over A", [&] { panel.Edits().layering = 1, panel.ClickVideoOn(0); }, 0, "\\SQ\\V\\1\\1\\1\\\\"},
      {"B's ON", [&] { panel.ClickVideoOn(1); }, 0, "\\SQ\\V\\2\\0\\1\\\\"},
      {"Background On", [&] { panel.Edits().background = true, panel.ClickBackground(); }, 0, "\\SQ\\B\\1\\0\\\\"},
      {"Graphic Plane On", [&] { panel.Edits().graphicPlane = true, panel.ClickGraphic(); }, 0, "\\SQ\\G\\0\\1\\\\"},
      {"Set Primary Video", [&] { panel.SetPrimaryVideo(); }, 1, "\\SQ\\0\\\\"},
      {"OUT 3", [&] { panel.FireOut(2); }, 1, "\\SQ\\P\\3\\3\\R\\N\\\\"},
  };
  for (const Control& control : controls) {
    // Cleared for every row, so a command left by an earlier control cannot satisfy this one.
    zirn_emulator::ClearJournal();
    control.act();
    EXPECT_TRUE(Sent(control.board, control.command)) << control.name;
  }
  EXPECT_EQ(panel.IndicatorState(), CDialogSabrSqueezeBack::kFiredOut);

  // An effect active on no board sends nothing, not even the play.
  zirn_emulator::ClearJournal();
  // Index 5 is effect 6, which this test never made active.
  panel.FireIn(5);
  EXPECT_TRUE(Commands(0).empty());
  EXPECT_TRUE(Commands(1).empty());
}

TEST_F(SqueezeBackPanelProgramTest, TheCanvasCommandRunsThePanelModally) {
  // Stored before the command opens the panel, so that its IN 3 button has an active effect to
  // fire.
  StoreEffect(2, {0});
  QString title;
  bool fired = false;
  WhenModalOpens("SqueezeBackPanel", [&](QDialog* dialog) {
    title = dialog->windowTitle();
    // A missing button leaves fired false, and the dialog is still rejected, so the test fails at
    // its EXPECT and does not hang in the modal panel.
    if (auto* in = dialog->findChild<QPushButton*>("In3")) {
      zirn_emulator::ClearJournal();
      in->click();
      fired = Sent(0, "\\SQ\\P\\3\\3\\F\\N\\\\");
    }
    dialog->reject();
  });
  EXPECT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdSqueezeBackPanel, CN_COMMAND, nullptr));
  EXPECT_EQ(title, "Squeezeback Panel");
  EXPECT_TRUE(fired) << "IN 3 fired nothing";
  EXPECT_EQ(m_zirn->SqueezeBackPanel(), nullptr) << "the closed panel still takes GPIs";
}

TEST_F(SqueezeBackPanelProgramTest, ANumberedFsqMessageSavesAndReadsBack) {
  // The one panel these tests build with the program's host instead of null, and the one that
  // saves and reads a numbered message.
  CDialogSabrSqueezeBack panel(m_zirn, &ProgramSqueezePanelHost());
  panel.OnInitDialog();
  panel.Edits().video[0].startX = 42;
  // Puts the edited start X of 42 into the effect's record before the message is saved.
  panel.StoreEffect();
  panel.Edits().msg = "123";
  ASSERT_TRUE(panel.SaveFsqMsg());
  ASSERT_TRUE(std::filesystem::exists(MessagePath(123))) << "the numbered message path with .kst";

  // The settings change; "READ" of the message brings the saved effect back.
  panel.Edits().video[0].startX = 7;
  // Word 15 holds video A's start X. With the edit field and the stored record both at 7, a 42
  // afterwards can come from the message alone.
  SqueezeRecord changed;
  changed.w[15] = 7;
  ASSERT_TRUE(m_zirn->WriteSqueezeRecord(0, 0, changed));
  panel.Edits().msg = "123";
  panel.Read();
  EXPECT_EQ(panel.Record(0, 0).w[15], 42);
  EXPECT_EQ(panel.Edits().video[0].startX, 42);
}

TEST_F(SqueezeBackPanelProgramTest, TheDesignerPreviewsEveryChangeOnThePalBoard) {
  CDialogSabrSqueezeBack panel(m_zirn, nullptr);
  panel.OnInitDialog();
  CDialogSabrSqueezeBackDesigner designer(&panel, false);
  zirn_emulator::ClearJournal();
  designer.OnInitDialog();
  ASSERT_EQ(designer.Lines(), 577);
  // Opening the designer previews video A first and video B second, ahead of its other commands.
  EXPECT_EQ(IndexOf(0, "\\SQ\\T\\1\\"), 0);
  EXPECT_EQ(IndexOf(0, "\\SQ\\T\\2\\"), 1);
  EXPECT_TRUE(Sent(0, "\\SQ\\B\\0\\0\\\\"));

  zirn_emulator::ClearJournal();
  // Width and height follow each other, cut to whole numbers, so they do not round-trip. The
  // figures fit a picture of 720 by 577: 360 * 577 / 720 is 288.5, cut to 288, and 288 * 720 / 577
  // is 359.4, cut to 359.
  designer.SetWidth(0, 360);
  EXPECT_EQ(designer.GetVideo(0).height, 288);
  designer.SetHeight(0, 288);
  EXPECT_EQ(designer.GetVideo(0).width, 359);
  // 700 lies beyond the picture and is held at its last line, 577 - 1 = 576.
  designer.SetClip(0, 1, 700);
  EXPECT_EQ(designer.GetVideo(0).clipBottom, 576) << "the clips follow the 577 lines";
  designer.SetGraphicOnTop(true);
  const auto commands = Commands(0);
  // One command for each of the four changes: width, height, clip and graphic order.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], "\\SQ\\T\\1\\0\\0\\360\\288\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\\\");
  EXPECT_EQ(commands[2].rfind("\\SQ\\T\\1\\", 0), 0u);
  EXPECT_EQ(commands[3], "\\SQ\\G\\1\\0\\\\");
  // OK hands the design back to the panel's current record, where word 13 is video A's width and
  // word 27 its bottom clip.
  designer.OnOK();
  EXPECT_EQ(panel.CurrentRecord().w[13], 359);
  EXPECT_EQ(panel.CurrentRecord().w[27], 576);
}

TEST_F(SqueezeBackPanelProgramTest, QuickKeysFireByGpiAndByEffectCode) {
  // Effects 2 and 7 share IN GPI 5, but effect 7 is active on the first board alone. Effect 5 has
  // no GPI and serves the effect codes further down.
  StoreEffect(1, {0, 1}, 5);
  StoreEffect(6, {0}, 5);
  StoreEffect(4, {0, 1});
  ISqueezeQuickKeys* keys = m_zirn->SqueezeQuickKeys();
  ASSERT_NE(keys, nullptr) << "the quick keys come up with the squeezer and an FSQ board";
  // The records were written after the program had started, so the quick keys are reloaded before
  // anything is fired.
  m_zirn->ReloadSqueezeQuickKeys({});

  // GPI 5, assigned to squeezeback, fires effects 2 and 7, in that order.
  auto* gpi = dynamic_cast<CDialogSabrGpioMgr*>(m_frame->GetGpiManager());
  ASSERT_NE(gpi, nullptr);
  ASSERT_TRUE(gpi->AssignGPI(kGpiSqueezeback, 5, nullptr, true));
  zirn_emulator::ClearJournal();
  gpi->OnGPITriggered(5, 0, 0);
  // IndexOf() gives -1 for a missing command, so effect 2 is asserted first; otherwise the order
  // check could pass without it.
  const int second = IndexOf(0, "\\SQ\\P\\2\\3\\F\\N\\\\"), seventh = IndexOf(0, "\\SQ\\P\\7\\3\\F\\N\\\\");
  ASSERT_GE(second, 0);
  EXPECT_GT(seventh, second);
  EXPECT_TRUE(Sent(1, "\\SQ\\P\\2\\3\\F\\N\\\\")) << "the fire reaches every board where the effect is active";
  EXPECT_EQ(IndexOf(1, "\\SQ\\P\\7\\"), -1);

  // After the panel's OK the quick keys show the names just typed.
  {
    // The block ends the panel's life before the quick key window is examined.
    CDialogSabrSqueezeBack panel(m_zirn, nullptr);
    panel.OnInitDialog();
    panel.Edits().names[0] = "Split";
    panel.OnOK();
  }
  QWidget* tool = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "FSQKwikTool") tool = widget;
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(tool->isVisible());
  const auto names = tool->findChildren<QLineEdit*>();
  ASSERT_EQ(names.size(), kSqueezeEffects);
  EXPECT_EQ(names[0]->text(), "Split");

  // Codes through the main frame's play request: 15 in, 25 out, 31 nothing.
  struct Code {
    int32_t code;
    int result;
    std::string command;
  };
  // The tens digit chooses the direction and the units digit the effect: 15 is effect 5 in, 25 is
  // effect 5 out. For 31 the request must answer 0 and leave the first board silent.
  for (const Code& code : {Code{15, 1, "\\SQ\\P\\5\\3\\F\\N\\\\"}, Code{25, 1, "\\SQ\\P\\5\\3\\R\\N\\\\"}, Code{31, 0, ""}}) {
    zirn_emulator::ClearJournal();
    PlayRequest request;
    // The effect code travels in the request's channel field.
    request.channel = code.code;
    EXPECT_EQ(m_frame->OnChannelPlay(WPARAM(-1), &request), code.result) << code.code;
    if (code.command.empty()) {
      EXPECT_TRUE(Commands(0).empty()) << code.code;
    } else {
      EXPECT_TRUE(Sent(0, code.command)) << code.code;
      EXPECT_TRUE(Sent(1, code.command)) << code.code;
    }
  }
}

// A grid with the standard columns and its 500 lines.
void MakeSqueezeGrid(CPlayListCtrl& grid) {
  PlayListColumnSet columns = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  for (const ColumnInfo& column : columns.table) {
    // A negative id marks the end of the columns to add.
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
}

TEST_F(SqueezeBackPanelProgramTest, APlaylistSqueezeLineFiresItsEffectInPanelMode) {
  // Index 2 here is the effect that the line below names as "3" in its speed column.
  StoreEffect(2, {0});
  m_zirn->ReloadSqueezeQuickKeys({});
  ASSERT_TRUE(PlayListHost().IsBoardPanelMode());
  ASSERT_TRUE(PlayListHost().HasBoardPanelSqueezeBack());
  CPlayListCtrl grid(m_hub.get());
  MakeSqueezeGrid(grid);
  CPlayListLine* line = grid.GetLineAt(0);
  // A delay of zero time, so the line is there for its effect; the "End" on the next line finishes
  // the run.
  line->SetField(plcol::kControl, "Delay");
  line->SetField(plcol::kParameter, "00:00:00:00");
  line->SetField(plcol::kEffect, "Fsq-In");
  line->SetField(plcol::kSpeed, "3");
  grid.GetLineAt(1)->SetField(plcol::kControl, "End");
  CPlayListRun run(*m_hub, grid);
  zirn_emulator::ClearJournal();
  run.OnPlay();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The executor works on its own thread, so this loop keeps handling the program's events while
  // it runs. The 5 ms wait keeps the loop from spinning, the deadline bounds a run that never
  // ends, and a null executor counts as ended.
  while (run.GetExecutor() != nullptr && !run.GetExecutor()->HasEnded() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    WaitForSingleObject(run.GetExecutor()->Thread(), 5);
  }
  // One more pass for events queued just before the executor ended.
  QCoreApplication::processEvents();
  ASSERT_TRUE(run.GetExecutor() == nullptr || run.GetExecutor()->HasEnded()) << "the run did not end";
  EXPECT_TRUE(Sent(0, "\\SQ\\P\\3\\3\\F\\N\\\\")) << "effect 3 was not fired in";
}

}  // namespace
}  // namespace kesto::testing
