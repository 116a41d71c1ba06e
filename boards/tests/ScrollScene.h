#pragma once
// Scenes of scroll windows for the board channels' tests: white text on a node of its own, put on the
// channel's canvas as the program puts a read message there.

#include <string>

#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/tests/TextWindowSupport.h"

namespace kesto::testing {

// A 400 x 120 window of white text on its own node, its animation `frames` long.
inline CWindow2D* AddScrollWindow(CSceneGraph& graph, int kind, const std::u16string& text, int32_t frames) {
  CWindow2D* window = MakeTextWindow(kind, 400, 120, text).release();
  auto* node = new CNode(window, &graph, true);
  node->SetName("scroll" + std::to_string(graph.CountNodesWithNamePrefix("scroll")));
  graph.AddNode(node, nullptr, -1, false);
  node->GetAnimation()->SetDuration(frames);
  return window;
}

// A scene of the raster holding one scroll window of white text at its top left.
inline CWindow2D* PutScrollScene(CFrameBuffer& channel, int kind, const std::u16string& text, int32_t frames,
                                 const SceneRaster& raster = SceneRaster{720, 576, 1, 1, 0, 0, 25.0f}) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("scroll");
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("scroll");
  graph->SetRecord(record);
  graph->SetChannel(channel.GetNodeChannel());
  record->SetFrameBuffer(channel.GetNodeChannel());
  CWindow2D* window = AddScrollWindow(*graph, kind, text, frames);
  channel.PutSceneOnCanvas(record, "", false);
  return window;
}

}  // namespace kesto::testing
