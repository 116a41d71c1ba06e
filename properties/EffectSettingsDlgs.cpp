#include "properties/EffectSettingsDlgs.h"

#include <cmath>

#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/EdgeRays.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

BYTE ToByte(float part) { return BYTE(std::lround(std::fmin(std::fmax(part, 0.0f), 1.0f) * 255.0f)); }

double Round3(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

// ---- colour shift ----

void CColorShiftDlg::Load() {
  if (!m_effect) return;
  int32_t saturation = 0, luminance = 0;
  m_effect->GetBiases(&saturation, &luminance);
  SaturationBias = saturation;
  LuminanceBias = luminance;
}

bool CColorShiftDlg::BeforeMessage(uint32_t message) {
  if (message == kPaneKillFocusMessage || message == kPanePaintMessage) return false;
  if (!m_effect || !m_effect->m_pOwner) return false;
  m_effect->SetBiases(SaturationBias, LuminanceBias);
  if (repaintCanvas) repaintCanvas();
  return true;
}

// ---- edge rays ----

void CEdgeRaysDlg::Bind(gl::CEdgeRays* effect) {
  m_effect = effect;
  if (!effect) Intensity = 1.0;
}

bool CEdgeRaysDlg::IsActive() const {
  if (!m_effect || !m_effect->m_pOwner) return false;
  // The key records and the first key keep the element's own frames (the effect converts from the
  // node's in-frame where it reads the track), so the current frame is compared as it stands.
  return m_effect->m_pOwner->GetCurrentFrame() >= m_effect->m_nFirstKeyFrame;
}

void CEdgeRaysDlg::Load() {
  if (!m_effect) {
    Intensity = 1.0;
    return;
  }
  const bool active = IsActive();
  ControlsEnabled = active;
  IntensityEnabled = active;
  m_effect->EvaluateKeyFrames();
  Intensity = m_effect->m_fAlpha;
  ColourButtonEnabled = true;
  Colour = RGB(ToByte(m_effect->m_fRed), ToByte(m_effect->m_fGreen), ToByte(m_effect->m_fBlue));
  ColourIsSolid = true;
  UseLightColour = m_effect->m_bUseLightColor;
  if (onRefresh) onRefresh();
}

void CEdgeRaysDlg::SetUseLightColour(bool on) {
  UseLightColour = on;
  if (m_effect) m_effect->m_bUseLightColor = on;
}

bool CEdgeRaysDlg::BeforeMessage(uint32_t message) {
  if (message == kPaneKillFocusMessage || message == kPanePaintMessage) return false;
  return Store();
}

bool CEdgeRaysDlg::Store() {
  if (!m_effect || !IsActive()) return false;
  m_effect->EvaluateKeyFrames();
  const COLORREF was = RGB(ToByte(m_effect->m_fRed), ToByte(m_effect->m_fGreen), ToByte(m_effect->m_fBlue));
  // What changed is read against the button's colour; the effect takes black from a button that does not
  // show a solid colour.
  const bool colourChanged = was != (Colour & 0xFFFFFF);
  const COLORREF now = ColourIsSolid ? (Colour & 0xFFFFFF) : 0;
  const bool intensityChanged = !colourChanged && std::fabs(Round3(m_effect->m_fAlpha) - Round3(Intensity)) > 0.0001;
  m_effect->m_fRed = GetRValue(now) / 255.0f;
  m_effect->m_fGreen = GetGValue(now) / 255.0f;
  m_effect->m_fBlue = GetBValue(now) / 255.0f;
  m_effect->m_fAlpha = float(Intensity);
  if (colourChanged) m_effect->SetKeyFrame(1);
  else if (intensityChanged) m_effect->SetKeyFrame(2);
  if (repaintCanvas) repaintCanvas();
  return colourChanged || intensityChanged;
}

}  // namespace kesto
