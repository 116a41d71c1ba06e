/*
 * Shows the cells of a CBrowserIconList and passes keys, clicks, drags and menu requests on to it
 * or to callbacks. The list owns layout, top row and selection; the widget gives it the viewport
 * size and the scroll position, then paints what it reports. Scrolling counts in rows, and the bar
 * is set from the list after a resize or a key. Scaled pictures are cached under the address of
 * the source image and the cell size, so the cache has to be cleared whenever those images may
 * have been replaced. A press on an available record only arms a wait, from which a drag may later
 * start.
 */
#include "browser/ui/IconGridWidget.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "browser/ui/IconTextListWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kesto {

namespace {

// Gives 0 for keys that do not navigate, which TakeKey reads as permission to try the key as a
// character.
int VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    default: return 0;
  }
}

}  // namespace

IconGridWidget::IconGridWidget(CBrowserIconList& list, QWidget* parent) : QAbstractScrollArea(parent), m_list(list) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole viewport itself, so a background fill before it would be wasted.
  viewport()->setAutoFillBackground(false);
}

void IconGridWidget::Relayout() {
  m_cache.clear();  // the records and their thumbnails may be new
  // The size goes to the list first, because the scroll bar is computed from the row count and
  // client height that follow from it.
  m_list.Resize(viewport()->width(), viewport()->height());
  SyncScrollBar();
  viewport()->update();
}

void IconGridWidget::ThumbnailChanged(int index) {
  if (const CDib* dib = m_list.GetThumbnail(index)) {
    // One image can be cached at several cell sizes; comparing only the address part of the key
    // removes them all.
    const quintptr address = reinterpret_cast<quintptr>(dib);
    for (auto it = m_cache.begin(); it != m_cache.end();)
      it = it.key().first == address ? m_cache.erase(it) : std::next(it);
  }
  viewport()->update();
}

void IconGridWidget::SyncScrollBar() {
  // Only whole rows count: a height of 450 with cells of 100 gives 4, and with 10 rows the range
  // becomes 0 to 6. The inner max prevents a division by zero, the outer one keeps a page step of
  // at least 1 in a very low viewport.
  const int full = std::max(1, m_list.ClientHeight() / std::max(1, m_list.CellSize()));
  verticalScrollBar()->setRange(0, std::max(0, m_list.RowCount() - full));
  verticalScrollBar()->setPageStep(full);
  // The range has to be set before the value, since the bar clamps a value to its current range.
  verticalScrollBar()->setValue(m_list.TopRow());
}

void IconGridWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The callback is optional; without it the size pass counts as one with unchanged dock bars.
  const bool dockBarsChanged = m_dockBarsChanged && m_dockBarsChanged();
  if (m_list.Resize(viewport()->width(), viewport()->height(), dockBarsChanged)) viewport()->update();
  SyncScrollBar();
}

void IconGridWidget::scrollContentsBy(int, int) {
  // The bar's value is a row number, not a pixel offset, so the deltas are of no use and the
  // viewport is repainted instead of shifted.
  m_list.SetTopRow(verticalScrollBar()->value());
  m_list.LoadVisibleRange();
  viewport()->update();
}

QPixmap IconGridWidget::Thumbnail(int index, int& drawWidth, int& drawHeight) {
  const CDib* dib = m_list.GetThumbnail(index);
  if (!dib || !dib->IsValid()) return {};
  const int cell = m_list.CellSize();
  // The size is computed before the cache is searched because the caller needs it to place the
  // picture on a hit as well.
  CBrowserIconList::ThumbnailDrawSize(cell, dib->Width(), dib->Height(), drawWidth, drawHeight);
  if (drawWidth <= 0 || drawHeight <= 0) return {};
  const QPair<quintptr, int> key(reinterpret_cast<quintptr>(dib), cell);
  auto found = m_cache.constFind(key);
  if (found != m_cache.constEnd()) return *found;
  // The QImage only wraps the dib's pixels, taken as rows of four bytes per pixel without padding,
  // so the dib must stay alive until the scaling is done.
  const QImage image(dib->Pixels(), dib->Width(), dib->Height(), dib->Width() * 4, QImage::Format_RGBA8888);
  QPixmap scaled = QPixmap::fromImage(image.scaled(drawWidth, drawHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  m_cache.insert(key, scaled);
  return scaled;
}

void IconGridWidget::paintEvent(QPaintEvent*) {
  // Lists that fetch their thumbnails lazily hear of the records now in view.
  m_list.LoadVisibleIfChanged();
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  const int cell = m_list.CellSize();
  // These start values form an empty range, for which the loop below does not run.
  int first = 0, last = -1;
  m_list.VisibleRange(first, last);
  const QPen red1(QColor(255, 0, 0), 1), red2(QColor(255, 0, 0), 2), red3(QColor(255, 0, 0), 3);
  for (int i = first; i <= last; ++i) {
    const IconRect r = m_list.GetCellRect(i);
    QRect cellRect(r.left, r.top, cell, cell);
    // A raised button face under every cell.
    painter.fillRect(cellRect, QColor(212, 208, 200));
    painter.setPen(Qt::white);
    painter.drawLine(cellRect.topLeft(), cellRect.topRight());
    painter.drawLine(cellRect.topLeft(), cellRect.bottomLeft());
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(cellRect.bottomLeft(), cellRect.bottomRight());
    painter.drawLine(cellRect.topRight(), cellRect.bottomRight());
    const bool selected = m_list.IsSelected(i);
    // drawRect strokes one pixel past the right and bottom of its rectangle. For a cell from 0 to
    // 99, inner runs from 1 to 97 and the outline reaches 98, just inside the bevel at 99.
    QRect inner = cellRect.adjusted(1, 1, -2, -2);
    if (selected) {
      painter.fillRect(inner, QColor(230, 230, 230));
      painter.setPen(red1);
      painter.drawRect(inner);
    }
    int w = 0, h = 0;
    const QPixmap thumb = Thumbnail(i, w, h);
    if (!thumb.isNull()) {
      int x = 0, y = 0;
      CBrowserIconList::ThumbnailOrigin(r, w, h, x, y);
      painter.drawPixmap(x, y, thumb);
    }
    if (!m_list.IsItemAvailable(i)) {
      painter.setPen(red2);
      painter.drawLine(r.left + 1, r.top + 1, r.right - 3, r.bottom - 3);
    }
    const std::string second = m_list.GetSecondLine(i);
    const IconRect c = CBrowserIconList::CaptionRect(r, !second.empty());
    QRect captionRect(c.left, c.top, c.Width(), c.Height());
    // A picture drawn 100 wide gets a white caption. Without a usable thumbnail w is still 0, so
    // the caption is black.
    painter.setPen(w == 100 ? Qt::white : Qt::black);
    const QFontMetrics metrics(painter.font());
    const auto draw = [&](const std::string& text, const QRect& at) {
      painter.drawText(at, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                       metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, at.width()));
    };
    draw(m_list.GetCaption(i), captionRect);
    if (!second.empty()) draw(second, captionRect.translated(0, 12));
    // The thick frame comes last so that neither the picture nor the caption covers it.
    if (selected) {
      painter.setPen(red3);
      painter.drawRect(inner);
    }
  }
  m_list.Painted();
}

bool IconGridWidget::TakeKey(QKeyEvent* event) {
  const int key = VirtualKey(event->key());
  // The filter sees navigation keys only. When it takes one, everything is laid out again and the
  // list never gets the key.
  if (key != 0 && m_keyFilter && m_keyFilter(key)) {
    Relayout();
    return true;
  }
  bool taken = key != 0 && m_list.HandleKey(key);
  // A navigation key the list refused is not tried as a character; it goes back to the caller as
  // not taken.
  if (!taken && key == 0 && !event->text().isEmpty() && event->text().at(0).isPrint())
    taken = m_list.HandleChar(event->text().at(0).toLatin1());
  if (!taken) return false;
  SyncScrollBar();
  viewport()->update();
  return true;
}

void IconGridWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) m_dragWait.Cancel();
  if (!TakeKey(event)) QAbstractScrollArea::keyPressEvent(event);
}

void IconGridWidget::mousePressEvent(QMouseEvent* event) {
  m_dragWait.Cancel();
  const int index = m_list.HitTest(int(event->position().x()), int(event->position().y()));
  if (m_clickSelect && event->button() == Qt::LeftButton) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift wins when Ctrl is held too.
    m_clickSelect(index, mods & Qt::ShiftModifier ? kClickShift : mods & Qt::ControlModifier ? kClickCtrl : kClickPlain);
    viewport()->update();
  } else if (index >= 0) {
    m_list.SetCurrentIndex(index);
    // With a click handler set, another button pressed on a selected record keeps the whole
    // selection, so a right click can open the menu for several records. Without a handler the
    // pressed record is selected alone.
    if (!m_clickSelect || !m_list.IsSelected(index)) m_list.SetSelection({index});
    viewport()->update();
  }
  if (index >= 0) {
    // A plain press on an available record may become its drag.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && m_list.IsItemAvailable(index)) {
      const IconRect r = m_list.GetCellRect(index);
      // The starter is looked up when the wait ends, not now, so one set or replaced in the
      // meantime is used.
      m_dragWait.Arm(index, QRect(r.left, r.top, m_list.CellSize(), m_list.CellSize()), [this](int item) {
        if (m_startDrag) m_startDrag(item);
      });
    }
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void IconGridWidget::mouseMoveEvent(QMouseEvent* event) {
  // While a drag is pending, moves with the left button down belong to the wait and do not reach
  // the base class.
  if (m_dragWait.Waiting() && (event->buttons() & Qt::LeftButton)) {
    m_dragWait.MouseMoved(event->position().toPoint());
    return;
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void IconGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  // A release before the drag began makes the press a plain click.
  m_dragWait.Cancel();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void IconGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QAbstractScrollArea::mouseDoubleClickEvent(event);
  const int index = m_list.HitTest(int(event->position().x()), int(event->position().y()));
  if (event->button() == Qt::LeftButton && index >= 0 && m_list.IsItemAvailable(index) && m_sink)
    m_sink(kCmdLoadFromDatabase);
}

void IconGridWidget::contextMenuEvent(QContextMenuEvent* event) {
  // exec() below runs its own event loop, in which another menu request could arrive; the flag
  // keeps a second menu from opening over the first.
  if (!m_menuBuilder || m_menuOpen) return;
  // A request from the keyboard has no record under it and is passed on as -1, like a click beside
  // the records.
  const int index = event->reason() == QContextMenuEvent::Mouse ? m_list.HitTest(event->pos().x(), event->pos().y()) : -1;
  if (index >= 0) {
    m_list.SetCurrentIndex(index);
    viewport()->update();
  }
  CBrowserPopupMenu model;
  if (!m_menuBuilder(index, model)) return;
  QMenu menu(this);
  AddRecordMenuActions(menu, model, [this](UINT id) {
    if (m_sink) m_sink(id);
  });
  m_menuOpen = true;
  menu.exec(event->globalPos());
  m_menuOpen = false;
}

}  // namespace kesto
