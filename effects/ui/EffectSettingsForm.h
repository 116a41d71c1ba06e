#pragma once
// The small form every image-effect settings dialog is laid out from: a number as a slider beside a
// spin box, a whole count likewise, a choice of directions as a drop-down list, and a check box. Each
// row reports the operator's edits and shows a value without reporting it back.

#include <QObject>

#include <functional>

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QSlider;
class QString;
class QWidget;

namespace kesto {

struct ImageEffectField;

class EffectSettingsRow : public QObject {
  Q_OBJECT
public:
  // Adds the row for a field to the form; the row's controls are named after `name`.
  EffectSettingsRow(QFormLayout& form, const ImageEffectField& field, const QString& name, QWidget* parent);

  // Shows a value without reporting it.
  void Show(double value);
  QSlider* Slider() const { return m_slider; }
  QDoubleSpinBox* SpinBox() const { return m_spin; }
  QComboBox* Choices() const { return m_choices; }

  // The operator changed the value; a slider drag is reported between its press and its release.
  std::function<void(double)> onEdit;
  std::function<void()> onDragStart;
  std::function<void()> onDragEnd;

private:
  int SliderPosition(double value) const;
  double SliderValue(int position) const;

  const ImageEffectField& m_field;
  QSlider* m_slider = nullptr;
  QDoubleSpinBox* m_spin = nullptr;
  QComboBox* m_choices = nullptr;
  bool m_showing = false;
};

// A check box row.
QCheckBox* AddEffectCheckRow(QFormLayout& form, const QString& text, const QString& name, QWidget* parent,
                             std::function<void(bool)> onToggle);

}  // namespace kesto
