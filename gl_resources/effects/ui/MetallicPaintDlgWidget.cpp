/*
 * Shows the metallic paint model as two groups of spin boxes, a hidden tint button and a flat
 * button used as a note. Edits go through OnFieldChanged into the model, whose OnMessage then
 * handles them; Refill copies the model's values back into the boxes with m_filling set, so that
 * this is not taken for an edit.
 */
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesto::gl {

CMetallicPaintDlgWidget::CMetallicPaintDlgWidget(CMetallicPaint* effect, QWidget* parent)
    : QWidget(parent), m_model(effect) {
  setObjectName(QString::number(CMetallicPaintDlg::kDialogId));
  auto* layout = new QVBoxLayout(this);
  // Builds one titled box and files each spin box in m_spins under its field number. Refill
  // dereferences every entry up to kFieldCount, so a new field also needs a place in one of the
  // calls below.
  auto group = [&](const char* title, std::initializer_list<CMetallicPaintDlg::Field> fields) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* form = new QFormLayout(box);
    for (CMetallicPaintDlg::Field field : fields) {
      const CMetallicPaintDlg::FieldInfo& info = CMetallicPaintDlg::Info(field);
      auto* spin = new QDoubleSpinBox(box);
      spin->setRange(info.minimum, info.maximum);
      spin->setSingleStep(info.step);
      spin->setDecimals(info.decimals);
      form->addRow(QString::fromUtf8(info.label), spin);
      m_spins[size_t(field)] = spin;
      // Connected after the range is set, so an adjustment made by setRange does not reach the
      // model.
      connect(spin, &QDoubleSpinBox::valueChanged, this, [this, field](double value) { OnFieldChanged(field, value); });
    }
    layout->addWidget(box);
  };
  group(CMetallicPaintDlg::kCoatGroup, {CMetallicPaintDlg::Smoothness, CMetallicPaintDlg::Shininess});
  group(CMetallicPaintDlg::kSpeckleGroup, {CMetallicPaintDlg::Scale, CMetallicPaintDlg::Locality});
  m_tint = new QPushButton(QString::fromUtf8(CMetallicPaintDlg::kTintLabel), this);
  m_tint->setVisible(false);
  connect(m_tint, &QPushButton::clicked, this, [this] {
    const COLORREF c = m_model.Tint();
    const QColor picked = QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), this);
    // A cancelled picker gives an invalid colour, and the tint stays as it is.
    if (!picked.isValid()) return;
    m_model.SetTint(RGB(BYTE(picked.red()), BYTE(picked.green()), BYTE(picked.blue())));
    m_model.OnMessage(CMetallicPaintDlg::Message::Other);
  });
  layout->addWidget(m_tint);
  // A button without an action that carries the note.
  auto* note = new QPushButton(this);
  note->setText(QString::fromUtf8(CMetallicPaintDlg::kTextureNote).replace(QStringLiteral(" will "), QStringLiteral("\nwill ")));
  note->setFlat(true);
  layout->addWidget(note);
  layout->addStretch(1);
  // The model is filled first because Refill reads only the model, not the effect.
  m_model.Fill();
  Refill();
}

void CMetallicPaintDlgWidget::Refill() {
  m_filling = true;
  for (int f = 0; f < CMetallicPaintDlg::kFieldCount; ++f)
    m_spins[size_t(f)]->setValue(m_model.Value(CMetallicPaintDlg::Field(f)));
  m_filling = false;
}

void CMetallicPaintDlgWidget::OnFieldChanged(CMetallicPaintDlg::Field field, double value) {
  // Without this test, filling the first box would send an edit to the model while the others
  // still show old values.
  if (m_filling) return;
  m_model.SetValue(field, value);
  m_model.OnMessage(CMetallicPaintDlg::Message::Other);
}

}  // namespace kesto::gl
