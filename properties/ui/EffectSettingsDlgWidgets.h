#pragma once
// The colour-shift and edge-rays settings panes on screen over CColorShiftDlg and CEdgeRaysDlg: spin
// edits, the colour fill button, the hidden "Use Light Color" box and the note on the first light.

#include <QWidget>

#include "properties/EffectSettingsDlgs.h"

namespace kesto::gl {
class CStencilShadowCaster;
}

class QCheckBox;

namespace kesto {

class CFillButton;
class CSpinEdit;

class ColorShiftDlgWidget : public QWidget {
  Q_OBJECT
public:
  ColorShiftDlgWidget(gl::CColorShiftShader* effect, QWidget* parent = nullptr);
  CColorShiftDlg& Model() { return m_model; }
  void Load();

protected:
  bool event(QEvent* event) override;

private:
  CColorShiftDlg m_model;
  CSpinEdit* m_saturation = nullptr;
  CSpinEdit* m_luminance = nullptr;
  bool m_syncing = false;
};

class EdgeRaysDlgWidget : public QWidget {
  Q_OBJECT
public:
  EdgeRaysDlgWidget(gl::CEdgeRays* effect, QWidget* parent = nullptr);
  CEdgeRaysDlg& Model() { return m_model; }
  CFillButton* ColourButton() const { return m_colour; }
  CSpinEdit* IntensityEdit() const { return m_intensity; }
  void Load();
  // The controls into the model, then the model's store.
  void Store();

protected:
  bool event(QEvent* event) override;

private:
  void ShowModel();
  CEdgeRaysDlg m_model;
  CSpinEdit* m_intensity = nullptr;
  CFillButton* m_colour = nullptr;
  QCheckBox* m_useLight = nullptr;
  bool m_syncing = false;
};

// The shadow caster's pane: it only tells the operator that the node casts shadows; it is bound to
// its effect and edits nothing.
class StencilShadowCastDlgWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTemplate = 10017;
  explicit StencilShadowCastDlgWidget(gl::CStencilShadowCaster* effect, QWidget* parent = nullptr);
  gl::CStencilShadowCaster* Effect() const { return m_effect; }

private:
  gl::CStencilShadowCaster* m_effect;
};

// How the panes repaint the canvas (installed by the effects page's program host).
void SetEffectPaneRepaint(std::function<void()> repaint);

}  // namespace kesto
