#pragma once
// The scene-graph and time-line windows as the application hides and shows them as a pair; the
// document views supply them.

#include <cstdint>

namespace kesto {

constexpr int kSceneGraphCommand = 32934;
constexpr int kTimeLineCommand = 32891;
constexpr unsigned kTimelineUpdateHint = 0x10016;

class SceneWindows {
public:
  virtual ~SceneWindows() = default;
  virtual bool HasSceneDocument() const = 0;
  virtual bool SceneGraphWindowExists() const = 0;
  virtual bool TimelineWindowExists() const = 0;
  virtual void SetMenuItem(int command, bool checked, bool enabled) = 0;
  virtual void LockRedraw(bool locked) = 0;
  // The active document window (0: none) and bringing it back.
  virtual intptr_t ActiveChild() const = 0;
  virtual void ActivateChild(intptr_t child) = 0;
  // Showing creates the window on the scene document when it does not exist; hiding saves its pane
  // placement and destroys it. With updateOnly the time line's shown flag is set and, when shown, the
  // view is updated with kTimelineUpdateHint.
  virtual void ShowSceneGraph(bool show) = 0;
  virtual void ShowTimeline(bool show, bool updateOnly) = 0;
};

}  // namespace kesto
