/*
 * Shows colours and textures in a drop-down list and in an edit part laid over the closed box. The
 * model decides how an entry is drawn; the widget holds the bitmaps and paints them. Textures are
 * rendered when the list first draws them, and the edit part reuses those bitmaps without
 * rendering any itself.
 */
#include "app/ui/SwatchComboBox.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace kesto {

namespace {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The mark -1 would come out
// as white.
QColor ColourOf(int32_t data) { return QColor(data & 0xFF, (data >> 8) & 0xFF, (data >> 16) & 0xFF); }

class SwatchDelegate : public QStyledItemDelegate {
public:
  explicit SwatchDelegate(SwatchComboBox* list) : QStyledItemDelegate(list), m_list(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    m_list->DrawEntry(*painter, index.row(), option.rect);
  }

private:
  SwatchComboBox* m_list;
};

}  // namespace

void CSwatchEdit::SetSwatch(const QImage& image, QColor colour) {
  m_image = image;
  m_colour = colour;
  update();
}

void CSwatchEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_image.isNull()) {
    painter.drawImage(rect(), m_image);
    return;
  }
  painter.fillRect(rect(), m_colour);
}

SwatchComboBox::SwatchComboBox(QWidget* parent) : QComboBox(parent), m_edit(new CSwatchEdit(this)) {
  setItemDelegate(new SwatchDelegate(this));
  // Mouse clicks pass through the edit part to the combo box beneath, so it still opens there.
  m_edit->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    m_model.selected = index;
    // Index -1, no selection, reaches the model but leaves the edit part showing its last swatch.
    if (index >= 0 && index < int(m_model.items.size())) SetEditSwatch(m_model.items[size_t(index)], index);
  });
}

void SwatchComboBox::AddSwatch(int32_t data) {
  // The model comes first because adding to an empty combo box selects entry 0 at once, and the
  // handler then looks that entry up in the model.
  m_model.items.push_back(data);
  addItem(QString());
}

void SwatchComboBox::ReleaseSwatch(int index) {
  // Entry 0 holds the picture given to SetPicture0, not a rendering. For the others a null image
  // makes the next texture draw render again.
  if (index >= 1 && index < CSwatchCbox::kSwatches) m_swatches[size_t(index)] = QImage();
}

void SwatchComboBox::SetEditSwatch(int32_t value, int index) {
  if (index < 0) index = 0;
  if (index >= CSwatchCbox::kSwatches) return;
  // Keeps 20 pixels free on the right for the drop-down arrow: a 100 by 24 box gives a 77 by 18
  // edit part.
  m_edit->setGeometry(rect().adjusted(3, 3, -20, -3));
  const bool solid = m_model.solid[size_t(index)];
  m_edit->SetSwatch(solid ? QImage() : m_swatches[size_t(index)], ColourOf(value));
}

void SwatchComboBox::DrawEntry(QPainter& painter, int index, const QRect& rect) {
  const bool hasPicture0 = !m_swatches[0].isNull();
  // Without an isEmpty hook, no entry counts as empty.
  const bool empty = index >= 1 && index < CSwatchCbox::kSwatches && m_palette.isEmpty &&
                     m_palette.isEmpty(m_model.swatchSet, index);
  const CSwatchCbox::Draw how = m_model.DrawEntry(index, hasPicture0, empty);
  const int32_t data = index >= 0 && index < int(m_model.items.size()) ? m_model.items[size_t(index)] : -1;
  switch (how) {
    case CSwatchCbox::Draw::Nothing: return;
    case CSwatchCbox::Draw::Fill: painter.fillRect(rect, ColourOf(data)); return;
    case CSwatchCbox::Draw::Picture: painter.drawImage(rect, m_swatches[0]); return;
    case CSwatchCbox::Draw::Button:
      painter.fillRect(rect, palette().color(QPalette::Button));
      painter.drawText(rect, Qt::AlignCenter, "...");
      return;
    case CSwatchCbox::Draw::Texture: {
      QImage& cached = m_swatches[size_t(index)];
      if (cached.isNull() && m_palette.render) {
        // The first rectangle fixes the bitmap's size, so 50 by 16 renders 49 by 19, which is then
        // scaled to each rectangle drawn. A null result is not kept as final: the next paint asks
        // again.
        cached = m_palette.render(m_model.swatchSet, index, QSize(rect.width() - 1, rect.height() + 3));
      }
      if (!cached.isNull()) painter.drawImage(rect, cached);
      return;
    }
  }
}

}  // namespace kesto
