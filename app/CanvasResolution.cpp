/*
 * Holds the state and logic of a dialog for raster, import, standards and antialias settings, and
 * keeps channel settings in the registry. The edits are text; RasterFromEdits turns them into
 * numbers, Compare sets them against the selected channel, and Changed enables Apply from the
 * result. OnInitDialog must run first, since it loads the user and channel lists that the other
 * handlers index. Only OnOK writes the user list back, while applying goes straight to the
 * channels. SerializeChannelResolutions works apart from the dialog, through the same channel
 * interface.
 */
#include "app/CanvasResolution.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

namespace kesto {

namespace {

std::string Printf(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  // Text beyond 63 characters is cut off, so a huge number cannot overrun the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string AspectText(int32_t numerator, int32_t denominator) {
  // Left-aligned in nine places: 1067/1000 gives "1.067" and four blanks, and atof in
  // RasterFromEdits stops at the blanks. A zero denominator shows as 0.000.
  return Printf("%-9.3f", denominator != 0 ? double(numerator) / denominator : 0.0);
}

std::string RateText(double rate) { return Printf("%-5.2f", rate); }

std::string Lower(std::string text) {
  // tolower is defined only for unsigned char values and EOF, so a negative char must be converted
  // first.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The index into the dialog's preset choices of the first one equal to the raster, or -1.
int FindPresetIndex(const VideoResolution& raster) {
  const ResolutionChoice* choices = GetResolutionChoices();
  for (int i = 0; i < kResolutionChoiceCount; ++i)
    if (*choices[i].resolution == raster) return i;
  return -1;
}

// A preference default of the frame (0 without a preference object).
int FrameDefault(const CMainFrame* frame, const char* name) {
  // The frame must not be null; OnSettingsFor has made sure of that before it calls.
  const CPreferences* preferences = frame->GetPreferences();
  return preferences != nullptr ? preferences->GetInt(name) : 0;
}

// Kept as text like the other user entries; ReadUserList adds it when the store has no entry of
// that name.
const UserResolution kDefaultUser = {CCanvasResolution::kDefaultName, "640", "480", "1.0", "29.98", "0"};

}  // namespace

// Refuses only a name with no characters: one made of blanks passes here and is refused by OnNew
// after trimming.
bool CUserDefinedResolutionDlg::OnOK(std::string& message) const {
  if (!name.empty()) return true;
  message = "Name cannot be blank";
  return false;
}

// Makes a fraction by stripping tens: 1.067 becomes 106700/100000, then 1067/1000. Other common
// factors stay, so 0.5 gives 5/10. The limit of 20000 keeps the numerator within 2,000,000,000,
// which fits int32_t; a value that is too large, not finite or rounds to zero gives 0/1.
std::pair<int32_t, int32_t> CCanvasResolution::AspectRatio(double aspect) {
  // Counting in whole hundred-thousandths keeps 1.067 from turning into 1066.999... on the way.
  if (!std::isfinite(aspect) || std::fabs(aspect) >= 20000.0) return {0, 1};
  int64_t numerator = std::llround(aspect * 100000.0);
  int64_t denominator = 100000;
  if (numerator == 0) return {0, 1};
  while (denominator > 1 && numerator % 10 == 0) {
    numerator /= 10;
    denominator /= 10;
  }
  return {int32_t(numerator), int32_t(denominator)};
}

// atoi and atof give 0 for text that does not start with a number, so an empty edit yields a zero
// and no error.
VideoResolution CCanvasResolution::RasterFromEdits() const {
  VideoResolution raster;
  raster.width = std::atoi(m_width.c_str());
  raster.height = std::atoi(m_height.c_str());
  std::tie(raster.aspectNumerator, raster.aspectDenominator) = AspectRatio(std::atof(m_pixelAspect.c_str()));
  raster.frameRate = float(std::atof(m_frameRate.c_str()));
  return raster;
}

CCanvasResolution::CCanvasResolution(int width, int height, double pixelAspect, float frameRate, CMainFrame* frame,
                                     IResolutionChannels* channels)
    : m_frame(frame), m_channels(channels) {
  VideoResolution raster;
  raster.width = width;
  raster.height = height;
  std::tie(raster.aspectNumerator, raster.aspectDenominator) = AspectRatio(pixelAspect);
  raster.frameRate = frameRate;
  // The search compares whole rasters, so the aspect has to be a fraction by now; -1 makes
  // OnInitDialog start with the user entries.
  m_presetIndex = FindPresetIndex(raster);
  m_width = Printf("%d", width);
  m_height = Printf("%d", height);
  m_pixelAspect = AspectText(raster.aspectNumerator, raster.aspectDenominator);
  m_frameRate = RateText(frameRate);
  if (m_frame != nullptr) {
    m_graphicsImport = m_frame->GetGraphicsImportAspectMode();
    m_autoStandards = m_frame->GetAutoStandardsMode();
  }
}

void CCanvasResolution::ReadUserList() {
  m_users.clear();
  m_userSelection = -1;
  bool hasDefault = false;
  HKEY key = nullptr;
  const bool opened = RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(kUserSection), &key) == LONG(ERROR_SUCCESS);
  if (opened) {
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == LONG(ERROR_SUCCESS); ++i) {
      HKEY sub = nullptr;
      // A subkey that cannot be opened is left out of the list.
      if (RegOpenKeyEx(key, name, &sub) != LONG(ERROR_SUCCESS)) continue;
      RegCloseKey(sub);
      m_users.push_back({name, RegReadString(key, name, "Width"), RegReadString(key, name, "Height"),
                         RegReadString(key, name, "PixelAspect"), RegReadString(key, name, "FPS"),
                         RegReadString(key, name, "AspectGraphics")});
      if (name == kDefaultName) hasDefault = true;
    }
    std::string selected;
    if (RegGetString(key, "Selected", &selected) == LONG(ERROR_SUCCESS) && !selected.empty()) {
      const std::string prefix = Lower(selected);
      // Takes the first entry, in enumeration order, whose name begins with the stored text,
      // ignoring case.
      for (size_t i = 0; i < m_users.size() && m_userSelection < 0; ++i)
        if (Lower(m_users[i].name).rfind(prefix, 0) == 0) m_userSelection = int(i);
    }
    RegCloseKey(key);
  }
  // The list must always hold the default entry. When it has to be added it also becomes the
  // selection, even if a stored selection was found above.
  if (!opened || !hasDefault) {
    m_users.push_back(kDefaultUser);
    m_userSelection = int(m_users.size()) - 1;
  }
}

void CCanvasResolution::WriteUserList() const {
  const std::string path = SectionPath(kUserSection);
  // Clearing the section first makes deleted entries disappear and drops the old "Selected" value,
  // which is written again only when an entry is selected.
  RegDeleteTree(HKEY_CURRENT_USER, path);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, path, &key) != LONG(ERROR_SUCCESS)) return;
  for (const UserResolution& user : m_users) {
    HKEY sub = nullptr;
    if (RegCreateKeyEx(key, user.name, &sub) != LONG(ERROR_SUCCESS)) continue;
    RegSetString(sub, "Width", user.width);
    RegSetString(sub, "Height", user.height);
    RegSetString(sub, "PixelAspect", user.pixelAspect);
    RegSetString(sub, "FPS", user.frameRate);
    RegSetString(sub, "AspectGraphics", user.graphics);
    RegCloseKey(sub);
  }
  if (m_userSelection >= 0) RegSetString(key, "Selected", m_users[size_t(m_userSelection)].name);
  RegCloseKey(key);
}

void CCanvasResolution::OnInitDialog() {
  // The list must be there before OnUserDefined selects from it. Until m_initialised is set near
  // the end, Changed does nothing, so half-filled state is not compared with a channel.
  ReadUserList();
  m_listEnabled = m_newEnabled = m_deleteEnabled = m_updateEnabled = false;
  if (m_presetIndex < 0) {
    OnUserDefined();
  } else {
    OnPreset(GetResolutionChoices()[m_presetIndex].controlId);
  }
  m_settingsFor.clear();
  if (m_frame != nullptr && m_channels != nullptr) {
    // Channels are expected to be numbered from 1 without gaps: the first number that Get does not
    // know ends the list.
    for (int number = 1; m_channels->Get(number); ++number) m_settingsFor.push_back(m_channels->DisplayName(number));
    const int current = m_channels->CurrentNumber();
    // The row is the channel number less one, held inside the list: with two channels, current 3
    // gives min(1, 2) = 1 and current 0 gives 0.
    m_settingsForSelection = m_settingsFor.empty() ? -1 : std::min(int(m_settingsFor.size()) - 1, std::max(0, current - 1));
    if (auto values = m_channels->Get(SelectedChannel())) {
      m_antialias = values->antialias ? 1 : 0;
      m_antialiasMode = values->antialiasMode;
    }
  }
  m_applyEnabled = false;
  m_antialiasChanged = {};
  m_applied = false;
  ShowMembers();
  m_initialised = true;
  Changed();
}

void CCanvasResolution::ShowRaster(const VideoResolution& raster) {
  m_width = Printf("%d", raster.width);
  m_height = Printf("%d", raster.height);
  m_pixelAspect = AspectText(raster.aspectNumerator, raster.aspectDenominator);
  m_frameRate = RateText(raster.frameRate);
}

// Shows the preset's raster and locks the edits and the user list; an unknown control id changes
// nothing.
void CCanvasResolution::OnPreset(int controlId) {
  const ResolutionChoice* choices = GetResolutionChoices();
  for (int i = 0; i < kResolutionChoiceCount; ++i) {
    if (choices[i].controlId != controlId) continue;
    m_readOnly = true;
    ShowRaster(*choices[i].resolution);
    m_listEnabled = m_newEnabled = m_deleteEnabled = m_updateEnabled = false;
    m_checked = controlId;
    m_presetIndex = i;
    Changed();
    return;
  }
}

// Unlocks the edits and the list, then ends in OnUserSelect, which loads the selected entry into
// the edits and runs Changed.
void CCanvasResolution::OnUserDefined() {
  m_checked = kUserDefined;
  m_presetIndex = -1;
  m_readOnly = false;
  m_listEnabled = m_newEnabled = true;
  m_updateEnabled = !m_users.empty();
  m_deleteEnabled = !m_users.empty() && (m_userSelection < 0 || m_users[size_t(m_userSelection)].name != kDefaultName);
  OnUserSelect(m_userSelection);
}

// An index outside the list clears the selection but leaves the edits as they are.
void CCanvasResolution::OnUserSelect(int index) {
  if (index < 0 || index >= int(m_users.size())) {
    m_userSelection = -1;
    Changed();
    return;
  }
  m_userSelection = index;
  const UserResolution& user = m_users[size_t(index)];
  m_width = user.width;
  m_height = user.height;
  m_pixelAspect = user.pixelAspect;
  m_frameRate = user.frameRate;
  m_graphicsImport = std::atoi(user.graphics.c_str());
  // The default entry may be updated but not deleted.
  m_deleteEnabled = user.name != kDefaultName;
  ShowMembers();
  Changed();
}

// Stores the present edits under a new name and selects the entry; without a typed value nothing
// happens. The trimmed name is the one checked and stored, so " PAL " becomes "PAL".
void CCanvasResolution::OnNew(const std::optional<std::string>& typed) {
  if (!typed) return;
  const std::string name = Trim(*typed);
  if (name.empty()) return Message("Name cannot be blank");
  // A backslash would store the entry as nested keys that read back under another name.
  if (name.find('\\') != std::string::npos) return Message("A User Defined Name cannot contain a backslash");
  // Lower on both sides makes "pal" a duplicate of "PAL".
  for (const UserResolution& user : m_users)
    if (Lower(user.name) == Lower(name)) return Message("Duplicate User Defined Name");
  m_users.push_back({name, m_width, m_height, m_pixelAspect, m_frameRate, Printf("%d", m_graphicsImport)});
  m_updateEnabled = true;
  OnUserSelect(int(m_users.size()) - 1);
}

void CCanvasResolution::OnUpdate() {
  if (m_userSelection < 0) return;
  UserResolution& user = m_users[size_t(m_userSelection)];
  // The right-hand side is built in full before the assignment, so it can read the name from the
  // entry being replaced. Only the list in memory changes.
  user = {user.name, m_width, m_height, m_pixelAspect, m_frameRate, Printf("%d", m_graphicsImport)};
}

// Does not test for the default name itself; OnUserSelect turns m_deleteEnabled off for that
// entry.
void CCanvasResolution::OnDelete() {
  if (m_userSelection < 0) return;
  m_users.erase(m_users.begin() + m_userSelection);
  // The index now names the following entry: of three, deleting index 1 keeps 1, deleting index 2
  // gives min(2, 1) = 1, and deleting a sole entry gives -1.
  m_userSelection = std::min(m_userSelection, int(m_users.size()) - 1);
  m_updateEnabled = !m_users.empty();
  if (m_userSelection >= 0) {
    OnUserSelect(m_userSelection);
  } else {
    m_deleteEnabled = false;
  }
}

// The number is read from the display text: "FB2" gives 2. Text without the "FB" prefix gives 0,
// which the callers treat as no channel.
int CCanvasResolution::SelectedChannel() const {
  if (m_settingsForSelection < 0 || m_settingsForSelection >= int(m_settingsFor.size())) return 0;
  const std::string& text = m_settingsFor[size_t(m_settingsForSelection)];
  if (text.rfind("FB", 0) != 0) return 0;
  return std::atoi(text.c_str() + 2);
}

void CCanvasResolution::OnSettingsFor(int index) {
  // Choosing the same row again must not reload the channel over edits that were not applied.
  if (index == m_lastSettingsFor) return;
  m_settingsForSelection = index;
  m_applyEnabled = false;
  m_lastSettingsFor = index;
  const int number = SelectedChannel();
  const auto values = m_frame != nullptr && m_channels != nullptr && number > 0 ? m_channels->Get(number) : std::nullopt;
  if (!values) return;
  // A negative mode means that the channel follows the preference, so the preference's value is
  // shown instead.
  m_graphicsImport = values->importAspect >= 0 ? values->importAspect : FrameDefault(m_frame, "PIXEL ASPECT FOR GRAPHICS IMPORT");
  m_autoStandards = values->autoStandards >= 0 ? values->autoStandards : FrameDefault(m_frame, "AUTO STDS CONV");
  m_presetIndex = FindPresetIndex(values->raster);
  m_checked = 0;
  ShowRaster(values->raster);
  m_listEnabled = m_newEnabled = m_deleteEnabled = m_updateEnabled = false;
  if (m_presetIndex < 0) {
    OnUserDefined();
  } else {
    m_checked = GetResolutionChoices()[m_presetIndex].controlId;
    m_readOnly = true;
  }
  m_antialias = values->antialias ? 1 : 0;
  m_antialiasMode = values->antialiasMode;
  ShowMembers();
  // OnUserDefined may have run Changed before the antialias values were loaded, so the comparison
  // is repeated with everything in place.
  Changed();
}

// Brings the antialias pair into a form the dialog can show: an even positive mode drops by one (4
// becomes 3), a mode not in kAntialiasModes becomes the first one listed, and mode 0 switches
// antialias off. It has to follow a change to either value.
void CCanvasResolution::ShowMembers() {
  if (m_antialiasMode > 0 && m_antialiasMode % 2 == 0) --m_antialiasMode;
  m_antialiasMode = kAntialiasModes[AntialiasModeIndex()];
  if (m_antialiasMode == 0) m_antialias = 0;
}

int CCanvasResolution::AntialiasModeIndex() const {
  for (int i = 0; i < 3; ++i)
    if (kAntialiasModes[i] == m_antialiasMode) return i;
  return 0;
}

void CCanvasResolution::SetAntialias(bool on) {
  m_antialias = on ? 1 : 0;
  // May clear the switch just set, since antialias cannot be on with mode 0.
  ShowMembers();
  Changed();
}

void CCanvasResolution::SetAntialiasModeIndex(int index) {
  m_antialiasMode = index >= 0 && index < 3 ? kAntialiasModes[index] : 0;
  ShowMembers();
  Changed();
}

// Without a selected channel nothing counts as different, so Apply stays disabled. Aspects are
// compared part by part as fractions, not as quotients.
CCanvasResolution::Differences CCanvasResolution::Compare() const {
  Differences d;
  const int number = SelectedChannel();
  const auto values = m_frame != nullptr && m_channels != nullptr && number > 0 ? m_channels->Get(number) : std::nullopt;
  if (!values) return d;
  const VideoResolution edits = RasterFromEdits(), &raster = values->raster;
  d.raster = edits.width != raster.width || edits.height != raster.height || edits.reserved1 != raster.reserved1 ||
             edits.reserved2 != raster.reserved2 || edits.aspectNumerator != raster.aspectNumerator ||
             edits.aspectDenominator != raster.aspectDenominator || edits.frameRate != raster.frameRate;
  d.autoStandards = m_autoStandards != values->autoStandards;
  d.graphics = m_graphicsImport != values->importAspect;
  d.antialias = m_antialiasMode != values->antialiasMode || (m_antialias != 0) != values->antialias;
  return d;
}

void CCanvasResolution::Changed() {
  if (m_initialised) m_applyEnabled = Compare().Any();
}

// Writes the raster and both modes whether changed or not, but antialias only when it differs. The
// values were fetched before the setters run, so they still hold the earlier antialias state.
void CCanvasResolution::OnApply() {
  const int number = SelectedChannel();
  const auto values = m_frame != nullptr && m_channels != nullptr && number > 0 ? m_channels->Get(number) : std::nullopt;
  if (!values) return;
  m_channels->SetRaster(number, RasterFromEdits());
  m_channels->SetAutoStandards(number, m_autoStandards);
  m_channels->SetImportAspect(number, m_graphicsImport);
  if (number == m_channels->CurrentNumber()) m_channels->SyncDisplayPixelAspect();
  if ((m_antialias != 0) != values->antialias || m_antialiasMode != values->antialiasMode) {
    m_channels->SetAntialias(number, m_antialias != 0, m_antialiasMode);
    m_frame->SetAntialiasDefault(m_antialias);
    m_frame->SetAntialiasModeDefault(m_antialiasMode);
    // Changes are recorded for numbers 0 to 4 only; the test keeps the index in that range.
    if (number >= 0 && number <= 4) m_antialiasChanged[size_t(number)] = true;
  }
  m_applied = true;
  // Compare reads the channel again, so Apply turns off once the channel reports the values just
  // set.
  Changed();
}

// Differences are measured against the selected channel and decide what goes to the listed
// channels. If only antialias differs there, the rasters of the other channels stay untouched,
// even where they are unlike the edits.
void CCanvasResolution::OnApplyAll() {
  const Differences d = Compare();
  if (!d.Any() || m_channels == nullptr) return;
  const VideoResolution raster = RasterFromEdits();
  if (m_settingsFor.empty()) return OnApply();
  for (int number = 1; number <= int(m_settingsFor.size()); ++number) {
    if (!m_channels->Get(number)) continue;
    if (d.raster) m_channels->SetRaster(number, raster);
    if (d.autoStandards) m_channels->SetAutoStandards(number, m_autoStandards);
    if (d.graphics) m_channels->SetImportAspect(number, m_graphicsImport);
    if (d.antialias) {
      m_channels->SetAntialias(number, m_antialias != 0, m_antialiasMode);
      if (number <= 4) m_antialiasChanged[size_t(number)] = true;
    }
  }
  if (d.antialias && m_frame != nullptr) {
    m_frame->SetAntialiasDefault(m_antialias);
    m_frame->SetAntialiasModeDefault(m_antialiasMode);
  }
  m_applied = true;
  Changed();
}

// The user list is stored first and in any case. OnApply does nothing without a selected channel,
// yet the frame's defaults are still set afterwards.
void CCanvasResolution::OnOK() {
  WriteUserList();
  OnApply();
  if (m_frame != nullptr) {
    m_frame->SetGraphicsImportAspectDefault(m_graphicsImport);
    m_frame->SetAutoStandardsDefault(m_autoStandards);
  }
}

void CCanvasResolution::Message(const std::string& text) const {
  // Without a callback the text is dropped; the callers have already refused the input either way.
  if (showMessage) showMessage(text);
}

}  // namespace kesto

namespace kesto {

namespace {

// Channel numbers a machine can hold (channel 0 stands for the canvas without boards).
constexpr int kMaxChannelNumber = 16;

// Channel 2 is kept under "Board2" in the "Board Configs" section.
std::string ChannelKeyName(int number) { return SectionPath("Board Configs") + "\\Board" + std::to_string(number); }

std::optional<int32_t> StoredInt(HKEY key, const char* name) {
  DWORD value = 0;
  if (RegGetDword(key, name, &value) != LONG(ERROR_SUCCESS)) return std::nullopt;
  // Modes are signed but stored as DWORD: -1 is written as 4294967295 and comes back as -1 here.
  return int32_t(value);
}

// The antialias values are not among those stored.
void SaveChannel(const IResolutionChannels::Values& values, int number) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ChannelKeyName(number), &key) != LONG(ERROR_SUCCESS)) return;
  const VideoResolution& raster = values.raster;
  RegSetDword(key, "Width", DWORD(raster.width));
  RegSetDword(key, "Height", DWORD(raster.height));
  RegSetDword(key, "AspectNum", DWORD(raster.aspectNumerator));
  RegSetDword(key, "AspectDen", DWORD(raster.aspectDenominator));
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.9g", double(raster.frameRate));  // reads back as the same float
  RegSetString(key, "FrameRate", rate);
  RegSetDword(key, "AspectGraphics", DWORD(values.importAspect));
  RegSetDword(key, "AutoStdsConv", DWORD(values.autoStandards));
  RegCloseKey(key);
}

// A mode reads back as -1 (the preference default), 0 or 1; anything else is not taken.
void LoadMode(HKEY key, const char* name, const std::function<void(int)>& set) {
  const std::optional<int32_t> mode = StoredInt(key, name);
  if (mode && *mode >= -1 && *mode <= 1) set(*mode);
}

// The modes are taken over even when the raster turns out incomplete. The result speaks only of
// the raster, which is set as a whole or not at all.
bool LoadChannel(IResolutionChannels& channels, int number) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ChannelKeyName(number), &key) != LONG(ERROR_SUCCESS)) return false;
  LoadMode(key, "AspectGraphics", [&](int mode) { channels.SetImportAspect(number, mode); });
  LoadMode(key, "AutoStdsConv", [&](int mode) { channels.SetAutoStandards(number, mode); });
  VideoResolution raster;
  const std::optional<int32_t> width = StoredInt(key, "Width"), height = StoredInt(key, "Height");
  const std::optional<int32_t> num = StoredInt(key, "AspectNum"), den = StoredInt(key, "AspectDen");
  std::string rate;
  const bool haveRate = RegGetString(key, "FrameRate", &rate) == LONG(ERROR_SUCCESS);
  RegCloseKey(key);
  if (!width || !height || !num || !den || !haveRate) return false;
  char* end = nullptr;
  const double fps = std::strtod(rate.c_str(), &end);
  // end equals the start of the text when strtod found no number; "inf" does count as a number
  // there, hence the finite test.
  if (*width <= 0 || *height <= 0 || *num <= 0 || *den <= 0 || end == rate.c_str() || !std::isfinite(fps) || fps <= 0)
    return false;
  raster.width = *width;
  raster.height = *height;
  raster.aspectNumerator = *num;
  raster.aspectDenominator = *den;
  raster.frameRate = float(fps);
  channels.SetRaster(number, raster);
  return true;
}

}  // namespace

// A negative channel means the numbers 0 to 16, otherwise just the one given; numbers that Get
// does not know are passed over. Saving returns false, since the result only tells whether a
// raster was loaded.
bool SerializeChannelResolutions(IResolutionChannels& channels, bool save, int channel) {
  const int first = channel < 0 ? 0 : channel, last = channel < 0 ? kMaxChannelNumber : channel;
  bool loaded = false;
  for (int number = first; number <= last; ++number) {
    const std::optional<IResolutionChannels::Values> values = channels.Get(number);
    if (!values) continue;
    if (save) {
      SaveChannel(*values, number);
    } else {
      // LoadChannel stands first so that it runs for each channel; behind || it would be skipped
      // once one had loaded.
      loaded = LoadChannel(channels, number) || loaded;
    }
  }
  return loaded;
}

}  // namespace kesto
