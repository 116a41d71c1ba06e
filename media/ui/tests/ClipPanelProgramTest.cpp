// The clip control panel in the running program: the Window menu opens it in the workspace, the
// application answers it as its clip file view, and ".ccf" files opened by the program are recalled
// by it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "devices/clip/ClipDevices.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "media/clip/ClipPrimitive.h"
#include "media/ClipFileView.h"
#include "media/tests/ClipFixtures.h"
#include "media/ui/ClipFileForm.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Runs the whole program with a test device in place of the Tavisk DDR, and reaches the panel
// through the menu as a user would.
class ClipPanelProgramTest : public testing::RunningProgramTest {
protected:
  // The device table holds the address of m_tavisk, a member of this fixture. The entry is cleared
  // before the base class tears the program down, so no pointer to it is left once the fixture is
  // destroyed.
  void TearDown() override {
    SetClipDevice(ClipDeviceKind::TaviskDDR, nullptr);
    RunningProgramTest::TearDown();
  }
  // Finds the action by the command number stored in its data and triggers the first match only.
  // An action without data reads as 0, so an id of 0 would match those; an unknown id fails the
  // test instead of passing silently.
  void TriggerMenu(UINT id) {
    for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>()) {
      if (action->data().toUInt() == id) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu command " << id;
  }
  testing::TestClipDevice m_tavisk;
};

TEST_F(ClipPanelProgramTest, TheWindowMenuOpensThePanelAndClipFilesComeBackThroughIt) {
  StartProgram("kesto_clip_panel");
  // Set before the device is registered and the panel opened, so the panel meets the device in
  // this state when it builds its list.
  m_tavisk.tavisk = true;
  SetClipDevice(ClipDeviceKind::TaviskDDR, &m_tavisk);
  EXPECT_EQ(m_app->GetClipFileView(), nullptr);
  TriggerMenu(33160);
  CClipFileView* panel = m_app->GetClipFileView();
  ASSERT_NE(panel, nullptr);
  ClipFileForm* form = OpenClipControlForm();
  ASSERT_NE(form, nullptr);
  // The form sits directly in its MDI frame, so its parent widget is the subwindow; the cast gives
  // null if the panel was opened as a window of its own.
  auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->mdiArea(), m_shell->GetMainWindow()->DocumentArea());
  EXPECT_EQ(frame->windowTitle(), "Clip Control Panel");
  ASSERT_FALSE(panel->Entries().empty());
  EXPECT_EQ(panel->SelectedLabel, "Tavisk DDR");

  // A clip file kept by the panel comes back through the program's file opening.
  panel->OnFileEdited("event 4");
  panel->OnTimeCodeChanged(CClipFileView::IdInPoint, 3);
  panel->OnTimeCodeChanged(CClipFileView::IdOutPoint, 90);
  const std::string path = (m_folder.Path() / "Opening.ccf").string();
  ASSERT_TRUE(panel->SaveClipFile(path, false));
  // Overwrites the name after saving, so that "event 4" below can come only from the file.
  panel->OnFileEdited("other");
  // Forgets the device calls made so far; the one Load counted below then belongs to opening the
  // file.
  m_tavisk.ClearJournal();
  EXPECT_TRUE(bool(m_app->OpenFileByType(path, false)));
  EXPECT_EQ(m_app->GetClipFileView(), panel);
  EXPECT_EQ(panel->FileName, "event 4");
  EXPECT_EQ(panel->InPoint, 3);
  EXPECT_EQ(m_tavisk.JournalOf("Load").size(), 1u);

  // The command again closes the panel and opens a new one.
  TriggerMenu(33160);
  // Delivers pending deferred deletions first, so that the count below covers just the forms that
  // remain.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(m_app->GetClipFileView(), nullptr);
  EXPECT_EQ(m_shell->GetMainWindow()->DocumentArea()->findChildren<ClipFileForm*>().size(), 1);
  // The last in point is static and outlives the closed panel: the 3 recalled from the file is
  // still there after the reopening.
  EXPECT_EQ(CClipFileView::LastInPoint, 3);
}

TEST_F(ClipPanelProgramTest, TimelineAddPutsAVideoClipIntoTheActiveSceneWithUndo) {
  StartProgram("kesto_clip_timeline");
  m_tavisk.tavisk = true;
  SetClipDevice(ClipDeviceKind::TaviskDDR, &m_tavisk);
  TriggerMenu(33160);
  CClipFileView* panel = m_app->GetClipFileView();
  ASSERT_NE(panel, nullptr);
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  ASSERT_NE(document, nullptr);
  CSceneGraph* graph = document->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  // The count is compared relative to this value, so the test does not depend on how many nodes
  // the program's starting scene holds.
  const size_t before = graph->GetNodeCount();

  panel->OnFileEdited("opener");
  panel->OnTimeCodeChanged(CClipFileView::IdInPoint, 5);
  panel->OnTimeCodeChanged(CClipFileView::IdOutPoint, 80);
  // Takes the name and points entered just above; the new node's clip record must carry "opener"
  // and 5.
  panel->OnCommand(CClipFileView::IdTimelineAdd);
  ASSERT_EQ(graph->GetNodeCount(), before + 1);
  CNode* node = graph->FindNodeByName("Video Clip 1");
  ASSERT_NE(node, nullptr);
  auto* clip = dynamic_cast<CClipPrimitive*>(node->GetPrimitive());
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(clip->GetClipRecord(), nullptr);
  EXPECT_EQ(clip->GetClipRecord()->FileName, "opener");
  EXPECT_EQ(clip->GetClipRecord()->InPoint, 5);

  // Undo takes it out again.
  ASSERT_TRUE(document->GetUndoList()->CanUndo());
  // A single undo step must remove the whole addition, bringing the node count back to its
  // starting value.
  EXPECT_TRUE(document->GetUndoList()->Undo());
  EXPECT_EQ(graph->GetNodeCount(), before);
}

}  // namespace
}  // namespace kesto
