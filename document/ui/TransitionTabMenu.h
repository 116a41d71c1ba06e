#pragma once
// The menu of a transition tab, the same on the timeline's tab bar and on the key-frame graph's: the
// tab's name (rename), add, remove, the canvas's local nodes and the transition's hot key.

class QPoint;
class QTabBar;
class QWidget;

namespace kesto {

class CTimelineBar;
class CTimelineDoc;

// Opens the menu of the tab under the point (in the tab bar's coordinates) and runs the chosen command
// on the bar's model. Nothing opens where the model has no menu (no scene graph).
void RunTransitionTabMenu(QWidget* owner, QTabBar* tabs, const QPoint& at, CTimelineBar& bar, CTimelineDoc* doc);

}  // namespace kesto
