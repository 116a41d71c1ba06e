#pragma once
// The colour swatch list (CSwatchCbox) with its edit part (CSwatchEdit): a drop-down of plain colours and
// textured swatches over the font tool bar's palette, whose last entry is a button-like entry. The
// textures come through a hook (the palette's renderer) and are rendered once per entry, at the item size.

#include <QComboBox>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

#include "app/ShellDialogs.h"

namespace kesto {

// The font tool bar's palette table, as the swatch list reads it.
struct SwatchPalette {
  std::function<bool(int set, int index)> isEmpty;
  std::function<QImage(int set, int index, QSize size)> render;
};

// The edit part: shows a bitmap when it has one, else its colour.
class CSwatchEdit : public QWidget {
public:
  explicit CSwatchEdit(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetSwatch(const QImage& image, QColor colour);
  const QImage& Image() const { return m_image; }
  QColor Colour() const { return m_colour; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage m_image;
  QColor m_colour = Qt::white;
};

class SwatchComboBox : public QComboBox {
public:
  explicit SwatchComboBox(QWidget* parent = nullptr);
  CSwatchCbox& Model() { return m_model; }
  void SetPalette(SwatchPalette palette) { m_palette = std::move(palette); }
  void SetPicture0(const QImage& picture) { m_swatches[0] = picture; }
  // Appends an entry with that item data (a colour as 0x00BBGGRR, -100 textured, -1 empty).
  void AddSwatch(int32_t data);
  // Drops the cached rendering of swatch 1 to 17 (other indices do nothing).
  void ReleaseSwatch(int index);
  // The edit part shows entry `index`'s cached bitmap unless its solid flag is set, else `value`.
  void SetEditSwatch(int32_t value, int index);
  const QImage& CachedSwatch(int index) const { return m_swatches[size_t(index)]; }
  CSwatchEdit* EditPart() const { return m_edit; }
  // Draws entry `index` into the rectangle as the list does.
  void DrawEntry(QPainter& painter, int index, const QRect& rect);

private:
  CSwatchCbox m_model;
  SwatchPalette m_palette;
  std::array<QImage, CSwatchCbox::kSwatches> m_swatches;
  CSwatchEdit* m_edit;
};

}  // namespace kesto
