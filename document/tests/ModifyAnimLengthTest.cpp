// "Modify Animation Length": the scene's length as the dialog shows it, and the scaling of the whole
// scene or of the selected objects only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "document/ModifyAnimLength.h"
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class LengthHost : public ITimelineDocHost {};

class ModifyAnimLengthTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
  }
  CSceneGraph& Scene() { return *doc->GetSceneGraph(); }
  // Both frames are included, so 0 to 49 is 50 frames long. The node joins the scene before its
  // frames are set.
  CNode* Add(const std::string& name, int32_t in, int32_t out) {
    auto* node = new CNode(new CPrimitive(), &Scene(), true);
    node->SetName(name);
    Scene().AddNode(node, nullptr, -1, true);
    node->SetInFrame(in, true);
    node->SetOutFrame(out, false, false);
    return node;
  }

  // Declared before doc and so destroyed after it, because the document is given a pointer to this
  // host.
  LengthHost host;
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(ModifyAnimLengthTest, TheWholeSceneScalesToTheNewLength) {
  CNode* first = Add("First", 0, 49);
  CNode* second = Add("Second", 50, 99);
  CModifyAnimLength fields(*doc);
  EXPECT_EQ(fields.GetCurrentLength(), 100);
  EXPECT_EQ(fields.length, 100);
  EXPECT_FALSE(fields.HasSelection());
  EXPECT_FALSE(fields.Apply()) << "the length it has already changes nothing";

  // The factor is 2 and applies to the boundaries between frames: First ends before frame 50,
  // which becomes 100, so its last frame is 99. Second then starts at 100, with no gap and no
  // overlap.
  fields.length = 200;
  ASSERT_TRUE(fields.Apply());
  EXPECT_EQ(first->GetInFrame(), 0);
  EXPECT_EQ(first->GetOutFrame(), 99);
  EXPECT_EQ(second->GetInFrame(), 100);
  EXPECT_EQ(second->GetOutFrame(), 199);
  // A new object reads the length from the scene again, which shows that the nodes themselves were
  // changed.
  EXPECT_EQ(CModifyAnimLength(*doc).GetCurrentLength(), 200);
}

TEST_F(ModifyAnimLengthTest, SelectedObjectsOnlyScaleFromTheirOwnEndAndTheRestStays) {
  CNode* kept = Add("Kept", 0, 199);
  CNode* chosen = Add("Chosen", 10, 49);
  doc->AddToSelection(chosen, nullptr);
  CModifyAnimLength fields(*doc);
  EXPECT_TRUE(fields.HasSelection());
  EXPECT_EQ(fields.GetCurrentLength(), 200);

  // The base is the selection's own end: Chosen ends at frame 49, so 50 frames become 100 and the
  // factor is 2. In frame 10 moves to 20, and the end boundary 50 moves to 100, giving out frame
  // 99. Measured against the scene's 200 frames, the factor would be one half.
  fields.selectedOnly = true;
  fields.length = 100;
  ASSERT_TRUE(fields.Apply());
  EXPECT_EQ(chosen->GetInFrame(), 20);
  EXPECT_EQ(chosen->GetOutFrame(), 99);
  EXPECT_EQ(kept->GetInFrame(), 0);
  EXPECT_EQ(kept->GetOutFrame(), 199);
}

TEST_F(ModifyAnimLengthTest, LengthsOutsideTheRangeAreRefused) {
  Add("Only", 0, 9);
  CModifyAnimLength fields(*doc);
  fields.length = 0;
  EXPECT_FALSE(fields.Apply());
  fields.length = CModifyAnimLength::kMaximumLength + 1;
  EXPECT_FALSE(fields.Apply());
  fields.selectedOnly = true;
  // 20 lies within the range, so this refusal comes from the empty selection alone.
  fields.length = 20;
  EXPECT_FALSE(fields.Apply()) << "nothing is selected";
}

}  // namespace
}  // namespace kesto
