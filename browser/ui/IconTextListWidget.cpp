/*
 * Draws the rows of a CBrowserIconTextListBox, each a picture cell followed by lines of text, and
 * feeds mouse and key events to that list. The list holds the selection and the top index and
 * calls back to have a row repainted or a drag prepared; the widget turns row numbers into pixels
 * by multiplying with the fixed row height. A left press runs through the list, which decides
 * whether onBeginDrag arms the wait that may end in a drag. The helper that fills a QMenu from a
 * menu model also serves the icon grid.
 */
#include "browser/ui/IconTextListWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace kesto {

void AddRecordMenuActions(QMenu& menu, const CBrowserPopupMenu& model, std::function<void(UINT id)> run) {
  for (const CBrowserPopupMenu::Item& item : model.items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    action->setEnabled(item.enabled);
    const UINT id = item.id;
    // The id is captured by value, so the action does not depend on the model's items. With the
    // menu as context object, the connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, &menu, [run, id] { run(id); });
  }
}

namespace {
// This is the row height and also the width of the square picture cell at the row's left.
constexpr int kRow = CBrowserIconTextListBox::kRowHeight;
}

IconTextListWidget::IconTextListWidget(CBrowserIconTextListBox& list, QWidget* parent)
    : QAbstractScrollArea(parent), m_list(list) {
  setObjectName("IconTextList");
  setFocusPolicy(Qt::StrongFocus);
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  // Row 12 with top index 10 starts at 2 * kRow. A row outside the view gives a rectangle outside
  // the viewport, which causes no painting. The callbacks capture this widget, so the list may
  // call them only while it exists.
  m_list.onInvalidate = [this](int row) {
    const int top = (row - m_list.TopIndex()) * kRow;
    viewport()->update(0, top, viewport()->width(), kRow);
  };
  verticalScrollBar()->setSingleStep(1);
  m_list.onBeginDrag = [this](int row) {
    const int top = (row - m_list.TopIndex()) * kRow;
    m_dragWait.Arm(row, QRect(0, top, viewport()->width(), kRow), [this](int item) {
      if (m_startDrag) m_startDrag(item);
    });
  };
}

int IconTextListWidget::FlagsOf(Qt::KeyboardModifiers modifiers) {
  // Ctrl is tested first and wins when Shift is held too.
  if (modifiers & Qt::ControlModifier) return kClickCtrl;
  if (modifiers & Qt::ShiftModifier) return kClickShift;
  return kClickPlain;
}

void IconTextListWidget::Relayout() {
  SyncScrollBar();
  viewport()->update();
}

void IconTextListWidget::SyncScrollBar() {
  const int visible = std::max(1, viewport()->height() / kRow);
  // A partly visible row does not count as visible, so the last record can be scrolled fully into
  // view. With fewer records than fit, the range is 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, m_list.RecordCount() - visible));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setValue(m_list.TopIndex());
}

// Rows have a fixed size whatever the viewport's width, so only the scroll range depends on the
// new size.
void IconTextListWidget::resizeEvent(QResizeEvent*) { SyncScrollBar(); }

void IconTextListWidget::scrollContentsBy(int, int) {
  // One step of the bar is one record, so its value is taken directly as the top index.
  m_list.SetTopIndex(verticalScrollBar()->value());
  viewport()->update();
}

void IconTextListWidget::DrawRow(QPainter& painter, int index, int top) {
  const QRect cell(0, top, kRow, kRow);
  const bool selected = m_list.IsRowSelected(index);
  painter.fillRect(cell, palette().button());
  painter.setPen(palette().light().color());
  painter.drawLine(cell.topLeft(), cell.topRight());
  painter.drawLine(cell.topLeft(), cell.bottomLeft());
  painter.setPen(palette().dark().color());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
  painter.drawLine(cell.topRight(), cell.bottomRight());
  if (selected) {
    const QRect inner = cell.adjusted(1, 1, -2, -2);
    painter.fillRect(inner, QColor(230, 230, 230));
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.drawRect(inner);
  }
  const bool framed = m_list.IsFramed(index);
  int w = 0;
  if (const CDib* dib = m_list.GetThumbnail(index); dib && dib->IsValid()) {
    w = dib->Width();
    const int h = dib->Height();
    // An unframed picture loses two pixels at the left and right: of a width of 96, columns 2 to
    // 93 are drawn, and x moves right by the same 2, so the remaining part stays where it was.
    const int g = framed ? 0 : 2;
    const QImage image(dib->Pixels(), w, h, w * 4, QImage::Format_RGBA8888);
    // The gap above the picture is capped at 3, which leaves the spare height to the caption: a
    // picture 40 pixels lower than the row gets 3 instead of 20, plus g.
    const int x = g + (kRow - w) / 2, y = top + g + std::min((kRow - h) / 2, 3);
    painter.drawImage(QPoint(x, y), image, QRect(g, g + 1, std::max(0, w - 2 * g), std::max(0, h - 2 * g)));
  }
  if (!m_list.IsItemAvailable(index)) {
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.drawLine(cell.left() + 1, cell.top() + 1, cell.right() - 3, cell.bottom() - 3);
  }
  // White is used only over a framed picture as wide as the cell; w is still 0 when no thumbnail
  // was drawn.
  painter.setPen(framed && w == kRow ? Qt::white : Qt::black);
  painter.drawText(QRect(0, top, kRow, kRow - 4), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                   QString::fromStdString(m_list.GetCaption(index)));
  // The text part ends at pixel 1024 regardless of the viewport's width; a narrower viewport cuts
  // it off.
  const QRect info(kRow, top, 1024 - kRow, kRow);
  if (selected) {
    painter.fillRect(info, palette().highlight());
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    painter.drawRect(info.adjusted(1, 1, -2, -2));
    painter.setPen(palette().highlightedText().color());
  } else {
    painter.fillRect(info, palette().base());
    painter.setPen(palette().buttonText().color());
  }
  const auto lines = m_list.GetInfoLines(index);
  // Lines stand 16 pixels apart, so the third starts at top + 33. GetInfoLines has to supply at
  // least kInfoLines entries.
  for (int i = 0; i < CBrowserIconTextListBox::kInfoLines; ++i)
    painter.drawText(QRect(110, top + 1 + i * 16, 1014 - 110, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(lines[size_t(i)]));
  painter.setPen(QPen(Qt::black, 1));
  // The 99 is a fixed pixel offset that does not follow kRow, so a different row height needs a
  // change here too.
  painter.drawLine(kRow, top + 99, 1014, top + 99);
}

void IconTextListWidget::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().base());
  // The loop stops at the first row starting below the viewport, so a row cut off by the bottom
  // edge is still painted.
  for (int index = m_list.TopIndex(), top = 0; index < m_list.RecordCount() && top < viewport()->height();
       ++index, top += kRow)
    DrawRow(painter, index, top);
}

void IconTextListWidget::mousePressEvent(QMouseEvent* event) {
  setFocus();
  // An old wait has to go before OnLButtonDown runs, because the list may arm a new one through
  // onBeginDrag during that call.
  m_dragWait.Cancel();
  if (event->button() == Qt::RightButton) return;  // the context menu follows
  if (event->button() != Qt::LeftButton) return;
  m_list.OnLButtonDown(FlagsOf(event->modifiers()), m_list.RowAt(event->position().toPoint().y()));
}

void IconTextListWidget::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) m_dragWait.MouseMoved(event->position().toPoint());
}

void IconTextListWidget::mouseReleaseEvent(QMouseEvent*) { m_dragWait.Cancel(); }

void IconTextListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The list decides whether the row under the pointer can be loaded; the command is sent only if
  // it agrees and a sink is set.
  if (m_list.OnDoubleClick(m_list.RowAt(event->position().toPoint().y())) && m_sink) m_sink(kCmdLoadFromDatabase);
}

void IconTextListWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) m_dragWait.Cancel();
  // Delete counts as handled only when the list acted on it; otherwise it goes on to the base
  // class like other keys.
  if (event->key() == Qt::Key_Delete && m_list.OnDeleteKey()) return;
  QAbstractScrollArea::keyPressEvent(event);
}

void IconTextListWidget::contextMenuEvent(QContextMenuEvent* event) {
  CBrowserPopupMenu model;
  const int row = event->reason() == QContextMenuEvent::Mouse ? m_list.RowAt(event->pos().y()) : -1;
  if (!m_list.BuildRecordMenu(row, model)) return;
  // The optional builder runs after the list has filled the model, so it can change those entries,
  // or return false to show no menu at all.
  if (m_menuBuilder && !m_menuBuilder(row, model)) return;
  QMenu menu(this);
  AddRecordMenuActions(menu, model, [this](UINT id) {
    // Menu commands go through the list's onCommand, whereas a double click uses m_sink.
    if (m_list.onCommand) m_list.onCommand(id);
  });
  // exec() processes events until the menu closes, so the list is told for just that time that a
  // menu is open.
  m_list.SetMenuActive(true);
  menu.exec(event->globalPos());
  m_list.SetMenuActive(false);
}

}  // namespace kesto
