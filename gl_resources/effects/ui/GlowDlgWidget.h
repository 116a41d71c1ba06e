#pragma once
// The glow panel (594: "Properties" and "Color") and the edge-border panel (10056: "Properties") over
// CGLSLGlowDlg and CGlow2DWndDlg. Every edit reaches the effect at once.

#include <QWidget>
#include <array>
#include <functional>

#include "gl_resources/effects/GlowDlg.h"

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace kesto {
class CFillButton;
}

namespace kesto::gl {

// Runs the edge-colour dialog modally over the choice; false when it was cancelled. The program
// installs its colour dialog; without one a plain solid colour picker is used.
using EdgeColourDialog = std::function<bool(QWidget* parent, EdgeColourChoice& choice)>;
void SetEdgeColourDialog(EdgeColourDialog dialog);

class CGLSLGlowDlgWidget : public QWidget {
  Q_OBJECT
public:
  explicit CGLSLGlowDlgWidget(CGLGlowShader* effect, QWidget* parent = nullptr);

  CGLSLGlowDlg& Model() { return m_model; }
  QDoubleSpinBox* Spin(CGLSLGlowDlg::Field field) const { return m_spins[size_t(field)]; }
  CFillButton* ColourButton() const { return m_colour; }
  QCheckBox* GleamBox() const { return m_gleam; }
  // Shows the effect (controls enabled from its first key frame on).
  void RefreshFromEffect();

private:
  void Changed();

  CGLSLGlowDlg m_model;
  std::array<QDoubleSpinBox*, 3> m_spins{};
  CFillButton* m_colour = nullptr;
  QCheckBox* m_gleam = nullptr;
  QCheckBox* m_specular = nullptr;
  bool m_filling = false;
};

class CGlow2DWndDlgWidget : public QWidget {
  Q_OBJECT
public:
  explicit CGlow2DWndDlgWidget(CGlow2DWnd* effect, QWidget* parent = nullptr);

  CGlow2DWndDlg& Model() { return m_model; }
  QDoubleSpinBox* Spin(CGlow2DWndDlg::Field field) const { return m_spins[size_t(field)]; }
  CFillButton* EdgeButton() const { return m_edge; }
  CFillButton* FaceButton() const { return m_face; }
  void RefreshFromEffect();
  // "Edge Color": the colour dialog, then the corners go to the effect.
  void EditEdgeColour();

private:
  void Changed();

  CGlow2DWndDlg m_model;
  std::array<QDoubleSpinBox*, 4> m_spins{};
  CFillButton* m_edge = nullptr;
  CFillButton* m_face = nullptr;
  bool m_filling = false;
};

}  // namespace kesto::gl
