#pragma once
// The playlist document's MDI child: the frame of the playlist view, holding the playlist window on
// screen, titled by the document, docked at the bottom left of the main window when it opens. Closing
// it closes the document (an automation client holding the document minimises it instead).

#include <functional>
#include <string>

#include <QRect>
#include <QWidget>

#include "playlist/PlayListView.h"

class QMdiArea;
class QMdiSubWindow;

namespace kesto {

class CPlayListDoc;
class PlayListDialogView;

class PlayListViewFrame : public QWidget, public CPlayListView::Frame {
public:
  PlayListViewFrame(CPlayListView& view, QWidget* parent = nullptr);
  ~PlayListViewFrame() override;

  PlayListDialogView* DialogView() const { return m_dialogView; }

  // Where the program keeps the pane placement "Playlist  1": the frame's rectangle in the window area.
  struct PlacementStore {
    std::function<bool(QRect* rect)> restore;
    std::function<void(const QRect& rect, bool shown)> save;
  };
  static void SetPlacementStore(PlacementStore store);

  // ---- CPlayListView::Frame ----
  bool RestorePlacement() override;
  void SavePlacement() override;
  void DockBottomLeft() override;
  void SetTitle(const std::string& title) override;
  void Minimise() override;
  void Close() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QWidget* FrameWindow();

  CPlayListView* m_view;
  PlayListDialogView* m_dialogView = nullptr;
  bool m_released = false;
  bool m_inClose = false;
};

// Opens a playlist (a new one for an empty path) in its own MDI window of the area, closing the open
// one first; none when that stays open or the file cannot be read.
CPlayListDoc* OpenPlaylistDocument(QMdiArea* area, const std::string& path);

}  // namespace kesto
