#pragma once
// The report presentation on screen: a tree view in report form over a CBrowserTextView, whose header
// draws the sort arrows, whose unavailable rows are struck through in red, and whose held left button
// starts the record's drag after the double-click time.

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "browser/BrowserTextView.h"

namespace kesto {

class ReportHeader : public QHeaderView {
public:
  ReportHeader(CListViewHeader& model, QWidget* parent);

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
  CListViewHeader& m_model;
};

class ReportViewWidget : public QTreeWidget {
public:
  explicit ReportViewWidget(CBrowserTextView& view, QWidget* parent = nullptr);
  CBrowserTextView& View() { return m_view; }
  // After the record list changed: the rows again, in the sorted order.
  void Reload();
  // The selected rows in row order.
  std::vector<int> SelectedRows() const;
  // Where "Load from database" and the menu's commands go, and where a drag of a record starts.
  void SetCommandSink(std::function<void(UINT command)> sink) { m_sink = std::move(sink); }
  void SetDragStarter(std::function<void(int record)> start) { m_startDrag = std::move(start); }
  // The record menu's lines for a record.
  void SetMenuLines(std::function<void(int record, CBrowserPopupMenu& menu)> lines) { m_menuLines = std::move(lines); }
  // A kind's own record menu for the selected rows' records and the record under the click (-1 for
  // none), in place of the common one; false shows none.
  void SetMenuBuilder(std::function<bool(const std::vector<int>& records, int hit, CBrowserPopupMenu& menu)> build) {
    m_menuBuilder = std::move(build);
  }
  // The drag timer fired (public for the window tests, which cannot hold a button).
  void DragTimerFired(bool buttonDown);
  bool DragTimerActive() const { return m_dragTimer.isActive(); }

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  CBrowserTextView& m_view;
  ReportHeader* m_header;
  QTimer m_dragTimer;
  QPoint m_pressPoint;
  std::function<void(UINT)> m_sink;
  std::function<void(int)> m_startDrag;
  std::function<void(int, CBrowserPopupMenu&)> m_menuLines;
  std::function<bool(const std::vector<int>&, int, CBrowserPopupMenu&)> m_menuBuilder;
};

}  // namespace kesto
