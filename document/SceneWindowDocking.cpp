/*
 * Keeps neighbouring windows edge to edge: the moved window's rectangle is read through the
 * services, each neighbour's new rectangle is worked out from it and the move service applies
 * that. A neighbour keeps its own width and takes the moved window's top and bottom.
 */
#include "document/SceneWindowDocking.h"

namespace kesto {

RECT CSceneWindowDocking::GraphBesideTree(const RECT& tree, const RECT& graph) {
  const LONG width = graph.right - graph.left;
  return RECT{tree.right, tree.top, tree.right + width, tree.bottom};
}

RECT CSceneWindowDocking::TimelineBesideGraph(const RECT& graph, const RECT& timeline) {
  const LONG width = timeline.right - timeline.left;
  return RECT{graph.right, graph.top, graph.right + width, graph.bottom};
}

RECT CSceneWindowDocking::TreeBeforeGraph(const RECT& graph, const RECT& tree) {
  const LONG width = tree.right - tree.left;
  return RECT{graph.left - width, graph.top, graph.left, graph.bottom};
}

void CSceneWindowDocking::OnMoved(Window window) {
  if (m_docking || !m_services.rect || !m_services.move) return;
  RECT moved{};
  if (!m_services.rect(window, &moved)) return;
  m_docking = true;
  RECT other{};
  // A tree move shifts only the graph: an OnMoved raised by that shift returns at the guard above,
  // so the timeline stays.
  if (window == Tree) {
    if (m_services.rect(Graph, &other)) m_services.move(Graph, GraphBesideTree(moved, other));
  } else if (window == Graph) {
    if (m_services.rect(Timeline, &other)) m_services.move(Timeline, TimelineBesideGraph(moved, other));
    if (m_services.rect(Tree, &other)) m_services.move(Tree, TreeBeforeGraph(moved, other));
  }
  m_docking = false;
}

}  // namespace kesto
