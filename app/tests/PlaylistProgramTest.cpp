// The playlists in the running program: the program answers their questions from the main frame and
// the scene document, and a line's cut transitions are set up on the document's output channel.

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTimer>

#include <chrono>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtShell.h"
#include "control/DialogSabrGpioMgr.h"
#include "outside/genericgpio/GenericGpio.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Profile.h"
#include "effects/CutEffect.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListWaits.h"
#include "canvas/MfcglViewHost.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListRun.h"
#include "playlist/PlayListTimeCode.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

class PlaylistProgram : public RunningProgramTest {};

TEST_F(PlaylistProgram, TheProgramAnswersForTheMainFrameAndItsDocument) {
  EXPECT_FALSE(PlayListHost().HasCanvasView());  // the default host before the program
  StartProgram("kesto-playlist");
  IPlayListHost& host = PlayListHost();
  EXPECT_TRUE(host.HasCanvasView());
  EXPECT_FLOAT_EQ(host.GetFramesPerSecond(), m_frame->GetFramesPerSecond());
  m_frame->SetTimecodeMode(1);
  EXPECT_EQ(host.GetTimecodePreference(), 1);
  m_frame->SetTimecodeMode(0);
  EXPECT_EQ(host.GetTimecodePreference(), 0);
  EXPECT_TRUE(host.HasChannelManager());
  const int32_t output = m_session->Output()->ChannelNumber();
  EXPECT_TRUE(host.HasChannel(output));
  EXPECT_FALSE(host.HasChannel(77));
  // The answer is optional: value_or(-1) turns a missing one into a plain mismatch with 5 instead
  // of an exception.
  EXPECT_EQ(host.GetPlaylistScrollOffset(10).value_or(-1), 5);

  // The current time comes from the clock at the main frame's rate.
  PlayListTimeCode now;
  now.SetToCurrentTime();
  EXPECT_FLOAT_EQ(now.rate, m_frame->GetFramesPerSecond());
  EXPECT_GT(now.total, 0);
}

TEST_F(PlaylistProgram, ALinesTransitionsAreSetUpOnItsChannel) {
  StartProgram("kesto-playlist-cuts");
  CPlayListCtrl grid(m_hub.get());
  PlayListColumnSet columns = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  for (const ColumnInfo& column : columns.table) {
    // A negative id marks the end of the used entries in the table, so the loop stops there and
    // adds no column for the rest.
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
  CPlayListLine* line = grid.GetLineAt(0);
  ASSERT_NE(line, nullptr);
  const int32_t output = m_session->Output()->ChannelNumber();
  // Fields hold text, so the channel number is written as a string. It is set before the effect
  // text, whose transitions are then expected on this channel.
  line->SetField(plcol::kChannel, std::to_string(output));
  // One name fills both sides: "Dissolve" makes an in effect and an out effect, and the field then
  // reads "Dissolve/Dissolve".
  line->ApplyEffectText("Dissolve");
  ASSERT_NE(line->GetInEffect(), nullptr);
  ASSERT_NE(line->GetOutEffect(), nullptr);
  EXPECT_EQ(line->FieldText(plcol::kEffect), "Dissolve/Dissolve");
  EXPECT_EQ(line->GetOutEffect()->channel, Document().GetChannelManager()->GetChannel(output).get());
  EXPECT_EQ(line->GetOutEffect()->GetParams()->width, Document().GetChannelManager()->GetChannel(output)->GetOutputWidth());
  // The effects point at the document's channel, so they are released while the program still has
  // it.
  line->ReleaseCutEffects();
}

// The window's side of a run: its receiver takes the executor's reports.
class RunWindow : public IPlayListWindow {
public:
  // The receiver and its handler are in place before the window is registered, so whoever finds
  // the window can already report to it. The destructor undoes this in reverse: first the window
  // is unregistered, then its receiver is removed.
  explicit RunWindow(MessageHub& hub) : m_hub(hub), m_receiver(hub.AddReceiver("PlayListDialog")) {
    hub.SetHandler(m_receiver, plmsg::kExecutorEnded, [this](Message&) -> LRESULT {
      ended = true;
      return 0;
    });
    RegisterPlayListWindow(this);
  }
  ~RunWindow() override {
    UnregisterPlayListWindow(this);
    m_hub.RemoveReceiver(m_receiver);
  }
  ReceiverId GetReceiver() const override { return m_receiver; }
  bool ended = false;

private:
  MessageHub& m_hub;
  ReceiverId m_receiver;
};

TEST_F(PlaylistProgram, APlaylistReadsAndPlaysItsMessagesInOrderThroughTheMainFrame) {
  StartProgram("kesto-playlist-run");
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(101)));
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(102)));
  CPlayListCtrl grid(m_hub.get());
  PlayListColumnSet columns = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  for (const ColumnInfo& column : columns.table) {
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
  auto line = [&](int32_t row, const std::string& control, const std::string& file, const std::string& parameter) {
    grid.GetLineAt(row)->SetField(plcol::kControl, control);
    grid.GetLineAt(row)->SetField(plcol::kFileName, file);
    grid.GetLineAt(row)->SetField(plcol::kParameter, parameter);
  };
  // Message 101 plays with no delay, message 102 after ten frames, and the "End" line finishes the
  // run, so the thread is expected to end without the stop event.
  line(0, "Delay", MessagePath(101), "00:00:00:00");
  line(1, "Delay", MessagePath(102), "00:00:00:10");
  line(2, "End", "", "");
  RunWindow window(*m_hub);
  // A manual-reset event that starts unsignalled: once set it stays set, so a stop is seen however
  // late the run looks at it.
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);

  CPlayListExecutor executor;
  // The record is moved into the executor, but grid, window and stop event are only lent. They are
  // declared before the executor and so outlive it, and the event is closed only after the thread
  // has ended.
  auto start = std::make_unique<PlayListStartRecord>();
  start->grid = &grid;
  start->stopEvent = stop;
  start->window = &window;
  start->frameRate = 30.0f;
  start->runMode = 1;
  executor.Initialize(std::move(start));
  // Taken after both saves and before the thread runs, so a change in the number comes from the
  // run.
  const int32_t before = Document().GetMessageNumber();
  executor.Resume();
  // Waits in steps of up to 5 ms and serves events between them, so the main thread stays
  // responsive while the run works. 12000 turns give up after about a minute of waiting.
  for (int turn = 0; turn < 12000 && WaitForSingleObject(executor.Thread(), 5) != WAIT_OBJECT_0; ++turn)
    QCoreApplication::processEvents();
  ASSERT_EQ(WaitForSingleObject(executor.Thread(), 0), WAIT_OBJECT_0) << "the run did not end";
  // The thread may end with its last report still undelivered; one more round of events lets the
  // handler set window.ended before it is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.ended);
  // Both messages were read, in order: the document's number moved past the last one read.
  EXPECT_NE(Document().GetMessageNumber(), before);
  // The document's number is one past the last message read: 102 + 1 = 103.
  EXPECT_EQ(Document().GetMessageNumber(), 103);
  EXPECT_EQ(window.cueState.load(), 0);
  CloseHandle(stop);
}

TEST_F(PlaylistProgram, StopDuringARunEndsItsThread) {
  StartProgram("kesto-playlist-stop");
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(201)));
  CPlayListCtrl grid(m_hub.get());
  PlayListColumnSet columns = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  for (const ColumnInfo& column : columns.table) {
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
  grid.GetLineAt(0)->SetField(plcol::kControl, "Delay");
  grid.GetLineAt(0)->SetField(plcol::kFileName, MessagePath(201));
  grid.GetLineAt(0)->SetField(plcol::kParameter, "00:00:00:00");
  grid.GetLineAt(1)->SetField(plcol::kControl, "Loop");
  grid.GetLineAt(1)->SetField(plcol::kParameter, "000,000");  // for ever
  RunWindow window(*m_hub);
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CPlayListExecutor executor;
  auto start = std::make_unique<PlayListStartRecord>();
  start->grid = &grid;
  start->stopEvent = stop;
  start->window = &window;
  start->runMode = 1;
  executor.Initialize(std::move(start));
  executor.Resume();
  // Lets the endless loop run for a few rounds of events, so the stop is meant to reach a run in
  // progress.
  for (int turn = 0; turn < 40; ++turn) QCoreApplication::processEvents();
  SetEvent(stop);
  // The same wait as for a run that ends by itself, but shorter: 4000 turns of up to 5 ms are
  // about 20 seconds.
  for (int turn = 0; turn < 4000 && WaitForSingleObject(executor.Thread(), 5) != WAIT_OBJECT_0; ++turn)
    QCoreApplication::processEvents();
  EXPECT_EQ(WaitForSingleObject(executor.Thread(), 0), WAIT_OBJECT_0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.ended);
  CloseHandle(stop);
}

// A window with a wait part, as the canvas finds it.
class WaitingWindow : public RunWindow, public IPlayListWaitOwner {
public:
  explicit WaitingWindow(MessageHub& hub) : RunWindow(hub), waits(*this) { stop = CreateEvent(nullptr, TRUE, FALSE, nullptr); }
  ~WaitingWindow() override { CloseHandle(stop); }
  ReceiverId GetReceiver() const override { return RunWindow::GetReceiver(); }
  PlayListTimeCode GetCurrentTimecode() const override { return {}; }
  HANDLE GetStopEvent() const override { return stop; }
  CPlayListWaits* GetWaits() override { return &waits; }
  CPlayListWaits waits;
  HANDLE stop = nullptr;
};

TEST_F(PlaylistProgram, TheCanvasWaitsOnTheFirstPlaylistsCurrentWait) {
  StartProgram("kesto-playlist-wait");
  EXPECT_EQ(canvas::ViewHost().GetPlaylistWait(), nullptr);
  WaitingWindow window(*m_hub);
  EXPECT_EQ(canvas::ViewHost().GetPlaylistWait(), nullptr);  // no current wait
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The parameters pass to the waits object and become the current wait. The event handle stays
  // the test's own: it is closed at the end, after CloseWait has dropped the wait that refers to
  // it.
  window.waits.OnShowWait(true, std::make_unique<CPlayListWaitParams>(kWaitKey, event));
  IPlaylistWait* wait = canvas::ViewHost().GetPlaylistWait();
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->WaitEvent(), event);
  EXPECT_EQ(wait->StopHandle(), window.stop);
  // Signalled before the canvas waits, so WaitOnPlaylist finds its event already set and the
  // test's only thread is not left blocked.
  SetEvent(event);
  EXPECT_TRUE(m_session->Canvas()->WaitOnPlaylist(false, false));
  window.waits.CloseWait();
  EXPECT_EQ(canvas::ViewHost().GetPlaylistWait(), nullptr);
  CloseHandle(event);
}

// A grid with the standard columns and its 500 lines.
void MakeGrid(CPlayListCtrl& grid) {
  PlayListColumnSet columns = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  for (const ColumnInfo& column : columns.table) {
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
}

// Writes the three fields that describe a playlist step. The file is the message to read and may
// be empty, as for "Loop" and "End"; the meaning of the parameter depends on the control.
void SetLine(CPlayListCtrl& grid, int32_t row, const std::string& control, const std::string& file,
             const std::string& parameter) {
  grid.GetLineAt(row)->SetField(plcol::kControl, control);
  grid.GetLineAt(row)->SetField(plcol::kFileName, file);
  grid.GetLineAt(row)->SetField(plcol::kParameter, parameter);
}

// Serves the program until the run's executor has ended and reported it.
bool FinishRun(CPlayListRun& run, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (run.GetExecutor() != nullptr && !run.GetExecutor()->HasEnded() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Sleeps on the thread handle for at most 5 ms, so the loop neither spins nor keeps events
    // waiting for long.
    WaitForSingleObject(run.GetExecutor()->Thread(), 5);
  }
  QCoreApplication::processEvents();
  return run.GetExecutor() == nullptr || run.GetExecutor()->HasEnded();
}

TEST_F(PlaylistProgram, ARunStartsThroughTheWindowsRunningPartAndTheMainFramesStopEndsIt) {
  StartProgram("kesto-playlist-running");
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(401)));
  CPlayListCtrl grid(m_hub.get());
  MakeGrid(grid);
  SetLine(grid, 0, "Delay", MessagePath(401), "00:00:00:00");
  SetLine(grid, 1, "Loop", "", "000,000");  // for ever
  CPlayListRun run(*m_hub, grid);
  // Both commands are callable slots; they are checked before use, as calling an empty one would
  // fail inside the call instead of here.
  ASSERT_TRUE(m_frame->Commands().isPlaylistRunning && m_frame->Commands().stopPlaylist);
  EXPECT_FALSE(m_frame->Commands().isPlaylistRunning());
  run.OnPlay();
  // No events are served between OnPlay and these checks: the run is registered and Stop enabled
  // by the time the call returns.
  EXPECT_EQ(RunningPlayList(), &run);
  EXPECT_TRUE(run.IsStopEnabled());
  for (int turn = 0; turn < 40; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(m_frame->Commands().isPlaylistRunning());
  m_frame->Commands().stopPlaylist();
  // The stop takes the run off the running slot at once, while its thread may still be working.
  // The thread's end, the "Stopped" text and the enabled Play button are therefore checked only
  // after FinishRun.
  EXPECT_EQ(RunningPlayList(), nullptr);
  ASSERT_TRUE(FinishRun(run)) << "the run did not end";
  EXPECT_FALSE(m_frame->Commands().isPlaylistRunning());
  EXPECT_EQ(run.GetStatusText(), "Stopped");
  EXPECT_TRUE(run.IsPlayEnabled());
  EXPECT_TRUE(run.IsTakeAllowed());
}

TEST_F(PlaylistProgram, AGpiWaitEndsOnTheEmulatedControlsInputAndShowsItsText) {
  StartProgram("kesto-playlist-gpi");
  // The manager is reached through its concrete class because the test reads the listener slot
  // from it.
  auto* gpi = dynamic_cast<CDialogSabrGpioMgr*>(m_frame->GetGpiManager());
  ASSERT_NE(gpi, nullptr) << "board discovery made no GPI manager";
  DynamicLibrary emulator;
  ASSERT_TRUE(emulator.Load("genericgpio.dll")) << emulator.Error();
  // The entry's type is taken from the header's declaration, so the call below is checked against
  // the real signature although the function is looked up by name at run time.
  auto raise = emulator.Entry<decltype(&GenericGpioRaiseInput)>("GenericGpioRaiseInput");
  ASSERT_TRUE(raise);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(501)));
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(502)));

  CPlayListCtrl grid(m_hub.get());
  MakeGrid(grid);
  // The first line holds the run until the input comes; message 502 on the second line can only be
  // read after that.
  SetLine(grid, 0, "GPI", MessagePath(501), "1 - Input");
  SetLine(grid, 1, "Delay", MessagePath(502), "00:00:00:00");
  SetLine(grid, 2, "End", "", "");
  CPlayListRun run(*m_hub, grid);

  // While the wait's dialog is open: its text is in the status bar and GPI 1 fires on the emulated
  // control; the manager offers the input to the wait first.
  bool raised = false;
  std::string shownText;
  bool listenerHeld = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The timer keeps firing, so raised lets the body run once. Until the dialog is open there is
    // no wait to end, and a tick returns without doing anything.
    if (raised || !run.GetWaits()->HasOpenDialog()) return;
    raised = true;
    shownText = m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString();
    // Text and listener are read before the input is raised, because the raise ends the wait and
    // gives both up.
    listenerHeld = gpi->GetListener() != 0;
    EXPECT_EQ(raise(0, 0, 1), 1);
  });
  poll.start(20);
  const int32_t before = Document().GetMessageNumber();
  run.OnPlay();
  ASSERT_TRUE(FinishRun(run, 60)) << "the GPI wait did not end";
  poll.stop();
  EXPECT_TRUE(raised) << "no wait dialog opened";
  EXPECT_TRUE(listenerHeld) << "the GPI wait did not hold the manager's listener slot";
  EXPECT_EQ(shownText, "Waiting for GPI");
  EXPECT_EQ(gpi->GetListener(), ReceiverId(0));  // given back
  EXPECT_NE(Document().GetMessageNumber(), before);
  EXPECT_EQ(Document().GetMessageNumber(), 503);  // both lines were read: the wait ended
  EXPECT_EQ(run.GetStatusText(), "Stopped");
}

// With Sabr boards under the board panel the run waits on its lines in its own thread and sends its
// plays: a delay the window does not end still ends after its time.
class PanelPlaylistProgram : public RunningProgramTest {
protected:
  // The environment and the stored hardware model are set before StartProgram, since the program
  // looks for its boards as it starts.
  void SetUp() override {
    setenv("KESTO_ZIRN_BOARDS", "0x900", 1);
    setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,velmarlmem.sys", 1);
    // The emulator reads its boards once: it reads this test's now.
    zirn_emulator::Reset();
    WriteProfileInt(kSettingsSection, "Hardware Model", 4, HKEY_LOCAL_MACHINE);
    StartProgram("kesto-playlist-panel", false);
  }
  // The program goes first, while its board is still there; only then are the variables removed
  // and the emulator reset.
  void TearDown() override {
    RunningProgramTest::TearDown();
    unsetenv("KESTO_ZIRN_BOARDS");
    unsetenv("KESTO_ZIRN_DRIVERS");
    // Its board goes with it: a later test of the process does not find it.
    zirn_emulator::Reset();
  }
};

TEST_F(PanelPlaylistProgram, ARunWaitsOnItsLinesInItsOwnThread) {
  ASSERT_TRUE(PlayListHost().IsBoardPanelMode());
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(601)));
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(602)));
  CPlayListCtrl grid(m_hub.get());
  MakeGrid(grid);
  SetLine(grid, 0, "Delay", MessagePath(601), "00:00:00:09");
  SetLine(grid, 1, "Delay", MessagePath(602), "00:00:00:00");
  SetLine(grid, 2, "End", "", "");
  CPlayListRun run(*m_hub, grid);
  const auto started = std::chrono::steady_clock::now();
  run.OnPlay();
  ASSERT_TRUE(FinishRun(run, 60)) << "the run did not end";
  // Nine frames last about 300 ms at about 30 frames a second. The limit of 250 ms leaves room for
  // rounding, yet a run that skips the delay would fall below it unless it were slow for other
  // reasons.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "the delay was not waited";
  EXPECT_EQ(Document().GetMessageNumber(), 603) << "both lines were read";
  EXPECT_EQ(run.GetStatusText(), "Stopped");
}

}  // namespace
}  // namespace kesto::testing
