/*
 * Moves option values between the stores that own them and plain page fields that a dialog can
 * edit. Constructors load the fields, except that the animation page takes most of its values in
 * OnInitDialog; edits then stay in the page until its Save writes them back. Effects outside those
 * stores, such as a repaint or a render mode change, go through one shared table of optional
 * functions, each tested before it is called. Pages made with a null preference object or frame
 * still work, but have nothing to write to.
 */
#include "app/PreferencePages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/VideoResolution.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// A null preference object reads as 0 and ignores writes, so the pages that use this pair need no
// null test of their own.
int PrefValue(CPreferences* p, const char* name) { return p != nullptr ? p->GetInt(name) : 0; }
void PrefSet(CPreferences* p, const char* name, int value) {
  if (p != nullptr) p->SetInt(name, value);
}
// Does nothing until the program has supplied setEngineSwitch.
void EngineSwitch(const char* name, int value) {
  PreferencePageServices& s = GetPreferencePageServices();
  if (s.setEngineSwitch) s.setEngineSwitch(name, value);
}

constexpr const char* kSpellingSection = "Spelling";
constexpr const char* kSpellingFolderValue = "Dictionary Folder";
constexpr const char* kSpellingLanguageValue = "Language";
constexpr const char* kDefaultDictionaryFolder = "/usr/share/hunspell";
constexpr const char* kDefaultSpellingLanguage = "en_US";

}  // namespace

// One table, created on the first call and shared by all pages. The reference is writable, which
// is how the program fills in its functions; pages fetch it again at each use, so a function set
// later is still picked up.
PreferencePageServices& GetPreferencePageServices() {
  static PreferencePageServices services;
  return services;
}

bool IsWidescreenRaster(int width, int height, int aspectNumerator, int aspectDenominator, int word1, int word2,
                        float frameRate) {
  return CResolution::IsWidescreen(VideoResolution{width, height, aspectNumerator, aspectDenominator, word1, word2, frameRate});
}

std::string IntegerRangePrompt(int low, int high) {
  return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

// ---- display page ----

DisplayPrefsPg::DisplayPrefsPg(CPreferences* p) : m_preferences(p) {
  if (p == nullptr) {
    // The fixed values of a page made without preferences.
    safeTitle = confirmErase = confirmOverwrite = autoIncrement = textFrames = msgTracksSwap = true;
    // These assignments override the class initialisers where they differ: cursorShape, fullScreen
    // and readNextRange start at 0 here, against 1, 1 and 10 in the class.
    showCursor = showRowMarkers = true;
    useEmHeight = 1;
    tabWidth = 100;
    cursorShape = 0;
    fullScreen = 0;
    readNextRange = 0;
    return;
  }
  cursorShape = p->GetInt("CURSORSHAPE");
  fullScreen = p->GetInt("FULLSCREEN2MODE");
  safeTitle = p->GetInt("DISPLAYSAFETITLE") != 0;
  viewportLabels = p->GetInt("SHOW VIEWPORT LABELS") != 0;
  title4x3 = p->GetInt("SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE") != 0;
  selectionGuides = p->GetInt("SHOW SELECTION GUIDES") != 0;
  textFrames = p->GetInt("SHOW TEXT TITLES") != 0;
  confirmErase = p->GetInt("CONFIRMONERASE") != 0;
  confirmOverwrite = p->GetInt("CONFIRMONOVERWRITE") != 0;
  disableUndo = p->GetInt("DISABLE CG UNDO") != 0;
  autoIncrement = p->GetInt("AUTOINCREMENTONSAVE") != 0;
  msgTracksFb = p->GetInt("MSGNUM TRACKS FB") != 0;
  msgTracksSwap = p->GetInt("MSGNUM TRACKS SWAP") != 0;
  readNextRange = p->GetInt("READNEXTRANGE");
  // These three are integers but hold only 0 or 1 after loading: a stored 7 becomes 1.
  // cursorShape, fullScreen and useEmHeight are taken as stored.
  shiftPage = p->GetInt("SHIFT PAGE") != 0 ? 1 : 0;
  osgSendCanvas = p->GetInt("OSG SEND CANVAS") != 0 ? 1 : 0;
  exportAllTransitions = p->GetInt("EXPORT ALL TRANSITIONS") != 0 ? 1 : 0;
  tabWidth = p->GetInt("GLOBALTABSPACING");
  complexScripting = p->GetInt("COMPLEX SCRIPTING") != 0;
  unicodeOnly = p->GetInt("UNICODE ONLY") != 0;
  digitSubstitution = p->GetInt("DIGIT SUBSTITUTION") != 0;
  rtlMode = p->GetInt("RTL MODE") != 0;
  externalIme = p->GetInt("EXTERNAL IME") != 0;
  useEmHeight = p->GetInt("USEEMHEIGHT");
  showCursor = p->GetInt("SHOW CURSOR") != 0;
  showRowMarkers = p->GetInt("SHOW ROW MARKERS") != 0;
}

// Goes through the click handler so that the enabled state of the dependent boxes agrees with the
// loaded value.
void DisplayPrefsPg::OnInitDialog() {
  OnComplexScripting(complexScripting);
  completionGroupShown = nodeExportGroupShown = true;
}

// Asked again at each activation, because the canvas raster can differ from the last time the page
// was shown. Without the service the box stays disabled.
void DisplayPrefsPg::OnSetActive() {
  PreferencePageServices& s = GetPreferencePageServices();
  title4x3Enabled = s.canvasIsWidescreen && s.canvasIsWidescreen();
}

// Only the enabling changes. The right-to-left and digit values survive switching complex
// scripting off, and Save still writes them.
void DisplayPrefsPg::OnComplexScripting(bool checked) {
  complexScripting = checked;
  rtlEnabled = digitEnabled = checked;
}

// Both edits are held as long long so that an entry too large for int can be seen and refused:
// 3000000000 gets the prompt instead of wrapping when Save narrows it. The first failing edit
// decides the text.
std::optional<std::string> DisplayPrefsPg::Validate() const {
  // The loader keeps only this range, so the page takes no value it would lose at the next start.
  if (readNextRange < kReadNextRangeLow || readNextRange > kReadNextRangeHigh)
    return IntegerRangePrompt(kReadNextRangeLow, kReadNextRangeHigh);
  if (tabWidth < INT32_MIN || tabWidth > INT32_MAX) return std::string("Please enter an integer.");
  return std::nullopt;
}

bool DisplayPrefsPg::Save() {
  if (Validate()) return false;
  CPreferences* p = m_preferences;
  // With no preference object there is nothing to write, yet the page counts as saved so that the
  // sheet can close.
  if (p == nullptr) return true;
  p->SetInt("CURSORSHAPE", cursorShape);
  p->SetInt("USEEMHEIGHT", useEmHeight);
  p->SetInt("FULLSCREEN2MODE", fullScreen);
  p->SetInt("SHIFT PAGE", shiftPage);
  p->SetInt("EXPORT ALL TRANSITIONS", exportAllTransitions);
  p->SetInt("DISPLAYSAFETITLE", safeTitle);
  p->SetInt("SHOW VIEWPORT LABELS", viewportLabels);
  p->SetInt("SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE", title4x3);
  p->SetInt("SHOW SELECTION GUIDES", selectionGuides);
  p->SetInt("SHOW TEXT TITLES", textFrames);
  p->SetInt("CONFIRMONERASE", confirmErase);
  p->SetInt("CONFIRMONOVERWRITE", confirmOverwrite);
  p->SetInt("DISABLE CG UNDO", disableUndo);
  p->SetInt("AUTOINCREMENTONSAVE", autoIncrement);
  p->SetInt("MSGNUM TRACKS FB", msgTracksFb ? 1 : 0);
  p->SetInt("MSGNUM TRACKS SWAP", msgTracksSwap ? 1 : 0);
  p->SetInt("READNEXTRANGE", int(readNextRange));
  p->SetInt("OSG SEND CANVAS", osgSendCanvas);
  p->SetInt("COMPLEX SCRIPTING", complexScripting);
  p->SetInt("UNICODE ONLY", unicodeOnly);
  p->SetInt("DIGIT SUBSTITUTION", digitSubstitution);
  p->SetInt("RTL MODE", rtlMode);
  p->SetInt("EXTERNAL IME", externalIme);
  p->SetInt("SHOW CURSOR", showCursor);
  p->SetInt("SHOW ROW MARKERS", showRowMarkers);
  // The stored spacing is compared before it is overwritten, so the text windows are touched only
  // by a real change: 100 to 120 calls the service once, and saving 120 again does not.
  if (int(tabWidth) != p->GetInt("GLOBALTABSPACING")) {
    p->SetInt("GLOBALTABSPACING", int(tabWidth));
    PreferencePageServices& s = GetPreferencePageServices();
    if (s.applyGlobalTabSpacing) s.applyGlobalTabSpacing(int(tabWidth));
  }
  // SetInt passes on only settings flagged as engine switches. "COMPLEX SCRIPTING" and "DIGIT
  // SUBSTITUTION" carry no such flag in the settings table, so the calls here are what hands them
  // over.
  EngineSwitch("DISABLE CG UNDO", disableUndo);
  EngineSwitch("UNICODE ONLY", unicodeOnly);
  EngineSwitch("COMPLEX SCRIPTING", complexScripting);
  EngineSwitch("DIGIT SUBSTITUTION", digitSubstitution);
  EngineSwitch("RTL MODE", rtlMode);
  EngineSwitch("EXTERNAL IME", externalIme);
  EngineSwitch("CURSORSHAPE", p->GetInt("CURSORSHAPE"));
  return true;
}

// ---- animation page ----

AnimPrefsPg::AnimPrefsPg(CMainFrame* frame) : m_frame(frame) {
  // The answer is fixed for the life of the page and is true only with a frame. OnInitDialog
  // relies on that when it uses m_frame under m_hasChannel without another null test.
  PreferencePageServices& s = GetPreferencePageServices();
  m_hasChannel = frame != nullptr && s.hasCurrentChannel && s.hasCurrentChannel();
}

// The rate is rounded to whole frames first, so 29.97 counts as 30 and gives 30 * 60 * 30 = 54000
// frames.
int AnimPrefsPg::LengthLimit(double rate) { return int(std::lround(rate)) * 60 * kMaxMinutes; }

// Has to run before Save: it fills the two choice lists that Save uses to turn an index into a
// value. Without a frame the rate is 30 and the length shows 0.
void AnimPrefsPg::OnInitDialog() {
  renderModes = {{"Normal", 0}, {"Fast", 1}, {"Fast/Fix Key", 4}};
  lengthRate = m_frame != nullptr ? m_frame->GetFramesPerSecond() : 30.0;
  // A length of 151 frames is shown as last frame 150; Save adds the one back.
  lengthValue = m_frame != nullptr ? m_frame->GetDefaultAnimLength() - 1 : 0;
  if (m_frame != nullptr) {
    m_bPromptToPlay = m_frame->GetPromptToPlay();
    m_bPreviewFrame = m_frame->GetPreviewMode();
    m_bTrue3DOrdering = m_frame->GetTrue3DOrdering();
    m_bAutoPlay = m_frame->GetAutoplayOnRead();
    m_nPauseRelease = m_frame->GetPauseRelease();
    m_bGpiPauseRelease = m_frame->GetKeyReleasesGpiPause();
    // Keeps the choice within the three values 0 to 2, so a frame answering 7 shows as 2.
    interpolation = std::clamp(m_frame->GetDefaultInterpolation(), 0, 2);
    if (CPreferences* p = m_frame->GetPreferences()) m_bSDTransfer = p->GetInt("SHIFT TRANSFER KEY");
  }
  PreferencePageServices& s = GetPreferencePageServices();
  m_nRenderMode = s.getRenderMode ? s.getRenderMode() : 0;
  // Mode 3 has no entry in the list and is shown as "Normal". Save and OnRenderModeChanged fold it
  // the same way, so the three places have to stay in step.
  if (m_nRenderMode == 3) m_nRenderMode = 0;
  streamEnabled = m_hasChannel;
  if (m_hasChannel) {
    streamRate = lengthRate;
    streamValue = m_frame->GetTarqPreloadFrames();
    streamLabel = "Streaming Preload";
  }
  pauseReleases = {{"Message", 1}, {"Current FB", 2}, {"All FBs", 3}};
  // Comes last because the selected rows are found by searching both lists, which must be filled
  // by then.
  ShowMembers();
}

// Copies one way, from the m_ members to the control fields, so control edits not yet taken into
// the members are overwritten. A value that is not in its list leaves the index at -1, meaning no
// selection.
void AnimPrefsPg::ShowMembers() {
  promptToPlay = m_bPromptToPlay != 0;
  previewFrame = m_bPreviewFrame != 0;
  true3D = m_bTrue3DOrdering != 0;
  autoplay = m_bAutoPlay != 0;
  gpiPauseRelease = m_bGpiPauseRelease != 0;
  sdTransfer = m_bSDTransfer != 0;
  renderModeIndex = -1;
  for (size_t i = 0; i < renderModes.size(); ++i) {
    if (renderModes[i].second == m_nRenderMode) renderModeIndex = int(i);
  }
  pauseReleaseIndex = -1;
  for (size_t i = 0; i < pauseReleases.size(); ++i) {
    if (pauseReleases[i].second == m_nPauseRelease) pauseReleaseIndex = int(i);
  }
}

// Works in two stages: the controls go into the m_ members, which happens even without a frame,
// and then the members go to the frame and the services.
void AnimPrefsPg::Save() {
  m_bPromptToPlay = promptToPlay;
  m_bPreviewFrame = previewFrame;
  m_bTrue3DOrdering = true3D;
  m_bAutoPlay = autoplay;
  m_bGpiPauseRelease = gpiPauseRelease;
  // With no valid row selected, the earlier pause release value is kept.
  if (pauseReleaseIndex >= 0 && pauseReleaseIndex < int(pauseReleases.size()))
    m_nPauseRelease = pauseReleases[size_t(pauseReleaseIndex)].second;
  m_nRenderMode = renderModeIndex >= 0 && renderModeIndex < int(renderModes.size())
                      ? renderModes[size_t(renderModeIndex)].second
                      : -1;
  if (m_frame == nullptr) return;
  const int length = lengthValue + 1;
  const int limit = LengthLimit(lengthRate);
  if (length > limit) {
    char text[96];
    std::snprintf(text, sizeof text, "Maximum animation length is %d minutes", kMaxMinutes);
    AskUser(text, "Animation Settings", MB_OK);
    lengthValue = limit;
  } else {
    m_frame->SetDefaultAnimLength(length);
  }
  m_frame->SetDefaultInterpolation(interpolation);
  m_frame->SetPromptToPlay(m_bPromptToPlay);
  m_frame->SetPreviewMode(m_bPreviewFrame);
  m_frame->SetTrue3DOrdering(m_bTrue3DOrdering);
  PreferencePageServices& s = GetPreferencePageServices();
  // The old mode has to be read before setRenderMode replaces it, since the support check is given
  // both the wanted and the previous mode.
  const int old = s.getRenderMode ? s.getRenderMode() : 0;
  m_frame->CheckRenderModeSupport(m_nRenderMode, old);
  if (s.setRenderMode) s.setRenderMode(m_nRenderMode == 3 ? 0 : m_nRenderMode);
  m_frame->SetAutoplayOnRead(m_bAutoPlay);
  m_frame->SetPauseRelease(m_nPauseRelease);
  m_frame->SetKeyReleasesGpiPause(m_bGpiPauseRelease);
  if (m_hasChannel) m_frame->SetTarqPreloadFrames(std::max(streamValue, 1));
}

// Applies the choice at once by saving the whole page, then reads the global mode back, because
// the mode in force may not be the one asked for. If 4 was chosen and the service reports 0, the
// list returns to "Normal". Saving first also keeps, for example, a fresh autoplay tick from being
// lost when ShowMembers refills the controls.
void AnimPrefsPg::OnRenderModeChanged(int index) {
  renderModeIndex = index;
  Save();
  PreferencePageServices& s = GetPreferencePageServices();
  int global = s.getRenderMode ? s.getRenderMode() : 0;
  if (global == 3) global = 0;
  if (global != m_nRenderMode || m_nRenderMode == 2) {
    m_nRenderMode = global;
    ShowMembers();
  }
}

// Control and member are set before the question and both cleared again on Cancel, so they never
// disagree once this returns. The frame learns of the choice only in Save. Clearing the box asks
// nothing.
bool AnimPrefsPg::OnTrue3DOrdering(bool checked) {
  true3D = checked;
  m_bTrue3DOrdering = checked;
  if (!checked) return true;
  const int answer = AskUser(
      "This option should be enabled only for legacy message compatibility.\nIt is recommended that this option be "
      "disabled for all new animations.\n\n Continue?",
      "Animation Settings", MB_OKCANCEL);
  if (answer == IDCANCEL) {
    true3D = false;
    m_bTrue3DOrdering = 0;
    return false;
  }
  return true;
}

// ---- alignment page ----

AlignmentPrefsPg::AlignmentPrefsPg(CPreferences* p) : m_preferences(p) {
  if (p == nullptr) return;
  spacingX = p->GetInt("ALIGNMENTGRIDXSPACING");
  spacingY = p->GetInt("ALIGNMENTGRIDYSPACING");
  snapX = p->GetInt("ALIGNMENTGRIDSNAPTOX") != 0;
  snapY = p->GetInt("ALIGNMENTGRIDSNAPTOY") != 0;
  showX = p->GetInt("ALIGNMENTGRIDMODEX") != 0;
  showY = p->GetInt("ALIGNMENTGRIDMODEY") != 0;
  tolerance = p->GetInt("ALIGNMENTGRIDTOLERANCE");
}

void AlignmentPrefsPg::Save() {
  CPreferences* p = m_preferences;
  PrefSet(p, "ALIGNMENTGRIDMODEX", showX);
  PrefSet(p, "ALIGNMENTGRIDMODEY", showY);
  // Clamped while still a double, then cut to a whole number: 150 becomes 100, 1.5 becomes 2 and
  // 12.9 becomes 12. The limits match the range the loader accepts for both spacings, so a saved
  // value is not refused at the next start.
  PrefSet(p, "ALIGNMENTGRIDXSPACING", int(std::clamp(spacingX, double(kMinimum), double(kMaximum))));
  PrefSet(p, "ALIGNMENTGRIDYSPACING", int(std::clamp(spacingY, double(kMinimum), double(kMaximum))));
  PrefSet(p, "ALIGNMENTGRIDSNAPTOX", snapX);
  PrefSet(p, "ALIGNMENTGRIDSNAPTOY", snapY);
  PrefSet(p, "ALIGNMENTGRIDTOLERANCE", tolerance);
  PreferencePageServices& s = GetPreferencePageServices();
  // Runs after all grid values are stored, so the redraw can use the new ones.
  if (s.invalidateCanvas) s.invalidateCanvas();
}

// ---- windows page ----

const std::vector<BasicWin::Check>& BasicWin::Checks() {
  // Each name needs an integer setting of the same name in the preference object; otherwise its
  // box starts clear and saving it has no effect. The ampersands in the texts mark the keyboard
  // mnemonics.
  static const std::vector<Check> checks = {
      {"Sc&ene Tree", "SCENETREE", true},
      {"&Scene Graph", "SCENEGRAPH", true},
      {"&Timeline", "TIMELINE", true},
      {"&Macros", "MACROS", true},
      {"&Browser", "BROWSER", true},
      {"&Properties", "PROPERTIES", true},
      {"&Keyframe Graph", "KEYFRAMEGRAPH", true},
      {"Play&list", "PLAYLIST", true},
      {"&Clip Control", "CLIPCONTROL", true},
      {"&Display All Frame Buffers", "DISPLAY ALL FB", false},
      {"L&ock Canvas Size and Position", "LOCK CANVAS", false},
      {"Lock &Viewport Sizes", "LOCK VIEWPORTS", false},
      {"Clone Canvas &Window", "CLONE PREVIEW", false},
      {"Enable &Numeric Keypad", "NUMBERPAD ENTRY", false},
      {"Use English Keyboard for Menu Input", "FORCE ENGLISH IN UI", false},
      {"Update During Playback", "STATUS UPDATES DURING PLAY", false},
  };
  return checks;
}

const std::vector<std::string>& BasicWin::StatusBarOptions() {
  static const std::vector<std::string> options = {"Default", "OpenGL", "Screen", "None"};
  return options;
}

// Takes a working copy of the flags, so Set changes nothing outside the page until Save. The
// status bar value has no range rule when loaded, hence the clamp to a valid row: 9 becomes 3,
// "None".
BasicWin::BasicWin(CPreferences* p) : m_preferences(p) {
  for (const Check& c : Checks()) m_values.emplace_back(c.name, PrefValue(p, c.name) != 0);
  statusBarOption = std::clamp(PrefValue(p, "STATUS BAR OPTIONS"), 0, int(StatusBarOptions().size()) - 1);
}

// Names are compared exactly, unlike in the preference object, where they go through UpperCase
// first. An unknown name reads as false.
bool BasicWin::Get(const std::string& name) const {
  for (const auto& [n, on] : m_values) {
    if (n == name) return on;
  }
  return false;
}

// An unknown name is ignored and no entry is added, so Save writes just the names from Checks.
void BasicWin::Set(const std::string& name, bool on) {
  for (auto& [n, value] : m_values) {
    if (n == name) value = on;
  }
}

void BasicWin::Save() {
  for (const auto& [name, on] : m_values) PrefSet(m_preferences, name.c_str(), on ? 1 : 0);
  PrefSet(m_preferences, "STATUS BAR OPTIONS", statusBarOption);
  PreferencePageServices& s = GetPreferencePageServices();
  // Called last, when every flag is already in the preference object for the copy to pick up.
  if (s.copyBasicWindowFlags) s.copyBasicWindowFlags();
}

// ---- spelling page ----

SpellingPrefsPg::SpellingPrefsPg(CPreferences* p) : m_preferences(p) {
  // These two values live in a profile section of their own and bypass the preference object, so
  // the page works the same when given null.
  folder = GetProfileString(kSpellingSection, kSpellingFolderValue, kDefaultDictionaryFolder);
  language = GetProfileString(kSpellingSection, kSpellingLanguageValue, kDefaultSpellingLanguage);
}

// A language counts only when both of its files are there: "en_US.dic" beside "en_US.aff" gives
// "en_US", while a lone "de_DE.dic" gives nothing. The set returns the names sorted, and a folder
// that can't be opened gives an empty list.
std::vector<std::string> SpellingPrefsPg::Languages(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::path path = entry.path();
    if (path.extension() != ".dic") continue;
    fs::path aff = path;
    aff.replace_extension(".aff");
    if (fs::exists(aff, error)) names.insert(path.stem().string());
  }
  return {names.begin(), names.end()};
}

void SpellingPrefsPg::Save() {
  (void)m_preferences;
  WriteProfileString(kSpellingSection, kSpellingFolderValue, folder);
  WriteProfileString(kSpellingSection, kSpellingLanguageValue, language);
}

// ---- paths page ----

PathsPrefsPg::PathsPrefsPg(CPreferences* p) : m_preferences(p) {
  // Rows follow the order of AssetTypes. Without preferences each row is still listed, with an
  // empty folder and switched off.
  for (const std::string& type : CPreferences::AssetTypes()) {
    Row row{type, p != nullptr ? p->GetCustomPath(type) : std::string(), false};
    row.enabled = p != nullptr && p->IsCustomPathEnabled(type);
    rows.push_back(row);
  }
}

void PathsPrefsPg::Save() {
  if (m_preferences == nullptr) return;
  for (const Row& row : rows) {
    // The folder is stored even for a disabled row, so a typed path is kept for when the row is
    // switched on again.
    m_preferences->SetCustomPath(row.type, row.folder);
    m_preferences->EnableCustomPath(row.type, row.enabled);
  }
}

}  // namespace kesto
