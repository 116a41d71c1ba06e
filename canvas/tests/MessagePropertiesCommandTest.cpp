// "Set Message Properties" opens the editor on the active scene's property object, and it and the
// Roll, Crawl and Type On inserts are off while an automation client drives the user interface.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/tests/CanvasFixture.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

class MessagePropertiesCommand : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    CMfcglView::SetMessagePropertiesEditor([this](CPrimitive* light) { edited.push_back(light); });
  }
  void TearDown() override {
    CMfcglView::SetMessagePropertiesEditor({});
    CanvasFixture::TearDown();
  }
  std::vector<CPrimitive*> edited;
};

TEST_F(MessagePropertiesCommand, ASceneWithoutItsPropertyObjectOpensNothing) {
  InitialUpdate();
  CSceneGraph* scene = view->GetActiveSceneGraph();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->GetGlobalLightElement(), nullptr);
  view->OnCmdMsg(CMfcglView::kCmdSetMessageProperties, CN_COMMAND, nullptr);
  EXPECT_TRUE(edited.empty());
}

TEST_F(MessagePropertiesCommand, ClientDrivenUserInterfaceDisablesTheCommands) {
  InitialUpdate();
  const UINT ids[] = {CMfcglView::kCmdSetMessageProperties, CMfcglView::kCmdInsertRoll,
                      CMfcglView::kCmdInsertCrawl, CMfcglView::kCmdInsertTypeOn};
  struct Case {
    bool driven;
    bool enabled;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
    host.automationDriven = c.driven;
    for (UINT id : ids) {
      CCmdUI state(id);
      state.enabled = !c.enabled;
      EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state)) << id;
      EXPECT_EQ(state.enabled, c.enabled) << id << " driven " << c.driven;
    }
  }
}

}  // namespace
}  // namespace kesto::canvas_testing
