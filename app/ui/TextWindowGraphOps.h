#pragma once
// The scene-graph operations of the program that reach the text windows of a scene: while a scene is
// played its windows are told so (crawls and rolls then scroll by their animation instead of by the
// operator's scroll bars, and hide their bars), and the play engine asks which windows keep a scene
// running, and the movies that run through pauses get their counters. Everything else is the scene core's own (the defaults).

#include "playout/SceneGraphOps.h"

namespace kesto {

class TextWindowGraphOps : public ISceneGraphOps {
public:
  void SetTextWindowsFlag(CSceneGraph& graph, bool on) override;
  // Crawl and roll windows.
  bool HasScrollWindows(CSceneGraph& graph) override;
  // Clock and timer windows that play.
  bool HasActiveClockOrScrollWindows(CSceneGraph& graph) override;
  // Starts (or stops, with -1) the own counters of the movies that run through pauses.
  void SetMediaFrame(CSceneGraph& graph, int32_t frame) override;
  // Movies set to play to their end hold their scene open until they are done.
  bool HaveMediaFinished(CSceneGraph& graph, int32_t frame) override;
  // Free-running movies of a replacing scene go on from the counters of the scene they replace.
  void TakeOverMedia(CSceneGraph& graph, CSceneGraph& old) override;
};

}  // namespace kesto
