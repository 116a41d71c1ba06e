/*
 * Puts the colour-shift, edge-rays and shadow-caster settings on screen as Qt panes. The first two
 * keep a model beside their controls: a change signal, or operator input reaching the pane's
 * event(), copies the controls into the model and lets it store them. Loading runs the other way,
 * from effect to model to controls, with m_syncing raised so that filling a control is not taken
 * for an edit. Canvas repaints go through one function shared by these panes and set by
 * SetEffectPaneRepaint.
 */
#include "properties/ui/EffectSettingsDlgWidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gl_resources/effects/SketchEffect.h"
#include "widgets/FillButton.h"
#include "widgets/SpinEdit.h"

namespace kesto {

namespace {

// Function-local, so it exists from the first call on. It is empty until one is installed, which
// is why callers test it before calling.
std::function<void()>& Repaint() {
  static std::function<void()> repaint;
  return repaint;
}

// The operator's input to the pane stores its values (the controls' own changes store them as well);
// focus changes, painting and the window system's housekeeping do not.
bool StoresOn(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel: return true;
    default: return false;
  }
}

}  // namespace

void SetEffectPaneRepaint(std::function<void()> repaint) { Repaint() = std::move(repaint); }

// ---- colour shift ----

ColorShiftDlgWidget::ColorShiftDlgWidget(gl::CColorShiftShader* effect, QWidget* parent)
    : QWidget(parent), m_model(effect) {
  setObjectName(QString::number(CColorShiftDlg::kTemplate));
  // Looks the shared function up at each repaint, so a function installed or cleared after the
  // pane was made still takes effect.
  m_model.repaintCanvas = [] {
    if (Repaint()) Repaint()();
  };
  auto* form = new QFormLayout(this);
  m_saturation = new CSpinEdit(this);
  m_saturation->setObjectName(QString::number(CColorShiftDlg::kSaturationId));
  m_saturation->SetRange(CColorShiftDlg::kMinimum, CColorShiftDlg::kMaximum, 0, CColorShiftDlg::kStep, CColorShiftDlg::kStep);
  m_saturation->SetDecimals(0);
  m_luminance = new CSpinEdit(this);
  m_luminance->setObjectName(QString::number(CColorShiftDlg::kLuminanceId));
  m_luminance->SetRange(CColorShiftDlg::kMinimum, CColorShiftDlg::kMaximum, 0, CColorShiftDlg::kStep, CColorShiftDlg::kStep);
  m_luminance->SetDecimals(0);
  form->addRow("Saturation bias", m_saturation);
  auto* luminanceLabel = new QLabel("Luminance bias", this);
  form->addRow(luminanceLabel, m_luminance);
  luminanceLabel->setVisible(CColorShiftDlg::kLuminanceShown);
  m_luminance->setVisible(CColorShiftDlg::kLuminanceShown);
  // Writes both values whichever field changed, so a hidden luminance field passes its loaded
  // value back.
  auto take = [this](double) {
    if (m_syncing) return;
    m_model.SaturationBias = int(m_saturation->value());
    m_model.LuminanceBias = int(m_luminance->value());
    m_model.BeforeMessage(0);
  };
  connect(m_saturation, &CSpinEdit::changed, this, take);
  connect(m_luminance, &CSpinEdit::changed, this, take);
  Load();
}

// With the model at 20 and 30 and both fields at 0, a changed signal from setting saturation to 20
// would store luminance 0 over the loaded 30; m_syncing prevents that.
void ColorShiftDlgWidget::Load() {
  m_model.Load();
  m_syncing = true;
  m_saturation->SetValue(m_model.SaturationBias);
  m_luminance->SetValue(m_model.LuminanceBias);
  m_syncing = false;
}

// Qt also passes a parent the mouse, key and wheel events its child ignored, so input over a
// control can arrive here too. The m_saturation test covers events sent before the constructor has
// made the field.
bool ColorShiftDlgWidget::event(QEvent* event) {
  if (!m_syncing && m_saturation && StoresOn(event)) {
    m_model.SaturationBias = int(m_saturation->value());
    m_model.LuminanceBias = int(m_luminance->value());
    m_model.BeforeMessage(0);
  }
  return QWidget::event(event);
}

// ---- edge rays ----

EdgeRaysDlgWidget::EdgeRaysDlgWidget(gl::CEdgeRays* effect, QWidget* parent) : QWidget(parent), m_model(effect) {
  setObjectName(QString::number(CEdgeRaysDlg::kTemplate));
  m_model.repaintCanvas = [] {
    if (Repaint()) Repaint()();
  };
  auto* layout = new QVBoxLayout(this);
  auto* intensityBox = new QGroupBox("Intensity", this);
  auto* intensityRow = new QVBoxLayout(intensityBox);
  m_intensity = new CSpinEdit(intensityBox);
  m_intensity->setObjectName(QString::number(CEdgeRaysDlg::kIntensityId));
  m_intensity->SetRange(CEdgeRaysDlg::kMinimum, CEdgeRaysDlg::kMaximum, 1.0, CEdgeRaysDlg::kStep, CEdgeRaysDlg::kLargeStep);
  m_intensity->SetDecimals(3);
  intensityRow->addWidget(m_intensity);
  layout->addWidget(intensityBox);
  auto* colourBox = new QGroupBox("Color", this);
  auto* colourRow = new QVBoxLayout(colourBox);
  m_colour = new CFillButton(colourBox);
  m_colour->setObjectName(QString::number(CEdgeRaysDlg::kColourId));
  m_colour->setMinimumSize(48, 24);
  colourRow->addWidget(m_colour);
  layout->addWidget(colourBox);
  m_useLight = new QCheckBox("Use Light Color", this);
  m_useLight->setObjectName(QString::number(CEdgeRaysDlg::kUseLightColourId));
  m_useLight->hide();
  layout->addWidget(m_useLight);
  auto* note = new QPushButton(CEdgeRaysDlg::kNote, this);
  note->setObjectName(QString::number(CEdgeRaysDlg::kNoteId));
  layout->addWidget(note);
  layout->addStretch(1);
  connect(m_intensity, &CSpinEdit::changed, this, [this](double) {
    if (!m_syncing) Store();
  });
  connect(m_colour, &QPushButton::clicked, this, [this] {
    if (!m_syncing) Store();
  });
  connect(m_useLight, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_syncing) m_model.SetUseLightColour(on);
  });
  // Installed before Load, so a refresh the model raises while loading already reaches the
  // controls.
  m_model.onRefresh = [this] { ShowModel(); };
  Load();
}

// Sets the general enabled state on the direct children first, then the individual exceptions; in
// the other order the loop would overwrite them.
void EdgeRaysDlgWidget::ShowModel() {
  m_syncing = true;
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setEnabled(m_model.ControlsEnabled);
  m_intensity->Enable(m_model.IntensityEnabled);
  m_intensity->SetValue(m_model.Intensity);
  // Qt keeps a child disabled while its parent is, so the colour box is enabled again to let
  // ColourButtonEnabled alone decide about the button.
  if (QWidget* box = m_colour->parentWidget()) box->setEnabled(true);
  m_colour->setEnabled(m_model.ColourButtonEnabled);
  m_colour->SetColor(m_model.Colour);
  m_useLight->setChecked(m_model.UseLightColour);
  m_syncing = false;
}

void EdgeRaysDlgWidget::Load() {
  m_model.Load();
  ShowModel();
}

void EdgeRaysDlgWidget::Store() {
  m_model.Intensity = m_intensity->value();
  m_model.Colour = m_colour->State().Color;
  // Fill type 2 is recorded as solid, other types as not solid.
  m_model.ColourIsSolid = m_colour->State().FillType == 2;
  m_model.Store();
}

// Unlike the change signals, raw input stores nothing while the model has no effect.
bool EdgeRaysDlgWidget::event(QEvent* event) {
  if (!m_syncing && m_intensity && m_model.Effect() && StoresOn(event)) Store();
  return QWidget::event(event);
}

// ---- shadow caster ----

StencilShadowCastDlgWidget::StencilShadowCastDlgWidget(gl::CStencilShadowCaster* effect, QWidget* parent)
    : QWidget(parent), m_effect(effect) {
  setObjectName(QString::number(kTemplate));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8(gl::CStencilShadowCaster::kDialogText), this));
  layout->addStretch(1);
}

}  // namespace kesto
