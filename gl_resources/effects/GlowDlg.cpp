/*
 * Carries values between two settings panels and the effects they edit, reading and writing the
 * effects inside EditSettings. RefreshFromEffect pulls the values in, with SetValue enforcing the
 * ranges, and ApplyToEffect pushes them out and asks for the canvas to be redrawn. In the glow
 * panel the order inside an apply matters: find the changed group, write the fields, then set the
 * key. Strength is shown at five times the effect's value, so a field of 10 is stored as 2.0.
 */
#include "gl_resources/effects/GlowDlg.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/textures/PoolServices.h"
#include "scene/DrawingServices.h"
#include "scene/SceneObjectFactory.h"

namespace kesto::gl {

namespace {

// Indexed directly by Field, so the rows must stay in the enum's order: softness, strength,
// specular bias. The last number is the decimals; 0 makes SetValue drop the fraction.
const CGLSLGlowDlg::FieldInfo kGlowFields[3] = {
    {"Softness", 0.0, 20.0, 1.0, 0},
    {"Strength", 0.0, 100.0, 1.0, 0},
    {"", 0.0, 100.0, 0.1, 1},
};

const CGLSLGlowDlg::FieldInfo kEdgeFields[4] = {
    {"Blurring Steps", 0.0, 100.0, 1.0, 0},
    {"Strength", 0.0, 100.0, 0.1, 1},
    {"Offset X", -100.0, 100.0, 0.1, 1},
    {"Offset Y", -100.0, 100.0, 0.1, 1},
};

// One value for all glow panels in the process. An apply that finds no change leaves it alone, so
// it still names the last group that changed.
std::atomic<int> g_lastGlowGroup{0};

double GlowRoundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

void InvalidateGlowCanvas() {
  if (ITexturePoolHost* host = GetTexturePoolHost()) host->InvalidateCanvas();
}

double GlowClamped(double value, const CGLSLGlowDlg::FieldInfo& info) { return std::clamp(value, info.minimum, info.maximum); }

// The dialog's swatch order against the effect's corner order.
constexpr CGlow2DWnd::Corner kSwatchCorner[4] = {CGlow2DWnd::TopLeft, CGlow2DWnd::BottomLeft, CGlow2DWnd::BottomRight,
                                                 CGlow2DWnd::TopRight};

COLORREF GlowCornerColour(const float* c) { return RGB(GlowColourByte(c[0]), GlowColourByte(c[1]), GlowColourByte(c[2])); }

}  // namespace

BYTE GlowColourByte(float component) {
  // Checked before the cast, because converting a NaN or an infinity to int is undefined in C++. A
  // component of 0.5 gives 127.5, cut to 127.
  if (!std::isfinite(component)) return 0;
  return BYTE(std::clamp(int(component * 255.0f), 0, 255));
}

const CGLSLGlowDlg::FieldInfo& CGLSLGlowDlg::Info(Field field) { return kGlowFields[size_t(field)]; }

bool CGLSLGlowDlg::ControlsEnabled() const {
  if (!m_pEffect || !m_pEffect->m_pOwner) return false;
  CPrimitive* owner = m_pEffect->m_pOwner;
  // Frames are counted from the track origin: at frame 30 with origin 10 the result is 20, which a
  // first key of 20 allows and one of 21 refuses.
  return owner->GetCurrentFrame() - EffectTrackOrigin(owner) >= m_pEffect->m_nFirstKeyFrame;
}

void CGLSLGlowDlg::SetValue(Field field, double value) {
  if (!std::isfinite(value)) return;
  const FieldInfo& info = Info(field);
  value = GlowClamped(value, info);
  // The fraction goes after the range is applied: a strength of 250 is already 100 here, and 7.9
  // becomes 7.
  if (info.decimals == 0) value = std::trunc(value);
  m_values[size_t(field)] = value;
}

void CGLSLGlowDlg::RefreshFromEffect() {
  if (!m_pEffect) return;
  CGLGlowShader& e = *m_pEffect;
  e.EditSettings([&] {
    // This writes the keyed values into the effect itself and leaves them there, unlike
    // DetectChangedGroup, which puts the old ones back.
    e.EvaluateKeyFrames();
    SetValue(Softness, e.m_nSoftness);
    SetValue(SpecBiasField, e.m_dSpecBias);
    SetValue(StrengthField, double(e.m_fStrength) * 5.0);
    m_colour = RGB(GlowColourByte(e.m_fRed), GlowColourByte(e.m_fGreen), GlowColourByte(e.m_fBlue));
    m_gleam = e.m_bSpecularPass != 0;
    m_specularShown = e.m_bSpecularPass != 0;
  });
}

CGLSLGlowDlg::Group CGLSLGlowDlg::DetectChangedGroup() const {
  if (!m_pEffect) return None;
  // The keyed values at the current frame, on a copy so the effect keeps what it draws with.
  CGLGlowShader& e = *m_pEffect;
  return e.EditSettings([&] {
    const double specBias = e.m_dSpecBias;
    const float strength = e.m_fStrength, red = e.m_fRed, green = e.m_fGreen, blue = e.m_fBlue;
    e.EvaluateKeyFrames();
    Group group = None;
    // Both sides are rounded alike so that float noise does not count as an edit; a strength field
    // of 7 is compared as 1.40. The first difference wins, so when bias and colour both changed,
    // colour is not reported.
    if (std::fabs(GlowRoundTo(Value(SpecBiasField), 3) - GlowRoundTo(e.m_dSpecBias, 3)) > 0.0001)
      group = SpecBiasGroup;
    else if (std::fabs(GlowRoundTo(Value(StrengthField) * 0.2, 2) - GlowRoundTo(e.m_fStrength, 2)) > 0.001)
      group = StrengthGroup;
    else if (GetRValue(m_colour) != GlowColourByte(e.m_fRed) || GetGValue(m_colour) != GlowColourByte(e.m_fGreen) ||
             GetBValue(m_colour) != GlowColourByte(e.m_fBlue))
      group = ColourGroup;
    e.m_dSpecBias = specBias;
    e.m_fStrength = strength;
    e.m_fRed = red;
    e.m_fGreen = green;
    e.m_fBlue = blue;
    return group;
  });
}

CGLSLGlowDlg::Group CGLSLGlowDlg::LastChangedGroup() { return Group(g_lastGlowGroup.load()); }

bool CGLSLGlowDlg::OnMessage(bool focusLossOrPaint) { return !focusLossOrPaint && ApplyToEffect(); }

bool CGLSLGlowDlg::ApplyToEffect() {
  if (!ControlsEnabled()) return false;
  // Must come before the write below: with no keys to evaluate, the effect would already equal the
  // fields and a change would go unnoticed.
  const Group group = DetectChangedGroup();
  if (group != None) g_lastGlowGroup = group;
  CGLGlowShader& e = *m_pEffect;
  const COLORREF c = m_solid ? m_colour : RGB(0, 0, 0);
  e.EditSettings([&] {
    e.m_nSoftness = int32_t(Value(Softness));
    e.m_nStrength = int32_t(Value(StrengthField));
    e.m_fStrength = float(Value(StrengthField) * 0.2);
    e.m_dSpecBias = Value(SpecBiasField);
    e.m_fRed = GetRValue(c) / 255.0f;
    e.m_fGreen = GetGValue(c) / 255.0f;
    e.m_fBlue = GetBValue(c) / 255.0f;
    e.m_bSpecularPass = m_gleam ? 1 : 0;
    e.m_bGleam = m_gleam ? 1 : 0;
  });
  // Comes after the write, because SetKeyFrame copies the effect's current members into the key,
  // and outside the block, because it enters EditSettings itself.
  if (group != None) e.SetKeyFrame(group);
  InvalidateGlowCanvas();
  return true;
}

void CGLSLGlowDlg::OnGleamClicked() {
  if (!m_pEffect) return;
  CPrimitive* owner = m_pEffect->m_pOwner;
  if (!owner || owner->GetTypeId() != Type3DTemplate) return;
  if (auto* templ = dynamic_cast<ITemplateDraw*>(owner)) templ->SetGleam(m_gleam);
}

const CGLSLGlowDlg::FieldInfo& CGlow2DWndDlg::Info(Field field) { return kEdgeFields[size_t(field)]; }

void CGlow2DWndDlg::SetValue(Field field, double value) {
  if (!std::isfinite(value)) return;
  const CGLSLGlowDlg::FieldInfo& info = Info(field);
  value = GlowClamped(value, info);
  if (info.decimals == 0) value = std::trunc(value);
  m_values[size_t(field)] = value;
}

void CGlow2DWndDlg::RefreshFromEffect() {
  if (!m_pEffect) return;
  CGlow2DWnd& e = *m_pEffect;
  e.EditSettings([&] {
    std::copy(&e.m_clrEdge[0][0], &e.m_clrEdge[0][0] + 16, &m_edge[0][0]);
    m_face = GlowCornerColour(e.m_clrFace);
    SetValue(BlurSteps, e.m_nBlurSteps);
    SetValue(StrengthField, double(e.m_fStrength) * 5.0);
    SetValue(OffsetX, e.m_fOffsetX);
    SetValue(OffsetY, e.m_fOffsetY);
  });
}

COLORREF CGlow2DWndDlg::EdgeColour() const { return GlowCornerColour(m_edge[CGlow2DWnd::TopLeft]); }

bool CGlow2DWndDlg::OnMessage(bool focusLossOrPaint) { return !focusLossOrPaint && ApplyToEffect(); }

bool CGlow2DWndDlg::ApplyToEffect() {
  if (!m_pEffect) return false;
  CGlow2DWnd& e = *m_pEffect;
  e.EditSettings([&] {
    e.m_nBlurSteps = int32_t(Value(BlurSteps));
    e.m_fStrength = float(Value(StrengthField) * 0.2);
    e.m_fOffsetX = float(Value(OffsetX));
    e.m_fOffsetY = float(Value(OffsetY));
  });
  // Called after the block closes: it takes the same settings lock, a std::mutex that one thread
  // cannot take twice. It also asks for the redraw.
  OnFaceColour();
  return true;
}

void CGlow2DWndDlg::OnFaceColour() {
  if (!m_pEffect) return;
  const COLORREF c = m_solidFace ? m_face : RGB(0, 0, 0);
  CGlow2DWnd& e = *m_pEffect;
  e.EditSettings([&] {
    e.m_clrFace[0] = GetRValue(c) / 255.0f;
    e.m_clrFace[1] = GetGValue(c) / 255.0f;
    e.m_clrFace[2] = GetBValue(c) / 255.0f;
  });
  InvalidateGlowCanvas();
}

EdgeColourChoice CGlow2DWndDlg::EdgeDialogStart() const {
  EdgeColourChoice start;
  start.solid = m_pEffect ? m_pEffect->EditSettings([&] { return m_pEffect->m_bSolidEdge != 0; }) : true;
  // Every corner goes with its own opacity, so a ramp confirmed unchanged keeps all four.
  for (int s = 0; s < 4; ++s) {
    // m_edge keeps the effect's corner order, so swatch 0 reads index 1, the effect's top left.
    const float* corner = m_edge[kSwatchCorner[s]];
    start.corners[size_t(s)] = GlowCornerColour(corner);
    start.opacity[size_t(s)] = std::isfinite(corner[3]) ? std::clamp(int(corner[3] * 255.0f), 0, 255) : 255;
  }
  // TopLeft here is this class's Swatch, 0, not the effect's corner, 1. An alpha of 0.5 gives
  // opacity 127 and transparency 128.
  start.colour = start.corners[TopLeft];
  start.transparency = 255 - start.opacity[TopLeft];
  return start;
}

void CGlow2DWndDlg::OnEdgeColourChosen(const EdgeColourChoice& chosen) {
  if (!m_pEffect) return;
  CGlow2DWnd& e = *m_pEffect;
  auto put = [&](CGlow2DWnd::Corner corner, COLORREF c, int opacity) {
    e.m_clrEdge[corner][0] = GetRValue(c) / 255.0f;
    e.m_clrEdge[corner][1] = GetGValue(c) / 255.0f;
    e.m_clrEdge[corner][2] = GetBValue(c) / 255.0f;
    e.m_clrEdge[corner][3] = std::clamp(opacity, 0, 255) / 255.0f;
  };
  e.EditSettings([&] {
    e.m_bSolidEdge = chosen.solid ? 1 : 0;
    for (int s = 0; s < 4; ++s) {
      // In solid mode the four corners get the same values: transparency 55 becomes opacity 200
      // and alpha 200 / 255, about 0.78.
      if (chosen.solid)
        put(kSwatchCorner[s], chosen.colour, 255 - std::clamp(chosen.transparency, 0, 255));
      else
        put(kSwatchCorner[s], chosen.corners[size_t(s)], chosen.opacity[size_t(s)]);
    }
  });
  // Outside the block, since the refresh takes the same lock. It brings m_edge up to date for
  // EdgeColour and the next EdgeDialogStart.
  RefreshFromEffect();
  InvalidateGlowCanvas();
}

}  // namespace kesto::gl
