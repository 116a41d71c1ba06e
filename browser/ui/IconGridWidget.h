#pragma once
// The icon grid on screen: a scroll area that paints the cells its CBrowserIconList lays out. Scaled
// thumbnails are kept per record thumbnail and cell size, so a repaint never rescales a picture.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <functional>

class QKeyEvent;

#include "browser/BrowserIconList.h"
#include "browser/BrowserIconTextList.h"
#include "browser/ui/BrowserDragQt.h"

namespace kesto {

class IconGridWidget : public QAbstractScrollArea {
public:
  IconGridWidget(CBrowserIconList& list, QWidget* parent = nullptr);
  CBrowserIconList& List() { return m_list; }
  // After the list was rebound or its cell size changed.
  void Relayout();
  // Asked in every size pass whether the frame's dock bars changed (every row is then repainted).
  void SetDockBarsChanged(std::function<bool()> changed) { m_dockBarsChanged = std::move(changed); }
  // Takes a navigation key (a virtual-key code) before the grid; true when it took it.
  void SetKeyFilter(std::function<bool(int key)> filter) { m_keyFilter = std::move(filter); }
  // A key for the grid (the navigation keys and characters), from the grid itself or from its frame
  // while another of the frame's widgets has the focus; true when the grid took it (and repainted).
  bool TakeKey(QKeyEvent* event);
  // A record's thumbnail came or went: its scaled copies are dropped and the grid repainted.
  void ThumbnailChanged(int index);
  // Where the drag of a record starts, once the pressed mouse leaves its cell or ten seconds after the
  // press.
  void SetDragStarter(std::function<void(int index)> start) { m_startDrag = std::move(start); }
  // The scaled thumbnails held (one per record thumbnail and cell size).
  int CachedPixmaps() const { return int(m_cache.size()); }
  // A kind's own click selection (index -1 beside the records, the mouse-key flags 1, 5 or 9); without
  // one a press selects the record alone.
  void SetClickSelection(std::function<void(int index, int flags)> select) { m_clickSelect = std::move(select); }
  // The record menu of a right click (index -1 beside the records): false shows none. Its commands,
  // and "Load from database" of a double click on an available record, go to the sink.
  void SetMenuBuilder(std::function<bool(int index, CBrowserPopupMenu& menu)> build) { m_menuBuilder = std::move(build); }
  void SetCommandSink(std::function<void(UINT command)> sink) { m_sink = std::move(sink); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  QPixmap Thumbnail(int index, int& drawWidth, int& drawHeight);
  void SyncScrollBar();

  CBrowserIconList& m_list;
  QHash<QPair<quintptr, int>, QPixmap> m_cache;
  std::function<bool()> m_dockBarsChanged;
  std::function<bool(int)> m_keyFilter;
  std::function<void(int)> m_startDrag;
  std::function<void(int, int)> m_clickSelect;
  std::function<bool(int, CBrowserPopupMenu&)> m_menuBuilder;
  std::function<void(UINT)> m_sink;
  DragStartWait m_dragWait;
  bool m_menuOpen = false;
};

}  // namespace kesto
