/*
 * Cuts a strip into four state pictures and paints the one that fits the button. Loading stores
 * the quarters and requests a repaint, which picks the state and draws its picture. The key colour
 * is replaced at each paint, so a palette change needs no reloading.
 */
#include "widgets/ImageButton.h"

#include <QPainter>

namespace kesto {

CImageButton::CImageButton(QWidget* parent) : QToolButton(parent) {}

bool CImageButton::LoadBitmaps(const QString& file, bool resize) { return LoadBitmaps(QImage(file), resize); }

bool CImageButton::LoadBitmaps(const QImage& strip, bool resize) {
  if (strip.isNull() || strip.width() < 4) return false;
  const int quarter = strip.width() / 4;
  if (resize) setFixedSize(quarter, strip.height());
  const QImage pixels = strip.convertToFormat(QImage::Format_RGB32);
  for (int i = 0; i < 4; ++i) {
    // Starts come from the full width: a strip 10 wide is cut at 0, 2, 5 and 7.
    const int width = resize ? quarter : std::min(this->width(), strip.width() - strip.width() * i / 4);
    const int height = resize ? strip.height() : std::min(this->height(), strip.height());
    m_images[size_t(i)] = pixels.copy(strip.width() * i / 4, 0, width, height);
  }
  m_loaded = true;
  update();
  return true;
}

CImageButton::State CImageButton::CurrentState() const {
  // The first match wins, so a checked button shows Pushed even when disabled.
  if (isDown() || isChecked()) return Pushed;
  if (hasFocus()) return Focused;
  if (!isEnabled()) return Disabled;
  return Normal;
}

QImage CImageButton::Composed(State state) const {
  QImage image = m_images[size_t(state)].convertToFormat(QImage::Format_ARGB32);
  const QRgb face = palette().color(QPalette::Button).rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The mask drops the alpha byte, 0xFF here, which would defeat the comparison.
    for (int x = 0; x < image.width(); ++x)
      if ((row[x] & 0xFFFFFF) == kTransparent) row[x] = face;
  }
  return image;
}

void CImageButton::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  if (m_loaded) painter.drawImage(QPoint(0, 0), Composed(CurrentState()));
}

}  // namespace kesto
