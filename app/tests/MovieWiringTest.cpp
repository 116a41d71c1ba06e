// The program's movie wiring: the engine services make movie elements from message files, install the
// program's movie host, and the scene-graph operations start the own counters of movies that run
// through pauses.
#include <gtest/gtest.h>

#include <memory>

#include "app/ui/EngineServices.h"
#include "app/ui/ProgramMovieHost.h"
#include "app/ui/ProgramTextMediaHost.h"
#include "media/MoviePrimitive.h"
#include "playout/SceneGraphOps.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The hosts belong to the lifetime of EngineServices: the inner block shows them installed while
// the object lives, and the checks after it show them gone once its destructor has run.
TEST(MovieWiring, EngineServicesMakeMovieElementsAndInstallTheProgramsMovieHost) {
  {
    EngineServices services;
    std::unique_ptr<CPrimitive> element(CreateElement(TypeMovie));
    // A null element fails here too, since dynamic_cast of a null pointer gives null.
    EXPECT_NE(dynamic_cast<CMoviePrimitive*>(element.get()), nullptr);
    // Casting the host's address gives null for another type, where casting the reference would
    // throw.
    EXPECT_NE(dynamic_cast<ProgramMovieHost*>(&MovieHost()), nullptr);
    EXPECT_NE(dynamic_cast<ProgramTextMediaHost*>(&TextMediaHost()), nullptr) << "text windows take movies";
  }
  EXPECT_EQ(dynamic_cast<ProgramMovieHost*>(&MovieHost()), nullptr);
  EXPECT_EQ(dynamic_cast<ProgramTextMediaHost*>(&TextMediaHost()), nullptr);
}

// Two movies in one graph differ only in IgnorePauses, so the difference in their counters comes
// from that flag alone.
TEST(MovieWiring, TheMediaFrameStartsTheCountersOfMoviesThatRunThroughPauses) {
  EngineServices services;
  CSceneGraph graph(false, nullptr);
  auto* free = new CMoviePrimitive();
  auto* timed = new CMoviePrimitive();
  free->Movie->IgnorePauses = true;
  CNode* nodes[2] = {new CNode(free, &graph, true), new CNode(timed, &graph, true)};
  nodes[0]->SetName("free");
  nodes[1]->SetName("timed");
  for (CNode* node : nodes) {
    // The test takes its own reference to each node and gives it back with CNode::Release at the
    // end.
    node->AddRef();
    graph.AddNode(node, nullptr, -1, false);
  }
  // Media frame 0 sets the flagged movie's counter to 0, while the other stays at -1, the value of
  // a counter that is not running.
  SceneGraphOps().SetMediaFrame(graph, 0);
  EXPECT_EQ(free->GetMovieCounter(), 0);
  EXPECT_EQ(timed->GetMovieCounter(), -1);
  // A media frame of -1 stops the running counter again, back to -1.
  SceneGraphOps().SetMediaFrame(graph, -1);
  EXPECT_EQ(free->GetMovieCounter(), -1);
  for (CNode* node : nodes) CNode::Release(node);
}

TEST(MovieWiring, TheProgramsOperationsAskMoviesToPlayToTheirEndAndHandCountersOver) {
  EngineServices services;
  CSceneGraph old(false, nullptr), next(false, nullptr);
  auto* before = new CMoviePrimitive();
  auto* after = new CMoviePrimitive();
  CNode* nodes[2] = {new CNode(before, &old, true), new CNode(after, &next, true)};
  for (auto* movie : {before, after}) {
    movie->Movie->IgnorePauses = true;
    movie->SetMovieFile("/media/clip.avi");
  }
  for (int i = 0; i < 2; ++i) {
    nodes[i]->SetName("clip");
    nodes[i]->AddRef();
    (i == 0 ? old : next).AddNode(nodes[i], nullptr, -1, false);
  }
  // The graph does hold a movie here, but none that has to play to its end, so there is nothing to
  // wait for and the answer is true.
  EXPECT_TRUE(SceneGraphOps().HaveMediaFinished(next, 0)) << "no movie plays to its end";
  before->SetMovieFrame(17);
  after->SetMovieFrame(0);
  // The receiving graph comes first and the source second. The counters start apart, 17 in the old
  // graph and 0 in the new, so 17 afterwards can only have come from the old movie.
  SceneGraphOps().TakeOverMedia(next, old);
  EXPECT_EQ(after->GetMovieCounter(), 17);
  for (CNode* node : nodes) CNode::Release(node);
}

// A playing scene updated in place by a new copy: the copy's movie goes on from the old movie's
// position, as the copy's nodes go on from the old nodes' play frames.
TEST(MovieWiring, AnInPlaceUpdateHandsTheOldMoviesPositionToTheNewCopy) {
  EngineServices services;
  CSceneGraph old(false, nullptr), next(false, nullptr);
  auto* before = new CMoviePrimitive();
  auto* after = new CMoviePrimitive();
  CNode* nodes[2] = {new CNode(before, &old, true), new CNode(after, &next, true)};
  for (int i = 0; i < 2; ++i) {
    CSceneGraph& graph = i == 0 ? old : next;
    // Both graphs get the same pair of update events, and both nodes the same name, before
    // BuildUpdateMap runs on each graph.
    graph.GetTransformEvent("Update In", true, false);
    graph.GetTransformEvent("Update Out", true, false);
    (i == 0 ? before : after)->Movie->IgnorePauses = true;
    (i == 0 ? before : after)->SetName("clip");
    nodes[i]->SetName("clip");
    nodes[i]->AddRef();
    graph.AddNode(nodes[i], nullptr, -1, false);
    // The map is built once the node is in its graph, and both graphs have theirs before
    // MatchUpdateNodes is called.
    ASSERT_TRUE(graph.BuildUpdateMap());
  }
  before->SetMovieFrame(17);
  after->SetMovieFrame(0);
  // As with TakeOverMedia, the new graph is the first argument: its movie goes from 0 to the old
  // one's 17.
  SceneGraphOps().MatchUpdateNodes(next, old);
  EXPECT_EQ(after->GetMovieCounter(), 17);
  for (CNode* node : nodes) CNode::Release(node);
}

}  // namespace
}  // namespace kesto
