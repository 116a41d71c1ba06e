#pragma once
// A push button that shows one of four pictures cut from one strip (normal, pushed, focused, disabled, side
// by side), magenta (255, 0, 255) showing the button face. It draws nothing until its pictures are loaded.

#include <QImage>
#include <QToolButton>

#include <array>

namespace kesto {

class CImageButton : public QToolButton {
public:
  enum State { Normal = 0, Pushed = 1, Focused = 2, Disabled = 3 };
  static constexpr QRgb kTransparent = 0xFF00FF;

  explicit CImageButton(QWidget* parent = nullptr);
  // Cuts the strip into its four pictures; with `resize` the button takes a quarter of the strip's width
  // and its height. False for an empty strip (or a file that cannot be read).
  bool LoadBitmaps(const QImage& strip, bool resize);
  bool LoadBitmaps(const QString& file, bool resize);
  bool IsLoaded() const { return m_loaded; }
  // The picture the button's state shows.
  State CurrentState() const;
  // The picture of a state with its magenta parts in the button face's colour.
  QImage Composed(State state) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_loaded = false;
  std::array<QImage, 4> m_images;
};

}  // namespace kesto
