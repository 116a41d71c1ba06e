/*
 * Both functions walk a graph with GetNextNode and use dynamic_cast to pick out the nodes that
 * hold a CMoviePrimitive; one queries those movies, the other writes to them.
 */
#include "media/MovieScene.h"

#include "media/MoviePrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

bool HaveMoviesFinished(CSceneGraph& graph, int32_t frame) {
  for (CNode* node = graph.GetNextNode(nullptr); node != nullptr; node = graph.GetNextNode(node)) {
    auto* movie = dynamic_cast<CMoviePrimitive*>(node->GetPrimitive());
    if (!movie || !movie->IsActive() || !movie->GetPlayToEnd()) continue;
    // IsMovieDone gets the frame relative to the node's start: at scene frame 100, a node with
    // in-frame 40 is asked about frame 60.
    if (!movie->IsMovieDone(frame - node->GetInFrame())) return false;
  }
  return true;
}

int TakeOverMovieCounters(CSceneGraph& graph, CSceneGraph& old) {
  if (&graph == &old) return 0;
  int taken = 0;
  for (CNode* node = graph.GetNextNode(nullptr); node != nullptr; node = graph.GetNextNode(node)) {
    auto* movie = dynamic_cast<CMoviePrimitive*>(node->GetPrimitive());
    // Names are the link between the graphs, so an unnamed node can't be matched.
    if (!movie || node->GetName().empty()) continue;
    CNode* before = old.FindNodeByName(node->GetName().c_str());
    auto* previous = before ? dynamic_cast<CMoviePrimitive*>(before->GetPrimitive()) : nullptr;
    if (!previous || !movie->IsSameMovie(previous)) continue;
    const int counter = previous->GetMovieCounter();
    if (counter < 0) continue;  // not started: the new scene counts its own
    movie->SetMovieFrame(counter);
    ++taken;
  }
  return taken;
}

}  // namespace kesto
