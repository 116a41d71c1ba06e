#pragma once
// The metallic paint dialog's window: the paint-coat and speckle spin fields, the hidden tint button
// and the note about surface textures, over CMetallicPaintDlg.

#include <QWidget>
#include <array>

#include "gl_resources/effects/MetallicPaintDlg.h"

class QDoubleSpinBox;
class QPushButton;

namespace kesto::gl {

class CMetallicPaintDlgWidget : public QWidget {
  Q_OBJECT
public:
  CMetallicPaintDlgWidget(CMetallicPaint* effect, QWidget* parent = nullptr);

  CMetallicPaintDlg& Model() { return m_model; }
  QDoubleSpinBox* Spin(CMetallicPaintDlg::Field field) const { return m_spins[size_t(field)]; }
  QPushButton* TintButton() const { return m_tint; }
  // Shows the model's values again.
  void Refill();

private:
  void OnFieldChanged(CMetallicPaintDlg::Field field, double value);

  CMetallicPaintDlg m_model;
  std::array<QDoubleSpinBox*, CMetallicPaintDlg::kFieldCount> m_spins{};
  QPushButton* m_tint = nullptr;
  bool m_filling = false;
};

}  // namespace kesto::gl
