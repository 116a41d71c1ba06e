#pragma once
// The message-number bar's button: the number of its bar model in large red digits (the status font,
// bold, 40 taller; smaller when the number would fill the bar), centred on one line. A press marks the
// bar; the next move of the bar asks the frame to lay its bars out again.

#include <QWidget>

#include <functional>

namespace kesto {

class CMessageNumber;
struct MessageNumberPaint;

class MessageNumberWidget : public QWidget {
  Q_OBJECT
public:
  // `bar` gives the frame's bar model as it is now (the frame makes its bars again; none: number 0).
  explicit MessageNumberWidget(std::function<CMessageNumber*()> bar, QWidget* parent = nullptr);
  // Called after a press when the bar moved (the frame lays its bars out again).
  void SetRelayout(std::function<void()> relayout) { m_relayout = std::move(relayout); }
  // The layout of the last paint (the number, its rectangle and font height).
  MessageNumberPaint CurrentPaint() const;
  static int StatusFontHeight();
  // 150 wide, as high as the number's font and the text rectangle's insets.
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  std::function<CMessageNumber*()> m_bar;
  std::function<void()> m_relayout;
};

}  // namespace kesto
