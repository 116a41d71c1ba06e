/*
 * Lays out one effect setting as a form row, either a drop-down list or a slider beside a spin
 * box, and turns its signals into callbacks. An edit goes out through onEdit, and the controls are
 * brought into line when the owner calls Show with the resulting value. A flag set during Show
 * stops that update from being reported as another edit.
 */
#include "effects/ui/EffectSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "effects/ImageEffectDlg.h"

namespace kesto {

namespace {
// The positions a number's slider has between its limits.
constexpr int kNumberSteps = 1000;
}  // namespace

// A choice field creates the list and returns early, so its slider and spin box stay null; the
// other kinds leave the list null. The field is kept by reference and must outlive the row.
EffectSettingsRow::EffectSettingsRow(QFormLayout& form, const ImageEffectField& field, const QString& name,
                                     QWidget* parent)
    : QObject(parent), m_field(field) {
  const QString label = QString::fromUtf8(field.label);
  if (field.kind == EffectFieldKind::Choice) {
    m_choices = new QComboBox(parent);
    m_choices->setObjectName(name);
    for (const char* text : field.choices) m_choices->addItem(QString::fromUtf8(text));
    connect(m_choices, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!m_showing && index >= 0 && onEdit) onEdit(double(index));
    });
    form.addRow(label, m_choices);
    return;
  }
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  m_slider = new QSlider(Qt::Horizontal, row);
  m_slider->setObjectName(name + QStringLiteral("Slider"));
  m_slider->setRange(SliderPosition(field.minimum), SliderPosition(field.maximum));
  m_spin = new QDoubleSpinBox(row);
  m_spin->setObjectName(name);
  // The decimals come first because the spin box rounds its limits to them.
  m_spin->setDecimals(field.decimals);
  m_spin->setRange(field.minimum, field.maximum);
  // A count steps by 1, another number by its last decimal: 2 decimals give 0.01.
  m_spin->setSingleStep(field.kind == EffectFieldKind::Count ? 1.0 : std::pow(10.0, -field.decimals));
  // Typing reports the value once it is entered, not at each key.
  m_spin->setKeyboardTracking(false);
  layout->addWidget(m_slider, 1);
  layout->addWidget(m_spin);
  // Connected after the ranges are set, since setting a range can itself change a value and send a
  // signal.
  connect(m_slider, &QSlider::sliderPressed, this, [this] {
    if (onDragStart) onDragStart();
  });
  connect(m_slider, &QSlider::sliderReleased, this, [this] {
    if (onDragEnd) onDragEnd();
  });
  connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
    if (!m_showing && onEdit) onEdit(SliderValue(position));
  });
  connect(m_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!m_showing && onEdit) onEdit(value);
  });
  form.addRow(label, row);
}

int EffectSettingsRow::SliderPosition(double value) const {
  if (m_field.kind == EffectFieldKind::Count) return int(std::lround(value));
  const double span = m_field.maximum - m_field.minimum;
  return span > 0 ? int(std::lround((value - m_field.minimum) / span * kNumberSteps)) : 0;
}

// The reverse mapping: with limits 0 and 2, position 250 gives 0.5.
double EffectSettingsRow::SliderValue(int position) const {
  if (m_field.kind == EffectFieldKind::Count) return position;
  return m_field.minimum + (m_field.maximum - m_field.minimum) * position / kNumberSteps;
}

void EffectSettingsRow::Show(double value) {
  m_showing = true;
  if (m_choices) m_choices->setCurrentIndex(int(std::lround(value)));
  // A slider the operator is holding is left alone, so a rounded or limited value can't pull it
  // from under the mouse.
  if (m_slider && !m_slider->isSliderDown()) m_slider->setValue(SliderPosition(value));
  if (m_spin) m_spin->setValue(value);
  m_showing = false;
}

QCheckBox* AddEffectCheckRow(QFormLayout& form, const QString& text, const QString& name, QWidget* parent,
                             std::function<void(bool)> onToggle) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  // The clicked signal comes from the operator and not from setChecked, so showing a state is not
  // reported.
  QObject::connect(box, &QCheckBox::clicked, box, [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
  form.addRow(QString(), box);
  return box;
}

}  // namespace kesto
