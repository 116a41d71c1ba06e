#pragma once
// A text window made on the running program's canvas for a test: 300 x 120 pixels, named, on the
// canvas's scene and selected, so that keys, menus and commands of the canvas act on it.

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::testing {

// Null when the canvas has no scene or context to make it in, or the document did not select it.
inline CWindow2D* SelectNewTextWindow(CMfcglView* view, CTimelineDoc& document, const char* name) {
  CFrameBuffer* channel = document.GetCurrentChannel();
  CSceneGraph* graph = channel ? channel->GetSceneGraph() : nullptr;
  if (!view || !graph || !view->MakeCurrent()) return nullptr;
  auto* text = new CWindow2D(CWindow2D::kText);
  const bool made = text->CreateEngineWindow(view, 300, 120);
  auto* node = new CNode(text, graph, true);
  node->SetName(name);
  graph->AddNode(node, nullptr, -1, false);
  text->ResetTransformKeys();
  view->ReleaseCurrent(false);
  if (!made) return nullptr;
  document.NotifyViews(nullptr, kHintSelectNode, node);
  return document.GetCurrentNode() == node ? text : nullptr;
}

}  // namespace kesto::testing
