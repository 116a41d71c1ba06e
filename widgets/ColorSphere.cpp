/*
 * Paints a fill button as an outlined circle and keeps a brightness beside the base class's
 * colour. SetBrightness passes the stored colour through SetHueColor, which applies the brightness
 * and stores the result in the base.
 */
#include "widgets/ColorSphere.h"

#include <QPainter>

#include <algorithm>

namespace kesto {

CColorSphere::CColorSphere(QWidget* parent) : CFillButton(parent) {
  State().FillType = 2;
  State().DrawFrame = false;
}

void CColorSphere::SetColor(COLORREF colour) {
  m_brightness = ColorValue(colour);
  m_pen = colour & 0xFFFFFF;
  CFillButton::SetColor(colour);
}

void CColorSphere::SetHueColor(COLORREF colour) {
  const COLORREF shown = WithColorValue(colour, int(m_brightness));  // the brightness cut to a whole number
  m_pen = shown;
  // Calls the base version by name; this class's SetColor would overwrite m_brightness with the
  // truncated value.
  CFillButton::SetColor(shown);
}

void CColorSphere::SetBrightness(double brightness) {
  m_brightness = std::clamp(brightness, 0.0, 100.0);
  SetHueColor(State().Color);
}

void CColorSphere::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const COLORREF fill = State().Color;
  painter.setBrush(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
  painter.setPen(QPen(QColor(GetRValue(m_pen), GetGValue(m_pen), GetBValue(m_pen)), kPenWidth));
  // 3 / 2 + 1 = 2 pixels of inset keep the thick outline inside the widget.
  const int half = kPenWidth / 2 + 1;
  painter.drawEllipse(rect().adjusted(half, half, -half, -half));
}

}  // namespace kesto
