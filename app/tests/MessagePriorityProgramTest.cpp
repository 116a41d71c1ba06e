// The message page's persistence and priority on air: a message made persistent and given the top
// priority on the "Message" page stays on air when the next message is taken, and is drawn over it,
// without being recorded first.

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/OnAirProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "properties/MessagePropPage.h"
#include "properties/StyleView.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class MessagePriorityProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-message-priority"); }

  CMessagePropPage* MessagePage() {
    Window()->OpenProperties();
    if (Window()->Properties() == nullptr || Window()->Properties()->View() == nullptr) return nullptr;
    auto* page = dynamic_cast<CMessagePropPage*>(Window()->Properties()->View()->GetPage(StylePage::Message));
    if (page != nullptr && !page->WindowExists()) page->CreateWindow();
    return page;
  }

  // Takes the canvas scene to air and waits for the first output frame with the record of that serial on
  // the output side: the play thread has taken the scene (and let go of those it replaces) before it
  // draws that frame.
  bool Take(int32_t serial) {
    const int64_t taken = Output().FrameCount();
    if (SendToFrame(msg::kTransferToAir, WPARAM(-1), 1) != 1) return false;
    CSceneManager* output = Channel()->GetOutputSceneManager();
    WaitForFrame(taken, [&](const OutputFrame&) { return output->FindSceneBySerial(serial) != nullptr; });
    return output->FindSceneBySerial(serial) != nullptr;
  }
};

TEST_F(MessagePriorityProgramTest, APersistentTopPriorityMessageStaysOnAirOverTheNextOne) {
  CMessagePropPage* page = MessagePage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"TOP", 500, 120, "Top"), nullptr);
  CSceneGraph* top = Channel()->GetSceneGraph();
  ASSERT_NE(top, nullptr);
  page->RefreshPage(&Document(), nullptr);
  // The operator ticks "Persistent" and moves the priority slider to its first position.
  page->OnPersistent(true);
  page->OnPriorityMoved(1);
  page->OnPriorityEndTrack();
  ASSERT_EQ(top->GetScenePriority(), 5);
  ASSERT_TRUE(top->IsPersistent());
  const int32_t topSerial = top->GetRecord()->GetSerial();
  ASSERT_TRUE(Take(topSerial)) << "the first message did not reach the output side";

  // The operator works on the canvas again (as the scene tree's pick of a canvas scene does): the
  // next take goes from the canvas to the output.
  Channel()->SetOutputSwapped(false);
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"NEXT", 500, 120, "Next"), nullptr);
  CSceneGraph* next = Channel()->GetSceneGraph();
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, top);
  const int32_t nextSerial = next->GetRecord()->GetSerial();
  ASSERT_TRUE(Take(nextSerial)) << "the second message did not reach the output side";

  std::vector<CSceneElements*> scenes;
  Channel()->GetOutputSceneManager()->GetScenes(scenes);
  std::vector<int32_t> serials;
  for (CSceneElements* scene : scenes) serials.push_back(scene->GetSerial());
  // GetScenes runs from the last drawn (highest priority) to the first.
  EXPECT_EQ(serials, (std::vector<int32_t>{topSerial, nextSerial}))
      << "the persistent message left the output, or is not drawn over the next one";
  EXPECT_GT(testing::WhiteInk(Output().LatestFrame()), 100);
}

}  // namespace
}  // namespace kesto
