/*
 * Shows the menu for one tab and turns the chosen action into a command id for the bar's model,
 * which supplies the tab's name and the enabled and ticked states beforehand. The hot key is the
 * exception: it is edited on the document's scene graph and never reaches OnCommand.
 */
#include "document/ui/TransitionTabMenu.h"

#include <QMenu>
#include <QTabBar>

#include "document/TimelineBar.h"
#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"

namespace kesto {

void RunTransitionTabMenu(QWidget* owner, QTabBar* tabs, const QPoint& at, CTimelineBar& bar, CTimelineDoc* doc) {
  TimelineTabMenu state{};
  // A point beside the tabs gives index -1, which the model is asked about too.
  if (!bar.OpenTabMenu(tabs->tabAt(at), state)) return;
  QMenu menu(owner);
  QAction* rename = menu.addAction(QString::fromStdString(state.name));
  rename->setEnabled(state.renameEnabled);
  QAction* add = menu.addAction("&Add Transition");
  QAction* remove = menu.addAction("&Remove Transition");
  remove->setEnabled(state.removeEnabled);
  QAction* local = menu.addAction("&Show Local Nodes");
  local->setCheckable(true);
  local->setChecked(state.showLocalChecked);
  QAction* hotkey = menu.addAction("&Hotkey...");
  hotkey->setEnabled(!state.name.empty() && HasTimelineTransitionHotkeyEditor());
  QAction* chosen = menu.exec(tabs->mapToGlobal(at));
  if (chosen == nullptr) return;
  if (chosen == hotkey) {
    // Without a document or a scene graph the choice does nothing.
    if (CSceneGraph* graph = doc != nullptr ? doc->GetSceneGraph() : nullptr)
      EditTimelineTransitionHotkey(*graph, state.name);
    return;
  }
  const uint32_t id = chosen == rename   ? CTimelineBar::kRenameTransition
                      : chosen == add    ? CTimelineBar::kAddTransition
                      : chosen == remove ? CTimelineBar::kRemoveTransition
                      : chosen == local  ? CTimelineBar::kShowLocalNodes
                                         : 0;
  if (id) bar.OnCommand(id);
}

}  // namespace kesto
