#include "widgets/ColorSphere.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kesto {

HueSatValue ColourToHsv(COLORREF colour) {
  const double r = GetRValue(colour) / 255.0, g = GetGValue(colour) / 255.0, b = GetBValue(colour) / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b}), span = high - low;
  HueSatValue out;
  out.value = high * 100.0;
  out.saturation = high > 0 ? span / high * 100.0 : 0.0;
  if (span <= 0) return out;
  double hue = 0;
  if (high == r) hue = std::fmod((g - b) / span, 6.0);
  else if (high == g) hue = (b - r) / span + 2.0;
  else hue = (r - g) / span + 4.0;
  hue *= 60.0;
  if (hue < 0) hue += 360.0;
  out.hue = hue;
  return out;
}

COLORREF HsvToColour(double hue, double saturation, double value) {
  const double v = std::clamp(value, 0.0, 100.0) / 100.0, s = std::clamp(saturation, 0.0, 100.0) / 100.0;
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  switch (int(h / 60.0) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  auto byte = [m](double part) { return BYTE(std::lround(std::clamp(part + m, 0.0, 1.0) * 255.0)); };
  return RGB(byte(r), byte(g), byte(b));
}

int ColourValue(COLORREF colour) {
  const int high = std::max({int(GetRValue(colour)), int(GetGValue(colour)), int(GetBValue(colour))});
  return int(std::lround(high * 100.0 / 255.0));
}

COLORREF ColourWithValue(COLORREF colour, double value) {
  const HueSatValue hsv = ColourToHsv(colour);
  return HsvToColour(hsv.hue, hsv.saturation, std::trunc(value));
}

CColorSphere::CColorSphere(QWidget* parent) : CFillButton(parent) {
  State().FillType = 2;
  State().DrawFrame = false;
}

void CColorSphere::SetColor(COLORREF colour) {
  m_brightness = ColourValue(colour);
  m_pen = colour & 0xFFFFFF;
  CFillButton::SetColor(colour);
}

void CColorSphere::SetHueColor(COLORREF colour) {
  const COLORREF shown = ColourWithValue(colour, m_brightness);
  m_pen = shown;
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
  const int half = kPenWidth / 2 + 1;
  painter.drawEllipse(rect().adjusted(half, half, -half, -half));
}

}  // namespace kesto
