/*
 * Draws the button pictures in code instead of loading them: MacroButtonStrip lays four squares
 * side by side, one per button state, and calls DrawSymbol once in each, with an ink that tells
 * enabled from disabled. DrawSymbol derives the symbol's size from the square's side.
 */
#include "scripting/ui/MacroButtonPictures.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/ImageButton.h"

namespace kesto {

namespace {

// One button's symbol in a square of side s, in the given ink.
void DrawSymbol(QPainter& p, const QString& name, qreal s, const QColor& ink) {
  // At side 24 the margin is 5.28, the symbol 13.44 wide and the pen 2; below side 12 the pen
  // stays at 1.
  const qreal m = s * 0.22;  // margin
  const QRectF box(m, m, s - 2 * m, s - 2 * m);
  p.setPen(QPen(ink, std::max(1.0, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "New") {
    QPainterPath page;
    const qreal fold = box.width() * 0.35;
    page.moveTo(box.left(), box.top());
    page.lineTo(box.right() - fold, box.top());
    page.lineTo(box.right(), box.top() + fold);
    page.lineTo(box.right(), box.bottom());
    page.lineTo(box.left(), box.bottom());
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(box.right() - fold, box.top()), QPointF(box.right() - fold, box.top() + fold));
    p.drawLine(QPointF(box.right() - fold, box.top() + fold), QPointF(box.right(), box.top() + fold));
  } else if (name == "Stop") {
    p.setBrush(ink);
    p.drawRect(box.adjusted(1, 1, -1, -1));
  } else if (name == "Play") {
    p.setBrush(QColor(0, 128, 0).lighter(ink == Qt::black ? 100 : 160));
    const QPointF tri[3] = {box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()};
    p.drawPolygon(tri, 3);
  } else if (name == "Record") {
    p.setBrush(ink == Qt::black ? QColor(220, 0, 0) : ink);
    p.drawEllipse(box);
  } else if (name == "Save") {
    p.setBrush(QColor(40, 60, 140).lighter(ink == Qt::black ? 100 : 200));
    p.drawRect(box);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(box.left() + box.width() * 0.25, box.top(), box.width() * 0.5, box.height() * 0.35));
  } else if (name == "Clear") {
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
  } else if (name == "Reset") {
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc runs
    // from 60 to 360 degrees and leaves a gap at the upper right. The arrow tip sits on its
    // 60-degree end, a quarter width right of the centre and about 0.07 of the height below the
    // top.
    p.drawArc(box, 60 * 16, 300 * 16);
    const QPointF tip(box.center().x() + box.width() / 4, box.top() + box.height() * 0.07);
    p.drawLine(tip, tip + QPointF(box.width() * 0.25, 0));
    p.drawLine(tip, tip + QPointF(0, box.height() * 0.25));
  }
}

}  // namespace

QImage MacroButtonStrip(const QString& name, int size) {
  static const QStringList known{"New", "Stop", "Play", "Record", "Save", "Clear", "Reset"};
  if (!known.contains(name) || size < 8) return {};
  QImage strip(size * 4, size, QImage::Format_RGB32);
  strip.fill(QColor::fromRgb(CImageButton::kTransparent));
  QPainter p(&strip);
  // Smoothed edges would mix the ink with the background into shades that no longer equal the
  // transparent colour.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int state = 0; state < 4; ++state) {
    p.save();
    p.translate(state * size + (state == CImageButton::Pushed ? 1 : 0), state == CImageButton::Pushed ? 1 : 0);
    const QColor ink = state == CImageButton::Disabled ? QColor(128, 128, 128) : QColor(Qt::black);
    DrawSymbol(p, name, size, ink);
    if (state == CImageButton::Focused) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      // With a one-pixel pen drawRect covers one pixel more than the given width: at size 24 it
      // spans pixels 1 to 22, one short of either edge.
      p.drawRect(QRect(1, 1, size - 3, size - 3));
    }
    p.restore();
  }
  return strip;
}

}  // namespace kesto
