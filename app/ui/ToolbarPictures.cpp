/*
 * Paints toolbar pictures as vector shapes, so one description serves every requested size.
 * ToolbarPicture makes a transparent pixmap, wraps its painter in a Pen that maps a 16 x 16 square
 * onto it, and hands both the Pen and the image index to the function chosen by the bitmap number.
 * Those functions mix Pen's helpers with direct calls on the same painter, so colour, fill and
 * transform carry over from one step to the next, and later shapes cover earlier ones. Their
 * result tells whether the index was known; if not, the pixmap is dropped for a null one.
 */
#include "app/ui/ToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kesto {

namespace {

const QColor kInk(30, 30, 30), kBlue(40, 70, 160), kRed(190, 30, 30), kGreen(30, 140, 50), kYellow(230, 190, 40);

// Draws in a 16 x 16 design square, scaled to the picture.
class Pen {
public:
  // The shorter side sets the scale and the rest is split into equal margins: 32 x 24 gives side
  // 24, a shift of (4, 0) and a scale of 1.5. The shift comes before the scale because it is
  // counted in pixels.
  Pen(QPainter& painter, QSize size) : p(painter) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal side = std::min(size.width(), size.height());
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 16.0, side / 16.0);
    Stroke(kInk);
  }
  // Changes the outline only; the fill set earlier stays in force. The width is in design units
  // and grows with the picture.
  void Stroke(const QColor& c, qreal w = 1.2) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }
  void Fill(const QColor& c) { p.setBrush(c); }
  void NoFill() { p.setBrush(Qt::NoBrush); }
  // Each barb is 4 units long and turned 0.6 radians from the shaft. From (2, 8) to (14, 8) the
  // angle is 0, so the barbs end near (10.7, 10.3) and (10.7, 5.7). The pen is left 1.5 wide in
  // the arrow's colour, so a caller sets its own stroke again before drawing more.
  void Arrow(QPointF from, QPointF to, const QColor& c) {
    Stroke(c, 1.5);
    p.drawLine(from, to);
    const qreal a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const QPointF l = to - QPointF(std::cos(a - 0.6) * 4, std::sin(a - 0.6) * 4);
    const QPointF r = to - QPointF(std::cos(a + 0.6) * 4, std::sin(a + 0.6) * 4);
    p.drawLine(to, l);
    p.drawLine(to, r);
  }
  void CurvedArrow(bool clockwise, const QColor& c) {
    Stroke(c, 1.5);
    NoFill();
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
    // the factor 16 and the negative span for clockwise. The clockwise arc runs from 150 to -110
    // degrees; the other mirrors it about x = 8, from 30 to 290.
    p.drawArc(QRectF(3, 3, 10, 10), clockwise ? 150 * 16 : 30 * 16, clockwise ? -260 * 16 : 260 * 16);
    const QPointF tip = clockwise ? QPointF(4.2, 10.5) : QPointF(11.8, 10.5);
    p.drawLine(tip, tip + QPointF(clockwise ? 0 : 0, -3.5));
    p.drawLine(tip, tip + QPointF(clockwise ? 3.5 : -3.5, 0));
  }
  // The top right corner is cut off by 3 units, so the rectangle has to be wider and higher than
  // that. Leaves a white fill behind.
  void Page(QRectF r) {
    Stroke(kInk, 1);
    Fill(Qt::white);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
  }
  void Monitor(const QColor& screen) {
    Stroke(kInk, 1);
    Fill(screen);
    p.drawRoundedRect(QRectF(1.5, 2, 13, 9.5), 1, 1);
    p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
    p.drawLine(QPointF(5, 14), QPointF(11, 14));
  }
  // The size is in design units, cut to a whole number, and the painter's scale enlarges it. The
  // pen is replaced by a plain one in the text colour, so lines drawn after a letter need a new
  // Stroke.
  void Letter(const QString& text, const QColor& c, qreal size = 11, bool bold = true) {
    QFont font("Liberation Sans");
    font.setPixelSize(int(size));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
  }
  void Bars(bool vertical, int align) {  // align 0 start, 1 end, 2 equal widths
    Stroke(kInk, 1);
    Fill(kBlue);
    // Unequal lengths make the shared edge visible. Align 0 starts all three at 2, so they end at
    // 12, 8 and 10; align 1 starts them at 4, 8 and 6, so they all end at 14.
    const qreal lengths[3] = {10, 6, 8};
    for (int i = 0; i < 3; ++i) {
      const qreal l = align == 2 ? 10 : lengths[i];
      const qreal start = align == 1 ? 14 - l : align == 2 ? 3 : 2;
      // Steps of 4 with a thickness of 3 leave a gap of 1 between the bars.
      const QRectF r = vertical ? QRectF(3 + i * 4, start, 3, l) : QRectF(start, 3 + i * 4, l, 3);
      p.drawRect(r);
    }
    Stroke(kRed, 1.2);
    if (align == 2) return;
    // The red guide lies half a unit beyond the aligned ends, at 1.5 or 14.5, and runs across the
    // bars. Equal widths have no such edge and returned above.
    const qreal edge = align == 1 ? 14.5 : 1.5;
    if (vertical)
      p.drawLine(QPointF(1, edge), QPointF(15, edge));
    else
      p.drawLine(QPointF(edge, 1), QPointF(edge, 15));
  }

  // Borrowed, so the painter must outlive the Pen.
  QPainter& p;
};

bool DrawStandard(Pen& d, int image) {
  QPainter& p = d.p;
  switch (image) {
    case 0: d.Page(QRectF(3, 1.5, 10, 13)); return true;  // New
    case 1:  // Open
      d.Stroke(kInk, 1);
      d.Fill(kYellow);
      p.drawRect(QRectF(1.5, 4, 12, 9.5));
      p.drawRect(QRectF(1.5, 3, 5, 1.5));
      return true;
    case 2:  // Save
      d.Stroke(kInk, 1);
      d.Fill(kBlue);
      p.drawRect(QRectF(2, 2, 12, 12));
      // The white parts go on after the blue body, which would otherwise hide them.
      d.Fill(Qt::white);
      p.drawRect(QRectF(4.5, 2, 7, 4.5));
      p.drawRect(QRectF(4, 9, 8, 5));
      return true;
    case 3:  // Print
      d.Stroke(kInk, 1);
      d.Fill(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      d.Fill(QColor(190, 190, 190));
      p.drawRect(QRectF(1.5, 6, 13, 6));
      d.Fill(Qt::white);
      p.drawRect(QRectF(4.5, 10, 7, 4.5));
      return true;
    case 4:  // Cut
      d.Stroke(kInk, 1.2);
      d.NoFill();
      p.drawEllipse(QRectF(2, 10, 4, 4));
      p.drawEllipse(QRectF(10, 10, 4, 4));
      p.drawLine(QPointF(5.5, 10.5), QPointF(11, 2));
      p.drawLine(QPointF(10.5, 10.5), QPointF(5, 2));
      return true;
    case 5:  // Copy
      d.Page(QRectF(1.5, 1.5, 8, 10));
      // Drawn second so that it overlaps the first page.
      d.Page(QRectF(6.5, 4.5, 8, 10));
      return true;
    case 6:  // Paste
      d.Stroke(kInk, 1);
      d.Fill(QColor(170, 120, 60));
      p.drawRect(QRectF(2, 2.5, 10, 12));
      d.Fill(QColor(200, 200, 200));
      p.drawRect(QRectF(4.5, 1.5, 5, 2.5));
      // Page sets its own stroke and fill, so the grey of the clip does not reach it.
      d.Page(QRectF(7, 6, 7.5, 8.5));
      return true;
    case 7: d.CurvedArrow(true, kBlue); return true;   // Undo
    case 8:  // Delete object
      d.Stroke(kRed, 2.2);
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      return true;
    case 9: d.CurvedArrow(false, kBlue); return true;  // Redo
    case 10: d.Letter("?", kBlue, 14); return true;    // Help
    default: return false;
  }
}

bool DrawVelmar(Pen& d, int image) {
  QPainter& p = d.p;
  switch (image) {
    case 0:  // object / animate mode, movie: a cube
    case 6: {  // import 3D object
      d.Stroke(kInk, 1);
      // The two images share one shape and differ in colour alone: green for 0, blue for 6.
      d.Fill(image == 0 ? kGreen : kBlue);
      const QPointF front[4] = {{2, 5.5}, {10, 5.5}, {10, 14}, {2, 14}};
      p.drawPolygon(front, 4);
      d.Fill(image == 0 ? kGreen.lighter(130) : kBlue.lighter(140));
      // The top is the front's upper edge moved by (4, -3.5), and the side is its right edge moved
      // by the same amount. Moving a corner means changing it in each face that shares it. The
      // lighter top and darker side give the depth.
      const QPointF top[4] = {{2, 5.5}, {6, 2}, {14, 2}, {10, 5.5}};
      p.drawPolygon(top, 4);
      d.Fill(image == 0 ? kGreen.darker(130) : kBlue.darker(130));
      const QPointF side[4] = {{10, 5.5}, {14, 2}, {14, 10.5}, {10, 14}};
      p.drawPolygon(side, 4);
      return true;
    }
    case 1: {  // change background
      // The gradient's end points are in design units, so the ramp scales with the square. It is
      // set on the painter directly because Fill takes a plain colour.
      QLinearGradient ramp(0, 0, 16, 16);
      ramp.setColorAt(0, kBlue.lighter(150));
      ramp.setColorAt(1, kBlue.darker(150));
      d.Stroke(kInk, 1);
      p.setBrush(ramp);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      return true;
    }
    case 2:  // group items
      d.Stroke(kInk, 1);
      d.Fill(kYellow);
      p.drawRect(QRectF(3, 3, 6, 5));
      d.Fill(kBlue);
      p.drawRect(QRectF(7, 8, 6, 5));
      d.Stroke(kRed, 1);
      // Without this the frame would be filled with the blue still set and cover both boxes.
      d.NoFill();
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      return true;
    case 3:  // ungroup
      d.Stroke(kInk, 1);
      d.Fill(kYellow);
      p.drawRect(QRectF(1.5, 1.5, 6, 5));
      d.Fill(kBlue);
      p.drawRect(QRectF(8.5, 9.5, 6, 5));
      return true;
    case 4: {  // import graphic: a picture
      d.Stroke(kInk, 1);
      d.Fill(QColor(150, 200, 240));
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      d.Fill(kGreen);
      // The base at 13.5 rests on the lower edge of the picture frame (2.5 + 11).
      const QPointF hill[3] = {{2, 13.5}, {7, 6.5}, {12, 13.5}};
      p.drawPolygon(hill, 3);
      d.Fill(kYellow);
      p.drawEllipse(QRectF(10, 4, 3, 3));
      return true;
    }
    case 5:  // template field
      d.Stroke(kInk, 1);
      d.Fill(Qt::white);
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      d.Stroke(kBlue, 1.2);
      p.drawLine(QPointF(4, 6.5), QPointF(12, 6.5));
      p.drawLine(QPointF(4, 9.5), QPointF(9, 9.5));
      return true;
    case 7: d.Letter("CG", kBlue, 8); return true;  // character generator mode
    case 8:  // crawl
      d.Stroke(kInk, 1);
      p.drawLine(QPointF(1, 4), QPointF(15, 4));
      p.drawLine(QPointF(1, 12), QPointF(15, 12));
      // Arrow changes the pen, so the two ink lines come before it.
      d.Arrow(QPointF(13, 8), QPointF(3, 8), kBlue);
      return true;
    case 9:  // roll
      d.Stroke(kInk, 1);
      p.drawLine(QPointF(4, 1), QPointF(4, 15));
      p.drawLine(QPointF(12, 1), QPointF(12, 15));
      d.Arrow(QPointF(8, 13), QPointF(8, 3), kBlue);
      return true;
    case 10:  // erase
      d.Stroke(kInk, 1);
      d.Fill(QColor(240, 150, 170));
      {
        // The inner braces end the array's life before the next case label; C++ does not let a
        // switch jump past an initialised variable in the same scope.
        const QPointF block[4] = {{2, 10}, {8, 4}, {14, 9}, {8, 14}};
        p.drawPolygon(block, 4);
      }
      return true;
    case 11: d.Letter("A", kInk, 13); return true;  // text
    case 12:  // clock
    case 13:  // timer
      d.Stroke(kInk, 1.2);
      d.Fill(Qt::white);
      // The timer's dial sits 1 unit lower to make room for the stem: its centre is at y = 9
      // instead of 8, and both hands move with it. Its top at 3 is where the stem ends.
      p.drawEllipse(QRectF(2, image == 13 ? 3 : 2, 12, 12));
      p.drawLine(QPointF(8, image == 13 ? 9 : 8), QPointF(8, image == 13 ? 5 : 4));
      p.drawLine(QPointF(8, image == 13 ? 9 : 8), QPointF(11, image == 13 ? 9 : 8));
      if (image == 13) p.drawLine(QPointF(8, 1), QPointF(8, 3));
      return true;
    case 14:  // canvas background colour
      d.Stroke(kInk, 1);
      d.Fill(Qt::black);
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      d.Fill(Qt::white);
      {
        // White covers the upper left half of the black square.
        const QPointF half[3] = {{1.5, 1.5}, {14.5, 1.5}, {1.5, 14.5}};
        p.drawPolygon(half, 3);
      }
      return true;
    case 15:  // text window frames
      // Set directly because Stroke makes solid lines only.
      p.setPen(QPen(kBlue, 1.2, Qt::DashLine));
      d.NoFill();
      p.drawRect(QRectF(1.5, 3.5, 13, 9));
      d.Letter("a", kInk, 8, false);
      return true;
    case 16:  // basic windows
      d.Stroke(kInk, 1);
      d.Fill(Qt::white);
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      d.Fill(kBlue);
      p.drawRect(QRectF(1.5, 1.5, 13, 3));
      d.Fill(QColor(200, 200, 200));
      p.drawRect(QRectF(3, 6, 4, 7));
      p.drawRect(QRectF(8.5, 6, 4.5, 3));
      return true;
    // Both give a plain grey dot and still count as drawn, so the caller gets a pixmap rather than
    // a null one.
    case 17:  // spare image of the strip
    case 19:  // the hidden check button
      d.Stroke(kInk, 1);
      d.Fill(QColor(200, 200, 200));
      p.drawEllipse(QRectF(5, 5, 6, 6));
      return true;
    case 18:  // type on
      d.Letter("A", kInk, 11);
      // Has to follow Letter, which replaced the pen.
      d.Stroke(kRed, 1.4);
      p.drawLine(QPointF(13.5, 3), QPointF(13.5, 13));
      return true;
    case 20: {  // spline window
      d.Stroke(kBlue, 1.5);
      // Keeps the open curve from being filled as though its ends were joined.
      d.NoFill();
      QPainterPath curve;
      curve.moveTo(1.5, 12);
      // The first control point pulls the curve up and the second pulls it down, which makes the S
      // shape. The small squares come afterwards so that they cover its ends.
      curve.cubicTo(5, 0, 11, 16, 14.5, 4);
      p.drawPath(curve);
      d.Stroke(kInk, 1);
      d.Fill(Qt::white);
      p.drawRect(QRectF(0.5, 11, 2.5, 2.5));
      p.drawRect(QRectF(13, 3, 2.5, 2.5));
      return true;
    }
    case 21:  // global key-frame toggle, off and on
    case 22: {
      d.Stroke(kInk, 1);
      // Both states share the outline; only the fill tells on from off.
      if (image == 22) d.Fill(kYellow); else d.NoFill();
      const QPointF diamond[4] = {{8, 2}, {14, 8}, {8, 14}, {2, 8}};
      p.drawPolygon(diamond, 4);
      return true;
    }
    default: return false;
  }
}

bool DrawFrameBuffer(Pen& d, int image) {
  QPainter& p = d.p;
  switch (image) {
    case 0:  // edit scene on output
      d.Monitor(QColor(220, 60, 60));
      d.Stroke(Qt::white, 1.5);
      p.drawLine(QPointF(5, 9), QPointF(11, 4));
      return true;
    case 1:  // send scene to output
      d.Monitor(QColor(220, 60, 60));
      d.Arrow(QPointF(3, 6.5), QPointF(12, 6.5), Qt::white);
      return true;
    case 2:  // swap output channels
      d.Arrow(QPointF(2, 5), QPointF(14, 5), kBlue);
      d.Arrow(QPointF(14, 11), QPointF(2, 11), kRed);
      return true;
    case 3: case 4: case 5: case 6:  // edit FB1 to FB4
      d.Monitor(QColor(200, 220, 250));
      p.save();
      // Letter centres its text at y = 8, but the monitor's screen runs from 2 to 11.5, so the
      // text is raised to about 6.2. The save and restore around it keep the shift from reaching
      // later drawing.
      p.translate(0, -1.8);
      // Image 3 shows 1 and image 6 shows 4.
      d.Letter(QString::number(image - 2), kInk, 8);
      p.restore();
      return true;
    default: return false;
  }
}

bool DrawTransform(Pen& d, int image) {
  QPainter& p = d.p;
  switch (image) {
    case 0:  // position
      d.Arrow(QPointF(8, 8), QPointF(8, 1.5), kBlue);
      d.Arrow(QPointF(8, 8), QPointF(8, 14.5), kBlue);
      d.Arrow(QPointF(8, 8), QPointF(1.5, 8), kBlue);
      d.Arrow(QPointF(8, 8), QPointF(14.5, 8), kBlue);
      return true;
    case 1: d.CurvedArrow(false, kGreen); return true;  // rotation
    case 2:  // scale
      d.Stroke(kInk, 1);
      d.NoFill();
      p.drawRect(QRectF(1.5, 6.5, 8, 8));
      // The shaft passes through the square's upper right corner (9.5, 6.5) and points away from
      // it.
      d.Arrow(QPointF(6, 10), QPointF(14, 2), kRed);
      return true;
    case 3:  // centre of rotation
      d.Stroke(kInk, 1.2);
      d.NoFill();
      p.drawEllipse(QRectF(3, 3, 10, 10));
      p.drawLine(QPointF(8, 0.5), QPointF(8, 15.5));
      p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
      return true;
    default: return false;
  }
}

// The flag picks upright bars for top and bottom, lying bars for the rest; the number picks which
// ends line up.
bool DrawAlignment(Pen& d, int image) {
  switch (image) {
    case 0: d.Bars(false, 0); return true;  // left
    case 1: d.Bars(false, 1); return true;  // right
    case 2: d.Bars(true, 0); return true;   // top
    case 3: d.Bars(true, 1); return true;   // bottom
    case 4: d.Bars(false, 2); return true;  // same width
    default: return false;
  }
}

bool DrawBrowse(Pen& d, int image) {
  QPainter& p = d.p;
  switch (image) {
    case 0: d.Arrow(QPointF(14, 8), QPointF(2, 8), kGreen); return true;  // back
    case 1: d.Arrow(QPointF(2, 8), QPointF(14, 8), kGreen); return true;  // forward
    case 2: {  // stop loading
      d.Stroke(kInk, 1);
      d.Fill(kRed);
      QPolygonF octagon;
      for (int i = 0; i < 8; ++i) {
        // The extra 22.5 degrees puts flat sides at the top, bottom, left and right instead of
        // corners. The first corner is at about (14.0, 10.5).
        const qreal a = (i * 45 + 22.5) * 3.14159265 / 180;
        octagon << QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a));
      }
      p.drawPolygon(octagon);
      return true;
    }
    case 3: d.CurvedArrow(false, kBlue); return true;  // refresh
    case 4: d.Letter("</>", kInk, 7); return true;      // source
    default: return false;
  }
}

bool DrawPlayout(Pen& d, int image) {
  switch (image) {
    case 0: d.Monitor(QColor(90, 90, 90)); return true;  // playout mode off
    case 1:  // on
      d.Monitor(kRed);
      d.p.save();
      // The same lift onto the monitor's screen as for the frame buffer numbers.
      d.p.translate(0, -1.8);
      d.Letter("ON", Qt::white, 5);
      d.p.restore();
      return true;
    default: return false;
  }
}

}  // namespace

QPixmap ToolbarPicture(int bitmap, int image, QSize size) {
  // A pixmap without area cannot be painted on, and the scale would be 0.
  if (size.isEmpty()) return {};
  QPixmap pixmap(size);
  // A new pixmap's contents are undefined until filled; clear pixels let the toolbar show through
  // around the shapes.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  Pen pen(painter, size);
  bool drawn = false;
  switch (bitmap) {
    case 200: drawn = DrawStandard(pen, image); break;
    case 237: drawn = DrawVelmar(pen, image); break;
    case 343: drawn = DrawFrameBuffer(pen, image); break;
    case 222: drawn = DrawTransform(pen, image); break;
    case 239: drawn = DrawAlignment(pen, image); break;
    case 389: drawn = DrawBrowse(pen, image); break;
    case 703: drawn = DrawPlayout(pen, image); break;
    default: break;
  }
  // Painting must be finished before the pixmap is handed out.
  painter.end();
  // An unknown bitmap or index gives a null pixmap, which a caller can tell from a picture, rather
  // than a blank one.
  return drawn ? pixmap : QPixmap();
}

}  // namespace kesto
