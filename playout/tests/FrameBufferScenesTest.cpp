// The scenes of a channel: which side answers, lookups, creation on a channel that is not current,
// closing, swapping with another channel, and key-pause releases.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/MainFrameMessages.h"
#include "ChannelFakes.h"
#include "playout/FrameBuffer.h"
#include "platform/Prompt.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"

namespace kesto::channel_testing {
namespace {

// Checks how a channel finds, creates, closes and swaps its scenes, which sit on a canvas side or
// an output side. The fixture joins a fake document and manager to one channel, which takes number
// 1; comparing that number with manager.current decides whether a new scene reaches the document
// at once. Most tests add a scene with PutQuadScene and then question the channel. The later ones
// also register scene-graph operations, a prompt or a message hub globally, and these have to be
// unregistered before the local objects end.
class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager.document = &document;
    channel = std::make_unique<CFrameBuffer>(&manager);
  }
  FakeDocument document;
  FakeManager manager;
  // Declared last and so destroyed first, while the manager and document it was given still exist.
  std::unique_ptr<CFrameBuffer> channel;
};

TEST_F(SceneTest, LookupsSearchBothSidesAndOwnership) {
  PutQuadScene(*channel, 0xFF0000, "first");
  CSceneElements* first = channel->GetCurrentScene();
  ASSERT_NE(first, nullptr);
  // The description is stored on the scene graph, yet the channel finds the scene record by it.
  first->GetSceneGraph()->SetDescription("the first");
  EXPECT_EQ(channel->FindSceneByName("first"), first);
  EXPECT_EQ(channel->FindSceneByIndex(first->GetSerial()), first);
  EXPECT_EQ(channel->FindSceneByDescription("the first"), first);
  EXPECT_EQ(channel->FindSceneByName("second"), nullptr);
  EXPECT_TRUE(channel->OwnsScene(first));
  std::vector<CSceneElements*> canvas, output;
  // False lists the canvas side and true the output side. The new scene is on the canvas only, so
  // the second list stays empty.
  channel->ListScenes(&canvas, false);
  channel->ListScenes(&output, true);
  EXPECT_EQ(canvas, std::vector<CSceneElements*>{first});
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(channel->GetSceneGraph(), first->GetSceneGraph());
  EXPECT_EQ(channel->GetActiveScene(), first);
}

TEST_F(SceneTest, NewSceneOnAChannelThatIsNotCurrentWaitsForActivation) {
  // The channel has number 1, so any other value here makes it not current.
  manager.current = 5;
  ASSERT_TRUE(channel->CreateNewScene(false, nullptr, true));
  CSceneElements* created = channel->GetCurrentScene();
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(channel->OwnsScene(created));
  EXPECT_TRUE(created->GetRaster(1).width == 720);  // standard 0 without a stored raster
  EXPECT_TRUE(document.hints.empty());               // the document is not told yet
}

TEST_F(SceneTest, NewSceneOnTheCurrentChannelBecomesTheDocumentsScene) {
  manager.current = 1;
  CSceneGraph* graph = channel->CreateSceneForNewDocument();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(channel->GetSceneGraph(), graph);
  // Comparing the whole vector fixes the order too: the scene change is told before the first
  // node, and nothing follows.
  EXPECT_EQ(document.hints, (std::vector<int32_t>{kHintSceneChanged, kHintFirstNode}));
}

TEST_F(SceneTest, CloseWithFlagsFourAndEightDeletesTheRecord) {
  PutQuadScene(*channel, 0xFF0000, "gone");
  channel->SetSceneBaseName("base");
  // 0x1C is 0x10 + 8 + 4. With bit 8 set the record itself goes, so neither the lookup nor the
  // current scene finds it afterwards.
  ASSERT_TRUE(channel->CloseScene(0x1C));
  EXPECT_EQ(channel->FindSceneByName("gone"), nullptr);
  EXPECT_EQ(channel->GetCurrentScene(), nullptr);
  EXPECT_FALSE(channel->CloseScene(0x1C));  // nothing left to close
}

TEST_F(SceneTest, CloseWithoutDeleteEmptiesTheGraph) {
  PutQuadScene(*channel, 0xFF0000, "kept");
  CSceneElements* kept = channel->GetCurrentScene();
  // Shows that there are nodes to lose; otherwise the zero after the close would prove nothing.
  ASSERT_GT(kept->GetSceneGraph()->GetNodeCount(), 0u);
  // 0x14 is 0x10 + 4, without the 8 of the previous test: the record stays current and only its
  // contents are emptied.
  ASSERT_TRUE(channel->CloseScene(0x14));
  EXPECT_EQ(channel->GetCurrentScene(), kept);
  EXPECT_EQ(kept->GetSceneGraph()->GetNodeCount(), 0u);
  EXPECT_EQ(channel->GetSceneBaseName(kept), "");
}

TEST_F(SceneTest, SwapExchangesTheCanvasScenesOfTwoChannels) {
  // Says that number 1 is taken, so the second channel gets number 2.
  manager.highest = 1;
  CFrameBuffer other(&manager);
  PutQuadScene(*channel, 0xFF0000, "mine");
  PutQuadScene(other, 0x00FF00, "theirs");
  // A missing partner is refused, and both channels keep their scenes for the real swap that
  // follows.
  EXPECT_FALSE(channel->SwapScenesWith(nullptr));
  ASSERT_TRUE(channel->SwapScenesWith(&other));
  EXPECT_NE(channel->FindSceneByName("theirs"), nullptr);
  EXPECT_EQ(channel->FindSceneByName("mine"), nullptr);
  EXPECT_NE(other.FindSceneByName("mine"), nullptr);
  // Besides the ownership of the records, the current scene of each channel has to move as well.
  EXPECT_EQ(channel->GetCurrentScene()->GetSceneName(), "theirs");
  EXPECT_EQ(other.GetCurrentScene()->GetSceneName(), "mine");
}

TEST_F(SceneTest, SceneTextsBelongToTheirRecord) {
  // The name a channel answers while it has no scene.
  EXPECT_EQ(channel->GetSceneName(), "Untitled");
  PutQuadScene(*channel, 0xFF0000, "named");
  // Label and base name are stored with the scene's record, so they are set only after the scene
  // exists.
  channel->SetSceneLabel("label");
  channel->SetSceneBaseName("base");
  EXPECT_EQ(channel->GetSceneName(), "named");
  EXPECT_EQ(channel->GetSceneLabel(), "label");
  EXPECT_EQ(channel->GetSceneBaseName(), "base");
  channel->ClearSceneBaseName();
  EXPECT_EQ(channel->GetSceneBaseName(), "");
}

TEST_F(SceneTest, KeyPauseTypesOtherThanOneAndTwoReleaseNothing) {
  PutQuadScene(*channel, 0xFF0000);
  EXPECT_FALSE(channel->ReleaseKeyPause(3));
  EXPECT_FALSE(channel->ReleaseKeyPause(2));  // neither side plays
  EXPECT_FALSE(channel->IsContinueRequested());
  channel->SetContinue(true);
  // With neither side playing, the request to continue is not kept.
  EXPECT_FALSE(channel->IsContinueRequested());
}

TEST_F(SceneTest, NodesSeeTheChannelThroughItsNodeChannel) {
  PutQuadScene(*channel, 0xFF0000);
  // Fetched before the values are set: the interface reads the channel live, so later changes are
  // seen through it.
  INodeChannel* nodes = channel->GetNodeChannel();
  channel->SetCurrentFrame(12, false);
  channel->SetFieldMode(3);
  EXPECT_EQ(nodes->GetCurrentFrame(), 12);
  EXPECT_EQ(nodes->GetCurrentField(), 3);
  EXPECT_TRUE(nodes->FieldsOn());
  EXPECT_EQ(nodes->GetChannelNumber(), 1);
  EXPECT_EQ(nodes->GetCurrentScene(), channel->GetSceneGraph());
  EXPECT_DOUBLE_EQ(nodes->GetFrameRate(), 25.0);
}

}  // namespace
}  // namespace kesto::channel_testing

namespace kesto::channel_testing {
namespace {

// Scene-graph operations that report an end trigger with a pause text.
class PausedOps : public ISceneGraphOps {
public:
  // Ignores the graph, so the scene used below counts as having an end trigger whatever it
  // contains.
  bool HasEndTrigger(CSceneGraph&) override { return true; }
  std::string GetStatusText(CSceneGraph&) override { return "Paused for Keypress"; }
};

TEST_F(SceneTest, EmptyStatusKeepsThePauseTextOfTheOutputSide) {
  PausedOps ops;
  // Registered globally by pointer to a local object, hence the reset to null at the end of the
  // test.
  SetSceneGraphOps(&ops);
  EventsGuard guard;
  PutQuadScene(*channel, 0xFF0000, "paused");
  CSceneElements* scene = channel->GetCurrentScene();
  // Moves the scene from the canvas to the output side. RemoveScene leaves the record alive, as
  // the same pointer is added again next.
  channel->GetCanvasSceneManager()->RemoveScene(scene);
  ASSERT_GE(channel->GetOutputSceneManager()->AddScene(scene, kAddHold, true), 0);
  // An empty text is replaced by the scene's own status. The result is both stored and reported,
  // the report with the channel's label in front.
  channel->SetStatusText("");
  EXPECT_EQ(channel->GetStatusText(), "Paused for Keypress");
  EXPECT_TRUE(channel->HasStatusText());
  ASSERT_FALSE(guard.events.statuses.empty());
  EXPECT_EQ(guard.events.statuses.back().second, "FB1 Paused for Keypress");
  SetSceneGraphOps(nullptr);
}

TEST_F(SceneTest, CreateViewWithoutAViewShowsTheFailure) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  // The failure is returned and also shown to the user, once, with the channel's number in the
  // text.
  EXPECT_FALSE(channel->CreateView(nullptr));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Failed to create canvas for FB1");
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing

namespace kesto::channel_testing {
namespace {

// The name travels in one of two ways: as a number with an empty text, or as text with the number
// 0.
struct ReadCase {
  const char* name;
  WPARAM number;
  const char* text;  // the name block, when the name goes as text
};

class ReadMessage : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadMessage, SendsDigitsAsANumberAndAnythingElseAsText) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  FakeMainFrame frame;
  frame.receiver = hub.AddReceiver("main frame");
  // No case expects 99, so a message that never arrives fails the test.
  WPARAM number = 99;
  std::string text;
  hub.SetHandler(frame.receiver, kMsgReadMessage, [&](Message& m) {
    number = m.wParam;
    // A name sent as a number carries no such block, and the text then stays empty.
    if (auto* name = m.block.Get<ReadMessagePath>()) text = name->path;
    return LRESULT(0);
  });
  FakeDocument document;
  FakeManager manager;
  manager.frame = &frame;
  manager.document = &document;
  CFrameBuffer channel(&manager);
  // The message has been handled by the time this returns, as nothing here pumps the hub. The
  // handler answers 0 and the result is false, yet the document still gets both hints.
  EXPECT_FALSE(channel.ReadMessageIntoChannel(GetParam().name, false, true));
  // The hub is a local object, so it is unregistered before it ends.
  SetMessageHub(nullptr);
  EXPECT_EQ(number, GetParam().number);
  EXPECT_EQ(text, GetParam().text);
  EXPECT_EQ(document.hints, (std::vector<int32_t>{kHintSceneChanged, kHintFirstNode}));
}

// Leading zeros are lost in the number, so 00001234 arrives as 1234. A full path goes as text
// unchanged. The last name is all digits and still goes as text: digits alone are not enough when
// there are twenty of them.
INSTANTIATE_TEST_SUITE_P(Names, ReadMessage,
                         ::testing::Values(ReadCase{"1234", 1234, ""}, ReadCase{"00001234", 1234, ""},
                                           ReadCase{"C:\\Msgs\\00001234.kst", 0, "C:\\Msgs\\00001234.kst"},
                                           ReadCase{"12345678901234567890", 0, "12345678901234567890"}));

}  // namespace
}  // namespace kesto::channel_testing
