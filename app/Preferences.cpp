/*
 * Holds the program's settings in memory and moves them to and from the profile store. One table
 * describes each integer setting: where it is stored, its starting values and the rule a stored
 * number must meet. The constructor seeds the maps from that table and the asset folder list,
 * Serialize(true) lays stored values over them, and Serialize(false) writes them out. Lookups by
 * name pass through UpperCase, while the store is given the names as written. Settings flagged as
 * engine switches are also kept in step with the attached text engine.
 */
#include "app/Preferences.h"

#include <cstdio>
#include <cstdlib>

#include "app/CommandLine.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

using Rule = CPreferences::Rule;
using Setting = CPreferences::IntSetting;

constexpr const char* kBasic = "Basic Windows";

// The constructor starts a setting at defaultValue, and a load that finds nothing stored uses
// missingValue. The two differ only for "SHIFT PAGE" and "OSG SEND CANVAS". A bad stored number is
// a third case, which Accept settles by rule.
std::vector<Setting> BuildSettings() {
  std::vector<Setting> s = {
      {"CURSORSHAPE", "", 1, 1, Rule::ZeroOrOne, 0, 1, true},
      {"GLOBALTABSPACING", "", 100, 100, Rule::Range, 1, 2000},
      {"USEEMHEIGHT", "", 1, 1, Rule::ZeroOrOne},
      {"FULLSCREEN2MODE", "", 1, 1, Rule::ZeroOrOne},
      {"DISPLAYSAFETITLE", "", 1, 1, Rule::ZeroOrOne},
      {"SHOW VIEWPORT LABELS", "", 1, 1, Rule::Any},
      {"SHOW SELECTION GUIDES", "", 1, 1, Rule::Any},
      {"SHOW TEXT TITLES", "", 1, 1, Rule::Any},
      {"CONFIRMONERASE", "", 1, 1, Rule::ZeroOrOne},
      {"CONFIRMONOVERWRITE", "", 1, 1, Rule::ZeroOrOne},
      {"AUTOINCREMENTONSAVE", "", 1, 1, Rule::ZeroOrOne},
      {"READNEXTRANGE", "", 10, 10, Rule::Range, 0, 10000000},
      {"SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE", "", 0, 0, Rule::EqualsOne},
      {"DISABLE CG UNDO", "", 0, 0, Rule::EqualsOne, 0, 0, true},
      {"UNICODE ONLY", "", 0, 0, Rule::EqualsOne, 0, 0, true},
      {"COMPLEX SCRIPTING", "", 0, 0, Rule::EqualsOne},
      {"DIGIT SUBSTITUTION", "", 0, 0, Rule::EqualsOne},
      {"SHIFT PAGE", "", 0, 1, Rule::Any},
      {"OSG SEND CANVAS", "", 0, 1, Rule::Any},
      {"MSGNUM TRACKS FB", "", 0, 0, Rule::Any},
      {"MSGNUM TRACKS SWAP", "", 1, 1, Rule::Any},
      {"EXPORT ALL TRANSITIONS", "", 0, 0, Rule::Any},
      {"RTL MODE", "", 0, 0, Rule::EqualsOne, 0, 0, true},
      {"EXTERNAL IME", "", 0, 0, Rule::EqualsOne, 0, 0, true},
      {"DEFAULTANIMLENGTH", "", 151, 151, Rule::Range, 0, 999999},
      {"PROMPT_TO_PLAY", "", 1, 1, Rule::Any},
      {"DEFAULT_INTERPOLATION", "", 0, 0, Rule::Any},
      {"PREVIEW_MODE", "", 0, 0, Rule::Positive},
      {"AUTOPLAY_ON_READ", "", 0, 0, Rule::EqualsOne},
      // Reads asked for by remote-control peers may run macros and plug-ins only when this is on.
      {"ALLOW REMOTE MACRO READ", "", 0, 0, Rule::EqualsOne},
      // A scene's "onRead Macro" runs when its message is read only when this is 1.
      {"RUN EMBEDDED MACROS", "", 0, 0, Rule::EqualsOne},
      {"TARQ PRELOAD FRAMES", "", 2, 2, Rule::AtLeast, 2},
      {"PAUSE RELEASE", "", 1, 1, Rule::Any},
      {"KEY RELEASES GPI PAUSE", "", 0, 0, Rule::Any},
      {"SHIFT TRANSFER KEY", "", 0, 0, Rule::EqualsOne},
      {"TRUE 3D ORDERING", "", 0, 0, Rule::Memory},
      {"FULL SCENE ANTIALIAS", "", 0, 0, Rule::EqualsOne},
      {"ANTIALIAS MODE", "", 0, 0, Rule::Memory},
      {"PIXEL ASPECT FOR GRAPHICS IMPORT", "", 1, 1, Rule::Any},
      {"AUTO STDS CONV", "", 0, 0, Rule::Any},
      {"AUTOBROWSERSAVE", "", 0, 0, Rule::ZeroOrOne},
      {"REVERSE MAKO", "", 0, 0, Rule::ZeroOrOne},
      {"LEGACY COORD SYS", "", 0, 0, Rule::ZeroOrOne},
      {"BSPTREEFOR3DOBJLINE", "", 0, 0, Rule::ZeroOrOne},
      {"FONTBROWSERSYNC", "", 0, 0, Rule::ZeroOrOne},
      {"ALIGNMENTGRIDMODEX", "", 0, 0, Rule::ZeroOrOne},
      {"ALIGNMENTGRIDMODEY", "", 0, 0, Rule::ZeroOrOne},
      {"ALIGNMENTGRIDSNAPTOX", "", 0, 0, Rule::ZeroOrOne},
      {"ALIGNMENTGRIDSNAPTOY", "", 0, 0, Rule::ZeroOrOne},
      {"ALIGNMENTGRIDXSPACING", "", 10, 10, Rule::Range, 2, 100},
      {"ALIGNMENTGRIDYSPACING", "", 10, 10, Rule::Range, 2, 100},
      {"ALIGNMENTGRIDTOLERANCE", "", 10, 10, Rule::Range, 0, 100},
      {"DISPLAY ALL FB", "", 0, 0, Rule::Any},
      {"LOCK CANVAS", "", 0, 0, Rule::Any},
      {"CLONE PREVIEW", "", 0, 0, Rule::Any},
      {"LOCK VIEWPORTS", "", 1, 1, Rule::Any},
      {"STATUS UPDATES DURING PLAY", "", 1, 1, Rule::Any},
      {"STATUS BAR OPTIONS", "", 0, 0, Rule::Any},
      {"NUMBERPAD ENTRY", "", 0, 0, Rule::Any},
      {"FORCE ENGLISH IN UI", "", 0, 0, Rule::EqualsOne},
      {"VIDEORES CX", "", 720, 720, Rule::VideoSize},
      {"VIDEORES CY", "", 486, 486, Rule::VideoSize},
      {"SHOW CURSOR", "", 1, 1, Rule::Memory},
      {"SHOW ROW MARKERS", "", 1, 1, Rule::Memory},
      // Read through the main frame's accessors.
      {"DEFAULTSTREAMSIZE", "", 30, 30, Rule::Any},
      {"TIMECODE", "", 0, 0, Rule::Any},
      {"XFER SWAP", "", 0, 0, Rule::Any},
      {"SHOW TEMPLATE DLG", "", 0, 0, Rule::Any},
      {"SHOW 2DOBJECT DLG", "", 0, 0, Rule::Any},
      {"SHOW 3DOBJECT DLG", "", 0, 0, Rule::Any},
  };
  for (const char* lock : {"OBEL1_LOCK", "OBEL2_LOCK", "OBEL3_LOCK", "OBEL4_LOCK", "OBEL5_LOCK"}) {
    s.push_back({lock, "", 0, 0, Rule::Any});
  }
  // The subkey matters for "MACROS", which is also an asset type whose folder is stored under that
  // same name in the main section. Without the subkey the window flag and the folder would
  // overwrite each other.
  for (const char* window : {"BROWSER", "CLIPCONTROL", "KEYFRAMEGRAPH", "PLAYLIST", "PROPERTIES", "SCENEGRAPH",
                             "SCENETREE", "TIMELINE", "MACROS"}) {
    s.push_back({window, kBasic, 0, 0, Rule::Any});
  }
  return s;
}

// The asset types and the folder each gets under the asset root by default.
const std::vector<std::pair<std::string, std::string>>& AssetFolders() {
  static const std::vector<std::pair<std::string, std::string>> folders = {
      {"MESSAGES", "Messages"},     {"IMAGES", "Images"},         {"MOVIES", "Movies"},
      {"TEMPLATES", "Templates"},   {"EFFECTS", "Effects"},       {"3D OBJECTS", "3D Objects"},
      {"CLIP FILES", "Clip Files"}, {"PLAYLISTS", "Playlists"},   {"MACROS", "Macros"},
  };
  return folders;
}

// An empty subkey means the main section itself; "Basic Windows" gives the main section followed
// by a backslash and that name.
std::string Subsection(const char* subkey) {
  std::string section = kPreferenceSection;
  if (*subkey != '\0') section += std::string("\\") + subkey;
  return section;
}

// Six significant digits keep the text short and hide float noise: a rate held as 29.97f is
// written as "29.97". Finer digits are lost, so 0.90909091 comes back as 0.909091.
std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A number stored as text; false when the text is no whole number.
bool ParseNumber(const std::string& text, double* value) {
  // For empty text strtod stops at the terminator with 0, which would pass the test below as a
  // valid zero.
  if (text.empty()) return false;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  // The text must be used up entirely: "29.97" passes and "29.97fps" is refused, leaving *value
  // untouched.
  if (end == nullptr || *end != '\0') return false;
  *value = parsed;
  return true;
}

}  // namespace

// Built once and not changed afterwards, so the pointers that Find hands out stay valid until the
// program ends.
const std::vector<Setting>& CPreferences::IntSettings() {
  static const std::vector<Setting> settings = BuildSettings();
  return settings;
}

const std::vector<std::string>& CPreferences::AssetTypes() {
  // Taken from AssetFolders in the same order, so a new asset type is added in that one list only.
  static const std::vector<std::string> types = [] {
    std::vector<std::string> t;
    for (const auto& [type, folder] : AssetFolders()) t.push_back(type);
    return t;
  }();
  return types;
}

CPreferences::CPreferences(const std::string& assetRoot, bool vgaCanvas) : m_vgaCanvas(vgaCanvas) {
  // Every setting gets an entry here. Accept and SaveInt depend on it, because they read the map
  // with at(), which throws for a missing key.
  for (const Setting& s : IntSettings()) m_ints[UpperCase(s.name)] = s.defaultValue;
  if (vgaCanvas) {
    m_ints["VIDEORES CX"] = 640;
    m_ints["VIDEORES CY"] = 480;
  }
  m_strings["FONTDSN"] = "Browser";
  m_strings["MESSDSN"] = "Browser";
  m_strings["PATHLOADOPTION"] = "";
  std::string root = assetRoot;
  // Avoids a doubled slash: both "/media" and "/media/" lead to "/media/Movies". An empty root
  // gives the relative folder "Movies".
  if (!root.empty() && root.back() != '/') root += '/';
  for (const auto& [type, folder] : AssetFolders()) {
    m_paths[type] = root + folder;
    m_pathEnabled[type] = false;
  }
}

// Sets the upper limits that Accept applies to the video size, so it has to be called before
// loading to have an effect there.
void CPreferences::SetScreenSize(int width, int height) {
  m_screenWidth = width;
  m_screenHeight = height;
}

// Returns null for a name outside the table. Both sides go through UpperCase because table names
// are not all capitals, as in "SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE".
const Setting* CPreferences::Find(const std::string& name) const {
  std::string upper = UpperCase(name);
  for (const Setting& s : IntSettings()) {
    if (UpperCase(s.name) == upper) return &s;
  }
  return nullptr;
}

// Decides what a stored number becomes. Range, ZeroOrOne, AtLeast and VideoSize fall back to the
// value already in memory, which on a first load is normally the default: 20000000 for
// "READNEXTRANGE" exceeds 10000000, so 10 stays.
int CPreferences::Accept(const Setting& s, int stored) const {
  int current = m_ints.at(UpperCase(s.name));
  switch (s.rule) {
    case Rule::Any: return stored;
    case Rule::Range: return stored >= s.low && stored <= s.high ? stored : current;
    case Rule::ZeroOrOne: return stored == 0 || stored == 1 ? stored : current;
    // Unlike ZeroOrOne, this never keeps the current value: a stored 2 turns the setting off.
    case Rule::EqualsOne: return stored == 1 ? 1 : 0;
    case Rule::Positive: return stored > 0 ? 1 : 0;
    case Rule::AtLeast: return stored >= s.low ? stored : current;
    case Rule::VideoSize: {
      // Width and height are told apart by name. A limit of zero or less means no upper bound;
      // with a screen width of 1280, a stored 1920 is refused and the current width kept.
      int limit = std::string(s.name) == "VIDEORES CX" ? m_screenWidth : m_screenHeight;
      return stored > 0 && (limit <= 0 || stored <= limit) ? stored : current;
    }
    case Rule::Memory: return current;
  }
  return current;
}

void CPreferences::LoadInt(const Setting& s) {
  std::string key = UpperCase(s.name);
  if (s.rule == Rule::Memory) {
    // In-memory values start afresh at every load.
    if (key == "TRUE 3D ORDERING") m_ints[key] = 0;
    return;
  }
  std::optional<uint32_t> stored = GetProfileDword(Subsection(s.subkey), s.name);
  // The cast restores the sign, so a stored 0xFFFFFFFF is judged as -1.
  m_ints[key] = stored ? Accept(s, int(*stored)) : s.missingValue;
  // On a VGA canvas a missing size must stay at 640 by 480, as the constructor set it, and not
  // fall to the table's 720 by 486.
  if (s.rule == Rule::VideoSize && !stored && m_vgaCanvas) m_ints[key] = key == "VIDEORES CX" ? 640 : 480;
  // The engine gets the accepted value, not the raw stored one.
  if (s.engineSwitch && m_engine != nullptr) m_engine->SetSwitch(s.name, m_ints[key]);
}

void CPreferences::SaveInt(const Setting& s) const {
  if (s.rule == Rule::Memory) return;
  int value = m_ints.at(UpperCase(s.name));
  // With an engine attached, its own switch is what gets saved, so a change made inside the engine
  // is kept even though m_ints has not heard of it.
  if (s.engineSwitch && m_engine != nullptr) value = m_engine->GetSwitch(s.name);
  if (s.rule == Rule::EqualsOne || s.rule == Rule::Positive || s.rule == Rule::ZeroOrOne) {
    // Reduces the value the way Accept would on loading: 5 is written as 1 under Positive and as 0
    // under EqualsOne, so a save followed by a load agrees.
    value = s.rule == Rule::Positive ? value > 0 : s.rule == Rule::EqualsOne ? value == 1 : value;
  }
  WriteProfileInt(Subsection(s.subkey), s.name, value);
}

bool CPreferences::Serialize(bool load) {
  if (!load) {
    bool ok = true;
    for (const Setting& s : IntSettings()) SaveInt(s);
    for (const auto& [name, value] : m_strings) {
      const char* stored = name == "PATHLOADOPTION" ? "pathLoadOption" : name.c_str();
      // The write stands to the left of && so that it still runs after an earlier one failed;
      // swapping the operands would skip the remaining writes.
      ok = WriteProfileString(kPreferenceSection, stored, value) && ok;
    }
    for (const auto& [type, folder] : m_paths) {
      ok = WriteProfileString(kPreferenceSection, type, folder) && ok;
      ok = WriteProfileInt(kPreferenceSection, PathKey(type), m_pathEnabled.at(type) ? 1 : 0) && ok;
    }
    ok = WriteProfileString(kPreferenceSection, "PIXELASP", FormatNumber(m_pixelAspect)) && ok;
    ok = WriteProfileString(kPreferenceSection, "FRAMES/SEC", FormatNumber(m_framesPerSecond)) && ok;
    return ok;
  }
  // Integers come first because the antialiasing step below looks at two of them.
  for (const Setting& s : IntSettings()) LoadInt(s);
  // Full-scene antialiasing on with no mode chosen takes mode 3.
  if (m_ints["FULL SCENE ANTIALIAS"] == 1 && m_ints["ANTIALIAS MODE"] == 0) m_ints["ANTIALIAS MODE"] = 3;
  m_strings["FONTDSN"] = GetProfileString(kPreferenceSection, "FONTDSN", m_strings["FONTDSN"]);
  m_strings["MESSDSN"] = GetProfileString(kPreferenceSection, "MESSDSN", m_strings["MESSDSN"]);
  // The map key is all capitals but the stored name is "pathLoadOption"; saving makes the same
  // translation. The current text serves as the fallback, so a missing value changes nothing.
  m_strings["PATHLOADOPTION"] = GetProfileString(kPreferenceSection, "pathLoadOption", m_strings["PATHLOADOPTION"]);
  for (auto& [type, folder] : m_paths) {
    std::string stored = GetProfileString(kPreferenceSection, type, "");
    // An empty stored folder counts as missing and leaves the current one in place.
    if (!stored.empty()) folder = stored;
    m_pathEnabled[type] = GetProfileInt(kPreferenceSection, PathKey(type), 0) == 1;
  }
  double number = 0;
  // Missing, malformed, zero and negative numbers all leave the current value alone. The same test
  // guards the frame rate below.
  if (ParseNumber(GetProfileString(kPreferenceSection, "PIXELASP", ""), &number) && number > 0) m_pixelAspect = number;
  if (ParseNumber(GetProfileString(kPreferenceSection, "FRAMES/SEC", ""), &number) && number > 0) {
    m_framesPerSecond = float(number);
  }
  return true;
}

// An unknown name gives 0, just like a setting that is off; HasInt tells the two apart.
int CPreferences::GetInt(const std::string& name) const {
  auto it = m_ints.find(UpperCase(name));
  return it == m_ints.end() ? 0 : it->second;
}

bool CPreferences::HasInt(const std::string& name) const { return Find(name) != nullptr; }

// Stores the value as given. The table's rules apply on loading, so callers have to keep to the
// range themselves: a grid spacing of 500 would be held and saved, then refused by the next load.
bool CPreferences::SetInt(const std::string& name, int value) {
  const Setting* s = Find(name);
  if (s == nullptr) return false;
  m_ints[UpperCase(s->name)] = value;
  if (s->engineSwitch && m_engine != nullptr) m_engine->SetSwitch(s->name, value);
  return true;
}

std::string CPreferences::GetString(const std::string& name) const {
  auto it = m_strings.find(UpperCase(name));
  return it == m_strings.end() ? std::string() : it->second;
}

// Only the three names set up in the constructor can be changed; others return false and nothing
// is added.
bool CPreferences::SetString(const std::string& name, const std::string& value) {
  auto it = m_strings.find(UpperCase(name));
  if (it == m_strings.end()) return false;
  it->second = value;
  return true;
}

void CPreferences::SetPixelAspect(double aspect) { m_pixelAspect = aspect; }

bool CPreferences::SetFramesPerSecond(float rate) {
  // Written as a negated comparison so that NaN is refused along with zero and negative rates.
  if (!(rate > 0.0f)) return false;
  m_framesPerSecond = rate;
  return true;
}

// Names the stored on/off flag that goes with a folder, for example "MOVIES ENABLED" beside
// "MOVIES".
std::string CPreferences::PathKey(const std::string& type) const { return type + " ENABLED"; }

std::string CPreferences::GetCustomPath(const std::string& type) const {
  auto it = m_paths.find(UpperCase(type));
  return it == m_paths.end() ? std::string() : it->second;
}

bool CPreferences::SetCustomPath(const std::string& type, const std::string& folder) {
  auto it = m_paths.find(UpperCase(type));
  if (it == m_paths.end()) return false;
  it->second = folder;
  return true;
}

// False means either an unknown type or a folder that is switched off. For a known type *folder is
// filled in both states; for an unknown one it is left alone.
bool CPreferences::IsCustomPathEnabled(const std::string& type, std::string* folder) const {
  auto it = m_pathEnabled.find(UpperCase(type));
  if (it == m_pathEnabled.end()) return false;
  // Cannot miss, since the constructor fills both maps from the same list and no entries are
  // removed here.
  if (folder != nullptr) *folder = m_paths.at(it->first);
  return it->second;
}

bool CPreferences::EnableCustomPath(const std::string& type, bool enable) {
  auto it = m_pathEnabled.find(UpperCase(type));
  if (it == m_pathEnabled.end()) return false;
  it->second = enable;
  return true;
}

}  // namespace kesto
