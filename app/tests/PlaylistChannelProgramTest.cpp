// The playlist window and the output channels in the running program: a Take pressed while the
// channel plays is only noted on the channel, the cut effects of the lines let go of the channels
// when the scene document and its channels close, and are set up again when a channel makes its
// off-screen context anew.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QRadioButton>

#include <string>

#include "app/CanvasLink.h"
#include "app/tests/OnAirProgram.h"
#include "app/ui/QtShell.h"
#include "platform/MainFrameMessages.h"
#include "app/tests/CanvasTextWindow.h"
#include "canvas/MfcglView.h"
#include "platform/testing/WaitUntil.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListLine.h"
#include "playlist/ui/PlayListDialogView.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "effects/CutEffect.h"

namespace kesto {
namespace {

class PlaylistChannelProgram : public testing::OnAirProgramTest {
protected:
  void TearDown() override {
    if (m_view) m_view->close();
    for (int turn = 0; turn < 20 && m_view; ++turn) QApplication::processEvents();
    OnAirProgramTest::TearDown();
  }
  QPointer<PlayListDialogView> m_view;
};

TEST_F(PlaylistChannelProgram, ATakeWhileTheChannelPlaysOnlySetsTheChannelsTakeFlag) {
  StartProgram("kesto-playlist-take-flag");
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"PLAYING", 600, 160, "Text", 600), nullptr);
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_FALSE(channel->IsTakePending());
  m_view = PlayListDialogView::Open(Window());
  ASSERT_NE(m_view, nullptr);
  CPlayListDialog& dialog = m_view->Dialog();

  // The canvas plays its twenty-second scene; the playlist's Take comes meanwhile.
  ICanvasLink* link = m_frame->GetCanvasView();
  ASSERT_NE(link, nullptr);
  link->RunCommand(int(CMfcglView::kCmdPlay));
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return channel->IsBusy() || channel->IsPlaying();
  })) << "the canvas did not play";
  dialog.OnCommand(CPlayListDialog::kTakeButton);
  EXPECT_TRUE(channel->IsTakePending()) << "the channel did not note the take";
  EXPECT_FALSE(dialog.IsExecutorRunning()) << "the take ran while the channel played";

  m_session->Canvas()->AbortPlayback(true);
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return !channel->IsBusy() && !channel->IsPlaying();
  }));
}

TEST_F(PlaylistChannelProgram, TheLinesCutEffectsAreReleasedWhenTheChannelsClose) {
  StartProgram("kesto-playlist-channel-close");
  m_view = PlayListDialogView::Open(Window());
  ASSERT_NE(m_view, nullptr);
  CPlayListCtrl& grid = m_view->Dialog().Grid();
  const int32_t output = m_session->Output()->ChannelNumber();
  for (int32_t row : {0, 1}) {
    CPlayListLine* line = grid.GetLineAt(row);
    ASSERT_NE(line, nullptr);
    line->SetField(plcol::kChannel, std::to_string(output));
    line->ApplyEffectText("Dissolve");
    ASSERT_NE(line->GetInEffect(), nullptr);
    ASSERT_NE(line->GetOutEffect(), nullptr);
    EXPECT_EQ(line->GetOutEffect()->channel, Document().GetChannelManager()->GetChannel(output).get());
  }

  // The program closes its scene document, and the channels with it; the playlist window stays.
  m_shell->CloseDocuments();
  ASSERT_TRUE(m_view);
  for (int32_t row : {0, 1}) {
    CPlayListLine* line = grid.GetLineAt(row);
    EXPECT_EQ(line->GetInEffect(), nullptr) << "line " << row << " still holds a transition of a closed channel";
    EXPECT_EQ(line->GetOutEffect(), nullptr) << "line " << row;
    EXPECT_EQ(line->FieldText(plcol::kEffect), "Dissolve/Dissolve") << "the line keeps its choice";
  }
}

// The operator switches the output to HD: the channel's off-screen context is made again in the new
// size at the next take, and the lines' transitions on that channel are prepared again for it.
TEST_F(PlaylistChannelProgram, TheLinesCutEffectsAreSetUpAgainWhenTheChannelMakesItsContextAnew) {
  constexpr UINT kCanvasResolutionCommand = 32963;
  StartProgram("kesto-playlist-channel-context");
  m_view = PlayListDialogView::Open(Window());
  ASSERT_NE(m_view, nullptr);
  CPlayListCtrl& grid = m_view->Dialog().Grid();
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  CPlayListLine* line = grid.GetLineAt(0);
  ASSERT_NE(line, nullptr);
  line->SetField(plcol::kChannel, std::to_string(channel->GetNumber()));
  line->ApplyEffectText("Dissolve");
  ASSERT_NE(line->GetInEffect(), nullptr);
  ASSERT_NE(line->GetInEffect()->GetParams(), nullptr);
  ASSERT_NE(line->GetInEffect()->GetParams()->width, 1280);
  line->GetInEffect()->frameCounter = 7;  // the transition has run part of the way

  bool opened = false;
  testing::WhenModalOpens("CanvasResolution", [&opened](QDialog* dialog) {
    opened = true;
    for (auto* radio : dialog->findChildren<QRadioButton*>())
      if (radio->text() == "HDTV &720p") radio->click();
    dialog->accept();
  });
  ASSERT_TRUE(m_frame->OnCmdMsg(kCanvasResolutionCommand, CN_COMMAND, nullptr));
  ASSERT_TRUE(opened);
  channel->PrepareNewScene(20);
  ASSERT_NE(testing::SelectNewTextWindow(m_session->Canvas(), Document(), "Title"), nullptr);
  const int64_t taken = Output().FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(Output().WaitForFrames(taken, 30000)) << "no output frame after the take";
  ASSERT_EQ(Output().LatestFrame().width, 1280);

  CCutEffect* in = line->GetInEffect();
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return in->GetParams()->width == 1280 && in->GetParams()->height == 720;
  })) << "the line's transition is still sized " << in->GetParams()->width << "x" << in->GetParams()->height;
  EXPECT_EQ(in->frameCounter, 0) << "the transition was not made ready to run again";
  ASSERT_NE(line->GetOutEffect(), nullptr);
  EXPECT_EQ(line->GetOutEffect()->GetParams()->width, 1280);
}

}  // namespace
}  // namespace kesto
