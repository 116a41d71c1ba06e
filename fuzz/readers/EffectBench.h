#pragma once
// The scene an effect file is read onto: an animated text window with its element nodes, the kind of
// scene whose element animations an effect file carries.
#include "document/TimelineDoc.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::fuzz {

inline void BuildEffectScene(CTimelineDoc& doc) {
  auto* window = new CWindow2D();
  auto* node = new CNode(window, doc.GetSceneGraph(), true);
  node->SetName("Headline");
  doc.GetSceneGraph()->AddNode(node, nullptr, -1, true);
  window->Engine().DLObject().SetWideText(u"AB");
  std::vector<CNode*> elements;
  window->BuildElementNodes(1, elements);
  doc.GetSceneGraph()->ApplyNodeList(elements, false);
  node->SetKey(XScale, 0, 1.0, -1, true);
  node->SetKey(XScale, 30, 1.5, -1, true);
}

}  // namespace kesto::fuzz
