#pragma once
// The canvas window with its two scroll bars, right and below, as the view's window carries them: the
// bars pan the canvas camera through the view's scroll handlers, and show the position the view keeps
// (a reset of the view puts them back in the middle).

#include <QWidget>

class QScrollBar;

namespace kesto {

class CanvasWidget;

class CanvasScrollFrame : public QWidget {
  Q_OBJECT
public:
  // The canvas becomes this frame's child; its view answers the bars once it is created.
  explicit CanvasScrollFrame(CanvasWidget* canvas, QWidget* parent = nullptr);

  CanvasWidget* Canvas() const { return m_canvas; }
  QScrollBar* HorizontalBar() const { return m_bars[0]; }
  QScrollBar* VerticalBar() const { return m_bars[1]; }

private:
  // An action the operator took on a bar, as the view's scroll code.
  void OnAction(bool vertical, int action);

  CanvasWidget* m_canvas;
  QScrollBar* m_bars[2];
};

}  // namespace kesto
