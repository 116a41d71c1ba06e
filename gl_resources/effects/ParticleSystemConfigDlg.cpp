/*
 * Keeps the particle dialog's control values and moves them between the controls and one
 * CParticleSystem. Fill reads the effect into the controls; OnMessage leads to Apply, which
 * compares, copies the controls back under the effect's settings lock and keys the first
 * difference. Because Apply writes the whole set, Fill has to run first, or the zeros of a new
 * dialog would reach the effect. The texture source takes its own path through OnSourceFocusLost.
 */
#include "gl_resources/effects/ParticleSystemConfigDlg.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/textures/ImageFiles.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/Prompt.h"
#include "scene/SceneObjectFactory.h"

namespace kesto::gl {

namespace {

using Dlg = CParticleSystemConfigDlg;

// Indexed by Field, so the rows must stay in enumerator order. Limits are in control units, which
// differ from the setting in two cases: Decay is shown times 100 and the forces times 10, so a
// force limit of 1.0 stands for a setting of 0.1.
const Dlg::FieldInfo kParticleFields[Dlg::kFieldCount] = {
    {"Properties", "Size", 0.001, 1.0, 0.01, 3},
    {"Properties", "Decay", 0.01, 10.0, 0.01, 2},
    {"Properties", "Count", 0.0, 5000.0, 1.0, 0},
    {"Velocity", "X", -10.0, 10.0, 0.1, 2},
    {"Velocity", "Y", -10.0, 10.0, 0.1, 2},
    {"Velocity", "Z", -10.0, 10.0, 0.1, 2},
    {"External Force", "X", -1.0, 1.0, 0.01, 2},
    {"External Force", "Y", -1.0, 1.0, 0.01, 2},
    {"External Force", "Z", -1.0, 1.0, 0.01, 2},
    {"Emitter", "Height", 0.0, 6.0, 0.01, 2},
    {"Emitter", "Width", 0.0, 6.0, 0.01, 2},
    {"Emitter", "XOffset", -2.0, 2.0, 0.01, 2},
    {"Emitter", "YOffset", -2.0, 2.0, 0.01, 2},
    {"Emitter", "ZOffset", -2.0, 2.0, 0.01, 2},
};

// A float control differs from its setting when the cubes of the two differ by more than 0.0001.
bool ParticleFloatChanged(double shown, double held) { return std::fabs(shown * shown * shown - held * held * held) > 0.0001; }

BYTE ParticleColourByte(float value) { return BYTE(std::clamp(int(value * 255.0f), 0, 255)); }

// The presets whose empty source is the program's own picture.
bool UsesResourcePicture(int32_t preset) { return preset == 4 || preset == 5 || preset == 8 || preset == 9; }

void InvalidateParticleCanvas() {
  if (ITexturePoolHost* host = GetTexturePoolHost()) host->InvalidateCanvas();
}

}  // namespace

const Dlg::FieldInfo& CParticleSystemConfigDlg::Info(Field field) { return kParticleFields[size_t(field)]; }

const char* CParticleSystemConfigDlg::CheckLabel(Check check) {
  switch (check) {
    case BothSignsX:
    case BothSignsY:
    case BothSignsZ: return "+/-";
    case RenderEmitter: return "Render Emitter";
    case Enabled: return "Enabled";
    case AutoLightColour: return kAutoLightLabel;
  }
  return "";
}

std::string CParticleSystemConfigDlg::Shown(const std::string& source) {
  return source.empty() || source == CParticleSystem::kResourceSource ? std::string(kDefaultSource) : source;
}

// The frame is made relative to the track before the comparison: with an origin of 100 and a first
// key at 20, input is taken from frame 120 on.
bool CParticleSystemConfigDlg::ControlsEnabled() const {
  if (!m_effect || !m_effect->m_pOwner) return false;
  CPrimitive* owner = m_effect->m_pOwner;
  return owner->GetCurrentFrame() - EffectTrackOrigin(owner) >= m_effect->m_nFirstKeyFrame;
}

bool CParticleSystemConfigDlg::ShowsAutoLightColour() const {
  return m_effect && dynamic_cast<ILightElement*>(m_effect->m_pOwner) != nullptr;
}

void CParticleSystemConfigDlg::SetValue(Field field, double value) {
  // Tested first because a NaN would pass through the clamp below unchanged.
  if (!std::isfinite(value)) return;
  const FieldInfo& info = Info(field);
  value = std::clamp(value, info.minimum, info.maximum);
  if (field == Count) value = std::round(value);
  m_values[size_t(field)] = value;
}

void CParticleSystemConfigDlg::Fill() {
  if (!m_effect) return;
  CParticleSystem& e = *m_effect;
  e.ApplyKeyFrames();
  SetValue(Size, e.m_fSize);
  SetValue(Decay, e.m_fDecay * 100.0);
  SetValue(Count, e.m_nCount);
  // Relies on the X, Y and Z enumerators being consecutive, as do the other loops over a.
  for (int a = 0; a < 3; ++a) {
    SetValue(Field(VelocityX + a), e.m_fVelocity[a]);
    SetValue(Field(ForceX + a), e.m_fForce[a] * 10.0);
    SetValue(Field(OffsetX + a), e.m_fOffset[a]);
    m_checks[size_t(BothSignsX + a)] = e.m_bBothSigns[a] != 0;
  }
  SetValue(Height, e.m_fHeight);
  SetValue(Width, e.m_fWidth);
  m_checks[RenderEmitter] = e.m_bDrawTarget != 0;
  m_checks[Enabled] = e.m_bEnabled != 0;
  m_checks[AutoLightColour] = e.m_bAutoLightColor != 0;
  m_colour = RGB(ParticleColourByte(e.m_fColor[0]), ParticleColourByte(e.m_fColor[1]), ParticleColourByte(e.m_fColor[2]));
  m_sourceText = Shown(e.m_strSource);
  m_preset = e.m_nPreset;
}

// Compares in the effect's units and stops at the first difference, so the order of the tests
// decides which setting gets keyed. Decay, the count, the signs and the emitter switch have no
// setting id and are left out.
int CParticleSystemConfigDlg::FirstChangedSetting() const {
  if (!m_effect) return 0;
  const CParticleSystem& e = *m_effect;
  if (ParticleFloatChanged(Value(Size), e.m_fSize)) return CParticleSystem::Size;
  for (int a = 0; a < 3; ++a)
    if (ParticleFloatChanged(Value(Field(VelocityX + a)), e.m_fVelocity[a])) return CParticleSystem::VelocityX + a;
  for (int a = 0; a < 3; ++a)
    if (ParticleFloatChanged(Value(Field(OffsetX + a)), e.m_fOffset[a])) return CParticleSystem::OffsetX + a;
  // Compared as bytes, since the button holds no finer value: a setting of 0.5 fills the button
  // with 127 and still counts as unchanged.
  if (GetRValue(m_colour) != ParticleColourByte(e.m_fColor[0]) || GetGValue(m_colour) != ParticleColourByte(e.m_fColor[1]) ||
      GetBValue(m_colour) != ParticleColourByte(e.m_fColor[2]))
    return CParticleSystem::Colour;
  if (ParticleFloatChanged(Value(Height), e.m_fHeight)) return CParticleSystem::Height;
  if (ParticleFloatChanged(Value(Width), e.m_fWidth)) return CParticleSystem::Width;
  if (Checked(Enabled) != (e.m_bEnabled != 0)) return CParticleSystem::Enabled;
  for (int a = 0; a < 3; ++a)
    if (ParticleFloatChanged(Value(Field(ForceX + a)) / 10.0, e.m_fForce[a])) return CParticleSystem::ForceX + a;
  return 0;
}

bool CParticleSystemConfigDlg::OnMessage(Message message) {
  if (message != Message::Other || !ControlsEnabled()) return false;
  Apply();
  return true;
}

int CParticleSystemConfigDlg::Apply() {
  if (!m_effect || !ControlsEnabled()) return 0;
  CParticleSystem& e = *m_effect;
  // Brings the settings to the current frame, so the comparison sees the user's change and not the
  // distance from another frame. The comparison in turn must come before the copy, after which
  // nothing would differ.
  e.ApplyKeyFrames();
  const int changed = FirstChangedSetting();
  const int32_t count = int32_t(Value(Count));
  const bool countChanged = count != e.m_nCount;
  // EditSettings holds a plain mutex while this runs, so nothing inside may lock it again; the
  // count change and ResetParticles, which swaps arrays under the same lock, therefore come after.
  e.EditSettings([&] {
    e.m_fSize = float(Value(Size));
    e.m_fDecay = float(Value(Decay) / 100.0);
    for (int a = 0; a < 3; ++a) {
      e.m_fVelocity[a] = float(Value(Field(VelocityX + a)));
      e.m_fForce[a] = float(Value(Field(ForceX + a)) / 10.0);
      e.m_fOffset[a] = float(Value(Field(OffsetX + a)));
      e.m_bBothSigns[a] = Checked(Check(BothSignsX + a)) ? 1 : 0;
    }
    e.m_fHeight = float(Value(Height));
    e.m_fWidth = float(Value(Width));
    e.m_bDrawTarget = Checked(RenderEmitter) ? 1 : 0;
    e.m_bEnabled = Checked(Enabled) ? 1 : 0;
    // Where the box is not shown, the effect keeps the switch it had.
    if (ShowsAutoLightColour()) e.m_bAutoLightColor = Checked(AutoLightColour) ? 1 : 0;
    e.m_fColor[0] = GetRValue(m_colour) / 255.0f;
    e.m_fColor[1] = GetGValue(m_colour) / 255.0f;
    e.m_fColor[2] = GetBValue(m_colour) / 255.0f;
    e.m_nPreset = m_preset;
  });
  if (countChanged) {
    // A new count restarts the particles in arrays of the new size (swapped whole under the draw lock).
    e.EditSettings([&] { e.m_nCount = std::clamp(count, 0, CParticleSystem::kMaxCount); });
    e.ResetParticles(false);
  }
  // KeySetting receives only the id, so the new values have to be in the effect by now.
  if (changed != 0) e.KeySetting(changed);
  InvalidateParticleCanvas();
  return changed;
}

std::string CParticleSystemConfigDlg::BrowseStart() const {
  if (!m_effect) return {};
  const std::string& source = m_effect->m_strSource;
  return source == CParticleSystem::kResourceSource ? std::string() : source;
}

bool CParticleSystemConfigDlg::OnBrowsed(const std::string& path) {
  // Set first because the focus-loss handler reads its path from this text; on failure it puts the
  // previous source back.
  m_sourceText = path;
  return OnSourceFocusLost();
}

bool CParticleSystemConfigDlg::OnSourceFocusLost() {
  if (!m_effect) return false;
  CParticleSystem& e = *m_effect;
  // The field shows "default" for the built-in pictures; taking it back means the same as clearing it.
  if (m_sourceText.empty() || m_sourceText == kDefaultSource) {
    const std::string source = UsesResourcePicture(e.m_nPreset) ? CParticleSystem::kResourceSource : "";
    e.EditSettings([&] { e.m_strSource = source; });
    e.LoadTexture(source);
    m_sourceText = kDefaultSource;
    InvalidateParticleCanvas();
    return true;
  }
  // The file is checked by the pool's naming rules before anything opens it.
  std::string path = SafeImagePath(m_sourceText);
  // The last bracket is the one cut, so "a[1].psd[Logo]" would open as "a[1].psd".
  if (IsPhotoshopLayerName(path)) path.erase(path.rfind('['));  // the layer's file is what opens
  // An empty path is refused without an attempt to open it; the stream is a temporary and closes
  // at once.
  const bool readable = !path.empty() && std::ifstream(path, std::ios::binary).good();
  if (!readable) {
    // The path goes into the text as it stands, never as a format.
    std::string text = kNotFound;
    // The placeholder must stay in kNotFound: without it find returns npos and replace throws.
    text.replace(text.find("%s"), 2, m_sourceText);
    AskUser(text, "Kesto", MB_OK | MB_ICONWARNING);
    m_sourceText = Shown(e.m_strSource);
    return false;
  }
  // The text as entered is stored, layer suffix included; the shortened path served only the test.
  const std::string taken = m_sourceText;
  e.EditSettings([&] { e.m_strSource = taken; });
  if (e.LoadTexture(taken)) InvalidateParticleCanvas();
  return true;
}

}  // namespace kesto::gl
