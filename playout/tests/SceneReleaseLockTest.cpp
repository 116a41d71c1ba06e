// The last frame update of a canvas scene that stops being current runs with the play map free: the
// update can set keys (a crawl times itself), and a key edit marks the document modified, which asks
// the play map while it holds the node's edit lock. Another thread asking the play map during the
// update must be answered, or a key edit on that thread and the release deadlock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include "SceneManagerFakes.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {
namespace {

class CanvasChannel : public FakeSceneChannel {
public:
  bool HasCanvasContext() const override { return true; }
};

// Each frame update asks the canvas side's play map from another thread, as a key edit would.
class AskingOps : public FakeGraphOps {
public:
  void UpdateFrame(CSceneGraph& graph, int32_t, int32_t) override {
    CSceneElements* scene = graph.GetRecord();
    answers.push_back(std::async(std::launch::async, [this, scene] { return canvas->IsInPlayMap(scene); }));
    answeredDuringUpdate.push_back(answers.back().wait_for(ScaledBound(std::chrono::seconds(5))) ==
                                   std::future_status::ready);
  }
  std::vector<std::future<bool>> answers;
  std::vector<bool> answeredDuringUpdate;
  CSceneManager* canvas = nullptr;
};

struct ReleaseCase {
  const char* what;
  std::function<void(CanvasChannel&, CSceneElements* current, CSceneElements* other)> act;
};

class CanvasReleaseLock : public ::testing::TestWithParam<ReleaseCase> {
protected:
  CanvasReleaseLock() { ops.canvas = &channel.canvas; }
  AskingOps ops;  // declared first: it stands until the channel's sides are gone
  CanvasChannel channel;
};

TEST_P(CanvasReleaseLock, PlayMapAnswersDuringTheFrameUpdate) {
  CSceneElements* other = NewScene("other");
  CSceneElements* current = NewScene("current");
  for (CSceneElements* scene : {other, current}) {
    scene->SetModified(true);  // an untouched canvas scene gives way to the next one
    scene->SetFrameBuffer(channel.GetNodeChannel());
    ASSERT_GE(channel.canvas.AddScene(scene, kAddIdle), 0);
  }
  ASSERT_EQ(channel.canvas.PeekCurrentScene(), current);

  GetParam().act(channel, current, other);

  ASSERT_EQ(ops.answeredDuringUpdate.size(), 1u) << "the scene that stopped being current had no frame update";
  EXPECT_TRUE(ops.answeredDuringUpdate[0]) << "the play map was held across the frame update";
  for (auto& answer : ops.answers) answer.get();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasReleaseLock,
    ::testing::Values(
        ReleaseCase{"TakeToOutput",
                    [](CanvasChannel& c, CSceneElements*, CSceneElements*) {
                      ASSERT_TRUE(c.output.TakeScenes(&c.canvas, true));
                    }},
        ReleaseCase{"RemoveOfTheCurrentScene",
                    [](CanvasChannel& c, CSceneElements* current, CSceneElements*) {
                      c.canvas.RemoveScene(current);
                      delete current;
                    }},
        ReleaseCase{"AnotherSceneMadeCurrent",
                    [](CanvasChannel& c, CSceneElements*, CSceneElements* other) {
                      ASSERT_TRUE(c.canvas.SetCurrentScene(other));
                    }}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kesto::testing
