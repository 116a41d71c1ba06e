// The running program's operator tools and accessors: the tool menu items reach their windows (the
// compose password is stored only as a salted hash), Multi-View switches the canvas channel, the
// playlist's Stop and close, the menu keys on their US-English keys, the "NUM" pane's icon, and the
// frame's accessors answered by the main window.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

#include "app/ShellDialogs.h"
#include "platform/Profile.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/KeyRouter.h"
#include "app/ui/PropertiesWindow.h"
#include "platform/WindowLayout.h"
#include "properties/ui/StyleFrameWidget.h"
#include "app/ui/ShellBars.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "playlist/PlayListDialog.h"
#include "playlist/ui/PlayListViewFrame.h"

namespace kesto::testing {
namespace {

bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class OperatorToolsProgramTest : public RunningProgramTest {};

TEST_F(OperatorToolsProgramTest, ToolsAndAccessorsOfTheRunningProgram) {
  StartProgram("operator-tools");
  MainWindow* main = m_shell->GetMainWindow();
  for (UINT id : {kEnableLoggerCommand, kComposePasswordCommand, kShortcutKeysCommand, kMultiViewCommand,
                  kMoreInfoCommand})
    EXPECT_NE(main->CommandAction(id), nullptr) << id;

  // Multi-View: enabled with the canvas, switches its channel and shows the state.
  main->UpdateCommandActions();
  QAction* multiView = main->CommandAction(kMultiViewCommand);
  EXPECT_TRUE(multiView->isEnabled());
  EXPECT_FALSE(multiView->isChecked());
  main->Commands().Execute(kMultiViewCommand);
  ASSERT_NE(Channel(), nullptr);
  EXPECT_TRUE(Channel()->IsChannelMultiView());
  main->UpdateCommandActions();
  EXPECT_TRUE(multiView->isChecked());
  main->Commands().Execute(kMultiViewCommand);
  EXPECT_FALSE(Channel()->IsChannelMultiView());

  // Playout mode's menus, twice in and out: the full menus and Config items come back.
  auto visibleItems = [main](const QString& title) {
    QStringList items;
    for (QAction* action : main->menuBar()->actions()) {
      if (action->text() != title || action->menu() == nullptr) continue;
      if (!action->isVisible()) return QStringList{"<hidden>"};
      for (QAction* item : action->menu()->actions())
        if (item->isVisible() && !item->isSeparator()) items << item->text();
    }
    return items;
  };
  const QStringList fullConfig = visibleItems("&Config");
  ASSERT_FALSE(fullConfig.isEmpty());
  for (int round = 0; round < 2; ++round) {
    main->Commands().Execute(40048);
    ASSERT_TRUE(m_frame->IsPlayoutMode());
    EXPECT_EQ(visibleItems("&Edit"), QStringList{"<hidden>"});
    EXPECT_EQ(visibleItems("&Tools"), QStringList{"<hidden>"});
    EXPECT_EQ(visibleItems("&Config"), (QStringList{"&Preferences", "Save User Pro&file...", "L&oad User Profile..."}));
    main->Commands().Execute(40048);
    ASSERT_FALSE(m_frame->IsPlayoutMode());
    EXPECT_EQ(visibleItems("&Config"), fullConfig);
    EXPECT_NE(visibleItems("&Edit"), QStringList{"<hidden>"});
  }

  // Set Compose Password: the password is kept only as a salted hash.
  WhenModalOpens("ComposePasswordDialog", [](QDialog* dialog) {
    dialog->findChild<QLineEdit*>("password")->setText("on-air-secret");
    dialog->accept();
  });
  main->Commands().Execute(kComposePasswordCommand);
  const std::string stored = ReadPasswordHash();
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("on-air-secret"), std::string::npos);
  EXPECT_TRUE(PasswordMatchesHash(stored, "on-air-secret"));
  EXPECT_FALSE(PasswordMatchesHash(stored, "guess"));

  // More Info: the contact dialog, modal.
  bool shown = false;
  WhenModalOpens("MoreInfoDialog", [&shown](QDialog* dialog) {
    shown = true;
    dialog->accept();
  });
  main->Commands().Execute(kMoreInfoCommand);
  EXPECT_TRUE(shown);

  // About: the box with the program's title, version and folder.
  QString aboutTitle, aboutFolder;
  WhenModalOpens("AboutDialog", [&](QDialog* dialog) {
    aboutTitle = dialog->findChild<QLabel*>("title")->text();
    aboutFolder = dialog->findChild<QLineEdit*>("folder")->text();
    dialog->accept();
  });
  main->Commands().Execute(kAboutCommand);
  EXPECT_TRUE(aboutTitle.startsWith("Kesto Studio")) << aboutTitle.toStdString();
  EXPECT_TRUE(aboutTitle.endsWith(" (OFFLINE)")) << aboutTitle.toStdString();
  EXPECT_EQ(aboutFolder.toStdString(), m_folder.Path().string());
  EXPECT_GT(m_app->GetVersion(), 0.0);

  // Menu keys on their US-English key: an accelerator, else the menu of that mnemonic.
  QAction* swapUp = main->CommandAction(33214);  // Alt+P
  ASSERT_NE(swapUp, nullptr);
  swapUp->setEnabled(true);
  int triggered = 0;
  QObject::connect(swapUp, &QAction::triggered, [&triggered] { ++triggered; });
  EXPECT_TRUE(main->RunMenuKey('P', Qt::AltModifier));
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(main->RunMenuKey('C', Qt::AltModifier));
  ASSERT_NE(main->menuBar()->activeAction(), nullptr);
  EXPECT_EQ(main->menuBar()->activeAction()->text(), "&Config");
  main->menuBar()->setActiveAction(nullptr);
  // A key that nothing is bound to runs nothing.
  EXPECT_FALSE(main->RunMenuKey('J', Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));

  // The "NUM" pane's icon follows NUM LOCK.
  CKestoStatusBar& bar = m_frame->GetStatusBar();
  const int num = bar.CommandToIndex(kNumLockPaneId);
  ASSERT_GE(num, 0);
  main->Keys()->SetNumLock(true);
  EXPECT_TRUE(WaitUntil([&] { return bar.GetPane(num)->icon; }));
  main->Keys()->SetNumLock(false);
  EXPECT_TRUE(WaitUntil([&] { return !bar.GetPane(num)->icon; }));

  // Accessors the main window answers.
  main->OpenProperties();
  ASSERT_NE(main->Properties(), nullptr);
  EXPECT_NE(m_frame->GetStyleView(), nullptr);
  EXPECT_EQ(m_frame->GetStyleView(), static_cast<void*>(main->Properties()->View()));
  Document().SetMessageNumber(77);
  EXPECT_EQ(m_frame->GetCanvasMessageNumber(), 77);
  EXPECT_EQ(m_frame->SetCanvasMessageNumber(78), 1);
  EXPECT_EQ(Document().GetMessageNumber(), 78);
  POINT erase{0, 0};
  EXPECT_EQ(m_frame->GetEraseButtonPosition(erase), main->ToolbarButtonPlace(32773).has_value());
  EXPECT_FALSE(m_frame->IsPlaylistRunning());
  EXPECT_NE(m_frame->GetBrowserFrame(), 0u);  // the browser window of the first start
  EXPECT_EQ(m_frame->ApplyFontKey("Title"), 0) << "no style has that key";

  // Layout windows by name, in any case: the properties window is brought forward, a missing one is not.
  ASSERT_FALSE(m_app->LayoutWindows().empty());
  main->DocumentArea()->setActiveSubWindow(main->CanvasFrame());
  EXPECT_TRUE(m_app->ActivateLayoutWindow("property sheet"));
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(main->Properties()->Frame()));
  EXPECT_TRUE(m_app->ActivateLayoutWindow("CANVAS"));
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), main->CanvasFrame());
  EXPECT_FALSE(m_app->ActivateLayoutWindow("Scene Tree"));
  EXPECT_FALSE(m_app->ActivateLayoutWindow("No Such Window"));

  // The layout at the close: old tool records go, the main frame and the canvas are written.
  SavePlacementRecord(kSceneTreeRecord, RECT{1, 2, 3, 4});
  m_frame->Commands().saveWindowLayout();
  EXPECT_FALSE(ProfileSectionExists(kSceneTreeRecord));
  const std::optional<StoredPlacement> mainRecord = LoadPlacementRecord(kMainFrameRecord);
  ASSERT_TRUE(mainRecord.has_value());
  EXPECT_GT(mainRecord->rect.right, mainRecord->rect.left);
  EXPECT_TRUE(LoadPlacementRecord(kCanvasRecord).has_value());
  EXPECT_TRUE(main->RestoreMainFramePlacement());

  // Stop Playlist with close: the playlist is stopped and its document closed.
  ASSERT_NE(OpenPlaylistDocument(main->DocumentArea(), {}), nullptr);
  ASSERT_NE(FirstPlayListDialog(), nullptr);
  EXPECT_EQ(m_app->StopPlaylist(true), 1);
  EXPECT_TRUE(WaitUntil([] { return FirstPlayListDialog() == nullptr; }));
  EXPECT_EQ(m_app->StopPlaylist(false), 0);
}

}  // namespace
}  // namespace kesto::testing
