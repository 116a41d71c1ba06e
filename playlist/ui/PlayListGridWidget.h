#pragma once
// The playlist grid on screen: a row of header buttons over fixed-height rows, painted from the grid
// model (state colours, the focus frames in yellow, the button-face and shadow pens), with the model's
// window timers as Qt timers. Clicks go to the model's hit test, the wheel scrolls, a resize reaches
// the model's size rule.

#include <functional>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QWidget>

class QDropEvent;

#include "playlist/PlayListCtrl.h"

class QLineEdit;
class QPainter;
class QTimer;

namespace kesto {

class PlayListPopupEditView;

class PlayListGridWidget : public QWidget, public IPlayListGridView {
  Q_OBJECT
public:
  static constexpr int kHeaderHeight = 20;

  explicit PlayListGridWidget(CPlayListCtrl& grid, QWidget* parent = nullptr);
  ~PlayListGridWidget() override;

  CPlayListCtrl& Grid() { return m_grid; }
  // The cell rectangle of a row and column index in the widget's coordinates.
  QRect CellRect(int row, int columnIndex) const;

  // ---- IPlayListGridView ----
  int32_t ItemHeight() const override;
  RECT ClientRect() const override;
  int32_t TopIndex() const override { return m_top; }
  void SetTopIndex(int32_t row) override;
  void Invalidate(const RECT* rect) override;
  void UpdateWindow() override;
  void SetTimer(UINT id, UINT periodMs) override;
  void KillTimer(UINT id) override;
  DWORD TickCount() const override { return DWORD(m_clock.elapsed()); }
  void HeadersChanged() override { update(); }
  void OpenEditor(int32_t row, int32_t columnIndex, const RECT& cell) override;
  void TakeFocus() override;
  UINT TrackPopupMenu(const std::vector<PlayListMenuItem>& items, POINT at) override;
  void SetWaitCursor(bool on) override;
  bool HasTimer(UINT id) const { return m_timers.count(id) != 0; }
  // The text editor open on a cell; none.
  QLineEdit* Editor() const;
  PlayListPopupEditView* PopupEditor() const { return m_editor; }
  void CloseEditor();

  // A key pressed in the grid, as a Windows virtual key with Qt's modifiers; none: the grid's OnKey.
  std::function<void(int virtualKey, Qt::KeyboardModifiers modifiers)> onKey;
  // A file dragged over a point of the grid (widget coordinates) may drop there; the dropped file.
  std::function<bool(POINT)> acceptsFileAt;
  std::function<void(POINT, const std::string&)> onDropFile;
  // A drag of another window of the program that stands for one message file (a browser's message):
  // its path, false for any other drag. The browser installs it.
  static std::function<bool(const QDropEvent* event, QString* path)>& AssetDrop();
  // Qt's key as a Windows virtual key; 0 for a key the grid does not know.
  static int VirtualKeyOf(int qtKey);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // The header row: a left press on a header, the header pressed now (none: null), its drawing.
  void PressHeader(int x, int screenX);
  CPlayListButton* PressedHeader() const;
  static void PaintHeader(QPainter& painter, const CPlayListButton& header, bool pressed);

  CPlayListCtrl& m_grid;
  int32_t m_pressedHeader = -1;  // the column index of the header held down
  int m_top = 0;
  std::map<UINT, QTimer*> m_timers;
  PlayListPopupEditView* m_editor = nullptr;
  int32_t m_editorRow = -1;
  int32_t m_editorColumn = -1;
  QElapsedTimer m_clock;
};

}  // namespace kesto
