// A message read as a new scene (Kesto.Read with its second argument True, or File > Read Message with
// Shift held) in the running program: the canvas's current scene record is filled in place only while
// it is an untouched new scene, by the "FULLSCREEN2MODE" preference; any other scene stays as it is
// beside the new one.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "document/TimelineDoc.h"
#include "platform/Profile.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

constexpr UINT kInsertTextWindow = 32947;

// What the operator did to the new scene before the read.
enum class Touch { nothing, moveCamera, insertTextWindow, markChanged };

struct ReadCase {
  const char* name;
  int fullScreen2DMode;  // the preference
  Touch touch;
  bool reused;
};

class ReadAsNewSceneProgramTest : public testing::RunningProgramTest, public ::testing::WithParamInterface<ReadCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(WriteProfileInt("Preference", "FULLSCREEN2MODE", GetParam().fullScreen2DMode));
    StartProgram("kesto-read-as-new");
  }
  size_t CanvasRecords() {
    std::vector<CSceneElements*> records;
    Channel()->ListScenes(&records, false);
    return records.size();
  }
  void Do(Touch touch) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    switch (touch) {
      case Touch::nothing: break;
      case Touch::moveCamera: {
        CNode* camera = graph->GetCameraNode();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->SetKey(XPosition, 10, 3.0, ModeLinear, true));
        break;
      }
      case Touch::insertTextWindow: {
        QAction* action = m_shell->GetMainWindow()->CommandAction(kInsertTextWindow);
        ASSERT_NE(action, nullptr) << "no Insert > Text Window";
        action->trigger();
        // The canvas makes the window from its own queue.
        EXPECT_TRUE(testing::WaitUntil(
            [&] {
              QApplication::processEvents();
              return graph->FindNodeByName("2D Text 1") != nullptr;
            },
            std::chrono::seconds(20)))
            << "Insert > Text Window made no window";
        break;
      }
      case Touch::markChanged: Document().SetModifiedFlag(true); break;
    }
  }
};

TEST_P(ReadAsNewSceneProgramTest, TheCurrentSceneIsFilledOnlyWhileItIsAnUntouchedNewScene) {
  const ReadCase& c = GetParam();
  // The operator works on the new scene the program started with and records it as message 1, which
  // leaves the scene unmodified; a change after the record marks it modified again.
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  if (c.touch != Touch::markChanged) Do(c.touch);
  ASSERT_EQ(RunMacroScript("Kesto.Message = 1\r\nKesto.Record\r\n"), 0) << GetMacroEngineErrorText();
  ASSERT_FALSE(channel->GetCurrentScene()->IsModified());
  if (c.touch == Touch::markChanged) Do(c.touch);
  CSceneElements* before = channel->GetCurrentScene();
  ASSERT_NE(before, nullptr);
  const size_t records = CanvasRecords();

  ASSERT_EQ(RunMacroScript("Kesto.Read 1, True\r\n"), 0) << GetMacroEngineErrorText();
  CSceneElements* after = channel->GetCurrentScene();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetFilePath(true), MessagePath(1)) << "message 1 was not read";
  if (c.reused) {
    EXPECT_EQ(after, before) << c.name << ": the untouched scene was not filled";
    EXPECT_EQ(CanvasRecords(), records) << c.name;
  } else {
    EXPECT_NE(after, before) << c.name << ": the scene was read over";
    EXPECT_EQ(CanvasRecords(), records + 1) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAsNewSceneProgramTest,
    ::testing::Values(ReadCase{"untouched, windowed", 0, Touch::nothing, true},
                      ReadCase{"untouched, full screen", 1, Touch::nothing, true},
                      ReadCase{"camera moved", 0, Touch::moveCamera, false},
                      ReadCase{"first text window, full screen", 1, Touch::insertTextWindow, true},
                      ReadCase{"first text window, windowed", 0, Touch::insertTextWindow, false},
                      ReadCase{"changed by the operator", 1, Touch::markChanged, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
}  // namespace kesto
