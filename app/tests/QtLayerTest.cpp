// The Qt layer in the test process: one QApplication on the off-screen platform for all cases.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QKeyEvent>
#include <QWindow>
#include <QMdiSubWindow>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <thread>

#include "app/tests/OffscreenApplication.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtClipboard.h"
#include "app/ui/QtInputState.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/ShellBoxes.h"
#include "app/ui/QtShell.h"
#include "control/ZltLink.h"
#include "control/Zlt_Config.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

using testing::Application;

// Exercises the Qt side of message delivery, clipboard, message boxes, key state and the main
// window, with real events on the test's own thread. Cases with a worker thread run the
// application's loop until the worker asks it to exit, because the worker's calls are served by
// that loop. Cases that need more of the program build a CMainFrame over a MainWindow, or a whole
// CKestoApp over a QtShell. The prompt and the message hub are process-wide, so a case that
// installs a local one sets it back to null before that local is destroyed.
class QtLayerTest : public ::testing::Test {
protected:
  void SetUp() override { Application(); }
  // What a test left on the clipboard is freed before the process ends (the application object lives on).
  void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

// Message payload that reports its own destruction through freed; the flag it points to must
// outlive the block.
struct Block {
  int value = 0;
  bool* freed = nullptr;
  ~Block() {
    if (freed != nullptr) *freed = true;
  }
};

TEST_F(QtLayerTest, MessagesFromWorkersRunOnTheUserInterfaceThread) {
  QtMessageHub hub;
  ReceiverId frame = hub.AddReceiver("main frame");
  std::thread::id handledOn;
  int blockValue = 0;
  std::vector<UINT> order;
  // The handlers capture locals by reference and run on the test's thread, so only the worker's
  // own result needs the join below.
  hub.SetHandler(frame, 1149, [&](Message& m) -> LRESULT {
    handledOn = std::this_thread::get_id();
    if (Block* b = m.block.Get<Block>()) blockValue = b->value;
    order.push_back(m.message);
    return 1;
  });
  hub.SetHandler(frame, 1608, [&](Message& m) -> LRESULT {
    order.push_back(m.message);
    return LRESULT(m.wParam * 2);
  });

  LRESULT sent = 0;
  std::thread worker([&] {
    auto block = std::make_unique<Block>();
    block->value = 7;
    // Post hands the block over and returns at once, whereas the Send after it waits for its
    // answer.
    hub.Post(frame, 1149, 0, 0, ParamBlock(std::move(block)));
    sent = hub.Send(frame, 1608, 21, 0);  // waits for the loop below
    // Called from the worker, this is queued to the application's thread. Send has returned by
    // then, so both messages are handled before the loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  });
  // The loop must run before the join: the worker waits in Send for this thread, and joining first
  // would leave each waiting for the other.
  QApplication::exec();
  worker.join();
  EXPECT_EQ(handledOn, std::this_thread::get_id());
  EXPECT_EQ(blockValue, 7);
  // The handler doubles wParam, so 21 comes back as 42.
  EXPECT_EQ(sent, 42);
  EXPECT_EQ(order, (std::vector<UINT>{1149, 1608}));
  // On its own thread a send is a direct call.
  EXPECT_EQ(hub.Send(frame, 1608, 5, 0), 10);
}

TEST_F(QtLayerTest, AShutDownHubDropsQueuedMessagesAndFreesTheirBlocks) {
  QtMessageHub hub;
  ReceiverId frame = hub.AddReceiver();
  int handled = 0;
  hub.SetHandler(frame, 1, [&](Message&) -> LRESULT { return ++handled; });
  bool freed = false;
  auto block = std::make_unique<Block>();
  block->freed = &freed;
  // Nothing runs the event loop in this case, so the message is still queued when the hub shuts
  // down.
  ASSERT_TRUE(hub.Post(frame, 1, 0, 0, ParamBlock(std::move(block))));
  hub.Shutdown();
  // The block must be freed by Shutdown itself, not later when the hub is destroyed.
  EXPECT_TRUE(freed);
  EXPECT_FALSE(hub.Post(frame, 1, 0, 0));
  hub.PumpMessages();
  EXPECT_EQ(handled, 0);
}

TEST_F(QtLayerTest, PumpMessagesHandlesWhatIsWaiting) {
  QtMessageHub hub;
  ReceiverId frame = hub.AddReceiver();
  int handled = 0;
  hub.SetHandler(frame, 2, [&](Message&) -> LRESULT { return ++handled; });
  hub.Post(frame, 2, 0, 0);
  hub.Post(frame, 2, 0, 0);
  // A post from the hub's own thread is queued too; only a send there is a direct call.
  EXPECT_EQ(handled, 0);
  hub.PumpMessages();
  EXPECT_EQ(handled, 2);
}

TEST_F(QtLayerTest, TheClipboardCarriesRegisteredFormatsAndText) {
  QtClipboard clipboard;
  UINT message = RegisterClipboardFormat("KestoMessage");
  EXPECT_EQ(QtClipboard::MimeType(message), "application/x-kesto-KestoMessage");
  clipboard.Empty();
  EXPECT_FALSE(clipboard.IsFormatAvailable(message));
  // The zero in the middle would expose code that treats the data as a C string and cuts it short.
  ASSERT_TRUE(clipboard.SetData(message, {1, 2, 0, 3}));
  // The text is added beside the registered format; both must be readable afterwards.
  ASSERT_TRUE(clipboard.SetText("00000012"));
  EXPECT_EQ(clipboard.GetData(message), (std::vector<uint8_t>{1, 2, 0, 3}));
  EXPECT_EQ(clipboard.GetText(), "00000012");
  EXPECT_FALSE(clipboard.SetData(0, {1}));
  // A format nobody put there gives no value, which differs from an empty block of bytes.
  EXPECT_FALSE(clipboard.GetData(0xBFFF).has_value());
  // From a worker thread the work is done on the user-interface thread.
  std::optional<std::string> fromWorker;
  std::thread worker([&] {
    fromWorker = clipboard.GetText();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  });
  QApplication::exec();
  worker.join();
  EXPECT_EQ(fromWorker, "00000012");
}

TEST_F(QtLayerTest, PicturesTravelAsBmpAndOtherProgramsPicturesReadAsPackedPictures) {
  QtClipboard clipboard;
  // A packed 2 x 2, 24-bit picture: rows of 8 bytes (6 and padding), bottom-up.
  std::vector<uint8_t> dib(40 + 16, 0);
  // The info header is little-endian: size 40, width 2, height 2, one plane at offset 12 and 24
  // bits per pixel at offset 14. Each value fits in its lowest byte, so the other bytes stay zero.
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 24;
  // Pixels are stored blue, green, red, so offset 2 of the first pixel is its red byte.
  dib[40 + 2] = 0xFF;  // bottom-left pixel red
  clipboard.Empty();
  ASSERT_TRUE(clipboard.SetData(QtClipboard::kDibFormat, dib));
  EXPECT_EQ(QtClipboard::MimeType(QtClipboard::kDibFormat), "image/bmp");
  EXPECT_EQ(clipboard.GetData(QtClipboard::kDibFormat), dib);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray file = data->data("image/bmp");
  // On the system clipboard the picture gains a 14-byte file header: 14 + 56 = 70 bytes.
  ASSERT_EQ(file.size(), qsizetype(14 + dib.size()));
  EXPECT_TRUE(file.startsWith("BM"));
  // The pixel offset in the file header is 14 + 40 = 54.
  EXPECT_EQ(uint8_t(file[10]), 54) << "the rows follow the two headers";
  EXPECT_TRUE(data->hasImage()) << "offered to programs that take pictures only";
  EXPECT_FALSE(clipboard.SetData(QtClipboard::kDibFormat, {1, 2, 3})) << "no info header";

  // A picture another program put there (no BMP) is read as 24-bit rows.
  QImage image(3, 1, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QGuiApplication::clipboard()->setImage(image);
  const std::optional<std::vector<uint8_t>> read = clipboard.GetData(QtClipboard::kDibFormat);
  ASSERT_TRUE(read.has_value());
  // Three pixels take 9 bytes, and rows are padded to a multiple of four, so the single row needs
  // 12.
  ASSERT_GE(read->size(), 40u + 12u);
  EXPECT_EQ((*read)[14], 24);
  EXPECT_EQ((*read)[4], 3);
  EXPECT_EQ((*read)[40], 0xFF) << "blue first on file";
}

TEST_F(QtLayerTest, WithoutAScreenQuestionsTakeTheirDefaultAnswer) {
  QtBoxDisplay display;
  // None of these styles names a default button, so the first button of each box is the answer:
  // Abort, Yes and OK.
  EXPECT_EQ(display.Show("Kesto is already running!\n", "Warning!", unsigned(MB_ABORTRETRYIGNORE) | MB_ICONWARNING, nullptr),
            IDABORT);
  EXPECT_EQ(display.Show("Save?", "Kesto", MB_YESNOCANCEL, nullptr), IDYES);
  EXPECT_EQ(display.Show("Done", "Kesto", MB_OK, nullptr), IDOK);
}

TEST_F(QtLayerTest, KeyStateFollowsKeyEvents) {
  QtInputState state;
  QWidget target;
  EXPECT_FALSE(state.IsKeyDown(VK_ESCAPE));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The events go to a widget the state object was never given, so it has to hear keys from the
  // whole application.
  QApplication::sendEvent(&target, &press);
  EXPECT_TRUE(state.IsKeyDown(VK_ESCAPE));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&target, &release);
  EXPECT_FALSE(state.IsKeyDown(VK_ESCAPE));
  EXPECT_FALSE(state.IsKeyDown(VK_CONTROL));
}

// Records the keys it hears and swallows them while asked to.
class RecordingKeyWatcher : public IKeyWatcher {
public:
  // Returning true tells the caller that the key is used up; the key is recorded in either case.
  bool OnKey(const KeyEvent& key) override {
    heard.push_back(key);
    return swallow;
  }
  std::vector<KeyEvent> heard;
  bool swallow = true;
};

TEST_F(QtLayerTest, KeyWatchersHearWindowKeysOnceWithTheirScanWords) {
  QtInputState state;
  RecordingKeyWatcher watcher;
  state.AddKeyWatcher(&watcher);
  QWindow window;
  // F5 is X11 key code 71 (the Linux code 63, set-1 scan code 0x3F); Page Up is 112, an extended key.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 71, 0, 0);
  QApplication::sendEvent(&window, &f5);
  // The last argument marks the event as an automatic repeat, which must reach the watcher as
  // repeat.
  QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier, 112, 0, 0, QString(), true);
  QApplication::sendEvent(&window, &pageUp);
  QWidget widget;  // keys climbing the widgets are not heard again
  QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 71, 0, 0);
  QApplication::sendEvent(&widget, &again);
  // Three events were sent, but only the two addressed to the window count.
  ASSERT_EQ(watcher.heard.size(), 2u);
  EXPECT_EQ(watcher.heard[0].scanWord, 0x3F);
  EXPECT_EQ(watcher.heard[0].virtualKey, 0x74);
  EXPECT_TRUE(watcher.heard[0].down);
  EXPECT_FALSE(watcher.heard[0].repeat);
  // Page Up has scan code 0x49, and the extended flag adds 0x100.
  EXPECT_EQ(watcher.heard[1].scanWord, 0x149);
  EXPECT_TRUE(watcher.heard[1].repeat);
  // The watcher is held by pointer, so it is removed before it goes out of scope; the F5 sent
  // afterwards must not reach it.
  state.RemoveKeyWatcher(&watcher);
  QApplication::sendEvent(&window, &f5);
  EXPECT_EQ(watcher.heard.size(), 2u);
}

TEST_F(QtLayerTest, StartUpReachesTheShownMainWindowAndExitsCleanly) {
  testing::ConfigFolder folder;
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  // Declared outside the inner scope so that the shell outlives the application object that uses
  // it.
  QtShell shell;
  {
    CKestoApp app(&shell, {}, (folder.Path() / "kesto").string());
    ASSERT_TRUE(app.InitInstance());
    MainWindow* main = shell.GetMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->DocumentCount(), 1);
    // The first document is the canvas frame, titled after the message and its channel.
    EXPECT_TRUE(main->ActiveDocument()->windowTitle().startsWith("Msg: Untitled"));
    bool closed = false;
    QObject::connect(main, &MainWindow::closing, [&] { closed = true; });
    // A zero timer fires once the loop runs, so the window closes from inside Run and makes it
    // return.
    QTimer::singleShot(0, main, [main] { main->close(); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  // The default is 0, so reading 1 shows that the value was written during the run.
  EXPECT_EQ(GetProfileInt("KestoStatus", "Exit", 0), 1);
  EXPECT_TRUE(prompt.Asked().empty());
  SetPrompt(nullptr);
}

TEST_F(QtLayerTest, StartUpOpensTheZeltrinLinkAndExitClosesIt) {
  testing::ConfigFolder folder;
  HKEY key = nullptr;
  // The link settings are written before InitInstance, because the link is already open when that
  // call returns.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
  RegSetDword(key, "SerialPort", 4);
  RegSetDword(key, "Telnet Port", 0);
  RegCloseKey(key);
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  QtShell shell;
  {
    CKestoApp app(&shell, {}, (folder.Path() / "kesto").string());
    ASSERT_TRUE(app.InitInstance());
    MainWindow* main = shell.GetMainWindow();
    ASSERT_NE(GetZltLink().TelnetServer(), nullptr);
    // The command process gets the frame's message directory with a slash added at the end.
    EXPECT_EQ(GetZltCmdProcess().GetMessageDirectory(), app.GetMainFrame()->GetMessagesDirectory() + "/");
    // Pending events are handled first, so that a queued update of the status pane has arrived
    // before its text is read.
    QCoreApplication::processEvents();
    auto* pane = main->findChild<QLabel*>("ZltStatusPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), "Zlt-T");
    EXPECT_TRUE(pane->isEnabled());
    bool command = false;
    for (QAction* menu : main->menuBar()->actions()) {
      if (menu->menu() == nullptr) continue;
      // The flag is only ever raised, so the command may sit in any menu.
      for (QAction* item : menu->menu()->actions()) command = command || item->data().toInt() == kZltSettingsCommand;
    }
    EXPECT_TRUE(command);
    QTimer::singleShot(0, main, [main] { main->close(); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    // Checked while the application object still exists, so ExitInstance must have closed the
    // server, not the destructor.
    EXPECT_EQ(GetZltLink().TelnetServer(), nullptr);
  }
  EXPECT_TRUE(prompt.Asked().empty());
  SetPrompt(nullptr);
}

class CountingPlaylist : public TimecodeReceiver {
public:
  int ticks = 0;
  // Only the number of calls matters here; the timecode is ignored.
  void OnTimecode(const Timecode&) override { ++ticks; }
};

TEST_F(QtLayerTest, TheMainWindowRunsTimerTwelveHundredForItsModel) {
  testing::ConfigFolder folder;
  {
    MainWindow window;
    CMainFrame frame(folder.Path().string());
    ASSERT_TRUE(frame.OnCreate(&window, false));
    EXPECT_EQ(window.Model(), &frame);
    EXPECT_TRUE(window.TimecodeTimer().isActive());
    EXPECT_EQ(window.TimecodeTimer().interval(), kTimecodeTimerPeriodMs);
    CountingPlaylist playlist;
    frame.AddPlaylistView(&playlist);
    // Waits for ticks, not for a time; the bound only keeps a broken build from hanging.
    QElapsedTimer bound;
    // Each turn of the loop waits at most 50 ms for events, so the bound is looked at even when
    // none arrive.
    bound.start();
    while (playlist.ticks < 2 && bound.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Two ticks show that the timer repeats and does not fire just once.
    EXPECT_GE(playlist.ticks, 2);

    window.show();
    window.hide();
    window.show();
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(window.windowTitle(), "Kesto");
    // A status text from another thread lands on the window's thread.
    std::thread([&] { frame.SetStatusText("Time updated to 00:00:01:00"); }).join();
    // The thread has been joined, so its text is already queued and one pass over the events shows
    // it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Time updated to 00:00:01:00");
    // Destroying the model stops the timer and detaches it from the window, which can then close
    // without calling into it.
    frame.OnDestroy();
    EXPECT_FALSE(window.TimecodeTimer().isActive());
    EXPECT_EQ(window.Model(), nullptr);
    window.close();
  }
}

TEST_F(QtLayerTest, TheMainWindowsMenusAndButtonsRunThroughTheCommandLayer) {
  testing::ConfigFolder folder;
  // Declared outside the inner scope, so the hub outlives the window and the frame that post to
  // it.
  QtMessageHub hub;
  SetMessageHub(&hub);
  {
    MainWindow window;
    CMainFrame frame(folder.Path().string());
    ASSERT_TRUE(frame.OnCreate(&window, false));
    QAction* objectMode = window.CommandAction(32948);
    QAction* editScale = window.CommandAction(32930);
    // Both lookups must succeed before the pointers are used below.
    ASSERT_TRUE(objectMode && editScale);
    // Without a canvas the mode buttons are disabled; the frame's own commands are not.
    window.UpdateCommandActions();
    EXPECT_FALSE(objectMode->isEnabled());
    EXPECT_TRUE(window.CommandAction(32897)->isEnabled());
    EXPECT_TRUE(window.CommandAction(40048)->isEnabled());

    // A disabled item does nothing; an enabled one is posted and runs when the hub gets to it.
    objectMode->trigger();
    QAction* overstrike = window.CommandAction(32866);
    overstrike->trigger();
    // Still in insert mode: triggering has only posted the command, and PumpMessages below runs
    // it.
    EXPECT_TRUE(frame.IsInsertMode());
    hub.PumpMessages();
    // Still in this mode although objectMode was triggered first, so the disabled item posted
    // nothing.
    EXPECT_TRUE(frame.IsCgMode());
    EXPECT_FALSE(frame.IsInsertMode());
    // The frame's state shows in the check marks.
    frame.SetCurrentEditMode(2);
    // The check marks are read from the frame at this call; setting the mode alone is not relied
    // on to refresh them.
    window.UpdateCommandActions();
    EXPECT_TRUE(editScale->isChecked());
    EXPECT_FALSE(window.CommandAction(32928)->isChecked());

    // The playout button toggles the mode (no password stored) and shows it.
    window.CommandAction(40048)->trigger();
    hub.PumpMessages();
    EXPECT_TRUE(frame.IsPlayoutMode());
    // No UpdateCommandActions is called here: running the command must refresh the check mark by
    // itself.
    EXPECT_TRUE(window.CommandAction(40048)->isChecked());
    window.CommandAction(40048)->trigger();
    hub.PumpMessages();
    EXPECT_FALSE(frame.IsPlayoutMode());
    frame.OnDestroy();
  }
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto
