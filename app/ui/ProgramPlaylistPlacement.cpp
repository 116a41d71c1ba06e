/*
 * Hands the playlist frame two callbacks that load and save its rectangle as a pane placement, or
 * an empty store when switched off.
 */
#include "app/ui/ProgramPlaylistPlacement.h"

#include "app/PanePlacement.h"
#include "playlist/ui/PlayListViewFrame.h"

namespace kesto {

void InstallPlaylistPlacement(bool on) {
  if (!on) {
    PlayListViewFrame::SetPlacementStore({});
    return;
  }
  PlayListViewFrame::PlacementStore store;
  store.restore = [](QRect* rect) {
    PanePlacement placement;
    if (!RestorePanePlacement(kPlaylistPaneSection, placement)) return false;
    const RECT& r = placement.rect;
    *rect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return true;
  };
  store.save = [](const QRect& rect, bool shown) {
    PanePlacement placement;
    // QRect::right() is left + width - 1, so the edges are computed: left 10 and width 200 store
    // right 210, which restores as width 200.
    placement.rect = RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    placement.shown = shown;
    SavePanePlacement(kPlaylistPaneSection, placement);
  };
  PlayListViewFrame::SetPlacementStore(std::move(store));
}

}  // namespace kesto
