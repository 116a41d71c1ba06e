#pragma once
// The colour sphere: a fill button drawn as a circle with a thick outline in its colour, which keeps a
// brightness of its own (0 to 100). A colour given through SetColor sets that brightness from the
// colour's value; a colour given through SetHueColor keeps only its hue and saturation and takes the
// sphere's brightness as its value. The lights page drives the brightness with SetBrightness.

#include "platform/ColorHsv.h"
#include "widgets/FillButton.h"

namespace kesto {

class CColorSphere : public CFillButton {
  Q_OBJECT
public:
  explicit CColorSphere(QWidget* parent = nullptr);

  // The brightness becomes the colour's value; the pen and the button take the colour.
  void SetColor(COLORREF colour) override;
  // The colour at the sphere's brightness.
  virtual void SetHueColor(COLORREF colour);
  // Stores the brightness and gives the button's colour again through SetHueColor.
  void SetBrightness(double brightness);
  double Brightness() const { return m_brightness; }
  COLORREF PenColor() const { return m_pen; }

  static constexpr int kPenWidth = 3;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double m_brightness = 100.0;
  COLORREF m_pen = 0;
};

}  // namespace kesto
