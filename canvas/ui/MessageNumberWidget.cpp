/*
 * Draws a message number as red digits on a see-through widget and passes presses and moves on to
 * the bar model. Each handler fetches the model through the `m_bar` callback at the moment it
 * needs it and copes with there being none. Measuring and painting go through the same font
 * helper, so the width the layout fits is the width that is drawn. A press has to reach the model
 * before a move can lead to a new layout of the bars.
 */
#include "canvas/ui/MessageNumberWidget.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "canvas/ChildFrame.h"
#include "canvas/MessageNumberPaint.h"

namespace kesto {

namespace {

// The bold status font whose lines are `cellHeight` pixels high (ascent and descent).
QFont NumberFont(int cellHeight) {
  // A font's line height is larger than its pixel size, so the size is found by measuring at 100
  // pixels and scaling. If the line is 120 high at 100 pixels, a cell of 60 gives 60 * 100 / 120 =
  // 50 pixels. The division rounds down, and both limits of 1 keep the divisor and the size above
  // zero.
  QFont font = QApplication::font("QStatusBar");
  font.setWeight(QFont::Bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setLetterSpacing(QFont::AbsoluteSpacing, MessageNumberPaint::kCharacterSpacing);
  constexpr int kReference = 100;
  font.setPixelSize(kReference);
  const int referenceCell = std::max(1, QFontMetrics(font).height());
  font.setPixelSize(std::max(1, cellHeight * kReference / referenceCell));
  return font;
}

}  // namespace

MessageNumberWidget::MessageNumberWidget(std::function<CMessageNumber*()> bar, QWidget* parent)
    : QWidget(parent), m_bar(std::move(bar)) {
  setObjectName("messageNumber");
  setToolTip("Message Number");
  setAttribute(Qt::WA_TranslucentBackground);
}

// QFontInfo resolves the size in pixels even when the font was set in points, where QFont itself
// would give -1.
int MessageNumberWidget::StatusFontHeight() {
  // As a font record holds it: the character height, negative.
  return -std::max(1, QFontInfo(QApplication::font("QStatusBar")).pixelSize());
}

MessageNumberPaint MessageNumberWidget::CurrentPaint() const {
  const RECT client{0, 0, width(), height()};
  const CMessageNumber* bar = m_bar ? m_bar() : nullptr;
  return MessageNumberPaint::Layout(bar ? bar->GetNumber() : 0, client, false, StatusFontHeight(),
                                    [](const std::string& text, int32_t fontHeight) {
                                      // Measured with the bold, spaced font that paintEvent uses;
                                      // another font here would make the fitted height wrong.
                                      return int32_t(QFontMetrics(NumberFont(fontHeight))
                                                         .horizontalAdvance(QString::fromStdString(text)));
                                    });
}

// The bar is as high as its font's lines and the text rectangle's insets.
QSize MessageNumberWidget::sizeHint() const {
  // The status height is negative, so with a 12-pixel font and a growth of 40 the cell is -12 + 40
  // = 28 and the hint 34 high; 22 is the floor.
  const int cell = StatusFontHeight() + MessageNumberPaint::kGrowth;
  return QSize(150, std::max(22, cell + 6));
}

void MessageNumberWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  const MessageNumberPaint paint = CurrentPaint();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(NumberFont(paint.fontHeight));
  painter.setPen(QColor(255, 0, 0));
  const QRect rect(paint.textRect.left, paint.textRect.top, paint.textRect.right - paint.textRect.left,
                   paint.textRect.bottom - paint.textRect.top);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::fromStdString(paint.text));
}

void MessageNumberWidget::mousePressEvent(QMouseEvent* event) {
  CMessageNumber* bar = m_bar ? m_bar() : nullptr;
  if (bar && event->button() == Qt::LeftButton) bar->OnLButtonDown();
  QWidget::mousePressEvent(event);
}

void MessageNumberWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  CMessageNumber* bar = m_bar ? m_bar() : nullptr;
  // The model hears of the move first, even when no relayout callback is set; its answer decides
  // whether the callback runs.
  if (bar && bar->OnWindowPosChanged() && m_relayout) m_relayout();
}

}  // namespace kesto
