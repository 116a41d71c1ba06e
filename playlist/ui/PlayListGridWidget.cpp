/*
 * Paints the playlist grid model and carries input and requests between it and Qt. The model
 * counts its rows from just under the header, so rectangles and mouse points for the rows are
 * shifted by kHeaderHeight on the way, while header buttons and file drops use widget coordinates.
 * Mouse, wheel and size events go to the model, which calls back through IPlayListGridView to
 * invalidate, scroll, run timers, show a menu or open an editor. At most one in-place editor is
 * open at a time, and closing it commits its text. The model must outlive the widget, whose
 * destructor still calls it.
 */
#include "playlist/ui/PlayListGridWidget.h"

#include "playlist/PlayListDisplay.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "widgets/FileEdit.h"
#include "playlist/PlayListPopupEdit.h"
#include "playlist/ui/PlayListPopupEditView.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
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
    : QWidget(parent), m_grid(grid) {
  // Started before SetView, because the model reads TickCount from this clock through the view.
  m_clock.start();
  // Qt then no longer clears the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  m_grid.SetOrigin(POINT{0, kHeaderHeight});
  m_grid.SetView(this);
  setAcceptDrops(true);
}

namespace {
// The one local file a drag carries (or the message file a browser's drag stands for), when it lands on
// a cell that takes files.
bool DroppedFile(const QDropEvent* event, QString* path) {
  const QMimeData* data = event->mimeData();
  // A file URL is tried first and the program's own drag only after it. The path may be null when
  // the caller just wants to know whether the drag carries a file.
  if (data->hasUrls() && FileEditDropPath(data->urls(), path)) return true;
  QString asset;
  auto& assetDrop = PlayListGridWidget::AssetDrop();
  // The hook is empty until one is installed; such a drag is then refused.
  if (!assetDrop || !assetDrop(event, &asset)) return false;
  if (path) *path = asset;
  return true;
}
}  // namespace

// One hook shared by all grids. As a static inside the function it is built on the first call, so
// it can be installed before a grid exists, by assigning to the returned reference.
std::function<bool(const QDropEvent*, QString*)>& PlayListGridWidget::AssetDrop() {
  static std::function<bool(const QDropEvent*, QString*)> drop;
  return drop;
}

void PlayListGridWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Only the content is judged here, not the place. Qt sends the move events, where the cell is
  // checked, only after the enter was accepted.
  if (DroppedFile(event, nullptr)) event->acceptProposedAction();
  else event->ignore();
}

void PlayListGridWidget::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint at = event->position().toPoint();
  // The point stays in widget coordinates with the header included, unlike the points of the mouse
  // handlers. Without an acceptsFileAt hook no cell takes a file.
  if (DroppedFile(event, nullptr) && acceptsFileAt && acceptsFileAt(POINT{at.x(), at.y()})) event->acceptProposedAction();
  else event->ignore();
}

void PlayListGridWidget::dropEvent(QDropEvent* event) {
  QString path;
  const QPoint at = event->position().toPoint();
  if (!DroppedFile(event, &path) || !onDropFile) {
    event->ignore();
    return;
  }
  onDropFile(POINT{at.x(), at.y()}, path.toStdString());
  event->acceptProposedAction();
  update();
}

// The timers are children and are deleted later by QWidget, so they are only stopped here.
// SetView(nullptr) keeps the model from calling a view that is gone.
PlayListGridWidget::~PlayListGridWidget() {
  for (auto& [id, timer] : m_timers) timer->stop();
  m_grid.SetView(nullptr);
}

// The playlist font's line height, read at each use: the font can change while the grid is shown.
int32_t PlayListGridWidget::ItemHeight() const { return std::max(PlayListHost().GetPlaylistLineHeight(), 1); }

// The area of the rows in the model's coordinates, without the header. A widget lower than its
// header gives height 0, not a negative one.
RECT PlayListGridWidget::ClientRect() const { return RECT{0, 0, width(), std::max(height() - kHeaderHeight, 0)}; }

// The column gives left and right, the row top and bottom; a column that does not exist gives an
// empty rectangle.
QRect PlayListGridWidget::CellRect(int row, int columnIndex) const {
  const ColumnInfo* column = m_grid.GetColumn(columnIndex);
  if (!column) return {};
  const RECT item = m_grid.GetItemRect(row);
  return QtRect(RECT{column->left, item.top, column->right, item.bottom}, kHeaderHeight);
}

void PlayListGridWidget::SetTopIndex(int32_t row) {
  // The last line can be scrolled up to the top but no further: with 10 lines, row 40 becomes 9.
  // The inner max keeps the upper bound at 0 for an empty grid, since std::clamp needs its bounds
  // in order.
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
  // A reference into the map: a new id gets a null entry, filled below. A second call for the same
  // id finds its timer and only restarts it with the new period, so the signal is connected once
  // and OnTimer is not called twice per tick.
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
  // The model may kill a timer from inside its own OnTimer, while that timer is still sending its
  // signal, so it is deleted later and not on the spot. Erasing comes last because it ends the
  // iterator.
  it->second->deleteLater();
  m_timers.erase(it);
}

void PlayListGridWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Needed on each paint, as WA_OpaquePaintEvent leaves the old pixels standing.
  painter.fillRect(rect(), Qt::white);
  // The header buttons.
  painter.fillRect(QRect(0, 0, width(), kHeaderHeight), ColourOf(CPlayListCtrl::kButtonFace));
  for (int32_t c = 0; c < m_grid.GetColumnCount(); ++c) {
    const ColumnInfo* column = m_grid.GetColumn(c);
    if (!column->IsShown()) continue;
    // The header held down is drawn pressed, but not while it is being dragged.
    PaintHeader(painter, *column->header, c == m_pressedHeader && !column->header->IsDragging());
  }
  const int32_t count = m_grid.GetLineCount();
  const int32_t height = ItemHeight();
  // The rows' text in the playlist font, when one is set.
  const PlayListFont font = GetPlaylistFont();
  if (font.valid && !font.name.empty()) {
    QFont rowFont(QString::fromStdString(font.name));
    // The size is kept in tenths of a point: 85 means 8.5. The font is set after the headers are
    // painted, so they keep the widget's own.
    rowFont.setPointSizeF(font.tenthsOfPoint / 10.0);
    painter.setFont(rowFont);
  }
  for (int32_t row = m_top; row < count; ++row) {
    const RECT item = m_grid.GetItemRect(row);
    // Stops at the first row that starts below the widget, so a long list costs no more than its
    // visible rows.
    if (item.top + kHeaderHeight > this->height()) break;
    for (const PlayListCellPaint& cell : m_grid.DescribeRow(row)) {
      painter.fillRect(QtRect(cell.textRect, kHeaderHeight), ColourOf(cell.background));
      painter.setPen(ColourOf(cell.textColour));
      const QRect textBox = QtRect(cell.textRect, kHeaderHeight).adjusted(2, 0, -2, 0);
      const Qt::Alignment align = (cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      // At most 512 characters are drawn, however long the field is.
      painter.drawText(textBox, int(align), QString::fromUtf8(cell.text.c_str()).left(512));
      // The two shadow lines under the cell.
      painter.setPen(ColourOf(CPlayListCtrl::kButtonShadow));
      // The bottom of a row lies just outside it, so 1 and 2 above it are the last two pixel
      // lines: a bottom of 36 gives 35 and 34, painted at 55 and 54 with the header.
      for (int dy : {1, 2}) {
        const int y = item.bottom - dy + kHeaderHeight;
        painter.drawLine(cell.cell.left, y, cell.cell.right, y);
      }
      // The focus frame, edge by edge.
      const RECT& f = cell.frame;
      // drawLine includes both end points while the rectangle excludes its right and bottom, hence
      // the -1. The edge colours come in the order top, bottom, left, right; the sides are drawn
      // last and so own the corners.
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

namespace {

UINT MouseFlags(const QMouseEvent* event) {
  UINT flags = 0;
  if (event->modifiers() & Qt::ShiftModifier) flags |= plkey::kMouseShift;
  if (event->modifiers() & Qt::ControlModifier) flags |= plkey::kMouseControl;
  return flags;
}

}  // namespace

void PlayListGridWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (at.y() < kHeaderHeight) {
    if (event->button() == Qt::LeftButton) PressHeader(at.x(), int(event->globalPosition().x()));
    return;
  }
  // From here on the point is in the model's coordinates, counted from the first row.
  const POINT point{at.x(), at.y() - kHeaderHeight};
  if (event->button() == Qt::RightButton) {
    m_grid.OnRightButton(point);
    return;
  }
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Commits the open editor before the model handles the click, so its text is stored before the
  // click can move to another cell or open a new editor.
  CloseEditor();
  if (!m_grid.OnCellClick(MouseFlags(event), point)) QWidget::mousePressEvent(event);
}

// Qt sends this event in place of the second press. It goes to the model as an ordinary click, or
// the second of two quick clicks would be lost.
void PlayListGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() != Qt::LeftButton || at.y() < kHeaderHeight) return QWidget::mouseDoubleClickEvent(event);
  m_grid.OnCellClick(MouseFlags(event), POINT{at.x(), at.y() - kHeaderHeight});
}

void PlayListGridWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (CPlayListButton* header = PressedHeader(); header && header->IsDragging()) {
    // The header wants the position within itself as well as the one on the screen.
    const int32_t clientX = at.x() - header->GetRect().left;
    if (header->OnMouseMove(clientX, int32_t(event->globalPosition().x()), m_grid.GetHub(), m_grid.GetReceiver()))
      update();
    return;
  }
  if (at.y() >= kHeaderHeight) m_grid.OnMouseMove(MouseFlags(event), POINT{at.x(), at.y() - kHeaderHeight});
}

void PlayListGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pressedHeader >= 0) {
    // The release ends the header's drag and gives the keys back to the window; it goes no further.
    if (CPlayListButton* header = PressedHeader()) header->OnLButtonUp();
    // Cleared only after OnLButtonUp, as PressedHeader finds the header by this index, and before
    // the repaint, so the header is drawn released.
    m_pressedHeader = -1;
    setFocus(Qt::MouseFocusReason);
    update();
    return;
  }
  if (event->button() == Qt::LeftButton) m_grid.OnLButtonUp();
  QWidget::mouseReleaseEvent(event);
}

// The column is looked up at each use instead of keeping a pointer to its header; null when no
// header is held or the column is no longer there.
CPlayListButton* PlayListGridWidget::PressedHeader() const {
  const ColumnInfo* column = m_pressedHeader >= 0 ? m_grid.GetColumn(m_pressedHeader) : nullptr;
  return column != nullptr ? column->header : nullptr;
}

void PlayListGridWidget::PressHeader(int x, int screenX) {
  for (int32_t c = 0; c < m_grid.GetColumnCount(); ++c) {
    const ColumnInfo* column = m_grid.GetColumn(c);
    if (!column->IsShown()) continue;
    const RECT r = column->header->GetRect();
    // The right edge is outside, so a press on the border between two columns belongs to the right
    // one alone.
    if (x < r.left || x >= r.right) continue;
    CloseEditor();
    // The header is remembered only if it takes the press; otherwise the moves and the release
    // that follow are handled as the grid's own.
    if (column->header->OnLButtonDown(x - r.left, screenX, m_grid.GetHub(), m_grid.GetReceiver())) m_pressedHeader = c;
    update();
    return;
  }
}

void PlayListGridWidget::PaintHeader(QPainter& painter, const CPlayListButton& header, bool pressed) {
  const CPlayListButton::Drawing drawing = header.Draw(header.GetRect(), pressed);
  if (drawing.strokes.empty()) return;
  painter.fillRect(QtRect(drawing.face, 0), ColourOf(CPlayListCtrl::kButtonFace));
  for (const CPlayListButton::Stroke& stroke : drawing.strokes) {
    switch (stroke.pen) {
      case CPlayListButton::Pen::kWindowFrame: painter.setPen(Qt::black); break;
      case CPlayListButton::Pen::kHighlight: painter.setPen(Qt::white); break;
      case CPlayListButton::Pen::kShadow: painter.setPen(ColourOf(CPlayListCtrl::kButtonShadow)); break;
    }
    // A stroke is a chain of points: four points make three lines, and a single point draws
    // nothing.
    for (size_t i = 1; i < stroke.points.size(); ++i)
      painter.drawLine(stroke.points[i - 1].x, stroke.points[i - 1].y, stroke.points[i].x, stroke.points[i].y);
  }
  painter.setPen(Qt::black);
  painter.drawText(QtRect(drawing.text, 0), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(header.GetCaption()));
}

int PlayListGridWidget::VirtualKeyOf(int key) {
  switch (key) {
    // Both Tab keys give the same code; the direction is left to the Shift in the modifiers.
    case Qt::Key_Tab: case Qt::Key_Backtab: return plkey::kTab;
    case Qt::Key_Return: case Qt::Key_Enter: return plkey::kReturn;
    case Qt::Key_Space: return plkey::kSpace;
    case Qt::Key_PageUp: return plkey::kPageUp;
    case Qt::Key_PageDown: return plkey::kPageDown;
    case Qt::Key_End: return plkey::kEnd;
    case Qt::Key_Home: return plkey::kHome;
    case Qt::Key_Left: return plkey::kLeft;
    case Qt::Key_Up: return plkey::kUp;
    case Qt::Key_Right: return plkey::kRight;
    case Qt::Key_Down: return plkey::kDown;
    case Qt::Key_Insert: return plkey::kInsert;
    case Qt::Key_Delete: return plkey::kDelete;
    default: break;
  }
  // For letters and digits Qt's codes equal the Windows ones, so they pass unchanged: A is 0x41 in
  // both.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  return 0;
}

void PlayListGridWidget::keyPressEvent(QKeyEvent* event) {
  const int vk = VirtualKeyOf(event->key());
  // A key the grid does not know goes to QWidget, which leaves it for the parent.
  if (vk == 0) return QWidget::keyPressEvent(event);
  if (onKey) onKey(vk, event->modifiers());
  else m_grid.OnKey(vk);
  event->accept();
}

bool PlayListGridWidget::focusNextPrevChild(bool next) {
  (void)next;
  // With false, QWidget hands the Tab press to keyPressEvent instead of moving the focus.
  return false;  // Tab moves between the grid's columns
}

void PlayListGridWidget::TakeFocus() {
  // Widgets may be touched only from their own thread, so a call from another one is dropped.
  if (QThread::currentThread() == thread()) setFocus(Qt::MouseFocusReason);
}

void PlayListGridWidget::SetWaitCursor(bool on) {
  // Qt keeps override cursors on a stack for the whole application, so each call with true needs
  // one with false.
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

UINT PlayListGridWidget::TrackPopupMenu(const std::vector<PlayListMenuItem>& items, POINT at) {
  QMenu menu(this);
  for (const PlayListMenuItem& item : items) {
    QString text = QString::fromStdString(item.text);
    // The text is a label and a shortcut parted by a tab: "Copy\tCtrl+C" becomes Copy with Ctrl+C.
    // Without a tab the index is -1, for which left() returns the whole text.
    const qsizetype tab = text.indexOf('\t');
    QAction* action = menu.addAction(text.left(tab));
    if (tab >= 0) action->setShortcut(QKeySequence(text.mid(tab + 1)));
    action->setEnabled(item.enabled);
    action->setData(uint(item.id));
  }
  // Blocks until the menu closes; dismissing it without a choice returns 0.
  QAction* chosen = menu.exec(mapToGlobal(QPoint(at.x, at.y + kHeaderHeight)));
  return chosen != nullptr ? UINT(chosen->data().toUInt()) : 0;
}

// The cell's in-place editor: the field's or the column's editor class over the cell, given the
// field's text, the length limit and the frame rate. It reports to the grid itself and commits when
// the focus goes; the grid keeps it only to close it.
void PlayListGridWidget::OpenEditor(int32_t row, int32_t columnIndex, const RECT& cell) {
  // Comes before the line is looked up, since the commit can change the fields read below.
  CloseEditor();
  const ColumnInfo* column = m_grid.GetColumn(columnIndex);
  CPlayListLine* line = m_grid.GetLineAt(row);
  if (!column || !line) return;
  std::unique_ptr<CPlayListPopupEdit> model = CreatePlayListEditor(PlayListEditorClassFor(*line, *column));
  if (!model) return;  // a class no editor has leaves the cell unedited
  model->Attach(m_grid.GetHub(), m_grid.GetReceiver(), row, column->id);
  // The hook keeps a bare pointer, so the owner has to outlast the editor.
  if (IPlayListGridOwner* owner = m_grid.GetOwner())
    model->checkDropFrame = [owner](const std::string& text) { owner->CheckEditorDropFrame(text); };
  auto* editor = new PlayListPopupEditView(std::move(model), this);
  CPlayListPopupEdit& edit = editor->Model();
  m_editor = editor;
  m_editorRow = row;
  m_editorColumn = column->id;
  // Leaves room for the frame and the shadow lines around the editor: a cell of 100 by 20 gets one
  // of 92 by 13.
  const RECT inset{cell.left + 4, cell.top + 2, cell.right - 4, cell.bottom - 5};
  editor->setGeometry(QtRect(inset, kHeaderHeight));
  // The formatted editors write their blank form into an empty field itself.
  std::string field = line->FieldText(column->id);
  edit.SetFieldText(&field);
  // A difference means the editor has filled in its blank form. It is stored in the line at once
  // and handed over again, so opening an empty field can already change the line.
  if (field != line->FieldText(column->id)) {
    line->SetField(column->id, field);
    edit.SetFieldText(&field);
  }
  editor->setText(QString::fromUtf8(field.c_str()));
  edit.SetText(editor->text().toStdString());
  edit.SetLimit(column->defaultText.size());
  // A numeric editor with a limit of its own uses that; the others take the column's. The cap
  // below is QLineEdit's usual maximum and keeps the value within an int.
  const size_t limit = edit.Limit() != 0 && edit.ClassName() == std::string(kPopupNumeric) ? edit.Limit() : column->TextLimit();
  editor->setMaxLength(int(std::min<size_t>(limit, 32767)));
  editor->show();
  editor->setFocus();
  // The click's character, moved off a separator, then the whole text selected.
  edit.SetCaret(edit.AdjustClickPosition(editor->cursorPositionAt(editor->mapFromGlobal(QCursor::pos()))));
  edit.SetFramesPerSecond(m_grid.GetOwner() ? m_grid.GetOwner()->EditorFramesPerSecond() : 30);
  edit.SelectAll();
  editor->ShowModel();
  // The close is queued so that it runs after the editor's own code has returned. Another editor
  // may be open by then, so the pointer is compared first, and it is not followed unless it is
  // still the current one.
  editor->onClosed = [this, editor] {
    QMetaObject::invokeMethod(this, [this, editor] {
      if (m_editor == editor) CloseEditor();
    }, Qt::QueuedConnection);
  };
}

void PlayListGridWidget::CloseEditor() {
  if (!m_editor) return;
  PlayListPopupEditView* editor = m_editor;
  // Cleared before the commit and the hiding, because both can lead back here through the model or
  // the focus change; the second call then finds nothing to do. onClosed is dropped for the same
  // reason, and deleteLater lets an editor whose event is still running finish it.
  m_editor = nullptr;
  m_editorRow = m_editorColumn = -1;
  editor->onClosed = nullptr;
  editor->Commit();
  editor->hide();
  editor->deleteLater();
  setFocus();
}

void PlayListGridWidget::wheelEvent(QWheelEvent* event) {
  // 120 is one notch of an ordinary wheel and moves three rows: 240 with top row 10 scrolls to row
  // 4. Smaller movements round to 0 and are ignored.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  SetTopIndex(m_top - steps * 3);
  // Told after the move, so the model already sees the new top row.
  m_grid.OnUserScroll();
}

void PlayListGridWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model gets the size of the rows' area, without the header.
  m_grid.OnSize(width(), std::max(height() - kHeaderHeight, 0));
}

}  // namespace kesto

namespace kesto {
// Defined here because the header only declares the editor's class, and turning its pointer into a
// QLineEdit needs the full type.
QLineEdit* PlayListGridWidget::Editor() const { return m_editor; }
}  // namespace kesto
