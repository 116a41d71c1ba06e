// The playlist window's cue-clip option in the running program: a Take cues a line whose message
// holds a clip element, the next Take prepares the scene's clip on the channel and remembers it
// instead of playing, and the Take after that plays the line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <chrono>

#include "app/tests/RunningProgram.h"
#include "media/ClipData.h"
#include "media/clip/ClipPrimitive.h"
#include "platform/testing/WaitUntil.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListLine.h"
#include "playlist/ui/PlayListDialogView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class PlaylistCueClipProgram : public testing::RunningProgramTest {
protected:
  bool FinishRun(CPlayListDialog& dialog) {
    return testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          return dialog.GetExecutor() == nullptr || dialog.GetExecutor()->HasEnded();
        },
        std::chrono::seconds(30));
  }
  // The window lets the next Take in once the last one has finished.
  bool TakeEnabled(CPlayListDialog& dialog) {
    return testing::WaitUntil([&] {
      QApplication::processEvents();
      return dialog.IsTakeEnabled();
    });
  }
};

TEST_F(PlaylistCueClipProgram, TheTakeAfterTheCuePreparesTheScenesClipAndTheNextPlaysIt) {
  StartProgram("kesto-playlist-cue-clip");
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CClipData record;
  record.FileName = "intro.avi";
  record.HardwareName = "No Such Player";
  record.SetVideo(true);
  auto* node = new CNode(new CClipPrimitive(record), graph, true);
  node->SetName("Intro");
  graph->AddNode(node, nullptr, -1, false);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(631)));

  QPointer<PlayListDialogView> view = PlayListDialogView::Open(m_shell->GetMainWindow());
  ASSERT_NE(view, nullptr);
  CPlayListDialog& dialog = view->Dialog();
  dialog.playlistFlags |= 1;  // "Cue Clip" of the configuration dialog
  dialog.UpdateTakeButton(false);
  ASSERT_TRUE(dialog.clipTakeOption.load());
  CPlayListCtrl& grid = dialog.Grid();
  grid.GetLineAt(0)->SetField(plcol::kControl, "Delay");
  grid.GetLineAt(0)->SetField(plcol::kParameter, "00:00:00:00");
  grid.GetLineAt(0)->SetField(plcol::kFileName, MessagePath(631));

  ASSERT_TRUE(dialog.OnTake());  // cues the line
  ASSERT_TRUE(FinishRun(dialog));
  ASSERT_NE(dialog.cueState.load(), 0) << "the line was not cued";
  ASSERT_TRUE(TakeEnabled(dialog));
  ASSERT_TRUE(dialog.OnTake());  // prepares the clip: nothing plays yet
  ASSERT_TRUE(FinishRun(dialog));
  {
    std::lock_guard<std::mutex> lock(dialog.clipLock);
    EXPECT_EQ(dialog.rememberedClip, "intro.avi") << "the scene's clip was not found";
  }
  EXPECT_NE(dialog.cueState.load(), 0) << "the line played before its clip was prepared";
  EXPECT_EQ(dialog.GetDocumentAirLine(), -1);
  ASSERT_TRUE(TakeEnabled(dialog));
  ASSERT_TRUE(dialog.OnTake());  // plays the line
  ASSERT_TRUE(FinishRun(dialog));
  EXPECT_EQ(dialog.GetDocumentAirLine(), 0);
  // The line's message plays on the canvas; the program closes its document (below, at the end of the
  // run) while the canvas may still be playing it.
  CSceneGraph* shown = Channel()->GetSceneGraph();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->FindNodeByName("Intro"), nullptr) << "the canvas does not show the line's message";

  view->close();
  for (int turn = 0; turn < 20 && view; ++turn) QApplication::processEvents();
}

}  // namespace
}  // namespace kesto
