// The playlist pane in the running program: its placement "Playlist  1" is saved when it closes and taken
// again when it opens, and its grid's rows follow the playlist font.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/PanePlacement.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramPlaylistPlacement.h"
#include "playlist/PlayListDisplay.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListDoc.h"
#include "playlist/ui/PlayListViewFrame.h"

namespace kesto::testing {
namespace {

class PlaylistPaneProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-playlistpane"); }
  void TearDown() override {
    // The font name is set through a free function and not held by the fixture, so it is emptied
    // here before the program is torn down.
    SetPlaylistFontName("");
    RunningProgramTest::TearDown();
  }
  // Finds the pane by the type of the widget inside each document window, not by its title. Gives
  // the first match, or null when no playlist is open.
  QMdiSubWindow* PlaylistWindow() {
    for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
      if (dynamic_cast<PlayListViewFrame*>(window->widget()) != nullptr) return window;
    return nullptr;
  }
};

TEST_F(PlaylistPaneProgram, ThePlacementIsSavedOnCloseAndTakenOnOpen) {
  PanePlacement none;
  // Nothing is stored before the first close, so the placement read back later can only come from
  // this test.
  EXPECT_FALSE(RestorePanePlacement(kPlaylistPaneSection, none));
  ASSERT_NE(OpenPlaylistDocument(m_shell->GetMainWindow()->DocumentArea(), {}), nullptr);
  QMdiSubWindow* window = PlaylistWindow();
  ASSERT_NE(window, nullptr);
  window->setGeometry(40, 30, 500, 220);
  ASSERT_TRUE(GetPlaylistDocTemplate()->CloseDocument());
  QCoreApplication::processEvents();
  PanePlacement saved;
  ASSERT_TRUE(RestorePanePlacement(kPlaylistPaneSection, saved));
  EXPECT_EQ(saved.rect.left, 40);
  EXPECT_EQ(saved.rect.top, 30);
  // The rectangle holds edges, not a size: with left at 40, a right edge of 540 gives the width of
  // 500.
  EXPECT_EQ(saved.rect.right - saved.rect.left, 500);

  ASSERT_NE(OpenPlaylistDocument(m_shell->GetMainWindow()->DocumentArea(), {}), nullptr);
  // The first window went with its document, so the pointer is fetched again rather than reused.
  window = PlaylistWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->geometry(), QRect(40, 30, 500, 220));
}

TEST_F(PlaylistPaneProgram, TheGridsRowsFollowThePlaylistFont) {
  EXPECT_EQ(PlayListHost().GetPlaylistLineHeight(), 22);
  SetPlaylistFontName("Liberation Sans");
  SetPlaylistFontSize(12);
  EXPECT_EQ(PlayListHost().GetPlaylistLineHeight(), 27);
  EXPECT_EQ(GetTextOffset(), 9);
}

}  // namespace
}  // namespace kesto::testing
