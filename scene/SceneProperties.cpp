// The scene's settings, kept as properties of its global light element.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
// The kind decides which default RegisterSceneProperties uses: number for kind 1, text for the
// others. For a list, values holds the choices separated by dots.
struct PropertyDef {
  const char* name;
  int32_t kind;  // 1 integer, 2 text, 3 list
  const char* text;
  int32_t number;
  const char* values;
};
// The names are the keys under which values are stored, and SyncSceneProperties and
// TakeIdentityProperty compare them letter for letter. Spellings such as "_OSG Persistant" must
// therefore stay as they are, or stored values are no longer found.
constexpr PropertyDef kSceneProperties[] = {
    {"Preview Frame", 1, "", -1, ""},
    {"onRead Macro", 2, "", 0, ""},
    {"Use Group Priority", 1, "", 0, ""},
    {"Rendering Mode", 3, "Default", 0, "Default.Normal.Fast.Depth (2 Pass).Fast/Fix Key"},
    {"Legacy Mask", 3, "Default", 0, "Default.Enabled.Disabled"},
    {"_Preload", 1, "", -1, ""},
    {"_OSG Message Description", 2, "", 0, ""},
    {"_OSG Message Name", 2, "Untitled", 0, ""},
    {"_OSG Persistant", 1, "", 0, ""},
    {"_OSG Replacable", 1, "", 0, ""},
    {"_OSG Scene Priority", 1, "", 3, ""},
    {"_Swap Update Priority", 1, "", 0, ""},
    {"_Active Transition", 2, "Default", 0, ""},
};

// Reals lose their fraction, so 2.9 becomes 2. Text is read up to the first character that is no
// digit: "12 frames" gives 12, and text without a leading number gives 0.
int32_t ToInt(const Variant& v) {
  switch (v.Type()) {
    case VT_I4: return v.I4();
    case VT_R8: return int32_t(v.R8());
    case VT_BOOL: return v.BoolValue() ? 1 : 0;
    case VT_BSTR: return int32_t(std::strtol(v.Str().c_str(), nullptr, 10));
    default: return 0;
  }
}

// Only text and integers are converted; a real or a boolean comes back as an empty string, which
// GetTextProperty still reports as found.
std::string ToText(const Variant& v) {
  switch (v.Type()) {
    case VT_BSTR: return v.Str();
    case VT_I4: return std::to_string(v.I4());
    default: return {};
  }
}

// The reverse of RenderingModeName, except that "Default" and unknown names both give -1, and 3 is
// never returned because it shares the name "Normal" with 0.
int32_t ModeFromName(const std::string& name) {
  if (name == "Normal") return 0;
  if (name == "Fast") return 1;
  if (name == "Depth (2 Pass)") return 2;
  if (name == "Fast/Fix Key") return 4;
  return -1;
}
}  // namespace

bool CSceneGraph::GetSceneProperty(const std::string& name, Variant& out) const {
  IElementProperties* props = GetElementProperties();
  return m_globalLight && props && props->GetProperty(m_globalLight, name, out);
}

// Fails without a global light, since that element holds the properties. The identity members are
// touched only after the store has accepted the value, so a refused write leaves them as they
// were.
bool CSceneGraph::SetSceneProperty(const std::string& name, const Variant& value) {
  IElementProperties* props = GetElementProperties();
  const bool set = m_globalLight && props && props->SetProperty(m_globalLight, name, value);
  // The identity set through its property is the scene's own: the members follow, so a save keeps it.
  if (set) TakeIdentityProperty(name, value);
  return set;
}

bool CSceneGraph::OnPropertyChanged(const std::string& name, const std::string& value) {
  if (name != "Rendering Mode") return false;
  // A name that ModeFromName does not know becomes -1, which SetRenderingMode writes back as
  // "Default".
  SetRenderingMode(ModeFromName(value));
  return true;
}

bool CSceneGraph::RemoveSceneProperty(const std::string& name) {
  IElementProperties* props = GetElementProperties();
  return m_globalLight && props && props->RemoveProperty(m_globalLight, name);
}

// On false the output is left untouched, so a default that the caller put there beforehand
// survives. An empty variant counts as missing.
bool CSceneGraph::GetIntProperty(const std::string& name, int32_t* out) const {
  Variant v;
  if (!GetSceneProperty(name, v) || v.IsEmpty()) return false;
  *out = ToInt(v);
  return true;
}

bool CSceneGraph::GetTextProperty(const std::string& name, std::string* out) const {
  Variant v;
  if (!GetSceneProperty(name, v) || v.IsEmpty()) return false;
  *out = ToText(v);
  return true;
}

// Returns how many registrations succeeded, the transform events' blob property included: 14 when
// all 13 table entries and the blob are accepted, 0 without a property store.
int32_t CSceneGraph::RegisterSceneProperties() {
  IElementProperties* props = GetElementProperties();
  if (!props) return 0;
  int32_t ok = 0;
  for (const PropertyDef& d : kSceneProperties) {
    const Variant initial = d.kind == 1 ? Variant(d.number) : Variant(d.text);
    if (props->RegisterProperty(d.name, d.kind, initial, d.values, TypeGlobalLight)) ++ok;
  }
  if (CTransformEventMgr::RegisterBlobProperty()) ++ok;
  return ok;
}

// The global light must exist first, because each setting is stored on it and the results are not
// checked here. The preload is written only for a positive preference.
void CSceneGraph::InitSceneProperties() {
  const int32_t mode = SceneSettings::DefaultRenderingMode();
  SetSceneProperty("Rendering Mode", Variant(RenderingModeName(mode)));
  SetSceneProperty("Legacy Mask", Variant("Disabled"));
  SetSceneProperty("Use Group Priority", Variant(int32_t(1)));
  if (m_channel && m_channel->GetPreloadPreference() > 0)
    SetSceneProperty("_Preload", Variant(m_channel->GetPreloadPreference()));
  // LoadRenderingMode and GetCreatorVersion scan this text for a word, a version number, an
  // opening bracket, another word and the build, so its layout must keep to that.
  SetSceneProperty("_VersionAndBuild", Variant(SceneSettings::VersionText() + " " + SceneSettings::BuildText()));
  m_renderingMode = mode;
}

// Each old property is removed once its value has been carried over, so a second run finds nothing
// to convert and cannot overwrite later choices.
void CSceneGraph::ConvertLegacyProperties() {
  int32_t value = 0;
  if (GetIntProperty("Render Mode", &value)) {
    // The old mode 3 is folded into 0, as in SetRenderingMode.
    m_renderingMode = value == 3 ? 0 : value;
    SetSceneProperty("Rendering Mode", Variant(RenderingModeName(m_renderingMode)));
    RemoveSceneProperty("Render Mode");
  } else {
    // A named mode holds as saved. "Default" stays the application's default: this program writes it
    // for its own scenes, whose version text the creator rule would take for an old one's ("Fast").
    std::string name;
    int32_t mode = -1;
    if (GetTextProperty("Rendering Mode", &name) && ModeFromName(name) >= 0 && LoadRenderingMode(&mode))
      m_renderingMode = mode;
  }
  if (GetIntProperty("New Masking", &value)) {
    // The sense turns round: new masking on means the legacy mask is disabled.
    SetSceneProperty("Legacy Mask", Variant(value != 0 ? "Disabled" : "Enabled"));
    RemoveSceneProperty("New Masking");
  }
  if (GetIntProperty("Tarq Preload", &value)) {
    if (value > 0) SetSceneProperty("_Preload", Variant(value));
    RemoveSceneProperty("Tarq Preload");
  }
  // Every element takes its property values again as they now stand.
  for (CNode* node = GetNextNode(nullptr); node; node = GetNextNode(node))
    if (CPrimitive* element = node->GetPrimitive()) element->ApplyProperties();
}

std::string CSceneGraph::RenderingModeName(int32_t mode) {
  switch (mode) {
    case -1: return "Default";
    case 0:
    case 3: return "Normal";
    case 1: return "Fast";
    case 2: return "Depth (2 Pass)";
    case 4: return "Fast/Fix Key";
    default: return "";
  }
}

// The member changes even without a global light; false then says that the mode was not stored.
bool CSceneGraph::SetRenderingMode(int32_t mode) {
  if (mode == 3) mode = 0;
  m_renderingMode = mode;
  if (!m_globalLight) return false;
  SetSceneProperty("Rendering Mode", Variant(RenderingModeName(mode)));
  return true;
}

// Resolves the stored name to a mode and returns false only when the property is missing, leaving
// the output alone. It does not change m_renderingMode; the caller applies the result.
bool CSceneGraph::LoadRenderingMode(int32_t* mode) {
  std::string name;
  if (!GetTextProperty("Rendering Mode", &name)) return false;
  int32_t resolved = ModeFromName(name);
  if (resolved < 0) {
    std::string version;
    GetTextProperty("_VersionAndBuild", &version);
    float v = 0.0f;
    int a = 0, b = 0, c = 0;
    // "Tool 6.5 (Build 1010)" fills two values, so the build is 1010 and the application default
    // applies. A three-part build such as 7.1.2 fills four and counts as build 1000, which is
    // below 1005 and gives mode 1. Empty or unreadable text also gives 1.
    const int n = std::sscanf(version.c_str(), " %*s %f (%*s %d.%d.%d", &v, &a, &b, &c);
    int32_t build = 0;
    if (n == 2) build = a;
    else if (n == 4) build = 1000;
    if ((n != 2 && n != 4) || v < 6.0f || build < 1005) resolved = 1;
    else resolved = SceneSettings::DefaultRenderingMode();
  }
  if (mode) *mode = resolved;
  return true;
}

// The answer is cached: modes 0 and 2 give false, the others true. After a change of rendering
// mode it stays old until a call passes true.
bool CSceneGraph::IsAltBlendMode(bool recompute) {
  if (recompute) m_altOrder = m_renderingMode != 0 && m_renderingMode != 2;
  return m_altOrder;
}

bool CSceneGraph::IsLegacyMaskDisabled() {
  std::string text;
  if (!GetTextProperty("Legacy Mask", &text)) {
    // The missing setting is written as "Enabled", so the question has a side effect and later
    // readers find an explicit value.
    SetSceneProperty("Legacy Mask", Variant("Enabled"));
    return false;
  }
  return text == "Disabled";
}

void CSceneGraph::SetLegacyMaskDisabled(bool disabled) {
  SetSceneProperty("Legacy Mask", Variant(disabled ? "Disabled" : "Enabled"));
}

bool CSceneGraph::IsGroupPriorityOn() const {
  int32_t v = 0;
  return GetIntProperty("Use Group Priority", &v) && v == 1;
}

// At rate 30, "45" is 45 frames, "10:15" is 10 * 30 + 15 = 315, and "1:02:03:04" is 108000 + 3600
// + 90 + 4 = 111694. Text that does not start with a number gives 0.
int32_t CSceneGraph::ParseTimecodeFrames(const std::string& text, int32_t rate) {
  int first = 0;
  unsigned f[3] = {0, 0, 0};
  const int n = std::sscanf(text.c_str(), "%d:%2u:%2u:%2u", &first, &f[0], &f[1], &f[2]);
  if (n <= 0) return 0;
  const int64_t fields[4] = {first, f[0], f[1], f[2]};
  // The last field read counts frames, the one before seconds, then minutes, then hours.
  const int64_t weights[4] = {1, rate, int64_t(60) * rate, int64_t(3600) * rate};
  // The sum is kept in 64 bits because large hour counts overflow 32, and is then clamped to the
  // int32_t range.
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += fields[i] * weights[n - 1 - i];
  return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void CSceneGraph::SetPreviewFrame(int32_t frame) { SetSceneProperty("Preview Frame", Variant(frame)); }

// A stored frame beyond the scene's end is cut to the end and still counts as found. Only one of
// the two flags is set, and never to false, so callers must clear both beforehand.
int32_t CSceneGraph::GetPreviewFrame(bool* found, bool* usedEnd) {
  const int32_t rate = m_channel ? int32_t(std::lround(m_channel->GetFrameRate())) : 30;
  const int32_t end = GetLastOutFrame();
  // The frame is stored as a number (SetPreviewFrame, scripts) or typed as a time text; a number of any
  // numeric type is the frame itself, a text is read as timecode, and an empty text is no frame.
  Variant stored;
  int32_t total = -1;
  if (GetSceneProperty("Preview Frame", stored) && !stored.IsEmpty()) {
    if (stored.Type() == VT_BSTR) {
      const std::string& text = stored.Str();
      const size_t first = text.find_first_not_of(" \t");
      // Text that starts with neither a digit nor a minus must not reach the parser, whose 0 would
      // pass for a stored frame 0. Skipped, it leaves total at -1 and the end frame is used.
      if (first != std::string::npos && (std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '-'))
        total = ParseTimecodeFrames(text, rate);
    } else {
      Variant number;
      if (VariantChangeType(number, stored, 0, VT_I4) >= 0) total = number.I4();
    }
  }
  if (total >= 0) {
    if (found) *found = true;
    return total > end ? end : total;
  }
  if (usedEnd) *usedEnd = true;
  return end;
}

void CSceneGraph::SetPreloadFrame(int32_t frame) {
  // Zero and negative frames are ignored and the stored value stays.
  if (frame > 0) SetSceneProperty("_Preload", Variant(frame));
}

// The stored value is read as text, so the number 45 and the timecode "1:15" at rate 30 both give
// 45 frames. A result of 0 or less, such as the registered -1, falls back to the channel's
// preference, and the answer is at least 2.
int32_t CSceneGraph::GetPreloadFrame() {
  const int32_t rate = m_channel ? int32_t(std::lround(m_channel->GetFrameRate())) : 30;
  std::string text;
  int32_t frames = -1;
  if (GetTextProperty("_Preload", &text)) frames = ParseTimecodeFrames(text, rate);
  if (frames <= 0) frames = m_channel ? m_channel->GetPreloadPreference() : -1;
  return std::max(frames, 2);
}

void CSceneGraph::SetOnReadMacro(const std::string& text, bool skip) {
  if (!skip) SetSceneProperty("onRead Macro", Variant(text));
}

std::string CSceneGraph::GetOnReadMacro() const {
  std::string text;
  GetTextProperty("onRead Macro", &text);
  return text;
}

void CSceneGraph::SetCreatorVersion(const std::string& text) { SetSceneProperty("_VersionAndBuild", Variant(text)); }

bool CSceneGraph::GetCreatorVersionText(std::string& out) const { return GetTextProperty("_VersionAndBuild", &out); }

// Null outputs are skipped. A two-value text leaves code untouched, so callers should preset it.
// Build 7.1.2 reports build 1000 and code 2 * 10000 + 7 * 100 + 1 = 20701.
bool CSceneGraph::GetCreatorVersion(float* version, int32_t* build, int32_t* code) const {
  std::string text;
  if (!GetTextProperty("_VersionAndBuild", &text)) return false;
  float v = 0.0f;
  int a = 0, b = 0, c = 0;
  const int n = std::sscanf(text.c_str(), " %*s %f (%*s %d.%d.%d", &v, &a, &b, &c);
  if (n != 2 && n != 4) return false;
  if (version) *version = v;
  if (n == 2) {
    if (build) *build = a;
  } else {
    if (build) *build = 1000;
    if (code) *code = c * 10000 + a * 100 + b;
  }
  return true;
}

}  // namespace kesto
