#pragma once
// The scene tree, scene graph and timeline windows docked side by side in that order: moving or sizing
// the scene tree brings the scene graph to its right edge, and moving or sizing the scene graph brings
// the timeline to its right edge and the scene tree to its left. Each move is suspended on the window
// being moved, so the moves it causes do not echo back. Windows that are minimised, maximised or just
// restored do not dock. Qt-free: the program gives the windows' rectangles and moves them.

#include <functional>

#include "platform/WinTypes.h"

namespace kesto {

class CSceneWindowDocking {
public:
  enum Window { Tree = 0, Graph = 1, Timeline = 2 };

  struct Services {
    // The window's outer rectangle; false when the window is not there (or not in a normal state).
    std::function<bool(Window window, RECT* rect)> rect;
    std::function<void(Window window, const RECT& rect)> move;
  };

  explicit CSceneWindowDocking(Services services) : m_services(std::move(services)) {}

  // The operator moved or sized the window: its neighbours follow.
  void OnMoved(Window window);
  bool IsDocking() const { return m_docking; }

  // The graph at the tree's right edge and top, its own width, the tree's height.
  static RECT GraphBesideTree(const RECT& tree, const RECT& graph);
  // The timeline at the graph's right edge and top, its own width, the graph's height.
  static RECT TimelineBesideGraph(const RECT& graph, const RECT& timeline);
  // The tree at the graph's left (x = its left − the tree's width), its top and height.
  static RECT TreeBeforeGraph(const RECT& graph, const RECT& tree);

private:
  Services m_services;
  bool m_docking = false;
};

}  // namespace kesto
