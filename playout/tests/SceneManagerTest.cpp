/*
 * Pins down how the two sides of a channel accept, order, exchange and release scenes. A scene
 * added to the output side normally waits in a queue, TakePendingScenes moves it into the play
 * map, HandlePlayStates decides whether it leaves, and Pump lets the main frame receive what was
 * posted. The tests make these calls by hand in that order, in place of the play thread. Each
 * scene has a requested and a current word, and many checks turn on which of the two a call
 * changes. Tables of cases cover the rules that depend on flag combinations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "SceneManagerFakes.h"
#include "playout/PlayState.h"
#include "playout/SceneMarks.h"

namespace kesto::testing {
namespace {

// Members are destroyed in reverse order: the channel clears its scenes first, while the message
// hub and the graph operations are still installed. Moving channel above the other two would break
// that.
struct SceneManagerFixture : ::testing::Test {
  FakeGraphOps ops;
  FakeMainFrame main;
  FakeSceneChannel channel;

  // A scene held by the output side's play map, with its current word set.
  CSceneElements* OnOutput(uint32_t word, const std::string& name = "Scene") {
    // The final true in AddScene puts the scene straight into the play map instead of the queue.
    // SetState then replaces the current word that the add left, so a test can start from any
    // state. EXPECT is used because gtest's ASSERT macros need a function returning void.
    CSceneElements* s = NewScene(name);
    s->SetFrameBuffer(channel.GetNodeChannel());
    EXPECT_GE(channel.output.AddScene(s, kAddHold, true), 0);
    s->SetState(word, true);
    return s;
  }
  // Keeps the order GetScenes delivers, which the ordering tests compare directly.
  std::vector<std::string> Names(CSceneManager& side) {
    std::vector<CSceneElements*> scenes;
    side.GetScenes(scenes);
    std::vector<std::string> names;
    for (CSceneElements* s : scenes) names.push_back(s->GetName());
    return names;
  }
};

// ---- what HandlePlayStates does with an output scene, by its play state ----

enum class Fate { Stays, BackToCanvas, Deleted };

// One row gives the state before a single HandlePlayStates call and where the scene must be after
// it.
struct PlayStateCase {
  const char* what;
  uint32_t word;           // the scene's current word
  uint32_t globalRequest;  // PS_NONE: none
  bool sendCanvas;         // "OSG SEND CANVAS"
  bool transitionDone;     // its effect-out / update-out has ended
  int32_t cutFrames;       // its transition frame counter
  int32_t channelCutOut;   // frames of the channel's cut-out (-1: none)
  Fate fate;
};

class HandlePlayStatesRule : public SceneManagerFixture, public ::testing::WithParamInterface<PlayStateCase> {};

TEST_P(HandlePlayStatesRule, DecidesWhetherTheSceneLeaves) {
  const PlayStateCase& c = GetParam();
  channel.mainFrame = main.id;
  channel.sendCanvas = c.sendCanvas;
  channel.cutOutFrames = c.channelCutOut;
  CSceneElements* scene = OnOutput(c.word);
  // PS_RESET_MEDIA is left out of the comparison because the current word is not expected to keep
  // it. The check is an ASSERT since the row says nothing if the scene did not start from its
  // word.
  ASSERT_EQ(scene->GetState(), c.word & ~PS_RESET_MEDIA);
  scene->SetCutFrameCounter(c.cutFrames);
  if (c.transitionDone) ops.done.insert(scene->GetSceneGraph());
  // Read before the call, because in the Deleted case the main frame destroys the scene during
  // Pump and the pointer is then dead.
  const int32_t serial = scene->GetSerial();
  // 0 is a real request, the one that dismisses scenes, so a row without a request needs the
  // separate value PS_NONE.
  if (c.globalRequest != PS_NONE) channel.output.SetGlobalRequest(c.globalRequest);

  channel.output.HandlePlayStates();
  main.Pump();

  switch (c.fate) {
    case Fate::Stays:
      EXPECT_EQ(channel.output.GetSceneCount(), 1);
      EXPECT_TRUE(main.messages.empty());
      EXPECT_EQ(scene->GetOwner(), channel.output.AsOwner());
      break;
    case Fate::BackToCanvas:
      EXPECT_EQ(channel.output.GetSceneCount(), 0);
      ASSERT_EQ(main.returned.size(), 1u);
      EXPECT_EQ(main.returned[0]->GetSerial(), serial);
      // The scene arrives reset and unowned whatever word it left with: the row that starts as
      // PS_PLAY | PS_EFFECT_OUT also ends as PS_IDLE here.
      EXPECT_EQ(main.returned[0]->GetState(), PS_IDLE);
      EXPECT_EQ(main.returned[0]->GetOwner(), nullptr);
      break;
    case Fate::Deleted:
      EXPECT_EQ(channel.output.GetSceneCount(), 0);
      EXPECT_EQ(main.deleted, std::vector<int32_t>{serial});
      EXPECT_TRUE(main.returned.empty());
      break;
  }
}

// Idle scenes go back to the canvas even without the send-canvas preference, while dismissed ones
// and those whose exit has ended are deleted unless it is set. For a cut-out the counter has to
// equal the limit: with a channel count of 8, a counter of 8 leaves but 15 stays. Without a
// channel count, or with -1000, the limit is 15, so 14 stays and 15 leaves.
INSTANTIATE_TEST_SUITE_P(
    Table, HandlePlayStatesRule,
    ::testing::Values(
        PlayStateCase{"hold alone stays", PS_HOLD, PS_NONE, false, false, -1, -1, Fate::Stays},
        PlayStateCase{"playing stays", PS_PLAY, PS_NONE, false, false, -1, -1, Fate::Stays},
        PlayStateCase{"stopped stays", PS_HOLD | PS_STOPPED, PS_NONE, false, false, -1, -1, Fate::Stays},
        PlayStateCase{"idle goes back", PS_IDLE, PS_NONE, false, false, -1, -1, Fate::BackToCanvas},
        PlayStateCase{"idle request goes back", PS_PLAY, PS_IDLE, false, false, -1, -1, Fate::BackToCanvas},
        PlayStateCase{"dismiss with send-canvas", PS_PLAY, 0, true, false, -1, -1, Fate::BackToCanvas},
        PlayStateCase{"dismiss without send-canvas", PS_PLAY, 0, false, false, -1, -1, Fate::Deleted},
        PlayStateCase{"effect out running", PS_PLAY | PS_EFFECT_OUT, PS_NONE, false, false, -1, -1, Fate::Stays},
        PlayStateCase{"effect out ended", PS_PLAY | PS_EFFECT_OUT, PS_NONE, false, true, -1, -1, Fate::Deleted},
        PlayStateCase{"effect out ended, send-canvas", PS_PLAY | PS_EFFECT_OUT, PS_NONE, true, true, -1, -1,
                      Fate::BackToCanvas},
        PlayStateCase{"cut out short of 15", PS_HOLD | PS_CUT_OUT, PS_NONE, false, false, 14, -1, Fate::Stays},
        PlayStateCase{"cut out at the default 15", PS_HOLD | PS_CUT_OUT, PS_NONE, false, false, 15, -1, Fate::Deleted},
        PlayStateCase{"cut out at the channel's 8", PS_HOLD | PS_CUT_OUT, PS_NONE, false, false, 8, 8, Fate::Deleted},
        PlayStateCase{"channel's 8 not reached", PS_HOLD | PS_CUT_OUT, PS_NONE, false, false, 15, 8, Fate::Stays},
        PlayStateCase{"absurd channel count means 15", PS_HOLD | PS_CUT_OUT, PS_NONE, false, false, 15, -1000,
                      Fate::Deleted},
        PlayStateCase{"update out running", PS_PLAY | PS_UPDATE_OUT, PS_NONE, false, false, -1, -1, Fate::Stays},
        PlayStateCase{"update out ended", PS_PLAY | PS_UPDATE_OUT, PS_NONE, false, true, -1, -1, Fate::Deleted}),
    [](const ::testing::TestParamInfo<PlayStateCase>& info) {
      // gtest accepts only letters, digits and underscores in case names, so "cut out short of 15"
      // becomes "cut_out_short_of_15". Two descriptions that differ only in punctuation would
      // collide.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(SceneManagerFixture, WithoutMainFrameLeavingScenesGoBackToTheCanvasSide) {
  channel.sendCanvas = true;  // no main frame: the preference does not apply
  CSceneElements* idle = OnOutput(PS_IDLE, "idle");
  OnOutput(PS_PLAY, "playing");
  // The mark asks the canvas side to make the scene current on its return. It is used up in doing
  // so, which is why the last check expects it to be cleared.
  SceneMarks::SetReturnAsCurrent(*idle, true);
  channel.output.HandlePlayStates();
  EXPECT_EQ(Names(channel.output), std::vector<std::string>{"playing"});
  EXPECT_EQ(Names(channel.canvas), std::vector<std::string>{"idle"});
  EXPECT_EQ(channel.canvas.PeekCurrentScene(), idle);
  EXPECT_FALSE(SceneMarks::IsReturnAsCurrent(*idle));
}

TEST_F(SceneManagerFixture, CollectedOutputSceneIsReplacedByTheFirstRemaining) {
  channel.mainFrame = main.id;
  CSceneElements* leaving = OnOutput(PS_IDLE, "leaving");
  CSceneElements* staying = OnOutput(PS_PLAY, "staying");
  channel.output.ActivateScene(leaving);
  channel.output.HandlePlayStates();
  // Checked before Pump: HandlePlayStates itself must choose the successor, so the output scene
  // never points at one that is already on its way to the main frame.
  EXPECT_EQ(channel.output.GetOutputScene(), staying);
  main.Pump();
  ASSERT_EQ(main.returned.size(), 1u);
}

// ---- AddScene: the flags become the play state ----

struct FlagsCase {
  uint32_t flags;
  // requested is what the scene has been asked to become, current is the word in force until the
  // request is applied.
  uint32_t requested, current;
};

class AddSceneFlags : public SceneManagerFixture, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(AddSceneFlags, SetTheRequestedAndCurrentWords) {
  const FlagsCase& c = GetParam();
  CSceneElements* scene = NewScene();
  // A successful add returns the scene's serial and a refusal returns -1, so any value from 0 up
  // is accepted here.
  ASSERT_GE(channel.canvas.AddScene(scene, c.flags), 0);
  EXPECT_EQ(scene->GetRequested(), c.requested) << std::hex << c.flags;
  EXPECT_EQ(scene->GetState(), c.current) << std::hex << c.flags;
  EXPECT_EQ(scene->GetOwner(), channel.canvas.AsOwner());
}

// Hold and play are only requested, so the current word stays PS_IDLE until it is applied, whereas
// the three cut-in flags set both words at once. No flags at all means play, and kAddIdle wins
// when combined with kAddHold.
INSTANTIATE_TEST_SUITE_P(Table, AddSceneFlags,
                         ::testing::Values(FlagsCase{kAddIdle, PS_IDLE, PS_IDLE},
                                           FlagsCase{kAddHold, PS_HOLD, PS_IDLE},
                                           FlagsCase{kAddHold | kAddDefaultTransition, PS_HOLD | PS_DEFAULT_TRANSITION,
                                                     PS_IDLE},
                                           FlagsCase{kAddCutIn, PS_CUT_IN, PS_CUT_IN},
                                           FlagsCase{kAddOwnCutIn, PS_OWN_CUT_IN, PS_OWN_CUT_IN},
                                           FlagsCase{kAddTakeCutIn, PS_TAKE_CUT_IN, PS_TAKE_CUT_IN},
                                           FlagsCase{0, PS_PLAY, PS_IDLE},
                                           FlagsCase{kAddIdle | kAddHold, PS_IDLE, PS_IDLE}));

TEST_F(SceneManagerFixture, AddSceneRefusesWhatItCannotHold) {
  EXPECT_EQ(channel.canvas.AddScene(nullptr, 0), -1);
  // A refused scene is not taken over, so the test keeps it in a unique_ptr. Here the graph is
  // missing; further down it is the manager's channel.
  std::unique_ptr<CSceneElements> noGraph(new CSceneElements(nullptr, SceneRaster{}, SceneRaster{}));
  EXPECT_EQ(channel.canvas.AddScene(noGraph.get(), 0), -1);
  CSceneManager orphan(nullptr, false);
  std::unique_ptr<CSceneElements> scene(NewScene());
  EXPECT_EQ(orphan.AddScene(scene.get(), 0), -1);
}

TEST_F(SceneManagerFixture, AddingTheSameSceneTwiceKeepsOneEntry) {
  CSceneElements* scene = NewScene();
  scene->SetModified(true);
  EXPECT_EQ(channel.canvas.AddScene(scene, kAddIdle), scene->GetSerial());
  // The repeated add reports -1 but leaves the first entry as it was.
  EXPECT_EQ(channel.canvas.AddScene(scene, kAddIdle), -1);
  EXPECT_EQ(channel.canvas.GetSceneCount(), 1);
}

TEST_F(SceneManagerFixture, OutputSideQueuesScenesUntilThePlayThreadTakesThem) {
  channel.mainFrame = main.id;
  CSceneElements* scene = NewScene();
  EXPECT_EQ(channel.output.AddScene(scene, kAddHold), scene->GetSerial());
  EXPECT_EQ(channel.output.GetSceneCount(), 0);
  EXPECT_EQ(channel.output.GetPendingCount(), 1u);
  // A queued scene belongs to neither side yet; the owner is set when TakePendingScenes puts it
  // into the play map.
  EXPECT_EQ(scene->GetOwner(), nullptr);

  EXPECT_EQ(channel.output.TakePendingScenes(), scene);
  EXPECT_EQ(channel.output.GetSceneCount(), 1);
  EXPECT_EQ(channel.output.GetPendingCount(), 0u);
  EXPECT_EQ(scene->GetOwner(), channel.output.AsOwner());
  EXPECT_EQ(channel.output.PeekCurrentScene(), scene);
  main.Pump();
  EXPECT_EQ(main.Count(kMsgSceneTreeRefresh), 1u);
  // With the queue empty the call returns null, so it can be made again without harm.
  EXPECT_EQ(channel.output.TakePendingScenes(), nullptr);
}

TEST_F(SceneManagerFixture, ANewOutputSceneSendsTheNonPersistentOnesAway) {
  channel.mainFrame = main.id;
  CSceneElements* old = OnOutput(PS_PLAY, "old");
  CSceneElements* kept = NewScene("kept");
  // Marked before the scene is added, so that it is already persistent when the side decides about
  // registering it.
  ops.persistent.insert(kept->GetSceneGraph());
  channel.output.AddScene(kept, kAddHold, true);
  kept->SetState(PS_PLAY, true);
  // The persistent one never entered the registry; only "old" is told to leave.
  CSceneElements* fresh = NewScene("fresh");
  channel.output.AddScene(fresh, kAddHold);
  channel.output.TakePendingScenes();
  // A current word of 0 sends the scene away. As sendCanvas is false, it ends up among the deleted
  // scenes and not the returned ones.
  EXPECT_EQ(old->GetState(), 0u);
  EXPECT_EQ(kept->GetState(), PS_PLAY);

  // Puts the requested hold into force. AddScene left the current word at idle, and
  // HandlePlayStates would send an idle scene straight back to the canvas.
  fresh->ApplyPendingState();  // the play thread's first field of the next frame
  channel.output.HandlePlayStates();
  main.Pump();
  EXPECT_EQ(Names(channel.output), (std::vector<std::string>{"fresh", "kept"}));
  EXPECT_EQ(main.deleted.size(), 1u);
}

// ---- the play map's order ----

TEST_F(SceneManagerFixture, PlayMapRunsByPriorityAndKeepsInsertionOrderWithinOne) {
  const std::vector<std::pair<const char*, int32_t>> scenes = {{"a3", 3}, {"b1", 1}, {"c3", 3}, {"d5", 5}};
  for (auto [name, priority] : scenes) {
    CSceneElements* s = NewScene(name);
    // Set before the add, so that the insertion into the play map already sees it.
    ops.priority[s->GetSceneGraph()] = priority;
    channel.output.AddScene(s, kAddHold, true);
  }
  // Highest key first; of equal keys the later one first (it is drawn over the earlier).
  EXPECT_EQ(Names(channel.output), (std::vector<std::string>{"d5", "c3", "a3", "b1"}));
}

TEST_F(SceneManagerFixture, SceneWithoutGraphCountsAsPriorityThree) {
  for (auto [name, priority] : std::vector<std::pair<const char*, int32_t>>{{"p2", 2}, {"p4", 4}}) {
    CSceneElements* s = NewScene(name);
    ops.priority[s->GetSceneGraph()] = priority;
    channel.output.AddScene(s, kAddHold, true);
  }
  // AddScene refuses a scene without a graph, so this one goes in through AddToPlayMap.
  // GetPriority takes a graph reference and cannot be asked about it; the manager has to supply
  // the 3 itself, which puts it between 4 and 2.
  std::unique_ptr<CSceneElements> bare(new CSceneElements(nullptr, SceneRaster{}, SceneRaster{}));
  bare->SetName("bare");
  ASSERT_TRUE(channel.output.AddToPlayMap(bare.get(), nullptr));
  EXPECT_EQ(Names(channel.output), (std::vector<std::string>{"p4", "bare", "p2"}));
  // The unique_ptr destroys the scene when the test ends, before the fixture clears the channel,
  // so the map must let go of it first.
  channel.output.RemoveScene(bare.get());
}

TEST_F(SceneManagerFixture, UpdatePairKeepsTheReplacedSceneOverItsReplacement) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    // Each pass needs an empty map, or the scenes of the first would show up in the names of the
    // second.
    channel.ClearSides();
    CSceneElements* old = OnOutput(PS_PLAY, "old");
    CSceneElements* fresh = NewScene("fresh");
    fresh->SetSwapUpdatePriority(swap);
    // The second argument names the scene being replaced. Both have priority 3, and a plain insert
    // would list the later "fresh" first; pairing puts it behind "old" unless the swap flag is
    // set.
    channel.output.AddToPlayMap(fresh, old);
    EXPECT_EQ(Names(channel.output), swap ? (std::vector<std::string>{"fresh", "old"})
                                          : (std::vector<std::string>{"old", "fresh"}));
  }
}

TEST_F(SceneManagerFixture, PairUpdateScenesPairsByNameAndTransitions) {
  CSceneElements* onAir = OnOutput(PS_PLAY, "News");
  OnOutput(PS_PLAY, "Other");
  CSceneElements* fresh = NewScene("News");
  // A pair needs three things: equal names, "Update In" on the new scene and "Update Out" on the
  // one on air. They are supplied one at a time to show that the first two are not enough.
  ops.transitions.insert({fresh->GetSceneGraph(), "Update In"});
  EXPECT_EQ(channel.output.PairUpdateScenes(fresh), nullptr);  // the on-air copy has no "Update Out"
  ops.transitions.insert({onAir->GetSceneGraph(), "Update Out"});
  EXPECT_EQ(channel.output.PairUpdateScenes(fresh), onAir);
  EXPECT_EQ(fresh->GetState() & PS_UPDATE_IN, PS_UPDATE_IN);
  EXPECT_EQ(onAir->GetState(), PS_PLAY | PS_UPDATE_OUT);
  EXPECT_EQ(channel.output.PairUpdateScenes(fresh), nullptr);  // already being replaced
  // The scene was paired but never added to a side, so the test still has to delete it.
  delete fresh;
}

TEST_F(SceneManagerFixture, SceneStaysRemovableAfterItsPriorityChanged) {
  CSceneElements* scene = OnOutput(PS_PLAY);
  // The scene was inserted with priority 3. A lookup that trusted the new value 5 would miss the
  // entry, and the map would keep a pointer to a scene deleted below.
  ops.priority[scene->GetSceneGraph()] = 5;
  EXPECT_TRUE(channel.output.IsInPlayMap(scene));
  channel.output.RemoveScene(scene);
  EXPECT_EQ(channel.output.GetSceneCount(), 0);
  delete scene;
}

TEST_F(SceneManagerFixture, RemovingASceneNotHeldRemovesNothing) {
  CSceneElements* high = NewScene("high");
  ops.priority[high->GetSceneGraph()] = 5;
  channel.output.AddScene(high, kAddHold, true);
  // The stranger has the default priority 3 while the only entry has 5. A search that settles for
  // a neighbouring key would remove the wrong scene here.
  std::unique_ptr<CSceneElements> stranger(NewScene("stranger"));
  EXPECT_FALSE(channel.output.IsInPlayMap(stranger.get()));
  EXPECT_EQ(channel.output.RemoveScene(stranger.get()), 0);
  EXPECT_EQ(channel.output.GetSceneCount(), 1);
}

TEST_F(SceneManagerFixture, RemovingTheCurrentCanvasSceneMakesTheFirstCurrent) {
  CSceneElements* a = NewScene("a");
  CSceneElements* b = NewScene("b");
  // Both are marked modified because the canvas drops untouched scenes when another arrives; "a"
  // would otherwise be gone before the removal is tested.
  a->SetModified(true);
  b->SetModified(true);
  channel.canvas.AddScene(a, kAddIdle);
  channel.canvas.AddScene(b, kAddIdle);
  EXPECT_EQ(channel.canvas.PeekCurrentScene(), b);
  channel.canvas.RemoveScene(b);
  EXPECT_EQ(channel.canvas.PeekCurrentScene(), a);
  EXPECT_EQ(b->GetOwner(), nullptr);
  // RemoveScene takes the scene out without destroying it, so ownership is back with the test.
  delete b;
}

TEST_F(SceneManagerFixture, CanvasDiscardsUntouchedScenesWhenAnotherArrives) {
  CSceneElements* untouched = NewScene("untouched");
  CSceneElements* saved = NewScene("saved");
  // A file path is enough to keep a scene, even one that was not modified. "untouched" has neither
  // and goes when the second add comes, so its pointer is not used again.
  saved->SetFilePath("/messages/00000042.kst");
  channel.canvas.AddScene(untouched, kAddIdle);
  channel.canvas.AddScene(saved, kAddIdle);
  EXPECT_EQ(Names(channel.canvas), std::vector<std::string>{"saved"});
}

// ---- lookups and navigation ----

TEST_F(SceneManagerFixture, FindSceneByMessageTakesPathsNamesAndNumbers) {
  CSceneElements* scene = OnOutput(PS_PLAY);
  scene->SetFilePath("C:\\Kesto\\Messages\\00000042.kst");
  struct Case {
    const char* text;
    bool found;
  };
  // Leading zeros do not matter, so 00000042, 042 and 42 all find the scene, as does the full
  // path. An empty text must find nothing rather than the first scene.
  for (const Case& c : {Case{"C:\\Kesto\\Messages\\00000042.kst", true}, Case{"00000042", true}, Case{"42", true},
                        Case{"042", true}, Case{"43", false}, Case{"", false}}) {
    EXPECT_EQ(channel.output.FindSceneByMessage(c.text) == scene, c.found) << c.text;
  }
}

TEST_F(SceneManagerFixture, NextAndPreviousWrapAround) {
  CSceneElements* a = OnOutput(PS_PLAY, "a");
  CSceneElements* b = OnOutput(PS_PLAY, "b");
  CSceneElements* c = OnOutput(PS_PLAY, "c");  // GetScenes order: c, b, a
  channel.output.ActivateScene(b);
  EXPECT_EQ(channel.output.GetNextScene(), a);
  EXPECT_EQ(channel.output.GetPreviousScene(), c);
  // "a" is last in the order c, b, a, so its successor is "c" again; likewise the predecessor of
  // "c", the first, is "a".
  channel.output.ActivateScene(a);
  EXPECT_EQ(channel.output.GetNextScene(), c);
  channel.output.ActivateScene(c);
  EXPECT_EQ(channel.output.GetPreviousScene(), a);
}

// ---- transfer, play and erase ----

TEST_F(SceneManagerFixture, TransferToOutputQueuesTheCurrentCanvasScene) {
  CSceneElements* scene = NewScene();
  scene->SetModified(true);
  scene->SetFrameBuffer(channel.GetNodeChannel());
  channel.canvas.AddScene(scene, kAddIdle);
  // The second argument chooses between transferring the scenes (true) and erasing them (false).
  // The call succeeds although StartPlayThread answers false here, and the scene stays queued.
  ASSERT_TRUE(channel.output.TakeScenes(&channel.canvas, true));
  EXPECT_EQ(channel.canvas.GetSceneCount(), 0);
  EXPECT_EQ(channel.output.GetPendingCount(), 1u);
  EXPECT_EQ(channel.output.GetOutputScene(), scene);
  EXPECT_EQ(scene->GetRequested(), PS_HOLD);  // no cut-in transition: the scene holds
  EXPECT_TRUE(channel.swapped);
  EXPECT_TRUE(channel.output.GetNoPromptStart());
  EXPECT_EQ(channel.starts, 1);
  EXPECT_EQ(channel.sceneChanges, 1);
}

TEST_F(SceneManagerFixture, TransferWithChannelCutInCutsIn) {
  channel.cutIn = true;
  CSceneElements* scene = NewScene();
  scene->SetModified(true);
  channel.canvas.AddScene(scene, kAddIdle);
  channel.output.TakeScenes(&channel.canvas, true);
  // The current word is checked, not just the request: a cut-in takes effect at once, unlike the
  // hold in the plain transfer.
  EXPECT_EQ(scene->GetState(), PS_CUT_IN);
}

TEST_F(SceneManagerFixture, TransferBackToAPlayingOutputOnlyRequestsIdle) {
  CSceneElements* scene = OnOutput(PS_PLAY);
  channel.output.ActivateScene(scene);
  channel.output.SetPlaying(true);
  ASSERT_TRUE(channel.canvas.TakeScenes(&channel.output, true));
  // While the output plays, the scene stays in its map with an idle request; HandlePlayStates
  // moves it out once that request is in force.
  EXPECT_EQ(channel.output.GetSceneCount(), 1);
  EXPECT_EQ(scene->GetRequested(), PS_IDLE);
  channel.output.SetPlaying(false);
}

TEST_F(SceneManagerFixture, EraseOfAnIdleOutputDeletesItsScenesAndStillPlaysOnce) {
  OnOutput(PS_PLAY, "a");
  OnOutput(PS_HOLD, "b");
  // With no play thread running, the scenes are removed within the call itself. One start is still
  // made, but the output is not marked as swapped, unlike after a transfer.
  ASSERT_TRUE(channel.canvas.TakeScenes(&channel.output, false));
  EXPECT_EQ(channel.output.GetSceneCount(), 0);
  EXPECT_EQ(channel.output.GetOutputScene(), nullptr);
  EXPECT_EQ(channel.starts, 1);
  EXPECT_FALSE(channel.swapped);
}

TEST_F(SceneManagerFixture, EraseOfAPlayingOutputLeavesTheRemovalToThePlayThread) {
  channel.mainFrame = main.id;
  OnOutput(PS_PLAY, "a");
  OnOutput(PS_HOLD, "b");
  channel.output.SetPlaying(true);
  channel.canvas.TakeScenes(&channel.output, false);
  EXPECT_EQ(channel.output.GetSceneCount(), 2);
  // The erase leaves a global request of 0 behind instead of touching the map. The next
  // HandlePlayStates applies it to both scenes, whatever their own words, and sends them to the
  // main frame for deletion.
  EXPECT_EQ(channel.output.PeekGlobalRequest(), 0u);
  channel.output.HandlePlayStates();
  main.Pump();
  EXPECT_EQ(channel.output.GetSceneCount(), 0);
  EXPECT_EQ(main.deleted.size(), 2u);
  // Reset so that the fixture tears down a side no longer marked as playing.
  channel.output.SetPlaying(false);
}

TEST_F(SceneManagerFixture, PlayThatCannotStartHandsTheSceneBackToTheCanvas) {
  for (bool withMainFrame : {true, false}) {
    SCOPED_TRACE(withMainFrame);
    channel.mainFrame = withMainFrame ? main.id : 0;
    CSceneElements* scene = NewScene("played");
    scene->SetModified(true);
    channel.canvas.AddScene(scene, kAddIdle);
    // playThreadStarts is false by default, so the start fails after the scene has left the
    // canvas. Play then has to empty the queue again and give the scene back.
    EXPECT_FALSE(channel.output.Play(&channel.canvas));
    EXPECT_EQ(channel.output.GetPendingCount(), 0u);
    EXPECT_EQ(channel.output.GetSceneCount(), 0);
    if (withMainFrame) {
      // No Pump is needed: the main frame has already received the scene when Play returns. The
      // return mark is still set, since making the scene current is left to the main frame,
      // whereas without one the canvas side does it directly.
      ASSERT_EQ(main.returned.size(), 1u);
      EXPECT_EQ(main.returned[0].get(), scene);
      EXPECT_TRUE(SceneMarks::IsReturnAsCurrent(*scene));
    } else {
      EXPECT_EQ(Names(channel.canvas), std::vector<std::string>{"played"});
      EXPECT_EQ(channel.canvas.PeekCurrentScene(), scene);
    }
  }
}

TEST_F(SceneManagerFixture, PlayFromCanvasQueuesAPlayingScene) {
  channel.playThreadStarts = true;
  CSceneElements* scene = NewScene();
  scene->SetModified(true);
  channel.canvas.AddScene(scene, kAddIdle);
  EXPECT_TRUE(channel.output.Play(&channel.canvas));
  EXPECT_EQ(channel.output.GetPendingCount(), 1u);
  EXPECT_EQ(channel.output.GetOutputScene(), scene);
  // Only the play bit is tested, because the requested word may carry other bits beside it.
  EXPECT_EQ(scene->GetRequested() & PS_PLAY, PS_PLAY);
}

TEST_F(SceneManagerFixture, PlayWhileOnAirAsksAndARefusalKeepsTheSceneOnTheCanvas) {
  // The thread would start if asked, so a false result can only come from the refused prompt.
  channel.playThreadStarts = true;
  channel.playing = true;
  channel.promptToPlay = true;
  channel.consent = false;
  CSceneElements* scene = NewScene();
  scene->SetModified(true);
  channel.canvas.AddScene(scene, kAddIdle);
  EXPECT_FALSE(channel.output.Play(&channel.canvas));
  EXPECT_EQ(channel.prompts, 1);
  EXPECT_EQ(channel.canvas.GetSceneCount(), 1);
  EXPECT_EQ(channel.output.GetPendingCount(), 0u);
}

// ---- queries of the channel ----

TEST_F(SceneManagerFixture, ReadinessIgnoresScenesThatAreLeaving) {
  CSceneElements* playing = OnOutput(PS_PLAY, "playing");
  CSceneElements* gone = OnOutput(PS_PLAY, "gone");
  EXPECT_TRUE(channel.output.AreScenesReadyAtFrame(0));
  ops.notReady.insert(gone->GetSceneGraph());
  EXPECT_FALSE(channel.output.AreScenesReadyAtFrame(0));
  // A word of 0 marks the scene as leaving. It is still listed as not ready, but no longer holds
  // the others up; the last two lines show that a remaining scene still does.
  gone->SetState(0, true);
  EXPECT_TRUE(channel.output.AreScenesReadyAtFrame(0));
  ops.notReady.insert(playing->GetSceneGraph());
  EXPECT_FALSE(channel.output.AreScenesReadyAtFrame(0));
}

TEST_F(SceneManagerFixture, StatusTextComesFromThePausedSceneWhichBecomesTheOutputScene) {
  CSceneElements* paused = OnOutput(PS_PLAY, "paused");
  CSceneElements* silent = OnOutput(PS_PLAY, "silent");
  // "silent" is made the output scene first, so the later switch to "paused" is visible as an
  // effect of asking for the text.
  channel.output.ActivateScene(silent);
  EXPECT_EQ(channel.output.GetSceneStatusText(), "");
  ops.statusText[silent->GetSceneGraph()] = "";  // an end trigger without text does not count
  ops.statusText[paused->GetSceneGraph()] = "<1 - News>: Paused for Keypress";
  EXPECT_EQ(channel.output.GetSceneStatusText(), "<1 - News>: Paused for Keypress");
  EXPECT_EQ(channel.output.GetOutputScene(), paused);
}

TEST_F(SceneManagerFixture, StopAllScenesRequestsStopOnEveryScene) {
  CSceneElements* a = OnOutput(PS_PLAY, "a");
  CSceneElements* b = OnOutput(PS_HOLD, "b");
  channel.output.StopAllScenes();
  // The request is replaced, not extended: PS_PLAY is gone from it, and the playing and the held
  // scene end up with the same word. HasPlayingScene still answers true because it goes by the
  // current word.
  EXPECT_EQ(a->GetRequested(), PS_HOLD | PS_STOPPED);
  EXPECT_EQ(b->GetRequested(), PS_HOLD | PS_STOPPED);
  EXPECT_EQ(a->GetState(), PS_PLAY);  // the play thread commits it
  EXPECT_TRUE(channel.output.HasPlayingScene());
}

// A take of a read with take sends the scenes it replaces away at once, not through the channel's
// cut-out; the play thread may take the queued scene after the read has ended.
struct ReadWithTakeCase {
  const char* what;
  // The channel's read-with-take answer during AddScene and during TakePendingScenes.
  bool whenQueued, whenTaken;
  // Word the replaced scene has afterwards: 0 leaves at once, PS_CUT_OUT | PS_HOLD runs the
  // cut-out first.
  uint32_t replaced;
};

class ReadWithTakeQueue : public SceneManagerFixture, public ::testing::WithParamInterface<ReadWithTakeCase> {};

TEST_P(ReadWithTakeQueue, TheReplacedSceneLeavesAtOnceOrThroughTheCutOut) {
  const ReadWithTakeCase& c = GetParam();
  // Gives the channel a default cut-out; without it there would be no slower exit to tell apart
  // from leaving at once.
  channel.node.defaultCutOut = true;
  CSceneElements* old = OnOutput(PS_HOLD, "old");
  channel.readWithTake = c.whenQueued;
  channel.output.AddScene(NewScene("fresh"), kAddHold);
  channel.readWithTake = c.whenTaken;
  channel.output.TakePendingScenes();
  EXPECT_EQ(old->GetState(), c.replaced);
  // The mark went with that take: the next one leaves through the cut-out again.
  CSceneElements* next = OnOutput(PS_HOLD, "next");
  channel.readWithTake = false;
  channel.output.AddScene(NewScene("later"), kAddHold);
  channel.output.TakePendingScenes();
  EXPECT_EQ(next->GetState(), PS_CUT_OUT | PS_HOLD);
}

// The second row is the telling one: the answer is already false when the scene is taken, yet the
// old scene gets 0, so the value at queueing time must have been kept with the queue.
INSTANTIATE_TEST_SUITE_P(Table, ReadWithTakeQueue,
                         ::testing::Values(ReadWithTakeCase{"PlainTake", false, false, PS_CUT_OUT | PS_HOLD},
                                           ReadWithTakeCase{"ReadEndedBeforeTheTake", true, false, 0u},
                                           ReadWithTakeCase{"ReadStillRunning", true, true, 0u}),
                         [](const ::testing::TestParamInfo<ReadWithTakeCase>& info) { return std::string(info.param.what); });

// ---- expulsion ----

TEST_F(SceneManagerFixture, ExpelledSceneLeavesMapRegistryAndCurrent) {
  channel.mainFrame = main.id;
  CSceneElements* scene = OnOutput(PS_PLAY);
  channel.output.ActivateScene(scene);
  // The letter ends up in the status text, and the error is shown once as well. The scene is
  // dropped from the map and from both the output and current positions, but not destroyed.
  channel.output.ReportSceneException('R', scene, true);
  EXPECT_EQ(channel.output.GetSceneCount(), 0);
  EXPECT_EQ(channel.output.GetOutputScene(), nullptr);
  EXPECT_EQ(channel.output.PeekCurrentScene(), nullptr);
  EXPECT_EQ(channel.statusTexts, std::vector<std::string>{"Scene Exception Error R!"});
  ASSERT_EQ(channel.errors.size(), 1u);
  // A later new scene must not touch the expelled one through the registry.
  channel.output.AlertNonPersistent(nullptr, true);
  EXPECT_EQ(scene->GetState(), PS_PLAY);
  main.Pump();
  EXPECT_EQ(main.Count(kMsgSceneTreeRefresh), 1u);
  // No side holds the scene any more and it was not handed to the main frame, so the test deletes
  // it.
  delete scene;
}

// ---- activations ----

TEST(SceneMatchModes, CompareLowerCasedTexts) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t mode;
    bool match;
  };
  // Mode 1 accepts "head" at the start but not "news", mode 2 accepts the end, mode 3 the middle
  // and mode 0 the whole text. Mode 7 matches nothing, although "headline" would pass as a
  // beginning.
  for (const Case& c : {Case{"Headline News", "head", 1, true}, Case{"Headline News", "news", 1, false},
                        Case{"Headline News", "NEWS", 2, true}, Case{"Headline News", "line", 3, true},
                        Case{"Headline News", "headline news", 0, true}, Case{"Headline News", "headline", 7, false},
                        Case{"", "", 1, true}}) {
    EXPECT_EQ(MatchesByMode(c.text, c.pattern, c.mode), c.match) << c.text << " / " << c.pattern << " / " << c.mode;
  }
}

TEST_F(SceneManagerFixture, GlobalActivationRunsAtOnceOrWaitsForThePlayThread) {
  CSceneElements* news = OnOutput(PS_PLAY, "news");
  news->GetSceneGraph()->SetDescription("Evening News");
  CSceneElements* weather = OnOutput(PS_PLAY, "weather");
  weather->GetSceneGraph()->SetDescription("Weather");

  EXPECT_FALSE(channel.canvas.QueueGlobalActivation("", "Out", 0, 0));
  // The output is not playing, so the activation runs inside the call. Mode 2 finds "news" at the
  // end of "Evening News", and "Out" is passed on as it stands, since no transitions are listed in
  // the fake at this point.
  EXPECT_TRUE(channel.output.QueueGlobalActivation("news", "Out", 2, 0));
  ASSERT_EQ(ops.activated.size(), 1u);
  EXPECT_EQ(ops.activated[0], std::make_pair(news->GetSceneGraph(), std::string("Out")));

  ops.activated.clear();
  ops.transitionsByGraph[{weather->GetSceneGraph(), "Bug Out"}] = 1;
  ops.transitionsByGraph[{weather->GetSceneGraph(), "Bug In"}] = 1;
  // From here on the side counts as playing, so the same call only queues an item and nothing is
  // activated until it is run.
  channel.output.SetPlaying(true);
  EXPECT_TRUE(channel.output.QueueGlobalActivation("", "out", 2, 2));
  EXPECT_TRUE(ops.activated.empty());
  auto item = channel.output.TakeActivationItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(channel.output.TakeActivationItem(), nullptr);
  // The item is moved in and is used up by the run. Its pattern "out" in mode 2 is matched against
  // the listed names at this moment, which picks "Bug Out" and leaves "Bug In" alone.
  channel.output.RunActivationItem(std::move(item));
  EXPECT_EQ(ops.activated, (std::vector<std::pair<CSceneGraph*, std::string>>{{weather->GetSceneGraph(), "Bug Out"}}));
  channel.output.SetPlaying(false);
}

}  // namespace
}  // namespace kesto::testing
