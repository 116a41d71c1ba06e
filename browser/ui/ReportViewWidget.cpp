/*
 * Shows a CBrowserTextView as a flat tree list and passes the user's input to it. Reload copies
 * the rows in the view's order, so a row number means the same in both, and the other methods rely
 * on this. A left press stores its point and starts a one-shot timer; a release or double click
 * stops it, and if it fires first, the view decides which record is dragged. Commands leave
 * through the sink or the view's onCommand.
 */
#include "browser/ui/ReportViewWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "browser/ui/IconTextListWidget.h"

namespace kesto {

ReportHeader::ReportHeader(CListViewHeader& model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_model(model) {
  setSectionsClickable(true);
  // Qt's own indicator stays off because paintSection draws the arrow from the model's marks.
  setSortIndicatorShown(false);
  setDefaultSectionSize(100);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// A marked section gives its right 16 pixels to the arrow. For a section spanning 0 to 99 the
// arrow covers 84 to 99, and the name is cut short to fit from 3 to 81.
void ReportHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, palette().button());
  painter->setPen(palette().dark().color());
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  QRect text = rect;
  const CListViewHeader::Mark mark = m_model.MarkOf(logicalIndex);
  if (mark != CListViewHeader::kNoMark) {
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(std::max(0, rect.right() - 15), rect.top(), 16, rect.height());
    style()->drawPrimitive(mark == CListViewHeader::kDownArrow ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp,
                           &arrow, painter, this);
    text.setRight(text.right() - 16);
  }
  text.adjust(3, 1, -2, 0);
  // Here model() is the tree's item model with the column names, while m_model holds the sort
  // marks.
  const QString name = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
  painter->setPen(palette().buttonText().color());
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, text.width())));
  painter->restore();
}

ReportViewWidget::ReportViewWidget(CBrowserTextView& view, QWidget* parent)
    : QTreeWidget(parent), m_view(view) {
  setObjectName("ReportView");
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Sorting belongs to the view. If Qt reordered the items itself, their row numbers would no
  // longer match those of m_view.
  setSortingEnabled(false);
  m_header = new ReportHeader(view.Header(), this);
  setHeader(m_header);
  QStringList names;
  for (const std::string& name : view.ColumnNames()) names << QString::fromStdString(name);
  setColumnCount(int(names.size()));
  setHeaderLabels(names);
  view.Header().InitSortMarks(int(names.size()));
  connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
    m_view.OnColumnClick(column);
    Reload();
  });
  m_dragTimer.setSingleShot(true);
  // The button is read when the timer fires, not when it was started.
  connect(&m_dragTimer, &QTimer::timeout, this,
          [this] { DragTimerFired(QApplication::mouseButtons() & Qt::LeftButton); });
  Reload();
}

// Rebuilds the items, which also drops the selection. The blocker keeps the widget's own signals
// quiet meanwhile; the item model's signals still get through, so the display follows.
void ReportViewWidget::Reload() {
  const QSignalBlocker block(this);
  clear();
  QList<QTreeWidgetItem*> items;
  for (int row = 0; row < m_view.RowCount(); ++row) {
    const int record = m_view.RecordAt(row);
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < columnCount(); ++column)
      item->setText(column, QString::fromStdString(m_view.CellText(record, column)));
    item->setData(0, Qt::UserRole, record);
    items << item;
  }
  addTopLevelItems(items);
  // A sort may have moved the arrow, so the header is repainted as well.
  m_header->viewport()->update();
}

// Qt does not promise an order for selectedItems, hence the sort.
std::vector<int> ReportViewWidget::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : selectedItems()) rows.push_back(indexOfTopLevelItem(item));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The line goes over the finished row, so the base class draws first. The status is asked again at
// each painting.
void ReportViewWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  bool changed = false;
  if (m_view.CheckItemStatus(m_view.RecordAt(index.row()), changed)) return;
  painter->save();
  painter->setPen(QPen(QColor(255, 0, 0), 1));
  const int middle = option.rect.center().y();
  painter->drawLine(option.rect.left(), middle, option.rect.right(), middle);
  painter->restore();
}

// The base class runs first so that SelectedRows already includes this click. The view returns the
// delay in milliseconds before a drag may start.
void ReportViewWidget::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const int interval = m_view.OnLButtonDown(IconTextListWidget::FlagsOf(event->modifiers()), SelectedRows(),
                                            QApplication::doubleClickInterval());
  m_pressPoint = event->position().toPoint();
  m_dragTimer.start(interval);
}

void ReportViewWidget::mouseMoveEvent(QMouseEvent* event) {
  // The drag starts from the timer alone, never from the view's own drag-select.
  if (event->buttons() & Qt::LeftButton) return;
  QTreeWidget::mouseMoveEvent(event);
}

// Looks up the row at the point of the press, not where the mouse is now, and passes -1 if no row
// is there. A negative record from the view means no drag.
void ReportViewWidget::DragTimerFired(bool buttonDown) {
  m_dragTimer.stop();
  const QModelIndex index = indexAt(m_pressPoint);
  const int record = m_view.OnDragTimer(index.isValid() ? index.row() : -1, buttonDown);
  if (record >= 0 && m_startDrag) m_startDrag(record);
}

void ReportViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  m_dragTimer.stop();
  m_view.OnLButtonUp();
  QTreeWidget::mouseReleaseEvent(event);
}

// Stops a pending drag before the load command, which is sent only if the view agrees to it.
void ReportViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  m_dragTimer.stop();
  QTreeWidget::mouseDoubleClickEvent(event);
  if (m_view.OnDoubleClick() && m_sink) m_sink(kCmdLoadFromDatabase);
}

void ReportViewWidget::keyPressEvent(QKeyEvent* event) {
  QTreeWidget::keyPressEvent(event);
  if (event->key() == Qt::Key_Delete) m_view.OnDeleteKey(SelectedRows());
}

// Rows are turned into records by CommandTargets before a menu sees them. With a builder set, its
// menu replaces the common one, and a false result shows nothing. Otherwise the common commands
// are listed, and m_menuLines may extend them for the first selected record.
void ReportViewWidget::contextMenuEvent(QContextMenuEvent* event) {
  const std::vector<int> rows = SelectedRows();
  CBrowserPopupMenu model;
  if (m_menuBuilder) {
    QTreeWidgetItem* hitItem = itemAt(event->pos());
    const int hit = hitItem ? indexOfTopLevelItem(hitItem) : -1;
    // The clicked row takes the same route as the selection; an empty result becomes -1, just as
    // when no row was hit.
    const std::vector<int> hitRecord = hit >= 0 ? m_view.CommandTargets({hit}) : std::vector<int>{};
    if (!m_menuBuilder(m_view.CommandTargets(rows), hitRecord.empty() ? -1 : hitRecord.front(), model)) return;
    QMenu menu(this);
    AddRecordMenuActions(menu, model, [this](UINT id) {
      if (m_view.onCommand) m_view.onCommand(id);
    });
    menu.exec(event->globalPos());
    return;
  }
  model.AddCommand(kCmdEditRecord, "&Edit...");
  model.AddCommand(kCmdDeleteRecord, "&Delete");
  model.AddCommand(kCmdUpdateRecord, "Update");
  const std::vector<int> targets = m_view.CommandTargets(rows);
  if (!targets.empty() && m_menuLines) m_menuLines(targets.front(), model);
  // Edit and Update need a single row, while Delete stays available for several. This follows
  // m_menuLines, so it has the last word on both items.
  if (rows.size() > 1) {
    model.EnableById(kCmdEditRecord, false);
    model.EnableById(kCmdUpdateRecord, false);
  }
  QMenu menu(this);
  AddRecordMenuActions(menu, model, [this](UINT id) {
    if (m_view.onCommand) m_view.onCommand(id);
  });
  menu.exec(event->globalPos());
}

}  // namespace kesto
