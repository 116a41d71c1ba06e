// The program's movie wiring: the engine services make movie elements from message files, install the
// program's movie host, and the scene-graph operations start the own counters of movies that run
// through pauses.
#include <gtest/gtest.h>

#include <memory>

#include "app/ui/EngineServices.h"
#include "app/ui/ProgramMovieHost.h"
#include "media/MoviePrimitive.h"
#include "playout/SceneGraphOps.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

TEST(MovieWiring, EngineServicesMakeMovieElementsAndInstallTheProgramsMovieHost) {
  {
    EngineServices services;
    std::unique_ptr<CPrimitive> element(CreateElement(TypeMovie));
    EXPECT_NE(dynamic_cast<CMoviePrimitive*>(element.get()), nullptr);
    EXPECT_NE(dynamic_cast<ProgramMovieHost*>(&MovieHost()), nullptr);
  }
  EXPECT_EQ(dynamic_cast<ProgramMovieHost*>(&MovieHost()), nullptr);
}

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
    node->AddRef();
    graph.AddNode(node, nullptr, -1, false);
  }
  SceneGraphOps().SetMediaFrame(graph, 0);
  EXPECT_EQ(free->GetMovieCounter(), 0);
  EXPECT_EQ(timed->GetMovieCounter(), -1);
  SceneGraphOps().SetMediaFrame(graph, -1);
  EXPECT_EQ(free->GetMovieCounter(), -1);
  for (CNode* node : nodes) CNode::Release(node);
}

}  // namespace
}  // namespace kesto
