#pragma once
// The particle system settings dialog's window: the "Properties", "Velocity", "External Force",
// "Emitter" and "Appearance" groups over CParticleSystemConfigDlg.

#include <QWidget>
#include <array>

#include "gl_resources/effects/ParticleSystemConfigDlg.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace kesto {
class CFillButton;
}

namespace kesto::gl {

class CParticleSystemConfigDlgWidget : public QWidget {
  Q_OBJECT
public:
  CParticleSystemConfigDlgWidget(CParticleSystem* effect, QWidget* parent = nullptr);

  CParticleSystemConfigDlg& Model() { return m_model; }
  QDoubleSpinBox* Spin(CParticleSystemConfigDlg::Field field) const { return m_spins[size_t(field)]; }
  QCheckBox* CheckBox(CParticleSystemConfigDlg::Check check) const { return m_checks[size_t(check)]; }
  QLineEdit* SourceEdit() const { return m_source; }
  QPushButton* BrowseButton() const { return m_browse; }
  // The "Color" fill button in solid-colour mode.
  CFillButton* ColourButton() const { return m_colour; }
  // Fills the model from the effect and shows it (controls enabled from the effect's first key on).
  void Refill();
  // The Source field lost the focus.
  void SourceEdited();

private:
  void Changed();
  void ShowColour();

  CParticleSystemConfigDlg m_model;
  std::array<QDoubleSpinBox*, CParticleSystemConfigDlg::kFieldCount> m_spins{};
  std::array<QCheckBox*, CParticleSystemConfigDlg::kCheckCount> m_checks{};
  QLineEdit* m_source = nullptr;
  QPushButton* m_browse = nullptr;
  CFillButton* m_colour = nullptr;
  bool m_filling = false;
};

}  // namespace kesto::gl
