#pragma once
// A white "KESTO" text window on the canvas scene that moves across it from -sweep to +sweep over
// `frames` frames: a scene that changes over time, so every frame of its play is drawn.
#include <cstring>

#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::testing {

inline CNode* AddMovingTextWindow(SceneSession& session, CSceneGraph* graph, const char* name, int32_t frames,
                                  double sweep) {
  CMfcglView* canvas = session.Canvas();
  if (graph == nullptr || canvas == nullptr) return nullptr;
  const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
  if (!canvas->MakeCurrent()) return nullptr;
  auto* window = new CWindow2D(CWindow2D::kText);
  LOGFONTA font{};
  font.lfHeight = -64;
  std::strcpy(font.lfFaceName, "Arial");
  window->Engine().m_DefaultFont = font;
  window->Engine().m_DefaultEff.m_NumEdges = 0;
  window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
  if (!window->CreateEngineWindow(nullptr, 400, 120)) {
    delete window;
    canvas->ReleaseCurrent(wasCurrent);
    return nullptr;
  }
  window->Engine().DLObject().SetWideText(u"KESTO");
  window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  auto* node = new CNode(window, graph, true);
  node->SetName(name);
  graph->AddNode(node, nullptr, -1, false);
  window->ResetTransformKeys();
  node->SetOutFrame(frames - 1, false, false);
  node->SetKey(XPosition, 0, -sweep, -1, true);
  node->SetKey(XPosition, frames - 1, sweep, -1, true);
  canvas->ReleaseCurrent(wasCurrent);
  return node;
}

}  // namespace kesto::testing
