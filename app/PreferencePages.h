#pragma once
// The pages of the "Preferences" sheet as models: what each page shows, which controls are enabled,
// how its values are checked, and what saving it writes into the preference object, the main frame and
// the text engine. The sheet's widgets (app/ui/PreferencesDlg) show them.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto {

class CMainFrame;
class CPreferences;

// What the pages reach beside the preference object and the main frame. A missing function answers as
// a program without that part (no canvas, no channel, no text engine).
struct PreferencePageServices {
  std::function<bool()> canvasIsWidescreen;           // the canvas exists and its raster is a widescreen one
  std::function<void(int spacing)> applyGlobalTabSpacing;  // every text window of the current scene
  std::function<void(const std::string& name, int value)> setEngineSwitch;
  std::function<int()> getRenderMode;                 // the global rendering mode
  std::function<void(int mode)> setRenderMode;
  std::function<bool()> hasCurrentChannel;            // asked when the animation page is made
  std::function<void()> invalidateCanvas;             // the grid is drawn again
  std::function<void()> copyBasicWindowFlags;
  std::function<void()> openDataSourceAdministrator;
};
PreferencePageServices& GetPreferencePageServices();

// Whether a canvas raster (its six words and rate) is one of the widescreen presets.
bool IsWidescreenRaster(int width, int height, int aspectNumerator, int aspectDenominator, int word1, int word2,
                        float frameRate);

// "READNEXTRANGE" as the page and the loader accept it.
constexpr int kReadNextRangeLow = 0, kReadNextRangeHigh = 10000000;
// The platform's range prompt for integer edits.
std::string IntegerRangePrompt(int low, int high);

// "CG Preferences".
class DisplayPrefsPg {
public:
  // Without a preference object the page starts with fixed values and saves nothing.
  explicit DisplayPrefsPg(CPreferences* preferences);

  void OnInitDialog();
  void OnSetActive();
  void OnComplexScripting(bool checked);
  // The first refused edit's prompt; none when every value may be saved.
  std::optional<std::string> Validate() const;
  // Writes the values (false, nothing written, when Validate refuses).
  bool Save();

  // Control values.
  int cursorShape = 1;  // 1 I-Beam, 0 Box
  int fullScreen = 1;
  bool safeTitle = true, viewportLabels = false, title4x3 = false, selectionGuides = false, textFrames = true;
  bool confirmErase = true, confirmOverwrite = true, disableUndo = false, autoIncrement = true;
  bool msgTracksFb = false, msgTracksSwap = true;
  long long readNextRange = 10;
  int shiftPage = 0, osgSendCanvas = 0, exportAllTransitions = 0;
  long long tabWidth = 100;
  bool complexScripting = false, unicodeOnly = false, digitSubstitution = false, rtlMode = false, externalIme = false;
  int useEmHeight = 1;
  bool showCursor = true, showRowMarkers = true;

  // Enabling.
  bool rtlEnabled = false, digitEnabled = false, title4x3Enabled = false;
  bool completionGroupShown = false, nodeExportGroupShown = false;

private:
  CPreferences* m_preferences;
};

// "Animation Settings".
class AnimPrefsPg {
public:
  static constexpr int kMaxMinutes = 30;
  // Remembers whether a current channel exists now.
  explicit AnimPrefsPg(CMainFrame* frame);

  void OnInitDialog();
  // Saves in the page's order; the animation-length check only refuses the length.
  void Save();
  void OnRenderModeChanged(int index);
  // The true-3D-ordering box clicked; false when the operator cancelled (the box is cleared).
  bool OnTrue3DOrdering(bool checked);
  // The frames of `rate` in 30 minutes.
  static int LengthLimit(double rate);

  std::vector<std::pair<std::string, int>> renderModes;  // "Normal" 0, "Fast" 1, "Fast/Fix Key" 4
  int renderModeIndex = -1;
  double lengthRate = 30.0;
  int lengthValue = 0;  // the control shows the last frame: the length less one
  bool streamEnabled = false;
  double streamRate = 30.0;
  int streamValue = 0;
  std::string streamLabel = "Default Stream Si&ze";
  int interpolation = 0;
  bool previewFrame = false, promptToPlay = false, autoplay = false, gpiPauseRelease = false;
  bool true3D = false, sdTransfer = false;
  std::vector<std::pair<std::string, int>> pauseReleases;  // "Message" 1, "Current FB" 2, "All FBs" 3
  int pauseReleaseIndex = -1;

  int m_bPromptToPlay = 0, m_bTrue3DOrdering = 0, m_nRenderMode = 0, m_bAutoPlay = 0, m_bPreviewFrame = 0;
  int m_nPauseRelease = 1, m_bSDTransfer = 0, m_bGpiPauseRelease = 0;

private:
  void ShowMembers();
  CMainFrame* m_frame;
  bool m_hasChannel;
};

// "Browser": the ODBC data sources, the font and message sources and the browser flags.
class DSNPrefsPg {
public:
  struct Source {
    std::string name;
    std::string driver;
  };
  explicit DSNPrefsPg(CPreferences* preferences);

  // The user and system data sources of unixODBC.
  void Refresh();
  const std::vector<Source>& Sources() const { return m_sources; }
  int selected = -1;

  void SetFontSource();
  void SetMessageSource();
  // Registers a SQLite source on the database file and selects it; false with the message shown.
  bool AddDataSource(const std::string& name, const std::string& path, std::string* message = nullptr);
  bool DeleteSelected();
  // Every exchange writes the names and flags back into the preference object.
  void Exchange();

  std::string fontDsn, messDsn;
  bool autoBrowserSave = false, fontBrowserSync = false;

private:
  CPreferences* m_preferences;
  std::vector<Source> m_sources;
};

// "Alignment".
class AlignmentPrefsPg {
public:
  explicit AlignmentPrefsPg(CPreferences* preferences);
  void Save();  // the sheet's OK and Apply, and the page's own "&Apply"

  double spacingX = 10, spacingY = 10;
  bool snapX = false, snapY = false, showX = false, showY = false;
  int tolerance = 10;
  static constexpr int kMinimum = 2, kMaximum = 100, kSmallStep = 1, kLargeStep = 5;

private:
  CPreferences* m_preferences;
};

// "Windows": check boxes exchanged with the preference object directly.
class BasicWin {
public:
  struct Check {
    const char* text;
    const char* name;
    bool basic;  // in "Basic Windows"
  };
  static const std::vector<Check>& Checks();
  static const std::vector<std::string>& StatusBarOptions();  // "Default", "OpenGL", "Screen", "None"

  explicit BasicWin(CPreferences* preferences);
  bool Get(const std::string& name) const;
  void Set(const std::string& name, bool on);
  int statusBarOption = 0;
  void Save();

private:
  CPreferences* m_preferences;
  std::vector<std::pair<std::string, bool>> m_values;
};

// The least spelling page: the spell checker's dictionary folder and language.
class SpellingPrefsPg {
public:
  explicit SpellingPrefsPg(CPreferences* preferences);
  // The languages that have a Hunspell dictionary (".aff" and ".dic") in the folder.
  static std::vector<std::string> Languages(const std::string& folder);
  void Save();
  std::string folder, language;

private:
  CPreferences* m_preferences;
};

// The least paths page: the custom asset folders of the preference object.
class PathsPrefsPg {
public:
  struct Row {
    std::string type;
    std::string folder;
    bool enabled = false;
  };
  explicit PathsPrefsPg(CPreferences* preferences);
  void Save();
  std::vector<Row> rows;

private:
  CPreferences* m_preferences;
};

}  // namespace kesto
