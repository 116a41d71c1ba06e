#pragma once
// The icon-and-text list on screen: a scroll area painting 100-pixel rows of its
// CBrowserIconTextListBox (thumbnail cell with caption, six information lines) and passing clicks,
// double clicks, the Delete key and the record menu to it.

#include <QAbstractScrollArea>
#include <functional>

#include "browser/BrowserIconTextList.h"
#include "browser/ui/BrowserDragQt.h"

class QMenu;

namespace kesto {

// The record menu's items as actions of `menu`; a chosen item runs `run` with its command id.
void AddRecordMenuActions(QMenu& menu, const CBrowserPopupMenu& model, std::function<void(UINT id)> run);

class IconTextListWidget : public QAbstractScrollArea {
public:
  explicit IconTextListWidget(CBrowserIconTextListBox& list, QWidget* parent = nullptr);
  CBrowserIconTextListBox& List() { return m_list; }
  // After the record list changed.
  void Relayout();
  // Where "Load from database" and the menu's commands go.
  void SetCommandSink(std::function<void(UINT command)> sink) { m_sink = std::move(sink); }
  // Where the drag of a row starts, once the pressed mouse leaves the row or ten seconds after the press.
  void SetDragStarter(std::function<void(int row)> start) { m_startDrag = std::move(start); }
  // A kind's own record menu for a row (-1 beside the rows), built after the list made the row current;
  // false shows none.
  void SetMenuBuilder(std::function<bool(int row, CBrowserPopupMenu& menu)> build) { m_menuBuilder = std::move(build); }
  // The mouse-key flags of a Qt press.
  static int FlagsOf(Qt::KeyboardModifiers modifiers);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void SyncScrollBar();
  void DrawRow(class QPainter& painter, int index, int top);

  CBrowserIconTextListBox& m_list;
  std::function<void(UINT)> m_sink;
  std::function<void(int)> m_startDrag;
  std::function<bool(int, CBrowserPopupMenu&)> m_menuBuilder;
  DragStartWait m_dragWait;
};

}  // namespace kesto
