#pragma once
// "Configure Tavisk Interface": the 2D engine's connection settings of the Tavisk still store and of
// its clip player (the recorder), read from the engine's classes and handed back to them, and a test of
// both connections. The class keeps the dialog's values and does what its buttons do; the program shows
// it through the runner it installs (interchange/ui). Applying keeps the settings in the program's
// settings and makes the Tavisk DDR clip device connect afresh with them.

#include <functional>
#include <string>

namespace kesto {

inline constexpr const char* kTaviskConfigCaption = "Configure Tavisk Interface";
inline constexpr const char* kTaviskTestCaption = "Tavisk Test";

class CTaviskConfig {
public:
  // IDOK after "OK", IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(CTaviskConfig&)>;
  static void SetRunner(Runner runner);

  // ---- what the dialog's controls show (the runner reads and writes them) ----
  std::string stillsHost;      // "&Host Name"
  bool browserEnabled = false;  // "Enable &Browser"
  bool ddrEnabled = false;      // "Enable &DDR"
  bool playlistMode = false;    // "&Playlist Mode"
  std::string ddrHost;         // "Host N&ame"
  bool secondChannel = false;   // "Use &Channel B"
  bool waitForTimecode = true;  // "&Wait for Timecode"
  bool logToFile = false;       // "&Log To File"
  bool stills8Digits = false;   // "8 Digit Database" of the still store
  bool ddr8Digits = false;      // "8 Digit Database" of the recorder

  // ---- its buttons ----
  void OnInitDialog();
  void ApplySettings();
  // "OK": applies; the dialog closes.
  void OnOK() { ApplySettings(); }
  // "&Test": applies, connects to both servers and shows what they answered; returns the box's text.
  std::string OnTest();
  // Its halves: the connections tried and their answers put in words, and the box that shows them.
  std::string RunTest();
  void ShowTestResult(const std::string& text);
};

// The Tavisk DDR clip device's "Configure": the dialog run modally, true on OK.
bool RunTaviskConfig();

}  // namespace kesto
