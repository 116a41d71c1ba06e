#include "playlist/ui/PlayListGridWidget.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

QColor ColourOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A Windows rectangle (right and bottom outside) as Qt's.
QRect QtRect(const RECT& r, int dy) { return QRect(r.left, r.top + dy, r.right - r.left, r.bottom - r.top); }

}  // namespace

PlayListGridWidget::PlayListGridWidget(CPlayListCtrl& grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_itemHeight(std::max(PlayListHost().GetPlaylistLineHeight(), 1)) {
  m_clock.start();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  m_grid.SetOrigin(POINT{0, kHeaderHeight});
  m_grid.SetView(this);
}

PlayListGridWidget::~PlayListGridWidget() {
  for (auto& [id, timer] : m_timers) timer->stop();
  m_grid.SetView(nullptr);
}

RECT PlayListGridWidget::ClientRect() const { return RECT{0, 0, width(), std::max(height() - kHeaderHeight, 0)}; }

QRect PlayListGridWidget::CellRect(int row, int columnIndex) const {
  const ColumnInfo* column = m_grid.GetColumn(columnIndex);
  if (!column) return {};
  RECT item = m_grid.GetItemRect(row);
  return QtRect(RECT{column->left, item.top, column->right, item.bottom}, kHeaderHeight);
}

void PlayListGridWidget::SetTopIndex(int32_t row) {
  m_top = std::clamp<int32_t>(row, 0, std::max(m_grid.GetLineCount() - 1, 0));
  update();
}

void PlayListGridWidget::Invalidate(const RECT* rect) {
  if (rect) update(QtRect(*rect, kHeaderHeight));
  else update();
}

void PlayListGridWidget::UpdateWindow() {
  if (isVisible()) repaint();
}

void PlayListGridWidget::SetTimer(UINT id, UINT periodMs) {
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { m_grid.OnTimer(id); });
  }
  timer->start(int(periodMs));
}

void PlayListGridWidget::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  m_timers.erase(it);
}

void PlayListGridWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // The header buttons.
  painter.fillRect(QRect(0, 0, width(), kHeaderHeight), ColourOf(CPlayListCtrl::kButtonFace));
  for (int32_t c = 0; c < m_grid.GetColumnCount(); ++c) {
    const ColumnInfo* column = m_grid.GetColumn(c);
    if (!column->IsShown()) continue;
    const RECT r = column->header->GetRect();
    const QRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
    painter.setPen(ColourOf(CPlayListCtrl::kButtonShadow));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(column->header->GetCaption()));
  }
  const int32_t count = m_grid.GetLineCount();
  const int32_t height = std::max(m_itemHeight, 1);
  for (int32_t row = m_top; row < count; ++row) {
    const RECT item = m_grid.GetItemRect(row);
    if (item.top + kHeaderHeight > this->height()) break;
    for (const PlayListCellPaint& cell : m_grid.DescribeRow(row)) {
      painter.fillRect(QtRect(cell.textRect, kHeaderHeight), ColourOf(cell.background));
      painter.setPen(ColourOf(cell.textColour));
      const QRect textBox = QtRect(cell.textRect, kHeaderHeight).adjusted(2, 0, -2, 0);
      const Qt::Alignment align = (cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      painter.drawText(textBox, int(align), QString::fromUtf8(cell.text.c_str()).left(512));
      // The two shadow lines under the cell.
      painter.setPen(ColourOf(CPlayListCtrl::kButtonShadow));
      for (int dy : {1, 2}) {
        const int y = item.bottom - dy + kHeaderHeight;
        painter.drawLine(cell.cell.left, y, cell.cell.right, y);
      }
      // The focus frame, edge by edge.
      const RECT& f = cell.frame;
      const int top = f.top + kHeaderHeight, bottom = f.bottom - 1 + kHeaderHeight;
      painter.setPen(ColourOf(cell.edges[0]));
      painter.drawLine(f.left, top, f.right - 1, top);
      painter.setPen(ColourOf(cell.edges[1]));
      painter.drawLine(f.left, bottom, f.right - 1, bottom);
      painter.setPen(ColourOf(cell.edges[2]));
      painter.drawLine(f.left, top, f.left, bottom);
      painter.setPen(ColourOf(cell.edges[3]));
      painter.drawLine(f.right - 1, top, f.right - 1, bottom);
    }
    (void)height;
  }
}

void PlayListGridWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (at.y() < kHeaderHeight) return QWidget::mousePressEvent(event);
  CPlayListCtrl::Hit hit;
  if (!m_grid.HitTest(POINT{at.x(), at.y() - kHeaderHeight}, &hit)) return QWidget::mousePressEvent(event);
  m_grid.UpdateFocus();
}

void PlayListGridWidget::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  SetTopIndex(m_top - steps * 3);
  m_grid.OnUserScroll();
}

void PlayListGridWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_grid.OnSize(width(), std::max(height() - kHeaderHeight, 0));
}

}  // namespace kesto
