/*
 * Holds the paint dialog's four numbers and tint between the controls and the effect. Fill copies
 * the effect's settings in, SetValue limits each number to its range, and OnMessage passes edits
 * to Apply, which writes everything back and asks for a redraw.
 */
#include "gl_resources/effects/MetallicPaintDlg.h"

#include <algorithm>
#include <cmath>

#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/textures/PoolServices.h"

namespace kesto::gl {

namespace {

// Rows are indexed by Field, so their order must match it. The maxima equal the constants
// BeginRender subtracts from, which keeps the inverted values from going negative.
constexpr CMetallicPaintDlg::FieldInfo kFields[CMetallicPaintDlg::kFieldCount] = {
    {"Smoothness", 0.0, 100.0, 1.0, 0},
    {"Shininess", 0.0, 25.0, 1.0, 0},
    {"Scale", 0.0, 25.0, 0.1, 1},
    {"Locality", 0.0, 25.0, 1.0, 0},
};

// Rounds to the nearest step: 0.5 becomes 128, which Apply turns back into about 0.502.
BYTE ToByte(float value) { return BYTE(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

const CMetallicPaintDlg::FieldInfo& CMetallicPaintDlg::Info(Field field) { return kFields[size_t(field)]; }

void CMetallicPaintDlg::Fill() {
  if (!m_effect) return;
  const MetallicPaintSettings s = m_effect->Settings();
  SetValue(Smoothness, s.coatSmoothness);
  SetValue(Shininess, s.coatShininess);
  SetValue(Scale, s.speckleScale);
  SetValue(Locality, s.fleckLocality);
  m_tint = RGB(ToByte(s.specular[0]), ToByte(s.specular[1]), ToByte(s.specular[2]));
}

void CMetallicPaintDlg::SetValue(Field field, double value) {
  // NaN would pass through the clamp, so non-finite input keeps the previous value.
  if (!std::isfinite(value)) return;
  const FieldInfo& info = Info(field);
  m_values[size_t(field)] = std::clamp(value, info.minimum, info.maximum);
}

bool CMetallicPaintDlg::OnMessage(Message message) {
  // These two messages carry no edit to apply.
  if (message == Message::FocusLoss || message == Message::Paint) return false;
  return Apply();
}

bool CMetallicPaintDlg::Apply() {
  if (!m_effect || !m_effect->m_pOwner) return false;
  MetallicPaintSettings s = m_effect->Settings();
  s.specular[0] = GetRValue(m_tint) / 255.0f;
  s.specular[1] = GetGValue(m_tint) / 255.0f;
  s.specular[2] = GetBValue(m_tint) / 255.0f;
  s.coatSmoothness = float(Value(Smoothness));
  s.coatShininess = float(Value(Shininess));
  s.speckleScale = float(Value(Scale));
  s.fleckLocality = float(Value(Locality));
  m_effect->SetSettings(s);
  if (ITexturePoolHost* host = GetTexturePoolHost()) host->InvalidateCanvas();
  return true;
}

}  // namespace kesto::gl
