/*
 * Walks a scene graph's nodes and picks out windows and media by the dynamic type of each node's
 * primitive. The window operations share one visitor loop, SetMediaFrame has its own, and the last
 * two operations pass on to the movie functions.
 */
#include "app/ui/TextWindowGraphOps.h"

#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "media/MoviePrimitive.h"
#include "media/MovieScene.h"

#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Visits every text window of the graph in node order while the visitor answers true.
template <typename Visit>
void ForEachWindow(CSceneGraph& graph, Visit visit) {
  // Null asks for the first node, and a null result ends the walk.
  for (CNode* node = graph.GetNextNode(nullptr); node != nullptr; node = graph.GetNextNode(node))
    if (auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive())) {
      if (!visit(*window)) return;
    }
}

}  // namespace

void TextWindowGraphOps::SetTextWindowsFlag(CSceneGraph& graph, bool on) {
  ForEachWindow(graph, [on](CWindow2D& window) {
    // Windows already in the wanted state are skipped, so SetPlaying is called just on a real
    // change.
    if (window.IsPlaying() != on) window.SetPlaying(on);
    return true;
  });
}

bool TextWindowGraphOps::HasScrollWindows(CSceneGraph& graph) {
  bool found = false;
  ForEachWindow(graph, [&found](CWindow2D& window) {
    // Each visit overwrites `found`, so the walk has to stop at the first match or a later window
    // would reset it to false.
    found = window.GetWindowKind() == CWindow2D::kCrawl || window.GetWindowKind() == CWindow2D::kRoll;
    return !found;
  });
  return found;
}

bool TextWindowGraphOps::HasActiveClockOrScrollWindows(CSceneGraph& graph) {
  bool found = false;
  ForEachWindow(graph, [&found](CWindow2D& window) {
    const int kind = window.GetWindowKind();
    // The range test relies on the order of the window kinds: any kind placed between kClock and
    // kTimerDown counts here too.
    found = window.IsPlaying() && kind >= CWindow2D::kClock && kind <= CWindow2D::kTimerDown;
    return !found;
  });
  return found;
}

// Media that count their own frames (they run on through pauses) take the scene's frame.
void TextWindowGraphOps::SetMediaFrame(CSceneGraph& graph, int32_t frame) {
  // The first matching branch takes the element. Movies, flipbooks and template movies must be
  // marked to run on by themselves, while characters and 3D objects get the frame without a test
  // here. A stop value of -1 takes the same path, leaving a flipbook at position -1.0.
  for (CNode* node = graph.GetNextNode(nullptr); node != nullptr; node = graph.GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (auto* movie = dynamic_cast<CMoviePrimitive*>(element); movie && movie->GetIgnorePauses())
      movie->SetMovieFrame(frame);
    else if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element); flipbook && flipbook->IgnorePauses)
      flipbook->Position = float(frame);
    else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element))
      character->SetMovieFrame(frame);
    else if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element))
      model->SetMovieFrame(frame);
    else if (auto* templ = dynamic_cast<C3DTemplate*>(element); templ && templ->movie && templ->movie->IsFreeRunning())
      templ->movie->SetFrame(frame);
  }
}

bool TextWindowGraphOps::HaveMediaFinished(CSceneGraph& graph, int32_t frame) {
  return HaveMoviesFinished(graph, frame);
}

// Call this while the replaced scene still exists, since both graphs are passed by reference.
void TextWindowGraphOps::TakeOverMedia(CSceneGraph& graph, CSceneGraph& old) { TakeOverMovieCounters(graph, old); }

}  // namespace kesto
