// The playlists in the running program: the program answers their questions from the main frame and
// the scene document, and a line's cut transitions are set up on the document's output channel.

#include <gtest/gtest.h>

#include "app/tests/RunningProgram.h"
#include "effects/CutEffect.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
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
    if (column.id < 0) break;
    grid.AddColumn(column);
  }
  grid.InitLines(true, 0);
  CPlayListLine* line = grid.GetLineAt(0);
  ASSERT_NE(line, nullptr);
  const int32_t output = m_session->Output()->ChannelNumber();
  line->SetField(plcol::kChannel, std::to_string(output));
  line->ApplyEffectText("Dissolve");
  ASSERT_NE(line->GetInEffect(), nullptr);
  ASSERT_NE(line->GetOutEffect(), nullptr);
  EXPECT_EQ(line->FieldText(plcol::kEffect), "Dissolve/Dissolve");
  EXPECT_EQ(line->GetOutEffect()->channel, Document().GetChannelManager()->GetChannel(output).get());
  EXPECT_EQ(line->GetOutEffect()->GetParams()->width, Document().GetChannelManager()->GetChannel(output)->GetOutputWidth());
  line->ReleaseCutEffects();
}

}  // namespace
}  // namespace kesto::testing
